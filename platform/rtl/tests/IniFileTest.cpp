// INI files: case-insensitive names, order and comments kept, GBK files, atomic saves.
#include "platform/rtl/IniFile.h"

#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace vexa::rtl;
namespace fs = std::filesystem;

namespace {

// Each test gets its own directory, so tests can use the same file names without meeting.
class IniFileTest : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return (dir_ / name).string(); }

    vexa::test::TTempDir dir_;
};

} // namespace

TEST_F(IniFileTest, ReadsIgnoringCaseAndKeepsTheFirstOccurrence) {
    WriteFileAtomically(Path("a.ini"), "; comment\r\n[System]\r\nKey = value \r\n"
                                       "key=second\r\nQuoted=\" padded \"\r\nNum=$10\r\n"
                                       "[Other]\r\nx=1\n");
    TIniFile ini(Path("a.ini"));
    // The section holds both "Key" and "key"; the lookup stops at the first and drops the blanks
    // around the value.
    EXPECT_EQ(ini.ReadString("SYSTEM", "KEY", "d"), "value");
    // Quotes are taken off, but the blanks inside them stay.
    EXPECT_EQ(ini.ReadString("system", "quoted", "d"), " padded ");
    EXPECT_EQ(ini.ReadString("system", "missing", "d"), "d");
    EXPECT_EQ(ini.ReadString("missing", "key", "d"), "d");
    // "$10" is read as hexadecimal, giving 16, while the text "value" is no number and yields the
    // default 5.
    EXPECT_EQ(ini.ReadInteger("system", "num", 0), 16);
    EXPECT_EQ(ini.ReadInteger("system", "key", 5), 5);
    EXPECT_TRUE(ini.ReadBool("other", "X", false));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"System", "Other"}));
    // The listing shows both spellings of the doubled key, although lookups reach just the first.
    EXPECT_EQ(ini.ReadSection("system"), (std::vector<std::string>{"Key", "key", "Quoted", "Num"}));
    EXPECT_TRUE(ini.ValueExists("OTHER", "x"));
    EXPECT_FALSE(ini.SectionExists("none"));
}

TEST_F(IniFileTest, WritesKeepOrderCommentsAndEncoding) {
    const std::string gbkText = Utf8ToGbk("; 注释\r\n[目标]\r\n甲=一\r\n\r\n[B]\r\nk=v\r\n");
    WriteFileAtomically(Path("g.ini"), gbkText);
    {
        TIniFile ini(Path("g.ini"));
        EXPECT_EQ(ini.ReadString("目标", "甲", ""), "一");
        // A new key goes behind the last key of its section, before the blank line that parts it
        // from the next one. "b" and "K" find the existing [B] and k, whose spelling in the file
        // stays, and the unknown section New is added at the end.
        ini.WriteString("目标", "乙", "二");
        ini.WriteString("b", "K", "w");
        ini.WriteInteger("New", "n", 3);
    }
    EXPECT_EQ(GbkToUtf8(ReadFileBytes(Path("g.ini"))),
              "; 注释\r\n[目标]\r\n甲=一\r\n乙=二\r\n\r\n[B]\r\nk=w\r\n[New]\r\nn=3\r\n");
    // This object is still alive when the file is read below, so each change has to be on disk
    // when its call returns, not first at destruction.
    TIniFile ini(Path("g.ini"));
    ini.DeleteKey("目标", "甲");
    ini.EraseSection("new");
    EXPECT_EQ(GbkToUtf8(ReadFileBytes(Path("g.ini"))),
              "; 注释\r\n[目标]\r\n乙=二\r\n\r\n[B]\r\nk=w\r\n");
}

TEST_F(IniFileTest, Utf8FilesStayUtf8AndMissingFilesAreEmpty) {
    WriteFileAtomically(Path("u.ini"), "[节]\nk=值\n");
    // Each temporary object loads the file anew, so the second write shows that the encoding is
    // still recognised after the first save.
    TIniFile(Path("u.ini")).WriteString("节", "k", "新");
    TIniFile(Path("u.ini")).WriteString("节", "n", "二");
    // The added line ends in "\n" like the rest of the file, not in "\r\n".
    EXPECT_EQ(ReadFileBytes(Path("u.ini")), "[节]\nk=新\nn=二\n");

    // Reading a file that does not exist gives the defaults and does not create it.
    TIniFile missing(Path("none.ini"));
    EXPECT_EQ(missing.ReadString("a", "b", "d"), "d");
    EXPECT_FALSE(fs::exists(Path("none.ini")));
}

TEST_F(IniFileTest, WithoutAutoSaveChangesWaitForUpdateFile) {
    WriteFileAtomically(Path("w.ini"), "[A]\r\nk=v\r\n");
    // The second argument turns off saving at each write: reads see the pending changes at once,
    // the disk sees them after UpdateFile.
    TIniFile ini(Path("w.ini"), false);
    ini.WriteString("A", "k", "w");
    ini.WriteString("B", "n", "1");
    // Deleting a key that is not there is no error and changes nothing.
    ini.DeleteKey("A", "missing");
    EXPECT_EQ(ini.ReadString("A", "k", ""), "w");
    EXPECT_EQ(ReadFileBytes(Path("w.ini")), "[A]\r\nk=v\r\n");
    ini.UpdateFile();
    EXPECT_EQ(ReadFileBytes(Path("w.ini")), "[A]\r\nk=w\r\n[B]\r\nn=1\r\n");
}

// Writing one key leaves every other byte of the file as it was, whatever the file holds.
TEST_F(IniFileTest, OneWriteChangesOnlyItsOwnLine) {
    struct Case {
        const char* name;
        std::string before;
        const char *section, *key, *value;
        std::string after;
    };
    // Two rows depend on GBK pairs. 0x81 is a lead byte but "=" cannot be its second half, so
    // "k\x81=v" must still split at "=". The last byte of 乚 equals "]", so a plain byte search
    // would end the section name in the middle of the character.
    const Case cases[] = {
        {"a UTF-8 file with one stray byte stays UTF-8 around it",
         "[路径]\n目录=/a\nbad=\xff\xfe\n", "其他", "k", "值",
         "[路径]\n目录=/a\nbad=\xff\xfe\n[其他]\nk=值\n"},
        {"the same file, a key of its own section", "[路径]\n目录=/a\nbad=\xff\n", "路径", "目录",
         "/b", "[路径]\n目录=/b\nbad=\xff\n"},
        {"a stray GBK lead byte before = keeps its line apart", Utf8ToGbk("[节]\r\n") + "k\x81=v\r\n",
         "节", "n", "1", Utf8ToGbk("[节]\r\n") + "k\x81=v\r\nn=1\r\n"},
        {"text after ] stays", "[s] ; 说明\r\nk=1\r\n", "s", "k", "2", "[s] ; 说明\r\nk=2\r\n"},
        {"blanks around = stay", "[s]\r\nKey = old \r\n", "s", "KEY", "new", "[s]\r\nKey = new\r\n"},
        {"a last line without a break gets one", "[s]\nk=1", "s", "n", "2", "[s]\nk=1\nn=2\n"},
        {"a section whose name ends in a GBK trail byte like ]", Utf8ToGbk("[乚]\r\nk=1\r\n"), "乚",
         "k", "2", Utf8ToGbk("[乚]\r\nk=2\r\n")},
    };
    for (const Case& c : cases) {
        WriteFileAtomically(Path("c.ini"), c.before);
        TIniFile(Path("c.ini")).WriteString(c.section, c.key, c.value);
        EXPECT_EQ(ReadFileBytes(Path("c.ini")), c.after) << c.name;
        // A fresh object has to find the value again, which also tests how the saved file's
        // encoding is recognised.
        EXPECT_EQ(TIniFile(Path("c.ini")).ReadString(c.section, c.key, "?"), c.value) << c.name;
    }
    WriteFileAtomically(Path("g.ini"), Utf8ToGbk("[节]\r\n") + "k\x81=v\r\n");
    // The stray byte is shown as U+FFFD in what is read, while the rows above show that the file
    // keeps the byte itself.
    EXPECT_EQ(TIniFile(Path("g.ini")).ReadSectionValues("节"),
              std::vector<std::string>{"k\xEF\xBF\xBD=v"});
}

TEST_F(IniFileTest, AFailedSaveRaisesAndLeavesNoTemporaryFile) {
    // The object is made while the path is still free. The path then becomes a directory with
    // something in it, which a file cannot replace, so the save has to fail.
    TIniFile ini(Path("d.ini"));
    fs::create_directories(Path("d.ini") + "/inner");
    EXPECT_THROW(ini.WriteString("a", "k", "2"), EInOutError);
    EXPECT_TRUE(fs::is_directory(Path("d.ini") + "/inner"));
    // Saving another file does not clear leftovers of d.ini, so one would show up as a third name.
    WriteFileAtomically(Path("r.ini"), "x");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"d.ini", "r.ini"}));
}

// Zip archives: round trips with and without password, names in UTF-8 and GBK, errors, and the
// archives other tools write.
#include "platform/zip/Zip.h"

#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileIO.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

using namespace vexa::zip;
namespace fs = std::filesystem;

namespace {

class ZipTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = (fs::temp_directory_path() /
                ("vexa-zip-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                   .string() +
               "/";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string dir_;
};

} // namespace

TEST_F(ZipTest, RoundTripWithPassword) {
    vexa::rtl::WriteFileAtomically(dir_ + "f.txt", "from a file");
    std::string big(200000, 'z');
    {
        TZipWriter writer(dir_ + "a.zip", "secret");
        writer.AddFile("f.txt", dir_ + "f.txt");
        writer.AddBytes("内存.bin", big);
        writer.Commit();
    }
    TZipReader reader(dir_ + "a.zip", "secret");
    ASSERT_EQ(reader.Count(), 2);
    EXPECT_EQ(reader.Name(0), "f.txt");
    EXPECT_EQ(reader.Read(0), "from a file");
    EXPECT_EQ(reader.Name(1), "内存.bin");
    EXPECT_EQ(reader.Read(1), big);
    EXPECT_LT(fs::file_size(dir_ + "a.zip"), 10000u); // deflated

    TZipReader wrong(dir_ + "a.zip", "wrong");
    EXPECT_THROW(wrong.Read(0), EZipError);
    TZipReader none(dir_ + "a.zip");
    EXPECT_THROW(none.Read(1), EZipError);
    // The standard tool agrees.
    EXPECT_EQ(std::system(("cd '" + dir_ + "' && unzip -qq -P secret -t a.zip >/dev/null").c_str()),
              0);
}

TEST_F(ZipTest, EmptyArchivesAndUncommittedWriters) {
    {
        TZipWriter writer(dir_ + "empty.zip");
        writer.Commit();
    }
    EXPECT_EQ(TZipReader(dir_ + "empty.zip").Count(), 0);
    {
        TZipWriter writer(dir_ + "never.zip");
        writer.AddBytes("x", "y");
    }
    EXPECT_FALSE(fs::exists(dir_ + "never.zip"));
}

TEST_F(ZipTest, ReadsGbkNamesOfOlderArchives) {
    // An archive whose name bytes are GBK without the UTF-8 flag, as older tools write them:
    // written with a placeholder name of the same length, whose bytes are then replaced.
    const std::string gbk = vexa::rtl::Utf8ToGbk("报表.xls");
    const std::string placeholder = "ABCD.xls";
    ASSERT_EQ(gbk.size(), placeholder.size());
    {
        TZipWriter writer(dir_ + "g.zip");
        writer.AddBytes(placeholder, "data");
        writer.Commit();
    }
    std::string bytes = vexa::rtl::ReadFileBytes(dir_ + "g.zip");
    for (std::size_t at = bytes.find(placeholder); at != std::string::npos;
         at = bytes.find(placeholder, at))
        bytes.replace(at, placeholder.size(), gbk);
    vexa::rtl::WriteFileAtomically(dir_ + "g.zip", bytes);
    TZipReader reader(dir_ + "g.zip");
    EXPECT_EQ(reader.Name(0), "报表.xls");
    EXPECT_EQ(reader.Read(0), "data");
}

TEST_F(ZipTest, UnreadableArchivesRaise) {
    EXPECT_THROW(TZipReader(dir_ + "missing.zip"), EZipError);
    vexa::rtl::WriteFileAtomically(dir_ + "bad.zip", "not a zip archive at all");
    EXPECT_THROW(TZipReader(dir_ + "bad.zip"), EZipError);
    EXPECT_THROW(TZipWriter(dir_ + "no/such/dir/x.zip").Commit(), EZipError);
}

// Entries are deflated only where their first block shrinks; every kind reads back here and
// in the standard tool, from a file and from memory, also a file large enough to be streamed.
TEST_F(ZipTest, StoredDeflatedAndStreamedEntriesReadBackEverywhere) {
    std::string noise(300000, '\0');
    std::uint32_t state = 2463534242u;
    for (char& c : noise) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        c = static_cast<char>(state);
    }
    const std::string text(300000, 'a');
    // Past the size up to which files are packed in memory.
    std::string large(17u << 20, 'q');
    large.replace(0, noise.size(), noise);
    std::ofstream(dir_ + "large.bin", std::ios::binary) << large;
    struct Case {
        std::string name, bytes;
        bool stored;
    };
    const std::vector<Case> cases = {{"noise.vfd", noise, true},
                                     {"text.xml", text, false},
                                     {"short.xml", text.substr(0, 1000), false},
                                     {"inner.zip", text, true},
                                     {"empty.txt", "", true}};
    TZipWriter writer(dir_ + "m.zip", "secret");
    for (const Case& c : cases)
        writer.AddBytes(c.name, c.bytes);
    writer.AddPacked(PackEntry("packed.txt", text, writer.Options()));
    writer.AddFile("large.bin", dir_ + "large.bin");
    writer.Commit();
    ASSERT_EQ(std::system(("cd '" + dir_ + "' && unzip -qq -P secret -t m.zip >/dev/null").c_str()),
              0);
    const TZipReader onDisk(dir_ + "m.zip", "secret");
    const TZipReader inMemory =
        TZipReader::FromBytes(vexa::rtl::ReadFileBytes(dir_ + "m.zip"), "m.zip", "secret");
    for (const TZipReader* reader : {&onDisk, &inMemory}) {
        for (const Case& c : cases) {
            const int index = reader->Find(c.name);
            ASSERT_GE(index, 0) << c.name;
            EXPECT_EQ(reader->Read(index), c.bytes) << c.name;
            // stored: the data plus the twelve bytes of the encryption header
            EXPECT_EQ(reader->StoredSize(index) == c.bytes.size() + 12, c.stored) << c.name;
        }
        EXPECT_EQ(reader->Read(reader->Find("packed.txt")), text);
    }
    EXPECT_TRUE(onDisk.Read(onDisk.Find("large.bin")) == large);
    EXPECT_EQ(TZipReader::FromBytes(TZipWriter("", "x").CommitToBytes(), "none").Count(), 0);
}

// Archives python3's zipfile, Info-ZIP and 7-Zip write (data/peer_archives.py): stored, deflated,
// bzip2 and LZMA entries, zip64 fields and end records, data descriptors, a long comment, odd
// and repeated names, passwords; each entry reads as python3 reads it, from a file and from
// memory, and an archive python3 cannot read (a truncated one) raises EZipError.
TEST_F(ZipTest, ArchivesPeersWriteReadAsPythonReadsThem) {
    FILE* pipe = ::popen(
        ("/usr/bin/python3 " VEXA_TEST_DATA_DIR "/peer_archives.py '" + dir_ + "' 2>/dev/null")
            .c_str(),
        "r");
    ASSERT_NE(pipe, nullptr);
    struct TEntry {
        std::string Name, Content; // Name empty: stored without the UTF-8 flag
    };
    std::map<std::string, std::vector<TEntry>> archives;
    std::set<std::string> unreadable;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream fields(line);
        std::string archive, index, name, content;
        fields >> archive >> index >> name >> content;
        if (index == "error")
            unreadable.insert(archive);
        else
            archives[archive].push_back({name == "-" ? "" : vexa::test::Unhex(name), content});
    }
    ASSERT_EQ(::pclose(pipe), 0);
    ASSERT_GE(archives.size(), 14u);
    ASSERT_EQ(unreadable.size(), 3u); // the truncated ones
    // The tools store these names in UTF-8 without the flag.
    const std::set<std::string> unflagged = {"子目录/", "子目录/数据.txt"};
    // Bytes before the archive (a self-extracting program's) make no archive here.
    archives.erase("prefixed.zip");
    unreadable.insert("prefixed.zip");
    for (const auto& [archive, entries] : archives) {
        SCOPED_TRACE(archive);
        const TZipReader onDisk(dir_ + archive, "secret");
        const TZipReader inMemory =
            TZipReader::FromBytes(vexa::rtl::ReadFileBytes(dir_ + archive), archive, "secret");
        for (const TZipReader* reader : {&onDisk, &inMemory}) {
            ASSERT_EQ(reader->Count(), static_cast<int>(entries.size()));
            for (int i = 0; i < reader->Count(); ++i) {
                if (entries[i].Name.empty())
                    EXPECT_TRUE(unflagged.count(reader->Name(i))) << reader->Name(i);
                else
                    EXPECT_EQ(reader->Name(i), entries[i].Name);
                std::string content;
                try {
                    content = reader->Read(i);
                } catch (const EZipError& error) {
                    // LZMA, which the library may be built without, is refused by name.
                    EXPECT_EQ(archive, "lzma.zip") << error.what();
                    EXPECT_NE(std::string(error.what()).find("method not supported"),
                              std::string::npos)
                        << error.what();
                    continue;
                }
                EXPECT_TRUE(content == vexa::rtl::ReadFileBytes(dir_ + entries[i].Content)) << i;
            }
        }
    }
    for (const std::string& archive : unreadable) {
        SCOPED_TRACE(archive);
        EXPECT_THROW(
            {
                const TZipReader reader(dir_ + archive, "secret");
                for (int i = 0; i < reader.Count(); ++i)
                    reader.Read(i);
            },
            EZipError);
    }
}

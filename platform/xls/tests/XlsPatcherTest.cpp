// The record-preserving patcher on templates made by our writer and by LibreOffice: an
// unchanged save keeps every byte, edits change only the records they may, python3-xlrd and
// LibreOffice read the values, types and formats written, the stream positions stay right,
// and what cannot be written is refused.
#include "platform/xls/XlsPatcher.h"

#include "platform/xls/BiffRecords.h"
#include "platform/xls/OleContainer.h"
#include "platform/xls/XlsError.h"
#include "platform/xls/XlsPatcherContainer.h"
#include "platform/xls/tests/XlsPatcherTemplate.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace vexa;
using namespace vexa::xls;
using namespace vexa::xls::patchtest;

namespace {

// The macro has to expand to a string literal, since it is joined to the next literal at compile
// time. The path ends in a slash, so callers append a script's name directly.
const std::string kTools = VEXA_TEST_DATA_DIR "/../../../../testsupport/";

// Every record of the workbook stream: type and payload (CONTINUE records merged).
std::vector<std::pair<std::uint16_t, std::string>> Records(const std::string& file) {
    // The reader walks the workbook stream taken out of its container. Each payload is copied into
    // a string of its own, so the returned list outlives the local stream and reader.
    const std::string stream = ReadWorkbookStream(file);
    TBiffRecordReader reader(stream);
    std::vector<std::pair<std::uint16_t, std::string>> records;
    TBiffRecord record;
    while (reader.Next(record))
        records.emplace_back(record.Type, std::string(record.Data));
    return records;
}

// A template with the usual edits.
std::string PatchedTemplate(const std::string& file) {
    // SetCellText takes sheet, column and row, all counted from zero: (0, 1, 4) is B5 on the first
    // sheet. One patcher gets all the edits and saves once, so formulas that depend on several of
    // them must follow them together.
    TXlsPatcher patcher(file);
    patcher.SetCellText(0, 1, 4, "21");           // B5, a blank input
    patcher.SetCellText(0, 1, 2, "000123", true); // B3 padded text
    patcher.SetCellText(0, 1, 3, "=1+1");         // B4 stays text
    patcher.SetCellText(0, 1, 5, "5");            // B6: E5's result turns into text
    patcher.SetCellText(0, 6, 4, "后");           // G5: after F5's long text result
    patcher.SetCellText(0, 2, 11, "1,234.50");    // C12, inside a run of blanks
    patcher.SetCellText(0, 7, 39, "新行");        // H40: no record, no row yet
    patcher.SetCellText(0, 5, 2, "");             // F3 emptied
    patcher.SetCellText(2, 1, 1, "是");           // 选择!B2
    return patcher.Save();
}

// The parameter picks the template: false is the one our writer saved, true the copy LibreOffice
// saved again. Each TEST_P below therefore runs twice, against files with differently arranged
// records.
class XlsPatcherTest : public ::testing::TestWithParam<bool> {
protected:
    const std::string& Template() const {
        return GetParam() ? LibreOfficeTemplate() : OurTemplate();
    }
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test patches an empty
        // file when LibreOffice produced nothing.
        ASSERT_FALSE(Template().empty()) << "LibreOffice made no template";
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A parameterised test's name holds a slash, as in "StreamPositionsStayRight/Ours", which
        // would make a nested folder. The process id keeps test processes running at the same time
        // out of each other's folders.
        std::replace(name.begin(), name.end(), '/', '_');
        dir_ = fs::temp_directory_path() / ("vexa-patch-" + std::to_string(getpid()) + "-" + name);
        // A folder left behind by an earlier process with the same id is cleared first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Patched() { return PatchedTemplate(Template()); }

    // Writes the file to the scratch folder and asks the xlrd script about the given cells, named
    // "sheet:row:column" from zero. Each line printed is cut at its first space: "0:4:1 number
    // 21.0 General" gives the key "0:4:1" and the fact "number 21.0 General". A cell the script
    // leaves out reads as an empty string through operator[], so its comparison fails.
    std::map<std::string, std::string> Xlrd(const std::string& file,
                                            const std::vector<std::string>& cells) {
        const fs::path path = dir_ / "x.xls";
        WriteBytes(path, file);
        std::string command =
            "/usr/bin/python3 " + kTools + "xlrd_cells.py '" + path.string() + "'";
        for (const std::string& cell : cells)
            command += " " + cell;
        int code = 0;
        // Error output is folded in, so a Python traceback ends up among the facts. A line with no
        // space becomes both key and value, because npos + 1 wraps round to 0.
        std::istringstream lines(RunShell(command + " 2>&1", &code));
        EXPECT_EQ(code, 0);
        std::map<std::string, std::string> facts;
        for (std::string line; std::getline(lines, line);)
            facts[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
        return facts;
    }

    fs::path dir_;
};

TEST_P(XlsPatcherTest, UnchangedSaveKeepsEveryByte) {
    TXlsPatcher patcher(Template());
    const std::string saved = patcher.Save();
    EXPECT_EQ(ReadWorkbookStream(saved), ReadWorkbookStream(Template()));
    // The files are not compared as a whole, only the workbook stream and the root's direct
    // children by order, name and bytes. The container may thus lay out its sectors differently.
    const TOleEntry before = ReadCompoundFile(Template()), after = ReadCompoundFile(saved);
    // Has to be fatal: the loop indexes both lists by the first one's length.
    ASSERT_EQ(after.Children.size(), before.Children.size());
    for (std::size_t i = 0; i < before.Children.size(); ++i) {
        EXPECT_EQ(after.Children[i].Name, before.Children[i].Name);
        EXPECT_EQ(after.Children[i].Bytes, before.Children[i].Bytes) << before.Children[i].Name;
    }
}

TEST_P(XlsPatcherTest, PeersReadTheWrittenCells) {
    const std::string file = Patched();
    // The keys put the row before the column, the reverse of SetCellText: B5, edited as (0, 1, 4),
    // is asked for as "0:4:1".
    auto facts =
        Xlrd(file, {"0:4:1", "0:4:2", "0:2:1", "0:3:1", "0:4:4", "0:11:2", "0:11:1", "0:11:3",
                    "0:39:7", "0:2:5", "1:0:0", "1:2:2", "2:1:1", "0:4:3", "0:4:5", "0:4:6"});
    EXPECT_EQ(facts["0:4:1"], "number 21.0 General");
    // C5 is =B5*2, so 21 gives 42, and the second sheet's A1, =主表!C5+1, gives 43 further down. The
    // chain shows that results are recomputed across sheets in order of dependence.
    EXPECT_EQ(facts["0:4:2"], "number 42.0 General") << "the formula's result follows";
    // Passing true as the last argument keeps the leading zeros and gives the cell the text format
    // "@". "=1+1" was set without it and is still stored as text, in the cell's own General
    // format.
    EXPECT_EQ(facts["0:2:1"], "text '000123' @");
    EXPECT_EQ(facts["0:3:1"], "text '=1+1' General");
    // E5 is =IF(B6>0,"有",0). With B6 blank it was the number 0; B6 = 5 turns it into a text, which
    // needs a STRING record after the FORMULA record.
    EXPECT_EQ(facts["0:4:4"], "text '有' General") << "a number result became a text";
    EXPECT_EQ(facts["0:4:3"], "number 5.0 General");
    std::string longText;
    // F5 repeats "甲"&B5 5000 times. With B5 blank that was 5000 characters; with 21 in B5 it is
    // 15000, so the stored result has to grow in place, ahead of G5's record.
    for (int i = 0; i < 5000; ++i)
        longText += "甲21";
    EXPECT_EQ(facts["0:4:5"], "text '" + longText + "' General") << "a text over five records";
    EXPECT_EQ(facts["0:4:6"], "text '后' General");
    EXPECT_EQ(facts["0:11:2"], "number 1234.5 General");
    // B12 and D12 lie on either side of the edited C12. Writing into the middle of a run of blanks
    // must leave cells for both parts of the run.
    EXPECT_EQ(facts["0:11:1"], "blank '' General") << "the run's cells around stay";
    EXPECT_EQ(facts["0:11:3"], "blank '' General");
    EXPECT_EQ(facts["0:39:7"], "text '新行' General");
    EXPECT_EQ(facts["0:2:5"], "blank '' General");
    EXPECT_EQ(facts["1:0:0"], "number 43.0 General") << "another sheet's formula follows too";
    EXPECT_EQ(facts["1:2:2"], "text '正' General");
    EXPECT_EQ(facts["2:1:1"], "text '是' General");
}

// Only the records an edit may touch change; all others keep their bytes and order.
TEST_P(XlsPatcherTest, OnlyTheAllowedRecordsChange) {
    const auto before = Records(Template()), after = Records(Patched());
    // The shared string table is not in this set, so it must stay as it was and new texts have to
    // be held by the cells' own records. Types that hold stream positions are in the set, since a
    // record that grows or is added moves whatever follows it.
    const std::set<std::uint16_t> mayChange = {
        rt::Blank,      rt::MulBlank, rt::Number,          rt::Label, rt::LabelSst,   rt::Rk,
        rt::MulRk,      rt::Formula,  rt::String,          rt::Xf,    rt::BoundSheet, rt::ExtSst,
        rt::Dimensions, rt::Row,      0x00D7 /* DBCELL */, 0x020B /* INDEX */};
    // Payloads are grouped by record type, so order is compared within a type.
    std::map<std::uint16_t, std::vector<std::string>> kept[2];
    std::vector<std::string> xfs[2], sheets[2];
    for (int side = 0; side < 2; ++side)
        for (const auto& [type, data] : side ? after : before) {
            if (!mayChange.count(type))
                kept[side][type].push_back(data);
            if (type == rt::Xf)
                xfs[side].push_back(data);
            // The first four bytes of a BOUNDSHEET record are the position of the sheet's
            // substream, which moves when earlier records grow. The rest, with the sheet's kind
            // and name, must stay.
            if (type == rt::BoundSheet)
                sheets[side].push_back(data.substr(4));
        }
    EXPECT_EQ(kept[0], kept[1]);
    EXPECT_EQ(sheets[0], sheets[1]) << "sheet names and kinds stay; only positions move";
    // Fatal because the three-argument std::equal below reads as many entries from the second list
    // as the first one has. Cells refer to formats by index, so old formats must keep their places
    // and new ones go at the end.
    ASSERT_GE(xfs[1].size(), xfs[0].size());
    EXPECT_TRUE(std::equal(xfs[0].begin(), xfs[0].end(), xfs[1].begin()))
        << "formats are only ever added";
}

TEST_P(XlsPatcherTest, StreamPositionsStayRight) {
    const fs::path original = dir_ / "original.xls", patched = dir_ / "patched.xls";
    WriteBytes(original, Template());
    WriteBytes(patched, Patched());
    // The untouched template is checked as well, which tells a complaint about the template itself
    // from one that patching caused. A pass is exactly one newline of output, error output
    // included, and exit code 0.
    for (const fs::path& file : {original, patched}) {
        int code = 0;
        EXPECT_EQ(
            RunShell("/usr/bin/python3 " + kTools + "xls_structure.py '" + file.string() + "' 2>&1",
                     &code),
            "\n")
            << file;
        EXPECT_EQ(code, 0);
    }
}

TEST_P(XlsPatcherTest, NamesFormulasAndRefusals) {
    TXlsPatcher patcher(Template());
    EXPECT_EQ(patcher.SheetNames(), (std::vector<std::string>{"主表", "附表", "选择"}));
    const auto names = patcher.DefinedNames();
    EXPECT_NE(std::find(names.begin(), names.end(),
                        std::pair<std::string, std::string>{"NSRSBH", "主表!B3"}),
              names.end());
    EXPECT_TRUE(patcher.HasFormula(0, 2, 4));
    EXPECT_FALSE(patcher.HasFormula(0, 1, 4));
    // Asking about a sheet that does not exist answers false, whereas writing to one throws, as
    // checked below.
    EXPECT_FALSE(patcher.HasFormula(7, 1, 4));
    EXPECT_THROW(patcher.SetCellText(0, 2, 4, "1"), EXlsError) << "a formula keeps its formula";
    // The limits are tried from just outside: 256 characters where 255 are allowed, column 256
    // where the last is 255, and sheet 5 of a book with three.
    EXPECT_THROW(patcher.SetCellText(0, 1, 4, std::string(256, 'x')), EXlsError);
    EXPECT_THROW(patcher.SetCellText(0, 256, 4, "1"), EXlsError);
    EXPECT_THROW(patcher.SetCellText(5, 1, 4, "1"), EXlsError);
    // The same patcher is used after four refusals, so a refused edit must leave it able to take
    // the longest allowed text and save.
    patcher.SetCellText(0, 1, 4, std::string(255, 'x'));
    EXPECT_NO_THROW(patcher.Save());
}

// Only names that are a rectangle of cells are export targets: a constant, a formula or a name
// whose cells were deleted ("#REF!") names no cell to write.
TEST(XlsPatcherNames, OnlyCellReferencesAreTargets) {
    TXlsPatcher patcher(ReadBytes(fs::path(VEXA_XLS_CORPUS_DIR) / "names.xls"));
    // Each name maps to a list, so a name reported twice, for the book and for a sheet, shows up
    // as a second entry and fails the comparison.
    std::map<std::string, std::vector<std::string>> names;
    for (const auto& [name, reference] : patcher.DefinedNames())
        names[name].push_back(reference);
    EXPECT_EQ(names["rate"], std::vector<std::string>{"参数!B1"});
    EXPECT_EQ(names["block"], std::vector<std::string>{"参数!A1:A4"});
    EXPECT_EQ(names["local"], std::vector<std::string>{"参数!B1"}) << "乙's local is a formula";
    for (const char* notACell : {"limit", "gone", "twice"})
        EXPECT_EQ(names.count(notACell), 0u) << notACell;
}

// The returned word becomes the end of the test's name, so a failure tells which writer's template
// it concerns.
INSTANTIATE_TEST_SUITE_P(Writers, XlsPatcherTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "LibreOffice" : "Ours"; });

// LibreOffice opens both patched templates (in one run) and shows the values and results.
TEST(XlsPatcherPeers, LibreOfficeShowsThePatchedValues) {
    const fs::path dir =
        fs::temp_directory_path() / ("vexa-patch-lo-read-" + std::to_string(getpid()));
    fs::create_directories(dir / "in");
    WriteBytes(dir / "in" / "ours.xls", PatchedTemplate(OurTemplate()));
    WriteBytes(dir / "in" / "lo.xls", PatchedTemplate(LibreOfficeTemplate()));
    // The options ask for one CSV file per sheet, which is why the results are read back as
    // "ours-主表.csv" and "ours-附表.csv".
    peers::Soffice(dir,
                   "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                   {dir / "in" / "ours.xls", dir / "in" / "lo.xls"}, dir);
    for (const char* name : {"ours", "lo"}) {
        SCOPED_TRACE(name);
        const std::string main = ReadBytes(dir / (std::string(name) + "-主表.csv"));
        ASSERT_FALSE(main.empty()) << "LibreOffice converted the file";
        // This is row 5 from A to F: the label, B5 = 21, C5 = 21*2, D5 = 5 plus a blank, E5's text
        // and the start of F5's. The next check finds the end of F5's text with G5 behind it.
        EXPECT_NE(main.find("收入,21,42,5,有,甲21甲21"), std::string::npos) << main;
        EXPECT_NE(main.find("甲21,后"), std::string::npos);
        EXPECT_NE(main.find("000123"), std::string::npos);
        EXPECT_NE(main.find("新行"), std::string::npos);
        // rfind from position 0 can match only at the very start, so this says that the second
        // sheet's CSV begins with A1 = 43.
        EXPECT_EQ(ReadBytes(dir / (std::string(name) + "-附表.csv")).rfind("43,", 0), 0u);
    }
    fs::remove_all(dir);
}

// Each refusal has to come from the constructor, before any edit or save.
TEST(XlsPatcherBadInput, FilesThatAreNoWorkbooks) {
    for (const std::string& bytes :
         {std::string("not a compound file"), WriteWorkbookStream(std::string(8, '\0')),
          WriteWorkbookStream(
              std::string("\x09\x08\x08\x00\x00\x05\x05\x00\x00\x00\x00\x00", 12))}) {
        EXPECT_THROW(TXlsPatcher patcher(bytes), EXlsError);
    }
}

} // namespace

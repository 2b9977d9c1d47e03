// Our files against the peers that read and write the format: LibreOffice (headless) converts
// what we write to CSV with the values we compute, python3-xlrd sees our names, locked flags,
// colours, texts (long ones too), hidden rows and merges, and we read what LibreOffice writes.
#include "platform/spreadsheet/NumberFormat.h"
#include "platform/spreadsheet/Style.h"
#include "platform/xls/Xls.h"

#include "LibreOfficeCsv.h"
#include "PeerTools.h"
#include "SampleWorkbook.h"
#include "XlrdFacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace vexa;
using namespace vexa::xls;
using namespace vexa::xls::peers;
namespace fs = std::filesystem;

namespace {

// Pads to six digits, so 0xff becomes "0000ff" and compares equal to the script's spelling. The
// buffer has room for six digits and the closing zero.
std::string Hex(std::uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "%06x", rgb);
    return text;
}

// Turns a palette index into the word used in facts. When PaletteColor knows no colour for the
// index, rgb is left unread and the caller's word is used: "auto" for a font, "none" for a
// background.
std::string ColorFact(std::uint8_t index, const char* automatic) {
    std::uint32_t rgb;
    return sheet::PaletteColor(index, rgb) ? Hex(rgb) : automatic;
}

// The sample workbook with a formula whose stored result is stale: LibreOffice must compute it
// afresh, as we do.
std::unique_ptr<sheet::TWorkbook> StaleSampleBook() {
    auto book = sample::SampleWorkbook();
    // Recalculation is switched off before the formula goes in, so that -999 stays as the stored
    // result of D7. A reader that trusts stored results would then show -999 instead of A1*100+A2.
    book->SetAutoRecalc(false);
    book->GetSheet(0).SetFormula(3, 6, book->ParseFormula("A1*100+A2"),
                                 sheet::TCellValue::FromNumber(-999));
    return book;
}

// Functions newer than the format are stored by name with the "_xlfn." prefix: those we
// evaluate, and those we do not know, which keep the prefix they were read with.
std::unique_ptr<sheet::TWorkbook> NewerFunctionsBook() {
    // The formulas fill A1 to D1. CONCAT is written with its prefix because it stands for the
    // functions we do not know; UNICODE and UNICHAR are written without it, as ones we evaluate.
    auto book = std::make_unique<sheet::TWorkbook>();
    sheet::TSheet& page = book->AddSheet("新函数");
    page.SetFormula(0, 0, "=UNICODE(\"税\")");
    page.SetFormula(0, 1, "=UNICHAR(27888)");
    page.SetFormula(0, 2, "=_xlfn.CONCAT(\"a\",\"b\")");
    page.SetFormula(0, 3, "=IFERROR(1/0,5)");
    return book;
}

// The files the suite saves, converted by LibreOffice to CSV (a file a sheet) in one office run:
// each start of the office costs seconds.
class XlsPeers : public ::testing::Test {
protected:
    // Runs once, before the suite's first test. The base names matter: the CSV files are named
    // after them, as in "newer-新函数.csv", and the tests look them up that way.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        SaveXlsFile(*StaleSampleBook(), (dir_->path / "ours.xls").string());
        SaveXlsFile(*NewerFunctionsBook(), (dir_->path / "newer.xls").string());
        Soffice(dir_->path, CsvOfEverySheet, {dir_->path / "ours.xls", dir_->path / "newer.xls"},
                dir_->path);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static const fs::path& Saved() { return dir_->path; }

private:
    // Owned by the suite: set in SetUpTestSuite and deleted in TearDownTestSuite. Saved()
    // dereferences it, so it may be called only between the two.
    static inline TempDir* dir_ = nullptr;
};

// Builds the same workbook again and recalculates it, which replaces -999 in D7, then compares it
// with the CSV files made from the stale copy. It passes only if LibreOffice recomputed that cell
// too.
TEST_F(XlsPeers, LibreOfficeShowsTheValuesWeComputeOnEverySheet) {
    auto book = StaleSampleBook();
    book->Recalculate();
    ExpectCsvShowsEverySheet(*book, Saved(), "ours");
}

TEST_F(XlsPeers, XlrdSeesOurNamesLockedFlagsColoursTextsHiddenRowsAndMerges) {
    auto book = sample::SampleWorkbook();
    TempDir dir;
    fs::path file = dir.path / "ours.xls";
    SaveXlsFile(*book, file.string());
    const std::set<std::string> seen = XlrdFacts(file, false);

    // Each expected fact is spelt exactly as XlrdFacts spells it, since the two are compared as
    // whole strings. A change to the wording on one side needs the same change on the other.
    std::vector<std::string> expected;
    for (const sheet::TDefinedName& name : book->DefinedNames())
        expected.push_back(NameFact(name));
    for (int s = 0; s < book->SheetCount(); ++s) {
        const sheet::TSheet& sheet = book->GetSheet(s);
        std::string at = std::to_string(s) + " ";
        expected.push_back("sheet " + at + sheet.Caption() + " " +
                           std::to_string(static_cast<int>(sheet.Visibility())));
        // A merge is listed as top, bottom, left, right, which is not the order of TRect's own
        // fields (left, top, right, bottom).
        for (const sheet::TRect& merge : sheet.Merges())
            expected.push_back("merge " + at + std::to_string(merge.Top) + " " +
                               std::to_string(merge.Bottom) + " " + std::to_string(merge.Left) +
                               " " + std::to_string(merge.Right));
        for (int r = 0; r < sheet.RowCount(); ++r) {
            if (sheet.RowHidden(r))
                expected.push_back("hidden " + at + std::to_string(r));
            for (int c = 0; c < sheet.ColumnCount(); ++c) {
                const sheet::TStyle& style = sheet.CellStyle(c, r);
                // Only cells that exist in the sheet are expected; a position without a cell has a
                // style to ask for but nothing of its own to look up.
                if (sheet.FindCell(c, r) == nullptr)
                    continue;
                // Facts name the row before the column, while the sheet's methods take the column
                // first: B3 on the first sheet is "cell 0 2 1".
                const std::string cell = at + std::to_string(r) + " " + std::to_string(c);
                expected.push_back("cell " + cell + " " + std::to_string(style.Locked) + " " +
                                   std::to_string(style.Bold) + " " +
                                   ColorFact(style.FontColor, "auto") + " " +
                                   ColorFact(style.BackgroundColor, "none"));
                // Only texts have their values compared here. Numbers and formula results are left
                // to the CSV comparison.
                if (sheet.GetValue(c, r).IsString())
                    expected.push_back("value " + cell + " " + XlrdValue(sheet.GetValue(c, r)));
            }
        }
    }
    // Checked one way: facts that xlrd reports beyond the expected ones do not fail the test.
    for (const std::string& fact : expected)
        EXPECT_TRUE(seen.count(fact)) << "xlrd does not see: " << fact;
}

TEST_F(XlsPeers, NewerFunctionsKeepTheirPrefixSoThatLibreOfficeComputesThem) {
    auto ours = LoadXlsFile((Saved() / "newer.xls").string());
    // Results are computed afresh after loading, so the values below come from our own functions
    // and not from what the file stored.
    ours->Recalculate();
    const sheet::TSheet& loaded = ours->GetSheet(0);
    // UNICODE comes back without a prefix, while CONCAT keeps the one it was read with. Dropping
    // it there would change the name that is saved again.
    EXPECT_EQ(loaded.FormulaText(0, 0), "=UNICODE(\"税\")");
    EXPECT_EQ(loaded.GetValue(0, 0), sheet::TCellValue::FromNumber(31246));
    EXPECT_EQ(loaded.GetValue(0, 1), sheet::TCellValue::FromString("泰"));
    EXPECT_EQ(loaded.FormulaText(0, 2), "=_xlfn.CONCAT(\"a\",\"b\")");
    auto rows = ReadCsv(Saved() / "newer-新函数.csv");
    EXPECT_EQ(Field(rows, 0, 0), "31246");
    EXPECT_EQ(Field(rows, 1, 0), "泰");
    // Our own value for CONCAT is not checked, only its text. That LibreOffice shows "ab" proves
    // that the name reached it in a form it knows.
    EXPECT_EQ(Field(rows, 2, 0), "ab");
    EXPECT_EQ(Field(rows, 3, 0), "5");
}

TEST_F(XlsPeers, WeReadWhatLibreOfficeWrites) {
    TempDir dir;
    fs::copy_file(VEXA_TEST_DATA_DIR "/libreoffice-fixture.fods", dir.path / "fixture.fods");
    Soffice(dir.path, "xls", dir.path / "fixture.fods");
    auto book = LoadXlsFile((dir.path / "fixture.xls").string());
    // Fatal, since both sheets are fetched by index next.
    ASSERT_EQ(book->SheetCount(), 2);
    const sheet::TSheet& input = book->GetSheet(0);
    const sheet::TSheet& result = book->GetSheet(1);
    EXPECT_EQ(input.Caption(), "Input");
    EXPECT_EQ(input.GetValue(0, 0), sheet::TCellValue::FromString("税率"));
    EXPECT_EQ(input.GetValue(1, 2), sheet::TCellValue::FromNumber(-12.5));
    EXPECT_EQ(input.GetValue(0, 8), sheet::TCellValue::FromBool(true));
    // Shared formulas come back per cell, their relative parts following the cell.
    EXPECT_EQ(input.FormulaText(1, 3), "=A4*2+$B$2");
    // Four rows below B4, the relative A4 has become A8 while the absolute $B$2 stays.
    EXPECT_EQ(input.FormulaText(1, 7), "=A8*2+$B$2");
    EXPECT_EQ(result.FormulaText(0, 0), "=SUM(Input!B4:B8)*rate");
    EXPECT_EQ(result.FormulaText(2, 0), "=IFERROR(1/0,-1)");
    EXPECT_EQ(result.FormulaText(1, 0), "=IF(Input!B2>500,\"high\",\"low\")");
    // Names, merges, rows and styles.
    ASSERT_GE(book->FindDefinedName("rate"), 0);
    EXPECT_EQ(book->DefinedNames()[book->FindDefinedName("rate")].Range,
              (sheet::TRect{1, 0, 1, 0}));
    // TRect is left, top, right, bottom from zero: {1, 3, 1, 7} is B4:B8.
    EXPECT_EQ(book->DefinedNames()[book->FindDefinedName("amounts")].Range,
              (sheet::TRect{1, 3, 1, 7}));
    EXPECT_EQ(input.Merges(), (std::vector<sheet::TRect>{{2, 0, 3, 0}}));
    EXPECT_TRUE(input.RowHidden(2));
    EXPECT_NEAR(input.RowHeight(1), 720, 20);
    EXPECT_GT(input.ColumnWidth(1), input.ColumnWidth(0));
    const sheet::TStyle& title = input.CellStyle(0, 0);
    EXPECT_TRUE(title.Bold);
    EXPECT_EQ(ColorFact(title.FontColor, "auto"), "ff0000");
    EXPECT_EQ(ColorFact(title.BackgroundColor, "none"), "ffff00");
    EXPECT_FALSE(input.CellStyle(1, 0).Locked);
    EXPECT_TRUE(input.CellStyle(1, 1).Locked);
    // Our recalculation gives the results LibreOffice cached.
    std::vector<std::pair<const sheet::TSheet*, std::pair<int, int>>> formulas;
    // The stored results have to be copied before Recalculate, which overwrites them in the
    // sheets. The list of formulas runs in step with this one, so entry i of each belongs to the
    // same cell.
    std::vector<sheet::TCellValue> cached;
    for (const sheet::TSheet* sheet : {&input, &result})
        for (int r = 0; r < sheet->RowCount(); ++r)
            for (int c = 0; c < sheet->ColumnCount(); ++c)
                if (sheet->HasFormula(c, r)) {
                    formulas.push_back({sheet, {c, r}});
                    cached.push_back(sheet->GetValue(c, r));
                }
    // Guards the loop below: formulas that were loaded as plain values would not be collected, and
    // the comparison would pass without them.
    EXPECT_EQ(formulas.size(), 13u);
    book->Recalculate();
    for (std::size_t i = 0; i < formulas.size(); ++i) {
        auto [sheet, cell] = formulas[i];
        // The local variable named sheet does not hide the namespace here, because name lookup
        // before :: ignores variables.
        SCOPED_TRACE(sheet->Caption() + "!" + sheet::CellName(cell.first, cell.second));
        sheet::TCellValue ours = sheet->GetValue(cell.first, cell.second);
        // The kind is compared first, so a number that turned into a text or an error is reported
        // as such. Numbers may differ by rounding up to 1e-9; anything else must be equal.
        EXPECT_EQ(ours.Kind, cached[i].Kind);
        if (ours.IsNumber())
            EXPECT_NEAR(ours.Number, cached[i].Number, 1e-9);
        else
            EXPECT_EQ(ours, cached[i]);
    }
}

} // namespace

// The regional editor's own cells of a form: the account's initial data in a new form and the
// carry-over cells of FORM.SAVETOLOCAL, over the sample quarterly return.
#include "RegionalFixture.h"

#include "edition/common/dmKV.h"
#include "edition/common/unitEitFormData.h"
#include "engine/tests/TemplateFixture.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

// The sample return with 13 pages (the annual return's loss table is page 8, the advertising
// page 12) and FORM.SAVETOLOCAL in the form properties.
std::unique_ptr<sheet::TWorkbook> AnnualBook(const std::string& SaveToLocal) {
    auto book = samples::MakeTemplateA();
    // Added pages fill up the indexes to 12, so pages 8 and 12 exist whatever the sample brings
    // along.
    while (book->SheetCount() < 13)
        book->AddSheet("附表" + std::to_string(book->SheetCount()));
    PutString(*book, "控制", "B22", "FORM.SAVETOLOCAL");
    PutString(*book, "控制", "C22", SaveToLocal);
    return book;
}

std::unique_ptr<TXmlDDocument> Document(const std::string& Tax) {
    auto document = std::make_unique<TXmlDDocument>();
    document->LoadXML("<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><body><TAX>" + Tax +
                      "</TAX></body></root>");
    return document;
}

class EitFormData : public RegionalFixture {
protected:
    std::string Cell(int Sheet, const char* Ref) {
        const TPoint p = CellTextToPoint(Ref);
        return files_.Template->Book().GetSheet(Sheet).RawText(p.X, p.Y);
    }
    // The non-empty cells of a page.
    int FilledCells(int Sheet) {
        // Counts within A1:O60. Comparing the count before and after a call catches a value
        // written to a wrong cell of that area, which reading the expected cell alone would miss.
        const sheet::TSheet& page = files_.Template->Book().GetSheet(Sheet);
        int filled = 0;
        for (int row = 0; row < 60; ++row)
            for (int col = 0; col < 15; ++col)
                filled += page.IsEmpty(col, row) ? 0 : 1;
        return filled;
    }
    TemplateFiles files_;
};

TEST_F(EitFormData, ThePrepaidTaxGoesToTheCellOfTheFormType) {
    const auto initial = Document("<QYSDSND><YYJSDSE>8800.5</YYJSDSE></QYSDSND>");
    // In order of form type, starting with type 1. Type 5 has no cell, so the call must return
    // false and leave the count unchanged.
    const char* cells[] = {"G39", "I21", "F28", "G49"};
    for (int type = 1; type <= 5; ++type) {
        TVexaTemplate& form = files_.Open(AnnualBook(""));
        const int before = FilledCells(0);
        EXPECT_EQ(ApplyInitialData(form, type, *initial), type <= 4) << type;
        // One more filled cell means that the target was empty before and that nothing else was
        // filled on the page.
        EXPECT_EQ(FilledCells(0), before + (type <= 4 ? 1 : 0)) << type;
        if (type <= 4) {
            EXPECT_EQ(Cell(0, cells[type - 1]), "8800.5") << type;
        }
    }
}

TEST_F(EitFormData, TheLossTableTakesOnlyYearsWithALoss) {
    // The first year goes to row 8 and the second to row 9. D2N lands in G and D5N in J, so D3N of
    // the second year would go to H9 if that year had a loss amount.
    const auto initial = Document(
        "<QYSDSND><YYJSDSE></YYJSDSE><LJJZYHNDCCE>120</LJJZYHNDCCE></QYSDSND><InitData><mbks>"
        "<dyn><ND>2003</ND><KSYLE>-500</KSYLE><HBFLQYZRKMBKSE> </HBFLQYZRKMBKSE><D2N>100</D2N>"
        "<D5N>50</D5N></dyn>"
        "<den><ND>2004</ND><HBFLQYZRKMBKSE>9</HBFLQYZRKMBKSE><D3N>7</D3N></den>"
        "</mbks></InitData>");
    TVexaTemplate& form = files_.Open(AnnualBook(""));
    EXPECT_TRUE(ApplyInitialData(form, 1, *initial));
    EXPECT_EQ(Cell(8, "D8"), "-500");
    EXPECT_EQ(Cell(8, "G8"), "100");
    EXPECT_EQ(Cell(8, "J8"), "50");
    EXPECT_EQ(Cell(8, "E8"), "") << "a blank value writes nothing";
    EXPECT_EQ(Cell(8, "E9"), "") << "a year without KSYLE writes none of its cells";
    EXPECT_EQ(Cell(8, "H9"), "");
    EXPECT_EQ(Cell(12, "C14"), "120");
    // D8, G8 and J8 are all that is filled, so the year number itself is not written either.
    EXPECT_EQ(FilledCells(8), 3);
}

TEST_F(EitFormData, ACarriedOverCellReachesNextYearsNewForm) {
    TVexaTemplate& form2023 = files_.Open(AnnualBook("主表,E13|E16;不存在的表,E7|E8"));
    ASSERT_EQ(CarryOverItems(form2023).size(), 1u) << "an entry of a missing sheet is left out";
    // E13, the cell to be carried over, follows E7 through the sample's formulas. It has to be
    // recalculated before SaveCarryOver reads it.
    form2023.SetCellText(0, "E7", "1234.5");
    form2023.Book().Recalculate();
    SaveCarryOver(form2023, 7, "TAX_QYSDSND_JMA", 2023);
    EXPECT_EQ(Sqlite("SELECT FormSheetName || '|' || CellName || '|' || DateRanges || '|' || Value "
                     "FROM FormDataList"),
              "主表|E13|E16|2023|1234.50")
        << "shown as 1,234.50, kept without the separator";
    SaveCarryOver(form2023, 7, "TAX_QYSDSND_JMA", 2023);
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM FormDataList"), "1") << "saved again, one row";

    // The entry's sheet name ends in % here, and the row saved under 主表 is still found.
    TVexaTemplate& form2024 = files_.Open(AnnualBook("主表%,E13|E16"), {}, true);
    EXPECT_FALSE(LoadCarryOver(form2024, 8, "TAX_QYSDSND_JMA", 2023)) << "another account";
    // The year passed is the one the value was saved under, not the year of the form being filled.
    // The value saved from E13 arrives in E16, the second cell of the pair.
    EXPECT_TRUE(LoadCarryOver(form2024, 7, "TAX_QYSDSND_JMA", 2023));
    EXPECT_EQ(Cell(0, "E16"), "1234.50");
}

} // namespace

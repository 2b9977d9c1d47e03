// The sample templates: the copies a fresh installation ships are what the generator makes, and
// the template LibreOffice wrote from the same workbook opens and parses as ours does.
#include "TemplateFixture.h"

#include "core/tests/VexaDBFixture.h"

#include "engine/tools/TemplateReport.h"
#include "platform/rtl/FileIO.h"
#include "platform/spreadsheet/CellAddress.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

class SampleTemplateFiles : public ::testing::Test, public TemplateFiles {};

} // namespace

TEST_F(SampleTemplateFiles, ShippedCopiesAreWhatTheGeneratorMakes) {
    for (const samples::TSampleTemplate& sample : samples::SampleTemplates()) {
        const std::string shipped =
            rtl::ReadFileBytes(SourceFile("dist/template/" + sample.FileName));
        EXPECT_TRUE(shipped == xls::SaveXls(*sample.Make()))
            << sample.FileName << ": run engine/tools/make-sample-templates.sh";
    }
    EXPECT_TRUE(rtl::ReadFileBytes(SourceFile("engine/tests/data/A_季报.fods")) ==
                samples::WorkbookToFods(*samples::MakeTemplateA()))
        << "run engine/tools/make-sample-templates.sh";
}

TEST_F(SampleTemplateFiles, TheTemplateLibreOfficeWroteParsesAsOurs) {
    const std::string ours = samples::DescribeTemplate(Open(samples::MakeTemplateA()));
    const std::string ourXml = Template->GetXMLString(-1);
    TVexaTemplate& peer = Open(SourceFile("engine/tests/data/A_季报_libreoffice.xls"));
    EXPECT_FALSE(peer.IsModified());
    EXPECT_EQ(samples::DescribeTemplate(peer), ours);
    EXPECT_EQ(peer.GetXMLString(-1), ourXml);
    EXPECT_FALSE(peer.Book().GetSheet(0).Locked(4, 6));
    EXPECT_TRUE(peer.Book().GetSheet(0).Protected());
}

// A text input left empty is an empty element, not "0": the samples join text cells to "".
TEST_F(SampleTemplateFiles, EmptyTextInputsWriteEmptyElements) {
    TVexaTemplate& a = Open(SourceFile("dist/template/A_季报.xls"));
    const std::string xml = a.GetXMLString(-1);
    for (const char* element : {"<nsrsbh></nsrsbh>", "<nsrmc></nsrmc>", "<skssqq></skssqq>"})
        EXPECT_NE(xml.find(element), std::string::npos) << element << "\n" << xml;
    EXPECT_EQ(a.Book().GetSheet(0).DisplayText(1, 2), ""); // the form shows no 0 either
    TVexaTemplate& b = Open(SourceFile("dist/template/B_关联.xls"));
    EXPECT_NE(b.GetXMLString(-1).find("<nsrsbh></nsrsbh>"), std::string::npos);
}

// A company's amounts show whole in the amount cells of the shipped forms, where a column too
// narrow for its number shows "######". Widths count characters of the default font, one to
// spare for the cell's margins.
TEST_F(SampleTemplateFiles, AmountColumnsHoldRealisticAmounts) {
    constexpr uint16_t Amount = 4; // "#,##0.00"
    for (const samples::TSampleTemplate& sample : samples::SampleTemplates()) {
        sheet::TWorkbook& book = Open(SourceFile("dist/template/" + sample.FileName)).Book();
        for (int p = 0; p < book.SheetCount(); ++p) {
            sheet::TSheet& page = book.GetSheet(p);
            for (int row = 0; row < page.RowCount(); ++row)
                for (int col = 0; col < page.ColumnCount(); ++col) {
                    if (page.FormatIndex(col, row) != Amount || page.ColumnHidden(col))
                        continue;
                    page.SetNumber(col, row, -12345678.90);
                    const std::string shown = page.DisplayText(col, row);
                    EXPECT_GE(page.ColumnWidth(col), static_cast<int>(shown.size() + 1) * 256)
                        << sample.FileName << " " << page.Caption() << "!"
                        << sheet::CellName(col, row) << " shows " << shown;
                }
        }
    }
}

// ---- The form types a fresh database offers ----

class SampleFormTypes : public VexaDBFixture {};

TEST_F(SampleFormTypes, FreshDatabasesOfferTheSampleForms) {
    const std::string rows =
        Sqlite("SELECT Name || '|' || TemplateURL FROM FormType ORDER BY SortID");
    EXPECT_EQ(rows, "SAMPLE_A|A_季报.xls\nSAMPLE_B|B_关联.xls\nSAMPLE_C|C_分支.xls");
    for (const samples::TSampleTemplate& sample : samples::SampleTemplates()) {
        TTemplateBook book;
        TVexaTemplate form(book, SourceFile("dist/template/" + sample.FileName), nullptr);
        EXPECT_NO_THROW(form.Init(true)) << sample.FileName;
    }
}

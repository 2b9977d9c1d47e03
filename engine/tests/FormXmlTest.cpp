// The form's XML: the lines of the XML sheet with the skip markers applied, the values from the
// form's cells escaped (checked with xmllint), GBK output and the errors of bad XML sheets.
#include "TemplateFixture.h"

#include "core/tests/VexaDBFixture.h"

#include "core/domain/unitVexaAccount.h"
#include "core/globals/unitVexaSystem.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileIO.h"

using namespace vexa;
using namespace vexa::testing;
using samples::MakeTemplateA;
using samples::MakeTemplateB;

namespace {

using Lines = std::vector<std::vector<std::string>>;

// A workbook of a form page and an XML sheet holding the rows, each row's cells from column A.
std::unique_ptr<sheet::TWorkbook> XmlBook(const Lines& rows) {
    // Page 0 is the form with the values to quote and page 1 the XML sheet, so a test that opens
    // this book finds its XML on the last page. A1 of the form holds all of "&", "<" and ">", and
    // B1 a number that needs a format to show two decimals.
    auto book = std::make_unique<sheet::TWorkbook>();
    sheet::TSheet& form = book->AddSheet("表");
    form.SetString(0, 0, "甲&乙<公司>");
    form.SetNumber(1, 0, 12.5);
    sheet::TSheet& xml = book->AddSheet("XML");
    // List row r becomes sheet row r + 1, which is what references such as C16 in the rows count
    // on. Empty strings write nothing, so a skipped column or a whole blank row stays truly empty.
    // SetText turns a text that starts with "=" into a formula, which the rows below depend on.
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].empty())
                xml.SetText(static_cast<int>(c), static_cast<int>(r), rows[r][c]);
    return book;
}

class FormXml : public ::testing::Test, public TemplateFiles {
protected:
    // Passing -1 asks for the template's own XML page instead of a page given by index.
    std::string Xml(const Lines& rows) { return Open(XmlBook(rows)).GetXMLString(-1); }
};

} // namespace

TEST_F(FormXml, SkipMarkersAndBlankLines) {
    // The row-count case shows that empty rows are counted: the marker sits in row 3 and takes
    // rows 4 and 5, so "</a>" in row 6 survives. If blanks were passed over, the closing tag would
    // be lost. In the closed section, text sharing a cell with a marker ("x" and "y") goes with
    // it, and a second end marker removes just its own line.
    struct Case {
        const char* what;
        Lines rows;
        std::string xml;
    } cases[] = {
        {"no end marker: every line to the end of the sheet",
         {{"XML_TEMPLATE"}, {"<a>"}, {}, {"</a>"}},
         "<a>\r\n</a>\r\n"},
        {"a row-count marker drops itself and the rows after it, empty ones included",
         {{"XML_TEMPLATE"}, {"<a>"}, {"<!--SKIP_2_ROWS-->"}, {}, {"<b/>"}, {"</a>"}},
         "<a>\r\n</a>\r\n"},
        {"a marker without a number drops only itself",
         {{"XML_TEMPLATE"}, {"<!--SKIP_x_ROWS-->"}, {"<a/>"}},
         "<a/>\r\n"},
        {"a negative count drops only the marker",
         {{"XML_TEMPLATE"}, {"<a/>"}, {"<!--SKIP_-3_ROWS-->"}, {"<b/>"}},
         "<a/>\r\n<b/>\r\n"},
        {"an open section runs to the end marker, which still ends the template",
         {{"XML_TEMPLATE"},
          {"<a/>"},
          {"<!--SKIP_SECTION_BEGIN-->"},
          {"<b/>"},
          {"XML_TEMPLATE_END"},
          {"<c/>"}},
         "<a/>\r\n"},
        {"a closed section and a stray end marker",
         {{"XML_TEMPLATE"},
          {"x<!--SKIP_SECTION_BEGIN-->"},
          {"<b/>"},
          {"<!--SKIP_SECTION_END-->y"},
          {"<!--SKIP_SECTION_END-->"},
          {"<c/>"},
          {"XML_TEMPLATE_END"},
          {"<d/>"}},
         "<c/>\r\n"},
        {"cells are trimmed and joined, blank rows and \":=\" lines dropped",
         {{"XML_TEMPLATE"}, {" <je>", "1 ", "</je>"}, {" ", "  "}, {":=SUM"}, {"<z/>"}},
         "<je>1</je>\r\n<z/>\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Xml(c.rows), c.xml) << c.what;
}

TEST_F(FormXml, TheXmlSheetIsTheLastPageUnlessAPropertyNamesIt) {
    // The added sheet becomes page 2 and holds nothing but the start marker. An empty result for
    // -1 therefore proves that the last page was read, while page 1 still yields its line when
    // asked for by index.
    TVexaTemplate& t = Open(XmlBook({{"XML_TEMPLATE"}, {"<a/>"}}), [](sheet::TWorkbook& b) {
        b.AddSheet("更多").SetString(0, 0, "XML_TEMPLATE");
    });
    EXPECT_EQ(t.GetDataXmlSheetIndex(), 2);
    EXPECT_EQ(t.GetXMLString(-1), "");
    EXPECT_EQ(t.GetXMLString(1), "<a/>\r\n");
    // A page without the start marker raises an error that names the page, instead of returning an
    // empty text that could pass for a valid form.
    EXPECT_EQ(Raised([&] { t.GetXMLString(0); }),
              "[Vexa Template Parsing Error]Cannot find a valid XML template in the workbook: 表");
}

TEST_F(FormXml, ValuesFromTheFormAreEscapedAndTheMarkupKept) {
    // The same value arrives by a plain reference in its own cell and by a formula that wraps it
    // in tags. Both must give the same line: the tags written in the formula stay markup while the
    // characters from A1 are escaped. The TEXT format turns 12.5 into 12.50.
    const std::string xml = Xml({{"XML_TEMPLATE"},
                                 {"<r a=\"1\">"},
                                 {"<mc>", "=表!A1", "</mc>"},
                                 {"=\"<mc>\"&表!A1&\"</mc>\""},
                                 {"=\"<je>\"&TEXT(表!B1,\"0.00\")&\"</je>\""},
                                 {"</r>"}});
    EXPECT_EQ(xml,
              "<r a=\"1\">\r\n<mc>甲&amp;乙&lt;公司&gt;</mc>\r\n<mc>甲&amp;乙&lt;公司&gt;</mc>\r\n"
              "<je>12.50</je>\r\n</r>\r\n");
}

// The formulas compute on the values themselves; only what the values put into a line is
// escaped, wherever a formula moves it, and markup a form sheet composes stays markup.
TEST_F(FormXml, FormulasSeeTheRealValuesAndOnlyTheirCharactersAreEscaped) {
    // LEN must give 3 for "A&B"; escaping before the calculation would make it 7. LEFT(..., 5)
    // over "<m>" and the value takes three characters of markup and "A&", and only then does the
    // ampersand grow to "&amp;", so an entity is never cut in half. Row 15 reads C16 and row 17
    // reads D18, cells further down the XML sheet itself: the first brings a value to escape, the
    // second markup to keep.
    const Lines rows = {{"XML_TEMPLATE"},
                        {"=\"<len>\"&LEN(表!C1)&\"</len>\""},
                        {"=IF(表!C1=\"A&B\",\"<eq/>\",\"<ne/>\")"},
                        {"=\"<l>\"&LEFT(表!C1,2)&\"</l>\""},
                        {"=\"<r>\"&RIGHT(表!C1,2)&\"</r>\""},
                        {"=LEFT(\"<m>\"&表!C1,5)&\"</m>\""},
                        {"=\"<u>\"&UPPER(表!C2)&\"</u>\""},
                        {"=\"<t>\"&TRIM(表!C3)&\"</t>\""},
                        {"=IF(表!C1=\"\",\"\",\"<v>\"&表!C1&\"</v>\")"},
                        {"=CONCATENATE(\"<c>\",表!C1,\"</c>\")"},
                        {"=\"<s>\"&SUBSTITUTE(表!C1,\"&\",\"和\")&\"</s>\""},
                        {"=\"<e>\"&IF(TRUE,表!Z9)&\"</e>\""},
                        {"=表!D1"},
                        {"=表!D2"},
                        {"<x>", "=C16", "</x>"},
                        {"", "", "=表!C1"},
                        {"=D18"},
                        {"", "", "", "<k/>"},
                        {"=\"<a>\"&IF(表!C4=\"&\",\"&\",表!C4)&\"</a>\""}};
    TVexaTemplate& t = Open(XmlBook(rows), [](sheet::TWorkbook& b) {
        sheet::TSheet& form = b.GetSheet(0);
        form.SetString(2, 0, "A&B");
        form.SetString(2, 1, "a<b");
        form.SetString(2, 2, "  x&y  ");
        form.SetString(2, 3, "&");
        // D1 and D2 build whole elements on the form page, so the XML sheet receives tags and
        // value through one reference. The tags must pass unchanged while the ampersand that D2
        // takes from E2 is escaped.
        form.SetText(3, 0, "=\"<nsrmc>\"&表!E1&\"</nsrmc>\"");
        form.SetText(3, 1, "=\"<nsrmc>\"&表!E2&\"</nsrmc>\"");
        form.SetString(4, 0, "甲");
        form.SetString(4, 1, "甲&乙");
    });
    const std::string xml = t.GetXMLString(-1);
    EXPECT_EQ(xml, "<len>3</len>\r\n"
                   "<eq/>\r\n"
                   "<l>A&amp;</l>\r\n"
                   "<r>&amp;B</r>\r\n"
                   "<m>A&amp;</m>\r\n"
                   "<u>A&lt;B</u>\r\n"
                   "<t>x&amp;y</t>\r\n"
                   "<v>A&amp;B</v>\r\n"
                   "<c>A&amp;B</c>\r\n"
                   "<s>A和B</s>\r\n"
                   "<e></e>\r\n"
                   "<nsrmc>甲</nsrmc>\r\n"
                   "<nsrmc>甲&amp;乙</nsrmc>\r\n"
                   "<x>A&amp;B</x>\r\n"
                   "A&amp;B\r\n"
                   "<k/>\r\n"
                   "<k/>\r\n"
                   "<a>&amp;</a>\r\n");
    EXPECT_EQ(XmlLintProblems(Folder, t.GetXMLStream(-1)), "");
}

TEST_F(FormXml, ACharacterGbkCannotHoldNamesItsCell) {
    // The emoji has no GBK code, so the failure appears when the byte stream is built. The message
    // gives the row of the XML sheet, counted from 1, and also the form cell the value came from,
    // since that is the cell a user can correct.
    TVexaTemplate& t = Open(XmlBook({{"XML_TEMPLATE"}, {"<a>", "=表!C1", "</a>"}}),
                            [](sheet::TWorkbook& b) { b.GetSheet(0).SetString(2, 0, "名😀"); });
    EXPECT_EQ(Raised([&] { t.GetXMLStream(-1); }),
              "[Vexa Template Parsing Error]XML sheet XML, row 2: 表!C1 holds a character that "
              "GBK or XML cannot hold");
}

TEST_F(FormXml, RowBlockLinesOfTheSampleEscapeTheirValues) {
    // B6 and F6 lie in the first row of block DR_1. The row attribute in the output is counted
    // from 1 as in the cell names, so zero-based row 5 appears as 6.
    TVexaTemplate& t = Open(MakeTemplateB(), [](sheet::TWorkbook& b) {
        Put(b, "关联方", "B6", "甲&乙");
        Put(b, "关联方", "F6", "1500");
    });
    const std::string xml = t.GetXMLString(-1);
    EXPECT_NE(xml.find("<glf sheet=\"关联方\" row=\"6\">\r\n<mc>甲&amp;乙</mc>\r\n"),
              std::string::npos);
    EXPECT_NE(xml.find("<je>1500</je>"), std::string::npos);
}

// ---- The sample's declaration XML with an account's values, against xmllint ----

namespace {

class FormXmlWithAccount : public VexaDBFixture, public TemplateFiles {
protected:
    // The base fixture goes first because the account and the setting are stored through the
    // database it prepares. All values must be in place before a test opens the form, since the
    // tests check what the opened form took from them.
    void SetUp() override {
        VexaDBFixture::SetUp();
        // The name contains the three characters that need escaping, so the export test covers
        // them with stored data and not just with cells typed into a form.
        account_ = VexaAccountHelper->InsertAccount("甲&乙<公司>", "91110000MA01ABCD3X",
                                                    "secret-password", "login", "0");
        VexaGlobals->CurrentAccountID = account_;
        VexaSystemConfig->SetGlobalValue("TAX.ENCRYPTPSW", "secret-key");
        // The period is the first quarter of 2024; its first day is the date expected in the
        // skssqq element.
        FormMD.BizDateBegin = rtl::EncodeDate(2024, 1, 1);
        FormMD.BizDateEnd = rtl::EncodeDate(2024, 3, 31);
    }
    // The form is released while the database fixture is still up, and the current account goes
    // back to -1 so that no later test inherits an account of this one.
    void TearDown() override {
        VexaGlobals->CurrentAccountID = -1;
        Template.reset();
        VexaDBFixture::TearDown();
    }
    int account_ = -1;
};

} // namespace

TEST_F(FormXmlWithAccount, TheExportedFilePassesXmllint) {
    TVexaTemplate& t = Open(MakeTemplateA(), {}, true);
    // The stream holds GBK bytes, not UTF-8. They go to disk unconverted because xmllint must read
    // them by the encoding that the file itself declares.
    const std::string gbk = t.GetXMLStream(-1);
    const std::string file = Folder.File("A.xml");
    // The sample's XML declares its code page, in which the engine writes the text.
    rtl::WriteFileAtomically(file, gbk);
    int status = 0;
    const std::string lint = RunCommand("xmllint --noout " + file, &status);
    EXPECT_EQ(status, 0) << lint;
    // The literals of this test are UTF-8, so the text is converted back before searching; the
    // Chinese name would not be found in the raw GBK bytes.
    const std::string text = rtl::GbkToUtf8(gbk);
    EXPECT_NE(text.find("<nsrmc>甲&amp;乙&lt;公司&gt;</nsrmc>"), std::string::npos) << text;
    EXPECT_NE(text.find("<nsrsbh>91110000MA01ABCD3X</nsrsbh>"), std::string::npos);
    EXPECT_NE(text.find("<skssqq>2024-01-01</skssqq>"), std::string::npos);
    EXPECT_EQ(text.find("debug"), std::string::npos);
    EXPECT_EQ(text.find("<after/>"), std::string::npos);
    EXPECT_EQ(text.find("<x/>"), std::string::npos);
}

TEST_F(FormXmlWithAccount, StoredSecretsNeverReachTheForm) {
    TVexaTemplate& t = Open(MakeTemplateA(), {}, true);
    // SetUp stored both a password and a key, so an empty answer means they were withheld. The
    // lookup by name and the control sheet's cells C11 and C12 are checked separately, as a value
    // could leak through either one.
    EXPECT_EQ(t.GetBPValue("Account.TaxPayerPWD.1"), "");
    EXPECT_EQ(t.GetBPValue("TAX.ENCRYPTPSW"), "");
    EXPECT_EQ(t.Book().GetSheet(2).DisplayText(2, 10), "");
    EXPECT_EQ(t.Book().GetSheet(2).DisplayText(2, 11), "");
    // An ordinary field of the same account still arrives, which rules out that the blanks above
    // come from an account that failed to load.
    EXPECT_EQ(t.GetBPValue("Account.FullName.1"), "甲&乙<公司>");
}

TEST_F(FormXmlWithAccount, OutsideValuesThatLookLikeFormulasStayText) {
    // The stored name now looks like a formula, and the number has 18 digits, more than a double
    // can hold exactly. Were either one interpreted on its way into a cell, the name would show as
    // 2 and the last digits would change. The update has to precede the opening of the form.
    VexaAccountHelper->UpdateAccount(account_, "=1+1", "123456789012345678", "", "", "0");
    TVexaTemplate& t = Open(MakeTemplateA(), {}, true);
    const sheet::TSheet& ctl = t.Book().GetSheet(2);
    EXPECT_FALSE(ctl.HasFormula(2, 3));
    EXPECT_EQ(ctl.DisplayText(2, 3), "=1+1");
    EXPECT_EQ(ctl.DisplayText(2, 2), "123456789012345678"); // all 18 digits kept
    EXPECT_NE(t.GetXMLString(-1).find("<nsrmc>=1+1</nsrmc>"), std::string::npos);
}

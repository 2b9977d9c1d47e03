// Business and form properties: their sources, reading and updating them, re-reading control
// ranges while the form is open and the checks whether a control area changed.
#include "TemplateFixture.h"

#include "core/tests/VexaDBFixture.h"

#include "core/domain/unitVexaAccount.h"
#include "core/globals/unitVexaSystem.h"
#include "engine/unitTaxConsts.h"

using namespace vexa;
using namespace vexa::testing;
using samples::MakeTemplateA;
using samples::MakeTemplateB;

namespace {

// Properties are rows of the control sheet, page 2, and the template keeps its own copy of their
// values from the parse. The tests follow a value from its source (system, account, settings,
// external XML or the editor's provider) into that copy and its cell. They also pin down which
// calls change only the copy, which change the cell too, and which read the sheet again. An edit
// made directly in the sheet stays unknown to the copy until UpdateRegion or a refresh picks it
// up.
class Properties : public ::testing::Test, public TemplateFiles {};

// Business-property rows added at the end of the sample's range (rows inserted there, so the
// ranges below move down): name, value, type, update type.
std::function<void(sheet::TWorkbook&)>
WithBizRows(const std::vector<std::vector<std::string>>& rows) {
    return [rows](sheet::TWorkbook& b) {
        sheet::TSheet& ctl = Page(b, "控制");
        // With five rows the new ones take the indexes 12 to 16, and the range becomes rows 1 to
        // 16. They are inserted before writing, as the range that follows would be overwritten
        // otherwise. They lie behind the old last row, so the name is widened explicitly.
        const int first = 12, count = static_cast<int>(rows.size());
        ctl.InsertRows(first, count);
        for (int i = 0; i < count; ++i)
            for (size_t c = 0; c < rows[i].size(); ++c)
                ctl.SetString(static_cast<int>(c) + 1, first + i, rows[i][c]);
        b.SetDefinedNameRange(b.FindDefinedName("CR_BIZ_PROPERTY"), {0, 1, 14, first + count - 1});
    };
}

} // namespace

TEST_F(Properties, SystemSourcesNeedThreeParts) {
    // Set before Open, because the sources are read while the template loads.
    FormMD.BizDateBegin = rtl::EncodeDate(2023, 10, 1);
    TVexaTemplate& t = Open(MakeTemplateA(),
                            WithBizRows({{"System.CurrentDate", "", "1", "1"},
                                         {"System.Other.1", "x", "1", "1"},
                                         {"Sys.CurrentDate.1", "", "1", "1"},
                                         {"System.BizDateBegin.x", "", "1", "2"},
                                         {"X.Y.Z", "kept", "8", "2"}}),
                            true);
    // A name of two parts is not resolved, nor is one with the wrong first part such as Sys. The
    // three-part name on the next line is a row of the sample itself.
    EXPECT_EQ(t.GetBPValue("System.CurrentDate"), "");
    EXPECT_EQ(t.GetBPValue("System.CurrentDate.1"), DateToCellText(rtl::Date()));
    EXPECT_EQ(t.GetBPValue("System.Other.1"), "x"); // an empty source keeps the cell's value
    EXPECT_EQ(t.GetBPValue("Sys.CurrentDate.1"), "");
    EXPECT_EQ(t.GetBPValue("System.BizDateBegin.x"), "2023-10-01");
    EXPECT_EQ(t.GetBPValue("X.Y.Z"), "kept"); // no provider
}

TEST_F(Properties, TheEditorProvidesItsOwnProperties) {
    const std::string path = Write(MakeTemplateA(), "form.xls");
    // Built by hand instead of through Open, since the provider must be in place before Init asks
    // it. The refreshed value differs from the sample's, which marks the workbook as modified.
    Template = std::make_unique<TVexaTemplate>(Book, path, &FormMD);
    Template->BizPropertyProvider = [](const std::string& name) {
        return name == "HOST.XWQY" ? std::string("1") : std::string();
    };
    Template->Init(false); // HOST.XWQY is refreshed on loading
    EXPECT_EQ(Template->GetBPValue("HOST.XWQY"), "1");
    EXPECT_TRUE(Template->IsModified());
}

TEST_F(Properties, UpdatingProperties) {
    TVexaTemplate& t = Open(MakeTemplateA());
    const sheet::TSheet& ctl = t.Book().GetSheet(2);
    // A business property: written and marked only when the value changes.
    EXPECT_FALSE(t.UpdateProValueByName("FORM.MSG.SR", "1", true));
    EXPECT_FALSE(t.IsModified());
    EXPECT_TRUE(t.UpdateProValueByName("FORM.MSG.SR_RSLT", "2", true));
    EXPECT_TRUE(t.IsModified());
    EXPECT_EQ(ctl.DisplayText(2, 9), "2");
    // Writing the answer recalculates the sheet, so the cell of FORM.MSG.SR_STOP already shows "1"
    // while the template's copy keeps "0" from the parse.
    EXPECT_EQ(t.GetFPValue("FORM.MSG.SR_STOP"), "0");
    EXPECT_EQ(ctl.DisplayText(2, 19), "1"); // its formula saw the answer
    EXPECT_FALSE(t.UpdateProValueByName("NO.SUCH", "1", true));

    // Form properties: the stored value alone, or the value with its cell.
    EXPECT_TRUE(t.UpdateFProperty("FORM.CANSUBMIT", "0"));
    EXPECT_EQ(t.GetFPValue("FORM.CANSUBMIT"), "0");
    EXPECT_EQ(ctl.DisplayText(2, 13), "1");
    EXPECT_FALSE(t.UpdateFProperty("FORM.MISSING", "1"));
    EXPECT_TRUE(t.UpdateFBValue("FORM.EDITEDCELLIST", "0.B5"));
    EXPECT_EQ(ctl.DisplayText(2, 21), "0.B5");
    EXPECT_FALSE(t.UpdateFBValue("FORM.MISSING", "1"));
    EXPECT_TRUE(t.CheckFPExist("FORM.MSG.SR"));
    EXPECT_FALSE(t.CheckFPExist("form.msg.sr")); // keys compare exactly
    // Only the property's own sentence is returned, without the second one that its box adds.
    EXPECT_EQ(t.GetFpCurMessage("FORM.MSG.SR"), "营业收入合计超过一百万元，请确认是否正确。");
    EXPECT_EQ(t.GetFpCurMessage("FORM.MISSING"), "");

    // Related values go into the cells of the business-property sheet.
    TVexaTemplate::TTable<TVTRelatedProperty> related;
    related["a"] = std::make_shared<TVTRelatedProperty>();
    // Col and Row address the target, here G2. The value goes in as text: "=2+2" stays as written
    // and is not calculated to 4.
    related["a"]->Col = 6;
    related["a"]->Row = 1;
    related["a"]->Value = "=2+2";
    EXPECT_FALSE(t.UpdateRelatedValues(nullptr));
    EXPECT_TRUE(t.UpdateRelatedValues(&related));
    EXPECT_EQ(ctl.DisplayText(6, 1), "=2+2");
}

TEST_F(Properties, ReReadingRangesWhileTheFormIsOpen) {
    TVexaTemplate& t = Open(MakeTemplateA());
    sheet::TSheet& ctl = t.Book().GetSheet(2);
    ctl.SetString(2, 13, "0");
    // Each range is read again only when named here, and its effects take hold in the same call:
    // page visibility, cell locks and hints change without reopening the form.
    t.UpdateRegion("CR_FORM_PROPERTY");
    EXPECT_EQ(t.GetFPValue("FORM.CANSUBMIT"), "0");
    ctl.SetString(2, 27, "1"); // the XML page's control row now shows the page
    t.UpdateRegion("CR_SHEET_CONTROL");
    EXPECT_TRUE(t.Book().GetSheet(3).Visible());
    ctl.SetString(3, 36, "0"); // B21:C21 locked
    t.UpdateRegion("CR_CELL_CONTROL");
    EXPECT_TRUE(t.Book().GetSheet(0).Locked(1, 20));
    ctl.SetString(3, 40, "新提示");
    t.UpdateRegion("CR_CELL_HINT");
    std::string title;
    EXPECT_EQ(t.GetCellHint(0, 1, 2, title), "新提示");
    // An unknown range name is ignored.
    EXPECT_NO_THROW(t.UpdateRegion("CR_NOT_THERE"));
}

TEST_F(Properties, ControlAreaChecksCompareTheLiveCellsWithTheParse) {
    TVexaTemplate& t = Open(MakeTemplateA());
    sheet::TSheet& ctl = t.Book().GetSheet(2);
    for (int column : {4, 5, 6})
        EXPECT_FALSE(t.CheckAreaIsChange("CR_CELL_CONTROL", column)) << column;
    // The lock column is compared trimmed with the parse, which read " 1" as written: that
    // row always differs.
    auto rows = t.CheckAreaAttrChange("CR_CELL_CONTROL", 3);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->Count(), 1);
    EXPECT_EQ(rows->Strings(0), "0,B20");
    // The three edits go to different rows and different columns, so each check below must report
    // the change in its own column. In column 3, E13 joins the row of B20 and is listed before it.
    ctl.SetString(3, 30, "1"); // E13 parsed with "3"
    ctl.SetString(4, 29, "1");
    ctl.SetString(5, 31, "XSWS=2");
    rows = t.CheckAreaAttrChange("CR_CELL_CONTROL", 3);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->Count(), 2);
    EXPECT_EQ(rows->Strings(0), "0,E13");
    rows = t.CheckAreaAttrChange("CR_CELL_CONTROL", 4);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->Strings(0), "0,E7:E12");
    EXPECT_EQ(t.CheckAreaAttrChange("CR_CELL_CONTROL", 5)->Strings(0), "0,E14");
    // Column 7 is not among the compared columns, and the sheet controls have no such comparison;
    // both give null.
    EXPECT_FALSE(t.CheckAreaAttrChange("CR_CELL_CONTROL", 7));
    EXPECT_FALSE(t.CheckAreaAttrChange("CR_SHEET_CONTROL", 3));
    // Without FORM.CELLCTRLREFRESH "1" nothing is reported, whatever the sheet shows.
    t.UpdateFProperty("FORM.CELLCTRLREFRESH", "0");
    // Column 3 still differs in the sheet, so false can only come from the switch. The switch is
    // read from the stored copy, which is the only thing UpdateFProperty changed.
    EXPECT_FALSE(t.CheckAreaIsChange("CR_CELL_CONTROL", 3));
}

TEST_F(Properties, SheetRefreshReportsAChangedVisibility) {
    TVexaTemplate& t = Open(MakeTemplateA());
    int edits = 0;
    t.BookComponent().OnFinishEdit = [&] { ++edits; };
    EXPECT_FALSE(t.RefreshControlArea("FORM.ENABLESHEETREFRESH", true));
    t.Book().GetSheet(0).SetString(3, 17, ""); // the schedule applies now
    // The second argument asks for a check only: it reports the pending change and leaves page 1
    // hidden. The same call with false reports it and applies it, showing and unlocking the page.
    EXPECT_TRUE(t.RefreshControlArea("FORM.ENABLESHEETREFRESH", true));
    EXPECT_FALSE(t.Book().GetSheet(1).Visible()); // checked only
    EXPECT_TRUE(t.RefreshControlArea("FORM.ENABLESHEETREFRESH", false));
    EXPECT_TRUE(t.Book().GetSheet(1).Visible());
    EXPECT_FALSE(t.Book().GetSheet(1).Locked(0, 4));
    // Three refresh calls and three finished edits: a mere check also ends an open cell edit
    // first, so that the comparison sees what was typed.
    EXPECT_EQ(edits, 3);
    EXPECT_FALSE(t.RefreshControlArea("FORM.CANSUBMIT", false)); // no known area
    EXPECT_FALSE(t.RefreshControlArea("", false));
    t.UpdateFProperty("FORM.ENABLESHEETREFRESH", "0");
    EXPECT_FALSE(t.RefreshControlArea("FORM.ENABLESHEETREFRESH", false));
}

TEST_F(Properties, TopLeftCellOfARange) {
    TVexaTemplate& t = Open(MakeTemplateA());
    EXPECT_TRUE(t.SetCellTextByDrName("CR_HYPERLINK", "x"));
    // CR_HYPERLINK starts at column 0, row 50, so A51 receives the text.
    EXPECT_EQ(t.Book().GetSheet(2).DisplayText(0, 50), "x");
    EXPECT_FALSE(t.SetCellTextByDrName("CR_NONE", "x"));
}

TEST_F(Properties, ExternalDataNamesElementsAndAttributes) {
    TVexaTemplate& t = Open(MakeTemplateB());
    auto doc = MakeRef<TXmlDDocument>();
    doc->LoadXML("<GLF><head version=\"2\"><nsrsbh>913</nsrsbh></head><body/></GLF>");
    t.ExtDataDoc = doc;
    t.ExtDataName = "GLF";
    // The path starts below the root element, so GLF itself is not part of it. A missing step
    // anywhere on the way gives null, as does a null document.
    EXPECT_EQ(TVexaTemplate::GetXMLNode(doc.get(), "head.nsrsbh")->GetText(), "913");
    EXPECT_EQ(TVexaTemplate::GetXMLNode(doc.get(), "head.none.nsrsbh"), nullptr);
    EXPECT_EQ(TVexaTemplate::GetXMLNode(nullptr, "head"), nullptr);
    // Only properties of this update type are refreshed. Their first part has to match
    // ExtDataName, and the rest is the path in the document. The last part may name an element,
    // like nsrsbh, or an attribute, like version of head.
    t.UpdateBPValues({utExtDate});
    EXPECT_EQ(t.GetBPValue("GLF.head.nsrsbh"), "913");
    EXPECT_EQ(t.GetBPValue("GLF.head.version"), "2");
    EXPECT_EQ(t.Book().GetSheet(2).DisplayText(2, 3), "2");
}

// ---- Sources in the database ----

namespace {
class PropertiesFromTheDatabase : public VexaDBFixture, public TemplateFiles {
protected:
    // The account ID is global and would carry over into later tests, so it is reset. The template
    // is released while the database is still there, and the base class comes last.
    void TearDown() override {
        VexaGlobals->CurrentAccountID = -1;
        Template.reset();
        VexaDBFixture::TearDown();
    }
};
} // namespace

TEST_F(PropertiesFromTheDatabase, AccountColumnsPropertiesAndSettings) {
    const int id = VexaAccountHelper->InsertAccount("某公司", "9111", "pwd", "login", "0");
    VexaAccountHelper->InsertAccountProp(id, "HY", "JBXX", "HYDM", "C13");
    // The account, its property and the settings must exist before Open, which resolves the
    // sources while loading.
    VexaGlobals->CurrentAccountID = id;
    VexaSystemConfig->SetGlobalValue("PROXY.PASSWORD", "p");
    VexaSystemConfig->SetGlobalValue("SYSTEM.REGIONID", "3100");
    TVexaTemplate& t = Open(MakeTemplateA(), WithBizRows({{"SYSTEM.REGIONID", "", "7", "2"},
                                                          {"PROXY.PASSWORD", "", "7", "2"},
                                                          {"login.loginpassword", "", "7", "2"},
                                                          {"Account.ZorlaPWD.1", "", "2", "2"},
                                                          {"HY.JBXX", "", "3", "2"}}));
    // The three parts of the name are the ones passed to InsertAccountProp, in the same order.
    // HY.JBXX lacks the third and stays empty.
    EXPECT_EQ(t.GetBPValue("HY.JBXX.HYDM"), "C13");
    EXPECT_EQ(t.GetBPValue("Account.FullName.1"), "某公司");
    EXPECT_EQ(t.GetBPValue("SYSTEM.REGIONID"), "3100");
    // The setting was stored above with a value, yet the property stays empty: passwords are not
    // copied into the form.
    EXPECT_EQ(t.GetBPValue("PROXY.PASSWORD"), "");
    EXPECT_EQ(t.GetBPValue("Account.ZorlaPWD.1"), "");
    EXPECT_EQ(t.GetBPValue("HY.JBXX"), "");
    EXPECT_TRUE(t.IsModified());

    // Reopening the saved form refreshes nothing that is already there.
    t.SaveWorkbook(Folder.File("saved.xls"));
    EXPECT_FALSE(Open(Folder.File("saved.xls")).IsModified());
}

TEST_F(PropertiesFromTheDatabase, RealtimeValidationSetting) {
    // Loaded first, so that the remembered value is the stored one. The test flips it and expects
    // the opposite in the database: "0" if it was on, "1" if it was off.
    VexaSystemConfig->LoadGlobalConfig();
    const bool before = TaxConfig->RealtimeValidateData();
    TaxConfig->SetRealtimeValidateData(!before);
    EXPECT_EQ(TaxConfig->RealtimeValidateData(), !before);
    EXPECT_EQ(Sqlite("SELECT Value FROM SystemConfig WHERE UserID = 0 AND Category = 'TAX' AND "
                     "Name = 'REALTIMEVALIDATEDATA'"),
              before ? "0" : "1");
    // TaxConfig outlives the test, so the earlier value is put back.
    TaxConfig->SetRealtimeValidateData(before);
}

// The regional editor over a real form: a new annual return receives the account's initial
// data and is saved at once, every save keeps the carry-over cells, and opening the open form
// again does nothing.
#include "RegionalWorkspaceFixture.h"

#include "core/globals/unitDeploymentKeys.h"
#include "edition/common/formEitFormEdit.h"
#include "edition/common/unitInitialData.h"
#include "engine/tests/TemplateFixture.h"
#include "engine/tools/SampleTemplates.h"
#include "platform/rtl/FileIO.h"
#include "platform/xls/Xls.h"
#include "testsupport/Screens.h"

#include "workspace/formVexaEdit.h"
#include "workspace/frameEdit.h"
#include <QComboBox>
#include <QTreeWidget>

using namespace vexa;
using namespace vexa::korvantest;

namespace {

class EitFormEdit : public RegionalWorkspaceFixture {
protected:
    void SetUp() override {
        RegionalWorkspaceFixture::SetUp();
        account_ = AddAccount("杭州西溪数码科技有限公司", "330106799812345");
        VexaGlobals->CurrentAccountID = account_;
        // The annual return is form type 1 of the regional templates.
        auto book = samples::MakeTemplateA();
        vexa::testing::PutString(*book, "控制", "B22", "FORM.SAVETOLOCAL");
        vexa::testing::PutString(*book, "控制", "C22", "主表,E13|E16");
        book->Recalculate();
        workbook_ = xls::SaveXls(*book);
        Sql("INSERT INTO FormType (ID, Category, SubCategory, Name, Description, TemplateURL, "
            "Version, Build, BizDateType, PzzlDm, FtConfig, SortID) VALUES (1, 'TAX', 'QYSDSND', "
            "'TAX_QYSDSND_JMA', '企业所得税年度纳税申报表（A类）', 'TAX_QYSDSND_JMA.xls', '2015', "
            "'1', '3', '', '1', 1)");
    }
    void TearDown() override {
        editor_.reset();
        RegionalWorkspaceFixture::TearDown();
    }
    // A form never saved (created and modified at the same moment) with the template's bytes.
    int NewForm(int Year) {
        return NewForm(1, rtl::EncodeDate(Year, 1, 1), rtl::EncodeDate(Year, 12, 31));
    }
    int NewForm(int Type, rtl::TDateTime Begin, rtl::TDateTime End) {
        const std::string url = "F" + std::to_string(++files_) + ".vfd";
        std::filesystem::create_directories(VexaFormDataDir(account_));
        rtl::WriteFileAtomically(VexaFormDataDir(account_) + url,
                                 TVFDGenerator(url, FormDataPassphrase()).Encrypt(workbook_));
        const rtl::TDateTime now = rtl::EncodeDate(2024, 3, 1);
        return VexaFormHelper->InsertForm(account_, Type, "2015", "1", user_, now, now, url, Begin,
                                          End, "3");
    }
    TEitFormEditForm& Editor(int FormID) {
        editor_ = std::make_unique<TEitFormEditForm>();
        editor_->AccountID = account_;
        editor_->EditForm = new TVexaEditForm(editor_.get());
        editor_->EditForm->SetFrame(new TVexaEditFrame(editor_->EditForm));
        editor_->FormID = FormID;
        editor_->resize(1000, 640);
        editor_->ShowForm();
        return *editor_;
    }
    std::string Cell(const char* Ref) {
        const TPoint p = CellTextToPoint(Ref);
        return editor_->EditForm->Frame->Template->Book().GetSheet(0).RawText(p.X, p.Y);
    }
    std::string Modified(int FormID) {
        return Sqlite("SELECT ModifiedDate FROM Form WHERE ID = " + std::to_string(FormID));
    }

    int account_ = -1, files_ = 0;
    std::string workbook_; // the annual return's template
    std::unique_ptr<TEitFormEditForm> editor_;
};

TEST_F(EitFormEdit, ANewAnnualReturnReceivesTheInitialDataAndIsSavedAtOnce) {
    auto initial = std::make_unique<TXmlDDocument>();
    initial->LoadXML("<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><body><TAX><QYSDSND>"
                     "<YYJSDSE>8800.5</YYJSDSE></QYSDSND></TAX></body></root>");
    StoreInitialData(account_, *initial);
    const int form = NewForm(2023);
    const std::string created = Modified(form);
    TEitFormEditForm& editor = Editor(form);
    EXPECT_EQ(Cell("G39"), "8800.5");
    EXPECT_NE(Modified(form), created) << "saved at once, so no longer new";
    EXPECT_EQ(editor.CaptionText(), "企业所得税年度纳税申报表（A类）(杭州西溪数码科技有限公司)");
    EXPECT_FALSE(std::filesystem::exists(StoredInitialDataPath(account_) + ".tmp"));
    testsupport::SaveScreen(editor, "TEitFormEditForm");
    // The same form again: no save, no reload.
    const std::string saved = Modified(form);
    editor.OpenForm(form);
    EXPECT_EQ(Modified(form), saved);
}

TEST_F(EitFormEdit, TheCarryOverCellReachesNextYearsNewReturn) {
    const int form2023 = NewForm(2023);
    TEitFormEditForm& editor = Editor(form2023);
    editor.EditForm->Frame->Template->SetCellText(0, "E7", "1234.5");
    editor.EditForm->Frame->SetIsModified(true);
    editor.EditForm->SaveWorkbook(true);
    EXPECT_EQ(Sqlite("SELECT Value FROM FormDataList WHERE AccountID = " +
                     std::to_string(account_) + " AND DateRanges = '2023'"),
              "1234.50");
    const int form2024 = NewForm(2024);
    editor.OpenForm(form2024);
    EXPECT_EQ(Cell("E16"), "1234.50");
}

TEST_F(EitFormEdit, ABClassReturnWarnsOnEverySave) {
    const int fjmb = AddFormType("TAX_QYSDSND_FJMB", "非居民企业所得税年度纳税申报表（B类）", "3");
    const int form = NewForm(fjmb, rtl::EncodeDate(2023, 1, 1), rtl::EncodeDate(2023, 12, 31));
    TEitFormEditForm& editor = Editor(form);
    boxes.Shown.clear();
    editor.EditForm->Frame->SetIsModified(true);
    editor.EditForm->SaveWorkbook(true);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "报表导出");
    EXPECT_NE(boxes.Shown[0].Text.find("暂不支持导出B类申报表文件"), std::string::npos);
}

std::vector<std::string> Items(QTreeWidgetItem* Group) {
    std::vector<std::string> texts;
    for (int i = 0; i < Group->childCount(); ++i)
        texts.push_back(Group->child(i)->text(0).toStdString());
    return texts;
}

TEST_F(EitFormEdit, ThePaneListsTheFormsOfTheOpenFormsPeriod) {
    const int quarterly =
        AddFormType("TAX_QYSDSJD_2018", "季度预缴申报表", "2", "QYSDSJD", "2018", 2);
    const int monthly =
        AddFormType("TAX_QYSDSYD_2018", "月度预缴申报表", "1", "QYSDSYD", "2018", 3);
    AddFormType("TAX_KJBB", "财务会计报表", "3", "QYSDSND", "2015", 4);
    const rtl::TDateTime jan1 = rtl::EncodeDate(2018, 1, 1);
    NewForm(2017);
    const int annual = NewForm(2018);
    const int q1 = NewForm(quarterly, jan1, rtl::EncodeDate(2018, 3, 31));
    NewForm(monthly, rtl::EncodeDate(2018, 2, 1), rtl::EncodeDate(2018, 2, 28));
    const int q2 = NewForm(quarterly, rtl::EncodeDate(2018, 4, 1), rtl::EncodeDate(2018, 6, 30));
    NewForm(quarterly, rtl::EncodeDate(2017, 10, 1), rtl::EncodeDate(2017, 12, 31));
    TEitFormEditForm& editor = Editor(annual);
    EXPECT_EQ(editor.cbbFormItems->count(), 2);
    EXPECT_EQ(editor.cbbFormItems->currentText(), QStringLiteral("2018年度"));
    EXPECT_EQ(
        Items(editor.Group("nbgYJ")),
        (std::vector<std::string>{"季度申报表(1季度)", "月度申报表(2月份)", "季度申报表(2季度)"}));
    QTreeWidgetItem* annualGroup = editor.Group("nbgND");
    EXPECT_EQ(editor.Tag(annualGroup), annual);
    EXPECT_EQ(annualGroup->childCount(),
              static_cast<int>(editor.EditForm->Frame->SheetIndexes.size()));
    EXPECT_TRUE(editor.Group("nbgCW")->isHidden()) << "the annual return stands for the statements";
    testsupport::SaveScreen(editor, "TEitFormEditForm_navigation");
    // The year box only switches the period filter on: the same forms again.
    editor.cbbFormItems->setCurrentIndex(0);
    EXPECT_EQ(Items(editor.Group("nbgYJ")).size(), 3u);
    // Expanding the open form's group changes nothing.
    const std::string saved = Modified(annual);
    editor.nbgNDExpanded(annualGroup);
    EXPECT_EQ(editor.EditForm->FormID, annual);
    EXPECT_EQ(Modified(annual), saved);
    editor.OnItemClick(editor.Group("nbgYJ")->child(0));
    EXPECT_EQ(editor.EditForm->FormID, q1) << "an item opens its form";
    // A quarter without statements or an annual return offers new statements.
    editor.OpenForm(q2);
    editor.ChangeToYearOf(2018);
    EXPECT_EQ(Items(editor.Group("nbgCW")), std::vector<std::string>{"新建会计报表"});
}

} // namespace

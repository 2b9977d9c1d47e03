// The form list of a module: the account's forms of the module's types, newest first; a new
// form through the wizard; the deletion of a form with its file; the wizard pages and editor
// classes of ExtProps; forms opened one at a time in the tax main window's editor page; and the
// bureau page that posts the account's login only where it may go.
#include "WorkspaceFixture.h"

#include "core/domain/unitVexaForm.h"
#include "core/domain/unitVexaFormData.h"
#include "core/domain/unitVexaModule.h"
#include "core/globals/unitDeploymentKeys.h"
#include "core/globals/unitVexaSystem.h"
#include "engine/tools/SampleTemplates.h"
#include "platform/qtui/DataSetModel.h"
#include "testsupport/Screens.h"
#include "testsupport/TestFiles.h"
#include "workspace/formTaxMain.h"
#include "workspace/formVexaEdit.h"
#include "workspace/formWizardNewForm.h"
#include "workspace/frameBrowserTax.h"
#include "workspace/frameEdit.h"
#include "workspace/frameEditForm.h"
#include "workspace/frameList.h"
#include "workspace/frameTaxList.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

using namespace vexa;
using shelltest::CoreReply;
using shelltest::kCorePath;
namespace fs = std::filesystem;

namespace {

// Drives the form list, the new-form wizard, the shared edit window and the browser page against a
// real test database and folder tree. The fixture supplies two accounts, two form types and one
// module; AddForm then puts in a row together with its data file, and a frame shows them after
// SetModule and DoRefresh. Message boxes are scripted: boxes.Answer queues a reply before the call
// that asks, and boxes.Shown records what was asked. DoAdd blocks while the wizard is open, so the
// clicks are queued in a zero timer beforehand. ListFrameEditorTest adds a main window and
// loadable form data for the tests that open a form in the editor.
class ListFrameTest : public worktest::WorkspaceFixture {
protected:
    // The base set-up has to run first, because the form types and accounts are rows in the
    // database it prepares. ExtProps "0011" names no classes, so a list on this module uses the
    // default edit window and edit frame.
    void SetUp() override {
        WorkspaceFixture::SetUp();
        quarterly_ = AddFormType("TAX_QYSDSJD_A", "企业所得税月（季）度预缴纳税申报表（A类）", "2");
        annual_ = AddFormType("TAX_QYSDSND_A", "企业所得税年度纳税申报表（A类）", "3", "QYSDSND");
        account_ = AddAccount("北京星河商贸有限公司", "110101201801234", "xinghe");
        other_ = AddAccount("上海东方机电设备厂", "310115199905678", "dongfang");
        VexaGlobals->CurrentAccountID = account_;
        module_.SetDisplayName("企业所得税季度预缴申报");
        module_.BizCategory = "TAX";
        module_.ModuleName = "QYSDSJD";
        module_.FormTypeID = quarterly_;
        module_.ExtProps = "0011";
    }
    void TearDown() override {
        // The shared edit window and its page outlive a list; the next test starts without.
        if (VexaEditForm != nullptr) {
            // The window is closed while it still exists and only then deleted. The page is
            // deleted without a check because delete on a null pointer does nothing.
            VexaEditForm->FormClose();
            delete VexaEditForm;
        }
        delete VexaEditFormFrame;
        WorkspaceFixture::TearDown();
    }
    // Stores a form whose period is the given quarter and which was created on the 10th of the
    // month after it. Quarter 2 gives month 4: period 2023-04-01 to 2023-06-30, created
    // 2023-07-10. Quarter must be 1 to 3, since 4 would ask for month 13.
    int AddForm(int Account, int Type, int Year, int Quarter, const std::string& SBBH = "") {
        const int month = Quarter * 3 - 2;
        // The name carries year, quarter and account but not the form type, as in "f20231_1.vfd".
        // Two forms of one account for the same quarter would share a file, whatever their types.
        const std::string url = "f" + std::to_string(Year) + std::to_string(Quarter) + "_" +
                                std::to_string(Account) + ".vfd";
        // The fractions are parts of a day: 0.4 is 9.6 hours, which the list shows as 09:36, and
        // 0.6 is 14:24. Creation lies before modification, and a later quarter gets a later
        // creation time, which is what the order of the list is checked against.
        const int id = VexaFormHelper->InsertForm(
            Account, Type, "2018", "3", user_, rtl::EncodeDate(Year, month + 3, 10) + 0.4,
            rtl::EncodeDate(Year, month + 3, 12) + 0.6, url, rtl::EncodeDate(Year, month, 1),
            rtl::EncodeDate(Year, month + 2, rtl::DaysInAMonth(Year, month + 2)), "2");
        if (!SBBH.empty())
            VexaFormHelper->UpdateFormSBBH(id, SBBH);
        // The content is plain text, enough for tests that only ask whether the file exists. Tests
        // that open a form replace it through AddSampleForm.
        WriteTemplate(root_ / "data" / std::to_string(Account) / url, "data of " + url);
        return id;
    }
    // Reads the column as the user sees it, through the model's display text and in row order, so
    // dates and IDs are compared as formatted strings.
    static std::vector<std::string> Column(TVexaListFrame& Frame, int Column) {
        std::vector<std::string> texts;
        QAbstractItemModel* model = Frame.gridMain->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts.push_back(model->index(row, Column).data().toString().toStdString());
        return texts;
    }

    // Frames get the address of this module, not a copy: a test may change ExtProps or FormTypeID
    // after SetModule and the next call on the frame sees it. It therefore has to outlive the
    // frames.
    TVexaModule module_;
    // Row IDs from the database, -1 until SetUp has filled them.
    int quarterly_ = -1, annual_ = -1, account_ = -1, other_ = -1;
};

// Four forms go in and two may show: the annual one is of another type than the module's, the
// third-quarter one belongs to the other account. Only the first-quarter form has a number, so the
// second column also proves that an empty number stays an empty cell.
TEST_F(ListFrameTest, TheListShowsTheAccountsFormsOfTheModuleNewestFirst) {
    const int q1 = AddForm(account_, quarterly_, 2023, 1, "SB20230001");
    const int q2 = AddForm(account_, quarterly_, 2023, 2);
    AddForm(account_, annual_, 2022, 1);
    AddForm(other_, quarterly_, 2023, 3);
    TVexaListFrame frame;
    frame.SetModule(&module_);
    frame.DoRefresh();
    EXPECT_EQ(frame.lblListTitle->text(), "企业所得税季度预缴申报");
    EXPECT_EQ(frame.sbtnAddItem->text(), "新建报表");
    QAbstractItemModel* model = frame.gridMain->model();
    std::vector<std::string> headers;
    for (int column = 0; column < model->columnCount(); ++column)
        headers.push_back(model->headerData(column, Qt::Horizontal).toString().toStdString());
    EXPECT_EQ(headers, (std::vector<std::string>{"流水号", "申报表号", "创建时间", "修改时间",
                                                 "所属时期起", "所属时期止", "报表类型"}));
    EXPECT_EQ(Column(frame, 0), (std::vector<std::string>{std::to_string(q2), std::to_string(q1)}));
    EXPECT_EQ(Column(frame, 1), (std::vector<std::string>{"", "SB20230001"}));
    EXPECT_EQ(Column(frame, 2), (std::vector<std::string>{"2023-07-10 09:36", "2023-04-10 09:36"}));
    EXPECT_EQ(Column(frame, 4), (std::vector<std::string>{"2023-04-01", "2023-01-01"}));
    EXPECT_EQ(Column(frame, 5), (std::vector<std::string>{"2023-06-30", "2023-03-31"}));
    // A refresh leaves the first row focused, here the newest form.
    EXPECT_EQ(frame.FocusedFormID(), q2);
    frame.resize(820, 300);
    testsupport::SaveScreen(frame, "TVexaListFrame");

    // Another account, another list.
    VexaGlobals->CurrentAccountID = other_;
    frame.DoRefresh();
    EXPECT_EQ(Column(frame, 4), std::vector<std::string>{"2023-07-01"});
    // No account has this ID, so the list comes up empty and the focused form is reported as -1
    // instead of the one from the previous refresh.
    VexaGlobals->CurrentAccountID = 99;
    frame.DoRefresh();
    EXPECT_EQ(frame.FocusedFormID(), -1);
}

TEST_F(ListFrameTest, DeletingAsksAndRemovesTheFormWithItsFile) {
    const int q1 = AddForm(account_, quarterly_, 2023, 1);
    // The path is taken before the deletion, as the row that holds the URL is gone afterwards.
    const fs::path file =
        root_ / "data" / std::to_string(account_) / VexaFormHelper->QueryForm(q1)->URL;
    TVexaListFrame frame;
    frame.SetModule(&module_);
    frame.DoRefresh();
    // No must leave the file in place, and the second DoDelete below works on the same form
    // because it is still focused after the refusal.
    boxes.Answer(IDNO);
    frame.DoDelete();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"确定删除选定的报表吗？删除的报表不可恢复！"});
    EXPECT_TRUE(fs::exists(file));
    boxes.Answer(IDYES);
    frame.DoDelete();
    // By now three boxes are recorded: the question twice and then the result. Only the last one
    // is looked at.
    EXPECT_EQ(boxes.Shown.back().Text, "选定的报表已成功删除。");
    EXPECT_EQ(boxes.Shown.back().Caption, "报表删除");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Form"), "0");
    EXPECT_EQ(frame.gridMain->model()->rowCount(), 0);
    // Nothing focused: nothing asked.
    boxes.Shown.clear();
    frame.DoDelete();
    EXPECT_TRUE(boxes.Shown.empty());
}

// The part of ExtProps before the first comma has one digit per wizard page, 1 for shown; after it
// come the class of the edit frame and then that of the edit window. So
// "0111,TVexaEditFrame,TVexaEditForm" gives the flags 0, 1, 1, 1 and two named classes.
TEST_F(ListFrameTest, ExtPropsChooseTheWizardPagesAndTheEditorsClasses) {
    TVexaListFrame frame;
    frame.SetModule(&module_);
    module_.ExtProps = "0111,TVexaEditFrame,TVexaEditForm";
    EXPECT_EQ(frame.GetWizardTabSheetShow(), (std::vector<int>{0, 1, 1, 1}));
    // A named window class gives the list a window of its own; an unknown name or a class
    // that is no edit window or frame gives the defaults.
    TVexaEditForm* own = frame.GetEditForm();
    // A window made for a named class belongs to the caller, hence the delete. The default further
    // down is the shared VexaEditForm, which must not be deleted here because TearDown does that.
    EXPECT_NE(own, nullptr);
    EXPECT_NE(own, VexaEditForm);
    delete own;
    std::unique_ptr<TVexaEditFrame> named(frame.GetEditFrame());
    EXPECT_EQ(typeid(*named), typeid(TVexaEditFrame));
    module_.ExtProps = "0111,TTaxListFrame,TTaxListFrame";
    // TTaxListFrame exists as a class but is neither an edit window nor an edit frame, so both
    // lookups fall back. Asking for the default also brings the shared window into being.
    EXPECT_EQ(frame.GetEditForm(), VexaEditForm);
    EXPECT_NE(VexaEditForm, nullptr);
    std::unique_ptr<TVexaEditFrame> fallback(frame.GetEditFrame());
    EXPECT_EQ(typeid(*fallback), typeid(TVexaEditFrame));
    // Empty ExtProps yields no flags at all, not a row of zeros. A character other than a digit,
    // as in "01x1", throws, and DoAdd lets that exception through before it makes a wizard.
    module_.ExtProps = "";
    EXPECT_TRUE(frame.GetWizardTabSheetShow().empty());
    module_.ExtProps = "01x1";
    EXPECT_THROW(frame.GetWizardTabSheetShow(), TVexaException);
    EXPECT_THROW(frame.DoAdd(), TVexaException);
    EXPECT_EQ(frame.Wizard, nullptr) << "no wizard is made";
}

TEST_F(ListFrameTest, ANewFormComesThroughTheWizardAndShowsInTheList) {
    TVexaListFrame frame;
    frame.SetModule(&module_);
    frame.DoRefresh();
    std::vector<std::string> hooks;
    // The list answers the wizard's events; the wizard completes on the period page.
    QTimer::singleShot(0, [&] {
        // An ASSERT inside the lambda leaves only the lambda. The hooks check after DoAdd shows
        // that the clicks really ran.
        ASSERT_NE(WizardNewForm, nullptr);
        // With the flags "0011" pages 0 and 1 are skipped, so the wizard opens on page 2. The
        // first click leads to page 3, the second completes it.
        hooks.push_back("page " + std::to_string(WizardNewForm->ActivePageIndex()));
        WizardNewForm->btnNextClick();
        WizardNewForm->btnNextClick();
    });
    int changed = -1;
    // The callback is expected to stay silent: changed keeps its -1 because the wizard made a form
    // of the type the module already has.
    frame.OnFormTypeChanged = [&](int Type) { changed = Type; };
    frame.DoAdd();
    EXPECT_EQ(hooks, std::vector<std::string>{"page 2"});
    ASSERT_NE(frame.Wizard, nullptr);
    EXPECT_EQ(frame.Wizard.data(), WizardNewForm.data());
    EXPECT_EQ(frame.Wizard->windowTitle().toStdString(), "税务信息") << "the category's label";
    EXPECT_GT(frame.Wizard->FormID, 0);
    EXPECT_EQ(changed, -1) << "the module's own type";
    EXPECT_EQ(Column(frame, 0), std::vector<std::string>{std::to_string(frame.Wizard->FormID)});
    // A second add makes a new wizard in place of the first.
    QPointer<TWizardNewForm> first = frame.Wizard;
    QTimer::singleShot(0, [&] { WizardNewForm->btnCancelClick(); });
    frame.DoAdd();
    EXPECT_EQ(first, nullptr);
    EXPECT_NE(frame.Wizard, nullptr);
}

// The form-init data service's answer.
std::string InitReply(const std::string& Code, const std::string& Message,
                      const std::string& Data) {
    // Only the result inside the body varies. The reply code in the head stays 0, so the request
    // itself counts as answered and the test decides through resultCode what the tax list does
    // with the answer.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><head><service><handler>"
           "Vexa.FormInitDataService</handler><replyCode>0</replyCode><replyMsg></replyMsg>"
           "</service></head><body><response><resultCode>" +
           Code + "</resultCode><resultMessage>" + Message + "</resultMessage><resultData>" + Data +
           "</resultData><items/></response></body></root>";
}

// Result code "2" turns the bureau's message into a Yes/No question, while "0" goes straight on.
// The same frame runs through both cases, so the first must leave neither a row nor a file behind
// for the final count of 1 to hold.
TEST_F(ListFrameTest, TheTaxListAsksTheBureauForTheNewFormsInitialData) {
    server.Serve(kCorePath, CoreReply(InitReply("2", "税务机关尚未核定本期申报，是否继续？", "")));
    TTaxListFrame frame;
    frame.SetModule(&module_);
    frame.DoRefresh();
    // The question answered No: the wizard stays on its last page and nothing is created.
    bool stayed = false;
    QTimer::singleShot(0, [&] {
        // The reply is queued before the clicks, since the question comes up inside the second
        // one. Visibility is read before Cancel, because after it the wizard would be closed in
        // either case.
        boxes.Answer(IDNO);
        WizardNewForm->btnNextClick();
        WizardNewForm->btnNextClick();
        stayed = WizardNewForm->isVisible();
        WizardNewForm->btnCancelClick();
    });
    frame.DoAdd();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"税务机关尚未核定本期申报，是否继续？"});
    EXPECT_EQ(boxes.Shown[0].Caption, "获取初始化数据");
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Form"), "0");
    // The account's folder may be missing or empty. Existence is tested first because is_empty
    // throws for a path that does not exist.
    EXPECT_FALSE(fs::exists(root_ / "data" / std::to_string(account_)) &&
                 !fs::is_empty(root_ / "data" / std::to_string(account_)));
    // The request carries the service name, the account's login name, its taxpayer number and the
    // form type's code with a "P" in front.
    const std::string request = server.Requests().back().Body;
    for (const char* field :
         {"Vexa.FormInitDataService", "xinghe", "PTAX_QYSDSJD_A", "110101201801234"})
        EXPECT_NE(request.find(field), std::string::npos) << field;

    // Code "0": the decoded data is kept and the form is made.
    server.Serve(kCorePath, CoreReply(InitReply("0", "", "PERBVEE+MTIzNDU8L0RBVEE+")));
    QTimer::singleShot(0, [&] {
        WizardNewForm->btnNextClick();
        WizardNewForm->btnNextClick();
    });
    frame.DoAdd();
    EXPECT_EQ(frame.InitData, "<DATA>12345</DATA>");
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Form"), "1");
    // The new form's frame imports them after its first load.
    ASSERT_NE(frame.EditForm, nullptr);
    // The data travels from the list to the edit window's page, so both pointers are checked
    // before the page is read through them.
    ASSERT_NE(frame.EditForm->Frame, nullptr);
    EXPECT_EQ(frame.EditForm->Frame->InitData, "<DATA>12345</DATA>");
    EXPECT_TRUE(frame.EditForm->IsNew);
}

// Forms of the sample quarterly template, opened from the list in the tax main window.
class ListFrameEditorTest : public ListFrameTest {
protected:
    // The base fixture's form types are deleted, so quarterly_ and annual_ no longer name rows
    // here; tests of this class use sample_. Its template "A_季报.xls" has to be on disk before a
    // form is made or opened.
    void SetUp() override {
        ListFrameTest::SetUp();
        dm_->Execute("DELETE FROM FormType");
        sample_ = AddFormType("SAMPLE_A", "企业所得税月（季）度预缴纳税申报表（示例）", "2",
                              "QYSDSJD", "A_季报.xls");
        samples::WriteSampleTemplates((root_ / "template").string());
        module_.FormTypeID = sample_;
        main_ = std::make_unique<TTaxMainForm>();
        main_->resize(1100, 720);
        list_ = std::make_unique<TVexaListFrame>();
        list_->SetModule(&module_);
        list_->MainForm = main_.get();
    }
    // The order matters: the pages in the main window are closed first, then the list goes, which
    // holds a plain pointer to the main window, then the window itself. The base class deletes the
    // shared edit window last.
    void TearDown() override {
        main_->CloseAllModules(true);
        list_.reset();
        main_.reset();
        ListFrameTest::TearDown();
    }
    // A form of an earlier quarter whose data file is the sample template in its stored form.
    int AddSampleForm(int Year, int Quarter) {
        const int id = AddForm(account_, sample_, Year, Quarter);
        const fs::path file =
            root_ / "data" / std::to_string(account_) / VexaFormHelper->QueryForm(id)->URL;
        WriteTemplate(file, TVFDGenerator(file.string(), FormDataPassphrase())
                                .Encrypt(test::ReadFile(root_ / "template" / "A_季报.xls")));
        return id;
    }
    // The captions of the main window's pages.
    std::vector<std::string> Pages() const {
        std::vector<std::string> captions;
        for (int page = 0; page < main_->pagesMain->count(); ++page)
            captions.push_back(main_->pagesMain->tabText(page).toStdString());
        return captions;
    }
    // Looks the form up by the ID in column 0, so the list must have been refreshed since the form
    // was added. A failed ASSERT here leaves only this helper and the test goes on.
    void Focus(int FormID) {
        for (int row = 0; row < list_->gridMain->model()->rowCount(); ++row)
            if (list_->gridMain->model()->index(row, 0).data().toInt() == FormID)
                list_->gridMainDBTableViewDefault->SetCurrentRow(row);
        ASSERT_EQ(list_->FocusedFormID(), FormID);
    }
    // Gives -1 both when the list has no edit window yet and when the window has no page.
    int OpenFormID() const {
        return list_->EditForm && list_->EditForm->Frame ? list_->EditForm->Frame->FormID : -1;
    }

    int sample_ = -1;
    // Members are destroyed in reverse order, so the list would go before the main window it
    // points to even without the resets in TearDown.
    std::unique_ptr<TTaxMainForm> main_;
    std::unique_ptr<TVexaListFrame> list_;
};

TEST_F(ListFrameEditorTest, ANewFormOpensInTheEditorPageAndStaysUndeletableWhileOpen) {
    QTimer::singleShot(0, [] {
        WizardNewForm->btnNextClick();
        WizardNewForm->btnNextClick();
    });
    list_->DoAdd();
    const int created = list_->Wizard->FormID;
    ASSERT_GT(created, 0);
    EXPECT_EQ(list_->EditForm.data(), VexaEditForm) << "the shared edit window";
    EXPECT_EQ(OpenFormID(), created);
    ASSERT_NE(list_->EditForm->Frame, nullptr);
    EXPECT_TRUE(list_->EditForm->Frame->Loaded);
    EXPECT_EQ(list_->EditForm->Frame->Module(), &module_);
    // The page and the window refer to each other, and both directions are checked.
    EXPECT_EQ(VexaEditFormFrame->EditForm(), list_->EditForm.data());
    EXPECT_EQ(Pages(), std::vector<std::string>{"编辑报表: 企业所得税季度预缴申报"});
    EXPECT_EQ(Column(*list_, 0), std::vector<std::string>{std::to_string(created)});
    testsupport::SaveScreen(*main_, "TTaxMainForm_editor");

    boxes.Shown.clear();
    // No answer is queued because the refusal comes in place of the usual question: a single
    // message, and the row stays.
    list_->DoDelete();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"该报表已经打开，不能删除！"});
    EXPECT_EQ(boxes.Shown[0].Caption, "报表删除");
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Form"), "1");

    // The full-screen button of the window hides and shows the main window's side panel.
    QAction* fullScreen = list_->EditForm->dxBarButtonFullScreen;
    // While the category part is collapsed the button has nothing to hide and its text does not
    // change. Once it is shown, the first click hides the panel and the text turns to "还原", the
    // next one brings both back.
    fullScreen->trigger();
    EXPECT_EQ(fullScreen->text(), "全屏") << "the collapsed category part has no side panel";
    main_->DoOnHideMainCategory(false);
    fullScreen->trigger();
    EXPECT_TRUE(main_->pnlLeft->isHidden());
    EXPECT_EQ(fullScreen->text(), "还原");
    fullScreen->trigger();
    EXPECT_FALSE(main_->pnlLeft->isHidden());
    EXPECT_EQ(fullScreen->text(), "全屏");
}

TEST_F(ListFrameEditorTest, AnotherFormOpensOnlyAfterTheOpenOneClosed) {
    const int first = AddSampleForm(2023, 1);
    const int second = AddSampleForm(2023, 2);
    list_->DoRefresh();
    Focus(first);
    list_->DoEdit();
    EXPECT_EQ(OpenFormID(), first);
    // Loading a stored form does not count as a change to it.
    EXPECT_FALSE(list_->EditForm->Frame->IsModified());
    EXPECT_TRUE(boxes.Shown.empty());

    // No keeps the open form and opens nothing.
    Focus(second);
    boxes.Answer(IDNO);
    list_->DoEdit();
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{
                  "不能同时打开多个报表,如果打开新的报表将会关闭当前编辑的报表,是否要继续?"});
    EXPECT_EQ(boxes.Shown[0].Caption, "系统提示");
    EXPECT_EQ(OpenFormID(), first);
    // Yes closes the open form's page and opens the other in one page.
    boxes.Answer(IDYES);
    list_->DoEdit();
    EXPECT_EQ(OpenFormID(), second);
    // The page of the closed form is gone: one page remains, not two.
    EXPECT_EQ(Pages().size(), 1u);
    // A form no longer open may be deleted, with its file.
    Focus(first);
    boxes.Answer(IDYES);
    list_->DoDelete();
    EXPECT_EQ(boxes.Shown.back().Text, "选定的报表已成功删除。");
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Form WHERE ID = " + std::to_string(first)), "0");

    // Nothing to open without a focused form; the add refused by the question runs no wizard.
    boxes.Answer(IDNO);
    // The question about the open form comes before the wizard, so after No there is no wizard
    // object and the second form is still open.
    list_->DoAdd();
    EXPECT_EQ(list_->Wizard, nullptr);
    EXPECT_EQ(OpenFormID(), second);
}

TEST_F(ListFrameTest, TheBureauPagePostsTheAccountsLoginOnlyToTheTaxServiceOverHttps) {
    // The service address is shared configuration and is put back on the last line. The checks in
    // between are EXPECTs for that reason; a failed ASSERT would return before the old value is
    // restored.
    const std::string saved = VexaSystemConfig->VexaServiceURLTax();
    VexaSystemConfig->SetVexaServiceURLTax("https://tax.example.cn:8443");
    TVexaModule page;
    // The host is written in other letter case than in the configured address and still has to
    // match.
    page.URL = "https://TAX.example.cn:8443/wsbs/index.jsp";
    TBrowserTaxFrame frame;
    frame.SetModule(&page);
    using TFields = std::vector<std::pair<std::string, std::string>>;
    // The second activation must give the same two fields again, neither doubled nor left out.
    for (int activation = 0; activation < 2; ++activation) {
        frame.SetActive(true);
        EXPECT_EQ(frame.PostParameters(), (TFields{{"username", "xinghe"}, {"password", "pw-1"}}));
        frame.SetActive(false);
    }
    // The first address differs from the service in its scheme alone, the second in host and port.
    // Both pages open, but without the login fields.
    for (const char* elsewhere :
         {"http://tax.example.cn:8443/wsbs/index.jsp", "https://evil.example.cn/wsbs"}) {
        page.URL = elsewhere;
        frame.SetActive(true);
        EXPECT_TRUE(frame.PostParameters().empty()) << elsewhere;
        EXPECT_EQ(frame.URL(), elsewhere);
        frame.SetActive(false);
    }
    // With no current account the activation leaves the frame on the address it had before, so the
    // new one does not appear.
    VexaGlobals->CurrentAccountID = -1;
    page.URL = "https://tax.example.cn:8443/other";
    frame.SetActive(true);
    EXPECT_NE(frame.URL(), page.URL) << "without an account nothing happens";
    VexaSystemConfig->SetVexaServiceURLTax(saved);
}

} // namespace

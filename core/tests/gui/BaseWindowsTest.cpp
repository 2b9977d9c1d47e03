// The window bases: creation by class name, modal results and the close question, frames and
// list frames, the wizard's page walk, the paging buttons, the message boxes and the wait
// window. Every window is rendered into build/screens/.
#include "../VexaDBFixture.h"

#include "core/globals/unitVexaSystem.h"
#include "core/utils/unitVexaException.h"
#include "core/windows/dlgInfoCustom.h"
#include "core/windows/dlgVexaCustom.h"
#include "core/windows/formVexaCustom.h"
#include "core/windows/formVexaTool.h"
#include "core/windows/formVexaWizard.h"
#include "core/windows/formWait.h"
#include "core/windows/frameCustom.h"
#include "core/windows/frameCustomList.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/qtui/DataSetModel.h"
#include "testsupport/MessageBoxRecorder.h"
#include "testsupport/Screens.h"
#include "testsupport/WhenModal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vexa;
using testsupport::SaveScreen;
using testsupport::TMessageBoxRecorder;
using testsupport::WhenModal;

namespace {

// Plays real clicks and keys against small sample subclasses of the window bases and checks the
// results, hook calls and widget states that follow. Modal calls return only once their window is
// closed, so a test first arms WhenModal with the actions to play, then makes the blocking call
// and compares its result. Creation by name goes through a class registry, so the fixture
// registers the samples before each of its cases; the page button, message box and wait window
// cases run without that fixture. Main window, settings and registry are shared by the whole
// process, so a case must not count on being the first to touch them. The Q_OBJECT classes are
// defined in this source file, which is why its moc output is included at the end.
class TSampleLoginForm : public TVexaCustomForm {
    Q_OBJECT
};

// Registered like the login sample but not derived from it, so that a name can be known to the
// registry and still be the wrong type for a TSampleLoginForm pointer.
class TSampleMainForm : public TVexaCustomForm {
    Q_OBJECT
};

// Registered under no name of its own: only the name it replaces.
class TSampleReplacementForm : public TSampleLoginForm {
    Q_OBJECT
};

// Left out of RegisterSamples on purpose: an empty name falls back to the calling class, and for
// this one that fallback has nothing to find and must raise.
class TUnregisteredForm : public TVexaCustomForm {
    Q_OBJECT
};

// Counts the two hooks separately, because activation and showing are different events: SetActive
// leads to DoRefresh, and making the frame visible leads to DoOnShow.
class TSampleFrame : public TVexaCustomFrame {
    Q_OBJECT
public:
    int refreshes = 0;
    int shows = 0;
    void DoRefresh() override { ++refreshes; }
    void DoOnShow(QObject*) override { ++shows; }
};

void RegisterSamples() {
    // SetUp calls this before every fixture case while the registry lasts for the whole process.
    // The four registrations are made together, so finding the first name means the others are
    // there too.
    if (classreg::IsClassRegistered("TSampleLoginForm"))
        return;
    RegisterWindowClass<TSampleLoginForm>();
    RegisterWindowClass<TSampleMainForm>();
    RegisterWindowClass<TSampleFrame>();
    // The registry key differs from the class here: asking for TSampleReplacedForm makes a
    // TSampleReplacementForm, and RegisteredNameOf on the result is expected to give the class
    // made, not the name asked for.
    RegisterWindowClass<TSampleReplacementForm>("TSampleReplacedForm");
}

// A dialog with a line of content, as subclasses fill the area left of the buttons.
class TSampleDialog : public TVexaCustomDialog {
public:
    // The layout is set on DialogClient() and not on the dialog, so the content stays clear of the
    // area that holds OK and Cancel. Qt then makes the client widget the owner of layout and
    // label.
    TSampleDialog() {
        auto* layout = new QVBoxLayout(DialogClient());
        layout->addWidget(
            new QLabel(QStringLiteral("纳税人名称：北京星河商贸有限公司"), DialogClient()));
        layout->addStretch();
    }
};

// Takes a single QWidget pointer so that it can be handed to WhenModal as it is, as well as called
// directly on a window.
void PressEscape(QWidget* window) {
    QTest::keyClick(window, Qt::Key_Escape);
}

// A wizard of five pages whose steps are scripted and recorded.
class TSampleWizard : public TVexaWizrdForm {
    Q_OBJECT
public:
    // Adds pages 1 to 4; page 0 is the welcome page of the base, which makes five. The states {1,
    // 0, 1, 0, 1} therefore use the welcome page, the second page added here and the last one.
    explicit TSampleWizard(std::vector<int> states) : states_(std::move(states)) {
        const char* captions[] = {"选择纳税人", "报表期间", "确认信息", "完成"};
        for (const char* caption : captions) {
            auto* page = new QWidget;
            auto* layout = new QVBoxLayout(page);
            layout->addWidget(new QLabel(QString::fromUtf8(caption), page));
            AddPage(page);
        }
    }
    // The constructor only stores the states; they reach PageStates when the wizard is started.
    // Code that uses a wizard without running it has to fill PageStates itself.
    bool InitWizard() override {
        PageStates = states_;
        return true;
    }
    // The call is recorded before the answer is given, so a refused leave shows up in calls as
    // well.
    bool LeavePage(int page) override {
        calls.push_back("leave " + std::to_string(page));
        return allowLeave;
    }
    bool EnterPage(int page) override {
        calls.push_back("enter " + std::to_string(page));
        return true;
    }
    // Has three outcomes: true closes the wizard with mrOk, false keeps it open on its last page,
    // and an exception tests the error path. The call is recorded first in each case.
    bool CompleteWizard() override {
        calls.push_back("complete");
        if (throwOnComplete)
            throw std::runtime_error("complete failed");
        return completes;
    }
    bool CheckCompleteStep(int page) override {
        calls.push_back("check " + std::to_string(page));
        return true;
    }

    // One log for all hooks, so that their order can be compared and not just their number. Tests
    // clear it before a click to see the calls of that click alone.
    std::vector<std::string> calls;
    // By default every hook agrees, so a wizard walks through to mrOk unless a test turns one of
    // these switches.
    bool allowLeave = true;
    bool completes = true;
    bool throwOnComplete = false;

private:
    std::vector<int> states_;
};

class BaseWindowsTest : public VexaDBFixture {
protected:
    // The base's SetUp must still be called, since this override replaces it and the cases use
    // what the base fixture provides, such as dm_.
    void SetUp() override {
        VexaDBFixture::SetUp();
        RegisterSamples();
    }
};

} // namespace

// The name is trimmed first. An empty or unknown name falls back to the class of the pointer
// passed in, but a registered name of an unsuitable type raises and leaves the pointer null. With
// a TSampleLoginForm pointer, "TNoSuchForm" gives a TSampleLoginForm while "TSampleMainForm"
// throws EClassError.
TEST_F(BaseWindowsTest, CreateInstanceByTrimmedNameOwnNameOrRaises) {
    struct TCase {
        const char* className;
        const char* wantClass; // nullptr: raises
    };
    // Called on the login window class, as the host does with UI.LOGINFORMCLASSNAME.
    const TCase cases[] = {
        {"  TSampleReplacedForm  ", "TSampleReplacementForm"},
        {"", "TSampleLoginForm"},
        {"   ", "TSampleLoginForm"},
        {"TNoSuchForm", "TSampleLoginForm"},
        {"TSampleMainForm", nullptr}, // registered, but not a login window
        {"TSampleFrame", nullptr},    // a frame is no window
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.className);
        TSampleLoginForm* form = nullptr;
        if (c.wantClass == nullptr) {
            EXPECT_THROW(TVexaCustomForm::CreateInstance(form, c.className), classreg::EClassError);
            EXPECT_EQ(form, nullptr);
            continue;
        }
        // The return value and the reference argument must be the same object, so callers may use
        // either.
        EXPECT_EQ(TVexaCustomForm::CreateInstance(form, c.className), form);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(RegisteredNameOf(*form->metaObject()), c.wantClass);
    }
    // The pointer's type decides what is acceptable: the name that raised for a login pointer
    // works through a pointer to the common base, here also with blanks to trim.
    TVexaCustomForm* window = nullptr;
    TVexaCustomForm::CreateInstance(window, " TSampleMainForm ");
    EXPECT_EQ(RegisteredNameOf(*window->metaObject()), "TSampleMainForm");
    TUnregisteredForm* unregistered = nullptr;
    EXPECT_THROW(TVexaCustomForm::CreateInstance(unregistered, ""), classreg::EClassError)
        << "the calling class itself is not registered";
    EXPECT_NE(TVexaCustomForm::ApplicationMainForm(), nullptr);
}

TEST_F(BaseWindowsTest, TheFirstWindowMadeByNameIsTheMainWindowWhileItLives) {
    TVexaCustomForm* first = nullptr;
    TVexaCustomForm::CreateInstance(first, "TSampleMainForm");
    TVexaCustomForm* second = nullptr;
    TVexaCustomForm::CreateInstance(second, "TSampleLoginForm");
    // The main window is the first one made by name in the process, so an earlier test may already
    // hold that role. The branch is then skipped, and only the last check, that a later window
    // does not take the role over, applies.
    if (TVexaCustomForm::ApplicationMainForm() == first) {
        delete first;
        // The second window is still alive at this point but is not promoted. The role stays empty
        // until the next creation by name, which gives it to the third.
        EXPECT_EQ(TVexaCustomForm::ApplicationMainForm(), nullptr);
        TVexaCustomForm* third = nullptr;
        TVexaCustomForm::CreateInstance(third, "TSampleMainForm");
        EXPECT_EQ(TVexaCustomForm::ApplicationMainForm(), third);
    }
    EXPECT_NE(TVexaCustomForm::ApplicationMainForm(), second);
}

TEST_F(BaseWindowsTest, CustomFormRendersWithItsCaptionAndSize) {
    TVexaCustomForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Vexa"));
    EXPECT_EQ(form.size(), QSize(502, 395));
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(
        new QLabel(QStringLiteral("增值税一般纳税人申报表（适用于一般纳税人）"), &form));
    SaveScreen(form, QStringLiteral("TVexaCustomForm"));
    TVexaToolForm tool;
    EXPECT_EQ(tool.windowTitle(), QStringLiteral("VexaToolForm"));
    EXPECT_TRUE(tool.windowFlags() & Qt::Tool);
    auto* toolLayout = new QVBoxLayout(&tool);
    toolLayout->addWidget(new QLabel(QStringLiteral("请选择报表所属期间：2024年第一季度"), &tool));
    SaveScreen(tool, QStringLiteral("TVexaToolForm"));
}

TEST_F(BaseWindowsTest, DialogButtonsEscAndCloseBoxGiveTheirResults) {
    TSampleDialog dialog;
    dialog.setWindowTitle(QStringLiteral("纳税人信息"));
    EXPECT_EQ(dialog.btnOK->text(), QStringLiteral("确认"));
    EXPECT_EQ(dialog.btnCancel->text(), QStringLiteral("取消"));
    EXPECT_TRUE(dialog.btnOK->isDefault());
    SaveScreen(dialog, QStringLiteral("TVexaCustomDialog"));
    // The modal runs below must start from a hidden dialog, because Qt does not apply a change of
    // modality to a window that is already visible.
    dialog.hide();

    // One dialog object is run five times, so each result has to come from its own run. The
    // mrCancel runs lie between two mrOk runs, which would expose a result left over from the run
    // before.
    WhenModal([](QWidget* modal) { static_cast<TVexaCustomDialog*>(modal)->btnOK->click(); });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    WhenModal([](QWidget* modal) { static_cast<TVexaCustomDialog*>(modal)->btnCancel->click(); });
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
    WhenModal(PressEscape);
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
    WhenModal([](QWidget* modal) { modal->close(); });
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
    WhenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
    EXPECT_EQ(dialog.ShowModal(), mrOk) << "Enter presses the default button";

    class TSampleInfo : public TVexaCustomInfoDialog {
    public:
        TSampleInfo() {
            auto* layout = new QVBoxLayout(DialogClient());
            layout->addWidget(
                new QLabel(QStringLiteral("已成功导出 3 张报表到“我的文档”。"), DialogClient()));
            layout->addStretch();
        }
    };
    TSampleInfo info;
    EXPECT_TRUE(info.windowTitle().isEmpty());
    // The dialog has not been shown yet, so isVisible() would be false for any button.
    // isVisibleTo() tells whether the button would appear once the dialog does.
    EXPECT_FALSE(info.btnOK->isVisibleTo(&info));
    EXPECT_FALSE(info.btnOK->isEnabled());
    EXPECT_EQ(info.btnCancel->text(), QStringLiteral("关闭"));
    SaveScreen(info, QStringLiteral("TVexaCustomInfoDialog"));
    info.hide();
    WhenModal(PressEscape);
    EXPECT_EQ(info.ShowModal(), mrCancel);
}

// A dialog border keeps the size the code gives the window: shown, a dialog and a wizard have
// their minimum and maximum at that size (what tells an X11 window manager to offer neither
// resizing nor maximising), a size the code sets while it shows moves both, and a plain
// window stays resizable. Dialogs and message boxes are not minimised.
TEST_F(BaseWindowsTest, DialogBordersKeepTheSizeTheCodeGives) {
    class TGrowingDialog : public TSampleDialog {
    public:
        void Grow() { SetClientSize(width(), height() + 100); }
    };
    TGrowingDialog dialog;
    TSampleWizard wizard({1, 1});
    TVexaCustomForm window;
    // All three are shown without a modal loop so that they can be on screen together. The list
    // needs its element type spelled out because the three pointers have different types.
    for (QWidget* shown : std::initializer_list<QWidget*>{&dialog, &wizard, &window}) {
        shown->show();
        QApplication::processEvents();
    }
    for (QWidget* fixed : std::initializer_list<QWidget*>{&dialog, &wizard}) {
        EXPECT_EQ(fixed->minimumSize(), fixed->size()) << fixed->metaObject()->className();
        EXPECT_EQ(fixed->maximumSize(), fixed->size()) << fixed->metaObject()->className();
    }
    EXPECT_EQ(dialog.size(), QSize(521, 287));
    // Grow adds 100 to the height, so 521 x 287 becomes 521 x 387. The fixed maximum has to move
    // along with it: had it stayed at 287, Qt would have cut the new height back to that.
    dialog.Grow();
    EXPECT_EQ(dialog.size(), QSize(521, 387));
    EXPECT_EQ(dialog.maximumSize(), QSize(521, 387));
    EXPECT_NE(window.minimumSize(), window.maximumSize()) << "a plain window";

    // Minimised by the window manager, a dialog comes back at once; a plain window stays.
    for (QWidget* shown : std::initializer_list<QWidget*>{&dialog, &wizard, &window})
        shown->setWindowState(Qt::WindowMinimized);
    // The way back from the minimised state is checked only after pending events have been
    // handled, since window state changes may arrive as events and not within the setter.
    QApplication::processEvents();
    EXPECT_FALSE(dialog.isMinimized());
    EXPECT_FALSE(wizard.isMinimized());
    EXPECT_TRUE(window.isMinimized());
    // Starts as true, so the check below also fails if the lambda never runs. The box exists only
    // while ShowInfo is blocking, so its state must be read inside the lambda, which ends by
    // closing it.
    bool boxMinimised = true;
    WhenModal([&](QWidget* modal) {
        modal->setWindowState(Qt::WindowMinimized);
        QApplication::processEvents();
        boxMinimised = modal->isMinimized();
        PressEscape(modal);
    });
    ShowInfo("报表保存成功！", &dialog);
    EXPECT_FALSE(boxMinimised) << "nor a message box";
}

// Esc closes a form shown as a window; a form shown as a page inside another window stays (an
// Esc meant to leave a cell closed the editor's page).
TEST_F(BaseWindowsTest, EscClosesAWindowButNotAPage) {
    TVexaCustomForm window;
    window.show();
    PressEscape(&window);
    EXPECT_FALSE(window.isVisible());

    QWidget host;
    auto* page = new TVexaCustomForm(&host);
    // Passing Qt::Widget clears the window flag, so the form becomes a real child of host and not
    // a window that merely has a parent. setParent also hides the widget, which is why page is
    // shown explicitly. The host deletes it.
    page->setParent(&host, Qt::Widget);
    host.show();
    page->show();
    PressEscape(page);
    EXPECT_TRUE(page->isVisible());
}

TEST_F(BaseWindowsTest, ARefusingCloseQueryKeepsTheWindowOpenForEveryWayOfClosing) {
    class TGuarded : public TVexaCustomDialog {
    public:
        bool allow = false;
        int asked = 0;
        // Replaces the base's answer with the switch and counts the questions, so the test can
        // tell a refused close from one that was never asked about.
        bool FormCloseQuery() override {
            ++asked;
            return allow;
        }
    };
    TGuarded dialog;
    // Four ways of closing are tried while the answer is no: the close box, Esc, OK and a result
    // set in code. Each must ask exactly once, hence 4. Permission has to be given before the
    // lambda ends, or the modal loop would go on, and the final mrNo shows that the refused mrOk
    // and mrYes left nothing behind.
    WhenModal([&dialog](QWidget* modal) {
        modal->close();
        PressEscape(modal);
        dialog.btnOK->click();
        dialog.SetModalResult(mrYes);
        EXPECT_TRUE(modal->isVisible());
        EXPECT_EQ(dialog.asked, 4);
        dialog.allow = true;
        dialog.SetModalResult(mrNo);
    });
    EXPECT_EQ(dialog.ShowModal(), mrNo);
}

TEST_F(BaseWindowsTest, FrameActivationRefreshesOnceAndCloseAnswersFree) {
    // Frames differ from windows here: a name that is unknown or belongs to another kind of class
    // gives nullptr, as the last checks show, where CreateInstance falls back or raises. Callers
    // must test the result.
    TVexaCustomFrame* byName = TVexaCustomFrame::CreateRegisterInstance(nullptr, "TSampleFrame");
    EXPECT_NE(qobject_cast<TSampleFrame*>(byName), nullptr);
    delete byName;
    TSampleFrame* frame = TVexaCustomFrame::CreateRegisterInstance<TSampleFrame>(nullptr, "");
    ASSERT_NE(frame, nullptr) << "an empty name makes the calling class";
    // Only the change from inactive to active refreshes. Of the four SetActive calls, the first
    // and the last make that change, so the count goes to 1, stays there on the repeat and ends at
    // 2.
    frame->SetActive(true);
    frame->SetActive(true);
    EXPECT_EQ(frame->refreshes, 1);
    frame->SetActive(false);
    frame->SetActive(true);
    EXPECT_EQ(frame->refreshes, 2);

    // Close only reports through action what should happen to the frame and does not delete it:
    // the frame is used further below. Starting from mcaNone makes the change to mcaFree visible.
    TModuleCloseAction action = mcaNone;
    frame->Close(frame, action, false);
    EXPECT_EQ(action, mcaFree);

    TVexaModule module;
    frame->SetModule(&module);
    EXPECT_EQ(frame->Module(), &module);
    TVexaCustomForm host;
    frame->SetParentForm(&host);
    EXPECT_EQ(frame->ParentForm(), &host);
    // GetMainForm falls back to the application's main window as long as the frame has no MainForm
    // of its own; once that is set, it wins.
    EXPECT_EQ(frame->GetMainForm(), TVexaCustomForm::ApplicationMainForm());
    frame->MainForm = &host;
    EXPECT_EQ(frame->GetMainForm(), &host);

    auto* layout = new QVBoxLayout(frame->pnlClient);
    layout->addWidget(
        new QLabel(QStringLiteral("企业所得税月（季）度预缴纳税申报表"), frame->pnlClient));
    SaveScreen(*frame, QStringLiteral("TVexaCustomFrame"));
    // The activations above did not show the frame, so SaveScreen is what brings the count to 1.
    EXPECT_EQ(frame->shows, 1) << "showing the frame runs OnShow, which runs DoOnShow";
    // This frame was made without a parent, so the test has to delete it, and does so while module
    // and host, which it points to, still exist.
    delete frame;

    TVexaCustomForm owner;
    TSampleFrame* owned = TVexaCustomFrame::CreateRegisterInstance<TSampleFrame>(&owner, "");
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(owned->parent(), &owner);
    EXPECT_EQ(TVexaCustomFrame::CreateRegisterInstance(nullptr, "TNoSuchFrame"), nullptr);
    EXPECT_EQ(TVexaCustomFrame::CreateRegisterInstance(nullptr, "TSampleMainForm"), nullptr)
        << "a window class is not a frame";
}

TEST_F(BaseWindowsTest, ListFrameReopensItsDataSetAndFollowsTheTitleSetting) {
    dm_->Execute("INSERT INTO Account (FullName, TaxpayerID, TaxpayerLoginName, AccountType) "
                 "VALUES ('北京星河商贸有限公司', '110101000000001', 'xinghe', '0'), "
                 "('上海东方机电设备厂', '310101000000002', 'dongfang', '0'), "
                 "('广州南粤食品有限公司', '440101000000003', 'nanyue', '0')");
    // Declared before the frame so that it is destroyed after it, as the grid is bound to this
    // query. The ORDER BY fixes the row positions the checks rely on.
    dataset::TQuery query(VexaDatabaseName);
    query.SetSQL("SELECT TaxpayerID, FullName FROM Account ORDER BY TaxpayerID");

    class TAccountList : public TVexaCustomListFrame {
    public:
        std::vector<std::string> calls;
        void DoAdd() override { calls.push_back("add"); }
        void DoEdit() override { calls.push_back("edit"); }
        void DoDelete() override { throw TVexaException("无法删除该表单"); }
    };
    TAccountList frame;
    frame.lblListTitle->setText(QStringLiteral("纳税人列表"));
    frame.gridMainDBTableViewDefault->SetColumns(
        {{"TaxpayerID", "纳税人识别号"}, {"FullName", "纳税人名称"}});
    // The query is handed over closed; opening it is the frame's work on activation, which the
    // check of Active() after SetActive(true) confirms.
    frame.gridMainDBTableViewDefault->SetDataSet(&query);
    EXPECT_FALSE(frame.pnlTop->isVisibleTo(&frame));

    VexaSystemConfig->SetUIMultipleModuleTab(false);
    frame.SetActive(true);
    EXPECT_TRUE(query.Active());
    EXPECT_EQ(frame.gridMain->model()->rowCount(), 3);
    EXPECT_TRUE(frame.pnlTitle->isVisibleTo(&frame));
    frame.resize(560, 300);
    frame.gridMain->setColumnWidth(0, 180);
    SaveScreen(frame, QStringLiteral("TVexaCustomListFrame"));

    // Rows count from 0, so row 2 is the third by TaxpayerID, 440101000000003, the company from
    // Guangzhou.
    frame.gridMain->selectRow(2);
    EXPECT_EQ(query.FieldByName("FullName").AsString(), "广州南粤食品有限公司")
        << "the data set follows the grid";

    // The row is deleted directly in the database, behind the open query's back, so the count
    // drops to 2 only if the data set is really reopened. The frame must first go inactive,
    // because activating an active frame does nothing.
    dm_->Execute("DELETE FROM Account WHERE TaxpayerID = '110101000000001'");
    VexaSystemConfig->SetUIMultipleModuleTab(true);
    frame.SetActive(false);
    frame.SetActive(true);
    EXPECT_EQ(frame.gridMain->model()->rowCount(), 2) << "closed and opened again";
    EXPECT_FALSE(frame.pnlTitle->isVisibleTo(&frame));
    // The setting lives in the shared configuration and not in the frame, so it is set back to
    // false here.
    VexaSystemConfig->SetUIMultipleModuleTab(false);

    // The recorder has to exist before the clicks: it takes the error box raised by Delete, which
    // would otherwise wait for a user. Add and Edit reach their handlers without any box.
    TMessageBoxRecorder boxes;
    frame.sbtnAddItem->click();
    frame.sbtnEditItem->click();
    frame.sbtnDeleteItem->click();
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"add", "edit"}));
    ASSERT_EQ(boxes.Shown.size(), 1u) << "a handler's exception becomes an error box";
    EXPECT_EQ(boxes.Shown[0].Caption, "错误信息");
    EXPECT_EQ(boxes.Shown[0].Text, "无法删除该表单");
}

// Back is enabled when a page in use lies before the current one, and Next reads 完成 when none lies
// after it. With {1, 0, 1, 0, 1}, two clicks on Next go from 0 to 2 to 4; page 4 is the last, so
// Next reads 完成 and Back leads to 2.
TEST_F(BaseWindowsTest, WizardWalksOnlyThePagesInUse) {
    struct TCase {
        std::vector<int> states;
        std::vector<std::string> clicks; // "next", "prev"
        int wantPage;
        bool wantPrevEnabled;
        const char* wantNextText;
        int wantResult; // -1: still open
    };
    const std::vector<TCase> cases = {
        // The Part's example: page 0 skipped, opens on page 1 without Back.
        {{0, 1, 1, 1, 1}, {}, 1, false, "下一步", -1},
        {{0, 1, 1, 0, 0}, {"next"}, 2, true, "完成", -1},
        {{1, 0, 1, 0, 1}, {"next", "next"}, 4, true, "完成", -1},
        {{1, 0, 1, 0, 1}, {"next", "next", "prev"}, 2, true, "下一步", -1},
        {{1, 0, 0, 1, 1}, {"next", "prev"}, 0, false, "下一步", -1},
        {{1, 1, 1, 1, 1}, {"prev"}, 0, false, "下一步", -1},
        // Shorter than the pages: the missing entries are skipped pages.
        {{1, 1}, {"next"}, 1, true, "完成", -1},
        {{1, 1}, {"next", "next"}, 1, true, "完成", mrOk},
        // Every later page skipped: page 0 is the last step.
        {{1, 0, 0, 0, 0}, {}, 0, false, "完成", -1},
        {{1, 0, 0, 0, 0}, {"next"}, 0, false, "完成", mrOk},
        // Longer than the pages: entries beyond the last page do not count.
        {{1, 1, 0, 0, 0, 1, 1}, {"next"}, 1, true, "完成", -1},
    };
    for (const TCase& c : cases) {
        std::string trace;
        for (int state : c.states)
            trace += std::to_string(state);
        for (const std::string& click : c.clicks)
            trace += " " + click;
        // Labels a failure with states and clicks, for example "10101 next next", since the cases
        // have no names.
        SCOPED_TRACE(trace);
        TSampleWizard wizard(c.states);
        int result = -2;
        WhenModal([&](QWidget*) {
            // click() on a disabled button does nothing, so the case that presses Back on page 0
            // simply stays there.
            for (const std::string& click : c.clicks)
                (click == "next" ? wizard.btnNext : wizard.btnPrev)->click();
            EXPECT_EQ(wizard.ActivePageIndex(), c.wantPage);
            EXPECT_EQ(wizard.btnPrev->isEnabled(), c.wantPrevEnabled);
            EXPECT_EQ(wizard.btnNext->text(), QString::fromUtf8(c.wantNextText));
            // If the last click completed the wizard, it is already closed, and its page and
            // buttons are still readable. Otherwise Cancel has to end the modal loop, which is why
            // a wantResult of -1 is compared with mrCancel below.
            if (wizard.isVisible())
                wizard.btnCancel->click();
        });
        result = wizard.ShowWizardForm();
        EXPECT_EQ(result, c.wantResult == -1 ? mrCancel : c.wantResult);
    }
}

// With no page in use, the wizard goes straight to completion: CompleteWizard returning true gives
// mrOk and false gives mrNone. Missing states and five zeros are treated alike.
TEST_F(BaseWindowsTest, WizardWithoutPagesInUseOrStatesNeverShows) {
    struct TCase {
        std::vector<int> states;
        bool completes;
        int want;
    };
    for (const TCase& c :
         std::vector<TCase>{{{}, true, mrOk}, {{}, false, mrNone}, {{0, 0, 0, 0, 0}, true, mrOk}}) {
        TSampleWizard wizard(c.states);
        wizard.completes = c.completes;
        bool shown = false;
        // No modal window is expected, so a plain timer looks for one. Should the wizard appear
        // after all, the timer rejects it, and the test fails instead of hanging.
        QTimer::singleShot(0, [&] {
            shown = QApplication::activeModalWidget() == &wizard;
            if (shown)
                wizard.reject();
        });
        EXPECT_EQ(wizard.ShowWizardForm(), c.want);
        // Lets the timer fire now if ShowWizardForm ran no event loop. Its lambda refers to wizard
        // and shown, which go out of scope at the end of this round.
        QApplication::processEvents();
        EXPECT_FALSE(shown);
    }
    TSampleWizard failing({0, 0, 0, 0, 0});
    failing.throwOnComplete = true;
    EXPECT_EQ(failing.ShowWizardForm(), mrNone) << "an exception of the first move gives 0";
}

TEST_F(BaseWindowsTest, WizardPageChangesAskLeaveAndEnterAndCompleteOnTheLastStep) {
    TSampleWizard wizard({1, 0, 1, 0, 1});
    WhenModal([&](QWidget*) {
        wizard.btnNext->click();
        EXPECT_EQ(wizard.calls, (std::vector<std::string>{"leave 0", "enter 2"}))
            << "the skipped page between is not entered";
        wizard.allowLeave = false;
        wizard.calls.clear();
        wizard.btnNext->click();
        EXPECT_EQ(wizard.ActivePageIndex(), 2) << "a refused leave keeps the page";
        wizard.allowLeave = true;
        // Moves from page 2 to page 4, the last in use. From here Next no longer asks to leave: it
        // calls CheckCompleteStep and then CompleteWizard, and a refused completion can be tried
        // again with the same button.
        wizard.btnNext->click();
        wizard.completes = false;
        wizard.calls.clear();
        wizard.btnNext->click();
        EXPECT_EQ(wizard.calls, (std::vector<std::string>{"check 4", "complete"}));
        EXPECT_TRUE(wizard.isVisible()) << "a failed completion stays";
        wizard.completes = true;
        wizard.btnNext->click();
    });
    EXPECT_EQ(wizard.ShowWizardForm(), mrOk);

    TSampleWizard escaped({1, 1, 1, 1, 1});
    WhenModal(PressEscape);
    EXPECT_EQ(escaped.ShowWizardForm(), mrCancel);
}

TEST_F(BaseWindowsTest, WizardRendersItsWelcomePageWithTheMemoSetting) {
    // The memo must be set before the wizard is made, because its text is checked right after
    // construction. An empty memo brings the default welcome text, as the second wizard shows.
    VexaSystemConfig->SetUIWizardMemo("欢迎使用新建报表向导！");
    TSampleWizard wizard({1, 1, 1, 1, 1});
    wizard.setWindowTitle(QStringLiteral("新建报表向导"));
    EXPECT_EQ(wizard.lblStartupWelcome->text(), QStringLiteral("欢迎使用新建报表向导！"));
    EXPECT_FALSE(wizard.chkSkipWelcome->isVisibleTo(&wizard));
    EXPECT_EQ(wizard.size(), QSize(591, 388));
    // ShowWizardForm is not run here, so the constructor's states have not been copied yet. With
    // all five pages in use, page 0 has a successor and Next must read 下一步.
    wizard.PageStates = {1, 1, 1, 1, 1};
    wizard.SetPageButtons(0);
    EXPECT_EQ(wizard.btnNext->text(), QStringLiteral("下一步"));
    SaveScreen(wizard, QStringLiteral("TVexaWizrdForm"));
    VexaSystemConfig->SetUIWizardMemo("");
    TSampleWizard plain({1});
    EXPECT_EQ(plain.lblStartupWelcome->text(), QStringLiteral("欢迎使用向导！"));
}

TEST(PageButtonsTest, StatesFromPageCountAndCurrentPage) {
    struct TCase {
        const char* count;
        const char* current;
        TPageBtnStates want; // First, Previous, Next, Last, Jump
    };
    // A count that is empty, zero or negative turns everything off. Otherwise Jump stays on, page
    // 1 allows only forward moves and the last page only backward ones, while a current page
    // outside the range allows neither. Pages compare as numbers: "9" of "10" still has a next
    // page, although it sorts after "10" as text. Equal texts count as the last page even when
    // they are not numbers, as "abc" of "abc" shows.
    const TCase cases[] = {
        {"3", "2", {true, true, true, true, true}},
        {"3", "3", {true, true, false, false, true}},
        {"1", "1", {false, false, false, false, true}},
        {"", "1", {}},
        {"0", "0", {}},
        {"-2", "1", {}},
        {"3", "1", {false, false, true, true, true}},
        {"10", "9", {true, true, true, true, true}},
        {"10", "10", {true, true, false, false, true}},
        {"12", "2", {true, true, true, true, true}},
        {"3", "abc", {false, false, false, false, true}}, // not a number: no exception
        {"abc", "abc", {true, true, false, false, true}},
        {"3", "5", {false, false, false, false, true}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.count) + "/" + c.current);
        EXPECT_EQ(PageBtnStates(c.count, c.current), c.want);
    }
    // A new QAction is enabled, so the disabled ones below prove that the call changed them. In
    // the second call two actions are null, which is allowed: a window need not have all five.
    QAction first, previous, next, last, jump;
    SetPageBtnState("3", "3", &first, &previous, &next, &last, &jump);
    EXPECT_TRUE(first.isEnabled() && previous.isEnabled() && jump.isEnabled());
    EXPECT_FALSE(next.isEnabled() || last.isEnabled());
    SetPageBtnState("", "", &first, nullptr, &next, nullptr, &jump);
    EXPECT_FALSE(first.isEnabled() || jump.isEnabled());
}

TEST(MessageBoxTest, CaptionsIconsAndButtonsOfTheFourBoxes) {
    TMessageBoxRecorder boxes;
    // Sets what the recorder returns in place of a user's click, so each ShowQuestion result can
    // be traced to the answer set just before it.
    boxes.Answer(IDOK);
    EXPECT_EQ(ShowError("无法打开数据库"), IDOK);
    ShowWarning("纳税人识别号长度不正确");
    ShowInfo("保存成功");
    boxes.Answer(IDNO);
    EXPECT_EQ(ShowQuestion("确定要删除该纳税人吗？", MB_YESNO), IDNO);
    boxes.Answer(IDCANCEL);
    // The caller's icon is replaced by the information icon, while the buttons and the default
    // button are kept. In Yes, No, Cancel the third button is Cancel, so MB_DEFBUTTON3 makes
    // IDCANCEL the default.
    EXPECT_EQ(ShowQuestion("<b>是否保存</b>", MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3),
              IDCANCEL);
    ASSERT_EQ(boxes.Shown.size(), 5u);
    const std::vector<std::pair<std::string, std::uint16_t>> want = {
        {"错误信息", MB_OK | MB_ICONERROR},
        {"警告信息", MB_OK | MB_ICONWARNING},
        {"提示信息", MB_OK | MB_ICONINFORMATION},
        {"询问信息", MB_YESNO | MB_ICONINFORMATION},
        {"询问信息", MB_YESNOCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON3},
    };
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(boxes.Shown[i].Caption, want[i].first) << i;
        EXPECT_EQ(boxes.Shown[i].Flags, want[i].second) << i;
    }
    EXPECT_EQ(MessageBoxDefaultButton(boxes.Shown[4].Flags), IDCANCEL);
}

TEST(MessageBoxTest, ThePlatformBoxReturnsTheButtonPressedAndShowsPlainText) {
    // Every button but OK and Cancel (Enter and Esc) carries its access key.
    struct TCase {
        std::uint16_t buttons;
        QMessageBox::StandardButton press;
        int want;
        QString caption;
    };
    const TCase cases[] = {
        {MB_OK, QMessageBox::Ok, IDOK, QStringLiteral("确定")},
        {MB_OKCANCEL, QMessageBox::Cancel, IDCANCEL, QStringLiteral("取消")},
        {MB_ABORTRETRYIGNORE, QMessageBox::Abort, IDABORT, QStringLiteral("中止(&A)")},
        {MB_ABORTRETRYIGNORE, QMessageBox::Ignore, IDIGNORE, QStringLiteral("忽略(&I)")},
        {MB_YESNOCANCEL, QMessageBox::Yes, IDYES, QStringLiteral("是(&Y)")},
        {MB_YESNO, QMessageBox::No, IDNO, QStringLiteral("否(&N)")},
        {MB_RETRYCANCEL, QMessageBox::Retry, IDRETRY, QStringLiteral("重试(&R)")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.buttons);
        QString text;
        // Starts at a value other than the expected one, so the check fails if the box was never
        // inspected.
        Qt::TextFormat format = Qt::AutoText;
        int shownButtons = 0;
        QString pressedCaption;
        // Everything is copied out before the click, because the box is only certain to exist
        // while ShowQuestion is blocking.
        WhenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            text = box->text();
            format = box->textFormat();
            shownButtons = static_cast<int>(box->buttons().size());
            if (c.buttons == MB_YESNO)
                SaveScreen(*box, QStringLiteral("ShowQuestion"));
            pressedCaption = box->button(c.press)->text();
            box->button(c.press)->click();
        });
        // The tags in the text are deliberate: automatic format detection would turn them into
        // bold type, whereas a message containing such characters must be shown exactly as given.
        EXPECT_EQ(ShowQuestion("<b>确定</b>要删除“北京星河商贸有限公司”的全部报表吗？", c.buttons),
                  c.want);
        EXPECT_EQ(text, QStringLiteral("<b>确定</b>要删除“北京星河商贸有限公司”的全部报表吗？"));
        EXPECT_EQ(format, Qt::PlainText);
        EXPECT_EQ(shownButtons, static_cast<int>(MessageBoxButtons(c.buttons).size()));
        EXPECT_EQ(pressedCaption, c.caption);
    }
    WhenModal([](QWidget* modal) {
        SaveScreen(*modal, QStringLiteral("ShowError"));
        PressEscape(modal);
    });
    EXPECT_EQ(ShowError("数据库文件已损坏，请从备份中恢复。"), IDOK) << "Esc on an OK box is OK";
}

TEST(MessageBoxTest, EveryBoxShowsThePictureOfItsKind) {
    const std::pair<std::uint16_t, QMessageBox::Icon> kinds[] = {
        {MB_ICONERROR, QMessageBox::Critical},
        {MB_ICONWARNING, QMessageBox::Warning},
        {MB_ICONINFORMATION, QMessageBox::Information},
        {MB_ICONQUESTION, QMessageBox::Question},
    };
    // Twice each: a later box of a kind shows the same picture as the first.
    for (int round = 0; round < 2; ++round)
        for (const auto& [flag, kind] : kinds) {
            SCOPED_TRACE(std::to_string(round) + "/" + std::to_string(kind));
            QImage shown;
            WhenModal([&](QWidget* modal) {
                shown = static_cast<QMessageBox*>(modal)->iconPixmap().toImage();
                PressEscape(modal);
            });
            MessageBoxPresenter().Show(
                {"提示信息", "保存成功", static_cast<std::uint16_t>(MB_OK | flag)});
            // Comes before the comparison because two null images are equal, so a missing picture
            // could otherwise pass.
            EXPECT_FALSE(shown.isNull());
            EXPECT_EQ(shown, QMessageBox::standardIcon(kind).toImage());
        }
    QImage none;
    WhenModal([&](QWidget* modal) {
        none = static_cast<QMessageBox*>(modal)->iconPixmap().toImage();
        PressEscape(modal);
    });
    MessageBoxPresenter().Show({"提示信息", "保存成功", MB_OK});
    EXPECT_TRUE(none.isNull()) << "a box without a kind shows no picture";
}

// A window that reports before it shows (or after it hid) has its box centred over the window
// the user sees, not over the place it would stand.
TEST(MessageBoxTest, ABoxForAWindowNotShownStandsOverTheActiveWindow) {
    TVexaCustomForm shown;
    shown.show();
    // Makes the window active explicitly, so that the result does not depend on whether the window
    // system gives it focus.
    QApplication::setActiveWindow(&shown);
    TVexaCustomForm notShown;
    // The first pair has an owner that is not shown and must fall back to the active window; in
    // the second the owner is visible and is used itself.
    const std::pair<QWidget*, QWidget*> cases[] = {{&notShown, &shown}, {&shown, &shown}};
    for (const auto& [owner, over] : cases) {
        QWidget* parent = nullptr;
        WhenModal([&](QWidget* modal) {
            parent = modal->parentWidget();
            PressEscape(modal);
        });
        ShowError("备份文件读取失败！", owner);
        EXPECT_EQ(parent, over);
    }
}

TEST(WaitFormTest, NestedShowsAndExceptionsLeaveNoWindowDisabled) {
    HideFormWait(); // before any show: nothing
    EXPECT_TRUE(WaitForm.isNull());

    TVexaCustomForm main;
    main.show();
    TVexaCustomForm other;
    other.show();
    // Stays unshown throughout, to check that a wait leaves such a window enabled at the end.
    TVexaCustomForm hidden;
    {
        TFormWaitScope outer(nullptr, "正在加载报表，请稍候...");
        ASSERT_FALSE(WaitForm.isNull());
        EXPECT_TRUE(WaitForm->isVisible());
        EXPECT_FALSE(main.isEnabled());
        EXPECT_FALSE(other.isEnabled());
        EXPECT_EQ(WaitForm->LbText->text(), QStringLiteral("正在加载报表，请稍候..."));
        SaveScreen(*WaitForm, QStringLiteral("TWaitForm"));
        try {
            // The exception unwinds the inner scope, whose destructor takes the depth from 2 back
            // to 1. The windows must stay disabled until the outer scope ends and the depth
            // reaches 0.
            TFormWaitScope inner(nullptr);
            EXPECT_EQ(FormWaitDepth(), 2);
            throw std::runtime_error("load failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_FALSE(main.isEnabled()) << "the inner end keeps the outer wait";
        EXPECT_TRUE(WaitForm->isVisible());
    }
    EXPECT_EQ(FormWaitDepth(), 0);
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(other.isEnabled());
    EXPECT_TRUE(hidden.isEnabled());
    // The wait window is only hidden at the end, not destroyed, so WaitForm can still be used
    // here.
    EXPECT_FALSE(WaitForm->isVisible());

    // Disabled before the wait begins, so the end of the wait must give back the earlier state and
    // not simply enable every window.
    other.setEnabled(false);
    ShowFormWait(&main);
    auto* gone = new TVexaCustomForm;
    gone->show();
    InitFormWait("系统正在处理中，请稍候...");
    HideFormWait();
    HideFormWait(); // an extra hide does nothing
    EXPECT_FALSE(other.isEnabled()) << "a window disabled before stays disabled";
    EXPECT_TRUE(main.isEnabled());
    delete gone;
}

#include "BaseWindowsTest.moc"

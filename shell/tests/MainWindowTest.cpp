// The main window over a fresh database: the build from the module tables and the filters,
// opening modules by each ActionType, closing pages (a page that refuses stops logout and
// exit), the exit questions, skins, and the rendered screens.
#include "ShellFixture.h"

#include "core/windows/frameCustom.h"
#include "shell/formLogin.h"
#include "shell/formMain.h"
#include "shell/formZorlaMain.h"
#include "shell/unitNavBar.h"
#include "testsupport/MessageBoxRecorder.h"
#include "testsupport/Screens.h"
#include "update/package/threadAutoUpdate.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <fstream>
#include <stdexcept>

using namespace vexa;
using namespace vexa::shelltest;
using vexa::testsupport::TMessageBoxRecorder;

namespace {

// A module page whose answer to a close request the test chooses.
class TShellTestFrame : public TVexaCustomFrame {
    Q_OBJECT
public:
    // The label gives the page visible content for the saved screens.
    TShellTestFrame() {
        auto* layout = new QVBoxLayout(pnlClient);
        layout->addWidget(new QLabel(
            QStringLiteral("纳税人：北京某某科技有限公司　本期应纳税额 12,345.67 元"), pnlClient));
    }
    // Both are static because the main window makes these frames by class name and the test never
    // holds the object beforehand. They are shared by all the frames, so SetUp() resets them.
    static inline TModuleCloseAction Answer = mcaFree;
    static inline int Closes = 0;
    // mcaFree lets the page close and mcaNone refuses. Closes counts the requests, which shows
    // whether a page was asked at all.
    void Close(QObject*, TModuleCloseAction& Action, bool) override {
        ++Closes;
        Action = Answer;
    }
};

// A frame that opens inside whatever holds it then, or fails to open.
class TShellOpeningFrame : public TShellTestFrame {
    Q_OBJECT
public:
    // Plain members will do here, because the tests make these frames themselves and pass them in.
    bool Fails = false;
    QWidget* HeldBy = nullptr;
    void SetActive(bool Value) override {
        // Noted before the possible throw, so the holder at the moment of opening is known even
        // when the opening fails.
        HeldBy = parentWidget();
        // Only activation fails; a call with false still goes through to the base class.
        if (Value && Fails)
            throw std::runtime_error("报表文件已损坏");
        TShellTestFrame::SetActive(Value);
    }
};

class TShellTestPopup : public TVexaCustomForm {
    Q_OBJECT
public:
    static inline int Shown = 0;

protected:
    void showEvent(QShowEvent* Event) override {
        TVexaCustomForm::showEvent(Event);
        ++Shown;
        // The popup closes itself, or a modal one would wait for a user forever. The timer of 0 ms
        // puts done() off until the event loop runs, after the show has finished.
        QTimer::singleShot(0, this, [this] { done(mrOk); });
    }
};

class MainWindow : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // Registration lasts for the whole process, so only the first test does it; one name
        // stands for all three. TShellOpeningFrame is left out because it is never made by name.
        if (!classreg::IsClassRegistered("TShellTestFrame")) {
            RegisterWindowClass<TShellTestFrame>();
            RegisterWindowClass<TShellTestPopup>();
            RegisterWindowClass<TVexaMainForm>();
        }
        TShellTestFrame::Answer = mcaFree;
        TShellTestFrame::Closes = 0;
        TShellTestPopup::Shown = 0;
    }
    void TearDown() override {
        // The pointer is null when a test made no window here or the window is already gone, and
        // deleting null does nothing.
        delete window_.data();
        ShellFixture::TearDown();
    }

    // The tables of a small tax client: a declaration page with two groups and a page of its
    // own module.
    void TaxTables() {
        // Level 1 entries become pages and level 2 entries become groups on the page of the parent
        // named after them.
        Category("DECLARE", 1, 1, 0);
        Category("DECLARE_MONTH", 2, 1, 0, "DECLARE");
        // The last text is a hiding filter: the group disappears when the window's filter has a 1
        // at place 7 as well.
        Category("DECLARE_YEAR", 2, 1, 1, "DECLARE", "0000001");
        Category("HELP", 1, 1, 1);
        Module({"DECLARE_MONTH", "QUARTER", 1, "", "TShellTestFrame"});
        Module({"DECLARE_MONTH", "WITHHOLD", 1, "", "TShellTestFrame", "", 0, "0000001"});
        // The same filter one field further on does not hide the item but disables it, which is
        // the difference from WITHHOLD.
        Module({"DECLARE_MONTH", "PREPAY", 1, "", "TShellTestFrame", "", 0, "", "0000001"});
        Module({"DECLARE_YEAR", "ANNUAL", 1, "", "TShellTestFrame"});
        Module({"HELP", "HELPPAGE", 1, "", "TShellTestFrame"});
    }

    // Made by class name as the host makes it, so that it is the application's main window.
    TVexaMainForm& Window(const std::string& Filter = "0000000") {
        TVexaMainForm* window = nullptr;
        TVexaCustomForm::CreateInstance(window, "TVexaMainForm");
        window_ = window;
        // The filter goes in first because the build reads it to decide what is visible. A null
        // list of changed places asks for the whole window.
        window_->SetFilterString(Filter);
        window_->RefreshForm(nullptr);
        return *window_;
    }

    // The module must exist in the tables, as its index is read unchecked. Null comes back when
    // the module has no navigation button.
    QToolButton* NavItem(const std::string& Name) {
        const int index = ModuleNamed(Name)->ModuleIndex;
        // Buttons are told apart by the module index kept as a property. isValid() is needed
        // because a missing property reads as 0 and would pass for module 0.
        for (QToolButton* item : window_->findChildren<QToolButton*>())
            if (item->property("vexaModuleIndex").isValid() &&
                item->property("vexaModuleIndex").toInt() == index)
                return item;
        return nullptr;
    }

    // A guarded pointer, so a window deleted elsewhere reads as null and is not deleted twice.
    QPointer<TVexaMainForm> window_;
};

} // namespace

TEST_F(MainWindow, BuildsPagesGroupsAndItemsAndFiltersThem) {
    TaxTables();
    TVexaMainForm& window = Window("0000000");
    ASSERT_EQ(window.pageCategory->count(), 2);
    EXPECT_EQ(window.pageCategory->tabText(0), QStringLiteral("申报纳税"));
    // The window is never shown here, so isVisible() would be false for everything; isVisibleTo()
    // tells what would show if the window did.
    EXPECT_TRUE(window.pageCategory->tabBar()->isVisibleTo(&window));
    // HELP has a module of its own name: that module fills the page, no navigation bar.
    EXPECT_EQ(ModuleNamed("HELPPAGE")->TabSheet, window.pageCategory->widget(1));
    EXPECT_TRUE(window.pageCategory->widget(1)->findChildren<TNavBar*>().isEmpty());
    ASSERT_NE(NavItem("QUARTER"), nullptr);
    EXPECT_TRUE(NavItem("WITHHOLD")->isVisibleTo(&window));
    EXPECT_TRUE(ModuleNamed("WITHHOLD")->Visible());

    // Position 7 (no current account): the year group and the withholding item disappear.
    window.SetFilter(7, true);
    const std::vector<int> changed{7};
    window.RefreshForm(&changed);
    EXPECT_FALSE(ModuleNamed("WITHHOLD")->Visible());
    EXPECT_FALSE(NavItem("WITHHOLD")->isVisibleTo(&window));
    EXPECT_TRUE(NavItem("QUARTER")->isVisibleTo(&window));
    // A disabled module stays visible, so the two filters are checked apart from each other.
    EXPECT_TRUE(ModuleNamed("PREPAY")->Visible());
    EXPECT_FALSE(ModuleNamed("PREPAY")->Enabled()) << "its enabled filter disables it";
    EXPECT_FALSE(NavItem("PREPAY")->isEnabled());
    EXPECT_FALSE(VexaModuleHelper->GetCategoryByName("DECLARE_YEAR")->Visible());
    testsupport::SaveScreen(window, "TVexaMainForm_categories");
}

TEST_F(MainWindow, SetFilterPadsOnlyToSetAOne) {
    TVexaMainForm& window = Window("0000000");
    // Places count from 1. Clearing place 9 of a string of seven changes nothing, as a missing
    // place already counts as 0.
    window.SetFilter(9, false);
    EXPECT_EQ(window.FilterString(), "0000000");
    // Setting it fills place 8 with a 0 and puts the 1 at place 9.
    window.SetFilter(9, true);
    EXPECT_EQ(window.FilterString(), "000000001");
    window.SetFilter(2, true);
    // Clearing a place that exists writes a 0 and keeps the length at nine.
    window.SetFilter(9, false);
    EXPECT_EQ(window.FilterString(), "010000000");
}

TEST_F(MainWindow, ASinglePageHidesItsTab) {
    Category("ONLY", 1, 1, 0);
    Category("ONLY_GROUP", 2, 1, 0, "ONLY");
    Module({"ONLY_GROUP", "ONE", 1, "", "TShellTestFrame"});
    TVexaMainForm& window = Window();
    EXPECT_EQ(window.pageCategory->count(), 1);
    // With one page there is nothing to choose, so the tab bar goes while the page stays.
    EXPECT_FALSE(window.pageCategory->tabBar()->isVisibleTo(&window));
}

TEST_F(MainWindow, OpensModulesByTheirActionType) {
    Category("TOOLS", 1, 1, 0);
    Category("TOOLS_ALL", 2, 1, 0, "TOOLS");
    // The number after the name is the ActionType: 1 opens a frame as a page, 0 runs a named
    // action, 7 opens an address or a file, 8 and 9 open popups. Type 5 stands for one the window
    // does not handle.
    Module({"TOOLS_ALL", "FRAME", 1, "", "TShellTestFrame"});
    Module({"TOOLS_ALL", "ABOUT_ACTION", 0, "actStyle"});
    Module({"TOOLS_ALL", "NO_ACTION", 0, "actMissing"});
    Module({"TOOLS_ALL", "WEB", 7, "", "", "https://www.example.cn/法规库"});
    Module({"TOOLS_ALL", "MISSING_FILE", 7, "", "", "/nonexistent/法规库/law.chm"});
    Module({"TOOLS_ALL", "POPUP_MAX", 8, "", "TShellTestPopup"});
    Module({"TOOLS_ALL", "POPUP_MODAL", 9, "", "TShellTestPopup"});
    Module({"TOOLS_ALL", "UNKNOWN_TYPE", 5, "", "TShellTestFrame"});
    Module({"TOOLS_ALL", "BY_MESSAGE", 1, "", "TShellTestFrame"});
    TVexaMainForm& window = Window();

    window.ActiveModule("FRAME");
    ASSERT_TRUE(ModuleNamed("FRAME")->Frame);
    EXPECT_EQ(window.ActiveModuleIndex(), ModuleNamed("FRAME")->ModuleIndex);
    EXPECT_EQ(window.CountPageMainVisibleTabs(), 1);
    EXPECT_TRUE(window.ItemHighlighted(ModuleNamed("FRAME")->ModuleIndex));
    EXPECT_FALSE(window.SimpleStyle()) << "opening a module switches to the full style";
    // The status bar shows the page's caption whole.
    const int page = window.pagesMain->currentIndex();
    const QString caption =
        QStringLiteral("编辑报表: 中华人民共和国企业所得税年度纳税申报表（A类）");
    window.pagesMain->setTabText(page, caption);
    // The handler is called by hand because setTabText() changes no page and so would not refresh
    // the status bar.
    window.pagesMainPageChanging(page);
    const QLabel& panel = *window.StatusPanels[1];
    EXPECT_EQ(panel.text(), caption);
    // The panel must be wider than the text itself, or the end of the caption would be clipped
    // although text() still returns it whole.
    EXPECT_GT(panel.width(), panel.fontMetrics().horizontalAdvance(caption));
    testsupport::SaveScreen(window, "TVexaMainForm_full");
    // A caption with a very long account name is cut, in the status bar and in the page's
    // header, and reads whole as their tip: the window stays narrower than the screen.
    const QString longCaption = caption + QStringLiteral("(") +
                                QStringLiteral("超长名称测试企业有限公司").repeated(14) +
                                QStringLiteral(")");
    // The name is 12 characters repeated 14 times, 168 in all, far more than 600 pixels can hold.
    // Uncut, it would push up the window's minimum width.
    window.pagesMain->setTabText(page, longCaption);
    window.pagesMainPageChanging(page);
    EXPECT_TRUE(panel.text().endsWith(QStringLiteral("…"))) << panel.text().toStdString();
    EXPECT_EQ(panel.toolTip(), longCaption);
    EXPECT_LE(panel.width(), 600);
    EXPECT_LT(window.minimumSizeHint().width(), 1280);

    // Counted before the calls below, so that a page made by any of them would show as a
    // difference.
    const int pages = window.pagesMain->count();
    window.ActiveModule("ABOUT_ACTION");
    // The action carries the index of the module that started it, so its handler can tell which
    // one was meant.
    EXPECT_EQ(window.FindAction("actStyle")->data().toInt(),
              ModuleNamed("ABOUT_ACTION")->ModuleIndex);
    window.ActiveModule("NO_ACTION");
    window.ActiveModule("UNKNOWN_TYPE");
    // Blanks around the name are dropped, as the WEB call below shows; an unknown name is passed
    // over without a message.
    window.OpenModuleMessage("  NO_SUCH_MODULE ");
    EXPECT_EQ(window.pagesMain->count(), pages) << "none of these makes a page";
    EXPECT_TRUE(boxes.Shown.empty());

    window.OpenModuleMessage(" WEB ");
    EXPECT_EQ(opened.Opened, std::vector<std::string>{"web:https://www.example.cn/法规库"});

    // A browser page asks through a posted window message.
    PostLocalMessage(&window, TMessage{0, WM_OPEN_MODULE, 0, 0, " BY_MESSAGE "});
    EXPECT_TRUE(PumpUntil([&] { return static_cast<bool>(ModuleNamed("BY_MESSAGE")->Frame); }));
    window.ActiveModule("MISSING_FILE");
    // This is the first box of the test: the unknown type, action and name before it stayed
    // silent, while a missing file is reported.
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "暂不提供法规库功能");
    EXPECT_EQ(boxes.Shown[0].Caption, "提示信息");

    window.ActiveModule("POPUP_MODAL");
    window.ActiveModule("POPUP_MAX");
    // Each popup was shown once by the time its call returned.
    EXPECT_EQ(TShellTestPopup::Shown, 2);
    EXPECT_TRUE(ModuleNamed("POPUP_MAX")->PopupForm);
}

TEST_F(MainWindow, OpeningTheShownModuleOnlySwitchesToTheFullStyle) {
    Category("TOOLS", 1, 1, 0);
    Category("TOOLS_ALL", 2, 1, 0, "TOOLS");
    Module({"TOOLS_ALL", "FRAME", 1, "", "TShellTestFrame"});
    TVexaMainForm& window = Window();
    window.ActiveModule("FRAME");
    // Back to the simple style first, so that the return to the full style can be seen although
    // the page is already the current one.
    window.ChangeMainFormStyle(true);
    // Kept to compare identity: the second call must find this very frame and neither make a new
    // one nor add a page.
    TVexaCustomFrame* frame = ModuleNamed("FRAME")->Frame.data();
    window.ActiveModule("FRAME");
    EXPECT_FALSE(window.SimpleStyle());
    EXPECT_EQ(ModuleNamed("FRAME")->Frame.data(), frame);
    EXPECT_EQ(window.pagesMain->count(), 1);
}

TEST_F(MainWindow, APageThatRefusesStopsLogoutAndExit) {
    Category("TOOLS", 1, 1, 0);
    Category("TOOLS_ALL", 2, 1, 0, "TOOLS");
    Module({"TOOLS_ALL", "EDITOR", 1, "", "TShellTestFrame"});
    TVexaMainForm& window = Window();
    window.ActiveModule("EDITOR");
    // Set by hand, as no login takes place here; without it the exit would ask nothing.
    VexaGlobals->LoggedIn = true;
    TShellTestFrame::Answer = mcaNone;

    window.actLogoutExecute();
    EXPECT_TRUE(VexaGlobals->LoggedIn) << "the refusal stops the logout silently";
    EXPECT_TRUE(ModuleNamed("EDITOR")->Frame);
    EXPECT_TRUE(boxes.Shown.empty());

    // The exit needs two consents, the user's Yes and then each page's. The Yes is used up by the
    // refused attempt and must be given again for the next one.
    boxes.Answer(IDYES);
    EXPECT_FALSE(window.actSystemExitExecute());
    EXPECT_TRUE(ModuleNamed("EDITOR")->Frame);
    EXPECT_EQ(window.CountPageMainVisibleTabs(), 1);

    TShellTestFrame::Answer = mcaFree;
    boxes.Answer(IDYES);
    EXPECT_TRUE(window.actSystemExitExecute());
    EXPECT_FALSE(ModuleNamed("EDITOR")->Frame);
    EXPECT_EQ(window.pagesMain->count(), 0);
    // Only the second exit went through, so the refused one has not ended the client.
    EXPECT_EQ(terminations_, 1);
}

TEST_F(MainWindow, ExitAsksWhatTheSituationNeeds) {
    Category("TOOLS", 1, 1, 0);
    TVexaMainForm& window = Window();
    // The title becomes part of the exit question checked below.
    ApplicationTitle = "维克萨企业所得税申报";

    VexaGlobals->LoggedIn = false;
    // With nobody logged in the exit goes ahead at once, but the window object lives on, so the
    // same one serves for the next cases.
    EXPECT_TRUE(window.actSystemExitExecute());
    EXPECT_TRUE(boxes.Shown.empty()) << "without a logged-in user there is no question";

    VexaGlobals->LoggedIn = true;
    boxes.Answer(IDNO);
    EXPECT_FALSE(window.actSystemExitExecute());
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "确认退出维克萨企业所得税申报吗？");
    EXPECT_EQ(boxes.Shown[0].Caption, "确认信息");
    EXPECT_EQ(boxes.Shown[0].Flags, MB_ICONQUESTION | MB_YESNO);

    // while the auto-update thread downloads, the status bar shows it and the exit says so
    window.TimerUpdateTimer();
    EXPECT_TRUE(window.StatusPanels[3]->text().isEmpty());
    // False means that the update thread is still at work. It is set directly, so no download is
    // needed.
    UpdateOver = false;
    // The timer's handler is called directly instead of waiting for the timer to fire.
    window.TimerUpdateTimer();
    EXPECT_FALSE(window.StatusPanels[3]->text().isEmpty());
    EXPECT_EQ(window.StatusPanels[3]->toolTip(), QStringLiteral("正在下载更新"));
    boxes.Answer(IDNO);
    EXPECT_FALSE(window.actSystemExitExecute());
    // The last entry is read because the earlier question is still recorded in front of it.
    EXPECT_EQ(boxes.Shown.back().Text, "系统正在下载更新，确认要退出吗？");
    // The flag is global and would make later tests ask the download question.
    UpdateOver = true;
    // Events still waiting for the application object are dropped, so that none from the exit
    // above reaches a later test.
    QCoreApplication::removePostedEvents(qApp);
}

TEST_F(MainWindow, AModuleThatMustStayIsHiddenNotClosed) {
    Category("TOOLS", 1, 1, 0);
    Category("TOOLS_ALL", 2, 1, 0, "TOOLS");
    // The -2 is the start-up index: the frame is loaded with the window, but its tab stays hidden
    // until the module is opened.
    Module({"TOOLS_ALL", "RESIDENT", 1, "", "TShellTestFrame", "", -2});
    Module({"TOOLS_ALL", "OTHER", 1, "", "TShellTestFrame"});
    TVexaMainForm& window = Window();
    ASSERT_TRUE(ModuleNamed("RESIDENT")->Frame)
        << "a negative start-up index loads it in the background";
    EXPECT_EQ(window.CountPageMainVisibleTabs(), 0);
    window.ActiveModule("RESIDENT");
    window.ActiveModule("OTHER");
    // pagesMainCanClose() works on the current page, so the page to be closed is selected first.
    window.pagesMain->setCurrentIndex(ModuleNamed("RESIDENT")->PageIndex);
    window.pagesMainCanClose();
    EXPECT_TRUE(ModuleNamed("RESIDENT")->Frame) << "the page keeps its frame";
    // The frame is not even asked, since hiding its tab loses nothing.
    EXPECT_EQ(TShellTestFrame::Closes, 0);
    EXPECT_FALSE(window.pagesMain->isTabVisible(ModuleNamed("RESIDENT")->PageIndex));

    // The last visible page of the main window can be closed.
    window.pagesMain->setCurrentIndex(ModuleNamed("OTHER")->PageIndex);
    window.pagesMainCanClose();
    EXPECT_EQ(window.CountPageMainVisibleTabs(), 0);
    // With no visible page left, the window falls back to the simple style by itself.
    EXPECT_TRUE(window.SimpleStyle());
}

// A frame's own command may close its page (the editor's "back"): the page and the frame it
// frees leave the tabs at once and are deleted once the events run, not under the command.
TEST_F(MainWindow, AClosedFramePageIsDeletedWithItsFrameOnceTheEventsRun) {
    Category("TOOLS", 1, 1, 0);
    TVexaMainForm& window = Window();
    const int pages = window.pagesMain->count();
    // The frame is made on the heap because its page takes it over and deletes it. The guarded
    // pointers turn null at that moment, which is how the test sees the deletion.
    QPointer<TShellTestFrame> frame = new TShellTestFrame;
    window.ActiveModule(frame.data(), "编辑报表");
    ASSERT_EQ(window.pagesMain->count(), pages + 1);
    QPointer<QWidget> page = window.pagesMain->widget(pages);
    ASSERT_TRUE(page->isAncestorOf(frame));
    TShellTestFrame::Answer = mcaFree;
    window.pagesMain->setCurrentIndex(pages);
    window.pagesMainCanClose();
    EXPECT_EQ(window.pagesMain->count(), pages);
    // Leaving the tabs and being deleted are two steps; deleting at once would destroy a frame
    // whose own code is still running.
    ASSERT_TRUE(frame && page) << "still there while the command runs";
    EXPECT_FALSE(frame->isVisible());
    // Deferred deletions are asked for by type, because processEvents() does not carry them out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
    EXPECT_TRUE(page.isNull());
}

// The frame opens (fills) inside its page; one that cannot open leaves no page and stays the
// caller's.
TEST_F(MainWindow, AFrameOpensInsideItsPageOrLeavesNone) {
    Category("TOOLS", 1, 1, 0);
    TVexaMainForm& window = Window();
    const int pages = window.pagesMain->count();
    TShellOpeningFrame opens;
    window.ActiveModule(&opens, "编辑报表");
    ASSERT_EQ(window.pagesMain->count(), pages + 1);
    // The page was already the parent when the frame was activated, so anything filled during
    // opening finds its final place.
    EXPECT_EQ(opens.HeldBy, window.pagesMain->widget(pages));
    EXPECT_TRUE(window.pagesMain->isTabVisible(pages));
    EXPECT_EQ(window.pagesMain->currentIndex(), pages);
    // This frame lives on the stack, so it must leave the page before the page is deleted, or the
    // page would delete it as a child.
    opens.setParent(nullptr);
    delete window.pagesMain->widget(pages);

    // A recorder of its own starts empty, so the count below covers only the failed opening.
    TMessageBoxRecorder boxes;
    TShellOpeningFrame fails;
    fails.Fails = true;
    // The exception does not reach the caller; its text is shown in a box instead.
    window.ActiveModule(&fails, "编辑报表");
    EXPECT_EQ(window.pagesMain->count(), pages);
    // The failed page has gone without taking the frame along, so the frame can safely end with
    // this scope.
    EXPECT_EQ(fails.parentWidget(), nullptr);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "报表文件已损坏");
}

TEST_F(MainWindow, StartupModuleWithTheSmallestIndexOpens) {
    Category("TOOLS", 1, 1, 0);
    Category("TOOLS_ALL", 2, 1, 0, "TOOLS");
    // The row with index 2 comes first in the table, so the index and not the row order must
    // decide. Between the two rows with index 1 the earlier one wins.
    Module({"TOOLS_ALL", "SECOND", 1, "", "TShellTestFrame", "", 2});
    Module({"TOOLS_ALL", "FIRST_A", 1, "", "TShellTestFrame", "", 1});
    Module({"TOOLS_ALL", "FIRST_B", 1, "", "TShellTestFrame", "", 1});
    TVexaMainForm& window = Window();
    EXPECT_EQ(window.ActiveModuleIndex(), ModuleNamed("FIRST_A")->ModuleIndex);
    // Only one start-up module opens; the others wait until they are called for.
    EXPECT_FALSE(ModuleNamed("SECOND")->Frame);
}

TEST_F(MainWindow, SkinsAreStyleSheetsAndActivationKeepsTheConfiguredOne) {
    Category("TOOLS", 1, 1, 0);
    TVexaMainForm& window = Window();
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // skin is read.
    std::ofstream(root_ / "bin" / "Plain.qss") << "QWidget { background: #fafafa; }";
    TVexaMainForm::SelectSkinName("Plain.qss");
    EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QWidget { background: #fafafa; }"));
    window.show();
    window.activateWindow();
    // Runs the events of the activation, during which the window must not put another skin in
    // place of the chosen one.
    QApplication::processEvents();
    EXPECT_EQ(TVexaMainForm::CurrentSkinName(), "Plain.qss");
    EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QWidget { background: #fafafa; }"));
    // The path leads to a file that does exist, so the empty style sheet shows that the name was
    // refused and not that the file was missing.
    TVexaMainForm::SelectSkinName("../bin/Plain.qss");
    EXPECT_TRUE(qApp->styleSheet().isEmpty()) << "a skin name is never a path";
    // This skin comes from the program itself; the test writes no file for it.
    TVexaMainForm::SelectSkinName("Office2007Blue");
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("QMenuBar")));
    // The style sheet belongs to the whole application, so ending with NONE also leaves none
    // behind for the next test.
    TVexaMainForm::SelectSkinName("NONE");
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

TEST_F(MainWindow, SimpleStyleSitsAtTheRightEdge) {
    Category("TOOLS", 1, 1, 0);
    Category("TOOLS_ALL", 2, 1, 0, "TOOLS");
    Module({"TOOLS_ALL", "QUARTER", 1, "", "TShellTestFrame"});
    Module({"TOOLS_ALL", "ANNUAL", 1, "", "TShellTestFrame"});
    TVexaMainForm& window = Window();
    // Starting from the full style makes the next call a real change, whatever style the window
    // was built in.
    window.ChangeMainFormStyle(false);
    window.ChangeMainFormStyle(true);
    EXPECT_EQ(window.size(), QSize(324, 576));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The window keeps 50 pixels from the right edge: on a screen 1024 wide, x is 1024 - 324 - 50
    // = 650.
    EXPECT_EQ(window.x(), screen.width() - 324 - 50);
    EXPECT_EQ(window.y(), 100);
    testsupport::SaveScreen(window, "TVexaMainForm_simple");
}

TEST_F(MainWindow, SecondMainWindowPanelsPresenceAndRelay) {
    TaxTables();
    const int user = User("1000123", "pw", true);
    // The user must be current before the refresh, since the user type goes into the filter
    // string.
    VexaGlobals->CurrentUserID = user;
    // Made on the stack and not through Window(), so window_ stays null and TearDown() has nothing
    // to delete.
    TZorlaMainForm window;
    window.SetFilterString("0000000");
    window.RefreshForm(nullptr);
    EXPECT_FALSE(window.pnlSearch->isVisibleTo(&window)) << "no COMMON_SEARCH module, no panel";
    EXPECT_FALSE(window.pnlAdcolumn->isVisibleTo(&window));
    EXPECT_EQ(window.wbSearch, nullptr) << "and no navigation";
    // The filter was given seven places and has grown to reach place 13, which is index 12 in the
    // string.
    EXPECT_EQ(window.FilterString().size(), 13u);
    EXPECT_EQ(window.FilterString()[12], '1') << "a user type other than 4";
    window.btnNickName->setVisible(true);
    window.ShowPresence("dnd");
    EXPECT_EQ(window.btnNickName->text(), QStringLiteral("李文静 [忙碌]"));
    // Any state but offline counts as online, so a busy user does too.
    EXPECT_TRUE(window.Online());
    window.ShowPresence("offline");
    EXPECT_EQ(window.btnNickName->text(), QStringLiteral("李文静"));
    // False tells the caller that the text went nowhere; an empty text gives the same answer.
    EXPECT_FALSE(window.RelayCopyData("hello")) << "no roster window, nothing posted";
    EXPECT_FALSE(window.RelayCopyData(""));
    window.ShowPresence("chat");
    window.lbUserName->setText(QStringLiteral("李文静(1000123)"));
    window.lblCompany->setText(QStringLiteral("北京某某科技有限公司"));
    window.ChangeMainFormStyle(true);
    testsupport::SaveScreen(window, "TZorlaMainForm");
}

#include "MainWindowTest.moc"

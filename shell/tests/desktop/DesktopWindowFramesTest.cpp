// The client's windows as the window manager frames them: a dialog keeps the size its code gives
// it, so the window manager lets the user neither drag its edges nor maximise it (openbox still
// draws its maximise button, greyed and dead, and keeps minimising: its own rule, which no hint
// of a client changes); the main window's simple style stands whole on the screen whatever
// page the full style showed, and a minimised full style comes back maximised.
#include "JourneyFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vexa::desktoptest {
namespace {

// The simple main window's "软件信息" in its bottom bar.
const QPoint AboutLink(123, 540);

class DesktopWindowFramesTest : public TJourneyTest {
protected:
    // The window manager offers neither resizing nor maximising the window.
    void ExpectFixed(const TDesktopWindow& Window, const std::string& Name) {
        ASSERT_NE(Window.Id, 0u) << Name;
        const std::vector<std::string> actions = Display().AllowedActions(Window.Id);
        ASSERT_FALSE(actions.empty()) << Name << ": the window manager lists its actions";
        for (const char* action : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                   "_NET_WM_ACTION_MAXIMIZE_VERT"})
            EXPECT_EQ(std::count(actions.begin(), actions.end(), action), 0)
                << Name << ": " << action;
    }

    // The client logged in, its workspace page open in the maximised full style.
    TDesktopWindow WorkspaceInTheFullStyle() {
        const TDesktopWindow main = LogInRegional(StartToRegionalLogin());
        EXPECT_NE(main.Id, 0u);
        if (main.Id == 0)
            return main;
        OpenWorkspace(main);
        EXPECT_TRUE(WaitForWidth(main.Id, Display().Width())) << "the full style";
        WaitUntilStill();
        return main;
    }

    // Esc closes the dialog.
    void CloseByEscape(const TDesktopWindow& Window) {
        Display().Activate(Window.Id);
        Display().Key("Escape");
        EXPECT_TRUE(Display().WaitUntilHidden(Window.Id)) << Window.Title;
    }
};

TEST_F(DesktopWindowFramesTest, DialogsCanBeNeitherResizedNorMaximised) {
    StartDisplay();
    if (IsSkipped())
        return;
    const TDesktopWindow login = StartToRegionalLogin();
    ExpectFixed(login, "the login window");
    const TDesktopWindow main = LogInRegional(login);
    ASSERT_NE(main.Id, 0u);

    ClickIn(main, AboutLink.x(), AboutLink.y());
    const TDesktopWindow about = WaitForClientWindow("关于维克萨");
    ExpectFixed(about, "the about box");
    Display().Screenshot("dialog-frame-about");
    CloseByEscape(about);

    OpenWorkspace(main);
    ASSERT_TRUE(WaitForWidth(main.Id, Display().Width())) << "the full style";
    WaitUntilStill();
    const TDesktopWindow manager = OpenAccountManager(main);
    ExpectFixed(manager, "the account manager");
    Display().Screenshot("dialog-frame-account");
    CloseByEscape(manager);
}

// The workspace's page holds the full style at least 384 pixels wide; the simple style took
// that width instead of its own and hung past the screen's right edge.
TEST_F(DesktopWindowFramesTest, TheSimpleStyleStandsWholeOnTheScreenAfterAPage) {
    StartDisplay();
    if (IsSkipped())
        return;
    const TDesktopWindow main = WorkspaceInTheFullStyle();
    ASSERT_FALSE(HasFailure());
    const TDesktopWindow full = Display().Refresh(main.Id);
    // The style panel at the left end of the status bar.
    ClickIn(full, 20, full.Height - 10);
    ASSERT_TRUE(WaitFor([&] { return Display().Refresh(main.Id).Width < Display().Width(); }))
        << "the simple style";
    WaitUntilStill();
    const TDesktopWindow simple = Display().Refresh(main.Id);
    Display().Screenshot("simple-style-after-page");
    EXPECT_EQ(simple.Width, 324);
    EXPECT_LE(simple.X + simple.Width, Display().Width()) << "the right edge on the screen";
}

// A second start brings the minimised client back as it was: the full style maximised, its
// title bar on the screen (it came back at its normal geometry, the whole screen, with the
// title bar above the screen's top edge).
TEST_F(DesktopWindowFramesTest, AMinimisedFullStyleComesBackMaximised) {
    StartDisplay();
    if (IsSkipped())
        return;
    const TDesktopWindow main = WorkspaceInTheFullStyle();
    ASSERT_FALSE(HasFailure());
    const TDesktopWindow full = Display().Refresh(main.Id);
    Display().Minimize(main.Id);
    ASSERT_TRUE(Display().WaitUntilHidden(main.Id)) << "minimised";
    std::string output;
    EXPECT_EQ(Client().RunSecondStart(Display(), output), 0) << output;
    ASSERT_TRUE(Display().WaitForWindow([&](const TDesktopWindow& window) {
        return window.Id == main.Id;
    })) << "back on the screen";
    WaitUntilStill();
    const TDesktopWindow back = Display().Refresh(main.Id);
    Display().Screenshot("full-style-restored");
    EXPECT_EQ(QRect(back.X, back.Y, back.Width, back.Height),
              QRect(full.X, full.Y, full.Width, full.Height));
}

} // namespace
} // namespace vexa::desktoptest

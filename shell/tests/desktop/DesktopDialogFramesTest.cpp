// What the window manager offers on the client's dialogs: a dialog keeps the size its code gives
// it, so the window manager lets the user neither drag its edges nor maximise it (openbox still
// draws its maximise button, greyed and dead, and keeps minimising: its own rule, which no hint
// of a client changes).
#include "JourneyFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vexa::desktoptest {
namespace {

// The simple main window's "软件信息" in its bottom bar.
const QPoint AboutLink(123, 540);

class DesktopDialogFramesTest : public TJourneyTest {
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

    // Esc closes the dialog.
    void CloseByEscape(const TDesktopWindow& Window) {
        Display().Activate(Window.Id);
        Display().Key("Escape");
        EXPECT_TRUE(Display().WaitUntilHidden(Window.Id)) << Window.Title;
    }
};

TEST_F(DesktopDialogFramesTest, DialogsCanBeNeitherResizedNorMaximised) {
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

} // namespace
} // namespace vexa::desktoptest

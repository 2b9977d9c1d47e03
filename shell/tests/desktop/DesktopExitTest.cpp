// Quitting the client on a desktop: the exit question is asked once and the process ends, with
// and without a system tray; SIGTERM ends it without a question; Esc never hides the main
// window.
#include "DesktopFixture.h"

#include <csignal>

namespace vexa::desktoptest {
namespace {

// Each test starts the staged client on its own virtual display, brings it to the login or main
// window and then tries one way of closing it. Input goes through the display as keys and clicks,
// or to the process as a signal, and the result is read from the windows left and the exit code.
class DesktopExitTest : public TDesktopTest {};

TEST_F(DesktopExitTest, WithoutTrayTheCloseBoxAsksOnceAndTheProcessEnds) {
    StartDisplay();
    const TDesktopWindow main = LogInAsSa(StartToLogin());
    Display().Screenshot("main-simple-style");
    Display().CloseWindow(main.Id);
    ASSERT_TRUE(Answer("确认信息", "y")) << "the exit question";
    EXPECT_EQ(Client().WaitForExit(), 0) << "one question, then the process ends";
    EXPECT_FALSE(Display().HasWindow("确认信息")) << "the question is not asked again";
}

TEST_F(DesktopExitTest, WithTrayTheCloseBoxHidesAndTheTrayMenuExits) {
    StartDisplay(true);
    const TDesktopWindow main = LogInAsSa(StartToLogin());
    Display().CloseWindow(main.Id);
    ASSERT_TRUE(Display().WaitUntilHidden(main.Id)) << "the window goes into the tray";
    // Hiding must not be quitting: the process has to live on for its tray menu to be used.
    EXPECT_TRUE(Client().Running());
    Display().Screenshot("tray-after-close");
    // The tray menu's "退出(&X)" through the icon in the tray.
    const auto tray = Display().WaitForWindow([](const TDesktopWindow& window) {
        return window.Class == "Trayer" || window.Title == "panel";
    });
    ASSERT_TRUE(tray);
    // Button 3 is the right mouse button in X11, pressed at the middle of the tray window to open
    // the icon's menu.
    Display().Click(tray->X + tray->Width / 2, tray->Y + tray->Height / 2, 3);
    ASSERT_TRUE(Display().WaitForPopup()) << "the tray menu";
    Display().Screenshot("tray-menu");
    // The mnemonic of "退出(&X)" picks the entry without needing its position.
    Display().Key("x");
    ASSERT_TRUE(Answer("确认信息", "y")) << "the exit question";
    EXPECT_EQ(Client().WaitForExit(), 0) << "exit with a tray ends the process, not only hides";
}

TEST_F(DesktopExitTest, SigtermEndsTheClientWithoutAQuestion) {
    StartDisplay();
    LogInAsSa(StartToLogin());
    Client().Signal(SIGTERM);
    // SIGTERM by default kills a process, so an exit code of 0 means the client handles the signal
    // and ends in an orderly way.
    EXPECT_EQ(Client().WaitForExit(), 0);
    EXPECT_FALSE(Display().HasWindow("确认信息"));
}

TEST_F(DesktopExitTest, SigtermAtTheLoginWindowEndsTheClient) {
    StartDisplay();
    StartToLogin();
    Client().Signal(SIGTERM);
    EXPECT_EQ(Client().WaitForExit(), 0);
}

TEST_F(DesktopExitTest, EscNeverHidesTheMainOrTheLoginWindow) {
    StartDisplay();
    const TDesktopWindow login = StartToLogin();
    Display().Activate(login.Id);
    Display().Key("Escape");
    // Success here is the wait running out, so it is cut to one second instead of the default
    // timeout.
    EXPECT_FALSE(Display().WaitUntilHidden(login.Id, 1s)) << "Esc hid the login window";
    // The login window is looked up afresh and then used to log in, which also shows that it still
    // takes input after Esc.
    const TDesktopWindow main = LogInAsSa(Display().Refresh(login.Id));
    Display().Activate(main.Id);
    Display().Key("Escape");
    EXPECT_FALSE(Display().WaitUntilHidden(main.Id, 1s)) << "Esc hid the main window";
}

} // namespace
} // namespace vexa::desktoptest

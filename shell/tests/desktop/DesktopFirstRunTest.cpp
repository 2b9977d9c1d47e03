// A fresh installation as a new user meets it: the login window with the keyboard in it and a
// title of its own, the main window where the simple style puts it, the style switch in the
// status bar, every system page and the settings dialog reached from the system menu, and
// the keyboard in a page once it opens.
#include "DesktopFixture.h"

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vexa::desktoptest {
namespace {

class DesktopFirstRunTest : public TDesktopTest {};

TEST_F(DesktopFirstRunTest, AFreshInstallationReachesEverySystemPage) {
    StartDisplay();
    const TDesktopWindow login = StartToLogin();
    EXPECT_EQ(login.Title, LoginTitle) << "titles carry nothing appended";
    std::vector<int> iconWidths = Display().IconWidths(login.Id);
    std::sort(iconWidths.begin(), iconWidths.end());
    EXPECT_EQ(iconWidths, (std::vector<int>{16, 22, 24, 32, 48, 64}))
        << "the client's icon at the sizes a desktop shows for a window";
    Display().Screenshot("first-run-login");
    // The keyboard is in the user-name box: typing there needs no click.
    const TDesktopWindow main = LogInAsSa(login);
    ASSERT_NE(main.Id, 0u);

    // The simple style: 324 × 576 (client), 50 pixels from the right edge, 100 from the top.
    EXPECT_NEAR(main.X + main.Width, Display().Width() - 50, 12) << "right edge";
    EXPECT_NEAR(main.Y, 100, 40) << "top";
    Display().Screenshot("first-run-main");

    // Every system page from the system menu, each shown in the full style.
    const char* pages[] = {"profile", "prefs", "backup", "modules", "update"};
    for (int i = 0; i < 5; ++i) {
        OpenSystemMenuEntry(main, "p", i);
        ASSERT_TRUE(WaitForWidth(main.Id, Display().Width())) << pages[i] << ": the full style";
        Display().Screenshot(std::string("first-run-page-") + pages[i]);
    }
    // The settings dialog, a modal window of its own.
    OpenSystemMenuEntry(main, "p", 5);
    const auto config = Display().WaitForTitle("系统配置", Client().Pid());
    ASSERT_TRUE(config) << "the settings dialog";
    Display().Screenshot("first-run-settings");
    Display().Activate(config->Id);
    Display().Key("Escape");
    ASSERT_TRUE(Display().WaitUntilHidden(config->Id));
}

TEST_F(DesktopFirstRunTest, TheStatusBarSwitchesBetweenTheTwoStyles) {
    StartDisplay();
    const TDesktopWindow main = LogInAsSa(StartToLogin());
    ASSERT_NE(main.Id, 0u);
    // Status panel 0 sits at the left end of the status bar, at the bottom of the window; the
    // picture is taken once the window has painted, so the click meets the laid-out panel where
    // the window stands then (it may have moved into its place since it first showed).
    Display().Screenshot("style-simple");
    ASSERT_TRUE(ClickStylePanelUntilWidth(main.Id, Display().Width())) << "the full style";
    Display().Screenshot("style-full");
    EXPECT_TRUE(ClickStylePanelUntilWidth(main.Id, 324)) << "back to the simple style";
}

} // namespace
} // namespace vexa::desktoptest

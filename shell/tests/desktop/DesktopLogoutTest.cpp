// Logging out and in again on a desktop: the main window left in the full style comes back in
// the simple style, at its size and inside the screen.
#include "DesktopFixture.h"

namespace vexa::desktoptest {
namespace {

class DesktopLogoutTest : public TDesktopTest {};

TEST_F(DesktopLogoutTest, AfterALogoutFromTheFullStyleTheSimpleStyleComesBack) {
    StartDisplay();
    const TDesktopWindow first = LogInRegional(StartToRegionalLogin());
    ASSERT_NE(first.Id, 0u);
    // 系统(&S) → 系统设置(&P) → the first system page, shown in the full style.
    OpenSystemMenuEntry(first, "p", 0);
    ASSERT_TRUE(WaitForWidth(first.Id, Display().Width())) << "the full style";

    // 系统(&S) → 系统工具(&T) → 注销.
    OpenSystemMenuEntry(first, "t", 1);
    ASSERT_TRUE(Display().WaitUntilHidden(first.Id)) << "the main window goes";
    const auto again = Display().WaitForTitle(LoginTitle, Client().Pid());
    ASSERT_TRUE(again) << "the login window is back";
    const TDesktopWindow main = LogInRegional(*again);
    ASSERT_NE(main.Id, 0u);

    EXPECT_TRUE(WaitForWidth(main.Id, 324, 10s)) << "the simple style's width";
    const TDesktopWindow now = Display().Refresh(main.Id);
    Display().Screenshot("logout-login-again");
    EXPECT_NEAR(now.X + now.Width, Display().Width() - 50, 12) << "right edge";
    EXPECT_LE(now.X + now.Width, Display().Width()) << "inside the screen";
    EXPECT_GE(now.X, 0);
}

} // namespace
} // namespace vexa::desktoptest

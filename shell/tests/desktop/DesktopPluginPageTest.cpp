// A plug-in page in the running client: the plug-in draws a window of its own inside the page,
// and that window fills the page and follows it when the page changes size.
#include "DesktopFixture.h"

#include <filesystem>

namespace vexa::desktoptest {
namespace {

// What the plug-in calls its window, and the colour of its title strip.
const std::string PluginWindowName = "VexaPaintingPlugin";
const QRgb PluginTitleColour = qRgb(0x2a, 0x6e, 0xbb);

class DesktopPluginPageTest : public TDesktopTest {
protected:
    // Installs the plug-in as an administrator would: its library in bin/ and a module of the
    // menu "插件(&G)" → "插件页面(&P)" that shows it as "PaintingPlugin.dll".
    void InstallPlugin() {
        std::filesystem::copy_file(VEXA_PAINTING_PLUGIN,
                                   Client().Root() / "bin" / "libPaintingPlugin.so");
        std::string error;
        ASSERT_TRUE(Client().Execute(R"sql(
            INSERT INTO Category (Category, Label, Description, Level, CatType, Parent, "Index",
                                  ImageIndex, ImageIndex2, MenuIndex, MenuLevel, MenuCaption)
            VALUES ('PLUGINS', '插件', '插件', 1, 1, '', 80, 0, -1, 80, 1, '插件(&G)'),
                   ('PLUGIN_PAGES', '插件页面', '插件页面', 2, 3, 'PLUGINS', 0, 0, -1, 0, 2,
                    '插件页面(&P)');
            INSERT INTO Module (Category, ModuleName, DisplayName, Description, URL, Active,
                                ModuleType, "Index", ActionType)
            VALUES ('PLUGIN_PAGES', 'MESSAGES', '消息中心', '插件显示的消息', 'PaintingPlugin.dll',
                    1, 2, 0, 2);
        )sql",
                                     &error))
            << error;
    }

    // Opens the plug-in's page through the menu by the keyboard.
    void OpenPluginPage(const TDesktopWindow& Main) {
        Display().Activate(Main.Id);
        Display().Key("alt+g");
        ASSERT_TRUE(Display().WaitForPopup()) << "the menu 插件(&G)";
        Display().Key("p");
        Display().Key("Return");
    }

    // The plug-in's window once it is shown and fills the panel that holds it, a page wider
    // than MinWidth. The plug-in makes its window small: the size is the client's work.
    std::optional<TChildWindow> WaitForPluginFillingItsPage(int MinWidth) {
        return Display().WaitForChild(PluginWindowName, [&](const TChildWindow& window) {
            return window.Viewable && window.ParentX == 0 && window.ParentY == 0 &&
                   window.Width == window.ParentWidth && window.Height == window.ParentHeight &&
                   window.Width > MinWidth;
        });
    }
};

TEST_F(DesktopPluginPageTest, ThePluginDrawsIntoItsPageAndTheClientSizesItToThePage) {
    StartDisplay();
    InstallPlugin();
    const TDesktopWindow main = LogInAsSa(StartToLogin());
    ASSERT_NE(main.Id, 0u);
    OpenPluginPage(main);
    ASSERT_TRUE(WaitForWidth(main.Id, Display().Width())) << "the page in the full style";

    // The page grows with the window into the full style: the plug-in's window follows it.
    const auto plugin = WaitForPluginFillingItsPage(Display().Width() / 2);
    ASSERT_TRUE(plugin) << "the plug-in's window inside the page; the client printed:\n"
                        << Client().Output();
    EXPECT_GT(plugin->Height, Display().Height() / 2);
    // What the plug-in drew is on the screen: nothing of the client covers it.
    const QRect page(plugin->X, plugin->Y, plugin->Width, plugin->Height);
    Display().Screenshot("plugin-page");
    Display().Screenshot("TVexaDLLFrame", "", page);
    EXPECT_EQ(Display().Grab().pixel(page.left() + 4, page.top() + 4), PluginTitleColour);
}

} // namespace
} // namespace vexa::desktoptest

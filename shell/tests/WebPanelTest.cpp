// The second main window's web panels on real pages: the browser library is opened only when a
// panel has a page to show; a page the loopback server serves fills its panel, which stays
// visible while the page's title is the module's name, and the user's login never goes over
// plain http.
#include "ShellFixture.h"

#include "shell/formZorlaMain.h"
#include "testsupport/BrowserPages.h"
#include "testsupport/LoadedLibraries.h"

#include <string>

using namespace vexa;
using namespace vexa::shelltest;
using testsupport::WaitUntil;

namespace {

const bool browserEnvironment = testsupport::PrepareBrowserEnvironment();

bool BrowserLoaded() {
    return testsupport::LibraryLoaded("libQt6WebEngineCore");
}

// Taken before any test runs: what the program's own start loaded.
const bool browserLoadedAtStart = BrowserLoaded();

std::string Page(const std::string& Title) {
    return "<html><head><title>" + Title +
           "</title></head><body style='margin:0'><div style='height:40px'>办税指南</div>"
           "</body></html>";
}

class WebPanels : public ShellServiceFixture {};

} // namespace

TEST_F(WebPanels, OpenTheBrowserOnlyForAPageAndShowItWhileItsTitleIsTheModules) {
    EXPECT_FALSE(browserLoadedAtStart) << "the shell library does not bring it in";
    const int user = User("1000123", "pw", true);
    VexaGlobals->CurrentUserID = user;
    {
        TZorlaMainForm window;
        window.SetFilterString("0000000");
        window.RefreshForm(nullptr);
        EXPECT_EQ(window.wbSearch, nullptr);
        ASSERT_FALSE(BrowserLoaded()) << "no panel page, no browser";
    }

    server.Serve("/search", test::THttpReply::Page(Page(SampleLabel("COMMON_SEARCH", ""))));
    server.Serve("/ad", test::THttpReply::Page(Page("另一个标题")));
    Category("PANELS", 1, 1, -1);
    Module({"PANELS", "COMMON_SEARCH", 1, "", "", server.Url("/search")});
    Module({"PANELS", "COMMON_ADCOLUMN", 1, "", "", server.Url("/ad")});
    // The registry read the tables with the first window: a fresh one reads the new rows.
    modules_ = std::make_unique<TVexaModuleHelper>();
    VexaModuleHelper = modules_.get();
    TZorlaMainForm window;
    window.SetFilterString("0000000");
    window.RefreshForm(nullptr);
    ASSERT_NE(window.wbSearch, nullptr);
    ASSERT_NE(window.wbAdcolumn, nullptr);
    EXPECT_TRUE(BrowserLoaded());
    window.show();

    // The page's height sizes the panel; a title other than the module's hides the panel.
    EXPECT_TRUE(WaitUntil([&] { return window.pnlSearch->height() > 2; }));
    EXPECT_TRUE(WaitUntil([&] { return !window.pnlAdcolumn->isVisibleTo(&window); }));
    EXPECT_TRUE(window.pnlSearch->isVisibleTo(&window));

    // The service is plain http here: the pages are fetched without the login.
    for (const std::string path : {"/search", "/ad"})
        EXPECT_EQ(server.RequestCount(path), 1) << path;
    for (const test::THttpRequest& request : server.Requests()) {
        EXPECT_EQ(request.Method, "GET") << request.Target;
        EXPECT_TRUE(request.Body.empty()) << request.Target;
    }
}

// The browser frames on real pages: Qt WebEngine (offscreen) shows pages that the loopback HTTP
// server serves, which records what the browser sends. The form encoding, the options, the
// pop-up geometry and the message dispatch are also checked as plain functions.
#include "../VexaDBFixture.h"

#include "core/browser/formBrowserPopup.h"
#include "core/browser/frameBrowser.h"
#include "core/browser/frameBrowserCommon.h"
#include "core/browser/frameBrowserPopup.h"
#include "core/browser/unitMessageEventHandler.h"
#include "core/domain/unitVexaModule.h"
#include "core/globals/unitVexaSystem.h"
#include "core/utils/unitVexaException.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/rtl/Encoding.h"
#include "testsupport/BrowserPages.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/MessageBoxRecorder.h"
#include "testsupport/Screens.h"

#include <algorithm>
#include <gmock/gmock.h>

#include <QApplication>
#include <QFile>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace vexa;
using test::THttpReply;
using testsupport::SaveScreen;
using testsupport::WaitUntil;

namespace {

// The initialiser is here for its call, not its value: at namespace scope it normally runs before
// main(), so the environment is prepared before any test creates a browser widget.
const bool browserEnvironment = testsupport::PrepareBrowserEnvironment();

// Lets the event loop run for Ms, so that whatever would still happen does.
void Settle(int ms) {
    // The condition never holds, so the wait runs its full length. Tests use this to show that
    // something does not happen, which cannot be waited for directly.
    WaitUntil([] { return false; }, ms);
}

// Renders the widget into build/screens; a loaded page's pixels reach the widget a moment
// after the load, from the browser's compositor.
void SaveBrowserScreen(QWidget& widget, const QString& name) {
    Settle(300);
    SaveScreen(widget, name);
}

// Returns the page's raw bytes without decoding them. A missing file is reported with EXPECT,
// because ASSERT needs a void function; the test then goes on with an empty page.
std::string PageFile(const std::string& name) {
    QFile file(QStringLiteral(VEXA_TEST_DATA_DIR "/pages/") + QString::fromStdString(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll().toStdString();
}

// The pop-up windows shown, and the plain browser windows that pages opened themselves.
std::vector<TPopupBrowserForm*> ShownPopups() {
    // Hidden pop-ups are left out even if they still exist. The pointers do not own the windows,
    // so ask again after running the event loop if a pop-up may have been deleted meanwhile.
    std::vector<TPopupBrowserForm*> popups;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* popup = qobject_cast<TPopupBrowserForm*>(window); popup && popup->isVisible())
            popups.push_back(popup);
    return popups;
}

// The class name is compared exactly, so a window of a derived class with its own meta-object is
// not counted. Each match adds 1, since the bool converts to 0 or 1.
int ShownPlainBrowserWindows() {
    int count = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        count += window->isVisible() &&
                 QByteArray(window->metaObject()->className()) == "QWebEngineView";
    return count;
}

// How many refused module requests of pages VexaLog.txt (beside the test program) holds.
int LoggedRefusals() {
    // A log that cannot be opened counts as no refusals. The log may hold lines from earlier
    // cases, so callers compare the count with one taken beforehand.
    QFile log(QCoreApplication::applicationDirPath() + "/VexaLog.txt");
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    // The log is searched as GBK bytes, so the UTF-8 literal is converted first; searching for the
    // unconverted text would find nothing.
    return static_cast<int>(
        log.readAll().count(rtl::Utf8ToGbk("网页请求打开的模块被拒绝").c_str()));
}

// Stands in for the main window: keeps the messages posted to it.
class TMainWindowProbe : public QWidget {
public:
    std::vector<TMessage> Received;

protected:
    // The type check must come before the static_cast, which verifies nothing itself. Returning
    // true marks the message as handled; other events keep the normal QWidget behaviour.
    bool event(QEvent* Event) override {
        if (Event->type() != TWindowMessageEvent::EventType())
            return QWidget::event(Event);
        Received.push_back(static_cast<TWindowMessageEvent*>(Event)->Message);
        return true;
    }
};

// ---- plain functions ------------------------------------------------------------------------

TEST(BrowserForm, PostBodiesInTheFormEncodingOfGbkBytes) {
    TVexaBrowserFrame frame;
    // Without parameters the result is nullopt rather than an empty body. The two differ: the page
    // test below expects a plain GET when there are no fields.
    EXPECT_EQ(frame.GeneratePostData(), std::nullopt);
    frame.AddPostParameter("a", "x y");
    frame.AddPostParameter("b", "中");
    // The value is converted to GBK before it is escaped: 中 becomes the bytes D6 D0 and so %D6%D0,
    // where UTF-8 would give three bytes. A space becomes a plus sign.
    EXPECT_EQ(frame.GeneratePostData(), "a=x+y&b=%D6%D0");
    frame.ClearParameters();
    frame.AddPostParameter("kept", "az09*@._-$!'()");
    frame.AddPostParameter("escaped", "&=+%/~\t\r\n");
    frame.AddPostParameter("纳税人", "");
    // Values are escaped but names are not: 纳税人 appears as raw GBK bytes. An empty value still
    // sends its name and the equals sign. The tilde is escaped here, while characters such as @
    // and $ stay as they are.
    EXPECT_EQ(frame.GeneratePostData(), "kept=az09*@._-$!'()&escaped=%26%3D%2B%25%2F%7E%09%0D%0A&" +
                                            rtl::Utf8ToGbk("纳税人") + "=");
    // A value without a GBK form is an error naming its field, not a silent "?".
    frame.ClearParameters();
    // The four escaped bytes are one emoji in UTF-8, which GBK cannot represent. The character
    // before it converts normally, so one bad character is enough to reject the whole body.
    frame.AddPostParameter("memo", "好\xF0\x9F\x98\x80");
    try {
        frame.GeneratePostData();
        // Reached only when nothing was thrown; without this line a missing exception would let
        // the test pass.
        ADD_FAILURE() << "a value GBK cannot hold must not be posted";
    } catch (const TVexaException& error) {
        EXPECT_THAT(error.Message(), ::testing::HasSubstr("memo"));
    }
}

TEST(BrowserForm, CredentialsGoOnlyOverHttpsToTheSecurityServiceHost) {
    const std::string service = "https://svc.example.cn:8443/services/security";
    // The scheme must be https and the whole host must match, ignoring case. Port and path do not
    // count: the first page has no port although the service uses 8443. The host that merely
    // begins with svc.example.cn shows why a prefix comparison would not do.
    const std::pair<std::string, bool> cases[] = {
        {"https://svc.example.cn/portal?from=client", true},
        {"HTTPS://SVC.example.cn:8443/ad", true},
        {"http://svc.example.cn/portal", false},
        {"https://evil.example.com/steal", false},
        {"https://svc.example.cn.evil.example/portal", false},
        {"https://127.0.0.1/portal", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (const auto& [page, allowed] : cases)
        EXPECT_EQ(MayPostCredentials(page, service), allowed) << page;
    // With no service address there is no host to match, so even an https page is refused.
    EXPECT_FALSE(MayPostCredentials("https://svc.example.cn/portal", "")) << "no service set";
}

TEST(BrowserForm, OptionsAndPopupSettingsComeFromTheExtendedProperties) {
    struct Case {
        std::string extProps;
        TBrowserOptions options;
        int width, height, left, top;
        std::string title, script;
    };
    TBrowserOptions sharedMaximised, sharedSlideIn, browserOpens;
    // These are the option sets the numbers below must produce: 9 gives maximised and shared, 265
    // is 9 + 256 and adds the slide-in, and 96 blocks new windows and leaves them to the browser.
    sharedMaximised.PopupMaximized = sharedMaximised.SinglePopup = true;
    sharedSlideIn = sharedMaximised;
    sharedSlideIn.SlideInPopup = true;
    browserOpens.BlockNewWindow = browserOpens.BrowserNewWindow = true;
    // The second field holds the options, then come width, height, left, top, title and script.
    // Each field falls back on its own: in the fourth case "abc" and "1e3" leave 630 and 530, "
    // 12" is read as 12 despite the space, and "x" leaves 0. Options that are not a number give
    // the defaults.
    const Case cases[] = {
        {"", {}, 630, 530, 0, 0, "", ""},
        {"5;x,9", sharedMaximised, 630, 530, 0, 0, "", ""},
        {"0,265,400,300,-10,-40,申报结果,reloadList()", sharedSlideIn, 400, 300, -10, -40,
         "申报结果", "reloadList()"},
        {"0,96,abc,1e3, 12,x", browserOpens, 630, 530, 12, 0, "", ""},
        {"0,nine", {}, 630, 530, 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        // Declared before the frame, so it is destroyed after it: the frame is given the module's
        // address and must not outlive it.
        TVexaModule module;
        module.ExtProps = c.extProps;
        TVexaBrowserFrame frame;
        frame.SetModule(&module);
        EXPECT_EQ(frame.Options(), c.options) << c.extProps;
        EXPECT_EQ(std::vector<int>(
                      {frame.PopupWidth, frame.PopupHeight, frame.PopupLeft, frame.PopupTop}),
                  std::vector<int>({c.width, c.height, c.left, c.top}))
            << c.extProps;
        EXPECT_EQ(frame.PopupTitle, c.title) << c.extProps;
        EXPECT_EQ(frame.ChildCloseScript, c.script) << c.extProps;
    }
}

TEST(BrowserPopupGeometry, TaskbarSlideStartAndEnd) {
    const QSize screen(1024, 768);
    const QSize popup(630, 530);
    struct Case {
        const char* bar;
        QRect available; // the screen's area for windows
        QRect taskbar;
        int direction;
        QPoint start;
        QPoint end; // the first position that needs no further step
    };
    // The pop-up keeps 2 pixels from the side of the screen: for a bottom bar x is 1024 - 630 - 2
    // = 392. It starts outside the screen and stops at the bar, at y = 738 - 530 = 208. For the
    // right bar it moves from 1024 + 630 + 2 = 1656 to 964 - 630 - 2 = 332.
    const Case cases[] = {
        {"bottom", QRect(0, 0, 1024, 738), QRect(0, 738, 1024, 30), 3, QPoint(392, 768),
         QPoint(392, 208)},
        {"none", QRect(0, 0, 1024, 768), QRect(0, 768, 1024, 0), 3, QPoint(392, 768),
         QPoint(392, 238)},
        {"top", QRect(0, 30, 1024, 738), QRect(0, 0, 1024, 30), 2, QPoint(392, -532),
         QPoint(392, 32)},
        {"left", QRect(60, 0, 964, 768), QRect(0, 0, 60, 768), 0, QPoint(-632, 236),
         QPoint(62, 236)},
        {"right", QRect(0, 0, 964, 768), QRect(964, 0, 60, 768), 1, QPoint(1656, 236),
         QPoint(332, 236)},
    };
    for (const Case& c : cases) {
        // The bar is what the available area leaves of the screen. When nothing is left, the
        // result is a bar of zero height at the bottom edge, so the pop-up still slides up, as
        // with a bottom bar.
        const QRect taskbar = TaskbarRectOf(QRect(QPoint(0, 0), screen), c.available);
        EXPECT_EQ(taskbar, c.taskbar) << c.bar;
        const TSlideIn start = SlideInStart(screen, taskbar, popup);
        EXPECT_EQ(start.Direction, c.direction) << c.bar;
        EXPECT_EQ(start.Position, c.start) << c.bar;
        QPoint position = start.Position;
        int steps = 0;
        // SlideInStep returns an empty optional once the end is reached, which ends the loop. The
        // path is walked in steps of 2 pixels, so the longest case, 1656 to 332, takes 662 steps.
        while (const auto next = SlideInStep(start.Direction, position, popup, taskbar)) {
            EXPECT_EQ((*next - position).manhattanLength(), 2) << c.bar;
            position = *next;
            // Bounds the loop: a step that overshot the end and never stopped would otherwise hang
            // the test program instead of failing.
            ASSERT_LT(++steps, 2000) << c.bar;
        }
        EXPECT_EQ(position, c.end) << c.bar;
    }
    // Screens that do not start at 0,0 give the bar in the screen's own coordinates.
    EXPECT_EQ(TaskbarRectOf(QRect(1920, 0, 1024, 768), QRect(1920, 0, 1024, 738)),
              QRect(0, 738, 1024, 30));
    // Placed edges: positive from the left or top, negative from the far side, 0 unchanged.
    EXPECT_EQ(PopupEdge(50, 1024, 630, 7), 50);
    // A negative value counts from the far side, to the far edge of the pop-up: 1024 - 630 - 10 =
    // 384. The last argument is the position kept when the setting is 0.
    EXPECT_EQ(PopupEdge(-10, 1024, 630, 7), 384);
    EXPECT_EQ(PopupEdge(0, 1024, 630, 7), 7);
}

TEST(MessageDispatch, CloseGoesToItsWindowOthersUntilHandled) {
    TMessageEventHandler handler;
    std::vector<std::string> calls;
    // Builds a handler that notes its name and the message number, then reports whether it handled
    // the message. The name and flag are captured by value because the handler outlives this call;
    // the list is shared by reference.
    const auto record = [&](const std::string& name, bool handles) {
        return [&calls, name, handles](TMessage& Msg, bool& Handled) {
            calls.push_back(name + ":" + std::to_string(Msg.Msg));
            Handled = handles;
        };
    };
    handler.RegisterMessageEvent(1, record("one", false));
    handler.RegisterMessageEvent(2, record("two", true));
    handler.RegisterMessageEvent(2, record("again", true)); // one handler per window
    handler.RegisterMessageEvent(3, record("three", true));
    bool handled = false;
    // 0x100 is 256 in the expected calls. The message is offered in registration order: "one"
    // declines it, "two" handles it and the dispatch stops, so "three" never sees it. "again" is
    // missing because the first registration for window 2 stays.
    TMessage keys{0, 0x100};
    handler.AppMessage(keys, handled);
    EXPECT_TRUE(handled);
    // WM_CLOSE is 16. It goes straight to window 3 although windows 1 and 2 registered earlier;
    // offering it around as usual would let "two" take a close meant for another window.
    TMessage close{3, WM_CLOSE};
    handled = false;
    handler.AppMessage(close, handled);
    // No handler is registered for window 9, so nobody is called and the message stays unhandled,
    // rather than being offered to the other windows.
    TMessage closeUnknown{9, WM_CLOSE};
    handled = false;
    handler.AppMessage(closeUnknown, handled);
    EXPECT_FALSE(handled);
    EXPECT_THAT(calls, ::testing::ElementsAre("one:256", "two:256", "three:16"));

    // A handler may unregister itself and the others while the message runs: those it
    // unregistered receive nothing more.
    calls.clear();
    for (TWindowHandle window : {1, 2, 3})
        handler.UnRegisterMessageEvent(window);
    // The dispatcher must survive its list changing, and the running handler being removed, in the
    // middle of a message.
    handler.RegisterMessageEvent(1, [&](TMessage&, bool&) {
        calls.push_back("one unregisters all");
        for (TWindowHandle window : {1, 2})
            handler.UnRegisterMessageEvent(window);
    });
    handler.RegisterMessageEvent(2, record("two", true));
    handled = false;
    // The removed second handler would have set the flag, so a false result confirms, besides the
    // call list, that it was skipped.
    handler.AppMessage(keys, handled);
    EXPECT_FALSE(handled);
    EXPECT_THAT(calls, ::testing::ElementsAre("one unregisters all"));
    calls.clear();
    handler.AppMessage(keys, handled);
    EXPECT_TRUE(calls.empty());
}

// ---- real pages -----------------------------------------------------------------------------

class BrowserPageTest : public VexaDBFixture {
protected:
    void SetUp() override {
        VexaDBFixture::SetUp();
        server_.Serve("/portal.html", THttpReply::Page(PageFile("portal.html")));
        server_.Serve("/notice.html", THttpReply::Page(PageFile("notice.html")));
        // The page of a post is its body, as plain text.
        server_.Serve("/post", [](const test::THttpRequest& request) {
            // Echoing the body lets a test compare what the browser sent with what it then shows.
            // Percent-escaped form data is plain ASCII, so the charset loses nothing; a GET gives
            // an empty page.
            THttpReply reply = THttpReply::Ok(request.Body);
            reply.Headers = "Content-Type: text/plain; charset=us-ascii\r\n";
            return reply;
        });
        // The module registry is a global pointer. It is swapped for the fixture's own registry so
        // that modules added by one test do not reach the next, and it is restored in TearDown.
        savedModules_ = VexaModuleHelper;
        VexaModuleHelper = &modules_;
    }
    void TearDown() override {
        // The list is a copy, so hiding windows while walking through it does not disturb the
        // loop. It also covers pop-ups left open by a test that stopped early.
        for (TPopupBrowserForm* popup : ShownPopups())
            popup->hide();
        // The frames go while the test registry is still in place and before the base fixture is
        // torn down, the reverse of the order in which SetUp prepared them.
        frames_.clear();
        VexaModuleHelper = savedModules_;
        VexaDBFixture::TearDown();
    }

    // A module loaded in the registry, as the main window knows it.
    TVexaModule* Module(const std::string& name, const std::string& extProps = "",
                        int actionType = 6) {
        // The registry takes ownership, so the returned pointer is valid as long as modules_ holds
        // the module. The order of the calls matters where a test checks the module's position.
        // The address is the portal page for every module; Page can load another one.
        auto module = std::make_unique<TVexaModule>();
        module->ModuleName = name;
        module->ExtProps = extProps;
        module->ActionType = actionType;
        module->URL = server_.Url("/portal.html");
        return modules_.AddNewModule(std::move(module));
    }

    // A browser page for the module, shown and active, on Url (loaded when Wait is set).
    TVexaBrowserFrame& Page(TVexaModule* module, const std::string& url, bool wait = true) {
        // The frames are held by pointer, so a reference returned earlier stays valid when the
        // vector grows. It ends when frames_ is cleared.
        frames_.push_back(std::make_unique<TVexaBrowserFrame>());
        TVexaBrowserFrame& frame = *frames_.back();
        frame.SetModule(module);
        // Set before the page loads, so that messages the page causes reach the probe from the
        // start.
        frame.MainForm = &mainWindow_;
        frame.resize(640, 420);
        frame.show();
        frame.SetURL(url);
        frame.SetActive(true);
        // Tests that look at the page while it is still loading pass false. The check is an EXPECT
        // because the function returns a value, so after a timeout the test goes on with an
        // unloaded page.
        if (wait) {
            EXPECT_TRUE(WaitUntil([&] { return frame.Loaded(); })) << url;
        }
        return frame;
    }

    // Runs a script in the page and waits for its result (invalid when none came).
    static QVariant Run(TVexaBrowserFrame& frame, const QString& script) {
        // The answer arrives later from the event loop, perhaps after the wait has given up, so
        // the callback shares ownership of the slot instead of pointing at a local variable. The
        // optional tells "no answer yet" from an answer that is itself an invalid value.
        auto answer = std::make_shared<std::optional<QVariant>>();
        frame.wbMain->RunJavaScript(script, web::TScriptWorld::Page,
                                    [answer](const QVariant& value) { *answer = value; });
        EXPECT_TRUE(WaitUntil([&] { return answer->has_value(); })) << script.toStdString();
        return answer->value_or(QVariant());
    }

    // Waits until the script gives Expected in the page, asking again after each answer.
    // The browser asks for more than the page (its icon, for one), at times after the page.
    test::THttpRequest LastRequestTo(const std::string& target) const {
        // The target must match exactly, query included. The search runs from the newest request
        // backwards, on a local copy so that both iterators belong to the same list; with no match
        // an empty request is returned.
        const std::vector<test::THttpRequest> requests = server_.Requests();
        const auto last =
            std::find_if(requests.rbegin(), requests.rend(),
                         [&](const auto& request) { return request.Target == target; });
        return last == requests.rend() ? test::THttpRequest{} : *last;
    }

    static bool WaitForScript(TVexaBrowserFrame& frame, const QString& script,
                              const QString& expected) {
        // One question is pending at a time: a wrong answer is cleared and the script is asked
        // again on the next poll. An answer from the page shown before a reload thus costs another
        // round rather than the test. Values are compared as text.
        auto answer = std::make_shared<std::optional<QVariant>>();
        bool asked = false;
        return WaitUntil([&] {
            if (answer->has_value()) {
                if (answer->value().toString() == expected)
                    return true;
                answer->reset();
                asked = false;
            }
            if (!asked) {
                asked = true;
                frame.wbMain->RunJavaScript(script, web::TScriptWorld::Page,
                                            [answer](const QVariant& value) { *answer = value; });
            }
            return false;
        });
    }

    // Asks the page to open the notice in a new window.
    static void OpenNotice(TVexaBrowserFrame& frame) { Run(frame, "openNotice(); true"); }

    // Members are destroyed in reverse order, so frames_ stands last: the frames would go before
    // the main window, the registry and the server they use, even without the clearing in
    // TearDown.
    test::TLoopbackHttpServer server_;
    TVexaModuleHelper modules_;
    TVexaModuleHelper* savedModules_ = nullptr;
    TMainWindowProbe mainWindow_;
    std::vector<std::unique_ptr<TVexaBrowserFrame>> frames_;
};

TEST_F(BrowserPageTest, PostsTheFieldsAndShowsTheLoadingNoticeUntilLoaded) {
    // The wait is left out because the loading notice can be seen only before the page has loaded.
    TVexaBrowserFrame& frame = Page(Module("TAX_SUBMIT"), server_.Url("/post"), false);
    EXPECT_TRUE(frame.pnlTitle->isVisible());
    EXPECT_TRUE(WaitUntil([&] { return frame.Loaded(); }));
    EXPECT_FALSE(frame.pnlTitle->isVisible());
    EXPECT_EQ(LastRequestTo("/post").Method, "GET"); // no fields: a plain GET

    frame.AddPostParameter("a", "x y");
    frame.AddPostParameter("b", "中");
    // The same address is loaded again, this time as a POST because there are parameters now.
    frame.DoRefresh();
    // Loaded() may still be true from the first load, so the second request is waited for as well.
    ASSERT_TRUE(WaitUntil([&] { return frame.Loaded() && server_.RequestCount("/post") == 2; }));
    EXPECT_TRUE(WaitForScript(frame, "document.body.innerText", "a=x+y&b=%D6%D0"));
    const test::THttpRequest posted = LastRequestTo("/post");
    EXPECT_EQ(posted.Method, "POST");
    EXPECT_EQ(posted.Body, "a=x+y&b=%D6%D0");
    EXPECT_THAT(posted.Headers,
                ::testing::HasSubstr("Content-Type: application/x-www-form-urlencoded\r\n"));
}

TEST_F(BrowserPageTest, TheSameAddressLoadsOnceAndANewOneWaitsForActivation) {
    auto* module = Module("SERVICE_SITE");
    // Created by class name through the frame registry, so this also checks that the class is
    // registered. There is no Qt parent, which leaves the unique_ptr as the owner.
    std::unique_ptr<TBrowserCommonFrame> frame(
        TVexaCustomFrame::CreateRegisterInstance<TBrowserCommonFrame>(nullptr,
                                                                      "TBrowserCommonFrame"));
    ASSERT_NE(frame, nullptr);
    frame->SetModule(module);
    frame->resize(640, 420);
    frame->show();
    frame->SetActive(true); // the module's address
    ASSERT_TRUE(WaitUntil([&] { return frame->Loaded(); }));
    // The module's address was loaded on activation; setting it again must not send a second
    // request.
    frame->SetURL(server_.Url("/portal.html"));
    Settle(50);
    EXPECT_EQ(server_.RequestCount("/portal.html"), 1);

    frame->SetActive(false);
    // This address is lost: the later activation replaces it with the module's own, so the notice
    // is not requested and the portal count rises to 2.
    frame->SetURL(server_.Url("/notice.html"));
    Settle(50);
    EXPECT_EQ(server_.RequestCount("/notice.html"), 0); // inactive: not yet
    // Activation takes the module's address again.
    frame->SetActive(true);
    ASSERT_TRUE(WaitUntil([&] { return frame->Loaded(); }));
    EXPECT_EQ(server_.RequestCount("/notice.html"), 0);
    EXPECT_EQ(server_.RequestCount("/portal.html"), 2);
    frame->SetURL(server_.Url("/notice.html")); // active: at once
    // The request is awaited before Loaded(), which could still be true for the portal page at
    // this moment.
    ASSERT_TRUE(WaitUntil([&] { return server_.RequestCount("/notice.html") == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return frame->Loaded(); }));
    SaveBrowserScreen(*frame, "TBrowserCommonFrame");
}

TEST_F(BrowserPageTest, PopupOptionsDecideWhereNewWindowsOpen) {
    struct Case {
        const char* extProps;
        int popups;       // pop-up windows shown after two new windows
        int plainWindows; // browser windows opened by the browser itself
        bool maximised;
        QSize size;
    };
    // Options 265 contain the values of 9 as well, yet the pop-up is not maximised: sliding in
    // takes precedence. An invalid QSize means that the size is not checked.
    const Case cases[] = {
        {"0,0,500,400", 2, 0, false, QSize(500, 400)},   // one-off pop-ups
        {"0,9", 1, 0, true, QSize()},                    // shared, maximised
        {"0,265,500,400", 1, 0, false, QSize(500, 400)}, // shared, slides in, not maximised
        {"0,96", 0, 2, false, QSize()},                  // the browser opens them, unblocked
        {"0,32", 0, 0, false, QSize()},                  // refused
    };
    for (const Case& c : cases) {
        TVexaBrowserFrame& frame =
            Page(Module(std::string("OPT") + c.extProps, c.extProps), server_.Url("/portal.html"));
        // The server counts over the whole test, so each case measures the difference from here.
        const int noticesBefore = server_.RequestCount("/notice.html");
        OpenNotice(frame);
        OpenNotice(frame);
        // A shared pop-up loads both notices in one window, so its one window stands for two
        // loads. Otherwise there is one load per window: 2 + 0 for one-off pop-ups, 0 + 2 for the
        // browser's windows, none when refused.
        const int expectedLoads = c.popups == 1 ? 2 : c.popups + c.plainWindows;
        EXPECT_TRUE(WaitUntil([&] {
            return server_.RequestCount("/notice.html") - noticesBefore == expectedLoads &&
                   static_cast<int>(ShownPopups().size()) == c.popups &&
                   ShownPlainBrowserWindows() == c.plainWindows;
        })) << c.extProps;
        // Also gives the refused case its meaning: its expected counts are all zero, so the wait
        // above ends at once.
        Settle(100); // nothing further opens
        EXPECT_EQ(static_cast<int>(ShownPopups().size()), c.popups) << c.extProps;
        EXPECT_EQ(ShownPlainBrowserWindows(), c.plainWindows) << c.extProps;
        for (TPopupBrowserForm* popup : ShownPopups()) {
            EXPECT_EQ(popup->isMaximized(), c.maximised) << c.extProps;
            if (c.size.isValid()) {
                EXPECT_EQ(popup->size(), c.size) << c.extProps;
            }
            EXPECT_TRUE(WaitUntil([&] { return popup->BrowserPopupFrame->Loaded(); }));
        }
        if (std::string(c.extProps) == "0,265,500,400") {
            TPopupBrowserForm* popup = ShownPopups().front();
            // A shared pop-up is kept for the next window instead of being deleted on closing; the
            // active timer is what slides it in.
            EXPECT_FALSE(popup->FreeOnClose);
            EXPECT_TRUE(popup->Timer1->isActive());
            SaveBrowserScreen(*popup, "TPopupBrowserForm");
            SaveBrowserScreen(*popup->BrowserPopupFrame, "TBrowserPopupFrame");
        }
        frames_.clear(); // the frame owns its pop-ups
        EXPECT_TRUE(ShownPopups().empty()) << c.extProps;
        EXPECT_EQ(ShownPlainBrowserWindows(), 0) << c.extProps;
    }
}

TEST_F(BrowserPageTest, PageElementsNameAModuleOrTheTitle) {
    // These modules cover the ways a request is judged: type 1 may be opened, types 7 and 2 are
    // refused, and NOTES_PLUGIN has the permitted type but is refused for its frame class.
    Module("TAX_LIST", "", 1);
    Module("CALCULATOR", "", 7);                                     // a program
    Module("CHAT_PLUGIN", "", 2);                                    // a plug-in
    Module("NOTES_PLUGIN", "", 1)->FrameClassName = "TVexaDLLFrame"; // a plug-in page by class
    struct Case {
        const char* query;
        std::vector<std::string> opened; // WM_OPEN_MODULE texts
        bool refused;                    // a refusal is logged
        const char* caption;             // of the pop-up, when one opens
    };
    // When both names are given, VexaModuleName wins. Unknown modules are refused like those that
    // may not be opened. A window title opens an ordinary pop-up with that caption; the escapes
    // are the UTF-8 bytes of 申报结果.
    const Case cases[] = {
        {"?VexaModuleName=TAX_LIST", {"TAX_LIST"}, false, nullptr},
        {"?OpenModuleName=TAX_LIST", {"TAX_LIST"}, false, nullptr},
        {"?VexaModuleName=TAX_LIST&OpenModuleName=OTHER", {"TAX_LIST"}, false, nullptr},
        {"?VexaModuleName=NO_SUCH_MODULE", {}, true, nullptr},
        {"?VexaModuleName=CALCULATOR", {}, true, nullptr},
        {"?OpenModuleName=CHAT_PLUGIN", {}, true, nullptr},
        {"?OpenModuleName=NOTES_PLUGIN", {}, true, nullptr},
        {"?VexaWindowTitle=%E7%94%B3%E6%8A%A5%E7%BB%93%E6%9E%9C", {}, false, "申报结果"},
        {"?VexaWindowTitle=%20%20", {}, false, "网页标题"}, // blank: the module's PopupTitle
    };
    auto* module = Module("PORTAL", "0,0,630,530,0,0,网页标题");
    for (const Case& c : cases) {
        mainWindow_.Received.clear();
        const int refusals = LoggedRefusals();
        TVexaBrowserFrame& frame = Page(module, server_.Url("/portal.html") + c.query);
        OpenNotice(frame);
        // Messages, log entries and windows are awaited together because they can appear at
        // different moments. The ASSERT also protects the front() call below from an empty list.
        ASSERT_TRUE(WaitUntil([&] {
            return mainWindow_.Received.size() == c.opened.size() &&
                   LoggedRefusals() == refusals + (c.refused ? 1 : 0) &&
                   ShownPopups().size() == (c.caption != nullptr ? 1u : 0u);
        })) << c.query;
        Settle(100); // and nothing more
        EXPECT_EQ(ShownPopups().size(), c.caption != nullptr ? 1u : 0u) << c.query;
        if (c.caption != nullptr) {
            EXPECT_EQ(ShownPopups().front()->windowTitle().toStdString(), c.caption);
        }
        std::vector<std::string> opened;
        for (const TMessage& message : mainWindow_.Received) {
            EXPECT_EQ(message.Msg, WM_OPEN_MODULE);
            opened.push_back(message.Text);
        }
        EXPECT_EQ(opened, c.opened) << c.query;
        frames_.clear();
    }
}

TEST_F(BrowserPageTest, APageThatClosesItselfClosesItsOwnPage) {
    // FIRST is never shown. It takes position 0, so that SECOND's position 1 cannot be mistaken
    // for a default of zero.
    Module("FIRST");
    auto* module = Module("SECOND");
    TVexaBrowserFrame& other = Page(Module("THIRD"), server_.Url("/portal.html"));
    TVexaBrowserFrame& frame = Page(module, server_.Url("/portal.html"));
    std::vector<int> closed;
    frame.OnCloseNotify = [&](int index) { closed.push_back(index); };
    // The offset of 100 makes a notification from the wrong page visible: THIRD has position 2 and
    // would report 102.
    other.OnCloseNotify = [&](int index) { closed.push_back(100 + index); };
    Run(frame, "closePage(); true");
    ASSERT_TRUE(WaitUntil([&] { return !closed.empty(); }));
    // The position, not the row ID, tells the main window which page to close.
    EXPECT_EQ(closed, std::vector<int>({1}));
    EXPECT_EQ(module->ModuleIndex, 1);
    EXPECT_NE(module->ID, 1);
    EXPECT_FALSE(frame.Active());
    EXPECT_TRUE(other.Active());

    // The page in a pop-up closes its window; a one-off pop-up goes, and the opener that asked
    // for it reloads.
    auto* opener = Module("OPENER", "0,4");
    TVexaBrowserFrame& page = Page(opener, server_.Url("/portal.html"));
    OpenNotice(page);
    ASSERT_TRUE(WaitUntil([&] {
        return ShownPopups().size() == 1u && ShownPopups().front()->BrowserPopupFrame->Loaded();
    }));
    // A QPointer becomes null when the window is deleted, which is what the wait below looks for;
    // a plain pointer would be left dangling.
    QPointer<TPopupBrowserForm> popup = ShownPopups().front();
    EXPECT_TRUE(popup->FreeOnClose);
    const int portalLoads = server_.RequestCount("/portal.html");
    // Run is not used here, because it waits for an answer and the page may be gone before it
    // gives one.
    popup->BrowserPopupFrame->wbMain->RunJavaScript("window.close()", web::TScriptWorld::Page,
                                                    nullptr);
    EXPECT_TRUE(WaitUntil([&] { return popup.isNull(); }));
    EXPECT_TRUE(WaitUntil([&] { return server_.RequestCount("/portal.html") == portalLoads + 1; }));
}

TEST_F(BrowserPageTest, AClosingChildRunsTheOpenersScriptOrReloadsIt) {
    struct Case {
        const char* extProps;
        int reloads;
        const char* title; // of the opener afterwards
    };
    // Option 4 asks for a refresh when the child closes. A script that works replaces the reload,
    // so the title changes without a request; a script that fails falls back to one reload, which
    // brings the page's own title back.
    const Case cases[] = {
        {"0,4,630,530,0,0,,document.title='已刷新'", 0, "已刷新"},
        {"0,4,630,530,0,0,,noSuchFunction()", 1, "网上办税服务厅"},
        {"0,0", 0, "网上办税服务厅"}, // not asked to refresh
    };
    for (const Case& c : cases) {
        TVexaBrowserFrame& frame = Page(Module(std::string("CHILD") + c.extProps, c.extProps),
                                        server_.Url("/portal.html"));
        OpenNotice(frame);
        ASSERT_TRUE(WaitUntil([&] { return ShownPopups().size() == 1u; })) << c.extProps;
        const int loads = server_.RequestCount("/portal.html");
        ShownPopups().front()->close();
        // Where no reload is expected this can hold immediately, so the count is checked again
        // after a pause to catch a late request.
        EXPECT_TRUE(WaitUntil([&] {
            return server_.RequestCount("/portal.html") == loads + c.reloads && frame.Loaded();
        })) << c.extProps;
        EXPECT_TRUE(WaitForScript(frame, "document.title", c.title)) << c.extProps;
        Settle(100);
        EXPECT_EQ(server_.RequestCount("/portal.html"), loads + c.reloads) << c.extProps;
        frames_.clear();
    }
}

TEST_F(BrowserPageTest, ASharedPopupIsReplacedOnlyWhenTheUserAgrees) {
    // Records the message boxes and answers them. The answer has to be set before the action that
    // brings up the question.
    testsupport::TMessageBoxRecorder boxes;
    TVexaBrowserFrame& frame = Page(Module("SHARED", "0,24"), server_.Url("/portal.html"));
    OpenNotice(frame);
    ASSERT_TRUE(WaitUntil([&] { return ShownPopups().size() == 1u; }));
    TPopupBrowserForm* popup = ShownPopups().front();
    EXPECT_EQ(popup, frame.PopupForm.data());
    ASSERT_TRUE(WaitUntil([&] { return popup->BrowserPopupFrame->Loaded(); }));
    web::TWebView* first = popup->BrowserPopupFrame->wbMain;
    // The mark lives in the current document and is lost on a new load. It therefore tells whether
    // the notice was loaded again, which the unchanged address and window cannot show.
    Run(*popup->BrowserPopupFrame, "document.body.dataset.mark = 'first'; true");

    boxes.Answer(IDNO);
    OpenNotice(frame);
    ASSERT_TRUE(WaitUntil([&] { return boxes.Shown.size() == 1u; }));
    // A reference into the recorder's list, so it is not used once the second question has been
    // recorded.
    const TMessageBoxRequest& question = boxes.Shown.front();
    EXPECT_EQ(question.Caption, "系统提示");
    EXPECT_EQ(question.Text, "您已经打开一个窗口，如果打开新的窗口将关闭原来的窗口。\r\n"
                             "是否继续打开新窗口？");
    EXPECT_EQ(question.Flags, MB_YESNO | MB_ICONINFORMATION);
    Settle(100);
    EXPECT_EQ(Run(*popup->BrowserPopupFrame, "document.body.dataset.mark || ''").toString(),
              "first");

    boxes.Answer(IDYES);
    OpenNotice(frame);
    ASSERT_TRUE(WaitUntil([&] { return boxes.Shown.size() == 2u; }));
    // An empty mark means that a new document has replaced the first one.
    EXPECT_TRUE(WaitForScript(*popup->BrowserPopupFrame, "document.body.dataset.mark || ''", ""));
    EXPECT_EQ(ShownPopups().size(), 1u);
    EXPECT_EQ(popup->BrowserPopupFrame->wbMain, first); // the same window and page frame
}

TEST_F(BrowserPageTest, APopupWhosePageNeverCompletesStillSlidesIn) {
    // Replaces the fixture's notice with a reply that stalls, so the pop-up's page stays unloaded
    // until the stall is released.
    server_.Serve("/notice.html",
                  THttpReply::Page(PageFile("notice.html"), THttpReply::TFault::Stall));
    TVexaBrowserFrame& frame = Page(Module("SLIDE", "0,256,400,300"), server_.Url("/portal.html"));
    OpenNotice(frame);
    ASSERT_TRUE(WaitUntil([&] { return ShownPopups().size() == 1u; }));
    TPopupBrowserForm* popup = ShownPopups().front();
    popup->Timer1->stop(); // the test takes the steps itself, from the start
    SaveBrowserScreen(*popup, "TPopupBrowserForm-loading");
    // The timer may have moved the window before it was stopped, so it is put back to its starting
    // position before the ticks are counted.
    popup->FixPosition();
    EXPECT_FALSE(popup->BrowserPopupFrame->Loaded());
    const QPoint start = popup->pos();
    // Exactly SlideInLoadWaitTicks ticks pass without movement; the next one moves the window
    // although the page is still not loaded.
    for (int tick = 0; tick < TPopupBrowserForm::SlideInLoadWaitTicks; ++tick)
        popup->Timer1Timer();
    EXPECT_EQ(popup->pos(), start); // still waiting for the page
    popup->Timer1Timer();
    EXPECT_NE(popup->pos(), start);
    // Lets the held reply go before the frames and the server are taken down.
    server_.ReleaseStalls();
}

TEST_F(BrowserPageTest, ElementValuesAreReadWhateverTheIdHolds) {
    TVexaBrowserFrame& frame =
        Page(Module("READ"), server_.Url("/portal.html?VexaWindowTitle=%E6%A0%87%E9%A2%98"));
    std::vector<std::string> values;
    // The third id contains a quote and a closing bracket. Pasted unescaped into a quoted call it
    // would end the call and set document.title to "y", so the title check below shows that the id
    // was treated as text.
    for (const std::string id : {"VexaWindowTitle", "missing", "x');document.title=('y"})
        frame.GetElementValueById(id, [&](const std::string& value) { values.push_back(value); });
    ASSERT_TRUE(WaitUntil([&] { return values.size() == 3u; }));
    // An element that does not exist gives an empty string, and its callback still runs; otherwise
    // the wait for three values would time out. The answers come in the order of the calls.
    EXPECT_EQ(values, std::vector<std::string>({"标题", "", ""}));
    EXPECT_EQ(Run(frame, "document.title").toString(), "网上办税服务厅");
    SaveBrowserScreen(frame, "TVexaBrowserFrame");
}

} // namespace

// The embedded web browser: a widget that shows web pages, posts forms, runs scripts in its
// page and reports page loads, a page's wish to close its window and its requests for new
// windows. Qt WebEngine does the work from a library of its own (libvexa_webengine.so beside
// the core), loaded when the first view is made, so that programs that show no web page never
// pay for starting it.
#pragma once

#include <QByteArray>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vexa::web {

// A page that a page asked to open as a new window, loading in the background until a view
// takes it (Adopt) or it is dropped.
class TWebPendingPage {
public:
    virtual ~TWebPendingPage();
    // The address it loads.
    virtual QUrl Url() const = 0;
};

// What becomes of a page's request for a new window.
enum class TNewWindowChoice {
    Refuse,     // no window opens
    Standalone, // a plain browser window of its own opens it, freed with this view
    Pending,    // it loads in a pending page that OnNewWindowPending receives
};

// Where a script runs: in the page's own context (it sees the page's variables), or in a
// context of ours that shares only the page's document.
enum class TScriptWorld { Page, Isolated };

// Header lines added to a request.
using THttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

class TWebView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Loads Url: a POST of PostData when it is given, else a GET; Headers go with it.
    virtual void Navigate(const QUrl& Url, const std::optional<QByteArray>& PostData,
                          const THttpHeaders& Headers) = 0;
    // History steps (nothing when there is no step), reload and stop.
    virtual void Back() = 0;
    virtual void Forward() = 0;
    virtual void Reload() = 0;
    virtual void Stop() = 0;
    // The address of the page shown.
    virtual QUrl Url() const = 0;
    // Runs Script in the page shown; Done receives its result later on the main thread (an
    // invalid value when it fails), unless the view is gone by then.
    virtual void RunJavaScript(const QString& Script, TScriptWorld World,
                               std::function<void(const QVariant&)> Done) = 0;
    // Shows Page here in place of the page shown. When Page has finished loading already,
    // LoadFinished follows at once.
    virtual void Adopt(std::unique_ptr<TWebPendingPage> Page) = 0;

    // Asked while a page of this view requests a new window. The request waits for the
    // answer, so the answer is given at once: no events may run inside. Without it every
    // request is refused.
    std::function<TNewWindowChoice()> OnNewWindow;
    // Receives the pending page after OnNewWindow chose Pending.
    std::function<void(std::unique_ptr<TWebPendingPage>)> OnNewWindowPending;

signals:
    void LoadStarted();
    // Also after a failed load (Ok false).
    void LoadFinished(bool Ok);
    // A script of the page shown called window.close().
    void WindowCloseRequested();
    // The page shown has a new title (its document's, or its address until it has one).
    void TitleChanged(const QString& Title);
};

// A new view. Raises std::runtime_error when the browser library cannot be loaded.
std::unique_ptr<TWebView> CreateWebView(QWidget* Parent = nullptr);

// The function libvexa_webengine.so exports to make a view.
using TCreateWebViewFunction = TWebView* (*)(QWidget* Parent);
inline constexpr const char* CreateWebViewSymbol = "VexaCreateWebView";

} // namespace vexa::web

// The web view on Qt WebEngine. Built into libvexa_webengine.so, which the core loads when it
// makes its first view.
#include "platform/webview/WebView.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <optional>
#include <utility>

namespace vexa::web {

namespace {

// A page that remembers how its last load ended and asks its owner what to do with the new
// windows it requests.
class TEnginePage : public QWebEnginePage {
public:
    TEnginePage(QWebEngineProfile* Profile, QObject* Parent) : QWebEnginePage(Profile, Parent) {
        connect(this, &QWebEnginePage::loadStarted, this, [this] {
            finished_ = false;
            loading_ = true;
        });
        connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            finished_ = true;
            finishedOk_ = ok;
            loading_ = false;
        });
    }

    bool Finished() const { return finished_; }
    bool FinishedOk() const { return finishedOk_; }
    // Between a load's start and its end.
    bool Loading() const { return loading_; }

    std::function<QWebEnginePage*()> NewWindow;

protected:
    QWebEnginePage* createWindow(WebWindowType) override {
        return NewWindow ? NewWindow() : nullptr;
    }

private:
    bool finished_ = false;
    bool finishedOk_ = false;
    bool loading_ = false;
};

// A plain browser window for a page of its own, freed with Owner or when it is closed. Its own
// new windows open the same way.
QWebEnginePage* OpenStandalone(QWidget* Owner, QWebEngineProfile* Profile) {
    auto* window = new QWebEngineView(Owner);
    window->setWindowFlags(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* page = new TEnginePage(Profile, window);
    page->NewWindow = [Owner, Profile] { return OpenStandalone(Owner, Profile); };
    QObject::connect(page, &QWebEnginePage::windowCloseRequested, window, &QWidget::close);
    QObject::connect(page, &QWebEnginePage::titleChanged, window, &QWidget::setWindowTitle);
    window->setPage(page);
    window->resize(800, 600);
    window->show();
    return page;
}

class TEnginePending : public TWebPendingPage {
public:
    explicit TEnginePending(TEnginePage* Page) : page_(Page) {}
    ~TEnginePending() override { delete page_.data(); }

    QUrl Url() const override { return page_ ? page_->requestedUrl() : QUrl(); }
    TEnginePage* Take() {
        TEnginePage* page = page_;
        page_ = nullptr;
        return page;
    }

private:
    QPointer<TEnginePage> page_;
};

class TEngineView : public TWebView {
public:
    explicit TEngineView(QWidget* Parent) : TWebView(Parent), view_(new QWebEngineView(this)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view_);
        Show(new TEnginePage(QWebEngineProfile::defaultProfile(), nullptr));
    }

    void Navigate(const QUrl& Url, const std::optional<QByteArray>& PostData,
                  const THttpHeaders& Headers) override {
        QWebEngineHttpRequest request(Url, PostData ? QWebEngineHttpRequest::Post
                                                    : QWebEngineHttpRequest::Get);
        for (const auto& [name, value] : Headers)
            request.setHeader(name, value);
        if (PostData)
            request.setPostData(*PostData);
        // A load asked for while another is under way can be lost when that one commits (a
        // window that blanks its page on closing and is opened again at once): the one under
        // way is stopped and this one goes out when it has ended.
        if (page_->Loading()) {
            waiting_ = request;
            page_->triggerAction(QWebEnginePage::Stop);
            return;
        }
        page_->load(request);
    }

    void Back() override { page_->triggerAction(QWebEnginePage::Back); }
    void Forward() override { page_->triggerAction(QWebEnginePage::Forward); }
    void Reload() override { page_->triggerAction(QWebEnginePage::Reload); }
    void Stop() override {
        waiting_.reset();
        page_->triggerAction(QWebEnginePage::Stop);
    }
    QUrl Url() const override { return page_->url(); }

    void RunJavaScript(const QString& Script, TScriptWorld World,
                       std::function<void(const QVariant&)> Done) override {
        const quint32 world = World == TScriptWorld::Page ? QWebEngineScript::MainWorld
                                                          : QWebEngineScript::ApplicationWorld;
        // The result always arrives from the event loop, never inside a call of ours.
        QPointer<TEngineView> self(this);
        page_->runJavaScript(Script, world, [self, Done](const QVariant& result) {
            if (self && Done)
                QMetaObject::invokeMethod(
                    self, [self, Done, result] { Done(result); }, Qt::QueuedConnection);
        });
    }

    void Adopt(std::unique_ptr<TWebPendingPage> Page) override {
        TEnginePage* page = static_cast<TEnginePending&>(*Page).Take();
        if (page == nullptr)
            return;
        Show(page);
        if (page->Finished()) {
            const bool ok = page->FinishedOk();
            QMetaObject::invokeMethod(
                this, [this, ok] { emit LoadFinished(ok); }, Qt::QueuedConnection);
        }
    }

private:
    // Makes Page the one shown; the page shown before is freed.
    void Show(TEnginePage* Page) {
        TEnginePage* previous = page_;
        Page->setParent(this);
        Page->NewWindow = [this] { return NewWindowPage(); };
        connect(Page, &QWebEnginePage::loadStarted, this, &TWebView::LoadStarted);
        connect(Page, &QWebEnginePage::loadFinished, this, &TWebView::LoadFinished);
        connect(Page, &QWebEnginePage::windowCloseRequested, this, &TWebView::WindowCloseRequested);
        connect(Page, &QWebEnginePage::titleChanged, this, &TWebView::TitleChanged);
        connect(Page, &QWebEnginePage::loadFinished, this, [this, Page] {
            if (Page == page_ && waiting_)
                page_->load(*std::exchange(waiting_, std::nullopt));
        });
        view_->setPage(Page);
        page_ = Page;
        waiting_.reset();
        if (previous != nullptr) {
            previous->disconnect(this);
            previous->deleteLater();
        }
    }

    QWebEnginePage* NewWindowPage() {
        switch (OnNewWindow ? OnNewWindow() : TNewWindowChoice::Refuse) {
        case TNewWindowChoice::Refuse:
            return nullptr;
        case TNewWindowChoice::Standalone:
            return OpenStandalone(this, page_->profile());
        case TNewWindowChoice::Pending:
            break;
        }
        if (!OnNewWindowPending)
            return nullptr;
        QPointer<TEnginePage> page = new TEnginePage(page_->profile(), nullptr);
        OnNewWindowPending(std::make_unique<TEnginePending>(page));
        // The receiver may have dropped the page at once: then the window does not open.
        return page.data();
    }

    QWebEngineView* view_;
    TEnginePage* page_ = nullptr;
    std::optional<QWebEngineHttpRequest> waiting_; // asked for while a load was under way
};

} // namespace

} // namespace vexa::web

extern "C" __attribute__((visibility("default"))) vexa::web::TWebView*
VexaCreateWebView(QWidget* Parent) {
    return new vexa::web::TEngineView(Parent);
}

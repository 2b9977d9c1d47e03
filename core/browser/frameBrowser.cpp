/*
 * Runs a web view as a module page and decides what becomes of the windows its page opens.
 * SetModule reads the options, SetActive ties the view's window handle to AppMessage, and
 * DoRefresh posts or gets the address; DocumentComplete then takes the notice down. A new window
 * passes from NewWindowChoice through NewWindowPending, which asks the opener's elements by
 * script, to OpenNewWindow, which posts a module request or fills a pop-up. Script answers arrive
 * later, so those that use the frame hold it through a QPointer and check it first.
 */
#include "core/browser/frameBrowser.h"

#include "core/browser/formBrowserPopup.h"
#include "core/browser/frameBrowserPopup.h"
#include "core/domain/unitVexaModule.h"
#include "core/globals/unitVexaSystem.h"
#include "core/utils/unitSystem_Log.h"
#include "core/utils/unitVexaException.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cctype>

namespace vexa {

namespace {

// Module action types that a page must never start: external programs and plug-ins.
constexpr int ActionProgram = 7;
constexpr int ActionPlugin = 2;

constexpr int DefaultPopupWidth = 630;
constexpr int DefaultPopupHeight = 530;

const char* const LoadingCaption = "正在加载服务，请稍候...";
const char* const ReplaceQuestion =
    "您已经打开一个窗口，如果打开新的窗口将关闭原来的窗口。\r\n是否继续打开新窗口？";

// A script function v(id): the value of the element with that id as text, "" when there is
// none or it has no value.
const char* const ValueOfScript = "function v(i){var e=document.getElementById(i);"
                                  "return e&&e.value!=null?String(e.value):'';}";

// A text as a script string literal, whatever it holds.
QString ScriptString(const std::string& Text) {
    // A JSON document needs an array or object at the top, so the text is wrapped in an array and
    // the brackets are cut off again. Quotes, backslashes and line breaks come out escaped, so the
    // text cannot end the literal early.
    const QByteArray json =
        QJsonDocument(QJsonArray{QString::fromStdString(Text)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

std::string ScriptText(const QVariant& Value) {
    return Value.typeId() == QMetaType::QString ? Value.toString().toStdString() : std::string();
}

int ExtPropInt(const TVexaModule& Module, int Index, int Default) {
    int value = Default;
    return rtl::TryDecimalToInt(rtl::Trim(Module.GetExtProp(Index)), value) ? value : Default;
}

std::string GbkField(const std::string& Text, const std::string& Name) {
    std::string gbk;
    if (!rtl::TryUtf8ToGbk(Text, gbk))
        throw TVexaException("提交的数据项 " + Name + " 含有无法用GBK编码的字符，无法提交。");
    return gbk;
}

} // namespace

bool MayPostCredentials(const std::string& PageURL, const std::string& ServiceURL) {
    // Both addresses must parse strictly, and an empty ServiceURL counts as invalid, so without a
    // configured service the answer is false. The page's host is tested for being empty because
    // two addresses without a host would otherwise match.
    const QUrl page(QString::fromStdString(PageURL), QUrl::StrictMode);
    const QUrl service(QString::fromStdString(ServiceURL), QUrl::StrictMode);
    return page.isValid() && service.isValid() &&
           page.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !page.host().isEmpty() && page.host().compare(service.host(), Qt::CaseInsensitive) == 0;
}

TBrowserOptions TBrowserOptions::FromBits(int Bits) {
    const auto bit = [Bits](int index) { return (Bits >> index & 1) != 0; };
    // The values fill the members in the order they are declared, so a member moved in the struct
    // changes its bit. Bits = 9 sets bits 0 and 3: PopupMaximized and SinglePopup.
    return {bit(0), bit(1), bit(2), bit(3), bit(4), bit(5), bit(6), bit(7), bit(8)};
}

std::string HttpFormEncode(std::string_view Bytes) {
    static const std::string_view kept = "*@._-$!'()";
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : Bytes) {
        // A GBK byte above 7F is negative where char is signed, which std::isalnum does not accept
        // and which would spoil the shift; as unsigned, D6 gives %D6.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || kept.find(c) != std::string_view::npos) {
            encoded += c;
        } else if (c == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        }
    }
    return encoded;
}

bool PageMayOpenModule(const std::string& Name, std::string& Reason) {
    const TVexaModule* module =
        VexaModuleHelper != nullptr ? VexaModuleHelper->GetModuleByName(rtl::Trim(Name)) : nullptr;
    if (module == nullptr || module->ModuleIndex < 0) {
        Reason = "没有已加载的模块 " + Name;
        return false;
    }
    // A frame module whose class is the plug-in page loads a plug-in too.
    if (module->ActionType == ActionProgram || module->ActionType == ActionPlugin ||
        rtl::SameText(rtl::Trim(module->FrameClassName), "TVexaDLLFrame")) {
        Reason = "模块 " + Name + " 启动程序或插件，网页不能打开它";
        return false;
    }
    return true;
}

// ---- TVexaBrowserFrame ----------------------------------------------------------------------

TVexaBrowserFrame::TVexaBrowserFrame(QWidget* Owner) : TVexaCustomFrame(Owner) {
    pnlTitle = new QWidget(this);
    pnlTitle->setObjectName(QStringLiteral("pnlTitle"));
    pnlTitle->setFixedHeight(18);
    pnlTitle->setAutoFillBackground(true);
    QPalette palette = pnlTitle->palette();
    palette.setColor(QPalette::Window, QColor(88, 138, 223));
    palette.setColor(QPalette::WindowText, Qt::white);
    pnlTitle->setPalette(palette);
    lblWebTitle = new QLabel(QString::fromUtf8(LoadingCaption), pnlTitle);
    QFont bold = lblWebTitle->font();
    bold.setBold(true);
    lblWebTitle->setFont(bold);
    gifLoader = new QProgressBar(pnlTitle);
    gifLoader->setRange(0, 0); // an endless animation
    gifLoader->setTextVisible(false);
    gifLoader->setFixedSize(94, 10);
    auto* titleLayout = new QHBoxLayout(pnlTitle);
    titleLayout->setContentsMargins(4, 0, 4, 0);
    titleLayout->addWidget(lblWebTitle, 1);
    titleLayout->addWidget(gifLoader);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, pnlTitle);

    wbMain = web::CreateWebView(pnlClient).release();
    auto* clientLayout = new QVBoxLayout(pnlClient);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->addWidget(wbMain);

    connect(wbMain, &web::TWebView::LoadFinished, this, [this] { DocumentComplete(); });
    // A page's close request arrives like a posted window message: from the event loop, so
    // that whoever the page-close event reaches may free this frame.
    connect(wbMain, &web::TWebView::WindowCloseRequested, this, [window = WindowHandleOf(wbMain)] {
        // The timer belongs to qApp and the callback holds just the handle, so it stays valid when
        // the frame goes first. The frame is reached through the handler that SetActive registers
        // for this handle.
        QTimer::singleShot(0, qApp, [window] {
            TMessage message{window, WM_CLOSE};
            bool handled = false;
            MessageEventHandler->AppMessage(message, handled);
        });
    });
    wbMain->OnNewWindow = [this] { return NewWindowChoice(); };
    wbMain->OnNewWindowPending = [this](std::unique_ptr<web::TWebPendingPage> Page) {
        NewWindowPending(std::move(Page));
    };
}

TVexaBrowserFrame::~TVexaBrowserFrame() {
    // The registered handler captures this frame, so it must go before the frame does. Pop-ups
    // that freed themselves have become null in popups_, and deleting null does nothing.
    MessageEventHandler->UnRegisterMessageEvent(WindowHandleOf(wbMain));
    for (const QPointer<TPopupBrowserForm>& popup : popups_)
        delete popup.data();
}

void TVexaBrowserFrame::SetURL(const std::string& URL) {
    if (URL == url_)
        return;
    url_ = URL;
    if (Active())
        DoRefresh();
}

void TVexaBrowserFrame::AddPostParameter(const std::string& Name, const std::string& Value) {
    postParameters_.emplace_back(Name, Value);
}

void TVexaBrowserFrame::ClearParameters() {
    postParameters_.clear();
}

std::optional<std::string> TVexaBrowserFrame::GeneratePostData() const {
    if (postParameters_.empty())
        return std::nullopt;
    std::string body;
    for (const auto& [name, value] : postParameters_) {
        if (!body.empty())
            body += '&';
        // The fields (a, 1 2) and (b, 中) give a=1+2&b=%D6%D0. A value is turned into GBK before
        // the percent encoding, which works on bytes.
        body += GbkField(name, name) + "=" + HttpFormEncode(GbkField(value, name));
    }
    return body;
}

void TVexaBrowserFrame::GetElementValueById(const std::string& Id,
                                            std::function<void(const std::string&)> Done) {
    // The two-argument arg fills both places in one pass, so a percent sign with a digit inside
    // the id is not taken for a place.
    const QString script = QStringLiteral("(function(){%1return v(%2);})()")
                               .arg(QString::fromUtf8(ValueOfScript), ScriptString(Id));
    wbMain->RunJavaScript(script, web::TScriptWorld::Isolated,
                          [Done](const QVariant& value) { Done(ScriptText(value)); });
}

void TVexaBrowserFrame::Navigate(const std::optional<std::string>& PostData) {
    if (url_.empty())
        return;
    std::optional<QByteArray> body;
    if (PostData)
        body = QByteArray::fromStdString(*PostData);
    wbMain->Navigate(QUrl(QString::fromStdString(url_)), body,
                     {{"Content-Type", "application/x-www-form-urlencoded"}});
}

void TVexaBrowserFrame::DoHome() {
    if (!url_.empty())
        wbMain->Navigate(QUrl(QString::fromStdString(url_)), std::nullopt, {});
}

void TVexaBrowserFrame::DoBack() {
    wbMain->Back();
}

void TVexaBrowserFrame::DoForward() {
    wbMain->Forward();
}

void TVexaBrowserFrame::DoReload() {
    wbMain->Reload();
}

void TVexaBrowserFrame::DoStop() {
    wbMain->Stop();
}

void TVexaBrowserFrame::DoRefresh() {
    TVexaCustomFrame::DoRefresh();
    // Cleared before the load starts, so that a completion arriving during Navigate is not
    // overwritten.
    loaded_ = false;
    pnlTitle->setVisible(VexaSystemConfig == nullptr || !VexaSystemConfig->UIMultipleModuleTab());
    gifLoader->show();
    Navigate(GeneratePostData());
}

void TVexaBrowserFrame::SetActive(bool Value) {
    TVexaCustomFrame::SetActive(Value);
    const TWindowHandle window = WindowHandleOf(wbMain);
    if (Value) {
        MessageEventHandler->RegisterMessageEvent(
            window, [this](TMessage& Msg, bool& Handled) { AppMessage(Msg, Handled); });
        return;
    }
    MessageEventHandler->UnRegisterMessageEvent(window);
    DoStop();
    if (QWidget* mainForm = GetMainForm(); mainForm != nullptr && mainForm->focusWidget())
        mainForm->focusWidget()->clearFocus();
}

void TVexaBrowserFrame::SetModule(TVexaModule* Module) {
    TVexaCustomFrame::SetModule(Module);
    if (Module == nullptr)
        return;
    options_ = TBrowserOptions::FromBits(ExtPropInt(*Module, 1, 0));
    PopupWidth = ExtPropInt(*Module, 2, DefaultPopupWidth);
    PopupHeight = ExtPropInt(*Module, 3, DefaultPopupHeight);
    PopupLeft = ExtPropInt(*Module, 4, 0);
    PopupTop = ExtPropInt(*Module, 5, 0);
    PopupTitle = Module->GetExtProp(6);
    ChildCloseScript = Module->GetExtProp(7);
}

void TVexaBrowserFrame::AppMessage(TMessage& Msg, bool& Handled) {
    Handled = false;
    if (Msg.Msg != WM_CLOSE)
        return; // keys reach the page through the view itself
    Handled = true;
    // Deactivated before the host hears of it: OnCloseNotify may lead to this frame being freed,
    // so nothing touches the frame after that call.
    SetActive(false);
    if (OnCloseNotify)
        OnCloseNotify(Module() != nullptr ? Module()->ModuleIndex : -1);
}

void TVexaBrowserFrame::DonOnChildWindowClose(QObject*) {
    if (!options_.RefreshOnChildClose || !Active())
        return;
    if (ChildCloseScript.empty()) {
        DoReload();
        return;
    }
    // The script runs as the page's own code; one that raises reloads the page instead.
    const QString script =
        QStringLiteral("(function(){try{(0,eval)(%1);return true;}catch(e){return false;}})()")
            .arg(ScriptString(ChildCloseScript));
    // eval called through (0,eval) works in the global scope, and a script with a syntax error is
    // caught as well. The answer comes later, perhaps after the frame is gone; one that is not
    // true, even an invalid one, leads to the reload.
    QPointer<TVexaBrowserFrame> self(this);
    wbMain->RunJavaScript(script, web::TScriptWorld::Page, [self](const QVariant& ran) {
        if (self && !ran.toBool())
            self->DoReload();
    });
}

void TVexaBrowserFrame::ShowTitleWithoutLoader() {
    // This is what makes a sliding pop-up wait in Timer1Timer, until DocumentComplete sets it
    // again.
    loaded_ = false;
    pnlTitle->show();
    gifLoader->hide();
}

void TVexaBrowserFrame::HideTitle() {
    pnlTitle->hide();
}

void TVexaBrowserFrame::DocumentComplete() {
    loaded_ = true;
    pnlTitle->hide();
    gifLoader->hide();
}

web::TNewWindowChoice TVexaBrowserFrame::NewWindowChoice() const {
    // Standalone is tested first, so with both options set (bits 5 and 6, value 96) new windows
    // open as browser windows and none is refused.
    if (options_.BrowserNewWindow)
        return web::TNewWindowChoice::Standalone;
    if (options_.BlockNewWindow)
        return web::TNewWindowChoice::Refuse;
    return web::TNewWindowChoice::Pending;
}

void TVexaBrowserFrame::NewWindowPending(std::unique_ptr<web::TWebPendingPage> Page) {
    // The new window's page loads hidden while the opener's elements are read; what they hold
    // decides where it goes.
    const int id = nextPending_++;
    // pending_ owns the page while the script runs and the callback carries just the number, so
    // several requests can wait at once; if the frame goes first, the map destroys them.
    pending_[id] = std::move(Page);
    const QString script = QStringLiteral("(function(){%1return [v('VexaModuleName'),"
                                          "v('OpenModuleName'),v('VexaWindowTitle')];})()")
                               .arg(QString::fromUtf8(ValueOfScript));
    QPointer<TVexaBrowserFrame> self(this);
    wbMain->RunJavaScript(script, web::TScriptWorld::Isolated, [self, id](const QVariant& value) {
        if (!self)
            return;
        auto page = self->pending_.extract(id);
        if (page.empty())
            return;
        const QVariantList values = value.toList();
        // A script that gave no list leaves values empty, so each item reads as an empty text and
        // the window is treated as an ordinary pop-up.
        const auto item = [&](int index) {
            return index < values.size() ? ScriptText(values[index]) : std::string();
        };
        TPageElements elements;
        elements.ModuleName = item(0).empty() ? item(1) : item(0);
        elements.WindowTitle = item(2);
        self->OpenNewWindow(std::move(page.mapped()), elements);
    });
}

void TVexaBrowserFrame::OpenNewWindow(std::unique_ptr<web::TWebPendingPage> Page,
                                      const TPageElements& Elements) {
    // A module name settles the matter: no pop-up opens, and Page is destroyed on return, whether
    // the request is posted or refused.
    if (!Elements.ModuleName.empty()) {
        std::string reason;
        if (PageMayOpenModule(Elements.ModuleName, reason))
            PostLocalMessage(GetMainForm(), TMessage{0, WM_OPEN_MODULE, 0, 0, Elements.ModuleName});
        else
            LogInfo("网页请求打开的模块被拒绝：" + reason);
        return;
    }
    // A title of blanks counts as none and PopupTitle takes its place; if that is empty too,
    // ShowPopup uses the main title.
    const std::string title =
        rtl::Trim(Elements.WindowTitle).empty() ? PopupTitle : Elements.WindowTitle;
    TPopupBrowserForm* popup = ChoosePopup();
    if (popup == nullptr)
        return;
    QPointer<TVexaBrowserFrame> self(this);
    popup->OnChildWindowClose = [self](QObject* Sender) {
        if (self)
            self->DonOnChildWindowClose(Sender);
    };
    if (popup->BrowserPopupFrame == nullptr)
        popup->SetBrowserPopupFrame(new TBrowserPopupFrame());
    TBrowserPopupFrame& page = *popup->BrowserPopupFrame;
    // done() deactivated a shared pop-up's page at its last closing, so it is activated again.
    // ShowTitleWithoutLoader comes before Adopt, as it clears Loaded and would otherwise undo a
    // completion that came at once.
    page.SetActive(true);
    page.ShowTitleWithoutLoader();
    page.SetPopupMaximized(options_.PopupMaximized);
    page.wbMain->Adopt(std::move(Page));
    ShowPopup(*popup, title);
}

TPopupBrowserForm* TVexaBrowserFrame::ChoosePopup() {
    const auto make = [this](bool freeOnClose) {
        auto* popup = new TPopupBrowserForm();
        popup->FreeOnClose = freeOnClose;
        // The pop-up has no Qt owner, so this list is how the destructor finds it; the QPointer
        // turns null when a one-off window frees itself.
        popups_.emplace_back(popup);
        return popup;
    };
    if (!options_.SinglePopup)
        return make(true);
    if (!PopupForm) {
        PopupForm = make(false);
        return PopupForm;
    }
    if (options_.AskBeforeReplace && PopupForm->isVisible()) {
        // While the question is open, events may destroy the frame or the shared pop-up. The frame
        // is checked first, because PopupForm is one of its members.
        QPointer<TVexaBrowserFrame> self(this);
        const int answer = MessageBoxPresenter().Show(
            {"系统提示", ReplaceQuestion, MB_YESNO | MB_ICONINFORMATION, this});
        if (!self || !PopupForm)
            return nullptr;
        if (answer != IDYES) {
            PopupForm->show();
            return nullptr;
        }
    }
    return PopupForm;
}

void TVexaBrowserFrame::ShowPopup(TPopupBrowserForm& Popup, const std::string& Title) {
    Popup.setWindowTitle(QString::fromStdString(
        !Title.empty()
            ? Title
            : (VexaSystemConfig != nullptr ? VexaSystemConfig->UIMainTitle() : std::string())));
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
    if (!options_.PopupFixedSize)
        flags |= Qt::WindowMaximizeButtonHint;
    if (options_.PopupStayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    // setWindowFlags hides a window that is shown, so it is called only for a real change; each
    // path below shows the window again.
    if (Popup.windowFlags() != flags)
        Popup.setWindowFlags(flags);
    if (options_.PopupMaximized && !options_.SlideInPopup && !options_.PopupFixedSize) {
        Popup.showMaximized();
        return;
    }
    // A shared pop-up may still be maximised or minimised from its last use, which would defeat
    // the size set below.
    Popup.setWindowState(Qt::WindowNoState);
    const QSize size(PopupWidth > 0 ? PopupWidth : DefaultPopupWidth,
                     PopupHeight > 0 ? PopupHeight : DefaultPopupHeight);
    if (options_.PopupFixedSize)
        Popup.setFixedSize(size);
    else
        Popup.resize(size);
    // FixPosition reads the size, so it follows the sizing above; the attribute has to be set
    // before show to keep the focus where it is. Timer1 starts last and does the sliding.
    if (options_.SlideInPopup) {
        Popup.FixPosition();
        Popup.setAttribute(Qt::WA_ShowWithoutActivating);
        Popup.show();
        Popup.Timer1->start();
        return;
    }
    // With both 0 the place is left to showEvent. On a primary screen 1920 wide, PopupLeft = -10
    // and a width of 630 give x = 1280, so the right edge lies 10 pixels from the screen's;
    // PopupTop = 0 beside it keeps the current y.
    if (PopupLeft != 0 || PopupTop != 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen != nullptr ? screen->geometry() : QRect();
        const QPoint local = Popup.pos() - area.topLeft();
        Popup.PlaceAt(area.topLeft() +
                      QPoint(PopupEdge(PopupLeft, area.width(), size.width(), local.x()),
                             PopupEdge(PopupTop, area.height(), size.height(), local.y())));
    }
    Popup.show();
}

} // namespace vexa

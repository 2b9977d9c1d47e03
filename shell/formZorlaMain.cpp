/*
 * Adds two web panels and a presence button to the left side of the base main window. A full
 * refresh builds the login form data once and hands it to both panels, which take their height
 * from the loaded page and show or hide with its title. A one-second timer asks the presence
 * callback for the status, and the button's text and the menu's entries follow from it; a choice
 * in the menu goes out through the other callback. The overrides call the base class first, except
 * logout, which stops the timer beforehand.
 */
#include "shell/formZorlaMain.h"

#include "core/browser/frameBrowser.h"
#include "core/database/dmUser.h"
#include "core/domain/unitVexaUser.h"
#include "core/globals/unitVexaSystem.h"
#include "platform/qtui/QtText.h"
#include "platform/webview/WebView.h"
#include "shell/unitShellOpen.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vexa {

namespace {

// The text is escaped as UTF-8, so a name such as "a&b" becomes "a%26b" and cannot split the form
// field it is put into.
QByteArray Encoded(const std::string& Text) {
    return QUrl::toPercentEncoding(qtui::QText(Text));
}

} // namespace

std::string PresenceCaption(const std::string& Name, const std::string& Status) {
    if (Status == "offline")
        return Name;
    // Four of the five states are searched, since "offline" has returned already. "away" at index
    // 1 gives the name with [离开]; a status outside the table, the empty one included, falls
    // through to [联机].
    for (int i = 0; i < 4; ++i)
        if (Status == USER_STATUS_SHOW[i])
            return Name + " [" + USER_STATUS_NAME[i] + "]";
    return Name + " [联机]";
}

QByteArray PanelPostData(const std::string& LoginName, const std::string& StoredPassword,
                         const std::string& RegionID) {
    return "loginName=" + Encoded(LoginName) + "&loginPassword=" + Encoded(StoredPassword) +
           "&regionId=" + Encoded(RegionID);
}

TZorlaMainForm::TZorlaMainForm(QWidget* Owner) : TVexaMainForm(Owner) {
    pnlAdcolumn = new QWidget(pnlLeft);
    pnlAdcolumn->setObjectName(QStringLiteral("pnlAdcolumn"));
    pnlAdcolumn->setLayout(new QVBoxLayout);
    pnlAdcolumn->layout()->setContentsMargins(0, 0, 0, 0);
    pnlAdcolumn->setVisible(false);
    pnlSearch = new QWidget(pnlLeft);
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    pnlSearch->setLayout(new QVBoxLayout);
    pnlSearch->layout()->setContentsMargins(0, 0, 0, 0);
    pnlSearch->setVisible(false);
    AddLeftPanelWidget(pnlAdcolumn);
    AddLeftPanelWidget(pnlSearch);

    popState = new QMenu(this);
    const std::pair<const char*, int> entries[] = {
        {"联机", 0}, {"忙碌", 4}, {"离开", 2}, {"隐身", -1}};
    for (const auto& [caption, tag] : entries) {
        QAction* entry = popState->addAction(QString::fromUtf8(caption));
        entry->setData(tag);
        connect(entry, &QAction::triggered, this, [this, tag = tag] { SelectPresence(tag); });
    }
    // The flag is read at each opening, so the entries stay hidden until ShowPresence has seen a
    // status other than "offline".
    connect(popState, &QMenu::aboutToShow, this, [this] {
        for (QAction* entry : popState->actions())
            entry->setVisible(online_);
    });
    connect(btnNickName, &QToolButton::clicked, this, [this] {
        popState->popup(btnNickName->mapToGlobal(QPoint(0, btnNickName->height())));
    });
    StsTimer = new QTimer(this);
    StsTimer->setInterval(1000);
    connect(StsTimer, &QTimer::timeout, this, &TZorlaMainForm::StsTimerTimer);
    online_ = false;
    // isVisibleTo disregards that the window itself is not shown yet, so the timer starts unless
    // the button has been hidden within it.
    if (btnNickName->isVisibleTo(this))
        StsTimer->start();
}

TZorlaMainForm::~TZorlaMainForm() {
    // As a child object the timer is deleted only by the QObject destructor, after OnGetPresence
    // is gone, so it must be silent by then.
    StsTimer->stop();
}

QByteArray TZorlaMainForm::GeneratePostData() const {
    const TVexaUserProfile* profile = VexaUserHelper->GetCurrentUserProfile();
    return PanelPostData(profile != nullptr ? profile->userName : std::string(),
                         profile != nullptr ? profile->password : std::string(),
                         VexaSystemConfig->RegionID());
}

void TZorlaMainForm::RefreshForm(const std::vector<int>* ChangedPositions) {
    TVexaMainForm::RefreshForm(ChangedPositions);
    const TVexaUserProfile* profile = VexaUserHelper->GetCurrentUserProfile();
    SetFilter(13, profile == nullptr || profile->userType != "4");
    // A partial refresh leaves both pages as they are; only a null ChangedPositions loads them
    // again.
    if (ChangedPositions != nullptr)
        return;
    const QByteArray post = GeneratePostData();
    FillPanel(pnlSearch, wbSearch, "COMMON_SEARCH", post);
    FillPanel(pnlAdcolumn, wbAdcolumn, "COMMON_ADCOLUMN", post);
    MoveSearchToBottom();
}

// View is a reference to the member pointer, so the view made here is kept and reused by later
// refreshes. A missing, disabled or inactive module only hides the panel; its view stays for the
// next time.
void TZorlaMainForm::FillPanel(QWidget* Panel, web::TWebView*& View, const char* ModuleName,
                               const QByteArray& PostData) {
    const TVexaModule* module = VexaModuleHelper->GetModuleByName(ModuleName);
    if (module == nullptr || !module->Enabled() || !module->Active()) {
        Panel->setVisible(false);
        return;
    }
    if (View == nullptr) {
        // Made only when a panel has a page to show: the browser library loads with the first
        // view, so a client without web panels never starts it.
        View = web::CreateWebView(Panel).release();
        // The layout makes Panel the parent of the view, and Panel deletes it from then on; that
        // is why release() is right above.
        Panel->layout()->addWidget(View);
        web::TWebView* view = View;
        const std::string name = ModuleName;
        connect(view, &web::TWebView::LoadFinished, this, [this, Panel, view](bool) {
            view->RunJavaScript(QStringLiteral("document.body ? (document.body.scroll = 'no', "
                                               "document.body.scrollHeight) : -1"),
                                web::TScriptWorld::Page, [this, Panel](const QVariant& height) {
                                    // The script gives -1 for a page without a body, which leaves
                                    // the height alone. A body of 120 pixels makes the panel 122
                                    // high.
                                    if (height.toInt() >= 0)
                                        Panel->setFixedHeight(height.toInt() + 2);
                                    MoveSearchToBottom();
                                });
        });
        connect(view, &web::TWebView::TitleChanged, this,
                [this, Panel, name](const QString& title) {
                    // The module is looked up again by name because this runs long after FillPanel
                    // has returned, when its module pointer may be out of date.
                    const TVexaModule* owner = VexaModuleHelper->GetModuleByName(name);
                    if (owner == nullptr || !owner->Enabled() || !owner->Active())
                        return;
                    Panel->setVisible(title == qtui::QText(owner->DisplayName()));
                    MoveSearchToBottom();
                });
    }
    // With no height the panel takes no room until the load has finished and the page has been
    // measured.
    Panel->setFixedHeight(0);
    Panel->setVisible(true);
    const QUrl page(qtui::QText(module->URL));
    // The login data goes out only when this check accepts the module's address against the
    // security service's address. Otherwise the same page is requested without body or headers.
    if (MayPostCredentials(module->URL, VexaSystemConfig->VexaServiceURLSecurity()))
        View->Navigate(page, PostData, {{"Content-type", "application/x-www-form-urlencoded"}});
    else
        View->Navigate(page, std::nullopt, {});
}

void TZorlaMainForm::MoveSearchToBottom() {
    auto* layout = static_cast<QVBoxLayout*>(pnlLeft->layout());
    // The panel is taken out before the bottom bar's index is asked for; an index from before the
    // removal would be one too high if the panel stood above the bar.
    layout->removeWidget(pnlSearch);
    layout->insertWidget(layout->indexOf(pnlBottomBar), pnlSearch);
}

void TZorlaMainForm::ShowMainForm() {
    TVexaMainForm::ShowMainForm();
    if (const TVexaUserProfile* profile = VexaUserHelper->GetCurrentUserProfile())
        btnNickName->setText(qtui::QText(profile->name));
    UpdateNickNameWidth();
}

void TZorlaMainForm::DoOnHideMainCategory(bool Hide) {
    TVexaMainForm::DoOnHideMainCategory(Hide);
    for (QWidget* panel : {pnlAdcolumn, pnlSearch}) {
        if (Hide) {
            // The state is recorded anew at each hide, so hide and show calls are expected in
            // turn. A panel without a record reads as 0 and is left alone on show.
            panel->setProperty("vexaWasVisible", panel->isVisibleTo(pnlLeft) ? 1 : 0);
            panel->setVisible(false);
        } else if (panel->property("vexaWasVisible").toInt() == 1) {
            panel->setVisible(true);
        }
    }
}

void TZorlaMainForm::ShowPresence(const std::string& Status) {
    online_ = Status != "offline";
    const TVexaUserProfile* profile = VexaUserHelper->GetCurrentUserProfile();
    const QString caption =
        qtui::QText(PresenceCaption(profile != nullptr ? profile->name : "", Status));
    if (btnNickName->text() != caption)
        btnNickName->setText(caption);
    UpdateNickNameWidth();
}

void TZorlaMainForm::UpdateNickNameWidth() {
    const int wanted =
        QFontMetrics(btnNickName->font()).horizontalAdvance(btnNickName->text()) + 25;
    // The button only grows, so it does not jump when a shorter state follows. A text of 80 pixels
    // asks for 105.
    if (btnNickName->width() < wanted)
        btnNickName->setMinimumWidth(wanted);
}

void TZorlaMainForm::SelectPresence(int Tag) {
    // A negative tag changes the button's text alone; OnSetPresence is not called.
    if (Tag < 0) {
        const TVexaUserProfile* profile = VexaUserHelper->GetCurrentUserProfile();
        btnNickName->setText(qtui::QText((profile != nullptr ? profile->name : "") + " [隐身]"));
        UpdateNickNameWidth();
        return;
    }
    static const std::pair<const char*, const char*> ByTag[] = {
        {"", "联机"}, {"chat", ""}, {"away", "离开"}, {"xa", "离开"}, {"dnd", "忙碌"}};
    // The tag indexes the five rows directly, hence the upper bound: 4 sends "dnd" with 忙碌, 2
    // sends "away" with 离开.
    if (OnSetPresence && Tag < 5)
        OnSetPresence(ByTag[Tag].first, ByTag[Tag].second, true);
}

void TZorlaMainForm::StsTimerTimer() {
    if (OnGetPresence)
        ShowPresence(OnGetPresence());
}

bool TZorlaMainForm::RelayCopyData(const std::string& Text) {
    if (Text.empty())
        return false;
    for (int i = 0; i < pageCategory->count(); ++i)
        for (QWidget* control : pageCategory->widget(i)->findChildren<QWidget*>())
            if (QString::fromLatin1(control->metaObject()->className())
                    .endsWith(QLatin1String("TfrmRosterWindow"))) {
                // postEvent takes ownership of the event and delivers it later from the event
                // loop. True therefore means that the text was queued, and only for the first
                // window found.
                QApplication::postEvent(control, new TRosterTextEvent({qtui::QText(Text)}));
                return true;
            }
    return false;
}

void TZorlaMainForm::actLogoutExecute() {
    StsTimer->stop();
    TVexaMainForm::actLogoutExecute();
}

} // namespace vexa

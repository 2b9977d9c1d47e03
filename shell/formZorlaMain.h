// The main window of the editions in use: the main window with two small web panels under the
// category pages (filled from the modules "COMMON_SEARCH" and "COMMON_ADCOLUMN"), a presence
// button with the user's name and online state, and the relay of texts to a roster window
// hosted in a category page.
#pragma once

#include "shell/formMain.h"

#include <QByteArray>
#include <QEvent>
#include <QStringList>

#include <functional>
#include <string>

class QMenu;

namespace vexa {

namespace web {
class TWebView;
}

// The message that carries relayed texts to the roster window (WM_APP + 1000).
inline constexpr int WM_ROSTER_TEXT = 33768;
// The event a roster window receives; it owns the texts.
class TRosterTextEvent : public QEvent {
public:
    explicit TRosterTextEvent(QStringList Texts)
        : QEvent(static_cast<QEvent::Type>(QEvent::User + WM_ROSTER_TEXT)),
          Lines(std::move(Texts)) {}
    QStringList Lines;
};

// The presence states and their names.
inline constexpr const char* USER_STATUS_SHOW[] = {"chat", "away", "xa", "dnd", "offline"};
inline constexpr const char* USER_STATUS_NAME[] = {"联机", "离开", "隐身", "忙碌", "联机"};
// The nickname button's text for a presence status.
std::string PresenceCaption(const std::string& Name, const std::string& Status);

// "loginName=..&loginPassword=..&regionId=.." with each value URL-encoded.
QByteArray PanelPostData(const std::string& LoginName, const std::string& StoredPassword,
                         const std::string& RegionID);

using TOnSetPresence =
    std::function<void(const std::string& Status, const std::string& Display, bool Flag)>;
using TOnGetPresence = std::function<std::string()>;
using TOnSetInvisiablePresence = std::function<void()>;

class TZorlaMainForm : public TVexaMainForm {
    Q_OBJECT
public:
    explicit TZorlaMainForm(QWidget* Owner = nullptr);
    ~TZorlaMainForm() override;

    void RefreshForm(const std::vector<int>* ChangedPositions) override;
    void ShowMainForm() override;
    void DoOnHideMainCategory(bool Hide) override;

    QByteArray GeneratePostData() const;
    void ShowPresence(const std::string& Status);
    void UpdateNickNameWidth();
    // The presence menu's entries: the status and display text by the entry's tag.
    void SelectPresence(int Tag);
    // Relays a text to the roster window of the category pages; false when there is none (an
    // empty text is ignored).
    bool RelayCopyData(const std::string& Text);
    void actLogoutExecute() override;
    bool Online() const { return online_; }

    TOnSetPresence OnSetPresence;
    TOnGetPresence OnGetPresence;

    QWidget* pnlAdcolumn;
    QWidget* pnlSearch;
    web::TWebView* wbAdcolumn = nullptr;
    web::TWebView* wbSearch = nullptr;
    QMenu* popState;
    QTimer* StsTimer;

private:
    void FillPanel(QWidget* Panel, web::TWebView*& View, const char* ModuleName,
                   const QByteArray& PostData);
    void MoveSearchToBottom();
    void StsTimerTimer();

    bool online_ = false;
};

} // namespace vexa

// The module page that shows a web page: it loads the module's address (with form fields
// posted when there are any), shows a loading notice until the page is there, lets the page
// close itself and ask the main window to open a module, and opens the page's new windows in
// pop-up windows that the module's extended properties shape.
#pragma once

#include "core/browser/unitMessageEventHandler.h"
#include "core/windows/frameCustom.h"
#include "platform/webview/WebView.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QLabel;
class QProgressBar;

namespace vexa {

class TPopupBrowserForm;

// The option bits of a browser module (its extended property 1), bit 0 first.
struct TBrowserOptions {
    bool PopupMaximized = false;      // pop-ups open maximised (unless fixed size or slide-in)
    bool PopupFixedSize = false;      // pop-ups keep their size, with only the minimise button
    bool RefreshOnChildClose = false; // a closing pop-up reloads this page or runs a script
    bool SinglePopup = false;         // all new windows share one pop-up
    bool AskBeforeReplace = false;    // with SinglePopup: ask before replacing a shown pop-up
    bool BlockNewWindow = false;      // new windows are refused
    bool BrowserNewWindow = false;    // new windows open as plain browser windows
    bool PopupStayOnTop = false;      // pop-ups stay on top
    bool SlideInPopup = false;        // pop-ups slide in beside the task bar

    static TBrowserOptions FromBits(int Bits);
    bool operator==(const TBrowserOptions&) const = default;
};

// The bytes of a text in the form encoding of HTTP form posts: letters, digits and
// "*@._-$!'()" stay, a blank becomes "+", every other byte "%" and two upper-case hex digits.
std::string HttpFormEncode(std::string_view Bytes);

// Whether a page may receive the user's login (name and stored password): only over https and
// only on the host of the configured security service (ServiceURL), letter case ignored.
bool MayPostCredentials(const std::string& PageURL, const std::string& ServiceURL);

// Whether a page may ask the main window to open the module of that name: only a loaded module,
// and never one that starts a program or a plug-in. False with the reason otherwise.
bool PageMayOpenModule(const std::string& Name, std::string& Reason);

// What the page's elements "VexaModuleName", "OpenModuleName" and "VexaWindowTitle" hold.
struct TPageElements {
    std::string ModuleName; // VexaModuleName, or OpenModuleName when that is empty
    std::string WindowTitle;
};

class TVexaBrowserFrame : public TVexaCustomFrame {
    Q_OBJECT
public:
    explicit TVexaBrowserFrame(QWidget* Owner = nullptr);
    ~TVexaBrowserFrame() override;

    // A different address (compared exactly) is stored and, while the frame is active, loaded.
    void SetURL(const std::string& URL);
    const std::string& URL() const { return url_; }
    // Form fields sent with every load of DoRefresh until cleared; the frame keeps copies.
    void AddPostParameter(const std::string& Name, const std::string& Value);
    void ClearParameters();
    const std::vector<std::pair<std::string, std::string>>& PostParameters() const {
        return postParameters_;
    }
    // The POST body of the fields: name "=" encoded value, joined by "&", in GBK (names are
    // not encoded); nullopt without fields. A name or value that GBK cannot hold raises
    // TVexaException naming the field.
    std::optional<std::string> GeneratePostData() const;
    // Reads the value of the current page's element with that id; Done receives it later
    // ("" when there is none or the read fails), unless the frame is gone by then.
    void GetElementValueById(const std::string& Id, std::function<void(const std::string&)> Done);

    void BrowserHome() { DoHome(); }
    void BrowserBack() { DoBack(); }
    void BrowserForward() { DoForward(); }
    void BrowserReload() { DoReload(); }
    void BrowserStop() { DoStop(); }
    // Loads URL again, without fields and without extra header.
    virtual void DoHome();
    virtual void DoBack();
    virtual void DoForward();
    virtual void DoReload();
    virtual void DoStop();

    // Clears Loaded, shows the loading notice (unless UI.MULTIPLEMODULETAB) and loads URL
    // with the form fields (a POST when there are any). An empty URL loads nothing.
    void DoRefresh() override;
    // After the base: an active frame receives the messages of its browser window; an
    // inactive one stops loading and gives up the keyboard focus of the main window.
    void SetActive(bool Value) override;
    // After the base: reads the options and pop-up settings from the module's extended
    // properties 1 to 7 (defaults for missing or non-numeric values).
    void SetModule(TVexaModule* Module) override;
    // The browser window's messages: a page that closes itself (WM_CLOSE) deactivates the
    // frame and asks the host to close the page of the frame's module (its position, -1
    // without module).
    void AppMessage(TMessage& Msg, bool& Handled);
    // A pop-up of this frame closed: with RefreshOnChildClose, while active, reloads the page
    // or runs ChildCloseScript in it (reloading when the script fails).
    void DonOnChildWindowClose(QObject* Sender);

    // The page finished loading (also when it failed) since the last load started.
    bool Loaded() const { return loaded_; }
    // Sets whether the pop-ups this frame opens open maximised.
    void SetPopupMaximized(bool Value) { options_.PopupMaximized = Value; }
    const TBrowserOptions& Options() const { return options_; }
    // Shows the loading notice without the animation, as a pop-up page does until it loads.
    void ShowTitleWithoutLoader();
    void HideTitle();

    int PopupWidth = 630;
    int PopupHeight = 530;
    int PopupLeft = 0; // > 0: left edge; < 0: right edge's distance from the screen's; 0: unset
    int PopupTop = 0;  // the same for the top, from the bottom
    std::string PopupTitle;
    std::string ChildCloseScript;
    QPointer<TPopupBrowserForm> PopupForm; // the shared pop-up of SinglePopup

    QWidget* pnlTitle;
    QLabel* lblWebTitle;
    QProgressBar* gifLoader;
    web::TWebView* wbMain;

private:
    void DocumentComplete();
    web::TNewWindowChoice NewWindowChoice() const;
    void NewWindowPending(std::unique_ptr<web::TWebPendingPage> Page);
    void OpenNewWindow(std::unique_ptr<web::TWebPendingPage> Page, const TPageElements& Elements);
    TPopupBrowserForm* ChoosePopup();
    void ShowPopup(TPopupBrowserForm& Popup, const std::string& Title);
    void Navigate(const std::optional<std::string>& PostData);

    std::string url_;
    std::vector<std::pair<std::string, std::string>> postParameters_;
    TBrowserOptions options_;
    bool loaded_ = false;
    int nextPending_ = 0;
    std::map<int, std::unique_ptr<web::TWebPendingPage>> pending_;
    std::vector<QPointer<TPopupBrowserForm>> popups_; // the pop-ups this frame owns
};

} // namespace vexa

// The shared window routines: the four message boxes with their fixed captions, the one
// replaceable presenter that shows them (tests put their own in its place), the paging
// buttons, and the guard that turns an exception of a window's handler into an error box.
// Free of Qt headers, so that units without windows can show messages too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QWidget;

namespace vexa {

// Button sets, icons and default buttons of a message box (combined in one 16-bit value).
inline constexpr std::uint16_t MB_OK = 0x0000;
inline constexpr std::uint16_t MB_OKCANCEL = 0x0001;
inline constexpr std::uint16_t MB_ABORTRETRYIGNORE = 0x0002;
inline constexpr std::uint16_t MB_YESNOCANCEL = 0x0003;
inline constexpr std::uint16_t MB_YESNO = 0x0004;
inline constexpr std::uint16_t MB_RETRYCANCEL = 0x0005;
inline constexpr std::uint16_t MB_ICONERROR = 0x0010;
inline constexpr std::uint16_t MB_ICONQUESTION = 0x0020;
inline constexpr std::uint16_t MB_ICONWARNING = 0x0030;
inline constexpr std::uint16_t MB_ICONINFORMATION = 0x0040;
inline constexpr std::uint16_t MB_DEFBUTTON1 = 0x0000;
inline constexpr std::uint16_t MB_DEFBUTTON2 = 0x0100;
inline constexpr std::uint16_t MB_DEFBUTTON3 = 0x0200;
inline constexpr std::uint16_t MB_TYPEMASK = 0x000F;
inline constexpr std::uint16_t MB_ICONMASK = 0x00F0;
inline constexpr std::uint16_t MB_DEFMASK = 0x0F00;

// The results a modal window ends with.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

// The button a message box returns.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The fixed captions.
inline constexpr const char* ErrorCaption = "错误信息";
inline constexpr const char* WarningCaption = "警告信息";
inline constexpr const char* InfoCaption = "提示信息";
inline constexpr const char* QuestionCaption = "询问信息";

// One message box to show: caption, text (always shown as plain text), flags, and the window
// that owns it (nullptr: the application's window).
struct TMessageBoxRequest {
    std::string Caption;
    std::string Text;
    std::uint16_t Flags = MB_OK;
    QWidget* Owner = nullptr;
};

// The results of the buttons a box with these flags shows, in order (an unknown button set
// shows OK).
std::vector<int> MessageBoxButtons(std::uint16_t Flags);
// The result of the box's default button.
int MessageBoxDefaultButton(std::uint16_t Flags);

// Shows message boxes and returns the button pressed.
class TMessageBoxPresenter {
public:
    virtual ~TMessageBoxPresenter();
    virtual int Show(const TMessageBoxRequest& Request) = 0;
};

// The presenter in use: the one installed, else the platform's modal, always-on-top box.
TMessageBoxPresenter& MessageBoxPresenter();
// Installs Presenter (not owned; nullptr: the platform's) and returns the one it replaces.
TMessageBoxPresenter* SetMessageBoxPresenter(TMessageBoxPresenter* Presenter);

// "错误信息", error icon, OK.
int ShowError(const std::string& Text, QWidget* Owner = nullptr);
// "警告信息", warning icon, OK.
int ShowWarning(const std::string& Text, QWidget* Owner = nullptr);
// "提示信息", information icon, OK.
int ShowInfo(const std::string& Text, QWidget* Owner = nullptr);
// "询问信息", the caller's buttons (and default button) with the information icon.
int ShowQuestion(const std::string& Text, std::uint16_t Buttons, QWidget* Owner = nullptr);

// A dialog that the window manager minimises comes back at once: a dialog offers closing only,
// and a window manager that draws a minimise button on every window (openbox) took the modal
// dialog with its client out of sight where no task bar brings them back.
void RefuseMinimising(QWidget& Dialog);

// Runs a window's handler; an exception it raises is shown in an error box (unless it was
// shown already) instead of crossing the event loop.
void RunUIHandler(const std::function<void()>& Handler, QWidget* Owner = nullptr);

// Which of the five paging actions are enabled for a page count and current page (texts).
struct TPageBtnStates {
    bool First = false;
    bool Previous = false;
    bool Next = false;
    bool Last = false;
    bool Jump = false;
    bool operator==(const TPageBtnStates&) const = default;
};
TPageBtnStates PageBtnStates(const std::string& PageCount, const std::string& CurrentPage);
// Sets the Enabled state of the five actions (any may be nullptr) by PageBtnStates.
void SetPageBtnState(const std::string& PageCount, const std::string& CurrentPage, QAction* First,
                     QAction* Previous, QAction* Next, QAction* Last, QAction* Jump);

} // namespace vexa

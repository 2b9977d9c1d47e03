// Desktop tests: the staged client run as a separate process on a virtual X display (Xvfb with
// a small window manager, a system tray on request), driven by real key and mouse events
// (XTest), with waits for windows by title or class, screenshots into
// build/screens/desktop/ and a private installation whose files the test reads afterwards.
#pragma once

#include <QImage>
#include <QRect>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct _XDisplay;

namespace vexa::testsupport {

using namespace std::chrono_literals;

// How long a wait for the client lasts at most; generous for a machine under a build's load.
inline constexpr std::chrono::milliseconds DesktopTimeout = 60s;

// One top-level window that the window manager manages.
struct TDesktopWindow {
    unsigned long Id = 0;
    std::string Title;
    // WM_CLASS: instance and class name.
    std::string Instance;
    std::string Class;
    pid_t Pid = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    bool Viewable = false;
};

// A window inside another program's window (not managed by the window manager), with where it
// lies on the screen and the size of the window that holds it.
struct TChildWindow {
    unsigned long Id = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    // Its position inside its parent.
    int ParentX = 0, ParentY = 0;
    int ParentWidth = 0, ParentHeight = 0;
    bool Viewable = false;
};

class TVirtualDisplay {
public:
    struct TOptions {
        int Width = 1280;
        int Height = 800;
        // A system tray (XEmbed) beside the window manager.
        bool Tray = false;
    };

    explicit TVirtualDisplay(TOptions Options);
    TVirtualDisplay() : TVirtualDisplay(TOptions{}) {}
    ~TVirtualDisplay();
    TVirtualDisplay(const TVirtualDisplay&) = delete;
    TVirtualDisplay& operator=(const TVirtualDisplay&) = delete;

    // False when the display could not start; Problem() then says why (tests skip with it).
    bool Started() const { return display_ != nullptr; }
    const std::string& Problem() const { return problem_; }
    // ":N", the value of DISPLAY for programs on this display.
    const std::string& Name() const { return name_; }
    int Width() const { return options_.Width; }
    // The display's own processes: the X server, the window manager (and the tray).
    std::vector<pid_t> Processes() const;
    int Height() const { return options_.Height; }
    bool HasTray() const;

    // ---- windows ----
    // How often the waits for windows (shown, hidden, active, a pop-up) look; 10 ms unless set.
    void SetWindowPoll(std::chrono::milliseconds Interval) { windowPoll_ = Interval; }
    // The managed top-level windows, in the window manager's order.
    std::vector<TDesktopWindow> Windows();
    // The first viewable window that Match accepts, once there is one; nullopt after Timeout.
    std::optional<TDesktopWindow>
    WaitForWindow(const std::function<bool(const TDesktopWindow&)>& Match,
                  std::chrono::milliseconds Timeout = DesktopTimeout);
    // A viewable window whose title contains Text (of process Pid when not 0).
    std::optional<TDesktopWindow> WaitForTitle(const std::string& Text, pid_t Pid = 0,
                                               std::chrono::milliseconds Timeout = DesktopTimeout);
    // True once the window is no longer viewable (hidden, closed or its process gone).
    bool WaitUntilHidden(unsigned long Window, std::chrono::milliseconds Timeout = DesktopTimeout);
    // True once a pop-up (a menu: a viewable window the window manager does not manage) shows.
    bool WaitForPopup(std::chrono::milliseconds Timeout = DesktopTimeout);
    // Whether a viewable window of that title part (and process) exists now.
    bool HasWindow(const std::string& Title, pid_t Pid = 0);
    // The window's current state (not viewable when it is gone).
    TDesktopWindow Refresh(unsigned long Window);
    // The widths of the icon pictures the window offers the desktop (_NET_WM_ICON), in order.
    std::vector<int> IconWidths(unsigned long Window);
    // What the window manager lets the user do with the window: the atom names of its
    // _NET_WM_ALLOWED_ACTIONS ("_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_RESIZE", ...).
    std::vector<std::string> AllowedActions(unsigned long Window);
    // A window anywhere in the window tree named Name (WM_NAME) once Ready accepts it;
    // nullopt after Timeout.
    std::optional<TChildWindow> WaitForChild(const std::string& Name,
                                             const std::function<bool(const TChildWindow&)>& Ready,
                                             std::chrono::milliseconds Timeout = DesktopTimeout);

    // ---- input (XTest) ----
    // Makes the window the active one through the window manager and waits until it is.
    bool Activate(unsigned long Window);
    // A key with modifiers, X key names joined by "+": "Escape", "alt+y", "ctrl+shift+Tab".
    void Key(const std::string& Combination);
    // Types ASCII text on the keyboard.
    void Type(const std::string& Text);
    // Puts Text on the clipboard as another program does: this process owns the selection and
    // answers the requests for it until the next text or the end of the display. False when
    // the selection could not be taken.
    bool SetClipboard(const std::string& Text);
    // Pastes Text into the focused box (the clipboard, then Ctrl+V): how a test enters text that
    // the keyboard map has no keys for, Chinese above all.
    bool Paste(const std::string& Text);
    // Moves the pointer to (X, Y) of the screen and clicks Button there.
    void Click(int X, int Y, int Button = 1);
    // The same with two clicks in quick succession.
    void DoubleClick(int X, int Y);
    // Presses the left button at (FromX, FromY), moves the pointer to (ToX, ToY) in steps and
    // lets go there.
    void Drag(int FromX, int FromY, int ToX, int ToY);
    // Asks the window manager to close the window, as its close box does.
    void CloseWindow(unsigned long Window);
    // Asks the window manager to minimise the window, as its title bar's button does.
    void Minimize(unsigned long Window);

    // ---- pictures ----
    // Writes the whole screen to <screens>/<Folder>/<Name>.png once it stopped changing (the
    // screens folder itself when Folder is empty); returns the path.
    std::string Screenshot(const std::string& Name, const std::string& Folder = "desktop");
    // The same for the screen rectangle Area only.
    std::string Screenshot(const std::string& Name, const std::string& Folder, const QRect& Area);
    // The screen as it is now.
    QImage Grab();
    // The screen's rectangle Area as it is now (the part inside the screen).
    QImage Grab(const QRect& Area);

private:
    bool StartServer();
    bool StartWindowManager();
    bool StartTray();
    pid_t Spawn(const std::vector<std::string>& Arguments);
    unsigned long InternAtom(const char* Name);
    void Sync();

    class TClipboard;
    class TScreenReader;

    TOptions options_;
    std::chrono::milliseconds windowPoll_ = 10ms;
    std::unique_ptr<TClipboard> clipboard_;
    std::unique_ptr<TScreenReader> screen_;
    std::string problem_;
    std::string name_;
    std::filesystem::path home_;
    pid_t server_ = -1;
    std::vector<pid_t> helpers_;
    ::_XDisplay* display_ = nullptr;
};

// A private installation copied from the staged tree (build/root): bin/ hard-linked (so that
// the client computes this root as its own), data/, init/, template/ and images/ copied. The
// client runs here with its own home, config and runtime folders.
class TStagedClient {
public:
    explicit TStagedClient(const std::string& Name);
    ~TStagedClient();
    TStagedClient(const TStagedClient&) = delete;
    TStagedClient& operator=(const TStagedClient&) = delete;

    // The root folder, ending without "/".
    const std::filesystem::path& Root() const { return root_; }
    // The private home folder (where file dialogs open).
    std::filesystem::path Home() const {
        return root_.parent_path() / (root_.filename().string() + "-home");
    }

    // Starts bin/Vexa on Display; returns its process id.
    pid_t Start(const TVirtualDisplay& Display);
    pid_t Pid() const { return pid_; }
    // Starts the client once more beside the running one and waits for that start to end;
    // its exit status (nullopt when it still runs after Timeout) and what it printed.
    std::optional<int> RunSecondStart(const TVirtualDisplay& Display, std::string& Output,
                                      std::chrono::milliseconds Timeout = DesktopTimeout);
    // The exit status once the first client process ended (its own exit code, 128 + signal
    // when a signal ended it); nullopt when it still runs after Timeout.
    std::optional<int> WaitForExit(std::chrono::milliseconds Timeout = DesktopTimeout);
    bool Running() const;
    void Signal(int Number) const;
    // What the client printed (stdout and stderr).
    std::string Output() const;
    // The client processes of this installation that run now (a restarted one among them).
    std::vector<pid_t> RunningClients() const;
    // One value of the installation's database: the first column of the first row ("" none).
    std::string Query(const std::string& Sql) const;
    // Runs statements on the installation's database (as its administrator would, before the
    // client starts); false with the database's message in Error when one fails.
    bool Execute(const std::string& Sql, std::string* Error = nullptr) const;

private:
    pid_t Spawn(const TVirtualDisplay& Display, const std::string& OutputFile);

    std::filesystem::path root_;
    std::filesystem::path runtime_;
    pid_t pid_ = -1;
    mutable std::optional<int> status_;
};

// Starts a program on Display (its output discarded); -1 when it cannot start.
pid_t StartOnDisplay(const TVirtualDisplay& Display, const std::vector<std::string>& Arguments);

// The staged tree of the build (VEXA_STAGE_DIR); empty when unknown.
std::filesystem::path StagedRoot();

} // namespace vexa::testsupport

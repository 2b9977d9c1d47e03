/*
 * Runs a desktop of its own for tests: a virtual X server, a window manager and, on request, a
 * tray, plus a staged copy of the client to start on it. TVirtualDisplay launches these programs
 * through SpawnProgram, then drives them over one X connection with fake input, window manager
 * messages and screen pictures. X programs answer in their own time, so most questions are asked
 * through WaitUntil, which repeats a check until it holds or time runs out. TStagedClient gives
 * the client private folders, follows its process and reads its database. Both classes end their
 * processes and remove their folders when destroyed.
 */
#include "testsupport/DesktopSession.h"

#include <QDir>
#include <QImage>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vexa::testsupport {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

namespace {

// The pace of waits that name no interval of their own. Waits that list windows use windowPoll_
// instead.
constexpr auto PollInterval = 10ms;

// Windows may vanish between listing and reading them: their errors are expected.
int IgnoreXErrors(Display*, XErrorEvent*) {
    // Xlib's default handler would end the test process. After this one returns, the failed call
    // reports through its own result, which is why the callers here check those results.
    return 0;
}

// Waits until Ready holds, checking every Interval; false after Timeout.
bool WaitUntil(const std::function<bool()>& Ready, std::chrono::milliseconds Timeout,
               std::chrono::milliseconds Interval = PollInterval) {
    const auto end = TClock::now() + Timeout;
    while (true) {
        // Checked before the deadline, so Ready runs at least once even with a Timeout of zero,
        // and once more after the last sleep. A slow Ready can make the wait longer than Timeout.
        if (Ready())
            return true;
        if (TClock::now() >= end)
            return false;
        std::this_thread::sleep_for(Interval);
    }
}

// The environment of this process without the names in Drop, with Add appended.
std::vector<std::string> Environment(const std::vector<std::string>& Drop,
                                     const std::vector<std::string>& Add) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        // Whole names are compared, so dropping DISPLAY leaves a variable such as DISPLAY_X alone.
        const bool dropped = std::any_of(Drop.begin(), Drop.end(),
                                         [&](const std::string& d) { return d == name; }) ||
                             std::any_of(Add.begin(), Add.end(), [&](const std::string& a) {
                                 // A variable that Add sets is removed from the inherited ones
                                 // first. Otherwise the name would stand in the list twice, and
                                 // getenv usually finds the earlier, inherited entry.
                                 return a.substr(0, a.find('=')) == name;
                             });
        if (!dropped)
            result.push_back(text);
    }
    result.insert(result.end(), Add.begin(), Add.end());
    return result;
}

// The result points into Texts, so the strings must stay alive and unchanged while it is used. The
// closing null pointer is how posix_spawn finds the end of the list.
std::vector<char*> CStrings(std::vector<std::string>& Texts) {
    std::vector<char*> result;
    for (std::string& text : Texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Starts a program (found on PATH) with Environment, its output into OutputFile (or
// /dev/null), in WorkingDir when not empty; -1 when it cannot start.
pid_t SpawnProgram(std::vector<std::string> Arguments, std::vector<std::string> Env,
                   const std::string& OutputFile, const std::string& WorkingDir = {},
                   int KeepFd = -1) {
    // The child carries out these actions in the order in which they are added, before the program
    // starts.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = OutputFile.empty() ? "/dev/null" : OutputFile;
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Opened for appending, so a second start with the same file keeps the first one's output.
    // Standard error then shares this descriptor, and the two streams cannot overwrite each other.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // The copy at descriptor 3 does not inherit close-on-exec. A caller can therefore mark its own
    // descriptors close-on-exec and still hand over exactly this one.
    if (KeepFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, KeepFd, 3);
    // Added after the output file is opened, so a relative OutputFile is resolved against this
    // process's folder and not against WorkingDir.
    if (!WorkingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, WorkingDir.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The programs get the default signal handling whatever this test process changed.
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // The mask of blocked signals is inherited across a program start. An empty one makes sure
    // that SIGTERM from EndProcess gets through.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Without these flags the two signal sets above would be ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // Arguments and Env were taken by value, so the pointers refer to this function's own copies,
    // which live until the spawn is done.
    std::vector<char*> argv = CStrings(Arguments);
    std::vector<char*> envp = CStrings(Env);
    pid_t pid = -1;
    // The error number is the return value; errno and pid are not the place to look for a failure.
    const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? pid : -1;
}

// Ends a helper process and collects it.
void EndProcess(pid_t Pid) {
    // kill reads 0 as the caller's process group and -1 as every process it may signal, so a
    // helper that never started must stop here.
    if (Pid <= 0)
        return;
    ::kill(Pid, SIGTERM);
    // waitpid gives 0 while the process still runs, its number once it is collected and -1 when
    // there is no such child; the last two both end the wait. After two seconds SIGKILL follows,
    // and the blocking waitpid then leaves no zombie behind.
    if (!WaitUntil([&] { return ::waitpid(Pid, nullptr, WNOHANG) != 0; }, 2s)) {
        ::kill(Pid, SIGKILL);
        ::waitpid(Pid, nullptr, 0);
    }
}

// Asked before a helper is started, so that problem_ can name the missing program at once instead
// of after a timeout. Without PATH the two usual folders are searched.
bool ProgramExists(const std::string& Name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (::access((folder + "/" + Name).c_str(), X_OK) == 0)
            return true;
    return false;
}

std::string WindowText(Display* X, Window W, Atom Property, Atom Type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    // The length is counted in units of four bytes: 4096 units are 16384 bytes, and longer text is
    // cut there.
    if (XGetWindowProperty(X, W, Property, 0, 4096, False, Type, &actual, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        // When the property has another type the server returns no content, and the text stays
        // empty. The buffer is freed in either case.
        if (actual == Type && format == 8)
            text.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return text;
}

std::vector<unsigned long> WindowNumbers(Display* X, Window W, Atom Property, Atom Type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    // Here one unit is one value, so at most 65536 values are read.
    if (XGetWindowProperty(X, W, Property, 0, 65536, False, Type, &actual, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        // Xlib delivers 32-bit items as an array of C longs, which are eight bytes wide on 64-bit
        // systems. Reading them as 32-bit integers would give wrong values.
        if (format == 32) {
            const auto* numbers = reinterpret_cast<const unsigned long*>(data);
            values.assign(numbers, numbers + count);
        }
        XFree(data);
    }
    return values;
}

fs::path ScreensFolder(const std::string& Sub) {
    // Without the variable the pictures go to "screens" below the current folder.
    const char* dir = std::getenv("VEXA_SCREENS_DIR");
    fs::path folder = fs::path(dir != nullptr ? dir : "screens");
    if (!Sub.empty())
        folder /= Sub;
    fs::create_directories(folder);
    return folder;
}

// The window named Name in the tree below Parent (depth first); 0 when there is none.
Window FindNamedWindow(Display* X, Window Parent, const std::string& Name) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // Zero means that the window vanished in the meantime; its subtree then counts as having no
    // match.
    if (XQueryTree(X, Parent, &root, &parent, &children, &count) == 0)
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(X, children[i], &name) != 0 && name != nullptr) {
            // The whole name must match, unlike the title searches further down, which accept a
            // part of it.
            if (Name == name)
                found = children[i];
            XFree(name);
        }
        // A child's own name is tried before its descendants, and the loop ends at the first hit.
        // The server lists children from the bottom of the stack to the top, so of two siblings
        // with the same name the lower one is found.
        if (found == 0)
            found = FindNamedWindow(X, children[i], Name);
    }
    XFree(children);
    return found;
}

// Copies Source into Target, hard-linking regular files when Link (the same file system),
// else copying them; symbolic links stay links.
void CopyTree(const fs::path& Source, const fs::path& Target, bool Link) {
    fs::create_directories(Target);
    for (const fs::directory_entry& entry : fs::directory_iterator(Source)) {
        const fs::path to = Target / entry.path().filename();
        // Asked first, because is_directory follows links: a link to a folder would otherwise be
        // copied as a full folder.
        if (entry.is_symlink())
            fs::copy_symlink(entry.path(), to);
        else if (entry.is_directory())
            CopyTree(entry.path(), to, Link);
        else {
            // A link that cannot be made, for instance across file systems, is no failure: the
            // error code keeps it from throwing and the file is copied instead. A linked file
            // shares its content with the source, so Link suits only files that nobody writes in
            // place.
            std::error_code error;
            if (Link)
                fs::create_hard_link(entry.path(), to, error);
            if (!Link || error)
                fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing);
        }
    }
}

} // namespace

pid_t StartOnDisplay(const TVirtualDisplay& Display, const std::vector<std::string>& Arguments) {
    // QT_QPA_PLATFORM is dropped because it could send a Qt program to another platform than this
    // display. The output is discarded, HOME stays that of the test process, and the caller has to
    // collect the returned process.
    return SpawnProgram(
        Arguments,
        Environment({"QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"}, {"DISPLAY=" + Display.Name()}),
        {});
}

fs::path StagedRoot() {
    const char* stage = std::getenv("VEXA_STAGE_DIR");
    // An empty path means that no stage was named.
    return stage != nullptr ? fs::path(stage) : fs::path();
}

// ---- the clipboard ----

// The owner of the clipboard selection: its own connection and window, and a thread that hands
// the text to every program that asks for it (the list of formats first, then the text).
class TVirtualDisplay::TClipboard {
public:
    // The connection is separate from the display's because Serve uses it on another thread. When
    // a step fails, the constructor returns early with owned_ false, and the destructor copes with
    // what exists so far.
    TClipboard(const std::string& DisplayName, std::string Text) : text_(std::move(Text)) {
        display_ = XOpenDisplay(DisplayName.c_str());
        if (display_ == nullptr || ::pipe2(stop_, O_CLOEXEC) != 0)
            return;
        // Never mapped: the window only gives the selection an owner.
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        targets_ = XInternAtom(display_, "TARGETS", False);
        utf8_ = XInternAtom(display_, "UTF8_STRING", False);
        plain_ = XInternAtom(display_, "text/plain;charset=utf-8", False);
        // The server may refuse the request without an answer, so the owner is read back to find
        // out whether it worked.
        XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
        XSync(display_, False);
        owned_ = XGetSelectionOwner(display_, clipboard_) == window_;
        // Started last, when all the fields that Serve and Answer read are set.
        if (owned_)
            thread_ = std::thread([this] { Serve(); });
    }
    ~TClipboard() {
        if (thread_.joinable()) {
            // The byte wakes the thread from its endless poll. It must have ended before the
            // connection it uses is closed below; closing destroys the window and so gives up the
            // selection.
            const char stop = 0;
            (void)::write(stop_[1], &stop, 1);
            thread_.join();
        }
        for (int fd : stop_)
            if (fd >= 0)
                ::close(fd);
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }
    bool Owned() const { return owned_; }

private:
    void Serve() {
        pollfd ready[2] = {{ConnectionNumber(display_), POLLIN, 0}, {stop_[0], POLLIN, 0}};
        while (true) {
            // The queue is emptied before each poll. Xlib may already have read events from the
            // socket into memory, and poll would then sleep although a request is waiting.
            while (XPending(display_) > 0) {
                XEvent event{};
                XNextEvent(display_, &event);
                // Other events, such as the notice that another program took the selection, are
                // read and dropped.
                if (event.type == SelectionRequest)
                    Answer(event.xselectionrequest);
            }
            // A poll interrupted by a signal is simply repeated; other errors end the thread.
            if (::poll(ready, 2, -1) < 0 && errno != EINTR)
                return;
            // The pipe carries nothing but the stop byte, so anything reported on it means the
            // end.
            if (ready[1].revents != 0)
                return;
        }
    }

    void Answer(const XSelectionRequestEvent& Request) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = Request.requestor;
        reply.selection = Request.selection;
        reply.target = Request.target;
        reply.time = Request.time;
        // Old programs may leave the property empty; the selection convention then uses the
        // target's name as the property.
        reply.property = Request.property != None ? Request.property : Request.target;
        if (Request.target == targets_) {
            // The atoms are passed as C longs because the format is 32, and the count is in items,
            // here 3.
            const ::Atom offered[] = {targets_, utf8_, plain_};
            XChangeProperty(display_, Request.requestor, reply.property, XA_ATOM, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(offered),
                            std::size(offered));
        } else if (Request.target == utf8_ || Request.target == plain_) {
            // With format 8 the count is in bytes, so text with characters of several bytes goes
            // over whole.
            XChangeProperty(display_, Request.requestor, reply.property, Request.target, 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(text_.data()),
                            static_cast<int>(text_.size()));
        } else {
            // None tells the asking program that this format is not available. The reply is sent
            // in this case too, as the program would otherwise wait for it.
            reply.property = None;
        }
        // The property has to be written before this event goes out, because the receiver reads it
        // as soon as the event arrives.
        XSendEvent(display_, Request.requestor, False, NoEventMask,
                   reinterpret_cast<XEvent*>(&reply));
        XFlush(display_);
    }

    std::string text_;
    ::Display* display_ = nullptr;
    ::Window window_ = 0;
    ::Atom clipboard_ = 0, targets_ = 0, utf8_ = 0, plain_ = 0;
    // -1 marks an end that was never opened, so the destructor does not close a descriptor that
    // belongs to someone else.
    int stop_[2] = {-1, -1};
    bool owned_ = false;
    std::thread thread_;
};

// Reads the screen through shared memory (MIT-SHM): the server writes the pixels straight into
// this process's memory instead of sending them over the connection, so that waits may look at
// the whole screen every few milliseconds.
class TVirtualDisplay::TScreenReader {
public:
    TScreenReader(::Display* Display, int Width, int Height) : display_(Display) {
        // Each early return leaves attached_ false. Grab then gives a null image and the display
        // falls back to XGetImage.
        if (!XShmQueryExtension(Display))
            return;
        const int screen = DefaultScreen(Display);
        // Only the description of the picture is made here, without pixels; its row length is
        // needed to size the segment. At four bytes a pixel, 100 by 50 pixels take 400 * 50 =
        // 20000 bytes.
        image_ =
            XShmCreateImage(Display, DefaultVisual(Display, screen), DefaultDepth(Display, screen),
                            ZPixmap, nullptr, &segment_, Width, Height);
        if (image_ == nullptr)
            return;
        segment_.shmid =
            ::shmget(IPC_PRIVATE, image_->bytes_per_line * image_->height, IPC_CREAT | 0600);
        if (segment_.shmid < 0)
            return;
        segment_.shmaddr = image_->data = static_cast<char*>(::shmat(segment_.shmid, nullptr, 0));
        // The segment goes once both sides let go of it, also when this process dies.
        ::shmctl(segment_.shmid, IPC_RMID, nullptr);
        // shmat reports failure with the address -1 and not with null. The pointer is cleared so
        // that the destructor does not try to detach it.
        if (segment_.shmaddr == reinterpret_cast<char*>(-1)) {
            image_->data = nullptr;
            return;
        }
        // The server writes the pixels, so it needs more than read access.
        segment_.readOnly = False;
        // The segment is already marked for removal at this point. Linux still lets the server
        // attach to it as long as this process holds it.
        attached_ = XShmAttach(Display, &segment_) != 0;
        XSync(Display, False);
    }
    ~TScreenReader() {
        // The server lets go first, and XSync waits for that before this process gives up its own
        // mapping.
        if (attached_) {
            XShmDetach(display_, &segment_);
            XSync(display_, False);
        }
        if (image_ != nullptr && image_->data != nullptr)
            ::shmdt(image_->data);
        if (image_ != nullptr) {
            // The pixels belong to the segment and not to the image, so the pointer is cleared
            // before the image is destroyed.
            image_->data = nullptr;
            XDestroyImage(image_);
        }
    }
    // A copy would detach the same segment a second time, and the image refers to the address of
    // segment_, so the object must stay where it is.
    TScreenReader(const TScreenReader&) = delete;
    TScreenReader& operator=(const TScreenReader&) = delete;

    // The screen's rectangle Area (inside the screen) now; a null image when the server cannot
    // share its memory with this process.
    QImage Grab(const QRect& Area) {
        if (!attached_)
            return {};
        XImage* image = image_;
        // XShmGetImage fills the whole image it is given, so a smaller area needs an image of its
        // own size. Its rows are packed for that width: at four bytes a pixel, 100 pixels make
        // rows of 400 bytes, whatever the width of the screen.
        if (Area.size() != QSize(image_->width, image_->height)) {
            // A picture of the rectangle alone, in the front of the same segment.
            const int screen = DefaultScreen(display_);
            image = XShmCreateImage(display_, DefaultVisual(display_, screen),
                                    DefaultDepth(display_, screen), ZPixmap, segment_.shmaddr,
                                    &segment_, Area.width(), Area.height());
            if (image == nullptr)
                return {};
        }
        QImage picture;
        // The copy is needed because the next grab overwrites the shared memory. Format_RGB32 fits
        // the depth of 24 with which StartServer starts the screen.
        if (XShmGetImage(display_, DefaultRootWindow(display_), image, Area.x(), Area.y(),
                         AllPlanes))
            picture = QImage(reinterpret_cast<const uchar*>(image->data), image->width,
                             image->height, image->bytes_per_line, QImage::Format_RGB32)
                          .copy();
        // The temporary image borrowed the memory of image_, which must survive it.
        if (image != image_) {
            image->data = nullptr;
            XDestroyImage(image);
        }
        return picture;
    }

private:
    ::Display* display_;
    XImage* image_ = nullptr;
    // The image keeps a pointer to this record, so it has to live as long as image_.
    XShmSegmentInfo segment_{};
    bool attached_ = false;
};

// ---- the display ----

TVirtualDisplay::TVirtualDisplay(TOptions Options) : options_(Options) {
    // The handler applies to the whole process and stays in place after this object is gone.
    XSetErrorHandler(IgnoreXErrors);
    // The process number separates test programs running at the same time, the object's address
    // separates displays within one program.
    home_ = fs::temp_directory_path() / ("vexa-display-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    // Made before the server starts, because the server's log is written into it.
    fs::create_directories(home_);
    // The order matters: the window manager needs the server, and the tray comes after both. The
    // first failure stops the chain and leaves its reason in problem_. The closed connection, a
    // null display_, marks the display as unusable, while processes already started are left for
    // the destructor.
    if (!StartServer() || !StartWindowManager() || (options_.Tray && !StartTray())) {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
            display_ = nullptr;
        }
    }
}

TVirtualDisplay::~TVirtualDisplay() {
    // The clipboard and the screen reader use the running server, and the reader also uses
    // display_, so they go first. The helpers follow in reverse order of their start, then the
    // connection, and the server last.
    clipboard_.reset();
    screen_.reset();
    for (auto it = helpers_.rbegin(); it != helpers_.rend(); ++it)
        EndProcess(*it);
    if (display_ != nullptr)
        XCloseDisplay(display_);
    EndProcess(server_);
    // With an error code the removal cannot throw out of the destructor.
    std::error_code ignored;
    fs::remove_all(home_, ignored);
}

pid_t TVirtualDisplay::Spawn(const std::vector<std::string>& Arguments) {
    // HOME and the configuration folder are private, so the helpers do not pick up the settings of
    // whoever runs the tests. The log is named after the program, for example openbox.log, so the
    // first argument must be a plain name without folders.
    return SpawnProgram(Arguments,
                        Environment({"DBUS_SESSION_BUS_ADDRESS"},
                                    {"DISPLAY=" + name_, "HOME=" + home_.string(),
                                     "XDG_CONFIG_HOME=" + (home_ / ".config").string()}),
                        (home_ / (Arguments.front() + ".log")).string());
}

bool TVirtualDisplay::StartServer() {
    if (!ProgramExists("Xvfb")) {
        problem_ = "Xvfb is not installed (scripts/install-deps installs it)";
        return false;
    }
    int channel[2];
    // Both ends are close-on-exec; Xvfb gets only the copy at descriptor 3 that SpawnProgram
    // makes.
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        problem_ = "no pipe for Xvfb's display number";
        return false;
    }
    // Width, height and depth in one word: 1280 by 800 gives "1280x800x24".
    const std::string screen =
        std::to_string(options_.Width) + "x" + std::to_string(options_.Height) + "x24";
    // With -displayfd the server picks a free display number itself and writes it to descriptor 3,
    // so parallel tests do not compete for a number. -noreset keeps it from starting afresh when
    // its last client disconnects.
    server_ = SpawnProgram(
        {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
        Environment({}, {}), (home_ / "Xvfb.log").string(), {}, channel[1]);
    ::close(channel[1]);
    // This process has just closed its own writing end. If Xvfb dies, read therefore reports the
    // end of the pipe at once and the loop stops, instead of waiting out the 30 seconds.
    std::string number;
    const auto end = TClock::now() + 30s;
    // The number may arrive in pieces; only the line end shows that it is complete. The short poll
    // below lets the deadline be checked ten times a second.
    while (server_ > 0 && number.find('\n') == std::string::npos && TClock::now() < end) {
        pollfd ready{channel[0], POLLIN, 0};
        if (::poll(&ready, 1, 100) > 0) {
            char buffer[16];
            const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            number.append(buffer, got);
        }
    }
    ::close(channel[0]);
    if (number.find('\n') == std::string::npos) {
        // The server's own log is added to the message, because home_ and the log in it are
        // removed with this object.
        problem_ = "Xvfb did not start: " + [&] {
            std::ifstream log(home_ / "Xvfb.log");
            return std::string(std::istreambuf_iterator<char>(log), {});
        }();
        return false;
    }
    // The text "99" followed by a line end becomes the display name ":99".
    name_ = ":" + number.substr(0, number.find('\n'));
    display_ = XOpenDisplay(name_.c_str());
    if (display_ == nullptr) {
        problem_ = "cannot connect to Xvfb on " + name_;
        return false;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    // Key, Type, Click and Drag work through this extension, so its absence is reported here and
    // not at the first key.
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
        problem_ = "the virtual display has no XTest extension";
        return false;
    }
    return true;
}

bool TVirtualDisplay::StartWindowManager() {
    if (!ProgramExists("openbox")) {
        problem_ = "openbox is not installed (scripts/install-deps installs it)";
        return false;
    }
    // A failed spawn puts -1 on the list, which EndProcess ignores; the wait below then reports
    // the problem.
    helpers_.push_back(Spawn({"openbox", "--sm-disable"}));
    const Window root = DefaultRootWindow(display_);
    const ::Atom check = InternAtom("_NET_SUPPORTING_WM_CHECK");
    // A window manager that follows the desktop conventions sets this property on the root window
    // when it takes over. Waiting for it matters because Windows, Activate and CloseWindow rely on
    // the manager.
    if (!WaitUntil([&] { return !WindowNumbers(display_, root, check, XA_WINDOW).empty(); }, 30s)) {
        problem_ = "the window manager did not start on " + name_;
        return false;
    }
    return true;
}

bool TVirtualDisplay::StartTray() {
    if (!ProgramExists("trayer")) {
        problem_ = "trayer is not installed (scripts/install-deps installs it)";
        return false;
    }
    helpers_.push_back(Spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype",
                              "request", "--height", "24", "--SetDockType", "true"}));
    if (!WaitUntil([&] { return HasTray(); }, 30s)) {
        problem_ = "the system tray did not start on " + name_;
        return false;
    }
    return true;
}

bool TVirtualDisplay::HasTray() const {
    if (display_ == nullptr)
        return false;
    // A tray announces itself by owning this selection; the ending S0 stands for screen 0, the one
    // StartServer creates.
    const ::Atom selection = XInternAtom(display_, "_NET_SYSTEM_TRAY_S0", False);
    return XGetSelectionOwner(display_, selection) != None;
}

unsigned long TVirtualDisplay::InternAtom(const char* Name) {
    return XInternAtom(display_, Name, False);
}

void TVirtualDisplay::Sync() {
    // Requests may still sit in Xlib's buffer. This sends them and waits until the server has
    // handled them, but not until the programs have reacted.
    XSync(display_, False);
}

std::vector<TDesktopWindow> TVirtualDisplay::Windows() {
    std::vector<TDesktopWindow> windows;
    if (display_ == nullptr)
        return windows;
    const Window root = DefaultRootWindow(display_);
    const ::Atom utf8 = InternAtom("UTF8_STRING");
    // The window manager keeps this list, so it holds only windows it manages. Menus and other
    // popups that bypass it are missing; WaitForPopup looks for those.
    for (unsigned long id :
         WindowNumbers(display_, root, InternAtom("_NET_CLIENT_LIST"), XA_WINDOW)) {
        TDesktopWindow window;
        window.Id = id;
        window.Title = WindowText(display_, id, InternAtom("_NET_WM_NAME"), utf8);
        // Older programs set only the plain title, which has another property and another text
        // type.
        if (window.Title.empty())
            window.Title = WindowText(display_, id, XA_WM_NAME, XA_STRING);
        XClassHint hint{};
        if (XGetClassHint(display_, id, &hint) != 0) {
            window.Instance = hint.res_name != nullptr ? hint.res_name : "";
            window.Class = hint.res_class != nullptr ? hint.res_class : "";
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        // The program itself sets this property, so 0 stands for a window that does not tell its
        // process.
        const auto pid = WindowNumbers(display_, id, InternAtom("_NET_WM_PID"), XA_CARDINAL);
        window.Pid = pid.empty() ? 0 : static_cast<pid_t>(pid.front());
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, id, &attributes) != 0) {
            // Viewable means that the window and all its ancestors are mapped, so a minimized
            // window usually does not count.
            window.Viewable = attributes.map_state == IsViewable;
            window.Width = attributes.width;
            window.Height = attributes.height;
            Window child = 0;
            // The position in the attributes is relative to the parent, which is often the window
            // manager's frame. Translating the window's own corner (0, 0) to the root gives screen
            // coordinates, which Click needs.
            XTranslateCoordinates(display_, id, root, 0, 0, &window.X, &window.Y, &child);
        }
        windows.push_back(std::move(window));
    }
    return windows;
}

std::optional<TDesktopWindow>
TVirtualDisplay::WaitForWindow(const std::function<bool(const TDesktopWindow&)>& Match,
                               std::chrono::milliseconds Timeout) {
    std::optional<TDesktopWindow> found;
    // The result of the wait is not needed: found stays empty on a timeout. Each round lists the
    // windows anew, so one that opens during the wait is seen.
    WaitUntil(
        [&] {
            for (TDesktopWindow& window : Windows())
                if (window.Viewable && Match(window)) {
                    found = std::move(window);
                    return true;
                }
            return false;
        },
        Timeout, windowPoll_);
    return found;
}

std::optional<TDesktopWindow> TVirtualDisplay::WaitForTitle(const std::string& Text, pid_t Pid,
                                                            std::chrono::milliseconds Timeout) {
    return WaitForWindow(
        [&](const TDesktopWindow& window) {
            // A part of the title is enough: "Log" also finds "Login". Pid 0 accepts windows of
            // any process.
            return window.Title.find(Text) != std::string::npos && (Pid == 0 || window.Pid == Pid);
        },
        Timeout);
}

bool TVirtualDisplay::WaitForPopup(std::chrono::milliseconds Timeout) {
    return WaitUntil(
        [&] {
            ::Window root = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned count = 0;
            // Popups bypass the window manager and get no frame, so they are direct children of
            // the root and no deeper search is needed.
            if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children,
                           &count) == 0)
                return false;
            bool shown = false;
            for (unsigned i = 0; i < count && !shown; ++i) {
                XWindowAttributes attributes{};
                // Tiny helper windows do not count: 16 by 16 is still too small, 17 by 17 is
                // enough. A window that vanished after the listing fails the first condition and
                // is passed over.
                shown = XGetWindowAttributes(display_, children[i], &attributes) != 0 &&
                        attributes.override_redirect && attributes.map_state == IsViewable &&
                        attributes.width > 16 && attributes.height > 16;
            }
            XFree(children);
            return shown;
        },
        Timeout, windowPoll_);
}

bool TVirtualDisplay::HasWindow(const std::string& Title, pid_t Pid) {
    // Looks once and does not wait, so a window that is just opening may be missed; WaitForTitle
    // is the waiting form.
    const auto windows = Windows();
    return std::any_of(windows.begin(), windows.end(), [&](const TDesktopWindow& window) {
        return window.Viewable && window.Title.find(Title) != std::string::npos &&
               (Pid == 0 || window.Pid == Pid);
    });
}

std::vector<std::string> TVirtualDisplay::AllowedActions(unsigned long Window) {
    std::vector<std::string> names;
    if (display_ == nullptr)
        return names;
    // The window manager publishes what it permits for a window as a list of atoms, and each is
    // turned back into its name. A window without the property gives an empty list.
    for (unsigned long atom :
         WindowNumbers(display_, Window, InternAtom("_NET_WM_ALLOWED_ACTIONS"), XA_ATOM)) {
        char* name = XGetAtomName(display_, atom);
        if (name != nullptr) {
            names.emplace_back(name);
            XFree(name);
        }
    }
    return names;
}

TDesktopWindow TVirtualDisplay::Refresh(unsigned long Window) {
    for (TDesktopWindow& window : Windows())
        if (window.Id == Window)
            return window;
    // A window no longer listed comes back with its number and otherwise default values.
    // WaitUntilHidden reads Viewable from this result, so that default decides how a closed window
    // counts.
    TDesktopWindow gone;
    gone.Id = Window;
    return gone;
}

std::vector<pid_t> TVirtualDisplay::Processes() const {
    // The server comes first, then the helpers in the order of their start. A helper that could
    // not start appears as -1.
    std::vector<pid_t> processes{server_};
    processes.insert(processes.end(), helpers_.begin(), helpers_.end());
    return processes;
}

std::vector<int> TVirtualDisplay::IconWidths(unsigned long Window) {
    // Each picture: its width, its height, then its pixels.
    const auto icon = WindowNumbers(display_, Window, InternAtom("_NET_WM_ICON"), XA_CARDINAL);
    std::vector<int> widths;
    // A 16 by 16 picture followed by one of 32 by 32 puts the headers at 0 and at 2 + 256 = 258,
    // and the walk ends at 258 + 2 + 1024 = 1284. The check for two remaining values keeps a
    // truncated list from being read past its end.
    for (std::size_t at = 0; at + 2 <= icon.size(); at += 2 + icon[at] * icon[at + 1])
        widths.push_back(static_cast<int>(icon[at]));
    return widths;
}

std::optional<TChildWindow>
TVirtualDisplay::WaitForChild(const std::string& Name,
                              const std::function<bool(const TChildWindow&)>& Ready,
                              std::chrono::milliseconds Timeout) {
    std::optional<TChildWindow> found;
    WaitUntil(
        [&] {
            const Window root = DefaultRootWindow(display_);
            TChildWindow child;
            // Searched anew in each round, since a program may replace the window while this
            // waits.
            child.Id = FindNamedWindow(display_, root, Name);
            Window top = 0, parent = 0, inside = 0;
            Window* children = nullptr;
            unsigned count = 0;
            XWindowAttributes own{}, holder{};
            // The tree is asked only for the parent, whose size is read next. If one of the
            // windows disappears between these calls, the round counts as not ready and the next
            // one starts over.
            if (child.Id == 0 || XGetWindowAttributes(display_, child.Id, &own) == 0 ||
                XQueryTree(display_, child.Id, &top, &parent, &children, &count) == 0)
                return false;
            XFree(children);
            if (XGetWindowAttributes(display_, parent, &holder) == 0)
                return false;
            child.Viewable = own.map_state == IsViewable;
            child.Width = own.width;
            child.Height = own.height;
            // These two are relative to the parent, while X and Y below are positions on the
            // screen.
            child.ParentX = own.x;
            child.ParentY = own.y;
            child.ParentWidth = holder.width;
            child.ParentHeight = holder.height;
            XTranslateCoordinates(display_, child.Id, root, 0, 0, &child.X, &child.Y, &inside);
            // Finding the window is not enough: the caller's condition may wait for a size or a
            // position too. On a timeout the last state seen is not returned.
            if (!Ready(child))
                return false;
            found = child;
            return true;
        },
        Timeout);
    return found;
}

bool TVirtualDisplay::WaitUntilHidden(unsigned long Window, std::chrono::milliseconds Timeout) {
    // Minimizing ends the wait as well as closing, because only Viewable is looked at.
    return WaitUntil([&] { return !Refresh(Window).Viewable; }, Timeout, windowPoll_);
}

bool TVirtualDisplay::Activate(unsigned long Window) {
    const ::Window root = DefaultRootWindow(display_);
    const ::Atom active = InternAtom("_NET_ACTIVE_WINDOW");
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window;
    event.xclient.message_type = active;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // a pager asks: the window manager obeys
    event.xclient.data.l[1] = CurrentTime;
    // The message names the window but is sent to the root, with the masks under which the window
    // manager listens there.
    XSendEvent(display_, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    Sync();
    return WaitUntil(
        [&] {
            const auto current = WindowNumbers(display_, root, active, XA_WINDOW);
            ::Window focus = 0;
            int revert = 0;
            XGetInputFocus(display_, &focus, &revert);
            // Both must hold: the manager names the window as the active one, and the keyboard
            // focus is set somewhere. Fake keys sent while the focus is None would be lost.
            return !current.empty() && current.front() == Window && focus != None;
        },
        10s, windowPoll_);
}

void TVirtualDisplay::Key(const std::string& Combination) {
    std::vector<unsigned> codes;
    std::stringstream parts(Combination);
    std::string part;
    // "ctrl+shift+s" becomes Control_L, Shift_L and s. Parts other than the three short names must
    // be X key names, such as Return or F5.
    while (std::getline(parts, part, '+')) {
        std::string name = part;
        if (name == "ctrl")
            name = "Control_L";
        else if (name == "alt")
            name = "Alt_L";
        else if (name == "shift")
            name = "Shift_L";
        const KeySym symbol = XStringToKeysym(name.c_str());
        // Only the key itself is looked up, without the shift it may need: "ctrl+A" presses the
        // same keys as "ctrl+a".
        codes.push_back(XKeysymToKeycode(display_, symbol));
    }
    // Pressed from left to right and released in reverse, so the modifiers are down for the whole
    // time of the last key.
    for (unsigned code : codes)
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        XTestFakeKeyEvent(display_, *it, False, CurrentTime);
    Sync();
}

void TVirtualDisplay::Type(const std::string& Text) {
    const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
    for (unsigned char c : Text) {
        // For printable ASCII the key symbol has the same number as the character. Other text
        // should go through Paste, as this loop handles single bytes.
        const KeySym symbol = c;
        const KeyCode code = XKeysymToKeycode(display_, symbol);
        // If the key gives another symbol without shift, shift is held: the key for "A" gives "a"
        // alone, so "A" is shifted and "a" is not.
        const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != symbol;
        if (shifted)
            XTestFakeKeyEvent(display_, shift, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(display_, shift, False, CurrentTime);
    }
    Sync();
}

bool TVirtualDisplay::SetClipboard(const std::string& Text) {
    // The old owner gives up the selection and ends its thread before a new one claims it. The
    // text can be pasted only as long as clipboard_ lives.
    clipboard_.reset();
    clipboard_ = std::make_unique<TClipboard>(name_, Text);
    return clipboard_->Owned();
}

bool TVirtualDisplay::Paste(const std::string& Text) {
    if (!SetClipboard(Text))
        return false;
    // True means that the keys were sent, not that the text has arrived. The program asks the
    // clipboard thread for it afterwards, so a test should wait for the effect before it sets the
    // clipboard again.
    Key("ctrl+v");
    return true;
}

void TVirtualDisplay::DoubleClick(int X, int Y) {
    // No pause is made between the clicks, so that they fall within the time a program allows for
    // a double click.
    Click(X, Y);
    Click(X, Y);
}

void TVirtualDisplay::Click(int X, int Y, int Button) {
    // The pointer moves first, because a button event takes effect wherever the pointer is. The
    // screen number -1 means the one the pointer is on.
    XTestFakeMotionEvent(display_, -1, X, Y, CurrentTime);
    XTestFakeButtonEvent(display_, Button, True, CurrentTime);
    XTestFakeButtonEvent(display_, Button, False, CurrentTime);
    Sync();
}

void TVirtualDisplay::Drag(int FromX, int FromY, int ToX, int ToY) {
    XTestFakeMotionEvent(display_, -1, FromX, FromY, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    // Widgets start a drag only after the pointer moved while pressed.
    constexpr int Steps = 8;
    for (int i = 1; i <= Steps; ++i) {
        // Multiplying before dividing makes the last step land exactly on the target. From 100 to
        // 110 the steps are 101, 102, 103, 105, 106, 107, 108 and 110; dividing first would give 0
        // for a distance below 8.
        XTestFakeMotionEvent(display_, -1, FromX + (ToX - FromX) * i / Steps,
                             FromY + (ToY - FromY) * i / Steps, CurrentTime);
        // Waiting for the server after each step keeps the moves from going out as one batch.
        Sync();
    }
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    Sync();
}

void TVirtualDisplay::CloseWindow(unsigned long Window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window;
    // The window manager is asked to close the window as its close button would, so the program
    // may still ask a question or refuse. Nothing is waited for here; WaitUntilHidden does that.
    event.xclient.message_type = InternAtom("_NET_CLOSE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    Sync();
}

void TVirtualDisplay::Minimize(unsigned long Window) {
    // Only a request to the window manager; the window may still be visible on return.
    XIconifyWindow(display_, Window, DefaultScreen(display_));
    Sync();
}

QImage TVirtualDisplay::Grab() {
    return Grab(QRect(0, 0, options_.Width, options_.Height));
}

QImage TVirtualDisplay::Grab(const QRect& Area) {
    // An area that reaches over the edge gives a smaller picture: on a screen 800 wide, 200 pixels
    // from x = 700 shrink to 100. An area wholly outside gives a null image.
    const QRect inside = Area.intersected(QRect(0, 0, options_.Width, options_.Height));
    if (inside.isEmpty())
        return {};
    // Made at the first grab and then kept, so repeated grabs do not set up shared memory each
    // time.
    if (!screen_)
        screen_ = std::make_unique<TScreenReader>(display_, options_.Width, options_.Height);
    if (QImage shared = screen_->Grab(inside); !shared.isNull())
        return shared;
    // The slower way sends the pixels over the connection and works without shared memory.
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), inside.x(), inside.y(),
                              inside.width(), inside.height(), AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    // The copy has to be made before XDestroyImage frees the pixels it was built on.
    QImage picture = QImage(reinterpret_cast<const uchar*>(image->data), image->width,
                            image->height, image->bytes_per_line, QImage::Format_RGB32)
                         .copy();
    XDestroyImage(image);
    return picture;
}

std::string TVirtualDisplay::Screenshot(const std::string& Name, const std::string& Folder) {
    return Screenshot(Name, Folder, QRect(0, 0, options_.Width, options_.Height));
}

std::string TVirtualDisplay::Screenshot(const std::string& Name, const std::string& Folder,
                                        const QRect& Area) {
    const fs::path path = ScreensFolder(Folder) / (Name + ".png");
    // Windows just mapped paint a moment later: the picture is taken once the screen settled.
    QImage picture = Grab();
    WaitUntil(
        [&] {
            // Two pictures taken at least 50 ms apart must be equal. The whole screen is compared
            // even when only Area is saved, so a blinking cursor elsewhere can prolong the wait;
            // after five seconds the latest picture is used as it is.
            std::this_thread::sleep_for(50ms);
            QImage next = Grab();
            const bool settled = next == picture;
            picture = std::move(next);
            return settled;
        },
        5s);
    // The result is the path of the saved file, or empty text when it could not be written.
    return picture.copy(Area).save(QString::fromStdString(path.string()), "PNG") ? path.string()
                                                                                 : std::string();
}

// ---- the client ----

TStagedClient::TStagedClient(const std::string& Name) {
    // A client restarted through the loader outlives its parent: it becomes this process's
    // child, so that the test can wait for it and end it.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const fs::path stage = StagedRoot();
    // Placed beside the stage and so normally on the same file system, which the hard links below
    // need.
    root_ = stage.parent_path() / "desktop-roots" / (Name + "-" + std::to_string(::getpid()));
    // Leftovers of an earlier run with the same name and process number would otherwise mix with
    // the new files.
    fs::remove_all(root_);
    fs::remove_all(Home());
    // These folders are real copies, so what the client writes there does not reach the stage. A
    // folder missing from the stage is skipped.
    for (const char* folder : {"data", "init", "template", "images", "update"})
        if (fs::exists(stage / folder))
            CopyTree(stage / folder, root_ / folder, false);
    // The programs are linked instead of copied, which saves time and space. Nothing may write
    // into these files in place, since that would change the stage too.
    CopyTree(stage / "bin", root_ / "bin", true);
    fs::create_directories(root_ / "data");
    for (const char* folder : {"config", "Documents"})
        fs::create_directories(Home() / folder);
    // Local sockets live in the runtime folder: its path must stay short.
    runtime_ =
        fs::temp_directory_path() / ("vexa-rt-" + std::to_string(::getpid()) + "-" +
                                     std::to_string(std::hash<std::string>{}(Name) % 100000));
    // The name is reduced to at most five digits of its hash. Linux allows a socket path only
    // about a hundred characters, and a long test name could exceed that.
    fs::remove_all(runtime_);
    fs::create_directories(runtime_);
    // A runtime folder must be accessible to its owner only; programs that check this complain
    // otherwise.
    fs::permissions(runtime_, fs::perms::owner_all);
}

TStagedClient::~TStagedClient() {
    // Found by program path and not by pid_, so that a restarted client and a second start still
    // running are ended as well.
    for (pid_t pid : RunningClients())
        ::kill(pid, SIGKILL);
    // Collect this process's children that ended: the client and what it started.
    WaitUntil([] { return ::waitpid(-1, nullptr, WNOHANG) <= 0; }, 5s);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    fs::remove_all(Home(), ignored);
    fs::remove_all(runtime_, ignored);
}

pid_t TStagedClient::Start(const TVirtualDisplay& Display) {
    // Forgetting the old status lets WaitForExit and Running follow the new process after a
    // restart. The output file is continued, not emptied.
    pid_ = Spawn(Display, "client-output.txt");
    status_.reset();
    return pid_;
}

std::optional<int> TStagedClient::RunSecondStart(const TVirtualDisplay& Display,
                                                 std::string& Output,
                                                 std::chrono::milliseconds Timeout) {
    // The first client stays the one that pid_ and status_ describe.
    const pid_t second = Spawn(Display, "second-output.txt");
    std::optional<int> status;
    WaitUntil(
        [&] {
            int raw = 0;
            if (::waitpid(second, &raw, WNOHANG) != second)
                return false;
            // As in a shell, a process ended by a signal gives 128 plus its number: SIGKILL, 9,
            // gives 137. If the time runs out, the result is empty and the process goes on
            // running.
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return true;
        },
        Timeout);
    std::ifstream in(root_ / "second-output.txt");
    // The file is appended to, so after several calls this holds the output of the earlier ones
    // too.
    Output.assign(std::istreambuf_iterator<char>(in), {});
    return status;
}

pid_t TStagedClient::Spawn(const TVirtualDisplay& Display, const std::string& OutputFile) {
    const fs::path home = Home();
    // The private home, configuration and runtime folders separate this client from the user's own
    // and from other tests. The fixed language keeps its texts the same on any machine where that
    // locale is installed. The program starts in its bin folder.
    return SpawnProgram(
        {(root_ / "bin" / "Vexa").string()},
        Environment({"QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER"},
                    {"DISPLAY=" + Display.Name(), "HOME=" + home.string(),
                     "XDG_CONFIG_HOME=" + (home / "config").string(),
                     "XDG_RUNTIME_DIR=" + runtime_.string(), "LANG=zh_CN.UTF-8",
                     "LC_ALL=zh_CN.UTF-8", "QTWEBENGINE_DISABLE_SANDBOX=1"}),
        (root_ / OutputFile).string(), (root_ / "bin").string());
}

std::optional<int> TStagedClient::WaitForExit(std::chrono::milliseconds Timeout) {
    // A process can be collected only once, so its status is kept and later calls answer from it.
    // Running fills the same field.
    if (status_)
        return status_;
    WaitUntil(
        [&] {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) != pid_)
                return false;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        Timeout);
    return status_;
}

bool TStagedClient::Running() const {
    if (status_)
        return false;
    int status = 0;
    // Asking also collects a process that has ended, so its status has to be stored here or
    // WaitForExit could no longer get it.
    const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    // 0 means still running; -1, no such child, counts as not running.
    return ended == 0;
}

void TStagedClient::Signal(int Number) const {
    // Without a started client, 0 or -1 would address other processes.
    if (pid_ > 0)
        ::kill(pid_, Number);
}

std::string TStagedClient::Output() const {
    std::ifstream in(root_ / "client-output.txt");
    // Holds the output of all starts of this client through Start, also while it is still running.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<pid_t> TStagedClient::RunningClients() const {
    std::vector<pid_t> pids;
    const fs::path program = root_ / "bin" / "Vexa";
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Folders named with digits only are the processes; /proc holds other entries beside them.
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        std::error_code gone;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", gone);
        // An unreadable link means that the process ended or may not be inspected. The kernel
        // reports the resolved path, so root_ must contain no symbolic link for the comparison to
        // hold.
        if (gone || exe != program)
            continue;
        // A process that ended but was not yet collected is no running client.
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The line looks like "123 (Vexa) S ...". The program name may itself contain spaces and
        // brackets, so the last closing bracket is taken; the state letter stands two characters
        // after it.
        const std::size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z')
            continue;
        pids.push_back(std::stoi(name));
    }
    return pids;
}

std::string TStagedClient::Query(const std::string& Sql) const {
    sqlite3* db = nullptr;
    std::string value;
    const std::string file = (root_ / "data" / "VexaDB.db").string();
    // Read-only opening also keeps a missing database from being created by a mere question.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The running client may be writing: wait for its transaction as another reader would.
        sqlite3_busy_timeout(db, static_cast<int>(DesktopTimeout.count()));
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, Sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            // Only the first column of the first row is returned. An error, no row, a NULL and an
            // empty text all give the same empty result. The text is copied before finalize, which
            // ends the life of the pointer.
            value = text != nullptr ? reinterpret_cast<const char*>(text) : "";
        }
        sqlite3_finalize(statement);
    }
    // Closed even when opening failed, because SQLite usually hands out a connection in that case
    // too.
    sqlite3_close(db);
    return value;
}

bool TStagedClient::Execute(const std::string& Sql, std::string* Error) const {
    sqlite3* db = nullptr;
    const std::string file = (root_ / "data" / "VexaDB.db").string();
    char* message = nullptr;
    // The steps stop at the first failure. Sql may hold several statements; those before a failing
    // one stay in effect unless Sql opens a transaction itself. Without the create flag a missing
    // database is an error.
    const bool done =
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_busy_timeout(db, static_cast<int>(DesktopTimeout.count())) == SQLITE_OK &&
        sqlite3_exec(db, Sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
    // message is filled only by sqlite3_exec. When an earlier step failed, the reason is taken
    // from the connection, which must therefore still be open here.
    if (!done && Error != nullptr)
        *Error = message != nullptr ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    sqlite3_close(db);
    return done;
}

} // namespace vexa::testsupport

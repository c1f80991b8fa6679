/*
 * Runs a private X desktop for tests. It starts Xvfb on a display number the server picks itself,
 * opens an Xlib connection to it, then starts openbox and a system tray with a minimal
 * environment, waiting at each step for a sign that the step took hold: a display number, the
 * window manager's check property on the root, an owner for the tray selection. Once started, it
 * finds a process's windows by their _NET_WM_PID in a shallow walk of the root and the tray's
 * subtrees, reads window manager properties, grabs pixels and drives pointer and keyboard through
 * xdotool. Most queries return empty, -1, 0 or false when there is no connection. Stop closes the
 * connection before ending the tray, openbox and Xvfb in that order.
 */
#include "tests/desktop/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/desktop/desktop_tools.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace tqv::test {
namespace {

using namespace std::chrono_literals;

// A window can vanish between two requests about it (a tray icon replaced, a popup closed): the
// request then fails, which is no fault of the test's. Xlib's default handler would end the
// process.
int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

// Xlib ends the process when its connection breaks; say why first.
int ReportLostServer(Display*) {
    std::fprintf(stderr, "XSession: the connection to Xvfb broke (did Xvfb end?)\n");
    return 0;
}

// Keeps a log short enough for an error message: only its last 2000 characters, marked with a
// leading "...", or "(nothing)" when it reads as empty.
std::string Tail(const std::string& path) {
    std::string text = ReadFile(path);
    if (text.size() > 2000)
        text = "..." + text.substr(text.size() - 2000);
    return text.empty() ? "(nothing)" : text;
}

}  // namespace

// Owns the Xlib display and the atoms interned once in Start; destroying it closes the display, so
// resetting connection_ is how the session disconnects.
struct XSession::Connection {
    Display* display = nullptr;
    Window root = 0;
    Atom netWmPid = 0;
    Atom wmCheck = 0;
    Atom traySelection = 0;

    ~Connection() {
        if (display != nullptr)
            XCloseDisplay(display);
    }

    // Returns an empty list when XQueryTree fails, as it does for a window that has gone; the ids
    // are copied out before Xlib's array is freed.
    std::vector<Window> Children(Window window) const {
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::vector<Window> out;
        if (XQueryTree(display, window, &rootReturn, &parent, &children, &count) != 0) {
            out.assign(children, children + count);
            if (children != nullptr)
                XFree(children);
        }
        return out;
    }

    // Returns 0 when the query fails, which ends InsideTray's climb towards the root.
    Window Parent(Window window) const {
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &rootReturn, &parent, &children, &count) == 0)
            return 0;
        if (children != nullptr)
            XFree(children);
        return parent;
    }

    // Reads a single 32-bit CARDINAL from _NET_WM_PID; Xlib hands format-32 data back as longs,
    // hence the unsigned long read. It returns 0 when the property is missing or has another type
    // or size.
    pid_t Pid(Window window) const {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        pid_t pid = 0;
        if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data != nullptr) {
            if (format == 32 && items == 1)
                pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
            XFree(data);
        }
        return pid;
    }

    // Returns the class part of WM_CLASS, or an empty string when the hint is unset; both strings
    // Xlib allocated are freed.
    std::string ClassName(Window window) const {
        XClassHint hint{};
        std::string out;
        if (XGetClassHint(display, window, &hint) != 0) {
            if (hint.res_class != nullptr)
                out = hint.res_class;
            if (hint.res_name != nullptr)
                XFree(hint.res_name);
            if (hint.res_class != nullptr)
                XFree(hint.res_class);
        }
        return out;
    }

    // The position is translated to root coordinates, so a client inside a window manager frame
    // gets its place on screen rather than its offset within the frame. It returns nullopt when
    // the window vanishes between the calls.
    std::optional<XWindowInfo> Describe(Window window) const {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) == 0)
            return std::nullopt;
        XWindowInfo info;
        info.id = window;
        int x = 0;
        int y = 0;
        Window child = 0;
        if (XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child) == 0)
            return std::nullopt;
        info.rect = {x, y, attributes.width, attributes.height};
        info.viewable = attributes.map_state == IsViewable;
        info.overrideRedirect = attributes.override_redirect != 0;
        info.pid = Pid(window);
        char* name = nullptr;
        if (XFetchName(display, window, &name) != 0 && name != nullptr) {
            info.name = name;
            XFree(name);
        }
        return info;
    }

    // Depth first over the tree below `window`, `depth` levels deep.
    void Walk(Window window, const std::function<void(Window)>& visit, int depth = 64) const {
        // Visits each window before its children. With depth 3 from the root it reaches the root's
        // children, their children and theirs, and the call at depth 0 returns at once.
        if (depth <= 0)
            return;
        for (Window child : Children(window)) {
            visit(child);
            Walk(child, visit, depth - 1);
        }
    }

    // Accepts any type; the server reports None as the type when the property is absent.
    bool HasProperty(Window window, Atom property) const {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const bool found =
            XGetWindowProperty(display, window, property, 0, 1, False, AnyPropertyType, &type,
                               &format, &items, &after, &data) == Success &&
            type != None;
        if (data != nullptr)
            XFree(data);
        return found;
    }
};

XSession::XSession() = default;

void XSession::SetScreenSize(int width, int height) {
    screenWidth_ = width;
    screenHeight_ = height;
}

void XSession::UseTray(Tray tray) {
    trayProgram_ = std::move(tray);
}

void XSession::UseSessionBus(std::string address) {
    sessionBus_ = std::move(address);
}

XSession::~XSession() {
    Stop();
}

// Returns the names that FindProgram cannot find, separated by spaces; an empty result means every
// program Start needs is present.
std::string XSession::MissingPrograms() {
    std::string missing;
    for (const char* program : {"Xvfb", "openbox", "trayer", "xdotool"}) {
        if (FindProgram(program).empty())
            missing += std::string(missing.empty() ? "" : " ") + program;
    }
    return missing;
}

// The order matters: Xvfb, then the connection and atoms, then openbox and its check, then the
// tray. On failure the processes already started keep running until Stop, which the destructor
// calls.
bool XSession::Start(std::string& error) {
    if (folder_.path().empty()) {
        error = "no temporary folder for the session";
        return false;
    }
    std::filesystem::create_directories(folder_ / "home");
    if (!StartXvfb(error))
        return false;

    connection_ = std::make_unique<Connection>();
    // Both handlers are installed before XOpenDisplay, so they cover the connection from its first
    // request.
    XSetErrorHandler(IgnoreXErrors);
    XSetIOErrorHandler(ReportLostServer);
    connection_->display = XOpenDisplay(display_.c_str());
    if (connection_->display == nullptr) {
        error = "cannot connect to Xvfb on " + display_;
        return false;
    }
    connection_->root = DefaultRootWindow(connection_->display);
    connection_->netWmPid = XInternAtom(connection_->display, "_NET_WM_PID", False);
    connection_->wmCheck = XInternAtom(connection_->display, "_NET_SUPPORTING_WM_CHECK", False);
    // The tray selection is named after the screen number, e.g. _NET_SYSTEM_TRAY_S0 on screen 0.
    connection_->traySelection = XInternAtom(
        connection_->display,
        ("_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(connection_->display))).c_str(),
        False);

    ChildSetup setup;
    setup.minimalEnvironment = true;
    setup.env = Environment();
    // HOME and XDG_CONFIG_HOME point into the session folder, so openbox and the tray read their
    // settings only from there.
    setup.env["HOME"] = folder_ / "home";
    setup.env["XDG_CONFIG_HOME"] = folder_ / "home/.config";
    setup.outputPath = setup.errorPath = folder_ / "openbox.log";
    if (!windowManager_.Start(FindProgram("openbox"), {"--sm-disable"}, setup)) {
        error = "openbox did not start";
        return false;
    }
    if (!WaitForWindowManager(error))
        return false;

    return StartTray(error);
}

bool XSession::StartTray(std::string& error) {
    ChildSetup setup;
    setup.minimalEnvironment = true;
    setup.env = Environment();
    setup.env["HOME"] = folder_ / "home";
    setup.env["XDG_CONFIG_HOME"] = folder_ / "home/.config";
    setup.outputPath = setup.errorPath = folder_ / "tray.log";
    // Used when UseTray gave no program; its windowClass "trayer" is what IsTray compares
    // lowercased class names against.
    if (trayProgram_.program.empty()) {
        // A tray at the top right corner that grows with its icons, as a panel's would.
        trayProgram_ = {
            FindProgram("trayer"),
            {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
             "--SetDockType", "true", "--transparent", "false", "--expand", "true"},
            "trayer"};
    }
    if (!tray_.Start(trayProgram_.program, trayProgram_.args, setup)) {
        error = trayProgram_.program + " did not start";
        return false;
    }
    return WaitForTray(error);
}

std::string XSession::TrayOutput() const {
    return ReadFile(folder_ / "tray.log");
}

// Kills the tray and forgets its windows, then waits up to 2 s for the old owner to give up the
// selection, so that WaitForTray in StartTray does not see the dead tray's ownership. The outcome
// of that wait is not checked; StartTray reports failure if no new tray takes the selection.
bool XSession::RestartTray(std::string& error) {
    if (!connection_) {
        error = "no session";
        return false;
    }
    tray_.Kill();
    trayWindows_.clear();
    WaitUntil(
        [&] {
            return XGetSelectionOwner(connection_->display, connection_->traySelection) == None;
        },
        2s, 5ms);
    return StartTray(error);
}

// Returns false when xrandr is missing or there is no session. Only the last xrandr call decides
// the result: the first two may fail, for instance when the mode already exists from an earlier
// resize, without stopping the switch.
bool XSession::ResizeScreen(int width, int height) {
    const std::string program = FindProgram("xrandr");
    if (program.empty() || !connection_)
        return false;
    ChildSetup setup;
    setup.minimalEnvironment = true;
    setup.env = Environment();
    // Xvfb has one output, "screen", and only its start-up size as a mode: the new size is
    // made a mode of it first.
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    auto run = [&](const std::vector<std::string>& args) {
        const ProcessResult result = RunProcess(program, args, setup, 5s);
        return result.finished && result.exitCode == 0;
    };
    // The arguments are the mode's name, clock, four horizontal timings and four vertical ones,
    // with only the visible width and height set: 800x600 gives "800x600 0 800 0 0 0 600 0 0 0".
    run({"--newmode", size, "0", std::to_string(width), "0", "0", "0", std::to_string(height), "0",
         "0", "0"});
    run({"--addmode", "screen", size});
    if (!run({"--output", "screen", "--mode", size, "--fb", size}))
        return false;
    // The size is recorded before the root is seen to change, so SaveScreenshot uses the new size
    // even when the wait below times out.
    screenWidth_ = width;
    screenHeight_ = height;
    return WaitUntil(
        [&] {
            XWindowAttributes attributes{};
            return XGetWindowAttributes(connection_->display, connection_->root, &attributes) &&
                   attributes.width == width && attributes.height == height;
        },
        5s, 20ms);
}

// Returns the first 32-bit item of the named property as a long, or -1 when there is no connection
// or the property is missing or not in 32-bit format. The atom is interned, that is created, if
// the server does not know the name yet.
long XSession::CardinalProperty(unsigned long window, const char* name) {
    if (!connection_)
        return -1;
    const Atom property = XInternAtom(connection_->display, name, False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    if (XGetWindowProperty(connection_->display, window, property, 0, 1, False, AnyPropertyType,
                           &type, &format, &items, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32 && items >= 1)
            value = *reinterpret_cast<long*>(data);
        XFree(data);
    }
    return value;
}

long XSession::WindowDesktop(unsigned long window) {
    return CardinalProperty(window, "_NET_WM_DESKTOP");
}

long XSession::CurrentDesktop() {
    return connection_ ? CardinalProperty(connection_->root, "_NET_CURRENT_DESKTOP") : -1;
}

unsigned long XSession::ActiveWindow() {
    const long active =
        connection_ ? CardinalProperty(connection_->root, "_NET_ACTIVE_WINDOW") : -1;
    // A missing _NET_ACTIVE_WINDOW (-1) becomes 0, meaning no active window.
    return active < 0 ? 0 : static_cast<unsigned long>(active);
}

// Replaces RESOURCE_MANAGER on the root window, where Xlib clients look for X resources; XSync
// makes sure the server holds it before a client is started, and -noreset keeps it when clients
// leave.
bool XSession::SetResources(const std::string& resources) {
    if (!connection_)
        return false;
    const Atom manager = XInternAtom(connection_->display, "RESOURCE_MANAGER", False);
    XChangeProperty(connection_->display, connection_->root, manager, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
    XSync(connection_->display, False);
    return true;
}

// Returns the first item of WM_STATE, the ICCCM state (0 withdrawn, 1 normal, 3 iconic); 0 also
// when the property is absent or there is no connection.
int XSession::WmState(unsigned long window) {
    if (!connection_)
        return 0;
    const Atom wmState = XInternAtom(connection_->display, "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    int state = 0;
    if (XGetWindowProperty(connection_->display, window, wmState, 0, 2, False, wmState, &type,
                           &format, &items, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32 && items >= 1)
            state = static_cast<int>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return state;
}

bool XSession::StartXvfb(std::string& error) {
    // Xvfb picks a free display itself and writes its number to the descriptor -displayfd
    // names: here its standard output, a pipe. -noreset keeps the server (and what is set on the
    // root window) when its last client leaves.
    int fds[2];
    // O_CLOEXEC keeps the descriptors from leaking into other children; ChildSetup passes the
    // write end on as Xvfb's standard output.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = "no pipe for Xvfb";
        return false;
    }
    ChildSetup setup;
    setup.minimalEnvironment = true;
    setup.outputDescriptor = fds[1];
    setup.errorPath = folder_ / "xvfb.log";
    const bool started =
        xvfb_.Start(FindProgram("Xvfb"),
                    {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0",
                     std::to_string(screenWidth_) + "x" + std::to_string(screenHeight_) + "x24"},
                    setup);
    ::close(fds[1]);
    if (!started) {
        ::close(fds[0]);
        error = "Xvfb did not start";
        return false;
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    // Reads until a newline arrives, the 15 s deadline passes, poll fails or times out, or the
    // pipe closes. A server that writes "99\n" gives the display ":99".
    while (number.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[32];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        error = "Xvfb gave no display number within 15 s; its log: " + Tail(folder_ / "xvfb.log");
        return false;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
}

// Stops waiting early if openbox exits; _NET_SUPPORTING_WM_CHECK on the root is the sign that a
// window manager has taken the screen. Both a timeout and an exit count as failure.
bool XSession::WaitForWindowManager(std::string& error) {
    const bool announced = WaitUntil(
        [&] {
            return !windowManager_.Running() ||
                   connection_->HasProperty(connection_->root, connection_->wmCheck);
        },
        10s, 20ms);
    if (!announced || !windowManager_.Running()) {
        error = "openbox did not take the screen within 10 s; its log: " +
                Tail(folder_ / "openbox.log");
        return false;
    }
    return true;
}

// Waits for the tray selection to get an owner, or for the tray to exit, then records every window
// in the whole tree whose class matches the tray; WindowsOf and TrayIconOf search below these.
bool XSession::WaitForTray(std::string& error) {
    const bool owned = WaitUntil(
        [&] {
            return !tray_.Running() ||
                   XGetSelectionOwner(connection_->display, connection_->traySelection) != None;
        },
        10s, 20ms);
    if (!owned || !tray_.Running()) {
        error = trayProgram_.program + " did not take the tray selection within 10 s; its log: " +
                Tail(folder_ / "tray.log");
        return false;
    }
    connection_->Walk(connection_->root, [&](Window window) {
        if (IsTray(window))
            trayWindows_.push_back(window);
    });
    return true;
}

void XSession::Stop() {
    // The connection goes first: Xlib ends the process when its server goes away under it.
    connection_.reset();
    trayWindows_.clear();
    // Children end in the reverse of their start order; each gets SIGTERM and is killed if it has
    // not exited within 3 s.
    for (ChildProcess* child : {&tray_, &windowManager_, &xvfb_}) {
        if (child->Running()) {
            child->Signal(SIGTERM);
            if (!child->WaitForExit(3s))
                child->Kill();
        }
    }
}

// Ends only Xvfb, abruptly, closing the connection first as Stop does; openbox and the tray are
// left for Stop.
void XSession::KillServer() {
    connection_.reset();
    trayWindows_.clear();
    xvfb_.Kill();
    (void)xvfb_.WaitForExit(3s);
}

// Every child gets this display. Without a bus given, DBUS_SESSION_BUS_ADDRESS names a socket path
// in the session folder that nothing here creates.
std::map<std::string, std::optional<std::string>> XSession::Environment() const {
    return {
        {"DISPLAY", display_},
        {"DBUS_SESSION_BUS_ADDRESS",
         sessionBus_.empty() ? "unix:path=" + (folder_ / "no-session-bus") : sessionBus_},
        {"WAYLAND_DISPLAY", std::nullopt},
    };
}

// Returns nothing without a connection; otherwise the windows carrying pid's _NET_WM_PID, found by
// the walks below and ordered by id.
std::vector<XWindowInfo> XSession::WindowsOf(pid_t pid) {
    std::vector<XWindowInfo> out;
    if (!connection_)
        return out;
    auto visit = [&](Window window) {
        if (connection_->Pid(window) != pid)
            return;
        if (auto info = connection_->Describe(window))
            out.push_back(*info);
    };
    // A program's windows are the top-level ones (popups), those inside the window manager's
    // frames, and its tray icon: three levels below the root and the tray's subtrees, which
    // keeps a look cheap enough to poll.
    connection_->Walk(connection_->root, visit, 3);
    for (unsigned long tray : trayWindows_)
        connection_->Walk(tray, visit);
    // The tray's subtrees can lie within the three root levels too, so a window may be visited
    // twice; sorting by id and std::unique leave one entry each.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const auto& a, const auto& b) { return a.id == b.id; }),
              out.end());
    return out;
}

// The class is lowercased before the comparison, so windowClass has to be lowercase to match; a
// window without a class never matches.
bool XSession::IsTray(unsigned long window) {
    std::string name = connection_->ClassName(window);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return !name.empty() && name == trayProgram_.windowClass;
}

// Climbs parent by parent until the root or a failed query (0); the window itself is not tested.
bool XSession::InsideTray(unsigned long window) {
    for (Window w = connection_->Parent(window); w != 0 && w != connection_->root;
         w = connection_->Parent(w)) {
        if (IsTray(w))
            return true;
    }
    return false;
}

// Returns the first viewable window with that pid in walk order; once one is found the remaining
// visits return at once.
std::optional<XWindowInfo> XSession::TrayIconOf(pid_t pid) {
    if (!connection_)
        return std::nullopt;
    // Only the tray's own windows are searched, so that this is cheap enough to poll often.
    std::optional<XWindowInfo> icon;
    for (unsigned long tray : trayWindows_) {
        connection_->Walk(tray, [&](Window window) {
            if (icon || connection_->Pid(window) != pid)
                return;
            auto info = connection_->Describe(window);
            if (info && info->viewable)
                icon = info;
        });
    }
    return icon;
}

// Keeps viewable windows that are not inside the tray, so a tray icon is left out.
std::vector<XWindowInfo> XSession::ShownWindowsOf(pid_t pid) {
    std::vector<XWindowInfo> out;
    for (const auto& window : WindowsOf(pid)) {
        if (window.viewable && !InsideTray(window.id))
            out.push_back(window);
    }
    return out;
}

// Returns the first shown window, in id order, whose size is exactly width by height.
std::optional<XWindowInfo> XSession::ShownWindowOf(pid_t pid, int width, int height) {
    for (const auto& window : ShownWindowsOf(pid)) {
        if (window.rect.width == width && window.rect.height == height)
            return window;
    }
    return std::nullopt;
}

// Returns the rectangles of the window's bounding shape as the Shape extension reports them,
// relative to the window's origin; empty without a connection.
std::vector<ScreenRect> XSession::BoundingShape(unsigned long window) {
    std::vector<ScreenRect> out;
    if (!connection_)
        return out;
    int count = 0;
    int ordering = 0;
    XRectangle* rects =
        XShapeGetRectangles(connection_->display, window, ShapeBounding, &count, &ordering);
    for (int i = 0; i < count; ++i)
        out.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
    if (rects != nullptr)
        XFree(rects);
    return out;
}

// Reads one root pixel; the mask keeps the 24 colour bits, e.g. 0x336699, on the 24-bit screen
// Xvfb was started with.
std::optional<unsigned> XSession::Pixel(int x, int y) {
    if (!connection_)
        return std::nullopt;
    XImage* image =
        XGetImage(connection_->display, connection_->root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return std::nullopt;
    const unsigned pixel = static_cast<unsigned>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(image);
    return pixel;
}

void XSession::SetDesktopColour(unsigned rgb) {
    if (!connection_)
        return;
    // A 24-bit TrueColor screen (as started): the pixel value is the colour.
    XSetWindowBackground(connection_->display, connection_->root, rgb);
    // Clearing repaints the root with the new background, and XSync lets a grab that follows see
    // the change.
    XClearWindow(connection_->display, connection_->root);
    XSync(connection_->display, False);
}

// Returns a null QImage without a connection or when the server refuses the area, for instance one
// outside the screen. Alpha is forced to opaque, so every pixel of the result is fully visible.
QImage XSession::Grab(const ScreenRect& rect) {
    if (!connection_)
        return {};
    XImage* image = XGetImage(connection_->display, connection_->root, rect.x, rect.y,
                              static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height),
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    QImage picture(rect.width, rect.height, QImage::Format_ARGB32);
    for (int y = 0; y < rect.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < rect.width; ++x)
            line[x] = 0xFF000000u | (static_cast<unsigned>(XGetPixel(image, x, y)) & 0xFFFFFFu);
    }
    XDestroyImage(image);
    return picture;
}

// Grabs the area over a black desktop and again over a white one, then restores the given colour.
// A pixel that differs between the two shows the desktop, fully or in part, and becomes 0,
// transparent. A window pixel 0x123456 stays, while a bare desktop pixel, 0xFF000000 in one grab
// and 0xFFFFFFFF in the other, is cleared.
QImage XSession::GrabWithoutDesktop(const ScreenRect& rect, unsigned restore) {
    SetDesktopColour(0x000000);
    QImage picture = Grab(rect);
    SetDesktopColour(0xFFFFFF);
    const QImage other = Grab(rect);
    SetDesktopColour(restore);
    // An empty result when either grab failed or their sizes differ.
    if (picture.isNull() || other.size() != picture.size())
        return {};
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const auto* otherLine = reinterpret_cast<const QRgb*>(other.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (line[x] != otherLine[x])
                line[x] = 0;
        }
    }
    return picture;
}

bool XSession::SaveScreenshot(const std::string& path) {
    // Uses the recorded screen size, which ResizeScreen updates.
    const QImage picture = Grab({0, 0, screenWidth_, screenHeight_});
    return !picture.isNull() && picture.save(QString::fromStdString(path), "PNG");
}

// Runs xdotool with the session's environment; false when it does not finish within 5 s or exits
// non-zero.
bool XSession::RunXdotool(const std::vector<std::string>& args) {
    ChildSetup setup;
    setup.minimalEnvironment = true;
    setup.env = Environment();
    const ProcessResult result = RunProcess(FindProgram("xdotool"), args, setup, 5s);
    return result.finished && result.exitCode == 0;
}

bool XSession::MovePointer(int x, int y) {
    // Not `mousemove --sync`: it waits for a motion, and there is none when the pointer is
    // already there.
    const bool ok = RunXdotool({"mousemove", std::to_string(x), std::to_string(y)}) &&
                    WaitUntil([&] { return PointerAt(x, y); }, 2s, 5ms);
    // The 100 ms pause follows every move, including one that failed.
    std::this_thread::sleep_for(100ms);
    return ok;
}

// True only when the pointer, in root coordinates, is exactly at (x, y).
bool XSession::PointerAt(int x, int y) {
    if (!connection_)
        return false;
    Window root = 0;
    Window child = 0;
    int rootX = -1;
    int rootY = -1;
    int winX = 0;
    int winY = 0;
    unsigned int mask = 0;
    return XQueryPointer(connection_->display, connection_->root, &root, &child, &rootX, &rootY,
                         &winX, &winY, &mask) != 0 &&
           rootX == x && rootY == y;
}

bool XSession::Click(int x, int y, int button) {
    const bool moved = MovePointer(x, y);
    // The click is sent even when the move failed; the result is true only if both worked.
    const bool clicked = RunXdotool({"click", std::to_string(button)});
    std::this_thread::sleep_for(250ms);
    return moved && clicked;
}

bool XSession::DoubleClick(int x, int y) {
    const bool moved = MovePointer(x, y);
    // Well inside the 400 ms that Qt takes as a double click without a desktop's setting.
    const bool clicked = RunXdotool({"click", "--repeat", "2", "--delay", "120", "1"});
    std::this_thread::sleep_for(250ms);
    return moved && clicked;
}

bool XSession::Key(const std::string& keys) {
    // xdotool waits 100 ms between keystrokes; the pause after lets the keys take effect before
    // the caller goes on.
    const bool ok = RunXdotool({"key", "--delay", "100", keys});
    std::this_thread::sleep_for(150ms);
    return ok;
}

}  // namespace tqv::test

// Test helper: a real X session of its own for the whole window program. Xvfb on a free display
// (it picks the number itself, so sessions of tests running side by side never meet), openbox as
// the window manager and trayer (or another program a test names) as an XEmbed tray. Windows and
// pixels are read through Xlib, input goes through xdotool, as a user's would. Every wait is
// bounded; stopping (or the destructor) ends the three programs.
#pragma once

#include <sys/types.h>

#include <QImage>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace tqv::test {

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool Contains(int px, int py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    int CentreX() const { return x + width / 2; }
    int CentreY() const { return y + height / 2; }
};

// One window of the X server as the session found it.
struct XWindowInfo {
    unsigned long id = 0;
    ScreenRect rect;        // position on the screen (absolute) and size
    bool viewable = false;  // mapped, and every window above it too
    bool overrideRedirect = false;
    pid_t pid = 0;  // _NET_WM_PID, 0 when the window has none
    std::string name;
};

class XSession {
  public:
    static constexpr int kScreenWidth = 1920;
    static constexpr int kScreenHeight = 1080;

    // The program that keeps the tray: trayer unless a test names another.
    struct Tray {
        std::string program;  // a full path; empty: trayer
        std::vector<std::string> args;
        std::string windowClass;  // the class of its windows (WM_CLASS), how its icons are found
    };

    // Before Start: the size of the screen (kScreenWidth x kScreenHeight unless set) and the tray.
    void SetScreenSize(int width, int height);
    void UseTray(Tray tray);
    // Before Start: a D-Bus session bus for the session's programs (the tray's, the program's);
    // without one they get an address that leads nowhere.
    void UseSessionBus(std::string address);
    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }

    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // The programs a session needs that this machine lacks, blank-separated; empty when it has
    // them all.
    static std::string MissingPrograms();

    // Starts Xvfb, openbox and the tray and waits for each to be ready (the window manager
    // announced, the tray's selection owned). False with the reason in `error`.
    bool Start(std::string& error);
    // Ends the tray, openbox and Xvfb, in that order.
    void Stop();
    // Kills the X server under its clients, as a crash does; the rest of the session ends with
    // it.
    void KillServer();

    // What the tray program wrote so far (standard output and errors).
    std::string TrayOutput() const;

    // Ends the tray program at once (as a crash would) and starts it again, waiting until the
    // new one owns the tray selection. False with the reason in `error`.
    bool RestartTray(std::string& error);

    // Changes the screen's size through RandR (xrandr), as a monitor change or a virtual
    // machine's window does; the window manager follows. False when it did not take.
    bool ResizeScreen(int width, int height);

    // The virtual desktop a window is on (_NET_WM_DESKTOP), the one shown (_NET_CURRENT_DESKTOP
    // of the root), and the active window (_NET_ACTIVE_WINDOW); -1 or 0 when not set.
    long WindowDesktop(unsigned long window);
    long CurrentDesktop();
    unsigned long ActiveWindow();

    // xdotool with `args` (for instance {"set_desktop", "1"}); true when it succeeded.
    bool Xdotool(const std::vector<std::string>& args) { return RunXdotool(args); }

    // Sets the X resources of the screen (the root window's RESOURCE_MANAGER, as xrdb does),
    // for instance "Xft.dpi:\t192\n"; programs started afterwards read them. Xvfb runs with
    // -noreset, so they stay when the last client leaves.
    bool SetResources(const std::string& resources);

    // ":N"
    const std::string& display() const { return display_; }
    // What a program of this session needs in its environment: the display, and the session
    // bus given to UseSessionBus, else a D-Bus session address that leads nowhere, so that Qt
    // finds no StatusNotifierItem host and uses the XEmbed tray (and no bus is launched on the
    // display's behalf).
    std::map<std::string, std::optional<std::string>> Environment() const;

    // Every window of the process `pid`: its top-level windows, its tray icon, its popups.
    std::vector<XWindowInfo> WindowsOf(pid_t pid);
    // The window of `pid` that the tray has embedded, if any.
    std::optional<XWindowInfo> TrayIconOf(pid_t pid);
    // The viewable windows of `pid` that are not inside the tray.
    std::vector<XWindowInfo> ShownWindowsOf(pid_t pid);
    // The viewable window of `pid` outside the tray of exactly this size.
    std::optional<XWindowInfo> ShownWindowOf(pid_t pid, int width, int height);

    // The bounding shape of a window: its rectangles, relative to the window. One rectangle
    // covering the window when it is not shaped; none when the window is gone.
    std::vector<ScreenRect> BoundingShape(unsigned long window);

    // The ICCCM state the window manager gave a program's window (WM_STATE): 1 normal,
    // 3 iconic (minimised, with its taskbar entry); 0 withdrawn (hidden) or no state at all.
    int WmState(unsigned long window);

    // The colour of a screen pixel as 0xRRGGBB, what the user sees there.
    std::optional<unsigned> Pixel(int x, int y);
    // Paints the desktop (the root window) in one colour.
    void SetDesktopColour(unsigned rgb);
    // What the screen shows in `rect`; a null image on failure.
    QImage Grab(const ScreenRect& rect);
    // The same with the desktop seen through made transparent: grabbed over two desktop colours,
    // the pixels that differ are the desktop's. Leaves the desktop in `restore`.
    QImage GrabWithoutDesktop(const ScreenRect& rect, unsigned restore);
    // The whole screen as a PNG file.
    bool SaveScreenshot(const std::string& path);

    // Input, as xdotool sends it. Each one leaves a short pause behind it: openbox holds the
    // pointer for a moment after a press, and input sent at once after it can be lost.
    bool MovePointer(int x, int y);
    bool Click(int x, int y, int button = 1);
    bool DoubleClick(int x, int y);
    bool Key(const std::string& keys);

  private:
    struct Connection;

    bool RunXdotool(const std::vector<std::string>& args);
    bool PointerAt(int x, int y);
    bool StartXvfb(std::string& error);
    bool StartTray(std::string& error);
    long CardinalProperty(unsigned long window, const char* name);
    bool WaitForWindowManager(std::string& error);
    bool WaitForTray(std::string& error);
    // Whether the window is one of trayer's own (its panel, its tray).
    bool IsTray(unsigned long window);
    bool InsideTray(unsigned long window);

    TempDir folder_{"tqv-xsession"};
    int screenWidth_ = kScreenWidth;
    int screenHeight_ = kScreenHeight;
    Tray trayProgram_;
    std::string sessionBus_;
    std::string display_;
    ChildProcess xvfb_;
    ChildProcess windowManager_;
    ChildProcess tray_;
    std::unique_ptr<Connection> connection_;
    std::vector<unsigned long> trayWindows_;
};

}  // namespace tqv::test

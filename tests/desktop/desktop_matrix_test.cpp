// The window program on four kinds of desktop, end to end, each with a screenshot of the window
// shown there (desktops/NAME.png beside the test, or docs/desktops/ through
// tools/take-screenshots.sh):
//  - X11 with an XEmbed tray (openbox, trayer): the icon; a double click shows the window.
//  - X11 with a StatusNotifierItem tray (openbox, xfce4-panel's status tray) on a session bus of
//    the test's own: the icon registers with the watcher; its activation shows the window.
//  - Wayland on a tiling compositor with a StatusNotifierItem tray (sway, headless, with waybar's
//    tray), run as an ordinary user: the icon registers, its activation shows the window, and
//    sway floats it at 1049 x 600 instead of tiling it.
//  - Wayland without a tray (weston, headless): the program waits for a tray (shortened here with
//    TARQUELONVIST_TRAY_WAIT_MS), then shows the window.
// A desktop whose programs are not installed is skipped with the reason.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>

#include "tests/desktop/desktop_tools.h"
#include "tests/desktop/window_program.h"
#include "tests/desktop/window_session_fixture.h"
#include "tests/desktop/x_session.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace tqv::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Every desktop gets a screen of this size: room for the window and a panel, small pictures.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

// By then the window shows the monitor's first values (its first cycle comes two seconds after
// the start) and the compositor has the frame.
constexpr auto kFirstValuesShown = 3500ms;

// The Min button in the window.
constexpr ScreenRect kMinButton{975, 20, 30, 30};

// The desktop's colour in the pictures (the tests look for the window over a colour the skin never
// paints, which is loud).
constexpr unsigned kPictureDesktop = 0x2E4A62;

// The wait for a tray where there is none, shortened from the program's 30 s.
constexpr auto kTrayWait = 3s;

// Qt's Wayland platform plugin, where Qt looks for it; empty when it is not installed.
std::string WaylandPlugin() {
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms");
    const auto found = platforms.entryList({"libqwayland*.so"}, QDir::Files);
    return found.isEmpty() ? std::string() : platforms.filePath(found.first()).toStdString();
}

// LSAN_OPTIONS for the program on Wayland: Qt's Wayland platform leaves a few of
// libwayland-client's proxies behind at exit, which are none of the program's.
std::string WaylandLsanOptions(const std::string& folder) {
    const std::string suppressions = folder + "/lsan-suppressions";
    WriteFile(suppressions, "leak:libwayland-client.so\n");
    const char* lsan = std::getenv("LSAN_OPTIONS");
    return (lsan != nullptr && lsan[0] != '\0' ? std::string(lsan) + ":" : std::string()) +
           "suppressions=" + suppressions;
}

std::string Tail(const std::string& path, std::size_t bytes = 3000) {
    std::string text = ReadFile(path);
    if (text.size() > bytes)
        text = "..." + text.substr(text.size() - bytes);
    return text;
}

// Whether all of `rect` is on the screen (where the window manager put it is tested elsewhere).
bool OnScreen(const ScreenRect& rect) {
    return rect.x >= 0 && rect.y >= 0 && rect.x + rect.width <= kScreenWidth &&
           rect.y + rect.height <= kScreenHeight;
}

void Report(const std::string& desktop, ChildProcess::Clock::time_point started) {
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(ChildProcess::Clock::now() - started);
    std::cout << desktop << ": the program's start to its window shown took " << took.count()
              << " ms\n";
}

// The X11 desktops: openbox on Xvfb with a tray.
class X11Desktop : public WindowSessionFixture {
  protected:
    void ConfigureSession() override { session_.SetScreenSize(kScreenWidth, kScreenHeight); }

    // The picture, with the icon in the tray: Min hides the shown window into the tray (the
    // icon comes back), a second start shows it again and leaves the icon there.
    void TakePicture(const XWindowInfo& shown, const std::function<bool()>& iconThere,
                     const std::string& name) {
        ASSERT_TRUE(session_.Click(shown.rect.x + kMinButton.CentreX(),
                                   shown.rect.y + kMinButton.CentreY()));
        EXPECT_TRUE(WaitUntil(
            [&] {
                return !session_.ShownWindowOf(window_.pid(), kWindowWidth, kWindowHeight) &&
                       iconThere();
            },
            10s, 100ms))
            << "Min did not hide the window into the tray";
        ChildProcess second;
        ASSERT_TRUE(program_.Start(second, {}, session_.Environment(), "second.log"));
        EXPECT_EQ(second.WaitForExit(10s), 0) << "the second start did not end with status 0";
        ASSERT_TRUE(WaitForMainWindow(window_.pid()));
        EXPECT_TRUE(iconThere()) << "the icon left the tray at the second start";
        session_.MovePointer(kScreenWidth - 1, kScreenHeight - 1);
        std::this_thread::sleep_until(window_.started() + kFirstValuesShown);
        session_.SetDesktopColour(kPictureDesktop);
        EXPECT_TRUE(session_.SaveScreenshot(DesktopScreenshotPath(name)));
    }
};

// X11 with an XEmbed tray.
using DesktopMatrixOpenboxTrayer = X11Desktop;

TEST_F(DesktopMatrixOpenboxTrayer, TheIconIsInTheTrayAndADoubleClickShowsTheWindow) {
    StartProgram(window_);
    std::optional<XWindowInfo> icon;
    ASSERT_TRUE(WaitUntil([&] { return (icon = session_.TrayIconOf(window_.pid())).has_value(); },
                          20s, 50ms))
        << "no icon in trayer within 20 s; shown:"
        << Describe(session_.ShownWindowsOf(window_.pid()));
    EXPECT_FALSE(session_.ShownWindowOf(window_.pid(), kWindowWidth, kWindowHeight))
        << "the window shows before the icon was used";

    ASSERT_TRUE(session_.DoubleClick(icon->rect.CentreX(), icon->rect.CentreY()));
    const auto shown = WaitForMainWindow(window_.pid());
    ASSERT_TRUE(shown);
    Report("openbox + trayer", window_.started());
    EXPECT_TRUE(OnScreen(shown->rect)) << "the window lies off the screen";
    TakePicture(
        *shown, [&] { return session_.TrayIconOf(window_.pid()).has_value(); },
        "x11-openbox-trayer");
}

// X11 with a StatusNotifierItem tray: xfce4-panel with its status tray only, its settings in
// xfconf (started by the bus for the panel) so that it asks nothing at its first start.
constexpr const char* kXfcePanelSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

class DesktopMatrixOpenboxXfcePanel : public X11Desktop {
  protected:
    void SetUp() override {
        const std::string missing = MissingPrograms({"xfce4-panel", "dbus-daemon", "gdbus"});
        if (!missing.empty()) {
            GTEST_SKIP() << "the StatusNotifierItem tray on X11 needs xfce4-panel, dbus-daemon "
                            "and gdbus; missing here: "
                         << missing << " (tools/install-deps.sh installs them)";
        }
        const std::string config = folder_ / "config";
        WriteFile(config + "/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml", kXfcePanelSettings);
        std::string error;
        ASSERT_TRUE(bus_.Start(
            folder_.path().string(),
            {{"HOME", folder_ / "home"}, {"XDG_CONFIG_HOME", config}, {"NO_AT_BRIDGE", "1"}},
            nullptr, error))
            << error;
        WindowSessionFixture::SetUp();
    }

    void ConfigureSession() override {
        X11Desktop::ConfigureSession();
        session_.UseSessionBus(bus_.address());
        session_.UseTray({FindProgram("xfce4-panel"), {"--disable-wm-check"}, "xfce4-panel"});
    }

    void TearDown() override {
        if (HasFailure())
            std::cerr << "xfce4-panel's output:\n" << session_.TrayOutput();
        WindowSessionFixture::TearDown();
        session_.Stop();
        bus_.Stop();
    }

    TempDir folder_{"tqv-xfce"};
    SessionBus bus_;
};

TEST_F(DesktopMatrixOpenboxXfcePanel,
       TheIconRegistersWithTheWatcherAndItsActivationShowsTheWindow) {
    ASSERT_TRUE(WaitUntil([&] { return bus_.HostRegistered(); }, 10s, 100ms))
        << "xfce4-panel registered no StatusNotifierItem host";
    StartProgram(window_);
    std::optional<std::string> item;
    ASSERT_TRUE(
        WaitUntil([&] { return (item = bus_.ItemOf(window_.pid())).has_value(); }, 20s, 200ms))
        << "the program registered no item with the watcher within 20 s; items:" << [&] {
               std::string all;
               for (const auto& i : bus_.RegisteredItems())
                   all += " " + i;
               return all;
           }();
    EXPECT_FALSE(session_.TrayIconOf(window_.pid()))
        << "an XEmbed icon beside the StatusNotifierItem";
    EXPECT_FALSE(session_.ShownWindowOf(window_.pid(), kWindowWidth, kWindowHeight))
        << "the window shows before the icon was used";

    ASSERT_TRUE(bus_.Activate(*item)) << "Activate on " << *item << " failed";
    const auto shown = WaitForMainWindow(window_.pid());
    ASSERT_TRUE(shown);
    Report("openbox + xfce4-panel", window_.started());
    EXPECT_TRUE(OnScreen(shown->rect)) << "the window lies off the screen";
    TakePicture(
        *shown, [&] { return bus_.ItemOf(window_.pid()).has_value(); }, "x11-xfce4-panel");
}

// sway with waybar's tray, as an ordinary user.
constexpr const char* kSwayConfig =
    "output HEADLESS-1 resolution 1280x800 bg #2e4a62 solid_color\n"
    "xwayland disable\n"
    "default_border pixel 2\n";

constexpr const char* kWaybarConfig =
    R"({"layer": "top", "position": "top", "height": 30, "modules-left": [], )"
    R"("modules-center": [], "modules-right": ["tray"], "tray": {"icon-size": 22, "spacing": 8}})";

constexpr const char* kWaybarStyle =
    "* { font-family: sans-serif; font-size: 13px; }\n"
    "window#waybar { background: #1d1f21; }\n"
    "#tray { padding: 0 8px; }\n";

// The node of the tree (swaymsg -t get_tree) that holds `pid`'s window, and whether it lies in a
// floating_nodes list.
struct SwayNode {
    QJsonObject node;
    bool floating = false;
};

std::optional<SwayNode> FindNode(const QJsonObject& tree, pid_t pid, bool floating = false) {
    if (tree.value(QStringLiteral("pid")).toInt() == pid)
        return SwayNode{tree, floating};
    for (const char* list : {"nodes", "floating_nodes"}) {
        const bool inFloating = floating || std::string(list) == "floating_nodes";
        for (const auto& child : tree.value(QLatin1String(list)).toArray()) {
            if (auto found = FindNode(child.toObject(), pid, inFloating))
                return found;
        }
    }
    return std::nullopt;
}

class DesktopMatrixSwayWaybar : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string missing =
            MissingPrograms({"sway", "swaymsg", "waybar", "grim", "dbus-daemon", "gdbus"});
        if (!missing.empty()) {
            GTEST_SKIP() << "the sway desktop needs sway, waybar, grim, dbus-daemon and gdbus; "
                            "missing here: "
                         << missing << " (tools/install-deps.sh installs them)";
        }
        if (WaylandPlugin().empty()) {
            GTEST_SKIP() << "Qt's Wayland platform plugin is not installed (qt6-wayland; "
                            "tools/install-deps.sh installs it)";
        }
        std::string why;
        user_ = DesktopUser::Find(why);
        if (!user_)
            GTEST_SKIP() << "sway refuses to run as root: " << why;

        desk_ = program_.Root() + "/desktop";
        WriteFile(desk_ + "/sway.conf", kSwayConfig);
        WriteFile(desk_ + "/waybar.json", kWaybarConfig);
        WriteFile(desk_ + "/waybar.css", kWaybarStyle);
        fs::create_directories(desk_ + "/home");
        program_.WriteSettings(1);
        lsanOptions_ = WaylandLsanOptions(program_.Root());
        // The whole folder becomes the user's: the program's copy, its settings, its runtime
        // folder (mode 0700, as the session's must be), the desktop's files.
        std::string error;
        ASSERT_TRUE(user_->Own(program_.Root(), error)) << error;
        fs::permissions(program_.Runtime(), fs::perms::owner_all, fs::perm_options::replace);

        base_ = {{"HOME", desk_ + "/home"},
                 {"XDG_RUNTIME_DIR", program_.Runtime()},
                 {"NO_AT_BRIDGE", "1"},
                 {"LANG", "C.UTF-8"}};
        ASSERT_TRUE(bus_.Start(program_.Runtime(), base_, &*user_, error)) << error;
        base_["DBUS_SESSION_BUS_ADDRESS"] = bus_.address();

        ChildSetup sway = SetupFor("sway.log");
        sway.env["WLR_BACKENDS"] = "headless";
        sway.env["WLR_RENDERER"] = "pixman";
        sway.env["WLR_LIBINPUT_NO_DEVICES"] = "1";
        ASSERT_TRUE(user_->Start(sway_, FindProgram("sway"), {"-c", desk_ + "/sway.conf"}, sway));
        // Its sockets appear in the runtime folder: the Wayland display and the IPC socket.
        ASSERT_TRUE(WaitUntil(
                        [&] {
                            for (const auto& entry : fs::directory_iterator(program_.Runtime())) {
                                const std::string name = entry.path().filename().string();
                                if (name.rfind("wayland-", 0) == 0 &&
                                    name.find('.') == std::string::npos)
                                    display_ = name;
                                if (name.rfind("sway-ipc.", 0) == 0)
                                    ipc_ = entry.path().string();
                            }
                            return (!display_.empty() && !ipc_.empty()) || !sway_.Running();
                        },
                        15s, 20ms) &&
                    sway_.Running())
            << "sway did not start; its log:\n"
            << Tail(desk_ + "/sway.log");
        base_["WAYLAND_DISPLAY"] = display_;
        base_["SWAYSOCK"] = ipc_;

        ASSERT_TRUE(user_->Start(waybar_, FindProgram("waybar"),
                                 {"-c", desk_ + "/waybar.json", "-s", desk_ + "/waybar.css"},
                                 SetupFor("waybar.log")));
        ASSERT_TRUE(
            WaitUntil([&] { return bus_.HostRegistered() || !waybar_.Running(); }, 15s, 100ms) &&
            waybar_.Running())
            << "waybar's tray registered no StatusNotifierItem host; its log:\n"
            << Tail(desk_ + "/waybar.log");
    }

    void TearDown() override {
        if (HasFailure() && !program_.Root().empty()) {
            std::cerr << "the program's output:\n"
                      << Tail(program_.Root() + "/window.log") << "\nsway's log:\n"
                      << Tail(desk_ + "/sway.log", 1500) << "\nwaybar's log:\n"
                      << Tail(desk_ + "/waybar.log", 1500) << "\n";
        }
        window_.Kill();
        for (ChildProcess* child : {&waybar_, &sway_}) {
            if (child->Running()) {
                child->Signal(SIGTERM);
                if (!child->WaitForExit(3s))
                    child->Kill();
            }
        }
        bus_.Stop();
    }

    ChildSetup SetupFor(const std::string& log) const {
        ChildSetup setup;
        setup.minimalEnvironment = true;
        setup.env = base_;
        setup.outputPath = setup.errorPath = desk_ + "/" + log;
        return setup;
    }

    // sway's view of the windows.
    std::optional<QJsonObject> Tree() const {
        const ProcessResult result =
            user_->Run(FindProgram("swaymsg"), {"-t", "get_tree"}, SetupFor("swaymsg.log"), 10s);
        if (!result.finished || result.exitCode != 0)
            return std::nullopt;
        return QJsonDocument::fromJson(QByteArray::fromStdString(result.output)).object();
    }

    WindowProgramFolder program_;
    std::optional<DesktopUser> user_;
    std::string desk_;
    std::string lsanOptions_;
    Environment base_;
    std::string display_;
    std::string ipc_;
    SessionBus bus_;
    ChildProcess sway_;
    ChildProcess waybar_;
    ChildProcess window_;
};

TEST_F(DesktopMatrixSwayWaybar, TheIconRegistersItsActivationShowsTheWindowAndSwayFloatsIt) {
    // The user's runtime folder is the program's too: sway's sockets are in it.
    const Environment session = {{"WAYLAND_DISPLAY", display_},
                                 {"QT_QPA_PLATFORM", "wayland"},
                                 {"DISPLAY", std::nullopt},
                                 {"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
                                 {"LSAN_OPTIONS", lsanOptions_}};
    ASSERT_TRUE(
        user_->Start(window_, program_.Command(), {}, program_.Setup(session, "window.log")));

    std::optional<std::string> item;
    ASSERT_TRUE(
        WaitUntil([&] { return (item = bus_.ItemOf(window_.pid())).has_value(); }, 20s, 200ms))
        << "the program registered no item with waybar's watcher within 20 s";
    auto tree = Tree();
    ASSERT_TRUE(tree) << "swaymsg -t get_tree failed";
    EXPECT_FALSE(FindNode(*tree, window_.pid())) << "the window shows before the icon was used";

    ASSERT_TRUE(bus_.Activate(*item)) << "Activate on " << *item << " failed";
    std::optional<SwayNode> node;
    const bool shown = WaitUntil(
        [&] {
            tree = Tree();
            node = tree ? FindNode(*tree, window_.pid()) : std::nullopt;
            return node.has_value() && node->node.value(QStringLiteral("visible")).toBool();
        },
        20s, 100ms);
    ASSERT_TRUE(shown) << "sway shows no window of the program within 20 s after Activate";
    Report("sway + waybar", window_.started());
    const QJsonObject rect = node->node.value(QStringLiteral("window_rect")).toObject();
    EXPECT_TRUE(node->floating) << "the window is tiled, not floating: "
                                << QJsonDocument(node->node).toJson().toStdString();
    EXPECT_EQ(rect.value(QStringLiteral("width")).toInt(), kWindowWidth);
    EXPECT_EQ(rect.value(QStringLiteral("height")).toInt(), kWindowHeight);

    // It ends on SIGTERM (its exit status is the Wayland smoke test's to check).
    window_.Signal(SIGTERM);
    ASSERT_TRUE(window_.WaitForExit(kStopBound)) << "not ended within the stop bound on SIGTERM";

    // The picture, with the icon in waybar's tray: the program started again with --show, which
    // shows the window at once and keeps the icon. (Min cannot be clicked here: a headless sway
    // without input devices gives its clients no pointer.)
    ASSERT_TRUE(user_->Start(window_, program_.Command(), {"--show"},
                             program_.Setup(session, "window-shown.log")));
    EXPECT_TRUE(WaitUntil(
        [&] {
            tree = Tree();
            return tree && FindNode(*tree, window_.pid()) && bus_.ItemOf(window_.pid());
        },
        20s, 100ms))
        << "started with --show, the program showed no window with its icon in the tray";

    // The first values come with the monitor's first cycle, two seconds after the start.
    std::this_thread::sleep_until(window_.started() + kFirstValuesShown);
    const ProcessResult taken = user_->Run(FindProgram("grim"), {"-"}, SetupFor("grim.log"), 20s);
    EXPECT_TRUE(taken.finished && taken.exitCode == 0 && !taken.output.empty())
        << "grim failed: " << taken.errors;
    WriteFile(DesktopScreenshotPath("wayland-sway-waybar"), taken.output);
}

// weston without a tray.
TEST(DesktopMatrixWestonNoTray, TheWindowShowsOnceTheWaitForATrayIsOver) {
    const std::string missing = MissingPrograms({"weston", "weston-screenshooter"});
    if (!missing.empty()) {
        GTEST_SKIP() << "the Wayland desktop without a tray needs weston; missing here: " << missing
                     << " (tools/install-deps.sh installs it)";
    }
    if (WaylandPlugin().empty()) {
        GTEST_SKIP() << "Qt's Wayland platform plugin is not installed (qt6-wayland; "
                        "tools/install-deps.sh installs it)";
    }
    constexpr const char* kSocket = "wayland-tqv-matrix";
    WindowProgramFolder program;
    program.WriteSettings(1);

    // Headless, drawn by pixman so that the screenshooter (allowed by --debug) gets pixels.
    ChildProcess weston;
    ChildSetup westonSetup;
    westonSetup.minimalEnvironment = true;
    westonSetup.env = {{"HOME", program.Root() + "/weston-home"},
                       {"XDG_RUNTIME_DIR", program.Runtime()}};
    westonSetup.outputPath = westonSetup.errorPath = program.Root() + "/weston.log";
    ASSERT_TRUE(weston.Start(
        FindProgram("weston"),
        {"--backend=headless-backend.so", "--use-pixman", "--debug",
         std::string("--socket=") + kSocket, "--idle-time=0", "--no-config",
         "--width=" + std::to_string(kScreenWidth), "--height=" + std::to_string(kScreenHeight)},
        westonSetup));
    const std::string socket = program.Runtime() + "/" + kSocket;
    WaitUntil([&] { return ::access(socket.c_str(), F_OK) == 0 || !weston.Running(); }, 10s, 20ms);
    if (::access(socket.c_str(), F_OK) != 0) {
        GTEST_SKIP() << "weston cannot run here; its log:\n"
                     << ReadFile(program.Root() + "/weston.log");
    }

    ChildProcess window;
    ASSERT_TRUE(
        program.Start(window, {},
                      {{"WAYLAND_DISPLAY", kSocket},
                       {"QT_QPA_PLATFORM", "wayland"},
                       {"WAYLAND_DEBUG", "client"},
                       {"TARQUELONVIST_TRAY_WAIT_MS",
                        std::to_string(std::chrono::milliseconds(kTrayWait).count())},
                       {"LSAN_OPTIONS", WaylandLsanOptions(program.Root())},
                       {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + program.Root() + "/none"}},
                      "window.log"));
    const std::string log = program.Root() + "/window.log";

    // The window comes once the wait is over, never before: a toplevel of 1049 x 600.
    const bool shown = WaitUntil(
        [&] {
            return ReadFile(log).find("set_window_geometry(0, 0, 1049, 600)") != std::string::npos;
        },
        kTrayWait + 20s, 50ms);
    const auto after = ChildProcess::Clock::now() - window.started();
    EXPECT_TRUE(shown) << "no 1049 x 600 window within the tray wait and 20 s";
    EXPECT_GE(after, kTrayWait) << "the window showed before the wait for a tray was over";
    if (shown) {
        Report("weston, no tray", window.started());
        // A moment for the first frame, then the screen.
        std::this_thread::sleep_for(700ms);
        const std::string shots = program.Root() + "/shots";
        fs::create_directories(shots);
        ChildSetup shooter = westonSetup;
        shooter.env["WAYLAND_DISPLAY"] = kSocket;
        shooter.outputPath = shooter.errorPath = program.Root() + "/shooter.log";
        const ProcessResult taken = RunProcess(
            "/bin/sh", {"-c", "cd \"$0\" && exec weston-screenshooter", shots}, shooter, 20s);
        std::optional<fs::path> picture;
        for (const auto& entry : fs::directory_iterator(shots))
            picture = entry.path();
        EXPECT_TRUE(taken.finished && taken.exitCode == 0 && picture)
            << "weston-screenshooter failed: " << ReadFile(program.Root() + "/shooter.log");
        if (picture) {
            fs::copy_file(*picture, DesktopScreenshotPath("wayland-weston-no-tray"),
                          fs::copy_options::overwrite_existing);
        }
    }
    ASSERT_TRUE(window.Running()) << "the program ended by itself";
    window.Signal(SIGTERM);
    EXPECT_EQ(window.WaitForExit(kStopBound), 0) << "not ended with status 0 on SIGTERM";
    weston.Signal(SIGTERM);
    weston.WaitForExit(5s);
    if (HasFailure())
        std::cerr << "the program's output (its end):\n" << Tail(log);
}

}  // namespace
}  // namespace tqv::test

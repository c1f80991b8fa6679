// A smoke test of the window program on Wayland: a headless weston as the compositor, Qt's
// Wayland platform, the display emulator as the serial display. The program starts with its
// window shown, keeps running, and ends promptly on SIGTERM with status 0. Skips where weston or
// Qt's Wayland plugin cannot run here.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QLibraryInfo>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/desktop/window_program.h"
#include "tests/support/child_process.h"
#include "tests/support/emulator_process.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace tqv::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kWeston = "/usr/bin/weston";
constexpr const char* kSocket = "wayland-tqv-test";

// Qt's Wayland platform plugin, where Qt looks for it; empty when it is not installed.
std::string WaylandPlugin() {
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms");
    const auto found = platforms.entryList({"libqwayland*.so"}, QDir::Files);
    return found.isEmpty() ? std::string() : platforms.filePath(found.first()).toStdString();
}

TEST(WaylandSmokeTest, StartsShownUnderWestonKeepsRunningAndEndsOnSigterm) {
    if (::access(kWeston, X_OK) != 0)
        GTEST_SKIP() << "weston is not installed (tools/install-deps.sh installs it)";
    if (WaylandPlugin().empty()) {
        GTEST_SKIP() << "Qt's Wayland platform plugin is not installed (qt6-wayland; "
                        "tools/install-deps.sh installs it)";
    }

    WindowProgramFolder program;
    program.WriteSettings(1);

    // The compositor, headless, with its socket in the program's runtime folder.
    ChildProcess weston;
    ChildSetup westonSetup;
    westonSetup.minimalEnvironment = true;
    westonSetup.env = {{"HOME", program.Root() + "/weston-home"},
                       {"XDG_RUNTIME_DIR", program.Runtime()}};
    westonSetup.outputPath = westonSetup.errorPath = program.Root() + "/weston.log";
    ASSERT_TRUE(weston.Start(kWeston,
                             {"--backend=headless-backend.so", std::string("--socket=") + kSocket,
                              "--idle-time=0", "--no-config", "--width=1920", "--height=1080"},
                             westonSetup));
    const std::string socket = program.Runtime() + "/" + kSocket;
    WaitUntil([&] { return ::access(socket.c_str(), F_OK) == 0 || !weston.Running(); }, 10s, 20ms);
    if (::access(socket.c_str(), F_OK) != 0) {
        GTEST_SKIP() << "weston cannot run here; its log:\n"
                     << ReadFile(program.Root() + "/weston.log");
    }

    EmulatorProcess emulator;
    ASSERT_TRUE(emulator.Start(TQV_DISPLAY_EMULATOR, {}));
    // Under LeakSanitizer: Qt's Wayland platform leaves a few of libwayland-client's proxies
    // behind at exit, which are none of the program's.
    const std::string suppressions = program.Root() + "/lsan-suppressions";
    WriteFile(suppressions, "leak:libwayland-client.so\n");
    const char* lsan = std::getenv("LSAN_OPTIONS");
    const std::string lsanOptions =
        (lsan != nullptr && lsan[0] != '\0' ? std::string(lsan) + ":" : std::string()) +
        "suppressions=" + suppressions;
    ChildProcess window;
    // WAYLAND_DEBUG shows which protocol objects the program made: its window is an xdg_toplevel.
    ASSERT_TRUE(
        program.Start(window, {"--port", emulator.path(), "--show"},
                      {{"WAYLAND_DISPLAY", kSocket},
                       {"QT_QPA_PLATFORM", "wayland"},
                       {"WAYLAND_DEBUG", "client"},
                       {"LSAN_OPTIONS", lsanOptions},
                       {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + program.Root() + "/none"}},
                      "window.log"));
    const std::string log = program.Root() + "/window.log";

    // The window: a toplevel of 1049 x 600 whose input is limited to its shape.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return ReadFile(log).find("set_window_geometry(0, 0, 1049, 600)") != std::string::npos;
        },
        20s, 50ms))
        << "no 1049 x 600 window on the compositor within 20 s";
    const std::string trace = ReadFile(log);
    EXPECT_NE(trace.find("get_toplevel"), std::string::npos);
    EXPECT_NE(trace.find("set_input_region(wl_region@"), std::string::npos)
        << "no input region set on the window";
    // It keeps running: the worker's frames reach the display.
    EXPECT_TRUE(emulator.WaitForLine(
        [](const std::string& l) { return l.rfind("FRAME cmd=show", 0) == 0; }, 20s))
        << "no frame reached the display";
    ASSERT_TRUE(window.Running()) << "the program ended by itself";

    window.Signal(SIGTERM);
    EXPECT_EQ(window.WaitForExit(6s), 0) << "not ended with status 0 within 6 s";

    weston.Signal(SIGTERM);
    weston.WaitForExit(5s);
    if (HasFailure()) {
        std::string text = ReadFile(log);
        // The protocol trace is long; its start and its end tell what went wrong.
        if (text.size() > 6000)
            text = text.substr(0, 3000) + "\n...\n" + text.substr(text.size() - 3000);
        std::cerr << "the program's output:\n" << text;
    }
}

}  // namespace
}  // namespace tqv::test

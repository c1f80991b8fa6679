// The plain command's choice, end to end with the real `tarquelonvist` in a portable folder and
// a stand-in for the window program beside it: the window program in a graphical session (same
// options), the headless monitor otherwise, saying once why; the modes as they were. And the
// one instance shared by both programs, and Qt kept out of the headless program.
#include <sys/stat.h>

#include <signal.h>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/portable_folder.h"
#include "tests/support/wait.h"

namespace tqv::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kWindowMessage = "cannot start the window program";
constexpr const char* kNoSessionMessage = "no graphical session";

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class WindowLaunchTest : public ::testing::Test {
  protected:
    enum class StandIn { Present, Missing, NotExecutable };

    void PutStandIn(StandIn standIn) {
        if (standIn == StandIn::Missing)
            return;
        WriteFile(windowProgram_, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$STANDIN_LOG\"\n");
        ::chmod(windowProgram_.c_str(), standIn == StandIn::Present ? 0755 : 0644);
    }

    ChildSetup LaunchSetup(const std::map<std::string, std::optional<std::string>>& session) const {
        ChildSetup setup;
        setup.minimalEnvironment = true;
        setup.env = {{"HOME", folder_.Home()},
                     {"XDG_CONFIG_HOME", folder_.Home() + "/.config"},
                     {"XDG_RUNTIME_DIR", folder_.Runtime()},
                     {"XDG_SESSION_ID", "launch"},
                     {"TQV_SYSFS_ROOT", folder_.Sysfs()},
                     {"STANDIN_LOG", standInLog_}};
        for (const auto& [name, value] : session)
            setup.env[name] = value;
        setup.outputPath = output_;
        setup.errorPath = errors_;
        return setup;
    }

    PortableFolder folder_{std::string(TQV_PORTABLE_DIR) + "/tarquelonvist"};
    const std::string windowProgram_ = folder_.App() + "/tarquelonvist-window";
    const std::string standInLog_ = folder_.Root() + "/standin.log";
    const std::string output_ = folder_.Root() + "/output.log";
    const std::string errors_ = folder_.Root() + "/errors.log";
};

TEST_F(WindowLaunchTest, AGraphicalSessionGetsTheWindowProgramWithTheSameOptions) {
    PutStandIn(StandIn::Present);
    const std::map<std::string, std::optional<std::string>> sessions[] = {
        {{"DISPLAY", ":97"}},
        {{"WAYLAND_DISPLAY", "wayland-7"}},
        {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", "wayland-7"}},
    };
    for (const auto& session : sessions) {
        SCOPED_TRACE(session.begin()->first + "=" + session.begin()->second.value_or("(unset)"));
        std::filesystem::remove(standInLog_);
        ChildProcess program;
        ASSERT_TRUE(program.Start(folder_.Executable(), {"--show", "--port", "/dev/pts/77"},
                                  LaunchSetup(session)));
        EXPECT_EQ(program.WaitForExit(10s), 0);
        EXPECT_EQ(ReadLines(standInLog_),
                  (std::vector<std::string>{windowProgram_, "--show", "--port", "/dev/pts/77"}));
        EXPECT_EQ(ReadFile(errors_), "");
    }

    std::filesystem::remove(standInLog_);
    ChildProcess program;
    ASSERT_TRUE(program.Start(folder_.Executable(), {"--display-settings"},
                              LaunchSetup({{"DISPLAY", ":97"}})));
    EXPECT_EQ(program.WaitForExit(10s), 0);
    EXPECT_EQ(ReadLines(standInLog_),
              (std::vector<std::string>{windowProgram_, "--display-settings"}));
}

TEST_F(WindowLaunchTest, WithoutTheWindowProgramOrASessionTheMonitorRunsHeadlessAndSaysWhy) {
    const struct {
        const char* name;
        StandIn standIn;
        std::map<std::string, std::optional<std::string>> session;
        std::vector<std::string> args;
        const char* message;  // null: none
    } cases[] = {
        {"no session", StandIn::Present, {}, {}, kNoSessionMessage},
        {"empty session variables",
         StandIn::Present,
         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
         {"--show"},
         kNoSessionMessage},
        {"window program missing", StandIn::Missing, {{"DISPLAY", ":97"}}, {}, kWindowMessage},
        {"window program not executable",
         StandIn::NotExecutable,
         {{"DISPLAY", ":97"}},
         {},
         kWindowMessage},
        {"--headless in a session",
         StandIn::Present,
         {{"DISPLAY", ":97"}},
         {"--headless"},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(windowProgram_);
        std::filesystem::remove(standInLog_);
        PutStandIn(c.standIn);
        ChildProcess program;
        ASSERT_TRUE(program.Start(folder_.Executable(), c.args, LaunchSetup(c.session)));
        // The headless monitor takes the instance's wake-up channel once it runs.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return std::filesystem::exists(folder_.Runtime() + "/tarquelonvist.launch.sock");
            },
            10s));
        EXPECT_TRUE(program.Running());
        program.Signal(SIGTERM);
        EXPECT_EQ(program.WaitForExit(10s), 0);
        const std::string errors = ReadFile(errors_);
        if (c.message) {
            EXPECT_EQ(Count(errors, c.message), 1u) << errors;
            EXPECT_NE(errors.find("running the monitor without a window"), std::string::npos);
        } else {
            EXPECT_EQ(errors.find("without a window"), std::string::npos) << errors;
        }
        EXPECT_FALSE(std::filesystem::exists(standInLog_)) << "the window program did not run";
    }
}

TEST_F(WindowLaunchTest, AWindowProgramWithNoDisplayToOpenRunsTheMonitorHeadless) {
    // The real window program: a session whose display server does not answer (a stale
    // DISPLAY, a compositor that has gone) gets the headless monitor, not a crash.
    std::filesystem::copy_file(TQV_WINDOW_PROGRAM, windowProgram_);
    const std::map<std::string, std::optional<std::string>> sessions[] = {
        {{"DISPLAY", ":1397"}},
        {{"WAYLAND_DISPLAY", folder_.Root() + "/no-compositor"}},
    };
    for (const auto& session : sessions) {
        SCOPED_TRACE(session.begin()->first);
        ChildProcess program;
        ASSERT_TRUE(program.Start(folder_.Executable(),
                                  {"--show", "--display-settings", "--port", "/dev/pts/77"},
                                  LaunchSetup(session)));
        // The window program takes the instance, finds no display, gives the instance up and
        // becomes the headless monitor, which takes it again.
        const std::string headless = folder_.Executable() + '\0' + "--headless" + '\0' + "--port" +
                                     '\0' + "/dev/pts/77" + '\0';
        const std::string cmdline = "/proc/" + std::to_string(program.pid()) + "/cmdline";
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(cmdline) == headless; }, 10s))
            << ReadFile(cmdline);
        ASSERT_TRUE(WaitUntil(
            [&] {
                return std::filesystem::exists(folder_.Runtime() + "/tarquelonvist.launch.sock");
            },
            10s));
        program.Signal(SIGTERM);
        EXPECT_EQ(program.WaitForExit(10s), 0);
        const std::string errors = ReadFile(errors_);
        EXPECT_EQ(Count(errors, "cannot open the display"), 1u) << errors;
        EXPECT_EQ(Count(errors, "running the monitor without a window"), 1u) << errors;
    }
}

TEST_F(WindowLaunchTest, ShowAndDisplaySettingsGoWithTheWindowOnly) {
    for (const char* option : {"--show", "--display-settings"}) {
        for (const char* mode : {"--headless", "--settings", "--sensors"}) {
            SCOPED_TRACE(std::string(option) + " " + mode);
            ChildProcess program;
            ASSERT_TRUE(program.Start(folder_.Executable(), {option, mode}, LaunchSetup({})));
            EXPECT_EQ(program.WaitForExit(10s), 2);
            EXPECT_NE(ReadFile(errors_).find(std::string(option) + " goes with the window"),
                      std::string::npos)
                << ReadFile(errors_);
        }
    }
    ChildProcess help;
    ASSERT_TRUE(help.Start(folder_.Executable(), {"--help"}, LaunchSetup({})));
    EXPECT_EQ(help.WaitForExit(10s), 0);
    EXPECT_NE(ReadFile(output_).find("--show"), std::string::npos);
    EXPECT_NE(ReadFile(output_).find("--display-settings"), std::string::npos);
}

TEST_F(WindowLaunchTest, ASecondStartOfTheWindowProgramWakesTheHeadlessMonitorAndEnds) {
    ChildProcess monitor;
    ASSERT_TRUE(monitor.Start(folder_.Executable(), {"--headless"}, LaunchSetup({})));
    ASSERT_TRUE(WaitUntil(
        [&] { return std::filesystem::exists(folder_.Runtime() + "/tarquelonvist.launch.sock"); },
        10s));

    // The real window program, as the plain command starts it: it finds the instance before it
    // opens any display, knocks and ends.
    std::filesystem::copy_file(TQV_WINDOW_PROGRAM, windowProgram_);
    ChildSetup second = LaunchSetup({{"DISPLAY", ":97"}});
    second.outputPath = folder_.Root() + "/second.log";
    second.errorPath = second.outputPath;
    ChildProcess start;
    ASSERT_TRUE(start.Start(folder_.Executable(), {"--show"}, second));
    EXPECT_EQ(start.WaitForExit(10s), 0);
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadFile(errors_).find("woken by a second start") != std::string::npos; }, 5s))
        << ReadFile(errors_);
    EXPECT_TRUE(monitor.Running());

    // Asked for the display settings page, by the window program or by the plain command
    // without a session: the monitor without a window has none, and takes the knock as a plain
    // one.
    const std::map<std::string, std::optional<std::string>> sessions[] = {{{"DISPLAY", ":97"}}, {}};
    for (const auto& session : sessions) {
        SCOPED_TRACE(session.empty() ? "no session" : "DISPLAY");
        ChildSetup again = LaunchSetup(session);
        again.outputPath = second.outputPath;
        again.errorPath = second.outputPath;
        const std::size_t before = Count(ReadFile(errors_), "woken by a second start");
        ChildProcess knock;
        ASSERT_TRUE(knock.Start(folder_.Executable(), {"--display-settings"}, again));
        EXPECT_EQ(knock.WaitForExit(10s), 0);
        EXPECT_TRUE(WaitUntil(
            [&] { return Count(ReadFile(errors_), "woken by a second start") == before + 1; }, 5s))
            << ReadFile(errors_);
        EXPECT_TRUE(monitor.Running());
    }
    monitor.Signal(SIGTERM);
    EXPECT_EQ(monitor.WaitForExit(10s), 0);
}

TEST(WindowProgramLinksTest, OnlyTheWindowProgramLoadsQt) {
    const ProcessResult headless =
        RunProcess("/usr/bin/ldd", {std::string(TQV_PORTABLE_DIR) + "/tarquelonvist"}, {}, 30s);
    ASSERT_EQ(headless.exitCode, 0) << headless.errors;
    EXPECT_EQ(headless.output.find("libQt"), std::string::npos) << headless.output;

    const ProcessResult window = RunProcess("/usr/bin/ldd", {TQV_WINDOW_PROGRAM}, {}, 30s);
    ASSERT_EQ(window.exitCode, 0) << window.errors;
    EXPECT_NE(window.output.find("libQt6Widgets"), std::string::npos) << window.output;
}

}  // namespace
}  // namespace tqv::test

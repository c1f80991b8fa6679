// The real `tarquelonvist --headless` under hostile conditions: a display that stops reading, a
// display that goes away, a sensor library cut short, ports that cannot be used. The program
// must keep its pace, stop promptly, never crash, and say on standard error, once per change,
// what the user has to know.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/monitor/headless_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/emulator_process.h"
#include "tests/support/files.h"
#include "tests/support/portable_folder.h"
#include "tests/support/stalled_line.h"
#include "tests/support/wait.h"

namespace tqv::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kScenario =
    "device 4 Test Processor\n"
    "sensor 0x2000 45\n"
    "sensor 0xF000 3600\n"
    "device 32 Test Graphics\n"
    "sensor 0x2000 50\n";

// Celsius, the fastest pace (a frame every cycle), every item shown, no animation.
constexpr const char* kSettings =
    "[VELKRAN SETTINGS]\nTEMPERATURE=1\nATUO START=0\nTFT_CTEMP=1\nTFT_CFREQ=1\nTFT_CTRPM=1\n"
    "TFT_CPOWER=1\nTFT_CLOAD=1\nTFT_GTEMP=1\nTFT_GFREQ=1\nTFT_GTRPM=1\nTFT_GPOWER=1\n"
    "TFT_GLOAD=1\nTFT_OPEN=1\nTFT_SPEED=2\nTFT_ANIMATION=0\nTFT_TURN=0\n";

constexpr const char* kSaid = "tarquelonvist: ";

class HeadlessHostileTest : public HeadlessFixture {
  protected:
    void SetUp() override { MakeFolder(TQV_SCRIPTED_SDK); }

    void MakeFolder(const std::string& library) {
        MakePortableFolder(library, kScenario);
        WriteFile(folder_->SettingsFile(), kSettings);
    }

    bool StartMonitor(ChildProcess& process, const std::vector<std::string>& ports,
                      bool traceFrames = false, bool hidOpens = false) {
        std::vector<std::string> args{"--headless"};
        if (traceFrames)
            args.push_back("--trace-frames");
        ChildSetup setup;
        setup.env = Environment(hidOpens);
        setup.outputPath = setup.errorPath = output_;
        return StartMonitorWith(process, ports, setup, args);
    }

    // The program's own lines (without its name), in order; all but the one that says how sleep
    // and wake are followed, which the program says once at start from a thread of its own, at
    // a moment of its own (see SleepLines).
    std::vector<std::string> Said() const {
        std::vector<std::string> out;
        for (const std::string& line : AllSaid()) {
            if (!IsSleepLine(line))
                out.push_back(line);
        }
        return out;
    }

    // The lines about sleep and wake; without a system bus (the fixture's), the clock's.
    std::vector<std::string> SleepLines() const {
        std::vector<std::string> out;
        for (const std::string& line : AllSaid()) {
            if (IsSleepLine(line))
                out.push_back(line);
        }
        return out;
    }

    static bool IsSleepLine(const std::string& line) {
        return line.rfind("following sleep and wake ", 0) == 0;
    }

    std::vector<std::string> AllSaid() const {
        std::vector<std::string> out;
        std::istringstream in(ReadFile(output_));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(kSaid, 0) == 0)
                out.push_back(line.substr(std::char_traits<char>::length(kSaid)));
        }
        return out;
    }

    // Frame trace lines written so far (--trace-frames).
    std::size_t Traces() const {
        std::istringstream in(ReadFile(output_));
        std::size_t count = 0;
        for (std::string line; std::getline(in, line);)
            count += line.rfind("c5 ", 0) == 0 ? 1 : 0;
        return count;
    }
};

// A display whose process was stopped with its line's buffer full: every frame write waits out
// its bound. A stop request in the middle of such a wait ends the program within the usual time.
TEST_F(HeadlessHostileTest, StopIsPromptWhileAFrameWaitsForAStalledDisplay) {
    EmulatorProcess display;
    ASSERT_TRUE(display.Start(TQV_DISPLAY_EMULATOR, {}));
    StalledLine line(display.path());
    ASSERT_TRUE(line.ok());
    ChildProcess monitor;
    ASSERT_TRUE(StartMonitor(monitor, {display.path()}, true));
    ASSERT_TRUE(display.WaitForLine(IsShow, 6s)) << ReadFile(output_);

    ::kill(display.pid(), SIGSTOP);
    ASSERT_GT(line.Fill(), 0u);
    // The next frame's trace comes right before its write, which now waits.
    const std::size_t before = Traces();
    ASSERT_TRUE(WaitUntil([&] { return Traces() > before; }, 4s, 10ms)) << ReadFile(output_);
    std::this_thread::sleep_for(300ms);

    const auto signalled = Clock::now();
    monitor.Signal(SIGTERM);
    EXPECT_EQ(monitor.WaitForExit(6s), 0);
    const double took = Seconds(Clock::now() - signalled);
    EXPECT_LT(took, 1.0) << "the stop waited for the stalled write";
    ::kill(display.pid(), SIGCONT);
}

// A stalled display costs one write's bound once; then it is given up (and said so, once) and
// the working display beside it gets its frames at the usual pace of one a second.
TEST_F(HeadlessHostileTest, StalledDisplayIsGivenUpAndTheOtherKeepsItsPace) {
    EmulatorProcess stalled;
    ASSERT_TRUE(stalled.Start(TQV_DISPLAY_EMULATOR, {}));
    StalledLine line(stalled.path());
    ASSERT_TRUE(line.ok());
    EmulatorProcess working;
    ASSERT_TRUE(working.Start(TQV_DISPLAY_EMULATOR, {}));
    ChildProcess monitor;
    ASSERT_TRUE(StartMonitor(monitor, {stalled.path(), working.path()}));
    ASSERT_TRUE(working.WaitForLine(IsShow, 6s)) << ReadFile(output_);

    ::kill(stalled.pid(), SIGSTOP);
    ASSERT_GT(line.Fill(), 0u);
    const std::size_t before = working.LinesStartingWith("FRAME cmd=show").size();
    std::this_thread::sleep_for(8s);
    const std::size_t shown = working.LinesStartingWith("FRAME cmd=show").size() - before;
    // One cycle of 1 s plus the 2.3 s bound, then a frame a second (a stalled port every cycle
    // would allow two).
    EXPECT_GE(shown, 5u) << "frames to the working display in 8 s";

    const std::string lost = "serial display on " + stalled.path() + " lost: ";
    const auto said = Said();
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [&](const std::string& l) { return l.rfind(lost, 0) == 0; }),
              1)
        << ReadFile(output_);

    const auto signalled = Clock::now();
    monitor.Signal(SIGTERM);
    EXPECT_EQ(monitor.WaitForExit(6s), 0);
    EXPECT_LT(Seconds(Clock::now() - signalled), 1.0);
    ::kill(stalled.pid(), SIGCONT);
}

TEST_F(HeadlessHostileTest, SaysNothingButTheDisplayWhenEverythingWorks) {
    EmulatorProcess display;
    ASSERT_TRUE(display.Start(TQV_DISPLAY_EMULATOR, {}));
    ChildProcess monitor;
    ASSERT_TRUE(StartMonitor(monitor, {display.path()}));
    EXPECT_EQ(display.WaitForLines("FRAME cmd=show", 3, 8s).size(), 3u);
    monitor.Signal(SIGUSR1);  // a rebuild that finds the same display says nothing new
    EXPECT_EQ(display.WaitForLines("FRAME cmd=handshake", 2, 3s).size(), 2u);
    EXPECT_EQ(display.WaitForLines("FRAME cmd=show", 5, 5s).size(), 5u);
    monitor.Signal(SIGTERM);
    EXPECT_EQ(monitor.WaitForExit(3s), 0);
    // The display found, and once how sleep and wake are followed; nothing else.
    EXPECT_EQ(Said(), std::vector<std::string>{"serial display found on " + display.path()});
    EXPECT_EQ(SleepLines(),
              std::vector<std::string>{"following sleep and wake by the clock (no logind on the "
                                       "system bus: No such file or directory)"});
    const std::string output = ReadFile(output_);
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2) << output;
}

// Each problem the user must act on is said once, when it arises, never once per cycle; its
// end (a display found) and a display's loss are said once too.
TEST_F(HeadlessHostileTest, SaysEachChangeOfStateOnce) {
    MakeFolder({});  // no sensor library
    const std::string link = folder_->Root() + "/display";
    ChildProcess monitor;
    ASSERT_TRUE(StartMonitor(monitor, {link}));
    const std::vector<std::string> atStart = {
        "sensor library " + folder_->App() +
            "/cpuidsdk.so is missing (No such file or directory); every reading is absent",
        "--port " + link + " is not usable: No such file or directory",
        "no serial display: no USB serial port to probe",
    };
    ASSERT_TRUE(WaitUntil([&] { return Said().size() >= atStart.size(); }, 3s, 20ms));
    // A few cycles and a rebuild that finds the same state add nothing.
    std::this_thread::sleep_for(2500ms);
    monitor.Signal(SIGUSR1);
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(Said(), atStart);

    // The display appears behind the named port.
    EmulatorProcess display;
    ASSERT_TRUE(display.Start(TQV_DISPLAY_EMULATOR, {}));
    std::filesystem::create_symlink(display.path(), link);
    monitor.Signal(SIGUSR1);
    ASSERT_TRUE(display.WaitForLine(IsShow, 5s));
    auto expected = atStart;
    expected.push_back("serial display found on " + link);
    EXPECT_EQ(Said(), expected);

    // It goes away (its line hangs up): the next frame finds out, once.
    display.Kill();
    expected.push_back("serial display on " + link +
                       " lost: a frame could not be written; the port is probed again at the "
                       "next rebuild (a display plugged in, or SIGUSR1)");
    EXPECT_TRUE(WaitUntil([&] { return Said().size() >= expected.size(); }, 4s, 20ms));
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(Said(), expected);
    EXPECT_EQ(SleepLines().size(), 1u);

    monitor.Signal(SIGTERM);
    EXPECT_EQ(monitor.WaitForExit(3s), 0);
}

// A sensor library cut short is refused before it is mapped: the monitor runs on with zeros.
TEST_F(HeadlessHostileTest, TruncatedSensorLibraryIsRefusedAndTheMonitorRunsOn) {
    const std::string library = folder_->App() + "/cpuidsdk.so";
    std::filesystem::resize_file(library, std::filesystem::file_size(library) / 2);
    ChildProcess monitor;
    ASSERT_TRUE(StartMonitor(monitor, {}, false, true));
    // The HID display is opened in the first cycle and fed in the second.
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadFile(folder_->Root() + "/hid.log").find("write") != std::string::npos; },
        6s, 50ms))
        << ReadFile(output_);
    EXPECT_TRUE(monitor.Running());
    const auto said = Said();
    ASSERT_EQ(said.size(), 3u) << ReadFile(output_);
    EXPECT_EQ(said[0].rfind("sensor library " + library + " refused (truncated: ", 0), 0u)
        << said[0];
    EXPECT_EQ(said[1], "no serial display: no USB serial port to probe");
    EXPECT_EQ(said[2], "HID display found");
    // Every reading is zero: CPU temperature, load and clock in the report's bytes 2 to 5.
    EXPECT_NE(ReadFile(folder_->Root() + "/hid.log").find("write 00 40 00 00 00 00"),
              std::string::npos);
    monitor.Signal(SIGTERM);
    EXPECT_EQ(monitor.WaitForExit(3s), 0);
}

}  // namespace
}  // namespace tqv::test

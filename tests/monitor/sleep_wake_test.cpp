// Sleep and wake of the real `tarquelonvist --headless`: a private system bus carrying a
// stand-in logind (tests/support/fake_logind.cpp) that hands out delay inhibitor locks and sends
// PrepareForSleep, the display emulator as the serial display, the scripted sensor library.
// Also the orderly stop's last frame, and the clock that stands in where logind is not there.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/monitor/headless_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/emulator_process.h"
#include "tests/support/files.h"
#include "tests/support/private_system_bus.h"
#include "tests/support/wait.h"

namespace tqv::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The slowest pace (every fifth cycle), CPU temperature and clock shown: a value frame right
// after a wake can only come from the rotation starting over.
constexpr const char* kSlowSettings =
    "[VELKRAN SETTINGS]\nTEMPERATURE=1\nATUO START=0\nTFT_CTEMP=1\nTFT_CFREQ=1\nTFT_CTRPM=0\n"
    "TFT_CPOWER=0\nTFT_CLOAD=0\nTFT_GTEMP=0\nTFT_GFREQ=0\nTFT_GTRPM=0\nTFT_GPOWER=0\n"
    "TFT_GLOAD=0\nTFT_OPEN=1\nTFT_SPEED=0\nTFT_ANIMATION=0\nTFT_TURN=0\n";

bool IsOff(const std::string& line) {
    return line.rfind("FRAME cmd=off", 0) == 0;
}
bool IsHandshake(const std::string& line) {
    return line.rfind("FRAME cmd=handshake", 0) == 0;
}

std::vector<std::string> Frames(const EmulatorProcess& emulator) {
    return emulator.LinesStartingWith("FRAME");
}

class SleepWakeTest : public HeadlessFixture {
  protected:
    void SetUp() override {
        MakePortableFolder(TQV_SCRIPTED_SDK, kFixedReadings);
        WriteFile(folder_->SettingsFile(), kSlowSettings);
        ASSERT_TRUE(emulator_.Start(TQV_DISPLAY_EMULATOR, {}));
    }

    bool StartMonitor(const std::string& busAddress) {
        ChildSetup setup;
        setup.env = Environment(false);
        setup.env["DBUS_SYSTEM_BUS_ADDRESS"] = busAddress;
        setup.outputPath = setup.errorPath = output_;
        return StartMonitorWith(monitor_, {emulator_.path()}, setup);
    }

    // The one line the program says about sleep and wake, or empty.
    std::vector<std::string> SleepLines() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(output_));
        for (std::string line; std::getline(in, line);) {
            if (line.find("following sleep and wake") != std::string::npos)
                lines.push_back(line);
        }
        return lines;
    }

    // SIGTERM; the program ends at once and the display's last frame is DisplayOff.
    void StopAndExpectDisplayOffLast() {
        const std::size_t before = Frames(emulator_).size();
        monitor_.Signal(SIGTERM);
        EXPECT_EQ(monitor_.WaitForExit(3s), 0);
        emulator_.Drain(300ms);
        const auto frames = Frames(emulator_);
        ASSERT_GT(frames.size(), before) << "no frame came with the stop";
        EXPECT_TRUE(IsOff(frames.back())) << frames.back();
    }

    EmulatorProcess emulator_;
    ChildProcess monitor_;
};

TEST_F(SleepWakeTest, ThroughLogindTheDisplayGoesOffBeforeTheLockGoesAndShowsAValueAfterWake) {
    PrivateSystemBus bus;
    std::string why;
    if (!bus.Start(why))
        GTEST_SKIP() << why;
    ASSERT_TRUE(bus.StartLogind(TQV_FAKE_LOGIND, why)) << why;
    ASSERT_TRUE(StartMonitor(bus.address()));

    // A delay lock while it runs, taken at the start.
    auto locks = bus.WaitForEvent("inhibit sleep TARQUELONVIST delay 1", 5s);
    ASSERT_EQ(locks.size(), 1u) << ReadFile(output_);
    ASSERT_TRUE(WaitUntil([&] { return !SleepLines().empty(); }, 2s));
    EXPECT_EQ(SleepLines(),
              std::vector<std::string>{"tarquelonvist: following sleep and wake through logind"});
    ASSERT_TRUE(emulator_.WaitForLine(IsShow, 10s)) << "no value frame before the sleep";

    // Before the sleep: DisplayOff, then the lock goes; no value frame until the wake.
    const std::size_t framesBeforeSleep = Frames(emulator_).size();
    bus.SendSleep();
    auto released = bus.WaitForEvent("released 1", 3s);
    ASSERT_EQ(released.size(), 1u) << "the lock was not released before the sleep";
    ASSERT_TRUE(WaitUntil([&] { return Frames(emulator_).size() > framesBeforeSleep; }, 2s));
    const auto timed = emulator_.TimedLines();
    const auto off = std::find_if(timed.begin(), timed.end(), [&](const auto& line) {
        return IsOff(line.first) && line.second >= bus.WaitForEvent("sleep", 0ms).at(0).at;
    });
    ASSERT_NE(off, timed.end()) << "no DisplayOff before the sleep";
    // The frame is on the line before the lock is closed; the two observers (the emulator's
    // output read here, the stand-in's log) differ by scheduling only.
    EXPECT_LT(off->second, released[0].at + 100ms);
    // Asleep: nothing more goes to the display (five cycles would give a value frame).
    emulator_.Drain(2500ms);
    EXPECT_TRUE(IsOff(Frames(emulator_).back())) << Frames(emulator_).back();

    // After the wake: a new lock, a handshake and a value frame within a second of the signal.
    const std::size_t framesBeforeWake = Frames(emulator_).size();
    bus.SendWake();
    ASSERT_EQ(bus.WaitForEvent("inhibit sleep TARQUELONVIST delay 2", 3s).size(), 1u);
    const Clock::time_point woke = bus.WaitForEvent("wake", 0ms).at(0).at;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto frames = Frames(emulator_);
            return std::any_of(frames.begin() + static_cast<long>(framesBeforeWake), frames.end(),
                               IsShow);
        },
        3s));
    const auto afterWake = emulator_.TimedLines();
    auto handshake = afterWake.end();
    auto show = afterWake.end();
    for (auto it = afterWake.begin(); it != afterWake.end(); ++it) {
        if (it->second < woke)
            continue;
        if (handshake == afterWake.end() && IsHandshake(it->first))
            handshake = it;
        if (handshake != afterWake.end() && show == afterWake.end() && IsShow(it->first))
            show = it;
    }
    ASSERT_NE(handshake, afterWake.end()) << "no handshake after the wake";
    ASSERT_NE(show, afterWake.end()) << "no value frame after the handshake";
    EXPECT_LT(show->second - woke, 1s)
        << "the first value frame came " << Seconds(show->second - woke) << " s after the wake";

    StopAndExpectDisplayOffLast();
    // The stop gives the lock back.
    EXPECT_EQ(bus.WaitForEvent("released 2", 2s).size(), 1u);
    EXPECT_EQ(SleepLines().size(), 1u) << "said more than once";
}

// Without logind the program follows the clock, and says why once.
struct NoLogindCase {
    const char* name;
    bool busRuns;
    const char* reason;  // part of the line
};

class NoLogindTest : public SleepWakeTest, public ::testing::WithParamInterface<NoLogindCase> {};

TEST_P(NoLogindTest, ItSaysItFollowsTheClockAndStillStopsWithDisplayOff) {
    const NoLogindCase c = GetParam();
    PrivateSystemBus bus;
    std::string why;
    if (c.busRuns && !bus.Start(why))
        GTEST_SKIP() << why;
    ASSERT_TRUE(StartMonitor(bus.address()));

    ASSERT_TRUE(WaitUntil([&] { return !SleepLines().empty(); }, 5s)) << ReadFile(output_);
    const auto lines = SleepLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("tarquelonvist: following sleep and wake by the clock (no logind on "
                             "the system bus: ",
                             0),
              0u)
        << lines[0];
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];

    ASSERT_TRUE(emulator_.WaitForLine(IsShow, 10s));
    StopAndExpectDisplayOffLast();
    EXPECT_EQ(SleepLines().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoLogindTest,
    ::testing::Values(NoLogindCase{"NoSystemBus", false, "No such file or directory"},
                      NoLogindCase{"BusWithoutLogind", true, "org.freedesktop.login1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tqv::test

// A serial display that stops reading (its process stopped, the line's buffer full): the frame
// write waits out its bound once, the port is then given up so the other displays get every
// later frame at once, and the program's stop request ends such a wait at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/serial_frame.h"
#include "device/serial_link.h"
#include "tests/support/diagnostic_recorder.h"
#include "tests/support/emulator_process.h"
#include "tests/support/stalled_line.h"
#include "tests/support/sysfs_fixture.h"

namespace tqv {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Sends one broadcast frame the way the rotation does; how long it took.
Clock::duration Broadcast(DeviceLink& link, std::int32_t value) {
    const auto start = Clock::now();
    const auto lock = link.Lock();
    SendFrame(Code(FrameCommand::ShowValue), value, link, Code(ValueKind::TempCelsius), false, 0,
              true);
    return Clock::now() - start;
}

// A display whose process can be stopped, with the line to fill opened before the program's
// exclusive open.
struct StallableDisplay {
    test::EmulatorProcess emulator;
    std::unique_ptr<test::StalledLine> line;

    bool Start() {
        if (!emulator.Start(test::kEmulatorPath, {}))
            return false;
        line = std::make_unique<test::StalledLine>(emulator.path());
        return line->ok();
    }
    // Stops the display's process and fills its line.
    bool Stall() {
        ::kill(emulator.pid(), SIGSTOP);
        return line->Fill() > 0;
    }
    ~StallableDisplay() { ::kill(emulator.pid(), SIGCONT); }
};

TEST(StalledDisplay, IsGivenUpAfterOneBoundAndTheOthersGoOnAtOnce) {
    test::SysfsFixture fx;
    StallableDisplay stalled;
    ASSERT_TRUE(stalled.Start());
    test::EmulatorProcess working;
    ASSERT_TRUE(working.Start(test::kEmulatorPath, {}));
    DeviceLink link;
    std::atomic<bool> present{false};
    test::DiagnosticRecorder said;
    ASSERT_TRUE(RebuildSerialLink(
        link, present, std::vector<std::string>{stalled.emulator.path(), working.path()}));
    ASSERT_NE(link.handles[0], nullptr);
    ASSERT_NE(link.handles[1], nullptr);
    said.Take();
    ASSERT_TRUE(stalled.Stall());

    // The first frame waits the whole bound for the stalled display (18 bytes: 2300 ms), then
    // its port is given up.
    const auto first = Broadcast(link, 41);
    EXPECT_GE(first, milliseconds(2200));
    EXPECT_LT(first, milliseconds(3500));
    EXPECT_EQ(link.handles[0], nullptr);
    EXPECT_NE(link.handles[1], nullptr);
    EXPECT_TRUE(link.lastWriteOk);
    EXPECT_TRUE(present) << "a lost display does not end the serial link";
    EXPECT_EQ(said.Take(),
              std::vector<std::string>{"serial display on " + stalled.emulator.path() +
                                       " lost: a frame could not be written; the port is probed "
                                       "again at the next rebuild (a display plugged in, or "
                                       "SIGUSR1)"});

    // Every later frame reaches the working display at once, in order.
    for (int value = 42; value <= 44; ++value)
        EXPECT_LT(Broadcast(link, value), milliseconds(200));
    const auto frames = working.WaitForLines("FRAME cmd=show", 4, seconds(3));
    ASSERT_EQ(frames.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(frames[i].find(" value=" + std::to_string(41 + i) + " "), std::string::npos)
            << frames[i];
    EXPECT_TRUE(said.Lines().empty()) << "the loss was said more than once";
}

TEST(StalledDisplay, StopRequestEndsTheWaitAtOnceAndGivesNothingUp) {
    test::SysfsFixture fx;
    StallableDisplay stalled;
    ASSERT_TRUE(stalled.Start());
    DeviceLink link;
    std::atomic<bool> present{false};
    ASSERT_TRUE(
        RebuildSerialLink(link, present, std::vector<std::string>{stalled.emulator.path()}));
    ASSERT_TRUE(stalled.Stall());
    test::DiagnosticRecorder said;

    std::thread stopper([&link] {
        std::this_thread::sleep_for(milliseconds(300));
        link.stop.Request();  // as the program's stop does, without the link's mutex
    });
    const auto took = Broadcast(link, 45);
    stopper.join();
    EXPECT_GE(took, milliseconds(250));
    EXPECT_LT(took, milliseconds(800));
    EXPECT_FALSE(link.lastWriteOk);
    EXPECT_NE(link.handles[0], nullptr) << "a write cut short by the stop gave the port up";
    EXPECT_TRUE(said.Lines().empty());

    // A rebuild after the stop request probes nothing more.
    EXPECT_FALSE(
        RebuildSerialLink(link, present, std::vector<std::string>{stalled.emulator.path()}));
    EXPECT_TRUE(said.Lines().empty());
}

}  // namespace
}  // namespace tqv

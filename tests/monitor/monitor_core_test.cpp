// The monitor core in-process: the real binding to the scripted sensor library, the fake
// hidapi, and the display emulator on a pseudo-terminal as the serial display.
#include "monitor/monitor_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sensors/sensor_hub.h"
#include "tests/fakes/fake_hidapi.h"
#include "tests/support/emulator_process.h"
#include "tests/support/recording_view.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace tqv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Builds the removal notice the tests hand to OnDeviceChange to simulate unplugging a USB device.
// The interface name is built from the id's vendor and product plus "0001", and the third field is
// left empty. The same helper serves both the HID display's own id and an unrelated id.
DeviceChange Removal(UsbId id) {
    return DeviceChange{DeviceChangeKind::Removal, UsbInterfaceName(id.vendor, id.product, "0001"),
                        "", id};
}

// Each test gets a fresh temporary directory. The sysfs-root and scenario environment variables
// point into that directory for as long as the fixture lives, so the core sees no real serial
// ports and the scripted sensor library reads whatever Bind wrote.
class MonitorCoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Clears the fake hidapi's state from any earlier test, so the call lists each test
        // inspects begin with its own first call.
        fake_hid::Reset();
        // No serial ports are discovered from this empty tree; only named ports are probed.
        std::filesystem::create_directories(dir_ / "sys/class/tty");
        // The scripted library goes in under the name Bind loads, so BindSdk receives this
        // directory, with a trailing slash, plus "cpuidsdk.so".
        std::filesystem::copy_file(TQV_SCRIPTED_SDK, dir_ / "cpuidsdk.so");
    }

    void Bind(SensorHub& hub, const std::string& scenario) {
        // The temporary stream is closed at the end of this statement, so the scenario file is
        // complete before BindSdk loads the library that reads it.
        std::ofstream(dir_ / "scenario") << scenario;
        ASSERT_TRUE(hub.BindSdk(dir_.path().string() + "/", "cpuidsdk.so"));
        hub.CollectInventory();
    }

    // Cycles come every 100 ms after a 200 ms start delay, and Stop gives the worker one second.
    // The stuck-worker test measures Stop against that 1000 ms bound.
    static MonitorTiming Fast() {
        MonitorTiming t;
        t.startDelay = 200ms;
        t.cycleSleep = 100ms;
        t.stopWait = 1000ms;
        return t;
    }

    // The result of WaitUntil is dropped here. If the limit passes, the test notices later through
    // a failed expectation on cycles, frames or calls.
    static void WaitForCycles(MonitorCore& core, std::uint64_t n, std::chrono::milliseconds limit) {
        test::WaitUntil([&] { return core.CycleCount() >= n; }, limit);
    }

    // dir_ is declared first, so it exists before the two ScopedEnv members that use its path.
    // Members are destroyed in reverse order, so the variables are restored before the directory
    // goes.
    test::TempDir dir_{"tqv-monitor"};
    test::ScopedEnv sysfs_{"TQV_SYSFS_ROOT", dir_ / "sys"};
    test::ScopedEnv scenario_{"TQV_SCRIPTED_SDK_SCENARIO", dir_ / "scenario"};
};

// In the test below, each value is expected to appear as a truncated bar and a rounded label. For
// example, 3599.6 becomes bar 3599 with "3600 MHz", and 64.6 becomes bar 64 with "65 W".
constexpr const char* kReadings =
    "device 4 CPU\n"
    "sensor 0xE000 37.9\n"
    "sensor 0xF000 3599.6\n"
    "sensor 0x5000 64.6\n"
    "sensor 0x2000 45.5\n"
    "device 1024 Board\n"
    "sensor 0x3000 1250.4\n"
    "device 32 GPU\n"
    "sensor 0xE000 3\n"
    "sensor 0xF000 1500\n"
    "sensor 0x3000 800.5\n"
    "sensor 0x5000 19.5\n"
    "sensor 0x2000 50\n";

// Runs exactly one cycle, stops, and checks only the last frame the view recorded. Unit 0, set
// before Start, must come through as frame.unit.
TEST_F(MonitorCoreTest, CycleWritesRoundedLabelsAndTruncatedBarsAndGauges) {
    SensorHub hub;
    Bind(hub, kReadings);
    test::RecordingView view;
    MonitorCore core(Fast());
    core.SetView(&view);
    core.InitMonitorPage(&hub);
    core.SetTemperatureUnit(0);
    core.Start();
    WaitForCycles(core, 1, 3s);
    ASSERT_TRUE(core.Stop());

    view.With([](test::RecordingView& v) {
        ASSERT_FALSE(v.frames.empty());
        const MonitorFrame& frame = v.frames.back();
        // Load labels show the truncated value (37.9 gives "37 %"). Clock, fan and power labels
        // round while their bars truncate, so 19.5 gives bar 19 and "20 W".
        struct Row {
            MonitorBar bar;
            std::int32_t value;
            const char* text;
        } rows[] = {
            {MonitorBar::CpuLoad, 37, "37 %"},        {MonitorBar::GpuLoad, 3, "3 %"},
            {MonitorBar::CpuClock, 3599, "3600 MHz"}, {MonitorBar::GpuClock, 1500, "1500 MHz"},
            {MonitorBar::CpuFan, 1250, "1250 RPM"},   {MonitorBar::GpuFan, 800, "800 RPM"},
            {MonitorBar::CpuPower, 64, "65 W"},       {MonitorBar::GpuPower, 19, "20 W"},
        };
        for (const auto& r : rows) {
            EXPECT_EQ(frame.bar(r.bar), r.value);
            EXPECT_STREQ(frame.label(r.bar), r.text);
        }
        // Gauges truncate like bars: the 45.5 reading gives 45.
        EXPECT_EQ(frame.gauge(MonitorGauge::Cpu), 45);
        EXPECT_EQ(frame.gauge(MonitorGauge::Gpu), 50);
        EXPECT_EQ(frame.unit, 0);
    });
}

TEST_F(MonitorCoreTest, FirstCycleBeginsAfterTheStartDelayEvenWhenStartedAtOnce) {
    SensorHub hub;
    Bind(hub, kReadings);
    test::RecordingView view;
    MonitorTiming timing = Fast();
    timing.startDelay = 600ms;
    // Time is measured from before construction, not from Start. The first shown frame must
    // therefore lie at least the full 600 ms delay after the core was made, even though Start
    // follows at once.
    const auto created = Clock::now();
    MonitorCore core(timing);
    core.SetView(&view);
    core.InitMonitorPage(&hub);
    core.Start();
    WaitForCycles(core, 1, 3s);
    ASSERT_TRUE(core.Stop());
    auto first = view.With([](test::RecordingView& v) { return v.shownAt.at(0); });
    EXPECT_GE(first - created, 600ms);
}

TEST_F(MonitorCoreTest, WithoutSerialDisplayEachCycleFeedsTheHidDisplay) {
    SensorHub hub;
    Bind(hub, kReadings);
    MonitorCore core(Fast());
    // No ports are named and none are discovered, so SerialPresent is false and every cycle takes
    // the HID path.
    core.InitMonitorPage(&hub);
    ASSERT_FALSE(core.SerialPresent());
    fake_hid::SetOpenSucceeds(true);
    core.Start();
    WaitForCycles(core, 3, 3s);
    ASSERT_TRUE(core.Stop());

    auto calls = fake_hid::Functions();
    // The first HID cycle opens the device, every later one writes a report; the stop closes
    // the device and shuts the library down.
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[0], "hid_open");
    EXPECT_EQ(calls[1], "hid_write");
    EXPECT_EQ(calls[calls.size() - 2], "hid_close");
    EXPECT_EQ(calls.back(), "hid_exit");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "hid_open"), 1);
    // The indices line up with Functions(), so writes[1] is the first hid_write checked above. Its
    // 65-byte report carries 45 from 45.5 and 37 from 37.9.
    auto writes = fake_hid::Calls();
    const auto& report = writes[1].data;
    ASSERT_EQ(report.size(), 65u);
    EXPECT_EQ(report[2], 45);  // CPU temperature, always in Celsius
    EXPECT_EQ(report[3], 37);  // CPU load, truncated
}

TEST_F(MonitorCoreTest, ConfirmedSerialDisplayGetsTheRotationAndTheHidDisplayIsLeftAlone) {
    test::EmulatorProcess emulator;
    ASSERT_TRUE(emulator.Start(TQV_DISPLAY_EMULATOR, {}));
    SensorHub hub;
    Bind(hub, kReadings);
    MonitorCore core(Fast());
    // The emulator's pseudo-terminal is the only named port, and it must be confirmed as a display
    // during InitMonitorPage, before Start.
    core.InitMonitorPage(&hub, {emulator.path()});
    ASSERT_TRUE(core.SerialPresent());
    DisplaySettings settings;
    settings.showCpuTemp = 1;
    settings.rotationSpeed = 2;
    core.ApplyDisplaySettings(settings);
    core.SetTemperatureUnit(1);
    core.Start();
    auto frames = emulator.WaitForLines("FRAME cmd=show", 1, 3s);
    ASSERT_TRUE(core.Stop());
    ASSERT_EQ(frames.size(), 1u);
    // Unit 1, the value the service test calls Celsius, leaves the 45.5 reading as value=45 in the
    // shown frame.
    EXPECT_NE(frames[0].find("value=45"), std::string::npos) << frames[0];
    auto calls = fake_hid::Functions();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "hid_open"), 0);
}

// What the monitor feeds is told to the view once, when it changes: the HID display the first
// cycle opened, then nothing once it is unplugged (and cannot be opened again); or the serial
// display's port.
TEST_F(MonitorCoreTest, TheViewIsToldWhatTheMonitorFeedsOnceWhenItChanges) {
    SensorHub hub;
    Bind(hub, kReadings);
    {
        // The view is declared before the core, so the core is destroyed first and cannot call a
        // destroyed view. The inner block ends both before the serial half of the test begins,
        // while the hub is shared by both halves.
        test::RecordingView view;
        MonitorCore core(Fast());
        core.SetView(&view);
        core.InitMonitorPage(&hub);
        fake_hid::SetOpenSucceeds(true);
        core.Start();
        WaitForCycles(core, 3, 3s);
        core.OnDeviceChange(Removal(kHidDisplayUsbId));
        // After the removal, every further open fails. The three extra cycles each fail to open,
        // yet "no display found" must appear only once.
        fake_hid::SetOpenSucceeds(false);
        const std::uint64_t after = core.CycleCount();
        WaitForCycles(core, after + 3, 3s);
        ASSERT_TRUE(core.Stop());
        view.With([](test::RecordingView& v) {
            EXPECT_EQ(v.states, (std::vector<std::string>{"HID display", "no display found"}));
        });
    }
    test::EmulatorProcess emulator;
    ASSERT_TRUE(emulator.Start(TQV_DISPLAY_EMULATOR, {}));
    test::RecordingView view;
    MonitorCore core(Fast());
    core.SetView(&view);
    core.InitMonitorPage(&hub, {emulator.path()});
    core.Start();
    WaitForCycles(core, 2, 3s);
    ASSERT_TRUE(core.Stop());
    view.With([&](test::RecordingView& v) {
        // Two cycles feed the same port, so exactly one state is recorded.
        EXPECT_EQ(v.states, std::vector<std::string>{"display on " + emulator.path()});
    });
}

TEST_F(MonitorCoreTest, HidRemovalMakesTheNextCycleOpenAfreshAndOtherDevicesDoNot) {
    SensorHub hub;
    Bind(hub, kReadings);
    MonitorCore core(Fast());
    core.InitMonitorPage(&hub);
    fake_hid::SetOpenSucceeds(true);
    core.Start();
    WaitForCycles(core, 2, 3s);
    // Counts hid_open afresh from the fake's log each time it is called.
    auto opens = [] {
        auto f = fake_hid::Functions();
        return std::count(f.begin(), f.end(), "hid_open");
    };
    ASSERT_EQ(opens(), 1);

    // The id 0x1234/0x5678 is not the HID display's, so the device stays open and the count stays
    // at 1. Removing kHidDisplayUsbId later makes it 2.
    core.OnDeviceChange(Removal({0x1234, 0x5678}));
    auto cycles = core.CycleCount();
    WaitForCycles(core, cycles + 2, 3s);
    EXPECT_EQ(opens(), 1);

    core.OnDeviceChange(Removal(kHidDisplayUsbId));
    cycles = core.CycleCount();
    WaitForCycles(core, cycles + 2, 3s);
    EXPECT_EQ(opens(), 2);
    ASSERT_TRUE(core.Stop());
}

TEST_F(MonitorCoreTest, StopDuringTheSleepIsImmediate) {
    SensorHub hub;
    Bind(hub, kReadings);
    // The default pace is a one-second sleep per cycle.
    MonitorCore core;  // the program's own pace: a one-second sleep after each cycle
    core.InitMonitorPage(&hub);
    core.Start();
    WaitForCycles(core, 1, 5s);
    // Exactly one cycle means the worker is in its one-second sleep when Stop comes. Returning in
    // under 500 ms therefore shows that Stop cuts the sleep short.
    ASSERT_EQ(core.CycleCount(), 1u);
    const auto before = Clock::now();
    EXPECT_TRUE(core.Stop());
    EXPECT_LT(Clock::now() - before, 500ms);
    EXPECT_TRUE(core.WorkerFinished());
}

TEST_F(MonitorCoreTest, WorkerStuckInACyclePastTheBoundIsLeftBehind) {
    SensorHub hub;
    Bind(hub, kReadings);
    test::RecordingView view;
    // The core is on the heap so that it can be deleted only once the abandoned worker has
    // finished with it.
    auto* core = new MonitorCore(Fast());
    core->SetView(&view);
    core->InitMonitorPage(&hub);
    // Holding the view keeps the worker inside its first cycle's call to the view, which the
    // non-empty shownAt confirms before Stop.
    view.Hold();
    core->Start();
    test::WaitUntil(
        [&] { return view.With([](test::RecordingView& v) { return !v.shownAt.empty(); }); }, 3s);
    const auto before = Clock::now();
    EXPECT_FALSE(core->Stop());
    // Stop waits out the 1000 ms stopWait from Fast, then returns false without the worker. The
    // 2500 ms ceiling shows it does not wait longer.
    EXPECT_GE(Clock::now() - before, 1000ms);
    EXPECT_LT(Clock::now() - before, 2500ms);

    // Let the abandoned worker finish before the core goes.
    view.Release();
    test::WaitUntil([&] { return core->WorkerFinished(); }, 3s);
    EXPECT_TRUE(core->WorkerFinished());
    delete core;
}

TEST_F(MonitorCoreTest, SettingsRebuildsAndRemovalsFromAnotherThreadWhileTheWorkerRuns) {
    test::EmulatorProcess emulator;
    ASSERT_TRUE(emulator.Start(TQV_DISPLAY_EMULATOR, {}));
    SensorHub hub;
    Bind(hub, kReadings);
    test::RecordingView view;
    MonitorTiming timing = Fast();
    // With no start delay and a 1 ms sleep, cycles run almost back to back, so each change below
    // lands while a cycle is likely in progress.
    timing.startDelay = 0ms;
    timing.cycleSleep = 1ms;
    MonitorCore core(timing);
    core.SetView(&view);
    core.InitMonitorPage(&hub, {emulator.path()});
    fake_hid::SetOpenSucceeds(true);
    core.Start();

    DisplaySettings settings;
    settings.rotationSpeed = 2;
    for (int i = 0; i < 40; ++i) {
        // Over four passes the two flags go through every pair: i=0 gives (0,0), 1 gives (1,0), 2
        // gives (0,1) and 3 gives (1,1).
        settings.showCpuTemp = static_cast<std::uint8_t>(i % 2);
        settings.showGpuLoad = static_cast<std::uint8_t>((i / 2) % 2);
        core.ApplyDisplaySettings(settings);
        core.SetTemperatureUnit(static_cast<std::uint8_t>(i % 3));
        // Passes 0, 10, 20 and 30 give four rebuilds of the serial link while the worker runs.
        if (i % 10 == 0)
            core.RebuildSerialLink();
        core.OnDeviceChange(Removal(kHidDisplayUsbId));
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(core.Stop());
    EXPECT_GT(core.CycleCount(), 0u);
    EXPECT_EQ(fake_hid::Misuses(), 0);
}

// Rebuilds asked for with RequestRebuild: the caller never waits, requests collapse, the
// rebuilds are paced, and a stop wins over a pending one. A port that never answers makes each
// rebuild last its 100 ms of waiting for the answer.
class RequestedRebuildTest : public MonitorCoreTest {
  protected:
    void SetUp() override {
        MonitorCoreTest::SetUp();
        // The base SetUp runs first, so the fake is reset and the directories exist before the two
        // emulators start. One answers; the other, with --no-answer, never replies.
        ASSERT_TRUE(display_.Start(TQV_DISPLAY_EMULATOR, {}));
        ASSERT_TRUE(silent_.Start(TQV_DISPLAY_EMULATOR, {"--no-answer"}));
    }

    std::vector<std::string> Ports() const { return {display_.path(), silent_.path()}; }
    // Counts the answering display's handshakes: one from InitMonitorPage plus one per rebuild.
    std::size_t Handshakes() const {
        return display_.LinesStartingWith("FRAME cmd=handshake").size();
    }

    test::EmulatorProcess display_;
    test::EmulatorProcess silent_;
};

TEST_F(RequestedRebuildTest, BurstReturnsAtOnceAndCollapsesIntoOneOrTwoRebuilds) {
    SensorHub hub;
    Bind(hub, kReadings);
    MonitorTiming timing = Fast();
    timing.rebuildGap = 300ms;
    MonitorCore core(timing);
    // Start is never called in this test, so every rebuild counted here happens without the
    // monitoring cycle.
    core.InitMonitorPage(&hub, Ports());
    ASSERT_TRUE(core.SerialPresent());
    // Waiting for the handshake from InitMonitorPage first sets the baseline at one before the
    // burst.
    ASSERT_EQ(display_.WaitForLines("FRAME cmd=handshake", 1, 2s).size(), 1u);

    const auto before = Clock::now();
    for (int i = 0; i < 500; ++i)
        core.RequestRebuild();
    // Five hundred requests in less time than one rebuild takes.
    EXPECT_LT(Clock::now() - before, 100ms);

    // One rebuild for the requests made before it began, and at most one more for all that
    // came while it ran; each probes the display once.
    EXPECT_TRUE(test::WaitUntil([&] { return core.RequestedRebuildCount() >= 1; }, 2s));
    // 800 ms covers a rebuild of about 100 ms, the 300 ms gap and a second rebuild, about 500 ms
    // in all. With two rebuilds, Handshakes must then be three.
    display_.Drain(800ms);
    const auto rebuilds = core.RequestedRebuildCount();
    EXPECT_GE(rebuilds, 1u);
    EXPECT_LE(rebuilds, 2u);
    EXPECT_EQ(Handshakes(), 1 + rebuilds);
    EXPECT_TRUE(core.SerialPresent());
    ASSERT_TRUE(core.Stop());
}

TEST_F(RequestedRebuildTest, StopDropsAPendingRebuildAndLaterRequestsAreIgnored) {
    SensorHub hub;
    Bind(hub, kReadings);
    MonitorTiming timing = Fast();
    // The 10 s gap keeps the second request pending, so a Stop that returns within a second must
    // have dropped it rather than waited out the gap.
    timing.rebuildGap = 10s;
    MonitorCore core(timing);
    core.InitMonitorPage(&hub, Ports());
    core.Start();
    core.RequestRebuild();
    ASSERT_TRUE(test::WaitUntil([&] { return core.RequestedRebuildCount() == 1; }, 3s));
    // This one waits out the gap after the first.
    core.RequestRebuild();

    const auto before = Clock::now();
    EXPECT_TRUE(core.Stop());
    EXPECT_LT(Clock::now() - before, 1s);
    core.RequestRebuild();
    display_.Drain(300ms);
    EXPECT_EQ(core.RequestedRebuildCount(), 1u);
    // Two handshakes: one from InitMonitorPage and one from the single rebuild. Neither the
    // dropped request nor the one after Stop probed again.
    EXPECT_EQ(Handshakes(), 2u);
}

TEST_F(RequestedRebuildTest, StreamOfRequestsFromAnotherThreadLeavesTheWorkerItsFrames) {
    SensorHub hub;
    Bind(hub, kReadings);
    MonitorTiming timing = Fast();
    timing.rebuildGap = 300ms;
    MonitorCore core(timing);
    core.InitMonitorPage(&hub, Ports());
    DisplaySettings settings;
    settings.showCpuTemp = 1;
    settings.rotationSpeed = 2;
    core.ApplyDisplaySettings(settings);
    core.Start();

    std::atomic<bool> streaming{true};
    std::thread stream([&] {
        while (streaming.load()) {
            core.RequestRebuild();
            std::this_thread::sleep_for(2ms);
        }
    });
    // The first 300 ms is left out of the count, so the 1500 ms window measures steady running
    // under the stream of requests.
    std::this_thread::sleep_for(300ms);
    const auto shows = display_.LinesStartingWith("FRAME cmd=show").size();
    std::this_thread::sleep_for(1500ms);
    const auto showsDuring = display_.LinesStartingWith("FRAME cmd=show").size() - shows;
    const auto rebuilds = core.RequestedRebuildCount();
    // The stream keeps requesting through the stop and is joined only afterwards. The core is
    // declared before the thread, so it outlives every call the thread makes.
    const bool stopped = core.Stop();
    streaming.store(false);
    stream.join();

    EXPECT_TRUE(stopped);
    // A cycle every 100 ms, a rebuild of about 100 ms every 400 ms at most.
    EXPECT_GE(showsDuring, 4u);
    EXPECT_GE(rebuilds, 2u);
    // Over about 1800 ms, a 300 ms gap plus a rebuild of about 100 ms allows roughly four or five
    // rebuilds; six leaves slack.
    EXPECT_LE(rebuilds, 6u);
}

}  // namespace
}  // namespace tqv

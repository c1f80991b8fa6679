// Sensors that come after the start or go while the monitor runs, and wakes noticed by the
// clock: the monitor core in-process with the real binding to the scripted sensor library (whose
// devices are counted again only when the hub looks for sensors again), the fake hidapi, and the
// display emulator as the serial display.
#include <gtest/gtest.h>

#include <cmath>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "monitor/monitor_core.h"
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

constexpr const char* kProcessorOnly =
    "device 4 CPU\n"
    "sensor 0xE000 12\n"
    "sensor 0xF000 3600\n"
    "sensor 0x5000 65\n"
    "sensor 0x2000 45\n"
    "device 1024 Board\n"
    "sensor 0x3000 1250\n";

constexpr const char* kGraphics =
    "device 32 GPU\n"
    "sensor 0xE000 3\n"
    "sensor 0xF000 1500\n"
    "sensor 0x3000 800\n"
    "sensor 0x5000 20\n"
    "sensor 0x2000 61\n";

// The time asleep the worker's clock check reads in the test that fakes a wake.
std::atomic<std::int64_t> g_asleepMs{0};
std::chrono::nanoseconds FakeTimeAsleep() {
    return std::chrono::milliseconds(g_asleepMs.load());
}

class LateSensorsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake_hid::Reset();
        std::filesystem::create_directories(dir_ / "sys/class/tty");
        std::filesystem::copy_file(TQV_SCRIPTED_SDK, dir_ / "cpuidsdk.so");
    }

    // Replaces the scenario at once (the library reads it again on every update).
    void WriteScenario(const std::string& text) {
        std::ofstream(dir_ / "scenario.new") << text;
        std::filesystem::rename(dir_ / "scenario.new", dir_ / "scenario");
    }

    void Bind(const std::string& scenario) {
        WriteScenario(scenario);
        ASSERT_TRUE(hub_.BindSdk(dir_.path().string() + "/", "cpuidsdk.so"));
        hub_.CollectInventory();
    }

    // Short cycles; the timer's looks scaled down with them, or (timer false) never due, so
    // that only device events make the core look.
    static MonitorTiming Fast(bool timer) {
        MonitorTiming t;
        t.startDelay = 100ms;
        t.cycleSleep = 100ms;
        t.stopWait = 2000ms;
        t.sensorSearchFirst = timer ? 200ms : std::chrono::milliseconds(std::chrono::hours(1));
        t.sensorSearchMax = timer ? 800ms : std::chrono::milliseconds(std::chrono::hours(1));
        t.sensorSearchGap = 200ms;
        return t;
    }

    void StartCore(MonitorTiming timing, const std::vector<std::string>& ports = {}) {
        core_ = std::make_unique<MonitorCore>(timing);
        core_->SetView(&view_);
        core_->InitMonitorPage(&hub_, ports);
        core_->SetTemperatureUnit(1);
        core_->Start();
    }

    // Waits until a cycle shows `gpuTemp` as the GPU gauge.
    bool WaitForGpuTemperature(std::int32_t gpuTemp, std::chrono::milliseconds limit) {
        return test::WaitUntil(
            [&] {
                return view_.With([&](test::RecordingView& v) {
                    return !v.frames.empty() && v.frames.back().gauge(MonitorGauge::Gpu) == gpuTemp;
                });
            },
            limit, 10ms);
    }

    static platform::Uevent Event(const std::string& action, const std::string& subsystem,
                                  const std::string& driver = {}) {
        platform::Uevent event;
        event.action = action;
        event.devpath = "/devices/pci0000:00/0000:00:02.0/0000:03:00.0/hwmon/hwmon7";
        event.values["ACTION"] = action;
        event.values["SUBSYSTEM"] = subsystem;
        if (!driver.empty())
            event.values["DRIVER"] = driver;
        return event;
    }

    test::TempDir dir_{"tqv-late"};
    test::ScopedEnv sysfs_{"TQV_SYSFS_ROOT", dir_ / "sys"};
    test::ScopedEnv scenario_{"TQV_SCRIPTED_SDK_SCENARIO", dir_ / "scenario"};
    SensorHub hub_;
    test::RecordingView view_;
    std::unique_ptr<MonitorCore> core_;
};

TEST_F(LateSensorsTest, AGraphicsCardFoundLateByTheTimerShowsOnTheNextCycleThenTheLookingStops) {
    Bind(kProcessorOnly);
    StartCore(Fast(true));
    test::WaitUntil([&] { return core_->CycleCount() >= 2; }, 3s);
    EXPECT_NE(hub_.MissingFields(), 0);
    EXPECT_TRUE(WaitForGpuTemperature(0, 1s));

    // The looks back off while nothing comes: 200, 400, 800, 800 ms ... never every cycle.
    std::this_thread::sleep_for(2s);
    const std::uint64_t cycles = core_->CycleCount();
    const std::uint64_t looks = hub_.RescanCount();
    EXPECT_GE(looks, 2u);
    EXPECT_LT(looks * 3, cycles) << looks << " looks in " << cycles << " cycles";

    WriteScenario(std::string(kProcessorOnly) + kGraphics);
    ASSERT_TRUE(WaitForGpuTemperature(61, 3s)) << "the late card's temperature never showed";
    EXPECT_EQ(hub_.MissingFields(), 0);
    // Everything found: no more looks in the steady state.
    const std::uint64_t found = hub_.RescanCount();
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(hub_.RescanCount(), found);
    EXPECT_TRUE(core_->Stop());
}

TEST_F(LateSensorsTest, DeviceEventsOfSensorDevicesMakeTheCoreLookAndOthersDoNot) {
    Bind(kProcessorOnly);
    StartCore(Fast(false));
    test::WaitUntil([&] { return core_->CycleCount() >= 2; }, 3s);
    WriteScenario(std::string(kProcessorOnly) + kGraphics);

    // Events of other devices are not looked at.
    for (const auto& other : {Event("add", "net"), Event("change", "hwmon"),
                              Event("bind", "pci", "e1000e"), Event("add", "input")}) {
        core_->OnUevent(other);
    }
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(hub_.RescanCount(), 0u);
    EXPECT_TRUE(WaitForGpuTemperature(0, 1s));

    // The graphics driver binding (NVML or the hwmon chip follow): found on the next cycle.
    core_->OnUevent(Event("bind", "pci", "amdgpu"));
    ASSERT_TRUE(WaitForGpuTemperature(61, 2s));
    EXPECT_EQ(hub_.RescanCount(), 1u);

    // With everything found, an arrival is not looked at; a departure is.
    core_->OnUevent(Event("add", "hwmon"));
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(hub_.RescanCount(), 1u);
    WriteScenario(kProcessorOnly);
    core_->OnUevent(Event("remove", "hwmon"));
    // The card's fields are absent from the next refresh on; the departure is looked at too.
    ASSERT_TRUE(test::WaitUntil([&] { return hub_.RescanCount() >= 2; }, 3s, 10ms));
    ASSERT_TRUE(WaitForGpuTemperature(0, 2s)) << "the gone card's value stayed";
    EXPECT_EQ(hub_.RescanCount(), 2u);
    view_.With([](test::RecordingView& v) {
        EXPECT_TRUE(std::isnan(v.records.back().readings.gpuClockMhz)) << "absent";
        EXPECT_EQ(v.records.back().readings.cpuTempC, 45.0f);
    });

    // It comes back with the next arrival; several events within the gap make one look.
    WriteScenario(std::string(kProcessorOnly) + kGraphics);
    core_->OnUevent(Event("add", "drm"));
    core_->OnUevent(Event("add", "hwmon"));
    core_->OnUevent(Event("add", "powercap"));
    ASSERT_TRUE(WaitForGpuTemperature(61, 2s));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(hub_.RescanCount(), 3u);
    EXPECT_TRUE(core_->Stop());
}

TEST_F(LateSensorsTest, ASensorWhoseDeviceWentAwayDropsToZeroAndComesBackByTheTimer) {
    Bind(std::string(kProcessorOnly) + kGraphics);
    StartCore(Fast(true));
    ASSERT_TRUE(WaitForGpuTemperature(61, 3s));
    EXPECT_EQ(hub_.RescanCount(), 0u);

    // The card's device goes: its reads fail, the look that follows drops it.
    WriteScenario(kProcessorOnly);
    ASSERT_TRUE(WaitForGpuTemperature(0, 3s));
    WriteScenario(std::string(kProcessorOnly) + kGraphics);
    ASSERT_TRUE(WaitForGpuTemperature(61, 3s));
    EXPECT_TRUE(core_->Stop());
}

TEST_F(LateSensorsTest, AWakeSeenByTheClockProbesThePortsAgainAndShowsAValueAtOnce) {
    test::EmulatorProcess emulator;
    ASSERT_TRUE(emulator.Start(TQV_DISPLAY_EMULATOR, {}));
    Bind(std::string(kProcessorOnly) + kGraphics);
    MonitorTiming timing = Fast(true);
    timing.cycleSleep = 1000ms;
    timing.timeAsleep = FakeTimeAsleep;
    g_asleepMs = 5000;
    StartCore(timing, {emulator.path()});
    DisplaySettings slow{};  // every item off but the CPU temperature, the slowest pace
    slow.showCpuTemp = 1;
    slow.displayOn = 1;
    slow.rotationSpeed = 0;
    core_->ApplyDisplaySettings(slow);
    ASSERT_TRUE(emulator.WaitForLine(
        [](const std::string& l) { return l.find("cmd=show") != l.npos; }, 8s));
    EXPECT_EQ(emulator.LinesStartingWith("FRAME cmd=handshake").size(), 1u);
    EXPECT_EQ(core_->WakeCount(), 0u);

    // 1.5 s more asleep is no wake; 30 s is.
    g_asleepMs = 6500;
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(core_->WakeCount(), 0u);
    const std::size_t shown = emulator.LinesStartingWith("FRAME cmd=show").size();
    g_asleepMs = 36500;
    ASSERT_TRUE(test::WaitUntil([&] { return core_->WakeCount() == 1; }, 3s));
    const auto handshakes = emulator.WaitForLines("FRAME cmd=handshake", 2, 2s);
    EXPECT_EQ(handshakes.size(), 2u) << "the ports were not probed again";
    // At the slowest pace a value comes every fifth cycle; after the wake it comes at once.
    EXPECT_EQ(emulator.WaitForLines("FRAME cmd=show", shown + 1, 1500ms).size(), shown + 1);
    EXPECT_GE(hub_.RescanCount(), 1u);
    EXPECT_TRUE(core_->Stop());
    // The stop's last frame.
    emulator.Drain(300ms);
    const auto frames = emulator.LinesStartingWith("FRAME");
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().rfind("FRAME cmd=off", 0), 0u) << frames.back();
}

}  // namespace
}  // namespace tqv

// A graphics card's hwmon chip that appears after the start, and one that goes mid-run, on a
// fixture machine through the real sensor library (the build's cpuidsdk.so, libsensors on the
// fixture mounted over /sys): its temperature reaches the display emulator's frames through the
// device-event path and through the timer path, drops to 0 when the chip goes and comes back
// with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "monitor/monitor_core.h"
#include "sensors/sensor_hub.h"
#include "tests/fakes/fake_hidapi.h"
#include "tests/sdk/fixture_machine.h"
#include "tests/support/emulator_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/wait.h"

namespace tqv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The amdgpu chip of the fixture's graphics card, as sysfs lists it.
constexpr const char* kGpuChip = "sys/class/hwmon/hwmon1";

// Timing scaled down for a test: the first cycle after 100 ms, one every 200 ms, and the search
// for late sensors at `first`, then every `gap` up to `max`.
MonitorTiming QuickTiming(std::chrono::milliseconds first, std::chrono::milliseconds max) {
    MonitorTiming timing;
    timing.startDelay = 100ms;
    timing.cycleSleep = 200ms;
    timing.sensorSearchFirst = first;
    timing.sensorSearchMax = max;
    timing.sensorSearchGap = 200ms;
    return timing;
}

// Starts `core` feeding the emulator's display the GPU temperature alone, in Celsius.
void ShowGpuTemperature(MonitorCore& core, SensorHub& hub, test::EmulatorProcess& emulator) {
    core.InitMonitorPage(&hub, {emulator.path()});
    DisplaySettings gpuTemperature{};
    gpuTemperature.showGpuTemp = 1;
    gpuTemperature.displayOn = 1;
    gpuTemperature.rotationSpeed = 2;
    core.ApplyDisplaySettings(gpuTemperature);
    core.SetTemperatureUnit(1);
    core.Start();
}

// Waits up to 5 s for a value frame of the GPU temperature with `value`.
bool DisplayShows(test::EmulatorProcess& emulator, const std::string& value) {
    return emulator
        .WaitForLine(
            [&](const std::string& line) {
                return line.find("cmd=show device=gpu") != std::string::npos &&
                       line.find("quantity=temperature") != std::string::npos &&
                       test::Field(line, "value") == value;
            },
            5s)
        .has_value();
}

class LateHwmonTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        fake_hid::Reset();
        ASSERT_FALSE(machine_.Root().empty());
        // The chip is not there at the start.
        fs::rename(machine_.Path(kGpuChip), machine_.Path("hwmon1.later"));
    }

    void ChipArrives() { fs::rename(machine_.Path("hwmon1.later"), machine_.Path(kGpuChip)); }
    void ChipGoes() { fs::rename(machine_.Path(kGpuChip), machine_.Path("hwmon1.later")); }

    test::FixtureMachine machine_{"amd-desktop"};
};

TEST_P(LateHwmonTest, TheLateChipsTemperatureReachesTheDisplayAndFollowsItsComingAndGoing) {
    const bool byEvents = GetParam();
    TQV_MOUNT_FIXTURE_OR_SKIP(machine_);
    SensorHub hub;
    ASSERT_TRUE(hub.BindSdk(TQV_PORTABLE_DIR "/", kSdkFileName));
    hub.CollectInventory();

    test::EmulatorProcess emulator;
    ASSERT_TRUE(emulator.Start(TQV_DISPLAY_EMULATOR, {}));
    // By events only, or by the timer only (scaled down with the cycle).
    const auto never = std::chrono::milliseconds(std::chrono::hours(1));
    MonitorCore core(byEvents ? QuickTiming(never, never) : QuickTiming(400ms, 800ms));
    ShowGpuTemperature(core, hub, emulator);

    ASSERT_TRUE(DisplayShows(emulator, "0")) << "no frame without the chip";
    ChipArrives();
    platform::Uevent event;
    event.action = "add";
    event.devpath = "/devices/pci0000:00/0000:00:03.1/0000:0b:00.0/hwmon/hwmon1";
    event.values = {{"ACTION", "add"}, {"SUBSYSTEM", "hwmon"}, {"DEVPATH", event.devpath}};
    if (byEvents)
        core.OnUevent(event);
    ASSERT_TRUE(DisplayShows(emulator, "55")) << "the late chip's temperature never came";

    ChipGoes();
    if (byEvents) {
        event.action = event.values["ACTION"] = "remove";
        core.OnUevent(event);
    }
    ASSERT_TRUE(DisplayShows(emulator, "0")) << "the gone chip's value stayed";
    ChipArrives();
    if (byEvents) {
        event.action = event.values["ACTION"] = "add";
        core.OnUevent(event);
    }
    ASSERT_TRUE(DisplayShows(emulator, "55")) << "the chip's return was not seen";
    EXPECT_TRUE(core.Stop());
}

// NVIDIA's management library that can be loaded only after the start (its driver installed or
// loaded late) counts as a late sensor too: the timer's next look loads it.
TEST(LateNvmlTest, TheCardsTemperatureComesOnceTheLibraryCanBeLoaded) {
    fake_hid::Reset();
    test::FixtureMachine machine("intel-desktop");
    ASSERT_FALSE(machine.Root().empty());
    const std::string lateLibrary = machine.Path("libnvidia-ml.so.1");
    test::ScopedEnv nvml("TQV_NVML_LIBRARY", lateLibrary);
    TQV_MOUNT_FIXTURE_OR_SKIP(machine);
    SensorHub hub;
    ASSERT_TRUE(hub.BindSdk(TQV_PORTABLE_DIR "/", kSdkFileName));
    hub.CollectInventory();

    test::EmulatorProcess emulator;
    ASSERT_TRUE(emulator.Start(TQV_DISPLAY_EMULATOR, {}));
    MonitorCore core(QuickTiming(400ms, 800ms));
    ShowGpuTemperature(core, hub, emulator);

    ASSERT_TRUE(DisplayShows(emulator, "0")) << "no frame without the library";
    fs::copy_file(TQV_FAKE_NVML, lateLibrary);
    EXPECT_TRUE(DisplayShows(emulator, "52")) << "the late library's card never showed";
    EXPECT_TRUE(core.Stop());
}

INSTANTIATE_TEST_SUITE_P(Paths, LateHwmonTest, ::testing::Values(true, false),
                         [](const auto& info) {
                             return std::string(info.param ? "DeviceEvents" : "Timer");
                         });

}  // namespace
}  // namespace tqv

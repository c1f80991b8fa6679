// The monitor service in-process: start-up in a folder of its own (settings file, the scripted
// sensor library), the one settings truth and where each change goes, the view, the stop.
#include "monitor/monitor_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fakes/fake_hidapi.h"
#include "tests/sdk/fixture_machine.h"
#include "tests/support/diagnostic_recorder.h"
#include "tests/support/files.h"
#include "tests/support/recording_view.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace tqv {
namespace {

using namespace std::chrono_literals;

class MonitorServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake_hid::Reset();
        std::filesystem::create_directories(dir_ / "sys/class/tty");
        std::filesystem::copy_file(TQV_SCRIPTED_SDK, dir_ / "cpuidsdk.so");
        std::ofstream(dir_ / "scenario") << "device 4 CPU\n"
                                            "sensor 0x2000 45.5\n"
                                            "device 32 GPU\n"
                                            "sensor 0x2000 50\n";
    }

    ServiceSetup Config() const {
        ServiceSetup setup;
        setup.executableFolder = dir_.path().string() + "/";
        setup.sdkFileName = "cpuidsdk.so";
        setup.settingsPath = dir_ / "Setting.ini";
        setup.launchCommand = "/opt/tqv/bin/tarquelonvist";
        setup.followDeviceChanges = false;
        setup.timing.startDelay = 0ms;
        setup.timing.cycleSleep = 20ms;
        setup.timing.stopWait = 2000ms;
        return setup;
    }

    std::string Key(const std::string& key) const {
        const std::string text = test::ReadFile(dir_ / "Setting.ini");
        const std::string line = "\n" + key + "=";
        const std::size_t at = text.find(line);
        if (at == std::string::npos)
            return "(missing)";
        const std::size_t start = at + line.size();
        return text.substr(start, text.find('\n', start) - start);
    }

    test::TempDir dir_{"tqv-service"};
    test::ScopedEnv sysfs_{"TQV_SYSFS_ROOT", dir_ / "sys"};
    test::ScopedEnv config_{"XDG_CONFIG_HOME", dir_ / "config"};
    test::ScopedEnv scenario_{"TQV_SCRIPTED_SDK_SCENARIO", dir_ / "scenario"};
};

TEST_F(MonitorServiceTest, StartsInOrderAndFeedsTheViewTheCyclesRecords) {
    test::RecordingView view;
    MonitorService service(Config());
    service.SetView(&view);  // before Start: handed to the core it makes
    service.Start();

    // A first start writes the defaults (Celsius) and registers autostart.
    EXPECT_EQ(Key("TEMPERATURE"), "1");
    EXPECT_TRUE(std::filesystem::exists(dir_ / "config/autostart/Velkran.desktop"));
    EXPECT_TRUE(service.hub().IsBound());
    ASSERT_NE(service.core(), nullptr);

    ASSERT_TRUE(
        test::WaitUntil([&] { return view.With([](auto& v) { return !v.records.empty(); }); }, 5s));
    view.With([](test::RecordingView& v) {
        EXPECT_FLOAT_EQ(v.records.back().readings.cpuTempC, 45.5f);
        EXPECT_FLOAT_EQ(v.records.back().readings.gpuTempC, 50.0f);
        EXPECT_EQ(v.records.back().unit, 1);
    });

    EXPECT_TRUE(service.Stop());
    EXPECT_TRUE(service.Stop()) << "a second stop changes nothing";
    const std::size_t shown = view.With([](auto& v) { return v.records.size(); });
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(view.With([](auto& v) { return v.records.size(); }), shown)
        << "nothing is shown after the stop";
}

// Each change is written at once, reaches the monitor and every listener, in that order; the
// display block goes to the monitor only for display keys.
TEST_F(MonitorServiceTest, EveryChangeReachesTheFileTheMonitorAndEveryListener) {
    test::RecordingView view;
    MonitorService service(Config());
    service.SetView(&view);
    service.Start();

    std::vector<std::string> told;
    service.AddSettingsListener([&](const AppSettings& now) {
        told.push_back("unit " + std::to_string(now.temperatureUnit) + " speed " +
                       std::to_string(now.display.rotationSpeed));
    });
    int second = 0;
    service.AddSettingsListener([&](const AppSettings&) { ++second; });
    std::vector<DisplaySettings> handedOver;
    service.onDisplaySettingsApplied = [&](std::uint8_t, const DisplaySettings& display) {
        // Written before it is handed over.
        EXPECT_EQ(Key("TFT_SPEED"), std::to_string(display.rotationSpeed));
        handedOver.push_back(display);
    };

    service.SetTemperatureUnit(0);
    EXPECT_EQ(Key("TEMPERATURE"), "0");
    EXPECT_EQ(service.settings().temperatureUnit, 0);
    EXPECT_TRUE(handedOver.empty()) << "the unit is not a display setting";
    // The worker's records carry the new unit from its next cycle on.
    const std::size_t before = view.With([](auto& v) { return v.records.size(); });
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            return view.With([&](auto& v) {
                return v.records.size() > before + 1 && v.records.back().unit == 0;
            });
        },
        5s));

    service.SetDisplaySetting(DisplayKey::RotationSpeed, 2);
    EXPECT_EQ(Key("TFT_SPEED"), "2");
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(handedOver.back().rotationSpeed, 2);

    service.SetAutoStart(0);
    EXPECT_EQ(Key("ATUO START"), "0");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "config/autostart/Velkran.desktop"));

    EXPECT_EQ(told,
              (std::vector<std::string>{"unit 0 speed 0", "unit 0 speed 2", "unit 0 speed 2"}));
    EXPECT_EQ(second, 3);
    EXPECT_TRUE(service.Stop());
}

// A view may take itself away while the worker runs; it is never called again.
// A sensor chosen for a value is written to the program's own section at once, the seed's
// section untouched, and read from the next cycle on; an empty id goes back to the default; an id
// that is no candidate leaves the default with one line on standard error.
TEST_F(MonitorServiceTest, ChosenSensorIsWrittenAndReadFromTheNextCycle) {
    test::FixtureMachine machine("amd-desktop-two-gpus");
    TQV_MOUNT_FIXTURE_OR_SKIP(machine);
    std::filesystem::remove(dir_ / "cpuidsdk.so");
    std::filesystem::copy_file(TQV_PORTABLE_DIR "/cpuidsdk.so", dir_ / "cpuidsdk.so");
    test::DiagnosticRecorder diagnostics;
    test::RecordingView view;
    MonitorService service(Config());
    service.SetView(&view);
    service.Start();
    const std::string seed = test::ReadFile(dir_ / "Setting.ini");

    auto waitForGpuTemperature = [&](float wanted) {
        view.With([](test::RecordingView& v) { v.records.clear(); });
        return test::WaitUntil(
            [&] {
                return view.With([&](auto& v) {
                    return !v.records.empty() && v.records.back().readings.gpuTempC == wanted;
                });
            },
            5s);
    };
    // The discrete card's edge temperature by default.
    ASSERT_TRUE(waitForGpuTemperature(58.0f));

    service.ChooseSensor(5, "amdgpu/0000:0a:00.0/edge");
    EXPECT_EQ(test::ReadFile(dir_ / "Setting.ini"),
              seed + "[TARQUELONVIST SENSORS]\nGpuTemperature=amdgpu/0000:0a:00.0/edge\n");
    EXPECT_TRUE(waitForGpuTemperature(48.0f)) << "the integrated GPU's edge";
    EXPECT_TRUE(service.hub().Candidates()[5].chosenByUser);

    service.ChooseSensor(5, "");
    EXPECT_EQ(Key("GpuTemperature"), "");
    EXPECT_TRUE(waitForGpuTemperature(58.0f)) << "back to the default";
    EXPECT_FALSE(service.hub().Candidates()[5].chosenByUser);

    service.ChooseSensor(0, "k10temp/0000:00:18.3/Tnone");
    EXPECT_EQ(Key("CpuTemperature"), "k10temp/0000:00:18.3/Tnone");
    std::this_thread::sleep_for(100ms);
    view.With([](test::RecordingView& v) {
        EXPECT_FLOAT_EQ(v.records.back().readings.cpuTempC, 60.5f) << "the default, Tdie";
    });
    std::vector<std::string> said;
    for (const std::string& line : diagnostics.Lines()) {
        if (line.find("k10temp/0000:00:18.3/Tnone") != std::string::npos)
            said.push_back(line);
    }
    EXPECT_EQ(said.size(), 1u);
    EXPECT_TRUE(service.Stop());
    EXPECT_EQ(test::ReadFile(dir_ / "Setting.ini").substr(0, seed.size()), seed)
        << "the seed's section stays as it was";
}

TEST_F(MonitorServiceTest, AViewThatLeavesIsNotCalledAgain) {
    test::RecordingView view;
    MonitorService service(Config());
    service.SetView(&view);
    service.Start();
    ASSERT_TRUE(test::WaitUntil(
        [&] { return view.With([](auto& v) { return v.records.size() >= 2; }); }, 5s));
    service.SetView(nullptr);
    const std::size_t shown = view.With([](auto& v) { return v.records.size(); });
    const std::uint64_t cycles = service.core()->CycleCount();
    ASSERT_TRUE(test::WaitUntil([&] { return service.core()->CycleCount() >= cycles + 3; }, 5s));
    EXPECT_EQ(view.With([](auto& v) { return v.records.size(); }), shown);
    EXPECT_TRUE(service.Stop());
}

}  // namespace
}  // namespace tqv

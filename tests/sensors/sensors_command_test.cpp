// `tarquelonvist --sensors` run as a real process from a folder of its own, without a sensor
// library and with the scripted one installed beside it as cpuidsdk.so. The system's trees are
// small fixtures, so the whole output is known.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace tqv {
namespace {

// What --sensors --json prints when the library gives nothing and the system's trees are empty.
constexpr const char* kJsonWithoutLibrary =
    "{\"inventory\": {\"CPU\": \"\", \"Mainboard\": \"\", \"RAM\": \"\", "
    "\"Disk Drive\": \"\", \"Graphics Card\": \"\", \"Sound Card\": \"\", "
    "\"Network Card\": \"\", \"System Version\": \"\\t\"}, "
    "\"readings\": {\"cpuTempC\": null, \"cpuClockMhz\": null, \"cpuFanRpm\": null, "
    "\"cpuPowerW\": null, \"cpuLoadPct\": null, \"gpuTempC\": null, \"gpuClockMhz\": null, "
    "\"gpuFanRpm\": null, \"gpuPowerW\": null, \"gpuLoadPct\": null}}\n";

class SensorsCommandTest : public ::testing::Test {
  protected:
    SensorsCommandTest() {
        std::filesystem::create_directories(tmp_.path() / "app");
        std::filesystem::create_directories(tmp_.path() / "sys");
        std::filesystem::create_directories(tmp_.path() / "proc");
        std::filesystem::create_directories(tmp_.path() / "etc");
        std::filesystem::copy_file(TQV_PORTABLE_DIR "/tarquelonvist", Program());
        env_ = {{"TQV_SYSFS_ROOT", tmp_ / "sys"},
                {"TQV_PROCFS_ROOT", tmp_ / "proc"},
                {"TQV_ETC_ROOT", tmp_ / "etc"},
                {"TQV_PCI_IDS", tmp_ / "pci.ids"},
                {"TQV_SCRIPTED_SDK_SCENARIO", tmp_ / "scenario.txt"},
                {"XDG_CONFIG_HOME", tmp_ / "config"},
                {"HOME", tmp_ / "home"}};
    }

    std::string Program() const { return tmp_ / "app/tarquelonvist"; }
    std::string Library() const { return tmp_ / "app/cpuidsdk.so"; }

    test::ProcessResult Sensors(bool json) {
        std::vector<std::string> args = {"--sensors"};
        if (json)
            args.push_back("--json");
        test::ChildSetup setup;
        setup.env = env_;
        auto result = test::RunProcess(Program(), args, setup, std::chrono::seconds(30));
        EXPECT_TRUE(result.finished) << "--sensors did not end within 30 s";
        return result;
    }

    void InstallScriptedLibrary() {
        std::filesystem::copy_file(TQV_SCRIPTED_SDK, tmp_ / "app/cpuidsdk.so");
        test::WriteFile(tmp_ / "scenario.txt",
                        "memtext Kingston \"Fury\"\n"
                        "memmb 16384\n"
                        "memkind 10\n"
                        "device 4 Ryzen \"7\" \\ back\ttab\n"
                        "sensor 0x2000 45.5\n"
                        "sensor 0xF000 4200 1\n"
                        "sensor 0x5000 65.25\n"
                        "sensor 0xE000 12 0.5\n"
                        "device 1024 B550 \xFF board\n"
                        "sensor 0x3000 900\n"
                        "device 32 Radeon \xC2\xB0 RX\n"
                        "sensor 0x2000 nan\n"
                        "sensor 0xF000 2100\n"
                        "sensor 0x3000 1200\n"
                        "sensor 0x5000 150\n"
                        "sensor 0xE000 99.5\n"
                        "device 16 Samsung SSD 980\n"
                        "sensor 0x2000 38\n");
        test::WriteFile(tmp_ / "etc/os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
        test::WriteFile(tmp_ / "proc/asound/cards",
                        " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
                        "                      HDA Intel PCH at 0xf7f10000 irq 32\n");
    }

    test::TempDir tmp_;
    std::map<std::string, std::optional<std::string>> env_;
};

TEST_F(SensorsCommandTest, WithoutLibraryPrintsEmptyValuesAndSucceeds) {
    test::ProcessResult text = Sensors(false);
    EXPECT_EQ(text.exitCode, 0) << text.errors;
    EXPECT_EQ(text.output,
              "CPU             \n"
              "Mainboard       \n"
              "RAM             \n"
              "Disk Drive      \n"
              "Graphics Card   \n"
              "Sound Card      \n"
              "Network Card    \n"
              "System Version  \t\n"
              "\n"
              "cpuTempC        \xE2\x80\x94 not found\n"
              "cpuClockMhz     \xE2\x80\x94 not found\n"
              "cpuFanRpm       \xE2\x80\x94 not found\n"
              "cpuPowerW       \xE2\x80\x94 not found\n"
              "cpuLoadPct      \xE2\x80\x94 not found\n"
              "gpuTempC        \xE2\x80\x94 not found\n"
              "gpuClockMhz     \xE2\x80\x94 not found\n"
              "gpuFanRpm       \xE2\x80\x94 not found\n"
              "gpuPowerW       \xE2\x80\x94 not found\n"
              "gpuLoadPct      \xE2\x80\x94 not found\n");

    test::ProcessResult json = Sensors(true);
    EXPECT_EQ(json.exitCode, 0) << json.errors;
    EXPECT_EQ(json.output, kJsonWithoutLibrary);

    // Standard error says why the values are empty, once per run.
    const std::string said = "tarquelonvist: sensor library " + Library() +
                             " is missing (No such file or directory); every reading is absent\n";
    EXPECT_EQ(text.errors, said);
    EXPECT_EQ(json.errors, said);
}

// A library that does not hold its own segments (a half-copied archive) is refused before it is
// mapped, exactly like a missing one: mapping it would end the process with SIGBUS on the first
// touch of a page beyond the file's end.
TEST_F(SensorsCommandTest, TruncatedLibraryIsRefusedAndTheOutputStaysValid) {
    struct Case {
        const char* what;
        std::string source;
        std::uintmax_t size;
    };
    const std::uintmax_t full = std::filesystem::file_size(TQV_SDK_LIBRARY);
    const Case cases[] = {
        {"the sensor library, 1000 bytes", TQV_SDK_LIBRARY, 1000},
        {"the sensor library, 4096 bytes", TQV_SDK_LIBRARY, 4096},
        {"the sensor library, 65536 bytes", TQV_SDK_LIBRARY, 65536},
        {"the sensor library, 200000 bytes", TQV_SDK_LIBRARY, 200000},
        {"the sensor library less its last byte", TQV_SDK_LIBRARY, full - 1},
        {"the scripted library, half", TQV_SCRIPTED_SDK,
         std::filesystem::file_size(TQV_SCRIPTED_SDK) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(Library());
        std::filesystem::copy_file(c.source, Library());
        std::filesystem::resize_file(Library(), c.size);

        test::ProcessResult json = Sensors(true);
        EXPECT_EQ(json.exitCode, 0) << json.errors;
        EXPECT_EQ(json.output, kJsonWithoutLibrary);
        const std::string refused = "tarquelonvist: sensor library " + Library() + " refused (";
        EXPECT_EQ(json.errors.rfind(refused, 0), 0u) << json.errors;
        EXPECT_NE(json.errors.find("); every reading is absent\n"), std::string::npos)
            << json.errors;
        EXPECT_EQ(std::count(json.errors.begin(), json.errors.end(), '\n'), 1) << json.errors;

        test::ProcessResult text = Sensors(false);
        EXPECT_EQ(text.exitCode, 0) << text.errors;
        EXPECT_NE(text.output.find("cpuTempC        \xE2\x80\x94 not found\n"), std::string::npos)
            << text.output;
    }

    // The whole file loads as ever.
    std::filesystem::remove(Library());
    std::filesystem::copy_file(TQV_SDK_LIBRARY, Library());
    test::ProcessResult whole = Sensors(true);
    EXPECT_EQ(whole.exitCode, 0);
    EXPECT_EQ(whole.errors, "");
}

TEST_F(SensorsCommandTest, LibraryThatIsNoFileIsRefusedWithoutWaiting) {
    // A FIFO would hold a reader up until someone writes to it.
    ASSERT_EQ(::mkfifo(Library().c_str(), 0644), 0);
    test::ProcessResult json = Sensors(true);
    EXPECT_EQ(json.exitCode, 0) << json.errors;
    EXPECT_EQ(json.output, kJsonWithoutLibrary);
    EXPECT_EQ(json.errors, "tarquelonvist: sensor library " + Library() +
                               " refused (not a regular file); every reading is absent\n");
}

TEST_F(SensorsCommandTest, BrokenLibraryFileStillSucceeds) {
    test::WriteFile(tmp_ / "app/cpuidsdk.so", "not a shared object");
    test::ProcessResult json = Sensors(true);
    EXPECT_EQ(json.exitCode, 0) << json.errors;
    EXPECT_NE(json.output.find("\"cpuTempC\": null,"), std::string::npos) << json.output;
}

// The load and clock sensors grow with every update: the printed values show that both passes
// ran, in the order load, clock, fan, power, temperature (the bind's update is the first; the
// second pass refreshes load at update 7 and clock at update 8).
TEST_F(SensorsCommandTest, WithScriptedLibraryPrintsInventoryAndReadings) {
    InstallScriptedLibrary();
    test::ProcessResult text = Sensors(false);
    EXPECT_EQ(text.exitCode, 0) << text.errors;
    EXPECT_EQ(text.output,
              "CPU             Ryzen \"7\" \\ back\ttab\n"
              "Mainboard       B550 \xFF board\n"
              "RAM             Kingston \"Fury\" 16 GB DDR4\n"
              "Disk Drive      Samsung SSD 980\n"
              "Graphics Card   Radeon \xC2\xB0 RX\n"
              "Sound Card      HDA Intel PCH at 0xf7f10000 irq 32\n"
              "Network Card    \n"
              "System Version  Debian GNU/Linux\t12\n"
              "\n"
              "cpuTempC        45.5 \xC2\xB0"
              "C\n"
              "cpuClockMhz     4208.0 MHz\n"
              "cpuFanRpm       900.0 RPM\n"
              "cpuPowerW       65.2 W\n"
              "cpuLoadPct      15.5 %\n"
              "gpuTempC        \xE2\x80\x94 not found\n"
              "gpuClockMhz     2100.0 MHz\n"
              "gpuFanRpm       1200.0 RPM\n"
              "gpuPowerW       150.0 W\n"
              "gpuLoadPct      99.5 %\n");

    test::ProcessResult json = Sensors(true);
    EXPECT_EQ(json.exitCode, 0) << json.errors;
    EXPECT_EQ(json.output,
              "{\"inventory\": {\"CPU\": \"Ryzen \\\"7\\\" \\\\ back\\ttab\", "
              "\"Mainboard\": \"B550 \xEF\xBF\xBD board\", "
              "\"RAM\": \"Kingston \\\"Fury\\\" 16 GB DDR4\", "
              "\"Disk Drive\": \"Samsung SSD 980\", \"Graphics Card\": \"Radeon \xC2\xB0 RX\", "
              "\"Sound Card\": \"HDA Intel PCH at 0xf7f10000 irq 32\", \"Network Card\": \"\", "
              "\"System Version\": \"Debian GNU/Linux\\t12\"}, "
              "\"readings\": {\"cpuTempC\": 45.5, \"cpuClockMhz\": 4208, \"cpuFanRpm\": 900, "
              "\"cpuPowerW\": 65.25, \"cpuLoadPct\": 15.5, \"gpuTempC\": null, "
              "\"gpuClockMhz\": 2100, \"gpuFanRpm\": 1200, \"gpuPowerW\": 150, "
              "\"gpuLoadPct\": 99.5}}\n");
}

// The command line's output and standard error are English whatever the locale says, so that a
// report pasted into an issue reads the same everywhere: the same bytes under a Chinese locale,
// set in each of the ways the C library and Qt read it, as under C. The missing library's
// reason is the C library's own text, which a Chinese locale would translate.
TEST_F(SensorsCommandTest, OutputAndErrorsStayEnglishInAChineseLocale) {
    using Env = std::map<std::string, std::optional<std::string>>;
    const Env english = {{"LANG", "C"},
                         {"LC_ALL", std::nullopt},
                         {"LC_MESSAGES", std::nullopt},
                         {"LANGUAGE", std::nullopt}};
    const Env chinese[] = {
        {{"LANG", "zh_CN.UTF-8"}},
        {{"LC_ALL", "zh_CN.UTF-8"}},
        {{"LANG", "zh_CN.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}, {"LANGUAGE", "zh_CN:zh"}},
    };
    const std::vector<std::string> commands[] = {
        {"--sensors"}, {"--sensors", "--json"}, {"--help"}, {"--no-such-option"}};
    auto run = [&](const std::vector<std::string>& args, const Env& locale) {
        test::ChildSetup setup;
        setup.env = env_;
        for (const auto& [name, value] : english)
            setup.env[name] = value;
        for (const auto& [name, value] : locale)
            setup.env[name] = value;
        auto result = test::RunProcess(Program(), args, setup, std::chrono::seconds(30));
        EXPECT_TRUE(result.finished);
        return result;
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args.back());
        const test::ProcessResult want = run(args, {});
        EXPECT_FALSE(want.output.empty() && want.errors.empty());
        for (const Env& locale : chinese) {
            SCOPED_TRACE(locale.begin()->first);
            const test::ProcessResult got = run(args, locale);
            EXPECT_EQ(got.exitCode, want.exitCode);
            EXPECT_EQ(got.output, want.output);
            EXPECT_EQ(got.errors, want.errors);
        }
    }
}

}  // namespace
}  // namespace tqv

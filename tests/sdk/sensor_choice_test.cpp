// The choice of sensors on whole fixture machines, through the real program: `tarquelonvist
// --sensors --list` lists every candidate of the ten values with its id, the one chosen and why,
// and the program's section of Setting.ini overrides the library's default, a missing id
// falling back to it with one line on standard error. The program and the library are copied to
// a folder of their own, so the settings file beside them is the test's.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/sdk/fixture_machine.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace tqv::test {
namespace {

namespace fs = std::filesystem;

class ProgramCopy {
  public:
    ProgramCopy() {
        fs::create_directories(tmp_.path() / "app");
        fs::copy_file(TQV_PORTABLE_DIR "/tarquelonvist", Program());
        fs::copy_file(TQV_PORTABLE_DIR "/cpuidsdk.so", tmp_.path() / "app/cpuidsdk.so");
    }
    std::string Program() const { return tmp_.path() / "app/tarquelonvist"; }
    fs::path Settings() const { return tmp_.path() / "app/Setting.ini"; }

    ProcessResult Run(std::vector<std::string> args) const {
        ChildSetup setup;
        setup.env = {{"XDG_CONFIG_HOME", (tmp_.path() / "config").string()},
                     {"HOME", (tmp_.path() / "home").string()}};
        auto result = RunProcess(Program(), args, setup, std::chrono::seconds(30));
        EXPECT_TRUE(result.finished) << "the program did not end within 30 s";
        return result;
    }

  private:
    TempDir tmp_{"tqv-choice"};
};

// How often `text` holds `part`: in how many lines, or, for a part of several lines, whether.
int CountLines(const std::string& text, const std::string& part) {
    if (part.find('\n') != std::string::npos)
        return text.find(part) != std::string::npos ? 1 : 0;
    int count = 0;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        if (text.substr(begin, end - begin).find(part) != std::string::npos)
            ++count;
        begin = end + 1;
    }
    return count;
}

struct ChoiceCase {
    const char* fixture;
    // Lines --sensors --list prints by default.
    std::vector<std::string> defaultLines;
    // The settings file's own section; what --sensors --list and --json then print.
    std::string section;
    std::vector<std::string> chosenLines;
    std::vector<std::string> json;
    // The key whose id is missing, named on standard error once.
    const char* missingKey;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) {
    *out << c.fixture;
}

class SensorChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(SensorChoiceTest, ListShowsCandidatesAndTheSettingsFileChooses) {
    const ChoiceCase& c = GetParam();
    FixtureMachine machine(c.fixture);
    TQV_MOUNT_FIXTURE_OR_SKIP(machine);
    ProgramCopy program;

    auto listed = program.Run({"--sensors", "--list"});
    EXPECT_EQ(listed.exitCode, 0) << listed.errors;
    for (const std::string& line : c.defaultLines)
        EXPECT_EQ(CountLines(listed.output, line), 1) << line << "\nin:\n" << listed.output;
    EXPECT_EQ(listed.errors, "");

    // The seed's section stays as the file has it; ours follows it.
    const std::string seed = "[VELKRAN SETTINGS]\nTEMPERATURE=0\nATUO START=0\n";
    WriteFile(program.Settings(), seed + "\n[TARQUELONVIST SENSORS]\n" + c.section);
    listed = program.Run({"--sensors", "--list"});
    EXPECT_EQ(listed.exitCode, 0);
    for (const std::string& line : c.chosenLines)
        EXPECT_EQ(CountLines(listed.output, line), 1) << line << "\nin:\n" << listed.output;
    EXPECT_EQ(CountLines(listed.errors, c.missingKey), 1) << listed.errors;
    EXPECT_EQ(CountLines(listed.errors, ""), 1) << listed.errors;

    auto json = program.Run({"--sensors", "--json"});
    EXPECT_EQ(json.exitCode, 0);
    for (const std::string& part : c.json)
        EXPECT_NE(json.output.find(part), std::string::npos) << part << "\nin:\n" << json.output;
    EXPECT_EQ(CountLines(json.errors, c.missingKey), 1) << json.errors;
    // Nothing is written by --sensors.
    EXPECT_EQ(ReadFile(program.Settings()), seed + "\n[TARQUELONVIST SENSORS]\n" + c.section);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, SensorChoiceTest,
    ::testing::Values(
        // The discrete card over the integrated one that comes after it in PCI order; Tdie over
        // Tctl; the fan labelled for the CPU first.
        ChoiceCase{"amd-desktop-two-gpus",
                   {"cpuTempC (CpuTemperature)",
                    "  * k10temp/0000:00:18.3/Tdie  [AMD Ryzen 7 5700G with Radeon Graphics]  "
                    "default: die temperature over control temperature",
                    "    k10temp/0000:00:18.3/Tctl  [", "    k10temp/0000:00:18.3/Tccd1  [",
                    "  * nct6797/nct6775.2592/CPU Fan  [ASRock B550M Pro4]  default: fan "
                    "labelled for the CPU",
                    "  * amdgpu/0000:03:00.0/edge  [Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]]  "
                    "default: discrete GPU over "
                    "integrated",
                    "    amdgpu/0000:0a:00.0/edge  [Cezanne [Radeon Vega Series / Radeon Vega "
                    "Mobile Series]]",
                    "    amdgpu/0000:0a:00.0/gpu_busy_percent  [",
                    "  * intel-rapl/intel-rapl:0/package-0  [AMD Ryzen 7 5700G with Radeon "
                    "Graphics]  default: only candidate"},
                   "CpuTemperature=k10temp/0000:00:18.3/Tctl\n"
                   "GpuTemperature = amdgpu/0000:0a:00.0/edge\n"
                   "CpuFan=nct6797/nct6775.2592/fan9\n",
                   {"  * k10temp/0000:00:18.3/Tctl  [AMD Ryzen 7 5700G with Radeon Graphics]  "
                    "chosen in Setting.ini",
                    "  * amdgpu/0000:0a:00.0/edge  [Cezanne [Radeon Vega Series / Radeon Vega "
                    "Mobile Series]]  chosen in Setting.ini",
                    "  * nct6797/nct6775.2592/CPU Fan  [ASRock B550M Pro4]  default: fan "
                    "labelled for the CPU"},
                   {"\"cpuTempC\": 70.5", "\"gpuTempC\": 48", "\"cpuFanRpm\": 980",
                    "\"gpuClockMhz\": 2430"},
                   "CpuFan"},
        // NVIDIA through NVML, and the sleeping discrete card over the integrated one; the
        // package temperature over the cores'.
        ChoiceCase{"laptop",
                   {"  * coretemp/coretemp.0/Package id 0  [12th Gen Intel(R) Core(TM) "
                    "i7-1260P]  default: package temperature",
                    "    coretemp/coretemp.0/Core 0  [",
                    "  * nvml/0000:01:00.0/GPU Graphics Clock  [GA107M [GeForce RTX 3050 "
                    "Mobile]]  default: discrete GPU over integrated, NVIDIA through NVML",
                    "    i915/0000:00:02.0/gt_act_freq_mhz  [",
                    "  * nvml/0000:01:00.0/GPU Temperature  [GA107M [GeForce RTX 3050 Mobile]]  "
                    "default: only candidate, NVIDIA through NVML",
                    "  * procfs/stat/cpu  [12th Gen Intel(R) Core(TM) i7-1260P]  default: only "
                    "candidate",
                    "cpuFanRpm (CpuFan)\n    no sensor found"},
                   "CpuTemperature=coretemp/coretemp.0/Core 0\n"
                   "GpuTemperature=nvml/0000:09:00.0/GPU Temperature\n",
                   {"  * coretemp/coretemp.0/Core 0  [12th Gen Intel(R) Core(TM) i7-1260P]  "
                    "chosen in Setting.ini",
                    "  * nvml/0000:01:00.0/GPU Temperature  [GA107M [GeForce RTX 3050 Mobile]]  "
                    "default: only candidate, NVIDIA through NVML"},
                   {"\"cpuTempC\": 50,"},
                   "GpuTemperature"}),
    [](const auto& info) {
        std::string name = info.param.fixture;
        for (char& ch : name)
            ch = ch == '-' ? '_' : ch;
        return name;
    });

}  // namespace
}  // namespace tqv::test

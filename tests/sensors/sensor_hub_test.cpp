// The hub through the real dlopen binding: a scripted library copied in as cpuidsdk.so plays the
// scenario each test writes; broken libraries check the fall-backs.
#include "sensors/sensor_hub.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "tests/support/diagnostic_recorder.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tqv {
namespace {

using test::ScopedEnv;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Fixture that points the hub's sysfs, procfs, etc, pci.ids and scenario paths into a fresh
// temporary folder through environment variables, so each test sees only the files it writes
// there; the library under test is always copied into that folder's lib subfolder.
class HubTest : public ::testing::Test {
  protected:
    // The initializers use tmp_, which works only because tmp_ is declared before the ScopedEnv
    // members and is therefore constructed first.
    HubTest()
        : sys_("TQV_SYSFS_ROOT", tmp_ / "sys"),
          proc_("TQV_PROCFS_ROOT", tmp_ / "proc"),
          etc_("TQV_ETC_ROOT", tmp_ / "etc"),
          pci_("TQV_PCI_IDS", tmp_ / "pci.ids"),
          scenario_("TQV_SCRIPTED_SDK_SCENARIO", tmp_ / "scenario.txt") {
        // Install and the tests that write bytes into lib expect the folder to exist;
        // std::filesystem::copy_file does not create missing parent folders.
        std::filesystem::create_directories(tmp_ / "lib");
    }

    // Installs `library` as the sensor library in the test's folder.
    void Install(const char* library) {
        // overwrite_existing lets a test install again over a library already placed in the same
        // folder without the copy failing.
        std::filesystem::copy_file(library, tmp_.path() / "lib" / kSdkFileName,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // Every scenario gets a trailing log line naming log.txt, so the scripted library records each
    // call it receives there. The file can be rewritten mid-test and later refreshes follow the
    // new text, which ReadingsFollowTheLibraryAndKeepTheirLastValue relies on.
    void Scenario(const std::string& text) {
        test::ReplaceFile(tmp_ / "scenario.txt", text + "\nlog " + LogPath() + "\n");
    }

    // The trailing slash matters: the expected start line and the diagnostics are built as
    // Folder() followed directly by the file name.
    std::string Folder() const { return tmp_ / "lib/"; }
    std::string LogPath() const { return tmp_ / "log.txt"; }
    // The tests expect an empty list when nothing has been logged, for example after ClearLog or
    // when the library was never called.
    std::vector<std::string> Log() const { return test::ReadLines(LogPath()); }
    // Removing the file lets a test check only the calls made after this point.
    void ClearLog() { std::filesystem::remove(LogPath()); }

    // Binds the scripted library with `scenario`, collects the inventory and refreshes every
    // kind once.
    void BindAndRefresh(SensorHub& hub, const std::string& scenario) {
        // The steps run in this order because a refresh visits devices only after CollectInventory
        // has counted them, and each kind's refresh fills only its own fields, so all five kinds
        // are needed to set all ten fields.
        Install(TQV_SCRIPTED_SDK);
        Scenario(scenario);
        ASSERT_TRUE(hub.BindSdk(Folder(), kSdkFileName));
        hub.CollectInventory();
        for (std::int32_t kind : {SDK_SENSOR_LOAD, SDK_SENSOR_CLOCK, SDK_SENSOR_FAN,
                                  SDK_SENSOR_POWER, SDK_SENSOR_TEMPERATURE}) {
            hub.RefreshReadings(kind);
        }
    }

    test::TempDir tmp_;
    ScopedEnv sys_, proc_, etc_, pci_, scenario_;
};

// The order is the column order of ReadingsCase::expected, and failure messages report positions
// in it.
std::vector<float> Fields(const SensorReadings& r) {
    return {r.cpuTempC, r.cpuClockMhz, r.cpuFanRpm, r.cpuPowerW, r.cpuLoadPct,
            r.gpuTempC, r.gpuClockMhz, r.gpuFanRpm, r.gpuPowerW, r.gpuLoadPct};
}

// Compares bit patterns, so a NaN matches an identical NaN and 0.0 differs from -0.0, neither of
// which plain == gives.
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// ---- Binding ----------------------------------------------------------------------------------

TEST_F(HubTest, BindStartsTheInstanceAndReleaseStopsDestroysAndUnloadsInThatOrder) {
    {
        // The hub lives in an inner scope so its destructor runs before the final check; the log
        // is cleared inside the scope so what remains afterwards is only the release: stop,
        // destroy, then unload.
        SensorHub hub;
        Install(TQV_SCRIPTED_SDK);
        Scenario("handle 42");
        ASSERT_TRUE(hub.BindSdk(Folder(), kSdkFileName));
        EXPECT_TRUE(hub.IsBound());
        // The scenario's handle 42 appears in every call after create, and binding also calls
        // postinit and one update before it returns.
        EXPECT_THAT(Log(), ElementsAre("create", "start 42 " + Folder() + " cpuidsdk.so 2147483647",
                                       "postinit 42", "update 42"));
        ClearLog();
    }
    EXPECT_THAT(Log(), ElementsAre("stop 42", "destroy 42", "unload"));
}

TEST_F(HubTest, SecondBindReleasesTheFirstBinding) {
    SensorHub hub;
    Install(TQV_SCRIPTED_SDK);
    Scenario("handle 5");
    ASSERT_TRUE(hub.BindSdk(Folder(), kSdkFileName));
    ClearLog();
    // After the log is cleared, the second bind must tear the first handle down completely before
    // creating a new one; only the first four lines are checked because the rest repeats the start
    // sequence of the previous test.
    ASSERT_TRUE(hub.BindSdk(Folder(), kSdkFileName));
    std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 4u);
    EXPECT_THAT(std::vector<std::string>(log.begin(), log.begin() + 4),
                ElementsAre("stop 5", "destroy 5", "unload", "create"));
}

TEST_F(HubTest, EmptyFileNameDoesNothing) {
    SensorHub hub;
    Install(TQV_SCRIPTED_SDK);
    Scenario("");
    // An empty file name is refused before the library is touched: the log stays empty even though
    // the scenario asks for logging.
    EXPECT_FALSE(hub.BindSdk(Folder(), ""));
    EXPECT_FALSE(hub.IsBound());
    EXPECT_THAT(Log(), IsEmpty());
}

TEST_F(HubTest, BareFileNameIsNeverSearchedForOnTheLibraryPath) {
    SensorHub hub;
    // libc.so.6 can be found through the dynamic loader's usual search, so a false result shows
    // the hub does not hand a bare name with an empty folder to that search.
    EXPECT_FALSE(hub.BindSdk("", "libc.so.6"));
    EXPECT_FALSE(hub.IsBound());
}

// Every operation is safe with an unusable library: the readings stay 0.0 and the library's part
// of the inventory stays empty.
struct UnusableCase {
    const char* name;
    const char* library;  // copied in as the sensor library; null: no file; "": garbage bytes
    // What BindSdk is expected to return; the two libraries that do load still give nothing, one
    // lacking the entry point and one returning null operations.
    bool loads;
};

class UnusableLibraryTest : public HubTest, public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(UnusableLibraryTest, EveryOperationIsSafeAndChangesNothing) {
    const UnusableCase& c = GetParam();
    // A null library leaves no file, "" writes bytes that start with the ELF magic but are no
    // library, and any other value is a path to copy in.
    if (c.library && c.library[0]) {
        Install(c.library);
    } else if (c.library) {
        // The literal is split after "\x7f" because a hex escape takes every following hex digit,
        // and "\x7fE" would otherwise be read as a single escape.
        test::WriteFile(tmp_.path() / "lib" / kSdkFileName,
                        "\x7f"
                        "ELF but not really");
    }
    {
        SensorHub hub;
        EXPECT_EQ(hub.BindSdk(Folder(), kSdkFileName), c.loads);
        hub.CollectInventory();
        // Two passes, including the unknown kind 0x1234, check that repeated refreshes on an
        // unusable binding change nothing and still leave every field absent.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::int32_t kind : std::initializer_list<std::int32_t>{
                     SDK_SENSOR_LOAD, SDK_SENSOR_CLOCK, SDK_SENSOR_FAN, SDK_SENSOR_POWER,
                     SDK_SENSOR_TEMPERATURE, 0x1234}) {
                hub.RefreshReadings(kind);
            }
        }
        // -1 is what the hub keeps when no device total could be obtained, whether or not the
        // library loaded.
        EXPECT_EQ(hub.deviceCount, -1);
        for (float value : Fields(hub.readings))
            EXPECT_TRUE(IsAbsent(value));
        EXPECT_EQ(hub.cpuName, "");
        EXPECT_EQ(hub.boardName, "");
        EXPECT_EQ(hub.gpuName, "");
        EXPECT_EQ(hub.ramText, "");
        EXPECT_THAT(hub.drives, IsEmpty());
        // The system's own steps do not depend on the library (and the fixture roots are empty).
        EXPECT_EQ(hub.networkName, "");
        // With empty product and version the system line is just the tab separator, as the last
        // OsVersionTest case shows.
        EXPECT_EQ(hub.osVersion, "\t");
        EXPECT_THAT(hub.soundCards, IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, UnusableLibraryTest,
    ::testing::Values(UnusableCase{"Missing", nullptr, false},
                      UnusableCase{"NotALibrary", "", false},
                      UnusableCase{"WithoutEntryPoint", TQV_SDK_NO_ENTRY, true},
                      UnusableCase{"AllOperationsNull", TQV_SDK_NULL_OPERATIONS, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Whoever reads standard error learns why every reading is absent: one line per binding.
TEST_F(HubTest, BindingSaysWhyTheLibraryGivesNothing) {
    // said is what follows "sensor library <path> " on the single diagnostic line; an empty said
    // means the bind must print nothing.
    struct Case {
        const char* what;
        const char* library;  // null: no file; "": the given bytes
        std::string bytes;
        std::string said;  // after "sensor library <path> "
    };
    // The third case writes a 64-byte header: the magic, class byte 1, data byte 2, version 1,
    // then 57 zero bytes appended separately because constructing from a plain literal stops at
    // the first NUL. These bytes pass the magic check and fail on class or byte order, as the
    // expected text says.
    const Case cases[] = {
        {"missing", nullptr, "", "is missing (No such file or directory)"},
        {"not ELF", "", "#!/bin/sh\n", "refused (not an ELF file)"},
        {"another machine's", "",
         std::string("\x7f"
                     "ELF\x01\x02\x01",
                     7) +
             std::string(57, '\0'),
         "refused (not a library for this machine (ELF class or byte order))"},
        {"without entry point", TQV_SDK_NO_ENTRY, "", "has no entry point QueryInterface"},
        {"complete", TQV_SCRIPTED_SDK, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the previous case's file first means a case with no library really finds no
        // file, whatever the case before it left.
        std::filesystem::remove(tmp_.path() / "lib" / kSdkFileName);
        if (c.library && c.library[0]) {
            Install(c.library);
        } else if (c.library) {
            test::WriteFile(tmp_.path() / "lib" / kSdkFileName, c.bytes);
        }
        // The recorder is created before the hub so it captures the line the bind prints; each
        // iteration makes a new one, so lines never carry over between cases.
        test::DiagnosticRecorder said;
        SensorHub hub;
        hub.BindSdk(Folder(), kSdkFileName);
        if (c.said.empty()) {
            EXPECT_THAT(said.Lines(), IsEmpty());
        } else {
            EXPECT_THAT(said.Lines(), ElementsAre("sensor library " + Folder() + kSdkFileName +
                                                  " " + c.said + "; every reading is absent"));
        }
    }
}

// A library file shorter than the parts its own headers name (a half-copied archive) would be
// mapped all the same and end the process with SIGBUS on the first touch of a missing page. It
// is refused before it is loaded, wherever it is cut, and every operation then gives its
// fall-back.
TEST_F(HubTest, TruncatedOrForgedLibraryIsRefusedBeforeItIsMapped) {
    // The cut points below come from the scripted library itself: its 64-bit ELF header is copied
    // out with memcpy, which avoids any alignment demand on the string's bytes, and segmentsEnd
    // becomes the largest offset plus file size of any PT_LOAD segment, the end of what the loader
    // maps.
    const std::string whole = test::ReadFile(TQV_SCRIPTED_SDK);
    ASSERT_GT(whole.size(), sizeof(Elf64_Ehdr));
    Elf64_Ehdr header{};
    std::memcpy(&header, whole.data(), sizeof header);
    std::uint64_t segmentsEnd = 0;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        std::memcpy(&segment, whole.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type == PT_LOAD)
            segmentsEnd = std::max<std::uint64_t>(segmentsEnd, segment.p_offset + segment.p_filesz);
    }
    // If the section header table did not follow the segments, the "without the section headers"
    // cut would also cut a segment and would no longer exercise the section header check on its
    // own.
    ASSERT_GT(header.e_shoff, segmentsEnd) << "the section headers come last in this library";

    // forged returns a copy of the whole file in which size bytes at offset at are replaced by the
    // value's bytes in host order, so exactly one header field lies while the rest stays intact.
    auto forged = [&whole](std::size_t at, const void* value, std::size_t size) {
        std::string bytes = whole;
        bytes.replace(at, size, static_cast<const char*>(value), size);
        return bytes;
    };
    // One page past the real end, so any table placed there lies wholly outside the file.
    const std::uint64_t farAway = whole.size() + 4096;
    // 65535 entries of 56 bytes each, the size of an Elf64_Phdr, span 3,669,960 bytes of program
    // headers, more than this file holds.
    const std::uint16_t manySegments = 0xFFFF;
    // 12 is not the 56-byte size of an Elf64_Phdr, so the table cannot be read with the entry size
    // the header states.
    const std::uint16_t oddEntrySize = 12;
    struct Case {
        std::string what;
        std::string bytes;
    };
    // Cut points run from nothing, through the 16-byte identification and the 64-byte header, to
    // one byte short of the segments' end and of the file's end.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"the identification alone", whole.substr(0, EI_NIDENT)},
        {"the ELF header alone", whole.substr(0, sizeof header)},
        {"1000 bytes", whole.substr(0, 1000)},
        {"4096 bytes", whole.substr(0, 4096)},
        {"the segments less one byte", whole.substr(0, segmentsEnd - 1)},
        {"the segments without the section headers", whole.substr(0, segmentsEnd)},
        {"all but the last byte", whole.substr(0, whole.size() - 1)},
        {"section headers beyond the end",
         forged(offsetof(Elf64_Ehdr, e_shoff), &farAway, sizeof farAway)},
        {"program headers beyond the end",
         forged(offsetof(Elf64_Ehdr, e_phoff), &farAway, sizeof farAway)},
        {"a program header table larger than the file",
         forged(offsetof(Elf64_Ehdr, e_phnum), &manySegments, sizeof manySegments)},
        {"an odd program header size",
         forged(offsetof(Elf64_Ehdr, e_phentsize), &oddEntrySize, sizeof oddEntrySize)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Folder() + kSdkFileName;
        // ReplaceFile rewrites the same path each time, so every case is checked on its own bytes
        // only.
        test::ReplaceFile(path, c.bytes);
        // CheckLibraryFile gives a reason for a refused file and nullopt for an acceptable one, so
        // has_value means refused.
        EXPECT_TRUE(platform::CheckLibraryFile(path).has_value());
        test::DiagnosticRecorder said;
        SensorHub hub;
        EXPECT_FALSE(hub.BindSdk(Folder(), kSdkFileName));
        ASSERT_EQ(said.Lines().size(), 1u);
        // rfind from position 0 can match only at the start, so this checks that the line begins
        // with the refusal prefix; the reason inside the parentheses varies by case.
        EXPECT_EQ(said.Lines()[0].rfind("sensor library " + path + " refused (", 0), 0u)
            << said.Lines()[0];
        // After the refused bind, inventory and refresh must still run and leave the temperature
        // absent.
        hub.CollectInventory();
        hub.RefreshReadings(SDK_SENSOR_TEMPERATURE);
        EXPECT_TRUE(IsAbsent(hub.readings.cpuTempC));
    }

    // The whole file passes and loads.
    test::ReplaceFile(Folder() + kSdkFileName, whole);
    // The same checks must accept the intact file, or the cases above could pass for the wrong
    // reason.
    EXPECT_EQ(platform::CheckLibraryFile(Folder() + kSdkFileName), std::nullopt);
    SensorHub hub;
    EXPECT_TRUE(hub.BindSdk(Folder(), kSdkFileName));
}

// Refreshing both before and after CollectInventory on a hub that never bound must neither fail
// nor produce a reading.
TEST_F(HubTest, UnboundHubIsSafeWithoutEverBinding) {
    SensorHub hub;
    hub.RefreshReadings(SDK_SENSOR_TEMPERATURE);
    hub.CollectInventory();
    hub.RefreshReadings(SDK_SENSOR_TEMPERATURE);
    EXPECT_FALSE(hub.IsBound());
    EXPECT_TRUE(IsAbsent(hub.readings.cpuTempC));
}

// ---- Readings ---------------------------------------------------------------------------------

constexpr const char* kProcessor =
    "device 4 Processor\n"
    "sensor 0x2000 45\n"
    "sensor 0xF000 3600\n"
    "sensor 0x3000 1500\n"  // the processor's own fan never feeds a field
    "sensor 0x5000 65\n"
    "sensor 0xE000 12.5\n";
// Scenario lines read "device <kind> <name>" and "sensor <kind> <value>"; FullMachine's
// expectations show 0x2000 feeding temperature, 0xF000 clock, 0x3000 fan, 0x5000 power and 0xE000
// load, and this board's fan is what feeds cpuFanRpm.
constexpr const char* kBoardWithFan =
    "device 1024 Board\n"
    "sensor 0x2000 30\n"
    "sensor 0x3000 900\n";
// The graphics device feeds all five gpu fields, its own fan included.
constexpr const char* kGraphics =
    "device 32 Graphics\n"
    "sensor 0x2000 50\n"
    "sensor 0xF000 1800\n"
    "sensor 0x3000 1200\n"
    "sensor 0x5000 200\n"
    "sensor 0xE000 99\n";

// An absent value in the expected fields.
constexpr float A = kAbsentReading;

// expected follows the field order of Fields; A marks a field that must be absent.
struct ReadingsCase {
    const char* name;
    std::string scenario;
    //   cpu: temp clock fan power load  gpu: temp clock fan power load
    std::vector<float> expected;
};

class ReadingsTest : public HubTest, public ::testing::WithParamInterface<ReadingsCase> {};

TEST_P(ReadingsTest, FieldsComeFromTheirDeviceAndSensorKinds) {
    SensorHub hub;
    BindAndRefresh(hub, GetParam().scenario);
    std::vector<float> actual = Fields(hub.readings);
    ASSERT_EQ(actual.size(), GetParam().expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // Absent expectations are checked with IsAbsent rather than compared by value; every other
        // field is compared with EXPECT_FLOAT_EQ.
        if (IsAbsent(GetParam().expected[i])) {
            EXPECT_TRUE(IsAbsent(actual[i])) << "field " << i << " is " << actual[i];
        } else {
            EXPECT_FLOAT_EQ(actual[i], GetParam().expected[i]) << "field " << i;
        }
    }
}

// Worked cases: with two graphics cards the second gives temperature 60, clock 2000, power 200 and
// load 20, but the fan 1200 comes from the first because the second has none. A zero processor
// temperature is replaced by cputemp, yet a failed read keeps 0 even with cputemp 51.5 offered.
// The bounds case shows the kept ranges: temperature -50 to 200, clock and fan 0 to 100000, power
// 0 to 5000, load 0 to 100; 100.5, 100001, -0.5 and 5000.5 are absent.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, ReadingsTest,
    ::testing::Values(
        ReadingsCase{"FullMachine",
                     std::string(kProcessor) + kBoardWithFan + kGraphics +
                         "device 16 Drive\nsensor 0x2000 38\n",
                     {45, 3600, 900, 65, 12.5, 50, 1800, 1200, 200, 99}},
        ReadingsCase{"NoGraphicsCard",
                     std::string(kProcessor) + kBoardWithFan,
                     {45, 3600, 900, 65, 12.5, A, A, A, A, A}},
        ReadingsCase{"ZeroProcessorTemperatureTakesTheSecondSource",
                     "cputemp 51.5\ndevice 4 P\nsensor 0x2000 0\n",
                     {51.5, A, A, A, A, A, A, A, A, A}},
        ReadingsCase{"ZeroProcessorTemperatureWithoutSecondSource",
                     "missing CpuTemp\ndevice 4 P\nsensor 0x2000 0\n",
                     {A, A, A, A, A, A, A, A, A, A}},
        ReadingsCase{"ZeroProcessorTemperatureWhoseSecondSourceHasNone",
                     "cputemp -1\ndevice 4 P\nsensor 0x2000 0\n",
                     {A, A, A, A, A, A, A, A, A, A}},
        ReadingsCase{"ZeroGraphicsTemperatureIsKept",
                     "cputemp 51.5\ndevice 32 G\nsensor 0x2000 0\n",
                     {A, A, A, A, A, 0, A, A, A, A}},
        ReadingsCase{"MainboardWithoutFansWhileProcessorHasOne",
                     std::string(kProcessor) + "device 1024 Board\nsensor 0x2000 30\n",
                     {45, 3600, A, 65, 12.5, A, A, A, A, A}},
        ReadingsCase{"TwoGraphicsCardsFanOnlyOnTheFirst",
                     "device 32 A\nsensor 0x2000 50\nsensor 0xF000 1000\nsensor 0x3000 1200\n"
                     "sensor 0x5000 100\nsensor 0xE000 10\n"
                     "device 32 B\nsensor 0x2000 60\nsensor 0xF000 2000\n"
                     "sensor 0x5000 200\nsensor 0xE000 20\n",
                     {A, A, A, A, A, 60, 2000, 1200, 200, 20}},
        ReadingsCase{"HighestDeviceIndexWins",
                     "device 4 A\nsensor 0x2000 40\ndevice 4 B\nsensor 0x2000 70\n"
                     "device 1024 M\nsensor 0x3000 800\ndevice 1024 N\nsensor 0x3000 850\n",
                     {70, A, 850, A, A, A, A, A, A, A}},
        ReadingsCase{"FirstSensorOfTheKindIsRead",
                     "device 4 P\nsensor 0x2000 40\nsensor 0x2000 80\n",
                     {40, A, A, A, A, A, A, A, A, A}},
        // A sensor that is there but fails to read keeps the previous value (0 at start).
        ReadingsCase{"FailedReadStoresNothing",
                     "cputemp 51.5\ndevice 4 P\nsensor 0x2000 45 invalid\nsensor 0xF000 3600\n",
                     {0, 3600, A, A, A, A, A, A, A, A}},
        ReadingsCase{"MissingSensorRead",
                     std::string("missing SensorRead\n") + kProcessor,
                     {0, 0, A, 0, 0, A, A, A, A, A}},
        ReadingsCase{"MissingDeviceKind",
                     std::string("missing DeviceKind\n") + kProcessor,
                     {A, A, A, A, A, A, A, A, A, A}},
        ReadingsCase{"MissingSensorTotal",
                     std::string("missing SensorTotal\n") + kProcessor,
                     {A, A, A, A, A, A, A, A, A, A}},
        ReadingsCase{"MissingDeviceTotal",
                     std::string("missing DeviceTotal\n") + kProcessor + kGraphics,
                     {A, A, A, A, A, A, A, A, A, A}},
        ReadingsCase{"NegativeDeviceTotal",
                     std::string("devicetotal -3\n") + kProcessor,
                     {A, A, A, A, A, A, A, A, A, A}},
        ReadingsCase{"DeviceTotalBeyondTheDevices",
                     std::string("devicetotal 9\n") + kProcessor,
                     {45, 3600, A, 65, 12.5, A, A, A, A, A}},
        ReadingsCase{"OtherDeviceKindsFeedNothing",
                     "device 16 Drive\nsensor 0x2000 38\ndevice 8 Other\nsensor 0x3000 700\n",
                     {A, A, A, A, A, A, A, A, A, A}},
        // Not a number, infinities and values no such sensor can give count as absent.
        ReadingsCase{"BrokenValuesAreAbsent",
                     "device 4 P\nsensor 0x2000 nan\nsensor 0xF000 -1\nsensor 0x5000 inf\n"
                     "sensor 0xE000 100.5\n"
                     "device 1024 M\nsensor 0x3000 100001\n"
                     "device 32 G\nsensor 0x2000 -50.5\nsensor 0xF000 -inf\n"
                     "sensor 0x3000 -0.5\nsensor 0x5000 5000.5\nsensor 0xE000 -1\n",
                     {A, A, A, A, A, A, A, A, A, A}},
        ReadingsCase{"AbsurdTemperaturesAreAbsent",
                     "device 4 P\nsensor 0x2000 200.5\ndevice 32 G\nsensor 0x2000 1e9\n",
                     {A, A, A, A, A, A, A, A, A, A}},
        ReadingsCase{"ValuesAtTheBoundsAreKept",
                     "device 4 P\nsensor 0x2000 200\nsensor 0xF000 100000\nsensor 0x5000 5000\n"
                     "sensor 0xE000 100\n"
                     "device 1024 M\nsensor 0x3000 100000\n"
                     "device 32 G\nsensor 0x2000 -50\nsensor 0xF000 0\n"
                     "sensor 0x3000 0\nsensor 0x5000 0\nsensor 0xE000 0\n",
                     {200, 100000, 100000, 5000, 100, -50, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HubTest, ProcessorTemperatureThatIsNotANumberIsAbsentAndTakesNoSecondSource) {
    SensorHub hub;
    // Only an exact zero takes the second source: a NaN reading stays NaN although cputemp 51.5 is
    // offered.
    BindAndRefresh(hub, "cputemp 51.5\ndevice 4 P\nsensor 0x2000 nan\n");
    EXPECT_TRUE(std::isnan(hub.readings.cpuTempC));
}

TEST_F(HubTest, MissingDeviceTotalVisitsNoDevice) {
    SensorHub hub;
    BindAndRefresh(hub, std::string("missing DeviceTotal\n") + kProcessor);
    // Without the device total the count stays -1 and the log shows no sensor or devicekind call,
    // so the hub queries no device at all.
    EXPECT_EQ(hub.deviceCount, -1);
    for (const std::string& line : Log()) {
        EXPECT_EQ(line.rfind("sensor", 0), std::string::npos) << line;
        EXPECT_EQ(line.rfind("devicekind", 0), std::string::npos) << line;
    }
}

TEST_F(HubTest, BeforeTheInventoryARefreshUpdatesButVisitsNoDevice) {
    SensorHub hub;
    Install(TQV_SCRIPTED_SDK);
    Scenario(kProcessor);
    ASSERT_TRUE(hub.BindSdk(Folder(), kSdkFileName));
    ClearLog();
    hub.RefreshReadings(SDK_SENSOR_TEMPERATURE);
    // Before CollectInventory the count is 0, so the refresh only calls update; 7 is the handle
    // logged when the scenario names none.
    EXPECT_EQ(hub.deviceCount, 0);
    EXPECT_THAT(Log(), ElementsAre("update 7"));
    // No device visited, so no sensor found.
    EXPECT_TRUE(IsAbsent(hub.readings.cpuTempC));
}

TEST_F(HubTest, ARefreshUpdatesOnceAndTouchesOnlyItsKind) {
    SensorHub hub;
    Install(TQV_SCRIPTED_SDK);
    // The extra 0x4000 sensor sits on the processor and feeds no field.
    Scenario(std::string(kProcessor) + "sensor 0x4000 5\n" + kGraphics);
    ASSERT_TRUE(hub.BindSdk(Folder(), kSdkFileName));
    hub.CollectInventory();
    ClearLog();

    hub.RefreshReadings(SDK_SENSOR_TEMPERATURE);
    EXPECT_FLOAT_EQ(hub.readings.cpuTempC, 45.0f);
    EXPECT_FLOAT_EQ(hub.readings.gpuTempC, 50.0f);
    // Fields whose kind was not refreshed keep their starting value of 0.0, not the absent value.
    EXPECT_FLOAT_EQ(hub.readings.cpuClockMhz, 0.0f);
    EXPECT_FLOAT_EQ(hub.readings.gpuLoadPct, 0.0f);

    SensorReadings before = hub.readings;
    hub.RefreshReadings(0x4000);  // not one of the five kinds
    std::vector<float> after = Fields(hub.readings), expected = Fields(before);
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_TRUE(SameBits(after[i], expected[i]));

    std::vector<std::string> log = Log();
    // Two updates are logged because each refresh calls update exactly once, even for a kind that
    // matches none of the five.
    EXPECT_EQ(std::count(log.begin(), log.end(), "update 7"), 2);
}

TEST_F(HubTest, ReadingsFollowTheLibraryAndKeepTheirLastValue) {
    SensorHub hub;
    Install(TQV_SCRIPTED_SDK);
    // Each update adds the step: the bind's update is the first.
    Scenario("device 4 P\nsensor 0x2000 40 1\ndevice 32 G\nsensor 0x3000 1000 10\n");
    // Worked: the bind's update gives 41 and CollectInventory calls no update, so the two
    // temperature refreshes give 42 and 43; the fan at 1000 with step 10 has seen four updates by
    // the fan refresh, hence 1040.
    ASSERT_TRUE(hub.BindSdk(Folder(), kSdkFileName));
    hub.CollectInventory();
    hub.RefreshReadings(SDK_SENSOR_TEMPERATURE);
    EXPECT_FLOAT_EQ(hub.readings.cpuTempC, 42.0f);
    hub.RefreshReadings(SDK_SENSOR_TEMPERATURE);
    EXPECT_FLOAT_EQ(hub.readings.cpuTempC, 43.0f);
    hub.RefreshReadings(SDK_SENSOR_FAN);
    EXPECT_FLOAT_EQ(hub.readings.gpuFanRpm, 1040.0f);

    // A read that fails keeps the previous value.
    Scenario("device 4 P\nsensor 0x2000 40 1 invalid\ndevice 32 G\nsensor 0x3000 1000 10\n");
    hub.RefreshReadings(SDK_SENSOR_TEMPERATURE);
    EXPECT_FLOAT_EQ(hub.readings.cpuTempC, 43.0f);

    // A sensor that disappears is absent from then on; the remaining ones go on.
    Scenario("device 4 P\ndevice 32 G\nsensor 0x3000 1000 10\n");
    hub.RefreshReadings(SDK_SENSOR_TEMPERATURE);
    hub.RefreshReadings(SDK_SENSOR_FAN);
    EXPECT_TRUE(IsAbsent(hub.readings.cpuTempC));
    // The update count survives the scenario rewrites: bind, four temperature refreshes and two
    // fan refreshes make seven updates, so the fan reads 1000 + 10 × 7 = 1070.
    EXPECT_FLOAT_EQ(hub.readings.gpuFanRpm, 1070.0f);

    // A later zero reading is replaced by the second source, read afresh.
    Scenario("cputemp 60 0.5\ndevice 4 P\nsensor 0x2000 0\n");
    hub.RefreshReadings(SDK_SENSOR_TEMPERATURE);
    // This eighth update steps the second source too: 60 + 0.5 × 8 = 64.
    EXPECT_FLOAT_EQ(hub.readings.cpuTempC, 60.0f + 0.5f * 8);
}

// ---- Inventory: devices and memory -----------------------------------------------------------

struct DevicesCase {
    const char* name;
    std::string scenario;
    std::string cpu, board, gpu;
    std::vector<std::string> drives;
    // Counts every device line, those without sensors included, or -1 when the total cannot be
    // obtained.
    std::int32_t deviceCount;
};

class DevicesTest : public HubTest, public ::testing::WithParamInterface<DevicesCase> {};

TEST_P(DevicesTest, NamesComeFromDevicesWithSensors) {
    const DevicesCase& c = GetParam();
    SensorHub hub;
    BindAndRefresh(hub, c.scenario);
    EXPECT_EQ(hub.cpuName, c.cpu);
    EXPECT_EQ(hub.boardName, c.board);
    EXPECT_EQ(hub.gpuName, c.gpu);
    EXPECT_EQ(hub.drives, c.drives);
    EXPECT_EQ(hub.deviceCount, c.deviceCount);
}

// 600 bytes, longer than the 511-byte limit the cases below check.
const std::string kLongName(600, 'n');

// Only devices with at least one sensor give names, yet every device line counts in deviceCount.
// With two graphics devices the higher index names the GPU while drives keep their order. A
// missing DeviceLabel still lists a drive with an empty name, whereas a missing DeviceKind
// classifies nothing. The split case holds 510 bytes plus a two-byte UTF-8 character, 512 in all;
// cutting at 511 would split it, so the name ends at 510.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, DevicesTest,
    ::testing::Values(
        DevicesCase{"OneOfEach",
                    "device 4 Processor X\nsensor 0x2000 1\ndevice 1024 Board Y\nsensor 0x3000 1\n"
                    "device 32 Graphics Z\nsensor 0xE000 1\ndevice 16 Disk W\nsensor 0x2000 1\n",
                    "Processor X",
                    "Board Y",
                    "Graphics Z",
                    {"Disk W"},
                    4},
        DevicesCase{"DevicesWithoutSensorsAreSkipped",
                    "device 16 Unlisted Disk\ndevice 16 Listed Disk\nsensor 0x2000 30\n"
                    "device 4 Bare Processor\ndevice 32 Bare Graphics\n",
                    "",
                    "",
                    "",
                    {"Listed Disk"},
                    4},
        DevicesCase{"HighestIndexWinsAndDrivesKeepDeviceOrder",
                    "device 32 First GPU\nsensor 0x2000 1\ndevice 16 D1\nsensor 0x2000 1\n"
                    "device 32 Second GPU\nsensor 0x2000 1\ndevice 16 D2\nsensor 0x2000 1\n"
                    "device 16 D3\nsensor 0x2000 1\n",
                    "",
                    "",
                    "Second GPU",
                    {"D1", "D2", "D3"},
                    5},
        DevicesCase{"DeviceWithoutNameTextGivesAnEmptyName",
                    "device 4 Named\nsensor 0x2000 1\ndevice 4\nsensor 0x2000 1\n"
                    "device 16\nsensor 0x2000 1\n",
                    "",
                    "",
                    "",
                    {""},
                    3},
        DevicesCase{"MissingDeviceLabel",
                    "missing DeviceLabel\ndevice 4 P\nsensor 0x2000 1\n"
                    "device 16 D\nsensor 0x2000 1\n",
                    "",
                    "",
                    "",
                    {""},
                    2},
        DevicesCase{"MissingDeviceKind",
                    "missing DeviceKind\ndevice 4 P\nsensor 0x2000 1\n"
                    "device 16 D\nsensor 0x2000 1\n",
                    "",
                    "",
                    "",
                    {},
                    2},
        DevicesCase{"MissingSensorTotal",
                    "missing SensorTotal\ndevice 4 P\nsensor 0x2000 1\n",
                    "",
                    "",
                    "",
                    {},
                    1},
        DevicesCase{"MissingDeviceTotal",
                    "missing DeviceTotal\ndevice 4 P\nsensor 0x2000 1\n",
                    "",
                    "",
                    "",
                    {},
                    -1},
        DevicesCase{"OtherKindsAreIgnored",
                    "device 8 Something\nsensor 0x2000 1\ndevice 0 Nothing\nsensor 0x2000 1\n",
                    "",
                    "",
                    "",
                    {},
                    2},
        DevicesCase{"LongNameIsCutTo511Bytes",
                    "device 4 " + kLongName + "\nsensor 0x2000 1\n",
                    kLongName.substr(0, 511),
                    "",
                    "",
                    {},
                    1},
        DevicesCase{"CutNeverSplitsACharacter",
                    "device 4 " + std::string(510, 'n') + "\xC3\xA9\nsensor 0x2000 1\n",
                    std::string(510, 'n'),
                    "",
                    "",
                    {},
                    1},
        DevicesCase{"UnicodeNamesPassThrough",
                    "device 4 Prozessor \xC2\xAE \xE2\x84\xA2\nsensor 0x2000 1\n",
                    "Prozessor \xC2\xAE \xE2\x84\xA2",
                    "",
                    "",
                    {},
                    1}),
    [](const auto& info) { return std::string(info.param.name); });

struct MemoryCase {
    const char* name;
    std::string scenario;
    std::string expected;
};

class MemoryTest : public HubTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(MemoryTest, MemoryLine) {
    SensorHub hub;
    BindAndRefresh(hub, GetParam().scenario);
    EXPECT_EQ(hub.ramText, GetParam().expected);
}

// From the cases: the size is written in GB only when it is a whole multiple of 1024 above 1024,
// so 1024 stays "1024 MB" and 16000 "16000 MB", while 8192 gives "8 GB". The text, possibly empty,
// comes first and each later part is preceded by a space. Type codes 9, 10 and 11 append DDR3,
// DDR4 and DDR4; 12 and 26 append nothing, and a size or type of -1 adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, MemoryTest,
    ::testing::Values(
        MemoryCase{"Exactly1024TakesTheMegabyteForm", "memmb 1024\nmemkind 10\n", " 1024 MB DDR4"},
        MemoryCase{"WholeGigabytes", "memmb 8192\nmemkind 9\n", " 8 GB DDR3"},
        MemoryCase{"TwelveGigabytesWithText", "memtext Kingston\nmemmb 12288\nmemkind 11\n",
                   "Kingston 12 GB DDR4"},
        MemoryCase{"NotAWholeMultiple", "memmb 16000\nmemkind 12\n", " 16000 MB"},
        MemoryCase{"SixteenGigabytesNoText", "memmb 16384\nmemkind 10\n", " 16 GB DDR4"},
        MemoryCase{"OtherTypeCodesAddNothing", "memmb 2048\nmemkind 26\n", " 2 GB"},
        MemoryCase{"UnknownSizeAndType", "memtext Samsung\nmemmb -1\nmemkind -1\n", "Samsung"},
        MemoryCase{"AllMemoryOperationsMissing",
                   "missing MemText MemMegabytes MemKind\nmemtext X\nmemmb 8192\nmemkind 10\n", ""},
        MemoryCase{"LongTextIsCutTo511Bytes", "memtext " + kLongName + "\nmemmb 4096\n",
                   kLongName.substr(0, 511) + " 4 GB"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Inventory: the system's own steps --------------------------------------------------------

TEST_F(HubTest, SystemStepsFillTheirMembersAlsoWithoutTheLibrary) {
    // Builds a PCI device in the fake sysfs whose vendor and device ids resolve through the fake
    // pci.ids, with its eno1 interface linked from sys/class/net; the expected network name is the
    // device line of pci.ids.
    const auto& root = tmp_.path();
    test::WriteFile(tmp_ / "pci.ids", "8086  Intel Corporation\n\t15b8  Ethernet I219-V\n");
    test::WriteFile(root / "sys/devices/pci0000:00/0000:00:1f.6/vendor", "0x8086\n");
    test::WriteFile(root / "sys/devices/pci0000:00/0000:00:1f.6/device", "0x15b8\n");
    test::Link(root / "sys/devices/pci0000:00/0000:00:1f.6/subsystem", "../../../bus/pci");
    test::WriteFile(root / "sys/devices/pci0000:00/0000:00:1f.6/net/eno1/ifindex", "2\n");
    test::Link(root / "sys/devices/pci0000:00/0000:00:1f.6/net/eno1/device",
               "../../../0000:00:1f.6");
    test::Link(root / "sys/class/net/eno1", "../../devices/pci0000:00/0000:00:1f.6/net/eno1");
    // os-release NAME and VERSION_ID become the two tab-separated parts of osVersion, and the
    // kernel release serves as the build number.
    test::WriteFile(root / "etc/os-release", "NAME=\"Windows 10 Lookalike\"\nVERSION_ID=10\n");
    test::WriteFile(root / "proc/sys/kernel/osrelease", "6.1.0-13-amd64\n");
    // Each card takes two lines, and the expected names are the second, indented lines.
    test::WriteFile(root / "proc/asound/cards",
                    " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
                    "                      HDA Intel PCH at 0xf7f10000 irq 32\n"
                    " 1 [NVidia         ]: HDA-Intel - HDA NVidia\n"
                    "                      HDA NVidia at 0xf7080000 irq 17\n");

    SensorHub hub;  // never bound
    hub.CollectInventory();
    EXPECT_EQ(hub.networkName, "Ethernet I219-V");
    EXPECT_EQ(hub.osVersion, "Windows 10 Lookalike\t10");  // a kernel release is far below 22000
    EXPECT_THAT(hub.soundCards, ElementsAre("HDA Intel PCH at 0xf7f10000 irq 32",
                                            "HDA NVidia at 0xf7080000 irq 17"));
    EXPECT_EQ(hub.cpuName, "");
    EXPECT_EQ(hub.ramText, "");
}

TEST_F(HubTest, CollectingAgainGivesTheSameInventory) {
    SensorHub hub;
    BindAndRefresh(hub, "device 16 D\nsensor 0x2000 1\n");
    // A second CollectInventory replaces the drive list instead of appending to it, so "D" appears
    // once.
    hub.CollectInventory();
    EXPECT_THAT(hub.drives, ElementsAre("D"));
}

// ---- The system version line ------------------------------------------------------------------

struct OsVersionCase {
    const char* product;
    const char* version;
    const char* build;
    const char* expected;
};

class OsVersionTest : public ::testing::TestWithParam<OsVersionCase> {};

TEST_P(OsVersionTest, BuildNumberRule) {
    const OsVersionCase& c = GetParam();
    EXPECT_EQ(FormatOsVersion(c.product, c.version, c.build), c.expected);
}

// From the cases: the build's leading digits are read as a number, and when it is 22000 or more
// every "10" in product and version becomes "11", scanning left to right, so "Build 1010 100"
// gives "Build 1111 110". "22000.1" counts as 22000 and a 26-digit build still counts, but
// "x22000", an empty build and "6.1.0-13-amd64" (read as 6) change nothing. The result is product,
// a tab, then version.
INSTANTIATE_TEST_SUITE_P(
    Lines, OsVersionTest,
    ::testing::Values(OsVersionCase{"Windows 10 Pro", "21H2", "21999", "Windows 10 Pro\t21H2"},
                      OsVersionCase{"Windows 10 Pro", "21H2", "22000", "Windows 11 Pro\t21H2"},
                      OsVersionCase{"Windows 10 Pro", "23H2", "22631", "Windows 11 Pro\t23H2"},
                      OsVersionCase{"Edition 10 v10", "10", "22000.1", "Edition 11 v11\t11"},
                      OsVersionCase{"Build 1010 100", "", "30000", "Build 1111 110\t"},
                      OsVersionCase{"Windows 10 Pro", "", "x22000", "Windows 10 Pro\t"},
                      OsVersionCase{"Windows 10 Pro", "", "", "Windows 10 Pro\t"},
                      OsVersionCase{"Windows 10", "", "99999999999999999999999999", "Windows 11\t"},
                      OsVersionCase{"Debian GNU/Linux", "10", "6.1.0-13-amd64",
                                    "Debian GNU/Linux\t10"},
                      OsVersionCase{"", "", "", "\t"}));

}  // namespace
}  // namespace tqv

// The settings controller on real files: the first start, loading existing files of every kind,
// saving the popup's two settings, and where the settings file lives.
#include "settings/app_settings.h"

#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/autostart.h"
#include "platform/file_io.h"
#include "tests/support/default_settings.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tqv {
namespace {

using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;

using Bytes = std::array<std::uint8_t, AppSettings::kKeyCount>;

constexpr const char* kExecutable = "/opt/velkran app/tarquelonvist";

const std::string& kDefaultFile = test::kDefaultSettingsFile;

// Each test gets its own configuration folder, so the autostart entry lands in it.
class SettingsControllerTest : public ::testing::Test {
  protected:
    std::string EntryPath() const { return dir_ / "config/autostart/Velkran.desktop"; }
    bool AutostartEntryExists() const { return platform::EntryExists(EntryPath()); }

    TempDir dir_;
    ScopedEnv config_{"XDG_CONFIG_HOME", dir_ / "config"};
    ScopedEnv home_{"HOME", dir_ / "home"};
};

TEST_F(SettingsControllerTest, FirstStartWritesDefaultsAndRegistersAutostart) {
    const std::string path = dir_ / "Setting.ini";
    SettingsController controller(path, kExecutable);
    controller.LoadSettings();

    EXPECT_EQ(ReadFile(path), kDefaultFile);
    const AppSettings& s = controller.settings();
    EXPECT_EQ(s.temperatureUnit, 1);
    EXPECT_EQ(s.autoStart, 1);
    EXPECT_EQ(s.display.Bytes(),
              (std::array<std::uint8_t, 14>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0}));
    EXPECT_EQ(ReadFile(EntryPath()), platform::AutostartEntryText(kExecutable));
}

TEST_F(SettingsControllerTest, FirstStartInInstalledLayoutCreatesTheFolder) {
    const std::string path = SettingsPathFor("/usr/bin/", dir_ / "config");
    EXPECT_EQ(path, dir_ / "config/tarquelonvist/Setting.ini");
    SettingsController controller(path, kExecutable);
    controller.LoadSettings();
    EXPECT_EQ(ReadFile(path), kDefaultFile);
}

TEST_F(SettingsControllerTest, FirstStartThatCannotWriteStillUsesDefaults) {
    // A regular file where the folder should be: neither the file nor its folder can be made.
    WriteFile(dir_ / "blocker", "");
    SettingsController controller(dir_ / "blocker/Setting.ini", kExecutable);
    controller.LoadSettings();
    EXPECT_EQ(controller.settings(), DefaultAppSettings());
    EXPECT_FALSE(platform::EntryExists(dir_ / "blocker/Setting.ini"));
    EXPECT_TRUE(AutostartEntryExists());
}

struct LoadCase {
    const char* name;
    std::string file;
    Bytes expected;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadSettingsTest : public SettingsControllerTest,
                         public ::testing::WithParamInterface<LoadCase> {};

// Loading an existing file reads it and touches neither the file nor the autostart entry.
TEST_P(LoadSettingsTest, ReadsEveryKeyAndWritesNothing) {
    const LoadCase& c = GetParam();
    const std::string path = dir_ / "Setting.ini";
    WriteFile(path, c.file);
    SettingsController controller(path, kExecutable);
    controller.LoadSettings();
    EXPECT_EQ(controller.settings().Bytes(), c.expected);
    EXPECT_EQ(ReadFile(path), c.file);
    EXPECT_FALSE(AutostartEntryExists());
}

const std::string kGarbage("\0\xff[\x01]\n=\n[VELKRAN SETTINGS\nTEMPERATURE=1\n", 40);

std::string WithValue(const char* key, const char* value) {
    return ini::ReplaceValue(kDefaultFile, "VELKRAN SETTINGS", key, value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadSettingsTest,
    ::testing::Values(
        LoadCase{"EmptyFile", "", Bytes{}},
        LoadCase{"NoSection", "; nothing here\nTEMPERATURE=1\n[OTHER]\nTFT_OPEN=1\n", Bytes{}},
        LoadCase{"Defaults", kDefaultFile, Bytes{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0}},
        LoadCase{"TwoThenBlank", WithValue("TFT_SPEED", "2 "),
                 Bytes{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 0}},
        LoadCase{"TwoThenLetter", WithValue("TFT_SPEED", "2x"),
                 Bytes{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 0}},
        LoadCase{"MinusOneAnd256", "[VELKRAN SETTINGS]\nTEMPERATURE=-1\nTFT_TURN=256\n",
                 Bytes{255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        LoadCase{"LongValuesCountNineCharacters",
                 "[VELKRAN SETTINGS]\nTEMPERATURE=1234567890\nATUO START=0000000001\n"
                 "TFT_CTEMP=\"3\"\nTFT_CFREQ= +7\nTFT_CTRPM=x1\nTFT_CPOWER=\n",
                 Bytes{21, 0, 3, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        LoadCase{"NamesIgnoreCaseAndCrLf",
                 "[velkran settings]\r\ntemperature = 0\r\natuo start=1\r\ntft_turn=3\r\n",
                 Bytes{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}},
        LoadCase{"FirstMatchWins",
                 "[VELKRAN SETTINGS]\nTFT_OPEN=1\nTFT_OPEN=0\n[VELKRAN SETTINGS]\nTFT_TURN=2\n",
                 Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        LoadCase{"CpuLoadOffByHand", WithValue("TFT_CLOAD", "0"),
                 Bytes{1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0}},
        LoadCase{"GarbageBytes", kGarbage, Bytes{}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

TEST_F(SettingsControllerTest, SaveTemperatureUnitWritesTheKey) {
    const std::string path = dir_ / "Setting.ini";
    const std::string before = std::string("; mine\n") + kDefaultFile + "EXTRA=5\n";
    WriteFile(path, before);
    SettingsController controller(path, kExecutable);
    controller.LoadSettings();
    controller.SaveTemperatureUnit(0);
    EXPECT_EQ(controller.settings().temperatureUnit, 0);
    EXPECT_EQ(ReadFile(path), ini::ReplaceValue(before, "VELKRAN SETTINGS", "TEMPERATURE", "0"));
    EXPECT_FALSE(AutostartEntryExists());

    controller.SaveTemperatureUnit(200);
    SettingsFile reader;
    reader.SetPath(controller.settingsPath());
    EXPECT_EQ(reader.ReadValue(kSettingsSection, "TEMPERATURE"), "200");
}

TEST_F(SettingsControllerTest, SaveAutostartWritesTheKeyAndFollowsWithTheEntry) {
    const std::string path = dir_ / "Setting.ini";
    WriteFile(path, kDefaultFile);
    SettingsController controller(path, kExecutable);
    controller.LoadSettings();
    SettingsFile reader;
    reader.SetPath(path);

    controller.SaveAutoStart(1);
    EXPECT_EQ(reader.ReadValue(kSettingsSection, "ATUO START"), "1");
    EXPECT_EQ(ReadFile(EntryPath()), platform::AutostartEntryText(kExecutable));

    controller.SaveAutoStart(0);
    EXPECT_EQ(controller.settings().autoStart, 0);
    EXPECT_EQ(reader.ReadValue(kSettingsSection, "ATUO START"), "0");
    EXPECT_FALSE(AutostartEntryExists());

    // Not a mode: the key is written, the entry left as it is.
    controller.SaveAutoStart(1);
    controller.SaveAutoStart(7);
    EXPECT_EQ(reader.ReadValue(kSettingsSection, "ATUO START"), "7");
    EXPECT_TRUE(AutostartEntryExists());
}

// The display page changes one switch at a time: exactly that key is written, the rest of the
// file (comments, other keys, their order) stays byte for byte.
TEST_F(SettingsControllerTest, SaveDisplaySettingWritesItsOneKey) {
    const std::string path = dir_ / "Setting.ini";
    const std::string before = std::string("; mine\n") + kDefaultFile;
    WriteFile(path, before);
    SettingsController controller(path, kExecutable);
    controller.LoadSettings();

    controller.SaveDisplaySetting(DisplayKey::RotationSpeed, 2);
    EXPECT_EQ(ReadFile(path), ini::ReplaceValue(before, "VELKRAN SETTINGS", "TFT_SPEED", "2"));
    EXPECT_EQ(controller.settings().display.rotationSpeed, 2);
    controller.SaveDisplaySetting(DisplayKey::Orientation, 3);
    EXPECT_EQ(ReadFile(path),
              ini::ReplaceValue(ini::ReplaceValue(before, "VELKRAN SETTINGS", "TFT_SPEED", "2"),
                                "VELKRAN SETTINGS", "TFT_TURN", "3"));
    EXPECT_EQ(controller.settings().display.orientation, 3);
    EXPECT_FALSE(AutostartEntryExists());
}

TEST_F(SettingsControllerTest, SaveThatCannotWriteStillChangesTheSetting) {
    WriteFile(dir_ / "blocker", "");
    SettingsController controller(dir_ / "blocker/Setting.ini", kExecutable);
    controller.LoadSettings();
    controller.SaveTemperatureUnit(0);
    EXPECT_EQ(controller.settings().temperatureUnit, 0);
}

// How often `path` is opened while `action` runs, as the kernel reports it. The closes are
// watched too: the kernel merges identical events that follow each other unread, and an open
// between two closes is never merged with another.
template <typename Action>
int OpensDuring(const std::string& path, Action action) {
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_CLOSE) < 0)
        return -1;
    action();
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            opens += (event->mask & IN_OPEN) != 0 ? 1 : 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    return opens;
}

TEST_F(SettingsControllerTest, LoadReadsTheFileOnce) {
    const std::string path = dir_ / "Setting.ini";
    WriteFile(path, kDefaultFile);
    SettingsController controller(path, kExecutable);
    EXPECT_EQ(OpensDuring(path, [&] { controller.LoadSettings(); }), 1);
    EXPECT_EQ(controller.settings(), DefaultAppSettings());
}

// Many megabytes in the settings file's place are no settings file of ours: the run takes the
// defaults, and neither the file nor autostart is touched, not even by a later save.
TEST_F(SettingsControllerTest, HugeFileGivesTheDefaultsAndIsLeftAsItIs) {
    const std::string path = dir_ / "Setting.ini";
    std::string huge = "[VELKRAN SETTINGS]\nTEMPERATURE=0\nTFT_OPEN=0\n";
    huge += std::string(8 * 1024 * 1024, ';') + "\n";
    WriteFile(path, huge);
    SettingsController controller(path, kExecutable);
    controller.LoadSettings();
    EXPECT_EQ(controller.settings(), DefaultAppSettings());
    controller.SaveTemperatureUnit(0);
    EXPECT_EQ(controller.settings().temperatureUnit, 0);
    EXPECT_TRUE(ReadFile(path) == huge) << "the file was changed";
    EXPECT_FALSE(AutostartEntryExists());
}

// A writer killed between writing its temporary file and renaming it over the settings file (or
// the autostart entry) leaves the temporary file behind; the next start removes it, and nothing
// else: not a file of another name, not a link, not the file of a write still under way.
TEST_F(SettingsControllerTest, LoadRemovesTheTemporaryFilesOfAKilledWriterAndNothingElse) {
    const std::string path = dir_ / "Setting.ini";
    WriteFile(path, kDefaultFile);
    const std::string autostart = dir_ / "config/autostart";
    WriteFile(dir_ / "elsewhere", "keep");
    test::Link(dir_ / ".Setting.ini.L1nk00", dir_ / "elsewhere");
    struct Entry {
        std::string path;
        bool stale;
    } entries[] = {
        {dir_ / ".Setting.ini.Ab12Cd", true},
        {dir_ / ".Setting.ini.zzzzzz", true},
        {autostart + "/.Velkran.desktop.Q1w2E3", true},
        {dir_ / ".Setting.ini.keep", false},
        {dir_ / ".Setting.ini.Ab12Cd7", false},
        {dir_ / ".Setting.ini.Ab-2Cd", false},
        {dir_ / "Setting.ini.Ab12Cd", false},
        {dir_ / ".Other.ini.Ab12Cd", false},
        {autostart + "/.Velkran.desktop~", false},
        {dir_ / ".Setting.ini.L1nk00", false},
        {dir_ / "elsewhere", false},
    };
    for (const Entry& e : entries) {
        if (!std::filesystem::is_symlink(e.path) && !platform::EntryExists(e.path))
            WriteFile(e.path, "[VELKRAN SET");
    }

    // A write under way: its writer holds the lock on its temporary file until the rename.
    const std::string live = dir_ / ".Setting.ini.L1ve00";
    WriteFile(live, "[VELKRAN SET");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = ::open(live.c_str(), O_RDONLY);
        const char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
        [[maybe_unused]] ssize_t w = ::write(ready[1], &held, 1);
        for (;;)
            ::pause();
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(held, 1);

    SettingsController controller(path, kExecutable);
    controller.LoadSettings();
    for (const Entry& e : entries)
        EXPECT_EQ(platform::EntryExists(e.path), !e.stale) << e.path;
    EXPECT_TRUE(platform::EntryExists(live));
    EXPECT_EQ(ReadFile(path), kDefaultFile);
    EXPECT_EQ(ReadFile(dir_ / "elsewhere"), "keep");

    // Once its writer is killed, its file is stale too.
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    SettingsController next(path, kExecutable);
    next.LoadSettings();
    EXPECT_FALSE(platform::EntryExists(live));
    EXPECT_EQ(next.settings(), DefaultAppSettings());
}

struct ParseCase {
    const char* text;
    int expected;
};

TEST(ParseSettingValueTest, ConvertsLikeStrtolAndKeepsTheLowByte) {
    const ParseCase cases[] = {
        {"", 0},
        {"0", 0},
        {"1", 1},
        {" \t3", 3},
        {"+4", 4},
        {"-1", 255},
        {"-0", 0},
        {"255", 255},
        {"256", 0},
        {"257", 1},
        {"-256", 0},
        {"2 ", 2},
        {"2x", 2},
        {"x2", 0},
        {"- 1", 0},
        {"0x10", 0},
        {"010", 10},
        {"123456789", 21},
        {"99999999999999999999", 255},
        {"-99999999999999999999", 0},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(ParseSettingValue(c.text), c.expected) << '"' << c.text << '"';
    }
}

struct PathCase {
    const char* executableFolder;
    const char* userConfigDir;
    const char* expected;
};

TEST(SettingsPathForTest, BesideThePortableExecutableUnderTheUserConfigWhenInstalled) {
    const PathCase cases[] = {
        {"/home/u/build/portable/", "/home/u/.config", "/home/u/build/portable/Setting.ini"},
        {"/opt/tarquelonvist", "/home/u/.config", "/opt/tarquelonvist/Setting.ini"},
        {"/usrlocal/bin/", "/c", "/usrlocal/bin/Setting.ini"},
        {"/home/u/usr/bin/", "/c", "/home/u/usr/bin/Setting.ini"},
        {"/usr/bin/", "/home/u/.config", "/home/u/.config/tarquelonvist/Setting.ini"},
        {"/usr/local/bin/", "/x/cfg/", "/x/cfg/tarquelonvist/Setting.ini"},
        {"/usr", "/x", "/x/tarquelonvist/Setting.ini"},
        {"", "/x", "/x/tarquelonvist/Setting.ini"},
        // Installed, without a home: no file (never "/tarquelonvist" or /tmp).
        {"/usr/bin/", "", ""},
        {"/home/u/build/portable/", "", "/home/u/build/portable/Setting.ini"},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(SettingsPathFor(c.executableFolder, c.userConfigDir), c.expected)
            << c.executableFolder;
    }
}

}  // namespace
}  // namespace tqv

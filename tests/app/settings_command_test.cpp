// `tarquelonvist --settings` end to end: the real executable, copied into a fresh folder the way
// an unpacked archive would hold it, run with a home and configuration folder of its own.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/default_settings.h"
#include "tests/support/files.h"
#include "tests/support/portable_folder.h"

namespace {

using tqv::test::PortableFolder;
using tqv::test::ReadFile;
using tqv::test::RunProcess;
using tqv::test::WriteFile;

constexpr const char* kDefaultKeys = tqv::test::kDefaultKeyLines;

class SettingsCommandTest : public ::testing::Test {
  protected:
    tqv::test::ProcessResult Run() {
        tqv::test::ChildSetup setup;
        setup.env = {{"HOME", folder_.Home()}, {"XDG_CONFIG_HOME", config_}};
        return RunProcess(folder_.Executable(), {"--settings"}, setup, std::chrono::seconds(30));
    }

    PortableFolder folder_{std::string(TQV_PORTABLE_DIR) + "/tarquelonvist"};
    const std::string config_ = folder_.Root() + "/config";
    const std::string settings_ = folder_.SettingsFile();
    const std::string entry_ = config_ + "/autostart/Velkran.desktop";
};

struct stat StatOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

TEST_F(SettingsCommandTest, FirstRunCreatesDefaultsAndAutostartSecondRunOnlyReads) {
    auto first = Run();
    ASSERT_TRUE(first.finished);
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.errors, "") << "a start where everything works says nothing";
    EXPECT_EQ(first.output, settings_ + "\n" + kDefaultKeys);
    EXPECT_EQ(ReadFile(settings_), std::string("[VELKRAN SETTINGS]\n") + kDefaultKeys);
    const std::string entry = ReadFile(entry_);
    EXPECT_NE(entry.find("\nExec=\"" + folder_.Executable() + "\"\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos) << entry;

    // Edited by hand, autostart entry removed by hand: the next start reads the values as they
    // are and neither rewrites the file nor brings the entry back.
    std::string edited = ReadFile(settings_);
    edited.replace(edited.find("TEMPERATURE=1"), 13, "temperature = 0");
    edited.replace(edited.find("TFT_SPEED=0"), 11, "TFT_SPEED=2x");
    WriteFile(settings_, edited);
    std::filesystem::remove(entry_);
    const struct stat before = StatOf(settings_);

    auto second = Run();
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.errors, "");
    std::string expected = std::string(kDefaultKeys);
    expected.replace(expected.find("TEMPERATURE=1"), 13, "TEMPERATURE=0");
    expected.replace(expected.find("TFT_SPEED=0"), 11, "TFT_SPEED=2");
    EXPECT_EQ(second.output, settings_ + "\n" + expected);

    const struct stat after = StatOf(settings_);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(ReadFile(settings_), edited);
    EXPECT_FALSE(std::filesystem::exists(entry_));
}

TEST_F(SettingsCommandTest, BrokenFileReadsAsZerosAndStaysAsItIs) {
    static constexpr char kBroken[] = "\x01\x02 not an ini file\n[VELKRAN SETTINGS\n\0TFT_OPEN=1\n";
    const std::string broken(kBroken, sizeof kBroken - 1);
    WriteFile(settings_, broken);
    auto run = Run();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    std::string zeros = kDefaultKeys;
    for (std::size_t at = zeros.find("=1"); at != std::string::npos; at = zeros.find("=1")) {
        zeros[at + 1] = '0';
    }
    EXPECT_EQ(run.output, settings_ + "\n" + zeros);
    EXPECT_EQ(ReadFile(settings_), broken);
    EXPECT_FALSE(std::filesystem::exists(entry_));
}

// Every change is written at once by replacing the file, so a folder that takes no new file
// loses every change: the user hears of it once, at the start. Root may write anywhere, so as
// root the program runs as the unprivileged user "nobody" (through setpriv).
TEST_F(SettingsCommandTest, SettingsFolderThatCannotBeWrittenIsSaidOnce) {
    WriteFile(settings_, std::string("[VELKRAN SETTINGS]\n") + kDefaultKeys);
    namespace fs = std::filesystem;
    fs::permissions(folder_.Root(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    fs::permissions(folder_.App(), fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    tqv::test::ChildSetup setup;
    setup.env = {{"HOME", folder_.Home()}, {"XDG_CONFIG_HOME", config_}};
    tqv::test::ProcessResult run;
    if (::geteuid() == 0) {
        run = RunProcess("/usr/bin/setpriv",
                         {"--reuid=65534", "--regid=65534", "--clear-groups", folder_.Executable(),
                          "--settings"},
                         setup, std::chrono::seconds(30));
    } else {
        run = RunProcess(folder_.Executable(), {"--settings"}, setup, std::chrono::seconds(30));
    }
    fs::permissions(folder_.App(), fs::perms::owner_all, fs::perm_options::add);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, settings_ + "\n" + kDefaultKeys);
    EXPECT_EQ(run.errors, "tarquelonvist: settings folder " + folder_.App() +
                              " is not writable (Permission denied); setting changes will not "
                              "persist\n");
}

// A user without a home (HOME unset, relative or no folder, and the password database's home,
// "/nonexistent" for nobody, missing too): the settings beside the portable program work as
// ever, the autostart registration fails with one line that says why, and nothing is written
// into /tmp. Run as the user nobody, so that no home of this machine is touched.
TEST_F(SettingsCommandTest, WithoutAHomeAutostartFailsLoudlyAndNothingGoesToTmp) {
    const char* setpriv = "/usr/bin/setpriv";
    if (::geteuid() != 0 || ::access(setpriv, X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run as the user nobody";
    ::chmod(folder_.Root().c_str(), 0755);
    ASSERT_EQ(::chown(folder_.App().c_str(), 65534, 65534), 0);
    WriteFile(folder_.Root() + "/not-a-folder", "");
    const bool tmpEntryBefore = std::filesystem::exists("/tmp/autostart/Velkran.desktop");
    const bool tmpSettingsBefore = std::filesystem::exists("/tmp/tarquelonvist");

    struct Case {
        const char* what;
        std::optional<std::string> home;
    };
    const Case cases[] = {
        {"HOME unset", std::nullopt},
        {"HOME relative", std::string("relative/home")},
        {"HOME not a folder", folder_.Root() + "/not-a-folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(settings_);
        tqv::test::ChildSetup setup;
        setup.env = {{"HOME", c.home}, {"XDG_CONFIG_HOME", std::nullopt}};
        const auto run = RunProcess(setpriv,
                                    {"--reuid=65534", "--regid=65534", "--clear-groups",
                                     folder_.Executable(), "--settings"},
                                    setup, std::chrono::seconds(30));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.output, settings_ + "\n" + kDefaultKeys);
        EXPECT_EQ(run.errors,
                  "tarquelonvist: autostart is not registered: no home folder (HOME is unset or "
                  "no folder, and the password database gives /nonexistent)\n");
    }
    if (!tmpEntryBefore) {
        EXPECT_FALSE(std::filesystem::exists("/tmp/autostart/Velkran.desktop"));
    }
    if (!tmpSettingsBefore) {
        EXPECT_FALSE(std::filesystem::exists("/tmp/tarquelonvist"));
    }
}

}  // namespace

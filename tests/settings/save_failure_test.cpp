// Setting changes that cannot reach the file: every way a write fails is reported with its
// reason, once per change of state, the file is left as it was, and a later write that succeeds
// clears the report. Without a safe place for the file the settings live in memory, said once.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "settings/app_settings.h"
#include "tests/support/default_settings.h"
#include "tests/support/diagnostic_recorder.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tqv {
namespace {

using test::DiagnosticRecorder;
using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;

bool SetFileFlags(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

// The settings folder: a small file system of its own when the test runs as root (so that it
// can be made read-only or full), a plain folder otherwise.
class SaveFailureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(folder_);
        root_ = ::geteuid() == 0;
        mounted_ =
            root_ && ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=256k,mode=0755") == 0;
        WriteFile(path_, test::kDefaultSettingsFile);
    }
    void TearDown() override {
        SetFileFlags(path_, 0);
        ::chmod(folder_.c_str(), 0755);
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }

    TempDir dir_;
    ScopedEnv config_{"XDG_CONFIG_HOME", dir_ / "config"};
    const std::string folder_ = dir_ / "settings";
    const std::string path_ = folder_ + "/Setting.ini";
    bool root_ = false;
    bool mounted_ = false;
};

TEST_F(SaveFailureTest, EachFailureIsReportedOnceWithItsReasonAndASuccessClearsIt) {
    struct Case {
        const char* what;
        // Breaks the file or its folder; false: not possible here (the case is skipped).
        std::function<bool()> breakIt;
        std::function<void()> mend;
        std::string reason;  // a part of the reported reason
    };
    const std::string filler = folder_ + "/filler";
    const std::vector<Case> cases = {
        {"a read-only file", [&] { return ::chmod(path_.c_str(), 0444) == 0; },
         [&] { ::chmod(path_.c_str(), 0644); }, "read-only file (mode 0444)"},
        {"another user's file", [&] { return root_ && ::chown(path_.c_str(), 65534, 65534) == 0; },
         [&] { (void)::chown(path_.c_str(), ::geteuid(), ::getegid()); }, "another user"},
        {"an immutable file", [&] { return SetFileFlags(path_, FS_IMMUTABLE_FL); },
         [&] { SetFileFlags(path_, 0); }, "immutable"},
        {"a read-only folder",
         [&] {
             if (mounted_) {
                 return ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
                                nullptr) == 0;
             }
             return !root_ && ::chmod(folder_.c_str(), 0555) == 0;
         },
         [&] {
             if (mounted_)
                 ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT, "size=256k,mode=0755");
             ::chmod(folder_.c_str(), 0755);
         },
         root_ ? "Read-only file system" : "Permission denied"},
        {"a full disk",
         [&] {
             if (!mounted_)
                 return false;
             // Fill the small file system to the last block.
             const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
             const std::string block(4096, 'x');
             while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
             }
             while (fd >= 0 && ::write(fd, block.data(), 1) > 0) {
             }
             if (fd >= 0)
                 ::close(fd);
             return fd >= 0;
         },
         [&] { std::filesystem::remove(filler); }, "No space left on device"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsController controller(path_, "/opt/t/tarquelonvist");
        controller.LoadSettings();
        std::vector<SettingsController::SaveState> reports;
        controller.onSaveStateChanged = [&](const auto& state) { reports.push_back(state); };
        if (!c.breakIt()) {
            c.mend();
            std::cout << "[ SKIPPED  ] " << c.what << ": not possible here\n";
            continue;
        }

        EXPECT_FALSE(controller.SaveTemperatureUnit(0));
        EXPECT_EQ(controller.settings().temperatureUnit, 0);  // the window changes all the same
        EXPECT_FALSE(controller.SaveTemperatureUnit(1));      // the same failure: no new report
        c.mend();
        EXPECT_EQ(ReadFile(path_), test::kDefaultSettingsFile);  // left as it was
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FALSE(reports[0].saved);
        EXPECT_EQ(reports[0].path, path_);
        EXPECT_NE(reports[0].reason.find(c.reason), std::string::npos) << reports[0].reason;
        EXPECT_EQ(controller.saveState(), reports[0]);

        // Mended: the next change is written and the report cleared, once.
        EXPECT_TRUE(controller.SaveTemperatureUnit(0));
        EXPECT_TRUE(controller.SaveTemperatureUnit(1));
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_TRUE(reports[1].saved);
        EXPECT_EQ(reports[1].reason, "");
        EXPECT_EQ(ReadFile(path_), test::kDefaultSettingsFile);
        // No temporary file is left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

TEST_F(SaveFailureTest, AnotherWritersResultIsReportedTheSameWay) {
    SettingsController controller(path_, "/opt/t/tarquelonvist");
    controller.LoadSettings();
    int reports = 0;
    controller.onSaveStateChanged = [&](const auto&) { ++reports; };
    controller.NoteWrite(true, "");
    EXPECT_EQ(reports, 0);
    controller.NoteWrite(false, "Permission denied");
    controller.NoteWrite(false, "Permission denied");
    EXPECT_EQ(reports, 1);
    controller.NoteWrite(false, "No space left on device");
    EXPECT_EQ(reports, 2);
    EXPECT_EQ(controller.saveState().reason, "No space left on device");
    controller.NoteWrite(true, "");
    EXPECT_EQ(reports, 3);
    EXPECT_TRUE(controller.saveState().saved);
}

// No settings path (no home), or a folder every user may write to: the settings are the
// defaults, kept in memory; one line says so, nothing is written there, autostart is left alone,
// and the first change that cannot be kept is reported with the same reason.
TEST(InMemorySettingsTest, WithoutASafeFolderTheSettingsLiveInMemoryAndSaySoOnce) {
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir / "config");
    const std::string open = dir / "open";
    std::filesystem::create_directory(open);
    ::chmod(open.c_str(), 0777);
    struct Case {
        const char* what;
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {"no settings path", "", "no settings file"},
        {"a folder every user may write to", open + "/Setting.ini", "every user may write"},
        {"a folder to be made in one", open + "/tarquelonvist/Setting.ini", "every user may write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiagnosticRecorder diagnostics;
        SettingsController controller(c.path, "/opt/t/tarquelonvist");
        controller.LoadSettings();
        EXPECT_EQ(controller.settings().Bytes(), DefaultAppSettings().Bytes());
        EXPECT_EQ(controller.settingsPath(), "");
        std::vector<SettingsController::SaveState> reports;
        controller.onSaveStateChanged = [&](const auto& state) { reports.push_back(state); };
        EXPECT_FALSE(controller.SaveTemperatureUnit(0));
        EXPECT_FALSE(controller.SaveAutoStart(0));
        EXPECT_EQ(controller.settings().temperatureUnit, 0);

        ASSERT_EQ(diagnostics.Lines().size(), 1u);
        EXPECT_EQ(diagnostics.Lines()[0].rfind("settings are kept in memory and not saved: ", 0),
                  0u);
        EXPECT_NE(diagnostics.Lines()[0].find(c.reason), std::string::npos)
            << diagnostics.Lines()[0];
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FALSE(reports[0].saved);
        EXPECT_EQ(reports[0].path, "");
        EXPECT_NE(reports[0].reason.find(c.reason), std::string::npos) << reports[0].reason;
        EXPECT_TRUE(std::filesystem::is_empty(open));
        EXPECT_FALSE(platform::EntryExists(dir / "config/autostart/Velkran.desktop"));
    }
}

}  // namespace
}  // namespace tqv

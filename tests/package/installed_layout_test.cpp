// The installed layout end to end: `cmake --install` of this build into a fresh prefix, then the
// program run through its link in bin/ as a user would, with a home of its own.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tqv::test::ChildSetup;
using tqv::test::ReadFile;
using tqv::test::RunProcess;
using tqv::test::TempDir;

class InstalledLayoutTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        installed_ = RunProcess(TQV_CMAKE_COMMAND,
                                {"--install", TQV_BINARY_DIR, "--prefix", *dir_ / "prefix"}, {},
                                std::chrono::seconds(120))
                         .exitCode == 0;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(installed_) << "cmake --install failed"; }

    static std::string Prefix(const std::string& path) { return *dir_ / ("prefix/" + path); }

    tqv::test::ProcessResult Run(const std::vector<std::string>& args) {
        ChildSetup setup;
        setup.env = {{"HOME", home_.path().string()},
                     {"XDG_CONFIG_HOME", home_ / ".config"},
                     {"XDG_RUNTIME_DIR", std::nullopt}};
        return RunProcess(Prefix("bin/tarquelonvist"), args, setup, std::chrono::seconds(30));
    }

    static TempDir* dir_;
    static bool installed_;
    TempDir home_;
};

TempDir* InstalledLayoutTest::dir_ = nullptr;
bool InstalledLayoutTest::installed_ = false;

TEST_F(InstalledLayoutTest, ShipsTheProgramItsLibraryAndTheDesktopFiles) {
    struct stat st {};
    ASSERT_EQ(::lstat(Prefix("bin/tarquelonvist").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(fs::read_symlink(Prefix("bin/tarquelonvist")), "../lib/tarquelonvist/tarquelonvist");
    for (const char* path : {
             "lib/tarquelonvist/tarquelonvist",
             "lib/tarquelonvist/cpuidsdk.so",
             "lib/udev/rules.d/70-tarquelonvist.rules",
             "lib/systemd/user/tarquelonvist.service",
             "lib/tarquelonvist/tarquelonvist-power-reader",
             "lib/systemd/system/tarquelonvist-power.socket",
             "lib/systemd/system/tarquelonvist-power.service",
             "share/applications/org.tarquelonvist.Tarquelonvist.desktop",
             "share/metainfo/org.tarquelonvist.Tarquelonvist.metainfo.xml",
             "share/man/man1/tarquelonvist.1",
         }) {
        EXPECT_TRUE(fs::is_regular_file(Prefix(path))) << path;
    }
    EXPECT_TRUE(fs::is_directory(Prefix("lib/tarquelonvist/Resources")));
    // The pictures with words in Simplified Chinese too.
    EXPECT_TRUE(fs::is_regular_file(Prefix("lib/tarquelonvist/Resources/zh_CN/HD_Mon.png")));
    EXPECT_TRUE(fs::is_regular_file(Prefix("lib/tarquelonvist/Resources/zh_CN/HD_Mon@2x.png")));
    // The power reader's unit runs the installed reader (under the prefix the build was
    // configured with, which --prefix does not change).
    const std::string service = ReadFile(Prefix("lib/systemd/system/tarquelonvist-power.service"));
    EXPECT_NE(service.find("/lib/tarquelonvist/tarquelonvist-power-reader\"\n"), std::string::npos)
        << service;
    EXPECT_EQ(service.find("/portable/"), std::string::npos) << service;
}

TEST_F(InstalledLayoutTest, RunsThroughItsLinkAndAutostartsTheLink) {
    auto version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, std::string("tarquelonvist ") + TQV_VERSION + "\n");

    // The prefix is outside /usr, so the settings stay beside the executable; the autostart
    // entry names the command in bin/, not the executable's real place.
    auto settings = Run({"--settings"});
    ASSERT_TRUE(settings.finished);
    EXPECT_EQ(settings.exitCode, 0);
    const std::string settingsPath = Prefix("lib/tarquelonvist/Setting.ini");
    EXPECT_EQ(settings.output.substr(0, settings.output.find('\n')), settingsPath);
    EXPECT_TRUE(fs::is_regular_file(settingsPath));
    const std::string entry = ReadFile(home_ / ".config/autostart/Velkran.desktop");
    EXPECT_NE(entry.find("\nExec=\"" + Prefix("bin/tarquelonvist") + "\"\n"), std::string::npos)
        << entry;
}

TEST_F(InstalledLayoutTest, FindsItsSensorLibraryInTheInstalledFolder) {
    auto sensors = Run({"--sensors", "--json"});
    ASSERT_TRUE(sensors.finished);
    EXPECT_EQ(sensors.exitCode, 0);
    // Without the library every inventory text is empty; with it the processor has a name.
    EXPECT_EQ(sensors.output.rfind("{\"inventory\": {\"CPU\": \"", 0), 0u) << sensors.output;
    EXPECT_EQ(sensors.output.find("{\"inventory\": {\"CPU\": \"\""), std::string::npos)
        << sensors.output;
}

}  // namespace

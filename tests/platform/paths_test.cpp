// Where the user's files go: the home chosen from HOME and the password database, the
// configuration folder, and which folders are safe for the user's files.
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tqv {
namespace {

using test::ScopedEnv;
using test::TempDir;

TEST(ChooseUserHomeTest, AnAbsoluteFolderFromHomeElseFromThePasswordDatabaseElseNone) {
    const std::set<std::string> folders = {"/home/ann", "/var/lib/svc", "/"};
    auto isFolder = [&](const std::string& path) { return folders.count(path) > 0; };
    struct Case {
        const char* what;
        const char* home;
        const char* password;
        const char* expected;
    };
    const Case cases[] = {
        {"HOME a folder", "/home/ann", "/var/lib/svc", "/home/ann"},
        {"HOME with a trailing slash", "/home/ann/", "", "/home/ann"},
        {"HOME unset", nullptr, "/var/lib/svc", "/var/lib/svc"},
        {"HOME empty", "", "/var/lib/svc", "/var/lib/svc"},
        {"HOME relative", "home/ann", "/var/lib/svc", "/var/lib/svc"},
        {"HOME dot", ".", "/var/lib/svc", "/var/lib/svc"},
        {"HOME no folder", "/home/gone", "/var/lib/svc", "/var/lib/svc"},
        {"HOME the root", "/", "/var/lib/svc", "/"},
        {"no home anywhere", nullptr, "/nonexistent", ""},
        {"a relative database home", nullptr, "svc", ""},
        {"nothing at all", nullptr, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::ChooseUserHome(c.home, c.password, isFolder), c.expected) << c.what;
    }
}

TEST(UserConfigDirTest, AbsoluteXdgConfigHomeElseTheHomesConfigAndARelativeOneIsIgnored) {
    TempDir dir;
    const std::string home = dir / "home";
    ::mkdir(home.c_str(), 0700);
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", dir / "cfg/");
        ScopedEnv homeVar("HOME", home);
        EXPECT_EQ(platform::UserConfigDir(), dir / "cfg");
    }
    for (const char* relative : {"cfg", "./cfg", ""}) {
        ScopedEnv xdg("XDG_CONFIG_HOME", relative);
        ScopedEnv homeVar("HOME", home);
        EXPECT_EQ(platform::UserConfigDir(), home + "/.config") << relative;
        EXPECT_EQ(platform::UserHomeProblem(), "");
    }
    {
        // Without HOME the password database's home stands in; never /tmp.
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv homeVar("HOME", nullptr);
        const std::string config = platform::UserConfigDir();
        EXPECT_NE(config.rfind("/tmp", 0), 0u) << config;
        if (!config.empty()) {
            EXPECT_EQ(config, platform::UserHome() + "/.config");
        }
    }
}

TEST(SafeForUserFilesTest, RefusesFoldersEveryUserMayWriteTo) {
    TempDir dir;
    auto folder = [&](const std::string& name, mode_t mode) {
        const std::string path = dir / name;
        ::mkdir(path.c_str(), 0700);
        ::chmod(path.c_str(), mode);
        return path;
    };
    const std::string privateFolder = folder("private", 0700);
    const std::string open = folder("open", 0777);
    const std::string sticky = folder("sticky", 01777);
    const std::string mine = folder("sticky/mine", 0700);
    const std::string inOpen = folder("open/inside", 0700);
    struct Case {
        std::string folder;
        bool safe;
    };
    const Case cases[] = {
        {privateFolder, true},
        {privateFolder + "/not/yet/made", true},
        {open, false},
        {open + "/to-make", false},
        {inOpen, false},  // anyone may rename it away and put another in its place
        {sticky, false},
        {sticky + "/to-make", false},
        {mine, true},  // /tmp's private folders: the sticky bit keeps them ours
        {mine + "/deeper", true},
        {"/tmp", false},
        {"/tmp/autostart", false},
        {"relative/path", false},
        {"", false},
    };
    for (const Case& c : cases) {
        std::string whyNot;
        EXPECT_EQ(platform::SafeForUserFiles(c.folder, &whyNot), c.safe) << c.folder;
        EXPECT_EQ(whyNot.empty(), c.safe) << c.folder << ": " << whyNot;
    }
    if (::geteuid() == 0) {
        // Another user's folder in a sticky one: they could swap its contents.
        const std::string theirs = folder("sticky/theirs", 0755);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(platform::SafeForUserFiles(theirs + "/x"));
    }
}

}  // namespace
}  // namespace tqv

// The command an autostart entry runs: the link in bin/ for the installed layout, the executable
// itself anywhere else.
#include "platform/launch_command.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace tqv {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

// What bin/tarquelonvist is in a layout.
enum class Link { None, Relative, Absolute, ToOtherCopy, RegularCopy, HardLink };

struct LayoutCase {
    const char* name;
    const char* folder;      // the executables' folder, below the temporary root
    const char* executable;  // the running program in that folder
    const char* bin;         // where the layout's bin/ is, below the temporary root
    Link link;
    bool usesLink;
};

TEST(LaunchCommandTest, InstalledLayoutUsesTheLinkEverythingElseTheExecutable) {
    const LayoutCase cases[] = {
        {"installed", "usr/lib/tarquelonvist", "tarquelonvist", "usr/bin", Link::Relative, true},
        {"absolute link", "usr/lib/tarquelonvist", "tarquelonvist", "usr/bin", Link::Absolute,
         true},
        {"hard link", "usr/lib/tarquelonvist", "tarquelonvist", "usr/bin", Link::HardLink, true},
        {"other prefix", "opt/tqv/lib/tarquelonvist", "tarquelonvist", "opt/tqv/bin",
         Link::Relative, true},
        {"second program", "usr/lib/tarquelonvist", "tarquelonvist-window", "usr/bin",
         Link::Relative, true},
        {"no link", "usr/lib/tarquelonvist", "tarquelonvist", "usr/bin", Link::None, false},
        {"link to another copy", "usr/lib/tarquelonvist", "tarquelonvist", "usr/bin",
         Link::ToOtherCopy, false},
        {"copy in bin", "usr/lib/tarquelonvist", "tarquelonvist", "usr/bin", Link::RegularCopy,
         false},
        {"portable folder", "home/u/tarquelonvist", "tarquelonvist", "home/u/bin", Link::Relative,
         false},
        {"folder only ends like it", "usr/mylib/tarquelonvist", "tarquelonvist", "usr/bin",
         Link::Relative, false},
        {"deeper folder", "usr/lib/tarquelonvist/x", "tarquelonvist", "usr/lib/bin", Link::Relative,
         false},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const fs::path folder = fs::path(root.path()) / c.folder;
        const fs::path bin = fs::path(root.path()) / c.bin;
        fs::create_directories(folder);
        fs::create_directories(bin);
        const fs::path program = folder / "tarquelonvist";
        WriteFile(program, "program");
        const fs::path running = folder / c.executable;
        if (running != program)
            WriteFile(running, "second program");
        const fs::path link = bin / "tarquelonvist";
        const fs::path other = fs::path(root.path()) / "other-copy";
        WriteFile(other, "program");
        switch (c.link) {
            case Link::None:
                break;
            case Link::Relative:
                fs::create_symlink(fs::relative(program, bin), link);
                break;
            case Link::Absolute:
                fs::create_symlink(program, link);
                break;
            case Link::ToOtherCopy:
                fs::create_symlink(other, link);
                break;
            case Link::RegularCopy:
                fs::copy_file(program, link);
                break;
            case Link::HardLink:
                fs::create_hard_link(program, link);
                break;
        }
        EXPECT_EQ(platform::LaunchCommandFor(running),
                  c.usesLink ? link.string() : running.string());
    }
}

TEST(LaunchCommandTest, PathsWithoutAFolderStayAsTheyAre) {
    for (const char* path : {"", "tarquelonvist", "lib/tarquelonvist/tarquelonvist"}) {
        EXPECT_EQ(platform::LaunchCommandFor(path), path);
    }
}

}  // namespace
}  // namespace tqv

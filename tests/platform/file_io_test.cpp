// What is at a path, links followed or not, and whether a device file may be opened.
#include "platform/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/serial_ports.h"
#include "tests/support/temp_dir.h"

namespace tqv::platform {
namespace {

TEST(FileKinds, LinksAreFollowedByKindOfFileAndNotByEntryExists) {
    test::TempDir dir;
    std::ofstream(dir / "file") << "x";
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir / "file", dir / "link");
    std::filesystem::create_symlink(dir / "nothing", dir / "dangling");
    std::filesystem::create_symlink(dir / "loop", dir / "loop");

    struct Case {
        std::string path;
        FileKind kind;
        bool entry;
    } cases[] = {
        {dir / "file", FileKind::Regular, true},
        {dir / "folder", FileKind::Folder, true},
        {dir / "fifo", FileKind::Other, true},
        {"/dev/null", FileKind::Other, true},
        {dir / "link", FileKind::Regular, true},
        {dir / "dangling", FileKind::Missing, true},
        {dir / "nothing", FileKind::Missing, false},
        {dir / "loop", FileKind::Inaccessible, true},
        {dir / "file/below", FileKind::Inaccessible, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KindOfFile(c.path), c.kind) << c.path;
        EXPECT_EQ(EntryExists(c.path), c.entry) << c.path;
    }
}

TEST(FileKinds, SerialPortAccessibleNeedsAnOpenableFile) {
    test::TempDir dir;
    EXPECT_TRUE(SerialPortAccessible("/dev/null"));
    EXPECT_FALSE(SerialPortAccessible(dir / "ttyACM9"));
    std::ofstream(dir / "closed") << "x";
    ::chmod((dir / "closed").c_str(), 0);
    // Root opens anything; everyone else is refused.
    EXPECT_EQ(SerialPortAccessible(dir / "closed"), ::geteuid() == 0);
}

}  // namespace
}  // namespace tqv::platform

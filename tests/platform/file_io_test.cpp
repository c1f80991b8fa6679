// What is at a path, links followed or not, and whether a device file may be opened.
#include "platform/file_io.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/serial_ports.h"
#include "tests/support/files.h"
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

// The removal of stale temporary files at start-up never takes the file of a write under way,
// however the two meet: another process removes as fast as it can while writes go on here.
TEST(FileReplacement, RemovalOfStaleFilesNeverTakesALiveWrite) {
    test::TempDir dir;
    const std::string path = dir / "Setting.ini";
    ASSERT_TRUE(ReplaceFileAtomically(path, "start\n"));
    const pid_t remover = ::fork();
    ASSERT_GE(remover, 0);
    if (remover == 0) {
        for (;;)
            RemoveStaleReplacements(path);
    }
    int failed = 0;
    for (int i = 0; i < 200; ++i) {
        const std::string content = "[VELKRAN SETTINGS]\nTEMPERATURE=" + std::to_string(i) + "\n";
        if (!ReplaceFileAtomically(path, content) || test::ReadFile(path) != content)
            ++failed;
    }
    ::kill(remover, SIGKILL);
    ::waitpid(remover, nullptr, 0);
    EXPECT_EQ(failed, 0);
    // Nothing is left beside the file.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace tqv::platform

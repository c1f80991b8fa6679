// The single-instance mark and its wake-up channel, in-process, in a private folder of the test.
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "tests/support/temp_dir.h"

namespace tqv::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Sends one datagram of `bytes` to the channel at `path`, as anything of the same user may.
bool Send(const std::string& path, const std::string& bytes) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool sent = ::sendto(fd, bytes.data(), bytes.size(), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&address),
                               sizeof address) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return sent;
}

bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

TEST(SingleInstance, SecondStartKnocksAndTheFirstTakesItWithoutWaiting) {
    test::TempDir dir;
    SingleInstance first(dir.path().string(), "s");
    ASSERT_EQ(first.Acquire(), SingleInstance::Role::First);
    ASSERT_GE(first.WakeDescriptor(), 0);
    EXPECT_FALSE(first.TakeWakeUps());

    SingleInstance second(dir.path().string(), "s");
    ASSERT_EQ(second.Acquire(), SingleInstance::Role::Second);
    EXPECT_TRUE(second.WakeFirstInstance());
    EXPECT_TRUE(Readable(first.WakeDescriptor()));
    EXPECT_TRUE(first.TakeWakeUps());
    EXPECT_FALSE(Readable(first.WakeDescriptor()));
    EXPECT_FALSE(first.TakeWakeUps());

    // Another session of the same user is a first instance of its own.
    SingleInstance other(dir.path().string(), "t");
    EXPECT_EQ(other.Acquire(), SingleInstance::Role::First);
}

TEST(SingleInstance, AnythingButTheWakeUpTextIsDropped) {
    test::TempDir dir;
    SingleInstance first(dir.path().string(), "s");
    ASSERT_EQ(first.Acquire(), SingleInstance::Role::First);
    const std::string channel = dir / "tarquelonvist.s.sock";

    for (const std::string& garbage :
         {std::string(), std::string("TARQUELONVIST"), std::string("tarquelonvist.exe\n"),
          std::string(4096, 'x'), std::string("\0TARQUELONVIST.exe", 18)}) {
        ASSERT_TRUE(Send(channel, garbage));
    }
    EXPECT_FALSE(first.TakeWakeUps());
    EXPECT_FALSE(Readable(first.WakeDescriptor()));

    // The text counts with or without its line end, and with anything after it.
    for (const char* knock : {"TARQUELONVIST.exe", "TARQUELONVIST.exe\n", "TARQUELONVIST.exe!"}) {
        ASSERT_TRUE(Send(channel, knock));
        EXPECT_TRUE(first.TakeWakeUps()) << knock;
    }
}

TEST(SingleInstance, AKnockCanNameThePageToShow) {
    test::TempDir dir;
    SingleInstance first(dir.path().string(), "s");
    ASSERT_EQ(first.Acquire(), SingleInstance::Role::First);
    SingleInstance second(dir.path().string(), "s");
    ASSERT_EQ(second.Acquire(), SingleInstance::Role::Second);
    std::string page = "stale";

    EXPECT_TRUE(second.WakeFirstInstance("display-settings"));
    EXPECT_TRUE(first.TakeWakeUps(&page));
    EXPECT_EQ(page, "display-settings");
    EXPECT_TRUE(second.WakeFirstInstance());
    EXPECT_TRUE(first.TakeWakeUps(&page));
    EXPECT_EQ(page, "") << "a plain knock asks for no page";
    // One that does not care about pages takes a page's knock as a plain one.
    EXPECT_TRUE(second.WakeFirstInstance("display-settings"));
    EXPECT_TRUE(first.TakeWakeUps());
    // A name that is not a plain one is not sent; the knock still goes.
    EXPECT_TRUE(second.WakeFirstInstance("Display Settings"));
    EXPECT_TRUE(first.TakeWakeUps(&page));
    EXPECT_EQ(page, "");
    // Knocks taken together: the last one that named a page counts.
    EXPECT_TRUE(second.WakeFirstInstance("monitor"));
    EXPECT_TRUE(second.WakeFirstInstance("display-settings"));
    EXPECT_TRUE(second.WakeFirstInstance());
    EXPECT_TRUE(first.TakeWakeUps(&page));
    EXPECT_EQ(page, "display-settings");
}

TEST(SingleInstance, APageLineIsTakenOnlyWholeAndPlain) {
    test::TempDir dir;
    SingleInstance first(dir.path().string(), "s");
    ASSERT_EQ(first.Acquire(), SingleInstance::Role::First);
    const std::string channel = dir / "tarquelonvist.s.sock";
    const struct {
        std::string knock;
        bool woken;
        const char* page;
    } cases[] = {
        {"TARQUELONVIST.exe\npage=display-settings\n", true, "display-settings"},
        {"TARQUELONVIST.exe\nsize=3\npage=info\nmore\n", true, "info"},
        {"TARQUELONVIST.exe\npage=display-settings", true, ""},  // no line end: cut short
        {"TARQUELONVIST.exepage=display-settings\n", true, ""},  // not a line of its own
        {"TARQUELONVIST.exe\npage=\n", true, ""},
        {"TARQUELONVIST.exe\npage=Display\n", true, ""},
        {"TARQUELONVIST.exe\npage=../../x\n", true, ""},
        {"TARQUELONVIST.exe\npage=" + std::string(33, 'a') + "\n", true, ""},
        {"TARQUELONVIST.exe\npage=" + std::string(32, 'a') + "\n", true,
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        // Longer than a knock can be: cut by the channel, so its page does not count.
        {"TARQUELONVIST.exe\npage=display-settings\n" + std::string(100, '\n'), true, ""},
        {"page=display-settings\n", false, ""},
        {std::string("TARQUELONVIST.exe\npage=display-settings\0\n", 41), true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knock);
        ASSERT_TRUE(Send(channel, c.knock));
        std::string page = "stale";
        EXPECT_EQ(first.TakeWakeUps(&page), c.woken);
        EXPECT_EQ(page, c.page);
    }
}

// Another process sends datagrams as fast as it can; every take returns at once all the same,
// and a knock after the flood still wakes.
TEST(SingleInstance, FloodOfDatagramsIsTakenInBoundedBatches) {
    test::TempDir dir;
    SingleInstance first(dir.path().string(), "s");
    ASSERT_EQ(first.Acquire(), SingleInstance::Role::First);
    const std::string channel = dir / "tarquelonvist.s.sock";

    const pid_t flooder = ::fork();
    ASSERT_GE(flooder, 0);
    if (flooder == 0) {
        const auto end = Clock::now() + 500ms;
        while (Clock::now() < end)
            Send(channel, "garbage");
        ::_exit(0);
    }
    Clock::duration longest{};
    int calls = 0;
    const auto end = Clock::now() + 500ms;
    while (Clock::now() < end) {
        const auto before = Clock::now();
        EXPECT_FALSE(first.TakeWakeUps());
        longest = std::max(longest, Clock::now() - before);
        ++calls;
    }
    ::waitpid(flooder, nullptr, 0);
    while (Readable(first.WakeDescriptor()))
        first.TakeWakeUps();
    EXPECT_LT(longest, 100ms) << calls << " takes";

    SingleInstance second(dir.path().string(), "s");
    ASSERT_EQ(second.Acquire(), SingleInstance::Role::Second);
    EXPECT_TRUE(second.WakeFirstInstance());
    EXPECT_TRUE(first.TakeWakeUps());
}

TEST(SingleInstance, SilentConnectionsFindNoListener) {
    test::TempDir dir;
    SingleInstance first(dir.path().string(), "s");
    ASSERT_EQ(first.Acquire(), SingleInstance::Role::First);
    const std::string channel = dir / "tarquelonvist.s.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, channel.c_str(), channel.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    EXPECT_FALSE(Readable(first.WakeDescriptor()));
    EXPECT_FALSE(first.TakeWakeUps());
}

}  // namespace
}  // namespace tqv::platform

// The package power reader, the real executable, on a socket of its own over fixture powercap
// trees: what it answers, to whom, how often and over what time; how it starts and ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "power-reader/protocol.h"
#include "tests/power-reader/reader_process.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace tqv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint64_t kRange = 262143328850;

// Two packages, each with a sub-zone, and a platform zone: the reader serves the two packages.
class PowercapTree {
  public:
    PowercapTree() {
        Zone("intel-rapl:0", "package-0", 1000000000, kRange);
        Zone("intel-rapl:0:0", "core", 5, kRange);
        Zone("intel-rapl:1", "package-1", 2000000000, kRange);
        Zone("intel-rapl:1:0", "core", 5, kRange);
        Zone("intel-rapl:2", "psys", 7, kRange);
        SetClockUs(1000000);
    }

    void Zone(const std::string& folder, const std::string& name, std::uint64_t energy,
              std::uint64_t range) {
        fs::path zone = Powercap() / folder;
        WriteFile(zone / "name", name + "\n");
        SetEnergy(folder, energy);
        WriteFile(zone / "max_energy_range_uj", std::to_string(range) + "\n");
    }
    // Rewritten in place, as sysfs values change under a reader that keeps the file open.
    void SetEnergy(const std::string& folder, std::uint64_t energy) {
        WriteFile(Powercap() / folder / "energy_uj", std::to_string(energy) + "\n");
    }
    void SetClockUs(std::int64_t us) {
        clockUs_ = us;
        WriteFile(dir_.path() / "clock", std::to_string(us) + "\n");
    }
    void AdvanceClockUs(std::int64_t us) { SetClockUs(clockUs_ + us); }

    fs::path Powercap() const { return dir_.path() / "sys/class/powercap"; }
    std::string Sys() const { return dir_ / "sys"; }
    std::string Socket() const { return dir_ / "power.sock"; }
    std::string Clock() const { return dir_ / "clock"; }

  private:
    TempDir dir_{"tqv-power"};
    std::int64_t clockUs_ = 0;
};

std::string Ask(const PowercapTree& tree) {
    return AskReader(tree.Socket(), power::kQuestion).text;
}

// A question after a quarter of a second, so that a test's questions stay within the reader's
// four answers a second.
std::string AskPaced(const PowercapTree& tree) {
    std::this_thread::sleep_for(260ms);
    return Ask(tree);
}

// The windows on the tree's own clock, so that the times are exact.
bool StartOnTreeClock(ChildProcess& reader, const PowercapTree& tree, int idleExit = 60) {
    ChildSetup setup;
    setup.env["TQV_SDK_CLOCK_FILE"] = tree.Clock();
    return StartReader(reader, tree.Sys(), tree.Socket(), idleExit, setup);
}

TEST(PowerReaderTest, AnswersItsOneQuestionAndNothingElse) {
    PowercapTree tree;
    ChildProcess reader;
    ASSERT_TRUE(StartOnTreeClock(reader, tree));
    struct Case {
        const char* what;
        std::string sent;
        std::size_t splitAt;
        const char* answer;
    } cases[] = {
        {"the question: both packages, no value before the first window ends", "package-power\n",
         std::string::npos, "- -\n"},
        {"the question in two pieces", "package-power\n", 7, "- -\n"},
        {"another question", "package-energy\n", std::string::npos, ""},
        {"the question in capitals", "PACKAGE-POWER\n", std::string::npos, ""},
        {"a carriage return", "package-power\r\n", std::string::npos, ""},
        {"an empty line", "\n", std::string::npos, ""},
        {"the question with more after it", "package-power\nagain\n", std::string::npos, ""},
        {"a long stream", std::string(65536, 'p'), std::string::npos, ""},
        {"a path", "/sys/class/powercap/intel-rapl:0/energy_uj\n", std::string::npos, ""},
    };
    for (const Case& c : cases) {
        ReaderReply reply = AskReader(tree.Socket(), c.sent, 3s, c.splitAt);
        EXPECT_TRUE(reply.connected) << c.what;
        EXPECT_TRUE(reply.closed) << c.what;
        EXPECT_EQ(reply.text, c.answer) << c.what;
    }

    // A client that connects and says nothing is let go within a bounded time.
    auto before = std::chrono::steady_clock::now();
    ReaderReply silent = AskReader(tree.Socket(), "", 5s);
    EXPECT_TRUE(silent.closed);
    EXPECT_EQ(silent.text, "");
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2500ms);
    EXPECT_TRUE(reader.Running());
}

TEST(PowerReaderTest, NeverAnswersFinerThanItsWindow) {
    PowercapTree tree;
    ChildProcess reader;
    ASSERT_TRUE(StartOnTreeClock(reader, tree));
    struct Step {
        std::int64_t afterUs;
        std::uint64_t package0;
        std::uint64_t package1;
        const char* answer;
    } steps[] = {
        {0, 1000000000, 2000000000, "- -\n"},                 // the first window has just begun
        {500000, 1030000000, 2005000000, "- -\n"},            // half a second: no value yet
        {500000, 1065000000, 2010000000, "65.000 10.000\n"},  // one second: 65 J and 10 J
        {300000, 1165000000, 2110000000, "65.000 10.000\n"},  // sooner: the same window
        {600000, 1165000000, 2110000000, "65.000 10.000\n"},
        {100000, 1165000000, 2110000000, "100.000 100.000\n"},  // the next whole second
        {2500000, 1415000000, 2160000000, "100.000 20.000\n"},  // a long window: its average
    };
    for (const Step& step : steps) {
        // The counters first: a window the reader's own timer ends in between sees them.
        tree.SetEnergy("intel-rapl:0", step.package0);
        tree.SetEnergy("intel-rapl:1", step.package1);
        tree.AdvanceClockUs(step.afterUs);
        EXPECT_EQ(AskPaced(tree), step.answer) << "after " << step.afterUs << " us";
    }
}

TEST(PowerReaderTest, CountsAcrossTheCounterWrap) {
    PowercapTree tree;
    tree.Zone("intel-rapl:1", "package-1", 900, 0);  // a counter without its range
    tree.SetEnergy("intel-rapl:0", kRange - 50000000);
    ChildProcess reader;
    ASSERT_TRUE(StartOnTreeClock(reader, tree));
    struct Step {
        std::uint64_t package0;
        std::uint64_t package1;
        const char* answer;
    } steps[] = {
        {kRange - 10000000, 1900, "40.000 0.001\n"},
        {55000000, 2900, "65.000 0.001\n"},  // wrapped: 10 J to the top, 55 J after 0
        {120000000, 100, "65.000 -\n"},      // a fall without a range: no value
        {125000000, 1100, "5.000 0.001\n"},
    };
    // The reader is up and its first window has begun on the counters as they stand (a slow
    // start would otherwise begin it on the first step's).
    ASSERT_EQ(AskPaced(tree), "- -\n");
    for (const Step& step : steps) {
        tree.SetEnergy("intel-rapl:0", step.package0);
        tree.SetEnergy("intel-rapl:1", step.package1);
        tree.AdvanceClockUs(1000000);
        EXPECT_EQ(AskPaced(tree), step.answer) << step.package0;
    }
}

// What the sensor library takes from an answer; anything odd is no answer at all.
TEST(PowerReaderProtocolTest, ReadsAnswersAndRejectsTheRest) {
    using Fields = std::vector<std::optional<double>>;
    struct Case {
        std::string answer;
        std::optional<Fields> fields;
    } cases[] = {
        {"65.000\n", Fields{65.0}},
        {"65.000 12.500\n", Fields{65.0, 12.5}},
        {"- 3\n", Fields{std::nullopt, 3.0}},
        {"\n", Fields{}},  // a machine without package zones
        {"busy\n", std::nullopt},
        {"65.000", std::nullopt},  // cut short
        {"65.000 \n", std::nullopt},
        {" 65.000\n", std::nullopt},
        {"-65.000\n", std::nullopt},
        {"6.5e1\n", std::nullopt},
        {"inf\n", std::nullopt},
        {"nan\n", std::nullopt},
        {"65,000\n", std::nullopt},
        {"1.2.3\n", std::nullopt},
        {".\n", std::nullopt},
        {"", std::nullopt},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n", std::nullopt},  // more than 16 zones
    };
    for (const Case& c : cases)
        EXPECT_EQ(power::ParseAnswer(c.answer), c.fields) << c.answer;
}

// How many descriptors a process holds open.
std::size_t OpenDescriptors(pid_t pid) {
    std::size_t count = 0;
    std::error_code error;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
         !error && it != fs::directory_iterator(); it.increment(error)) {
        ++count;
    }
    return count;
}

TEST(PowerReaderTest, KeepsItsPaceAndBoundsUnderAFloodOfClients) {
    PowercapTree tree;
    ChildProcess reader;
    ASSERT_TRUE(StartReader(reader, tree.Sys(), tree.Socket()));  // the real clock

    // Every read of the first package's counter, as the kernel notes it.
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(
        ::inotify_add_watch(watch, (tree.Powercap() / "intel-rapl:0/energy_uj").c_str(), IN_ACCESS),
        0);

    // A hundred clients that connect and say nothing, held open throughout.
    std::vector<int> silent;
    for (int i = 0; i < 100; ++i) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, tree.Socket().c_str(), sizeof address.sun_path - 1);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        silent.push_back(fd);
    }
    std::this_thread::sleep_for(200ms);
    const std::size_t held = OpenDescriptors(reader.pid());

    // Questions as fast as they can be asked, for two seconds.
    int answers = 0, busy = 0, other = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 2s) {
        std::string text = AskReader(tree.Socket(), power::kQuestion, 3s).text;
        if (text == power::kBusy) {
            ++busy;
        } else if (power::ParseAnswer(text)) {
            ++answers;
        } else {
            ++other;  // refused at the door while the silent ones fill the table
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::uint64_t reads = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;) {
        for (char* p = events; p < events + got;) {
            auto* event = reinterpret_cast<inotify_event*>(p);
            reads += (event->mask & IN_ACCESS) ? 1 : 0;
            p += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    for (int fd : silent)
        ::close(fd);

    // A burst of four, then four a second.
    EXPECT_LE(answers, 4 + static_cast<int>(4 * seconds) + 1) << busy << " busy, " << other;
    EXPECT_GE(answers, 4);
    EXPECT_GT(busy, 10 * answers);
    // Sampled once a window, not once a question.
    EXPECT_LE(reads, static_cast<std::uint64_t>(seconds) + 2);
    // The open connections never pass its table (16 clients, the socket, the counters and
    // standard streams).
    EXPECT_LE(held, power::kMaxZones + 16u + 10u);
    EXPECT_TRUE(reader.Running());

    // Once the flood is over, a client gets its answer again.
    std::this_thread::sleep_for(1100ms);
    auto after = power::ParseAnswer(Ask(tree));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->size(), 2u);
}

TEST(PowerReaderTest, EndsAfterItsIdleTimeAndNotWhileAsked) {
    PowercapTree tree;
    ChildProcess reader;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(StartReader(reader, tree.Sys(), tree.Socket(), 2));
    // Asked every half second for three seconds, it stays.
    for (int i = 0; i < 6; ++i) {
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(AskReader(tree.Socket(), power::kQuestion).closed);
    }
    EXPECT_TRUE(reader.Running());
    // Left alone, it ends within its two seconds and a little.
    const auto lastQuestion = std::chrono::steady_clock::now();
    auto status = reader.WaitForExit(5s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    const auto idle = std::chrono::steady_clock::now() - lastQuestion;
    EXPECT_GE(idle, 1900ms);
    EXPECT_LT(idle, 3500ms);
    EXPECT_GT(std::chrono::steady_clock::now() - started, 4500ms);
}

TEST(PowerReaderTest, ServesTheSocketSystemdPasses) {
    PowercapTree tree;
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, tree.Socket().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);

    // As systemd starts it: the socket as descriptor 3, LISTEN_PID naming the reader itself.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(listener, 3);  // dup2 clears close-on-exec on the copy
        ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
        ::setenv("LISTEN_FDS", "1", 1);
        ::setenv("TQV_SYSFS_ROOT", tree.Sys().c_str(), 1);
        ::execl(kReaderProgram.c_str(), kReaderProgram.c_str(), "--idle-exit", "1", nullptr);
        ::_exit(127);
    }
    ::close(listener);
    EXPECT_EQ(Ask(tree), "- -\n");
    int status = 0;
    ASSERT_TRUE(WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10s));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // Started by hand without a socket, it says what it needs.
    auto alone = RunProcess(kReaderProgram, {}, {}, 10s);
    EXPECT_EQ(alone.exitCode, 2);
    EXPECT_NE(alone.errors.find("--listen PATH"), std::string::npos) << alone.errors;
    auto wrong = RunProcess(kReaderProgram, {"--idle-exit", "0"}, {}, 10s);
    EXPECT_EQ(wrong.exitCode, 2);
}

}  // namespace
}  // namespace tqv::test

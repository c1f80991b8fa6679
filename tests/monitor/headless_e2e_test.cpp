// End-to-end tests of the real `tarquelonvist --headless` process: the scripted sensor library
// beside it, the display emulator on a pseudo-terminal as the serial display, and a hidapi
// stand-in preloaded for the HID display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/monitor/headless_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/emulator_process.h"
#include "tests/support/files.h"
#include "tests/support/portable_folder.h"
#include "tests/support/wait.h"

namespace tqv::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The HID report the fixed readings (kFixedReadings) give.
constexpr const char* kExpectedReport =
    "write 00 40 2d 0c 0e 10 04 e2 00 41 32 03 05 dc 03 20 00 14"
    " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

std::string SettingsText(int unit, int speed, int orientation, const std::vector<int>& items) {
    // items: the ten show flags in file order, then animation.
    static const char* keys[] = {"TFT_CTEMP", "TFT_CFREQ", "TFT_CTRPM", "TFT_CPOWER", "TFT_CLOAD",
                                 "TFT_GTEMP", "TFT_GFREQ", "TFT_GTRPM", "TFT_GPOWER", "TFT_GLOAD"};
    std::ostringstream s;
    s << "[VELKRAN SETTINGS]\nTEMPERATURE=" << unit << "\nATUO START=0\n";
    for (int i = 0; i < 10; ++i)
        s << keys[i] << "=" << items[static_cast<std::size_t>(i)] << "\n";
    s << "TFT_OPEN=1\nTFT_SPEED=" << speed << "\nTFT_ANIMATION=" << items[10]
      << "\nTFT_TURN=" << orientation << "\n";
    return s.str();
}

std::vector<std::string> LogLines(const std::string& path, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    }
    return out;
}

// Whether the process has ended within `timeout`, without reaping it: a stream of signals aimed
// at it may go on until then without ever reaching another process that got its number.
bool EndsWithin(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid) {
            return true;
        }
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
}

// Runs `step` every `period` on a thread of its own until stopped.
class Repeater {
  public:
    template <typename Step>
    Repeater(std::chrono::milliseconds period, Step step)
        : thread_([this, period, step]() mutable {
              std::unique_lock lock(mutex_);
              while (!stop_) {
                  lock.unlock();
                  step();
                  ++rounds_;
                  lock.lock();
                  stopped_.wait_for(lock, period, [this] { return stop_; });
              }
          }) {}
    ~Repeater() { Stop(); }
    Repeater(const Repeater&) = delete;
    Repeater& operator=(const Repeater&) = delete;

    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        stopped_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    long rounds() const { return rounds_.load(); }

  private:
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::atomic<long> rounds_{0};
    std::thread thread_;  // last: it starts once everything above is in place
};

class HeadlessTest : public HeadlessFixture {
  protected:
    void SetUp() override { MakePortableFolder(TQV_SCRIPTED_SDK, kFixedReadings); }

    bool StartMonitor(ChildProcess& process, const std::vector<std::string>& ports, bool hidOpens,
                      const std::string& output = {}) {
        ChildSetup setup;
        setup.env = Environment(hidOpens);
        setup.outputPath = setup.errorPath = output.empty() ? output_ : output;
        return StartMonitorWith(process, ports, setup);
    }

    bool StartEmulator(EmulatorProcess& emulator) {
        return emulator.Start(TQV_DISPLAY_EMULATOR, {});
    }
};

TEST_F(HeadlessTest, SerialDisplayReceivesTheRotationInUnitAndOrientationFromTheSettings) {
    // Fahrenheit, fastest pace, orientation 1; CPU temperature, CPU clock and GPU temperature.
    WriteFile(folder_->SettingsFile(), SettingsText(0, 2, 1, {1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0}));
    EmulatorProcess emulator;
    ASSERT_TRUE(StartEmulator(emulator));
    ChildProcess monitor;
    ASSERT_TRUE(StartMonitor(monitor, {emulator.path()}, true));

    ASSERT_TRUE(
        emulator.WaitForLine([](auto& l) { return l.find("cmd=handshake") != l.npos; }, 5s));
    // Each show frame with the moment it arrived (frames come a second or more apart).
    std::vector<std::pair<std::string, Clock::time_point>> shown;
    for (std::size_t k = 1; k <= 4; ++k) {
        auto lines = emulator.WaitForLines("FRAME cmd=show", k, 8s);
        ASSERT_EQ(lines.size(), k) << "only " << lines.size() << " frames arrived";
        shown.emplace_back(lines[k - 1], Clock::now());
    }

    struct Expected {
        const char* device;
        const char* kind;
        const char* value;
    } expected[] = {
        {"cpu", "2", "113"}, {"cpu", "0", "3600"}, {"gpu", "2", "122"}, {"cpu", "2", "113"}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(shown[i].first);
        EXPECT_EQ(Field(shown[i].first, "cmd"), "show");
        EXPECT_EQ(Field(shown[i].first, "device"), expected[i].device);
        EXPECT_EQ(Field(shown[i].first, "kind"), expected[i].kind);
        EXPECT_EQ(Field(shown[i].first, "value"), expected[i].value);
        EXPECT_EQ(Field(shown[i].first, "orientation"), "1");
    }

    // The first cycle begins two seconds after the start; at the fastest pace each cycle sends
    // one frame, except the step that finds nothing above the GPU temperature and starts over.
    const double first = Seconds(shown[0].second - monitor.started());
    EXPECT_GE(first, 1.9);
    EXPECT_LT(first, 4.0);
    const double gap1 = Seconds(shown[1].second - shown[0].second);
    const double gap3 = Seconds(shown[3].second - shown[2].second);
    EXPECT_GT(gap1, 0.7);
    EXPECT_LT(gap1, 1.8);
    EXPECT_GT(gap3, 1.7);
    EXPECT_LT(gap3, 3.0);

    // With a serial display confirmed, the HID display is never opened.
    EXPECT_TRUE(LogLines(hidLog_, "open").empty());

    monitor.Signal(SIGTERM);
    EXPECT_EQ(monitor.WaitForExit(3s), 0);
}

struct PaceCase {
    int speed;
    double firstAfter;  // seconds from the start to the first frame
    double gap;         // seconds between frames

    friend void PrintTo(const PaceCase& c, std::ostream* os) { *os << "speed " << c.speed; }
};

class HeadlessPaceTest : public HeadlessTest, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(HeadlessPaceTest, FramesArriveAtThePaceOfTheSpeed) {
    const PaceCase pace = GetParam();
    WriteFile(folder_->SettingsFile(),
              SettingsText(1, pace.speed, 0, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EmulatorProcess emulator;
    ASSERT_TRUE(StartEmulator(emulator));
    ChildProcess monitor;
    ASSERT_TRUE(StartMonitor(monitor, {emulator.path()}, false));

    auto isShow = [](const std::string& l) { return l.find("cmd=show") != l.npos; };
    auto first = emulator.WaitForLine(
        isShow, std::chrono::milliseconds(static_cast<int>(pace.firstAfter * 1000) + 3000));
    ASSERT_TRUE(first);
    const auto firstAt = Clock::now();
    EXPECT_EQ(Field(*first, "kind"), "1");  // the CPU temperature in Celsius
    EXPECT_EQ(Field(*first, "value"), "45");
    auto frames = emulator.WaitForLines(
        "FRAME cmd=show", 2, std::chrono::milliseconds(static_cast<int>(pace.gap * 1000) + 3000));
    ASSERT_EQ(frames.size(), 2u);
    const auto secondAt = Clock::now();
    EXPECT_EQ(Field(frames[1], "kind"), "0");  // the CPU clock
    EXPECT_EQ(Field(frames[1], "value"), "3600");

    EXPECT_NEAR(Seconds(firstAt - monitor.started()), pace.firstAfter, 0.8);
    EXPECT_NEAR(Seconds(secondAt - firstAt), pace.gap, 0.8);
    monitor.Signal(SIGTERM);
    EXPECT_EQ(monitor.WaitForExit(3s), 0);
}

INSTANTIATE_TEST_SUITE_P(Speeds, HeadlessPaceTest,
                         ::testing::Values(PaceCase{2, 2.0, 1.0}, PaceCase{1, 4.0, 3.0}),
                         [](const auto& info) {
                             return "Speed" + std::to_string(info.param.speed);
                         });

TEST_F(HeadlessTest, WithoutSerialDisplayTheHidDisplayIsOpenedThenFedEveryCycle) {
    ChildProcess monitor;
    ASSERT_TRUE(StartMonitor(monitor, {}, true));

    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(LogLines(hidLog_, "open").empty()) << "opened before the first cycle";

    WaitUntil([&] { return LogLines(hidLog_, "write").size() >= 2; }, 6s, 50ms);
    auto opens = LogLines(hidLog_, "open");
    auto writes = LogLines(hidLog_, "write");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0], "open 5131 2007");
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[0], kExpectedReport);

    monitor.Signal(SIGTERM);
    EXPECT_EQ(monitor.WaitForExit(3s), 0);
    // The stop sequence closes the device and shuts the library down.
    auto all = ReadFile(hidLog_);
    EXPECT_NE(all.find("close\nexit\n"), std::string::npos) << all;
}

TEST_F(HeadlessTest, SerialDisplayFoundByALaterRebuildTakesOverFromTheHidDisplay) {
    WriteFile(folder_->SettingsFile(), SettingsText(1, 2, 0, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const std::string link = folder_->Root() + "/display";
    ChildProcess monitor;
    ASSERT_TRUE(StartMonitor(monitor, {link}, false));

    // No display behind the named port yet: the HID path tries to open its device each cycle.
    WaitUntil([&] { return LogLines(hidLog_, "open").size() >= 2; }, 6s, 50ms);
    ASSERT_GE(LogLines(hidLog_, "open").size(), 2u);

    // The display appears; the rebuild (SIGUSR1, the headless rebuild command) finds it.
    EmulatorProcess emulator;
    ASSERT_TRUE(StartEmulator(emulator));
    std::filesystem::create_symlink(emulator.path(), link);
    monitor.Signal(SIGUSR1);
    ASSERT_TRUE(
        emulator.WaitForLine([](auto& l) { return l.find("cmd=handshake") != l.npos; }, 5s));
    ASSERT_TRUE(emulator.WaitForLine([](auto& l) { return l.find("cmd=show") != l.npos; }, 4s));
    const auto opensAfterTakeOver = LogLines(hidLog_, "open").size();
    emulator.WaitForLines("FRAME cmd=show", 3, 4s);
    EXPECT_EQ(LogLines(hidLog_, "open").size(), opensAfterTakeOver);

    monitor.Signal(SIGTERM);
    EXPECT_EQ(monitor.WaitForExit(3s), 0);
}

TEST_F(HeadlessTest, SecondStartWakesTheFirstAndEnds) {
    ChildProcess first;
    ASSERT_TRUE(StartMonitor(first, {}, false));
    std::this_thread::sleep_for(1000ms);

    ChildProcess second;
    ASSERT_TRUE(StartMonitor(second, {}, false, folder_->Root() + "/second.log"));
    EXPECT_EQ(second.WaitForExit(3s), 0);
    EXPECT_TRUE(first.Running());

    WaitUntil([&] { return ReadFile(output_).find("already running") != std::string::npos; }, 3s,
              20ms);
    EXPECT_NE(ReadFile(output_).find("already running"), std::string::npos);
    EXPECT_EQ(ReadFile(folder_->Root() + "/second.log"), "");

    first.Signal(SIGTERM);
    EXPECT_EQ(first.WaitForExit(3s), 0);
}

TEST_F(HeadlessTest, StartAfterACrashRunsAsFirstInstance) {
    ChildProcess crashed;
    ASSERT_TRUE(StartMonitor(crashed, {}, false));
    std::this_thread::sleep_for(800ms);
    crashed.Signal(SIGKILL);
    ASSERT_TRUE(crashed.WaitForExit(3s));

    ChildProcess next;
    ASSERT_TRUE(StartMonitor(next, {}, false));
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(next.Running()) << ReadFile(output_);
    next.Signal(SIGTERM);
    EXPECT_EQ(next.WaitForExit(3s), 0);
}

TEST_F(HeadlessTest, SigtermStopsWithinASecondAndWritesNothing) {
    ChildProcess monitor;
    ASSERT_TRUE(StartMonitor(monitor, {}, false));
    // Let the first start create its settings, then run a few cycles.
    std::this_thread::sleep_for(3500ms);
    const std::string before = ReadFile(folder_->SettingsFile());
    ASSERT_NE(before.find("[VELKRAN SETTINGS]"), std::string::npos);

    const auto signalled = Clock::now();
    monitor.Signal(SIGTERM);
    EXPECT_EQ(monitor.WaitForExit(3s), 0);
    EXPECT_LT(Seconds(Clock::now() - signalled), 1.2);
    EXPECT_EQ(ReadFile(folder_->SettingsFile()), before);
}

// A stream of rebuild requests (SIGUSR1 every 10 ms, ten times faster than a rebuild that probes
// a port which never answers) neither holds up a stop nor keeps the display from its frames.
TEST_F(HeadlessTest, StopWinsOverAStreamOfRebuildSignalsAndFramesKeepComing) {
    WriteFile(folder_->SettingsFile(), SettingsText(1, 2, 0, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EmulatorProcess display;
    ASSERT_TRUE(StartEmulator(display));
    EmulatorProcess silent;
    ASSERT_TRUE(silent.Start(TQV_DISPLAY_EMULATOR, {"--no-answer"}));
    ChildProcess monitor;
    ASSERT_TRUE(StartMonitor(monitor, {display.path(), silent.path()}, false));
    ASSERT_TRUE(display.WaitForLine(IsShow, 6s));

    const pid_t pid = monitor.pid();
    Repeater stream(10ms, [pid] { ::kill(pid, SIGUSR1); });
    const auto showsBefore = display.LinesStartingWith("FRAME cmd=show").size();
    const auto handshakesBefore = display.LinesStartingWith("FRAME cmd=handshake").size();
    std::this_thread::sleep_for(4s);
    const auto shows = display.LinesStartingWith("FRAME cmd=show").size() - showsBefore;
    const auto rebuilds =
        display.LinesStartingWith("FRAME cmd=handshake").size() - handshakesBefore;
    // A frame a second goes on; the requests collapse into about one rebuild a second.
    EXPECT_GE(shows, 2u) << "the cycle starved under " << stream.rounds() << " requests";
    EXPECT_GE(rebuilds, 1u);
    EXPECT_LE(rebuilds, 5u) << "after " << stream.rounds() << " requests";

    const auto signalled = Clock::now();
    monitor.Signal(SIGTERM);
    const bool ended = EndsWithin(pid, 6s);
    const double stop = Seconds(Clock::now() - signalled);
    stream.Stop();
    ASSERT_TRUE(ended) << "still running " << stop << " s after SIGTERM";
    EXPECT_EQ(monitor.WaitForExit(1s), 0);
    EXPECT_LT(stop, 1.5);
    std::printf("stop under SIGUSR1 every 10 ms: %.3f s (%ld requests, %zu rebuilds in 4 s)\n",
                stop, stream.rounds(), rebuilds);
}

// A hostile program of the same user floods the wake-up channel: connections that never send a
// byte, and datagrams of garbage, as fast as it can. The stop is not held up by it.
TEST_F(HeadlessTest, FloodOfTheWakeUpChannelDoesNotHoldUpTheStop) {
    ChildProcess monitor;
    ASSERT_TRUE(StartMonitor(monitor, {}, false));
    const std::string channel = folder_->Runtime() + "/tarquelonvist.test.sock";
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(channel); }, 3s));

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(channel.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, channel.c_str(), channel.size() + 1);
    std::deque<int> held;  // the silent connections, kept open
    Repeater flood(1ms, [&] {
        const int stream = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (::connect(stream, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            held.push_back(stream);
        } else {
            ::close(stream);
        }
        while (held.size() > 200) {
            ::close(held.front());
            held.pop_front();
        }
        const int datagram = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ::sendto(datagram, "\x01garbage", 8, MSG_DONTWAIT | MSG_NOSIGNAL,
                 reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::close(datagram);
    });
    std::this_thread::sleep_for(1500ms);

    const pid_t pid = monitor.pid();
    const auto signalled = Clock::now();
    monitor.Signal(SIGTERM);
    const bool ended = EndsWithin(pid, 6s);
    const double stop = Seconds(Clock::now() - signalled);
    flood.Stop();
    for (int fd : held)
        ::close(fd);
    ASSERT_TRUE(ended) << "still running " << stop << " s after SIGTERM";
    EXPECT_EQ(monitor.WaitForExit(1s), 0);
    EXPECT_LT(stop, 1.5);
    std::printf("stop under a flood of the wake-up channel: %.3f s (%ld rounds)\n", stop,
                flood.rounds());
}

// Without $XDG_RUNTIME_DIR (su, cron, ssh) the instance lock goes to
// "<TMPDIR>/tarquelonvist-<uid>" when that name is free or ours; when another user has taken the
// name first, to a folder in the user's own home. Either way the program runs and a second start
// finds and wakes it.
struct FallbackCase {
    const char* name;
    bool nameTaken;  // another user holds <TMPDIR>/tarquelonvist-<uid>
};

class HeadlessFallbackTest : public HeadlessTest,
                             public ::testing::WithParamInterface<FallbackCase> {
  protected:
    std::string Temporary() const { return folder_->Root() + "/tmp"; }
    std::string SharedName() const {
        return Temporary() + "/tarquelonvist-" + std::to_string(::getuid());
    }

    // A folder under that name as another user would leave it. Root can make it another user's;
    // anyone else makes it open to others, which rules it out just the same.
    void TakeTheName() const {
        ASSERT_EQ(::mkdir(SharedName().c_str(), 0755), 0);
        if (::getuid() == 0) {
            ASSERT_EQ(::chown(SharedName().c_str(), 65534, 65534), 0);
            ASSERT_EQ(::chmod(SharedName().c_str(), 0700), 0);
        }
    }

    ChildSetup FallbackSetup(const std::string& output) const {
        ChildSetup setup;
        setup.env = Environment(false);
        setup.env["XDG_RUNTIME_DIR"] = std::nullopt;
        setup.env["TMPDIR"] = Temporary();
        setup.outputPath = setup.errorPath = output;
        return setup;
    }
};

TEST_P(HeadlessFallbackTest, RunsAndASecondStartWakesIt) {
    std::filesystem::create_directories(Temporary());
    if (GetParam().nameTaken)
        TakeTheName();

    ChildProcess first;
    ASSERT_TRUE(StartMonitorWith(first, {}, FallbackSetup(output_)));
    std::this_thread::sleep_for(1000ms);
    ASSERT_TRUE(first.Running()) << ReadFile(output_);

    ChildProcess second;
    const std::string secondLog = folder_->Root() + "/second.log";
    ASSERT_TRUE(StartMonitorWith(second, {}, FallbackSetup(secondLog)));
    EXPECT_EQ(second.WaitForExit(3s), 0) << ReadFile(secondLog);
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadFile(output_).find("already running") != std::string::npos; }, 3s, 20ms))
        << ReadFile(output_);
    EXPECT_TRUE(first.Running());

    const std::string lockName = "/tarquelonvist.test.lock";
    if (GetParam().nameTaken) {
        // Nothing was put into the other user's folder.
        EXPECT_TRUE(std::filesystem::is_empty(SharedName()));
        EXPECT_FALSE(std::filesystem::exists(SharedName() + lockName));
    } else {
        struct stat st {};
        ASSERT_EQ(::stat(SharedName().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(std::filesystem::exists(SharedName() + lockName));
    }

    first.Signal(SIGTERM);
    EXPECT_EQ(first.WaitForExit(3s), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeadlessFallbackTest,
                         ::testing::Values(FallbackCase{"NameFree", false},
                                           FallbackCase{"NameTakenByAnotherUser", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// When no private folder can be had at all, the program says why and ends.
TEST_F(HeadlessFallbackTest, WithoutAnyPrivateFolderItSaysWhyAndEnds) {
    std::filesystem::create_directories(Temporary());
    TakeTheName();
    ChildSetup setup = FallbackSetup(output_);
    // A home that is a file: nothing can be made below it.
    WriteFile(folder_->Root() + "/not-a-home", "");
    setup.env["HOME"] = folder_->Root() + "/not-a-home";
    setup.env["XDG_CACHE_HOME"] = std::nullopt;
    setup.errorPath = folder_->Root() + "/errors.log";

    ChildProcess monitor;
    ASSERT_TRUE(StartMonitorWith(monitor, {}, setup));
    EXPECT_EQ(monitor.WaitForExit(3s), 1);
    const std::string errors = ReadFile(setup.errorPath);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(errors.rfind("tarquelonvist: not started: no private folder", 0), 0u) << errors;
    EXPECT_NE(errors.find("XDG_RUNTIME_DIR is not set"), std::string::npos) << errors;
    EXPECT_NE(errors.find(SharedName()), std::string::npos) << errors;
    EXPECT_NE(errors.find(folder_->Root() + "/not-a-home/.cache"), std::string::npos) << errors;
}

// Standard output or error may be a pipe whose reader has gone (a closed terminal, a restarted
// journal): writing there fails quietly instead of ending the program.
TEST_F(HeadlessTest, WritesToAVanishedReaderFailQuietly) {
    WriteFile(folder_->SettingsFile(), SettingsText(1, 2, 0, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EmulatorProcess display;
    ASSERT_TRUE(StartEmulator(display));

    // The monitor, tracing every frame to a standard error that nobody reads any more.
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    ChildSetup setup;
    setup.env = Environment(false);
    setup.outputPath = output_;
    setup.errorDescriptor = pipe[1];
    ChildProcess monitor;
    ASSERT_TRUE(
        StartMonitorWith(monitor, {display.path()}, setup, {"--headless", "--trace-frames"}));
    ::close(pipe[0]);
    ::close(pipe[1]);
    EXPECT_EQ(display.WaitForLines("FRAME cmd=show", 2, 6s).size(), 2u);
    ASSERT_TRUE(monitor.Running()) << "ended with " << monitor.WaitForExit(0ms).value_or(-1);
    monitor.Signal(SIGTERM);
    EXPECT_EQ(monitor.WaitForExit(3s), 0);

    // The inventory, to a standard output that nobody reads.
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    ChildSetup sensors;
    sensors.env = Environment(false);
    sensors.outputDescriptor = pipe[1];
    ChildProcess listing;
    ASSERT_TRUE(StartMonitorWith(listing, {}, sensors, {"--sensors"}));
    ::close(pipe[0]);
    ::close(pipe[1]);
    EXPECT_EQ(listing.WaitForExit(5s), 0);
}

// A monitor killed with SIGKILL cannot give its port back; the next one opens it all the same.
TEST_F(HeadlessTest, StartAfterAKillFindsTheDisplayAgain) {
    WriteFile(folder_->SettingsFile(), SettingsText(1, 2, 0, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EmulatorProcess display;
    ASSERT_TRUE(StartEmulator(display));
    auto handshake = [](const std::string& l) { return l.find("cmd=handshake") != l.npos; };
    {
        ChildProcess killed;
        ASSERT_TRUE(StartMonitor(killed, {display.path()}, false));
        ASSERT_TRUE(display.WaitForLine(handshake, 5s));
        killed.Signal(SIGKILL);
        ASSERT_TRUE(killed.WaitForExit(3s));
    }
    ChildProcess next;
    ASSERT_TRUE(StartMonitor(next, {display.path()}, false));
    EXPECT_EQ(display.WaitForLines("FRAME cmd=handshake", 2, 5s).size(), 2u);
    EXPECT_TRUE(display.WaitForLine(IsShow, 5s));
    next.Signal(SIGTERM);
    EXPECT_EQ(next.WaitForExit(3s), 0);
}

}  // namespace
}  // namespace tqv::test

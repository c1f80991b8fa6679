// window-bench: what the window program costs, measured in an X session of its own (Xvfb,
// openbox, trayer) with the display emulator attached as the serial display and the build's own
// sensor library reading this machine. Figures, not assertions; bench/run-window-bench.sh runs it.
//
//   start-up    from the start to the sensor library's loading and to the tray icon (the window
//               program starts hidden), over several starts; the library's loading is seen in the
//               dynamic loader's trace (LD_DEBUG=files), timestamped as it arrives
//   hidden      the window hidden in the tray, SECONDS long: CPU time per minute (from
//               schedstat, nanoseconds), wake-ups per second (context switches of all threads)
//   shown       the same after a double click on the tray icon has revealed the window
//   memory      peak resident memory over the whole run (VmHWM)
//
// Usage: window-bench SECONDS
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop/window_program.h"
#include "tests/desktop/x_session.h"
#include "tests/support/child_process.h"
#include "tests/support/emulator_process.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tqv::test::ChildProcess;
using tqv::test::EmulatorProcess;
using tqv::test::WaitUntil;
using tqv::test::WindowProgramFolder;
using tqv::test::XSession;

constexpr int kStarts = 5;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// CPU time in nanoseconds and context switches of one thread.
struct ThreadCounters {
    std::string name;
    unsigned long long cpuNs = 0;
    unsigned long long switches = 0;
};

// The same for every thread of the process, by thread id, and the moment they were read.
struct Counters {
    std::map<std::string, ThreadCounters> threads;
    Clock::time_point at;
};

Counters Sample(pid_t pid) {
    Counters c;
    c.at = Clock::now();
    std::error_code ec;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        ThreadCounters t;
        std::ifstream schedstat(task.path() / "schedstat");
        schedstat >> t.cpuNs;
        std::ifstream comm(task.path() / "comm");
        std::getline(comm, t.name);
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                t.switches += std::strtoull(line.substr(line.find(':') + 1).c_str(), nullptr, 10);
            }
        }
        c.threads[task.path().filename().string()] = t;
    }
    return c;
}

// A field of /proc/<pid>/status in kB ("VmHWM", "VmRSS"), 0 when unreadable.
long StatusKb(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.substr(field.size() + 1).c_str(), nullptr, 10);
    }
    return 0;
}

int Threads(pid_t pid) {
    std::error_code ec;
    int n = 0;
    for ([[maybe_unused]] const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        ++n;
    }
    return n;
}

// Runs a phase of `seconds`: the counters at its start and end, and each second's CPU time of
// the whole process. On a shared virtual machine a cycle now and then takes many times the usual
// (the host stalls the processor and the time counts as the program's), which moves the total;
// the median second stands clear of such stalls.
struct Phase {
    Counters start;
    Counters end;
    double medianSecondMs = 0;
};

unsigned long long TotalNs(const Counters& c) {
    unsigned long long ns = 0;
    for (const auto& [tid, t] : c.threads)
        ns += t.cpuNs;
    return ns;
}

Phase Measure(pid_t pid, int seconds) {
    Phase phase;
    phase.start = Sample(pid);
    std::vector<double> perSecond;
    unsigned long long previous = TotalNs(phase.start);
    for (int i = 0; i < seconds; ++i) {
        std::this_thread::sleep_until(phase.start.at + std::chrono::seconds(i + 1));
        const unsigned long long now = TotalNs(Sample(pid));
        perSecond.push_back(static_cast<double>(now - std::min(now, previous)) / 1e6);
        previous = now;
    }
    phase.end = Sample(pid);
    std::sort(perSecond.begin(), perSecond.end());
    phase.medianSecondMs = perSecond.empty() ? 0 : perSecond[perSecond.size() / 2];
    return phase;
}

// The phase's figures from two samples: the whole process, then each thread (a thread that
// ended in between is left out of the breakdown, its counts lost with it).
void Report(const char* name, const Phase& phase, double cpuTarget, double wakeTarget) {
    const Counters& a = phase.start;
    const Counters& b = phase.end;
    const double seconds = std::chrono::duration<double>(b.at - a.at).count();
    double ns = 0;
    double switches = 0;
    std::vector<std::string> lines;
    for (const auto& [tid, after] : b.threads) {
        const auto before = a.threads.find(tid);
        const ThreadCounters start = before != a.threads.end() ? before->second : ThreadCounters{};
        const double threadNs = static_cast<double>(after.cpuNs - start.cpuNs);
        const double threadSwitches = static_cast<double>(after.switches - start.switches);
        ns += threadNs;
        switches += threadSwitches;
        char line[160];
        std::snprintf(
            line, sizeof line, "      thread %-16s %7.1f ms per minute, %6.2f wake-ups per second",
            after.name.c_str(), threadNs / 1e6 / seconds * 60.0, threadSwitches / seconds);
        lines.push_back(line);
    }
    const double msPerMinute = ns / 1e6 / seconds * 60.0;
    std::printf(
        "  %-7s %3.0f s: CPU %7.1f ms per minute (%.3f %% of one core)   target <= %.0f ms\n", name,
        seconds, msPerMinute, msPerMinute / 600.0, cpuTarget);
    std::printf("                  CPU, median second: %.2f ms (%.1f ms per minute)\n",
                phase.medianSecondMs, phase.medianSecondMs * 60.0);
    std::printf("                  wake-ups %6.2f per second (context switches, all threads)",
                switches / seconds);
    if (wakeTarget > 0)
        std::printf("   target <= %.0f", wakeTarget);
    std::printf("\n");
    for (const auto& line : lines)
        std::printf("%s\n", line.c_str());
}

// The dynamic loader's trace of the program, read as it comes: the moment a line naming the
// sensor library first arrived.
class LoaderTrace {
  public:
    bool Start(ChildProcess& process, const WindowProgramFolder& program,
               const std::map<std::string, std::optional<std::string>>& env,
               const std::vector<std::string>& args) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        auto traced = env;
        traced["LD_DEBUG"] = "files";
        tqv::test::ChildSetup setup = program.Setup(traced, "start.log");
        setup.errorDescriptor = fds[1];
        const bool started = process.Start(program.Command(), args, setup);
        ::close(fds[1]);
        reader_ = std::thread([this, fd = fds[0]] { Read(fd); });
        return started;
    }
    ~LoaderTrace() {
        if (reader_.joinable())
            reader_.join();
    }
    std::optional<Clock::time_point> libraryLoaded() {
        std::lock_guard lock(mutex_);
        return loaded_;
    }

  private:
    void Read(int fd) {
        std::string partial;
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            const auto now = Clock::now();
            partial.append(buffer, static_cast<std::size_t>(n));
            std::lock_guard lock(mutex_);
            if (!loaded_ && partial.find("cpuidsdk.so") != std::string::npos)
                loaded_ = now;
            if (partial.size() > 4096)
                partial.erase(0, partial.size() - 256);
        }
        ::close(fd);
    }

    std::thread reader_;
    std::mutex mutex_;
    std::optional<Clock::time_point> loaded_;
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    if (seconds < 5) {
        std::fprintf(stderr, "Usage: window-bench SECONDS (at least 5)\n");
        return 2;
    }
    if (const std::string missing = XSession::MissingPrograms(); !missing.empty()) {
        std::fprintf(stderr, "window-bench: missing %s (tools/install-deps.sh)\n", missing.c_str());
        return 1;
    }
    XSession session;
    std::string error;
    if (!session.Start(error)) {
        std::fprintf(stderr, "window-bench: no X session: %s\n", error.c_str());
        return 1;
    }
    EmulatorProcess emulator;
    if (!emulator.Start(TQV_DISPLAY_EMULATOR,
                        {"--idle-exit", std::to_string((2 * seconds + 120) * 1000)})) {
        std::fprintf(stderr, "window-bench: the display emulator did not start\n");
        return 1;
    }

    // The build's own sensor library on this machine's /sys, as a user runs it; the first start
    // writes the default settings.
    WindowProgramFolder program(std::string(TQV_PORTABLE_DIR) + "/cpuidsdk.so");
    auto env = session.Environment();
    env["TQV_SYSFS_ROOT"] = std::nullopt;
    // The window's language: the locale of TQV_BENCH_LANG (zh_CN.UTF-8, say), English without.
    if (const char* language = std::getenv("TQV_BENCH_LANG"); language && *language)
        env["LANG"] = language;
    const std::vector<std::string> args{"--port", emulator.path()};

    std::printf(
        "window program, in Xvfb %dx%d (device pixel ratio 1) with openbox and trayer, "
        "the display emulator attached\n",
        XSession::kScreenWidth, XSession::kScreenHeight);

    // Start-up: several starts, each ended again.
    std::vector<double> toLibrary, toIcon, libraryToIcon;
    for (int i = 0; i < kStarts; ++i) {
        ChildProcess process;
        std::optional<Clock::time_point> icon;
        {
            LoaderTrace trace;
            if (!trace.Start(process, program, env, args)) {
                std::fprintf(stderr, "window-bench: the program did not start\n");
                return 1;
            }
            WaitUntil([&] { return session.TrayIconOf(process.pid()).has_value(); }, 30s, 2ms);
            if (session.TrayIconOf(process.pid()))
                icon = Clock::now();
            process.Signal(SIGTERM);
            process.WaitForExit(10s);
            process.Kill();
            const auto loaded = trace.libraryLoaded();
            if (!icon || !loaded) {
                std::fprintf(stderr, "window-bench: start %d gave %s\n", i + 1,
                             icon ? "no sign of the sensor library" : "no tray icon");
                return 1;
            }
            toLibrary.push_back(Ms(*loaded - process.started()));
            toIcon.push_back(Ms(*icon - process.started()));
            libraryToIcon.push_back(Ms(*icon - *loaded));
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto range = [](const std::vector<double>& v) {
        auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        char text[64];
        std::snprintf(text, sizeof text, "%.0f-%.0f", *lo, *hi);
        return std::string(text);
    };
    std::printf("  start-up, median of %d starts (range):\n", kStarts);
    std::printf("    start to the sensor library loaded:   %6.0f ms (%s)\n", median(toLibrary),
                range(toLibrary).c_str());
    std::printf("    sensor library loaded to tray icon:   %6.0f ms (%s)   target < 500 ms\n",
                median(libraryToIcon), range(libraryToIcon).c_str());
    std::printf("    start to tray icon:                   %6.0f ms (%s)\n", median(toIcon),
                range(toIcon).c_str());

    // Hidden in the tray, then shown.
    ChildProcess window;
    if (!program.Start(window, args, env, "window.log")) {
        std::fprintf(stderr, "window-bench: the program did not start\n");
        return 1;
    }
    if (!WaitUntil([&] { return session.TrayIconOf(window.pid()).has_value(); }, 30s, 20ms)) {
        std::fprintf(stderr, "window-bench: no tray icon\n");
        return 1;
    }
    std::this_thread::sleep_for(5s);  // past the first cycles
    const Phase hidden = Measure(window.pid(), seconds);
    const long hiddenRss = StatusKb(window.pid(), "VmRSS");
    const int hiddenThreads = Threads(window.pid());

    const auto icon = session.TrayIconOf(window.pid());
    if (!icon || !session.DoubleClick(icon->rect.CentreX(), icon->rect.CentreY()) ||
        !WaitUntil([&] { return session.ShownWindowOf(window.pid(), 1049, 600).has_value(); }, 10s,
                   20ms)) {
        std::fprintf(stderr, "window-bench: the window could not be revealed\n");
        return 1;
    }
    session.MovePointer(5, XSession::kScreenHeight - 5);
    std::this_thread::sleep_for(3s);
    const Phase shown = Measure(window.pid(), seconds);
    const long shownRss = StatusKb(window.pid(), "VmRSS");
    const long peak = StatusKb(window.pid(), "VmHWM");
    const std::size_t frames = emulator.LinesStartingWith("FRAME").size();

    window.Signal(SIGTERM);
    const auto status = window.WaitForExit(10s);

    Report("hidden", hidden, 60, 3);
    Report("shown", shown, 300, 0);
    std::printf(
        "  memory: peak RSS %.1f MB   target <= 50 MB (RSS hidden %.1f MB, shown %.1f MB; "
        "%d threads)\n",
        static_cast<double>(peak) / 1024, static_cast<double>(hiddenRss) / 1024,
        static_cast<double>(shownRss) / 1024, hiddenThreads);
    std::printf(
        "  display: %zu frames received; SIGTERM ended the program %s\n", frames,
        status ? (*status == 0 ? "with status 0" : "with a failure status") : "not within 10 s");
    return 0;
}

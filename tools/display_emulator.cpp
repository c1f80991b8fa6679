// display-emulator: a serial TFT display on a pseudo-terminal, for working without the hardware
// and for the tests.
//
// It opens a pseudo-terminal, prints its path as the first line of standard output, answers
// the handshake frame (with 0x5C unless told otherwise), checks every frame it receives and
// prints each one decoded, one line per frame. Misbehaviours are chosen on the command line.
// It also decodes 65-byte HID reports given as hex (--decode-hid).
//
// Output lines (one per event, fields as key=value, raw bytes as lower-case hex):
//   /dev/pts/N                                           the pseudo-terminal, always first
//   FRAME cmd=handshake answer=5c raw=...                answer=none when it stays silent
//   FRAME cmd=show device=cpu kind=1 quantity=temperature value=45 unit=C orientation=0 raw=...
//   FRAME cmd=animation raw=...
//   FRAME cmd=off raw=...
//   BAD reason=header|trailer|checksum|command|layout|short raw=...
//   HANGUP received=N                                    after --hangup-after
//   EXIT reason=signal|idle|error
//   HID cpu_temp=45 cpu_load=12 cpu_clock=3600 cpu_fan=1250 cpu_power=65 gpu_temp=50 ...
//   BAD reason=hid-hex|hid-length|hid-header|hid-padding ...
// Temperatures are printed signed (a slot of FF FB is -5), every other value unsigned.
//
// A client that opens the terminal exclusively (TIOCEXCL) and is killed leaves the flag set: it
// belongs to the terminal, which our own descriptor keeps alive. So whenever a client closes the
// terminal and no other process has it open any more, the emulator clears the flag, and a client
// started afresh can open it again (except with --busy, which holds it on purpose).
//
// This file holds the command line, the pseudo-terminal and the process; the frames and HID
// reports are decoded in emulator_decoding.cpp.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/emulator_decoding.h"
#include "tools/emulator_options.h"

namespace {

using namespace emulator;

// ---- the pseudo-terminal ------------------------------------------------------------------

void Usage(std::FILE* to) {
    std::fputs(
        "Usage: display-emulator [options]\n"
        "       display-emulator --decode-hid [HEX ...]\n"
        "Emulates a serial TFT display on a pseudo-terminal whose path is printed first;\n"
        "then prints every received frame decoded, one line per frame.\n"
        "  --answer HEX         bytes sent in answer to a handshake (default 5c)\n"
        "  --no-answer          never answer a handshake\n"
        "  --answer-delay MS    answer only after MS milliseconds (a slow display)\n"
        "  --hangup-after N     hang up after receiving N bytes, as an unplugged display\n"
        "  --busy               keep the port open and locked, as another program would\n"
        "  --link PATH          make PATH a symbolic link to the pseudo-terminal while running\n"
        "  --idle-exit MS       exit after MS milliseconds without receiving anything\n"
        "  --frame-gap MS       report a partial frame as short after MS (default 200)\n"
        "  --decode-hid [HEX]   decode 65-byte HID reports given as hex (as arguments, else one\n"
        "                       per line of standard input) and exit\n"
        "Stops on SIGTERM or SIGINT.\n",
        to);
}

bool ParseInt(const char* text, long long min, long long max, long long& out) {
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < min || v > max)
        return false;
    out = v;
    return true;
}

// Parses the command line; returns an exit status to stop with, or nothing to run.
std::optional<int> ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        long long n = 0;
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (arg == "--answer") {
            const char* v = value();
            auto bytes = v ? ParseHex(v) : std::nullopt;
            if (!bytes || bytes->empty()) {
                std::fputs("display-emulator: --answer needs hex bytes\n", stderr);
                return 2;
            }
            o.answer = *bytes;
        } else if (arg == "--no-answer") {
            o.silent = true;
        } else if (arg == "--answer-delay" && ParseInt(value(), 0, 600000, n)) {
            o.answerDelayMs = static_cast<int>(n);
        } else if (arg == "--hangup-after" && ParseInt(value(), 0, LLONG_MAX, n)) {
            o.hangupAfter = n;
        } else if (arg == "--busy") {
            o.busy = true;
        } else if (arg == "--link") {
            const char* v = value();
            if (v == nullptr || *v == '\0') {
                std::fputs("display-emulator: --link needs a path\n", stderr);
                return 2;
            }
            o.link = v;
        } else if (arg == "--idle-exit" && ParseInt(value(), 1, 86400000, n)) {
            o.idleExitMs = static_cast<int>(n);
        } else if (arg == "--frame-gap" && ParseInt(value(), 1, 600000, n)) {
            o.frameGapMs = static_cast<int>(n);
        } else if (arg == "--decode-hid") {
            o.decodeHid = true;
            while (i + 1 < argc)
                o.hidReports.emplace_back(argv[++i]);
        } else {
            std::fprintf(stderr, "display-emulator: bad option '%s'\n", argv[i]);
            Usage(stderr);
            return 2;
        }
    }
    return std::nullopt;
}

struct PendingAnswer {
    Clock::time_point due;
};

// Tells when a client closes the terminal, from the kernel's close events on it.
class CloseWatch {
  public:
    explicit CloseWatch(const std::string& path) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_CLOSE) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~CloseWatch() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    CloseWatch(const CloseWatch&) = delete;
    CloseWatch& operator=(const CloseWatch&) = delete;

    int descriptor() const { return fd_; }

    // Takes the pending events (the kernel may have merged several into one); true when there
    // were any.
    bool Closed() {
        alignas(inotify_event) char buffer[4096];
        bool any = false;
        while (::read(fd_, buffer, sizeof buffer) > 0)
            any = true;
        return any;
    }

  private:
    int fd_ = -1;
};

// Whether the terminal is held exclusively (TIOCEXCL) at the moment.
bool ExclusiveFlagSet(int terminal) {
    int flag = 0;
    return ::ioctl(terminal, TIOCGEXCL, &flag) == 0 && flag != 0;
}

// Whether a process other than this one has the terminal device `device` open, from the
// descriptors listed under /proc (every process of this user is visible there).
bool OthersHaveOpen(dev_t device) {
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr)
        return true;  // cannot tell: leave the flag alone
    const std::string self = std::to_string(::getpid());
    bool found = false;
    while (!found) {
        const dirent* process = ::readdir(processes);
        if (process == nullptr)
            break;
        const std::string pid = process->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self)
            continue;
        const std::string folder = "/proc/" + pid + "/fd";
        DIR* descriptors = ::opendir(folder.c_str());
        if (descriptors == nullptr)
            continue;
        while (const dirent* entry = ::readdir(descriptors)) {
            struct stat st {};
            if (entry->d_name[0] != '.' &&
                ::stat((folder + "/" + entry->d_name).c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
                st.st_rdev == device) {
                found = true;
                break;
            }
        }
        ::closedir(descriptors);
    }
    ::closedir(processes);
    return found;
}

int RunEmulator(const Options& options) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::perror("display-emulator: pseudo-terminal");
        return 1;
    }
    const char* name = ::ptsname(master);
    if (name == nullptr) {
        std::perror("display-emulator: ptsname");
        return 1;
    }
    const std::string path = name;
    // Our own descriptor of the terminal side keeps the pseudo-terminal alive between the
    // program's openings (without one, the controller side reports a hang-up) and makes it raw
    // from the start, so nothing is echoed before the program configures the port.
    int terminal = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) {
        std::perror("display-emulator: open terminal side");
        return 1;
    }
    termios tio{};
    if (::tcgetattr(terminal, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B115200);
        ::cfsetospeed(&tio, B115200);
        ::tcsetattr(terminal, TCSANOW, &tio);
    }
    if (options.busy) {
        ::flock(terminal, LOCK_EX | LOCK_NB);
        ::ioctl(terminal, TIOCEXCL);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    CloseWatch closes(path);
    struct stat terminalStat {};
    ::fstat(terminal, &terminalStat);

    if (!options.link.empty()) {
        ::unlink(options.link.c_str());
        if (::symlink(path.c_str(), options.link.c_str()) != 0) {
            std::perror("display-emulator: --link");
            return 1;
        }
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    ::signal(SIGPIPE, SIG_IGN);

    PrintLine(path);

    FrameReader reader(options);
    std::deque<PendingAnswer> answers;
    long long received = 0;
    auto lastActivity = Clock::now();
    std::string exitReason = "signal";
    bool hungUp = false;
    std::array<std::uint8_t, 512> buffer;

    auto cleanUp = [&]() {
        if (!options.link.empty())
            ::unlink(options.link.c_str());
        ::close(terminal);
        ::close(master);
    };

    for (;;) {
        const auto now = Clock::now();
        Clock::time_point wake = now + std::chrono::hours(1);
        if (!answers.empty())
            wake = std::min(wake, answers.front().due);
        if (reader.HasPartial())
            wake = std::min(wake, reader.GapDeadline());
        if (options.idleExitMs > 0) {
            wake = std::min(wake, lastActivity + std::chrono::milliseconds(options.idleExitMs));
        }
        const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
        // A negative descriptor is skipped by poll.
        std::array<pollfd, 3> fds{
            {{master, POLLIN, 0}, {signalFd, POLLIN, 0}, {closes.descriptor(), POLLIN, 0}}};
        const int r = ::poll(fds.data(), fds.size(),
                             static_cast<int>(std::clamp<long long>(waitMs, 0, INT_MAX)));
        if (r < 0 && errno != EINTR) {
            exitReason = "error";
            break;
        }
        // Only a flag that is set is looked at: a client that opens the terminal while we scan
        // sets the flag after its open, so the scan then finds it and the flag stays.
        if ((fds[2].revents & POLLIN) != 0 && closes.Closed() && !options.busy &&
            ExclusiveFlagSet(terminal) && !OthersHaveOpen(terminalStat.st_rdev)) {
            ::ioctl(terminal, TIOCNXCL);
        }
        if (signalFd >= 0 && (fds[1].revents & POLLIN) != 0) {
            exitReason = "signal";
            break;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            const ssize_t n = ::read(master, buffer.data(), buffer.size());
            if (n > 0) {
                const auto at = Clock::now();
                lastActivity = at;
                std::vector<std::string> handshakes;
                for (ssize_t i = 0; i < n; ++i) {
                    reader.Feed(buffer[static_cast<std::size_t>(i)], at, handshakes);
                    ++received;
                    if (options.hangupAfter >= 0 && received >= options.hangupAfter) {
                        hungUp = true;
                        break;
                    }
                }
                if (hungUp)
                    break;
                for (const auto& a : handshakes) {
                    if (a != "none") {
                        answers.push_back({at + std::chrono::milliseconds(options.answerDelayMs)});
                    }
                }
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                exitReason = "error";
                break;
            }
        } else if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
            // Not expected while our own terminal descriptor is open; never spin on it.
            ::usleep(20000);
        }
        const auto after = Clock::now();
        while (!answers.empty() && answers.front().due <= after) {
            answers.pop_front();
            if (!options.silent) {
                [[maybe_unused]] ssize_t w =
                    ::write(master, options.answer.data(), options.answer.size());
            }
        }
        reader.Expire(after);
        if (options.idleExitMs > 0 &&
            after >= lastActivity + std::chrono::milliseconds(options.idleExitMs)) {
            exitReason = "idle";
            break;
        }
    }

    if (hungUp) {
        reader.Finish();
        PrintLine("HANGUP received=" + std::to_string(received));
        cleanUp();
        return 0;
    }
    reader.Finish();
    PrintLine("EXIT reason=" + exitReason);
    cleanUp();
    return exitReason == "error" ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (auto status = ParseOptions(argc, argv, options))
        return *status;
    if (options.decodeHid)
        return RunHidDecoder(options);
    return RunEmulator(options);
}

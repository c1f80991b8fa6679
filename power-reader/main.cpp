// tarquelonvist-power-reader: serves the processor packages' power, averaged over at least a
// second, to ordinary users, who may not read the energy counters themselves. Started by systemd
// on a connection to its socket (the socket comes as descriptor 3, LISTEN_FDS=1), or by hand on a
// socket of its own with --listen PATH. It ends after a while without connections.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/fs_roots.h"
#include "power-reader/energy_windows.h"
#include "power-reader/server.h"

namespace {

constexpr const char* kName = "tarquelonvist-power-reader";

void Usage(FILE* out) {
    std::fprintf(out,
                 "Usage: %s [--listen PATH] [--idle-exit SECONDS]\n"
                 "Answers the question \"package-power\" on a local stream socket with the\n"
                 "processor packages' power in watts, averaged over at least one second.\n"
                 "Without --listen it serves the socket systemd hands it (LISTEN_FDS).\n"
                 "  --listen PATH        make and serve a socket at PATH\n"
                 "  --idle-exit SECONDS  end after this long without a connection (30)\n",
                 kName);
}

bool ParseSeconds(std::string_view text, std::int64_t& us) {
    std::int64_t seconds = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec != std::errc() || end != text.data() + text.size() || seconds < 1 || seconds > 86400)
        return false;
    us = seconds * 1000000;
    return true;
}

// The socket systemd passed: exactly one, a listening local stream socket.
int InheritedSocket() {
    const char* pid = std::getenv("LISTEN_PID");
    const char* count = std::getenv("LISTEN_FDS");
    if (!pid || !count || std::to_string(::getpid()) != pid)
        return -1;
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    if (std::string_view(count) != "1") {
        std::fprintf(stderr, "%s: systemd passed %s sockets; the unit must listen on one\n", kName,
                     count);
        return -1;
    }
    constexpr int fd = 3;
    int type = 0, domain = 0, listening = 0;
    socklen_t size = sizeof type;
    bool ok = ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM;
    size = sizeof domain;
    ok = ok && ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) == 0 && domain == AF_UNIX;
    size = sizeof listening;
    ok = ok && ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening;
    if (!ok) {
        std::fprintf(stderr, "%s: descriptor 3 is not a listening local stream socket\n", kName);
        return -1;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

// A socket of our own at `path` that any user may ask on, as the socket unit's; a stale socket
// left there is replaced, any other file is not.
int OwnSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        std::fprintf(stderr, "%s: socket path '%s' is empty or too long\n", kName, path.c_str());
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0666) != 0 || ::listen(fd, 64) != 0) {
        std::fprintf(stderr, "%s: cannot listen on %s: %s\n", kName, path.c_str(),
                     std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    std::string listenPath;
    tqv::power::ServerOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        }
        if (arg == "--listen" && i + 1 < argc) {
            listenPath = argv[++i];
        } else if (arg == "--idle-exit" && i + 1 < argc) {
            if (!ParseSeconds(argv[++i], options.idleExitUs)) {
                std::fprintf(stderr, "%s: --idle-exit takes whole seconds from 1 to 86400\n",
                             kName);
                return 2;
            }
        } else {
            std::fprintf(stderr, "%s: unknown argument '%s'\n", kName, argv[i]);
            Usage(stderr);
            return 2;
        }
    }

    int fd = listenPath.empty() ? InheritedSocket() : OwnSocket(listenPath);
    if (fd < 0) {
        if (listenPath.empty()) {
            std::fprintf(stderr,
                         "%s: no socket from systemd (start it through its socket unit, or "
                         "give --listen PATH)\n",
                         kName);
        }
        return 2;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    // Tests give the windows a clock of their own: a file holding the time in microseconds, the
    // same one the sensor library's tests use.
    if (const char* file = std::getenv("TQV_SDK_CLOCK_FILE"); file && *file) {
        std::string clockFile = file;
        options.energyClock = [clockFile]() -> std::int64_t {
            char text[32] = {};
            int cfd = ::open(clockFile.c_str(), O_RDONLY | O_CLOEXEC);
            if (cfd < 0)
                return 0;
            ssize_t got = ::read(cfd, text, sizeof text - 1);
            ::close(cfd);
            return got > 0 ? std::strtoll(text, nullptr, 10) : 0;
        };
    }

    const std::string powercap = tqv::platform::SysfsRoot() + "/class/powercap";
    tqv::power::PackageEnergy energy(powercap);
    if (energy.ZoneCount() == 0) {
        std::fprintf(stderr, "%s: no package zone under %s; every answer is empty\n", kName,
                     powercap.c_str());
    } else if (energy.ReadableZones() < energy.ZoneCount()) {
        std::fprintf(stderr,
                     "%s: %zu of %zu package energy counters cannot be read; they answer "
                     "'-'\n",
                     kName, energy.ZoneCount() - energy.ReadableZones(), energy.ZoneCount());
    }
    return tqv::power::Serve(fd, energy, options);
}

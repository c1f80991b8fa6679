// A stand-in for logind on a private system bus, for tests of sleep and wake. It owns the name
// org.freedesktop.login1 on the bus DBUS_SYSTEM_BUS_ADDRESS names and serves, on
// /org/freedesktop/login1, the two parts of org.freedesktop.login1.Manager a sleep-aware program
// uses: the method Inhibit(ssss) -> h, which hands out the writing end of a pipe and watches the
// reading end for the lock's release, and the signal PrepareForSleep(b).
//
//   fake-logind LOG
//
// SIGUSR1 sends PrepareForSleep(true), SIGUSR2 PrepareForSleep(false); SIGTERM ends it. Each
// event is one line in LOG, "<CLOCK_MONOTONIC ns> <event>": "inhibit WHAT WHO MODE N" (lock N
// handed out), "released N" (its holder closed it), "sleep", "wake". "ready" goes to standard
// output once the name is owned.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::FILE* g_log = nullptr;

struct Lock {
    int number;
    int readEnd;
};
std::vector<Lock> g_locks;
int g_nextLock = 1;

void Log(const std::string& text) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(g_log, "%lld %s\n",
                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, text.c_str());
    std::fflush(g_log);
}

int Inhibit(sd_bus_message* call, void*, sd_bus_error* error) {
    const char* what = nullptr;
    const char* who = nullptr;
    const char* why = nullptr;
    const char* mode = nullptr;
    int r = sd_bus_message_read(call, "ssss", &what, &who, &why, &mode);
    if (r < 0)
        return r;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return sd_bus_error_set_errno(error, errno);
    const int number = g_nextLock++;
    g_locks.push_back({number, ends[0]});
    Log(std::string("inhibit ") + what + " " + who + " " + mode + " " + std::to_string(number));
    r = sd_bus_reply_method_return(call, "h", ends[1]);
    close(ends[1]);
    return r;
}

const sd_bus_vtable kManager[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ssss", "h", Inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fake-logind LOG\n");
        return 2;
    }
    g_log = std::fopen(argv[1], "ae");
    if (!g_log)
        return 1;
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);

    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0 ||
        sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1",
                                 "org.freedesktop.login1.Manager", kManager, nullptr) < 0 ||
        sd_bus_request_name(bus, "org.freedesktop.login1", 0) < 0) {
        std::fprintf(stderr, "fake-logind: no bus\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    for (;;) {
        while (sd_bus_process(bus, nullptr) > 0) {
        }
        std::vector<pollfd> fds{{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0},
                                {signalFd, POLLIN, 0}};
        for (const Lock& lock : g_locks)
            fds.push_back({lock.readEnd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR)
            return 1;
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info{};
            if (read(signalFd, &info, sizeof info) != sizeof info)
                continue;
            if (info.ssi_signo == SIGUSR1 || info.ssi_signo == SIGUSR2) {
                const int sleeping = info.ssi_signo == SIGUSR1;
                Log(sleeping ? "sleep" : "wake");
                sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                   "PrepareForSleep", "b", sleeping);
                sd_bus_flush(bus);
            } else {
                break;
            }
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            // The holder closed its end: the lock is released.
            for (auto it = g_locks.begin(); it != g_locks.end(); ++it) {
                if (it->readEnd != fds[i].fd)
                    continue;
                Log("released " + std::to_string(it->number));
                close(it->readEnd);
                g_locks.erase(it);
                break;
            }
        }
    }
    sd_bus_flush_close_unref(bus);
    return 0;
}

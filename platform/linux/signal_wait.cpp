#include "platform/signal_wait.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace tqv::platform {
namespace {

sigset_t TakenSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGUSR1);
    return set;
}

}  // namespace

void IgnoreBrokenPipes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

SignalWait::SignalWait() {
    IgnoreBrokenPipes();
    const sigset_t taken = TakenSignals();
    pthread_sigmask(SIG_BLOCK, &taken, nullptr);
    fd_ = ::signalfd(-1, &taken, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd_ < 0)
        pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
}

SignalWait::~SignalWait() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<SignalWait::Event> SignalWait::TakeSignal() {
    if (fd_ < 0)
        return std::nullopt;
    // Standard signals are handed out lowest number first, and one of each kind is pending at
    // most. Taking them one per call would let a stream of SIGUSR1 (10) keep a pending SIGTERM
    // (15) waiting for as long as the stream lasts; so every pending one is read now, and a stop
    // among them wins. Bounded: the signals of a few reads are all there can be.
    std::optional<Event> taken;
    signalfd_siginfo infos[8];
    for (int round = 0; round < 16; ++round) {
        const ssize_t n = ::read(fd_, infos, sizeof infos);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n <= 0 || n % static_cast<ssize_t>(sizeof infos[0]) != 0)
            return Event::Failed;
        for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof infos[0]); ++i) {
            if (infos[i].ssi_signo != SIGUSR1)
                return Event::StopRequested;
            taken = Event::RebuildRequested;
        }
    }
    return taken;
}

SignalWait::Event SignalWait::Wait(int descriptor,
                                   std::optional<std::chrono::milliseconds> timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = timeout ? Clock::now() + std::max(*timeout, std::chrono::milliseconds(0))
                                  : Clock::time_point::max();
    for (;;) {
        int waitMs = -1;
        if (timeout) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            waitMs = static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
        }
        // A negative descriptor is skipped by poll, so without either this waits for the bound
        // alone (or for a signal's default action).
        pollfd fds[2] = {{fd_, POLLIN, 0}, {descriptor, POLLIN, 0}};
        const int ready = ::poll(fds, 2, waitMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return Event::Failed;
        }
        if (fds[0].revents != 0) {
            if (auto taken = TakeSignal())
                return *taken;
            continue;  // taken by another reader in between
        }
        if (fds[1].revents != 0)
            return Event::Readable;
        if (ready == 0 && timeout)
            return Event::Timeout;
    }
}

}  // namespace tqv::platform

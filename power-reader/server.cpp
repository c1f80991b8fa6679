#include "power-reader/server.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "power-reader/protocol.h"

namespace tqv::power {
namespace {

struct Client {
    int fd = -1;
    uid_t uid = 0;
    std::int64_t deadlineUs = 0;
    std::string received;
};

// A user's share of answers: a bucket of kAnswersPerSecond tokens, one back every
// 1/kAnswersPerSecond of a second.
struct Share {
    uid_t uid = 0;
    double tokens = kAnswersPerSecond;
    std::int64_t refilledUs = 0;
};

class Shares {
  public:
    // Takes one answer from `uid`'s share; false when the share is used up (or no share is free).
    bool Take(uid_t uid, std::int64_t nowUs) {
        for (Share& share : shares_)
            Refill(share, nowUs);
        auto it = std::find_if(shares_.begin(), shares_.end(),
                               [uid](const Share& s) { return s.uid == uid; });
        if (it == shares_.end()) {
            if (shares_.size() == kMaxUsers) {
                // A full share is worth no more than a new one: give its place away.
                it = std::find_if(shares_.begin(), shares_.end(),
                                  [](const Share& s) { return s.tokens >= kAnswersPerSecond; });
                if (it == shares_.end())
                    return false;
                *it = Share{};
            } else {
                it = shares_.emplace(shares_.end());
            }
            it->uid = uid;
            it->refilledUs = nowUs;
        }
        if (it->tokens < 1.0)
            return false;
        it->tokens -= 1.0;
        return true;
    }

  private:
    static void Refill(Share& share, std::int64_t nowUs) {
        if (nowUs <= share.refilledUs)
            return;
        share.tokens = std::min<double>(
            kAnswersPerSecond,
            share.tokens + static_cast<double>(nowUs - share.refilledUs) * kAnswersPerSecond / 1e6);
        share.refilledUs = nowUs;
    }

    std::vector<Share> shares_;
};

// Sends the short answer without waiting: a fresh local connection always has room for it.
void SendAndClose(int fd, std::string_view text) {
    ssize_t sent;
    do {
        sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    ::close(fd);
}

int TimeoutMs(std::int64_t untilUs, std::int64_t nowUs) {
    if (untilUs <= nowUs)
        return 0;
    // Rounded up, so the loop never wakes just before the moment it waits for.
    return static_cast<int>(std::min<std::int64_t>((untilUs - nowUs + 999) / 1000, 60000));
}

}  // namespace

std::int64_t MonotonicUs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int Serve(int listenFd, PackageEnergy& energy, const ServerOptions& options) {
    auto energyNow = options.energyClock ? options.energyClock : MonotonicUs;
    std::vector<Client> clients;
    Shares shares;
    std::int64_t now = MonotonicUs();
    std::int64_t lastConnectionUs = now;
    energy.Tick(energyNow());
    std::int64_t nextTickUs = now + kWindowUs;
    std::vector<pollfd> fds;

    for (;;) {
        now = MonotonicUs();
        if (now >= nextTickUs) {
            energy.Tick(energyNow());
            nextTickUs = now + kWindowUs;
        }
        // Questions not asked in time.
        std::erase_if(clients, [now](const Client& c) {
            if (now < c.deadlineUs)
                return false;
            ::close(c.fd);
            return true;
        });
        if (clients.empty() && now - lastConnectionUs >= options.idleExitUs)
            return 0;

        std::int64_t wakeUs = nextTickUs;
        if (clients.empty())
            wakeUs = std::min(wakeUs, lastConnectionUs + options.idleExitUs);
        fds.clear();
        fds.push_back({listenFd, POLLIN, 0});
        for (const Client& c : clients) {
            fds.push_back({c.fd, POLLIN, 0});
            wakeUs = std::min(wakeUs, c.deadlineUs);
        }
        int ready = ::poll(fds.data(), fds.size(), TimeoutMs(wakeUs, now));
        if (ready < 0 && errno != EINTR)
            return 1;
        if (ready <= 0)
            continue;
        now = MonotonicUs();

        // Clients first, by their place in `fds` (clients[i] is fds[i + 1]).
        std::vector<bool> done(clients.size(), false);
        for (std::size_t i = 0; i < clients.size(); ++i) {
            short events = fds[i + 1].revents;
            if (events == 0)
                continue;
            Client& c = clients[i];
            // One byte more than the question, to tell it from a longer line.
            char buffer[kQuestion.size() + 1];
            std::size_t want = kQuestion.size() + 1 - c.received.size();
            ssize_t got = (events & POLLIN) ? ::recv(c.fd, buffer, want, MSG_DONTWAIT) : 0;
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (got <= 0) {  // hung up, failed, or closed before asking
                ::close(c.fd);
                done[i] = true;
                continue;
            }
            c.received.append(buffer, static_cast<std::size_t>(got));
            if (c.received.size() > kQuestion.size() ||
                kQuestion.substr(0, c.received.size()) != c.received) {
                ::close(c.fd);  // not the question: no answer
                done[i] = true;
                continue;
            }
            if (c.received.size() < kQuestion.size())
                continue;
            if (shares.Take(c.uid, now)) {
                // A question after the window's end ends it now (it may be asked before the
                // timer has come round); one sooner gets the last window's value.
                if (energy.Tick(energyNow()))
                    nextTickUs = now + kWindowUs;
                SendAndClose(c.fd, energy.Answer());
            } else {
                SendAndClose(c.fd, kBusy);
            }
            done[i] = true;
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            if (done[i])
                continue;
            if (kept != i)
                clients[kept] = std::move(clients[i]);
            ++kept;
        }
        clients.resize(kept);

        if (fds[0].revents & (POLLERR | POLLNVAL))
            return 1;
        if (fds[0].revents & POLLIN) {
            // At most one table's worth per round, so clients already in get their turn.
            for (std::size_t n = 0; n < kMaxClients; ++n) {
                int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0)
                    break;
                lastConnectionUs = now;
                ucred peer{};
                socklen_t size = sizeof peer;
                if (clients.size() >= kMaxClients ||
                    ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
                    ::close(fd);
                    continue;
                }
                clients.push_back({fd, peer.uid, now + kQuestionTimeoutUs, {}});
            }
        }
    }
}

}  // namespace tqv::power

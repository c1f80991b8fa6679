// The reader's one loop: it takes connections on the listening socket, answers each client's one
// question and ends the package energy windows on time, all with one poll and no thread per
// client. Every wait is bounded:
// - at most kMaxClients connections are open; one beyond them is closed at once;
// - a client has kQuestionTimeoutUs to send the question; anything but the question (or a part
//   of it) closes the connection without an answer;
// - each user (by the peer's uid) gets at most kAnswersPerSecond answers a second, with a burst
//   of as many; a question beyond that is answered "busy";
// - the counters are sampled once a window (PackageEnergy), however many questions come.
#pragma once

#include <cstdint>
#include <functional>

#include "power-reader/energy_windows.h"

namespace tqv::power {

inline constexpr std::size_t kMaxClients = 16;
inline constexpr std::int64_t kQuestionTimeoutUs = 1000000;
inline constexpr int kAnswersPerSecond = 4;
// Users with a share of answers of their own at once; a further one waits for a share to free.
inline constexpr std::size_t kMaxUsers = 64;

struct ServerOptions {
    // The loop ends after this long without a connection.
    std::int64_t idleExitUs = 30000000;
    // The clock the energy windows are measured by (microseconds, monotonic).
    std::function<std::int64_t()> energyClock;
};

// Serves `listenFd` (a listening, non-blocking local stream socket) until it has been idle for
// options.idleExitUs. Returns 0, or 1 when the socket fails.
int Serve(int listenFd, PackageEnergy& energy, const ServerOptions& options);

// The real monotonic clock in microseconds.
std::int64_t MonotonicUs();

}  // namespace tqv::power

// Sleep and wake of the machine. logind (org.freedesktop.login1 on the system bus) announces
// each sleep with PrepareForSleep(true) and each wake with PrepareForSleep(false); a program that
// must act before the machine sleeps holds a delay inhibitor lock, which logind waits for (at
// most its InhibitDelayMaxSec, 5 s by default) until it is released. The watch follows that on a
// thread of its own: it holds the lock while it runs, calls `beforeSleep` and then releases the
// lock on PrepareForSleep(true), and takes a new lock and calls `afterWake` on
// PrepareForSleep(false). The system bus is the one DBUS_SYSTEM_BUS_ADDRESS names, else the
// standard one.
//
// Without a system bus or without logind on it, a wake is noticed by the clock instead: the time
// the machine spent asleep is the growth of CLOCK_BOOTTIME over CLOCK_MONOTONIC (the first counts
// a suspend, the second does not), which the owner checks once per cycle with ClockGapWatch.
//
// Which of the two is used is said once on standard error:
//   "following sleep and wake through logind", or
//   "following sleep and wake by the clock (no logind on the system bus: REASON)".
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tqv::platform {

struct SleepHandlers {
    // On the watch's thread, before the lock is released. Must return within the few seconds
    // logind grants (the caller bounds its own work).
    std::function<void()> beforeSleep;
    // On the watch's thread, after a new lock was asked for.
    std::function<void()> afterWake;
    // Once, on the watch's thread: true when logind is followed, false when the clock must be.
    // The watch may also fall back later (the bus went away), calling it with false again.
    std::function<void(bool throughLogind)> modeChosen;
};

class SleepWatch {
  public:
    SleepWatch();
    ~SleepWatch();
    SleepWatch(const SleepWatch&) = delete;
    SleepWatch& operator=(const SleepWatch&) = delete;

    // Starts the watch's thread and returns at once. Called once.
    void Start(SleepHandlers handlers);
    // Asks the thread to end (any wait of it ends at once) and returns at once; no handler is
    // called from then on, except one already running.
    void RequestStop();
    // RequestStop, then waits for the thread (it ends within moments, or after a handler
    // already running returns). Idempotent.
    void Stop();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The time the machine has spent asleep since boot: CLOCK_BOOTTIME minus CLOCK_MONOTONIC.
std::chrono::nanoseconds TimeAsleepSinceBoot();

// Notices a wake by the growth of the time asleep between two checks.
class ClockGapWatch {
  public:
    static constexpr std::chrono::seconds kThreshold{2};

    // True when the time asleep grew by more than kThreshold since the previous check (the
    // first check only takes the starting point). `asleep` is TimeAsleepSinceBoot() in use.
    bool Check(std::chrono::nanoseconds asleep);
    bool CheckNow() { return Check(TimeAsleepSinceBoot()); }
    // Takes `asleep` as the new starting point without reporting anything.
    void Reset(std::chrono::nanoseconds asleep) {
        last_ = asleep;
        started_ = true;
    }

  private:
    std::chrono::nanoseconds last_{0};
    bool started_ = false;
};

}  // namespace tqv::platform

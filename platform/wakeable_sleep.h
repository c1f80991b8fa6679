// A sleep that another thread can cut short: the monitor worker's pause between cycles, which
// the stop sequence ends at once. The pause is taken once a second for as long as the program
// runs, so each sleep costs one system call and nothing more.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/stop_flag.h"
#include "platform/wake_event.h"

namespace tqv::platform {

class WakeableSleep {
  public:
    using Clock = std::chrono::steady_clock;

    WakeableSleep() = default;
    WakeableSleep(const WakeableSleep&) = delete;
    WakeableSleep& operator=(const WakeableSleep&) = delete;

    // Sleeps until `deadline` or until Wake() is called, during the sleep or at any time before
    // it. True when the deadline came; false when woken.
    bool SleepUntil(Clock::time_point deadline);

    // Ends the sleep under way and makes every later one return at once. Any thread; idempotent.
    void Wake();

    // Ends the sleep under way, or the next one when none is, once: the sleep returns true early
    // (as if its deadline had come) and later ones sleep as usual. Any number of nudges before
    // the sleep ends make one. Any thread.
    void Nudge();

  private:
    StopFlag woken_;
    WakeEvent nudge_;
    std::atomic<bool> nudged_{false};
    // Without the flag's descriptor (none left), a condition variable serves instead.
    std::mutex mutex_;
    std::condition_variable cv_;
};

}  // namespace tqv::platform

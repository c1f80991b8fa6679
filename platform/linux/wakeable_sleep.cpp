#include "platform/wakeable_sleep.h"

#include <poll.h>

#include <cerrno>

namespace tqv::platform {

bool WakeableSleep::SleepUntil(Clock::time_point deadline) {
    const int fd = woken_.Descriptor();
    if (fd < 0 || !nudge_.IsOpen()) {
        std::unique_lock lock(mutex_);
        const bool woken =
            cv_.wait_until(lock, deadline, [this] { return woken_.Requested() || nudged_.load(); });
        nudged_.store(false);
        return !woken || !woken_.Requested();
    }
    // Once woken, the descriptor stays readable and keeps every later poll from sleeping.
    for (;;) {
        if (woken_.Requested())
            return false;
        if (nudged_.exchange(false)) {
            nudge_.Take();
            return true;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return true;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        pollfd events[2] = {{fd, POLLIN, 0}, {nudge_.Descriptor(), POLLIN, 0}};
        const int ready = ::ppoll(events, 2, &timeout, nullptr);
        if (ready > 0 && (events[0].revents & POLLIN) != 0)
            return false;
        if (ready > 0) {
            // A nudge; one whose flag an earlier sleep already took only clears the descriptor.
            nudge_.Take();
            if (nudged_.exchange(false))
                return true;
            continue;
        }
        if (ready < 0 && errno != EINTR && errno != EAGAIN) {
            // A poll that cannot wait must not turn the pause into a busy loop.
            std::unique_lock lock(mutex_);
            const bool woken = cv_.wait_until(
                lock, deadline, [this] { return woken_.Requested() || nudged_.load(); });
            nudged_.store(false);
            return !woken || !woken_.Requested();
        }
    }
}

void WakeableSleep::Nudge() {
    nudged_.store(true);
    nudge_.Notify();
    { std::lock_guard lock(mutex_); }
    cv_.notify_all();
}

void WakeableSleep::Wake() {
    woken_.Request();
    // Taken and released so that a sleeper between its check and its wait cannot miss the call.
    { std::lock_guard lock(mutex_); }
    cv_.notify_all();
}

}  // namespace tqv::platform

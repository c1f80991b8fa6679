#include "platform/wakeable_sleep.h"

#include <poll.h>

#include <cerrno>

namespace tqv::platform {

bool WakeableSleep::SleepUntil(Clock::time_point deadline) {
    const int fd = woken_.Descriptor();
    if (fd < 0) {
        std::unique_lock lock(mutex_);
        return !cv_.wait_until(lock, deadline, [this] { return woken_.Requested(); });
    }
    // Once woken, the descriptor stays readable and keeps every later poll from sleeping.
    for (;;) {
        if (woken_.Requested())
            return false;
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return true;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        pollfd event{fd, POLLIN, 0};
        const int ready = ::ppoll(&event, 1, &timeout, nullptr);
        if (ready > 0)
            return false;
        if (ready < 0 && errno != EINTR && errno != EAGAIN) {
            // A poll that cannot wait must not turn the pause into a busy loop.
            std::unique_lock lock(mutex_);
            return !cv_.wait_until(lock, deadline, [this] { return woken_.Requested(); });
        }
    }
}

void WakeableSleep::Wake() {
    woken_.Request();
    // Taken and released so that a sleeper between its check and its wait cannot miss the call.
    { std::lock_guard lock(mutex_); }
    cv_.notify_all();
}

}  // namespace tqv::platform

#include "platform/wakeable_sleep.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tqv::platform {

WakeableSleep::WakeableSleep() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeableSleep::~WakeableSleep() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool WakeableSleep::SleepUntil(Clock::time_point deadline) {
    if (fd_ < 0) {
        std::unique_lock lock(mutex_);
        return !cv_.wait_until(lock, deadline, [this] { return woken_.load(); });
    }
    // The event is never read, so once written it keeps every later poll from sleeping.
    for (;;) {
        if (woken_.load())
            return false;
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return true;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        pollfd event{fd_, POLLIN, 0};
        const int ready = ::ppoll(&event, 1, &timeout, nullptr);
        if (ready > 0)
            return false;
        if (ready < 0 && errno != EINTR && errno != EAGAIN) {
            // A poll that cannot wait must not turn the pause into a busy loop.
            std::unique_lock lock(mutex_);
            return !cv_.wait_until(lock, deadline, [this] { return woken_.load(); });
        }
    }
}

void WakeableSleep::Wake() {
    woken_.store(true);
    if (fd_ >= 0) {
        const std::uint64_t one = 1;
        ssize_t written;
        do {
            written = ::write(fd_, &one, sizeof one);
        } while (written < 0 && errno == EINTR);
    }
    // Taken and released so that a sleeper between its check and its wait cannot miss the call.
    { std::lock_guard lock(mutex_); }
    cv_.notify_all();
}

}  // namespace tqv::platform

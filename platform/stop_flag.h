// A stop request that wakes waits on descriptors at once: one thread requests the stop, any
// number of threads see it, either by asking or by watching Descriptor() beside their own
// descriptors in poll(). Once requested it stays requested.
#pragma once

#include <atomic>

namespace tqv::platform {

class StopFlag {
  public:
    StopFlag();
    ~StopFlag();
    StopFlag(const StopFlag&) = delete;
    StopFlag& operator=(const StopFlag&) = delete;

    // Safe from any thread, any number of times.
    void Request();
    bool Requested() const { return requested_.load(); }

    // Readable once the stop is requested (-1 when no descriptor could be made: a waiter then
    // only sees the request when its own wait ends).
    int Descriptor() const { return fd_; }

  private:
    std::atomic<bool> requested_{false};
    int fd_ = -1;
};

}  // namespace tqv::platform

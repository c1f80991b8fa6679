// A stop request that wakes waits on descriptors at once: one thread requests the stop, any
// number of threads see it, either by asking or by watching Descriptor() beside their own
// descriptors in poll(). Once requested it stays requested.
#pragma once

#include <atomic>

#include "platform/wake_event.h"

namespace tqv::platform {

class StopFlag {
  public:
    // Safe from any thread, any number of times.
    void Request() {
        // The event is never taken, so its descriptor stays readable from now on.
        if (!requested_.exchange(true))
            event_.Notify();
    }
    bool Requested() const { return requested_.load(); }

    // Readable once the stop is requested (-1 when no descriptor could be made: a waiter then
    // only sees the request when its own wait ends).
    int Descriptor() const { return event_.Descriptor(); }

  private:
    std::atomic<bool> requested_{false};
    WakeEvent event_;
};

}  // namespace tqv::platform

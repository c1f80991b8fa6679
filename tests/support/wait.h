// Test helper: waiting, bounded, for a condition that another thread or process makes true.
#pragma once

#include <chrono>
#include <thread>

namespace tqv::test {

// Checks `done` every `poll` until it holds or `timeout` has passed; its last result.
template <typename Done>
bool WaitUntil(Done&& done, std::chrono::milliseconds timeout,
               std::chrono::milliseconds poll = std::chrono::milliseconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace tqv::test

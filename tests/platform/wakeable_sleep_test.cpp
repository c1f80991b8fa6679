// The worker's pause: it lasts until its deadline unless another thread wakes it, and a wake-up
// is never lost, whether it comes before or during the sleep.
#include "platform/wakeable_sleep.h"

#include <gtest/gtest.h>

#include <thread>

namespace tqv::platform {
namespace {

using namespace std::chrono_literals;
using Clock = WakeableSleep::Clock;

TEST(WakeableSleep, LastsUntilTheDeadline) {
    WakeableSleep pause;
    const auto started = Clock::now();
    EXPECT_TRUE(pause.SleepUntil(started + 150ms));
    EXPECT_GE(Clock::now() - started, 150ms);
    // A deadline already past returns at once.
    EXPECT_TRUE(pause.SleepUntil(Clock::now() - 1s));
}

TEST(WakeableSleep, WakeEndsTheSleepUnderWayAndEveryLaterOne) {
    WakeableSleep pause;
    const auto started = Clock::now();
    std::thread waker([&] {
        std::this_thread::sleep_for(100ms);
        pause.Wake();
    });
    EXPECT_FALSE(pause.SleepUntil(started + 30s));
    waker.join();
    EXPECT_LT(Clock::now() - started, 10s);
    const auto later = Clock::now();
    EXPECT_FALSE(pause.SleepUntil(later + 30s));
    EXPECT_LT(Clock::now() - later, 10s);
}

TEST(WakeableSleep, WakeBeforeTheSleepIsNotLost) {
    WakeableSleep pause;
    pause.Wake();
    pause.Wake();  // idempotent
    const auto started = Clock::now();
    EXPECT_FALSE(pause.SleepUntil(started + 30s));
    EXPECT_LT(Clock::now() - started, 10s);
}

}  // namespace
}  // namespace tqv::platform

// The worker's pause: it lasts until its deadline unless another thread wakes it, and a wake-up
// is never lost, whether it comes before or during the sleep.
#include "platform/wakeable_sleep.h"

#include "platform/sleep_watch.h"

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

TEST(WakeableSleep, NudgeEndsOneSleepEarlyAndLaterOnesLastAgain) {
    WakeableSleep pause;
    // During the sleep.
    auto started = Clock::now();
    std::thread nudger([&] {
        std::this_thread::sleep_for(100ms);
        pause.Nudge();
    });
    EXPECT_TRUE(pause.SleepUntil(started + 30s));
    nudger.join();
    EXPECT_LT(Clock::now() - started, 10s);
    // Before the sleep, several at once: one early end.
    pause.Nudge();
    pause.Nudge();
    started = Clock::now();
    EXPECT_TRUE(pause.SleepUntil(started + 30s));
    EXPECT_LT(Clock::now() - started, 10s);
    started = Clock::now();
    EXPECT_TRUE(pause.SleepUntil(started + 150ms));
    EXPECT_GE(Clock::now() - started, 150ms);
    // A wake still wins over everything.
    pause.Nudge();
    pause.Wake();
    EXPECT_FALSE(pause.SleepUntil(Clock::now() + 30s));
}

// The clock's view of a wake: the time asleep grows by more than two seconds between checks.
TEST(ClockGapWatch, AWakeIsAGrowthOfTheTimeAsleepBeyondTwoSeconds) {
    ClockGapWatch watch;
    EXPECT_FALSE(watch.Check(5s));      // the starting point
    EXPECT_FALSE(watch.Check(5s));      // nothing slept
    EXPECT_FALSE(watch.Check(6500ms));  // 1.5 s: too short to count
    EXPECT_FALSE(watch.Check(8500ms));  // exactly 2 s: not more
    EXPECT_TRUE(watch.Check(20s));      // 11.5 s asleep
    EXPECT_FALSE(watch.Check(20s));     // told once
    watch.Reset(100s);
    EXPECT_FALSE(watch.Check(101s));
    EXPECT_TRUE(watch.Check(104s));
    // The real clocks: no sleep happens within the test.
    ClockGapWatch real;
    EXPECT_FALSE(real.CheckNow());
    EXPECT_FALSE(real.CheckNow());
    EXPECT_GE(TimeAsleepSinceBoot().count(), 0);
}

}  // namespace
}  // namespace tqv::platform

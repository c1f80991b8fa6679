// The headless main loop's wait: the taken signals through their descriptor, a readable
// descriptor, and the bound. Signals are raised at the test's own thread, which SignalWait has
// blocked them for, so none of them can end the test process.
#include "platform/signal_wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace tqv::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Event = SignalWait::Event;

class Pipe {
  public:
    Pipe() {
        if (::pipe(fds_) != 0)
            fds_[0] = fds_[1] = -1;
    }
    ~Pipe() {
        for (int fd : fds_) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    int reader() const { return fds_[0]; }
    void Put() { ASSERT_EQ(::write(fds_[1], "x", 1), 1); }

  private:
    int fds_[2];
};

TEST(SignalWait, StopSignalsAndTheRebuildSignalAreTold) {
    struct Case {
        int signal;
        Event expected;
    } cases[] = {
        {SIGTERM, Event::StopRequested},
        {SIGINT, Event::StopRequested},
        {SIGHUP, Event::StopRequested},
        {SIGUSR1, Event::RebuildRequested},
    };
    SignalWait signals;
    ASSERT_TRUE(signals.IsOpen());
    for (const Case& c : cases) {
        ASSERT_EQ(::raise(c.signal), 0);
        EXPECT_EQ(signals.Wait(-1, 1s), c.expected) << strsignal(c.signal);
    }
}

TEST(SignalWait, BoundedWaitWithNothingToTellEndsAtItsBound) {
    SignalWait signals;
    Pipe pipe;
    const auto before = Clock::now();
    EXPECT_EQ(signals.Wait(pipe.reader(), 80ms), Event::Timeout);
    EXPECT_GE(Clock::now() - before, 80ms);
    EXPECT_LT(Clock::now() - before, 1s);
    EXPECT_EQ(signals.Wait(-1, 0ms), Event::Timeout);
}

TEST(SignalWait, ReadableDescriptorIsToldAndLeftUnread) {
    SignalWait signals;
    Pipe pipe;
    pipe.Put();
    EXPECT_EQ(signals.Wait(pipe.reader(), 1s), Event::Readable);
    EXPECT_EQ(signals.Wait(pipe.reader(), 1s), Event::Readable);
}

TEST(SignalWait, PendingSignalComesBeforeAReadableDescriptor) {
    SignalWait signals;
    Pipe pipe;
    pipe.Put();
    ASSERT_EQ(::raise(SIGUSR1), 0);
    EXPECT_EQ(signals.Wait(pipe.reader(), 1s), Event::RebuildRequested);
    EXPECT_EQ(signals.Wait(pipe.reader(), 1s), Event::Readable);
}

// Standard signals come out lowest number first, so a pending SIGUSR1 (10) would be told before
// a pending SIGTERM (15) every time; under a stream of SIGUSR1 the stop would wait for as long
// as the stream lasts. A stop among the pending signals wins, and pending rebuild requests are
// one.
TEST(SignalWait, PendingStopWinsOverAPendingRebuild) {
    SignalWait signals;
    for (int stop : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(stop));
        ASSERT_EQ(::raise(SIGUSR1), 0);
        ASSERT_EQ(::raise(stop), 0);
        EXPECT_EQ(signals.Wait(-1, 1s), Event::StopRequested);
        while (signals.TakeSignal()) {
        }
        ASSERT_EQ(::raise(SIGUSR1), 0);
        ASSERT_EQ(::raise(stop), 0);
        EXPECT_EQ(signals.TakeSignal(), Event::StopRequested);
        while (signals.TakeSignal()) {
        }
    }
    ASSERT_EQ(::raise(SIGUSR1), 0);
    ASSERT_EQ(::raise(SIGUSR1), 0);
    EXPECT_EQ(signals.TakeSignal(), Event::RebuildRequested);
    EXPECT_FALSE(signals.TakeSignal().has_value());
}

TEST(SignalWait, EventLoopWatchesTheDescriptorAndTakesTheSignal) {
    SignalWait signals;
    ASSERT_GE(signals.Descriptor(), 0);
    EXPECT_FALSE(signals.TakeSignal().has_value());
    ASSERT_EQ(::raise(SIGTERM), 0);
    pollfd p{signals.Descriptor(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 1000), 1);
    EXPECT_EQ(signals.TakeSignal(), Event::StopRequested);
    EXPECT_FALSE(signals.TakeSignal().has_value());
}

TEST(SignalWait, UnboundedWaitEndsWithASignalFromAnotherProcess) {
    SignalWait signals;
    // Aimed at this thread, which has the signal blocked: a runtime's own thread (a sanitizer's)
    // must not take it with its default action.
    const pid_t parent = ::getpid();
    const pid_t thread = ::gettid();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::usleep(100'000);
        ::tgkill(parent, thread, SIGTERM);
        ::_exit(0);
    }
    EXPECT_EQ(signals.Wait(), Event::StopRequested);
    ::waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace tqv::platform

#include "platform/sleep_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

#include "platform/diagnostics.h"
#include "platform/stop_flag.h"

namespace tqv::platform {

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
// How long a call to logind may take before it counts as unanswered.
constexpr std::uint64_t kCallTimeoutUs = 3000000;

std::int64_t ClockNs(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

std::chrono::nanoseconds TimeAsleepSinceBoot() {
    // The monotonic clock first: the boot clock read after it is never behind it.
    const std::int64_t monotonic = ClockNs(CLOCK_MONOTONIC);
    return std::chrono::nanoseconds(ClockNs(CLOCK_BOOTTIME) - monotonic);
}

bool ClockGapWatch::Check(std::chrono::nanoseconds asleep) {
    if (!started_) {
        Reset(asleep);
        return false;
    }
    const bool woke = asleep - last_ > kThreshold;
    last_ = asleep;
    return woke;
}

struct SleepWatch::State {
    SleepHandlers handlers;
    StopFlag stop;
    std::thread thread;
    sd_bus* bus = nullptr;
    int lock = -1;         // the delay inhibitor lock, -1 while none is held
    bool decided = false;  // the mode was said
    bool failed = false;   // logind cannot be followed: the thread ends

    void Run();
    void AskForLock();
    void ReleaseLock() {
        if (lock >= 0)
            ::close(lock);
        lock = -1;
    }
    void Decide(bool throughLogind, const std::string& reason) {
        if (!decided) {
            decided = true;
            Diagnostic(throughLogind ? std::string("following sleep and wake through logind")
                                     : "following sleep and wake by the clock (no logind on the "
                                       "system bus: " +
                                           reason + ")");
        }
        if (handlers.modeChosen)
            handlers.modeChosen(throughLogind);
        if (!throughLogind)
            failed = true;
    }

    static int OnLockReply(sd_bus_message* reply, void* user, sd_bus_error*) {
        auto* self = static_cast<State*>(user);
        if (sd_bus_message_is_method_error(reply, nullptr)) {
            const sd_bus_error* error = sd_bus_message_get_error(reply);
            // Before logind has ever answered, its absence sends the program to the clock;
            // afterwards a refused lock only means the next sleep is not waited for.
            if (!self->decided) {
                self->Decide(false, error && error->message ? error->message
                                    : error && error->name  ? error->name
                                                            : "no answer");
            }
            return 0;
        }
        int fd = -1;
        if (sd_bus_message_read(reply, "h", &fd) < 0 || fd < 0) {
            if (!self->decided)
                self->Decide(false, "Inhibit gave no lock");
            return 0;
        }
        self->ReleaseLock();
        self->lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (!self->decided)
            self->Decide(true, {});
        return 0;
    }

    static int OnPrepareForSleep(sd_bus_message* message, void* user, sd_bus_error*) {
        auto* self = static_cast<State*>(user);
        int sleeping = 0;
        if (sd_bus_message_read(message, "b", &sleeping) < 0 || self->stop.Requested())
            return 0;
        if (sleeping) {
            if (self->handlers.beforeSleep)
                self->handlers.beforeSleep();
            self->ReleaseLock();
        } else {
            self->AskForLock();
            if (self->handlers.afterWake)
                self->handlers.afterWake();
        }
        return 0;
    }
};

void SleepWatch::State::AskForLock() {
    sd_bus_call_method_async(bus, nullptr, kLogind, kLogindPath, kManager, "Inhibit", OnLockReply,
                             this, "ssss", "sleep", "TARQUELONVIST",
                             "Turn the display off before the machine sleeps", "delay");
}

void SleepWatch::State::Run() {
    int r = sd_bus_open_system(&bus);
    if (r < 0) {
        bus = nullptr;
        Decide(false, ErrorText(-r));
        return;
    }
    sd_bus_set_method_call_timeout(bus, kCallTimeoutUs);
    r = sd_bus_match_signal_async(bus, nullptr, kLogind, kLogindPath, kManager, "PrepareForSleep",
                                  OnPrepareForSleep, nullptr, this);
    if (r >= 0)
        AskForLock();
    else
        Decide(false, ErrorText(-r));

    while (!failed && !stop.Requested()) {
        r = sd_bus_process(bus, nullptr);
        if (r < 0) {
            // The bus went away (a restart of the bus daemon): the clock takes over.
            ReleaseLock();
            Decide(false, ErrorText(-r));
            break;
        }
        if (r > 0)
            continue;
        const int events = sd_bus_get_events(bus);
        std::uint64_t until = UINT64_MAX;
        sd_bus_get_timeout(bus, &until);
        int waitMs = -1;
        if (until != UINT64_MAX) {
            const auto nowUs = static_cast<std::uint64_t>(ClockNs(CLOCK_MONOTONIC) / 1000);
            waitMs = until <= nowUs ? 0
                                    : static_cast<int>(std::min<std::uint64_t>(
                                          (until - nowUs + 999) / 1000, INT_MAX));
        }
        pollfd fds[2] = {{sd_bus_get_fd(bus), static_cast<short>(events < 0 ? POLLIN : events), 0},
                         {stop.Descriptor(), POLLIN, 0}};
        // Without the stop's descriptor the wait is cut to a second, so the stop is still seen.
        if (fds[1].fd < 0 && (waitMs < 0 || waitMs > 1000))
            waitMs = 1000;
        if (::poll(fds, 2, waitMs) < 0 && errno != EINTR) {
            ReleaseLock();
            Decide(false, ErrorText(errno));
            break;
        }
    }
    ReleaseLock();
    sd_bus_close(bus);
    sd_bus_unref(bus);
    bus = nullptr;
}

SleepWatch::SleepWatch() : state_(std::make_unique<State>()) {}

SleepWatch::~SleepWatch() {
    Stop();
}

void SleepWatch::Start(SleepHandlers handlers) {
    if (state_->thread.joinable())
        return;
    state_->handlers = std::move(handlers);
    state_->thread = std::thread([state = state_.get()] { state->Run(); });
}

void SleepWatch::RequestStop() {
    state_->stop.Request();
}

void SleepWatch::Stop() {
    RequestStop();
    if (state_->thread.joinable())
        state_->thread.join();
}

}  // namespace tqv::platform

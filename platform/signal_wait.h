// The main loop's wait of a program that is told what to do by signals: the headless monitor
// waits here for its whole life, and the window program watches the same signals beside its
// own event loop.
//
// Taken signals: SIGTERM, SIGINT and SIGHUP ask the program to stop; SIGUSR1 asks it to rebuild
// the serial display link. They arrive through a descriptor instead of a handler, so they
// interrupt no thread and every wait on them is an ordinary bounded or unbounded wait. A stop
// request always wins: however fast rebuild requests come, a pending stop is told at once.
//
// SIGPIPE is ignored for the whole process (IgnoreBrokenPipes): a write to a pipe whose reader
// has gone (a closed terminal, a restarted journal) fails instead of ending the program.
#pragma once

#include <chrono>
#include <optional>

namespace tqv::platform {

// Makes a write to a pipe or socket without a reader fail with EPIPE instead of ending the
// process with SIGPIPE. For the whole process; the programs call it first thing, and SignalWait
// does it too.
void IgnoreBrokenPipes();

class SignalWait {
  public:
    enum class Event {
        StopRequested,     // SIGTERM, SIGINT or SIGHUP
        RebuildRequested,  // SIGUSR1
        Readable,          // the descriptor given to Wait can be read
        Timeout,           // the bound of Wait passed first
        Failed,            // the wait itself failed; the caller should stop
    };

    // Blocks the taken signals for the calling thread and opens the descriptor that receives
    // them. Create it before any other thread starts, so that every thread inherits the mask and
    // no thread is interrupted by them. When the descriptor cannot be opened the signals are
    // unblocked again and keep their default action: they end the process. Also ignores SIGPIPE
    // (IgnoreBrokenPipes).
    SignalWait();
    // Closes the descriptor. The signals stay blocked: one that comes during the orderly exit
    // after a stop must not end the process with a signal status.
    ~SignalWait();
    SignalWait(const SignalWait&) = delete;
    SignalWait& operator=(const SignalWait&) = delete;

    // Whether the signals arrive through the descriptor.
    bool IsOpen() const { return fd_ >= 0; }

    // A descriptor that becomes readable when a taken signal is pending (-1 when not open), for
    // an event loop that watches descriptors itself; it then calls TakeSignal.
    int Descriptor() const { return fd_; }

    // Takes every pending signal at once, without waiting: StopRequested when any of them asks
    // to stop, else RebuildRequested (any number of pending SIGUSR1 are one request); nothing
    // when none is pending. A signal that cannot be read counts as Failed.
    std::optional<Event> TakeSignal();

    // Waits until a taken signal arrives or `descriptor` (ignored when negative) becomes
    // readable, at most `timeout` when one is given. Pending signals are taken as TakeSignal
    // takes them and reported before a readable descriptor; the descriptor is only reported,
    // never read.
    Event Wait(int descriptor = -1,
               std::optional<std::chrono::milliseconds> timeout = std::nullopt);

  private:
    int fd_ = -1;
};

}  // namespace tqv::platform

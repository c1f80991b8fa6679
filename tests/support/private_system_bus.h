// Test helper: a private D-Bus system bus (dbus-daemon with a minimal system-like configuration
// on a socket in a folder of its own), optionally carrying the stand-in logind
// (tests/support/fake_logind.cpp). A program is pointed at it with DBUS_SYSTEM_BUS_ADDRESS. Every
// wait is bounded; the destructor ends both children.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace tqv::test {

// A line of the stand-in logind's log: its CLOCK_MONOTONIC time and its event text.
struct LogindEvent {
    std::chrono::steady_clock::time_point at;
    std::string text;
};

class PrivateSystemBus {
  public:
    PrivateSystemBus() = default;
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    // Starts the bus daemon; false with `why` set when it cannot (no dbus-daemon).
    bool Start(std::string& why);
    // Starts the stand-in logind (the program `fakeLogind`) on the bus and waits until it owns
    // its name.
    bool StartLogind(const std::string& fakeLogind, std::string& why);

    // "unix:path=..." for DBUS_SYSTEM_BUS_ADDRESS.
    std::string address() const { return "unix:path=" + (folder_ / "bus"); }

    // PrepareForSleep(true) / (false) from the stand-in.
    void SendSleep();
    void SendWake();
    // The stand-in's events so far, in order.
    std::vector<LogindEvent> Events() const;
    // Waits until an event with this exact text has arrived; it, or nothing at the timeout.
    std::vector<LogindEvent> WaitForEvent(const std::string& text,
                                          std::chrono::milliseconds timeout) const;

  private:
    TempDir folder_{"tqv-bus"};
    ChildProcess daemon_;
    ChildProcess logind_;
};

}  // namespace tqv::test

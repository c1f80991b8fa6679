// The serial display link: the listed ports, their open handles and the results of the last
// write and handshake.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "platform/stop_flag.h"

namespace tqv {

// The link's state, and the one lock that covers it. Two threads use the link: the one that
// rebuilds it and the monitor worker that sends through it. Whoever reads or writes any field
// below (other than `stop`) holds the lock that Lock() returns for the whole operation (a
// rebuild, one frame), so a frame never goes to a closed or reused port. The operations of
// device/serial_link.h and device/serial_frame.h that say "the caller holds the link's lock"
// expect it held; Close(), RebuildSerialLink and the rotation's frames take it themselves.
class DeviceLink {
  public:
    static constexpr std::size_t kSlots = 255;

    DeviceLink() = default;
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // Holds the link's lock until the returned guard goes.
    [[nodiscard]] std::unique_lock<std::mutex> Lock() { return std::unique_lock(mutex_); }
    // The lock when it is free at once; an unlocked guard otherwise.
    [[nodiscard]] std::unique_lock<std::mutex> TryLock() {
        return std::unique_lock(mutex_, std::try_to_lock);
    }

    // Closes every handle and forgets the listed ports, under the link's lock.
    void Close();

    // Names of the ports found by the last listing, in listing order.
    std::vector<std::string> ports;
    // Slot i belongs to entry i of `ports`; an empty slot means no open, confirmed port.
    std::array<std::unique_ptr<platform::SerialPort>, kSlots> handles;
    // The port a non-broadcast frame (the handshake) is written to and read from.
    platform::SerialPort* current = nullptr;
    // Whether the most recent frame write succeeded.
    bool lastWriteOk = false;
    // Whether the most recent handshake answer began with 0x5C.
    bool confirmed = false;

    // The program's stop: wakes a frame write that waits for a device that does not take its
    // bytes, and ends a rebuild before its next port. Requested without the lock (the stop
    // must not wait for the write it wakes); once requested it stays so.
    platform::StopFlag stop;

    // What the program's standard error was last told about the link, so that a line is printed
    // only when the state changes (see device/link_report.h).
    struct Report {
        std::vector<std::string> displays;  // ports reported as holding a display
        std::string noDisplay;              // the last "no display" line, while there is none
        std::map<std::string, std::string> unusable;  // named port -> reason reported
    } report;

  private:
    std::mutex mutex_;
};

}  // namespace tqv

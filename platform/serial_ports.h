// The serial ports of this machine: listing the present ones from sysfs, and opening one as the
// display link uses it.
//
// Which ttys are listed: every entry of <sysfs>/class/tty that has hardware behind it (a
// "device" link; the virtual consoles, ptys and the like have none), except the placeholder
// nodes that the serial core creates for UARTs it did not find (their "type" reads 0, as the
// ttyS1 to ttyS31 of a machine with one or no UART do). That covers USB CDC ports (ttyACM*),
// USB serial adapters (ttyUSB*) and platform UARTs (ttyS*, ttyAMA*, ...). Each entry tells
// whether it sits on a USB device and whether the kernel's console is on it, so that the display
// link probes only what may be a display.
//
// The human-readable name of a port holds its kernel name in parentheses:
//   - a port on a USB device: "<USB product string> (ttyACM0)", or "USB Serial Device (ttyACM0)"
//     when the device reports no product string;
//   - any other port: "Communications Port (ttyS0)".
// Parentheses inside a product string are written as square brackets and control characters as
// spaces, so a device's own text can never hide the port name from the name rule of the link.
//
// Ports are listed in natural order of their kernel names (ttyACM2 before ttyACM10), so the
// order does not depend on the order in which sysfs happens to return its entries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "platform/stop_flag.h"

namespace tqv::platform {

// The beginning of every kernel serial port name; the listing's name rule keeps only names that
// begin with it.
inline constexpr char kSerialPortPrefix[] = "tty";

struct SerialPortInfo {
    std::string name;          // kernel name, "ttyACM0"
    std::string friendlyName;  // "Display (ttyACM0)"
    bool usb = false;          // a USB device is behind the port
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string usbSerial;   // the USB device's serial number string, when it has one
    std::string devicePath;  // the USB device's folder below the sysfs root ("/devices/...")
    bool console = false;    // the kernel's active console writes to this port
};

// Appends the present serial ports to `out`, in natural order of their names. A machine without
// a tty class folder simply has no ports. False when the folder exists but cannot be read to its
// end (what was found before stays in `out`). The sysfs root is platform::SysfsRoot().
bool ListSerialPorts(std::vector<SerialPortInfo>& out);

// The device file a listed name opens: a name with a '/' (a path the user gave) is used as it
// is; a kernel name is looked up in the device folder, "/dev" or $TQV_DEVFS_ROOT.
std::string SerialPortPath(const std::string& name);

// The device folder: "/dev", or $TQV_DEVFS_ROOT when set and not empty.
std::string DevfsRoot();

// Whether this process may open the device file at `path` (links followed) for reading and
// writing. A port that has just appeared may not be yet: a device manager sets its permissions
// a moment later.
bool SerialPortAccessible(const std::string& path);

// Per-byte and fixed parts of the bound on one write, in milliseconds.
inline constexpr int kWriteMsPerByte = 100;
inline constexpr int kWriteConstantMs = 500;
// How long the last frame of a stop is given to leave the line before the port is closed.
inline constexpr int kLastFrameDrainMs = 100;

// The kernel names of the ttys the kernel's console is active on, from
// <sysfs>/class/tty/console/active; "tty0" (the current virtual console) also brings the virtual
// console it stands for. Empty when the file cannot be read.
std::vector<std::string> ActiveConsoleNames();

// Whether the device file at `path` (links followed) is the kernel's console: /dev/console, or
// the device of one of ActiveConsoleNames() by its device number. A port there must never be
// opened: the console would be set to raw 115200 and get frames among the kernel's messages.
bool IsActiveConsole(const std::string& path);

// Opens the character device at `path` for reading and writing, exclusively (an advisory lock
// that no second opener gets, and TIOCEXCL), and configures it: raw, 115200 baud, 8 data bits,
// no parity, one stop bit, no software flow control; reads return at once with what has
// arrived; writes are bounded by kWriteMsPerByte per byte plus kWriteConstantMs, and a write
// waiting for a device that does not take its bytes ends at once, failed, when `stop` is
// requested. Pending input and output are discarded. The line settings the port had are put back
// when the port is closed, so a port that turns out not to be the display is left as it was found.
//
// Null when the path cannot be opened, is not a character device, is the kernel's console, or is
// held by another opener; `whyNot` (when given) then says which, in words. The configuration's
// own results are not examined: a device that opens but is not a terminal still gets its
// handshake, and does not answer it.
std::unique_ptr<SerialPort> OpenSerialPort(const std::string& path, const StopFlag* stop = nullptr,
                                           std::string* whyNot = nullptr);

}  // namespace tqv::platform

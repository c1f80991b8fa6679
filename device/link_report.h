// The lines on standard error about the serial display link (platform/diagnostics.h): one when
// its state changes, none while it stays the same.
//   "--port PATH is not usable: REASON"           a named port cannot be opened (once per reason)
//   "serial display found on PATH"                a port answered that had not before
//   "serial display on PATH lost[: WHY]"          a display stopped taking frames, or a rebuild
//                                                 no longer finds it
//   "no serial display answered the handshake (ports tried: ...)", or
//   "no serial display: no USB serial port to probe" (or "...: the serial ports cannot be listed")
//                                                 a rebuild kept no port (again only when the
//                                                 ports tried differ from the last such line)
// Ports are named by the path that was opened. Everything here runs under the link's lock.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "device/device_link.h"

namespace tqv {

struct RebuildOutcome {
    std::vector<std::string> kept;   // ports that answered the handshake
    std::vector<std::string> tried;  // ports probed without an answer, or found but not
                                     // openable ("PATH (REASON)")
    std::map<std::string, std::string> unusable;  // named ports that cannot be opened -> why
    bool listed = true;                           // false: the system's listing of the ports failed
};

// Reports what changed since the last rebuild's report.
void ReportRebuild(DeviceLink::Report& report, const RebuildOutcome& outcome);

// Reports that the display on `port` was given up after a failed frame write.
void ReportLost(DeviceLink::Report& report, const std::string& port);

}  // namespace tqv

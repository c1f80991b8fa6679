#include "device/link_report.h"

#include <algorithm>

#include "platform/diagnostics.h"

namespace tqv {
namespace {

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

void ReportRebuild(DeviceLink::Report& report, const RebuildOutcome& outcome) {
    for (const auto& [port, reason] : outcome.unusable) {
        const auto told = report.unusable.find(port);
        if (told == report.unusable.end() || told->second != reason)
            platform::Diagnostic("--port " + port + " is not usable: " + reason);
    }
    report.unusable = outcome.unusable;

    for (const std::string& port : report.displays) {
        if (!Contains(outcome.kept, port))
            platform::Diagnostic("serial display on " + port + " lost");
    }
    for (const std::string& port : outcome.kept) {
        if (!Contains(report.displays, port))
            platform::Diagnostic("serial display found on " + port);
    }
    report.displays = outcome.kept;

    if (!outcome.kept.empty()) {
        report.noDisplay.clear();
    } else {
        std::string line;
        if (!outcome.listed) {
            line = "no serial display: the serial ports cannot be listed";
        } else if (outcome.tried.empty()) {
            line = "no serial display: no USB serial port to probe";
        } else {
            line = "no serial display answered the handshake (ports tried: ";
            for (std::size_t i = 0; i < outcome.tried.size(); ++i) {
                if (i > 0)
                    line += ", ";
                line += outcome.tried[i];
            }
            line += ")";
        }
        if (line != report.noDisplay)
            platform::Diagnostic(line);
        report.noDisplay = line;
    }
}

void ReportLost(DeviceLink::Report& report, const std::string& port) {
    const auto at = std::find(report.displays.begin(), report.displays.end(), port);
    if (at == report.displays.end())
        return;
    report.displays.erase(at);
    platform::Diagnostic("serial display on " + port +
                         " lost: a frame could not be written; the port is probed again at the "
                         "next rebuild (a display plugged in, or SIGUSR1)");
    // A rebuild that then finds nothing says so again.
    report.noDisplay.clear();
}

}  // namespace tqv

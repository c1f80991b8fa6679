#include "device/serial_link.h"

#include <mutex>
#include <vector>

#include "device/link_report.h"
#include "device/serial_frame.h"
#include "platform/serial_ports.h"

namespace tqv {

std::optional<std::string> PortNameFromFriendlyName(std::string_view friendlyName) {
    std::string_view name = friendlyName;
    const auto open = friendlyName.find('(');
    if (open != std::string_view::npos)
        name = friendlyName.substr(open + 1);
    while (!name.empty() && name.back() == ')')
        name.remove_suffix(1);
    if (!name.starts_with(platform::kSerialPortPrefix))
        return std::nullopt;
    return std::string(name);
}

namespace {

// EnumeratePorts, also counting the discovered ports (the named ones follow them).
bool ListPorts(DeviceLink& link, std::span<const std::string> extraPorts, std::size_t& discovered) {
    discovered = 0;
    std::vector<platform::SerialPortInfo> found;
    if (!platform::ListSerialPorts(found))
        return false;
    for (const auto& info : found) {
        if (link.ports.size() >= DeviceLink::kSlots)
            return true;
        // The displays are USB devices: a port on a UART or any other bus is never probed, and
        // the port of the kernel's console never, whatever bus it is on.
        if (!info.usb || info.console)
            continue;
        if (auto name = PortNameFromFriendlyName(info.friendlyName)) {
            link.ports.push_back(std::move(*name));
            ++discovered;
        }
    }
    for (const auto& path : extraPorts) {
        if (link.ports.size() >= DeviceLink::kSlots)
            return true;
        link.ports.push_back(path);
    }
    return true;
}

}  // namespace

bool EnumeratePorts(DeviceLink& link, std::span<const std::string> extraPorts) {
    std::size_t discovered = 0;
    return ListPorts(link, extraPorts, discovered);
}

void DeviceLink::Close() {
    const auto lock = Lock();
    ClosePorts(*this);
}

void ClosePorts(DeviceLink& link) {
    link.current = nullptr;
    for (auto& handle : link.handles)
        handle.reset();
    link.ports.clear();
}

bool OpenPorts(DeviceLink& link, std::span<const std::string> extraPorts) {
    // Everything of the previous rebuild is closed before anything is listed or opened again, so
    // a port kept last time can be opened again now.
    ClosePorts(link);
    std::size_t discovered = 0;
    RebuildOutcome outcome;
    if (!ListPorts(link, extraPorts, discovered)) {
        outcome.listed = false;
        ReportRebuild(link.report, outcome);
        return false;
    }

    bool kept = false;
    for (std::size_t i = 0; i < link.ports.size() && i < DeviceLink::kSlots; ++i) {
        // A stop ends the rebuild: the program is going away.
        if (link.stop.Requested())
            return kept;
        const std::string path = platform::SerialPortPath(link.ports[i]);
        std::string whyNot;
        auto port = platform::OpenSerialPort(path, &link.stop, &whyNot);
        if (!port) {
            if (i >= discovered) {
                outcome.unusable[path] = whyNot;
            } else {
                outcome.tried.push_back(path + " (" + whyNot + ")");
            }
            continue;
        }
        link.handles[i] = std::move(port);
        platform::SerialPort* const previous = link.current;
        link.current = link.handles[i].get();
        SendFrame(Code(FrameCommand::Handshake), 0, link, 0, false, 0, false);
        if (link.lastWriteOk && link.confirmed) {
            kept = true;
            outcome.kept.push_back(path);
        } else {
            link.handles[i].reset();
            link.current = previous;
            outcome.tried.push_back(path);
        }
    }
    if (!link.stop.Requested())
        ReportRebuild(link.report, outcome);
    return kept;
}

bool RebuildSerialLink(DeviceLink& link, std::atomic<bool>& serialPresent,
                       std::span<const std::string> extraPorts) {
    const auto lock = link.Lock();
    serialPresent.store(false);
    const bool kept = OpenPorts(link, extraPorts);
    serialPresent.store(kept);
    return kept;
}

}  // namespace tqv

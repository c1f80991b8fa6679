#include "device/hid_display.h"

#include <hidapi.h>

#include "platform/diagnostics.h"

namespace tqv {
namespace {

void Put8(HidReport& report, std::size_t at, std::int32_t value) {
    report.bytes[at] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFF);
}

void Put16(HidReport& report, std::size_t at, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    report.bytes[at] = static_cast<std::uint8_t>((bits >> 8) & 0xFF);
    report.bytes[at + 1] = static_cast<std::uint8_t>(bits & 0xFF);
}

}  // namespace

HidReport BuildHidReport(const SensorReadings& r) {
    HidReport report;
    report.bytes[0] = 0x00;
    report.bytes[1] = HidReport::kMarker;
    Put8(report, 2, TruncateReading(r.cpuTempC));
    Put8(report, 3, TruncateReading(r.cpuLoadPct));
    Put16(report, 4, TruncateReading(r.cpuClockMhz));
    Put16(report, 6, TruncateReading(r.cpuFanRpm));
    Put16(report, 8, TruncateReading(r.cpuPowerW));
    Put8(report, 10, TruncateReading(r.gpuTempC));
    Put8(report, 11, TruncateReading(r.gpuLoadPct));
    Put16(report, 12, TruncateReading(r.gpuClockMhz));
    Put16(report, 14, TruncateReading(r.gpuFanRpm));
    Put16(report, 16, TruncateReading(r.gpuPowerW));
    return report;
}

HidDisplay::~HidDisplay() {
    std::lock_guard lock(mutex_);
    if (handle_ != nullptr)
        hid_close(handle_);
    handle_ = nullptr;
}

void HidDisplay::SendHidReport(const SensorReadings& readings) {
    std::lock_guard lock(mutex_);
    if (handle_ == nullptr) {
        // The first report goes out in the cycle after the one that opened the display.
        handle_ = hid_open(kHidVendorId, kHidProductId, nullptr);
        if (handle_ != nullptr)
            platform::Diagnostic("HID display found");
        return;
    }
    const HidReport report = BuildHidReport(readings);
    (void)hid_write(handle_, report.bytes.data(), report.bytes.size());
}

void HidDisplay::ForgetDevice() {
    std::lock_guard lock(mutex_);
    if (handle_ == nullptr)
        return;
    // Closing before the shutdown releases the device node; shutting down alone would keep it
    // open on every unplug.
    hid_close(handle_);
    handle_ = nullptr;
    hid_exit();
    platform::Diagnostic("HID display lost: it was unplugged");
}

void HidDisplay::Shutdown() {
    std::lock_guard lock(mutex_);
    if (handle_ != nullptr)
        hid_close(handle_);
    handle_ = nullptr;
    hid_exit();
}

bool HidDisplay::hasDevice() const {
    std::lock_guard lock(mutex_);
    return handle_ != nullptr;
}

}  // namespace tqv

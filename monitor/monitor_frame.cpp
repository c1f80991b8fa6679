#include "monitor/monitor_frame.h"

#include <cstdio>

#include "sensors/sensor_hub.h"

namespace tqv {

MonitorFrame ComputeMonitorFrame(const SensorReadings& r, std::uint8_t unit) {
    MonitorFrame frame;
    // Loads show the truncated value, the other bars the reading itself, rounded.
    auto integer = [&frame](MonitorBar which, float value) {
        const auto at = static_cast<std::size_t>(which);
        frame.bars[at] = TruncateReading(value);
        std::snprintf(frame.labels[at].data(), MonitorFrame::kTextSize, "%d %%", frame.bars[at]);
    };
    auto rounded = [&frame](MonitorBar which, float value, const char* format) {
        const auto at = static_cast<std::size_t>(which);
        frame.bars[at] = TruncateReading(value);
        std::snprintf(frame.labels[at].data(), MonitorFrame::kTextSize, format,
                      static_cast<double>(value));
    };
    integer(MonitorBar::CpuLoad, r.cpuLoadPct);
    integer(MonitorBar::GpuLoad, r.gpuLoadPct);
    rounded(MonitorBar::CpuClock, r.cpuClockMhz, "%.f MHz");
    rounded(MonitorBar::GpuClock, r.gpuClockMhz, "%.f MHz");
    rounded(MonitorBar::CpuFan, r.cpuFanRpm, "%.f RPM");
    rounded(MonitorBar::GpuFan, r.gpuFanRpm, "%.f RPM");
    rounded(MonitorBar::CpuPower, r.cpuPowerW, "%.f W");
    rounded(MonitorBar::GpuPower, r.gpuPowerW, "%.f W");
    frame.gauges = {TruncateReading(r.cpuTempC), TruncateReading(r.gpuTempC)};
    frame.unit = unit;
    return frame;
}

}  // namespace tqv

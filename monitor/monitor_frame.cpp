#include "monitor/monitor_frame.h"

#include <cstdio>

#include "sensors/sensor_hub.h"

namespace tqv {

MonitorFrame ComputeMonitorFrame(const SensorReadings& r, std::uint8_t unit) {
    MonitorFrame frame;
    // An absent value, or one no sensor can give: an empty bar and the dash.
    auto absent = [&frame](MonitorBar which, float value) {
        if (!IsAbsent(value))
            return false;
        const auto at = static_cast<std::size_t>(which);
        frame.bars[at] = 0;
        std::snprintf(frame.labels[at].data(), MonitorFrame::kTextSize, "%s", kAbsentText);
        return true;
    };
    // Loads show the truncated value, the other bars the reading itself, rounded.
    auto integer = [&frame, &absent](MonitorBar which, float value) {
        if (absent(which, value))
            return;
        const auto at = static_cast<std::size_t>(which);
        frame.bars[at] = TruncateReading(value);
        std::snprintf(frame.labels[at].data(), MonitorFrame::kTextSize, "%d %%", frame.bars[at]);
    };
    auto rounded = [&frame, &absent](MonitorBar which, float value, const char* format) {
        if (absent(which, value))
            return;
        const auto at = static_cast<std::size_t>(which);
        frame.bars[at] = TruncateReading(value);
        std::snprintf(frame.labels[at].data(), MonitorFrame::kTextSize, format,
                      static_cast<double>(value));
    };
    // The sensors store only sane values; the bounds are applied again here so that nothing else
    // can put an absurd one on the page.
    using K = ReadingKind;
    integer(MonitorBar::CpuLoad, SaneReading(K::Load, r.cpuLoadPct));
    integer(MonitorBar::GpuLoad, SaneReading(K::Load, r.gpuLoadPct));
    rounded(MonitorBar::CpuClock, SaneReading(K::Clock, r.cpuClockMhz), "%.f MHz");
    rounded(MonitorBar::GpuClock, SaneReading(K::Clock, r.gpuClockMhz), "%.f MHz");
    rounded(MonitorBar::CpuFan, SaneReading(K::Fan, r.cpuFanRpm), "%.f RPM");
    rounded(MonitorBar::GpuFan, SaneReading(K::Fan, r.gpuFanRpm), "%.f RPM");
    rounded(MonitorBar::CpuPower, SaneReading(K::Power, r.cpuPowerW), "%.f W");
    rounded(MonitorBar::GpuPower, SaneReading(K::Power, r.gpuPowerW), "%.f W");
    const float cpuTemp = SaneReading(K::Temperature, r.cpuTempC);
    const float gpuTemp = SaneReading(K::Temperature, r.gpuTempC);
    frame.gauges = {TruncateReading(cpuTemp), TruncateReading(gpuTemp)};
    frame.gaugeAbsent = {IsAbsent(cpuTemp), IsAbsent(gpuTemp)};
    frame.unit = unit;
    return frame;
}

}  // namespace tqv

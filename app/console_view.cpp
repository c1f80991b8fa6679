#include "app/console_view.h"

#include "device/rotation.h"

namespace tqv {

void ConsoleView::ShowCycle(const CycleRecord& record) {
    if (!out_)
        return;
    const std::string line = Line(ComputeMonitorFrame(record.readings, record.unit));
    // Carriage return and erase-to-end-of-line keep one line updated in place.
    std::fprintf(out_, "\r%s\033[K", line.c_str());
    std::fflush(out_);
}

std::string ConsoleView::Line(const MonitorFrame& frame) {
    auto temperature = [&frame](MonitorGauge gauge) {
        if (frame.absent(gauge))
            return std::string(kAbsentText);
        const std::int32_t celsius = frame.gauge(gauge);
        // The gauges show the page's unit; Fahrenheit is converted the way the display does.
        if (frame.unit == kUnitFahrenheit)
            return std::to_string(ToFahrenheit(celsius)) + " °F";
        return std::to_string(celsius) + " °C";
    };
    auto label = [&frame](MonitorBar bar) { return std::string(frame.label(bar)); };
    return "CPU " + temperature(MonitorGauge::Cpu) + "  " + label(MonitorBar::CpuLoad) + "  " +
           label(MonitorBar::CpuClock) + "  " + label(MonitorBar::CpuFan) + "  " +
           label(MonitorBar::CpuPower) + "   GPU " + temperature(MonitorGauge::Gpu) + "  " +
           label(MonitorBar::GpuLoad) + "  " + label(MonitorBar::GpuClock) + "  " +
           label(MonitorBar::GpuFan) + "  " + label(MonitorBar::GpuPower);
}

}  // namespace tqv

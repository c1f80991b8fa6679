// One monitor cycle's values as the monitor page shows them: the eight bars with their value
// texts and the two temperature gauges. The worker computes one frame per cycle from the
// readings and hands it to its view in one call; the window copies it to its own thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "settings/readings.h"

namespace tqv {

// The eight bar/label pairs, in the order the worker writes them each cycle.
enum class MonitorBar : std::uint8_t {
    CpuLoad,
    GpuLoad,
    CpuClock,
    GpuClock,
    CpuFan,
    GpuFan,
    CpuPower,
    GpuPower,
};
inline constexpr int kMonitorBarCount = 8;

enum class MonitorGauge : std::uint8_t { Cpu, Gpu };

// The text of a value that is absent: an em dash.
inline constexpr const char* kAbsentText = "\xE2\x80\x94";

// A plain record: copying it copies bytes and allocates nothing, so it can cross threads as it
// is.
struct MonitorFrame {
    // Room of one label text, its terminating NUL included; a longer text is cut to fit.
    static constexpr std::size_t kTextSize = 32;

    // The bars' values, truncated, in MonitorBar order; 0 (an empty bar) for an absent value.
    std::array<std::int32_t, kMonitorBarCount> bars{};
    // The bars' texts, NUL-terminated, in MonitorBar order: loads "%d %%" of the truncated
    // value; clocks "%.f MHz", fans "%.f RPM" and powers "%.f W" of the reading, rounded; an
    // absent value reads kAbsentText.
    std::array<std::array<char, kTextSize>, kMonitorBarCount> labels{};
    // The CPU and GPU temperatures, truncated, in degrees Celsius whatever the unit; 0 when
    // absent.
    std::array<std::int32_t, 2> gauges{};
    // Which of the two temperatures is absent: its gauge shows its ring only.
    std::array<bool, 2> gaugeAbsent{};
    // The unit the gauges show: 1 Celsius, 0 Fahrenheit.
    std::uint8_t unit = 0;

    std::int32_t bar(MonitorBar which) const { return bars[static_cast<std::size_t>(which)]; }
    const char* label(MonitorBar which) const {
        return labels[static_cast<std::size_t>(which)].data();
    }
    std::int32_t gauge(MonitorGauge which) const { return gauges[static_cast<std::size_t>(which)]; }
    bool absent(MonitorGauge which) const { return gaugeAbsent[static_cast<std::size_t>(which)]; }

    friend bool operator==(const MonitorFrame&, const MonitorFrame&) = default;
};

// The frame of `readings` shown in `unit` (passed through unchanged). Pure: no state, no
// allocation, callable from any thread.
MonitorFrame ComputeMonitorFrame(const SensorReadings& readings, std::uint8_t unit);

}  // namespace tqv

// The ten live values of one monitor cycle: the one record that the sensors fill and that every
// consumer takes as it is (the window, the console line, the serial display's rotation, the HID
// display's report). Kept beside the display settings because the ten values are named in the
// same order as the switches that choose which of them the display shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace tqv {

// Stored exactly as the sensor library returns them: degrees Celsius, MHz, RPM, W and percent.
// A plain record: copying it copies 40 bytes, so it crosses threads as it is.
//
// Absent is not zero: a value for which the sensors found no sensor, or whose sensor gave
// something that cannot be a reading, is a quiet NaN (kAbsentReading). A sane reading lies within
//   temperature  -50 to 200 degrees Celsius
//   clock        0 to 100000 MHz
//   fan          0 to 100000 RPM
//   power        0 to 5000 W
//   load         0 to 100 percent
// and anything else (infinities, NaN, values outside these bounds) is stored as absent. The
// window shows an absent value as "—" (U+2014) with an empty bar or an empty gauge, the JSON
// output as null; the displays, whose firmware knows no absent value, get 0 (TruncateReading).
// The fields start at 0.0 until the first refresh of their kind.
struct SensorReadings {
    float cpuTempC = 0.0f;
    float cpuClockMhz = 0.0f;
    float cpuFanRpm = 0.0f;
    float cpuPowerW = 0.0f;
    float cpuLoadPct = 0.0f;
    float gpuTempC = 0.0f;
    float gpuClockMhz = 0.0f;
    float gpuFanRpm = 0.0f;
    float gpuPowerW = 0.0f;
    float gpuLoadPct = 0.0f;

    friend bool operator==(const SensorReadings&, const SensorReadings&) = default;
};

inline constexpr float kAbsentReading = std::numeric_limits<float>::quiet_NaN();

// True for an absent value (NaN).
inline bool IsAbsent(float value) {
    return value != value;
}

// The five kinds of reading, for their sane bounds.
enum class ReadingKind : std::uint8_t { Temperature, Clock, Fan, Power, Load };

// `value` when it is a sane reading of `kind` (bounds above, both ends included), otherwise
// kAbsentReading. Called for every value read, so it stays inline.
inline float SaneReading(ReadingKind kind, float value) {
    struct Bounds {
        float low;
        float high;
    };
    static constexpr Bounds kBounds[] = {
        {-50.0f, 200.0f},   // temperature, degrees Celsius
        {0.0f, 100000.0f},  // clock, MHz
        {0.0f, 100000.0f},  // fan, RPM
        {0.0f, 5000.0f},    // power, W
        {0.0f, 100.0f},     // load, percent
    };
    const Bounds& b = kBounds[static_cast<std::size_t>(kind)];
    // NaN fails both comparisons, an infinity one of them.
    return value >= b.low && value <= b.high ? value : kAbsentReading;
}

// A reading truncated toward zero to a signed 32-bit integer, as every bar, gauge and display
// takes it. A value that is not a number gives 0 and values beyond the 32-bit range saturate,
// so a broken sensor can never make the conversion undefined.
std::int32_t TruncateReading(float value);

}  // namespace tqv

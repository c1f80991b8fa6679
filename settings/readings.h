// The ten live values of one monitor cycle: the one record that the sensors fill and that every
// consumer takes as it is (the window, the console line, the serial display's rotation, the HID
// display's report). Kept beside the display settings because the ten values are named in the
// same order as the switches that choose which of them the display shows.
#pragma once

#include <cstdint>

namespace tqv {

// Stored exactly as the sensor library returns them: degrees Celsius, MHz, RPM, W and percent.
// A plain record: copying it copies 40 bytes, so it crosses threads as it is.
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

// A reading truncated toward zero to a signed 32-bit integer, as every bar, gauge and display
// takes it. A value that is not a number gives 0 and values beyond the 32-bit range saturate,
// so a broken sensor can never make the conversion undefined.
std::int32_t TruncateReading(float value);

}  // namespace tqv

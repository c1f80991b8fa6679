// Test helper: one cycle's readings with a distinct whole value in every field (CPU 45 ℃,
// 3600 MHz, 1250 RPM, 65 W, 12 %; GPU 50 ℃, 1500 MHz, 800 RPM, 20 W, 3 %).
#pragma once

#include "settings/readings.h"

namespace tqv::test {

inline constexpr SensorReadings kExampleReadings{45, 3600, 1250, 65, 12, 50, 1500, 800, 20, 3};

}  // namespace tqv::test

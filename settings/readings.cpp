/*
 * Converts a float reading to int32 by returning 0 for NaN, then clamping at either 32-bit bound
 * before the truncating cast.
 */
#include "settings/readings.h"

#include <cmath>
#include <limits>

namespace tqv {

std::int32_t TruncateReading(float value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

}  // namespace tqv

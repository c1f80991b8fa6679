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

float SaneReading(ReadingKind kind, float value) {
    float low = 0.0f;
    float high = 0.0f;
    switch (kind) {
        case ReadingKind::Temperature:
            low = -50.0f;
            high = 200.0f;
            break;
        case ReadingKind::Clock:
        case ReadingKind::Fan:
            high = 100000.0f;
            break;
        case ReadingKind::Power:
            high = 5000.0f;
            break;
        case ReadingKind::Load:
            high = 100.0f;
            break;
    }
    // NaN fails both comparisons, infinities fail one.
    return value >= low && value <= high ? value : kAbsentReading;
}

}  // namespace tqv

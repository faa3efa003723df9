#include "util/rounding.h"

#include <cmath>
#include <limits>

namespace quorvel {

qint64 roundHalfEven(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; anything at or beyond it is clamped.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value < -limit)
        return std::numeric_limits<qint64>::min();
    // The default rounding mode of the floating-point environment is to nearest, ties to even.
    return static_cast<qint64>(std::nearbyint(value));
}

} // namespace quorvel

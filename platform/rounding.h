#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

// The nearest whole number, a half going to the even neighbour (2.5 gives 2, 3.5 gives 4).
inline double roundHalfEven(double value)
{
    // nearbyint rounds in the current mode, which is round-to-nearest-even unless changed.
    return std::nearbyint(value);
}

// roundHalfEven as a signed 32-bit number; nothing when the result does not fit.
inline std::optional<std::int32_t> roundHalfEvenToInt32(double value)
{
    const double r = roundHalfEven(value);
    if (!(r >= std::numeric_limits<std::int32_t>::min() &&
          r <= std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(r);
}

// Rounding of view arithmetic: to the nearest integer with ties to even, as every zoom, scroll
// and selection value of the program is rounded, and safe conversion of doubles to int.
#pragma once

#include <cmath>
#include <limits>

namespace core {

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4). Does not depend on the
// floating-point environment's rounding mode.
inline double round_half_even(double v) {
    double r = std::round(v);  // halves away from zero
    if (std::fabs(v - std::trunc(v)) == 0.5) r = 2.0 * std::round(v / 2.0);
    return r;
}

// A double as int, clamped to the int range; NaN gives 0. Converting an out-of-range double
// directly would be undefined behaviour, and zoom factors have no upper bound.
inline int clamp_to_int(double v) {
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

inline int round_to_int(double v) {
    return clamp_to_int(round_half_even(v));
}

// length x zoom truncated toward zero, never negative. A product that lands within a hair
// below an integer (953 / 3000.0 * 3000) counts as that integer: the zoom was meant to make
// the length exactly that many pixels.
inline int scaled_length(int length, double zoom) {
    double v = static_cast<double>(length) * zoom;
    if (!(v > 0)) return 0;
    return clamp_to_int(std::trunc(v + 1e-7));
}

}  // namespace core

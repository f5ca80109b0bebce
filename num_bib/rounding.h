// Real values brought to integers: the project's rounding rules, in one place.
// Every rule holds its result to the 32-bit int range, and a value that is not a number
// gives 0.
#pragma once

#include <cmath>

// v without its fraction (toward zero), held to the int range.
inline int trunc_int(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

// floor(v + 0.5), held to the int range: the nearest integer, halves rounded up.
inline int round_int(double v) { return trunc_int(std::floor(v + 0.5)); }

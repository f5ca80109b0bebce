// Numbers brought to integers and into ranges: the project's rounding and clamping rules,
// in one place. Every rounding rule holds its result to the 32-bit int range, and a value
// that is not a number gives 0.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>

// ---- Integers held to a range ----

// v brought into lo..hi (lo <= hi).
inline long long clamp_ll(long long v, long long lo, long long hi) { return v < lo ? lo : (v > hi ? hi : v); }

// v brought into the int (32-bit) range.
inline int saturate_to_int(long long v) { return static_cast<int>(clamp_ll(v, INT_MIN, INT_MAX)); }

// The smaller and the larger of two 64-bit integers.
inline int64_t min64(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t max64(int64_t a, int64_t b) { return a > b ? a : b; }

// ---- Real values brought to integers ----

// v without its fraction (toward zero), held to the int range.
inline int trunc_int(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

// floor(v + 0.5), held to the int range: the nearest integer, halves rounded up.
inline int round_int(double v) { return trunc_int(std::floor(v + 0.5)); }

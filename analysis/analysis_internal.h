// Small numeric helpers shared by the analysis sources.
#pragma once

#include <cmath>
#include <cstdint>

#include "num_bib/rounding.h"  // round_int, saturate_to_int: the analysis rounds as the viewer does

// The low 32 bits of v as a signed value (two's complement wrap).
inline int32_t wrap32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

inline int clamp_index(int64_t i, int n) {
    if (i < 0) return 0;
    if (i > n - 1) return n - 1;
    return static_cast<int>(i);
}

// The width factor the analysis images divide by: a value that is not finite and
// positive (not reachable from the viewer) counts as 1.
inline double usable_ccorr(float c) { return (std::isfinite(c) && c > 0.0f) ? static_cast<double>(c) : 1.0; }

#include <FreeImage.h>

#include <atomic>

// Set by analysis_shutdown: workers leave before their next cell, as on a geometry change.
extern std::atomic<bool> analysis_stop_all;

// Contrast of the 51 x 51 window at (x0, y0): the population variance of
// (blue + green + red) / 30 over the window pixels inside the width x height image;
// -1 with fewer than 1300 such pixels.
float window_contrast(FIBITMAP *img, int height, int width, int x0, int y0);

// One matching pass of a cell: window contrast, sharpness, near-best count and span, and
// the best shift.
struct MatchPass {
    float contrast, sharpness, best;
    int count, span;
};
// A pass counts when its contrast is at least 0.6, its sharpness at least 7, and its
// matched window starts inside the image and leaves a column free to its right (W_CO).
bool pass_valid(const MatchPass &p, int x0);
// The final validation of a finished band: the cell [m][n] stays valid only with contrast
// at least 0.6, sharpness at least 7, and near-best count and span at most 20.
bool cell_keeps_validity(int m, int n);

// Vector kernels of the analysis, built for the baseline processor and for wider vector
// units, and the choice among them. Every build gives the same bits: the kernels work on
// integers held exactly in float or double, or add in a fixed order per lane.
#pragma once

#include <cstdint>

namespace qv_kernels {

constexpr int kWin = 51;                            // window side
constexpr int kStripW = 256;                        // strip columns
constexpr int kStripH = 52;                         // strip rows
constexpr int kStripBytes = kStripW * kStripH * 3;  // 39936
constexpr int kSums = 208;    // per-shift sums: 205 shifts, a whole number of vectors of every width
constexpr int kPlaneW = 272;  // plane row: strip columns and zero padding
constexpr float kMinPairs = 0.75f * kWin * kWin;  // 1950.75

constexpr int kPlane = kStripW * kStripH;  // bytes per colour plane of the strip

// The compared rows 0 to 50 of the smoothed strip, kPlaneW values a row, in the layout
// that the level's matching reads: float planes of blue, green and red, or (AVX2) 16-bit
// pairs in the low and high halves of 32-bit words: blue with green, red with 0, and red
// with the next column's red.
union alignas(64) StripPlanes {
    float value[3][kWin * kPlaneW];
    struct {
        uint32_t blue_green[kWin * kPlaneW];
        uint32_t red[kWin * kPlaneW];
        uint32_t red_pairs[kWin * kPlaneW];  // red | the next column's red << 16
    } pairs;
};

struct KernelSet {
    const char *name;
    // Splits n pixels (blue, green, red) into the three planes of the strip.
    void (*split_planes)(const unsigned char *src, int n, unsigned char *dst);
    // Both smoothing passes of the strip, into the planes of the compared rows.
    void (*smooth_strip)(const unsigned char *s, StripPlanes *planes);
    // The 3 x 3 smoothing of a window whose neighbourhood lies in the image.
    void (*smooth_window)(const unsigned char *corner, long pitch, float *wb, float *wg, float *wr);
    // Adds every listed pixel's squared colour difference to the kSums per-shift sums, which
    // start at 0 (the sums in runs of exact integers count on it).
    void (*match_pixels)(int npix, const float *wb, const float *wg, const float *wr, const int *base,
                         const int *col, const StripPlanes *planes, const float *mask, bool masked,
                         float *sums);
    // Source positions of one analysis row; false when a value leaves the 32-bit range.
    bool (*fast_positions)(int wco, int hco, int sign, int S, double ccorr, double scale, double yc,
                           double ap, double ak, const double *xcE, const int *ay, int *xs_out);
};

// The kernels of the program's vector level (platform/vector_level.h).
const KernelSet &kernels();
// Highest level the processor runs: 0 baseline, 1 AVX2 with FMA, 2 AVX-512.
int available_level();
// Selects a level for every vector kernel of the program (-1: the start level, as
// QV_KERNEL_LEVEL sets it). Returns false, and keeps the level, when the processor
// lacks it.
bool select_level(int level);
// The level in use.
int current_level();

}  // namespace qv_kernels

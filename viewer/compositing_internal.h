// The records the pieces of the compositing share (internal to viewer/compositing*.cpp).
//
// The compositing is split by concern, and the kernels of each concern by vector level
// (platform/vector_level.h):
// - compositing.cpp: the frame set-up, the public entry points and the row loop, which
//   takes each frame's values into one Frame and hands rows out to the row team;
// - compositing_kernels.cpp: the table of the kernels of each level, and its choice;
// - compositing_map.cpp (with compositing_map.h): the source columns of each row, the
//   row mapping; the kernels of each level in compositing_map_baseline.cpp, _avx2.cpp
//   and _avx512.cpp;
// - compositing_pixels.cpp: the pixels from those columns through the level's
//   composition kernel, then dimming, calibrated colours and curtains (finish_row); the
//   kernels of each level in compositing_pixels_baseline.cpp, _avx2.cpp and _avx512.cpp.
// Every level gives the same bytes.
#pragma once

#include <cstdint>

#include "num_bib/rounding.h"
#include "platform/vector_level.h"
#include "platform/vector_target.h"
#include "viewer/compositing_constants.h"

namespace compositing_detail {

struct Frame;
struct RowTerms;

// The kernels of one vector level, one group per concern (the table of the levels and
// its choice: compositing_kernels.cpp).
struct CompositingKernels {
    const char *name;  // the level's name (platform/vector_level.h), level 2's two rows apart
    // ---- Row mapping ----
    // The row-wise mapping of a row that fits it (see row_fits); false otherwise.
    bool (*map_row_wise)(const Frame &F, const RowTerms &r, int16_t *xl, int16_t *xr);
    // The fast path's mapping (no position leaves 32 bits); doubt: scratch of F.n bytes.
    void (*map_fast)(const Frame &F, const RowTerms &r, int16_t *xl, int16_t *xr, unsigned char *doubt);
    // ---- Pixel composition ----
    // The pixels of row y from the source rows ys of both eyes, which lie in the preview.
    void (*compose)(const Frame &F, int y, int ys, const unsigned char *rowl, const unsigned char *rowr,
                    const int16_t *xl, const int16_t *xr, unsigned char *o);
    // ---- Row finishing ----
    // (v + 128) >> 1 for the bytes [p, e).
    void (*dim_bytes)(unsigned char *p, unsigned char *e);
    // Zero for the channels in chans (bit c: byte c of each pixel) of the pixels starting
    // at p, len bytes.
    void (*zero_channels)(unsigned char *p, int64_t len, unsigned chans);
};

// The kernels of the vector level in use, read afresh from the level and the processor's
// byte instructions at every call (compositing_kernels.cpp).
const CompositingKernels &compositing_kernels();

// The block of Frame::basel32_split and Frame::aw_f_split.
constexpr int kSplitBlock = 8;

// Everything the pixels of one frame read, taken once from the globals.
struct Frame {
    const CompositingKernels *kernels;  // the kernels of the frame's vector level
    int WPv, HPv, n, m;                 // preview size; columns and rows to compute
    int hw, hh;                         // WP div 2, HP div 2
    const unsigned char *bl, *br;
    int pitch;
    unsigned char *out;
    int pitch_out;
    int A, X, T, B, C;
    int64_t parity_add;             // Toggle_I + Status_W
    double cw, ph, ew, va, ct, st;  // WP/30 and the corrections
    double cc;                      // the width factor
    double Bw;                      // 32 * HP * WP
    double tol_tw, tol_cc;          // rounding doubt margins of the fast path's quotients
    bool selection;
    int64_t x0, y0, sw, sh, cl, cr;
    unsigned char **hr, **hc;
    bool fast;  // the column positions stay in 32 bits without clamping
    bool tw_on, k_on;
    // Column terms.
    // 128(x+sl)-64WP+ty and 128(x-sr)-64WP-ty; ty cancels in their sum, which steps by
    // 256 a column (the row-wise mapping of levels 0 and 1 takes the right eye's
    // positions from it).
    const int64_t *basel, *baser;
    const int32_t *basel32, *baser32;  // the same in 32 bits (fast path only)
    const double *aw;                  // (WP/30 * edgewarp) * px
    const float *aw_f;                 // the same rounded to single precision
    // basel32 and aw_f in blocks of kSplitBlock columns, each block's even columns first,
    // then its odd ones (the level-0 row-wise mapping); whole blocks only.
    const int32_t *basel32_split;
    const float *aw_f_split;
    int64_t maxbase;  // largest |basel|, |baser|
    double maxaw;     // largest |aw| (all finite when aw_finite)
    bool aw_finite;
    bool base32;                         // basel32 and baser32 hold the column terms
    const unsigned char *lat_l, *lat_r;  // interlaced lattice columns for left / right rows
    int gc;
    bool lattice;
};

// The terms of one row, taken once before its columns (row_terms in compositing.cpp).
struct RowTerms {
    double pyd;
    int64_t tp, kt, kp;
    int ys;
};

// Whether a row fits the row-wise mapping, and the margins that mapping works with
// (row_fits in compositing_map.cpp takes them and says why they hold).
struct RowFit {
    bool ok;
    float tol;               // margin of the single-precision twist term
    float cc_limit;          // single-precision width factor: distances from an integer this
                             // large or larger are in doubt
    float cc_limit_unfused;  // the same where the product and the sum round apart
    bool k_fold;             // the trapezoid step fits one product: (p (kt + 8192) + kp + 4096) >> 13
};

// The lanes of the generic-vector bodies for vectors of W bytes.
template <int W>
struct Lanes {
    static constexpr int N = W / 4;  // 32-bit lanes
    typedef int32_t i32 __attribute__((vector_size(W)));
    typedef uint32_t u32 __attribute__((vector_size(W)));
    typedef float f32 __attribute__((vector_size(W)));
};

// ---- Row mapping (compositing_map.cpp) ----
// The source columns of one row: the row-wise kernel of the level where the row fits
// it, else the fast path's kernel where no position leaves 32 bits, else the general
// mapping. doubt: scratch of F.n bytes.
void map_row(const Frame &F, const RowTerms &r, int16_t *xl, int16_t *xr, unsigned char *doubt);

// ---- Pixel composition and row finishing (compositing_pixels.cpp) ----
// Composes one row into o (red, green, blue) from the source columns.
void compose_row(const Frame &F, int y, int ys, const int16_t *xl, const int16_t *xr, unsigned char *o);
// Composes the pixels x0 <= x < n of a row (o: the row's first pixel), one at a time.
void compose_range(const Frame &F, int y, int ys, const unsigned char *rowl, const unsigned char *rowr,
                   const int16_t *xl, const int16_t *xr, unsigned char *o, int x0, int n);
// Dimming, calibrated colours and curtains of one row (composed pixels in o).
void finish_row(const Frame &F, int y, unsigned char *o);

// ---- The kernels of each level (see CompositingKernels) ----
// Level 0 (compositing_map_baseline.cpp, compositing_pixels_baseline.cpp).
bool map_row_wise_baseline(const Frame &F, const RowTerms &r, int16_t *xl, int16_t *xr);
void map_fast_baseline(const Frame &F, const RowTerms &r, int16_t *xl, int16_t *xr, unsigned char *doubt);
void compose_generic_baseline(const Frame &F, int y, int ys, const unsigned char *rowl,
                              const unsigned char *rowr, const int16_t *xl, const int16_t *xr,
                              unsigned char *o);
void dim_bytes_baseline(unsigned char *p, unsigned char *e);
void zero_channels_baseline(unsigned char *p, int64_t len, unsigned chans);

#if QV_X86
// Level 1 (compositing_map_avx2.cpp, compositing_pixels_avx2.cpp).
bool map_row_wise_avx2(const Frame &F, const RowTerms &r, int16_t *xl, int16_t *xr);
void map_fast_avx2(const Frame &F, const RowTerms &r, int16_t *xl, int16_t *xr, unsigned char *doubt);
void compose_level1(const Frame &F, int y, int ys, const unsigned char *rowl, const unsigned char *rowr,
                    const int16_t *xl, const int16_t *xr, unsigned char *o);
void dim_bytes256(unsigned char *p, unsigned char *e);
void zero_channels256(unsigned char *p, int64_t len, unsigned chans);
// Level 2 (compositing_map_avx512.cpp, compositing_pixels_avx512.cpp); its fast path is
// level 1's.
bool map_row_wise_avx512(const Frame &F, const RowTerms &r, int16_t *xl, int16_t *xr);
void compose_level2(const Frame &F, int y, int ys, const unsigned char *rowl, const unsigned char *rowr,
                    const int16_t *xl, const int16_t *xr, unsigned char *o);
void dim_bytes512(unsigned char *p, unsigned char *e);
void zero_channels512(unsigned char *p, int64_t len, unsigned chans);
#endif  // QV_X86

}  // namespace compositing_detail

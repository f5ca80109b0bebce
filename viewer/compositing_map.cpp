// The row mapping of the compositing: for every row of the preview, the source column of
// each eye for each column. compositing_internal.h has the records, compositing_map.h the
// pieces every level's kernels share, compositing_kernels.cpp the table of the levels.
//
// Paths, all giving the same bytes as the general mapping (the exactness tables compare
// each with the reference); map_row picks one per row:
// - the row-wise kernels, where a row's positions stay small (row_fits, below): level 0
//   a generic-vector body compiled for the baseline (compositing_map_baseline.cpp),
//   level 1 map_rows8 (AVX2 with FMA, 8 columns at a time, compositing_map_avx2.cpp),
//   level 2 map_rows16 (AVX-512, 16 columns at a time, compositing_map_avx512.cpp);
// - the fast path, where no position leaves 32 bits: level 0 map_fast (one column at a
//   time with reciprocals), levels 1 and 2 map_avx2 (4 columns at a time);
// - the general mapping (64-bit terms, any value, compositing_map.h) for every other
//   row, and for the few columns whose rounding the faster paths leave in doubt.
#include "viewer/compositing_map.h"

#include <cmath>
#include <cstdlib>

namespace compositing_detail {

// The row-wise mapping, 8 or 16 columns at a time, for rows whose positions stay small
// (see row_fits); the bytes are those of the general mapping.
// - The twist term is taken in single precision and rounded from both ends of a margin
//   that covers its error against the double-precision quotient: where the two
//   roundings differ the lane takes the exact term.
// - The trapezoid step is exact in 32-bit integers.
// - The width factor below 1: ccorr is a float, m * 2^e with m odd below 2^24 and e < 0,
//   so q = pl / ccorr is never a half-integer and lies at least 2^-25 from one; for
//   |q| < 2^25 the rounded quotient is floor(q + 0.5), and the column
//   ((floor(q + 0.5) + 64) >> 7) + WP div 2 is floor(pl * r + 129/256) + WP div 2 with
//   r = 1 / (128 ccorr). That argument lies at least 2^-32 from every integer and its
//   double-precision value within 2^-36 of it, so rounding pl * r + 1/256 + WP div 2
//   to the nearest integer gives the column exactly.
RowFit row_fits(const Frame &F, const RowTerms &r) {
    RowFit f{false, 0, 0, 0, false};
    if (!F.base32 || F.maxbase >= (int64_t(1) << 22)) return f;
    int64_t T = 0;
    if (F.tw_on) {
        if (!F.aw_finite || !(F.Bw > 0)) return f;
        const double t = std::floor(F.maxaw * std::fabs(r.pyd) / F.Bw + 0.5) + 1;
        if (!(t < 1048576.0)) return f;
        T = static_cast<int64_t>(t);
        f.tol = static_cast<float>((t + 1) * 0x1p-21);
    }
    const int64_t M0 = F.maxbase + std::llabs(r.tp) + T;
    if (M0 >= (int64_t(1) << 22)) return f;
    int64_t M1 = M0;
    if (F.k_on) {
        const int64_t P = M0 * std::llabs(r.kt) + std::llabs(r.kp) + kShearHalf;
        if (P >= (int64_t(1) << 31)) return f;
        M1 = M0 + (P >> kShearShift) + 1;
        // p + ((p kt + kp + 4096) >> 13) is (p (kt + 8192) + kp + 4096) >> 13, the shift
        // being a floor division; this product stays inside 32 bits as well.
        f.k_fold = M0 * std::llabs(r.kt + kShearOne) + std::llabs(r.kp) + kShearHalf < (int64_t(1) << 31);
    }
    double cols;
    if (F.cc < 1) {
        const double rd = 1.0 / (kSub * F.cc);
        if (!(rd < 1e6)) return f;
        cols = static_cast<double>(M1) * rd + 2;
        // |z - Z| <= |p| |rf - r| + ulp(z) / 2 <= (2 |p r| + WP div 2 + 1) 2^-24, with
        // cols above |p r| + 1; twice that bound, and the threshold's own rounding.
        const double bound = (2 * cols + F.hw + 2) * 0x1p-24;
        f.cc_limit = static_cast<float>(0.5 - 2 * bound - 0x1p-20);
        // Rounding the product p * rf on its own adds at most |p r| 2^-24.
        const double bound_unfused = (3 * cols + F.hw + 2) * 0x1p-24;
        f.cc_limit_unfused = static_cast<float>(0.5 - 2 * bound_unfused - 0x1p-20);
    } else {
        cols = static_cast<double>((M1 + kSubHalf) >> kSubShift) + 1;
    }
    f.ok = cols + F.hw < 32000.0;
    return f;
}

// The source columns of one row: the row-wise kernel of the level where the row fits
// it, else the fast path's kernel where no position leaves 32 bits, else the general
// mapping.
void map_row(const Frame &F, const RowTerms &r, int16_t *xl, int16_t *xr, unsigned char *doubt) {
    if (F.kernels->map_row_wise(F, r, xl, xr)) return;
    if (!F.fast) {
        map_columns_general(F, r, 0, F.n, xl, xr);
        return;
    }
    F.kernels->map_fast(F, r, xl, xr, doubt);
}

}  // namespace compositing_detail

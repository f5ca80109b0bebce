// The pieces of the row mapping that every level's mapping kernels compile into
// themselves (compositing_map_baseline.cpp, _avx2.cpp, _avx512.cpp): the general mapping
// of one column, the fast path's exact mapping of one column, and the frame of the
// row-wise kernels. compositing_map.cpp has the row's choice among the paths.
#pragma once

#include <cstdint>
#include <type_traits>

#include "num_bib/rounding.h"
#include "platform/vector_target.h"
#include "viewer/compositing_internal.h"

namespace compositing_detail {

// Calls fn with one std::bool_constant per flag, in the flags' order: runtime flags
// turned into template arguments, each combination compiled once.
template <bool... B, class Fn>
QV_ALWAYS_INLINE inline void with_flags(Fn &&fn) {
    fn(std::bool_constant<B>{}...);
}
template <bool... B, class Fn, class... More>
QV_ALWAYS_INLINE inline void with_flags(Fn &&fn, bool flag, More... more) {
    if (flag)
        with_flags<B..., true>(fn, more...);
    else
        with_flags<B..., false>(fn, more...);
}

// The general column mapping: 64-bit intermediates, each position held in 32 bits.
inline int16_t map_general(const Frame &F, int64_t base, int64_t sign, int64_t tw, const RowTerms &r) {
    int64_t p = saturate_to_int(base + sign * (r.tp + tw));
    p = saturate_to_int(p + ((p * r.kt + r.kp + kShearHalf) >> kShearShift));
    if (F.cc < 1) p = round_int(static_cast<double>(p) / F.cc);
    return source_index(p, F.hw);
}

// floor(v) for |v| < 2^31, as an integer (the fast path's bounds guarantee the range).
__attribute__((always_inline)) inline int32_t floor_small(double v) {
    const int32_t t = static_cast<int32_t>(v);
    return t - (v < static_cast<double>(t) ? 1 : 0);
}

// The exact mapping of one column in 32 bits (fast path: no value leaves its range).
template <bool TW, bool K, bool CC>
__attribute__((always_inline)) inline void map_fast_exact(const Frame &F, const RowTerms &r, int x,
                                                          int16_t *xl, int16_t *xr) {
    const int32_t tp = static_cast<int32_t>(r.tp), kt = static_cast<int32_t>(r.kt),
                  kp = static_cast<int32_t>(r.kp) + kShearHalf;
    int32_t tw = 0;
    if (TW) tw = floor_small(F.aw[x] * r.pyd / F.Bw + 0.5);
    int32_t pl = F.basel32[x] + tp + tw;
    int32_t pr = F.baser32[x] - tp - tw;
    if (K) {
        pl = pl + ((pl * kt + kp) >> kShearShift);
        pr = pr + ((pr * kt + kp) >> kShearShift);
    }
    if (CC) {
        pl = floor_small(pl / F.cc + 0.5);
        pr = floor_small(pr / F.cc + 0.5);
    }
    xl[x] = source_index(pl, F.hw);
    xr[x] = source_index(pr, F.hw);
}

// The general mapping of the columns [x, e).
QV_ALWAYS_INLINE inline void map_columns_general(const Frame &F, const RowTerms &r, int x, int e, int16_t *xl,
                                                 int16_t *xr) {
    for (; x < e; x++) {
        const int64_t tw = F.tw_on ? round_int(F.aw[x] * r.pyd / F.Bw) : 0;
        xl[x] = map_general(F, F.basel[x], 1, tw, r);
        xr[x] = map_general(F, F.baser[x], -1, tw, r);
    }
}

// Whether a row fits the row-wise mapping, and its margins (compositing_map.cpp).
RowFit row_fits(const Frame &F, const RowTerms &r);

// The row-wise mapping of a row that fits it (see row_fits): kernel(fit, tw, k, cc, kf)
// with the row's fit and its flags as std::bool_constant arguments: twist, trapezoid step,
// width factor below 1, and the trapezoid step as one product (RowFit::k_fold, only with
// the trapezoid step); false where the row does not fit.
template <class Kernel>
QV_ALWAYS_INLINE inline bool map_row_wise_with(const Frame &F, const RowTerms &r, Kernel &&kernel) {
    const RowFit fit = row_fits(F, r);
    if (!fit.ok) return false;
    with_flags(
        [&](auto tw, auto k, auto cc, auto kf) QV_ALWAYS_INLINE {
            if constexpr (k || !kf) kernel(fit, tw, k, cc, kf);
        },
        F.tw_on, F.k_on, F.cc < 1, F.k_on && fit.k_fold);
    return true;
}

}  // namespace compositing_detail

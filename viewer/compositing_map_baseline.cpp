// The row mapping of level 0, the portable level: plain C++ and the compiler's generic
// vectors of 16 bytes, compiled for the baseline (and for any other architecture).
// - map_row_wise_baseline: the row-wise mapping of a row that fits it (row_fits), 8
//   columns a block, the twist term in single precision from both ends of its margin;
// - map_fast_baseline: the fast path's mapping one column at a time, the quotients as
//   products with reciprocals.
// Both map the columns whose rounding they leave in doubt again with the exact mapping
// (map_fast_exact), so they give the bytes of the general mapping.
#include "viewer/compositing_map.h"

#include <cstring>

namespace compositing_detail {

namespace {

// floor(fl(q + 0.5)) from an approximation of q that is within a few units in the
// last place; sets doubt when q + 0.5 lies so near an integer that the exact quotient
// could round to the other side.
__attribute__((always_inline)) inline int32_t round_near(double q, int &doubt) {
    const double s = q + 0.5;
    const int32_t f = floor_small(s);
    const double frac = s - static_cast<double>(f);
    const double tol = (q < 0 ? -q : q) * 0x1p-46 + 0x1p-40;
    doubt |= (frac < tol) | (frac > 1.0 - tol);
    return f;
}

// The mapping of a row with the quotients taken as products with reciprocals; the
// few columns whose rounding is in doubt are then mapped again with true quotients.
template <bool TW, bool K, bool CC>
__attribute__((always_inline)) inline void map_fast(const Frame &F, const RowTerms &r, int16_t *__restrict xl,
                                                    int16_t *__restrict xr,
                                                    unsigned char *__restrict doubt_row) {
    const int32_t tp = static_cast<int32_t>(r.tp), kt = static_cast<int32_t>(r.kt),
                  kp = static_cast<int32_t>(r.kp) + kShearHalf, hw = F.hw;
    const double pyd = r.pyd, inv_bw = 1.0 / F.Bw, inv_cc = 1.0 / F.cc;
    const int32_t *__restrict basel = F.basel32, *__restrict baser = F.baser32;
    const double *__restrict aw = F.aw;
    const int n = F.n;
    int any = 0;
#pragma omp simd reduction(| : any)
    for (int x = 0; x < n; x++) {
        int doubt = 0;
        int32_t tw = 0;
        if (TW) tw = round_near(aw[x] * pyd * inv_bw, doubt);
        int32_t pl = basel[x] + tp + tw;
        int32_t pr = baser[x] - tp - tw;
        if (K) {
            pl = pl + ((pl * kt + kp) >> kShearShift);
            pr = pr + ((pr * kt + kp) >> kShearShift);
        }
        if (CC) {
            pl = round_near(pl * inv_cc, doubt);
            pr = round_near(pr * inv_cc, doubt);
        }
        xl[x] = source_index(pl, hw);
        xr[x] = source_index(pr, hw);
        doubt_row[x] = static_cast<unsigned char>(doubt);
        any |= doubt;
    }
    if ((TW || CC) && any)
        for (int x = 0; x < n; x++)
            if (doubt_row[x]) map_fast_exact<TW, K, CC>(F, r, x, xl, xr);
}

// ---- The row-wise mapping in generic vectors (level 0) ----
// The same mapping as map_rows16, written with the compiler's generic vectors of W bytes
// (16: the baseline's registers, two to a block of Frame::basel32_split). Level 0
// compiles it for the baseline; compiled for AVX2 it measured slower than map_rows8,
// which level 1 keeps. Products and sums are rounded one at a time (no fused
// multiply-add): the twist margin covers the extra rounding, and the width factor uses
// the limit of row_fits for that case. A column with a quotient in doubt is mapped again
// exactly (map_fast_exact).

template <class V>
QV_ALWAYS_INLINE inline bool any_lane(V m) {
    // Whole 64-bit halves at a time: the lanes of a comparison are 0 or all ones.
    uint64_t h[sizeof(V) / 8];
    std::memcpy(h, &m, sizeof m);
    uint64_t any = 0;
    for (uint64_t v : h) any |= v;
    return any != 0;
}

// The doubts of the lanes of a block of the level-0 row-wise mapping, its even columns
// (d0) and its odd ones (d1).
template <class V>
struct BlockDoubts {
    V d0, d1;
};

// The columns in doubt of the noted blocks (first columns at, their doubts in doubts),
// mapped again exactly (a row that fits the row-wise mapping keeps every value inside 32
// bits, as the fast path needs).
template <bool TW, bool K, bool CC, class V>
__attribute__((noinline)) void map_noted_blocks(const Frame &F, const RowTerms &r, const int *at,
                                                const BlockDoubts<V> *doubts, size_t count, int16_t *xl,
                                                int16_t *xr) {
    for (size_t i = 0; i < count; i++)
        for (int k = 0; k < static_cast<int>(sizeof(V) / sizeof(doubts[i].d0[0])); k++) {
            const int c = at[i] + 2 * k;
            if (doubts[i].d0[k]) map_fast_exact<TW, K, CC>(F, r, c, xl, xr);
            if (doubts[i].d1[k]) map_fast_exact<TW, K, CC>(F, r, c + 1, xl, xr);
        }
}

// The body, 2N columns a block, its even columns in one vector and its odd ones in
// the other (Frame::basel32_split, Frame::aw_f_split): the 16-bit columns of a block are
// then the low words of the even lanes and of the odd lanes put side by side. For
// |v| < 2^22, v + kMagic is kMagic plus the nearest integer of v (ties to even) exactly,
// and its bits are those of kMagic plus that integer: the twist term is taken from those
// bits without a conversion, and so are the width factor's columns (the low 16 bits of
// kMagic are zero).
// The two eyes' positions before the trapezoid step add up to the sum of their column
// terms, 256 x plus a constant (their vertical-axis terms cancel, Frame::basel), so the
// right eye's position and trapezoid product follow from the left eye's and a sum that
// advances by a constant each block (32-bit wrapping arithmetic, exact since the true
// values stay inside 32 bits, see row_fits): one product for both eyes.
template <int W, bool TW, bool K, bool CC, bool KF>
QV_ALWAYS_INLINE inline void map_rows_generic(const Frame &F, const RowTerms &r, const RowFit &fit,
                                              int16_t *__restrict xl, int16_t *__restrict xr) {
    typedef typename Lanes<W>::i32 vi;
    typedef typename Lanes<W>::u32 vu;
    typedef typename Lanes<W>::f32 vf;
    constexpr int N = Lanes<W>::N;
    static_assert(2 * N == kSplitBlock, "a block is one vector of even and one of odd columns");
    constexpr float kMagic = 12582912.0f;         // 1.5 * 2^23: the sum keeps no fraction
    constexpr uint32_t kMagicBits = 0x4B400000u;  // its bits
    const int n = F.n;
    const float *const aw_f = F.aw_f_split;
    const int32_t *const basel32 = F.basel32_split;
    const float cf = static_cast<float>(r.pyd / F.Bw), tol = fit.tol;
    // The left eye's position: its column term plus the twist term, which comes with the
    // bits of kMagic, plus tpl.
    const uint32_t tpl = static_cast<uint32_t>(r.tp) - (TW ? kMagicBits : 0u);
    // The trapezoid step's factor: kt, or kt + 8192 where the step is one product; its
    // product p kf + kp is q kf + kpt with q = p - tpl.
    const uint32_t kf = static_cast<uint32_t>(KF ? r.kt + kShearOne : r.kt);
    const uint32_t kp = static_cast<uint32_t>(r.kp + kShearHalf), kpt = tpl * kf + kp;
    const int32_t hw = F.hw;
    const float rf = static_cast<float>(1.0 / (kSub * F.cc)), c1 = static_cast<float>(F.hw + kNearestOffset);
    const float limit = fit.cc_limit_unfused;
    // The sum of both eyes' positions in the even columns x, x + 2.. (sp), and of their
    // trapezoid products p kf + kp (sm); those of the odd columns are 256 and 256 kf more.
    vu lane;
    for (int k = 0; k < N; k++) lane[k] = static_cast<uint32_t>(2 * k);
    const uint32_t s0 = static_cast<uint32_t>(F.basel32[0]) + static_cast<uint32_t>(F.baser32[0]);
    vu sp = s0 + kSumStep * lane, sm = sp * kf + 2 * kp;
    const uint32_t odd = kSumStep, modd = odd * kf;
    const uint32_t step = kSumStep * 2 * N, mstep = step * kf;
    // The left eye's positions of N columns before the trapezoid step, less tpl; doubt
    // where the two ends of the twist's margin round apart.
    auto left = [&](int at, vi &doubt) QV_ALWAYS_INLINE {
        vu p;
        std::memcpy(&p, basel32 + at, sizeof p);
        if (TW) {
            vf a;
            std::memcpy(&a, aw_f + at, sizeof a);
            const vf q = a * cf;
            const vf lo = (q - tol) + kMagic, hi = (q + tol) + kMagic;
            doubt |= lo != hi;
            p += (vu)lo;
        }
        return p;
    };
    // Both eyes' positions after the trapezoid step, from the left eye's position before
    // it less tpl, and the sums.
    auto trapezoid = [&](vu q, vu sp, vu sm, vi &al, vi &ar) QV_ALWAYS_INLINE {
        const vu pl = q + tpl, pr = sp - pl;
        if (!K) {
            al = (vi)pl;
            ar = (vi)pr;
            return;
        }
        const vu ml = q * kf + kpt;
        const vi dl = (vi)ml >> kShearShift, dr = (vi)(sm - ml) >> kShearShift;
        al = KF ? dl : (vi)pl + dl;
        ar = KF ? dr : (vi)pr + dr;
    };
    // The columns of one eye in their low 16 bits (the stores keep no more); off: the
    // distance of the width factor's quotient from its nearest integer.
    auto cols = [&](vi p, vf &off) QV_ALWAYS_INLINE {
        if (!CC) return ((p + kSubHalf) >> kSubShift) + hw;
        const vf z = __builtin_convertvector(p, vf) * rf + c1;
        const vf m = z + kMagic;
        off = (vf)((vi)(z - (m - kMagic)) & 0x7FFFFFFF);
        return (vi)m;
    };
    // The 2N columns of a block from its even and its odd ones (row_fits keeps every
    // column inside 16 bits).
    auto store = [](int16_t *to, vi even, vi odd) QV_ALWAYS_INLINE {
        const vi both = (even & 0xFFFF) | (odd << 16);
        std::memcpy(to, &both, sizeof both);
    };
    auto larger = [](vf a, vf b) QV_ALWAYS_INLINE { return a > b ? a : b; };
    // The blocks with a column in doubt, mapped again when the list fills up and at the
    // end: the common loop has no branch that is hard to guess.
    constexpr int kNoted = 32;
    int noted_at[kNoted];
    BlockDoubts<vi> noted[kNoted];
    size_t doubts = 0;
    int x = 0;
    for (; x + 2 * N <= n; x += 2 * N) {
        // One half after the other: fewer values live at a time.
        auto half = [&](int at, vu sph, vu smh, vi &l, vi &rc, vi &d) QV_ALWAYS_INLINE {
            vi al, ar;
            trapezoid(left(at, d), sph, smh, al, ar);
            vf ol = vf{}, orr = vf{};
            l = cols(al, ol);
            rc = cols(ar, orr);
            if (CC) d |= larger(ol, orr) >= limit;
        };
        vi d0 = vi{}, d1 = vi{};  // doubt in the even columns, the odd ones
        vi l0, r0, l1, r1;
        half(x, sp, sm, l0, r0, d0);
        half(x + N, sp + odd, sm + modd, l1, r1, d1);
        store(xl + x, l0, l1);
        store(xr + x, r0, r1);
        if (TW || CC) {
            noted_at[doubts] = x;
            noted[doubts] = BlockDoubts<vi>{d0, d1};
            doubts += any_lane(d0 | d1);
            if (doubts == kNoted) {
                map_noted_blocks<TW, K, CC>(F, r, noted_at, noted, doubts, xl, xr);
                doubts = 0;
            }
        }
        sp += step;
        sm += mstep;
    }
    if ((TW || CC) && doubts) map_noted_blocks<TW, K, CC>(F, r, noted_at, noted, doubts, xl, xr);
    map_columns_general(F, r, x, n, xl, xr);
}

}  // namespace

// The row-wise mapping entries of the levels: 16-byte generic vectors for level 0, 8 or
// 16 columns at a time for levels 1 and 2.
bool map_row_wise_baseline(const Frame &F, const RowTerms &r, int16_t *xl, int16_t *xr) {
    return map_row_wise_with(F, r,
                             [&](const RowFit &fit, auto tw, auto k, auto cc, auto kf) QV_ALWAYS_INLINE {
                                 map_rows_generic<16, tw, k, cc, kf>(F, r, fit, xl, xr);
                             });
}

// The fast path's mapping one column at a time (level 0), for rows outside row_fits.
void map_fast_baseline(const Frame &F, const RowTerms &r, int16_t *xl, int16_t *xr, unsigned char *doubt) {
    with_flags([&](auto tw, auto k, auto cc) { map_fast<tw, k, cc>(F, r, xl, xr, doubt); }, F.tw_on, F.k_on,
               F.cc < 1);
}

}  // namespace compositing_detail

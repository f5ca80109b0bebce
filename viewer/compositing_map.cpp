// The row mapping of the compositing: for every row of the preview, the source column of
// each eye for each column (compositing_internal.h has the records; the frame set-up and
// the row loop are in compositing.cpp).
//
// Paths, all giving the same bytes as the general mapping (the exactness tables compare
// each with the reference); map_row picks one per row:
// - the row-wise kernels, where a row's positions stay small (row_fits): level 0 a
//   generic-vector body compiled for the baseline, level 1 map_rows8 (AVX2 with FMA, 8
//   columns at a time), level 2 map_rows16 (AVX-512, 16 columns at a time);
// - the fast path, where no position leaves 32 bits: level 0 map_fast (one column at a
//   time with reciprocals), levels 1 and 2 map_avx2 (4 columns at a time);
// - the general mapping (64-bit terms, any value) for every other row, and for the few
//   columns whose rounding the faster paths leave in doubt.
// The level comes from platform/vector_level.h through the table kPixelKernels.
#include "viewer/compositing_internal.h"
#include "platform/vector_target.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "num_bib/rounding.h"

namespace compositing_detail {

namespace {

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
    int64_t p = clamp32(base + sign * (r.tp + tw));
    p = clamp32(p + ((p * r.kt + r.kp + 4096) >> 13));
    if (F.cc < 1) p = round_int(static_cast<double>(p) / F.cc);
    return static_cast<int16_t>(static_cast<uint16_t>(((p + 64) >> 7) + F.hw));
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
                  kp = static_cast<int32_t>(r.kp) + 4096;
    int32_t tw = 0;
    if (TW) tw = floor_small(F.aw[x] * r.pyd / F.Bw + 0.5);
    int32_t pl = F.basel32[x] + tp + tw;
    int32_t pr = F.baser32[x] - tp - tw;
    if (K) {
        pl = pl + ((pl * kt + kp) >> 13);
        pr = pr + ((pr * kt + kp) >> 13);
    }
    if (CC) {
        pl = floor_small(pl / F.cc + 0.5);
        pr = floor_small(pr / F.cc + 0.5);
    }
    xl[x] = static_cast<int16_t>(static_cast<uint16_t>(((pl + 64) >> 7) + F.hw));
    xr[x] = static_cast<int16_t>(static_cast<uint16_t>(((pr + 64) >> 7) + F.hw));
}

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
                  kp = static_cast<int32_t>(r.kp) + 4096, hw = F.hw;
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
            pl = pl + ((pl * kt + kp) >> 13);
            pr = pr + ((pr * kt + kp) >> 13);
        }
        if (CC) {
            pl = round_near(pl * inv_cc, doubt);
            pr = round_near(pr * inv_cc, doubt);
        }
        xl[x] = static_cast<int16_t>(static_cast<uint16_t>(((pl + 64) >> 7) + hw));
        xr[x] = static_cast<int16_t>(static_cast<uint16_t>(((pr + 64) >> 7) + hw));
        doubt_row[x] = static_cast<unsigned char>(doubt);
        any |= doubt;
    }
    if ((TW || CC) && any)
        for (int x = 0; x < n; x++)
            if (doubt_row[x]) map_fast_exact<TW, K, CC>(F, r, x, xl, xr);
}

#if QV_X86
QV_VECTOR_BEGIN("avx2")
// The fast path's mapping, 4 columns at a time in double precision (every value is an
// integer below 2^31 or one of the rounded quotients, so the doubles are exact); a
// block with a quotient in rounding doubt is mapped again with true quotients.
template <bool TW, bool K, bool CC>
void map_avx2(const Frame &F, const RowTerms &r, int16_t *xl, int16_t *xr) {
    const int n = F.n, n4 = n & ~3;
    const __m256d pyd = _mm256_set1_pd(r.pyd), inv_bw = _mm256_set1_pd(1.0 / F.Bw);
    const __m256d inv_cc = _mm256_set1_pd(1.0 / F.cc), half = _mm256_set1_pd(0.5);
    const __m256d tp = _mm256_set1_pd(static_cast<double>(r.tp));
    const __m256d kt = _mm256_set1_pd(static_cast<double>(r.kt));
    const __m256d kp = _mm256_set1_pd(static_cast<double>(r.kp) + 4096.0);
    const __m256d scale13 = _mm256_set1_pd(0x1p-13), scale7 = _mm256_set1_pd(0x1p-7);
    const __m256d c64 = _mm256_set1_pd(64.0), hw = _mm256_set1_pd(static_cast<double>(F.hw));
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d lim_tw = _mm256_set1_pd(0.5 - F.tol_tw), lim_cc = _mm256_set1_pd(0.5 - F.tol_cc);
    const __m128i low16 = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    // floor(q + 0.5) and whether q + 0.5 lies within the margin of an integer.
    auto round_doubt = [&](__m256d q, __m256d lim, __m256d &doubt) {
        const __m256d s = _mm256_add_pd(q, half);
        const __m256d f = _mm256_floor_pd(s);
        const __m256d d = _mm256_andnot_pd(sign, _mm256_sub_pd(_mm256_sub_pd(s, f), half));
        doubt = _mm256_or_pd(doubt, _mm256_cmp_pd(d, lim, _CMP_GT_OQ));
        return f;
    };
    auto trapezoid = [&](__m256d p) {
        if (K) {
            const __m256d t = _mm256_add_pd(_mm256_mul_pd(p, kt), kp);
            p = _mm256_add_pd(p, _mm256_floor_pd(_mm256_mul_pd(t, scale13)));
        }
        return p;
    };
    for (int x = 0; x < n4; x += 4) {
        __m256d doubt = _mm256_setzero_pd();
        __m256d tw = _mm256_setzero_pd();
        if (TW)
            tw = round_doubt(_mm256_mul_pd(_mm256_mul_pd(_mm256_loadu_pd(F.aw + x), pyd), inv_bw), lim_tw,
                             doubt);
        const __m256d bl =
            _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i *>(F.basel32 + x)));
        const __m256d br =
            _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i *>(F.baser32 + x)));
        __m256d pl = trapezoid(_mm256_add_pd(_mm256_add_pd(bl, tp), tw));
        __m256d pr = trapezoid(_mm256_sub_pd(_mm256_sub_pd(br, tp), tw));
        if (CC) {
            pl = round_doubt(_mm256_mul_pd(pl, inv_cc), lim_cc, doubt);
            pr = round_doubt(_mm256_mul_pd(pr, inv_cc), lim_cc, doubt);
        }
        const __m256d cl = _mm256_add_pd(_mm256_floor_pd(_mm256_mul_pd(_mm256_add_pd(pl, c64), scale7)), hw);
        const __m256d cr = _mm256_add_pd(_mm256_floor_pd(_mm256_mul_pd(_mm256_add_pd(pr, c64), scale7)), hw);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(xl + x),
                         _mm_shuffle_epi8(_mm256_cvttpd_epi32(cl), low16));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(xr + x),
                         _mm_shuffle_epi8(_mm256_cvttpd_epi32(cr), low16));
        if ((TW || CC) && _mm256_movemask_pd(doubt))
            for (int k = x; k < x + 4; k++) map_fast_exact<TW, K, CC>(F, r, k, xl, xr);
    }
    for (int x = n4; x < n; x++) map_fast_exact<TW, K, CC>(F, r, x, xl, xr);
}
QV_VECTOR_END

void map_row_avx2(const Frame &F, const RowTerms &r, int16_t *xl, int16_t *xr) {
    with_flags([&](auto tw, auto k, auto cc) { map_avx2<tw, k, cc>(F, r, xl, xr); }, F.tw_on, F.k_on,
               F.cc < 1);
}
#endif  // QV_X86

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
        const int64_t P = M0 * std::llabs(r.kt) + std::llabs(r.kp) + 4096;
        if (P >= (int64_t(1) << 31)) return f;
        M1 = M0 + (P >> 13) + 1;
        // p + ((p kt + kp + 4096) >> 13) is (p (kt + 8192) + kp + 4096) >> 13, the shift
        // being a floor division; this product stays inside 32 bits as well.
        f.k_fold = M0 * std::llabs(r.kt + 8192) + std::llabs(r.kp) + 4096 < (int64_t(1) << 31);
    }
    double cols;
    if (F.cc < 1) {
        const double rd = 1.0 / (128.0 * F.cc);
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
        cols = static_cast<double>((M1 + 64) >> 7) + 1;
    }
    f.ok = cols + F.hw < 32000.0;
    return f;
}

#if QV_X86
QV_VECTOR_BEGIN("avx2,fma")
// The same mapping on 8 columns at a time with AVX2 and FMA. Every term is first taken
// in single precision: the twist from both ends of its margin, the width factor as in
// map_rows16 (z = fl(p * rf + c), in doubt where z lies cc_limit or more from its
// nearest integer). The doubts of a block are gathered into one test; the blocks with any
// are noted and mapped again with the exact terms (the twist in double precision as the
// general path takes it, the width factor in double precision, see row_fits) once 32 are
// noted and at the end: the common loop has no branch that is hard to guess. The
// lambdas take copies, so that nothing of the common loop lives in memory the stores
// could reach. KF: the trapezoid step as one product (RowFit::k_fold).
template <bool TW, bool K, bool CC, bool KF>
void map_rows8(const Frame &F, const RowTerms &r, const RowFit &fit, int16_t *xl, int16_t *xr) {
    const float tol = fit.tol;
    const int n = F.n, n8 = n & ~7;
    // Local copies: the stores below could otherwise alias the frame's pointers.
    const float *const aw_f = F.aw_f;
    const double *const aw = F.aw;
    const int32_t *const basel32 = F.basel32;
    const __m256 cf = _mm256_set1_ps(static_cast<float>(r.pyd / F.Bw)), tolv = _mm256_set1_ps(tol);
    const __m256d pyd = _mm256_set1_pd(r.pyd), bw = _mm256_set1_pd(F.Bw), half = _mm256_set1_pd(0.5);
    const __m256i tp = _mm256_set1_epi32(static_cast<int32_t>(r.tp));
    const __m256i kp = _mm256_set1_epi32(static_cast<int32_t>(r.kp + 4096));
    const __m256i c64 = _mm256_set1_epi32(64), hw = _mm256_set1_epi32(F.hw);
    const __m256d rd = _mm256_set1_pd(1.0 / (128.0 * F.cc));
    const __m256d c2 = _mm256_set1_pd(F.hw + 1.0 / 256);
    const __m256 rf = _mm256_set1_ps(static_cast<float>(1.0 / (128.0 * F.cc)));
    const __m256 cf1 = _mm256_set1_ps(static_cast<float>(F.hw + 1.0 / 256)),
                 limit = _mm256_set1_ps(fit.cc_limit);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    // The trapezoid step's factor: kt, or kt + 8192 where the step is one product.
    const uint32_t kf1 = static_cast<uint32_t>(KF ? r.kt + 8192 : r.kt);
    const __m256i kf = _mm256_set1_epi32(static_cast<int32_t>(kf1));
    // The two eyes' positions before the trapezoid step add up to the sum of their column
    // terms, 256 x plus a constant (Frame::basel): sp for the columns x..x + 7, and sm the
    // sum of their trapezoid products p kf + kp (32-bit wrapping arithmetic, exact since
    // the true values stay inside 32 bits, see row_fits).
    const __m256i sp0 =
        _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(basel32[0]) +
                                                                static_cast<uint32_t>(F.baser32[0]))),
                         _mm256_setr_epi32(0, 256, 512, 768, 1024, 1280, 1536, 1792));
    const __m256i sm0 = _mm256_add_epi32(_mm256_mullo_epi32(sp0, kf), _mm256_add_epi32(kp, kp));
    const __m256i sp_step = _mm256_set1_epi32(2048), sm_step = _mm256_mullo_epi32(sp_step, kf);
    const __m256i kpt = _mm256_add_epi32(_mm256_mullo_epi32(tp, kf), kp);  // kp with tp's share
    // Both eyes' positions after the trapezoid step, from q, the left eye's column term
    // plus the twist term (its position less tp): one product for both eyes.
    auto trapezoid = [=](__m256i q, __m256i sp, __m256i sm, __m256i &al, __m256i &ar) {
        const __m256i pl = _mm256_add_epi32(q, tp), pr = _mm256_sub_epi32(sp, pl);
        if (!K) {
            al = pl;
            ar = pr;
            return;
        }
        const __m256i ml = _mm256_add_epi32(_mm256_mullo_epi32(q, kf), kpt);
        const __m256i dl = _mm256_srai_epi32(ml, 13), dr = _mm256_srai_epi32(_mm256_sub_epi32(sm, ml), 13);
        al = KF ? dl : _mm256_add_epi32(pl, dl);
        ar = KF ? dr : _mm256_add_epi32(pr, dr);
    };
    auto cols_int = [=](__m256i p) {
        return _mm256_add_epi32(_mm256_srai_epi32(_mm256_add_epi32(p, c64), 7), hw);
    };
    auto cols_double = [=](__m256i p) {
        const __m128i lo =
            _mm256_cvtpd_epi32(_mm256_fmadd_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(p)), rd, c2));
        const __m128i hi =
            _mm256_cvtpd_epi32(_mm256_fmadd_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(p, 1)), rd, c2));
        return _mm256_set_m128i(hi, lo);
    };
    auto store = [=](int x, __m256i cl, __m256i cr) {
        // row_fits keeps every column inside 16 bits.
        const __m256i both = _mm256_permute4x64_epi64(_mm256_packs_epi32(cl, cr), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(xl + x), _mm256_castsi256_si128(both));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(xr + x), _mm256_extracti128_si256(both, 1));
    };
    // The block of the columns x .. x + 7 again with the exact terms.
    auto exact = [=](int x) __attribute__((noinline)) {
        const uint32_t s = 256u * static_cast<uint32_t>(x);
        const __m256i sp = _mm256_add_epi32(sp0, _mm256_set1_epi32(static_cast<int32_t>(s)));
        const __m256i sm = _mm256_add_epi32(sm0, _mm256_set1_epi32(static_cast<int32_t>(s * kf1)));
        __m256i qx = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(basel32 + x));
        if (TW) {
            auto exact4 = [=](int k) {
                const __m256d v = _mm256_div_pd(_mm256_mul_pd(_mm256_loadu_pd(aw + x + k), pyd), bw);
                return _mm256_cvtpd_epi32(_mm256_floor_pd(_mm256_add_pd(v, half)));
            };
            qx = _mm256_add_epi32(qx, _mm256_set_m128i(exact4(4), exact4(0)));
        }
        __m256i ql, qr;
        trapezoid(qx, sp, sm, ql, qr);
        if (CC)
            store(x, cols_double(ql), cols_double(qr));
        else
            store(x, cols_int(ql), cols_int(qr));
    };
    // The first columns of the blocks in doubt, mapped again when the list fills up and
    // at the end.
    constexpr int kNoted = 32;
    int in_doubt[kNoted], doubts = 0;
    __m256i sp = sp0, sm = sm0;
    for (int x = 0; x < n8; x += 8) {
        const __m256i base = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(basel32 + x));
        __m256i q = base, doubt = _mm256_setzero_si256();
        if (TW) {
            const __m256 a = _mm256_loadu_ps(aw_f + x);
            const __m256i lo = _mm256_cvtps_epi32(_mm256_fmsub_ps(a, cf, tolv));
            const __m256i tw = _mm256_cvtps_epi32(_mm256_fmadd_ps(a, cf, tolv));
            doubt = _mm256_xor_si256(lo, tw);
            q = _mm256_add_epi32(q, tw);
        }
        __m256i pl, pr;
        trapezoid(q, sp, sm, pl, pr);
        __m256i cl, cr;
        if (CC) {
            const __m256 zl = _mm256_fmadd_ps(_mm256_cvtepi32_ps(pl), rf, cf1);
            const __m256 zr = _mm256_fmadd_ps(_mm256_cvtepi32_ps(pr), rf, cf1);
            const __m256 nl = _mm256_round_ps(zl, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
            const __m256 nr = _mm256_round_ps(zr, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
            // The larger distance of the two eyes' z from their nearest integers.
            const __m256 off = _mm256_max_ps(_mm256_and_ps(_mm256_sub_ps(zl, nl), magnitude),
                                             _mm256_and_ps(_mm256_sub_ps(zr, nr), magnitude));
            doubt = _mm256_or_si256(doubt, _mm256_castps_si256(_mm256_cmp_ps(off, limit, _CMP_GE_OQ)));
            cl = _mm256_cvtps_epi32(nl);
            cr = _mm256_cvtps_epi32(nr);
        } else {
            cl = cols_int(pl);
            cr = cols_int(pr);
        }
        store(x, cl, cr);
        if (TW || CC) {
            in_doubt[doubts] = x;
            doubts += !_mm256_testz_si256(doubt, doubt);
            if (doubts == kNoted) {
                for (int i = 0; i < doubts; i++) exact(in_doubt[i]);
                doubts = 0;
            }
        }
        sp = _mm256_add_epi32(sp, sp_step);
        sm = _mm256_add_epi32(sm, sm_step);
    }
    for (int i = 0; i < doubts; i++) exact(in_doubt[i]);
    for (int x = n8; x < n; x++) {
        const int64_t tw = F.tw_on ? round_int(F.aw[x] * r.pyd / F.Bw) : 0;
        xl[x] = map_general(F, F.basel[x], 1, tw, r);
        xr[x] = map_general(F, F.baser[x], -1, tw, r);
    }
}
QV_VECTOR_END

QV_VECTOR_BEGIN("avx512f,avx512bw,avx512dq,avx512vl,avx2,fma")
#pragma GCC diagnostic push
// The compiler's own headers trip this warning on the 512-bit conversions.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
// The same mapping on 16 columns at a time. The width factor is first taken in single
// precision: z = fl(p * rf + c) with rf = fl(r), c = WP div 2 + 1/256 (exact), against the
// true Z = p * r + c. Where z lies cc_limit or more from its nearest integer (so near a
// half-integer that Z could round the other way), the block is mapped again in double
// precision as above; elsewhere z and Z round to the same integer (the limit keeps twice
// the error bound of z, see row_fits).
template <bool TW, bool K, bool CC, bool KF>
void map_rows16(const Frame &F, const RowTerms &r, const RowFit &fit, int16_t *xl, int16_t *xr) {
    const float tol = fit.tol;
    const int n = F.n, n16 = n & ~15;
    // Local copies: the stores below could otherwise alias the frame's pointers.
    const float *const aw_f = F.aw_f;
    const int32_t *const basel32 = F.basel32, *const baser32 = F.baser32;
    const __m512 cf = _mm512_set1_ps(static_cast<float>(r.pyd / F.Bw)), tolv = _mm512_set1_ps(tol);
    const __m512d pyd = _mm512_set1_pd(r.pyd), bw = _mm512_set1_pd(F.Bw), half = _mm512_set1_pd(0.5);
    const __m512i tp = _mm512_set1_epi32(static_cast<int32_t>(r.tp));
    const __m512i kt = _mm512_set1_epi32(static_cast<int32_t>(r.kt));
    const __m512i kp = _mm512_set1_epi32(static_cast<int32_t>(r.kp + 4096));
    const __m512i c64 = _mm512_set1_epi32(64), hw = _mm512_set1_epi32(F.hw);
    const __m512d rd = _mm512_set1_pd(1.0 / (128.0 * F.cc));
    const __m512d c2 = _mm512_set1_pd(F.hw + 1.0 / 256);
    const __m512 rf = _mm512_set1_ps(static_cast<float>(1.0 / (128.0 * F.cc)));
    const __m512 cf1 = _mm512_set1_ps(static_cast<float>(F.hw + 1.0 / 256)),
                 limit = _mm512_set1_ps(fit.cc_limit);
    // The low words of the left eye's 16 dwords, then of the right eye's (row_fits keeps
    // every column inside 16 bits).
    const __m512i low_words = _mm512_setr_epi32(
        0x00020000, 0x00060004, 0x000A0008, 0x000E000C, 0x00120010, 0x00160014, 0x001A0018, 0x001E001C,
        0x00220020, 0x00260024, 0x002A0028, 0x002E002C, 0x00320030, 0x00360034, 0x003A0038, 0x003E003C);
    const __m512i kt_fold = _mm512_set1_epi32(static_cast<int32_t>(r.kt + 8192));
    auto trapezoid = [&](__m512i p) {
        if (!K) return p;
        if (KF) return _mm512_srai_epi32(_mm512_add_epi32(_mm512_mullo_epi32(p, kt_fold), kp), 13);
        return _mm512_add_epi32(p, _mm512_srai_epi32(_mm512_add_epi32(_mm512_mullo_epi32(p, kt), kp), 13));
    };
    auto cols_double = [&](__m512i p) {
        const __m256i lo =
            _mm512_cvtpd_epi32(_mm512_fmadd_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(p)), rd, c2));
        const __m256i hi =
            _mm512_cvtpd_epi32(_mm512_fmadd_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(p, 1)), rd, c2));
        return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
    };
    // The columns of both eyes from their positions after the twist.
    auto cols = [&](__m512i pl, __m512i pr, __m512i &cl, __m512i &cr) {
        pl = trapezoid(pl);
        pr = trapezoid(pr);
        if (!CC) {
            cl = _mm512_add_epi32(_mm512_srai_epi32(_mm512_add_epi32(pl, c64), 7), hw);
            cr = _mm512_add_epi32(_mm512_srai_epi32(_mm512_add_epi32(pr, c64), 7), hw);
            return;
        }
        const __m512 zl = _mm512_fmadd_ps(_mm512_cvtepi32_ps(pl), rf, cf1);
        const __m512 zr = _mm512_fmadd_ps(_mm512_cvtepi32_ps(pr), rf, cf1);
        // z minus its nearest integer for both eyes; the larger size of the two.
        const __m512 off =
            _mm512_range_ps(_mm512_reduce_ps(zl, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC),
                            _mm512_reduce_ps(zr, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC), 0x0B);
        if (_mm512_cmp_ps_mask(off, limit, _CMP_GE_OQ)) {
            cl = cols_double(pl);
            cr = cols_double(pr);
        } else {
            cl = _mm512_cvtps_epi32(zl);
            cr = _mm512_cvtps_epi32(zr);
        }
    };
    for (int x = 0; x < n16; x += 16) {
        __m512i tpw = tp;
        if (TW) {
            const __m512 a = _mm512_loadu_ps(aw_f + x);
            const __m512i lo = _mm512_cvtps_epi32(_mm512_fmsub_ps(a, cf, tolv));
            __m512i tw = _mm512_cvtps_epi32(_mm512_fmadd_ps(a, cf, tolv));
            if (_mm512_cmpneq_epi32_mask(lo, tw)) {
                // Rounding in doubt: the exact terms floor(aw * pyd / Bw + 0.5) in double
                // precision, as the general path takes them.
                auto exact8 = [&](int k) {
                    const __m512d v = _mm512_div_pd(_mm512_mul_pd(_mm512_loadu_pd(F.aw + x + k), pyd), bw);
                    return _mm512_cvtpd_epi32(_mm512_roundscale_pd(
                        _mm512_add_pd(v, half), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
                };
                tw = _mm512_inserti64x4(_mm512_castsi256_si512(exact8(0)), exact8(8), 1);
            }
            tpw = _mm512_add_epi32(tpw, tw);
        }
        const __m512i pl = _mm512_add_epi32(_mm512_loadu_si512(basel32 + x), tpw);
        const __m512i pr = _mm512_sub_epi32(_mm512_loadu_si512(baser32 + x), tpw);
        __m512i cl, cr;
        cols(pl, pr, cl, cr);
        const __m512i both = _mm512_permutex2var_epi16(cl, low_words, cr);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(xl + x), _mm512_castsi512_si256(both));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(xr + x), _mm512_extracti64x4_epi64(both, 1));
    }
    for (int x = n16; x < n; x++) {
        const int64_t tw = F.tw_on ? round_int(F.aw[x] * r.pyd / F.Bw) : 0;
        xl[x] = map_general(F, F.basel[x], 1, tw, r);
        xr[x] = map_general(F, F.baser[x], -1, tw, r);
    }
}
#pragma GCC diagnostic pop
QV_VECTOR_END
#endif  // QV_X86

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

// The general mapping of the columns [x, e).
inline void map_columns_general(const Frame &F, const RowTerms &r, int x, int e, int16_t *xl, int16_t *xr) {
    for (; x < e; x++) {
        const int64_t tw = F.tw_on ? round_int(F.aw[x] * r.pyd / F.Bw) : 0;
        xl[x] = map_general(F, F.basel[x], 1, tw, r);
        xr[x] = map_general(F, F.baser[x], -1, tw, r);
    }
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
    const uint32_t kf = static_cast<uint32_t>(KF ? r.kt + 8192 : r.kt);
    const uint32_t kp = static_cast<uint32_t>(r.kp + 4096), kpt = tpl * kf + kp;
    const int32_t hw = F.hw;
    const float rf = static_cast<float>(1.0 / (128.0 * F.cc)), c1 = static_cast<float>(F.hw + 1.0 / 256);
    const float limit = fit.cc_limit_unfused;
    // The sum of both eyes' positions in the even columns x, x + 2.. (sp), and of their
    // trapezoid products p kf + kp (sm); those of the odd columns are 256 and 256 kf more.
    vu lane;
    for (int k = 0; k < N; k++) lane[k] = static_cast<uint32_t>(2 * k);
    const uint32_t s0 = static_cast<uint32_t>(F.basel32[0]) + static_cast<uint32_t>(F.baser32[0]);
    vu sp = s0 + 256u * lane, sm = sp * kf + 2 * kp;
    const uint32_t odd = 256u, modd = odd * kf;
    const uint32_t step = 256u * 2 * N, mstep = step * kf;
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
        const vi dl = (vi)ml >> 13, dr = (vi)(sm - ml) >> 13;
        al = KF ? dl : (vi)pl + dl;
        ar = KF ? dr : (vi)pr + dr;
    };
    // The columns of one eye in their low 16 bits (the stores keep no more); off: the
    // distance of the width factor's quotient from its nearest integer.
    auto cols = [&](vi p, vf &off) QV_ALWAYS_INLINE {
        if (!CC) return ((p + 64) >> 7) + hw;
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

}  // namespace

// The row-wise mapping entries of the levels: 16-byte generic vectors for level 0, 8 or
// 16 columns at a time for levels 1 and 2.
QV_NO_CONTRACT bool map_row_wise_baseline(const Frame &F, const RowTerms &r, int16_t *xl, int16_t *xr) {
    return map_row_wise_with(F, r,
                             [&](const RowFit &fit, auto tw, auto k, auto cc, auto kf) QV_ALWAYS_INLINE {
                                 map_rows_generic<16, tw, k, cc, kf>(F, r, fit, xl, xr);
                             });
}

#if QV_X86
bool map_row_wise_avx2(const Frame &F, const RowTerms &r, int16_t *xl, int16_t *xr) {
    return map_row_wise_with(F, r, [&](const RowFit &fit, auto tw, auto k, auto cc, auto kf) {
        map_rows8<tw, k, cc, kf>(F, r, fit, xl, xr);
    });
}

bool map_row_wise_avx512(const Frame &F, const RowTerms &r, int16_t *xl, int16_t *xr) {
    return map_row_wise_with(F, r, [&](const RowFit &fit, auto tw, auto k, auto cc, auto kf) {
        map_rows16<tw, k, cc, kf>(F, r, fit, xl, xr);
    });
}
#endif  // QV_X86

// The fast path's mapping one column at a time (level 0), for rows outside row_fits.
void map_fast_baseline(const Frame &F, const RowTerms &r, int16_t *xl, int16_t *xr, unsigned char *doubt) {
    with_flags([&](auto tw, auto k, auto cc) { map_fast<tw, k, cc>(F, r, xl, xr, doubt); }, F.tw_on, F.k_on,
               F.cc < 1);
}

#if QV_X86
void map_fast_avx2(const Frame &F, const RowTerms &r, int16_t *xl, int16_t *xr, unsigned char *) {
    map_row_avx2(F, r, xl, xr);
}
#endif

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

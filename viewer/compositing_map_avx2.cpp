// The row mapping of level 1 (AVX2 with FMA; every function carries its target):
// - map_row_wise_avx2: the row-wise mapping of a row that fits it (row_fits), 8 columns
//   at a time (map_rows8);
// - map_fast_avx2: the fast path's mapping, 4 columns at a time in double precision
//   (map_avx2); level 2 takes it too.
// Both map the blocks whose rounding they leave in doubt again with exact terms, so they
// give the bytes of the general mapping.
#include "viewer/compositing_map.h"

#if QV_X86

namespace compositing_detail {

namespace {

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
    const __m256d kp = _mm256_set1_pd(static_cast<double>(r.kp) + kShearHalf);
    const __m256d scale13 = _mm256_set1_pd(1.0 / kShearOne), scale7 = _mm256_set1_pd(1.0 / kSub);
    const __m256d c64 = _mm256_set1_pd(kSubHalf), hw = _mm256_set1_pd(static_cast<double>(F.hw));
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
    const __m256i kp = _mm256_set1_epi32(static_cast<int32_t>(r.kp + kShearHalf));
    const __m256i c64 = _mm256_set1_epi32(kSubHalf), hw = _mm256_set1_epi32(F.hw);
    const __m256d rd = _mm256_set1_pd(1.0 / (kSub * F.cc));
    const __m256d c2 = _mm256_set1_pd(F.hw + kNearestOffset);
    const __m256 rf = _mm256_set1_ps(static_cast<float>(1.0 / (kSub * F.cc)));
    const __m256 cf1 = _mm256_set1_ps(static_cast<float>(F.hw + kNearestOffset)),
                 limit = _mm256_set1_ps(fit.cc_limit);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    // The trapezoid step's factor: kt, or kt + 8192 where the step is one product.
    const uint32_t kf1 = static_cast<uint32_t>(KF ? r.kt + kShearOne : r.kt);
    const __m256i kf = _mm256_set1_epi32(static_cast<int32_t>(kf1));
    // The two eyes' positions before the trapezoid step add up to the sum of their column
    // terms, 256 x plus a constant (Frame::basel): sp for the columns x..x + 7, and sm the
    // sum of their trapezoid products p kf + kp (32-bit wrapping arithmetic, exact since
    // the true values stay inside 32 bits, see row_fits).
    const __m256i sp0 =
        _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(basel32[0]) +
                                                                static_cast<uint32_t>(F.baser32[0]))),
                         _mm256_setr_epi32(0, kSumStep, 2 * kSumStep, 3 * kSumStep, 4 * kSumStep, 5 * kSumStep,
                                           6 * kSumStep, 7 * kSumStep));
    const __m256i sm0 = _mm256_add_epi32(_mm256_mullo_epi32(sp0, kf), _mm256_add_epi32(kp, kp));
    const __m256i sp_step = _mm256_set1_epi32(8 * kSumStep), sm_step = _mm256_mullo_epi32(sp_step, kf);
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
        const __m256i dl = _mm256_srai_epi32(ml, kShearShift),
                      dr = _mm256_srai_epi32(_mm256_sub_epi32(sm, ml), kShearShift);
        al = KF ? dl : _mm256_add_epi32(pl, dl);
        ar = KF ? dr : _mm256_add_epi32(pr, dr);
    };
    auto cols_int = [=](__m256i p) {
        return _mm256_add_epi32(_mm256_srai_epi32(_mm256_add_epi32(p, c64), kSubShift), hw);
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
        const uint32_t s = kSumStep * static_cast<uint32_t>(x);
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
    map_columns_general(F, r, n8, n, xl, xr);
}
QV_VECTOR_END

}  // namespace

bool map_row_wise_avx2(const Frame &F, const RowTerms &r, int16_t *xl, int16_t *xr) {
    return map_row_wise_with(F, r, [&](const RowFit &fit, auto tw, auto k, auto cc, auto kf) {
        map_rows8<tw, k, cc, kf>(F, r, fit, xl, xr);
    });
}

void map_fast_avx2(const Frame &F, const RowTerms &r, int16_t *xl, int16_t *xr, unsigned char *) {
    map_row_avx2(F, r, xl, xr);
}

}  // namespace compositing_detail

#endif  // QV_X86

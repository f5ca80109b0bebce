// The row mapping of level 2 (AVX-512; every function carries its target):
// map_row_wise_avx512, the row-wise mapping of a row that fits it (row_fits), 16 columns
// at a time (map_rows16). Its fast path is level 1's (compositing_map_avx2.cpp). Blocks
// whose rounding it leaves in doubt are mapped again in double precision, so it gives
// the bytes of the general mapping.
#include "viewer/compositing_map.h"

#if QV_X86

namespace compositing_detail {

namespace {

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
    const __m512i kp = _mm512_set1_epi32(static_cast<int32_t>(r.kp + kShearHalf));
    const __m512i c64 = _mm512_set1_epi32(kSubHalf), hw = _mm512_set1_epi32(F.hw);
    const __m512d rd = _mm512_set1_pd(1.0 / (kSub * F.cc));
    const __m512d c2 = _mm512_set1_pd(F.hw + kNearestOffset);
    const __m512 rf = _mm512_set1_ps(static_cast<float>(1.0 / (kSub * F.cc)));
    const __m512 cf1 = _mm512_set1_ps(static_cast<float>(F.hw + kNearestOffset)),
                 limit = _mm512_set1_ps(fit.cc_limit);
    // The low words of the left eye's 16 dwords, then of the right eye's (row_fits keeps
    // every column inside 16 bits).
    const __m512i low_words = _mm512_setr_epi32(
        0x00020000, 0x00060004, 0x000A0008, 0x000E000C, 0x00120010, 0x00160014, 0x001A0018, 0x001E001C,
        0x00220020, 0x00260024, 0x002A0028, 0x002E002C, 0x00320030, 0x00360034, 0x003A0038, 0x003E003C);
    const __m512i kt_fold = _mm512_set1_epi32(static_cast<int32_t>(r.kt + kShearOne));
    auto trapezoid = [&](__m512i p) {
        if (!K) return p;
        if (KF) return _mm512_srai_epi32(_mm512_add_epi32(_mm512_mullo_epi32(p, kt_fold), kp), kShearShift);
        return _mm512_add_epi32(
            p, _mm512_srai_epi32(_mm512_add_epi32(_mm512_mullo_epi32(p, kt), kp), kShearShift));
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
            cl = _mm512_add_epi32(_mm512_srai_epi32(_mm512_add_epi32(pl, c64), kSubShift), hw);
            cr = _mm512_add_epi32(_mm512_srai_epi32(_mm512_add_epi32(pr, c64), kSubShift), hw);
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

}  // namespace

bool map_row_wise_avx512(const Frame &F, const RowTerms &r, int16_t *xl, int16_t *xr) {
    return map_row_wise_with(F, r, [&](const RowFit &fit, auto tw, auto k, auto cc, auto kf) {
        map_rows16<tw, k, cc, kf>(F, r, fit, xl, xr);
    });
}

}  // namespace compositing_detail

#endif  // QV_X86

// The calibration board and the crosstalk tables: make_hinv builds the tables every
// frame with the kernel of the vector level (platform/vector_level.h), chosen once a
// call from the table hinv_rows: one generic-vector body (hinv_row) compiled for level
// 0 (two lanes) and level 1 (four lanes, AVX2), and the 512-bit hinv_eight for level 2.
// Every level gives the bytes of hinv_solve, the iteration one position at a time. The
// constants of the iteration are in compositing_constants.h; gl_calibration draws the
// board, colorfunc looks one colour up.
#include "viewer/calibration.h"
#include "platform/vector_target.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "platform/row_team.h"
#include "platform/vector_level.h"
#include "viewer/compositing.h"
#include "viewer/compositing_constants.h"
#include "viewer/globals.h"
#include "viewer/overlays.h"

using compositing_detail::kHinvDivisor;
using compositing_detail::kHinvEvaluations;
using compositing_detail::kHinvScale;
using compositing_detail::kHinvTolerance;

HinvPair hinv_solve(int i, int j, float br, float wr, float bc, float wc) {
    const double x = i / kHinvDivisor, y = j / kHinvDivisor;
    const double dbr = br, dwr = wr, dbc = bc, dwc = wc;
    float t = static_cast<float>(x + dbr * (1 - x));
    float v = static_cast<float>(y + dbc * (1 - y));
    HinvPair p{t, v, 0};
    for (int n = 1; n <= kHinvEvaluations; n++) {
        const double td = t, vd = v;
        const float tn = static_cast<float>((x + dbr * ((1 - x) - vd)) / (1 - dbr * vd + dwr * vd));
        const float vn = static_cast<float>((y + dbc * ((1 - y) - td)) / (1 - dbc * td + dwc * td));
        p = {tn, vn, n};
        if (std::fabs(static_cast<double>(tn) - td) <= kHinvTolerance &&
            std::fabs(static_cast<double>(vn) - vd) <= kHinvTolerance)
            break;
        t = tn;
        v = vn;
    }
    return p;
}

unsigned char hinv_byte(float f) {
    const double d = kHinvScale * static_cast<double>(f);
    if (!(d > 0)) return 0;  // also not a number
    if (d >= kHinvScale) return 255;
    return static_cast<unsigned char>(d);
}

namespace {

// ---- The tables' kernels, one body for every vector level ----
// hinv_row fills row i of h_r_inv and column i of h_c_inv, N table positions (i, j) at a
// time: every lane runs the iteration of hinv_solve in double precision, each quotient
// rounded to single precision, and keeps the pair of the evaluation at which it stopped.
// The body is written once with the compiler's generic vectors and compiled for each
// level below; no level contracts a product and a sum into one rounding (fused
// multiply-add), so every level gives hinv_solve's bytes.

// Vectors wider than the baseline's registers live only inside the inlined bodies, never
// between functions of different targets (the compiler notes such returns at the end of
// the file).
#pragma GCC diagnostic ignored "-Wpsabi"

template <int N>
struct HinvLanes {
    typedef double d __attribute__((vector_size(8 * N)));
    typedef float f __attribute__((vector_size(4 * N)));
    typedef long long m __attribute__((vector_size(8 * N)));
    typedef int i __attribute__((vector_size(4 * N)));
};

template <int N>
QV_ALWAYS_INLINE inline void hinv_row(int i, double br, double wr, double bc, double wc, unsigned char **hr,
                                      unsigned char **hc) {
    typedef typename HinvLanes<N>::d vd;
    typedef typename HinvLanes<N>::f vf;
    typedef typename HinvLanes<N>::m vm;
    typedef typename HinvLanes<N>::i vi;
    // A value rounded to single precision, in double lanes.
    auto to_float = [](vd v) QV_ALWAYS_INLINE {
        return __builtin_convertvector(__builtin_convertvector(v, vf), vd);
    };
    const double x = i / kHinvDivisor, omx = 1 - x;
    vd lane{};
    for (int k = 0; k < N; k++) lane[k] = k;
    for (int j0 = 0; j0 < 256; j0 += N) {
        const vd y = (lane + j0) / kHinvDivisor, omy = 1 - y;
        vd t = to_float(x + br * omx + vd{});
        vd v = to_float(y + bc * omy);
        vd rt = t, rv = v;
        vm active = vm{} - 1;
        for (int n = 1; n <= kHinvEvaluations; n++) {
            const vd tn = to_float((x + br * (omx - v)) / ((1 - br * v) + wr * v));
            const vd vn = to_float((y + bc * (omy - t)) / ((1 - bc * t) + wc * t));
            rt = active ? tn : rt;
            rv = active ? vn : rv;
            const vd dt = tn - t, dv = vn - v;
            // |dt| <= 0.001 and |dv| <= 0.001 (false for not a number).
            const vm done = (dt <= kHinvTolerance) & (dt >= -kHinvTolerance) & (dv <= kHinvTolerance) &
                            (dv >= -kHinvTolerance);
            active &= ~done;
            long long any = 0;
            for (int k = 0; k < N; k++) any |= active[k];
            if (!any) break;
            t = tn;
            v = vn;
        }
        // 255 times the fraction, truncated into 0..255; not a number gives 0.
        auto bytes = [](vd f) QV_ALWAYS_INLINE {
            vd d = kHinvScale * f;
            d = d > 0 ? d : 0;
            d = d < kHinvScale ? d : kHinvScale;
            return __builtin_convertvector(d, vi);
        };
        const vi bt = bytes(rt), bv = bytes(rv);
        for (int k = 0; k < N; k++) {
            hr[i][j0 + k] = static_cast<unsigned char>(bt[k]);
            hc[j0 + k][i] = static_cast<unsigned char>(bv[k]);
        }
    }
}

typedef void (*HinvRow)(int i, double br, double wr, double bc, double wc, unsigned char **hr,
                        unsigned char **hc);

void hinv_row_baseline(int i, double br, double wr, double bc, double wc, unsigned char **hr,
                                      unsigned char **hc) {
    hinv_row<2>(i, br, wr, bc, wc, hr, hc);
}
#if QV_X86
QV_VECTOR_BEGIN("avx512f,avx512dq,avx512vl,avx2")
#pragma GCC diagnostic push
// The compiler's own headers trip these warnings on the 512-bit conversions.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
inline __m512d to_float8(__m512d v) { return _mm512_cvtps_pd(_mm512_cvtpd_ps(v)); }

// Level 2: the same on eight table positions (i, j0 .. j0 + 7), written with the
// 512-bit instructions (comparisons into mask registers, which the generic body cannot
// reach from the baseline's vector types).
void hinv_eight(int i, int j0, double br, double wr, double bc, double wc, unsigned char **hr,
                               unsigned char **hc) {
    const __m512d one = _mm512_set1_pd(1.0), eps = _mm512_set1_pd(kHinvTolerance);
    const __m512d vbr = _mm512_set1_pd(br), vwr = _mm512_set1_pd(wr), vbc = _mm512_set1_pd(bc),
                  vwc = _mm512_set1_pd(wc);
    const __m512d x = _mm512_set1_pd(i / kHinvDivisor);
    const __m512d y = _mm512_div_pd(_mm512_add_pd(_mm512_set1_pd(j0), _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7)),
                                    _mm512_set1_pd(kHinvDivisor));
    const __m512d omx = _mm512_sub_pd(one, x), omy = _mm512_sub_pd(one, y);
    __m512d t = to_float8(_mm512_add_pd(x, _mm512_mul_pd(vbr, omx)));
    __m512d v = to_float8(_mm512_add_pd(y, _mm512_mul_pd(vbc, omy)));
    __m512d rt = t, rv = v;
    __mmask8 active = 0xFF;
    for (int n = 1; n <= kHinvEvaluations; n++) {
        const __m512d tn = to_float8(
            _mm512_div_pd(_mm512_add_pd(x, _mm512_mul_pd(vbr, _mm512_sub_pd(omx, v))),
                          _mm512_add_pd(_mm512_sub_pd(one, _mm512_mul_pd(vbr, v)), _mm512_mul_pd(vwr, v))));
        const __m512d vn = to_float8(
            _mm512_div_pd(_mm512_add_pd(y, _mm512_mul_pd(vbc, _mm512_sub_pd(omy, t))),
                          _mm512_add_pd(_mm512_sub_pd(one, _mm512_mul_pd(vbc, t)), _mm512_mul_pd(vwc, t))));
        rt = _mm512_mask_mov_pd(rt, active, tn);
        rv = _mm512_mask_mov_pd(rv, active, vn);
        const __mmask8 done = _mm512_cmp_pd_mask(_mm512_abs_pd(_mm512_sub_pd(tn, t)), eps, _CMP_LE_OQ) &
                              _mm512_cmp_pd_mask(_mm512_abs_pd(_mm512_sub_pd(vn, v)), eps, _CMP_LE_OQ);
        active = static_cast<__mmask8>(active & ~done);
        if (!active) break;
        t = tn;
        v = vn;
    }
    const __m512d lo = _mm512_setzero_pd(), hi = _mm512_set1_pd(kHinvScale);
    // max returns its second operand for a not-a-number: 0.
    const __m256i bt = _mm512_cvttpd_epi32(_mm512_min_pd(_mm512_max_pd(_mm512_mul_pd(hi, rt), lo), hi));
    const __m256i bv = _mm512_cvttpd_epi32(_mm512_min_pd(_mm512_max_pd(_mm512_mul_pd(hi, rv), lo), hi));
    alignas(32) int a[8], b[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(a), bt);
    _mm256_store_si256(reinterpret_cast<__m256i *>(b), bv);
    for (int k = 0; k < 8; k++) {
        hr[i][j0 + k] = static_cast<unsigned char>(a[k]);
        hc[j0 + k][i] = static_cast<unsigned char>(b[k]);
    }
}
#pragma GCC diagnostic pop
QV_VECTOR_END

QV_LEVEL1 void hinv_row_avx2(int i, double br, double wr, double bc, double wc,
                                            unsigned char **hr, unsigned char **hc) {
    hinv_row<4>(i, br, wr, bc, wc, hr, hc);
}
void hinv_row_avx512(int i, double br, double wr, double bc, double wc, unsigned char **hr,
                                    unsigned char **hc) {
    for (int j = 0; j < 256; j += 8) hinv_eight(i, j, br, wr, bc, wc, hr, hc);
}
const HinvRow hinv_rows[kVectorLevelCount] = {hinv_row_baseline, hinv_row_avx2, hinv_row_avx512};
#else
const HinvRow hinv_rows[kVectorLevelCount] = {hinv_row_baseline, hinv_row_baseline, hinv_row_baseline};
#endif

}  // namespace

void make_hinv(void) {
    const double br = black_red, wr = white_red, bc = black_cya, wc = white_cya;
    unsigned char **hr = h_r_inv, **hc = h_c_inv;
    if (!hr || !hc) return;
    const HinvRow row = hinv_rows[vector_level()];
    // Blocks of 64 consecutive red values: each thread writes its own 64-byte stretches
    // of the h_c_inv rows.
    parallel_rows(256, 64, frame_team(), [&](int first, int end) {
        for (int i = first; i < end; i++) row(i, br, wr, bc, wc, hr, hc);
    });
}

void gl_calibration(void) {
    unsigned char light[3] = {255, 255, 255}, dark[3] = {0, 0, 0}, red[3] = {255, 0, 0},
                  cyan[3] = {0, 255, 255};
    if (Toggle_C != 0 && h_r_inv && h_c_inv) {
        light[0] = h_r_inv[255][255];
        light[1] = light[2] = h_c_inv[255][255];
        dark[0] = h_r_inv[0][0];
        dark[1] = dark[2] = h_c_inv[0][0];
        red[0] = h_r_inv[255][0];
        red[1] = red[2] = h_c_inv[0][255];
        cyan[0] = h_r_inv[0][255];
        cyan[1] = cyan[2] = h_c_inv[255][0];
    }
    const int64_t dw = DW, dh = DH, wp = WP, hp = HP;
    const int64_t xm = dw + wp / 2, ym = dh + hp / 2;
    const int64_t nx = (WP < WO ? WP : WO) / 80, ny = (HP < HO ? HP : HO) / 80;

    // The black quad's corners (0, 0) and (WO - 1, HO - 1) are the centres of the corner
    // pixels: it covers the whole window. Every other quad spans from its left and top
    // corner up to, not including, its right and bottom one: the halves are WP wide and
    // HP div 2 and HP - HP div 2 high, the squares 20 x 20 pixels.
    glBegin(GL_QUADS);
    glColor3ub(0, 0, 0);
    pixel_quad(0, 0, WO, HO);
    glColor3ub(light[0], light[1], light[2]);
    pixel_quad(dw, dh, dw + wp, dh + hp / 2);
    glColor3ub(dark[0], dark[1], dark[2]);
    pixel_quad(dw, dh + hp / 2, dw + wp, dh + hp);
    glColor3ub(red[0], red[1], red[2]);
    for (int64_t i = 0; i < ny; i++)
        for (int64_t j = 0; j < nx; j++) {
            pixel_quad(xm - 40 * j - 40, ym - 40 * i - 40, xm - 40 * j - 20, ym - 40 * i - 20);
            pixel_quad(xm - 40 * j - 40, ym + 40 * i + 20, xm - 40 * j - 20, ym + 40 * i + 40);
        }
    glColor3ub(cyan[0], cyan[1], cyan[2]);
    for (int64_t i = 0; i < ny; i++)
        for (int64_t j = 0; j < nx; j++) {
            pixel_quad(xm + 40 * j + 20, ym - 40 * i - 40, xm + 40 * j + 40, ym - 40 * i - 20);
            pixel_quad(xm + 40 * j + 20, ym + 40 * i + 20, xm + 40 * j + 40, ym + 40 * i + 40);
        }
    glEnd();
}

void colorfunc(float a, float b, unsigned char *out1, unsigned char *out2, unsigned char *out3) {
    auto index = [](float f) {
        const double d = kHinvDivisor * static_cast<double>(f);
        if (!(d > 0)) return 0;  // negative, or not a number
        if (d > 255) return 255;
        return static_cast<int>(d);
    };
    const int r = index(a), cy = index(b);
    if (!h_r_inv || !h_c_inv) return;
    *out1 = h_r_inv[r][cy];
    *out2 = *out3 = h_c_inv[cy][r];
}

// The two analysis images: the analysed area of each preview image, corrected and
// resampled to 1024 pixels on its longer side.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/analysis_internal.h"
#include "analysis/kernels.h"
#include "platform/row_team.h"

namespace {

// Geometry and coefficients shared by the pixels of one image.
struct Mapping {
    int wco, hco;      // analysis image size
    int wsrc, hsrc;    // source copy size
    float P, E, Y, K;  // pitch, twist, yaw, trapezoid
    int S;             // parallelogram, in 1/8192
    double ccorr;      // width factor (always positive)
    double scale;      // analysis pixels per preview pixel
    int sign;          // +1 left image, -1 right image
};

// Cuts the analysed area out of a preview bitmap. Null when the rectangle is not inside
// the bitmap or does not have the analysed size.
FIBITMAP *cut_source(FIBITMAP *preview) {
    if (!preview || FreeImage_GetBPP(preview) != 24) return nullptr;
    const int bw = static_cast<int>(FreeImage_GetWidth(preview));
    const int bh = static_cast<int>(FreeImage_GetHeight(preview));
    const int left = FrameLeft_x_loc + Curt_L_loc;
    const int top = analysis_input.HP - FrameBottom_y_loc - 1;
    const int right = FrameRight_x_loc - Curt_R_loc + 1;
    const int bottom = analysis_input.HP - FrameTop_y_loc;
    if (left < 0 || top < 0 || right > bw || bottom > bh) return nullptr;
    if (right - left < 1 || bottom - top < 1) return nullptr;
    if (right - left != W_tmp || bottom - top != H_tmp) return nullptr;
    return FreeImage_Copy(preview, left, top, right, bottom);
}

Mapping make_mapping(int sign) {
    const AnalysisInput &in = analysis_input;
    Mapping m{};
    m.wco = W_CO;
    m.hco = H_CO;
    m.wsrc = W_tmp;
    m.hsrc = H_tmp;
    const double sx = static_cast<double>(W_tmp) / in.WP;
    const double sy = static_cast<double>(H_tmp) / in.HP;
    const double w = W_CO, h = H_CO;
    m.P = static_cast<float>((w / 30.0) / (h / 2.0) * in.phantogram * sx * sy);
    m.E = static_cast<float>((w / 30.0) / (w / 2.0) * in.edgewarp * sx * sy);
    m.Y = static_cast<float>((w / 30.0) / (w / 2.0) * in.verticalax * sx * sy);
    m.K = static_cast<float>(8.0 / (h / 2.0) * in.commontrapez * sx * sy);
    m.S = round_int(1024.0 * in.symtrapez * 64.0 * w * sx * sy);
    m.ccorr = usable_ccorr(in.ccorr);
    m.scale = scale_tmp;
    m.sign = sign;
    return m;
}

constexpr int kMaxSide = 4096;  // the start step never asks for more than 1024

// The same positions with 64-bit integers, saturated to 32 bits, and the 32-bit wrap of
// the trapezoid product, for rows whose values leave the 32-bit range.
void exact_positions(const Mapping &m, int64_t yc, int64_t ap, int64_t ak, const double *xcE, const int *ay,
                     int *xs_out) {
    const double div = 64.0 * m.hco;
    const int64_t wc = 64LL * m.wco;
    for (int x = 0; x < m.wco; x++) {
        const int64_t xc = 128LL * x - wc;
        const int64_t ae = round_int(xcE[x] * static_cast<double>(yc) / div);
        const int64_t x1 = saturate_to_int(xc + m.sign * (ap + ay[x] + ae));
        const int32_t t = wrap32(ak * x1 + m.S + 4096);
        const int64_t x2 = round_int(static_cast<double>(x1 + (t >> 13)) / m.ccorr);
        xs_out[x] = round_int(static_cast<double>(x2 + wc) / m.scale);
    }
}

// Fills one analysis row from the source copy.
void map_row(const Mapping &m, const unsigned char *src, int src_pitch, int y, unsigned char *dst,
             const double *xcE, const int *ay) {
    const int64_t yc = 128LL * y - 64LL * m.hco;
    const int64_t ap = round_int(static_cast<double>(yc) * m.P);
    const int64_t ak = round_int(static_cast<double>(yc) * m.K);
    const int64_t ys = round_int(128.0 * y / m.scale);
    const int64_t yi = ys >> 7;
    const int fy = static_cast<int>(ys & 127);
    const int r0 = clamp_index(yi, m.hsrc);
    const int r1 = clamp_index(yi + 1, m.hsrc);
    const unsigned char *row0 = src + static_cast<size_t>(r0) * src_pitch;
    const unsigned char *row1 = src + static_cast<size_t>(r1) * src_pitch;

    int xs_row[kMaxSide];
    // Double arithmetic holds every intermediate integer exactly while it stays in the 32-bit
    // range; a row that leaves it is done with 64-bit integers.
    if (!qv_kernels::kernels().fast_positions(m.wco, m.hco, m.sign, m.S, m.ccorr, m.scale,
                                              static_cast<double>(yc), static_cast<double>(ap),
                                              static_cast<double>(ak), xcE, ay, xs_row))
        exact_positions(m, yc, ap, ak, xcE, ay, xs_row);
    for (int x = 0; x < m.wco; x++) {
        const int xs = xs_row[x];
        const int xi = xs >> 7;
        const int fx = xs & 127;
        const int c0 = 3 * clamp_index(xi, m.wsrc);
        const int c1 = 3 * clamp_index(static_cast<int64_t>(xi) + 1, m.wsrc);
        const int w00 = (128 - fx) * (128 - fy), w01 = (128 - fx) * fy;
        const int w10 = fx * (128 - fy), w11 = fx * fy;
        unsigned char *out = dst + 3 * x;
        for (int b = 0; b < 3; b++) {
            out[b] = static_cast<unsigned char>(
                (row0[c0 + b] * w00 + row1[c0 + b] * w01 + row0[c1 + b] * w10 + row1[c1 + b] * w11) >> 14);
        }
    }
}

int build_image(FIBITMAP *preview, FIBITMAP **target, int sign, const char *failure_text) {
    // Sizes the start step never leaves: nothing to map from.
    if (analysis_input.WP < 1 || analysis_input.HP < 1 || !std::isfinite(scale_tmp) || scale_tmp <= 0.0f)
        return 1;
    FIBITMAP *src = cut_source(preview);
    if (!src) return 1;
    FIBITMAP *img = nullptr;
    if (W_CO >= 1 && H_CO >= 1 && W_CO <= kMaxSide && H_CO <= kMaxSide)
        img = FreeImage_Allocate(W_CO, H_CO, 24, 0, 0, 0);
    if (!img) {
        std::printf("%s\n", failure_text);
        std::fflush(stdout);
        FreeImage_Unload(src);
        return 1;
    }
    const Mapping m = make_mapping(sign);
    std::vector<double> xcE(static_cast<size_t>(m.wco));
    std::vector<int> ay(static_cast<size_t>(m.wco));
    for (int x = 0; x < m.wco; x++) {
        const double xc = 128.0 * x - 64.0 * m.wco;
        xcE[static_cast<size_t>(x)] = xc * m.E;
        ay[static_cast<size_t>(x)] = round_int(xc * m.Y);
    }
    const unsigned char *sbits = FreeImage_GetBits(src);
    const int spitch = static_cast<int>(FreeImage_GetPitch(src));
    unsigned char *dbits = FreeImage_GetBits(img);
    const int dpitch = static_cast<int>(FreeImage_GetPitch(img));
    // The rows are shared out in blocks over the calling thread and the helpers that the
    // system runs (platform/row_team.h); no analysis worker runs yet. Every pixel is
    // written once, so the split does not change the image.
    parallel_rows(m.hco, 16, processor_count(), [&](int first, int end) {
        for (int y = first; y < end; y++)
            map_row(m, sbits, spitch, y, dbits + static_cast<size_t>(y) * dpitch, xcE.data(), ay.data());
    });
    FreeImage_Unload(src);
    *target = img;
    return 0;
}

}  // namespace

int rescale_l(void *) {
    return build_image(analysis_input.finput_l, &fimage_sol, +1, "*** fimage_sol NOT successful");
}

int rescale_r(void *) {
    return build_image(analysis_input.finput_r, &fimage_sor, -1, "*** fimage_sor NOT successful");
}

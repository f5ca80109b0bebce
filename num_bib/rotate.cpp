// Rotating resampler: the image resampler's fit and pre-decimation, with the picture
// turned about the centre of the output area, zoomed, and a fill colour outside the
// source on the reduction path.
#include <FreeImage.h>

#include <cmath>

#include "num_bib.h"
#include "resample_common.h"

using namespace resample;

int rescale_rs(FIBITMAP *src, int WI, int HI, FIBITMAP *dst, int WO_USE, int HO_USE, unsigned short **work,
               int *work_w, int *work_h, int method, int fit, float angle, float zoom, unsigned char fill0,
               unsigned char fill1, unsigned char fill2) {
    if (method != 0 && method != 1) return 0;
    Fit f;
    if (!compute_fit(WI, HI, WO_USE, HO_USE, fit, f)) return 0;
    const float ca = std::cos(angle), sa = std::sin(angle);
    const float hw = static_cast<float>(f.WO) / 2.0f, hh = static_cast<float>(f.HO) / 2.0f;
    const BYTE *sb = FreeImage_GetBits(src);
    BYTE *db = FreeImage_GetBits(dst);
    const size_t sp = FreeImage_GetPitch(src), dp = FreeImage_GetPitch(dst);

    // Source position of output pixel (i, j) for the scales sx, sy.
    auto map = [&](int i, int j, float sx, float sy, float &X, float &Y) {
        const float dx = static_cast<float>(i) - hw, dy = static_cast<float>(j) - hh;
        const float u = ca * dx + sa * dy + hw;
        const float v = ca * dy - sa * dx + hh;
        X = u * zoom / sx;
        Y = v * zoom / sy;
    };
    auto blend = [](float fx, float fy, float p00, float p10, float p01, float p11) {
        return blend_byte((1 - fx) * (1 - fy) * p00 + fx * (1 - fy) * p10 + (1 - fx) * fy * p01 +
                          fx * fy * p11);
    };

    if (method == 0 || !(f.sx < 1 && f.sy < 1)) {
        for (int j = 0; j < f.HO; j++) {
            BYTE *drow = db + static_cast<size_t>(j) * dp;
            for (int i = 0; i < f.WO; i++) {
                float X, Y;
                map(i, j, f.sx, f.sy, X, Y);
                BYTE *out = drow + 3 * static_cast<size_t>(i);
                if (method == 0) {
                    const int x = clamp_to(to_index(std::floor(X + 0.5f)), WI - 1);
                    const int y = clamp_to(to_index(std::floor(Y + 0.5f)), HI - 1);
                    const BYTE *p = sb + static_cast<size_t>(y) * sp + 3 * static_cast<size_t>(x);
                    for (int c = 0; c < 3; c++) out[c] = p[c];
                    continue;
                }
                // A position that is not finite (an infinite or not-a-number zoom) has no
                // fraction: it reads the nearest edge pixel.
                const float fx = std::isfinite(X) ? X - std::trunc(X) : 0.0f;
                const float fy = std::isfinite(Y) ? Y - std::trunc(Y) : 0.0f;
                const int x0 = clamp_to(to_index(std::floor(X + 0.5f)), WI - 1);
                const int x1 = clamp_to(to_index(std::floor(X + 1.0f / f.sx + 0.5f)), WI - 1);
                const int y0 = clamp_to(to_index(std::floor(Y + 0.5f)), HI - 1);
                const int y1 = clamp_to(to_index(std::floor(Y + 1.0f / f.sy + 0.5f)), HI - 1);
                const BYTE *r0 = sb + static_cast<size_t>(y0) * sp, *r1 = sb + static_cast<size_t>(y1) * sp;
                // Before the first column or row the fraction is negative and the blend
                // can leave 0..255: it is kept within.
                for (int c = 0; c < 3; c++)
                    out[c] = blend(fx, fy, r0[3 * x0 + c], r0[3 * x1 + c], r1[3 * x0 + c], r1[3 * x1 + c]);
            }
        }
        return 0;
    }

    Decimated d =
        decimate(src, WI, HI, f.WO, f.HO, work, work_w, work_h, "nb2079: rescale_rs out of range", "nb2088");
    const float sx = static_cast<float>(f.WO) / static_cast<float>(d.Wd);
    const float sy = static_cast<float>(f.HO) / static_cast<float>(d.Hd);
    for (int j = 0; j < f.HO; j++) {
        BYTE *drow = db + static_cast<size_t>(j) * dp;
        for (int i = 0; i < f.WO; i++) {
            float X, Y;
            map(i, j, sx, sy, X, Y);
            BYTE *out = drow + 3 * static_cast<size_t>(i);
            const long long x0 = to_index(std::floor(X + 0.5f)), y0 = to_index(std::floor(Y + 0.5f));
            // Only the first sample decides what lies outside: the second sample of the last
            // column and row, one beyond the decimated image, reads its edge instead, so an
            // unturned picture shows no fill border.
            if (x0 < 0 || y0 < 0 || x0 >= d.Wd || y0 >= d.Hd) {
                out[0] = fill0;
                out[1] = fill1;
                out[2] = fill2;
                continue;
            }
            const int x1 = clamp_to(to_index(std::floor(X + 1.0f / sx + 0.5f)), d.Wd - 1);
            const int y1 = clamp_to(to_index(std::floor(Y + 1.0f / sy + 0.5f)), d.Hd - 1);
            const float fx = X - std::trunc(X), fy = Y - std::trunc(Y);  // finite: inside
            const int ix0 = static_cast<int>(x0), iy0 = static_cast<int>(y0);
            for (int c = 0; c < 3; c++)
                out[c] = blend(fx, fy, static_cast<float>(d.get(ix0, iy0, c)),
                               static_cast<float>(d.get(x1, iy0, c)), static_cast<float>(d.get(ix0, y1, c)),
                               static_cast<float>(d.get(x1, y1, c)));
        }
    }
    d.release();
    return 0;
}

// Block matching: the errors of one 51 x 51 window over 205 horizontal shifts, and
// their ranking.
#include <algorithm>
#include <cstring>

#include "analysis/analysis.h"
#include "analysis/kernels.h"
#include "num_bib/num_bib.h"

namespace {

using namespace qv_kernels;

// Size of an image as far as both the caller's bounds and the bitmap reach.
void usable_size(FIBITMAP *img, int height, int width, int *h, int *w) {
    *h = 0;
    *w = 0;
    if (!img || FreeImage_GetBPP(img) != 24) return;
    *h = std::max(0, std::min(height, static_cast<int>(FreeImage_GetHeight(img))));
    *w = std::max(0, std::min(width, static_cast<int>(FreeImage_GetWidth(img))));
}

}  // namespace

int correlation(FIBITMAP *window, FIBITMAP *strip, int height, int width, int x0, int y0, int dx, int dy,
                float **error) {
    unsigned char *right_tmp = New_cVector(kStripBytes, "correlation:right_tmp");
    int **IndexCorr = New_iMatrix(1, kShifts, "correlation: IndexCorr");
    float **sum = New_fMatrix(1, kShifts, "correlation: sum");
    unsigned char *right_2 = New_cVector(kStripBytes, "correlation:right_2");
    for (int k = 0; k < kShifts; k++) {
        IndexCorr[0][k] = 0;
        sum[0][k] = 0.0f;
    }

    int sh, sw, wh, ww;
    usable_size(strip, height, width, &sh, &sw);
    usable_size(window, height, width, &wh, &ww);
    const long sx0 = static_cast<long>(x0) + dx - 102;  // image column of strip column 0
    const long sy0 = static_cast<long>(y0) + dy;        // image row of strip row 0

    // The strip, one plane per colour byte; black outside the image.
    const long c_lo = std::max(0L, -sx0), c_hi = std::min<long>(kStripW, sw - sx0);
    const bool strip_inside = sy0 >= 0 && sy0 + kStripH <= sh && c_lo == 0 && c_hi == kStripW;
    if (!strip_inside) std::memset(right_tmp, 0, kStripBytes);
    if (sw > 0 && sh > 0 && c_lo < c_hi) {
        const unsigned char *bits = FreeImage_GetBits(strip);
        const long pitch = static_cast<long>(FreeImage_GetPitch(strip));
        for (int j = 0; j < kStripH; j++) {
            const long row = sy0 + j;
            if (row < 0 || row >= sh) continue;
            kernels().split_planes(bits + row * pitch + (sx0 + c_lo) * 3, static_cast<int>(c_hi - c_lo),
                                   right_tmp + j * kStripW + c_lo);
        }
    }
    // Both smoothing passes, into planes of exact integers (the same values as in bytes);
    // the named second strip is made and released around them.
    StripPlanes planes;
    kernels().smooth_strip(right_tmp, &planes);
    Delete_cVector(right_2);

    // The strip columns that lie in the image.
    alignas(64) float mask[kPlaneW];
    bool all_inside = true;
    for (int c = 0; c < kPlaneW; c++) {
        const long col = sx0 + c;
        mask[c] = (c < kStripW && col >= 0 && col < sw) ? 1.0f : 0.0f;
        if (c < kStripW - 1 && mask[c] == 0.0f) all_inside = false;
    }

    // The window pixels that take part, in row order, smoothed where the whole 3 x 3
    // neighbourhood lies in the image. A window pixel outside the image is not compared.
    alignas(64) float wb[kWin * kWin], wg[kWin * kWin], wr[kWin * kWin];
    int base[kWin * kWin], colv[kWin * kWin];
    int npix = 0, rows_used = 0, cols_used[kWin];
    int ncols = 0;
    for (int i = 0; i < kWin; i++) {
        const long x = static_cast<long>(x0) + i;
        if (x >= 0 && x < ww) cols_used[ncols++] = i;
    }
    const bool strip_rows_inside = sy0 >= 0 && sy0 + kWin <= sh;
    if (strip_rows_inside && x0 >= 1 && y0 >= 1 && static_cast<long>(x0) + kWin < ww &&
        static_cast<long>(y0) + kWin < wh) {
        // Every window pixel and its neighbourhood lie in the image.
        const unsigned char *bits = FreeImage_GetBits(window);
        const long pitch = static_cast<long>(FreeImage_GetPitch(window));
        kernels().smooth_window(bits + (y0 - 1) * pitch + (x0 - 1) * 3, pitch, wb, wg, wr);
        for (int j = 0; j < kWin; j++)
            for (int i = 0; i < kWin; i++) {
                base[npix] = j * kPlaneW + i;
                colv[npix] = i;
                npix++;
            }
        rows_used = kWin;
    } else if (ww > 0 && wh > 0 && ncols > 0) {
        const unsigned char *bits = FreeImage_GetBits(window);
        const long pitch = static_cast<long>(FreeImage_GetPitch(window));
        for (int j = 0; j < kWin; j++) {
            const long y = static_cast<long>(y0) + j;
            const long srow = sy0 + j;
            if (y < 0 || y >= wh || srow < 0 || srow >= sh) continue;
            rows_used++;
            const unsigned char *r1 = bits + y * pitch;
            const bool inner_y = y >= 1 && y + 1 < wh;
            for (int n = 0; n < ncols; n++) {
                const int i = cols_used[n];
                const long x = static_cast<long>(x0) + i;
                int v[3];
                if (inner_y && x >= 1 && x + 1 < ww) {
                    const unsigned char *a = r1 - pitch + 3 * x, *m = r1 + 3 * x, *c = r1 + pitch + 3 * x;
                    for (int b = 0; b < 3; b++)
                        v[b] = (a[b - 3] + 2 * a[b] + a[b + 3] + 2 * m[b - 3] + 4 * m[b] + 2 * m[b + 3] +
                                c[b - 3] + 2 * c[b] + c[b + 3]) >>
                               4;
                } else {
                    for (int b = 0; b < 3; b++) v[b] = r1[3 * x + b];
                }
                wb[npix] = static_cast<float>(v[0]);
                wg[npix] = static_cast<float>(v[1]);
                wr[npix] = static_cast<float>(v[2]);
                base[npix] = j * kPlaneW + i;
                colv[npix] = i;
                npix++;
            }
        }
    }
    // Pairs per shift: used rows times the used window columns whose partner column lies
    // in the image.
    for (int k = 0; k < kShifts; k++) {
        int c = ncols;
        if (!all_inside) {
            c = 0;
            for (int n = 0; n < ncols; n++) c += mask[cols_used[n] + k] != 0.0f;
        }
        IndexCorr[0][k] = rows_used * c;
    }
    alignas(64) float sums[kSums] = {};
    kernels().match_pixels(npix, wb, wg, wr, base, colv, &planes, mask, !all_inside, sums);
    for (int k = 0; k < kShifts; k++) sum[0][k] = sums[k];

    for (int k = 0; k < kShifts; k++) {
        const int n = IndexCorr[0][k];
        error[0][k] = (static_cast<float>(n) >= kMinPairs) ? sum[0][k] / static_cast<float>(n) : kNoMatch;
    }
    Delete_iMatrix(1, IndexCorr);
    Delete_fMatrix(1, sum);
    Delete_cVector(right_tmp);
    return 0;
}

void rank_errors(const float *error, float *e_sorted, int *x_sorted) {
    // Candidates: shift 0, +1, -1, +2, -2, ..., +102, -102.
    for (int n = 0; n < kShifts; n++) {
        const int idx = (n == 0) ? 102 : (n % 2 ? 102 + (n + 1) / 2 : 102 - n / 2);
        x_sorted[n] = idx;
    }
    // Stable ascending order by error (equal errors keep the candidate order).
    std::stable_sort(x_sorted, x_sorted + kShifts, [error](int a, int b) { return error[a] < error[b]; });
    for (int n = 0; n < kShifts; n++) e_sorted[n] = error[x_sorted[n]];
}

int sorterrors(float **error, float *sharpness, int *count, int *span, float *best_x, float *best_y) {
    const float *e = error[0];
    float *e_sorted = New_fVector(kShifts, "stereo_analyse: e_sorted");
    int *x_sorted = New_iVector(kShifts, "stereo_analyse: x_sorted");
    int *y_sorted = New_iVector(kShifts, "stereo_analyse: y_sorted");
    rank_errors(e, e_sorted, x_sorted);
    for (int n = 0; n < kShifts; n++) y_sorted[n] = 0;

    const int b = x_sorted[0];
    *best_x = static_cast<float>(b - 102);
    *best_y = static_cast<float>(y_sorted[0]);
    const float twice = 2.0f * e_sorted[0];
    int n = 0;
    while (n < kShifts - 1 && e_sorted[n] <= twice) n++;
    *count = n;
    int first = kShifts, last = -1;
    for (int k = 0; k < kShifts; k++) {
        if (e[k] < twice) {
            if (first == kShifts) first = k;
            last = k;
        }
    }
    *span = last - first;
    Delete_fVector(e_sorted);
    Delete_iVector(x_sorted);
    Delete_iVector(y_sorted);

    if (b == 0 || b == kShifts - 1) {
        *sharpness = -1.0f;
        return 0;
    }
    const float w = e[b];
    // Least-squares slope of the relative rise over the points d = lo .. hi.
    auto slope = [&](int lo, int hi) {
        int np = 0, sd = 0, sdd = 0;
        double sy = 0.0, sdy = 0.0;
        for (int d = lo; d <= hi; d++) {
            const double y =
                static_cast<float>((static_cast<double>(e[b + d]) - w) / (static_cast<double>(w) + 1.0));
            np++;
            sd += d;
            sdd += d * d;
            sy += y;
            sdy += d * y;
        }
        return (np * sdy - sd * sy) / (static_cast<double>(np) * sdd - static_cast<double>(sd) * sd);
    };
    const float right = static_cast<float>(100.0 * slope(0, std::min(5, kShifts - 1 - b)));
    const float left = static_cast<float>(-100.0 * slope(-std::min(5, b), 0));
    *sharpness = right < left ? right : left;
    return 0;
}

// Straightforward reference of the stereo deviation analysis, written from its formulas
// one pixel and one shift at a time, for the tests and the benchmark.
#pragma once

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ref {

// A 24-bit image, bytes blue, green, red, row 0 at the top, rows packed.
struct Image {
    // px holds w x h x 3 bytes with no row padding.
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    Image() = default;
    Image(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height * 3, 0) {}
    // No bounds check: callers test inside first or clamp the coordinates.
    uint8_t *at(int x, int y) { return &px[(static_cast<size_t>(y) * w + x) * 3]; }
    const uint8_t *at(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 3]; }
    // Takes long, so shifted coordinates that pass the int range can still be tested.
    bool inside(long x, long y) const { return x >= 0 && y >= 0 && x < w && y < h; }
};

// Copies w x 3 bytes from each memory row and skips the pitch padding. Memory row y becomes image
// row y, with no flip. A 24-bit bitmap is assumed.
inline Image from_bitmap(FIBITMAP *b) {
    Image img(static_cast<int>(FreeImage_GetWidth(b)), static_cast<int>(FreeImage_GetHeight(b)));
    const unsigned pitch = FreeImage_GetPitch(b);
    for (int y = 0; y < img.h; y++)
        std::memcpy(img.at(0, y), FreeImage_GetBits(b) + static_cast<size_t>(y) * pitch,
                    static_cast<size_t>(img.w) * 3);
    return img;
}

// A new bitmap holding img (memory row 0 = image row 0).
inline FIBITMAP *to_bitmap(const Image &img) {
    // The caller owns the bitmap and frees it with FreeImage_Unload. Each row is padded to the
    // pitch.
    FIBITMAP *b = FreeImage_Allocate(img.w, img.h, 24, 0, 0, 0);
    const unsigned pitch = FreeImage_GetPitch(b);
    for (int y = 0; y < img.h; y++)
        std::memcpy(FreeImage_GetBits(b) + static_cast<size_t>(y) * pitch, img.at(0, y),
                    static_cast<size_t>(img.w) * 3);
    return b;
}

// ---- Analysis image ----
struct Frame {
    // WP and HP are the preview's full size. The corrections are scaled by how much of it the area
    // covers.
    int WP, HP;
    int left, right, top, bottom;  // inclusive selection edges
    int curt_l, curt_r;
};
struct Corr {
    // These defaults sample the area without distortion: no offsets and a width factor of 1.
    float commontrapez = 0, symtrapez = 0, phantogram = 0, edgewarp = 0, verticalax = 0, ccorr = 1;
};

// Used as rfloor(v + 0.5), it rounds halves up, so -2.5 becomes -2 and 2.5 becomes 3.
inline long long rfloor(double v) { return static_cast<long long>(std::floor(v)); }

// The analysis image of one preview image; left adds pitch, twist and yaw, right subtracts.
inline Image analysis_image(const Image &preview, const Frame &f, int W_CO, int H_CO, float scale,
                            const Corr &c, bool left) {
    // Crops the area, without its curtains, into src.
    const int W_tmp = f.right - f.left + 1 - f.curt_l - f.curt_r;
    const int H_tmp = f.bottom - f.top + 1;
    Image src(W_tmp, H_tmp);
    for (int j = 0; j < H_tmp; j++)
        for (int i = 0; i < W_tmp; i++)
            std::memcpy(src.at(i, j), preview.at(f.left + f.curt_l + i, f.top + j), 3);
    // The fractions of the preview width and height that the area covers. For 700 of 900 columns,
    // sx is about 0.778.
    const double sx = static_cast<double>(W_tmp) / f.WP, sy = static_cast<double>(H_tmp) / f.HP;
    // Per-unit factors for the phantogram, edge warp, vertical axis and common trapezoid. Each is
    // scaled by sx x sy and rounded to float, like the values the builders use.
    const float P = static_cast<float>((W_CO / 30.0) / (H_CO / 2.0) * c.phantogram * sx * sy);
    const float E = static_cast<float>((W_CO / 30.0) / (W_CO / 2.0) * c.edgewarp * sx * sy);
    const float Y = static_cast<float>((W_CO / 30.0) / (W_CO / 2.0) * c.verticalax * sx * sy);
    const float K = static_cast<float>(8.0 / (H_CO / 2.0) * c.commontrapez * sx * sy);
    // The symmetric trapezoid becomes one constant offset, rounded to an integer, that is added
    // inside the t term.
    const long long S = rfloor(1024.0 * c.symtrapez * 64.0 * W_CO * sx * sy + 0.5);
    Image out(W_CO, H_CO);
    for (int y = 0; y < H_CO; y++) {
        for (int x = 0; x < W_CO; x++) {
            // Coordinates in 1/128 pixel, centred on the image. With W_CO = 1024, x = 0 gives
            // -65536 and x = 512 gives 0.
            const long long xc = 128LL * x - 64LL * W_CO, yc = 128LL * y - 64LL * H_CO;
            // The phantogram and common trapezoid offsets depend only on the row, yaw only on the
            // column, and edge warp on both, normalised by 64 x H_CO.
            const long long ap = rfloor(yc * static_cast<double>(P) + 0.5);
            const long long ae = rfloor(xc * static_cast<double>(E) * yc / (64.0 * H_CO) + 0.5);
            const long long ay = rfloor(xc * static_cast<double>(Y) + 0.5);
            const long long ak = rfloor(yc * static_cast<double>(K) + 0.5);
            // The left eye adds the offsets and the right eye subtracts them, so the two move in
            // opposite directions.
            const long long x1 = left ? xc + ap + ay + ae : xc - ap - ay - ae;
            // Truncated to 32 bits, then shifted right by 13. Adding 4096 first makes the
            // arithmetic shift round to the nearest multiple of 8192.
            const int32_t t = static_cast<int32_t>(ak * x1 + S + 4096);
            const long long x2 = rfloor((x1 + (t >> 13)) / static_cast<double>(c.ccorr) + 0.5);
            // Back to uncentred 1/128-pixel area coordinates, divided by the scale. At scale 1
            // with no corrections, xs = 128x.
            const long long xs = rfloor((x2 + 64.0 * W_CO) / static_cast<double>(scale) + 0.5);
            const long long ys = rfloor(128.0 * y / static_cast<double>(scale) + 0.5);
            // The shift and mask floor negative values too: xs = -1 gives xi = -1 and fx = 127,
            // which is then clamped to column 0.
            const long long xi = xs >> 7, yi = ys >> 7;
            const int fx = static_cast<int>(xs & 127), fy = static_cast<int>(ys & 127);
            // Clamping to 0..n-1 makes any sample outside the area repeat the nearest border
            // pixel.
            auto cl = [](long long v, int n) {
                return static_cast<int>(std::min<long long>(std::max<long long>(v, 0), n - 1));
            };
            const int c0 = cl(xi, W_tmp), c1 = cl(xi + 1, W_tmp), r0 = cl(yi, H_tmp), r1 = cl(yi + 1, H_tmp);
            for (int b = 0; b < 3; b++) {
                // The four weights sum to 128 x 128 = 2^14, so v >> 14 stays within 0..255.
                const int v = src.at(c0, r0)[b] * (128 - fx) * (128 - fy) +
                              src.at(c0, r1)[b] * (128 - fx) * fy + src.at(c1, r0)[b] * fx * (128 - fy) +
                              src.at(c1, r1)[b] * fx * fy;
                out.at(x, y)[b] = static_cast<uint8_t>(v >> 14);
            }
        }
    }
    return out;
}

// ---- Block matching ----
// Errors of the 51 x 51 window at (x0, y0) of `win` against `strip` for shifts -102..102.
// A window pixel outside the image takes no part.
inline void correlation(const Image &win, const Image &strip, int H, int W, int x0, int y0, int dx, int dy,
                        float *err) {
    // Bounds come from the W and H passed in, not from the images' own sizes.
    auto inside = [&](long x, long y) { return x >= 0 && y >= 0 && x < W && y < H; };
    // A band of the strip: 52 rows and 256 columns starting at x0 + dx - 102. That covers the 51
    // window columns plus all 204 shift steps. Strip pixels outside the image read as 0.
    uint8_t s[52][256][3], q[52][256][3];
    for (int j = 0; j < 52; j++)
        for (int i = 0; i < 256; i++)
            for (int b = 0; b < 3; b++) {
                const long x = static_cast<long>(x0) + dx - 102 + i, y = static_cast<long>(y0) + dy + j;
                s[j][i][b] = inside(x, y) ? strip.at(static_cast<int>(x), static_cast<int>(y))[b] : 0;
            }
    // Horizontal 1-2-4-2-1 smoothing divided by 10 and truncated. The two columns at each end are
    // copied unsmoothed.
    for (int j = 0; j < 52; j++)
        for (int i = 0; i < 256; i++)
            for (int b = 0; b < 3; b++)
                q[j][i][b] =
                    (i < 2 || i > 253)
                        ? s[j][i][b]
                        : static_cast<uint8_t>((s[j][i - 2][b] + 2 * s[j][i - 1][b] + 4 * s[j][i][b] +
                                                2 * s[j][i + 1][b] + s[j][i + 2][b]) /
                                               10);
    // Vertical smoothing of q back into s. A pixel that was black in the raw strip keeps its raw
    // zeros. Rows 0, 1, 50 and 51 take only the horizontal pass.
    for (int j = 0; j < 52; j++)
        for (int i = 0; i < 256; i++) {
            if (s[j][i][0] == 0 && s[j][i][1] == 0 && s[j][i][2] == 0) continue;
            for (int b = 0; b < 3; b++)
                s[j][i][b] =
                    (j < 2 || j > 49)
                        ? q[j][i][b]
                        : static_cast<uint8_t>((q[j - 2][i][b] + 2 * q[j - 1][i][b] + 4 * q[j][i][b] +
                                                2 * q[j + 1][i][b] + q[j + 2][i][b]) /
                                               10);
        }
    // Float sums round once they pass 2^24, so the order of additions has to match for bit-equal
    // results.
    float sum[205] = {};
    int count[205] = {};
    for (int j = 0; j < 51; j++) {
        for (int i = 0; i < 51; i++) {
            const long X = static_cast<long>(x0) + i, Y = static_cast<long>(y0) + j;
            if (!inside(X, Y)) continue;
            int w[3];
            // The window pixel gets a 3 x 3 1-2-1 blur (weights sum to 16, hence >> 4) only when
            // all eight neighbours are inside. Otherwise it is used raw.
            const bool all_in = inside(X - 1, Y - 1) && inside(X + 1, Y + 1);
            for (int b = 0; b < 3; b++) {
                if (all_in) {
                    int acc = 0;
                    const int kern[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
                    for (int v = -1; v <= 1; v++)
                        for (int u = -1; u <= 1; u++)
                            acc += kern[v + 1][u + 1] *
                                   win.at(static_cast<int>(X + u), static_cast<int>(Y + v))[b];
                    w[b] = acc >> 4;
                } else {
                    w[b] = win.at(static_cast<int>(X), static_cast<int>(Y))[b];
                }
            }
            // Shift k pairs window column i with band column i + k. With dx = 0, k = 102 is the
            // same image column.
            for (int k = 0; k < 205; k++) {
                const long sxp = static_cast<long>(x0) + dx - 102 + i + k,
                           syp = static_cast<long>(y0) + dy + j;
                // A strip partner outside the image is neither summed nor counted.
                if (!inside(sxp, syp)) continue;
                const int d0 = w[0] - s[j][i + k][0], d1 = w[1] - s[j][i + k][1], d2 = w[2] - s[j][i + k][2];
                sum[k] += static_cast<float>(d0 * d0 + d1 * d1 + d2 * d2);
                count[k] += 1;
            }
        }
    }
    // A shift needs at least 0.75 x 2601 pairs, which is 1951. Otherwise it gets 1000000 as its
    // no-match value.
    for (int k = 0; k < 205; k++)
        err[k] = count[k] >= 1950.75 ? sum[k] / static_cast<float>(count[k]) : 1000000.0f;
}

// The errors and their indices in ascending order, the best shift, the count near the minimum, the
// span and the sharpness.
struct Rank {
    float e_sorted[205];
    int x_sorted[205];
    float sharpness;
    int count, span;
    float best;
};

inline Rank sorterrors(const float *err) {
    Rank r{};
    for (int n = 0; n < 205; n++) {
        int idx = 102;
        // The start order is 102, 103, 101, 104, 100 and so on, moving outward. The bubble sort
        // keeps equal errors in that order, so ties go to the shift nearer 0, and to the positive
        // one first: +3 beats -3.
        if (n > 0) idx = (n % 2 == 1) ? 102 + (n + 1) / 2 : 102 - n / 2;
        r.x_sorted[n] = idx;
        r.e_sorted[n] = err[idx];
    }
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (int n = 0; n < 204; n++) {
            if (r.e_sorted[n] > r.e_sorted[n + 1]) {
                std::swap(r.e_sorted[n], r.e_sorted[n + 1]);
                std::swap(r.x_sorted[n], r.x_sorted[n + 1]);
                swapped = true;
            }
        }
    }
    r.best = static_cast<float>(r.x_sorted[0] - 102);
    const float emin = r.e_sorted[0];
    r.count = 0;
    while (r.count < 204 && r.e_sorted[r.count] <= 2 * emin) r.count++;
    // span is last minus first over errors strictly below twice the minimum. When the minimum is 0
    // none qualify, and the span is -1 - 205 = -206.
    int first = 205, last = -1;
    for (int k = 0; k < 205; k++)
        if (err[k] < 2 * emin) {
            first = std::min(first, k);
            last = std::max(last, k);
        }
    r.span = last - first;
    const int b = r.x_sorted[0];
    // A minimum at either end has no side to fit on, so sharpness is -1.
    if (b == 0 || b == 204) {
        r.sharpness = -1;
        return r;
    }
    // The errors are normalised to (e - w) / (w + 1), the rise relative to the minimum w.
    const float w = err[b];
    // Least-squares slope of the normalised error over offsets dlo..dhi, skipping indices outside
    // 0..204. At index 1 the left fit has only two points.
    auto fit = [&](int dlo, int dhi) {
        double n = 0, sd = 0, sdd = 0, sy = 0, sdy = 0;
        for (int d = dlo; d <= dhi; d++) {
            if (b + d < 0 || b + d > 204) continue;
            const float y =
                static_cast<float>((static_cast<double>(err[b + d]) - w) / (static_cast<double>(w) + 1.0));
            n += 1;
            sd += d;
            sdd += d * d;
            sy += y;
            sdy += d * static_cast<double>(y);
        }
        return (n * sdy - sd * sy) / (n * sdd - sd * sd);
    };
    // Example: w = 99, rising 10 per step on the right and 5 on the left. The slopes are 0.1 and
    // -0.05, which give 10 and 5, and the minimum, 5, is the flatter side.
    const float right = static_cast<float>(100.0 * fit(0, 5));
    const float left = static_cast<float>(-100.0 * fit(-5, 0));
    r.sharpness = std::min(right, left);
    return r;
}

// ---- Worker ----
inline float contrast(const Image &img, int x0, int y0) {
    long double s = 0, s2 = 0;  // extended precision keeps the sums exact
    int n = 0;
    for (int j = 0; j < 51; j++)
        for (int i = 0; i < 51; i++) {
            if (!img.inside(x0 + i, y0 + j)) continue;
            const uint8_t *p = img.at(x0 + i, y0 + j);
            const float v = static_cast<float>(p[0] + p[1] + p[2]) / 30.0f;
            s += v;
            s2 += static_cast<long double>(v) * v;
            n++;
        }
    if (n < 1300) return -1;
    return static_cast<float>(s2 / n - (s / n) * (s / n));
}

inline void origin(int W, int H, int m, int n, int *x0, int *y0) {
    // Places 16 windows of 51 pixels between 14-pixel margins, with 15 equal gaps. For W = 1024
    // the gap is 12, so x0 = 63n + 14, which gives 959 at n = 15. For H = 768 the gap is negative,
    // so windows overlap and y0 = 703 at m = 15.
    const float gx = static_cast<float>((W - 28 - 816) / 15.0),
                gy = static_cast<float>((H - 28 - 816) / 15.0);
    *x0 = static_cast<int>(std::floor((51.0 + gx) * n + 14 + 0.5));
    *y0 = static_cast<int>(std::floor((51.0 + gy) * m + 14 + 0.5));
}

// One entry per grid cell: ok flag, disparity ep, contrast mono, sharpness xcur, count pdf and
// span val.
struct Tables {
    int ok[16][16] = {};
    float ep[16][16] = {}, mono[16][16] = {}, xcur[16][16] = {};
    int pdf[16][16] = {}, val[16][16] = {};
};

// All cells of rows first..last, then the final validation of those rows.
inline void worker(const Image &L, const Image &R, int first, int last, Tables &t) {
    // The sizes come from L; R is read with the same bounds.
    const int W = L.w, H = L.h;
    float err[205];
    for (int m = first; m <= last; m++)
        for (int n = 0; n < 16; n++) {
            int x0, y0;
            origin(W, H, m, n, &x0, &y0);
            struct P {
                float c;
                Rank r;
                bool ok;
            } p[2];
            // Pass 0 matches an L window against R, and pass 1 the reverse. A pass is usable when
            // contrast is at least 0.6, sharpness at least 7, and the matched window x0 + best ..
            // x0 + 51 + best stays within the width.
            for (int pass = 0; pass < 2; pass++) {
                const Image &a = pass ? R : L, &b = pass ? L : R;
                p[pass].c = contrast(a, x0, y0);
                correlation(a, b, H, W, x0, y0, 0, 0, err);
                p[pass].r = sorterrors(err);
                p[pass].ok = p[pass].c >= 0.6 && p[pass].r.sharpness >= 7 && x0 + p[pass].r.best >= 0 &&
                             x0 + 51 + p[pass].r.best < W;
            }
            if (p[0].ok && p[1].ok) {
                // The reversed pass finds the opposite sign, so its best is negated before
                // averaging: 4 and -4 give 4.
                t.ep[m][n] = 0.5f * p[0].r.best - 0.5f * p[1].r.best;
                t.mono[m][n] = (p[0].c + p[1].c) * 0.5f;
                t.xcur[m][n] = (p[0].r.sharpness + p[1].r.sharpness) * 0.5f;
                // Integer averages truncate: counts 3 and 4 give 3.
                t.pdf[m][n] = (p[0].r.count + p[1].r.count) / 2;
                t.val[m][n] = (p[0].r.span + p[1].r.span) / 2;
                t.ok[m][n] = 1;
            } else if (p[0].ok) {
                t.ep[m][n] = p[0].r.best;
                t.mono[m][n] = p[0].c;
                t.xcur[m][n] = p[0].r.sharpness;
                t.pdf[m][n] = p[0].r.count;
                t.val[m][n] = p[0].r.span;
                t.ok[m][n] = 1;
            } else if (p[1].ok) {
                t.ep[m][n] = -p[1].r.best;
                t.mono[m][n] = p[1].c;
                t.xcur[m][n] = p[1].r.sharpness;
                t.pdf[m][n] = p[1].r.count;
                t.val[m][n] = p[1].r.span;
                t.ok[m][n] = 1;
            } else {
                // A failed cell sets only ep and ok; the other fields keep earlier values.
                t.ep[m][n] = 0;
                t.ok[m][n] = 0;
            }
        }
    // Only rows first..last are validated again, now also requiring a count and a span of at most
    // 20.
    for (int m = first; m <= last; m++)
        for (int n = 0; n < 16; n++)
            if (!(t.ok[m][n] == 1 && t.mono[m][n] >= 0.6 && t.xcur[m][n] >= 7 && t.pdf[m][n] <= 20 &&
                  t.val[m][n] <= 20))
                t.ok[m][n] = 0;
}

// ---- Collection ----
struct Deviation {
    int dev;
    float wmin, wmax;
};
// Drops isolated extremes from ok and folds the remaining disparities.
inline Deviation collect(int ok[16][16], const float ep[16][16], int W_CO) {
    // Histogram of disparities rounded to whole shifts, in bin round(ep) + 102.
    int hist[205] = {};
    for (int m = 0; m < 16; m++)
        for (int n = 0; n < 16; n++)
            if (ok[m][n] == 1) hist[static_cast<int>(std::floor(102 + ep[m][n] + 0.5))]++;
    // lo and hi are the lowest and highest occupied bins; both stay -1 when no cell is ok.
    int lo = -1, hi = -1;
    for (int b = 0; b < 205; b++)
        if (hist[b]) {
            if (lo < 0) lo = b;
            hi = b;
        }
    if (hi >= 0) {
        auto empty = [&](int b) { return b < 0 || b > 204 || hist[b] == 0; };
        // An extreme bin is dropped only when it holds exactly one cell and the five bins toward
        // the middle are empty. For example, one cell at bin 110 with 105..109 empty is dropped.
        bool drop_hi = hist[hi] == 1, drop_lo = hist[lo] == 1;
        for (int d = 1; d <= 5; d++) {
            drop_hi = drop_hi && empty(hi - d);
            drop_lo = drop_lo && empty(lo + d);
        }
        for (int m = 0; m < 16; m++)
            for (int n = 0; n < 16; n++) {
                if (ok[m][n] != 1) continue;
                const int b = static_cast<int>(std::floor(102 + ep[m][n] + 0.5));
                if ((drop_hi && b == hi) || (drop_lo && b == lo)) ok[m][n] = 0;
            }
    }
    // The minimum starts at W_CO and the maximum at -W_CO, so with no cell left, dev = round(-2 x
    // 1000) = -2000.
    Deviation d{0, static_cast<float>(W_CO), static_cast<float>(-W_CO)};
    for (int m = 0; m < 16; m++)
        for (int n = 0; n < 16; n++)
            if (ok[m][n] == 1) {
                d.wmin = std::min(d.wmin, ep[m][n]);
                d.wmax = std::max(d.wmax, ep[m][n]);
            }
    // The spread in thousandths of W_CO, rounded: a spread of 10.24 at W_CO = 1024 gives 10.
    d.dev = static_cast<int>(std::floor((d.wmax - d.wmin) * 1000.0 / W_CO + 0.5));
    return d;
}

}  // namespace ref

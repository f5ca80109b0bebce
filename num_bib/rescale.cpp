// Image resampler: nearest neighbour, bilinear (with tent pre-decimation for strong
// reductions) and cubic convolution of a region of a 24-bit bitmap.
#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "exit_status.h"
#include "num_bib.h"
#include "rounding.h"
#include "resample_common.h"

namespace resample {

// Works out the written size and the source-to-output scales. With fit 1 both axes are stretched
// on their own; with fit 0 the limiting axis fills its side and the other follows at the same
// ratio. Example: region 400 x 300 into 200 x 200 keeps the width, HO = min(200,
// round(300·200/400)) = 150, NX = NY = 199, DX = DY = 399, so sx = sy ≈ 0.499. The ratios are
// corner to corner (size minus one), so the first and last pixels of region and output line up.
bool compute_fit(int WI, int HI, int WO_USE, int HO_USE, int fit, Fit &out) {
    if (fit != 0 && fit != 1) return false;
    // A region or a requested area without pixels leaves nothing to read or to write.
    if (WI < 1 || HI < 1 || WO_USE < 1 || HO_USE < 1) return false;
    Fit f;
    if (fit == 1) {
        f.WO = WO_USE;
        f.HO = HO_USE;
        f.NX = WO_USE - 1;
        f.DX = WI - 1;
        f.NY = HO_USE - 1;
        f.DY = HI - 1;
        // A ratio with a zero term (one output or one region column or row) has no
        // corner-to-corner form: the plain size ratio takes its place.
        if (f.NX == 0 || f.DX == 0) {
            f.NX = WO_USE;
            f.DX = WI;
        }
        if (f.NY == 0 || f.DY == 0) {
            f.NY = HO_USE;
            f.DY = HI;
        }
    } else if (static_cast<long long>(WI) * HO_USE < static_cast<long long>(HI) * WO_USE) {
        // The region is relatively taller than the area: the full height is used, the width
        // follows and is capped at WO_USE, and both axes share the height ratio.
        f.HO = HO_USE;
        f.WO = std::min(WO_USE, round_int(static_cast<double>(WI) * HO_USE / HI));
        f.NX = f.NY = HO_USE - 1;
        f.DX = f.DY = HI - 1;
        if (f.NX == 0 || f.DX == 0) {
            f.NX = f.NY = HO_USE;
            f.DX = f.DY = HI;
        }
    } else {
        // The region is as wide or wider than the area in proportion: the full width is used and
        // both axes share the width ratio.
        f.WO = WO_USE;
        f.HO = std::min(HO_USE, round_int(static_cast<double>(HI) * WO_USE / WI));
        f.NX = f.NY = WO_USE - 1;
        f.DX = f.DY = WI - 1;
        if (f.NX == 0 || f.DX == 0) {
            f.NX = f.NY = WO_USE;
            f.DX = f.DY = WI;
        }
    }
    if (f.WO < 1 || f.HO < 1) return false;
    // Scales below 1 mean a reduction; rescale uses them to choose between the direct and the
    // decimating paths.
    f.sx = static_cast<float>(f.NX) / static_cast<float>(f.DX);
    f.sy = static_cast<float>(f.NY) / static_cast<float>(f.DY);
    out = f;
    return true;
}

// Only the weights are freed; V points into the caller's work buffer and stays the caller's.
void Decimated::release() {
    Delete_fVector(weights);
    weights = nullptr;
}

namespace {

// Makes the caller's work buffer hold at least need pixels, replacing it by one of
// exactly w x h pixels when it is smaller.
void ensure_work(unsigned short **work, int *work_w, int *work_h, long long need, int w, int h) {
    // A null buffer is always replaced. A replacement loses the old contents, so callers fill the
    // buffer after this call.
    if (static_cast<long long>(*work_w) * static_cast<long long>(*work_h) >= need && *work) return;
    delete[] * work;
    *work = nullptr;
    *work_w = w;
    *work_h = h;
    *work = new unsigned short[static_cast<size_t>(w) * static_cast<size_t>(h) * 3];
}

// Waits for one character on standard input before ending the process.
[[noreturn]] void severe(const char *tag, int HI, int WI, int HO, int WO) {
    std::printf("%s: severe error: HI=%d, WI=%d, HO_USE=%d, WO_USE=%d\n", tag, HI, WI, HO, WO);
    std::printf("Please hit Enter // Bitte Enter Taste...\n");
    std::fflush(stdout);
    std::getchar();
    std::exit(kExitUseSettings);
}

}  // namespace

// Smooths the region with a tent filter of width 2·fe−1 and keeps every fe-th column and row. A
// horizontal pass writes HI rows of Wd sums into the front of the work buffer, and a vertical pass
// writes the Hd x Wd result behind them.
Decimated decimate(FIBITMAP *src, int WI, int HI, int WO, int HO, unsigned short **work, int *work_w,
                   int *work_h, const char *range_line, const char *severe_tag) {
    // The factor comes from the heights alone. Example: HI = 3000, HO = 200 gives f = 15, and 900
    // columns give Wd = 60.
    const int f = static_cast<int>(std::trunc(static_cast<double>(HI) / HO));
    Decimated d;
    d.weights = New_fVector(f, "quelta: rescale_rs");
    // A region narrower than the factor has no decimated sample: the factor is brought
    // down to the region width.
    const int fe = (f >= 1 && f <= 255 && WI / f == 0) ? WI : f;
    if (fe >= 1) {
        d.Wd = WI / fe;
        d.Hd = HI / fe;
        // Room for both passes: HI rows for the horizontal sums plus Hd rows for the result, each
        // Wd pixels wide.
        ensure_work(work, work_w, work_h, static_cast<long long>(d.Wd) * (HI + d.Hd), d.Wd, HI + d.Hd);
    }
    // The buffer is sized and the weights allocated before these checks, so an out-of-range factor
    // ends the process with them still held.
    if (f > 255) {
        std::printf("%s\n", range_line);
        std::fflush(stdout);
        std::exit(kExitUseSettings);
    }
    if (f == 0) severe(severe_tag, HI, WI, HO, WO);

    // Tent weights fe, fe−1, …, 1 on each side sum to S = fe². The shift is the smallest that
    // brings S1 below 256, so a shifted horizontal sum of at most 255·S fits 16 bits. Example: fe
    // = 20 gives S = 400, shift 1, S1 = 200.
    const unsigned S = static_cast<unsigned>(fe) * static_cast<unsigned>(fe);
    unsigned shift = 0;
    if (S > 255)
        for (unsigned q = S / 256; q; q >>= 1) shift++;  // trunc(log2(S / 256)) + 1
    const unsigned S1 = S >> shift;
    for (int m = 0; m < fe; m++) d.weights[m] = static_cast<float>(fe - m);
    std::vector<uint32_t> w(static_cast<size_t>(fe));
    for (int m = 0; m < fe; m++) w[static_cast<size_t>(m)] = static_cast<uint32_t>(d.weights[m]);

    const int Wd = d.Wd, Hd = d.Hd;
    unsigned short *H = *work;
    unsigned short *V = *work + static_cast<size_t>(HI) * Wd * 3;
    const BYTE *bits = FreeImage_GetBits(src);
    const size_t pitch = FreeImage_GetPitch(src);

    // Neighbours beyond the row ends repeat the edge pixel (indices clamped to 0..WI−1).
    for (int r = 0; r < HI; r++) {
        const BYTE *row = bits + static_cast<size_t>(r) * pitch;
        for (int k = 0; k < Wd; k++) {
            const int g = k * fe;
            for (int c = 0; c < 3; c++) {
                uint32_t sum = w[0] * row[3 * g + c];
                for (int m = 1; m < fe; m++)
                    sum += w[static_cast<size_t>(m)] *
                           (row[3 * std::max(g - m, 0) + c] + row[3 * std::min(g + m, WI - 1) + c]);
                H[(static_cast<size_t>(r) * Wd + k) * 3 + c] = static_cast<unsigned short>(sum >> shift);
            }
        }
    }
    auto h_at = [&](int r, int k, int c) {
        return static_cast<uint32_t>(H[(static_cast<size_t>(r) * Wd + k) * 3 + c]);
    };
    // Each vertical sum is at most 255·S1·S, which stays below 2^32. Dividing by S1 twice undoes
    // both the shift and the two weight totals.
    for (int k = 0; k < Wd; k++) {
        for (int q = 0; q < Hd; q++) {
            const int g = q * fe;
            for (int c = 0; c < 3; c++) {
                uint32_t sum = w[0] * h_at(g, k, c);
                for (int m = 1; m < fe; m++)
                    sum += w[static_cast<size_t>(m)] *
                           (h_at(std::max(g - m, 0), k, c) + h_at(std::min(g + m, HI - 1), k, c));
                // Example fe = 17: S = 289, shift 1, S1 = 144 instead of 144.5, so a full-white
                // area yields about 256 before the clamp.
                uint32_t v = (sum >> shift) / S1 / S1;
                // From factor 17 up the truncated divisor lets a bright area exceed 255.
                V[(static_cast<size_t>(q) * Wd + k) * 3 + c] =
                    static_cast<unsigned short>(std::min<uint32_t>(v, 255));
            }
        }
    }
    d.V = V;
    return d;
}

}  // namespace resample

using namespace resample;

namespace {

// The cubic kernel in 1/128 pixel: 128 h(D / 128), rounded half up.
int K(long long D) {
    // The two pieces are x³−2x²+1 on 0..1 and −x³+5x²−8x+4 on 1..2, scaled so that the result is Q
    // / 2^14, and rounded by adding 8192 before the shift. Example: K(0) = 128, K(64) = 80, K(192)
    // = −16, K(128) = 0.
    if (D < 0) D = -D;
    long long Q;
    if (D <= 128)
        Q = D * D * (D - 256) + 2097152;
    else if (D <= 256)
        Q = D * ((640 - D) * D - 131072) + 8388608;
    else
        return 0;
    return static_cast<int>((Q + 8192) >> 14);
}

struct Tap {
    int pos;
    int w;
};

// Taps of output index i along one direction with bounds 0..last.
void cubic_taps(int i, float s, long long N, long long D, bool reduce, int last, std::vector<Tap> &taps) {
    // Fills taps with source positions and weights in 1/128 for output index i. Enlarging uses
    // four fixed taps; a reduction stretches the kernel over two output pixels on each side.
    taps.clear();
    if (!reduce) {
        const float x = static_cast<float>(i) / s;
        const long long xi = to_index(x);
        // t is the fractional source position in 1/128. Example: t = 64 gives weights −16, 80, 80,
        // −16, which sum to 128.
        const long long t = to_index(128.0f * x) - 128 * xi;
        // Taps beyond the region (possible when keeping the aspect ratio rounds the
        // output up) read its edge.
        taps.push_back({clamp_to(xi - 1, last), K(128 + t)});
        taps.push_back({clamp_to(xi, last), K(t)});
        taps.push_back({clamp_to(xi + 1, last), K(128 - t)});
        taps.push_back({clamp_to(xi + 2, last), K(256 - t)});
        return;
    }
    // The exact source position is xi + r/N, with i·D = xi·N + r in integers.
    const long long xi = to_index(static_cast<float>(i) / s);
    const long long r = (static_cast<long long>(i) * D) % N;
    std::vector<Tap> left;
    for (long long k = 0; k < 100; k++) {
        // Distances are measured in output pixels (1/128), so the kernel widens by D/N in the
        // source. Each weight is scaled by N/D so that the weights still total about 128; at most
        // 100 taps are taken on each side.
        long long dist = (128 * ((k + 1) * N - r) + D / 2) / D;
        if (dist > 256) break;
        taps.push_back({clamp_to(xi + 1 + k, last), static_cast<int>((K(dist) * N + D / 2) / D)});
    }
    for (long long k = 0; k < 100; k++) {
        long long dist = (128 * (k * N + r) + D / 2) / D;
        if (dist > 256) break;
        left.push_back({clamp_to(xi - k, last), static_cast<int>((K(dist) * N + D / 2) / D)});
    }
    // Both first taps always exist: their distances stay below 128 in a reduction.
    const size_t right_count = taps.size();
    taps.insert(taps.end(), left.begin(), left.end());
    const int n = static_cast<int>(taps.size());
    int sum = 0;
    for (const Tap &t : taps) sum += t.w;
    // Rounding leaves the total off 128. The even share truncates toward zero, and the rest goes
    // to the two nearest taps, the left one taking the odd unit. Example: sum 125 over 6 taps
    // gives share 0 and e = 3, so the right tap gets +1 and the left +2.
    const int share = (128 - sum) / n;
    for (Tap &t : taps) t.w += share;
    const int e = 128 - (sum + n * share);
    const int half = static_cast<int>(std::floor(e / 2.0));
    taps[0].w += half;
    taps[right_count].w += e - half;
}

// Picks for each output pixel the source pixel at the rounded-half-up position j·DY/NY (likewise
// for columns), capped at the last row or column.
void nearest(FIBITMAP *src, int WI, int HI, FIBITMAP *dst, const Fit &f) {
    const BYTE *sb = FreeImage_GetBits(src);
    BYTE *db = FreeImage_GetBits(dst);
    const size_t sp = FreeImage_GetPitch(src), dp = FreeImage_GetPitch(dst);
    for (int j = 0; j < f.HO; j++) {
        // Example: NY = 199, DY = 399, j = 1 gives (399 + 99) / 199 = 2.
        const long long y = std::min<long long>((j * f.DY + f.NY / 2) / f.NY, HI - 1);
        const BYTE *srow = sb + static_cast<size_t>(y) * sp;
        BYTE *drow = db + static_cast<size_t>(j) * dp;
        for (int i = 0; i < f.WO; i++) {
            const long long x = std::min<long long>((i * f.DX + f.NX / 2) / f.NX, WI - 1);
            for (int c = 0; c < 3; c++) drow[3 * i + c] = srow[3 * x + c];
        }
    }
}

// Bilinear blend at (x, y) of an image of W x H pixels, in the form the resamplers use.
template <typename Get>
void bilinear_at(float x, float y, float sx, float sy, int W, int H, Get get, BYTE *out) {
    // The two samples are the rounded position and the one a single output step (1/sx source
    // pixels) further. They are weighted by the fractional parts of x and y, and both are clamped
    // to the image.
    const float fx = x - std::trunc(x), fy = y - std::trunc(y);
    const int x0 = clamp_to(to_index(std::floor(x + 0.5f)), W - 1);
    const int x1 = clamp_to(to_index(std::floor(x + 1.0f / sx + 0.5f)), W - 1);
    const int y0 = clamp_to(to_index(std::floor(y + 0.5f)), H - 1);
    const int y1 = clamp_to(to_index(std::floor(y + 1.0f / sy + 0.5f)), H - 1);
    for (int c = 0; c < 3; c++) {
        const float v = (1 - fx) * (1 - fy) * get(x0, y0, c) + fx * (1 - fy) * get(x1, y0, c) +
                        (1 - fx) * fy * get(x0, y1, c) + fx * fy * get(x1, y1, c);
        out[c] = blend_byte(v);
    }
}

}  // namespace

// Writes only the first WO x HO pixels of dst. It returns 0 whether it wrote them or refused an
// unknown method or fit.
int rescale(FIBITMAP *src, int WI, int HI, FIBITMAP *dst, int WO_USE, int HO_USE, unsigned short **work,
            int *work_w, int *work_h, int method, int fit) {
    if (method < 0 || method > 2) return 0;
    Fit f;
    if (!compute_fit(WI, HI, WO_USE, HO_USE, fit, f)) return 0;
    const BYTE *sb = FreeImage_GetBits(src);
    BYTE *db = FreeImage_GetBits(dst);
    const size_t sp = FreeImage_GetPitch(src), dp = FreeImage_GetPitch(dst);
    auto src_at = [&](int x, int y, int c) {
        return static_cast<float>(sb[static_cast<size_t>(y) * sp + 3 * static_cast<size_t>(x) + c]);
    };

    if (method == 0) {
        nearest(src, WI, HI, dst, f);
        return 0;
    }
    if (method == 1) {
        // Unless both axes reduce, the source is sampled directly.
        if (!(f.sx < 1 && f.sy < 1)) {
            for (int j = 0; j < f.HO; j++)
                for (int i = 0; i < f.WO; i++)
                    bilinear_at(static_cast<float>(i) / f.sx, static_cast<float>(j) / f.sy, f.sx, f.sy, WI,
                                HI, src_at, db + static_cast<size_t>(j) * dp + 3 * static_cast<size_t>(i));
            return 0;
        }
        // Strong reduction: the blend reads the decimated image, with scales taken from its size
        // instead of the region's.
        Decimated d =
            decimate(src, WI, HI, f.WO, f.HO, work, work_w, work_h, "nb1150: rescale out of range", "nb1154");
        const float sx = static_cast<float>(f.WO) / static_cast<float>(d.Wd);
        const float sy = static_cast<float>(f.HO) / static_cast<float>(d.Hd);
        auto v_at = [&](int x, int y, int c) { return static_cast<float>(d.get(x, y, c)); };
        for (int j = 0; j < f.HO; j++)
            for (int i = 0; i < f.WO; i++)
                bilinear_at(static_cast<float>(i) / sx, static_cast<float>(j) / sy, sx, sy, d.Wd, d.Hd, v_at,
                            db + static_cast<size_t>(j) * dp + 3 * static_cast<size_t>(i));
        d.release();
        return 0;
    }

    // Cubic convolution: horizontal pass into T (HI rows of WO pixels), vertical pass out.
    const long long need = static_cast<long long>(HI) * f.WO;
    // Asks for HI x WO pixels for T; a new buffer gets 1.5 times each side.
    ensure_work(work, work_w, work_h, need, (3 * f.WO) / 2, (3 * HI) / 2);
    unsigned short *T = *work;
    const bool reduce = f.sx < 1 && f.sy < 1;
    std::vector<Tap> taps;
    for (int i = 0; i < f.WO; i++) {
        cubic_taps(i, f.sx, f.NX, f.DX, reduce, WI - 1, taps);
        for (int r = 0; r < HI; r++) {
            const BYTE *row = sb + static_cast<size_t>(r) * sp;
            for (int c = 0; c < 3; c++) {
                long long sum = 0;
                for (const Tap &t : taps) sum += static_cast<long long>(t.w) * row[3 * t.pos + c];
                // The weights total 128, so T holds about 128 times each channel value; overshoot
                // below 0 is clamped.
                T[(static_cast<size_t>(r) * f.WO + i) * 3 + c] =
                    static_cast<unsigned short>(sum < 0       ? 0
                                                : sum > 65535 ? 65535
                                                              : sum);
            }
        }
    }
    for (int j = 0; j < f.HO; j++) {
        cubic_taps(j, f.sy, f.NY, f.DY, reduce, HI - 1, taps);
        BYTE *drow = db + static_cast<size_t>(j) * dp;
        for (int i = 0; i < f.WO; i++) {
            for (int c = 0; c < 3; c++) {
                long long sum = 0;
                for (const Tap &t : taps)
                    sum += static_cast<long long>(t.w) * T[(static_cast<size_t>(t.pos) * f.WO + i) * 3 + c];
                // The two passes multiply by 128 each, so dividing by 2^14 with half added returns
                // to 0..255 before the clamp.
                const long long v = (sum + 8192) >> 14;
                drow[3 * i + c] = static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    return 0;
}

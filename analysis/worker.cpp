// The analysis worker: matches every cell of its band of grid rows both ways and writes
// the cell's disparity and quality into the result tables.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "analysis/analysis.h"
#include "analysis/analysis_internal.h"
#include "analysis/kernels.h"
#include "num_bib/num_bib.h"

namespace {

using qv_kernels::kWin;

// Relaxed loads are enough here: the flags are only polled before each cell, and a set flag makes
// the worker drop the rest of its band.
bool stop_requested() {
    return WidthHasMoved.load(std::memory_order_relaxed) != 0 ||
           analysis_stop_all.load(std::memory_order_relaxed);
}

using Pass = MatchPass;

// Runs one direction of a cell: the window image's contrast at the cell, then the correlation of
// that window against the strip image into error, which sorterrors ranks into the pass's
// sharpness, count, span and best shift; the vertical best is dropped.
Pass match(FIBITMAP *window, FIBITMAP *strip, int x0, int y0, float **error) {
    Pass p{};
    p.contrast = window_contrast(window, H_CO, W_CO, x0, y0);
    correlation(window, strip, H_CO, W_CO, x0, y0, 0, 0, error);
    float best_y = 0.0f;
    sorterrors(error, &p.sharpness, &p.count, &p.span, &p.best, &best_y);
    return p;
}

// Band bounds brought into the grid.
int grid_row(int r) { return std::min(15, std::max(0, r)); }

}  // namespace

// Besides contrast and sharpness, the window moved by the best shift must lie inside the analysis
// image: with W_CO 1024, x0 959 and best 14, the right edge 959 + 51 + 14 = 1024 is not below
// 1024, so the pass fails.
bool pass_valid(const MatchPass &p, int x0) {
    return p.contrast >= 0.6f && p.sharpness >= 7.0f && x0 + p.best >= 0.0f &&
           x0 + kWin + p.best < static_cast<float>(W_CO);
}

// Rechecks a stored cell, with the extra limits of at most 20 on its count and its span.
bool cell_keeps_validity(int m, int n) {
    return CQ_OK[m][n] == 1 && CQ_Mono[m][n] >= 0.6f && CQ_Xcur[m][n] >= 7.0f && CQ_PDF[m][n] <= 20 &&
           CQ_VAL[m][n] <= 20;
}

// Variance of (blue + green + red) / 30 over the window's pixels that fall inside the image; -1
// for a bitmap that is not 24-bit or when fewer than 1300 of the 2601 pixels are inside.
float window_contrast(FIBITMAP *img, int height, int width, int x0, int y0) {
    if (!img || FreeImage_GetBPP(img) != 24) return -1.0f;
    const int h = std::min(height, static_cast<int>(FreeImage_GetHeight(img)));
    const int w = std::min(width, static_cast<int>(FreeImage_GetWidth(img)));
    const unsigned char *bits = FreeImage_GetBits(img);
    const long pitch = static_cast<long>(FreeImage_GetPitch(img));
    // Extended precision: the sums of up to 2601 squares stay exact, so a uniform window
    // has a variance of exactly 0.
    long double s = 0.0L, s2 = 0.0L;
    int n = 0;
    for (int j = 0; j < kWin; j++) {
        const long y = static_cast<long>(y0) + j;
        if (y < 0 || y >= h) continue;
        const unsigned char *row = bits + y * pitch;
        for (int i = 0; i < kWin; i++) {
            const long x = static_cast<long>(x0) + i;
            if (x < 0 || x >= w) continue;
            const unsigned char *px = row + 3 * x;
            const float v = static_cast<float>(px[0] + px[1] + px[2]) / 30.0f;
            s += v;
            s2 += static_cast<long double>(v) * v;
            n++;
        }
    }
    if (n < 1300) return -1.0f;
    const long double mean = s / n;
    return static_cast<float>(s2 / n - mean * mean);
}

void analysis_cell_origin(int width, int height, int m, int n, int *x0, int *y0) {
    // Sixteen 51-pixel windows (816) with 14-pixel margins and 15 equal gaps: a width of 1024
    // gives a gap of 12, so column 15 starts at 63 * 15 + 14 = 959 and ends 14 pixels before the
    // edge.
    const float gapx = static_cast<float>((width - 28 - 816) / 15.0);
    const float gapy = static_cast<float>((height - 28 - 816) / 15.0);
    *x0 = round_int((51.0 + gapx) * n + 14.0);
    *y0 = round_int((51.0 + gapy) * m + 14.0);
}

// The slot picks this worker's band in ny_min and ny_max and its Thread_Running flag; a slot
// outside 0 to 10 returns at once.
int deviation_n(void *arg) {
    const intptr_t slot = reinterpret_cast<intptr_t>(arg);
    if (slot < 0 || slot > 10) return 0;
    const int k = static_cast<int>(slot);
    float **error = New_fMatrix(1, kShifts, "quelta_image_viewer: error1");
    bool finished = true;
    for (int m = grid_row(ny_min[k]); m <= grid_row(ny_max[k]) && finished; m++) {
        for (int n = 0; n < 16; n++) {
            if (stop_requested()) {
                finished = false;
                break;
            }
            int x0, y0;
            analysis_cell_origin(W_CO, H_CO, m, n, &x0, &y0);
            const Pass p1 = match(fimage_sol, fimage_sor, x0, y0, error);
            const Pass p2 = match(fimage_sor, fimage_sol, x0, y0, error);
            const bool v1 = pass_valid(p1, x0), v2 = pass_valid(p2, x0);
            // The right-to-left pass finds the shift with the opposite sign, so half the
            // difference averages the two, for example bests 6 and -6 give 6; count and span are
            // averaged by integer division.
            if (v1 && v2) {
                ErrorPixel_x[m][n] = 0.5f * p1.best - 0.5f * p2.best;
                CQ_Mono[m][n] = (p1.contrast + p2.contrast) * 0.5f;
                CQ_Xcur[m][n] = (p1.sharpness + p2.sharpness) * 0.5f;
                CQ_PDF[m][n] = (p1.count + p2.count) / 2;
                CQ_VAL[m][n] = (p1.span + p2.span) / 2;
                CQ_OK[m][n] = 1;
            } else if (v1 || v2) {
                const Pass &p = v1 ? p1 : p2;
                ErrorPixel_x[m][n] = v1 ? p1.best : -p2.best;
                CQ_Mono[m][n] = p.contrast;
                CQ_Xcur[m][n] = p.sharpness;
                CQ_PDF[m][n] = p.count;
                CQ_VAL[m][n] = p.span;
                CQ_OK[m][n] = 1;
            } else {
                ErrorPixel_x[m][n] = 0.0f;
                CQ_OK[m][n] = 0;
            }
        }
    }
    // A band left early by a stop keeps its cells unchecked.
    if (finished) {
        for (int m = grid_row(ny_min[k]); m <= grid_row(ny_max[k]); m++) {
            for (int n = 0; n < 16; n++) CQ_OK[m][n] = cell_keeps_validity(m, n) ? 1 : 0;
        }
    }
    Delete_fMatrix(1, error);
    // The release store publishes the tables written above to a thread that reads the 0 with
    // acquire order.
    Thread_Running[k].store(0, std::memory_order_release);
    return 0;
}

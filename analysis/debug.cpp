// Routines for inspecting the block matching of one grid cell by hand. Nothing in the
// viewer calls them; they write into the current directory.
#include <algorithm>
#include <cstdio>
#include <string>

#include "analysis/analysis.h"
#include "analysis/kernels.h"

namespace {

using qv_kernels::kWin;

// Sums of the grey value (B + G + R) / 30 over the window pixels inside the image.
struct GreySums {
    // Sums stay in long double so that summing up to 2601 squared grey values loses nothing. n
    // counts only the pixels that lie inside the image.
    int n = 0;
    long double s = 0.0L, s2 = 0.0L;  // exact for up to 2601 squares
    // Population variance as the mean of squares minus the squared mean: for values 1 and 3, s =
    // 4, s2 = 10, n = 2, giving 5 - 4 = 1.
    float variance() const {
        const long double mean = s / n;
        return static_cast<float>(s2 / n - mean * mean);
    }
};

// Pixel access bounded by the caller's size and the bitmap's own size.
struct Reader {
    const unsigned char *bits = nullptr;
    long pitch = 0;
    int h = 0, w = 0;
    // A null image or one that is not 24 bits per pixel leaves h = w = 0. Every at() then returns
    // null, so no pixel is counted or copied.
    Reader(FIBITMAP *img, int height, int width) {
        if (!img || FreeImage_GetBPP(img) != 24) return;
        bits = FreeImage_GetBits(img);
        pitch = static_cast<long>(FreeImage_GetPitch(img));
        h = std::max(0, std::min(height, static_cast<int>(FreeImage_GetHeight(img))));
        w = std::max(0, std::min(width, static_cast<int>(FreeImage_GetWidth(img))));
    }
    // Null outside the clipped bounds: grey_sums skips such pixels and save_region writes black
    // for them.
    const unsigned char *at(long x, long y) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return nullptr;
        return bits + y * pitch + 3 * x;
    }
};

// Walks the 51 x 51 window from (x0, y0). Each pixel inside the image adds (B + G + R) / 30, so a
// white pixel adds 765 / 30 = 25.5.
GreySums grey_sums(const Reader &r, long x0, long y0) {
    GreySums g;
    for (int j = 0; j < kWin; j++) {
        for (int i = 0; i < kWin; i++) {
            const unsigned char *px = r.at(x0 + i, y0 + j);
            if (!px) continue;
            const float v = static_cast<float>(px[0] + px[1] + px[2]) / 30.0f;
            g.s += v;
            g.s2 += static_cast<long double>(v) * v;
            g.n++;
        }
    }
    return g;
}

// Fills the format with row and column: with 3 and 7, "segment_%02d_%02d.dat" gives
// segment_03_07.dat. Longer results are cut to 63 characters.
std::string segment_name(const char *format, int row, int col) {
    char name[64];
    std::snprintf(name, sizeof name, format, row, col);
    return name;
}

// Copies a width x 52 region into a new bitmap, the region's top row into the last
// memory row; pixels outside the image are black.
void save_region(const Reader &r, long left, long top, int width, const std::string &name) {
    FIBITMAP *pic = FreeImage_Allocate(width, 52, 24, 0xFF0000, 0x00FF00, 0x0000FF);
    if (!pic) return;
    for (int k = 0; k < 52; k++) {
        unsigned char *dst = FreeImage_GetScanLine(pic, k);
        // Memory row k takes image row top + 51 - k, so k = 0 holds the region's bottom row and k
        // = 51 holds top.
        const long y = top + 51 - k;
        for (int i = 0; i < width; i++) {
            const unsigned char *px = r.at(left + i, y);
            for (int b = 0; b < 3; b++) dst[3 * i + b] = px ? px[b] : 0;
        }
    }
    // The bitmap is freed whether or not the save succeeds.
    FreeImage_Save(FIF_JPEG, pic, name.c_str(), 100);
    FreeImage_Unload(pic);
}

}  // namespace

// Mode bit 1 checks the first window and bit 2 the shifted second one. A return of 2 or 3 names
// the window with fewer than 1300 of its 2601 pixels inside the image. Mode 3 reports the smaller
// variance; a mode outside 1 to 3 leaves variance unwritten and returns 0.
int monochrom(FIBITMAP *first, FIBITMAP *second, int height, int width, int x0, int y0, int dx, int dy,
              float *variance, int mode) {
    const GreySums g1 = grey_sums(Reader(first, height, width), x0, y0);
    const GreySums g2 =
        grey_sums(Reader(second, height, width), static_cast<long>(x0) + dx, static_cast<long>(y0) + dy);
    if ((mode & 1) && g1.n < 1300) {
        *variance = -1.0f;
        return 2;
    }
    if ((mode & 2) && g2.n < 1300) {
        *variance = -1.0f;
        return 3;
    }
    if (mode == 1) *variance = g1.variance();
    if (mode == 2) *variance = g2.variance();
    if (mode == 3) *variance = std::min(g1.variance(), g2.variance());
    return 0;
}

int write_errors_1dim(float **error, int row, int col) {
    const std::string data = segment_name("segment_%02d_%02d.dat", row, col);
    if (FILE *f = std::fopen(data.c_str(), "w")) {
        for (int k = 0; k < kShifts; k++) {
            std::fprintf(f, "%10.2f\n", static_cast<double>(error[0][k]));
            std::fflush(f);
        }
        std::fprintf(f, "\n");
        std::fclose(f);
    }
    const std::string script = segment_name("segment_%02d_%02d.gnu", row, col);
    // The plot's y range of 0 to 5000 leaves kNoMatch entries off the chart.
    if (FILE *f = std::fopen(script.c_str(), "w")) {
        std::fprintf(f, "set yrange[0:5000]\n");
        std::fprintf(f, "plot \"%s\" with lines\n", data.c_str());
        std::fprintf(f, "pause -1 \"Hit any key to continue!\" \n");
        std::fprintf(f, "close terminal windows\n");
        std::fclose(f);
    }
    return 0;
}

int write_isegment(FIBITMAP *first, FIBITMAP *second, int height, int width, int x0, int y0, int dx, int dy,
                   int row, int col) {
    save_region(Reader(first, height, width), x0, y0, 52, segment_name("segment_%02d_%02d_l.jpg", row, col));
    // The right region starts 102 columns left of the shifted window and is 256 wide. It covers
    // the 255 columns that shifts -102 to +102 of a 51-wide window reach.
    save_region(Reader(second, height, width), static_cast<long>(x0) + dx - 102, static_cast<long>(y0) + dy,
                256, segment_name("segment_%02d_%02d_r.jpg", row, col));
    return 0;
}

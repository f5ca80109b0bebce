// The pixels of a row, shared by every vector level: the composition of single pixels
// (compose_range, which takes the ends of rows and the blocks the vector kernels leave),
// the row's composition through the level's kernel (compose_row), and the dimming,
// calibrated colours and curtains of the composed row (finish_row), which dims and clears
// channels with the level's kernels. The kernels of each level are in
// compositing_pixels_baseline.cpp, _avx2.cpp and _avx512.cpp, their table in
// compositing_kernels.cpp; every level gives the same bytes (the exactness tables
// compare each with the reference).
#include "viewer/compositing_internal.h"

#include <algorithm>

namespace compositing_detail {

namespace {

const unsigned char kBlack[3] = {0, 0, 0};

// Calls pixel(x, a, b, il, ir, q) for the pixels x0 <= x < n of a row (o: the row's
// first pixel) that are shown: a and b the eyes' source columns, il and ir whether each
// lies in the preview, q the pixel's bytes. The others become black: both eyes outside
// the preview, or one of them with Toggle_B.
template <class Pixel>
inline void each_shown_pixel(const Frame &F, const int16_t *xl, const int16_t *xr, unsigned char *o, int x0,
                             int n, Pixel pixel) {
    const bool blackout = F.B != 0;
    o += 3 * static_cast<size_t>(x0);
    for (int x = x0; x < n; x++, o += 3) {
        const int a = xl[x], b = xr[x];
        const bool il = a >= 0 && a < F.WPv, ir = b >= 0 && b < F.WPv;
        if ((!il && !ir) || (il != ir && blackout))
            o[0] = o[1] = o[2] = 0;
        else
            pixel(x, a, b, il, ir, o);
    }
}

}  // namespace

// Composes the pixels x0 <= x < n of a row (o: the row's first pixel), one at a time.
void compose_range(const Frame &F, int y, int ys, const unsigned char *rowl, const unsigned char *rowr,
                   const int16_t *xl, const int16_t *xr, unsigned char *o, int x0, int n) {
    if (F.A == 0) {
        each_shown_pixel(F, xl, xr, o, x0, n, [&](int, int a, int b, bool il, bool ir, unsigned char *q) {
            const int gl = il ? grey_of(rowl + 3 * a) : 0;
            const int gr = ir ? grey_of(rowr + 3 * b) : 0;
            q[0] = static_cast<unsigned char>(F.X == 1 ? gr : gl);
            q[1] = q[2] = static_cast<unsigned char>(F.X == 1 ? gl : gr);
        });
    } else if (F.A == 1) {
        const unsigned char *r1 = F.X == 1 ? rowr : rowl, *r2 = F.X == 1 ? rowl : rowr;
        each_shown_pixel(F, xl, xr, o, x0, n, [&](int, int a, int b, bool il, bool ir, unsigned char *q) {
            const unsigned char *p1 = il ? r1 + 3 * a : kBlack;
            const unsigned char *p2 = ir ? r2 + 3 * b : kBlack;
            for (int k = 0; k < 3; k++) q[k] = colour_channel(k, p1, p2);
        });
    } else {
        const int p = row_parity(y, F.parity_add);
        const bool right_rows = parity_shows_right_image(p, F.X);
        const unsigned char *row = (right_rows ? F.br : F.bl) + static_cast<size_t>(ys) * F.pitch;
        const unsigned char *lat = right_rows ? F.lat_r : F.lat_l;
        const int16_t *cols = p == 0 ? xl : xr;
        const unsigned char gc = static_cast<unsigned char>(F.gc);
        each_shown_pixel(F, xl, xr, o, x0, n, [&](int x, int, int, bool il, bool ir, unsigned char *q) {
            const int c = cols[x];
            if (il && ir && F.lattice && lat[x]) {
                q[0] = q[1] = q[2] = gc;
            } else if (c >= 0 && c < F.WPv) {
                const unsigned char *s = row + 3 * c;
                q[0] = s[2];
                q[1] = s[1];
                q[2] = s[0];
            } else {
                q[0] = q[1] = q[2] = 0;
            }
        });
    }
}

// Composes one row into o (red, green, blue) from the source columns.
void compose_row(const Frame &F, int y, int ys, const int16_t *xl, const int16_t *xr, unsigned char *o) {
    if (ys < 0 || ys >= F.HPv) {
        std::fill(o, o + 3 * static_cast<size_t>(F.n), 0);
        return;
    }
    const unsigned char *rowl = F.bl + static_cast<size_t>(ys) * F.pitch;
    const unsigned char *rowr = F.br + static_cast<size_t>(ys) * F.pitch;
    F.kernels->compose(F, y, ys, rowl, rowr, xl, xr, o);
}

// Dimming, calibrated colours and curtains of one row (composed pixels in o).
void finish_row(const Frame &F, int y, unsigned char *o) {
    const int64_t n = F.n;
    const CompositingKernels &K = *F.kernels;
    auto dim = [&](int64_t a, int64_t b) {
        a = std::max<int64_t>(a, 0);
        b = std::min<int64_t>(b, n);
        if (a >= b) return;
        unsigned char *p = o + 3 * a, *e = o + 3 * b;
        if (F.B != 0) {
            std::fill(p, e, 0);
            return;
        }
        K.dim_bytes(p, e);
    };
    // Zero for the channels in chans (bit c: byte c) of the pixels [a, b).
    auto zero = [&](int64_t a, int64_t b, unsigned chans) {
        a = std::max<int64_t>(a, 0);
        b = std::min<int64_t>(b, n);
        if (a >= b || chans == 0) return;
        if (chans == kAllChannels)
            std::fill(o + 3 * a, o + 3 * b, 0);
        else
            K.zero_channels(o + 3 * a, 3 * (b - a), chans);
    };
    auto calib = [&](int64_t a, int64_t b) {
        if (F.C != 1) return;
        a = std::max<int64_t>(a, 0);
        b = std::min<int64_t>(b, n);
        for (int64_t x = a; x < b; x++) {
            unsigned char *p = o + 3 * x;
            const int r = calibration_red(p[0]), cy = calibration_cyan(p[1], p[2]);
            p[0] = F.hr[r][cy];
            p[1] = p[2] = F.hc[cy][r];
        }
    };
    if (!F.selection) {
        calib(0, n);
        return;
    }
    if (y < F.y0 || y >= F.y0 + F.sh) {
        dim(0, n);
        return;
    }
    const int64_t xa = F.x0, xb = F.x0 + F.sw;
    if (xb <= xa) {
        dim(0, n);
    } else {
        dim(0, xa);
        dim(xb, n);
        calib(xa, xb);
    }
    // Curtains, on the selection's rows: the left one takes red away (interlaced: the
    // whole pixel on rows of parity 0), the right one green and blue (interlaced: the
    // whole pixel on rows of parity 1).
    const bool il = F.A == 2;
    const int p = row_parity(y, F.parity_add);
    zero(xa, xa + F.cl, !il ? kLeftCurtainChannels : (p == kLeftCurtainParity ? kAllChannels : 0u));
    zero(xb - F.cr, xb, !il ? kRightCurtainChannels : (p == kRightCurtainParity ? kAllChannels : 0u));
}

}  // namespace compositing_detail

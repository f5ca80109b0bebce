// A straightforward compositing of the preview, one pixel at a time in the order
// column by column, row by row, written from the formulas. The tests compare the
// production compositing with it byte for byte; the benchmark times it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "viewer/globals.h"

namespace ref {

// floor(v + 0.5) held in 32 bits; not a number gives 0.
inline int64_t rnd(double v) {
    // Halves round upward, also below zero: 2.5 gives 3, -2.5 gives -2. floor keeps NaN as NaN, so
    // testing after it still catches it; infinities fall into the clamps.
    double r = std::floor(v + 0.5);
    if (std::isnan(r)) return 0;
    if (r > 2147483647.0) return 2147483647;
    if (r < -2147483648.0) return -2147483648LL;
    return (int64_t)r;
}
inline int64_t hold32(int64_t v) {
    if (v > 2147483647) return 2147483647;
    if (v < -2147483648LL) return -2147483648LL;
    return v;
}
// Keeps only the low 16 bits, read as signed: 65535 becomes -1 and 70000 becomes 4464, so a
// far-off coordinate can wrap back into range.
inline int wrap16(int64_t v) { return (int16_t)(uint16_t)(v & 0xffff); }

// Composes into out (rows bottom-up, pitch PI_scr) from the current globals. The
// globals are left as they are (the display type is forced only locally).
inline void composite(unsigned char *out) {
    int A = Toggle_A;
    // Calibrated colours force the grey display type, and any value other than 1 or 2 is treated
    // as 0 too.
    if (Toggle_C == 1) A = 0;
    if (A != 1 && A != 2) A = 0;
    const int X = Toggle_X == 1, T = Toggle_T == 1, C = Toggle_C == 1;
    const bool B = Toggle_B != 0;
    // A selection counts only when both its width and height are nonzero; without one the grid
    // uses origin 0 and width WP.
    const bool sel = Selection[2] != 0 && Selection[3] != 0;
    const int64_t x0 = sel ? Selection[0] : 0, y0 = sel ? Selection[1] : 0;
    const int64_t sw = Selection[2], sh = Selection[3];
    const int64_t w = sel ? sw : WP;
    // Shift is split between the two views: Shift 3 gives sl 1 and sr 2, so the left view is
    // sampled one column to the right and the right view two columns to the left.
    const int sl = Shift / 2;
    const int sr = Shift - sl;
    int g = 0, gc = 128;
    if (Toggle_G >= 1 && Toggle_G <= 8) {
        // Toggle_G 1..8 gives g 1, 1, 2, 2, 3, 3, 7, 7, with white lines (255) for odd values and
        // black (0) for even ones.
        g = Toggle_G >= 7 ? 7 : (Toggle_G + 1) / 2;
        gc = (Toggle_G % 2 == 1) ? 255 : 0;
    }
    const double cc = ccorr > 0 ? (double)ccorr : 1.0;

    // Only the overlap of preview and window is visited.
    const int ncol = WP < WO ? WP : WO, nrow = HP < HO ? HP : HO;
    for (int x = 0; x < ncol; x++) {
        for (int y = 0; y < nrow; y++) {
            // Mapping.
            int64_t px = 128LL * x - 64LL * WP;
            int64_t py = 128LL * y - 64LL * HP;
            int64_t pl = 128LL * (x + sl) - 64LL * WP;
            int64_t pr = 128LL * (x - sr) - 64LL * WP;
            double d_WP = WP, d_HP = HP;
            int64_t tp = rnd((d_WP / 30) * phantogram * (double)py / (d_HP * 0.5));
            int64_t tw = rnd((d_WP / 30) * edgewarp * (double)px * (double)py / (32.0 * d_HP * d_WP));
            int64_t ty = rnd((d_WP / 30) * verticalax * (double)px / (d_WP * 0.5));
            // The three offsets are added to the left position and subtracted from the right, so
            // they move the two views in opposite directions.
            pl = hold32(pl + tp + tw + ty);
            pr = hold32(pr - tp - tw - ty);
            int64_t kt = 0, kp = 0;
            // HP/2 is integer division, so HP of 1 gives 0 and the trapezoid terms stay 0 instead
            // of dividing by zero.
            if (HP / 2 != 0) {
                kt = rnd(8 * (double)commontrapez * (double)py / (HP / 2));
                kp = rnd(1024 * (double)symtrapez * (WP / 2) * (double)py / (HP / 2));
            }
            // The trapezoid factor is in 1/8192 units; adding 4096 before the shift rounds to
            // nearest.
            pl = hold32(pl + ((pl * kt + kp + 4096) >> 13));
            pr = hold32(pr + ((pr * kt + kp + 4096) >> 13));
            if (cc < 1) {
                pl = rnd((double)pl / cc);
                pr = rnd((double)pr / cc);
            } else {
                py = rnd(cc * (double)py);
            }
            // Adding 64 and shifting by 7 rounds back to whole pixels, and WP/2 restores the
            // origin: -3904 with WP 61 gives -30 + 30 = 0.
            const int xl = wrap16(((pl + 64) >> 7) + WP / 2);
            const int xr = wrap16(((pr + 64) >> 7) + WP / 2);
            const int ys = wrap16(((py + 64) >> 7) + HP / 2);

            // Range and composition.
            int R = 0, G = 0, Bl = 0;
            const bool okl = xl >= 0 && xl < WP, okr = xr >= 0 && xr < WP;
            const bool rowok = ys >= 0 && ys < HP;
            // With B set, a pixel whose two source columns are not both in range is left black.
            bool compose = rowok && (okl || okr) && !(okl != okr && B);
            // Row parity, moved by Toggle_I and Status_W, picks the view in the interlaced display
            // and the curtain rows.
            const int p = (int)(((int64_t)y + Toggle_I + Status_W) & 1);
            if (compose) {
                // An out-of-range column reads as black, so a pixel with one source column still
                // composes.
                unsigned char none[3] = {0, 0, 0};
                const unsigned char *Lxl = okl ? bits_l + (size_t)ys * MyPitch + 3 * xl : none;
                const unsigned char *Rxl = okl ? bits_r + (size_t)ys * MyPitch + 3 * xl : none;
                const unsigned char *Lxr = okr ? bits_l + (size_t)ys * MyPitch + 3 * xr : none;
                const unsigned char *Rxr = okr ? bits_r + (size_t)ys * MyPitch + 3 * xr : none;
                auto grey = [](const unsigned char *q) {
                    // Byte 2 is read as red and byte 0 as blue; the weights sum to 1024, so a grey
                    // input keeps its value.
                    return (306 * q[2] + 601 * q[1] + 117 * q[0]) >> 10;
                };
                if (A == 0) {
                    if (!X) {
                        R = grey(Lxl);
                        G = Bl = grey(Rxr);
                    } else {
                        R = grey(Rxr);
                        G = Bl = grey(Lxl);
                    }
                } else if (A == 1) {
                    const unsigned char *P1 = X ? Rxl : Lxl, *P2 = X ? Lxr : Rxr;
                    int R1 = P1[2], G1 = P1[1], B1 = P1[0], R2 = P2[2], G2 = P2[1], B2 = P2[0];
                    int r = (1868 * R1 + 2050 * G1 + 722 * B1 + -178 * R2 + -360 * G2 + -6 * B2) >> 12;
                    int gg = (-164 * R1 + -155 * G1 + -65 * B1 + 1550 * R2 + 3005 * G2 + -76 * B2) >> 12;
                    int b = (-62 * R1 + -84 * G1 + -22 * B1 + -296 * R2 + -463 * G2 + 5023 * B2) >> 12;
                    R = r < 0 ? 0 : (r > 255 ? 255 : r);
                    G = gg < 0 ? 0 : (gg > 255 ? 255 : gg);
                    Bl = b < 0 ? 0 : (b > 255 ? 255 : b);
                } else {
                    const unsigned char *P = p == 0 ? (X ? Rxl : Lxl) : (X ? Lxr : Rxr);
                    R = P[2];
                    G = P[1];
                    Bl = P[0];
                    if (g > 0 && okl && okr) {
                        // Line k sits at xm + k*s: for w 201 and g 2, xm is x0 + 100 and s is
                        // rnd(200/6) = 33, giving lines at x0 + 34, 67, 100, 133 and 166. In
                        // right-view rows with T on they move by D.
                        int64_t xm = rnd(x0 + (double)(w - 1) * 0.5);
                        int64_t s = rnd((double)(w - 1) / (2 * g + 2));
                        if (s < 1) s = 1;
                        int64_t D = rnd(w * (double)disp_meas / 1000);
                        bool shows_right = (p == 1 && !X) || (p == 0 && X);
                        for (int64_t k = xm - g * s; k <= xm + g * s; k += s) {
                            int64_t kk = (T && shows_right) ? k + D : k;
                            if (x == kk) R = G = Bl = gc;
                        }
                    }
                }
            }
            // Outside the selection.
            bool inside = !sel || (x >= x0 && x < x0 + sw && y >= y0 && y < y0 + sh);
            if (!inside) {
                if (B) {
                    R = G = Bl = 0;
                } else {
                    // Outside the selection, colours move halfway to 128: 0 becomes 64, 255
                    // becomes 191.
                    R = (R + 128) >> 1;
                    G = (G + 128) >> 1;
                    Bl = (Bl + 128) >> 1;
                }
            } else if (C) {
                // Both indices are held to 0..255: R 255 gives 256, clamped; G and Bl both 255
                // give 256, clamped.
                int r = (256 * R) / 255;
                if (r > 255) r = 255;
                int cy = (128 * (G + Bl)) / 255;
                if (cy > 255) cy = 255;
                R = h_r_inv[r][cy];
                G = Bl = h_c_inv[cy][r];
            }
            // Curtains.
            if (sel && y >= y0 && y < y0 + sh) {
                bool left = x >= x0 && x < x0 + Curt_L;
                bool right = x >= x0 + sw - Curt_R && x < x0 + sw;
                // In the interlaced display a curtain blacks the whole pixel, but only on rows of
                // its parity; otherwise the left curtain removes red and the right one green and
                // blue.
                if (A != 2) {
                    if (left) R = 0;
                    if (right) G = Bl = 0;
                } else {
                    if (left && p == 0) R = G = Bl = 0;
                    if (right && p == 1) R = G = Bl = 0;
                }
            }
            // Output rows run bottom-up and are written in R, G, B byte order, the reverse of the
            // input byte order.
            unsigned char *o = out + (size_t)(HP - 1 - y) * PI_scr + 3 * (size_t)x;
            o[0] = (unsigned char)R;
            o[1] = (unsigned char)G;
            o[2] = (unsigned char)Bl;
        }
    }
}

}  // namespace ref

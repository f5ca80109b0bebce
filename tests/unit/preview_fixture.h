// A preview pair, work bitmap and crosstalk tables held in the viewer's globals for
// the compositing and overlay tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "viewer/globals.h"

struct PreviewPair {
    std::vector<unsigned char> left, right, out;
    std::vector<unsigned char> hr_rows, hc_rows;
    std::vector<unsigned char *> hr, hc;

    // Random-looking but fixed pixels; pitch padded to 4 bytes like the bitmaps.
    void make(int wp, int hp, uint32_t seed = 1) {
        WP = wp;
        HP = hp;
        MyPitch = (3 * wp + 3) & ~3;
        PI_scr = MyPitch;
        left.assign(static_cast<size_t>(MyPitch) * hp, 0);
        right.assign(left.size(), 0);
        out.assign(left.size(), 0xA5);
        uint32_t s = seed * 2654435761u + 12345;
        auto next = [&] {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            return static_cast<unsigned char>(s >> 3);
        };
        for (int y = 0; y < hp; y++)
            for (int x = 0; x < 3 * wp; x++) {
                left[static_cast<size_t>(y) * MyPitch + x] = next();
                right[static_cast<size_t>(y) * MyPitch + x] = next();
            }
        bits_l = left.data();
        bits_r = right.data();
        bits_scr = out.data();
        // Tables whose entries differ by position, so that any index slip shows.
        hr_rows.resize(65536);
        hc_rows.resize(65536);
        hr.resize(256);
        hc.resize(256);
        for (int i = 0; i < 256; i++) {
            hr[i] = hr_rows.data() + 256 * i;
            hc[i] = hc_rows.data() + 256 * i;
            for (int j = 0; j < 256; j++) {
                hr[i][j] = static_cast<unsigned char>((i * 7 + j * 3 + 11) & 255);
                hc[i][j] = static_cast<unsigned char>((i * 5 + j * 13 + 29) & 255);
            }
        }
        h_r_inv = hr.data();
        h_c_inv = hc.data();
    }

    // Source pixel (blue, green, red) of an image at preview column x, row y.
    static const unsigned char *at(const unsigned char *bits, int x, int y) {
        return bits + static_cast<size_t>(y) * MyPitch + 3 * static_cast<size_t>(x);
    }
    // Work-bitmap pixel (red, green, blue) of preview pixel x, y.
    static const unsigned char *shown(int x, int y) {
        return bits_scr + static_cast<size_t>(HP - 1 - y) * PI_scr + 3 * static_cast<size_t>(x);
    }
    static int grey(const unsigned char *p) { return (306 * p[2] + 601 * p[1] + 117 * p[0]) >> 10; }
};

// Neutral display state: every viewer global at its start value (no corrections, no
// selection, grey anaglyph) except the pair and tables that PreviewPair::make bound, in a
// window of the preview's size.
inline void neutral_display(void) {
    const int wp = WP, hp = HP, pitch = MyPitch, pitch_scr = PI_scr;
    unsigned char *l = bits_l, *r = bits_r, *scr = bits_scr, **hr = h_r_inv, **hc = h_c_inv;
    reset_viewer_globals();
    WP = WO = wp;
    HP = HO = hp;
    MyPitch = pitch;
    PI_scr = pitch_scr;
    bits_l = l;
    bits_r = r;
    bits_scr = scr;
    h_r_inv = hr;
    h_c_inv = hc;
}

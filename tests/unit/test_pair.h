// Writes a small generated 24-bit preview pair for in-process tests.
#pragma once

#include <string>
#include <vector>

#include "resource/bmp_writer.h"

// Right pixel (x,y) takes the first and third bytes that left pixel (x+3,y) has and one more in
// the second byte; at (0,0) left is 0,0,0 and right is 21,1,15.
inline void write_test_pair(const std::string &dir, int w, int h) {
    // The size_t casts keep w*h*3 from being worked out in int.
    std::vector<uint8_t> l(static_cast<size_t>(w) * h * 3), r(l.size());
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t *p = &l[(static_cast<size_t>(y) * w + x) * 3];
            uint8_t *q = &r[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(x * 7 + y);
            p[1] = static_cast<uint8_t>(y * 3);
            p[2] = static_cast<uint8_t>((x ^ y) * 5);
            q[0] = static_cast<uint8_t>((x + 3) * 7 + y);
            q[1] = static_cast<uint8_t>(y * 3 + 1);
            q[2] = static_cast<uint8_t>(((x + 3) ^ y) * 5);
        }
    write_bmp24((dir + "/quelta_pl.bmp").c_str(), w, h, l);
    write_bmp24((dir + "/quelta_pr.bmp").c_str(), w, h, r);
}

// Draws the window icon: red-cyan glasses on a light ground, 32 x 32 pixels.
#include <cmath>
#include <cstdio>

#include "bmp_writer.h"

// Paints a 32 x 32 light ground, a dark ring where the distance to (9.5, 16.5) or (22.5, 16.5)
// lies between 6 and 8, and a one-pixel bridge at row 14, column 16. Inside the left lens is red
// and inside the right is cyan. Exits 2 on wrong usage and 1 if the file cannot be written.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUTPUT.bmp\n");
        return 2;
    }
    const int n = 32;
    std::vector<uint8_t> rgb(n * n * 3);
    for (int y = 0; y < n; y++) {
        for (int x = 0; x < n; x++) {
            uint8_t *p = &rgb[(y * n + x) * 3];
            p[0] = p[1] = p[2] = 235;
            double dl = std::hypot(x - 9.5, y - 16.5), dr = std::hypot(x - 22.5, y - 16.5);
            bool frame = (dl > 6 && dl < 8) || (dr > 6 && dr < 8) || (y == 14 && x > 15 && x < 17);
            if (frame)
                p[0] = p[1] = p[2] = 20;
            else if (dl <= 6) {
                p[0] = 220;
                p[1] = 30;
                p[2] = 30;
            } else if (dr <= 6) {
                p[0] = 30;
                p[1] = 200;
                p[2] = 220;
            }
        }
    }
    return write_bmp24(argv[1], n, n, rgb) ? 0 : 1;
}

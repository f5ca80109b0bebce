// Pixel routines: copy, average, compare and adjust one 24-bit pixel.
#include <cstdlib>

#include "num_bib.h"

void pixel_copy_imatopix(Pixel &p, const unsigned char *ima) {
    for (int k = 0; k < 3; k++) p.c[k] = ima[k];
}

void pixel_mean_imatopix(Pixel &p, const unsigned char *a, const unsigned char *b) {
    for (int k = 0; k < 3; k++) p.c[k] = static_cast<unsigned char>((a[k] + b[k]) / 2);
}

int pixel_diff_pixpix(const Pixel &a, const Pixel &b) {
    int sum = 0;
    for (int k = 0; k < 3; k++) sum += std::abs(a.c[k] - b.c[k]);
    return sum;
}

int pixel_mult_pixpix(const Pixel &a, const Pixel &b) {
    int sum = 0;
    for (int k = 0; k < 3; k++) {
        int d = a.c[k] - b.c[k];
        sum += d * d;
    }
    return sum;
}

void pixel_copy_imatoima(unsigned char *dst, const unsigned char *src) {
    for (int k = 0; k < 3; k++) dst[k] = src[k];
}

void pixel_copy_pixtoima(unsigned char *ima, const Pixel &p) {
    for (int k = 0; k < 3; k++) ima[k] = p.c[k];
}

void pixel_add_inttoima(unsigned char *ima, int v) {
    // 64-bit so that an extreme v cannot overflow.
    for (int k = 0; k < 3; k++) {
        long long s = static_cast<long long>(ima[k]) + v;
        ima[k] = s < 0 ? 0 : s > 255 ? 255 : static_cast<unsigned char>(s);
    }
}

void pixel_mult_inttoima(unsigned char *ima, int offset, int gain) {
    for (int k = 0; k < 3; k++) {
        // Division truncates toward zero; 64-bit so that extreme gains and offsets cannot overflow.
        long long s = offset + static_cast<long long>(gain) * ima[k] / 256;
        ima[k] = s < 0 ? 0 : s > 255 ? 255 : static_cast<unsigned char>(s);
    }
}

void pixel_copy_pixtopix(Pixel &dst, const Pixel &src) {
    for (int k = 0; k < 3; k++) dst.c[k] = src.c[k];
}

// Pieces shared by the two image resamplers: the fit, the bilinear blend and the tent
// pre-decimation.
#pragma once

#include <FreeImage.h>

#include <cmath>

namespace resample {

// Effective output size, the integer corner-to-corner ratios and the scales.
struct Fit {
    int WO = 0, HO = 0;
    long long NX = 1, DX = 1, NY = 1, DY = 1;
    float sx = 1, sy = 1;
};

// False when nothing is to be written (an unknown fit, or a size below one pixel).
bool compute_fit(int WI, int HI, int WO_USE, int HO_USE, int fit, Fit &out);

// A float position turned into an integer without leaving the int range; not-a-number
// becomes -1 (outside every image).
inline long long to_index(float v) {
    if (!(v == v)) return -1;
    if (v < -1e9f) return -1000000000LL;
    if (v > 1e9f) return 1000000000LL;
    return static_cast<long long>(v);
}
inline int clamp_to(long long v, int last) { return static_cast<int>(v < 0 ? 0 : v > last ? last : v); }

// A blended channel value truncated toward zero and kept within 0..255.
inline unsigned char blend_byte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<unsigned char>(v);
}

// The decimated image of the tent pre-decimation: Hd rows of Wd pixels, three 16-bit
// channels each, kept inside the caller's work buffer.
struct Decimated {
    const unsigned short *V = nullptr;
    int Wd = 0, Hd = 0;
    float *weights = nullptr;  // released by release()
    void release();
    unsigned get(int x, int y, int k) const {
        return V[(static_cast<size_t>(y) * static_cast<size_t>(Wd) + static_cast<size_t>(x)) * 3 + k];
    }
};

// Runs the tent pre-decimation of the region WI x HI for an output height HO. The messages
// name the calling routine; out-of-range factors end the process with status 0.
Decimated decimate(FIBITMAP *src, int WI, int HI, int WO, int HO, unsigned short **work, int *work_w,
                   int *work_h, const char *range_line, const char *severe_tag);

}  // namespace resample

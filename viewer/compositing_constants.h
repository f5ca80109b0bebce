// The constants of the compositing's formulas and of the crosstalk tables, each written
// once in the form of its formula, with the forms the kernels derive from them (split,
// scaled, paired, packed) and the compile-time checks that tie each derived form to its
// formula. The kernels of every level take them from here, with one exception: level 2's
// compose_avx512 (compositing_pixels_avx512.cpp) writes out the row parity, as
// (y + parity_add) & 1 and (p == 1) == (X == 0), because calling row_parity and
// parity_shows_right_image there swaps two instructions of its compiled code, and this
// machine has no AVX-512 to run that code: its object code stays as it was.
#pragma once

#include <cstdint>

namespace compositing_detail {

// ---- Mapping: positions in 1/128 pixel from the preview's centre ----
constexpr int kSubShift = 7;
constexpr int kSub = 1 << kSubShift;  // 128 units a pixel
constexpr int kSubHalf = kSub / 2;    // 64: a centred position is kSub x - kSubHalf WP
// The trapezoid step p + ((p kt + kp + 4096) >> 13): scale and shear in steps of 1/8192.
constexpr int kShearShift = 13;
constexpr int kShearOne = 1 << kShearShift;  // 8192: p + ((p kt + c) >> 13) is (p (kt + 8192) + c) >> 13
constexpr int kShearHalf = kShearOne / 2;    // 4096
// The corrections: pitch, twist and yaw in units of WP / 30, the twist divided by
// 32 HP WP; kt = floor(8 commontrapez py / (HP div 2) + 0.5) and
// kp = floor(1024 symtrapez (WP div 2) py / (HP div 2) + 0.5).
constexpr double kCorrectionUnits = 30;
constexpr double kTwistDivisor = 32;
constexpr double kTrapezoidFactor = 8;
constexpr double kParallelogramFactor = 1024;

// The sum of both eyes' positions before the trapezoid step grows by 2 x 128 a column
// (their yaw terms cancel); the row-wise kernels step it.
constexpr uint32_t kSumStep = 2 * kSub;
// Where the width factor is below 1, the column ((floor(p / ccorr + 0.5) + 64) >> 7) +
// WP div 2 is floor(p r + 129/256) + WP div 2 with r = 1 / (128 ccorr): the nearest
// integer to p r + 1/256 + WP div 2 (see row_fits).
constexpr double kNearestOffset = (kSubHalf + 0.5) / kSub - 0.5;
static_assert(kNearestOffset == 1.0 / 256, "129/256 less a half");

// The source column or row of a position p: ((p + 64) >> 7) + half (WP div 2 or HP div
// 2), held as a signed 16-bit value. Works in the type of p (32 or 64 bits).
template <class T>
constexpr int16_t source_index(T p, int half) {
    return static_cast<int16_t>(static_cast<uint16_t>(((p + kSubHalf) >> kSubShift) + half));
}

// ---- Grey anaglyph: grey(P) = (306 red + 601 green + 117 blue) >> 10 ----
constexpr int kGreyRed = 306, kGreyGreen = 601, kGreyBlue = 117;
constexpr int kGreyShift = 10;
static_assert(kGreyRed + kGreyGreen + kGreyBlue == 1 << kGreyShift, "white stays 255: a grey fits a byte");

// The grey of a source pixel (bytes blue, green, red).
inline int grey_of(const unsigned char *p) {
    return (kGreyRed * p[2] + kGreyGreen * p[1] + kGreyBlue * p[0]) >> kGreyShift;
}

// Byte dot products (AVX2, AVX-512) take a weight of at most 127: each weight w splits
// into 8 (w div 8) + w mod 8, a high and a low part, both summed over a pixel's bytes
// and then added as 8 high + low.
constexpr int kGreySplit = 8;
constexpr int kGreySplitShift = 3;  // 8 x as x << 3
static_assert(1 << kGreySplitShift == kGreySplit, "the high part's factor as a shift");
constexpr int grey_high(int w) { return w / kGreySplit; }
constexpr int grey_low(int w) { return w % kGreySplit; }
// Three byte weights in a 32-bit lane in the order of a pixel's bytes (blue, green, red,
// then the next pixel's blue, weighted 0).
constexpr int32_t pixel_lane(int blue, int green, int red) { return blue | green << 8 | red << 16; }
constexpr int32_t kGreyHighLane =
    pixel_lane(grey_high(kGreyBlue), grey_high(kGreyGreen), grey_high(kGreyRed));
constexpr int32_t kGreyLowLane = pixel_lane(grey_low(kGreyBlue), grey_low(kGreyGreen), grey_low(kGreyRed));
static_assert(grey_high(kGreyRed) < 128 && grey_high(kGreyGreen) < 128 && grey_high(kGreyBlue) < 128,
              "high parts fit a signed byte");
// The 16-bit sums of byte pairs (blue with green, red with 0) do not saturate.
static_assert((grey_high(kGreyBlue) + grey_high(kGreyGreen)) * 255 <= INT16_MAX, "pair sums fit 16 bits");
// The lanes as words: the grey is 8 (38 R + 75 G + 14 B) + (2 R + G + 5 B).
static_assert(kGreyHighLane == 0x00264B0E && kGreyLowLane == 0x00020105, "the lanes' words");

// Level 0 takes each channel in place in a pixel's 32-bit word (red times 2^16, green
// times 2^8) in float lanes: its weight scaled by 2^-place and by 2^-10 makes every
// product and sum a multiple of 2^-10 below 2^8, exact in single precision, so that
// truncation gives the shift.
constexpr float grey_scaled(int w, int place) {
    return static_cast<float>(w) / static_cast<float>(1 << (place + kGreyShift));
}
static_assert(255 << kGreyShift < 1 << 24, "the sums are exact in single precision");

// ---- Colour anaglyph ----
// Each output channel is the weighted sum of the first pixel's (R1, G1, B1) and the
// second's (R2, G2, B2) channels, shifted right by 12 and clamped to 0..255: the Dubois
// matrices for red-cyan glasses times 4096, rounded.
constexpr int kColourShift = 12;
// clang-format off
constexpr int kColourWeights[3][6] = {
    //  R1     G1    B1     R2     G2     B2
    { 1868,  2050,  722,  -178,  -360,    -6},   // red
    { -164,  -155,  -65,  1550,  3005,   -76},   // green
    {  -62,   -84,  -22,  -296,  -463,  5023}};  // blue
// clang-format on

constexpr unsigned char clamp_byte(int v) {
    return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Output channel k (0 red, 1 green, 2 blue) of two source pixels (bytes blue, green, red).
inline unsigned char colour_channel(int k, const unsigned char *p1, const unsigned char *p2) {
    const int(&w)[6] = kColourWeights[k];
    return clamp_byte(
        (w[0] * p1[2] + w[1] * p1[1] + w[2] * p1[0] + w[3] * p2[2] + w[4] * p2[1] + w[5] * p2[0]) >>
        kColourShift);
}

// The smallest and largest sum of channel k over all pairs of pixels, shifted.
constexpr int colour_extreme(int k, bool largest) {
    int s = 0;
    for (int w : kColourWeights[k])
        if ((w > 0) == largest) s += 255 * w;
    return s >> kColourShift;
}
constexpr bool colour_fits_16_bits() {
    for (int k = 0; k < 3; k++) {
        for (int w : kColourWeights[k])
            if (w < INT16_MIN || w > INT16_MAX) return false;
        if (colour_extreme(k, false) < INT16_MIN || colour_extreme(k, true) > INT16_MAX) return false;
    }
    return true;
}
// The vector kernels multiply weights and channels as 16-bit words, and clamp the shifted
// sums through 16 bits (saturating packs, or 16-bit halves of the lanes at level 0).
static_assert(colour_fits_16_bits(), "weights and shifted sums fit 16 bits");

// Two weights as the two 16-bit words of a 32-bit lane (first in the low word), for
// multiply-adds of channel pairs.
constexpr int32_t weight_pair(int first, int second) {
    return static_cast<int32_t>((static_cast<uint32_t>(second) << 16) |
                                (static_cast<uint32_t>(first) & 0xffff));
}
static_assert(weight_pair(-178, 1868) == static_cast<int32_t>(0x074CFF4E), "low word first");

// Level 0 takes each channel in place in a pixel's 32-bit word, as for the grey: weight
// w of a channel at bit `place`, scaled by 2^-place and by 2^-12. Every weight has fewer
// than 24 significant bits, so the scaled weights and the products are exact.
constexpr float colour_scaled(int w, int place) {
    return static_cast<float>(w) / static_cast<float>(1 << (place + kColourShift));
}
constexpr bool colour_sums_exact() {
    for (int k = 0; k < 3; k++) {
        int s = 0;
        for (int w : kColourWeights[k]) s += 255 * (w < 0 ? -w : w);
        if (s >= 1 << 24) return false;
    }
    return true;
}
static_assert(colour_sums_exact(), "every partial sum is exact in single precision");

// ---- Interlaced display ----
// The row parity p = (y + Toggle_I + Status_W) & 1 of preview row y (parity_add: Toggle_I
// + Status_W). Rows of parity 0 show the first image at the left eye's columns, rows of
// parity 1 the second image at the right eye's columns; the first image is the left one,
// or the right one with the images exchanged (X 1).
constexpr int row_parity(int64_t y, int64_t parity_add) { return static_cast<int>((y + parity_add) & 1); }
constexpr bool parity_shows_right_image(int p, int X) { return (p == 1) == (X == 0); }

// ---- Outside the selection, calibrated colours, curtains ----
// A channel value v outside the selection becomes (v + 128) >> 1, half-way toward
// mid-grey; the kernels take it as (v >> 1) + 64 or as the rounded-up mean of v and 127.
constexpr int dimmed(int v) { return (v + 128) >> 1; }
constexpr int kDimHalfway = 64;
constexpr int kDimMeanWith = 127;
constexpr bool dim_forms_agree() {
    for (int v = 0; v < 256; v++)
        if ((v >> 1) + kDimHalfway != dimmed(v) || (v + kDimMeanWith + 1) >> 1 != dimmed(v)) return false;
    return true;
}
static_assert(dim_forms_agree(), "every form of the dimming gives (v + 128) >> 1");

// The crosstalk tables' indices of a pixel with calibrated colours: r = min(255, (256 red)
// div 255), cy = min(255, (128 (green + blue)) div 255).
constexpr int calibration_red(int red) { return (256 * red) / 255 < 255 ? (256 * red) / 255 : 255; }
constexpr int calibration_cyan(int green, int blue) {
    return (128 * (green + blue)) / 255 < 255 ? (128 * (green + blue)) / 255 : 255;
}

// The channels (bit c: byte c of a pixel, red, green, blue) a curtain clears in the
// anaglyph displays: the left curtain red, the right one green and blue; in the
// interlaced display both clear the whole pixel, on the rows of their parity.
constexpr unsigned kLeftCurtainChannels = 1u, kRightCurtainChannels = 6u, kAllChannels = 7u;
constexpr int kLeftCurtainParity = 0, kRightCurtainParity = 1;

// ---- Crosstalk tables ----
// Position (i, j) is the wanted red x = i / 256 and cyan y = j / 256 (not / 255); the
// iteration stops when both values move by 0.001 or less, or after 10 evaluations; a
// value becomes 255 times the fraction, truncated into 0..255.
constexpr double kHinvDivisor = 256;
constexpr double kHinvTolerance = 0.001;
constexpr int kHinvEvaluations = 10;
constexpr double kHinvScale = 255;

}  // namespace compositing_detail

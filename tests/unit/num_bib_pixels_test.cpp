/*
 * Tests for per-pixel byte routines on three-channel pixels: adding with clamping, gain and
 * offset, difference and squared distance between Pixel values, and copying and averaging between
 * raw byte triples and Pixel. Every channel is checked separately against a hand-worked result.
 */
#include <gtest/gtest.h>

#include <climits>

#include "num_bib/num_bib.h"

namespace {

// Wrapping the byte array lets the table cases be copied by value into a working pixel.
struct Px {
    unsigned char b[3];
};

// v is added to each channel and the result kept within 0..255, so INT_MAX and INT_MIN saturate
// instead of wrapping.
TEST(PixelAdjust, AddClampsEveryChannel) {
    struct Case {
        Px in;
        int v;
        Px out;
    } cases[] = {
        {{{0, 128, 255}}, -300, {{0, 0, 0}}},     {{{0, 128, 255}}, 300, {{255, 255, 255}}},
        {{{0, 128, 255}}, 0, {{0, 128, 255}}},    {{{10, 128, 250}}, 6, {{16, 134, 255}}},
        {{{10, 128, 250}}, -11, {{0, 117, 239}}}, {{{10, 128, 250}}, INT_MAX, {{255, 255, 255}}},
        {{{10, 128, 250}}, INT_MIN, {{0, 0, 0}}},
    };
    for (const Case &c : cases) {
        Px p = c.in;
        pixel_add_inttoima(p.b, c.v);
        for (int k = 0; k < 3; k++) EXPECT_EQ(p.b[k], c.out.b[k]) << "v " << c.v << " channel " << k;
    }
}

// Each channel becomes channel x gain / 256, truncated toward zero, plus offset, then kept within
// 0..255. For example, 77 x 128 / 256 = 38.5 gives 38, and offset 255 with gain -256 turns 77 into
// 178.
TEST(PixelAdjust, GainTruncatesTowardZeroThenAddsOffsetAndClamps) {
    struct Case {
        Px in;
        int offset, gain;
        Px out;
    } cases[] = {
        {{{0, 77, 255}}, 0, 256, {{0, 77, 255}}},
        {{{1, 77, 255}}, 0, 128, {{0, 38, 127}}},
        {{{1, 77, 200}}, 0, 512, {{2, 154, 255}}},
        {{{0, 77, 255}}, 255, -256, {{255, 178, 0}}},
        // -255 / 256 truncates to 0, -256 / 256 is -1.
        {{{255, 128, 0}}, 10, -1, {{10, 10, 10}}},
        {{{128, 1, 0}}, 10, -2, {{9, 10, 10}}},
        {{{3, 100, 200}}, -20, 256, {{0, 80, 180}}},
        {{{255, 255, 255}}, 0, INT_MAX, {{255, 255, 255}}},
        {{{255, 255, 0}}, INT_MAX, INT_MAX, {{255, 255, 255}}},
        {{{255, 255, 0}}, INT_MIN, INT_MIN, {{0, 0, 0}}},
    };
    for (const Case &c : cases) {
        Px p = c.in;
        pixel_mult_inttoima(p.b, c.offset, c.gain);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(p.b[k], c.out.b[k]) << "offset " << c.offset << " gain " << c.gain << " channel " << k;
    }
}

// diff sums the absolute channel differences and mult sums their squares: for (3, 4, 0) that gives
// 7 and 25, in either order of a and b.
TEST(PixelCompare, DifferenceAndSquaredDistance) {
    struct Case {
        Pixel a, b;
        int diff, mult;
    } cases[] = {
        {{{0, 0, 0}}, {{255, 255, 255}}, 765, 3 * 255 * 255},
        {{{255, 255, 255}}, {{0, 0, 0}}, 765, 3 * 255 * 255},
        {{{9, 80, 200}}, {{9, 80, 200}}, 0, 0},
        {{{10, 20, 30}}, {{13, 16, 30}}, 7, 25},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pixel_diff_pixpix(c.a, c.b), c.diff);
        EXPECT_EQ(pixel_mult_pixpix(c.a, c.b), c.mult);
    }
}

TEST(PixelCopy, CopiesAndMeansKeepChannelOrder) {
    const unsigned char a[3] = {254, 1, 100};
    const unsigned char b[3] = {255, 2, 51};
    Pixel p{{0, 0, 0}};
    pixel_copy_imatopix(p, a);
    EXPECT_EQ(p.c[0], 254);
    EXPECT_EQ(p.c[1], 1);
    EXPECT_EQ(p.c[2], 100);

    // Each channel is (a + b) / 2 truncated, so (100 + 51) / 2 gives 75.
    pixel_mean_imatopix(p, a, b);  // remainders dropped
    EXPECT_EQ(p.c[0], 254);
    EXPECT_EQ(p.c[1], 1);
    EXPECT_EQ(p.c[2], 75);

    Pixel q{{7, 7, 7}};
    pixel_copy_pixtopix(q, p);
    EXPECT_EQ(q.c[0], 254);
    EXPECT_EQ(q.c[2], 75);

    unsigned char row[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Exactly three bytes are written at the pointer, so row[2] and row[6] keep their values.
    pixel_copy_pixtoima(row + 3, q);
    EXPECT_EQ(row[2], 3);
    EXPECT_EQ(row[3], 254);
    EXPECT_EQ(row[4], 1);
    EXPECT_EQ(row[5], 75);
    EXPECT_EQ(row[6], 7);
    pixel_copy_imatoima(row + 6, row);
    EXPECT_EQ(row[6], 1);
    EXPECT_EQ(row[7], 2);
    EXPECT_EQ(row[8], 3);
}

}  // namespace

// The compositing's stated cases, each checked against values worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "unit/preview_fixture.h"
#include "viewer/compositing.h"

namespace {

// Each test calls make first and sets its globals after it; the channel readers take bytes 0, 1
// and 2 of the pixel that PreviewPair::shown returns, which the tests treat as red, green and
// blue.
class CompositingEdges : public ::testing::Test {
  protected:
    PreviewPair pair;
    void SetUp() override {}
    void make(int wp, int hp) {
        pair.make(wp, hp, 3);
        neutral_display();
    }
    // Tests that check only the derived FrameValues call frame_setup alone; run also composites,
    // so the pixels can be read afterwards.
    void run() { composite_preview(frame_setup()); }
    static int red(int x, int y) { return PreviewPair::shown(x, y)[0]; }
    static int green(int x, int y) { return PreviewPair::shown(x, y)[1]; }
    static int blue(int x, int y) { return PreviewPair::shown(x, y)[2]; }
};

TEST_F(CompositingEdges, IdentityShowsEachEyesGreyAtTheSamePixelForOddAndEvenSizes) {
    // The loops below use the globals WP and HP rather than the pair's values, so they cover odd
    // widths, odd heights and a single row of three pixels.
    for (auto size : {std::pair<int, int>{40, 30}, {41, 29}, {3, 1}}) {
        make(size.first, size.second);
        run();
        for (int y = 0; y < HP; y++)
            for (int x = 0; x < WP; x++) {
                // In the grey anaglyph, red carries the left image's grey and green the right
                // image's grey at the same column; blue repeats green.
                ASSERT_EQ(red(x, y), PreviewPair::grey(PreviewPair::at(bits_l, x, y))) << x << "," << y;
                ASSERT_EQ(green(x, y), PreviewPair::grey(PreviewPair::at(bits_r, x, y)));
                ASSERT_EQ(blue(x, y), green(x, y));
            }
    }
}

TEST_F(CompositingEdges, ShiftSplitsTowardZeroBetweenTheEyes) {
    make(40, 10);
    // Each pair is a Shift and its expected sl, with sr taking the rest: 5 gives 2 and 3, -5 gives
    // -2 and -3, 6 gives 3 and 3, and 1 gives 0 and 1.
    for (auto c : {std::pair<int, int>{5, 2}, {-5, -2}, {6, 3}, {1, 0}}) {
        Shift = c.first;
        FrameValues f = frame_setup();
        EXPECT_EQ(f.sl, c.second);
        EXPECT_EQ(f.sr, c.first - c.second);
    }
}

TEST_F(CompositingEdges, ShiftOneShowsTheLeftEyeAloneInColumnZeroOrBlack) {
    make(20, 6);
    Shift = 1;  // left eye reads column x, right eye x - 1
    run();
    for (int y = 0; y < HP; y++) {
        EXPECT_EQ(red(0, y), PreviewPair::grey(PreviewPair::at(bits_l, 0, y)));
        // The right eye reads column -1 here, which lies outside the image, so green is 0.
        EXPECT_EQ(green(0, y), 0);
        EXPECT_EQ(red(5, y), PreviewPair::grey(PreviewPair::at(bits_l, 5, y)));
        EXPECT_EQ(green(5, y), PreviewPair::grey(PreviewPair::at(bits_r, 4, y)));
    }
    // With Toggle_B set, the same outside column turns the whole pixel black, so all three
    // channels add to 0.
    Toggle_B = 1;
    run();
    for (int y = 0; y < HP; y++) EXPECT_EQ(red(0, y) + green(0, y) + blue(0, y), 0);
}

TEST_F(CompositingEdges, ExchangeMovesTheImagesDifferentlyInGreyAndColour) {
    make(30, 6);
    Shift = 4;  // sl 2, sr 2: left column x + 2, right column x - 2
    Toggle_X = 1;
    run();
    const int x = 10, y = 3;
    // In grey, the exchange swaps the channels but each image keeps its own column: the right
    // image stays at x - 2 and the left image at x + 2.
    EXPECT_EQ(red(x, y), PreviewPair::grey(PreviewPair::at(bits_r, x - 2, y)));
    EXPECT_EQ(green(x, y), PreviewPair::grey(PreviewPair::at(bits_l, x + 2, y)));
    Toggle_A = 1;
    run();
    // Red-weighted input: the right image at the left-eye column.
    const unsigned char *p1 = PreviewPair::at(bits_r, x + 2, y), *p2 = PreviewPair::at(bits_l, x - 2, y);
    // The weights are 4096ths, and the bytes are read as 2 = red, 1 = green and 0 = blue; the
    // second image's terms are subtracted, then the sum is shifted by 12 and clamped to 0..255.
    int r = (1868 * p1[2] + 2050 * p1[1] + 722 * p1[0] - 178 * p2[2] - 360 * p2[1] - 6 * p2[0]) >> 12;
    r = r < 0 ? 0 : (r > 255 ? 255 : r);
    EXPECT_EQ(red(x, y), r);
}

TEST_F(CompositingEdges, SourceRowOutsideIsBlackInsideAndGrey64Outside) {
    make(20, 20);
    ccorr = 2.0f;  // source rows move outward: row 0 reads row -10
    // The selection starts at 0,0 and is 10 wide and 20 high: column 3 lies inside it and column
    // 15 outside it.
    Selection[0] = 0;
    Selection[1] = 0;
    Selection[2] = 10;
    Selection[3] = 20;
    run();
    EXPECT_EQ(red(3, 0), 0);
    EXPECT_EQ(green(3, 0), 0);
    EXPECT_EQ(red(15, 0), 64);
    EXPECT_EQ(blue(15, 0), 64);
    // The centre row maps onto itself.
    EXPECT_EQ(red(3, 10), PreviewPair::grey(PreviewPair::at(bits_l, 3, 10)));
}

TEST_F(CompositingEdges, WidthFactorBelowOneMovesBothColumnsOutward) {
    make(20, 4);
    ccorr = 0.5f;  // column x reads 2x - 10
    run();
    // Column 7 reads 2 * 7 - 10 = 4 for both eyes.
    EXPECT_EQ(red(7, 1), PreviewPair::grey(PreviewPair::at(bits_l, 4, 1)));
    EXPECT_EQ(green(7, 1), PreviewPair::grey(PreviewPair::at(bits_r, 4, 1)));
    EXPECT_EQ(red(2, 1) + green(2, 1), 0);  // reads column -6 for both eyes
}

TEST_F(CompositingEdges, CalibrationForcesGreyAndLooksUpOnlyInsideTheSelection) {
    make(20, 10);
    Toggle_A = 2;
    Toggle_C = 1;
    Selection[0] = 5;
    Selection[1] = 2;
    Selection[2] = 10;
    Selection[3] = 5;
    run();
    // Calibration with Toggle_A 2 resets Toggle_A to 0, so the frame is drawn in grey.
    EXPECT_EQ(Toggle_A, 0);
    // Inside: the grey pair through the tables.
    const int gl = PreviewPair::grey(PreviewPair::at(bits_l, 7, 4));
    const int gr = PreviewPair::grey(PreviewPair::at(bits_r, 7, 4));
    // The left grey is scaled to 256ths and the right grey is doubled to 128ths, each capped at
    // 255. For example, grey 255 gives 256 before the cap, so the index becomes 255.
    int r = std::min(255, 256 * gl / 255), cy = std::min(255, 128 * (gr + gr) / 255);
    EXPECT_EQ(red(7, 4), h_r_inv[r][cy]);
    EXPECT_EQ(green(7, 4), h_c_inv[cy][r]);
    EXPECT_EQ(blue(7, 4), h_c_inv[cy][r]);
    // Outside: dimmed only.
    EXPECT_EQ(red(1, 1), (PreviewPair::grey(PreviewPair::at(bits_l, 1, 1)) + 128) >> 1);
}

TEST_F(CompositingEdges, CurtainsOfOneColumnBlankExactlyTheSelectionsEdgeColumns) {
    make(30, 12);
    // The selection covers columns 4..23 and rows 3..8.
    Selection[0] = 4;
    Selection[1] = 3;
    Selection[2] = 20;
    Selection[3] = 6;
    Curt_L = 1;
    Curt_R = 1;
    run();
    for (int y = 3; y <= 8; y++) {
        // A one-column left curtain blanks only the left eye's red in the first column, 4; the
        // right curtain blanks green and blue only in the last column, 4 + 20 - 1 = 23.
        EXPECT_EQ(red(4, y), 0) << y;
        EXPECT_NE(green(4, y) + 1, 0);
        EXPECT_EQ(green(4, y), PreviewPair::grey(PreviewPair::at(bits_r, 4, y)));
        EXPECT_EQ(red(5, y), PreviewPair::grey(PreviewPair::at(bits_l, 5, y)));
        EXPECT_EQ(green(23, y), 0);
        EXPECT_EQ(blue(23, y), 0);
        EXPECT_EQ(red(23, y), PreviewPair::grey(PreviewPair::at(bits_l, 23, y)));
        EXPECT_EQ(green(22, y), PreviewPair::grey(PreviewPair::at(bits_r, 22, y)));
    }
    // Rows outside the selection keep no curtain: only the dimming.
    EXPECT_EQ(red(4, 2), (PreviewPair::grey(PreviewPair::at(bits_l, 4, 2)) + 128) >> 1);
}

TEST_F(CompositingEdges, InterlacedRowsFollowParityAndLatticeStepsOfSixteenths) {
    make(161, 8);
    Toggle_A = 2;
    run();
    for (int x : {0, 80, 160}) {
        const unsigned char *s = PreviewPair::at(bits_l, x, 2), *t = PreviewPair::at(bits_r, x, 3);
        // The interlaced mode keeps full colour: even row 2 shows the left image and odd row 3 the
        // right one.
        EXPECT_EQ(red(x, 2), s[2]);
        EXPECT_EQ(blue(x, 2), s[0]);
        EXPECT_EQ(red(x, 3), t[2]);
    }
    Status_W = 1;  // one more: row 2 now shows the right image
    run();
    EXPECT_EQ(red(80, 2), PreviewPair::at(bits_r, 80, 2)[2]);
    Status_W = 0;
    Toggle_I = 1;
    run();
    // Toggle_I flips the row parity in the same way Status_W does.
    EXPECT_EQ(red(80, 2), PreviewPair::at(bits_r, 80, 2)[2]);
    Toggle_I = 0;
    // Row y shows the left image at even rows, the right at odd ones (no exchange);
    // lattice columns are white.
    auto check_rows = [&](const std::vector<int> &even_cols, const std::vector<int> &odd_cols,
                          bool exchanged) {
        for (int y = 0; y < HP; y++)
            for (int x = 0; x < WP; x++) {
                const auto &cols = (y % 2 == 0) ? even_cols : odd_cols;
                const bool line = std::find(cols.begin(), cols.end(), x) != cols.end();
                const unsigned char *img = ((y % 2 == 0) != exchanged) ? bits_l : bits_r;
                const unsigned char *s = PreviewPair::at(img, x, y);
                const int want[3] = {line ? 255 : s[2], line ? 255 : s[1], line ? 255 : s[0]};
                ASSERT_EQ(red(x, y), want[0]) << x << "," << y;
                ASSERT_EQ(green(x, y), want[1]) << x << "," << y;
                ASSERT_EQ(blue(x, y), want[2]) << x << "," << y;
            }
    };
    Toggle_G = 7;  // white lines every (161 - 1) / 16 = 10 columns around column 80
    run();
    std::vector<int> tens;
    for (int x = 10; x <= 150; x += 10) tens.push_back(x);
    check_rows(tens, tens, false);
    // Lattice at background depth with the exchange: the shifted lines lie on the
    // parity 0 rows, which then show the right image.
    Toggle_G = 1;  // one line each side: step floor(160 / 4 + 0.5) = 40
    Toggle_T = 1;
    Toggle_X = 1;
    disp_meas = 31.25f;  // D = floor(161 * 0.03125 + 0.5) = 5
    run();
    // Without the depth offset, the lines step 40 from the centre column 80. The offset D = 5
    // moves only the even rows' lines, to 45, 85 and 125.
    check_rows({45, 85, 125}, {40, 80, 120}, true);
}

TEST_F(CompositingEdges, EmptySelectionPutsTheCornerAtZero) {
    make(20, 10);
    Selection[0] = 7;
    Selection[1] = 4;
    // A width of 0 makes the selection empty: frame_setup moves its corner to 0,0, reports no
    // selection and sizes the frame to the whole preview.
    Selection[2] = 0;
    Selection[3] = 5;
    FrameValues f = frame_setup();
    EXPECT_EQ(Selection[0], 0);
    EXPECT_EQ(Selection[1], 0);
    EXPECT_EQ(f.w, 20);
    EXPECT_EQ(f.h, 10);
    EXPECT_FALSE(f.selection);
}

TEST_F(CompositingEdges, LatticeValuesPerDensity) {
    // A 201 × 101 preview gives spans of 200 and 100: for G 1, sx = floor(200 / 4 + 0.5) = 50 and
    // sy = floor(100 / 4 + 0.5) = 25.
    make(201, 101);
    struct Row {
        int G, g, gc, sx, sy;
    };
    // sx = max(1, floor(200 / (2g + 2) + 0.5)); 7 and 8: floor(200 * 64/65 / 16 + 0.5) = 12
    const Row rows[] = {{0, 0, 128, 0, 0},   {1, 1, 255, 50, 25}, {2, 1, 0, 50, 25},
                        {3, 2, 255, 33, 17}, {4, 2, 0, 33, 17},   {5, 3, 255, 25, 13},
                        {6, 3, 0, 25, 13},   {7, 7, 255, 12, 6},  {8, 7, 0, 12, 6}};
    // Odd G values give white lines (gc 255) and even ones black (gc 0); G 0 gives gc 128 and
    // steps of 0.
    for (const Row &r : rows) {
        Toggle_G = r.G;
        FrameValues f = frame_setup();
        EXPECT_EQ(f.g, r.g) << r.G;
        EXPECT_EQ(f.gc, r.gc) << r.G;
        EXPECT_EQ(f.sx, r.sx) << r.G;
        EXPECT_EQ(f.sy, r.sy) << r.G;
    }
    Toggle_G = 7;
    EXPECT_EQ(frame_setup().s_il, 13);  // 200 / 16 = 12.5 rounds to 13
}

}  // namespace

// The calibration board in a real window: halves, squares and colours.
#include <gtest/gtest.h>

#include "num_bib/num_bib.h"
#include "unit/crosstalk_memory.h"
#include "unit/display_window.h"
#include "viewer/calibration.h"
#include "viewer/globals.h"

namespace {

class BoardOnScreen : public ::testing::Test {
protected:
    DisplayWindow w;
    CrosstalkMemory tables;
    void SetUp() override {
        reset_viewer_globals();
        tables.bind();
    }
    bool is(int x, int y, const unsigned char c[3]) const {
        const unsigned char *q = w.at(x, y);
        return q[0] == c[0] && q[1] == c[1] && q[2] == c[2];
    }
    // Counts the squares of one colour crossed by a window row, and their extent.
    int run_count(int y, const unsigned char c[3], int *first, int *last) const {
        int n = 0;
        *first = -1;
        *last = -1;
        for (int x = 0; x < WO; x++)
            if (is(x, y, c) && (x == 0 || !is(x - 1, y, c))) {
                n++;
                if (*first < 0) *first = x;
            }
        for (int x = WO - 1; x >= 0; x--)
            if (is(x, y, c)) {
                *last = x;
                break;
            }
        return n;
    }
};

TEST_F(BoardOnScreen, FourQuadrantsOfSquaresWithCalibrationOff) {
    OPEN_OR_FAIL(w, 820, 600);
    WP = 820;
    HP = 600;
    DW = DH = 0;
    Toggle_C = 0;
    w.clear(0.3f, 0.3f, 0.9f);
    gl_calibration();
    w.read();
    const unsigned char light[3] = {255, 255, 255}, dark[3] = {0, 0, 0}, red[3] = {255, 0, 0},
                        cyan[3] = {0, 255, 255};
    const int xm = 410, ym = 300;
    // Upper half light, lower half dark, away from the squares.
    EXPECT_TRUE(is(5, 5, light));
    EXPECT_TRUE(is(xm, ym - 10, light));
    EXPECT_TRUE(is(815, 295, light));
    EXPECT_TRUE(is(5, 305, dark));
    EXPECT_TRUE(is(xm, ym + 10, dark));
    // Square centres: 10 columns and 7 rows in each quadrant.
    for (int i = 0; i < 7; i++)
        for (int j = 0; j < 10; j++) {
            const int l = xm - 40 * j - 30, r = xm + 40 * j + 30;
            const int t = ym - 40 * i - 30, b = ym + 40 * i + 30;
            ASSERT_TRUE(is(l, t, red)) << i << "," << j;
            ASSERT_TRUE(is(r, t, cyan)) << i << "," << j;
            ASSERT_TRUE(is(l, b, red)) << i << "," << j;
            ASSERT_TRUE(is(r, b, cyan)) << i << "," << j;
        }
    int first, last;
    EXPECT_EQ(run_count(ym - 30, red, &first, &last), 10);
    EXPECT_EQ(last - first + 1, 400 - 20);  // from 400 left of the centre to 20 left of it
    EXPECT_NEAR(first, xm - 400, 1);
    EXPECT_EQ(run_count(ym + 30, cyan, &first, &last), 10);
    EXPECT_NEAR(last, xm + 400, 1);
    // Each square is 20 pixels wide, and so is each gap.
    for (int x = xm - 400; x < xm - 20; x++) {
        const bool in_square = ((x - (xm - 400)) % 40) < 20;
        ASSERT_EQ(is(x, ym - 30, red), in_square) << x;
    }
    // Vertically each square covers 20 rows of its 40-row period; which of its two
    // edge rows the rasteriser includes is its own rule.
    int top = ym - 282;
    while (!is(xm - 30, top, red)) top++;
    EXPECT_NEAR(top, ym - 280, 1);
    for (int y = top; y < ym - 21; y++) {
        const bool in_square = ((y - top) % 40) < 20;
        ASSERT_EQ(is(xm - 30, y, red), in_square) << y;
    }
}

TEST_F(BoardOnScreen, CalibrationOnShowsTheTableColoursAtAnOffset) {
    OPEN_OR_FAIL(w, 500, 300);
    WP = 400;
    HP = 240;
    DW = 60;
    DH = 30;
    for (int i = 0; i < 256; i++)
        for (int j = 0; j < 256; j++) {
            h_r_inv[i][j] = static_cast<unsigned char>(i / 2 + j / 4 + 3);
            h_c_inv[i][j] = static_cast<unsigned char>(i / 3 + j / 5 + 7);
        }
    Toggle_C = 1;
    w.clear(0.3f, 0.3f, 0.9f);
    gl_calibration();
    w.read();
    const unsigned char light[3] = {h_r_inv[255][255], h_c_inv[255][255], h_c_inv[255][255]};
    const unsigned char dark[3] = {h_r_inv[0][0], h_c_inv[0][0], h_c_inv[0][0]};
    const unsigned char red[3] = {h_r_inv[255][0], h_c_inv[0][255], h_c_inv[0][255]};
    const unsigned char cyan[3] = {h_r_inv[0][255], h_c_inv[255][0], h_c_inv[255][0]};
    const int xm = 60 + 200, ym = 30 + 120;
    // Between the squares and the centre lines the halves show.
    EXPECT_TRUE(is(xm - 10, ym - 10, light));
    EXPECT_TRUE(is(xm + 10, ym + 10, dark));
    EXPECT_TRUE(is(xm - 30, ym - 30, red));
    EXPECT_TRUE(is(xm + 30, ym - 30, cyan));
    EXPECT_TRUE(is(xm - 30, ym + 30, red));
    EXPECT_TRUE(is(xm + 30, ym + 30, cyan));
    // nx = 400 div 80 = 5, ny = 240 div 80 = 3.
    int first, last;
    EXPECT_EQ(run_count(ym - 30, red, &first, &last), 5);
    EXPECT_TRUE(is(xm - 30, ym - 110, red));
    EXPECT_FALSE(is(xm - 30, ym - 130, red));
    // Outside the preview the board is black.
    const unsigned char black[3] = {0, 0, 0};
    EXPECT_TRUE(is(30, 100, black));
    EXPECT_TRUE(is(470, 100, black));
    EXPECT_TRUE(is(200, 10, black));
    EXPECT_TRUE(is(200, 285, black));
}

TEST_F(BoardOnScreen, LowPreviewShowsOnlyTheTwoHalves) {
    OPEN_OR_FAIL(w, 300, 79);
    WP = 300;
    HP = 79;
    DW = DH = 0;
    Toggle_C = 0;
    gl_calibration();
    w.read();
    const unsigned char red[3] = {255, 0, 0}, cyan[3] = {0, 255, 255};
    for (int y = 0; y < 78; y++)
        for (int x = 0; x < 299; x++) {
            ASSERT_FALSE(is(x, y, red)) << x << "," << y;
            ASSERT_FALSE(is(x, y, cyan)) << x << "," << y;
        }
    const unsigned char light[3] = {255, 255, 255}, dark[3] = {0, 0, 0};
    EXPECT_TRUE(is(150, 20, light));
    EXPECT_TRUE(is(150, 60, dark));
}

}  // namespace

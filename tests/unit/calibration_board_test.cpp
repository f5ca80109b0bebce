// The calibration board in a real window: halves, squares and colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "num_bib/num_bib.h"
#include "unit/crosstalk_memory.h"
#include "unit/display_window.h"
#include "unit/preview_fixture.h"
#include "viewer/calibration.h"
#include "viewer/compositing.h"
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
    // Vertically each square covers 20 rows of its 40-row period, from its top corner.
    int top = ym - 282;
    while (!is(xm - 30, top, red)) top++;
    EXPECT_EQ(top, ym - 280);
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

// What the board shows at window pixel (x, y), written from the board's layout: black
// everywhere, the light upper and the dark lower half of the preview, and 20-pixel
// squares every 40 pixels, the nearest 20 pixels from the centre lines.
struct BoardModel {
    int wo, ho, dw, dh, wp, hp;
    const unsigned char *light, *dark, *red, *cyan;
    const unsigned char *at(int x, int y) const {
        static const unsigned char black[3] = {0, 0, 0};
        const int xm = dw + wp / 2, ym = dh + hp / 2;
        const int nx = std::min(wp, wo) / 80, ny = std::min(hp, ho) / 80;
        // Is d (pixels counted away from a centre line, 0 next to it) in a square's run?
        auto in_run = [](int d, int count) { return d >= 20 && (d - 20) % 40 < 20 && (d - 20) / 40 < count; };
        const bool row = in_run(ym - 1 - y, ny) || in_run(y - ym, ny);
        if (row && in_run(xm - 1 - x, nx)) return red;
        if (row && in_run(x - xm, nx)) return cyan;
        if (x < dw || x >= dw + wp) return black;
        if (y >= dh && y < dh + hp / 2) return light;
        if (y >= dh + hp / 2 && y < dh + hp) return dark;
        return black;
    }
};

struct BoardCase {
    const char *name;
    int wo, ho, dw, dh, wp, hp;
    int calibrated;
    bool image_before;  // the frame before was the image with its selection frame
};
void PrintTo(const BoardCase &c, std::ostream *os) { *os << c.name; }

class BoardEveryPixel : public ::testing::TestWithParam<BoardCase> {
  protected:
    PreviewPair pair;  // also the crosstalk tables
    DisplayWindow w;
};

TEST_P(BoardEveryPixel, CoversTheWholeWindowWhateverTheFrameBeforeLeft) {
    const BoardCase c = GetParam();
    OPEN_OR_FAIL(w, c.wo, c.ho);
    pair.make(c.wp, c.hp, 5);
    neutral_display();
    WO = c.wo;
    HO = c.ho;
    DW = c.dw;
    DH = c.dh;
    // Something else in every pixel first: a colour no board has, then possibly the
    // image with its grey selection frame on the preview's outer rows and columns.
    w.clear(0.3f, 0.3f, 0.9f);
    if (c.image_before) {
        Toggle_B = 0;
        gl_ShiftAnaglyph();
        w.read();
        ASSERT_EQ(w.at(std::max(c.dw, 0) + 5, std::max(c.dh, 0))[0], 128) << "no frame line to paint over";
    }
    Toggle_C = c.calibrated;
    gl_calibration();
    w.read();
    unsigned char light[3] = {255, 255, 255}, dark[3] = {0, 0, 0}, red[3] = {255, 0, 0},
                  cyan[3] = {0, 255, 255};
    if (c.calibrated) {
        const unsigned char l[3] = {h_r_inv[255][255], h_c_inv[255][255], h_c_inv[255][255]};
        const unsigned char d[3] = {h_r_inv[0][0], h_c_inv[0][0], h_c_inv[0][0]};
        const unsigned char r[3] = {h_r_inv[255][0], h_c_inv[0][255], h_c_inv[0][255]};
        const unsigned char cy[3] = {h_r_inv[0][255], h_c_inv[255][0], h_c_inv[255][0]};
        std::copy(l, l + 3, light);
        std::copy(d, d + 3, dark);
        std::copy(r, r + 3, red);
        std::copy(cy, cy + 3, cyan);
    }
    const BoardModel model{c.wo, c.ho, c.dw, c.dh, c.wp, c.hp, light, dark, red, cyan};
    int wrong = 0, first_x = -1, first_y = -1, top_row = 0, bottom_row = 0, outer_columns = 0;
    for (int y = 0; y < c.ho; y++)
        for (int x = 0; x < c.wo; x++) {
            const unsigned char *got = w.at(x, y), *want = model.at(x, y);
            if (got[0] == want[0] && got[1] == want[1] && got[2] == want[2]) continue;
            if (wrong++ == 0) {
                first_x = x;
                first_y = y;
            }
            top_row += y == 0;
            bottom_row += y == c.ho - 1;
            outer_columns += x == 0 || x == c.wo - 1;
        }
    EXPECT_EQ(wrong, 0) << "first at " << first_x << "," << first_y << "; top row " << top_row
                        << ", bottom row " << bottom_row << ", outer columns " << outer_columns;
}

INSTANTIATE_TEST_SUITE_P(Layouts, BoardEveryPixel,
                         ::testing::Values(
                             // The calibration tool's board: preview and window of one size.
                             BoardCase{"ToolBoardAfterTheImage", 820, 600, 0, 0, 820, 600, 0, true},
                             BoardCase{"ToolBoardCalibrated", 820, 600, 0, 0, 820, 600, 1, false},
                             // A preview inside a larger window, odd sizes (HP div 2 rounds down).
                             BoardCase{"OffsetOddPreviewAfterTheImage", 503, 311, 61, 30, 401, 241, 0, true},
                             BoardCase{"OffsetOddPreviewCalibrated", 503, 311, 61, 30, 401, 241, 1, false},
                             // A preview reaching past the window's right and bottom edges.
                             BoardCase{"PreviewLargerThanTheWindow", 300, 200, 0, 0, 420, 330, 0, false},
                             // Too low for squares: only the two halves.
                             BoardCase{"LowPreview", 300, 79, 0, 0, 300, 79, 0, true}),
                         [](const ::testing::TestParamInfo<BoardCase> &i) {
                             return std::string(i.param.name);
                         });

}  // namespace

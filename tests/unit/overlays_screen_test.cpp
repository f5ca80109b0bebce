// Selection frame, lattice, reference lines and the lattice colour masks, read back
// from a real window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "unit/display_window.h"
#include "unit/preview_fixture.h"
#include "viewer/compositing.h"

namespace {

class OverlaysOnScreen : public ::testing::Test {
  protected:
    PreviewPair pair;
    DisplayWindow w;
    // The size of the window as first opened. The window is opened only once and reused, so later
    // open() calls keep this size whatever they pass.
    int wo_ = 0, ho_ = 0;
    // Prepares one frame: opens the window if needed, builds a new preview pair and resets the
    // display. It then sets WO, HO, DW and DH after neutral_display().
    void open(int wp, int hp, int wo, int ho, int dw, int dh) {
        if (!w.win) {
            std::string why;
            ASSERT_TRUE(w.open(wo, ho, &why)) << why;
            wo_ = wo;
            ho_ = ho;
        }
        pair.make(wp, hp, 21);
        neutral_display();
        WO = wo_;
        HO = ho_;
        DW = dw;
        DH = dh;
    }
    void draw() {
        gl_ShiftAnaglyph();
        w.read();
    }
    // The picture under window pixel (x, y).
    static const unsigned char *picture(int x, int y) { return PreviewPair::shown(x - DW, y - DH); }
    bool is_grey(int x, int y, int g) const {
        const unsigned char *q = w.at(x, y);
        return q[0] == g && q[1] == g && q[2] == g;
    }
    bool is_picture(int x, int y) const {
        const unsigned char *q = w.at(x, y), *p = picture(x, y);
        return q[0] == p[0] && q[1] == p[1] && q[2] == p[2];
    }
};

TEST_F(OverlaysOnScreen, FrameRunsAcrossThePreviewOnDimmedBackground) {
    open(80, 60, 130, 90, 20, 15);
    Selection[0] = 10;
    Selection[1] = 8;
    Selection[2] = 40;
    Selection[3] = 30;
    Toggle_A = 1;
    draw();
    const int XL = 30, XR = 69, YT = 23, YB = 52;  // DW + 10, DW + 10 + 39, DH + 8, DH + 8 + 29
    // On the dimmed background the frame lines cross the whole preview, one pixel inside each of
    // its edges: rows 16 to 73 and columns 21 to 98.
    for (int y = 16; y < 74; y++) {
        EXPECT_TRUE(is_grey(XL, y, 128)) << y;
        EXPECT_TRUE(is_grey(XR, y, 128)) << y;
    }
    for (int x = 21; x < 99; x++) {
        EXPECT_TRUE(is_grey(x, YT, 128)) << x;
        EXPECT_TRUE(is_grey(x, YB, 128)) << x;
    }
    // The rows beside a horizontal frame line stay picture, so the line is one pixel thick.
    for (int x = 21; x < 99; x++)
        if (x != XL && x != XR) {
            EXPECT_TRUE(is_picture(x, YT - 1)) << x;
            EXPECT_TRUE(is_picture(x, YT + 1)) << x;
        }
}

TEST_F(OverlaysOnScreen, OnBlackBackgroundNoFrameLineCrossesTheSelection) {
    for (int interlaced = 0; interlaced <= 1; interlaced++) {
        open(80, 60, 130, 90, 20, 15);
        Selection[0] = 10;
        Selection[1] = 8;
        Selection[2] = 40;
        Selection[3] = 30;
        Toggle_B = 1;
        // Toggle_A 2 is the interlaced case.
        Toggle_A = interlaced ? 2 : 0;
        draw();
        const int XL = 30, XR = 69, YT = 23, YB = 52;
        // On the black background the frame rows show picture between the edge columns, so the
        // lines stop at the selection instead of crossing it.
        for (int x = XL + 1; x < XR; x++) {
            EXPECT_TRUE(is_picture(x, YT)) << x;
            EXPECT_TRUE(is_picture(x, YB)) << x;
        }
        // (The doubled rows of the interlaced display start on the edge columns.)
        for (int y = YT + 2; y < YB - 1; y++) {
            EXPECT_TRUE(is_picture(XL, y)) << y;
            EXPECT_TRUE(is_picture(XR, y)) << y;
        }
        // Left of the selection the line continues in grey; in the interlaced case it is also
        // drawn on the next row inward.
        for (int x = 22; x < XL; x++) {
            EXPECT_TRUE(is_grey(x, YT, 128)) << x;
            EXPECT_TRUE(is_grey(x, YB, 128)) << x;
            EXPECT_EQ(is_grey(x, YT + 1, 128), interlaced == 1) << x;
            EXPECT_EQ(is_grey(x, YB - 1, 128), interlaced == 1) << x;
        }
        // The other line ends continue likewise: right of the selection on the top row, above it
        // on the left column and below it on the right column.
        for (int x = XR + 1; x < 98; x++) EXPECT_TRUE(is_grey(x, YT, 128)) << x;
        for (int y = 17; y < YT; y++) EXPECT_TRUE(is_grey(XL, y, 128)) << y;
        for (int y = YB + 1; y < 73; y++) EXPECT_TRUE(is_grey(XR, y, 128)) << y;
    }
}

// Lattice positions worked out from the densities: line count g, grey, steps.
struct Density {
    // G is the Toggle_G switch, g the number of lines on each side of the middle, and grey the
    // line value: 255 for odd switches, 0 for even ones.
    int G, g, grey;
};

TEST_F(OverlaysOnScreen, LatticeLinesOfEveryDensityAtTheirRowsAndColumns) {
    const Density ds[] = {{1, 1, 255}, {2, 1, 0}, {3, 2, 255}, {4, 2, 0},
                          {5, 3, 255}, {6, 3, 0}, {7, 7, 255}, {8, 7, 0}};
    open(200, 150, 260, 190, 30, 20);
    for (const Density &d : ds) {
        neutral_display();
        DW = 30;
        DH = 20;
        WO = 260;
        HO = 190;
        Selection[0] = 20;
        Selection[1] = 10;
        Selection[2] = 161;
        Selection[3] = 121;
        Toggle_A = 1;
        Toggle_G = d.G;
        draw();
        const int w = 161, h = 121;
        // The step from the middle is (w - 1) / (2g + 2) rounded, so G 1 gives 160 / 4 = 40.
        // Switches 7 and 8 use 160 * 64 / 65 / 16 = 9.85, so the step is 10, with seven lines on
        // each side.
        const int sx = d.G >= 7 ? (int)std::floor((w - 1) * (64.0 / 65.0) * 0.0625 + 0.5)
                                : (int)std::floor((w - 1) / (2.0 * d.g + 2) + 0.5);
        const int sy = d.G >= 7 ? (int)std::floor((h - 1) * (64.0 / 65.0) * 0.0625 + 0.5)
                                : (int)std::floor((h - 1) / (2.0 * d.g + 2) + 0.5);
        // The middle of the selection: offset 30 + 20 plus half of 160, and likewise 20 + 10 plus
        // half of 120.
        const int xm = 30 + 20 + 80, ym = 20 + 10 + 60;
        std::set<int> cols, rows;
        for (int k = -d.g; k <= d.g; k++) {
            cols.insert(xm + k * sx);
            rows.insert(ym + k * sy);
        }
        // Frame positions: 30 + 20 and that plus 160 across, 20 + 10 and that plus 120 down.
        const std::set<int> frame_cols = {50, 210}, frame_rows = {30, 150};
        // Columns: along a row that is no lattice or frame row.
        const int probe_row = ym + sy / 2;
        for (int x = 31; x < 229; x++) {
            if (frame_cols.count(x)) continue;
            EXPECT_EQ(is_grey(x, probe_row, d.grey), cols.count(x) == 1) << "G " << d.G << " column " << x;
            if (!cols.count(x)) {
                EXPECT_TRUE(is_picture(x, probe_row)) << x;
            }
        }
        const int probe_col = xm + sx / 2;
        for (int y = 21; y < 169; y++) {
            if (frame_rows.count(y)) continue;
            EXPECT_EQ(is_grey(probe_col, y, d.grey), rows.count(y) == 1) << "G " << d.G << " row " << y;
        }
        // Having 2g + 1 distinct columns shows that the computed step is not zero.
        EXPECT_EQ(static_cast<int>(cols.size()), 2 * d.g + 1);
    }
}

TEST_F(OverlaysOnScreen, InterlacedLatticeDoublesRowsAndDrawsNoColumns) {
    open(120, 100, 120, 100, 0, 0);
    Toggle_A = 2;
    Toggle_G = 1;  // g 1: rows ym - sy, ym, ym + sy with sy = floor(99 / 4 + 0.5) = 25
    draw();
    const int ym = 50;
    for (int row : {ym - 25, ym, ym + 25})
        for (int x = 1; x < 118; x++) {
            ASSERT_TRUE(is_grey(x, row, 255)) << row << " " << x;
            // Each row but the lowest must also appear on the next row. Below the lowest row,
            // either picture or a line pixel is accepted.
            if (row < ym + 25) {
                ASSERT_TRUE(is_grey(x, row + 1, 255)) << row + 1 << " " << x;
            }
        }
    for (int x = 1; x < 118; x++) EXPECT_TRUE(is_picture(x, ym + 26) || is_grey(x, ym + 26, 255));
    // The vertical lines are in the picture itself: the window shows the bitmap there.
    for (int y : {10, 40}) EXPECT_TRUE(is_picture(60, y));
}

TEST_F(OverlaysOnScreen, ReferenceLinesWhiteOrBlackAtTheirColumns) {
    for (int z = 1; z <= 2; z++) {
        open(100, 80, 140, 100, 10, 5);
        Selection[0] = 10;
        Selection[1] = 10;
        Selection[2] = 60;
        Selection[3] = 50;
        D_Linie = 30;
        disp_meas = 100;  // second line 60 * 100 / 1000 = 6 columns right
        Toggle_Z = z;
        Toggle_A = 1;
        draw();
        // Toggle_Z 1 draws white lines, and 2 draws black ones.
        const int g = z == 1 ? 255 : 0;
        for (int y = 16; y < 64; y++) {
            // Columns DW + D_Linie = 40 and 6 further right hold the lines, while the column
            // between them stays picture.
            EXPECT_TRUE(is_grey(40, y, g)) << y;
            EXPECT_TRUE(is_grey(46, y, g)) << y;
            EXPECT_TRUE(is_picture(43, y)) << y;
        }
    }
}

TEST_F(OverlaysOnScreen, LatticeAtBackgroundDepthWritesOnlyItsChannels) {
    open(161, 100, 161, 100, 0, 0);
    Toggle_A = 1;
    Toggle_G = 1;  // columns xm - 40, xm, xm + 40 with xm = 80
    Toggle_T = 1;
    disp_meas = 31.25f;  // D = floor(161 * 0.03125 + 0.5) = 5
    draw();
    const int y = 37;  // no lattice row (rows 25, 50, 75)
    for (int c : {40, 80, 120}) {
        const unsigned char *q = w.at(c, y), *p = picture(c, y);
        // The lattice column writes only red, and its copy D = 5 columns right writes only green
        // and blue. The column two pixels over stays picture.
        EXPECT_EQ(q[0], 210) << c;
        EXPECT_EQ(q[1], p[1]) << c;
        EXPECT_EQ(q[2], p[2]) << c;
        const unsigned char *qs = w.at(c + 5, y), *ps = picture(c + 5, y);
        EXPECT_EQ(qs[0], ps[0]) << c + 5;
        EXPECT_EQ(qs[1], 210) << c + 5;
        EXPECT_EQ(qs[2], 210) << c + 5;
        EXPECT_TRUE(is_picture(c + 2, y));
    }
    // All channels are written again afterwards.
    GLboolean mask[4];
    // The write mask is read back, so a frame that leaves a channel masked fails.
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
}

TEST_F(OverlaysOnScreen, NoLatticeGivesMidGreyFrameOnThePreviewEdges) {
    open(50, 40, 50, 40, 0, 0);
    Toggle_A = 0;
    draw();
    // Without a lattice, the frame sits on the preview's outermost rows and columns.
    for (int x = 1; x < 49; x++) {
        EXPECT_TRUE(is_grey(x, 0, 128)) << x;
        EXPECT_TRUE(is_grey(x, 39, 128)) << x;
    }
    for (int y = 1; y < 39; y++) {
        EXPECT_TRUE(is_grey(0, y, 128)) << y;
        EXPECT_TRUE(is_grey(49, y, 128)) << y;
    }
}

}  // namespace

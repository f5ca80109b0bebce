// The composited preview in a real window: read back, it lies exactly at DW, DH.
#include <gtest/gtest.h>

#include "unit/display_window.h"
#include "unit/preview_fixture.h"
#include "viewer/compositing.h"

namespace {

struct Placement {
    int wp, hp, wo, ho, dw, dh, A;
};

void PrintTo(const Placement &p, std::ostream *os) {
    *os << p.wp << "x" << p.hp << " at " << p.dw << "," << p.dh << " in " << p.wo << "x" << p.ho
        << " display " << p.A;
}

class PreviewOnScreen : public ::testing::TestWithParam<Placement> {};

TEST_P(PreviewOnScreen, WorkBitmapLiesAtTheOffsetAndTheSurroundIsBlack) {
    const Placement p = GetParam();
    PreviewPair pair;
    pair.make(p.wp, p.hp, 11);
    neutral_display();
    DisplayWindow w;
    OPEN_OR_FAIL(w, p.wo, p.ho);
    DW = p.dw;
    DH = p.dh;
    Toggle_A = p.A;
    Shift = 3;
    w.clear(0.2f, 0.6f, 1.0f);  // anything the draw leaves alone stays this colour
    gl_ShiftAnaglyph();
    w.read();
    // The frame (mid grey) lies on the preview's outer rows and columns; everything
    // inside them is the work bitmap, pixel for pixel.
    // In the interlaced display the frame's rows are doubled one row inward.
    const int inner = Toggle_A == 2 ? 2 : 1;
    for (int y = inner; y < HP - inner; y++)
        for (int x = 1; x < WP - 1; x++) {
            const unsigned char *got = w.at(DW + x, DH + y), *want = PreviewPair::shown(x, y);
            ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2])
                << "preview pixel " << x << "," << y << " got " << int(got[0]) << " " << int(got[1]) << " "
                << int(got[2]) << " want " << int(want[0]) << " " << int(want[1]) << " " << int(want[2]);
        }
    // Every window pixel outside the preview is black, the last row and column included.
    for (int y = 0; y < HO; y++)
        for (int x = 0; x < WO; x++) {
            if (x >= DW && x < DW + WP && y >= DH && y < DH + HP) continue;
            const unsigned char *q = w.at(x, y);
            ASSERT_EQ(q[0] + q[1] + q[2], 0) << "window pixel " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Placements, PreviewOnScreen,
                         ::testing::Values(Placement{61, 43, 61, 43, 0, 0, 0},
                                           Placement{61, 43, 120, 80, 17, 9, 1},
                                           Placement{64, 48, 200, 101, 100, 40, 2},
                                           Placement{33, 20, 90, 60, 57, 40, 0}));

}  // namespace

// Mouse motion with a button held: the rubber band, edge and corner drags with the
// ratio lock, the minimum output size and the fitting search, the curtains, the
// reference lines, the stereo-window shift, the selection move and the preview move.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "viewer/globals.h"
#include "viewer/mouse_drag.h"
#include "viewer/mouse_grab.h"
#include "viewer/quelta_image_viewer.h"
#include "viewer/selection.h"
#include "viewer/window.h"
#include "selection_fixture.h"

namespace {

// Motion events carry no modifiers, so they are set in SDL's own state; then one motion with the
// held-button mask and the relative move goes through the global event to mouse_drag_motion.
void motion(Uint32 state, int x, int y, int xrel = 0, int yrel = 0, SDL_Keymod mod = KMOD_NONE) {
    SDL_SetModState(mod);
    std::memset(&event, 0, sizeof event);
    event.type = SDL_MOUSEMOTION;
    event.motion.state = state;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = xrel;
    event.motion.yrel = yrel;
    mouse_drag_motion();
}

// A left-button drag to (x, y) with no relative move.
void left_to(int x, int y, SDL_Keymod mod = KMOD_NONE) { motion(SDL_BUTTON_LMASK, x, y, 0, 0, mod); }

class Drag : public CursorSuite {
  protected:
    // Each case starts from mouse_start_values, whose selection spans columns 100 to 599 and rows
    // 50 to 449 of a 1000 x 750 preview, with the button held and the move cursor set so a test
    // can see the drag change it.
    void SetUp() override {
        mouse_start_values();
        WO = 1000;
        HO = 750;
        MouseButtonDown = 1;
        if (have_cursors) SDL_SetCursor(cursors[CURSOR_MOVE]);
        SDL_SetModState(KMOD_NONE);
    }
    void TearDown() override { SDL_SetModState(KMOD_NONE); }
    // Sets the stereo-window shift in pixels and rounds it; half of it is then kept clear at each
    // side, e.g. 6 puts the right limit at 999 - 3 = 996 and 8 puts the left limit at 4.
    void shift(int s) {
        scrollx = static_cast<float>(s);
        round_shift();
    }
    // Cursor checks are skipped where CursorSuite has no cursors.
    void expect_cursor(int which) {
        if (have_cursors) {
            EXPECT_EQ(SDL_GetCursor(), cursors[which]);
        }
    }
};

// ---- Rubber band ----

struct BandCase {
    const char *what;
    int locked, shift, mx, my, r, b;
};

// The press point is (100, 100): the pointer sets the right and bottom edges, held at the press
// point and at the preview or shifted limit. Under the lock the spans keep 3 : 2 and the larger
// demand leads: pointer row 200 asks for a height span of 100, so the width span is 150 and the
// right edge 250.
TEST_F(Drag, RubberBandGrowsRightAndDownFromThePressPoint) {
    // clang-format off
    const BandCase cases[] = {
        {"free", 0, 0, 300, 250, 300, 250},
        {"free, left of and above the press", 0, 0, 50, 40, 100, 100},
        {"free, beyond the preview", 0, 0, 1500, 900, 999, 749},
        {"free, beyond the shifted right limit", 0, 6, 1500, 300, 996, 300},
        {"locked, the height leads", 1, 0, 150, 200, 250, 200},
        // The height asks for column 1000 = WP: held at the last column, the row from it.
        {"locked, the height leads to just beyond the last column", 1, 0, 500, 700, 999, 699},
        {"locked, the width leads", 1, 0, 400, 150, 400, 300},
        {"locked, shifted: the column is held", 1, 6, 900, 700, 996, 697},
        {"locked, the width leads below the preview", 1, 0, 1400, 150, 999, 749},
    };
    // clang-format on
    for (const auto &c : cases) {
        SetUp();
        RatioLocked = c.locked;
        shift(c.shift);
        // All four edges at 100, as a press at (100, 100) leaves them.
        set_edges(100, 100, 100, 100);
        left_to(c.mx, c.my);
        SCOPED_TRACE(c.what);
        expect_edges(100, c.r, 100, c.b);
        EXPECT_EQ(DragMoved, 1);
        // Every rubber-band motion marks the geometry as changed, even when an edge is held.
        EXPECT_EQ(WidthHasMoved.load(), 1);
    }
}

// ---- Edge drags ----

struct EdgeCase {
    const char *what;
    int mode, locked, shift;
    int l, r, t, b;  // edges before
    int mx, my;
    int want_l, want_r, want_t, want_b;
};

// The mode's sign picks the half grabbed: 1 and -1 drag the left edge and, under the lock, move
// the top or the bottom; 2 and -2 do the same for the right edge; 3, -3, 4 and -4 drag the top or
// bottom with the left or right following. E.g. +1 locked, fits at once: left 100 makes the width
// span 600, so the height span is 400 and the top 500 - 400 = 100.
TEST_F(Drag, EdgeDragsFollowThePointerWithTheRatioLockSearchAndCatchUp) {
    // clang-format off
    const EdgeCase cases[] = {
        {"+1 free, pointer right of the right edge", 1, 0, 0, 400, 700, 300, 500, 720, 0, 699, 700, 300, 500},
        {"+1 free", 1, 0, 0, 400, 700, 300, 500, 150, 9, 150, 700, 300, 500},
        {"+1 free, left of the preview", 1, 0, 0, 400, 700, 300, 500, -80, 9, 0, 700, 300, 500},
        {"+1 free, shifted limit", 1, 0, 8, 400, 700, 300, 500, 1, 9, 4, 700, 300, 500},
        {"+1 locked, fits at once", 1, 1, 0, 400, 700, 300, 500, 100, 0, 100, 700, 100, 500},
        {"+1 locked, at the left limit", 1, 1, 0, 400, 700, 300, 500, 0, 0, 0, 700, 34, 500},
        {"+1 locked, beyond the left limit", 1, 1, 0, 400, 700, 300, 500, -200, 0, 0, 700, 34, 500},
        {"+1 locked, top stops it, catch-up", 1, 1, 0, 400, 700, 100, 300, 0, 0, 1, 700, 0, 466},
        {"+1 locked, catch-up to the left limit", 1, 1, 0, 400, 700, 100, 300, -50, 0, 0, 700, 0, 466},
        {"-1 locked", -1, 1, 0, 400, 700, 100, 300, 100, 0, 100, 700, 100, 500},
        {"-1 locked, bottom stops it, catch-up", -1, 1, 0, 400, 700, 300, 500, 0, 0, 1, 700, 283, 749},
        {"+2 free", 2, 0, 0, 100, 599, 50, 449, 800, 0, 100, 800, 50, 449},
        {"+2 free, pointer left of the left edge", 2, 0, 0, 100, 599, 50, 449, 50, 0, 100, 101, 50, 449},
        {"+2 free, beyond the preview", 2, 0, 0, 100, 599, 50, 449, 1300, 0, 100, 999, 50, 449},
        {"+2 locked", 2, 1, 0, 100, 400, 300, 500, 700, 0, 100, 700, 100, 500},
        {"-2 locked", -2, 1, 0, 100, 400, 300, 500, 700, 0, 100, 700, 300, 700},
        {"-2 locked, bottom stops it, catch-up", -2, 1, 0, 100, 400, 300, 500, 999, 0, 100, 998, 151, 749},
        {"+3 free", 3, 0, 0, 100, 599, 50, 449, 0, 10, 100, 599, 10, 449},
        {"+3 free, below the bottom", 3, 0, 0, 100, 599, 50, 449, 0, 500, 100, 599, 448, 449},
        {"+3 free, above the preview", 3, 0, 0, 100, 599, 50, 449, 0, -40, 100, 599, 0, 449},
        {"+3 locked", 3, 1, 0, 100, 700, 300, 500, 0, 200, 250, 700, 200, 500},
        {"-3 locked", -3, 1, 0, 100, 700, 300, 500, 0, 200, 100, 550, 200, 500},
        {"+3 locked, left limit stops it, catch-up", 3, 1, 0, 100, 700, 300, 500, 0, -100, 0, 750, 0, 500},
        {"+4 free, below the preview", 4, 0, 0, 100, 599, 50, 449, 0, 800, 100, 599, 50, 749},
        {"-4 locked, right limit stops it", -4, 1, 0, 100, 400, 100, 300, 0, 700, 100, 998, 100, 699},
        {"-4 locked, catch-up", -4, 1, 0, 100, 400, 100, 300, 0, 740, 40, 998, 100, 739},
        {"+4 locked", 4, 1, 0, 400, 700, 100, 300, 0, 400, 250, 700, 100, 400},
    };
    // clang-format on
    for (const auto &c : cases) {
        SetUp();
        RatioLocked = c.locked;
        shift(c.shift);
        set_edges(c.l, c.r, c.t, c.b);
        DragMode = c.mode;
        // When the following edge would pass a limit it stops there and the opposite edge catches
        // up: +1 locked, top stops it would need top -166, so the top is 0, the bottom moves to
        // 466, and the width span 466 x 1.5 = 699 puts the left edge at 1.
        left_to(c.mx, c.my);
        SCOPED_TRACE(c.what);
        expect_edges(c.want_l, c.want_r, c.want_t, c.want_b);
        EXPECT_EQ(DragMoved, 1);
        EXPECT_EQ(WidthHasMoved.load(), 1);
        // Modes 1 and 2 take the left-right cursor, 3 and 4 the up-down one, whatever the sign.
        expect_cursor(std::abs(c.mode) <= 2 ? CURSOR_LEFTRIGHT : CURSOR_UPDOWN);
    }
}

// The minimum holds the moved edge that far from the staying one: the left edge comes no nearer
// than 700 - 250 = 450, the top no nearer than 500 - 188 = 312, and a pointer beyond the staying
// edge also ends at the minimum.
TEST_F(Drag, EdgeDragsStopAtTheMinimumOutputSize) {
    // mw = ceil(1000 x 1000 / 4000) = 250, mh = ceil(750 x 750 / 3000) = 188.
    struct {
        int mode, req_w, req_h, mx, my, l, r, t, b;
    } cases[] = {
        {1, 1000, 0, 500, 0, 450, 700, 300, 500},  // 200 left of R: held at R - 250
        {1, 1000, 0, 449, 0, 449, 700, 300, 500},  // 251 left of R: at the pointer
        {1, 1000, 0, 900, 0, 450, 700, 300, 500},  // pointer past the right edge
        {1, 0, 750, 500, 0, 500, 700, 300, 500},   // no requested width
        {2, 1000, 0, 500, 0, 400, 650, 300, 500}, {-2, 1000, 0, 651, 0, 400, 651, 300, 500},
        {3, 0, 750, 0, 450, 400, 700, 312, 500},  {-4, 0, 750, 0, 301, 400, 700, 300, 488},
        {4, 0, 750, 0, 489, 400, 700, 300, 489},
    };
    for (const auto &c : cases) {
        SetUp();
        // A requested size of 0 leaves that direction without a minimum, as the fourth case shows.
        request_output_size(c.req_w, c.req_h);
        set_edges(400, 700, 300, 500);
        DragMode = c.mode;
        left_to(c.mx, c.my);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " pointer " << c.mx << "," << c.my);
        expect_edges(c.l, c.r, c.t, c.b);
    }
}

// A SelWidth of two thousand million against a FullWidth of 1 asks for a minimum far wider than
// the preview: the moved edge must end on the preview's border, 0, 999, 0 or 749, wherever the
// pointer is.
TEST_F(Drag, AMinimumFarBeyondThePreviewHoldsTheEdgeAtItsBorder) {
    ReqWidth = ReqHeight = 1;
    SelWidth = SelHeight = 2000000000;
    FullWidth = FullHeight = 1;
    struct {
        int mode, l, r, t, b;
    } cases[] = {
        {1, 0, 700, 300, 500}, {2, 400, 999, 300, 500}, {3, 400, 700, 0, 500}, {4, 400, 700, 300, 749}};
    // There is no SetUp per case: set_edges alone restores what the previous case moved.
    for (const auto &c : cases) {
        set_edges(400, 700, 300, 500);
        DragMode = c.mode;
        left_to(550, 400);
        SCOPED_TRACE(c.mode);
        expect_edges(c.l, c.r, c.t, c.b);
    }
}

TEST_F(Drag, FittingSearchGivesUpWhenTheStayingEdgesLieOutsideTheirLimits) {
    // The right edge lies beyond the shifted right limit (996): no left edge fits, the
    // motion leaves the edges for the upkeep's clamp.
    shift(6);
    // Locked and free give the same result: the search finds no place, and the motion still counts
    // as a move.
    for (int locked : {0, 1}) {
        RatioLocked = locked;
        set_edges(400, 999, 100, 300);
        DragMode = 1;
        left_to(200, 0);
        expect_edges(400, 999, 100, 300);
        EXPECT_EQ(DragMoved, 1);
        EXPECT_EQ(WidthHasMoved.load(), 1);
    }
    // The upkeep, after the hover step of the loop's end, is what brings the right edge back
    // within 996.
    last_event_hover();
    frame_upkeep();
    EXPECT_LE(FrameRight_x, 996);
}

// ---- Corners ----

TEST_F(Drag, CornersMoveOnlyWhenTheirTestHoldsAndStayInsideThePreview) {
    // Corners 5 to 8 are top-left, bottom-left, top-right and bottom-right. A pointer beyond the
    // preview or limit on a side the corner faces leaves every edge as it was; beyond the opposite
    // side the corner is held at the border, and it may cross the opposite edges, as 5 taken to
    // 1200 shows.
    struct {
        const char *what;
        int mode, shift, mx, my, l, r, t, b;
    } cases[] = {
        {"5", 5, 0, 30, 20, 30, 599, 20, 449},
        {"5 above the preview", 5, 0, 30, -1, 100, 599, 50, 449},
        {"5 to the top row", 5, 0, 30, 0, 30, 599, 0, 449},
        {"5 left of the shifted limit", 5, 8, 3, 20, 100, 599, 50, 449},
        {"5 right of the preview", 5, 0, 1200, 20, 999, 599, 20, 449},
        {"6", 6, 0, 30, 700, 30, 599, 50, 700},
        {"6 below the preview", 6, 0, 30, 750, 100, 599, 50, 449},
        {"6 above the preview", 6, 0, 30, -30, 30, 599, 50, 0},
        {"7", 7, 0, 900, 20, 100, 900, 20, 449},
        {"7 to the top row", 7, 0, 900, 0, 100, 900, 0, 449},
        {"7 above the preview", 7, 0, 900, -1, 100, 599, 50, 449},
        {"8 to the bottom row", 8, 0, 900, 749, 100, 900, 50, 749},
        {"7 right of the shifted limit", 7, 6, 997, 20, 100, 599, 50, 449},
        {"8", 8, 0, 900, 700, 100, 900, 50, 700},
        {"8 left of the preview", 8, 0, -40, 700, 100, 0, 50, 700},
        {"8 across the opposite corner", 8, 0, 50, 20, 100, 50, 50, 20},
    };
    for (const auto &c : cases) {
        SetUp();
        shift(c.shift);
        DragMode = c.mode;
        left_to(c.mx, c.my);
        SCOPED_TRACE(c.what);
        expect_edges(c.l, c.r, c.t, c.b);
        EXPECT_EQ(DragMoved, 1);
        EXPECT_EQ(WidthHasMoved.load(), 1);
        expect_cursor(CURSOR_MOVE);
    }
}

// Corner 8 pulled to (50, 20) leaves right 50 left of left 100 and bottom 20 above top 50. The
// first upkeep gives a 0 x 0 Selection, the second the whole 1000 x 750 preview, and the next
// motion drags the corner on from there.
TEST_F(Drag, ACornerDraggedAcrossItsOppositeMakesTheWholePreviewThenMovesOn) {
    DragMode = 8;
    left_to(50, 20);
    last_event_hover();
    frame_upkeep();
    EXPECT_EQ(Selection[2], 0);
    EXPECT_EQ(Selection[3], 0);
    frame_upkeep();
    expect_edges(0, 999, 0, 749);
    EXPECT_EQ(Selection[2], 1000);
    left_to(800, 600);
    expect_edges(0, 800, 0, 600);
}

// ---- Reference lines and curtains ----

TEST_F(Drag, ReferenceLinesKeepTheirGrabOffsetAndLeaveTheGeometryFlag) {
    // D_eps is the distance from the line to the grab point, kept by the press, so the line goes
    // to 300 - 5 = 295; moving it leaves the selection and WidthHasMoved as they were.
    DragMode = 10;
    D_eps = 5;
    left_to(300, 10);
    EXPECT_EQ(D_Linie, 295);
    EXPECT_EQ(WidthHasMoved.load(), 0);
    EXPECT_EQ(DragMoved, 1);
    expect_edges(100, 599, 50, 449);
}

// With the selection 100 to 199 the left curtain line lies at 100 + Curt_L and the right at 200 -
// Curt_R, and the lines stay at least ten columns apart: left pointer 180 with Curt_R 50 stops at
// 140, Curt_L 40; right pointer 105 with Curt_L 10 stops at 120, Curt_R 80. Either ALT key copies
// the dragged curtain's value to the other.
TEST_F(Drag, CurtainsStayTenPixelsApartAndAltMakesThemEqual) {
    struct {
        int mode;
        SDL_Keymod mod;
        int mx, curt_l, curt_r, want_l, want_r;
    } cases[] = {
        {11, KMOD_NONE, 130, 0, 50, 30, 50}, {11, KMOD_NONE, 180, 0, 50, 40, 50},
        {11, KMOD_NONE, 90, 20, 50, 0, 50},  {11, KMOD_LALT, 180, 0, 50, 40, 40},
        {11, KMOD_RALT, 120, 0, 50, 20, 20}, {12, KMOD_NONE, 170, 10, 0, 10, 30},
        {12, KMOD_NONE, 105, 10, 0, 10, 80}, {12, KMOD_NONE, 250, 10, 0, 10, 0},
        {12, KMOD_LALT, 150, 0, 0, 50, 50},
    };
    for (const auto &c : cases) {
        SetUp();
        set_edges(100, 199, 50, 449);  // Selection width 100
        Curt_L = c.curt_l;
        Curt_R = c.curt_r;
        DragMode = c.mode;
        left_to(c.mx, 0, c.mod);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " pointer " << c.mx);
        EXPECT_EQ(Curt_L, c.want_l);
        EXPECT_EQ(Curt_R, c.want_r);
        EXPECT_EQ(WidthHasMoved.load(), 1);
        EXPECT_EQ(DragMoved, 1);
    }
}

// ---- Middle button ----

TEST_F(Drag, MiddleDragShiftsInWholePerMilleSteps) {
    // With WP 3000 the shift grows by the pointer's xrel in pixels, and Scroll_Pro is that shift
    // in per mille of WP, rounded to the nearest: 2 pixels are 0.67 per mille, giving 1, and 9 + 5
    // = 14 pixels are 4.67, giving 5.
    WP = 3000;
    struct {
        float scroll;
        int xrel, pro;
    } cases[] = {{0, 1, 0}, {0, 2, 1}, {0, -2, -1}, {9, 5, 5}, {0, 6000, 2000}};
    for (const auto &c : cases) {
        scrollx = c.scroll;
        Scroll_Pro = 0;
        WidthHasMoved = 0;
        DragMoved = 0;
        // Middle and right held together: the middle button's shift wins over the right button's
        // move.
        motion(SDL_BUTTON_MMASK | SDL_BUTTON_RMASK, 10, 10, c.xrel, 0);
        EXPECT_EQ(Scroll_Pro, c.pro) << c.xrel;
        EXPECT_FLOAT_EQ(scrollx, c.scroll + c.xrel);
        EXPECT_EQ(WidthHasMoved.load(), 1);
        // The shift counts as a geometry change but not as a drag of the selection.
        EXPECT_EQ(DragMoved, 0);
        expect_cursor(CURSOR_GLASSES);
    }
    expect_edges(100, 599, 50, 449);
}

// ---- Right button ----

struct MoveCase {
    const char *what;
    int shift;
    int l, r, t, b;
    int xrel, yrel;
    int want_l, want_r, want_t, want_b;
};

// A right drag moves the whole selection by xrel, yrel. Sideways it slides along the limits; a
// move that reaches the top or bottom row is held there and still moves sideways when that fits,
// but when the sideways move cannot be made either, nothing moves. A selection wider than the
// limits is cut to them, 3 to 996 at shift 6.
TEST_F(Drag, RightDragMovesTheSelectionAlongTheLimitsAndStopsAtTopAndBottom) {
    // clang-format off
    const MoveCase cases[] = {
        {"free move", 0, 100, 199, 100, 199, 30, -20, 130, 229, 80, 179},
        {"slides along the left limit", 0, 5, 104, 100, 199, -10, 20, 0, 99, 120, 219},
        {"slides along the right limit", 0, 900, 999, 100, 199, 10, 5, 900, 999, 105, 204},
        {"wider than the limits", 6, 0, 999, 0, 749, 0, 0, 3, 996, 0, 749},
        {"top reached, fits sideways", 0, 200, 299, 3, 102, 15, -10, 215, 314, 0, 99},
        {"top reached, not fitting sideways", 0, 0, 99, 3, 102, -15, -10, 0, 99, 3, 102},
        {"bottom reached", 0, 200, 299, 600, 699, -5, 80, 195, 294, 650, 749},
        {"down to the bottom row", 0, 200, 299, 600, 699, -5, 50, 195, 294, 650, 749},
        {"one row beyond the bottom", 0, 200, 299, 600, 699, -5, 51, 195, 294, 650, 749},
        {"up to the top row", 0, 200, 299, 3, 102, 15, -3, 215, 314, 0, 99},
        {"one row above the top", 0, 200, 299, 3, 102, 15, -4, 215, 314, 0, 99},
        {"bottom reached, not fitting sideways", 0, 950, 999, 600, 699, 5, 80, 950, 999, 600, 699},
        {"whole height pushed up", 0, 200, 299, 0, 749, 5, -1, 205, 304, 0, 749},
    };
    // clang-format on
    for (const auto &c : cases) {
        SetUp();
        shift(c.shift);
        set_edges(c.l, c.r, c.t, c.b);
        // DragMoved is cleared so each case shows that a right drag never sets it.
        DragMoved = 0;
        motion(SDL_BUTTON_RMASK, 0, 0, c.xrel, c.yrel);
        SCOPED_TRACE(c.what);
        expect_edges(c.want_l, c.want_r, c.want_t, c.want_b);
        EXPECT_EQ(WidthHasMoved.load(), 1);
        EXPECT_EQ(DragMoved, 0);
        expect_cursor(CURSOR_MOVE);
    }
}

TEST_F(Drag, RightDragNeverStoresAnEdgeLeftOfThePreview) {
    // A shift so large that the right limit (399) lies left of the left limit (600):
    // the move to the right limit would put the left edge at 399 - 500 + 1 = -100.
    shift(1200);
    set_edges(600, 1099, 0, 99);
    // With no relative move the limits alone decide: the left edge is held at column 0 instead of
    // -100, and the right edge sits at the right limit 399.
    motion(SDL_BUTTON_RMASK, 0, 0, 0, 0);
    EXPECT_EQ(FrameLeft_x, 0);
    EXPECT_EQ(FrameRight_x, 399);
}

// With DragMode 10 and D_eps 0 the left button takes the reference line to the pointer and ignores
// the others' xrel; without left, the middle shifts by 40 pixels, 40 per mille of the 1000
// columns; X1 alone starts no drag at all.
TEST_F(Drag, TheHeldButtonsChooseTheDragLeftFirstThenMiddleThenRight) {
    DragMode = 10;
    D_eps = 0;
    motion(SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK, 321, 0, 40, 0);
    EXPECT_EQ(D_Linie, 321);
    EXPECT_EQ(Scroll_Pro, 0);
    expect_edges(100, 599, 50, 449);
    motion(SDL_BUTTON_MMASK | SDL_BUTTON_RMASK, 321, 0, 40, 0);
    EXPECT_EQ(Scroll_Pro, 40);
    expect_edges(100, 599, 50, 449);
    DragMoved = 0;
    motion(SDL_BUTTON_X1MASK, 321, 0, 40, 0);
    EXPECT_EQ(Scroll_Pro, 40);
    EXPECT_EQ(DragMoved, 0);
    expect_edges(100, 599, 50, 449);
}

// ---- SHIFT: the preview moves inside the window ----

TEST_F(Drag, ShiftDragMovesThePreviewInsideTheWindow) {
    // The preview offset moves by the relative motion and stays within the margin, 0 to WO - 1000
    // and 0 to HO - 750, so 500, 400 is held at 200, 150. The parity follows the new DH and
    // rect.top 6, and the edge mode 3 set for each case has no effect while SHIFT is held.
    struct {
        int wo, ho, dw, dh, xrel, yrel, want_dw, want_dh;
    } cases[] = {
        {1200, 900, 0, 0, 50, 31, 50, 31},
        {1200, 900, 0, 0, 500, 400, 200, 150},
        {1200, 900, 40, 40, -100, -60, 0, 0},
        {1000, 750, 0, 0, 30, 30, 0, 0},
    };
    rect.top = 6;
    for (const auto &c : cases) {
        WO = c.wo;
        HO = c.ho;
        DW = c.dw;
        DH = c.dh;
        WidthHasMoved = 0;
        DragMoved = 0;
        DragMode = 3;
        motion(SDL_BUTTON_LMASK, 500, 300, c.xrel, c.yrel, KMOD_LSHIFT);
        EXPECT_EQ(DW, c.want_dw);
        EXPECT_EQ(DH, c.want_dh);
        EXPECT_EQ(Status_W, (c.want_dh + rect.top) & 1);
        EXPECT_EQ(WidthHasMoved.load(), 0);
        EXPECT_EQ(DragMoved, 0);
        expect_edges(100, 599, 50, 449);
    }
}

// ---- Any input ----

TEST_F(Drag, EveryDragAndUpkeepLeavesTheSelectionInsideThePreview) {
    // A fixed seed keeps the 300 runs the same on every start. Each run draws a preview from 2 x 2
    // to 1401 x 1001, random corrections, lock, requested sizes and shift, and edges anywhere in 0
    // to 16383, far beyond the preview.
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> pos(-3000, 3000);
    std::uniform_real_distribution<float> corr(-1, 1);
    const int modes[] = {0, 1, -1, 2, -2, 3, -3, 4, -4, 5, 6, 7, 8, 10, 11, 12};
    const Uint32 buttons[] = {SDL_BUTTON_LMASK, SDL_BUTTON_MMASK, SDL_BUTTON_RMASK};
    for (int run = 0; run < 300; run++) {
        SetUp();
        WP = 2 + static_cast<int>(rng() % 1400);
        HP = 2 + static_cast<int>(rng() % 1000);
        phantogram = corr(rng) * 40;
        edgewarp = corr(rng) * 40;
        verticalax = corr(rng) * 40;
        commontrapez = corr(rng) * 2;
        symtrapez = corr(rng);
        ccorr = 0.2f + std::fabs(corr(rng));
        RatioLocked = static_cast<int>(rng() % 2);
        LockedRatio = 0.2f + 3 * std::fabs(corr(rng));
        ReqWidth = static_cast<int>(rng() % 2) * 3000;
        ReqHeight = static_cast<int>(rng() % 2) * 2000;
        SelWidth = static_cast<int>(rng() % 5000);
        SelHeight = static_cast<int>(rng() % 5000);
        FullWidth = static_cast<int>(rng() % 6000);
        FullHeight = static_cast<int>(rng() % 6000);
        scrollx = static_cast<float>(pos(rng));
        set_edges(static_cast<int>(rng() % 16384), static_cast<int>(rng() % 16384),
                  static_cast<int>(rng() % 16384), static_cast<int>(rng() % 16384));
        for (int step = 0; step < 20; step++) {
            // The upkeep of the previous iteration, then a batch of two motions.
            last_event_hover();
            // After the upkeep every edge and the Selection rectangle must lie inside the preview,
            // whatever the motions before it left.
            frame_upkeep();
            ASSERT_LT(FrameLeft_x, WP);
            ASSERT_LT(FrameRight_x, WP);
            ASSERT_LT(FrameTop_y, HP);
            ASSERT_LT(FrameBottom_y, HP);
            ASSERT_LE(Selection[0] + Selection[2], WP);
            ASSERT_LE(Selection[1] + Selection[3], HP);
            for (int m = 0; m < 2; m++) {
                DragMode = modes[rng() % 16];
                // The shift in pixels is taken from the per mille as each polled event does, WP x
                // Scroll_Pro / 1000.
                scrollx = static_cast<float>(WP) * static_cast<float>(Scroll_Pro) / 1000.0f;
                // A random mode, one of the three buttons, a pointer anywhere in -3000 to 3000 and
                // a relative move of up to 300.
                motion(buttons[rng() % 3], pos(rng), pos(rng), pos(rng) / 10, pos(rng) / 10);
                // Between upkeeps a motion may leave edges outside the preview, but never beyond
                // 16383, the top of the edge range.
                ASSERT_LE(FrameRight_x, 16383);
                ASSERT_LE(FrameBottom_y, 16383);
            }
        }
    }
}

}  // namespace

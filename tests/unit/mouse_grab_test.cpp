// What a mouse press grabs, which cursor the hover shows and what a release leaves.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "viewer/globals.h"
#include "viewer/mouse_grab.h"
#include "viewer/quelta_image_viewer.h"
#include "viewer/selection.h"
#include "viewer/window.h"
#include "selection_fixture.h"

namespace {

// Button events carry no modifiers, so they are set in SDL's state; then the press goes through
// the global event to mouse_button_event.
void press(Uint8 button, int x, int y, SDL_Keymod mod = KMOD_NONE) {
    SDL_SetModState(mod);
    std::memset(&event, 0, sizeof event);
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = button;
    event.button.x = x;
    event.button.y = y;
    mouse_button_event();
}

// A release sets no modifiers: it sees those of the press or hover before it.
void release(Uint8 button, int x, int y) {
    std::memset(&event, 0, sizeof event);
    event.type = SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.x = x;
    event.button.y = y;
    mouse_button_event();
}

// A motion with no button mask, handed to mouse_hover instead of the drag code.
void hover(int x, int y, SDL_Keymod mod = KMOD_NONE) {
    SDL_SetModState(mod);
    std::memset(&event, 0, sizeof event);
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    mouse_hover();
}

class Grab : public CursorSuite {
  protected:
    // DragMoved starts at 1 so a test can see which presses clear it, and the tolerance is fixed
    // at 4 whatever the screen's height.
    void SetUp() override {
        mouse_start_values();
        DragMoved = 1;
        GrabTolerance = 4;
        SDL_SetModState(KMOD_NONE);
    }
    void TearDown() override { SDL_SetModState(KMOD_NONE); }
};

TEST_F(Grab, ToleranceIsFourPixelsOnAScreenOfAThousandRowsOrMore) {
    // Zeroed first, so the value read afterwards shows that grab_tolerance_init wrote it.
    GrabTolerance = 0;
    grab_tolerance_init();
    EXPECT_EQ(GrabTolerance, screen_height() >= 1000 ? 4 : 3);
}

struct PressCase {
    const char *what;
    int locked, tolerance, x, y, mode;
};

// With the selection at 100 to 599 and 50 to 449, the lines lie at columns 100 and 600 and rows 50
// and 450, each reaching across the whole preview. Within the tolerance, inclusive, corners come
// first, then the lines; the sign gives the half: row 249 of the middle (50 + 449) / 2 = 249.5 is
// upper, and column 349 is left. Under the lock a corner grabs its vertical edge, with its half's
// sign.
TEST_F(Grab, LeftPressChoosesTheDragModeByTheFirstZoneThatHolds) {
    // clang-format off
    const PressCase cases[] = {
        {"left line, upper half", 0, 4, 96, 200, 1},
        {"left line, lower half", 0, 4, 104, 300, -1},
        {"left line, vertical middle row", 0, 4, 100, 249, 1},
        {"left line, one row below the middle", 0, 4, 100, 250, -1},
        {"right line, upper half", 0, 4, 600, 100, 2},
        {"right line, lower half", 0, 4, 604, 300, -2},
        {"top line, left half (middle column)", 0, 4, 349, 50, 3},
        {"top line, right half", 0, 4, 350, 46, -3},
        {"bottom line, left half", 0, 4, 300, 454, 4},
        {"bottom line, right half", 0, 4, 400, 446, -4},
        {"top-left corner", 0, 4, 100, 50, 5},
        {"bottom-left corner", 0, 4, 97, 453, 6},
        {"top-right corner", 0, 4, 603, 47, 7},
        {"bottom-right corner", 0, 4, 600, 450, 8},
        {"top-left corner under the lock", 1, 4, 100, 50, 1},
        {"bottom-left corner under the lock", 1, 4, 100, 450, -1},
        {"top-right corner under the lock", 1, 4, 600, 50, 2},
        {"bottom-right corner under the lock", 1, 4, 600, 450, -2},
        {"far above the selection on the left line", 0, 4, 100, 5, 1},
        {"far below the selection on the right line", 0, 4, 602, 740, -2},
        {"beside the selection on the top line's row", 0, 4, 900, 50, -3},
        {"exactly the tolerance 3 away", 0, 3, 103, 200, 1},
    };
    // clang-format on
    for (const auto &c : cases) {
        SetUp();
        RatioLocked = c.locked;
        GrabTolerance = c.tolerance;
        press(SDL_BUTTON_LEFT, c.x, c.y);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DragMode, c.mode);
        // The press stores its column whatever zone it grabs.
        EXPECT_EQ(GrabColumn, c.x);
        EXPECT_EQ(MouseButtonDown, 1);
        expect_edges(100, 599, 50, 449);
        EXPECT_EQ(DragMoved, 1);  // only a new selection clears it
    }
}

// One column further than the tolerance, on either side of a line, misses every zone: the edges
// close to a point at the press and DragMoved clears.
TEST_F(Grab, APressOnePixelBeyondTheToleranceStartsANewSelection) {
    for (int tolerance : {3, 4}) {
        for (int x : {100 - tolerance - 1, 100 + tolerance + 1, 600 + tolerance + 1}) {
            SetUp();
            GrabTolerance = tolerance;
            press(SDL_BUTTON_LEFT, x, 300);
            EXPECT_EQ(DragMode, 0) << x;
            expect_edges(x, x, 300, 300);
            EXPECT_EQ(DragMoved, 0);
        }
    }
}

TEST_F(Grab, ANarrowSelectionIsGrabbedByItsLeftLine) {
    set_edges(100, 104, 50, 449);  // left line 100, right line 105
    press(SDL_BUTTON_LEFT, 103, 200);
    EXPECT_EQ(DragMode, 1);
    press(SDL_BUTTON_LEFT, 103, 50);
    EXPECT_EQ(DragMode, 5);
}

// Toggle_Z shows the reference lines, which win between the first line and the second, 500 x
// disp_meas / 1000 to its right, over corners, edges and rows outside the selection. D_eps keeps
// the press's distance from the first line, 2 at column 100. Column 115 lies past 114.5 and 15
// from the left line, so it starts a new selection; 97 lies before the first line and takes the
// left edge's lower half.
TEST_F(Grab, ReferenceLinesWinOverEdgesAndCornersBetweenTheTwoLines) {
    Toggle_Z = 1;
    D_Linie = 98;  // second line at 98 + 500 x 33 / 1000 = 114.5
    struct {
        int x, y, mode, eps;
    } cases[] = {
        {100, 50, 10, 2}, {98, 300, 10, 0}, {114, 700, 10, 16}, {115, 300, 0, 0}, {97, 300, -1, 0},
    };
    for (const auto &c : cases) {
        DragMode = 99;
        D_eps = 0;
        set_edges(100, 599, 50, 449);
        press(SDL_BUTTON_LEFT, c.x, c.y);
        EXPECT_EQ(DragMode, c.mode) << c.x;
        EXPECT_EQ(D_eps, c.eps) << c.x;
    }
    // The second line on a whole column (98 + 500 x 34 / 1000 = 115): that column grabs.
    const float meas = disp_meas;
    disp_meas = 34;
    for (const auto &c : {std::array<int, 3>{115, 10, 17}, std::array<int, 3>{116, 0, 0}}) {
        DragMode = 99;
        D_eps = 0;
        set_edges(100, 599, 50, 449);
        press(SDL_BUTTON_LEFT, c[0], 300);
        EXPECT_EQ(DragMode, c[1]) << c[0];
        EXPECT_EQ(D_eps, c[2]) << c[0];
    }
    // disp_meas is set back so later tests see the value this one found.
    disp_meas = meas;
    // Grabbing a reference line does not mark the geometry as changed.
    EXPECT_EQ(WidthHasMoved.load(), 0);
}

// Curt_L 50 puts the left curtain line at 100 + 50 = 150, and Curt_R 30 puts the right one at 600
// - 30 = 570; presses within the tolerance of them grab modes 11 and 12.
TEST_F(Grab, CurtainLinesAreGrabbedOnlyAwayFromTheEdgesWithoutCtrlAndAloneWithIt) {
    Curt_L = 50;  // line at 150
    Curt_R = 30;  // line at 570
    press(SDL_BUTTON_LEFT, 152, 300);
    EXPECT_EQ(DragMode, 11);
    press(SDL_BUTTON_LEFT, 567, 300);
    EXPECT_EQ(DragMode, 12);
    if (have_cursors) {
        EXPECT_EQ(SDL_GetCursor(), cursors[CURSOR_LEFTRIGHT]);
    }

    // A curtain line within tolerance of an edge line: the edge wins without CTRL.
    Curt_L = 2;  // line at 102
    // The curtain line at column 102 is also 2 from the left edge line, which is tested first; row
    // 300 makes it the lower half, -1.
    press(SDL_BUTTON_LEFT, 102, 300);
    EXPECT_EQ(DragMode, -1);
    // With CTRL the stored grab column is read, and only curtain lines count.
    GrabColumn = 102;
    DragMode = 0;
    // The press at (500, 50) sits on the top line, yet the stored column 102 lies on the left
    // curtain line, so mode 11 is taken.
    press(SDL_BUTTON_LEFT, 500, 50, KMOD_LCTRL);
    EXPECT_EQ(DragMode, 11);
    GrabColumn = 573;
    press(SDL_BUTTON_LEFT, 102, 300, static_cast<SDL_Keymod>(KMOD_RCTRL | KMOD_LSHIFT));
    EXPECT_EQ(DragMode, 12);
    // Away from both curtain lines CTRL grabs nothing and keeps the mode.
    GrabColumn = 300;
    DragMode = -3;
    press(SDL_BUTTON_LEFT, 102, 300, KMOD_LCTRL);
    EXPECT_EQ(DragMode, -3);
    // A CTRL press leaves the stored column as it was.
    EXPECT_EQ(GrabColumn, 300);
    expect_edges(100, 599, 50, 449);
}

// The press point is moved into preview coordinates by subtracting DW and DH, then held to the
// preview and to the left and right limits, and the selection becomes 1 x 1 there. E.g. (350, 220)
// with offsets 50, 20 is (300, 200), and column 2 under a shift of 8 is held at the left limit 4.
TEST_F(Grab, NewSelectionStartsAtThePressPointHeldInsideThePreviewAndItsLimits) {
    struct {
        const char *what;
        int shift, dw, dh, x, y, want_x, want_y;
    } cases[] = {
        {"inside", 0, 0, 0, 300, 200, 300, 200},
        {"left of the left limit", 8, 0, 0, 2, 200, 4, 200},
        {"offset preview", 0, 50, 20, 350, 220, 300, 200},
        {"left of the preview in the margin", 0, 50, 20, 10, 220, 0, 200},
        {"above the preview in the margin", 0, 50, 20, 350, 5, 300, 0},
        {"right of and below the preview", 0, 0, 0, 1200, 900, 999, 749},
    };
    for (const auto &c : cases) {
        SetUp();
        scrollx = static_cast<float>(c.shift);
        round_shift();
        DW = c.dw;
        DH = c.dh;
        set_edges(500, 599, 400, 449);
        press(SDL_BUTTON_LEFT, c.x, c.y);
        SCOPED_TRACE(c.what);
        expect_edges(c.want_x, c.want_x, c.want_y, c.want_y);
        EXPECT_EQ(Selection[0], c.want_x);
        EXPECT_EQ(Selection[1], c.want_y);
        EXPECT_EQ(Selection[2], 1);
        EXPECT_EQ(Selection[3], 1);
        EXPECT_EQ(GrabColumn, c.want_x);
        EXPECT_EQ(DragMoved, 0);
        EXPECT_EQ(DragMode, 0);
        EXPECT_EQ(WidthHasMoved.load(), 0);
    }
}

// With SHIFT a left press grabs nothing and keeps DragMoved and GrabColumn; right, middle and
// other buttons only set the button flag and a cursor, X1 taking the middle's.
TEST_F(Grab, ShiftRightAndMiddlePressesOnlySetTheButtonFlagAndCursor) {
    DragMode = 0;
    press(SDL_BUTTON_LEFT, 100, 300, KMOD_LSHIFT);
    EXPECT_EQ(MouseButtonDown, 1);
    EXPECT_EQ(DragMode, 0);
    EXPECT_EQ(DragMoved, 1);
    EXPECT_EQ(GrabColumn, 0);
    MouseButtonDown = 0;
    press(SDL_BUTTON_RIGHT, 100, 300);
    EXPECT_EQ(MouseButtonDown, 1);
    if (have_cursors) {
        EXPECT_EQ(SDL_GetCursor(), cursors[CURSOR_MOVE]);
    }
    press(SDL_BUTTON_MIDDLE, 100, 300);
    if (have_cursors) {
        EXPECT_EQ(SDL_GetCursor(), cursors[CURSOR_GLASSES]);
    }
    press(SDL_BUTTON_X1, 100, 300);
    if (have_cursors) {
        EXPECT_EQ(SDL_GetCursor(), cursors[CURSOR_GLASSES]);
    }
    EXPECT_EQ(DragMode, 0);
    expect_edges(100, 599, 50, 449);
}

// A release after a press with DragMoved still 0 makes the whole preview the selection and marks
// the geometry changed, whether the press grabbed an edge or started a new selection.
TEST_F(Grab, ReleaseOfALeftClickWithoutDragSelectsTheWholePreview) {
    DragMoved = 0;
    press(SDL_BUTTON_LEFT, 100, 300);  // on an edge: the first click after start
    EXPECT_EQ(DragMode, -1);
    release(SDL_BUTTON_LEFT, 100, 300);
    expect_edges(0, 999, 0, 749);
    EXPECT_EQ(WidthHasMoved.load(), 1);
    EXPECT_EQ(DragMode, 0);
    EXPECT_EQ(MouseButtonDown, 0);
    if (have_cursors) {
        EXPECT_EQ(SDL_GetCursor(), cursors[CURSOR_ARROW]);
    }

    // After a drag a click on an edge changes nothing.
    SetUp();
    // A press on an edge does not clear DragMoved, so after a drag its release keeps the
    // selection.
    DragMoved = 1;
    press(SDL_BUTTON_LEFT, 100, 300);
    release(SDL_BUTTON_LEFT, 100, 300);
    expect_edges(100, 599, 50, 449);
    EXPECT_EQ(WidthHasMoved.load(), 0);

    // A click away from every zone starts a 1 x 1 selection, and its release the whole.
    SetUp();
    press(SDL_BUTTON_LEFT, 300, 300);
    release(SDL_BUTTON_LEFT, 300, 300);
    expect_edges(0, 999, 0, 749);
    EXPECT_EQ(WidthHasMoved.load(), 1);

    // A CTRL click away from the curtains after a new-selection press, no drag since.
    SetUp();
    // GrabColumn 300 lies away from both curtain lines, so the CTRL press changes nothing and the
    // release finds DragMoved still 0.
    DragMoved = 0;
    GrabColumn = 300;
    press(SDL_BUTTON_LEFT, 300, 300, KMOD_LCTRL);
    release(SDL_BUTTON_LEFT, 300, 300);
    expect_edges(0, 999, 0, 749);
}

TEST_F(Grab, ReleaseWithoutItsPressIsIgnoredAndOtherButtonsKeepTheSelection) {
    DragMoved = 0;
    DragMode = 5;
    // No press came first, so the release keeps both the selection and DragMode 5.
    release(SDL_BUTTON_LEFT, 300, 300);  // the panel consumed the press
    expect_edges(100, 599, 50, 449);
    EXPECT_EQ(DragMode, 5);
    // Right and middle releases clear the drag mode and the button flag and bring back the arrow,
    // without touching the selection.
    for (Uint8 b : {SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE}) {
        press(b, 300, 300);
        DragMode = 7;
        release(b, 300, 300);
        expect_edges(100, 599, 50, 449);
        EXPECT_EQ(DragMode, 0);
        EXPECT_EQ(MouseButtonDown, 0);
        EXPECT_EQ(WidthHasMoved.load(), 0);
        if (have_cursors) {
            EXPECT_EQ(SDL_GetCursor(), cursors[CURSOR_ARROW]);
        }
    }
}

struct MinimumCase {
    const char *what;
    int req_w, req_h, rx, ry;
    int r, b;
};

// mw and mh are minimum spans, right minus left and bottom minus top. A direction is stretched to
// left + 250 or top + 188 only when the release pointer lies no more than that minimum past the
// start edge: column 350 is exactly 250 past 100 and stretches, while 351 does not, keeping 300.
TEST_F(Grab, ReleaseOfANewSelectionStretchesItToTheMinimumOutputSize) {
    // mw = ceil(1000 x 1000 / 4000) = 250, mh = ceil(750 x 750 / 3000) = ceil(187.5) = 188.
    // clang-format off
    const MinimumCase cases[] = {
        {"both short", 1000, 750, 300, 200, 350, 238},
        {"width at the minimum exactly", 1000, 750, 350, 237, 350, 238},
        {"width one beyond", 1000, 750, 351, 200, 300, 238},
        {"height one beyond", 1000, 750, 300, 239, 350, 200},
        {"no requested size", 0, 0, 300, 200, 300, 200},
        {"width only", 1000, 0, 300, 200, 350, 200},
        {"pointer left and above the start", 1000, 750, 20, 10, 350, 238},
    };
    // clang-format on
    for (const auto &c : cases) {
        SetUp();
        request_output_size(c.req_w, c.req_h);
        set_edges(100, 300, 50, 200);  // drawn by a drag since the press
        // The state a left drag that drew a new selection leaves: button held, mode 0, DragMoved
        // set.
        MouseButtonDown = 1;
        DragMode = 0;
        DragMoved = 1;
        release(SDL_BUTTON_LEFT, c.rx, c.ry);
        SCOPED_TRACE(c.what);
        expect_edges(100, c.r, 50, c.b);
        EXPECT_EQ(DragMoved, 1);
        EXPECT_EQ(WidthHasMoved.load(), 0);
    }
}

TEST_F(Grab, MinimumSizeWithoutFullSizeLimitsAndFarBeyondThePreviewStaysDefined) {
    ReqWidth = ReqHeight = 1;
    SelWidth = SelHeight = 100;
    FullWidth = FullHeight = 0;  // no quotient: no minimum
    MouseButtonDown = 1;
    set_edges(100, 300, 50, 200);
    // The release would stretch a short selection, so the unchanged edges show that no minimum
    // applies.
    release(SDL_BUTTON_LEFT, 150, 60);
    expect_edges(100, 300, 50, 200);
    // A minimum far larger than the preview: the edge is held to the edge range, and
    // the upkeep brings it inside the preview.
    SelWidth = 2000000000;
    FullWidth = 1;
    MouseButtonDown = 1;
    release(SDL_BUTTON_LEFT, 150, 60);
    EXPECT_EQ(FrameRight_x, 16383);
    last_event_hover();
    frame_upkeep();
    EXPECT_EQ(FrameRight_x, 999);
    // After the upkeep the Selection's column plus width ends exactly at WP, 1000.
    EXPECT_EQ(Selection[0] + Selection[2], 1000);
}

// The SHIFT press neither grabs nor clears DragMoved, so the release runs the minimum step: 150 is
// 50 past the left edge 100, within the minimum 250, so the right edge goes to 350 while the
// bottom stays at 449.
TEST_F(Grab, ShiftClickAfterADragRunsTheMinimumSizeStepAtTheReleasePosition) {
    ReqWidth = 1000;
    SelWidth = 1000;
    FullWidth = 4000;
    DragMoved = 1;
    press(SDL_BUTTON_LEFT, 150, 300, KMOD_LSHIFT);
    release(SDL_BUTTON_LEFT, 150, 300);
    expect_edges(100, 350, 50, 449);
}

struct HoverCase {
    const char *what;
    int locked, x, y;
    SDL_Keymod mod;
    int cursor;
};

// Hover shows one diagonal cursor on the top-left and bottom-right corners and the other on the
// remaining two, the left-right cursor on the vertical lines and on corners under the lock, and
// the up-down cursor on the horizontal lines. SHIFT shows the arrow, even with CTRL. CTRL alone
// shows left-right only on a curtain line, and a curtain without CTRL shows the arrow, unlike a
// press, which grabs it.
TEST_F(Grab, HoverShowsTheCursorOfTheZoneUnderThePointer) {
    if (!have_cursors) GTEST_SKIP() << "needs an X display";
    // clang-format off
    const HoverCase cases[] = {
        {"top-left", 0, 100, 50, KMOD_NONE, CURSOR_DIAG_LT},
        {"bottom-left", 0, 96, 454, KMOD_NONE, CURSOR_DIAG_RB},
        {"top-right", 0, 604, 46, KMOD_NONE, CURSOR_DIAG_RB},
        {"bottom-right", 0, 600, 450, KMOD_NONE, CURSOR_DIAG_LT},
        {"top-left under the lock", 1, 100, 50, KMOD_NONE, CURSOR_LEFTRIGHT},
        {"bottom-right under the lock", 1, 600, 450, KMOD_NONE, CURSOR_LEFTRIGHT},
        {"left line", 0, 100, 300, KMOD_NONE, CURSOR_LEFTRIGHT},
        {"right line far below", 0, 600, 700, KMOD_NONE, CURSOR_LEFTRIGHT},
        {"top line", 0, 300, 50, KMOD_NONE, CURSOR_UPDOWN},
        {"bottom line beside", 0, 900, 450, KMOD_NONE, CURSOR_UPDOWN},
        {"inside", 0, 300, 300, KMOD_NONE, CURSOR_ARROW},
        {"just beyond the tolerance", 0, 95, 300, KMOD_NONE, CURSOR_ARROW},
        {"SHIFT on an edge", 0, 100, 300, KMOD_LSHIFT, CURSOR_ARROW},
        {"SHIFT and CTRL on a curtain", 0, 150, 300, static_cast<SDL_Keymod>(KMOD_LSHIFT | KMOD_LCTRL), CURSOR_ARROW},
        {"CTRL on the left curtain", 0, 153, 300, KMOD_RCTRL, CURSOR_LEFTRIGHT},
        {"CTRL on the right curtain", 0, 570, 300, KMOD_LCTRL, CURSOR_LEFTRIGHT},
        {"CTRL on an edge", 0, 100, 300, KMOD_LCTRL, CURSOR_ARROW},
        {"curtain without CTRL", 0, 150, 300, KMOD_NONE, CURSOR_ARROW},
    };
    // clang-format on
    for (const auto &c : cases) {
        SetUp();
        Curt_L = 50;
        Curt_R = 30;
        RatioLocked = c.locked;
        // The move cursor is set first, so each case shows that the hover chose its cursor.
        SDL_SetCursor(cursors[CURSOR_MOVE]);
        hover(c.x, c.y, c.mod);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SDL_GetCursor(), cursors[c.cursor]);
        // Hover stores the column under the pointer as the grab column, which a later CTRL press
        // reads.
        EXPECT_EQ(GrabColumn, c.x);
    }
}

// With DragMode 3 left set, the hover keeps the cursor and stores only the column, in preview
// coordinates: 10 - DW 30 = -20, expected as its 16-bit unsigned form 65516.
TEST_F(Grab, HoverDuringAnUnfinishedDragOnlyStoresTheGrabColumn) {
    DW = 30;
    DragMode = 3;
    if (have_cursors) SDL_SetCursor(cursors[CURSOR_MOVE]);
    hover(10, 300);
    EXPECT_EQ(GrabColumn, static_cast<uint16_t>(-20));
    if (have_cursors) {
        EXPECT_EQ(SDL_GetCursor(), cursors[CURSOR_MOVE]);
    }
}

}  // namespace

// Shared helpers of the selection and mouse tests: setters and checkers of the frame
// edges, and a suite base that makes the mouse cursors when a real X display is there.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "viewer/globals.h"
#include "viewer/mouse_grab.h"
#include "viewer/selection.h"
#include "viewer/window.h"

// The four frame edges only; the selection rectangle stays as it is.
inline void set_frame_edges(int l, int r, int t, int b) {
    FrameLeft_x = static_cast<uint16_t>(l);
    FrameRight_x = static_cast<uint16_t>(r);
    FrameTop_y = static_cast<uint16_t>(t);
    FrameBottom_y = static_cast<uint16_t>(b);
}

// The four frame edges and the selection rectangle they enclose (empty when crossed).
inline void set_edges(int l, int r, int t, int b) {
    set_frame_edges(l, r, t, b);
    Selection[0] = l;
    Selection[1] = t;
    Selection[2] = r >= l ? r - l + 1 : 0;
    Selection[3] = b >= t ? b - t + 1 : 0;
}

inline void expect_edges(int l, int r, int t, int b) {
    EXPECT_EQ(FrameLeft_x, l);
    EXPECT_EQ(FrameRight_x, r);
    EXPECT_EQ(FrameTop_y, t);
    EXPECT_EQ(FrameBottom_y, b);
}

// A motion without a held button: the last polled event that lets the curtain fit run.
inline void last_event_hover() {
    std::memset(&event, 0, sizeof event);
    event.type = SDL_MOUSEMOTION;
}

// The state the mouse tests start from: every viewer global at its start value (no
// warps, shift, locked ratio, reference lines, curtains or drag), a 1000 x 750 preview, a
// ratio of 1.5 ready for the lock, the geometry flag clear, and the selection from column
// 100 to 599 and row 50 to 449.
inline void mouse_start_values() {
    reset_viewer_globals();
    WP = 1000;
    HP = 750;
    LockedRatio = 1.5f;
    WidthHasMoved = 0;
    set_edges(100, 599, 50, 449);  // lines: left 100, right 600, top 50, bottom 450
}

// A requested output size (0: none) for a selection of 1000 x 750 out of a full image
// of 4000 x 3000, which makes the minimum size on a 1000 x 750 preview 250 x 188.
inline void request_output_size(int req_w, int req_h) {
    ReqWidth = req_w;
    ReqHeight = req_h;
    SelWidth = 1000;
    FullWidth = 4000;
    SelHeight = 750;
    FullHeight = 3000;
}

// Whether the suite made the cursors (only on a real X display).
inline bool have_cursors = false;

// A suite whose tests may look at the cursor: the cursors need SDL's video subsystem
// on a real display.
class CursorSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (std::getenv("DISPLAY") && SDL_Init(SDL_INIT_VIDEO) == 0 &&
            std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
            create_cursors();
            have_cursors = cursors[CURSOR_ARROW] != nullptr;
        }
    }
    static void TearDownTestSuite() {
        if (have_cursors) free_cursors();
        SDL_Quit();
    }
};

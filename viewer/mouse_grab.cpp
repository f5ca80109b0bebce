/*
 * Turns mouse presses, releases and hover motions into the drag state that the motion code reads.
 * A left press chooses DragMode from where it lands relative to the reference lines, the
 * selection's corners and edges, and the curtain lines, taken in that order, and records
 * GrabColumn. A release resets DragMode to kDragNewSelection. It either resets the selection to
 * the whole preview, when there was a click without motion, or stretches a new selection to the
 * minimum output size. Hover changes only the cursor, and only while no drag mode is set.
 * GrabTolerance from grab_tolerance_init sets the half width of every grab zone.
 */
#include "viewer/mouse_grab.h"

#include <algorithm>
#include <cmath>

#include "num_bib/rounding.h"
#include "platform/platform.h"
#include "viewer/globals.h"
#include "viewer/selection.h"
#include "viewer/window.h"

namespace {

void show_cursor(int which) { SDL_SetCursor(cursors[which]); }

bool near_line(long long pos, long long line) {
    long long d = pos - line;
    // The zone is inclusive on both sides: a tolerance of 3 accepts distances from -3 to 3, which
    // is 7 pixels.
    return d >= -GrabTolerance && d <= GrabTolerance;
}

bool near_curtain(long long column) {
    const long long x = Selection[0], width = Selection[2];
    // The curtain lines lie Curt_L columns right of the selection's left column and Curt_R columns
    // left of x + width.
    return near_line(column, x + Curt_L) || near_line(column, x + width - Curt_R);
}

// CTRL press: grab a curtain line at the stored grab column.
void curtain_press(void) {
    // The column comes from the last hover or press rather than from this button event; when both
    // zones contain it, the left curtain wins.
    const long long X = GrabColumn, x = Selection[0], width = Selection[2];
    if (near_line(X, x + Curt_L)) {
        show_cursor(CURSOR_LEFTRIGHT);
        DragMode = kDragLeftCurtain;
    } else if (near_line(X, x + width - Curt_R)) {
        show_cursor(CURSOR_LEFTRIGHT);
        DragMode = kDragRightCurtain;
    }
}

void new_selection(int px, int py) {
    // A press outside the preview (in the window's margin) starts the selection at the
    // nearest preview pixel.
    int X = std::max(0, std::min(px, WP - 1));
    int Y = std::max(0, std::min(py, HP - 1));
    // The start is also pushed right to that row's left limit, so a new selection never begins
    // left of it.
    X = std::max(X, selection_left_limit(Y, Y));
    FrameLeft_x = FrameRight_x = edge_value(X);
    FrameTop_y = FrameBottom_y = edge_value(Y);
    Selection[0] = X;
    Selection[1] = Y;
    Selection[2] = 1;
    Selection[3] = 1;
    GrabColumn = static_cast<uint16_t>(X);
    // With DragMoved cleared, a release that follows no motion counts as a click and resets the
    // selection to the whole preview.
    DragMoved = 0;
    DragMode = kDragNewSelection;
}

void left_press(void) {
    const int px = event.button.x - DW, py = event.button.y - DH;
    // A negative px wraps here, so -5 becomes 65531; new_selection still receives the unwrapped px
    // and py and clamps them itself.
    const uint16_t X = static_cast<uint16_t>(px);
    const uint16_t Y = static_cast<uint16_t>(py);
    GrabColumn = X;
    const long long x = Selection[0], y = Selection[1], width = Selection[2], height = Selection[3];
    const bool on_left = near_line(X, x), on_right = near_line(X, x + width);
    const bool on_top = near_line(Y, y), on_bottom = near_line(Y, y + height);
    const int v_middle = (FrameTop_y + FrameBottom_y) / 2;
    const int h_middle = (FrameLeft_x + FrameRight_x) / 2;
    // Tested first, so the reference band wins over the edges: with width 400 and disp_meas 25 it
    // spans 10 columns from D_Linie. D_eps keeps the grab offset, so the line does not jump to the
    // pointer.
    if (Toggle_Z != 0 && D_Linie <= X && X <= D_Linie + width * static_cast<double>(disp_meas) / 1000.0) {
        D_eps = X - D_Linie;
        DragMode = kDragReferenceLines;
    } else if (!RatioLocked && on_left && on_top) {
        DragMode = kDragTopLeft;
    } else if (!RatioLocked && on_left && on_bottom) {
        DragMode = kDragBottomLeft;
    } else if (!RatioLocked && on_right && on_top) {
        DragMode = kDragTopRight;
    } else if (!RatioLocked && on_right && on_bottom) {
        DragMode = kDragBottomRight;
    } else if (on_left) {
        DragMode = Y <= v_middle ? kDragLeftEdge : -kDragLeftEdge;
    } else if (on_right) {
        DragMode = Y <= v_middle ? kDragRightEdge : -kDragRightEdge;
    } else if (on_top) {
        DragMode = X <= h_middle ? kDragTopEdge : -kDragTopEdge;
    } else if (on_bottom) {
        DragMode = X <= h_middle ? kDragBottomEdge : -kDragBottomEdge;
    } else if (near_line(X, x + Curt_L)) {
        show_cursor(CURSOR_LEFTRIGHT);
        DragMode = kDragLeftCurtain;
    } else if (near_line(X, x + width - Curt_R)) {
        show_cursor(CURSOR_LEFTRIGHT);
        DragMode = kDragRightCurtain;
    } else {
        new_selection(px, py);
    }
}

// A distance between two inclusive edges is at the minimum output size when it gives
// at most the estimated output size (64-bit products: no overflow).
bool at_minimum(long long distance, int full, int sel, int preview) {
    // Example: distance 50, full 4000, sel 1000, preview 800 gives 200000 <= 800000, which is at
    // the minimum.
    return distance * full <= static_cast<long long>(sel) * preview;
}

void release(void) {
    // A release with no recorded press leaves the drag state alone.
    if (!MouseButtonDown) return;
    MouseButtonDown = 0;
    show_cursor(CURSOR_ARROW);
    if (event.button.button == SDL_BUTTON_LEFT) {
        if (!DragMoved) {
            WidthHasMoved = 1;
            FrameLeft_x = 0;
            FrameTop_y = 0;
            FrameRight_x = edge_value(WP - 1);
            FrameBottom_y = edge_value(HP - 1);
        } else if (DragMode == kDragNewSelection) {
            const long long rx = static_cast<long long>(event.button.x) - DW;
            const long long ry = static_cast<long long>(event.button.y) - DH;
            // Without a full-size limit there is no minimum to stretch to.
            if (ReqWidth != 0 && FullWidth > 0 && at_minimum(rx - FrameLeft_x, FullWidth, SelWidth, WP)) {
                float q = static_cast<float>(static_cast<double>(static_cast<long long>(SelWidth) * WP) /
                                             FullWidth);
                FrameRight_x = edge_value(FrameLeft_x + static_cast<long long>(trunc_int(std::ceil(q))));
            }
            if (ReqHeight != 0 && FullHeight > 0 && at_minimum(ry - FrameTop_y, FullHeight, SelHeight, HP)) {
                float q = static_cast<float>(static_cast<double>(static_cast<long long>(SelHeight) * HP) /
                                             FullHeight);
                FrameBottom_y = edge_value(FrameTop_y + static_cast<long long>(trunc_int(std::ceil(q))));
            }
            DragMoved = 1;
        }
    }
    // Runs after every recorded release of any button, so the next hover and press start from no
    // drag.
    DragMode = kDragNewSelection;
}

}  // namespace

// The zones are 4 pixels wide on screens at least 1000 pixels high, and 3 pixels otherwise.
void grab_tolerance_init(void) { GrabTolerance = screen_height() >= 1000 ? 4 : 3; }

void mouse_button_event(void) {
    if (event.type == SDL_MOUSEBUTTONUP) {
        release();
        return;
    }
    if (event.type != SDL_MOUSEBUTTONDOWN) return;
    MouseButtonDown = 1;
    const SDL_Keymod mod = SDL_GetModState();
    const bool shift = (mod & KMOD_SHIFT) != 0, ctrl = (mod & KMOD_CTRL) != 0;
    switch (event.button.button) {
        case SDL_BUTTON_LEFT:
            // CTRL takes precedence over SHIFT; a SHIFT press only sets MouseButtonDown, since a
            // SHIFT drag moves the preview during motion.
            if (ctrl)
                curtain_press();
            else if (!shift)
                left_press();
            break;
        case SDL_BUTTON_RIGHT: show_cursor(CURSOR_MOVE); break;
        case SDL_BUTTON_MIDDLE: show_cursor(CURSOR_GLASSES); break;
        default: break;
    }
}

void mouse_hover(void) {
    GrabColumn = static_cast<uint16_t>(event.motion.x - DW);
    // During a drag the cursor stays as the press or drag set it.
    if (DragMode != kDragNewSelection) return;
    const SDL_Keymod mod = SDL_GetModState();
    const bool shift = (mod & KMOD_SHIFT) != 0, ctrl = (mod & KMOD_CTRL) != 0;
    if (shift) {
        show_cursor(CURSOR_ARROW);
        return;
    }
    if (ctrl) {
        show_cursor(near_curtain(GrabColumn) ? CURSOR_LEFTRIGHT : CURSOR_ARROW);
        return;
    }
    // Y wraps to 16 bits like the column, so both compare against the selection the same way a
    // press does.
    const long long X = GrabColumn, Y = static_cast<uint16_t>(event.motion.y - DH);
    const long long x = Selection[0], y = Selection[1], width = Selection[2], height = Selection[3];
    const bool on_left = near_line(X, x), on_right = near_line(X, x + width);
    const bool on_top = near_line(Y, y), on_bottom = near_line(Y, y + height);
    if (!RatioLocked && on_left && on_top)
        show_cursor(CURSOR_DIAG_LT);
    else if (!RatioLocked && on_left && on_bottom)
        show_cursor(CURSOR_DIAG_RB);
    else if (!RatioLocked && on_right && on_top)
        show_cursor(CURSOR_DIAG_RB);
    else if (!RatioLocked && on_right && on_bottom)
        show_cursor(CURSOR_DIAG_LT);
    else if (on_left || on_right)
        show_cursor(CURSOR_LEFTRIGHT);
    else if (on_top || on_bottom)
        show_cursor(CURSOR_UPDOWN);
    else
        show_cursor(CURSOR_ARROW);
}

#include "viewer/mouse_drag.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "num_bib/rounding.h"
#include "platform/platform.h"
#include "viewer/globals.h"
#include "viewer/mouse_grab.h"
#include "viewer/selection.h"
#include "viewer/window.h"

namespace {

struct Edges {
    int L, R, T, B;
};

Edges current_edges(void) { return {FrameLeft_x, FrameRight_x, FrameTop_y, FrameBottom_y}; }

void store_edges(const Edges &e) {
    FrameLeft_x = edge_value(e.L);
    FrameRight_x = edge_value(e.R);
    FrameTop_y = edge_value(e.T);
    FrameBottom_y = edge_value(e.B);
}

int floor_float(float v) { return trunc_int(std::floor(v)); }
int ceil_float(float v) { return trunc_int(std::ceil(v)); }

// ---- Left SHIFT: the preview moves inside the window ----

void move_preview(void) {
    DW = std::min(std::max(DW + event.motion.xrel, 0), WO - WP);
    DH = std::min(std::max(DH + event.motion.yrel, 0), HO - HP);
    get_window_rect(hwnd, &rect);
    Status_W = (DH + rect.top) & 1;
}

// ---- Rubber band ----

void rubber_band(int mx, int my) {
    WidthHasMoved = 1;
    Edges e = current_edges();
    const int L = e.L, T = e.T;
    int tx = mx, ty = my;
    if (RatioLocked) {
        const float r = usable_ratio();
        const float Lr = static_cast<float>(L) / r;
        if (static_cast<float>(T) - Lr <= static_cast<float>(my) - static_cast<float>(mx) / r) {
            // The height leads.
            tx = round_int(static_cast<float>(L) + (static_cast<float>(my) * r - static_cast<float>(T) * r));
            const int asl = std::abs(HalfShiftL), asr = std::abs(HalfShiftR);
            if (tx < asl)
                tx = asl;
            else if (tx >= WP - asr)
                tx = WP - asr - 1;
            ty = round_int(static_cast<float>(T) + static_cast<float>(tx) / r - Lr);
        } else {
            // The width leads.
            ty = round_int(static_cast<float>(T) + static_cast<float>(mx) / r - Lr);
            ty = std::max(0, std::min(ty, HP - 1));
            tx = round_int(static_cast<float>(L) + (static_cast<float>(ty) * r - static_cast<float>(T) * r));
        }
    }
    e.R = tx < L ? L : std::min(tx, selection_right_limit(T, ty));
    e.B = ty < T ? T : std::min(ty, HP - 1);
    FrameRight_x = edge_value(e.R);
    FrameBottom_y = edge_value(e.B);
}

// ---- Edge drags ----

// The following edge under the ratio lock, from the dragged edge.
void follow(int mode, Edges &e, float r) {
    switch (mode) {
        case kDragLeftEdge:
        case kDragRightEdge:
            e.T = ceil_float(static_cast<float>(e.B) - static_cast<float>(e.R - e.L) / r);
            break;
        case -kDragLeftEdge:
        case -kDragRightEdge:
            e.B = floor_float(static_cast<float>(e.T) + static_cast<float>(e.R - e.L) / r);
            break;
        case kDragTopEdge:
        case kDragBottomEdge:
            e.L = ceil_float(static_cast<float>(e.R) - static_cast<float>(e.B - e.T) * r);
            break;
        case -kDragTopEdge:
        case -kDragBottomEdge:
            e.R = floor_float(static_cast<float>(e.L) + static_cast<float>(e.B - e.T) * r);
            break;
    }
}

bool fits(int mode, const Edges &e) {
    const bool top_bound =
        (mode == kDragLeftEdge || mode == kDragRightEdge || mode == kDragTopEdge || mode == -kDragTopEdge);
    if (top_bound ? e.T < 0 : e.B >= HP) return false;
    return e.L >= selection_left_limit(e.T, e.B) && e.R <= selection_right_limit(e.T, e.B);
}

// The dragged edge has passed the opposite edge: no position of it can fit any more.
bool passed_opposite(int mode, const Edges &e) {
    switch (std::abs(mode)) {
        case kDragLeftEdge: return e.L > e.R;
        case kDragRightEdge: return e.R < e.L;
        case kDragTopEdge: return e.T > e.B;
        default: return e.B < e.T;
    }
}

void step_toward_opposite(int mode, Edges &e) {
    switch (std::abs(mode)) {
        case kDragLeftEdge: e.L++; break;
        case kDragRightEdge: e.R--; break;
        case kDragTopEdge: e.T++; break;
        default: e.B--; break;
    }
}

// One axis of the candidate: lo and hi the selection's edges on it, m the pointer, low
// whether the low edge is dragged; req, full, sel and size give the minimum output size.
void candidate_axis(int &lo, int &hi, int m, bool low, int req, int full, int sel, int size) {
    const bool minimum = req != 0 && full > 0;
    const long long d = low ? static_cast<long long>(hi) - m : static_cast<long long>(m) - lo;
    if (minimum && d * full <= static_cast<long long>(sel) * size) {
        const float q = static_cast<float>(static_cast<double>(static_cast<long long>(sel) * size) / full);
        // Held far beyond any preview so that the sums below cannot overflow.
        const int least = std::min(ceil_float(q), 1 << 20);
        if (low)
            lo = hi - least;
        else
            hi = lo + least;
    } else if (low) {
        lo = std::min(m, hi - 1);
    } else {
        hi = std::max(m, lo + 1);
    }
}

// Candidate of the dragged edge with the minimum output size.
void candidate(int mode, Edges &e, int mx, int my) {
    const int axis = std::abs(mode);
    if (axis == kDragLeftEdge || axis == kDragRightEdge)
        candidate_axis(e.L, e.R, mx, axis == kDragLeftEdge, ReqWidth, FullWidth, SelWidth, WP);
    else
        candidate_axis(e.T, e.B, my, axis == kDragTopEdge, ReqHeight, FullHeight, SelHeight, HP);
    // A dragged edge outside the preview can never fit (the limits and bounds lie
    // inside it): start the search at the preview's border, which gives the same
    // result in fewer steps.
    switch (axis) {
        case kDragLeftEdge: e.L = std::max(e.L, 0); break;
        case kDragRightEdge: e.R = std::min(e.R, WP - 1); break;
        case kDragTopEdge: e.T = std::max(e.T, 0); break;
        default: e.B = std::min(e.B, HP - 1); break;
    }
}

// One step of the catch-up: the candidate rectangle with the dragged edge one pixel
// nearer the pointer and, under the lock, the edge across from the following edge
// extended to keep the ratio; false when the catch-up stops.
bool catch_up_step(int mode, const Edges &e, int mx, int my, bool locked, float r, Edges &next) {
    next = e;
    switch (mode) {
        case kDragLeftEdge:
        case -kDragLeftEdge: {
            const int N = e.L - 1;
            if (N <= mx) return false;
            next.L = N;
            if (locked) {
                if (mode == kDragLeftEdge)
                    next.B = floor_float(static_cast<float>(e.T) + static_cast<float>(e.R - N) / r);
                else
                    next.T = ceil_float(static_cast<float>(e.B) - static_cast<float>(e.R - N) / r);
            }
            break;
        }
        case kDragRightEdge:
        case -kDragRightEdge: {
            const int N = e.R + 1;
            if (N >= mx) return false;
            next.R = N;
            if (locked) {
                if (mode == kDragRightEdge)
                    next.B = floor_float(static_cast<float>(e.T) + static_cast<float>(N - e.L) / r);
                else
                    next.T = ceil_float(static_cast<float>(e.B) - static_cast<float>(N - e.L) / r);
            }
            break;
        }
        case kDragTopEdge:
        case -kDragTopEdge: {
            const int N = e.T - 1;
            if (N <= my) return false;
            next.T = N;
            if (locked) {
                if (mode == kDragTopEdge)
                    next.R = floor_float(static_cast<float>(e.L) + static_cast<float>(e.B - N) * r);
                else
                    next.L = ceil_float(static_cast<float>(e.R) - static_cast<float>(e.B - N) * r);
            }
            break;
        }
        default: {
            const int N = e.B + 1;
            if (N >= my) return false;
            next.B = N;
            if (locked) {
                if (mode == kDragBottomEdge)
                    next.R = floor_float(static_cast<float>(e.L) + static_cast<float>(N - e.T) * r);
                else
                    next.L = ceil_float(static_cast<float>(e.R) - static_cast<float>(N - e.T) * r);
            }
            break;
        }
    }
    if (next.T < 0 || next.B >= HP) return false;
    return next.L >= selection_left_limit(next.T, next.B) && next.R <= selection_right_limit(next.T, next.B);
}

void edge_drag(int mode, int mx, int my) {
    WidthHasMoved = 1;
    const bool side = std::abs(mode) == kDragLeftEdge || std::abs(mode) == kDragRightEdge;
    SDL_SetCursor(cursors[side ? CURSOR_LEFTRIGHT : CURSOR_UPDOWN]);
    const bool locked = RatioLocked != 0;
    const float r = usable_ratio();
    Edges e = current_edges();
    candidate(mode, e, mx, my);
    if (locked) follow(mode, e, r);
    // The fitting search ends at the opposite edge: when nothing fits before it (the
    // edges that stay lie outside their rows' limits), the motion changes nothing and
    // the edge clamp of the upkeep repairs the edges.
    while (!fits(mode, e)) {
        step_toward_opposite(mode, e);
        if (passed_opposite(mode, e)) return;
        if (locked) follow(mode, e, r);
    }
    store_edges(e);
    bool runs;
    switch (mode) {
        case kDragLeftEdge: runs = e.L > mx && e.B < HP; break;
        case -kDragLeftEdge: runs = e.L > mx; break;
        case kDragRightEdge: runs = e.R < mx && e.B < HP; break;
        case -kDragRightEdge: runs = e.R < mx; break;
        case kDragTopEdge:
        case -kDragTopEdge: runs = e.T > my; break;
        default: runs = e.B < my; break;
    }
    if (!runs) return;
    Edges next;
    while (catch_up_step(mode, e, mx, my, locked, r, next)) {
        e = next;
        store_edges(e);
    }
}

// ---- Corner drags ----

void corner_drag(int mode, int mx, int my) {
    WidthHasMoved = 1;
    Edges e = current_edges();
    bool ok;
    switch (mode) {
        case kDragTopLeft: ok = mx >= selection_left_limit(my, e.B) && my >= 0; break;
        case kDragBottomLeft: ok = mx >= selection_left_limit(e.T, my) && my < HP; break;
        case kDragTopRight: ok = mx <= selection_right_limit(my, e.B) && my >= 0; break;
        default: ok = mx <= selection_right_limit(e.T, my) && my < HP; break;
    }
    if (!ok) return;
    // The pointer beyond the sides the test does not look at: the corner stops at the
    // preview's border.
    const int cx = std::max(0, std::min(mx, WP - 1));
    const int cy = std::max(0, std::min(my, HP - 1));
    if (mode == kDragTopLeft || mode == kDragBottomLeft)
        e.L = cx;
    else
        e.R = cx;
    if (mode == kDragTopLeft || mode == kDragTopRight)
        e.T = cy;
    else
        e.B = cy;
    store_edges(e);
}

// ---- Curtains ----

void curtain_drag(int mode, int mx) {
    WidthHasMoved = 1;
    const long long x = Selection[0], width = Selection[2];
    const bool alt = (SDL_GetModState() & KMOD_ALT) != 0;
    if (mode == kDragLeftCurtain) {
        long long c = std::min(static_cast<long long>(mx) - x, width - Curt_R - 10);
        Curt_L = static_cast<int>(std::max(c, 0LL));
        if (alt) Curt_R = Curt_L;
    } else {
        long long c = std::min(x + width - mx, width - Curt_L - 10);
        Curt_R = static_cast<int>(std::max(c, 0LL));
        if (alt) Curt_L = Curt_R;
    }
}

void left_drag(void) {
    if (SDL_GetModState() & KMOD_SHIFT) {
        move_preview();
        return;
    }
    const int mx = event.motion.x - DW, my = event.motion.y - DH;
    switch (DragMode) {
        case kDragNewSelection: rubber_band(mx, my); break;
        case kDragLeftEdge:
        case -kDragLeftEdge:
        case kDragRightEdge:
        case -kDragRightEdge:
        case kDragTopEdge:
        case -kDragTopEdge:
        case kDragBottomEdge:
        case -kDragBottomEdge: edge_drag(DragMode, mx, my); break;
        case kDragTopLeft:
        case kDragBottomLeft:
        case kDragTopRight:
        case kDragBottomRight: corner_drag(DragMode, mx, my); break;
        case kDragReferenceLines: D_Linie = mx - D_eps; break;
        case kDragLeftCurtain:
        case kDragRightCurtain: curtain_drag(DragMode, mx); break;
        default: return;
    }
    DragMoved = 1;
}

// ---- Middle button: the stereo-window shift ----

void middle_drag(void) {
    WidthHasMoved = 1;
    scrollx = scrollx + event.motion.xrel;
    shift_per_mille_from_pixels();
    SDL_SetCursor(cursors[CURSOR_GLASSES]);
}

// ---- Right button: the selection moves as a whole ----

void right_drag(void) {
    WidthHasMoved = 1;
    const int w = Selection[2], h = Selection[3];
    const Edges e = current_edges();
    const int L1 = e.L + event.motion.xrel, T1 = e.T + event.motion.yrel;
    const int R1 = w > 0 ? L1 + w - 1 : L1;
    const int B1 = h > 0 ? T1 + h - 1 : T1;
    const int ll = selection_left_limit(T1, B1), rl = selection_right_limit(T1, B1);
    const bool okL = L1 >= ll, okR = R1 <= rl, okT = T1 >= 0, okB = B1 < HP;
    Edges n = e;
    if (okT && okB) {
        n.T = T1;
        n.B = T1 + h - 1;
        if (okL && okR) {
            n = {L1, R1, T1, B1};
        } else if (okR) {
            n.L = ll;
            n.R = ll + w - 1;
        } else if (okL) {
            n.R = rl;
            n.L = rl - w + 1;
        } else {
            n.L = ll;
            n.R = rl;
        }
    } else if (!okT && okB) {
        if (!(okL && okR)) return;
        n = {L1, L1 + w - 1, 0, h - 1};
    } else if (okT && !okB) {
        if (!(okL && okR)) return;
        n = {L1, L1 + w - 1, HP - h, HP - 1};
    } else {
        return;
    }
    // A position left of the preview (a selection wider than the room between the
    // limits) is held at its first column; the edge clamp of the upkeep pulls edges
    // right of the limits back in.
    store_edges(n);
}

}  // namespace

void mouse_drag_motion(void) {
    const Uint32 state = event.motion.state;
    if (state & SDL_BUTTON_LMASK)
        left_drag();
    else if (state & SDL_BUTTON_MMASK)
        middle_drag();
    else if (state & SDL_BUTTON_RMASK)
        right_drag();
}

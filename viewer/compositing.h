// The composited preview: anaglyph or interlaced, with corrections, dimming and overlays.
#pragma once

#include <cmath>
#include <cstdint>

// Values of one frame, computed once before the pixels and read by the overlays.
struct FrameValues {
    int w, h;        // selection size, or WP x HP without a selection
    int x0, y0;      // selection's first column and row (0 without a selection)
    int sw, sh;      // the selection's width and height as they stand (0: none)
    bool selection;  // the selection has an area
    int sl, sr;      // the shift of the left and of the right eye
    int g;           // lattice line count on each side of the centre (0: none)
    int gc;          // lattice grey
    int sx, sy;      // lattice column and row steps of the overlays (0 without a lattice)
    int s_il;        // lattice column step painted into the interlaced picture
    int64_t D;       // disparity distance in preview pixels
};

// The frame set-up: forces the grey anaglyph while calibrated colours are on and puts
// an empty selection's corner at 0, 0; then returns the frame values.
FrameValues frame_setup(void);

// Fills the work bitmap from the preview pair and the globals. Needs no OpenGL context.
void composite_preview(const FrameValues &fv);

// The largest team of the frame's parallel loops: the processors that running analysis
// workers leave free, at least 1.
int frame_team(void);

// Composes the preview, draws it at DW, DH and draws the overlays over it.
void gl_ShiftAnaglyph(void);

// floor(v + 0.5) brought into the 32-bit range; not a number gives 0.
inline int64_t round_term(double v) {
    const double r = std::floor(v + 0.5);
    if (!(r == r)) return 0;
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<int64_t>(r);
}

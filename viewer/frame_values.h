// The values of one frame that the compositing and the overlays both read.
#pragma once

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

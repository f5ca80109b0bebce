// The composited preview: anaglyph or interlaced, with corrections, dimming and overlays.
#pragma once

#include "viewer/frame_values.h"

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

// The composited preview: anaglyph or interlaced, with corrections, dimming and overlays.
#pragma once

void gl_ShiftAnaglyph(void);

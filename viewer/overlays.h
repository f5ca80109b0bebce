// The overlays drawn over the composited preview: black surround, selection frame,
// lattice, disparity reference lines and the disparity matrix.
#pragma once

#include <cstdint>
#include <string>

#include "viewer/frame_values.h"

// Inside glBegin(GL_QUADS) of the one-unit-per-pixel projection: a quad covering exactly
// the window pixels left..right-1, top..bottom-1 (nothing when that is empty).
void pixel_quad(int64_t left, int64_t top, int64_t right, int64_t bottom);

// Draws the overlays of one frame over the picture (the second half of gl_ShiftAnaglyph).
void gl_overlays(const FrameValues &fv);

// ---- The disparity matrix ----
// The font file of the matrix text. Empty: Liberation Sans, found at run time.
extern std::string matrix_font_path;
// Starts the font engine (TTF_Init unless replaced); returns 0 on success.
extern int (*matrix_font_engine_init)(void);

// The matrix is drawn in this frame.
bool matrix_gate(void);
// Point size of the matrix text.
int matrix_point_size(void);
// The cell's value: its disparity in per mille of the analysed width, plus the shift.
int64_t matrix_cell_value(int i, int j);
// The cell holds the smallest or the largest disparity of the analysis.
bool matrix_cell_marked(int i, int j);
// The cell's text: its value, or "-" when the cell is not valid.
std::string matrix_cell_text(int i, int j);
// The colour of a cell's points; false when the cell is not drawn.
bool matrix_cell_colour(int i, int j, bool blink_on, unsigned char rgb[3]);
// Window position of the centre of cell (i, j) for the current selection corner.
int64_t matrix_cell_x(int j, int x0);
int64_t matrix_cell_y(int i, int y0);
// Draws the matrix (the gate is tested by the caller).
void gl_disparity_matrix(const FrameValues &fv);

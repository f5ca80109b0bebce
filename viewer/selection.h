// Ratio lock, per-frame selection upkeep and automatic cutting.
#pragma once

#include <cstdint>

// ---- Ratio keys (called by the key switch) ----
// Key '1'..'6' (digit 1..6): lock to that ratio, SHIFT for the upright variant, and put a
// centred selection of that ratio; acts only in the output modes 4 and 5.
void ratio_key_lock(int digit);
// Key '0': free ratio, no requested output size, lock off.
void ratio_key_unlock(void);
// ESC: back to the lock the command line set, no ratio chosen.
void ratio_key_restore(void);

// ---- Per-iteration upkeep ----
// The frame's upkeep (frame_upkeep in the main loop) runs these steps once per batch,
// with the held-key step of the keys between the curtain fit and the shift rounding.

// Half shifts of the last upkeep: left eye Shift div 2, right eye Shift - that.
extern int HalfShiftL;
extern int HalfShiftR;

// Edge columns of the preview mapping at the preview's left (checkpoint_l) and right
// (checkpoint_r) column for the rows rowA and rowB, without the shift: outL receives the
// left eye's column, outR the right eye's (the larger of the two rows for checkpoint_l,
// the smaller for checkpoint_r).
void checkpoint_l(int rowA, int rowB, int *outL, int *outR);
void checkpoint_r(int rowA, int rowB, int *outL, int *outR);

// Columns where both eyes have image data for the rows top..bottom, with the half shifts
// of the last upkeep. The raw limits may lie outside the preview under extreme shifts
// and corrections.
int selection_left_limit(int top, int bottom);
int selection_right_limit(int top, int bottom);

// The steps of the upkeep, in the order the frame's upkeep runs them.
void curtain_fit(void);  // reads the last polled event and the selection of the last frame
void round_shift(void);
void empty_selection_step(void);
void automatic_cutting(void);
void edge_clamp(void);
void selection_from_edges(void);
void reference_line_step(void);

// ---- Start values ----
// The selection frame, the stereo-window shift and the six corrections as the start gave
// them (Selection_ini, scroll_init and the *_ini copies): set at start-up and by the
// reset button.
void restore_start_view(void);
// Scroll_Pro from the pixel shift scrollx, in per mille of the preview width (kept while
// the preview has no width).
void shift_per_mille_from_pixels(void);

// ---- Safe conversions shared by the selection and mouse code ----
// The locked ratio, or 1 when it is not a positive finite number.
float usable_ratio(void);
// A position as an edge value, held to 0..16383.
uint16_t edge_value(long long v);

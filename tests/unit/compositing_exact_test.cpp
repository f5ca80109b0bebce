// The compositing against the pixel-at-a-time reference, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>

#include "platform/row_team.h"
#include "unit/compositing_reference.h"
#include "unit/preview_fixture.h"
#include "unit/vector_levels.h"
#include "viewer/compositing.h"

namespace {

struct Case {
    const char *name;
    int wp, hp;
    int A, X, B, C, I, W, G, T;
    int shift;
    float ph, ew, va, ct, st, cc;
    int sel[4];
    int cl, cr;
    float disp;
    int wo_extra, ho_extra;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// name, wp, hp, A X B C I W G T, shift, ph ew va ct st cc, selection, curtains, disp, window extra
// clang-format off
const Case kCases[] = {
    {"grey_plain", 64, 48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"grey_exchanged", 64, 48, 0, 1, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"colour_plain", 64, 48, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"colour_exchanged", 64, 48, 1, 1, 0, 0, 0, 0, 0, 0, -5, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"interlaced_plain", 64, 48, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"interlaced_exchanged", 64, 48, 2, 1, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"shift_odd_pos", 65, 47, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"shift_odd_neg", 65, 47, 1, 0, 0, 0, 0, 0, 0, 0, -5, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"shift_even_pos", 64, 48, 2, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"shift_even_neg", 64, 48, 0, 1, 0, 0, 0, 0, 0, 0, -6, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"shift_one_black", 64, 48, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"pitch_pos", 64, 48, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0.4f, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"pitch_neg", 65, 47, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.4f, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"twist_pos", 64, 48, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.7f, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"twist_neg", 65, 47, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, -0.7f, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"yaw_pos", 64, 48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"yaw_neg", 65, 47, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.5f, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"trapezoid_pos", 64, 48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.6f, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"trapezoid_neg", 65, 47, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.6f, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"parallelogram_pos", 64, 48, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.3f, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"parallelogram_neg", 65, 47, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.3f, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"width_below_one", 64, 48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.8f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"width_above_one", 65, 47, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.25f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    // Narrow enough that 16 pixels read about 32 columns, with a twist that spreads one
    // eye's columns over more than 32 and the other's over fewer.
    {"grey_one_eye_spread", 96, 48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.8f, 0, 0, 0, 0.5f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"all_six_grey", 64, 48, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0.3f, -0.6f, 0.25f, 0.4f, -0.2f, 0.9f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"all_six_colour", 65, 47, 1, 1, 0, 0, 0, 0, 0, 0, -3, -0.3f, 0.6f, -0.25f, -0.4f, 0.2f, 1.1f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"all_six_interlaced", 64, 48, 2, 0, 0, 0, 1, 0, 0, 0, 4, 0.2f, 0.5f, 0.3f, -0.5f, 0.1f, 0.85f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"selection_dimmed", 64, 48, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0.1f, 0, 0, 0, 0, 1, {10, 7, 30, 25}, 4, 3, 33, 0, 0},
    {"selection_black", 65, 47, 1, 0, 1, 0, 0, 0, 0, 0, -3, 0, 0.2f, 0, 0, 0, 1, {9, 6, 31, 26}, 5, 2, 33, 0, 0},
    {"selection_interlaced", 64, 48, 2, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0.2f, 0, 1, {11, 5, 33, 30}, 3, 4, 33, 0, 0},
    {"selection_interlaced_black", 65, 47, 2, 1, 1, 0, 1, 1, 0, 0, -2, 0, 0, 0, 0, 0, 1, {11, 5, 33, 30}, 6, 6, 33, 0, 0},
    {"calibrated_whole", 64, 48, 1, 0, 0, 1, 0, 0, 0, 0, 3, 0.2f, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"calibrated_selection", 65, 47, 2, 0, 0, 1, 0, 0, 3, 0, 3, 0, 0, 0.2f, 0, 0, 0.9f, {8, 8, 40, 30}, 3, 5, 33, 0, 0},
    {"calibrated_black", 64, 48, 0, 1, 1, 1, 0, 0, 0, 0, -4, 0, 0, 0, 0.3f, 0, 1, {8, 8, 40, 30}, 2, 2, 33, 0, 0},
    {"parity_toggle", 64, 48, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"parity_window", 64, 48, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"parity_both", 65, 47, 2, 1, 0, 0, 1, 1, 0, 0, 3, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"lattice_1", 64, 48, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"lattice_2", 65, 47, 2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, {5, 5, 50, 30}, 0, 0, 33, 0, 0},
    {"lattice_3", 64, 48, 2, 1, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"lattice_4", 64, 48, 2, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"lattice_5", 65, 47, 2, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"lattice_6", 64, 48, 2, 0, 0, 0, 0, 0, 6, 0, 3, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"lattice_7", 128, 40, 2, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"lattice_8", 129, 40, 2, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 1, {3, 2, 100, 30}, 0, 0, 33, 0, 0},
    {"lattice_depth", 128, 40, 2, 0, 0, 0, 0, 0, 3, 1, 0, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 50, 0, 0},
    {"lattice_depth_exchanged", 128, 40, 2, 1, 0, 0, 1, 0, 7, 1, 2, 0, 0, 0, 0, 0, 1, {4, 4, 100, 30}, 0, 0, 70, 0, 0},
    {"lattice_depth_negative", 128, 40, 2, 0, 0, 0, 0, 1, 5, 1, 0, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, -60, 0, 0},
    {"lattice_anaglyph_unpainted", 64, 48, 1, 0, 0, 0, 0, 0, 7, 1, 0, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"larger_window", 64, 48, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.95f, {4, 4, 30, 30}, 2, 2, 33, 31, 17},
    {"single_pixel", 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"single_row_corrections", 17, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.7f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"single_column", 1, 9, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0, 0, 0.5f, 0, 1.3f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    // Wide previews: long rows of blocks, blocks that straddle the preview's edges, rows
    // whose source columns step by two, and blocks with lattice columns.
    {"wide_all_six_grey", 701, 23, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0.3f, -0.9f, 0.25f, 0.9f, -0.2f, 0.93f, {50, 3, 600, 15}, 20, 17, 33, 0, 0},
    {"wide_all_six_colour_black", 700, 21, 1, 1, 1, 0, 0, 0, 0, 0, -11, -0.4f, 0.8f, -0.3f, -0.7f, 0.3f, 0.88f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"wide_interlaced_lattice", 703, 22, 2, 0, 0, 0, 1, 0, 5, 1, 4, 0.2f, 0.5f, 0.3f, -0.5f, 0.1f, 0.85f, {10, 2, 650, 18}, 9, 12, 40, 0, 0},
    {"wide_interlaced_black", 640, 20, 2, 1, 1, 0, 0, 1, 0, 0, 13, 0.1f, -0.3f, 0.6f, 0.4f, 0, 0.95f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"wide_half_width_factor", 642, 19, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0.2f, 0, 0.2f, 0, 0.5f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"wide_height_factor", 650, 24, 0, 1, 0, 1, 0, 0, 0, 0, -5, 0.2f, 0.4f, -0.2f, 0, 0.3f, 1.2f, {40, 4, 500, 12}, 6, 6, 33, 0, 0},
    // Curtains over many blocks of 32 pixels, with a remainder of whole and part blocks.
    {"wide_colour_wide_curtains", 700, 20, 1, 0, 0, 0, 0, 0, 0, 0, 7, 0.3f, -0.4f, 0.25f, 0.3f, -0.1f, 0.93f, {61, 3, 560, 14}, 75, 54, 33, 0, 0},
    // Curtains wider than the selection: past both its edges (colour), and over the whole
    // row up to its end (grey).
    {"wide_colour_curtains_past_selection", 700, 12, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0.2f, 0, 0, 0, 1, {500, 2, 100, 8}, 150, 170, 33, 0, 0},
    {"wide_grey_curtains_whole_row", 703, 12, 0, 1, 0, 0, 0, 0, 0, 0, -3, 0, 0, 0.1f, 0, 0, 1, {1, 2, 702, 8}, 703, 750, 33, 0, 0},
    // Grey rows whose preview edge falls inside a block of 64 columns for one eye.
    {"wide_grey_black_edges", 700, 20, 0, 0, 1, 0, 0, 0, 0, 0, 45, 0.1f, 0.3f, 0, 0.5f, 0.1f, 0.9f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"wide_grey_black_edges_other_eye", 700, 20, 0, 0, 1, 0, 0, 0, 0, 0, -45, 0.1f, -0.3f, 0, -0.5f, 0.1f, 0.9f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"wide_grey_edges", 702, 20, 0, 0, 0, 0, 0, 0, 0, 0, 51, 0, 0.2f, 0, 0.3f, 0, 0.95f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    // A steep trapezoid on a wide preview: the top rows take the trapezoid step as one
    // product, the bottom rows (where that product would leave 32 bits) in two steps.
    {"wide_steep_trapezoid", 2000, 8, 1, 0, 0, 0, 0, 0, 0, 0, 5, 0.1f, 0.2f, 0.1f, 12.0f, 0.3f, 0.9f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"wide_grey_narrow_width_factor", 650, 18, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0.1f, 0, 0.1f, 0, 0.45f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    // Shifts past a whole block of 64 columns: one eye out of the preview in all of them.
    {"wide_grey_far_shift", 700, 16, 0, 0, 0, 0, 0, 0, 0, 0, 150, 0, 0.1f, 0, 0.1f, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"wide_grey_far_shift_exchanged", 701, 17, 0, 1, 0, 0, 0, 0, 0, 0, -151, 0.1f, 0, 0, 0, 0.1f, 0.97f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"wide_grey_exchanged_edges", 703, 21, 0, 1, 0, 0, 0, 0, 0, 0, -37, 0, 0.6f, 0.2f, -0.8f, 0, 1.05f, {30, 2, 600, 15}, 11, 9, 33, 0, 0},
    // A grey preview that needs the single-precision twist term's margin of 2^-21: with
    // 2^-23 the portable level gets preview row 37, column 2 wrong.
    {"twist_margin_grey", 39, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.65f, 0.75f, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"wide_strong_twist", 1024, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    // Colour blocks that read the last column of every source row, the last row's
    // included (64 columns: no spare byte after the image; 65: its pitch leaves one),
    // with one eye out of the preview in the first columns.
    {"colour_last_column", 64, 48, 1, 0, 0, 0, 0, 0, 0, 0, -40, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"colour_last_column_black", 64, 48, 1, 1, 1, 0, 0, 0, 0, 0, 40, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"colour_last_column_padded", 65, 47, 1, 0, 1, 0, 0, 0, 0, 0, -40, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    // Previews so wide that three times a column no longer fits 16 bits.
    {"very_wide_colour_black", 22000, 4, 1, 1, 1, 0, 0, 0, 0, 0, 9, 0.1f, 0.2f, 0, 0.1f, 0, 0.95f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    // Too wide for the grey rows' 16-bit columns: the grey anaglyph without them.
    {"very_wide_grey", 32100, 3, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0.1f, 0.1f, 0, 0.1f, 0, 0.97f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"very_wide_interlaced_lattice", 22001, 4, 2, 0, 0, 0, 1, 0, 3, 0, -7, 0, -0.2f, 0.1f, 0, 0.1f, 0.97f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    // Wider than 32768 pixels: columns far left of the preview (-30000, say), as unsigned
    // 16-bit words, lie below the preview's width.
    {"beyond_16_bits_colour", 40000, 2, 1, 0, 0, 0, 0, 0, 0, 0, -100000, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"beyond_16_bits_interlaced", 40001, 2, 2, 1, 0, 0, 0, 0, 0, 0, 100000, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    // A twist so strong that on some rows it cancels the column step, with a width
    // factor below 1/128: whole rows read columns near the centre through twist terms
    // of many thousand 128ths, where any twist term off by one 128th moves the column.
    {"twist_cancels_columns", 208, 1000, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, -16, 0, 0, 0, 0.0078f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"twist_cancels_columns_colour", 208, 1000, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 17.5f, 0.2f, 0, 0, 0.0077f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    // A twist whose terms on a thousand rows land near half of a 128th in some hundreds of
    // columns, the width factor 1: the twist term alone leaves those columns in doubt.
    {"twist_terms_near_halves", 208, 1000, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, -2, 0, 0.2f, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    // Values far outside what the panel allows: positions that need more than 32 bits,
    // not-a-number and infinite corrections.
    {"huge_pitch", 64, 48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3e7f, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"huge_trapezoid", 64, 48, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5e6f, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"huge_parallelogram", 65, 47, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1e9f, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"tiny_width_factor", 64, 48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1e-7f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"wrapping_width_factor", 64, 48, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.0009f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"huge_height_factor", 64, 48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1e12f, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"huge_shift", 64, 48, 1, 0, 0, 0, 0, 0, 0, 0, 2000000000, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}, 0, 0, 33, 0, 0},
    {"nan_corrections", 64, 48, 1, 0, 0, 0, 0, 0, 0, 0, 0, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, {0, 0, 0, 0}, 0, 0, kNaN, 0, 0},
    {"inf_corrections", 65, 47, 2, 0, 0, 0, 0, 0, 3, 1, 0, kInf, -kInf, kInf, -kInf, kInf, kInf, {0, 0, 0, 0}, 0, 0, kInf, 0, 0},
    {"mixed_extremes", 64, 48, 2, 1, 0, 0, 0, 0, 5, 1, -7, 1e5f, -1e5f, 1e5f, 30, -40, 0.01f, {3, 3, 20, 20}, 30, 30, 1e9f, 0, 0},
};
// clang-format on

void apply(const Case &c) {
    neutral_display();
    Toggle_A = c.A;
    Toggle_X = c.X;
    Toggle_B = static_cast<unsigned char>(c.B);
    Toggle_C = c.C;
    Toggle_I = c.I;
    Status_W = c.W;
    Toggle_G = c.G;
    Toggle_T = c.T;
    Shift = c.shift;
    phantogram = c.ph;
    edgewarp = c.ew;
    verticalax = c.va;
    commontrapez = c.ct;
    symtrapez = c.st;
    ccorr = c.cc;
    for (int i = 0; i < 4; i++) Selection[i] = c.sel[i];
    Curt_L = c.cl;
    Curt_R = c.cr;
    disp_meas = c.disp;
    WO = WP + c.wo_extra;
    HO = HP + c.ho_extra;
}

// The case's name in test output instead of its bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Every case at every vector level, and at level 2 also as on a processor without VBMI
// and VNNI; a level that cannot run here is reported as skipped.
class CompositingMatchesReference : public ::testing::TestWithParam<std::tuple<Case, VectorLevelRun>> {};

TEST_P(CompositingMatchesReference, EveryByteOfTheWorkBitmap) {
    const Case &c = std::get<0>(GetParam());
    const VectorLevelScope level(std::get<1>(GetParam()));
    if (level.skipped()) GTEST_SKIP() << level.skip_reason();
    PreviewPair pair;
    pair.make(c.wp, c.hp, 7);
    apply(c);
    std::vector<unsigned char> expected(pair.out.size(), 0xA5);
    ref::composite(expected.data());
    // On one thread and on several.
    for (int threads : {1, 3, 8}) {
        apply(c);
        std::fill(pair.out.begin(), pair.out.end(), 0xA5);
        row_team_set_limit(threads);
        composite_preview(frame_setup());
        size_t first = pair.out.size();
        for (size_t i = 0; i < pair.out.size(); i++)
            if (pair.out[i] != expected[i]) {
                first = i;
                break;
            }
        ASSERT_EQ(first, pair.out.size())
            << c.name << " with " << threads << " threads: first differing byte at memory row "
            << first / PI_scr << ", byte " << first % PI_scr << ": got " << int(pair.out[first])
            << ", expected " << int(expected[first]);
    }
    row_team_set_limit(0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompositingMatchesReference,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::ValuesIn(kEveryVectorLevelAndFallback)),
                         [](const ::testing::TestParamInfo<std::tuple<Case, VectorLevelRun>> &i) {
                             return std::string(std::get<0>(i.param).name) + "_" + std::get<1>(i.param).name;
                         });

// A sequence of frames with random settings, including the fast and the general
// mapping path, against the reference, at each level.
class CompositingMatchesReferenceRandom : public ::testing::TestWithParam<VectorLevelRun> {};

TEST_P(CompositingMatchesReferenceRandom, RandomSettings) {
    const VectorLevelScope level(GetParam());
    if (level.skipped()) GTEST_SKIP() << level.skip_reason();
    uint32_t s = 99;
    auto next = [&] {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    };
    auto uni = [&](float a, float b) { return a + (b - a) * (next() % 10000) / 9999.0f; };
    for (int round = 0; round < 120; round++) {
        const int wp = 8 + next() % 90, hp = 4 + next() % 70;
        PreviewPair pair;
        pair.make(wp, hp, round + 1);
        Case c{"random",
               wp,
               hp,
               int(next() % 3),
               int(next() % 2),
               int(next() % 2),
               int(next() % 4 == 0),
               int(next() % 2),
               int(next() % 2),
               int(next() % 9),
               int(next() % 2),
               int(next() % 41) - 20,
               0,
               0,
               0,
               0,
               0,
               1,
               {0, 0, 0, 0},
               0,
               0,
               33,
               int(next() % 3),
               int(next() % 3)};
        const float scale = round % 10 == 9 ? 1000.0f : 1.0f;
        if (next() % 2) c.ph = uni(-1, 1) * scale;
        if (next() % 2) c.ew = uni(-1, 1) * scale;
        if (next() % 2) c.va = uni(-1, 1) * scale;
        if (next() % 2) c.ct = uni(-2, 2) * scale;
        if (next() % 2) c.st = uni(-1, 1) * scale;
        if (next() % 2) c.cc = uni(0.5f, 1.5f);
        if (next() % 2) {
            c.sel[0] = next() % wp;
            c.sel[1] = next() % hp;
            c.sel[2] = 1 + next() % (wp - c.sel[0]);
            c.sel[3] = 1 + next() % (hp - c.sel[1]);
            c.cl = next() % (c.sel[2] / 2 + 1);
            c.cr = next() % (c.sel[2] / 2 + 1);
        }
        c.disp = uni(-100, 100);
        apply(c);
        std::vector<unsigned char> expected(pair.out.size(), 0xA5);
        ref::composite(expected.data());
        std::fill(pair.out.begin(), pair.out.end(), 0xA5);
        composite_preview(frame_setup());
        ASSERT_EQ(pair.out, expected) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, CompositingMatchesReferenceRandom,
                         ::testing::ValuesIn(kEveryVectorLevelAndFallback), vector_level_test_name);

}  // namespace

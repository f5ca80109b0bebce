// The calibration board and the crosstalk tables.
#pragma once

// Rebuilds h_r_inv and h_c_inv from the four calibration values, with the kernels of
// the program's vector level (every level gives the same tables).
void make_hinv(void);
// Draws the four-quadrant calibration board over the whole window.
void gl_calibration(void);
// Looks up the colour to display for a wanted red fraction a and cyan fraction b.
void colorfunc(float a, float b, unsigned char *out1, unsigned char *out2, unsigned char *out3);

// One table position: the pair (t', v') that the iteration ends with for the wanted
// red i and cyan j, and the number of evaluations it took.
struct HinvPair {
    float t, v;
    int evaluations;
};
HinvPair hinv_solve(int i, int j, float br, float wr, float bc, float wc);
// 255 * a fraction, truncated and brought into 0..255 (not a number gives 0).
unsigned char hinv_byte(float f);

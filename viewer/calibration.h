// The calibration board and the crosstalk tables.
#pragma once

void make_hinv(void);
void gl_calibration(void);

#include "viewer/calibration.h"

#include "viewer/globals.h"

void make_hinv(void) {}
void gl_calibration(void) {}

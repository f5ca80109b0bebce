#include "viewer/compositing.h"

#include "viewer/globals.h"

void gl_ShiftAnaglyph(void) {}

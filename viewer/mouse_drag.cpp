#include "viewer/mouse_drag.h"

#include "viewer/globals.h"

void mouse_drag_motion(void) {}

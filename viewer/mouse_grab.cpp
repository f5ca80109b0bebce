#include "viewer/mouse_grab.h"

#include "viewer/globals.h"

void grab_tolerance_init(void) {}
void mouse_button_event(void) {}
void mouse_hover(void) {}

#include "viewer/panel.h"

#include "viewer/globals.h"

void panel_build(void) {}
void panel_switch_layout(void) {}
void panel_upkeep(void) {}

void finish(void *) { R_Value = 0; running = 0; }
void finish_r(void *) { R_Value = 97; running = 0; }
void skip(void *) { R_Value = 98; running = 0; }
void skip_move(void *) { R_Value = 99; running = 0; }
void skip_x(void *) { R_Value = 100; running = 0; }

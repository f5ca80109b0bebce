#include "viewer/panel_figures.h"

#include "viewer/globals.h"

void figures_startup_size(void) {}
void figures_percent(void) {}
void figures_output(void) {}

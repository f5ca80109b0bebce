// The state in which the start-up reads the settings file: every viewer global at its
// start value, with a preview of the given size in a window of that size.
#pragma once

#include "viewer/globals.h"

inline void settings_start_values(int preview_width, int preview_height) {
    reset_viewer_globals();
    WP = WO = preview_width;
    HP = HO = preview_height;
}

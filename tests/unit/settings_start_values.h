// The values every variable carried by the settings file has before any file is read,
// for a preview of the given size.
#pragma once

#include "viewer/globals.h"

inline void settings_start_values(int preview_width, int preview_height) {
    WP = preview_width;
    HP = preview_height;
    Toggle_A = Toggle_C = Toggle_D = Toggle_G = Toggle_I = Toggle_K = Toggle_M = Toggle_Z = 0;
    Toggle_B = 0;
    Toggle_H = 1;
    Iconified = 0;
    white_red = white_cya = black_cya = black_red = 0.0f;
    WO = WP;
    HO = HP;
    DW = DH = 0;
    rect = {0, 0, 0, 0};
    TwPos[0] = TwPos[1] = 20;
    TwSize[0] = 300;
    TwSize[1] = 595;
    Twvalwidth = 120;
    UseConfig = 0;
}

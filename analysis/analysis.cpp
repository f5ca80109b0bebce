#include "analysis/analysis.h"

#include <cstring>

#include "viewer/globals.h"

int Dev_All_Pro = -999;
char dev_all_str[8] = "";

int analysis_start_step(void) {
    if (FrameRight_x - FrameLeft_x <= 198 || FrameBottom_y - FrameTop_y <= 198 || ArgCount == 0) {
        WidthHasMoved = 0;
        Dev_All_Pro = -998;
        std::strcpy(dev_all_str, "--");
        return 0;
    }
    return 1;
}

void analysis_collect_step(void) {}
void deviation_text_step(void) {}

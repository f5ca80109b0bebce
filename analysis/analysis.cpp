#include "analysis/analysis.h"

#include <cstring>

#include "viewer/globals.h"

int Dev_All_Pro = -999;
char dev_all_str[8] = "";
float wmin_error = 0;
float wmax_error = 0;

std::atomic<unsigned char> Thread_RunningAll{0};
std::atomic<unsigned char> Thread_Running[11];
int ny_min[11];
int ny_max[11];
int Cores = 0;

uint16_t FrameLeft_x_loc = 0, FrameRight_x_loc = 0, FrameTop_y_loc = 0, FrameBottom_y_loc = 0;
int Curt_L_loc = 0, Curt_R_loc = 0;
int W_tmp = 0, H_tmp = 0;
int W_CO = 0, H_CO = 0;
float scale_tmp = 0;
FIBITMAP *fimage_sol = nullptr;
FIBITMAP *fimage_sor = nullptr;

int CQ_OK[16][16];
float ErrorPixel_x[16][16];
float CQ_Mono[16][16];
float CQ_Xcur[16][16];
int CQ_PDF[16][16];
int CQ_VAL[16][16];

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

// The stereo deviation analysis: shared tables and flags, and the steps the viewer's
// main loop calls.
#pragma once

#include <FreeImage.h>

#include <atomic>
#include <cstdint>

// ---- Summary shown by the viewer ----
extern int Dev_All_Pro;       // deviation in per mille; -999 running, -998 too small, -2000 none valid
extern char dev_all_str[8];   // the deviation as text for the panel
extern float wmin_error;      // smallest and largest disparity of the valid cells
extern float wmax_error;

// ---- Hand-over between the main thread and the workers ----
extern std::atomic<unsigned char> Thread_RunningAll;
extern std::atomic<unsigned char> Thread_Running[11];
extern int ny_min[11];
extern int ny_max[11];
extern int Cores;

// ---- Snapshot of the geometry at the start of a run ----
extern uint16_t FrameLeft_x_loc, FrameRight_x_loc, FrameTop_y_loc, FrameBottom_y_loc;
extern int Curt_L_loc, Curt_R_loc;
extern int W_tmp, H_tmp;      // analysed area in preview pixels
extern int W_CO, H_CO;        // analysis image size
extern float scale_tmp;       // analysis pixels per preview pixel
extern FIBITMAP *fimage_sol;
extern FIBITMAP *fimage_sor;

// ---- Result tables [grid row][grid column] ----
extern int CQ_OK[16][16];
extern float ErrorPixel_x[16][16];
extern float CQ_Mono[16][16];
extern float CQ_Xcur[16][16];
extern int CQ_PDF[16][16];
extern int CQ_VAL[16][16];

// Start step: returns 1 when the collection step runs in this iteration.
int analysis_start_step(void);
// Collection step: collects a finished run.
void analysis_collect_step(void);
// Sets dev_all_str from Dev_All_Pro.
void deviation_text_step(void);

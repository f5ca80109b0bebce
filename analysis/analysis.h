// The stereo deviation analysis: shared tables and flags, the steps the viewer's main
// loop calls, and the routines of the analysis itself.
#pragma once

#include <FreeImage.h>
#include <SDL2/SDL_thread.h>

#include <atomic>
#include <cstdint>

// ---- What the analysis reads from the viewer ----
// The viewer's state that the analysis works from, as one record. The start step takes it
// in every iteration; a run that starts keeps a copy (`analysis_input`, the snapshot), from
// which the analysis images are built. The analysis reads nothing else of the viewer.
struct AnalysisInput {
    uint16_t FrameLeft_x, FrameRight_x, FrameTop_y, FrameBottom_y;  // the selection's edges
    int Curt_L, Curt_R;                                             // curtain widths
    int ArgCount;                   // arguments after the program name: 0 for the calibration tool
    FIBITMAP *finput_l, *finput_r;  // the preview pair, WP x HP
    int WP, HP;
    float commontrapez, symtrapez, phantogram, edgewarp, verticalax;  // the corrections
    float ccorr;                                                      // the width factor
};

// ---- Geometry-changed flag ----
// The geometry changed since the last start: the viewer sets it (selection, curtains,
// shift, a correction), the start step clears it, the workers read it as a stop request.
extern std::atomic<unsigned char> WidthHasMoved;

// ---- Summary shown by the viewer ----
// Dev_All_Pro: the deviation in per mille of W_CO, or one of the two marks below (a
// collected run without a valid cell gives -2000).
constexpr int kDeviationRunning = -999;   // a run is in progress, or none has ended yet
constexpr int kDeviationTooSmall = -998;  // the selection is too small to analyse
extern int Dev_All_Pro;
extern char dev_all_str[8];  // the deviation as text for the panel
extern float wmin_error;     // smallest and largest disparity of the valid cells
extern float wmax_error;

// ---- Hand-over between the main thread and the workers ----
// A worker clears its busy flag with release order after its last table write; the main
// thread reads the flags with acquire order.
extern std::atomic<unsigned char> Thread_RunningAll;
extern std::atomic<unsigned char> Thread_Running[11];
extern int ny_min[11];
extern int ny_max[11];
extern int Cores;

// ---- Snapshot of the geometry at the start of a run ----
extern AnalysisInput analysis_input;  // the record as the last start took it
extern uint16_t FrameLeft_x_loc, FrameRight_x_loc, FrameTop_y_loc, FrameBottom_y_loc;
extern int Curt_L_loc, Curt_R_loc;
extern int W_tmp, H_tmp;  // analysed area in preview pixels
extern int W_CO, H_CO;    // analysis image size
extern float scale_tmp;   // analysis pixels per preview pixel
extern FIBITMAP *fimage_sol;
extern FIBITMAP *fimage_sor;

// ---- Result tables [grid row][grid column] ----
extern int CQ_OK[16][16];
extern float ErrorPixel_x[16][16];
extern float CQ_Mono[16][16];
extern float CQ_Xcur[16][16];
extern int CQ_PDF[16][16];
extern int CQ_VAL[16][16];

// ---- Start values ----
// Brings every global above back to the value the program starts with (the seams below
// excepted). Frees nothing: the caller stops the workers and releases the analysis images
// first.
void reset_analysis_globals(void);

// ---- Steps of the main loop ----
// Start step, on the viewer's state as it stands in this iteration: returns 1 when the
// collection step runs in this iteration.
int analysis_start_step(const AnalysisInput &viewer);
// Collection step: collects a finished run.
void analysis_collect_step(void);
// How many workers are computing now (0 to 3): the processors they take are not free
// for the main thread's parallel loops. Any thread may ask.
int analysis_workers_running(void);
// Sets dev_all_str from Dev_All_Pro.
void deviation_text_step(void);
// Called once after the main loop, before the libraries shut down: asks running workers
// to stop, waits for them (at most about two seconds), joins the ones that ended and
// releases the analysis images when no worker still reads them.
void analysis_shutdown(void);

// ---- Seams for the processor count and the thread creation ----
// The processor count the start step asks for at every start (omp_get_num_procs).
extern int (*analysis_processor_count)(void);
// Creates one worker thread (SDL thread creation, no name) that runs fn(data); null when
// it cannot. A worker that cannot be created has its band done on the main thread. The
// function given lowers the worker's priority below the starting thread's, then does
// the band (deviation_n).
extern SDL_Thread *(*analysis_create_thread)(SDL_ThreadFunction fn, void *data);

// ---- Analysis images ----
// Build fimage_sol from finput_l (left) and fimage_sor from finput_r (right) from the
// snapshot (analysis_input and the edges above), with its corrections. 0 when the image
// was made.
int rescale_l(void *unused);
int rescale_r(void *unused);

// ---- Block matching ----
constexpr int kShifts = 205;            // shifts -102 .. +102
constexpr float kNoMatch = 1000000.0f;  // error of a shift with too few pixel pairs
// Fills error[0][k] (shift k - 102) for the 51 x 51 window at (x0, y0) of `window`
// against a strip of `strip` (offset dx, dy). Returns 0.
int correlation(FIBITMAP *window, FIBITMAP *strip, int height, int width, int x0, int y0, int dx, int dy,
                float **error);
// Ranks the 205 errors: sharpness, near-best count and span, best shift. Returns 0.
int sorterrors(float **error, float *sharpness, int *count, int *span, float *best_x, float *best_y);
// The ranking alone: the errors in candidate order (shift 0, +1, -1, +2, ...) sorted
// ascending, equal errors keeping that order; x_sorted receives the shift indices.
void rank_errors(const float *error, float *e_sorted, int *x_sorted);

// ---- Worker ----
// Analyses grid rows ny_min[k] .. ny_max[k]; k is carried by value in the argument.
int deviation_n(void *k);
// Top-left pixel of the window of grid cell (m, n) in a width x height analysis image.
void analysis_cell_origin(int width, int height, int m, int n, int *x0, int *y0);

// ---- Debug routines (nothing in the viewer calls them) ----
int monochrom(FIBITMAP *first, FIBITMAP *second, int height, int width, int x0, int y0, int dx, int dy,
              float *variance, int mode);
int write_errors_1dim(float **error, int row, int col);
int write_isegment(FIBITMAP *first, FIBITMAP *second, int height, int width, int x0, int y0, int dx, int dy,
                   int row, int col);

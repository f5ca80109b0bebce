// Shared state of the stereo viewer. Every variable is defined once in globals.cpp.
#pragma once

#include <SDL2/SDL.h>
#include <FreeImage.h>

#include <cstdint>

#include "analysis/analysis.h"
#include "platform/platform.h"
#include "tweak/tweak.h"

// ---- Loop and exit control ----
extern int running;                    // the loop goes on while it is exactly 1
extern int R_Value;                    // exit status returned by main
extern int StartasViewer;              // 0: started without arguments (calibration tool)
extern int ArgCount;                   // number of arguments after the program name
extern SDL_Event event;                // the event record every poll writes into
extern const Uint8 *KeyState;          // keyboard state taken once before the loop
extern int LastScrollPro;              // last-seen shift (Scroll_Pro at the previous polled event)
extern unsigned char SettingsReached;  // the start-up got as far as reading the settings file

// ---- Geometry-changed flag ----
// WidthHasMoved is the analysis's (analysis/analysis.h): the viewer sets it at every change
// of the selection, the curtains, the shift or a correction.

// ---- Command-line values ----
extern char LeftName[512];
extern char RightName[512];
extern char imagepath[512];
extern char exepath[512];
extern int CroppOutput;
extern int ReqWidth;
extern int ReqHeight;
extern float FullSize;
extern float PreviewScale;
extern int FullWidth;
extern int FullHeight;
extern int Language;
extern float scroll_init;

// ---- Ratio lock ----
extern int RatioLocked;
extern int RatioLocked_ini;
extern float LockedRatio;
extern int UserRatio;

// ---- Preview pair ----
extern FIBITMAP *finput_l;
extern FIBITMAP *finput_r;
extern unsigned char *bits_l;
extern unsigned char *bits_r;
extern int WP;
extern int HP;
extern int MyPitch;

// ---- Work bitmap (composited preview, rows bottom-up, RGB) ----
extern FIBITMAP *fimage_scr;
extern unsigned char *bits_scr;
extern int PI_scr;

// ---- Window geometry ----
extern int WO;
extern int HO;
extern int DW;
extern int DH;
extern int Status_W;
extern WinRect rect;
extern unsigned char UseConfig;
extern SDL_Window *window;
extern SDL_GLContext glcontext;
extern SDL_Window *hwnd;  // the native window found by title

// ---- Selection, curtains, shift ----
extern int Selection[4];  // x, y, width, height in preview pixels
extern int Selection_ini[4];
extern uint16_t FrameLeft_x;
extern uint16_t FrameRight_x;
extern uint16_t FrameTop_y;
extern uint16_t FrameBottom_y;
extern int Curt_L;
extern int Curt_R;
extern int Scroll_Pro;  // shift in per mille of WP
extern float scrollx;   // shift in preview pixels
extern int Shift;       // rounded shift
extern int D_Linie;     // x of the first disparity reference line
extern int D_eps;       // grab offset of the reference lines
extern unsigned char MouseButtonDown;

// ---- Corrections ----
extern float commontrapez, symtrapez, phantogram, edgewarp, verticalax, scalingx;
extern float commontrapez_ini, symtrapez_ini, phantogram_ini, edgewarp_ini, verticalax_ini, scalingx_ini;
extern float commontrapez_old, symtrapez_old, phantogram_old, edgewarp_old, verticalax_old, scalingx_old;
extern float ccorr;

// ---- Display switches ----
extern int Toggle_A;            // 0 grey anaglyph, 1 colour anaglyph, 2 interlaced
extern unsigned char Toggle_B;  // black outside the selection
extern int Toggle_C;            // calibrated colours
extern int Toggle_D;            // disparity matrix
extern int Toggle_G;            // lattice density
extern int Toggle_H;            // help bar iconified
extern int Toggle_I;            // interlace line order
extern int Toggle_K;            // calibration board
extern int Toggle_M;            // automatic cutting
extern int Toggle_Max;          // one-shot maximise request
extern int Toggle_T;            // lattice at background depth
extern int Toggle_X;            // left and right exchanged
extern int Toggle_Z;            // disparity reference lines
extern float disp_meas;         // distance of the reference lines in per mille

// ---- Calibration ----
extern float white_red, white_cya, black_cya, black_red;
extern int ColLimits[5];
extern unsigned char **h_r_inv;  // [red][cyan]
extern unsigned char **h_c_inv;  // [cyan][red]

// ---- Panel ----
extern TwBar *bar;
extern TwBar *helpbar;
extern int Iconified;
extern int TwPos[2];
extern int TwSize[2];
extern int Twvalwidth;
extern float leftedge, bottomedge, selwidth, selheight, ratio;
extern int SelWidth;
extern int SelHeight;

// ---- Keys ----
extern Uint32 UpDownTick;

// ---- What the analysis reads ----
// The viewer's state that the analysis works from (analysis/analysis.h), as it stands now.
AnalysisInput analysis_input_now(void);

// ---- Start values ----
// Brings every global above back to the value the program starts with, and with them the
// half shifts (selection.h), the mouse grab state (mouse_grab.h) and the command-line
// fractions (command_line.h), which globals.cpp defines too. Frees nothing: whoever holds
// a bitmap, table, window or bar releases it first.
void reset_viewer_globals(void);

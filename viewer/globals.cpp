#include "viewer/globals.h"

// ---- Loop and exit control ----
int running = 0;
int R_Value = 0;
int StartasViewer = 1;
int ArgCount = 0;
SDL_Event event;
const Uint8 *KeyState = nullptr;
int LastScrollPro = 0;
unsigned char SettingsReached = 0;

std::atomic<unsigned char> WidthHasMoved{1};

// ---- Command-line values ----
char LeftName[512];
char RightName[512];
char imagepath[512];
char exepath[512];
int CroppOutput = 2;
int ReqWidth = 0;
int ReqHeight = 0;
float FullSize = 1.0f;
float PreviewScale = 1.0f;
int FullWidth = 0;
int FullHeight = 0;
int Language = 0;
float scroll_init = 0.0f;

// ---- Ratio lock ----
int RatioLocked = 0;
int RatioLocked_ini = 0;
float LockedRatio = 1.0f;
int UserRatio = 0;

// ---- Preview pair ----
FIBITMAP *finput_l = nullptr;
FIBITMAP *finput_r = nullptr;
unsigned char *bits_l = nullptr;
unsigned char *bits_r = nullptr;
int WP = 0;
int HP = 0;
int MyPitch = 0;

// ---- Work bitmap ----
FIBITMAP *fimage_scr = nullptr;
unsigned char *bits_scr = nullptr;
int PI_scr = 0;

// ---- Window geometry ----
int WO = 0;
int HO = 0;
int DW = 0;
int DH = 0;
int Status_W = 0;
WinRect rect = {0, 0, 0, 0};
unsigned char UseConfig = 0;
SDL_Window *window = nullptr;
SDL_GLContext glcontext = nullptr;
SDL_Window *hwnd = nullptr;

// ---- Selection, curtains, shift ----
int Selection[4] = {0, 0, 0, 0};
int Selection_ini[4] = {0, 0, 0, 0};
uint16_t FrameLeft_x = 0;
uint16_t FrameRight_x = 0;
uint16_t FrameTop_y = 0;
uint16_t FrameBottom_y = 0;
int Curt_L = 0;
int Curt_R = 0;
int Scroll_Pro = 0;
float scrollx = 0.0f;
int Shift = 0;
int D_Linie = 0;
int D_eps = 0;
unsigned char MouseButtonDown = 0;

// ---- Corrections ----
float commontrapez = 0, symtrapez = 0, phantogram = 0, edgewarp = 0, verticalax = 0,
      scalingx = 1.0f;
float commontrapez_ini = 0, symtrapez_ini = 0, phantogram_ini = 0, edgewarp_ini = 0,
      verticalax_ini = 0, scalingx_ini = 0;
float commontrapez_old = 0, symtrapez_old = 0, phantogram_old = 0, edgewarp_old = 0,
      verticalax_old = 0, scalingx_old = 0;
float ccorr = 1.0f;

// ---- Display switches ----
int Toggle_A = 0;
unsigned char Toggle_B = 0;
int Toggle_C = 0;
int Toggle_D = 0;
int Toggle_G = 0;
int Toggle_H = 1;
int Toggle_I = 0;
int Toggle_K = 0;
int Toggle_M = 0;
int Toggle_Max = 0;
int Toggle_T = 0;
int Toggle_X = 0;
int Toggle_Z = 0;
float disp_meas = 33.0f;

// ---- Calibration ----
float white_red = 0.0f, white_cya = 0.0f, black_cya = 0.0f, black_red = 0.0f;
int ColLimits[5] = {0, 0, 0, 0, 0};
unsigned char **h_r_inv = nullptr;
unsigned char **h_c_inv = nullptr;

// ---- Panel ----
TwBar *bar = nullptr;
TwBar *helpbar = nullptr;
int Iconified = 0;
int TwPos[2] = {20, 20};
int TwSize[2] = {300, 595};
int Twvalwidth = 120;
float leftedge = 0, bottomedge = 0, selwidth = 0, selheight = 0, ratio = 1.0f;
int SelWidth = 0;
int SelHeight = 0;

// ---- Keys ----
Uint32 UpDownTick = 0;

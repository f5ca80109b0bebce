// The viewer's shared state: every global with the value the program starts with, written
// once in the list below (its kinds of entries: analysis/global_list.h). The list is
// expanded twice: into the definitions, and into reset_viewer_globals(), which brings every
// global back to that value.
//
// Besides the globals of globals.h the list holds the state that selection.h, mouse_grab.h
// and command_line.h declare, so that one reset covers all the viewer's state.
#include "viewer/globals.h"

#include "analysis/global_list.h"
#include "num_bib/exit_status.h"
#include "viewer/command_line.h"
#include "viewer/mouse_grab.h"
#include "viewer/selection.h"

// clang-format off
#define VIEWER_GLOBALS(VAR, ARR, ZEROS)                                                         \
    /* ---- Loop and exit control ---- */                                                       \
    VAR(int, running, 0)                                                                        \
    VAR(int, R_Value, kExitUseSettings)                                                         \
    VAR(int, StartasViewer, 1)                                                                  \
    VAR(int, ArgCount, 0)                                                                       \
    ZEROS(SDL_Event, event, )                                                                   \
    VAR(const Uint8 *, KeyState, nullptr)                                                       \
    VAR(int, LastScrollPro, 0)                                                                  \
    VAR(unsigned char, SettingsReached, 0)                                                      \
    /* ---- Command-line values ---- */                                                         \
    ZEROS(char, LeftName, [512])                                                                \
    ZEROS(char, RightName, [512])                                                               \
    ZEROS(char, imagepath, [512])                                                               \
    ZEROS(char, exepath, [512])                                                                 \
    VAR(int, CroppOutput, 2)                                                                    \
    VAR(int, ReqWidth, 0)                                                                       \
    VAR(int, ReqHeight, 0)                                                                      \
    VAR(float, FullSize, 1.0f)                                                                  \
    VAR(float, PreviewScale, 1.0f)                                                              \
    VAR(int, FullWidth, 0)                                                                      \
    VAR(int, FullHeight, 0)                                                                     \
    VAR(int, Language, 0)                                                                       \
    VAR(float, scroll_init, 0.0f)                                                               \
    ZEROS(double, ArgFraction, [16])                                                            \
    /* ---- Ratio lock ---- */                                                                  \
    VAR(int, RatioLocked, 0)                                                                    \
    VAR(int, RatioLocked_ini, 0)                                                                \
    VAR(float, LockedRatio, 1.0f)                                                               \
    VAR(int, UserRatio, 0)                                                                      \
    /* ---- Preview pair ---- */                                                                \
    VAR(FIBITMAP *, finput_l, nullptr)                                                          \
    VAR(FIBITMAP *, finput_r, nullptr)                                                          \
    VAR(unsigned char *, bits_l, nullptr)                                                       \
    VAR(unsigned char *, bits_r, nullptr)                                                       \
    VAR(int, WP, 0)                                                                             \
    VAR(int, HP, 0)                                                                             \
    VAR(int, MyPitch, 0)                                                                        \
    /* ---- Work bitmap ---- */                                                                 \
    VAR(FIBITMAP *, fimage_scr, nullptr)                                                        \
    VAR(unsigned char *, bits_scr, nullptr)                                                     \
    VAR(int, PI_scr, 0)                                                                         \
    /* ---- Window geometry ---- */                                                             \
    VAR(int, WO, 0)                                                                             \
    VAR(int, HO, 0)                                                                             \
    VAR(int, DW, 0)                                                                             \
    VAR(int, DH, 0)                                                                             \
    VAR(int, Status_W, 0)                                                                       \
    ZEROS(WinRect, rect, )                                                                      \
    VAR(unsigned char, UseConfig, 0)                                                            \
    VAR(SDL_Window *, window, nullptr)                                                          \
    VAR(SDL_GLContext, glcontext, nullptr)                                                      \
    VAR(SDL_Window *, hwnd, nullptr)                                                            \
    /* ---- Selection, curtains, shift ---- */                                                  \
    ZEROS(int, Selection, [4])                                                                  \
    ZEROS(int, Selection_ini, [4])                                                              \
    VAR(uint16_t, FrameLeft_x, 0)                                                               \
    VAR(uint16_t, FrameRight_x, 0)                                                              \
    VAR(uint16_t, FrameTop_y, 0)                                                                \
    VAR(uint16_t, FrameBottom_y, 0)                                                             \
    VAR(int, Curt_L, 0)                                                                         \
    VAR(int, Curt_R, 0)                                                                         \
    VAR(int, Scroll_Pro, 0)                                                                     \
    VAR(float, scrollx, 0.0f)                                                                   \
    VAR(int, Shift, 0)                                                                          \
    VAR(int, HalfShiftL, 0)                                                                     \
    VAR(int, HalfShiftR, 0)                                                                     \
    VAR(int, D_Linie, 0)                                                                        \
    VAR(int, D_eps, 0)                                                                          \
    VAR(unsigned char, MouseButtonDown, 0)                                                      \
    /* ---- Mouse grab ---- */                                                                  \
    VAR(int, DragMode, kDragNewSelection)                                                       \
    VAR(int, DragMoved, 0)                                                                      \
    VAR(uint16_t, GrabColumn, 0)                                                                \
    VAR(int, GrabTolerance, 3)                                                                  \
    /* ---- Corrections ---- */                                                                 \
    VAR(float, commontrapez, 0.0f)                                                              \
    VAR(float, symtrapez, 0.0f)                                                                 \
    VAR(float, phantogram, 0.0f)                                                                \
    VAR(float, edgewarp, 0.0f)                                                                  \
    VAR(float, verticalax, 0.0f)                                                                \
    VAR(float, scalingx, 1.0f)                                                                  \
    VAR(float, commontrapez_ini, 0.0f)                                                          \
    VAR(float, symtrapez_ini, 0.0f)                                                             \
    VAR(float, phantogram_ini, 0.0f)                                                            \
    VAR(float, edgewarp_ini, 0.0f)                                                              \
    VAR(float, verticalax_ini, 0.0f)                                                            \
    VAR(float, scalingx_ini, 0.0f)                                                              \
    VAR(float, commontrapez_old, 0.0f)                                                          \
    VAR(float, symtrapez_old, 0.0f)                                                             \
    VAR(float, phantogram_old, 0.0f)                                                            \
    VAR(float, edgewarp_old, 0.0f)                                                              \
    VAR(float, verticalax_old, 0.0f)                                                            \
    VAR(float, scalingx_old, 0.0f)                                                              \
    VAR(float, ccorr, 1.0f)                                                                     \
    /* ---- Display switches ---- */                                                            \
    VAR(int, Toggle_A, 0)                                                                       \
    VAR(unsigned char, Toggle_B, 0)                                                             \
    VAR(int, Toggle_C, 0)                                                                       \
    VAR(int, Toggle_D, 0)                                                                       \
    VAR(int, Toggle_G, 0)                                                                       \
    VAR(int, Toggle_H, 1)                                                                       \
    VAR(int, Toggle_I, 0)                                                                       \
    VAR(int, Toggle_K, 0)                                                                       \
    VAR(int, Toggle_M, 0)                                                                       \
    VAR(int, Toggle_Max, 0)                                                                     \
    VAR(int, Toggle_T, 0)                                                                       \
    VAR(int, Toggle_X, 0)                                                                       \
    VAR(int, Toggle_Z, 0)                                                                       \
    VAR(float, disp_meas, 33.0f)                                                                \
    /* ---- Calibration ---- */                                                                 \
    VAR(float, white_red, 0.0f)                                                                 \
    VAR(float, white_cya, 0.0f)                                                                 \
    VAR(float, black_cya, 0.0f)                                                                 \
    VAR(float, black_red, 0.0f)                                                                 \
    ZEROS(int, ColLimits, [5])                                                                  \
    VAR(unsigned char **, h_r_inv, nullptr)                                                     \
    VAR(unsigned char **, h_c_inv, nullptr)                                                     \
    /* ---- Panel ---- */                                                                       \
    VAR(TwBar *, bar, nullptr)                                                                  \
    VAR(TwBar *, helpbar, nullptr)                                                              \
    VAR(int, Iconified, 0)                                                                      \
    ARR(int, TwPos, 2, 20, 20)                                                                  \
    ARR(int, TwSize, 2, 300, 595)                                                               \
    VAR(int, Twvalwidth, 120)                                                                   \
    VAR(float, leftedge, 0.0f)                                                                  \
    VAR(float, bottomedge, 0.0f)                                                                \
    VAR(float, selwidth, 0.0f)                                                                  \
    VAR(float, selheight, 0.0f)                                                                 \
    VAR(float, ratio, 1.0f)                                                                     \
    VAR(int, SelWidth, 0)                                                                       \
    VAR(int, SelHeight, 0)                                                                      \
    /* ---- Keys ---- */                                                                        \
    VAR(Uint32, UpDownTick, 0)
// clang-format on

DEFINE_GLOBALS(VIEWER_GLOBALS)

void reset_viewer_globals(void) { RESET_GLOBALS(VIEWER_GLOBALS) }

// Gathers the viewer's current state into one AnalysisInput by reading each global at the moment
// of the call and returning the struct by value. The caller's copy does not follow later changes.
// A snapshot taken before the selection, the curtains, the shift or a correction changes (each
// such change sets WidthHasMoved) still holds the old values, so a fresh call is needed after
// every such change.
AnalysisInput analysis_input_now(void) {
    AnalysisInput in;
    // The four frame edges are uint16_t globals copied unchanged, with no rounding or range check,
    // so the analysis gets exactly what the selection and mouse code last stored.
    in.FrameLeft_x = FrameLeft_x;
    in.FrameRight_x = FrameRight_x;
    in.FrameTop_y = FrameTop_y;
    in.FrameBottom_y = FrameBottom_y;
    // The curtain widths travel beside the frame edges. The analysis thus sees both the frame and
    // the curtains from the same moment.
    in.Curt_L = Curt_L;
    in.Curt_R = Curt_R;
    // ArgCount is the number of arguments after the program name. It is passed through unchanged.
    in.ArgCount = ArgCount;
    // Only the bitmap handles are copied, not the pixels. The snapshot and the viewer share the
    // same two preview bitmaps, so a bitmap the viewer frees or replaces after this call is no
    // longer valid through the snapshot.
    in.finput_l = finput_l;
    in.finput_r = finput_r;
    // WP and HP are the preview's width and height as they stand now, taken together with the
    // bitmaps above so that sizes and pixels come from the same state.
    in.WP = WP;
    in.HP = HP;
    // These are the live correction values. The _ini and _old copies that the viewer keeps beside
    // each correction are not passed, so the analysis always works from what is set at this
    // moment.
    in.commontrapez = commontrapez;
    in.symtrapez = symtrapez;
    in.phantogram = phantogram;
    in.edgewarp = edgewarp;
    in.verticalax = verticalax;
    // ccorr starts at 1.0 in the globals list and is passed as it stands.
    in.ccorr = ccorr;
    return in;
}

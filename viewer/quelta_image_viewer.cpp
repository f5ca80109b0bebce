#include "viewer/quelta_image_viewer.h"

#include <GL/gl.h>
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analysis/analysis.h"
#include "num_bib/exit_status.h"
#include "num_bib/num_bib.h"
#include "tweak/tweak.h"
#include "viewer/calibration.h"
#include "viewer/command_line.h"
#include "viewer/compositing.h"
#include "viewer/exchange_files.h"
#include "viewer/globals.h"
#include "viewer/keys.h"
#include "viewer/mouse_drag.h"
#include "viewer/mouse_grab.h"
#include "viewer/panel.h"
#include "viewer/panel_figures.h"
#include "viewer/selection.h"
#include "viewer/window.h"

void bound_malloc_arenas(void) {
    // Each thread that allocates would otherwise reserve an arena of its own, up to eight
    // per processor, each taking 64 MB of address space (128 MB while it is placed): some
    // twenty threads (the renderer's, the parallel loops', the analysis workers') would
    // need about 2 GB of address space for a program that uses about 120 MB. Set before
    // any thread exists, so that no thread has an arena of its own yet.
    mallopt(M_ARENA_MAX, kMallocArenas);
}

void update_ccorr(void) {
    // A trapezoid of magnitude 8/3 or more (only the command line can give one) would
    // leave the arc sine undefined or make the factor 0: the sine is held inside
    // -0.9999..0.9999 so that the factor stays positive.
    double s = static_cast<double>(commontrapez) * 3 * 0.125;
    if (!(s > -0.9999)) s = -0.9999;
    if (s > 0.9999) s = 0.9999;
    double scale = scalingx > 0 ? static_cast<double>(scalingx) : 1.0;
    ccorr = static_cast<float>(std::cos(std::asin(s)) * scale);
}

void track_corrections(void) {
    // A plain float comparison: a not-a-number counts as changed.
    if (!(commontrapez == commontrapez_old)) {
        commontrapez_old = commontrapez;
        WidthHasMoved = 1;
        update_ccorr();
    }
    if (!(symtrapez == symtrapez_old)) {
        symtrapez_old = symtrapez;
        WidthHasMoved = 1;
    }
    if (!(phantogram == phantogram_old)) {
        phantogram_old = phantogram;
        WidthHasMoved = 1;
    }
    if (!(edgewarp == edgewarp_old)) {
        edgewarp_old = edgewarp;
        WidthHasMoved = 1;
    }
    if (!(verticalax == verticalax_old)) {
        verticalax_old = verticalax;
        WidthHasMoved = 1;
    }
    if (!(scalingx == scalingx_old)) {
        scalingx_old = scalingx;
        WidthHasMoved = 1;
        update_ccorr();
    }
}

int viewer_startup(int argc, char **argv) {
    // 1-3: argument count, arguments, ratio lock and language.
    ArgCount = argc - 1;
    if (!argument_count_ok(ArgCount)) return kExitUseSettings;
    if (!image_folder_ok(argc, argv)) return kExitFailed;
    read_arguments(argc, argv);
    // 4: the crosstalk tables.
    h_r_inv = New_cMatrix(256, 256, "quelta_image_viewer h_r_inv");
    h_c_inv = New_cMatrix(256, 256, "quelta_image_viewer h_c_inv");
    // 5-6: program directory, exit handler.
    if (!take_program_directory()) return kExitFailed;
    std::atexit(My_Quit);
    FreeImage_Initialise(FALSE);
    // 7-8: preview pair, selection and curtains.
    if (!load_preview_pair()) return kExitFailed;
    place_selection();
    HO = HP;
    WO = WP;
    // 9-10: settings file, row parity.
    SettingsReached = 1;
    read_settings();
    Status_W = (rect.top + DH) & 1;
    // 11-12: output size, full-size limits, grab tolerance.
    figures_startup_size();
    full_size_limits();
    grab_tolerance_init();
    // 13-14: window, context, icon, placement.
    // No end-of-poll sentinel: after a batch the event record keeps the batch's last real event.
    SDL_SetHint(SDL_HINT_POLL_SENTINEL, "0");
    if (!open_window()) return kExitFailed;
    place_window_from_settings();
    // 15-16: panel, view, work bitmap.
    panel_build();
    gl_InitView();
    if (!allocate_work_bitmap()) return kExitFailed;
    // 17-18: calibration file and limits.
    read_calibration();
    const double limits[5] = {0, 255.0 * (1.0 - white_red), 255.0 * (1.0 - white_cya), 255.0 * black_cya,
                              255.0 * black_red};
    for (int i = 1; i <= 4; i++) {
        double v = limits[i];
        ColLimits[i] = !(v >= 0) ? 0 : (v > 255 ? 255 : static_cast<int>(v));
    }
    // 19-20: start copies, edges.
    commontrapez_ini = commontrapez;
    symtrapez_ini = symtrapez;
    phantogram_ini = phantogram;
    edgewarp_ini = edgewarp;
    verticalax_ini = verticalax;
    scalingx_ini = scalingx;
    std::memcpy(Selection_ini, Selection, sizeof Selection);
    restore_start_view();
    D_Linie = FrameLeft_x + Selection[2] / 2;
    // 21-22: cursors, loop state.
    create_cursors();
    running = 1;
    LastScrollPro = 0;
    RatioLocked = RatioLocked_ini;
    KeyState = SDL_GetKeyboardState(nullptr);
    // 23: pending OpenGL errors.
    report_gl_errors();
    window_start_finished();
    return -1;
}

void handle_event(void) {
    int old_c = Toggle_C, old_k = Toggle_K;
    int handled = TwEventSDL(&event, SDL_MAJOR_VERSION, SDL_MINOR_VERSION);
    if (Toggle_C != old_c || Toggle_K != old_k) panel_switch_layout();
    int scroll_seen = Scroll_Pro;
    scrollx = static_cast<float>(static_cast<long long>(WP) * Scroll_Pro / 1000.0);
    if (Scroll_Pro != LastScrollPro) WidthHasMoved = 1;
    track_corrections();
    if (!handled) {
        switch (event.type) {
            case SDL_QUIT: running = 0; break;
            case SDL_WINDOWEVENT:
                hold_window_to_drawn_size(&event);
                handle_window_event();
                break;
            case SDL_KEYDOWN: handle_key(); break;
            case SDL_MOUSEMOTION:
                if (event.motion.state & (SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK))
                    mouse_drag_motion();
                else
                    mouse_hover();
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: mouse_button_event(); break;
            default: break;
        }
    }
    LastScrollPro = scroll_seen;
}

void event_batch(void) {
    while (SDL_PollEvent(&event)) handle_event();
}

void frame_upkeep(void) {
    panel_upkeep();     // help bar read back, cycling switches wrapped
    figures_percent();  // from the selection of the last frame
    curtain_fit();      // also from the selection of the last frame
    held_key_step();    // shift, corrections and calibration values of held keys
    round_shift();      // Shift and the half shifts from the stepped scrollx
    empty_selection_step();
    automatic_cutting();  // with the switches wrapped above
    edge_clamp();         // with the half shifts and the ratio lock
    selection_from_edges();
    reference_line_step();  // inside the new selection
}

void frame_draw(void) {
    if (ArgCount == 0) Toggle_K = 1;
    make_hinv();
    if (Toggle_K != 0)
        gl_calibration();
    else
        gl_ShiftAnaglyph();
    TwDraw();
    SDL_GL_SwapWindow(window);
}

void main_loop_iteration(void) {
    event_batch();
    renderer_take_window_size();
    frame_upkeep();
    frame_draw();
    figures_output();
    if (analysis_start_step(analysis_input_now())) {
        analysis_collect_step();
        deviation_text_step();
    }
    SDL_SetWindowTitle(window, Toggle_K != 0 ? "anaglyph calibration board" : kWindowTitle);
    // A named allocation that failed on a worker ends the process here.
    nb_end_if_failed();
    SDL_Delay(1);
}

int viewer_cleanup(void) {
    // Running analysis workers are asked to stop and awaited (bounded) before anything
    // they read goes away.
    analysis_shutdown();
    free_cursors();
    if (finput_l) FreeImage_Unload(finput_l);
    if (finput_r) FreeImage_Unload(finput_r);
    if (fimage_scr) FreeImage_Unload(fimage_scr);
    finput_l = finput_r = fimage_scr = nullptr;
    bits_l = bits_r = bits_scr = nullptr;
    Delete_cMatrix(256, h_r_inv);
    Delete_cMatrix(256, h_c_inv);
    h_r_inv = h_c_inv = nullptr;
    return R_Value;
}

int quelta_main(int argc, char **argv) {
    bound_malloc_arenas();
    int status = viewer_startup(argc, argv);
    if (status >= 0) return status;
    while (running == 1) main_loop_iteration();
    return viewer_cleanup();
}

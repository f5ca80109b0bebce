// The window, its OpenGL context and view, the work bitmap and the cursors.
#pragma once

#include <SDL2/SDL.h>

// The window's title. The start-up finds the window by it (the handle `hwnd`), and the loop
// sets it again after every frame that does not show the calibration board.
inline constexpr char kWindowTitle[] = "quelta_image_viewer";

// The seven cursors, in the order of their creation.
enum CursorIndex {
    CURSOR_ARROW = 0,
    CURSOR_LEFTRIGHT,
    CURSOR_UPDOWN,
    CURSOR_MOVE,
    CURSOR_GLASSES,
    CURSOR_DIAG_LT,  // upper-left / lower-right
    CURSOR_DIAG_RB,  // upper-right / lower-left
    CURSOR_COUNT
};
extern SDL_Cursor *cursors[CURSOR_COUNT];

struct CursorBitmap {
    const Uint8 *data;
    const Uint8 *mask;
    int w, h, hot_x, hot_y;
};
extern const CursorBitmap cursor_bitmaps[CURSOR_COUNT];

extern const Uint8 ar1_data[], ar1_mask[], lr_data[], lr_mask[], up_data[], up_mask[], cr_data[], cr_mask[],
    gl_data[], gl_mask[], lt_data[], lt_mask[], rb_data[], rb_mask[];

// Starts SDL and opens the window with its context and icon. Returns false after
// the failure message (SDL is shut down then).
bool open_window(void);
// A window event that gives the window a client area larger than the renderer draws
// (its maximum viewport, at most 16384 on a side): the event's size is held to that
// area, and the window is brought back to it.
void hold_window_to_drawn_size(SDL_Event *e);
// Has the renderer take the window's size at once, right after the events were read: it
// reads the size at the first drawing of each frame, and a window given a size beyond
// what it can draw must be back at the held size by then. Clears the window's lower-left
// pixel to the background, which every frame draws over or leaves as background.
void renderer_take_window_size(void);
// The start-up has finished (the loop is about to begin).
void window_start_finished(void);
// Whether the exit handler may shut the panel, the OpenGL context and SDL down. Not
// after a start that failed once the window system was up (a lack of memory, say: the
// renderer's shut-down can then wait for good), nor after the window system failed
// (shutting it down would call into it again). The process's end releases it all.
bool window_system_may_shut_down(void);
// Finds the native window and restores its position from the settings.
void place_window_from_settings(void);
// One unit per window pixel, y downward, pixel centres on integers.
void gl_InitView(void);
// The 24-bit work bitmap of preview size. Returns false after a message.
bool allocate_work_bitmap(void);
void create_cursors(void);
void free_cursors(void);
// Writes the pending OpenGL errors to standard error, one line each.
void report_gl_errors(void);

// Mouse presses, releases and hover cursors.
#pragma once

#include <cstdint>

void grab_tolerance_init(void);  // start-up: tolerance from the screen height
void mouse_button_event(void);   // SDL_MOUSEBUTTONDOWN / SDL_MOUSEBUTTONUP in the event record
void mouse_hover(void);          // SDL_MOUSEMOTION with no button held

// What a left press grabbed: 0 a new selection, +-1 left edge, +-2 right edge, +-3 top
// edge, +-4 bottom edge (the sign: which adjacent edge follows under the ratio lock),
// 5..8 the corners top-left, bottom-left, top-right, bottom-right, 10 the reference
// lines, 11 and 12 the left and right curtain lines. 0 after every release.
extern int DragMode;
// A left drag happened since the last press that started a new selection.
extern int DragMoved;
// Pointer column in the preview of the last hover or left press, modulo 2^16.
extern uint16_t GrabColumn;
// Half width of the grab zones around the selection and curtain lines, in pixels.
extern int GrabTolerance;

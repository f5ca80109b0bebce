// Mouse presses, releases and hover cursors.
#pragma once

#include <cstdint>

void grab_tolerance_init(void);  // start-up: tolerance from the screen height
void mouse_button_event(void);   // SDL_MOUSEBUTTONDOWN / SDL_MOUSEBUTTONUP in the event record
void mouse_hover(void);          // SDL_MOUSEMOTION with no button held

// What a left press grabbed: one of the drag modes below, kDragNewSelection after every
// release. An edge's mode carries a sign, which tells the adjacent edge that follows it
// under the ratio lock: positive when the press was in the upper half of a side edge or
// the left half of the top or bottom edge.
extern int DragMode;
constexpr int kDragNewSelection = 0;  // a new selection (the rubber band)
constexpr int kDragLeftEdge = 1;      // the edges, with their sign
constexpr int kDragRightEdge = 2;
constexpr int kDragTopEdge = 3;
constexpr int kDragBottomEdge = 4;
constexpr int kDragTopLeft = 5;  // the corners
constexpr int kDragBottomLeft = 6;
constexpr int kDragTopRight = 7;
constexpr int kDragBottomRight = 8;
constexpr int kDragReferenceLines = 10;  // the disparity reference lines
constexpr int kDragLeftCurtain = 11;     // the curtain lines
constexpr int kDragRightCurtain = 12;
// A left drag happened since the last press that started a new selection.
extern int DragMoved;
// Pointer column in the preview of the last hover or left press, modulo 2^16.
extern uint16_t GrabColumn;
// Half width of the grab zones around the selection and curtain lines, in pixels.
extern int GrabTolerance;

// Mouse presses, releases and hover cursors.
#pragma once

void grab_tolerance_init(void);  // start-up: tolerance from the screen height
void mouse_button_event(void);   // SDL_MOUSEBUTTONDOWN / SDL_MOUSEBUTTONUP in the event record
void mouse_hover(void);          // SDL_MOUSEMOTION with no button held

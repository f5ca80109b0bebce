// The viewer's own keys, held-key repeats and window events.
#pragma once

#include <SDL2/SDL.h>

void handle_window_event(void);  // SDL_WINDOWEVENT in the event record
void handle_key(void);           // SDL_KEYDOWN in the event record
void held_key_step(void);        // once per batch, in the frame's upkeep
void PrintEvent(const SDL_Event *e);

// The new client size width x height: preview centred again, view, panel and row
// parity brought up to date.
void window_resized(int width, int height);
// Steps the calibration limit that the modifiers choose (none: 1, SHIFT: 2, CTRL: 3,
// ALT: 4, any other combination: none) by delta, clamps all four limits to 0..255 and
// sets the four calibration values from them.
void step_calibration_limit(int delta, SDL_Keymod mods);

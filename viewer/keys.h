// The viewer's own keys, held-key repeats and window events.
#pragma once

#include <SDL2/SDL.h>

void handle_window_event(void);  // SDL_WINDOWEVENT in the event record
void handle_key(void);           // SDL_KEYDOWN in the event record
void held_key_step(void);        // once per batch, called by the selection upkeep
void PrintEvent(const SDL_Event *e);

#include "viewer/keys.h"

#include "viewer/globals.h"

void handle_window_event(void) {}
void handle_key(void) {}
void held_key_step(void) {}
void PrintEvent(const SDL_Event *) {}

/*
 * Reads the ticks through a swappable function pointer that starts at SDL_GetTicks.
 */
#include "platform/clock.h"

#include <SDL2/SDL.h>

namespace {

uint32_t sdl_ticks(void) { return SDL_GetTicks(); }

TickSource tick_source = sdl_ticks;

}  // namespace

uint32_t clock_ticks(void) { return tick_source(); }

// The pointer never becomes null, so clock_ticks can always call it.
void clock_set_source(TickSource source) { tick_source = source ? source : sdl_ticks; }

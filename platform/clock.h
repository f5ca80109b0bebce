// Milliseconds since SDL's start, as the viewer reads them. The viewer's timed rules (the
// pause before held keys repeat) read the ticks here, so that a test can set the clock to
// the exact millisecond on either side of a threshold.
#pragma once

#include <cstdint>

using TickSource = uint32_t (*)(void);

// The current ticks: SDL_GetTicks, or the source set below.
uint32_t clock_ticks(void);

// Reads the ticks from source from now on; a null source goes back to SDL_GetTicks.
void clock_set_source(TickSource source);

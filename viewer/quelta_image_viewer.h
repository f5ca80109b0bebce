// The viewer's spine: start-up, the main loop and the clean-up.
#pragma once

// The whole program: start-up, loop, clean-up. Returns the exit status.
int quelta_main(int argc, char **argv);

// Start-up steps 1 to 24. Returns -1 when the loop is to be entered, otherwise the
// exit status of a start that ended early (the process is to end with it).
int viewer_startup(int argc, char **argv);
// One iteration of the main loop.
void main_loop_iteration(void);
// Releases what the start-up acquired and returns R_Value.
int viewer_cleanup(void);

// The parts of one iteration.
void event_batch(void);
void handle_event(void);
// Once per batch, in this order: panel read-back and switch wrapping, percentage figures,
// curtain fit, held-key step, shift rounding, empty selection, automatic cutting, edge
// clamp, selection from the edges, reference line.
void frame_upkeep(void);
void frame_draw(void);

// The most malloc arenas the process keeps, whatever its threads: the program then runs
// in a small address space (a limit such as ulimit -v of 1 GB).
constexpr int kMallocArenas = 2;
// Bounds the malloc arenas to kMallocArenas; called first, before any thread exists.
void bound_malloc_arenas(void);

// ccorr from commontrapez and scalingx.
void update_ccorr(void);
// Last-seen copies of the corrections: a change sets WidthHasMoved.
void track_corrections(void);

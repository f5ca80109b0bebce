// Parallel loops over rows that share the machine with whatever else runs.
//
// A loop hands its rows out in small blocks, one block at a time, to the calling thread
// and to helper threads of one process-wide team. The calling thread works too, and it
// never waits for a helper that has not taken a block: a helper that the system does
// not run in time simply finds no rows left. So a loop is not slower than the calling
// thread alone, apart from waking the helpers and waiting for the last blocks that
// helpers took (a helper that the system stops in the middle of a block holds the loop
// until it runs again), and the helpers that the system does run take their share.
// Between loops the helpers sleep: they look for the next loop for 50 microseconds, so
// that the next loop of the same frame finds them awake, and then wait in the kernel
// without using a processor; after the frame's last loop (row_team_rest) they go to
// sleep at once. The caller chooses the largest team.
//
// One loop runs at a time: a loop started while another is running (from another
// thread, or from inside a block) runs on its calling thread alone.
#pragma once

#include <type_traits>

// The processors this process may run on (at least 1).
int processor_count();

// The largest team (the calling thread included) of every later loop: a number below 1
// means the processor count, which is the start value. Tests and benchmarks set it.
void row_team_set_limit(int threads);
int row_team_limit();

// The block function: does the rows first <= row < end.
using RowBlock = void (*)(void *context, int first, int end);

// Runs fn over the rows 0 <= row < count in blocks of `block` rows (the last one may
// be shorter; a block below 1 counts as 1), with at most `threads` threads including
// the caller and the limit above. Returns when every row is done: each block is done exactly
// once, by one thread; blocks of different threads run in any order and at once.
void parallel_rows(int count, int block, int threads, RowBlock fn, void *context);

// The same with any callable f(first, end).
template <class F>
void parallel_rows(int count, int block, int threads, F &&f) {
    using Fn = std::remove_reference_t<F>;
    parallel_rows(
        count, block, threads, [](void *c, int first, int end) { (*static_cast<Fn *>(c))(first, end); },
        const_cast<void *>(static_cast<const void *>(&f)));
}

// Tells the team that no loop follows soon (after the last loop of a frame): helpers
// that look for the next loop go to sleep at once instead of spinning.
void row_team_rest();

// Counters of the team since the start of the process, for tests and benchmarks.
struct RowTeamStats {
    long long loops;          // loops run
    long long helper_blocks;  // blocks done by helpers
    long long helpers;        // helper threads created
    long long tail_ns;        // time callers waited for helpers' last blocks
    long long joins;          // helpers that did at least one block of a loop
    long long join_ns;        // their time from the loop's start to their first block
    long long wake_ns;        // time callers spent waking helpers
};
RowTeamStats row_team_stats();

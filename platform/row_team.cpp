// The team of the row loops: helper threads that join a loop when the system runs them,
// and a calling thread that never waits for one that has not joined.
//
// Hand-over: the caller publishes its loop in `current`, bumps the `wake` word and wakes
// as many sleeping helpers as the loop may use. A helper counts itself in `busy` before
// it reads `current` and out after its last block; the caller, once no block is left,
// clears `current` and waits until `busy` is 0. A helper that comes later reads a
// cleared (or newer) `current`, so the loop record on the caller's stack is never read
// after the caller has returned. All of these are sequentially consistent atomics.
#include "platform/row_team.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <system_error>
#include <thread>

namespace {

// How long an idle helper looks for the next loop before it sleeps, and how long the
// caller looks for the helpers' last blocks before it sleeps.
constexpr auto kHelperSpin = std::chrono::microseconds(50);
constexpr auto kCallerSpin = std::chrono::microseconds(100);

void futex_wait(std::atomic<int> &word, int expected) {
    syscall(SYS_futex, reinterpret_cast<int *>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futex_wake(std::atomic<int> &word, int count) {
    syscall(SYS_futex, reinterpret_cast<int *>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

using Clock = std::chrono::steady_clock;

// Spins until done() holds or the time is up; returns whether it holds.
template <class Done>
bool spin_until(Done done, Clock::duration limit) {
    const Clock::time_point end = Clock::now() + limit;
    for (;;) {
        for (int k = 0; k < 64; k++) {
            if (done()) return true;
            cpu_relax();
        }
        if (Clock::now() >= end) return done();
    }
}

struct Loop {
    RowBlock fn;
    void *context;
    int count, block, blocks;
    std::atomic<int> next{0};   // next block to hand out
    std::atomic<int> seats{0};  // helpers that may still join
    Clock::time_point start;    // when the loop was published
};

struct Team {
    std::atomic<Loop *> current{nullptr};
    std::atomic<int> wake{0};            // bumped for every loop; helpers sleep on it
    std::atomic<int> busy{0};            // helpers between joining and leaving
    std::atomic<int> caller_waiting{0};  // the caller sleeps on `busy`
    std::atomic<int> sleeping{0};        // helpers asleep on `wake`
    std::atomic<int> helpers{0};         // helper threads created
    std::atomic<bool> in_use{false};     // a loop is running
    std::atomic<int> limit{0};
    std::atomic<bool> resting{false};  // no loop follows soon: idle helpers sleep at once
    std::atomic<long long> loops{0}, helper_blocks{0}, tail_ns{0}, joins{0}, join_ns{0}, wake_ns{0};
};

Team g_team;

// Does blocks of the loop until none is left; returns how many it did.
long long run_blocks(Loop &loop) {
    long long done = 0;
    for (;;) {
        const int b = loop.next.fetch_add(1);
        if (b >= loop.blocks) return done;
        const long long first = static_cast<long long>(b) * loop.block;
        const long long end = std::min<long long>(first + loop.block, loop.count);
        loop.fn(loop.context, static_cast<int>(first), static_cast<int>(end));
        done++;
    }
}

void helper_main() {
    Team &t = g_team;
    int seen = t.wake.load();
    for (;;) {
        t.busy.fetch_add(1);
        if (Loop *loop = t.current.load()) {
            if (loop->seats.fetch_sub(1) > 0) {
                const long long late =
                    std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - loop->start).count();
                const long long done = run_blocks(*loop);
                if (done > 0) {
                    t.joins.fetch_add(1, std::memory_order_relaxed);
                    t.join_ns.fetch_add(late, std::memory_order_relaxed);
                    t.helper_blocks.fetch_add(done, std::memory_order_relaxed);
                }
            }
        }
        if (t.busy.fetch_sub(1) == 1 && t.caller_waiting.load()) futex_wake(t.busy, 1);
        // The next loop: a short look, then asleep until the caller bumps `wake`.
        if (!spin_until([&] { return t.wake.load() != seen || t.resting.load(); }, kHelperSpin) ||
            t.wake.load() == seen) {
            t.sleeping.fetch_add(1);
            while (t.wake.load() == seen) futex_wait(t.wake, seen);
            t.sleeping.fetch_sub(1);
        }
        seen = t.wake.load();
    }
}

// Creates helpers until there are `wanted` (fewer when the system refuses one). Helpers
// block the asynchronous signals, so that those reach the program's own threads.
void create_helpers(int wanted) {
    Team &t = g_team;
    if (t.helpers.load() >= wanted) return;
    sigset_t all, old;
    sigfillset(&all);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT}) sigdelset(&all, s);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    while (t.helpers.load() < wanted) {
        try {
            std::thread(helper_main).detach();
        } catch (const std::system_error &) {
            break;
        }
        t.helpers.fetch_add(1);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

int count_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(std::min<long>(n, INT_MAX)) : 1;
}

}  // namespace

int processor_count() {
    static const int n = count_processors();
    return n;
}

void row_team_set_limit(int threads) { g_team.limit.store(threads); }

int row_team_limit() {
    const int l = g_team.limit.load();
    return l >= 1 ? l : processor_count();
}

void parallel_rows(int count, int block, int threads, RowBlock fn, void *context) {
    if (count <= 0) return;
    if (block < 1) block = 1;
    const long long blocks = (static_cast<long long>(count) + block - 1) / block;
    threads = static_cast<int>(std::min<long long>({threads, row_team_limit(), blocks}));
    Team &t = g_team;
    // One loop at a time: a second one (another thread's, or one started inside a
    // block) runs on its own thread.
    if (threads <= 1 || t.in_use.exchange(true)) {
        for (long long first = 0; first < count; first += block)
            fn(context, static_cast<int>(first), static_cast<int>(std::min<long long>(first + block, count)));
        return;
    }
    t.loops.fetch_add(1, std::memory_order_relaxed);
    t.resting.store(false);
    create_helpers(threads - 1);
    Loop loop;
    loop.fn = fn;
    loop.context = context;
    loop.count = count;
    loop.block = block;
    loop.blocks = static_cast<int>(blocks);
    const int helpers = std::min(threads - 1, t.helpers.load());
    loop.seats.store(helpers);
    loop.start = Clock::now();
    t.current.store(&loop);
    t.wake.fetch_add(1);
    // Helpers still awake after the last loop join at once; sleeping ones are woken for
    // the other seats.
    const int sleeping = t.sleeping.load();
    const int awake = t.helpers.load() - sleeping;
    const int to_wake = std::min(sleeping, helpers - std::max(0, awake));
    if (to_wake > 0) {
        const Clock::time_point w0 = Clock::now();
        futex_wake(t.wake, to_wake);
        t.wake_ns.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - w0).count(),
                            std::memory_order_relaxed);
    }

    run_blocks(loop);

    // No block is left to hand out: wait for the helpers' last ones.
    t.current.store(nullptr);
    const Clock::time_point tail = Clock::now();
    if (!spin_until([&] { return t.busy.load() == 0; }, kCallerSpin)) {
        t.caller_waiting.store(1);
        for (int b; (b = t.busy.load()) != 0;) futex_wait(t.busy, b);
        t.caller_waiting.store(0);
    }
    t.tail_ns.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - tail).count(),
                        std::memory_order_relaxed);
    t.in_use.store(false);
}

void row_team_rest() { g_team.resting.store(true); }

RowTeamStats row_team_stats() {
    const Team &t = g_team;
    return {t.loops.load(), t.helper_blocks.load(), t.helpers.load(), t.tail_ns.load(),
            t.joins.load(), t.join_ns.load(),       t.wake_ns.load()};
}

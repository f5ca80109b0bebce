#include "analysis/analysis.h"

#include <SDL2/SDL_timer.h>
#include <omp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "analysis/analysis_internal.h"
#include "analysis/global_list.h"

// The analysis globals with the values the program starts with, written once (its kinds
// of entries: analysis/global_list.h): the list is expanded into the definitions and into
// reset_analysis_globals().
// clang-format off
#define ANALYSIS_GLOBALS(VAR, ARR, ZEROS)                                                      \
    /* ---- Geometry-changed flag ---- */                                                      \
    VAR(std::atomic<unsigned char>, WidthHasMoved, 1)                                          \
    /* ---- Summary ---- */                                                                    \
    VAR(int, Dev_All_Pro, kDeviationRunning)                                                   \
    ZEROS(char, dev_all_str, [8])                                                              \
    VAR(float, wmin_error, 0.0f)                                                               \
    VAR(float, wmax_error, 0.0f)                                                               \
    /* ---- Hand-over ---- */                                                                  \
    VAR(std::atomic<unsigned char>, Thread_RunningAll, 0)                                      \
    ZEROS(std::atomic<unsigned char>, Thread_Running, [11])                                    \
    ZEROS(int, ny_min, [11])                                                                   \
    ZEROS(int, ny_max, [11])                                                                   \
    VAR(int, Cores, 0)                                                                         \
    VAR(std::atomic<bool>, analysis_stop_all, false)                                           \
    /* ---- Snapshot ---- */                                                                   \
    ZEROS(AnalysisInput, analysis_input, )                                                     \
    VAR(uint16_t, FrameLeft_x_loc, 0)                                                          \
    VAR(uint16_t, FrameRight_x_loc, 0)                                                         \
    VAR(uint16_t, FrameTop_y_loc, 0)                                                           \
    VAR(uint16_t, FrameBottom_y_loc, 0)                                                        \
    VAR(int, Curt_L_loc, 0)                                                                    \
    VAR(int, Curt_R_loc, 0)                                                                    \
    VAR(int, W_tmp, 0)                                                                         \
    VAR(int, H_tmp, 0)                                                                         \
    VAR(int, W_CO, 0)                                                                          \
    VAR(int, H_CO, 0)                                                                          \
    VAR(float, scale_tmp, 0.0f)                                                                \
    VAR(FIBITMAP *, fimage_sol, nullptr)                                                       \
    VAR(FIBITMAP *, fimage_sor, nullptr)                                                       \
    /* ---- Result tables ---- */                                                              \
    ZEROS(int, CQ_OK, [16][16])                                                                \
    ZEROS(float, ErrorPixel_x, [16][16])                                                       \
    ZEROS(float, CQ_Mono, [16][16])                                                            \
    ZEROS(float, CQ_Xcur, [16][16])                                                            \
    ZEROS(int, CQ_PDF, [16][16])                                                               \
    ZEROS(int, CQ_VAL, [16][16])
// clang-format on

DEFINE_GLOBALS(ANALYSIS_GLOBALS)

void reset_analysis_globals(void) { RESET_GLOBALS(ANALYSIS_GLOBALS) }

namespace {

int default_processor_count(void) { return omp_get_num_procs(); }

// The block matching keeps its strip and window planes on the stack (about 400 KB): the
// worker asks for a stack that holds them whatever the process default is.
constexpr size_t kWorkerStack = 4u << 20;

SDL_Thread *default_create_thread(SDL_ThreadFunction fn, void *data) {
    return SDL_CreateThreadWithStackSize(fn, nullptr, kWorkerStack, data);
}

// Handles of the workers of the run in progress; joined when the run is collected.
SDL_Thread *worker_thread[3] = {nullptr, nullptr, nullptr};

void release_images(void) {
    if (fimage_sol) FreeImage_Unload(fimage_sol);
    if (fimage_sor) FreeImage_Unload(fimage_sor);
    fimage_sol = fimage_sor = nullptr;
}

// How much lower than the thread that starts them the workers run (nice steps). The
// frames go on while the workers run: on a processor that a worker shares with the main
// thread or a row-team helper, the scheduler then lets the frame's thread finish its rows
// instead of taking it off for a whole time slice (a frame waits for its slowest thread),
// and the worker gets that processor back as soon as the frame is drawn. Ten steps give
// a frame's thread about nine tenths of a processor it shares with a worker.
constexpr int kWorkerNiceSteps = 10;

// A worker thread: lowers its own priority, then does its band.
int background_worker(void *k) {
    // The nice value is the thread's own on Linux. Raising it needs no privilege; when
    // it fails the worker runs at the priority it has.
    const id_t self = static_cast<id_t>(gettid());
    errno = 0;
    const int nice_now = getpriority(PRIO_PROCESS, self);
    if (errno == 0) setpriority(PRIO_PROCESS, self, std::min(nice_now + kWorkerNiceSteps, 19));
    return deviation_n(k);
}

void start_worker(int k, int first_row, int last_row, bool thread) {
    ny_min[k] = first_row;
    ny_max[k] = last_row;
    Thread_Running[k].store(1, std::memory_order_relaxed);
    void *arg = reinterpret_cast<void *>(static_cast<intptr_t>(k));
    if (thread) {
        worker_thread[k] = analysis_create_thread(background_worker, arg);
        if (worker_thread[k]) return;
    }
    // Two processors, or a thread that could not be created: the band is done here.
    deviation_n(arg);
}

void start_run(const AnalysisInput &viewer) {
    analysis_input = viewer;
    analysis_stop_all.store(false);
    FrameLeft_x_loc = viewer.FrameLeft_x;
    FrameRight_x_loc = viewer.FrameRight_x;
    WidthHasMoved.store(0);
    Thread_RunningAll.store(1);
    Dev_All_Pro = kDeviationRunning;
    H_tmp = viewer.FrameBottom_y - viewer.FrameTop_y + 1;
    FrameTop_y_loc = viewer.FrameTop_y;
    FrameBottom_y_loc = viewer.FrameBottom_y;
    Curt_L_loc = viewer.Curt_L;
    Curt_R_loc = viewer.Curt_R;
    W_tmp = viewer.FrameRight_x - viewer.FrameLeft_x + 1 - viewer.Curt_L - viewer.Curt_R;
    if (W_tmp > H_tmp) {
        W_CO = 1024;
        H_CO = round_int(1024.0 * H_tmp / W_tmp);
        scale_tmp = static_cast<float>(1024.0 / W_tmp);
    } else {
        H_CO = 1024;
        W_CO = round_int(1024.0 * W_tmp / H_tmp);
        scale_tmp = static_cast<float>(1024.0 / H_tmp);
    }

    const int n = analysis_processor_count();
    Cores = n >= 4 ? 4 : (n == 3 ? 3 : (n == 2 ? 2 : 1));
    if (Cores == 1) {
        // Marked as running for good: no deviation is ever shown.
        for (auto &row : ErrorPixel_x)
            for (float &v : row) v = 0.0f;
        return;
    }
    if (rescale_l(nullptr) != 0 || rescale_r(nullptr) != 0) {
        release_images();
        for (auto &row : CQ_OK)
            for (int &v : row) v = 0;
        Thread_RunningAll.store(0);
        return;
    }
    if (Cores == 4) {
        start_worker(0, 0, 5, true);
        start_worker(1, 6, 10, true);
        start_worker(2, 11, 15, true);
    } else {
        start_worker(0, 0, 15, Cores == 3);
    }
}

bool run_complete(void) {
    if (!Thread_RunningAll.load() || Cores == 1) return false;
    for (int k = 0; k <= Cores - 2 && k < 11; k++)
        if (Thread_Running[k].load(std::memory_order_acquire) != 0) return false;
    return true;
}

void join_workers(void) {
    for (SDL_Thread *&t : worker_thread) {
        if (t) SDL_WaitThread(t, nullptr);
        t = nullptr;
    }
}

// Histogram of the valid disparities, rejection of isolated extremes, and the spread.
void fold_results(void) {
    int hist[kShifts] = {};
    int bin_of[16][16];
    for (int m = 0; m < 16; m++) {
        for (int n = 0; n < 16; n++) {
            bin_of[m][n] = -1;
            if (CQ_OK[m][n] != 1) continue;
            const int b = round_int(102.0 + ErrorPixel_x[m][n]);
            if (b < 0 || b >= kShifts) continue;  // never from a valid cell
            bin_of[m][n] = b;
            hist[b]++;
        }
    }
    auto occupied = [&](int b) { return b >= 0 && b < kShifts && hist[b] > 0; };
    int hi = -1, lo = kShifts;
    for (int b = 0; b < kShifts; b++) {
        if (hist[b] > 0) {
            if (lo == kShifts) lo = b;
            hi = b;
        }
    }
    if (hi >= 0) {
        auto lonely = [&](int b, int dir) {
            if (hist[b] != 1) return false;
            for (int d = 1; d <= 5; d++)
                if (occupied(b + dir * d)) return false;
            return true;
        };
        const bool drop_hi = lonely(hi, -1), drop_lo = lonely(lo, +1);
        for (int m = 0; m < 16; m++) {
            for (int n = 0; n < 16; n++) {
                if ((drop_hi && bin_of[m][n] == hi) || (drop_lo && bin_of[m][n] == lo)) CQ_OK[m][n] = 0;
            }
        }
    }
    wmin_error = static_cast<float>(W_CO);
    wmax_error = static_cast<float>(-W_CO);
    for (int m = 0; m < 16; m++) {
        for (int n = 0; n < 16; n++) {
            if (CQ_OK[m][n] != 1) continue;
            if (ErrorPixel_x[m][n] < wmin_error) wmin_error = ErrorPixel_x[m][n];
            if (ErrorPixel_x[m][n] > wmax_error) wmax_error = ErrorPixel_x[m][n];
        }
    }
    const int width = W_CO >= 1 ? W_CO : 1;
    Dev_All_Pro = round_int((static_cast<double>(wmax_error) - wmin_error) * 1000.0 / width);
}

}  // namespace

int (*analysis_processor_count)(void) = default_processor_count;
SDL_Thread *(*analysis_create_thread)(SDL_ThreadFunction fn, void *data) = default_create_thread;

int analysis_start_step(const AnalysisInput &viewer) {
    if (static_cast<int>(viewer.FrameRight_x) - static_cast<int>(viewer.FrameLeft_x) <= 198 ||
        static_cast<int>(viewer.FrameBottom_y) - static_cast<int>(viewer.FrameTop_y) <= 198 ||
        viewer.ArgCount == 0) {
        WidthHasMoved.store(0);
        Dev_All_Pro = kDeviationTooSmall;
        std::strcpy(dev_all_str, "--");
        return 0;
    }
    if (WidthHasMoved.load() != 0 && Thread_RunningAll.load() == 0) start_run(viewer);
    return 1;
}

void analysis_collect_step(void) {
    if (!run_complete()) return;
    join_workers();
    release_images();
    Thread_RunningAll.store(0);
    fold_results();
}

int analysis_workers_running(void) {
    int n = 0;
    for (int k = 0; k < 3; k++) n += Thread_Running[k].load(std::memory_order_relaxed) != 0;
    return n;
}

void deviation_text_step(void) {
    if (Dev_All_Pro == kDeviationRunning)
        dev_all_str[0] = '\0';
    else if (Dev_All_Pro == kDeviationTooSmall)
        std::strcpy(dev_all_str, "--");
    else
        std::snprintf(dev_all_str, sizeof dev_all_str, "%d", Dev_All_Pro);
}

void analysis_shutdown(void) {
    analysis_stop_all.store(true);
    bool busy = false;
    for (int waited = 0; waited <= 2000; waited++) {
        busy = false;
        for (int k = 0; k < 3; k++)
            if (worker_thread[k] && Thread_Running[k].load(std::memory_order_acquire) != 0) busy = true;
        if (!busy) break;
        SDL_Delay(1);
    }
    for (int k = 0; k < 3; k++) {
        SDL_Thread *&t = worker_thread[k];
        if (!t) continue;
        if (Thread_Running[k].load(std::memory_order_acquire) == 0)
            SDL_WaitThread(t, nullptr);
        else
            SDL_DetachThread(t);  // still running after the wait: let the process end it
        t = nullptr;
    }
    if (!busy) {
        if (Thread_RunningAll.load() != 0 && Cores != 1) {
            release_images();
            Thread_RunningAll.store(0);
        }
        analysis_stop_all.store(false);
    }
}

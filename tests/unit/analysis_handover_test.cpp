// The analysis stage of the main loop: start, hand-over to the workers, collection and
// the deviation, with the processor classes forced.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "analysis_fixture.h"

namespace {

using fx::AnalysisTest;

// Thread creation seam that records what it was asked for.
std::atomic<int> created{0};
std::atomic<bool> edit_at_creation{false};
SDL_Thread *counting_create(SDL_ThreadFunction fn, void *data) {
    created++;
    if (edit_at_creation) WidthHasMoved = 1;  // an edit arrives before the worker's first cell
    return SDL_CreateThread(fn, nullptr, data);
}
SDL_Thread *failing_create(SDL_ThreadFunction, void *) {
    created++;
    return nullptr;
}

// The nice value of the calling thread (its own on Linux).
int own_nice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

// Thread creation seam that records each worker's nice value after its band. The function
// is stored again at each creation while earlier workers read it: atomic.
std::atomic<SDL_ThreadFunction> probed_fn{nullptr};
std::atomic<int> worker_nice[3];
int probe(void *data) {
    const int result = probed_fn.load()(data);
    worker_nice[reinterpret_cast<intptr_t>(data)] = own_nice();
    return result;
}
SDL_Thread *probing_create(SDL_ThreadFunction fn, void *data) {
    created++;
    probed_fn = fn;
    return SDL_CreateThread(probe, nullptr, data);
}

class AnalysisStage : public AnalysisTest {
  protected:
    void SetUp() override {
        AnalysisTest::SetUp();
        created = 0;
        edit_at_creation = false;
    }
    // A textured pair whose right image shows the content `disparity(x, y)` further right.
    static void textured_pair(int w, int h, std::function<int(int, int)> disparity,
                              std::function<bool(int, int)> flat = nullptr) {
        auto tex = [flat](std::function<int(int, int)> d) {
            return [d, flat](int x, int y, uint8_t *p) {
                const int sx = x - d(x, y);
                for (int b = 0; b < 3; b++) p[b] = (flat && flat(sx, y)) ? 128 : fx::noise(sx, y, b);
            };
        };
        set_pair(fx::make_image(w, h, tex([](int, int) { return 0; })), fx::make_image(w, h, tex(disparity)));
    }
};

TEST_F(AnalysisStage, TooSmallSelectionsShowDashes) {
    const ref::Image img = fx::make_image(400, 400, [](int, int, uint8_t *p) { p[0] = p[1] = p[2] = 50; });
    set_pair(img, img);
    analysis_processor_count = fx::procs_1;
    struct Case {
        const char *name;
        int l, r, t, b, cl, cr, args;
        bool too_small;
    } cases[] = {
        {"edges 198 apart across", 10, 208, 10, 300, 0, 0, 23, true},
        {"edges 198 apart down", 10, 300, 10, 208, 0, 0, 23, true},
        {"edges 199 apart both ways", 10, 209, 10, 209, 0, 0, 23, false},
        {"curtains do not count", 10, 259, 10, 300, 30, 30, 23, false},
        {"left edge right of the right edge", 300, 10, 10, 300, 0, 0, 23, true},
        {"calibration tool", 0, 399, 0, 399, 0, 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        analysis_processor_count = fx::procs_1;
        viewer.ArgCount = c.args;
        set_selection(c.l, c.r, c.t, c.b, c.cl, c.cr);
        const int collect = analysis_start_step(viewer);
        EXPECT_EQ(collect, c.too_small ? 0 : 1);
        if (c.too_small) {
            EXPECT_EQ(WidthHasMoved.load(), 0);
            EXPECT_EQ(Dev_All_Pro, -998);
            EXPECT_STREQ(dev_all_str, "--");
            EXPECT_EQ(Thread_RunningAll.load(), 0);
        } else {
            EXPECT_EQ(Thread_RunningAll.load(), 1);
            EXPECT_EQ(W_tmp, c.r - c.l + 1 - c.cl - c.cr);
        }
    }
}

TEST_F(AnalysisStage, AnalysisSizeFollowsTheLongerSide) {
    const ref::Image img = fx::make_image(2100, 1100, [](int, int, uint8_t *p) { p[0] = p[1] = p[2] = 50; });
    set_pair(img, img);
    struct Case {
        int w, h, wco, hco;
        float scale;
    } cases[] = {
        {700, 500, 1024, 731, 1024.0f / 700},  {500, 700, 731, 1024, 1024.0f / 700},
        {600, 600, 1024, 1024, 1024.0f / 600}, {2048, 201, 1024, 101, 1024.0f / 2048},  // 100.5 rounds up
        {1024, 768, 1024, 768, 1.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        reset();
        analysis_processor_count = fx::procs_1;
        set_selection(20, 20 + c.w - 1, 30, 30 + c.h - 1);
        ASSERT_EQ(analysis_start_step(viewer), 1);
        EXPECT_EQ(W_CO, c.wco);
        EXPECT_EQ(H_CO, c.hco);
        EXPECT_EQ(scale_tmp, c.scale);
        EXPECT_EQ(FrameLeft_x_loc, 20);
        EXPECT_EQ(FrameBottom_y_loc, 30 + c.h - 1);
        EXPECT_EQ(Dev_All_Pro, -999);
        EXPECT_EQ(WidthHasMoved.load(), 0);
    }
}

// Each processor class: bands, threads, when the run is collected, and the same tables
// whatever the split.
TEST_F(AnalysisStage, ProcessorClassesSplitTheGridAsTheyShould) {
    textured_pair(1024, 768, [](int, int) { return 4; });
    struct Case {
        int (*procs)();
        int cores, threads;
        std::vector<std::pair<int, int>> bands;
    } cases[] = {
        {fx::procs_8, 4, 3, {{0, 5}, {6, 10}, {11, 15}}},
        {fx::procs_4, 4, 3, {{0, 5}, {6, 10}, {11, 15}}},
        {fx::procs_3, 3, 1, {{0, 15}}},
        {fx::procs_2, 2, 0, {{0, 15}}},
    };
    ref::Tables want;
    ref::worker(ref::from_bitmap(viewer.finput_l), ref::from_bitmap(viewer.finput_r), 0, 15, want);
    const ref::Deviation dev = ref::collect(want.ok, want.ep, 1024);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cores);
        reset();
        created = 0;
        analysis_processor_count = c.procs;
        analysis_create_thread = counting_create;
        set_selection(0, 1023, 0, 767);
        ASSERT_EQ(analysis_start_step(viewer), 1);
        EXPECT_EQ(Cores, c.cores);
        EXPECT_EQ(created.load(), c.threads);
        for (size_t k = 0; k < c.bands.size(); k++) {
            EXPECT_EQ(ny_min[k], c.bands[k].first);
            EXPECT_EQ(ny_max[k], c.bands[k].second);
        }
        analysis_collect_step();
        deviation_text_step();
        if (c.cores == 2) {
            EXPECT_EQ(Thread_RunningAll.load(), 0) << "two processors collect in the same iteration";
        }
        run_until_collected();
        EXPECT_EQ(fimage_sol, nullptr);
        EXPECT_EQ(fimage_sor, nullptr);
        for (int m = 0; m < 16; m++)
            for (int n = 0; n < 16; n++) {
                ASSERT_EQ(ErrorPixel_x[m][n], want.ep[m][n]);
                ASSERT_EQ(CQ_OK[m][n], want.ok[m][n]);
                ASSERT_EQ(CQ_Mono[m][n], want.mono[m][n]);
                ASSERT_EQ(CQ_Xcur[m][n], want.xcur[m][n]);
                ASSERT_EQ(CQ_PDF[m][n], want.pdf[m][n]);
                ASSERT_EQ(CQ_VAL[m][n], want.val[m][n]);
            }
        EXPECT_EQ(Dev_All_Pro, dev.dev);
        EXPECT_EQ(wmin_error, dev.wmin);
        EXPECT_EQ(wmax_error, dev.wmax);
        EXPECT_EQ(std::string(dev_all_str), std::to_string(dev.dev));
    }
}

TEST_F(AnalysisStage, OneProcessorNeverShowsADeviation) {
    textured_pair(600, 500, [](int, int) { return 2; });
    analysis_processor_count = fx::procs_1;
    analysis_create_thread = counting_create;
    for (int m = 0; m < 16; m++)
        for (int n = 0; n < 16; n++) ErrorPixel_x[m][n] = 3.0f;
    set_selection(0, 599, 0, 499);
    for (int frame = 0; frame < 5; frame++) {
        if (frame == 3) WidthHasMoved = 1;  // an edit starts no second run
        ASSERT_EQ(analysis_start_step(viewer), 1);
        analysis_collect_step();
        deviation_text_step();
        EXPECT_STREQ(dev_all_str, "");
        EXPECT_EQ(Thread_RunningAll.load(), 1);
        EXPECT_EQ(Cores, 1);
    }
    EXPECT_EQ(created.load(), 0);
    EXPECT_EQ(fimage_sol, nullptr);
    for (int m = 0; m < 16; m++)
        for (int n = 0; n < 16; n++) ASSERT_EQ(ErrorPixel_x[m][n], 0.0f);
    set_selection(0, 100, 0, 499);
    EXPECT_EQ(analysis_start_step(viewer), 0);
    EXPECT_STREQ(dev_all_str, "--");
}

// A worker that cannot be created has its band done on the main thread.
TEST_F(AnalysisStage, AWorkerThatCannotBeCreatedRunsOnTheMainThread) {
    textured_pair(1024, 768, [](int, int) { return -6; });
    analysis_processor_count = fx::procs_8;
    analysis_create_thread = failing_create;
    set_selection(0, 1023, 0, 767);
    ASSERT_EQ(analysis_start_step(viewer), 1);
    EXPECT_EQ(created.load(), 3);
    for (int k = 0; k < 3; k++) EXPECT_EQ(Thread_Running[k].load(), 0);
    analysis_collect_step();
    deviation_text_step();
    EXPECT_EQ(Thread_RunningAll.load(), 0);
    EXPECT_EQ(Dev_All_Pro, 0);
    EXPECT_GT(wmax_error, -7.0f);
    EXPECT_EQ(wmin_error, -6.0f);
}

// Workers run ten nice steps below the thread that starts them, so that the frames drawn
// meanwhile keep the processors they share with them; a band done on the main thread
// leaves the main thread's priority as it was.
TEST_F(AnalysisStage, WorkersRunBelowTheMainThread) {
    textured_pair(1024, 768, [](int, int) { return 2; });
    const int main_nice = own_nice();
    struct Case {
        int (*procs)(void);
        SDL_Thread *(*create)(SDL_ThreadFunction, void *);
        int workers;
    } cases[] = {
        {fx::procs_8, probing_create, 3},
        {fx::procs_3, probing_create, 1},
        {fx::procs_2, probing_create, 0},
        {fx::procs_8, failing_create, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.workers);
        reset();
        for (std::atomic<int> &n : worker_nice) n = -100;
        analysis_processor_count = c.procs;
        analysis_create_thread = c.create;
        set_selection(0, 1023, 0, 767);
        WidthHasMoved = 1;
        run_until_collected();
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(worker_nice[k].load(), k < c.workers ? std::min(main_nice + 10, 19) : -100)
                << "worker " << k;
        EXPECT_EQ(own_nice(), main_nice);
    }
}

// Images that cannot be made abandon the run: no worker, CQ_OK cleared, nothing shown.
TEST_F(AnalysisStage, ARunWhoseImagesCannotBeMadeIsAbandoned) {
    textured_pair(400, 300, [](int, int) { return 0; });
    analysis_processor_count = fx::procs_4;
    analysis_create_thread = counting_create;
    for (int m = 0; m < 16; m++)
        for (int n = 0; n < 16; n++) CQ_OK[m][n] = 1;
    set_selection(0, 399, 0, 299, 250, 200);  // the curtains cover the selection
    ASSERT_EQ(analysis_start_step(viewer), 1);
    analysis_collect_step();
    deviation_text_step();
    EXPECT_EQ(created.load(), 0);
    EXPECT_EQ(Thread_RunningAll.load(), 0);
    EXPECT_EQ(fimage_sol, nullptr);
    EXPECT_EQ(fimage_sor, nullptr);
    EXPECT_EQ(Dev_All_Pro, -999);
    EXPECT_STREQ(dev_all_str, "");
    for (int m = 0; m < 16; m++)
        for (int n = 0; n < 16; n++) ASSERT_EQ(CQ_OK[m][n], 0);
    // The next run starts at the next change of the geometry.
    EXPECT_EQ(WidthHasMoved.load(), 0);
}

// An edit during a run: the workers stop before their next cell, the stopped run is
// collected, and the next iteration starts a new run.
TEST_F(AnalysisStage, AnEditDuringARunStopsItAndANewRunFollows) {
    textured_pair(1024, 768, [](int, int) { return 3; });
    analysis_processor_count = fx::procs_4;
    analysis_create_thread = counting_create;
    edit_at_creation = true;
    for (int m = 0; m < 16; m++)
        for (int n = 0; n < 16; n++) CQ_Mono[m][n] = -42.0f;
    set_selection(0, 1023, 0, 767);
    ASSERT_EQ(analysis_start_step(viewer), 1);
    EXPECT_EQ(created.load(), 3);
    // Until collected, another edit starts nothing.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (Thread_RunningAll && std::chrono::steady_clock::now() < end) {
        const int before = created.load();
        if (analysis_start_step(viewer)) {
            analysis_collect_step();
            deviation_text_step();
        }
        EXPECT_EQ(created.load(), before);
        SDL_Delay(1);
    }
    ASSERT_EQ(Thread_RunningAll.load(), 0);
    // The stopped workers wrote no cell.
    for (int m = 0; m < 16; m++)
        for (int n = 0; n < 16; n++) ASSERT_EQ(CQ_Mono[m][n], -42.0f);
    EXPECT_EQ(WidthHasMoved.load(), 1);
    // The next iteration starts the new run.
    edit_at_creation = false;
    ASSERT_EQ(analysis_start_step(viewer), 1);
    EXPECT_EQ(created.load(), 6);
    EXPECT_EQ(Dev_All_Pro, -999);
    deviation_text_step();
    EXPECT_STREQ(dev_all_str, "");
    run_until_collected();
    EXPECT_EQ(Dev_All_Pro, 0);
    EXPECT_EQ(wmin_error, 3.0f);
}

// A finished run waits while the selection is too small, with its images kept.
TEST_F(AnalysisStage, ARunIsNotCollectedWhileTheSelectionIsTooSmall) {
    textured_pair(600, 400, [](int, int) { return 1; });
    analysis_processor_count = fx::procs_3;
    set_selection(0, 599, 0, 399);
    ASSERT_EQ(analysis_start_step(viewer), 1);
    set_selection(0, 150, 0, 399);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (Thread_Running[0] && std::chrono::steady_clock::now() < end) {
        EXPECT_EQ(analysis_start_step(viewer), 0);
        SDL_Delay(1);
    }
    ASSERT_EQ(Thread_Running[0].load(), 0);
    EXPECT_EQ(analysis_start_step(viewer), 0);
    EXPECT_EQ(Thread_RunningAll.load(), 1);
    EXPECT_NE(fimage_sol, nullptr);
    set_selection(0, 599, 0, 399);
    ASSERT_EQ(analysis_start_step(viewer), 1);
    analysis_collect_step();
    EXPECT_EQ(Thread_RunningAll.load(), 0);
    EXPECT_EQ(fimage_sol, nullptr);
}

// Generated pairs with planted disparities through the whole stage with three workers.
TEST_F(AnalysisStage, PlantedDisparitiesAreFound) {
    struct Case {
        const char *name;
        std::function<int(int, int)> disparity;
        std::function<bool(int, int)> flat;
        std::vector<int> planted;
        int deviation;
    } cases[] = {
        {"one plane at +7", [](int, int) { return 7; }, nullptr, {7}, 0},
        {"two planes at -4 and +6", [](int, int y) { return y < 384 ? -4 : 6; }, nullptr, {-4, 6}, 10},
        {"two planes at -11 and +20", [](int x, int) { return x < 512 ? -11 : 20; }, nullptr, {-11, 20}, 30},
        {"left half untextured", [](int, int) { return -9; }, [](int x, int) { return x < 512; }, {-9}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        textured_pair(1024, 768, c.disparity, c.flat);
        analysis_processor_count = fx::procs_8;
        set_selection(0, 1023, 0, 767);
        run_until_collected();
        int valid = 0;
        for (int m = 0; m < 16; m++)
            for (int n = 0; n < 16; n++) {
                int x0, y0;
                analysis_cell_origin(W_CO, H_CO, m, n, &x0, &y0);
                if (c.flat && x0 + 51 + 20 < 512) {
                    EXPECT_EQ(CQ_OK[m][n], 0) << "untextured cell " << m << "," << n;
                }
                if (CQ_OK[m][n] != 1) continue;
                valid++;
                double nearest = 1e9;
                for (int d : c.planted)
                    nearest = std::min(nearest, std::fabs(static_cast<double>(ErrorPixel_x[m][n]) - d));
                EXPECT_LE(nearest, 0.5) << "cell " << m << "," << n << ": " << ErrorPixel_x[m][n];
            }
        EXPECT_GE(valid, c.flat ? 80 : 180);
        EXPECT_EQ(Dev_All_Pro, c.deviation);
        EXPECT_EQ(std::string(dev_all_str), std::to_string(c.deviation));
    }
}

// The folding of a collected run, on hand-made tables.
TEST_F(AnalysisStage, CollectionDropsIsolatedExtremesAndFoldsTheSpread) {
    struct Case {
        const char *name;
        std::vector<float> valid;
        int wco, deviation;
        float wmin, wmax;
    } cases[] = {
        {"equal disparities", {2.5f, 2.5f, 2.5f}, 1024, 0, 2.5f, 2.5f},
        {"isolated cell at 40 dropped", {-3, -3, 0, 2, 2, 40}, 1024, 5, -3, 2},
        {"two cells three bins apart stay", {1, 4}, 1024, 3, 1, 4},
        {"two cells far apart are both dropped", {-20, 20}, 1024, -2000, 1024, -1024},
        {"a single cell is dropped", {8}, 1024, -2000, 1024, -1024},
        {"no valid cell", {}, 1024, -2000, 1024, -1024},
        {"largest spread", {-101, -101, 101, 101}, 1024, 197, -101, 101},
        {"narrow analysis image", {0, 0, 3, 3}, 731, 4, 0, 3},
        // -0.5 lies in bin 102 and 5.5 in bin 108: six bins apart, both alone.
        {"half pixels go to the upper bin", {-0.5f, 5.5f}, 1024, -2000, 1024, -1024},
        {"half pixels five bins apart stay", {-0.5f, 4.5f}, 1024, 5, -0.5f, 4.5f},
        // A half pixel next to whole ones: 5.5 in bin 108 lies six bins above 0 (bin 102),
        // 5.0 (bin 107) five; -0.5 (bin 102) lies five below 5 and six below 5.5.
        {"5.5 is six bins above 0", {0, 5.5f}, 1024, -2000, 1024, -1024},
        {"5 is five bins above 0", {0, 5}, 1024, 5, 0, 5},
        {"-0.5 is five bins below 5", {-0.5f, 5}, 1024, 5, -0.5f, 5},
        {"-1 is six bins below 5", {-1, 5}, 1024, -2000, 1024, -1024},
        {"the highest of three alone by six bins", {0, 0.5f, 6.5f}, 1024, 0, 0, 0.5f},
        {"two cells in the highest bin stay", {-40, -40, 0, 0}, 1024, 39, -40, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        int ok[16][16] = {};
        float ep[16][16] = {};
        for (size_t i = 0; i < c.valid.size(); i++) {
            const int m = static_cast<int>(i) * 5 % 16, n = static_cast<int>(i) * 3 % 16;
            ok[m][n] = CQ_OK[m][n] = 1;
            ep[m][n] = ErrorPixel_x[m][n] = c.valid[i];
        }
        // An invalid cell's value takes no part.
        ErrorPixel_x[15][15] = ep[15][15] = 99.0f;
        W_CO = c.wco;
        Cores = 4;
        Thread_RunningAll = 1;
        analysis_collect_step();
        deviation_text_step();
        EXPECT_EQ(Thread_RunningAll.load(), 0);
        EXPECT_EQ(Dev_All_Pro, c.deviation);
        EXPECT_EQ(wmin_error, c.wmin);
        EXPECT_EQ(wmax_error, c.wmax);
        EXPECT_EQ(std::string(dev_all_str), std::to_string(c.deviation));
        const ref::Deviation want = ref::collect(ok, ep, c.wco);
        EXPECT_EQ(want.dev, c.deviation);
        for (int m = 0; m < 16; m++)
            for (int n = 0; n < 16; n++) ASSERT_EQ(CQ_OK[m][n], ok[m][n]);
    }
}

// A run is complete when the flags of slots 0 to Cores - 2 are all clear, whatever the
// other slots hold; with one processor never.
TEST_F(AnalysisStage, CompletionLooksAtTheBusyFlagsOfTheRunsSlots) {
    struct Case {
        int cores, busy_slot;  // -1: none busy
        bool complete;
    } cases[] = {
        {4, -1, true}, {4, 0, false}, {4, 1, false},  {4, 2, false}, {4, 3, true},
        {3, -1, true}, {3, 0, false}, {3, 1, false},  {3, 2, true},  {2, -1, true},
        {2, 0, false}, {2, 1, true},  {1, -1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cores << " cores, slot " << c.busy_slot << " busy");
        reset();
        for (auto &f : Thread_Running) f = 0;
        if (c.busy_slot >= 0) Thread_Running[c.busy_slot] = 1;
        CQ_OK[3][3] = CQ_OK[3][4] = 1;
        ErrorPixel_x[3][3] = 1;
        ErrorPixel_x[3][4] = 3;
        W_CO = 1000;
        Cores = c.cores;
        Thread_RunningAll = 1;
        Dev_All_Pro = -999;
        analysis_collect_step();
        EXPECT_EQ(Thread_RunningAll.load(), c.complete ? 0 : 1);
        EXPECT_EQ(Dev_All_Pro, c.complete ? 2 : -999);
        Thread_Running[c.busy_slot >= 0 ? c.busy_slot : 0] = 0;
    }
    Thread_RunningAll = 0;
}

TEST_F(AnalysisStage, DeviationText) {
    const std::pair<int, const char *> cases[] = {
        {-999, ""}, {-998, "--"}, {-2000, "-2000"}, {0, "0"}, {197, "197"}};
    for (const auto &c : cases) {
        Dev_All_Pro = c.first;
        std::strcpy(dev_all_str, "junk");
        deviation_text_step();
        EXPECT_STREQ(dev_all_str, c.second);
    }
}

// At shutdown running workers are asked to stop, joined, and the images released.
TEST_F(AnalysisStage, ShutdownStopsAndJoinsRunningWorkers) {
    textured_pair(1024, 768, [](int, int) { return 2; });
    analysis_processor_count = fx::procs_8;
    set_selection(0, 1023, 0, 767);
    ASSERT_EQ(analysis_start_step(viewer), 1);
    ASSERT_EQ(Thread_RunningAll.load(), 1);
    analysis_shutdown();
    for (int k = 0; k < 3; k++) EXPECT_EQ(Thread_Running[k].load(), 0);
    EXPECT_EQ(Thread_RunningAll.load(), 0);
    EXPECT_EQ(fimage_sol, nullptr);
    EXPECT_EQ(fimage_sor, nullptr);
    // Nothing left to do: a second call is harmless.
    analysis_shutdown();
}

}  // namespace

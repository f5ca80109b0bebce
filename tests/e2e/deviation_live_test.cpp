// The viewer in-process with a real window: a real key press that changes a correction
// starts a new analysis, and the panel's deviation text follows. With two processors the
// analysis runs on the main thread within one loop step; with more, on workers while the
// loop goes on: both, whatever the machine has. No wait looks for a state that lasts only
// while a run is in progress: a run can start and end within one loop step.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analysis.h"
#include "unit/private_program_dir.h"
#include "viewer/globals.h"
#include "viewer/quelta_image_viewer.h"
#include "resource/bmp_writer.h"

namespace {

// A textured pair whose right image is the left one shifted by 6 pixels.
void write_plane_pair(const std::string &dir, int w, int h) {
    auto tex = [](int x, int y, int c) {
        unsigned v = static_cast<unsigned>(x * 2654435761u) ^ static_cast<unsigned>(y * 40503u) ^ (c * 977u);
        v ^= v >> 13;
        return static_cast<uint8_t>(40 + (v * 2246822519u >> 24) % 180);
    };
    std::vector<uint8_t> l(static_cast<size_t>(w) * h * 3), r(l.size());
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) {
                l[(static_cast<size_t>(y) * w + x) * 3 + c] = tex(x / 2, y / 2, c);
                r[(static_cast<size_t>(y) * w + x) * 3 + c] = tex((x - 6) / 2, y / 2, c);
            }
    write_bmp24((dir + "/quelta_pl.bmp").c_str(), w, h, l);
    write_bmp24((dir + "/quelta_pr.bmp").c_str(), w, h, r);
}

// Runs loop iterations until pred holds or the time is up.
template <typename Pred>
bool run_until(Pred pred, int timeout_ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < until) {
        main_loop_iteration();
        if (pred()) return true;
    }
    return false;
}

// The start of a run asks for the processor count once: the forced count also counts the
// starts (main thread only).
int g_processors = 0;
int g_starts = 0;
int forced_processors() {
    g_starts++;
    return g_processors;
}

// Worker threads are made by the viewer's own function, but each waits before its band
// while the gate is shut: a run on workers then stays in progress for as long as the test
// wants to look at it, however fast it would end.
SDL_Thread *(*const g_default_create)(SDL_ThreadFunction, void *) = analysis_create_thread;
int (*const g_default_count)(void) = analysis_processor_count;
std::atomic<bool> g_gate_open{true};
std::atomic<int> g_created{0};
std::atomic<SDL_ThreadFunction> g_worker_fn{nullptr};
int gated_worker(void *data) {
    while (!g_gate_open.load()) SDL_Delay(1);
    return g_worker_fn.load()(data);
}
SDL_Thread *gated_create(SDL_ThreadFunction fn, void *data) {
    g_created++;
    g_worker_fn = fn;
    return g_default_create(gated_worker, data);
}

class DeviationLive : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        // Each instance starts the viewer anew in this process: its analysis begins from the
        // start values, not from the result the instance before it left.
        reset_analysis_globals();
        g_processors = GetParam();
        g_starts = 0;
        g_created = 0;
        g_gate_open = true;
        analysis_processor_count = forced_processors;
        analysis_create_thread = gated_create;
    }
    void TearDown() override {
        g_gate_open = true;
        if (started_) {
            running = 0;
            viewer_cleanup();
        }
        analysis_processor_count = g_default_count;
        analysis_create_thread = g_default_create;
    }
    bool started_ = false;
};

}  // namespace

TEST_P(DeviationLive, AKeyPressThatChangesACorrectionRenewsTheDeviation) {
    char templ[] = "/tmp/qv-devlive-XXXXXX";
    std::string dir = mkdtemp(templ);
    write_plane_pair(dir, 640, 480);
    // clang-format off
    std::vector<std::string> args = {"quelta_image_viewer", dir, "l", "r", "2", "0", "0", "1", "1", "0", "0",
                                     "1", "1", "0", "0", "0", "0", "0", "0", "0", "0", "0", "1", "1"};
    // clang-format on
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    ASSERT_EQ(viewer_startup(static_cast<int>(argv.size()), argv.data()), -1);
    started_ = true;
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");

    // The first analysis of the whole 640 x 480 preview.
    ASSERT_TRUE(run_until([] { return Thread_RunningAll.load() == 0 && Dev_All_Pro > -990; }, 90000))
        << "no deviation came";
    std::string first = dev_all_str;
    EXPECT_EQ(first, std::to_string(Dev_All_Pro));
    float yaw_before = verticalax;

    // From here on the workers of a run wait at the gate.
    g_gate_open = false;
    const int starts_before = g_starts;
    const int created_before = g_created;
    // A real key press: 'o' raises the vertical-axis correction by one step.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
    std::string focus = "xdotool windowfocus --sync " + std::to_string(info.info.x11.window);
    ASSERT_EQ(std::system(focus.c_str()), 0);
    for (int i = 0; i < 20; i++) {
        ASSERT_EQ(std::system("xdotool key o"), 0);
        main_loop_iteration();
    }
    EXPECT_GT(verticalax, yaw_before);
    // The geometry changed: a new run has started.
    EXPECT_GT(g_starts, starts_before);
    ASSERT_EQ(Cores, GetParam() >= 4 ? 4 : GetParam());
    if (GetParam() >= 3) {
        // On workers the loop goes on while the run is in progress: the first press started
        // it, the later ones only marked the geometry as changed again, and the text is empty.
        EXPECT_EQ(g_starts - starts_before, 1);
        EXPECT_EQ(g_created - created_before, Cores - 1);
        EXPECT_EQ(Thread_RunningAll.load(), 1);
        EXPECT_STREQ(dev_all_str, "");
    } else {
        // On the main thread every run has started and ended within its loop step.
        EXPECT_EQ(g_created.load(), 0);
        EXPECT_EQ(Thread_RunningAll.load(), 0);
    }
    // Opened, the held run goes on; when later presses changed the geometry again it stops
    // at its workers' first cell. The last run analyses the last geometry, and its result
    // replaces the text.
    g_gate_open = true;
    ASSERT_TRUE(run_until(
        [] { return Thread_RunningAll.load() == 0 && WidthHasMoved.load() == 0 && Dev_All_Pro > -990; },
        90000));
    EXPECT_EQ(analysis_input.verticalax, verticalax);
    std::string second = dev_all_str;
    EXPECT_EQ(second, std::to_string(Dev_All_Pro));
    EXPECT_NE(second, first);
}

INSTANTIATE_TEST_SUITE_P(Processors, DeviationLive, ::testing::Values(2, 8),
                         [](const ::testing::TestParamInfo<int> &p) { return std::to_string(p.param); });

QV_TEST_MAIN_IN_PRIVATE_FOLDER

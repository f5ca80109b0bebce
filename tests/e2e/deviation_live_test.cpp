// The viewer in-process with a real window: a real key press that changes a correction
// starts a new analysis, and the panel's deviation text follows. With two processors the
// analysis runs on the main thread within one loop step; with more, on workers while the
// loop goes on: both, whatever the machine has.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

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

int g_processors = 0;
int forced_processors() { return g_processors; }

class DeviationLive : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        g_processors = GetParam();
        analysis_processor_count = forced_processors;
    }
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
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");

    // The first analysis of the whole 640 x 480 preview.
    ASSERT_TRUE(run_until([] { return Thread_RunningAll.load() == 0 && Dev_All_Pro > -990; }, 90000))
        << "no deviation came";
    std::string first = dev_all_str;
    EXPECT_EQ(first, std::to_string(Dev_All_Pro));
    float yaw_before = verticalax;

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
    // The geometry changed: a new run starts and its result replaces the text. Workers
    // leave the run visible between loop steps; on the main thread it has started and
    // ended within the step.
    if (GetParam() >= 3) {
        ASSERT_TRUE(
            run_until([] { return Thread_RunningAll.load() != 0 || WidthHasMoved.load() != 0; }, 5000));
    }
    ASSERT_EQ(Cores, GetParam() >= 4 ? 4 : GetParam());
    ASSERT_TRUE(run_until(
        [] { return Thread_RunningAll.load() == 0 && WidthHasMoved.load() == 0 && Dev_All_Pro > -990; },
        90000));
    std::string second = dev_all_str;
    EXPECT_EQ(second, std::to_string(Dev_All_Pro));
    EXPECT_NE(second, first);
    running = 0;
    viewer_cleanup();
}

INSTANTIATE_TEST_SUITE_P(Processors, DeviationLive, ::testing::Values(2, 8),
                         [](const ::testing::TestParamInfo<int> &p) { return std::to_string(p.param); });

QV_TEST_MAIN_IN_PRIVATE_FOLDER

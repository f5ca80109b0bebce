// Shared set-up of the analysis tests: generated preview pairs in the record the viewer
// hands the analysis, and the analysis globals brought back to their start values around
// each test.
#pragma once

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "analysis/analysis.h"
#include "analysis_reference.h"
#include "hash_noise.h"

namespace fx {

using PixelFn = std::function<void(int x, int y, uint8_t *bgr)>;

inline ref::Image make_image(int w, int h, const PixelFn &fn) {
    ref::Image img(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) fn(x, y, img.at(x, y));
    return img;
}

inline void release_bitmap(FIBITMAP *&b) {
    if (b) FreeImage_Unload(b);
    b = nullptr;
}

// Base fixture: every analysis global back to its start value, and the seams restored.
class AnalysisTest : public ::testing::Test {
  protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        analysis_shutdown();
        release_bitmap(viewer.finput_l);
        release_bitmap(viewer.finput_r);
        reset();
    }

    // What the viewer hands the start step: the state a viewer has at its start (no
    // selection, no corrections), started with a pair's 23 arguments, with the preview pair
    // that set_pair made.
    static inline AnalysisInput viewer{};

    // Every analysis global at its start value, the viewer's record as above; the default
    // seams.
    static void reset() {
        release_bitmap(fimage_sol);
        release_bitmap(fimage_sor);
        reset_analysis_globals();
        AnalysisInput start{};
        start.ArgCount = 23;
        start.ccorr = 1.0f;
        start.finput_l = viewer.finput_l;
        start.finput_r = viewer.finput_r;
        start.WP = viewer.WP;
        start.HP = viewer.HP;
        viewer = start;
        analysis_processor_count = default_count;
        analysis_create_thread = default_create;
    }

    // The preview pair: left and right images of one size.
    static void set_pair(const ref::Image &l, const ref::Image &r) {
        release_bitmap(viewer.finput_l);
        release_bitmap(viewer.finput_r);
        viewer.finput_l = ref::to_bitmap(l);
        viewer.finput_r = ref::to_bitmap(r);
        viewer.WP = l.w;
        viewer.HP = l.h;
    }

    static void set_selection(int left, int right, int top, int bottom, int cl = 0, int cr = 0) {
        viewer.FrameLeft_x = static_cast<uint16_t>(left);
        viewer.FrameRight_x = static_cast<uint16_t>(right);
        viewer.FrameTop_y = static_cast<uint16_t>(top);
        viewer.FrameBottom_y = static_cast<uint16_t>(bottom);
        viewer.Curt_L = cl;
        viewer.Curt_R = cr;
    }

    // Runs the analysis stage of the loop until a run has been collected.
    static void run_until_collected(double seconds = 120) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        do {
            if (analysis_start_step(viewer)) {
                analysis_collect_step();
                deviation_text_step();
            }
            if (Thread_RunningAll == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < end);
        FAIL() << "the run was not collected in time";
    }

    static inline int (*default_count)(void) = analysis_processor_count;
    static inline SDL_Thread *(*default_create)(SDL_ThreadFunction, void *) = analysis_create_thread;
};

inline int procs_1() { return 1; }
inline int procs_2() { return 2; }
inline int procs_3() { return 3; }
inline int procs_4() { return 4; }
inline int procs_8() { return 8; }

}  // namespace fx

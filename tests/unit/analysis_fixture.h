// Shared set-up of the analysis tests: generated preview pairs and the analysis globals
// brought back to their start values around each test.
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
#include "viewer/globals.h"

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
        release_bitmap(finput_l);
        release_bitmap(finput_r);
        reset();
    }

    // Every analysis and viewer global at its start value, the preview pair that set_pair
    // made kept, started with a pair's 23 arguments; the default seams.
    static void reset() {
        release_bitmap(fimage_sol);
        release_bitmap(fimage_sor);
        reset_analysis_globals();
        FIBITMAP *l = finput_l, *r = finput_r;
        unsigned char *bl = bits_l, *br = bits_r;
        const int wp = WP, hp = HP, pitch = MyPitch;
        reset_viewer_globals();
        finput_l = l;
        finput_r = r;
        bits_l = bl;
        bits_r = br;
        WP = wp;
        HP = hp;
        MyPitch = pitch;
        ArgCount = 23;
        analysis_processor_count = default_count;
        analysis_create_thread = default_create;
    }

    // The preview pair: left and right images of one size.
    static void set_pair(const ref::Image &l, const ref::Image &r) {
        release_bitmap(finput_l);
        release_bitmap(finput_r);
        finput_l = ref::to_bitmap(l);
        finput_r = ref::to_bitmap(r);
        bits_l = FreeImage_GetBits(finput_l);
        bits_r = FreeImage_GetBits(finput_r);
        WP = l.w;
        HP = l.h;
        MyPitch = static_cast<int>(FreeImage_GetPitch(finput_l));
    }

    static void set_selection(int left, int right, int top, int bottom, int cl = 0, int cr = 0) {
        FrameLeft_x = static_cast<uint16_t>(left);
        FrameRight_x = static_cast<uint16_t>(right);
        FrameTop_y = static_cast<uint16_t>(top);
        FrameBottom_y = static_cast<uint16_t>(bottom);
        Curt_L = cl;
        Curt_R = cr;
    }

    // Runs the analysis stage of the loop until a run has been collected.
    static void run_until_collected(double seconds = 120) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        do {
            if (analysis_start_step()) {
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

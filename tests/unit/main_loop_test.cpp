// The viewer started in-process: start-up values, one loop iteration at a time, and the
// end of the loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "unit/private_program_dir.h"
#include "unit/test_pair.h"
#include "viewer/globals.h"
#include "viewer/panel.h"
#include "viewer/quelta_image_viewer.h"

namespace {

std::string folder;

// The viewer is started once for the suite, from the start values of every global. Each
// test finds the loop running with the shift the command line gave, whichever tests ran
// before it; the viewer is cleaned up after the last test.
class MainLoop : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        reset_viewer_globals();
        char templ[] = "/tmp/qv-mainloop-XXXXXX";
        folder = mkdtemp(templ);
        write_test_pair(folder, 300, 200);
        // clang-format off
        std::vector<std::string> args = {"quelta_image_viewer", folder, "left name", "right name", "2", "0", "0",
                                         "1", "1", "0.1", "0.2", "0.5", "0.5", "0.05", "0.1", "0.2", "0",
                                         "0.1", "0", "0", "0", "0", "1.05", "1"};
        // clang-format on
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        startup_status = viewer_startup(static_cast<int>(argv.size()), argv.data());
        ccorr_at_startup = ccorr;
        scroll_pro_at_startup = Scroll_Pro;
        scrollx_at_startup = scrollx;
    }
    static void TearDownTestSuite() {
        if (startup_status == -1) viewer_cleanup();
    }
    void SetUp() override {
        running = 1;
        R_Value = 0;
        Scroll_Pro = scroll_pro_at_startup;
        scrollx = scrollx_at_startup;
    }
    static int startup_status;
    static float ccorr_at_startup;  // the width factor before the first event
    static int scroll_pro_at_startup;
    static float scrollx_at_startup;
};
int MainLoop::startup_status = 0;
float MainLoop::ccorr_at_startup = 0;
int MainLoop::scroll_pro_at_startup = 0;
float MainLoop::scrollx_at_startup = 0;

void push(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
}

}  // namespace

TEST_F(MainLoop, StartUpSetsTheLoopState) {
    ASSERT_EQ(startup_status, -1);
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    EXPECT_EQ(running, 1);
    EXPECT_EQ(WP, 300);
    EXPECT_EQ(HP, 200);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    // x = floor(299 * 0.1 + 0.5), y = floor(199 * 0.2 + 0.5), w = floor(299 * 0.5 + 0.5) + 1,
    // h = floor(199 * 0.5 + 0.5) + 1.
    const int expected[4] = {30, 40, 151, 101};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(Selection[i], expected[i]);
        EXPECT_EQ(Selection_ini[i], expected[i]);
    }
    EXPECT_EQ(FrameLeft_x, 30);
    EXPECT_EQ(FrameRight_x, 180);
    EXPECT_EQ(FrameTop_y, 40);
    EXPECT_EQ(FrameBottom_y, 140);
    EXPECT_EQ(D_Linie, 30 + 151 / 2);
    EXPECT_EQ(Curt_L, 15);  // floor(150 * 0.1 + 0.5)
    EXPECT_EQ(Curt_R, 30);
    EXPECT_EQ(Scroll_Pro, 50);
    EXPECT_FLOAT_EQ(scrollx, 15.0f);
    EXPECT_FLOAT_EQ(phantogram_ini, 0.1f);
    EXPECT_FLOAT_EQ(scalingx_ini, 1.05f);
    // No event yet: the width factor keeps its start value.
    EXPECT_EQ(ccorr_at_startup, 1.0f);
    EXPECT_EQ(ColLimits[1], 255);
    EXPECT_EQ(ColLimits[3], 0);
    EXPECT_NE(KeyState, nullptr);
    EXPECT_STREQ(LeftName, "left name");
}

TEST_F(MainLoop, TheFirstEventTracksTheCommandLineCorrections) {
    ASSERT_EQ(startup_status, -1);
    push(SDL_USEREVENT);
    main_loop_iteration();
    EXPECT_FLOAT_EQ(ccorr, 1.05f);
    EXPECT_FLOAT_EQ(phantogram_old, 0.1f);
    EXPECT_EQ(running, 1);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "quelta_image_viewer");
}

// Each polled event takes the shift in pixels from the per mille, (WP x Scroll_Pro) / 1000
// without rounding, and a per mille that differs from the one seen at the previous event
// marks the geometry as changed.
TEST_F(MainLoop, EachEventTakesTheShiftFromThePerMille) {
    ASSERT_EQ(startup_status, -1);
    ASSERT_EQ(WP, 300);
    commontrapez_old = commontrapez;
    symtrapez_old = symtrapez;
    phantogram_old = phantogram;
    edgewarp_old = edgewarp;
    verticalax_old = verticalax;
    scalingx_old = scalingx;
    struct Case {
        int pro;
        float scroll;
        int moved;
    } cases[] = {
        {55, 16.5f, 1}, {55, 16.5f, 0}, {-55, -16.5f, 1}, {-1, -0.3f, 1}, {3, 0.9f, 1}, {3, 0.9f, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pro);
        Scroll_Pro = c.pro;
        scrollx = 1234.0f;
        WidthHasMoved = 0;
        push(SDL_USEREVENT);
        event_batch();
        EXPECT_EQ(scrollx, c.scroll);
        EXPECT_EQ(WidthHasMoved.load(), c.moved);
        EXPECT_EQ(LastScrollPro, c.pro);
    }
    Scroll_Pro = 50;
    push(SDL_USEREVENT);
    event_batch();
}

TEST_F(MainLoop, ClosingKeepsTheStatusAButtonSetAndDrawsOneMoreFrame) {
    ASSERT_EQ(startup_status, -1);
    skip(nullptr);
    EXPECT_EQ(running, 0);
    // Events after the button in the same batch still take effect.
    Scroll_Pro = 100;
    push(SDL_QUIT);
    push(SDL_USEREVENT);
    main_loop_iteration();
    EXPECT_FLOAT_EQ(scrollx, 30.0f);
    EXPECT_EQ(running, 0);
    // The status the loop's end hands back (viewer_cleanup, after the suite, returns it).
    EXPECT_EQ(R_Value, 98);
}

TEST_F(MainLoop, TheProgramFolderIsPrivateToThisProcess) {
    ASSERT_EQ(startup_status, -1);
    EXPECT_EQ(std::string(exepath), private_program_dir());
}

QV_TEST_MAIN_IN_PRIVATE_FOLDER

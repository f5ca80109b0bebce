/*
 * Checks the figures the panel shows for the current selection: its percentages of the preview,
 * the output size in pixels for each output mode and ratio lock, the start-up size, the step that
 * sets ratio, size and short names, and the shortening of file names. Each case writes viewer
 * globals such as WP, HP, Selection, CroppOutput, ReqWidth, ReqHeight, PreviewScale and the lock
 * globals, then calls one figures function and reads the result back from globals or from the
 * returned OutputSize. The fixture resets the globals before each of its tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "viewer/globals.h"
#include "viewer/panel_figures.h"

namespace {

// floor(v + 0.5), for the expected values below.
int round_half_up(double v) { return static_cast<int>(std::floor(v + 0.5)); }

class FiguresTest : public ::testing::Test {
  protected:
    // WP 801 and HP 601 put the preview's last pixel at 800 and 600, so the percentages in the
    // tables come out as round numbers.
    void SetUp() override {
        reset_viewer_globals();
        WP = 801;
        HP = 601;
        CroppOutput = 0;
        std::strcpy(LeftName, "left.jpg");
        std::strcpy(RightName, "right.jpg");
    }
    // Selection holds x, y, width and height in that order.
    void select(int x, int y, int w, int h) {
        Selection[0] = x;
        Selection[1] = y;
        Selection[2] = w;
        Selection[3] = h;
    }
};

struct PercentCase {
    int wp, hp, x, y, w, h;
    float left, top, width, height;
};

// The expected figures follow 100·x/(WP−1) for the left edge and 100·(w−1)/(WP−1) for the width,
// and the same with y, h and HP−1: in the second case 200/800 and 400/800 give 25 and 50, and a
// zero width gives 100·(−1)/800 = −0.125. A one-pixel side has WP−1 = 0, and the cases expect 0
// and 100 there.
TEST_F(FiguresTest, PercentagesOfThePreview) {
    // clang-format off
    const PercentCase cases[] = {
        // The whole preview.
        {801, 601, 0, 0, 801, 601, 0.0f, 0.0f, 100.0f, 100.0f},
        // A quarter in from the top left, half the sides.
        {801, 601, 200, 150, 401, 301, 25.0f, 25.0f, 50.0f, 50.0f},
        // An empty selection (before the upkeep turns it into the whole preview).
        {801, 601, 0, 0, 0, 0, 0.0f, 0.0f, -0.125f, 100.0f * -1 / 600},
        // A preview one pixel wide and one pixel high: the selection that covers it.
        {1, 1, 0, 0, 1, 1, 0.0f, 0.0f, 100.0f, 100.0f},
        // One pixel wide, normal height.
        {1, 601, 0, 300, 1, 301, 0.0f, 50.0f, 100.0f, 50.0f},
    };
    // clang-format on
    for (const PercentCase &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.wp << "x" << c.hp << " sel " << c.x << "," << c.y << " " << c.w << "x" << c.h);
        WP = c.wp;
        HP = c.hp;
        select(c.x, c.y, c.w, c.h);
        figures_percent();
        EXPECT_FLOAT_EQ(leftedge, c.left);
        EXPECT_FLOAT_EQ(bottomedge, c.top);
        EXPECT_FLOAT_EQ(selwidth, c.width);
        EXPECT_FLOAT_EQ(selheight, c.height);
        // For the one-pixel previews a plain quotient by WP−1 would not be finite.
        EXPECT_TRUE(std::isfinite(leftedge) && std::isfinite(selwidth));
    }
}

struct SizeCase {
    const char *what;
    int mode, req_w, req_h;
    float scale;
    int locked, user_ratio, w, h;
    int out_w, out_h;
};

// Worked cases: box mode 3 fits the wider 800×400 to the width, 1600×800, and the taller 300×400
// to the height, 900×1200; with no request the selection is divided by the scale, 401/0.25 = 1604;
// a 1:1 lock takes the mean, (300+301)/2 = 300.5, rounded up to 301; 1000·301/400 = 752.5 rounds
// to 753.
TEST_F(FiguresTest, OutputSizeInEveryModeAndLock) {
    // clang-format off
    const SizeCase cases[] = {
        {"box, selection wider", 3, 1600, 1200, 1.0f, 0, 0, 800, 400, 1600, 800},
        {"box, selection taller", 3, 1600, 1200, 1.0f, 0, 0, 300, 400, 900, 1200},
        {"box, equal ratios take the height", 3, 1600, 1200, 1.0f, 0, 0, 401, 301,
         round_half_up(1200.0 * 401 / 301), 1200},
        {"box after key 0 (no request)", 3, 0, 0, 1.0f, 0, 0, 800, 400, 0, 0},
        {"box without a requested height", 3, 1600, 0, 1.0f, 0, 0, 800, 400, 0, 0},
        {"requested width", 0, 1000, 0, 1.0f, 0, 0, 400, 301, 1000, round_half_up(1000.0 * 301 / 400)},
        {"requested height", 2, 0, 900, 1.0f, 0, 0, 400, 300, 1200, 900},
        {"width wins over height", 1, 1000, 900, 1.0f, 0, 0, 400, 300, 1000, 750},
        {"no request, scaled", 0, 0, 0, 0.25f, 0, 0, 401, 300, 1604, 1200},
        {"no request in mode 4 after key 0", 4, 0, 0, 0.5f, 0, 0, 301, 200, 602, 400},
        {"command-line lock, mode 4", 4, 1600, 900, 0.5f, 1, 0, 301, 200, 602, 400},
        {"command-line lock, mode 5", 5, 1600, 900, 2.0f, 1, 0, 301, 200, 151, 100},
        {"command-line lock, other mode", 2, 1600, 900, 0.5f, 1, 0, 301, 200, 1600, 900},
        {"ESC back to the lock after key 0", 2, 0, 0, 1.0f, 1, 0, 301, 200, 0, 0},
        {"1:1 mean, halves round up", 4, 0, 0, 1.0f, 1, 1, 300, 301, 301, 301},
        {"1:1 by shift", 4, 0, 0, 0.5f, 1, -1, 300, 200, 500, 500},
        {"5:4", 4, 1600, 900, 0.25f, 1, 2, 250, 200, 1000, 800},
        {"9:16", 5, 1600, 900, 1.0f, 1, -5, 90, 160, 90, 160},
        // A zero side (only before the upkeep replaces it) gives 0 for its quotient.
        {"zero selection width", 0, 1000, 0, 1.0f, 0, 0, 0, 300, 1000, 0},
        {"zero selection height in the box", 3, 1600, 1200, 1.0f, 0, 0, 0, 0, 0, 1200},
        // Products beyond 32 bits.
        {"large request", 0, 100000, 0, 1.0f, 0, 0, 40000, 30000, 100000, 75000},
        // A scale that is not above 0 counts as 1.
        {"zero scale", 0, 0, 0, 0.0f, 0, 0, 401, 300, 401, 300},
    };
    // clang-format on
    for (const SizeCase &c : cases) {
        SCOPED_TRACE(c.what);
        CroppOutput = c.mode;
        ReqWidth = c.req_w;
        ReqHeight = c.req_h;
        PreviewScale = c.scale;
        const OutputSize s = figures_output_size(c.w, c.h, c.locked, c.user_ratio);
        EXPECT_EQ(s.width, c.out_w);
        EXPECT_EQ(s.height, c.out_h);
    }
}

TEST_F(FiguresTest, StartupSizeUsesTheCommandLineLockOnly) {
    // At start-up the lock is the command line's and no ratio key has been pressed:
    // a stale lock state must not count.
    CroppOutput = 2;
    ReqWidth = 1600;
    ReqHeight = 900;
    RatioLocked_ini = 1;
    RatioLocked = 0;
    UserRatio = 3;
    select(0, 0, 401, 300);
    // With RatioLocked_ini set and mode 2 the request 1600×900 is taken as it stands; once the
    // lock is cleared the width wins and the height follows the selection, 1600·300/401 ≈ 1197.
    figures_startup_size();
    EXPECT_EQ(SelWidth, 1600);
    EXPECT_EQ(SelHeight, 900);

    RatioLocked_ini = 0;
    figures_startup_size();
    EXPECT_EQ(SelWidth, 1600);
    EXPECT_EQ(SelHeight, round_half_up(1600.0 * 300 / 401));
}

TEST_F(FiguresTest, OutputStepSetsRatioSizeAndShortNames) {
    CroppOutput = 4;
    PreviewScale = 0.5f;
    RatioLocked = 1;
    UserRatio = 1;
    select(10, 10, 300, 200);
    std::strcpy(LeftName, "abcdefghijklmnopqrstuvwxyz.jpg");  // 30 characters
    figures_output();
    // ratio is the selection's 300/200; both sizes are the 1:1 mean of 300/0.5 and 200/0.5,
    // (600+400)/2 = 500.
    EXPECT_FLOAT_EQ(ratio, 1.5f);
    EXPECT_EQ(SelWidth, 500);
    EXPECT_EQ(SelHeight, 500);
    EXPECT_STREQ(LeftName, "~ghijklmnopqrstuvwxyz.jpg");
    EXPECT_STREQ(RightName, "right.jpg");

    // A zero selection height gives a ratio of 0 rather than a division by zero.
    select(10, 10, 300, 0);
    figures_output();
    EXPECT_EQ(ratio, 0.0f);
}

// Names of at most 24 characters stay; longer ones become a tilde followed by their last 24
// characters, 25 in all.
TEST(FiguresNames, ShorteningKeepsTheLast24Characters) {
    const std::string a24(24, 'a');
    // 487 + 24 = 511 characters, the longest name that fits buf with its terminator.
    const std::string long_name = std::string(487, 'x') + "the_last_24_characters!!";
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {a24, a24},
        {"b" + a24, "~" + a24},
        {"123456" + std::string("789012345678901234567890"), "~789012345678901234567890"},
        {long_name, "~the_last_24_characters!!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        char buf[512];
        // The '#' filler past the terminator makes any result that depends on bytes beyond the
        // copied string show up in the comparison.
        std::memset(buf, '#', sizeof buf);
        std::memcpy(buf, c.in.c_str(), c.in.size() + 1);
        figures_shorten_name(buf);
        EXPECT_EQ(std::string(buf), c.out);
        // A shortened name stays as it is.
        figures_shorten_name(buf);
        EXPECT_EQ(std::string(buf), c.out);
    }
}

}  // namespace

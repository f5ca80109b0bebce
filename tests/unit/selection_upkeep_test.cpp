// The ratio keys, the per-frame selection upkeep and the edge columns of the preview
// mapping that hold the selection inside the columns where both eyes have image data.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "platform/clock.h"
#include "viewer/globals.h"
#include "viewer/keys.h"
#include "viewer/panel_figures.h"
#include "viewer/quelta_image_viewer.h"
#include "viewer/selection.h"
#include "selection_fixture.h"

namespace {

// Fixture for the upkeep tests. Every test starts from the reset viewer globals, a 1000 x 750
// preview, output mode 4, and the selection from column 100 to 599 and row 50 to 449. The tests
// that loop over cases call SetUp by hand at the start of each case, so no case sees what the one
// before it left behind.
class Upkeep : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_viewer_globals();
        WP = 1000;
        HP = 750;
        CroppOutput = 4;
        WidthHasMoved = 0;
        // The edges and the rectangle are set separately but agree: width 599 - 100 + 1 = 500 and
        // height 449 - 50 + 1 = 400, the same as set_edges would give.
        set_frame_edges(100, 599, 50, 449);
        Selection[0] = 100;
        Selection[1] = 50;
        Selection[2] = 500;
        Selection[3] = 400;
        // The curtain fit only runs when the last polled event carries no button, so a hover is
        // the neutral start.
        last_event_hover();
        // The ratio keys read the shift state from SDL's modifier state, which is process-wide, so
        // it is cleared here.
        SDL_SetModState(KMOD_NONE);
    }
};

// ---- Ratio keys ----

struct RatioKeyCase {
    // The key pressed and whether shift is held; the remaining fields are the expected UserRatio,
    // requested size and locked ratio.
    int digit;
    bool shift;
    int user_ratio, req_w, req_h;
    float ratio;
};

// Shift gives the upright variant: the requested width and height swap and UserRatio turns
// negative. For example, key 5 gives 16 x 9, ratio 1.7777778; with shift it gives 9 x 16, ratio
// 0.5625. Key 1 is the same both ways. The ratios are compared with exact float equality.
TEST_F(Upkeep, RatioKeysLockToTheKeysRatioWithTheUprightVariantUnderShift) {
    // clang-format off
    const RatioKeyCase cases[] = {
        {1, false, 1, 1, 1, 1.0f},          {1, true, 1, 1, 1, 1.0f},
        {2, false, 2, 5, 4, 1.25f},         {2, true, -2, 4, 5, 0.8f},
        {3, false, 3, 4, 3, 1.3333334f},    {3, true, -3, 3, 4, 0.75f},
        {4, false, 4, 3, 2, 1.5f},          {4, true, -4, 2, 3, 0.6666667f},
        {5, false, 5, 16, 9, 1.7777778f},   {5, true, -5, 9, 16, 0.5625f},
        {6, false, 6, 2, 1, 2.0f},          {6, true, -6, 1, 2, 0.5f},
    };
    // clang-format on
    for (int mode : {4, 5}) {
        for (const auto &c : cases) {
            SetUp();
            CroppOutput = mode;
            SDL_SetModState(c.shift ? KMOD_LSHIFT : KMOD_NONE);
            ratio_key_lock(c.digit);
            // The trace sits before the checks, so each failure names the mode, key and shift that
            // caused it.
            SCOPED_TRACE(testing::Message() << "mode " << mode << " key " << c.digit << " shift " << c.shift);
            EXPECT_EQ(UserRatio, c.user_ratio);
            EXPECT_EQ(ReqWidth, c.req_w);
            EXPECT_EQ(ReqHeight, c.req_h);
            EXPECT_EQ(LockedRatio, c.ratio);
            EXPECT_EQ(RatioLocked, 1);
            // WidthHasMoved is read through load(); the lock always sets it to 1.
            EXPECT_EQ(WidthHasMoved.load(), 1);
        }
    }
    // Clears the shift left by the last case so later tests do not inherit it.
    SDL_SetModState(KMOD_NONE);
}

struct RatioRectCase {
    // The preview size, the key with its shift, and the expected left, right, top and bottom
    // edges.
    int wp, hp, digit;
    bool shift;
    int l, r, t, b;
};

// The new selection spans the full width or the full height and is centred on the other axis.
// First case: 1000 / 1.7777778 gives about 562.5 rows, centred in 750 as top 94 and bottom 656.
// With shift the ratio is 0.5625, so 750 rows take about 422 columns, placed at 289 to 711.
TEST_F(Upkeep, RatioKeysPutACentredSelectionSpanningTheHeightOrTheWidth) {
    // clang-format off
    const RatioRectCase cases[] = {
        {1000, 750, 5, false, 0, 999, 94, 656},
        {1000, 750, 5, true, 289, 711, 0, 749},
        {600, 600, 1, false, 0, 599, 0, 599},
        {1000, 750, 1, false, 125, 875, 0, 749},
        // r x HP within a pixel of WP: the right edge comes out as WP, and the edge
        // clamp of the same upkeep brings it back.
        {1001, 500, 6, false, 1, 1001, 0, 499},
    };
    // clang-format on
    for (const auto &c : cases) {
        // Starts each case from the fixture state, then only the preview size and the shift
        // change.
        SetUp();
        WP = c.wp;
        HP = c.hp;
        SDL_SetModState(c.shift ? KMOD_LSHIFT : KMOD_NONE);
        ratio_key_lock(c.digit);
        SCOPED_TRACE(testing::Message() << c.wp << "x" << c.hp << " key " << c.digit);
        expect_edges(c.l, c.r, c.t, c.b);
    }
    SDL_SetModState(KMOD_NONE);
    // The upkeep holds the right edge of the last case inside the preview.
    frame_upkeep();
    EXPECT_EQ(FrameRight_x, 1000);
    EXPECT_EQ(Selection[2], 1000);
}

// In modes 0 to 3 and 6, none of the six keys changes anything. LockedRatio stays at its reset
// value of 1.0 and no analysis is started.
TEST_F(Upkeep, RatioKeysOneToSixDoNothingOutsideTheModesFourAndFive) {
    for (int mode : {0, 1, 2, 3, 6}) {
        SetUp();
        CroppOutput = mode;
        ReqWidth = 300;
        ReqHeight = 200;
        // All six keys are pressed in a row; the state must still be untouched afterwards.
        for (int digit = 1; digit <= 6; digit++) ratio_key_lock(digit);
        EXPECT_EQ(UserRatio, 0);
        EXPECT_EQ(ReqWidth, 300);
        EXPECT_EQ(RatioLocked, 0);
        EXPECT_EQ(LockedRatio, 1.0f);
        EXPECT_EQ(WidthHasMoved.load(), 0);
        expect_edges(100, 599, 50, 449);
    }
}

// Key 0 sets UserRatio to 99, drops the requested size and the lock, and leaves the edges alone.
// The restore sets UserRatio to 0 and the lock back to RatioLocked_ini, but keeps whatever
// LockedRatio the last key set.
TEST_F(Upkeep, KeyZeroUnlocksAndEscapeRestoresTheStartLockButNotTheStartRatio) {
    CroppOutput = 2;
    // RatioLocked_ini is the start lock that the restore returns to.
    RatioLocked = RatioLocked_ini = 1;
    ReqWidth = 3;
    ReqHeight = 2;
    LockedRatio = 1.5f;
    ratio_key_unlock();
    EXPECT_EQ(UserRatio, 99);
    EXPECT_EQ(ReqWidth, 0);
    EXPECT_EQ(ReqHeight, 0);
    EXPECT_EQ(RatioLocked, 0);
    EXPECT_EQ(WidthHasMoved.load(), 0);
    expect_edges(100, 599, 50, 449);

    CroppOutput = 4;
    // Key 6 makes LockedRatio 2.0, so the check below can tell that the restore does not put back
    // the 1.5.
    ratio_key_lock(6);
    // Clears what the lock did to the flag and the edges, so the checks below measure only the
    // restore.
    WidthHasMoved = 0;
    set_frame_edges(100, 599, 50, 449);
    ratio_key_restore();
    EXPECT_EQ(UserRatio, 0);
    EXPECT_EQ(RatioLocked, 1);
    EXPECT_EQ(LockedRatio, 2.0f);  // the last key's ratio stays
    EXPECT_EQ(WidthHasMoved.load(), 0);
    expect_edges(100, 599, 50, 449);
}

// ---- Curtain fit ----

struct CurtainCase {
    // The selection width, the left and right curtains before the fit, and both curtains after it.
    int width, l, r, want_l, want_r;
};

// The fit shrinks both curtains by the same count until width > L + R + 9. In the first case 30 +
// 20 + 9 = 59 is not below 50, so both drop by 5: 25 + 15 + 9 = 49 < 50. A negative curtain is set
// to 0 only after the loop ends.
TEST_F(Upkeep, CurtainFitShrinksBothCurtainsUntilTheSelectionIsWiderThanBothPlusNine) {
    // clang-format off
    const CurtainCase cases[] = {
        {50, 30, 20, 25, 15},
        {50, 20, 20, 20, 20},  // 50 > 49: nothing to do
        {49, 20, 20, 19, 19},
        {15, 0, 20, 0, 12},    // lopsided: the clamp to 0 follows the loop
        {0, 3, 4, 0, 0},
        {500, -4, 7, 0, 7},    // negative curtains are clamped even without a step
    };
    // clang-format on
    for (const auto &c : cases) {
        // Resets the hover event and the globals before each case.
        SetUp();
        Selection[2] = c.width;
        Curt_L = c.l;
        Curt_R = c.r;
        curtain_fit();
        SCOPED_TRACE(testing::Message() << c.width << " " << c.l << " " << c.r);
        EXPECT_EQ(Curt_L, c.want_l);
        EXPECT_EQ(Curt_R, c.want_r);
    }
}

// One call of the fit can leave the condition unmet. From 0 and 20 with width 15, both drop by 8;
// the loop ends at -8 + 12 + 9 = 13 < 15. The clamp then gives 0 + 12 + 9 = 21, which is still too
// wide, so each further call repeats the step until 0 + 5 + 9 = 14 < 15 holds.
TEST_F(Upkeep, CurtainFitNeedsSeveralIterationsForALopsidedPair) {
    Selection[2] = 15;
    Curt_L = 0;
    Curt_R = 20;
    const int expected[] = {12, 8, 6, 5, 5};
    for (int want : expected) {
        curtain_fit();
        EXPECT_EQ(Curt_L, 0);
        EXPECT_EQ(Curt_R, want);
    }
}

// The fit is blocked when the last event has a pressed or released button, a drag with a held
// button, or a key A press. A key whose scancode is 256 (low byte 0) lets it run.
TEST_F(Upkeep, CurtainFitRunsOnlyWhenTheButtonByteOfTheLastEventIsZero) {
    struct Last {
        const char *what;
        void (*make)();
        bool runs;
    };
    // clang-format off
    const Last lasts[] = {
        {"hover", [] { last_event_hover(); }, true},
        {"press", [] { std::memset(&event, 0, sizeof event); event.type = SDL_MOUSEBUTTONDOWN; event.button.button = SDL_BUTTON_LEFT; }, false},
        {"release", [] { std::memset(&event, 0, sizeof event); event.type = SDL_MOUSEBUTTONUP; event.button.button = SDL_BUTTON_RIGHT; }, false},
        {"drag", [] { std::memset(&event, 0, sizeof event); event.type = SDL_MOUSEMOTION; event.motion.state = SDL_BUTTON_LMASK; }, false},
        {"key a", [] { std::memset(&event, 0, sizeof event); event.type = SDL_KEYDOWN; event.key.keysym.scancode = SDL_SCANCODE_A; }, false},
        // A scancode whose low byte is 0 lets the fit run, as the byte says.
        {"key 256", [] { std::memset(&event, 0, sizeof event); event.type = SDL_KEYDOWN; event.key.keysym.scancode = static_cast<SDL_Scancode>(256); }, true},
    };
    // clang-format on
    for (const auto &l : lasts) {
        // Each case uses the width 50 and curtains 30 and 20 from the first curtain case, so a run
        // of the fit gives 25 and 15.
        SetUp();
        l.make();
        Selection[2] = 50;
        Curt_L = 30;
        Curt_R = 20;
        curtain_fit();
        SCOPED_TRACE(l.what);
        EXPECT_EQ(Curt_L, l.runs ? 25 : 30);
        EXPECT_EQ(Curt_R, l.runs ? 15 : 20);
    }
}

// Both curtains shrink by the same count; the right one passes below zero and is then set to 0,
// all in a single call.
TEST_F(Upkeep, CurtainFitOverHugeCurtainsEndsAtOnce) {
    Selection[2] = 10;
    Curt_L = INT_MAX;
    Curt_R = INT_MAX - 5;
    curtain_fit();
    // Both shrink by the same count until 2 + (-3) + 9 < 10, then the negative one is 0.
    EXPECT_EQ(Curt_L, 2);
    EXPECT_EQ(Curt_R, 0);
}

// ---- Shift rounding ----

TEST_F(Upkeep, ShiftIsRoundedAndSplitTowardZeroBetweenTheEyes) {
    // Shift is floor(scrollx + 0.5): 4.5 gives 5, -0.5 gives 0 and -0.6 gives -1. HalfShiftL is
    // Shift / 2 cut toward zero and HalfShiftR holds the rest: -3 splits into -1 and -2. Huge
    // values are held at ±1000000, and NaN gives 0.
    struct {
        float scroll;
        int shift, sl, sr;
    } cases[] = {
        {-3.0f, -3, -1, -2},
        {5.0f, 5, 2, 3},
        {-5.0f, -5, -2, -3},
        {4.4f, 4, 2, 2},
        {4.5f, 5, 2, 3},
        {-0.5f, 0, 0, 0},
        {-0.6f, -1, 0, -1},
        {1.0f, 1, 0, 1},
        // Far beyond any preview: held so that the limits built from it cannot overflow.
        {3.0e20f, 1000000, 500000, 500000},
        {-3.0e20f, -1000000, -500000, -500000},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0},
    };
    // There is no SetUp between cases here; each check depends only on the scrollx set just before
    // it.
    for (const auto &c : cases) {
        scrollx = c.scroll;
        round_shift();
        SCOPED_TRACE(c.scroll);
        EXPECT_EQ(Shift, c.shift);
        EXPECT_EQ(HalfShiftL, c.sl);
        EXPECT_EQ(HalfShiftR, c.sr);
    }
}

// ---- Empty selection, automatic cutting ----

TEST_F(Upkeep, AnEmptySelectionBecomesTheWholePreviewButAZeroWidthAloneDoesNot) {
    // A zero width alone leaves the edges where they are. Only when both width and height are zero
    // does the selection become the whole preview (0 to 999, 0 to 749), and the flag goes to 1.
    Selection[2] = 0;
    Selection[3] = 5;
    empty_selection_step();
    expect_edges(100, 599, 50, 449);
    EXPECT_EQ(WidthHasMoved.load(), 0);
    Selection[3] = 0;
    empty_selection_step();
    expect_edges(0, 999, 0, 749);
    EXPECT_EQ(WidthHasMoved.load(), 1);
}

// Toggle_M 1 widens the selection to the full width, 2 widens it to the full height, and 3 does
// both. Toggle_Max 1 or 2 asks once for the same and is cleared to 0 afterwards. With M 1, a Max
// of 2 only leaves the full width. Automatic cutting never sets the analysis flag.
TEST_F(Upkeep, AutomaticCuttingMaximisesByModeAndOneShotRequest) {
    struct {
        int m, max;
        int l, r, t, b, max_after;
    } cases[] = {
        {0, 0, 100, 599, 50, 449, 0}, {1, 0, 0, 999, 50, 449, 0}, {2, 0, 100, 599, 0, 749, 0},
        {3, 0, 0, 999, 0, 749, 0},    {0, 1, 0, 999, 50, 449, 0}, {0, 2, 100, 599, 0, 749, 0},
        {1, 2, 0, 999, 50, 449, 0},  // a vertical request under horizontal cutting is dropped
        {2, 1, 0, 999, 0, 749, 0},    {3, 2, 0, 999, 0, 749, 0},
    };
    for (const auto &c : cases) {
        SetUp();
        Toggle_M = c.m;
        Toggle_Max = c.max;
        automatic_cutting();
        SCOPED_TRACE(testing::Message() << "M " << c.m << " Max " << c.max);
        expect_edges(c.l, c.r, c.t, c.b);
        EXPECT_EQ(Toggle_Max, c.max_after);
        EXPECT_EQ(WidthHasMoved.load(), 0);
    }
}

// ---- Edge clamp ----

TEST_F(Upkeep, EdgeClampWithoutCorrectionsHoldsTheEdgesToTheShiftedColumns) {
    // The limits come from the split shift. A shift of 4 or -4 gives halves of 2 and 2, so the
    // columns run from 2 to 997; a shift of 5 gives halves 2 and 3, so 2 to 996. Edges already
    // inside the limits are kept.
    struct {
        int shift;
        int l, r, want_l, want_r;
    } cases[] = {
        {0, 0, 999, 0, 999}, {4, 0, 999, 2, 997},   {-4, 0, 999, 2, 997},
        {5, 0, 999, 2, 996}, {4, 10, 900, 10, 900},
    };
    for (const auto &c : cases) {
        SetUp();
        scrollx = static_cast<float>(c.shift);
        round_shift();
        set_frame_edges(c.l, c.r, 0, 749);
        edge_clamp();
        SCOPED_TRACE(c.shift);
        expect_edges(c.want_l, c.want_r, 0, 749);
    }
}

// Under the lock, a change of the right edge moves the bottom edge, and a change of the left edge
// moves the top edge, so that the locked ratio holds.
TEST_F(Upkeep, EdgeClampUnderTheLockMovesTheFollowingTopAndBottomEdges) {
    RatioLocked = 1;
    LockedRatio = 1.5f;
    // The right limit is 999 - 10 = 989.
    scrollx = 20;  // sl 10, sr 10: left limit 10, right limit 989
    round_shift();
    // Right edge pulled in: B = floor(T + R/r - L/r).
    set_frame_edges(400, 995, 100, 500);
    // Bottom = floor(100 + 659.33 - 266.67) = floor(492.67) = 492.
    edge_clamp();
    expect_edges(400, 989, 100, static_cast<int>(std::floor(100.0f + 989 / 1.5f - 400 / 1.5f)));
    // Left edge pulled in: T = ceil(B + L/r - R/r).
    set_frame_edges(2, 602, 100, 500);
    // Top = ceil(500 + 6.67 - 401.33) = ceil(105.33) = 106.
    edge_clamp();
    expect_edges(10, 602, static_cast<int>(std::ceil(500.0f + 10 / 1.5f - 602 / 1.5f)), 500);
    // Without a change of the left or right edge the rows are not touched, also with the
    // edges right on the limits.
    set_frame_edges(100, 400, 20, 700);
    edge_clamp();
    expect_edges(100, 400, 20, 700);
    set_frame_edges(10, 989, 20, 700);
    edge_clamp();
    expect_edges(10, 989, 20, 700);
    // One column beyond a limit: the edge is pulled in and its following edge moves.
    set_frame_edges(10, 990, 20, 300);
    edge_clamp();
    expect_edges(10, 989, 20, static_cast<int>(std::floor(20.0f + 989 / 1.5f - 10 / 1.5f)));
    set_frame_edges(9, 989, 20, 700);
    edge_clamp();
    expect_edges(10, 989, static_cast<int>(std::ceil(700.0f + 10 / 1.5f - 989 / 1.5f)), 700);
    // A following edge outside the preview is held in it.
    set_frame_edges(10, 995, 700, 749);
    edge_clamp();
    EXPECT_EQ(FrameBottom_y, 749);
    // The left edge moves from 5 to 10, which gives a top of ceil(10 + 6.67 - 66.67) = -50; the
    // top is then held at 0.
    set_frame_edges(5, 100, 0, 10);
    edge_clamp();
    EXPECT_EQ(FrameTop_y, 0);
}

// Runs 2000 seeded draws with edges up to 16383, shifts up to ±30000 and large corrections, with
// the lock on or off. After the clamp and selection_from_edges, every edge must lie inside the
// preview, and the rectangle must too. ASSERT stops at the first failing draw, and the trace names
// it.
TEST_F(Upkeep, EdgeClampKeepsEveryEdgeInsideThePreviewForExtremeInput) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> corr(-3, 3);
    std::uniform_int_distribution<int> edge(0, 16383);
    std::uniform_real_distribution<float> shift(-30000, 30000);
    for (int i = 0; i < 2000; i++) {
        WP = 1 + static_cast<int>(rng() % 2000);
        HP = 1 + static_cast<int>(rng() % 1500);
        phantogram = corr(rng) * 100;
        edgewarp = corr(rng) * 100;
        verticalax = corr(rng) * 100;
        commontrapez = corr(rng);
        symtrapez = corr(rng);
        // ccorr and LockedRatio are kept positive: at least 0.01 and 0.1.
        ccorr = 0.01f + std::fabs(corr(rng));
        RatioLocked = static_cast<int>(rng() % 2);
        LockedRatio = 0.1f + std::fabs(corr(rng));
        scrollx = shift(rng);
        round_shift();
        set_frame_edges(edge(rng), edge(rng), edge(rng), edge(rng));
        edge_clamp();
        selection_from_edges();
        SCOPED_TRACE(i);
        ASSERT_LT(FrameLeft_x, WP);
        ASSERT_LT(FrameRight_x, WP);
        ASSERT_LT(FrameTop_y, HP);
        ASSERT_LT(FrameBottom_y, HP);
        ASSERT_LE(Selection[0] + Selection[2], WP);
        ASSERT_LE(Selection[1] + Selection[3], HP);
    }
}

// ---- Selection from the edges, reference line ----

TEST_F(Upkeep, SelectionFromEdgesGivesZeroForCrossedEdges) {
    // Gives x = L, y = T and width R - L + 1, or 0 when the edges cross; the same rule holds for
    // the rows. Equal edges give 1, and a crossing by one keeps x at 600 with a width of 0.
    struct {
        int l, r, t, b, x, y, w, h;
    } cases[] = {
        {100, 599, 50, 449, 100, 50, 500, 400},
        {5, 5, 7, 7, 5, 7, 1, 1},
        {600, 599, 50, 449, 600, 50, 0, 400},
        {100, 599, 450, 449, 100, 450, 500, 0},
    };
    for (const auto &c : cases) {
        set_frame_edges(c.l, c.r, c.t, c.b);
        selection_from_edges();
        EXPECT_EQ(Selection[0], c.x);
        EXPECT_EQ(Selection[1], c.y);
        EXPECT_EQ(Selection[2], c.w);
        EXPECT_EQ(Selection[3], c.h);
    }
}

// With Toggle_Z 1, the line is held between Selection[0] and x + W - W * meas / 1000 - 1,
// truncated to an int. With x 100, W 400 and meas 33, that is 485.8, so 485. With Toggle_Z 0 or a
// NaN distance, the line is left where it is.
TEST_F(Upkeep, ReferenceLineStaysInsideTheSelectionWhileShown) {
    struct {
        int z, line, want;
        float meas;
    } cases[] = {
        {1, 490, 485, 33},
        {1, 90, 100, 33},
        {1, 300, 300, 33},
        {1, 485, 485, 33},
        {0, 490, 490, 33},
        {0, 90, 90, 33},
        {1, 700, 499, 0},  // no distance: up to the last column
        {1, 700, 700, std::numeric_limits<float>::quiet_NaN()},
    };
    for (const auto &c : cases) {
        Toggle_Z = c.z;
        D_Linie = c.line;
        disp_meas = c.meas;
        Selection[0] = 100;
        Selection[2] = 400;
        reference_line_step();
        EXPECT_EQ(D_Linie, c.want) << c.line << " Z " << c.z;
    }
}

// ---- The whole upkeep ----

namespace {

// A fake clock: once the test's clock source is set to test_clock, every clock read returns
// clock_now.
Uint32 clock_now = 0;
Uint32 test_clock() { return clock_now; }

// A case of the frame's upkeep: the state before, and what the stated order of two
// neighbouring steps gives after; the other order gives something else.
struct OrderCase {
    const char *name;
    std::function<void()> before;
    std::function<void()> expect;
};

}  // namespace

// Each case runs one full upkeep and checks a result that holds only if two neighbouring steps run
// in the order its name states.
TEST_F(Upkeep, TheFrameUpkeepRunsItsStepsInTheStatedOrder) {
    // Stands in for SDL's keyboard state through KeyState. It is static so the lambdas can write
    // to it without captures, and it is cleared for each case.
    static Uint8 held[SDL_NUM_SCANCODES];
    // clang-format off
    const OrderCase cases[] = {
        {"the switches are wrapped before the automatic cutting",
         [] { Toggle_M = 5; },  // wraps to 1: horizontal cutting
         [] {
             // 5 wraps to 1 before the cutting, so the cutting widens the selection to 0 to 999
             // and leaves the rows alone.
             EXPECT_EQ(Toggle_M, 1);
             expect_edges(0, 999, 50, 449);
         }},
        {"the percentage figures show the selection of the last frame",
         [] {
             // The edges move while the rectangle still holds the last frame's values.
             set_frame_edges(300, 899, 50, 449);  // Selection still 100, 50, 500 x 400
         },
         [] {
             // Stores the figures the upkeep showed. It then recomputes them from the old
             // rectangle, which must match, and from the new one, which must differ.
             const float shown = leftedge, width_shown = selwidth;
             EXPECT_EQ(Selection[0], 300);
             Selection[0] = 100;
             Selection[2] = 500;
             figures_percent();
             EXPECT_EQ(shown, leftedge);
             EXPECT_EQ(width_shown, selwidth);
             Selection[0] = 300;
             Selection[2] = 600;
             figures_percent();
             EXPECT_NE(shown, leftedge);
             EXPECT_NE(width_shown, selwidth);
         }},
        {"the curtains are fitted to the selection of the last frame",
         [] {
             // The fit sees the last frame's width of 50 and gives 25 and 15. The rectangle is
             // taken from the edges later, which makes it 500.
             Selection[2] = 50;  // the edges give 500
             Curt_L = 30;
             Curt_R = 20;
         },
         [] {
             EXPECT_EQ(Curt_L, 25);
             EXPECT_EQ(Curt_R, 15);
             EXPECT_EQ(Selection[2], 500);
         }},
        {"the held keys step the shift before it is rounded",
         [] {
             // A Left key-down while Left is held steps scrollx by -1 to 9.4. Rounding that gives
             // a shift of 9, split into 4 and 5.
             std::memset(&event, 0, sizeof event);
             event.type = SDL_KEYDOWN;
             event.key.keysym.scancode = SDL_SCANCODE_LEFT;
             held[SDL_SCANCODE_LEFT] = 1;
             scrollx = 10.4f;  // 9.4 after the step
         },
         [] {
             EXPECT_EQ(scrollx, 9.4f);
             EXPECT_EQ(Shift, 9);
             EXPECT_EQ(HalfShiftL, 4);
             EXPECT_EQ(HalfShiftR, 5);
         }},
        {"the shift is rounded before the edges are clamped",
         [] {
             // A shift of 6 splits into 3 and 3, so the full width is clamped to columns 3 to 996.
             scrollx = 6;  // sl 3, sr 3: columns 3 to 996
             set_frame_edges(0, 999, 50, 449);
         },
         [] { expect_edges(3, 996, 50, 449); }},
        {"an empty selection becomes the whole preview before the clamp",
         [] {
             // An empty rectangle first becomes the whole preview, and the shift of 6 then clamps
             // its columns to 3 to 996.
             Selection[2] = Selection[3] = 0;
             scrollx = 6;
         },
         [] {
             expect_edges(3, 996, 0, 749);
             EXPECT_EQ(WidthHasMoved.load(), 1);
         }},
        {"the automatic cutting comes before the clamp",
         [] {
             // The full width from the cutting is then clamped: floor(-7.5) gives -8, which splits
             // into -4 and -4, so the columns run from 4 to 995.
             Toggle_M = 1;
             scrollx = -8;  // sl -4, sr -4: columns 4 to 995
         },
         [] { expect_edges(4, 995, 50, 449); }},
        {"the selection is taken from the clamped edges",
         [] {
             // A shift of 40 splits into 20 and 20, so the edges become 20 to 979, with a width of
             // 979 - 20 + 1 = 960.
             scrollx = 40;
             set_frame_edges(0, 999, 0, 749);
         },
         [] {
             expect_edges(20, 979, 0, 749);
             EXPECT_EQ(Selection[0], 20);
             EXPECT_EQ(Selection[2], 960);
             EXPECT_EQ(WidthHasMoved.load(), 0) << "the clamp starts no analysis";
         }},
        {"the reference line is held inside the new selection",
         [] {
             // The line starts far to the right. Against the new selection from 200, 600 wide, the
             // cap is 800 - 19.8 - 1, truncated to 779, with the distance value of 33 that the
             // expected result uses.
             Toggle_Z = 1;
             D_Linie = 5000;
             set_frame_edges(200, 799, 50, 449);  // Selection still 100, 500 wide
         },
         [] { EXPECT_EQ(D_Linie, static_cast<int>(200 + 600 - 600 * 33 / 1000.0 - 1)); }},
    };
    // clang-format on
    clock_set_source(test_clock);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Clears the held keys so that the Left key of one case does not reach the next.
        std::memset(held, 0, sizeof held);
        KeyState = held;
        UpDownTick = 1000;
        clock_now = 1601;  // held keys repeat
        c.before();
        frame_upkeep();
        c.expect();
    }
    // Drops the pointer to the local array and returns the clock to its default source for the
    // tests that follow.
    KeyState = nullptr;
    clock_set_source(nullptr);
}

// ---- Edge columns against the preview mapping ----

// The source column of a preview pixel as the compositing maps it, written here from
// its formulas: eye 0 left, eye 1 right.
long long mapping_column(int x, int y, int eye, int sl, int sr) {
    // Coordinates centred on the preview, in 1/128 pixel. pl and pr are the column moved by sl for
    // the left eye and back by sr for the right eye.
    long long px = 128LL * x - 64LL * WP;
    long long py = 128LL * y - 64LL * HP;
    long long pl = 128LL * (x + sl) - 64LL * WP;
    long long pr = 128LL * (x - sr) - 64LL * WP;
    double w30 = WP / 30.0;
    // The phantogram, edge-warp and vertical-axis terms are scaled by WP / 30 and rounded half up.
    // They are added for the left eye and subtracted for the right.
    long long tp = static_cast<long long>(std::floor(w30 * phantogram * py / (float)(HP * 0.5f) + 0.5));
    long long tw =
        static_cast<long long>(std::floor(w30 * edgewarp * px * py / (float)(32.0f * HP * WP) + 0.5));
    long long ty = static_cast<long long>(std::floor(w30 * verticalax * px / (float)(WP * 0.5f) + 0.5));
    pl = pl + tp + tw + ty;
    pr = pr - tp - tw - ty;
    // kt comes from commontrapez and kp from symtrapez, each per row. They are applied as a
    // fixed-point product: adding 4096 and shifting right by 13 rounds a division by 8192.
    long long kt = static_cast<long long>(std::floor(8.0 * commontrapez * py / (double)(HP / 2) + 0.5));
    long long kp =
        static_cast<long long>(std::floor(1024.0 * symtrapez * (WP / 2) * py / (double)(HP / 2) + 0.5));
    pl = pl + ((pl * kt + kp + 4096) >> 13);
    pr = pr + ((pr * kt + kp + 4096) >> 13);
    // Below 1, the width factor divides the position.
    if (ccorr < 1) {
        pl = static_cast<long long>(std::floor(pl / (double)ccorr + 0.5));
        pr = static_cast<long long>(std::floor(pr / (double)ccorr + 0.5));
    }
    long long p = eye == 0 ? pl : pr;
    // Adding 64 and shifting right by 7 rounds from 1/128 pixel to a pixel, and WP / 2 turns the
    // centred value back into a column from 0.
    return ((p + 64) >> 7) + WP / 2;
}

// checkpoint_l gives each eye the larger of the source columns read at column 0 of the two
// mirrored rows, and checkpoint_r gives the smaller at column WP - 1. Either way, it is the column
// that stays inside both rows.
TEST_F(Upkeep, EdgeColumnsAreTheMappingAtTheFirstAndLastColumnOfTheMirroredRow) {
    // With ccorr 1 and no shift the edge columns are exactly the source columns that
    // the compositing reads at preview column 0 and WP - 1 of row HP - 1 - row.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> corr(-1, 1);
    for (int i = 0; i < 300; i++) {
        WP = 2 + static_cast<int>(rng() % 1500);
        HP = 2 + static_cast<int>(rng() % 1200);
        phantogram = corr(rng) * 20;
        edgewarp = corr(rng) * 20;
        verticalax = corr(rng) * 20;
        symtrapez = corr(rng) * 0.3f;
        commontrapez = 0;
        ccorr = 1;
        int rowA = static_cast<int>(rng() % HP), rowB = static_cast<int>(rng() % HP);
        int aL, bL, aR, bR;
        checkpoint_l(rowA, rowB, &aL, &bL);
        checkpoint_r(rowA, rowB, &aR, &bR);
        // The routine's rows run from the bottom, so row r is matched with mapping row HP - 1 - r.
        int ma = HP - 1 - rowA, mb = HP - 1 - rowB;
        SCOPED_TRACE(testing::Message() << "case " << i << " " << WP << "x" << HP);
        EXPECT_EQ(aL, std::max(mapping_column(0, ma, 0, 0, 0), mapping_column(0, mb, 0, 0, 0)));
        EXPECT_EQ(bL, std::max(mapping_column(0, ma, 1, 0, 0), mapping_column(0, mb, 1, 0, 0)));
        EXPECT_EQ(aR, std::min(mapping_column(WP - 1, ma, 0, 0, 0), mapping_column(WP - 1, mb, 0, 0, 0)));
        EXPECT_EQ(bR, std::min(mapping_column(WP - 1, ma, 1, 0, 0), mapping_column(WP - 1, mb, 1, 0, 0)));
    }
}

// The edge column as the routine defines it: the mapping's terms at the edge column,
// the row mirrored, the width factor multiplying.
int reference_edge(bool right_side, int row, int eye) {
    // 128 * 0 - 64 * WP and 128 * (WP - 1) - 64 * WP give the edge columns; 128 * (HP - 1 - row) -
    // 64 * HP gives the mirrored row.
    double px = right_side ? 64.0 * WP - 128 : -64.0 * WP;
    double py = 64.0 * HP - 128.0 * (row + 1);
    double w30 = WP / 30.0;
    // The division through (double)(float) repeats the float rounding of the denominators.
    double tp = std::floor(w30 * phantogram * py / (double)(float)(HP * 0.5f) + 0.5);
    double tw = std::floor(w30 * edgewarp * px * py / (double)(float)(32.0f * HP * WP) + 0.5);
    double ty = std::floor(w30 * verticalax * px / (double)(float)(WP * 0.5f) + 0.5);
    double p = eye == 0 ? px + tp + tw + ty : px - tp - tw - ty;
    double kt = std::floor(8.0 * commontrapez * py / (HP / 2) + 0.5);
    double kp = std::floor(1024.0 * symtrapez * (WP / 2) * py / (HP / 2) + 0.5);
    // Dividing by 8192 and taking the floor matches the arithmetic shift by 13.
    p = p + std::floor((p * kt + kp + 4096) / 8192.0);
    if (ccorr < 1) p = std::floor(ccorr * p + 0.5);
    return static_cast<int>(std::floor((p + 64) / 128.0)) + WP / 2;
}

// Adds the common trapezoid and a width factor from 0.3 up to about 1.3; values of 1 and above
// leave the factor out.
TEST_F(Upkeep, EdgeColumnsWithTrapezoidAndWidthFactorFollowTheirDefinition) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> corr(-1, 1);
    for (int i = 0; i < 300; i++) {
        WP = 2 + static_cast<int>(rng() % 1500);
        HP = 2 + static_cast<int>(rng() % 1200);
        phantogram = corr(rng) * 10;
        edgewarp = corr(rng) * 10;
        verticalax = corr(rng) * 10;
        symtrapez = corr(rng) * 0.3f;
        commontrapez = corr(rng) * 2;
        ccorr = 0.3f + std::fabs(corr(rng));
        int rowA = static_cast<int>(rng() % HP), rowB = static_cast<int>(rng() % HP);
        int aL, bL, aR, bR;
        checkpoint_l(rowA, rowB, &aL, &bL);
        checkpoint_r(rowA, rowB, &aR, &bR);
        SCOPED_TRACE(i);
        EXPECT_EQ(aL, std::max(reference_edge(false, rowA, 0), reference_edge(false, rowB, 0)));
        EXPECT_EQ(bL, std::max(reference_edge(false, rowA, 1), reference_edge(false, rowB, 1)));
        EXPECT_EQ(aR, std::min(reference_edge(true, rowA, 0), reference_edge(true, rowB, 0)));
        EXPECT_EQ(bR, std::min(reference_edge(true, rowA, 1), reference_edge(true, rowB, 1)));
    }
}

// With the reset corrections, the edges are exactly 0 and WP - 1 for even, odd and tiny sizes. For
// WP 999: (-63936 + 64) >> 7 = -499, and adding 499 gives 0.
TEST_F(Upkeep, EdgeColumnsWithoutCorrectionsAreTheFirstAndLastColumn) {
    for (int wp : {1000, 999, 2, 3}) {
        WP = wp;
        for (int hp : {750, 751, 2}) {
            HP = hp;
            int aL, bL, aR, bR;
            checkpoint_l(0, hp - 1, &aL, &bL);
            checkpoint_r(0, hp - 1, &aR, &bR);
            EXPECT_EQ(aL, 0);
            EXPECT_EQ(bL, 0);
            EXPECT_EQ(aR, wp - 1);
            EXPECT_EQ(bR, wp - 1);
        }
    }
}

TEST_F(Upkeep, EdgeColumnsOfAOneRowPreviewAndHugeCorrectionsStayDefined) {
    // HP / 2 is an integer division, so it is 0 here.
    HP = 1;  // HP div 2 is 0: no trapezoid term instead of a division by zero
    commontrapez = 1;
    symtrapez = 1;
    int a, b;
    checkpoint_l(0, 0, &a, &b);
    EXPECT_EQ(a, 0);
    HP = 750;
    // Huge, infinite and NaN corrections; the test checks only that checkpoint_r returns, not the
    // values it gives.
    phantogram = 1e30f;
    edgewarp = -1e30f;
    verticalax = std::numeric_limits<float>::infinity();
    commontrapez = 1e30f;
    symtrapez = std::numeric_limits<float>::quiet_NaN();
    checkpoint_r(0, 749, &a, &b);
    // The shift is held at 1000000, and the limits built from it must still be columns of the
    // preview.
    scrollx = 1e9f;
    round_shift();
    int left = selection_left_limit(0, 749), right = selection_right_limit(0, 749);
    EXPECT_GE(left, 0);
    EXPECT_LT(left, WP);
    EXPECT_GE(right, 0);
    EXPECT_LT(right, WP);
}

}  // namespace

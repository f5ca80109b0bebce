// The viewer's own keys: the key switch, the UP and DOWN calibration steps, the
// held-key step and the window-event logger.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "viewer/globals.h"
#include "viewer/keys.h"

namespace {

// The clock the keys read: the tests set the milliseconds themselves.
Uint32 clock_now = 0;
// Installed with clock_set_source, so the code under test reads the milliseconds the tests put in
// clock_now instead of real time.
Uint32 test_clock() { return clock_now; }

// The left-side SDL modifier flags as plain ints, so case tables can OR them together; the
// right-side flags appear only in the cases that check they count the same.
const int kNone = KMOD_NONE;
const int kShift = KMOD_LSHIFT;
const int kCtrl = KMOD_LCTRL;
const int kAlt = KMOD_LALT;

// Sets the modifiers before the key, then zeroes the whole global event, so no field from an
// earlier case survives; handle_key then sees only the type and the keycode.
void key_down(SDL_Keycode key, int mods) {
    SDL_SetModState(static_cast<SDL_Keymod>(mods));
    std::memset(&event, 0, sizeof event);
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    handle_key();
}

// Every viewer global at its start value, with a running loop over a 400 x 300 preview, a
// selection, the geometry flag clear and calibration values the keys can step.
void base_state() {
    // Starts from the reset values, so nothing a previous case changed carries over into the next
    // one.
    reset_viewer_globals();
    // The preview width also divides the per mille shift: 1000 x scrollx / 400 in the held-key
    // tests.
    WP = 400;
    HP = 300;
    running = 1;
    // Cleared so that the '3' cases can see the key set it to 1.
    WidthHasMoved = 0;
    FrameLeft_x = 10;
    FrameRight_x = 309;
    FrameTop_y = 20;
    FrameBottom_y = 219;
    // The tests use elements 1 to 4 of ColLimits; element 0 is never set or checked here.
    ColLimits[1] = 10;
    ColLimits[2] = 20;
    ColLimits[3] = 30;
    ColLimits[4] = 40;
    white_red = white_cya = black_cya = black_red = 0.5f;
    // Clears any modifiers left by a previous case, since key_down and the fixtures set SDL's
    // modifier state globally.
    SDL_SetModState(KMOD_NONE);
}

// Everything the key switch may change, to compare before and after.
struct Snapshot {
    // Plain ints and floats with no pointers, so a byte comparison of two snapshots is a full
    // comparison.
    int running, toggle_t, toggle_i, toggle_z, toggle_max, user_ratio, ratio_locked, width_has_moved;
    int limits[4];
    float values[4];
    Uint32 tick;
    // memcmp also compares padding bytes, so it only works because snapshot() zeroes the whole
    // struct before filling the fields.
    bool operator==(const Snapshot &o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};
Snapshot snapshot() {
    Snapshot s;
    // Without this, the padding would hold stack garbage and operator== could fail for equal
    // values.
    std::memset(&s, 0, sizeof s);
    s.running = running;
    s.toggle_t = Toggle_T;
    s.toggle_i = Toggle_I;
    s.toggle_z = Toggle_Z;
    s.toggle_max = Toggle_Max;
    s.user_ratio = UserRatio;
    s.ratio_locked = RatioLocked;
    s.width_has_moved = WidthHasMoved;
    // ColLimits is read from index 1, so limits[0] holds element 1.
    for (int i = 0; i < 4; i++) s.limits[i] = ColLimits[i + 1];
    s.values[0] = white_red;
    s.values[1] = white_cya;
    s.values[2] = black_cya;
    s.values[3] = black_red;
    s.tick = UpDownTick;
    return s;
}

}  // namespace

// Each case resets the state, runs its before step, snapshots that prepared state and edits the
// copy into the expected result. It then presses the key and compares field by field first, so a
// failure names the field, and then byte by byte to catch any other change.
TEST(KeySwitch, KeysAndTheirEffects) {
    struct Case {
        const char *name;
        SDL_Keycode key;
        int mods;
        std::function<void()> before;
        std::function<void(Snapshot &)> expect;  // edits the snapshot taken before
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"TAB turns the shifted lattice on", SDLK_TAB, kNone, [] {}, [](Snapshot &s) { s.toggle_t = 1; }},
        {"TAB turns it off", SDLK_TAB, kCtrl, [] { Toggle_T = 1; }, [](Snapshot &s) { s.toggle_t = 0; }},
        {"TAB from 5 gives 0", SDLK_TAB, kNone, [] { Toggle_T = 5; }, [](Snapshot &s) { s.toggle_t = 0; }},
        {"RETURN ends the loop", SDLK_RETURN, kNone, [] {}, [](Snapshot &s) { s.running = 0; }},
        {"RETURN with modifiers ends the loop", SDLK_RETURN, kCtrl | kAlt | kShift, [] {},
         [](Snapshot &s) { s.running = 0; }},
        {"keypad ENTER ends the loop", SDLK_KP_ENTER, kShift, [] {}, [](Snapshot &s) { s.running = 0; }},
        {"i toggles the line order", SDLK_i, kNone, [] {}, [](Snapshot &s) { s.toggle_i = 1; }},
        {"i from 1 gives 0", SDLK_i, kNone, [] { Toggle_I = 1; }, [](Snapshot &s) { s.toggle_i = 0; }},
        {"CTRL+m asks for 1", SDLK_m, kCtrl, [] {}, [](Snapshot &s) { s.toggle_max = 1; }},
        {"ALT+m asks for 2", SDLK_m, kAlt, [] {}, [](Snapshot &s) { s.toggle_max = 2; }},
        {"right CTRL counts as CTRL", SDLK_m, KMOD_RCTRL, [] {}, [](Snapshot &s) { s.toggle_max = 1; }},
        {"CTRL+ALT+m gives 2", SDLK_m, kCtrl | KMOD_RALT, [] {}, [](Snapshot &s) { s.toggle_max = 2; }},
        {"SHIFT+m does nothing", SDLK_m, kShift, [] {}, [](Snapshot &) {}},
        {"plain m does nothing", SDLK_m, kNone, [] {}, [](Snapshot &) {}},
        {"z steps the reference lines", SDLK_z, kNone, [] {}, [](Snapshot &s) { s.toggle_z = 1; }},
        {"z from 2 wraps to 0", SDLK_z, kShift, [] { Toggle_Z = 2; }, [](Snapshot &s) { s.toggle_z = 0; }},
        {"z from -1 gives 0", SDLK_z, kNone, [] { Toggle_Z = -1; }, [](Snapshot &s) { s.toggle_z = 0; }},
        // (INT_MAX + 1) mod 3, formed without overflow.
        {"z from the largest int", SDLK_z, kNone, [] { Toggle_Z = INT_MAX; },
         [](Snapshot &s) { s.toggle_z = static_cast<int>((2147483647LL + 1) % 3); }},
        {"'3' outside output modes 4 and 5 does nothing", SDLK_3, kNone, [] { CroppOutput = 3; },
         [](Snapshot &) {}},
        {"'3' in output mode 2 does nothing", SDLK_3, kShift, [] { CroppOutput = 2; }, [](Snapshot &) {}},
        {"'3' in output mode 4 locks the ratio", SDLK_3, kNone, [] { CroppOutput = 4; },
         [](Snapshot &s) {
             // A plain '3' in mode 4 is expected to give ratio 3, lock it and set the geometry
             // flag.
             s.user_ratio = 3;
             s.ratio_locked = 1;
             s.width_has_moved = 1;
         }},
        {"SHIFT+'3' in output mode 5 locks the upright ratio", SDLK_3, kShift, [] { CroppOutput = 5; },
         [](Snapshot &s) {
             // With SHIFT the ratio is expected with a negative sign, -3, for the upright form.
             s.user_ratio = -3;
             s.ratio_locked = 1;
             s.width_has_moved = 1;
         }},
        {"'0' unlocks in output mode 2", SDLK_0, kNone, [] { RatioLocked = 1; },
         [](Snapshot &s) {
             // Unlocking is expected to put 99 into the ratio rather than keep the old one.
             s.user_ratio = 99;
             s.ratio_locked = 0;
         }},
        {"ESC restores the lock of the command line", SDLK_ESCAPE, kNone,
         [] {
             // ESC is expected to copy the command line's lock back into RatioLocked and clear the
             // ratio set here to 4.
             RatioLocked_ini = 1;
             UserRatio = 4;
         },
         [](Snapshot &s) {
             s.user_ratio = 0;
             s.ratio_locked = 1;
         }},
        {"'7' is no key of the viewer", SDLK_7, kNone, [] { CroppOutput = 4; }, [](Snapshot &) {}},
        {"q is no key of the viewer", SDLK_q, kNone, [] {}, [](Snapshot &) {}},
        {"LEFT is no key of the switch", SDLK_LEFT, kNone, [] {}, [](Snapshot &) {}},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        base_state();
        c.before();
        // Taken after before(), so the expected values start from the case's own preparation
        // rather than from the base state.
        Snapshot want = snapshot();
        c.expect(want);
        key_down(c.key, c.mods);
        Snapshot got = snapshot();
        EXPECT_EQ(got.running, want.running);
        EXPECT_EQ(got.toggle_t, want.toggle_t);
        EXPECT_EQ(got.toggle_i, want.toggle_i);
        EXPECT_EQ(got.toggle_z, want.toggle_z);
        EXPECT_EQ(got.toggle_max, want.toggle_max);
        EXPECT_EQ(got.user_ratio, want.user_ratio);
        EXPECT_EQ(got.ratio_locked, want.ratio_locked);
        EXPECT_EQ(got.width_has_moved, want.width_has_moved);
        // Also catches changes to the limits, the four calibration values and UpDownTick, which no
        // case expects.
        EXPECT_TRUE(got == want) << "another value changed";
    }
}

// The modifier chooses one of the four limits: none for 1, SHIFT for 2, CTRL for 3, ALT for 4. Any
// two of them together choose none. Whatever the choice, all four limits are clamped to 0..255 and
// all four floats are written again from them.
TEST(KeySwitch, UpAndDownStepOneLimitAndRewriteAllFourValues) {
    struct Case {
        const char *name;
        SDL_Keycode key;
        int mods;
        int before[4];
        int after[4];
    };
    // clang-format off
    const Case cases[] = {
        {"UP alone: element 1", SDLK_UP, kNone, {10, 20, 30, 40}, {11, 20, 30, 40}},
        {"DOWN alone: element 1", SDLK_DOWN, kNone, {10, 20, 30, 40}, {9, 20, 30, 40}},
        {"SHIFT: element 2", SDLK_UP, kShift, {10, 20, 30, 40}, {10, 21, 30, 40}},
        {"right SHIFT: element 2", SDLK_DOWN, KMOD_RSHIFT, {10, 20, 30, 40}, {10, 19, 30, 40}},
        {"CTRL: element 3", SDLK_DOWN, kCtrl, {10, 20, 30, 40}, {10, 20, 29, 40}},
        {"ALT: element 4", SDLK_UP, kAlt, {10, 20, 30, 40}, {10, 20, 30, 41}},
        {"SHIFT+CTRL: none", SDLK_UP, kShift | kCtrl, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {"CTRL+ALT: none", SDLK_DOWN, kCtrl | kAlt, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {"Num Lock and Caps Lock are no modifiers here", SDLK_UP, KMOD_NUM | KMOD_CAPS, {10, 20, 30, 40},
         {11, 20, 30, 40}},
        {"255 stays 255", SDLK_UP, kNone, {255, 20, 30, 40}, {255, 20, 30, 40}},
        {"0 stays 0", SDLK_DOWN, kCtrl, {10, 20, 0, 40}, {10, 20, 0, 40}},
        {"out-of-range limits are clamped, chosen or not", SDLK_UP, kShift | kAlt, {300, -4, 30, 999},
         {255, 0, 30, 255}},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        base_state();
        for (int i = 0; i < 4; i++) ColLimits[i + 1] = c.before[i];
        // The floats hold something else: they are rewritten from the integers.
        white_red = white_cya = black_cya = black_red = 0.123f;
        // The fixed clock lets the check below compare UpDownTick with an exact number.
        clock_set_source(test_clock);
        clock_now = 123456;
        key_down(c.key, c.mods);
        // Cleared right after the key, since this test is not in the fixture that installs the
        // clock for a whole suite.
        clock_set_source(nullptr);
        for (int i = 0; i < 4; i++) EXPECT_EQ(ColLimits[i + 1], c.after[i]) << "element " << i + 1;
        // White values are 1 - limit/255 and black values are limit/255. For example, limit 11
        // gives white_red 1 - 11/255, about 0.956863.
        EXPECT_EQ(white_red, 1.0f - static_cast<float>(c.after[0]) / 255.0f);
        EXPECT_EQ(white_cya, 1.0f - static_cast<float>(c.after[1]) / 255.0f);
        EXPECT_EQ(black_cya, static_cast<float>(c.after[2]) / 255.0f);
        EXPECT_EQ(black_red, static_cast<float>(c.after[3]) / 255.0f);
        EXPECT_EQ(UpDownTick, 123456u) << "the moment of the key";
    }
    // One more press outside the table, at the upper end of the range.
    base_state();
    ColLimits[1] = 255;
    key_down(SDLK_UP, kNone);
    // 1 - 255/255 must come out as exactly 0.0f, with no rounding residue.
    EXPECT_EQ(white_red, 0.0f) << "exactly 0 at the top";
}

// ---------------------------------------------------------------- held-key step

namespace {

// Indexed by SDL scancode and reached through KeyState; the tests write 1 for a key that is held
// down.
Uint8 held[SDL_NUM_SCANCODES];

// Each test loops over cases and calls SetUp again for each one, so every case starts fresh.
class HeldKeys : public ::testing::Test {
  protected:
    // Installed once for the whole suite, so every held-key case reads clock_now.
    static void SetUpTestSuite() { clock_set_source(test_clock); }
    static void TearDownTestSuite() { clock_set_source(nullptr); }
    void SetUp() override {
        base_state();
        std::memset(held, 0, sizeof held);
        // Points the key state at this file's array, so the tests decide which keys count as held.
        KeyState = held;
        std::memset(&event, 0, sizeof event);
        // A key-down as the last event, which the repeat test requires before any held key acts.
        event.type = SDL_KEYDOWN;
        // The last UP or DOWN event lies far enough back.
        UpDownTick = 5000;
        // 700 ms after the tick, more than the 600 ms the repeat test requires.
        clock_now = 5700;
        // A start value of 10, so LEFT and RIGHT move it visibly to 9 or 11.
        scrollx = 10.0f;
    }
    // Unhooks the array, so later tests outside this fixture do not read it through KeyState.
    void TearDown() override { KeyState = nullptr; }
};

// The correction after one step from v, written from the rule: +0.05 up to 1.5, with
// CTRL -0.05 down to -1.5, in double precision.
float stepped(float v, bool ctrl) {
    // Computed in double and cast back, to match the code under test exactly. For example, 0.3f is
    // 0.30000001 as a double, plus 0.05 gives 0.35000001, which is then rounded to float.
    double d = static_cast<double>(v);
    double r = ctrl ? d - 0.05 : d + 0.05;
    // The bound applies only in the direction of the step. -2.0 without CTRL becomes -1.95 and is
    // not pulled to -1.5.
    if (!ctrl && r > 1.5) r = 1.5;
    if (ctrl && r < -1.5) r = -1.5;
    return static_cast<float>(r);
}

}  // namespace

TEST_F(HeldKeys, ShiftFollowsLeftAndRight) {
    struct Case {
        const char *name;
        bool left, right;
        float want_scrollx;
    };
    // clang-format off
    const Case cases[] = {
        {"LEFT", true, false, 9.0f},
        {"RIGHT", false, true, 11.0f},
        {"both: no net change", true, true, 10.0f},
        {"neither: the per mille is still recomputed", false, false, 10.0f},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Restarts the fixture state for this case, because the loop runs inside one test.
        SetUp();
        held[SDL_SCANCODE_LEFT] = c.left;
        held[SDL_SCANCODE_RIGHT] = c.right;
        held_key_step();
        EXPECT_EQ(scrollx, c.want_scrollx);
        // The per mille is floor(1000 x scrollx / WP + 0.5). For example, 9 gives floor(22.5 +
        // 0.5) = 23, and 10 gives floor(25.5) = 25.
        EXPECT_EQ(Scroll_Pro, static_cast<int>(std::floor(1000.0 * c.want_scrollx / 400 + 0.5)));
    }
}

TEST_F(HeldKeys, ThePerMilleShiftRoundsHalvesUpward) {
    // On a 2000-pixel preview one pixel is half a per mille.
    struct Case {
        float scroll;
        bool left, right;
        int want;
    };
    // clang-format off
    const Case cases[] = {
        {0.0f, false, true, 1},     // 0.5 goes up
        {0.0f, true, false, 0},     // -0.5 goes up to 0
        {-2.0f, false, false, -1},  // -1
        {2.0f, true, false, 1},     // 1 x 0.5 = 0.5 goes up
        {-2.0f, true, false, -1},   // -1.5 goes up to -1
        {4.0f, false, true, 3},     // 2.5 goes up to 3
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.scroll << (c.left ? " LEFT" : "") << (c.right ? " RIGHT" : ""));
        SetUp();
        // 1000 / 2000 makes one pixel 0.5 per mille. floor(x + 0.5) then rounds halves up, so -0.5
        // goes to 0 and -1.5 goes to -1.
        WP = 2000;
        scrollx = c.scroll;
        held[SDL_SCANCODE_LEFT] = c.left;
        held[SDL_SCANCODE_RIGHT] = c.right;
        held_key_step();
        EXPECT_EQ(Scroll_Pro, c.want);
    }
}

TEST_F(HeldKeys, EachCorrectionKeyStepsItsOwnValue) {
    struct Case {
        SDL_Scancode key;
        float *value;
        const char *name;
    };
    // clang-format off
    const Case cases[] = {
        {SDL_SCANCODE_T, &commontrapez, "t trapezoid"},     {SDL_SCANCODE_S, &symtrapez, "s parallelogram"},
        {SDL_SCANCODE_P, &phantogram, "p pitch"},           {SDL_SCANCODE_O, &verticalax, "o yaw"},
        {SDL_SCANCODE_W, &edgewarp, "w edge twisting"},
    };
    // clang-format on
    for (const auto &c : cases) {
        // Each key is stepped both ways: plus without CTRL and minus with it.
        for (bool ctrl : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (ctrl ? " with CTRL" : ""));
            SetUp();
            // Right CTRL here, while the bound test uses left CTRL, so both sides are covered.
            SDL_SetModState(ctrl ? KMOD_RCTRL : KMOD_NONE);
            held[c.key] = 1;
            *c.value = 0.3f;
            held_key_step();
            EXPECT_EQ(*c.value, stepped(0.3f, ctrl));
            // Only the key's own value may move; the others are expected to stay at the 0.0 the
            // reset gives them.
            for (const auto &other : cases)
                if (other.value != c.value) {
                    EXPECT_EQ(*other.value, 0.0f) << other.name << " moved";
                }
            // C is not held, so the scaling must stay at 1.0.
            EXPECT_EQ(scalingx, 1.0f);
        }
    }
}

// Two steps per case show that a value sitting at the bound stays there on the next step.
TEST_F(HeldKeys, CorrectionsStopAtPlusMinusOnePointFive) {
    struct Case {
        float start;
        bool ctrl;
        float after_one, after_two;
    };
    // clang-format off
    const Case cases[] = {
        {-1.48f, true, -1.5f, -1.5f},
        {1.48f, false, 1.5f, 1.5f},
        {2.0f, false, 1.5f, 1.5f},    // beyond the bound (the panel allows 2): back to 1.5
        {-2.0f, true, -1.5f, -1.5f},
        {-2.0f, false, stepped(-2.0f, false), stepped(stepped(-2.0f, false), false)},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        SetUp();
        SDL_SetModState(c.ctrl ? KMOD_LCTRL : KMOD_NONE);
        held[SDL_SCANCODE_T] = 1;
        commontrapez = c.start;
        held_key_step();
        EXPECT_EQ(commontrapez, c.after_one);
        held_key_step();
        EXPECT_EQ(commontrapez, c.after_two);
    }
}

// The scaling steps by 0.01 and is clamped to 0.9..1.1 in the direction of the step. So 1.2 plus a
// step falls back to 1.1, and 0.5 minus a step rises to 0.9.
TEST_F(HeldKeys, ScalingStepsWithinPointNineToOnePointOne) {
    struct Case {
        float start;
        bool ctrl;
        float want;
    };
    // clang-format off
    const Case cases[] = {
        {1.0f, false, static_cast<float>(1.0 + 0.01)},
        {1.0f, true, static_cast<float>(1.0 - 0.01)},
        {1.095f, false, 1.1f},
        {1.2f, false, 1.1f},
        {0.905f, true, 0.9f},
        {0.5f, true, 0.9f},
        // Just inside the bounds the step is kept.
        {1.0899f, false, static_cast<float>(static_cast<double>(1.0899f) + 0.01)},
        {0.9101f, true, static_cast<float>(static_cast<double>(0.9101f) - 0.01)},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        SetUp();
        SDL_SetModState(c.ctrl ? KMOD_LCTRL : KMOD_NONE);
        held[SDL_SCANCODE_C] = 1;
        scalingx = c.start;
        held_key_step();
        EXPECT_EQ(scalingx, c.want);
    }
}

TEST_F(HeldKeys, HeldUpAndDownStepTheChosenLimit) {
    struct Case {
        bool up, down;
        int mods;
        int want[4];
    };
    // clang-format off
    const Case cases[] = {
        {true, false, kNone, {11, 20, 30, 40}},
        {false, true, kAlt, {10, 20, 30, 39}},
        {true, true, kNone, {10, 20, 30, 40}},
        {true, false, kShift | kCtrl, {10, 20, 30, 40}},
    };
    // clang-format on
    for (const auto &c : cases) {
        SetUp();
        // The same modifier choice as the key switch: none gives element 1 and ALT gives element
        // 4.
        SDL_SetModState(static_cast<SDL_Keymod>(c.mods));
        held[SDL_SCANCODE_UP] = c.up;
        held[SDL_SCANCODE_DOWN] = c.down;
        // A value none of the limits would give, so the check shows it was written again from
        // element 1.
        white_red = 0.777f;
        // Saved to show that a held-key step leaves the tick alone.
        const Uint32 tick = UpDownTick;
        held_key_step();
        for (int i = 0; i < 4; i++) EXPECT_EQ(ColLimits[i + 1], c.want[i]);
        EXPECT_EQ(white_red, 1.0f - static_cast<float>(c.want[0]) / 255.0f);
        EXPECT_EQ(UpDownTick, tick) << "only the key switch sets the tick";
    }
    // Without UP or DOWN held the values are left alone.
    SetUp();
    // With no UP or DOWN held, the odd value must survive untouched.
    white_red = 0.777f;
    held_key_step();
    EXPECT_EQ(white_red, 0.777f);
}

// A held step acts only when the last event is a key-down and the clock is more than 600 ms past
// UpDownTick. It then moves scrollx, the trapezoid and limit 1 together.
TEST_F(HeldKeys, RepeatsOnlyAfterAKeyDownAndMoreThan600msAfterUpOrDown) {
    struct Case {
        const char *name;
        Uint32 type;
        Uint32 tick, now;  // UpDownTick and the clock
        bool repeats;
    };
    // clang-format off
    const Case cases[] = {
        {"601 ms after UP", SDL_KEYDOWN, 5000, 5601, true},
        {"exactly 600 ms after UP", SDL_KEYDOWN, 5000, 5600, false},
        {"599 ms after UP", SDL_KEYDOWN, 5000, 5599, false},
        {"UP pressed just now", SDL_KEYDOWN, 5000, 5000, false},
        {"the first 600 ms of ticks", SDL_KEYDOWN, 0, 600, false},
        {"after the first 600 ms of ticks", SDL_KEYDOWN, 0, 601, true},
        // tick + 600 wraps past 2^32: the comparison is the plain unsigned one.
        {"a tick near the end of the 32-bit range", SDL_KEYDOWN, 0xFFFFFF00u, 0xFFFFFF10u, true},
        {"last event a key release", SDL_KEYUP, 5000, 5700, false},
        {"last event a mouse motion", SDL_MOUSEMOTION, 5000, 5700, false},
        {"no event yet", 0, 5000, 5700, false},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        event.type = c.type;
        // In the wrap case, 0xFFFFFF00 + 600 wraps to 344. The clock 0xFFFFFF10 is larger, so the
        // step is expected to run.
        UpDownTick = c.tick;
        clock_now = c.now;
        held[SDL_SCANCODE_LEFT] = 1;
        held[SDL_SCANCODE_T] = 1;
        held[SDL_SCANCODE_UP] = 1;
        // A value the recomputation never gives here, so a skipped step shows as an unchanged 77.
        Scroll_Pro = 77;
        held_key_step();
        EXPECT_EQ(scrollx, c.repeats ? 9.0f : 10.0f);
        EXPECT_EQ(Scroll_Pro, c.repeats ? 23 : 77);  // floor(1000 x 9 / 400 + 0.5)
        EXPECT_EQ(commontrapez, c.repeats ? stepped(0.0f, false) : 0.0f);
        EXPECT_EQ(ColLimits[1], c.repeats ? 11 : 10);
        // Neither a repeat nor a skip may touch the tick.
        EXPECT_EQ(UpDownTick, c.tick);
    }
}

// ---------------------------------------------------------------- PrintEvent

namespace {

// The messages SDL's log hands to capture, one string per call.
std::vector<std::string> logged;
// Keeps only the message text and ignores the userdata, category and priority.
void capture(void *, int, SDL_LogPriority, const char *message) { logged.push_back(message); }

}  // namespace

TEST(PrintEvent, OneLinePerWindowEvent) {
    // Routes SDL's log output into logged for this test.
    SDL_LogSetOutputFunction(capture, nullptr);
    struct Case {
        Uint8 code;
        const char *want;
    };
    // clang-format off
    const Case cases[] = {
        {1, "Window 7 shown"},
        {2, "Window 7 hidden"},
        {3, "Window 7 exposed"},
        {4, "Window 7 moved to -5,12"},
        {5, "Window 7 resized to -5x12"},
        {6, "Window 7 got unknown event 6"},
        {7, "Window 7 minimized"},
        {8, "Window 7 maximized"},
        {9, "Window 7 restored"},
        {10, "Mouse entered window 7"},
        {11, "Mouse left window 7"},
        {12, "Window 7 gained keyboard focus"},
        {13, "Window 7 lost keyboard focus"},
        {14, "Window 7 closed"},
        {0, "Window 7 got unknown event 0"},
        {15, "Window 7 got unknown event 15"},
        {200, "Window 7 got unknown event 200"},
    };
    // clang-format on
    for (const auto &c : cases) {
        logged.clear();
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = 7;
        e.window.event = c.code;
        // Negative and positive data, so the moved and resized lines show that both signs are
        // printed.
        e.window.data1 = -5;
        e.window.data2 = 12;
        PrintEvent(&e);
        // An ASSERT, so a wrong count stops the test before logged[0] is read.
        ASSERT_EQ(logged.size(), 1u) << int(c.code);
        EXPECT_EQ(logged[0], c.want);
    }
    logged.clear();
    SDL_Event key;
    std::memset(&key, 0, sizeof key);
    key.type = SDL_KEYDOWN;
    // A key event is not a window event and is expected to log nothing.
    PrintEvent(&key);
    EXPECT_TRUE(logged.empty());
    // Unhooks capture, so later SDL logging does not append to logged.
    SDL_LogSetOutputFunction(nullptr, nullptr);
}

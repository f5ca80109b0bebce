// The panel built on the real panel layer in a real window: keys, layouts, help bar,
// read-back. The viewer is started in-process and driven one event batch at a time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "unit/private_program_dir.h"
#include "unit/test_pair.h"
#include "viewer/globals.h"
#include "viewer/panel.h"
#include "viewer/quelta_image_viewer.h"

namespace {

// Holds what viewer_startup returned in the suite set-up; each test's SetUp asserts it is -1
// before touching the panel.
int startup_status = 0;

// The bars' geometry right after the start, and the globals it came from.
struct Geometry {
    // The -1 starting values remain if the suite set-up returns early, so the geometry test then
    // fails instead of comparing real values.
    int bar_pos[2] = {-1, -1}, bar_size[2] = {-1, -1}, bar_valueswidth = -1, bar_iconified = -1;
    int helpbar_iconified = -1;
    int tw_pos[2] = {}, tw_size[2] = {}, twvalwidth = 0, iconified = 0;
};
Geometry at_startup;

class PanelLive : public ::testing::Test {
  protected:
    // Runs once for the whole suite: it starts the viewer in this process on a fresh temporary
    // folder holding a 400×300 test pair, so all tests share one window, one panel and one set of
    // globals.
    static void SetUpTestSuite() {
        reset_viewer_globals();
        char templ[] = "/tmp/qv-panel-XXXXXX";
        // mkdtemp replaces the XXXXXX in templ in place to form a unique folder name.
        const std::string folder = mkdtemp(templ);
        write_test_pair(folder, 400, 300);
        // English (flag word 1), output mode 2, no requested size, the whole preview.
        // clang-format off
        std::vector<std::string> args = {"quelta_image_viewer", folder, "left.jpg", "right.jpg", "2", "0", "0",
                                         "1", "1", "0", "0", "1", "1", "0", "0", "0", "0",
                                         "0", "0", "0", "0", "0", "1", "1"};
        // clang-format on
        std::vector<char *> argv;
        // argv points into the strings held by args, and the cast is needed because the entry
        // point takes char pointers.
        for (auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        startup_status = viewer_startup(static_cast<int>(argv.size()), argv.data());
        // Other tests move, resize and iconify the bars: their geometry after the start, and
        // the globals it came from, are kept here.
        if (startup_status != -1 || !bar || !helpbar) return;
        Geometry &g = at_startup;
        // Reads the geometry the bars got from the set-up, before any test moves, resizes or
        // iconifies them.
        TwGetParam(bar, nullptr, "position", TW_PARAM_INT32, 2, g.bar_pos);
        TwGetParam(bar, nullptr, "size", TW_PARAM_INT32, 2, g.bar_size);
        TwGetParam(bar, nullptr, "valueswidth", TW_PARAM_INT32, 1, &g.bar_valueswidth);
        TwGetParam(bar, nullptr, "iconified", TW_PARAM_INT32, 1, &g.bar_iconified);
        TwGetParam(helpbar, nullptr, "iconified", TW_PARAM_INT32, 1, &g.helpbar_iconified);
        std::memcpy(g.tw_pos, TwPos, sizeof TwPos);
        std::memcpy(g.tw_size, TwSize, sizeof TwSize);
        g.twvalwidth = Twvalwidth;
        g.iconified = Iconified;
    }
    void SetUp() override {
        // An assertion in SetUp ends the test at once, so no test drives a viewer that failed to
        // start.
        ASSERT_EQ(startup_status, -1);
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
        // Exit keys and buttons clear running and write R_Value, so each test starts from a
        // running loop with status 0.
        running = 1;
        R_Value = 0;
    }
};

// One key press through the loop's event batch.
void press(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    // The scancode is derived from the key so both fields of the event agree.
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.keysym.mod = mod;
    // The window id ties the event to the viewer's window.
    e.key.windowID = SDL_GetWindowID(window);
    SDL_PushEvent(&e);
    // The release is queued right after the press, so one batch handles the whole stroke.
    SDL_Event up = e;
    up.type = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    SDL_PushEvent(&up);
    // Processes the queued events once; the panel reacts to the key during this batch.
    event_batch();
}

// Reads up to two integers of a parameter and returns the one at index; the -12345 filler shows if
// the panel returned fewer values, and the count check reports that case with the row and
// parameter names.
int int_param(TwBar *b, const char *var, const char *param, int index = 0) {
    int v[2] = {-12345, -12345};
    EXPECT_GE(TwGetParam(b, var, param, TW_PARAM_INT32, 2, v), index + 1) << (var ? var : "") << " " << param;
    return v[index];
}

std::string text_param(TwBar *b, const char *var, const char *param) {
    char buf[4096] = "";
    // A C string parameter counts as one value.
    EXPECT_EQ(TwGetParam(b, var, param, TW_PARAM_CSTRING, sizeof buf, buf), 1) << param;
    return buf;
}

// A null bar and a null row address the global help text.
std::string global_help() { return text_param(nullptr, nullptr, "help"); }

}  // namespace

TEST_F(PanelLive, SetUpGivesTheBarItsGeometryTextsAndRows) {
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(helpbar, nullptr);
    const Geometry &g = at_startup;
    // The bar must have taken the position, size, values width and iconified state from the
    // globals the set-up used.
    EXPECT_EQ(g.bar_pos[0], g.tw_pos[0]);
    EXPECT_EQ(g.bar_pos[1], g.tw_pos[1]);
    EXPECT_EQ(g.bar_size[0], g.tw_size[0]);
    EXPECT_EQ(g.bar_size[1], g.tw_size[1]);
    EXPECT_EQ(g.bar_valueswidth, g.twvalwidth);
    EXPECT_EQ(g.bar_iconified, g.iconified);
    EXPECT_EQ(g.helpbar_iconified, 1);  // Toggle_H starts at 1
    EXPECT_EQ(int_param(bar, nullptr, "alpha"), 255);
    EXPECT_EQ(int_param(helpbar, nullptr, "alpha"), 255);
    EXPECT_EQ(text_param(bar, nullptr, "help"),
              "You may move, resize or iconize the tweakbar.\nClicking on the F in the upper left "
              "corner will change the font size.");
    EXPECT_EQ(global_help().rfind("Help text for Quelta Viewer.\n- Left mouse button", 0), 0u);
    EXPECT_EQ(text_param(bar, "dev_all_pro", "label"), "Deviation \x89");
    EXPECT_EQ(text_param(bar, "finish_r", "label"), "Store and re-open this image");
    EXPECT_EQ(text_param(bar, "black_red", "help"),
              "3. Calibration value for the lower left calibration board or an image with "
              "neighbouring red and black colors.\nUse cyan glasses!");
    // The limits the cycling switches rely on: one more than the largest value used.
    struct Limit {
        const char *name;
        int max;
    } limits[] = {{"z_toggle", 3}, {"d_toggle", 4}, {"g_toggle", 9}, {"a_toggle", 3}, {"m_toggle", 4}};
    for (const Limit &l : limits) EXPECT_EQ(int_param(bar, l.name, "max"), l.max) << l.name;
    EXPECT_EQ(int_param(bar, "scroll_pro", "min"), -1000);
    EXPECT_EQ(int_param(bar, "white_red", "visible"), 0);
    EXPECT_EQ(int_param(bar, "m_toggle", "visible"), 1);
    EXPECT_EQ(int_param(bar, "leftimage", "visible"), 1);
}

// Each case sets a switch to one below its limit, or to 0 in the last, presses its key and expects
// the panel's increment; the upkeep then wraps a value at the limit to 0 and keeps a lower one.
TEST_F(PanelLive, CyclingKeysReachTheMaximumAndWrapAfterTheBatch) {
    struct Case {
        SDL_Keycode key;
        int *var;
        int from, in_panel, after_batch;
    } cases[] = {
        {SDLK_y, &Toggle_Z, 2, 3, 0}, {SDLK_d, &Toggle_D, 3, 4, 0}, {SDLK_g, &Toggle_G, 8, 9, 0},
        {SDLK_a, &Toggle_A, 2, 3, 0}, {SDLK_y, &Toggle_Z, 0, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.key));
        *c.var = c.from;
        press(c.key);
        EXPECT_EQ(*c.var, c.in_panel);
        panel_upkeep();
        EXPECT_EQ(*c.var, c.after_batch);
    }
    // The switches are shared with the later tests of the suite, so they go back to 0.
    Toggle_Z = Toggle_D = Toggle_G = Toggle_A = 0;
}

// Expected heights at a width of 300: 590 for the image with calibration rows, 530 for the image
// alone, 245 for the board with calibration rows, 185 for the board alone.
TEST_F(PanelLive, LayoutsFollowTheSwitchesChangedInThePanel) {
    const std::string image_help =
        "Help text for Quelta Viewer.\n- Left mouse button click and draw: Choose selection or change "
        "selection.\n- Right mouse button click and drag: Move selection.\n- Middle mouse button or "
        "arrow keys: Shift stereo window.";
    const std::string board_help = "Help text for the anaglyph calibration board.\nPut on your anaglyph";
    // Calibrated colours on, as the settings file may leave them: no layout yet.
    Toggle_C = 1;
    Toggle_K = 0;
    struct Step {
        SDL_Keycode key;
        int c, k, width, height;
        bool image_rows, calibration_rows;
    } steps[] = {
        {SDLK_k, 1, 1, 300, 245, false, true},       // the test board
        {SDLK_k, 1, 0, 300, 590, true, true},        // the image again
        {SDLK_ESCAPE, 0, 0, 300, 530, true, false},  // the reset turns calibration off
        {SDLK_k, 0, 1, 300, 185, false, false},
        {SDLK_ESCAPE, 0, 0, 300, 530, true, false},  // the reset also leaves the board
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << SDL_GetKeyName(s.key) << " -> C " << s.c << " K " << s.k);
        press(s.key);
        EXPECT_EQ(Toggle_C, s.c);
        EXPECT_EQ(Toggle_K, s.k);
        EXPECT_EQ(int_param(bar, nullptr, "size", 0), s.width);
        EXPECT_EQ(int_param(bar, nullptr, "size", 1), s.height);
        for (const char *n : {"leftimage", "ratio", "dev_all_pro", "scroll_pro", "b_toggle"})
            EXPECT_EQ(int_param(bar, n, "visible"), s.image_rows ? 1 : 0) << n;
        for (const char *n : {"skip", "skip_move", "skip_x", "finish_r"})
            EXPECT_EQ(int_param(bar, n, "visible"), s.image_rows ? 1 : 0) << n;
        for (const char *n : {"help", "remove", "finish", "symtrapez", "c_toggle", "k_toggle"})
            EXPECT_EQ(int_param(bar, n, "visible"), 1) << n;
        for (const char *n : {"white_red", "white_cya", "black_red", "black_cya"})
            EXPECT_EQ(int_param(bar, n, "visible"), s.calibration_rows ? 1 : 0) << n;
        // The global help is the image help while the board is off and starts with the board help
        // while it is on.
        if (s.k == 0)
            EXPECT_EQ(global_help(), image_help);
        else
            EXPECT_EQ(global_help().rfind(board_help, 0), 0u);
    }
}

TEST_F(PanelLive, CalibrationKeysStepTheirCrosswiseVariables) {
    // With calibrated colours shown, UP with no modifier, SHIFT, CTRL or ALT steps the
    // value of its row: the rows Black-Red and Black-Cyan hold black_cya and black_red.
    Toggle_C = 0;
    Toggle_K = 0;
    press(SDLK_ESCAPE);  // a known state
    // Setting Toggle_C directly shows no rows; pressing k twice applies the calibration layout and
    // returns to the image.
    Toggle_C = 1;
    press(SDLK_k);  // applies the layout: calibration rows shown
    press(SDLK_k);
    ASSERT_EQ(int_param(bar, "white_red", "visible"), 1);
    struct Case {
        Uint16 mod;
        float *var;
    } cases[] = {{KMOD_NONE, &white_red},
                 {KMOD_LSHIFT, &white_cya},
                 {KMOD_LCTRL, &black_cya},
                 {KMOD_LALT, &black_red}};
    // CTRL+UP steps black_cya and ALT+UP steps black_red, matching the crosswise binding of the
    // Black rows.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mod);
        // Every value restarts at 0.5 so only the stepped one moves, by 0.004 to 0.504.
        white_red = white_cya = black_cya = black_red = 0.5f;
        press(SDLK_UP, c.mod);
        for (float *v : {&white_red, &white_cya, &black_cya, &black_red}) {
            if (v == c.var)
                EXPECT_NEAR(*v, 0.504f, 1e-6f);
            else
                EXPECT_EQ(*v, 0.5f);
        }
    }
    // ESC resets calibration: the switch goes to 0, the rows are hidden and the values are zeroed.
    press(SDLK_ESCAPE);
    EXPECT_EQ(Toggle_C, 0);
    EXPECT_EQ(int_param(bar, "white_red", "visible"), 0);
    EXPECT_EQ(white_red, 0.0f);
}

TEST_F(PanelLive, HelpKeyOpensTheHelpBarAndTheUpkeepFollowsIt) {
    Toggle_H = 1;
    // The help bar is iconified first, so pressing h must open it: Toggle_H goes from 1 to 0 and
    // the bar reads iconified 0.
    TwDefine("TW_HELP iconified=true");
    press(SDLK_h);
    EXPECT_EQ(Toggle_H, 0);
    EXPECT_EQ(int_param(helpbar, nullptr, "iconified"), 0);
    // A value from the settings file is replaced by the help bar's state.
    Toggle_H = 2;
    panel_upkeep();
    EXPECT_EQ(Toggle_H, 0);
    press(SDLK_h);
    EXPECT_EQ(Toggle_H, 1);
    EXPECT_EQ(int_param(helpbar, nullptr, "iconified"), 1);
    // The help bar iconified by other means is read back.
    TwDefine("TW_HELP iconified=false");
    panel_upkeep();
    EXPECT_EQ(Toggle_H, 0);
}

// Values are written straight into the panel and read-back must copy each into its global; the
// second pass shows the iconified state is read again rather than kept.
TEST_F(PanelLive, ReadBackTakesWhatThePanelHolds) {
    const int pos[2] = {61, 73}, size[2] = {280, 410}, vw = 97, icon = 1;
    TwSetParam(bar, nullptr, "position", TW_PARAM_INT32, 2, pos);
    TwSetParam(bar, nullptr, "size", TW_PARAM_INT32, 2, size);
    TwSetParam(bar, nullptr, "valueswidth", TW_PARAM_INT32, 1, &vw);
    TwSetParam(bar, nullptr, "iconified", TW_PARAM_INT32, 1, &icon);
    panel_read_back();
    EXPECT_EQ(TwPos[0], 61);
    EXPECT_EQ(TwPos[1], 73);
    EXPECT_EQ(TwSize[0], 280);
    EXPECT_EQ(TwSize[1], 410);
    EXPECT_EQ(Twvalwidth, 97);
    EXPECT_EQ(Iconified, 1);
    const int open = 0;
    TwSetParam(bar, nullptr, "iconified", TW_PARAM_INT32, 1, &open);
    panel_read_back();
    EXPECT_EQ(Iconified, 0);
}

// Statuses: q 98, ALT+q 99, CTRL+q 100, CTRL+RETURN 97, RETURN 0; each key also stops the loop.
TEST_F(PanelLive, ExitKeysEndTheLoopWithTheirStatus) {
    struct Case {
        SDL_Keycode key;
        Uint16 mod;
        int status;
    } cases[] = {
        {SDLK_q, KMOD_NONE, 98},       {SDLK_q, KMOD_LALT, 99},     {SDLK_q, KMOD_RCTRL, 100},
        {SDLK_RETURN, KMOD_LCTRL, 97}, {SDLK_RETURN, KMOD_NONE, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        // 55 is not among the statuses, so each key must write its own.
        R_Value = 55;
        running = 1;
        press(c.key, c.mod);
        EXPECT_EQ(R_Value, c.status);
        EXPECT_EQ(running, 0);
    }
    // Leaves a running loop with status 0 for the tests that follow.
    R_Value = 0;
    running = 1;
}

QV_TEST_MAIN_IN_PRIVATE_FOLDER

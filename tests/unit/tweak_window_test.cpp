// The panel layer in a real window: SDL events pushed through SDL's queue into
// TwEventSDL (clicks, drags, text editing, hover), and frames drawn with TwDraw
// whose pixels are read back from the back buffer.
#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tweak/tweak.h"

namespace {

const int W = 640, H = 480;
// The bar under test: its rows are 14 pixels apart, the first centred 22 pixels
// below the bar's top (a 13-pixel title, 3 pixels of padding, 13-pixel rows).
const int BX = 100, BY = 100, BW = 300, BH = 200;
int row_y(int k) { return BY + 22 + 14 * k; }
const int LABEL_X = BX + 60;   // inside the label column
const int VALUE_X = BX + 250;  // inside the value column (values width 100)

int calls = 0;
void count_call(void *) { ++calls; }

class TweakWindow : public ::testing::Test {
  protected:
    TweakWindow() = default;
    TweakWindow(int w, int h) : ww(w), wh(h) {}
    const int ww = W, wh = H;  // the window's size

    // SDL stays up for the whole suite: opening the X display again right after
    // closing it fails now and then.
    static void SetUpTestSuite() { sdl_ok = SDL_Init(SDL_INIT_VIDEO) == 0; }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override {
        ASSERT_TRUE(sdl_ok) << SDL_GetError();
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11") << "these tests need an X display";
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        window = SDL_CreateWindow("tweak test", 0, 0, ww, wh, SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        context = SDL_GL_CreateContext(window);
        ASSERT_NE(context, nullptr) << SDL_GetError();
        SDL_GL_MakeCurrent(window, context);
        glViewport(0, 0, ww, wh);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, ww, wh, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();

        ASSERT_EQ(TwInit(TW_OPENGL, nullptr), 1);
        TwWindowSize(ww, wh);
        bar = TwNewBar("Tweak Bar");
        ASSERT_NE(bar, nullptr);
        const int pos[2] = {BX, BY}, size[2] = {BW, BH}, vw = 100;
        TwSetParam(bar, nullptr, "position", TW_PARAM_INT32, 2, pos);
        TwSetParam(bar, nullptr, "size", TW_PARAM_INT32, 2, size);
        TwSetParam(bar, nullptr, "valueswidth", TW_PARAM_INT32, 1, &vw);
        // The help bar out of the way unless a test wants it.
        TwDefine("TW_HELP iconified=true position='420 300' size='200 170'");
        calls = 0;
        drop_display_events();
    }
    void TearDown() override {
        TwTerminate();
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        drop_display_events();
    }
    static bool sdl_ok;

    // One frame: the bars are laid out (and drawn) before the events that hit them.
    void frame() {
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_EQ(TwDraw(), 1);
    }

    // The X display is shared with the other tests of the suite: their windows come and
    // go over this one, and the pointer rests wherever an earlier test left it. The X
    // server then reports crossings, which SDL turns into window events and a motion to
    // the real pointer's place; handed to the panel, such a motion would move its
    // pointer between a test's own motion and the frame that shows it. So the panel
    // gets only the events the test makes, and what the display sends is dropped.
    static void drop_display_events() {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // Pushes an event through SDL's queue and hands what comes out to the panel, as
    // the main loop does; returns what the panel said of this event. The event is
    // taken back without pumping the display, so nothing can come in between.
    int send(SDL_Event ev) {
        drop_display_events();
        EXPECT_EQ(SDL_PushEvent(&ev), 1);
        SDL_Event got;
        if (SDL_PeepEvents(&got, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1 ||
            got.type != ev.type) {
            ADD_FAILURE() << "event did not come back";
            return -1;
        }
        return TwEventSDL(&got, 2, 0);
    }
    // One notch of the wheel where the pointer is (dy < 0: towards the user).
    int wheel(int dy) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = SDL_GetWindowID(window);
        e.wheel.y = dy;
        return send(e);
    }
    int motion(int x, int y, Uint32 state = 0) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(window);
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = state;
        return send(e);
    }
    int button(bool down, int x, int y, Uint8 b = SDL_BUTTON_LEFT, Uint8 clicks = 1) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SDL_GetWindowID(window);
        e.button.button = b;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        return send(e);
    }
    int key(SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint32 type = SDL_KEYDOWN) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = type;
        e.key.windowID = SDL_GetWindowID(window);
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        e.key.keysym.mod = mod;
        return send(e);
    }
    int text(const char *t) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SDL_GetWindowID(window);
        std::strncpy(e.text.text, t, sizeof e.text.text - 1);
        return send(e);
    }
    std::vector<unsigned char> read_rgb(int x, int y, int w, int h) {  // top-left window coordinates
        std::vector<unsigned char> px(size_t(w) * h * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(x, wh - y - h, w, h, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    // Pixels of a rectangle that are not the blue background.
    int not_blue(int x, int y, int w, int h) {
        std::vector<unsigned char> px = read_rgb(x, y, w, h);
        int n = 0;
        for (size_t i = 0; i < px.size(); i += 3)
            if (!(px[i] == 0 && px[i + 1] == 0 && px[i + 2] == 255)) ++n;
        return n;
    }
    int get_int(TwBar *b, const char *param, int index = 0) {
        int v[2] = {-7777, -7777};
        EXPECT_GE(TwGetParam(b, nullptr, param, TW_PARAM_INT32, 2, v), 1) << param;
        return v[index];
    }

    SDL_Window *window = nullptr;
    SDL_GLContext context = nullptr;
    TwBar *bar = nullptr;
};

bool TweakWindow::sdl_ok = false;

TEST_F(TweakWindow, ClickOnAButtonRowCallsItInsideTheEvent) {
    ASSERT_EQ(TwAddButton(bar, "go", count_call, nullptr, " label='Go' "), 1);
    frame();
    EXPECT_EQ(motion(LABEL_X, row_y(0)), 1);
    EXPECT_EQ(button(true, LABEL_X, row_y(0)), 1);
    EXPECT_EQ(button(false, LABEL_X, row_y(0)), 1);
    EXPECT_EQ(calls, 1);
    frame();  // drawing calls nothing
    EXPECT_EQ(calls, 1);
    // A click outside the bar is the viewer's.
    EXPECT_EQ(motion(20, 420), 0);
    EXPECT_EQ(button(true, 20, 420), 0);
    EXPECT_EQ(button(false, 20, 420), 0);
    EXPECT_EQ(calls, 1);
    // Right button over the bar: consumed, but no call.
    EXPECT_EQ(button(true, LABEL_X, row_y(0), SDL_BUTTON_RIGHT), 1);
    EXPECT_EQ(button(false, LABEL_X, row_y(0), SDL_BUTTON_RIGHT), 1);
    EXPECT_EQ(calls, 1);
}

TEST_F(TweakWindow, DragOnValuesWritesThemInsideTheEvents) {
    int shift = 10;
    float trapez = 0.5f;
    ASSERT_EQ(TwAddVarRW(bar, "scroll_pro", TW_TYPE_INT32, &shift, "min=-1000 max=1000 step=1"), 1);
    ASSERT_EQ(TwAddVarRW(bar, "comtrapez", TW_TYPE_FLOAT, &trapez, "min=-2 max=2 step=0.01 precision=2"), 1);
    frame();

    EXPECT_EQ(motion(VALUE_X, row_y(0)), 1);
    EXPECT_EQ(button(true, VALUE_X, row_y(0)), 1);
    int last = shift;
    for (int dx = 10; dx <= 40; dx += 10) {
        EXPECT_EQ(motion(VALUE_X + dx, row_y(0), SDL_BUTTON_LMASK), 1);
        EXPECT_GE(shift, last) << dx;
        last = shift;
    }
    EXPECT_GT(shift, 10);
    EXPECT_LE(shift, 10 + 40);
    // Outside the bar the drag still belongs to the panel, and so does the release.
    EXPECT_EQ(motion(620, 460, SDL_BUTTON_LMASK), 1);
    EXPECT_EQ(button(false, 620, 460), 1);
    const int after = shift;
    frame();
    EXPECT_EQ(shift, after);

    EXPECT_EQ(button(true, VALUE_X, row_y(1)), 1);
    EXPECT_EQ(motion(VALUE_X - 20, row_y(1), SDL_BUTTON_LMASK), 1);
    EXPECT_EQ(motion(VALUE_X - 60, row_y(1), SDL_BUTTON_LMASK), 1);
    EXPECT_EQ(button(false, VALUE_X - 60, row_y(1)), 1);
    EXPECT_LT(trapez, 0.5f);
    EXPECT_GE(trapez, 0.5f - 0.6f - 1e-4f);
}

TEST_F(TweakWindow, ADragOfTheViewerPassesOverABar) {
    int v = 3;
    ASSERT_EQ(TwAddVarRW(bar, "v", TW_TYPE_INT32, &v, "min=0 max=9"), 1);
    frame();
    EXPECT_EQ(motion(20, 420), 0);
    EXPECT_EQ(button(true, 20, 420), 0);
    EXPECT_EQ(motion(VALUE_X, row_y(0), SDL_BUTTON_LMASK), 0);
    EXPECT_EQ(motion(VALUE_X + 30, row_y(0), SDL_BUTTON_LMASK), 0);
    EXPECT_EQ(button(false, VALUE_X + 30, row_y(0)), 0);  // the viewer's drag ends
    EXPECT_EQ(v, 3);
    // Hovering without a button: over the bar consumed, outside not.
    EXPECT_EQ(motion(VALUE_X, row_y(0)), 1);
    EXPECT_EQ(motion(BX - 5, row_y(0)), 0);
    EXPECT_EQ(motion(BX + BW + 5, row_y(0)), 0);
    // The wheel likewise.
    SDL_Event wheel;
    std::memset(&wheel, 0, sizeof wheel);
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = SDL_GetWindowID(window);
    wheel.wheel.y = 1;
    EXPECT_EQ(send(wheel), 0);
    EXPECT_EQ(motion(LABEL_X, row_y(0)), 1);
    EXPECT_EQ(send(wheel), 1);
    EXPECT_EQ(v, 3);
}

TEST_F(TweakWindow, TheUserIconifiesMovesAndResizesTheBar) {
    int v = 0;
    ASSERT_EQ(TwAddVarRW(bar, "v", TW_TYPE_INT32, &v, ""), 1);
    frame();
    // The collapse arrow at the title's left end iconifies the bar: nothing is left
    // where it was, and its icon stands in the lower-left corner beside the help
    // bar's (which is iconified too).
    EXPECT_EQ(button(true, BX + 10, BY + 6), 1);
    EXPECT_EQ(button(false, BX + 10, BY + 6), 1);
    EXPECT_EQ(get_int(bar, "iconified"), 1);
    frame();
    EXPECT_EQ(not_blue(BX - 2, BY - 2, BW + 4, BH + 4), 0);
    EXPECT_EQ(not_blue(28, H - 26, 24, 24), 24 * 24);
    // A click on the icon opens the bar again where it was.
    EXPECT_EQ(button(true, 40, H - 14), 1);
    EXPECT_EQ(button(false, 40, H - 14), 1);
    EXPECT_EQ(get_int(bar, "iconified"), 0);
    frame();
    EXPECT_EQ(not_blue(BX + 2, BY + 2, BW - 4, BH - 4), (BW - 4) * (BH - 4));
    EXPECT_EQ(not_blue(28, H - 26, 24, 24), 0);

    // Dragging the title moves the bar.
    EXPECT_EQ(button(true, BX + 150, BY + 6), 1);
    EXPECT_EQ(motion(BX + 170, BY + 18, SDL_BUTTON_LMASK), 1);
    EXPECT_EQ(motion(BX + 200, BY + 50, SDL_BUTTON_LMASK), 1);
    EXPECT_EQ(button(false, BX + 200, BY + 50), 1);
    EXPECT_EQ(get_int(bar, "position", 0), BX + 50);
    EXPECT_EQ(get_int(bar, "position", 1), BY + 44);
    frame();

    // Dragging the lower right corner resizes it.
    const int px = BX + 50, py = BY + 44;
    EXPECT_EQ(button(true, px + BW - 4, py + BH - 4), 1);
    EXPECT_EQ(motion(px + BW + 20, py + BH + 10, SDL_BUTTON_LMASK), 1);
    EXPECT_EQ(motion(px + BW + 36, py + BH + 26, SDL_BUTTON_LMASK), 1);
    EXPECT_EQ(button(false, px + BW + 36, py + BH + 26), 1);
    EXPECT_NEAR(get_int(bar, "size", 0), BW + 40, 1);
    EXPECT_NEAR(get_int(bar, "size", 1), BH + 30, 1);
    EXPECT_EQ(get_int(bar, "position", 0), px);
    EXPECT_EQ(get_int(bar, "position", 1), py);

    // A position off the window is kept as set, also after drawing.
    const int off[2] = {-80, 700};
    TwSetParam(bar, nullptr, "position", TW_PARAM_INT32, 2, off);
    frame();
    EXPECT_EQ(get_int(bar, "position", 0), -80);
    EXPECT_EQ(get_int(bar, "position", 1), 700);
    // It is drawn in the window's lower left corner, so that it can be reached.
    EXPECT_EQ(not_blue(2, H - BH - 28, BW + 30, BH + 26), (BW + 30) * (BH + 26));
}

TEST_F(TweakWindow, EditingAFieldTakesTheKeysAndSwitchesTextInput) {
    int m = 2;
    int exits = 0;
    float t = 0.0f;
    ASSERT_EQ(TwAddVarRW(bar, "m_toggle", TW_TYPE_INT32, &m, "min=0 max=40"), 1);
    ASSERT_EQ(TwAddVarRW(bar, "comtrapez", TW_TYPE_FLOAT, &t, "keyincr=t"), 1);
    ASSERT_EQ(TwAddButton(
                  bar, "finish", [](void *p) { ++*static_cast<int *>(p); }, &exits, "key=RETURN"),
              1);
    frame();
    EXPECT_FALSE(SDL_IsTextInputActive());
    // Two clicks that SDL counts as single ones, however quick, open nothing.
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(button(true, VALUE_X, row_y(0)), 1);
        EXPECT_EQ(button(false, VALUE_X, row_y(0)), 1);
    }
    frame();
    EXPECT_FALSE(SDL_IsTextInputActive());
    EXPECT_EQ(m, 2);
    // A double click on the value opens its text field.
    EXPECT_EQ(button(true, VALUE_X, row_y(0)), 1);
    EXPECT_EQ(button(false, VALUE_X, row_y(0)), 1);
    EXPECT_EQ(button(true, VALUE_X, row_y(0), SDL_BUTTON_LEFT, 2), 1);
    EXPECT_EQ(button(false, VALUE_X, row_y(0), SDL_BUTTON_LEFT, 2), 1);
    frame();
    ASSERT_TRUE(SDL_IsTextInputActive());
    // Keys go to the field, not to the shortcuts.
    EXPECT_EQ(key(SDLK_t), 1);
    EXPECT_EQ(t, 0.0f);
    EXPECT_EQ(key(SDLK_BACKSPACE), 1);
    EXPECT_EQ(key(SDLK_BACKSPACE), 1);
    EXPECT_EQ(text("17"), 1);
    EXPECT_EQ(key(SDLK_RETURN), 1);
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(m, 17);
    EXPECT_FALSE(SDL_IsTextInputActive());
    // Afterwards the shortcuts act again.
    EXPECT_EQ(key(SDLK_t), 1);
    EXPECT_FLOAT_EQ(t, 0.01f);
    EXPECT_EQ(key(SDLK_RETURN), 1);
    EXPECT_EQ(exits, 1);
}

// The keys Dear ImGui's text field reads, each handed over as SDL gives it: a text field
// holding "abc" is opened with a click, edited with the keys of a case (each pressed and
// let go, with a frame after it, as in the viewer's loop), and closed.
TEST_F(TweakWindow, EveryEditingKeyActsInATextField) {
    char s[32] = "", next[32] = "next";
    ASSERT_EQ(TwAddVarRW(bar, "name", TW_TYPE_CSSTRING(sizeof s), s, ""), 1);
    ASSERT_EQ(TwAddVarRW(bar, "next", TW_TYPE_CSSTRING(sizeof next), next, ""), 1);
    struct Step {
        SDL_Keycode sym;  // 0: the text below
        Uint16 mod;
        const char *text;
    };
    const Step home = {SDLK_HOME, 0, nullptr}, end = {SDLK_END, 0, nullptr};
    const Step left = {SDLK_LEFT, 0, nullptr}, right = {SDLK_RIGHT, 0, nullptr};
    const Step shift_left = {SDLK_LEFT, KMOD_LSHIFT, nullptr}, all = {SDLK_a, KMOD_LCTRL, nullptr};
    const Step copy = {SDLK_c, KMOD_LCTRL, nullptr}, cut = {SDLK_x, KMOD_RCTRL, nullptr};
    const Step paste = {SDLK_v, KMOD_LCTRL, nullptr}, undo = {SDLK_z, KMOD_LCTRL, nullptr};
    const Step redo = {SDLK_y, KMOD_LCTRL, nullptr}, backspace = {SDLK_BACKSPACE, 0, nullptr};
    const Step del = {SDLK_DELETE, 0, nullptr}, tab = {SDLK_TAB, 0, nullptr};
    const Step enter = {SDLK_RETURN, 0, nullptr}, keypad_enter = {SDLK_KP_ENTER, 0, nullptr};
    const Step escape = {SDLK_ESCAPE, 0, nullptr};
    auto type = [](const char *t) { return Step{0, 0, t}; };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        const char *result;
    };
    const Case cases[] = {
        {"end, backspace", {end, backspace, enter}, "ab"},
        {"home, delete; keypad enter ends too", {home, del, keypad_enter}, "bc"},
        {"home, right, typing", {home, right, type("-"), enter}, "a-bc"},
        {"end, two left, backspace", {end, left, left, backspace, enter}, "bc"},
        {"SHIFT+left selects", {end, shift_left, shift_left, type("Z"), enter}, "aZ"},
        {"CTRL+a selects all", {all, type("x"), enter}, "x"},
        {"copy and paste", {all, copy, end, paste, enter}, "abcabc"},
        {"cut and paste twice", {all, cut, paste, paste, enter}, "abcabc"},
        {"undo", {end, type("d"), undo, enter}, "abc"},
        {"undo and redo", {end, type("d"), undo, redo, enter}, "abcd"},
        {"tab stays in the field", {end, tab, type("d"), enter}, "abcd"},
        {"escape gives the old text back", {all, type("zz"), escape}, "abc"},
    };
    for (const Case &c : cases) {
        std::strcpy(s, "abc");
        frame();
        EXPECT_EQ(button(true, VALUE_X, row_y(0)), 1) << c.name;
        EXPECT_EQ(button(false, VALUE_X, row_y(0)), 1) << c.name;
        frame();
        ASSERT_TRUE(SDL_IsTextInputActive()) << c.name;
        for (const Step &step : c.steps) {
            EXPECT_EQ(step.sym ? key(step.sym, step.mod) : text(step.text), 1) << c.name;
            if (step.sym) key(step.sym, KMOD_NONE, SDL_KEYUP);
            frame();
        }
        EXPECT_STREQ(s, c.result) << c.name;
        EXPECT_STREQ(next, "next") << c.name;
        EXPECT_FALSE(SDL_IsTextInputActive()) << c.name << ": the field is closed";
    }
}

TEST_F(TweakWindow, AFrameShowsTheBarAndLeavesTheRestAlone) {
    int v = 7;
    ASSERT_EQ(TwAddVarRO(bar, "v", TW_TYPE_INT32, &v, " label='Width (ca. pixel)' "), 1);
    ASSERT_EQ(TwDefine("TW_HELP visible=false"), 1);
    frame();
    const int inside = not_blue(BX + 2, BY + 2, BW - 4, BH - 4);
    EXPECT_EQ(inside, (BW - 4) * (BH - 4));  // the bar's background is opaque
    EXPECT_EQ(not_blue(0, 0, W, BY - 1), 0);
    EXPECT_EQ(not_blue(0, BY + BH + 1, W, H - BY - BH - 1), 0);
    EXPECT_EQ(not_blue(0, 0, BX - 1, H), 0);
    // The title and the rows carry text: some pixels differ from the background's.
    std::vector<unsigned char> row = read_rgb(BX + 8, row_y(0) - 6, BW - 16, 12);
    int distinct = 0;
    for (size_t i = 3; i < row.size(); i += 3)
        if (std::memcmp(&row[i], &row[3], 3) != 0) ++distinct;
    EXPECT_GT(distinct, 20);

    // A hidden bar draws nothing.
    EXPECT_EQ(TwDefine("'Tweak Bar' visible=false"), 1);
    frame();
    EXPECT_EQ(not_blue(0, 0, W, H), 0);
}

TEST_F(TweakWindow, DrawingKeepsTheViewersOpenGLState) {
    int v = 7;
    ASSERT_EQ(TwAddVarRW(bar, "v", TW_TYPE_INT32, &v, ""), 1);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glViewport(10, 20, 300, 200);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 17);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(3.0f, 4.0f, 0.0f);
    GLfloat proj_before[16], model_before[16];
    glGetFloatv(GL_PROJECTION_MATRIX, proj_before);
    glGetFloatv(GL_MODELVIEW_MATRIX, model_before);

    for (int i = 0; i < 2; ++i) ASSERT_EQ(TwDraw(), 1);  // the first draw also makes the font texture

    GLint vp[4], ival;
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 10);
    EXPECT_EQ(vp[1], 20);
    EXPECT_EQ(vp[2], 300);
    EXPECT_EQ(vp[3], 200);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glGetIntegerv(GL_BLEND_SRC_RGB, &ival);
    EXPECT_EQ(ival, GL_ONE);
    glGetIntegerv(GL_BLEND_DST_RGB, &ival);
    EXPECT_EQ(ival, GL_ZERO);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &ival);
    EXPECT_EQ(GLuint(ival), tex);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &ival);
    EXPECT_EQ(ival, 1);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &ival);
    EXPECT_EQ(ival, 17);
    glGetIntegerv(GL_MATRIX_MODE, &ival);
    EXPECT_EQ(ival, GL_MODELVIEW);
    GLfloat color[4], proj[16], model[16];
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_EQ(color[0], 0.25f);
    EXPECT_EQ(color[1], 0.5f);
    EXPECT_EQ(color[2], 0.75f);
    glGetFloatv(GL_PROJECTION_MATRIX, proj);
    glGetFloatv(GL_MODELVIEW_MATRIX, model);
    EXPECT_EQ(std::memcmp(proj, proj_before, sizeof proj), 0);
    EXPECT_EQ(std::memcmp(model, model_before, sizeof model), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(1, &tex);
}

TEST_F(TweakWindow, TheHelpBarShowsTheHelpUnderThePointer) {
    int v = 7;
    ASSERT_EQ(
        TwAddVarRO(bar, "v", TW_TYPE_INT32, &v, " label='Value' help='A long help text for this value.' "),
        1);
    ASSERT_EQ(TwDefine("GLOBAL help='Global help.' "), 1);
    ASSERT_EQ(TwDefine("TW_HELP iconified=false"), 1);
    EXPECT_EQ(motion(20, 420), 0);
    frame();
    const std::vector<unsigned char> plain = read_rgb(420, 300, 200, 170);
    EXPECT_GT(not_blue(420, 300, 200, 170), 200 * 170 / 2);
    EXPECT_EQ(motion(LABEL_X, row_y(0)), 1);
    frame();
    EXPECT_NE(read_rgb(420, 300, 200, 170), plain);
    EXPECT_EQ(motion(20, 420), 0);
    frame();
    EXPECT_EQ(read_rgb(420, 300, 200, 170), plain);

    // The help bar iconifies like any bar; the handle by name is the same.
    TwBar *help = TwGetBarByName("TW_HELP");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(TwDefine("TW_HELP iconified=true"), 1);
    frame();
    EXPECT_EQ(not_blue(420, 330, 200, 140), 0);
    EXPECT_EQ(get_int(help, "iconified"), 1);
}

// ---- A window smaller than the bars ----------------------------------------------

const int SW = 400, SH = 300;

class TweakSmallWindow : public TweakWindow {
  protected:
    TweakSmallWindow() : TweakWindow(SW, SH) {}

    // Columns where a bar is drawn at all, at row y (the bar's background is opaque).
    int bar_columns(int y) { return not_blue(0, y, SW, 1); }

    // The vertical centres of the button rows that show in the bar, top to bottom:
    // runs of the button colour (a blue clearly bluer than the bar) in a column near
    // the bar's left edge, where no label text reaches.
    std::vector<int> button_rows(int x) {
        const std::vector<unsigned char> px = read_rgb(x, 0, 1, SH);
        std::vector<int> centres;
        int start = -1;
        for (int y = 0; y <= SH; y++) {
            bool on = false;
            if (y < SH) {
                const unsigned char *c = &px[size_t(SH - 1 - y) * 3];  // read back bottom-up
                on = c[2] > 80 && c[2] > c[0] + 40 && c[1] > c[0] + 15 && c[2] < 255;
            }
            if (on && start < 0) start = y;
            if (!on && start >= 0) {
                if (y - start >= 8) centres.push_back((start + y - 1) / 2);
                start = -1;
            }
        }
        return centres;
    }
};

TEST_F(TweakSmallWindow, IconifiedBarsAreIconsInTheLowerLeftCornerAndCoverNothingElse) {
    int v = 3;
    ASSERT_EQ(TwAddVarRW(bar, "v", TW_TYPE_INT32, &v, "min=0 max=9 keyincr=v"), 1);
    // Both bars iconified.
    ASSERT_EQ(TwDefine("'Tweak Bar' iconified=true"), 1);
    TwBar *help = TwGetBarByName("TW_HELP");
    const int help_pos[2] = {get_int(help, "position", 0), get_int(help, "position", 1)};
    frame();
    // Two 24-pixel squares 2 pixels from the left and bottom edges and 2 apart, in the
    // order the bars were made (the help bar first); every other pixel keeps the
    // picture under the panel.
    const int top = SH - 2 - 24;
    EXPECT_EQ(not_blue(2, top, 24, 24), 24 * 24);
    EXPECT_EQ(not_blue(28, top, 24, 24), 24 * 24);
    EXPECT_EQ(not_blue(0, 0, SW, top), 0);
    EXPECT_EQ(not_blue(0, top + 24, SW, SH - top - 24), 0);
    EXPECT_EQ(not_blue(0, top, 2, 24), 0);
    EXPECT_EQ(not_blue(26, top, 2, 24), 0);
    EXPECT_EQ(not_blue(52, top, SW - 52, 24), 0);
    // Pointer and clicks next to an icon are the viewer's; over it, the panel's.
    EXPECT_EQ(motion(27, top + 12), 0);
    EXPECT_EQ(button(true, 27, top + 12), 0);
    EXPECT_EQ(button(false, 27, top + 12), 0);
    EXPECT_EQ(motion(40, top - 1), 0);
    EXPECT_EQ(motion(40, top), 1);
    EXPECT_EQ(get_int(bar, "iconified"), 1);
    // The shortcuts of an iconified bar act.
    EXPECT_EQ(key(SDLK_v), 1);
    EXPECT_EQ(v, 4);
    // A click on the second icon opens the tweak bar where it was stored.
    EXPECT_EQ(button(true, 40, top + 12), 1);
    EXPECT_EQ(button(false, 40, top + 12), 1);
    EXPECT_EQ(get_int(bar, "iconified"), 0);
    EXPECT_EQ(get_int(help, "iconified"), 1);
    frame();
    EXPECT_EQ(not_blue(BX + 2, BY + 2, BW - 4, BH - 4), (BW - 4) * (BH - 4));
    // The help bar's icon stays in the corner; the tweak bar's is gone.
    EXPECT_EQ(not_blue(2, top, 24, 24), 24 * 24);
    EXPECT_EQ(not_blue(28, top, 24, 24), 0);
    // Opened, the help bar, stored at (420, 300) off this window, is drawn whole in
    // its lower right corner; its stored place and size stay as they were.
    EXPECT_EQ(button(true, 14, top + 12), 1);
    EXPECT_EQ(button(false, 14, top + 12), 1);
    EXPECT_EQ(get_int(help, "iconified"), 0);
    ASSERT_EQ(TwDefine("'Tweak Bar' visible=false"), 1);
    frame();
    EXPECT_EQ(not_blue(200, 130, 200, 170), 200 * 170);
    EXPECT_EQ(not_blue(0, 0, SW, 129), 0);
    EXPECT_EQ(not_blue(0, 129, 199, SH - 129), 0);
    EXPECT_EQ(get_int(help, "position", 0), help_pos[0]);
    EXPECT_EQ(get_int(help, "position", 1), help_pos[1]);
    EXPECT_EQ(help_pos[0], 420);
    EXPECT_EQ(get_int(help, "size", 0), 200);
    EXPECT_EQ(get_int(help, "size", 1), 170);
}

TEST_F(TweakSmallWindow, ABarTallerThanTheWindowScrollsAndEveryRowStaysReachable) {
    // The viewer's layout: many rows, then the exit buttons at the bottom; 530 pixels
    // of bar in a window 300 pixels high.
    int values[30];
    for (int i = 0; i < 30; i++) {
        values[i] = i;
        const std::string name = "value" + std::to_string(i);
        ASSERT_EQ(TwAddVarRW(bar, name.c_str(), TW_TYPE_INT32, &values[i], "min=0 max=99"), 1);
    }
    ASSERT_EQ(TwAddSeparator(bar, "", ""), 1);
    static int pressed[5];
    for (int i = 0; i < 5; i++) {
        pressed[i] = 0;
        const std::string name = "exit" + std::to_string(i);
        ASSERT_EQ(TwAddButton(
                      bar, name.c_str(), [](void *p) { ++*static_cast<int *>(p); }, &pressed[i], ""),
                  1);
    }
    const int pos[2] = {20, 20}, size[2] = {300, 530};
    TwSetParam(bar, nullptr, "position", TW_PARAM_INT32, 2, pos);
    TwSetParam(bar, nullptr, "size", TW_PARAM_INT32, 2, size);
    frame();
    frame();  // the scroll bar shows once the rows have been measured
    // The bar fills the window's height, from its left edge at x = 20.
    EXPECT_EQ(bar_columns(0), 300);
    EXPECT_EQ(bar_columns(SH - 1), 300);
    EXPECT_EQ(not_blue(0, 0, 20, SH - 28), 0);
    EXPECT_EQ(not_blue(320, 0, SW - 320, SH), 0);
    // A scroll bar along its right edge: a grab of the scroll-bar grey at the top.
    const std::vector<unsigned char> edge = read_rgb(320 - 6, 0, 1, SH);
    int grab = 0;
    for (size_t i = 0; i < edge.size(); i += 3)
        if (edge[i] == edge[i + 1] && edge[i + 1] == edge[i + 2] && edge[i] > 60 && edge[i] < 140) ++grab;
    EXPECT_GT(grab, 50);
    EXPECT_LT(grab, SH - 20);
    // Before scrolling, no exit button shows.
    EXPECT_EQ(button_rows(20 + 12).size(), 0u);

    // The wheel over the bar scrolls it down to its end.
    EXPECT_EQ(motion(170, 150), 1);
    for (int i = 0; i < 20; i++) EXPECT_EQ(wheel(-1), 1);
    frame();
    const std::vector<int> rows = button_rows(20 + 12);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_LT(rows.back(), SH - 3);
    // A click on the last button calls it, and only it.
    EXPECT_EQ(motion(170, rows.back()), 1);
    EXPECT_EQ(button(true, 170, rows.back()), 1);
    EXPECT_EQ(button(false, 170, rows.back()), 1);
    EXPECT_EQ(pressed[4], 1);
    EXPECT_EQ(pressed[3] + pressed[2] + pressed[1] + pressed[0], 0);
    // The last value row, just above the separator, can be dragged.
    const int last_value_y = rows.front() - 14 - 5;
    EXPECT_EQ(button(true, 20 + 240, last_value_y), 1);
    EXPECT_EQ(motion(20 + 260, last_value_y, SDL_BUTTON_LMASK), 1);
    EXPECT_EQ(button(false, 20 + 260, last_value_y), 1);
    EXPECT_GT(values[29], 29);

    // The stored place and size are still the ones set, also after a press on the
    // title or on the resize corner that moves nothing (frames drawn while held).
    EXPECT_EQ(button(true, 150, 6), 1);
    frame();
    EXPECT_EQ(motion(150, 6, SDL_BUTTON_LMASK), 1);
    frame();
    EXPECT_EQ(button(false, 150, 6), 1);
    frame();
    EXPECT_EQ(button(true, 320 - 3, SH - 3), 1);
    frame();
    EXPECT_EQ(motion(320 - 3, SH - 3, SDL_BUTTON_LMASK), 1);
    frame();
    EXPECT_EQ(button(false, 320 - 3, SH - 3), 1);
    frame();
    EXPECT_EQ(get_int(bar, "position", 0), 20);
    EXPECT_EQ(get_int(bar, "position", 1), 20);
    EXPECT_EQ(get_int(bar, "size", 0), 300);
    EXPECT_EQ(get_int(bar, "size", 1), 530);
}

TEST_F(TweakSmallWindow, AnIconStaysAboveABarMovedOverIt) {
    static int clicked[3];
    for (int i = 0; i < 3; i++) {
        clicked[i] = 0;
        const std::string name = "b" + std::to_string(i);
        ASSERT_EQ(TwAddButton(
                      bar, name.c_str(), [](void *p) { ++*static_cast<int *>(p); }, &clicked[i], ""),
                  1);
    }
    // A short bar in the lower-left corner: its third button row (centred 22 + 2 x 14
    // pixels below its top) lies under the help bar's icon. A click on the title makes
    // the bar the front window.
    const int pos[2] = {0, SH - 60}, size[2] = {300, 60};
    TwSetParam(bar, nullptr, "position", TW_PARAM_INT32, 2, pos);
    TwSetParam(bar, nullptr, "size", TW_PARAM_INT32, 2, size);
    frame();
    EXPECT_EQ(button(true, 150, SH - 54), 1);
    EXPECT_EQ(button(false, 150, SH - 54), 1);
    frame();
    ASSERT_EQ(row_y(2) - BY + SH - 60, SH - 10);
    // The icon shows whole: its square holds the button colour, not the bar's.
    const std::vector<unsigned char> px = read_rgb(2, SH - 26, 24, 24);
    int icon = 0;
    for (size_t i = 0; i < px.size(); i += 3) icon += px[i + 2] > px[i] + 40 && px[i + 1] > px[i] + 15;
    EXPECT_GT(icon, 24 * 24 * 8 / 10);
    // And a click on it is the icon's: the help bar opens, no button of the bar is hit.
    EXPECT_EQ(button(true, 14, SH - 10), 1);
    EXPECT_EQ(button(false, 14, SH - 10), 1);
    EXPECT_EQ(get_int(TwGetBarByName("TW_HELP"), "iconified"), 0);
    EXPECT_EQ(clicked[0] + clicked[1] + clicked[2], 0);
    // Beside the icon the bar's button is hit.
    EXPECT_EQ(button(true, 150, SH - 10), 1);
    EXPECT_EQ(button(false, 150, SH - 10), 1);
    EXPECT_EQ(clicked[2], 1);
}

}  // namespace

// Window events in a real window under X: the resize re-centres the preview, sets up
// the view and the row parity; other window events change nothing.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>

#include "platform/platform.h"
#include "viewer/globals.h"
#include "viewer/keys.h"

namespace {

// The one real window and GL context of the suite, made in SetUpTestSuite and lent to hwnd by each
// SetUp; the tests read the viewport and projection back from this context.
SDL_Window *test_window = nullptr;
SDL_GLContext test_context = nullptr;

class WindowEvents : public ::testing::Test {
  protected:
    // Needs SDL's x11 driver. The window is 400 x 300, the preview size SetUp gives, and twenty
    // pumps 5 ms apart let SDL take the window's first events before a test compares its
    // rectangle.
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11") << "needs an X display";
        test_window =
            SDL_CreateWindow("keys window test", 40, 61, 400, 300, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        ASSERT_NE(test_window, nullptr) << SDL_GetError();
        test_context = SDL_GL_CreateContext(test_window);
        ASSERT_NE(test_context, nullptr) << SDL_GetError();
        for (int i = 0; i < 20; i++) {
            SDL_PumpEvents();
            SDL_Delay(5);
        }
    }
    static void TearDownTestSuite() {
        if (test_context) SDL_GL_DeleteContext(test_context);
        if (test_window) SDL_DestroyWindow(test_window);
        SDL_Quit();
    }
    // The looped tests call this again at the top of each case, so each case starts from the reset
    // globals, with window and preview both 400 x 300 and hwnd on the real window.
    void SetUp() override {
        reset_viewer_globals();
        WP = WO = 400;
        HP = HO = 300;
        hwnd = test_window;
        glViewport(0, 0, 1, 1);  // anything but the client area
    }
    // Leaves hwnd null after each test, so the real window reaches only code run inside this
    // suite's tests.
    void TearDown() override { hwnd = nullptr; }
};

// Zeroes the whole global event so any field the handler reads beyond type, code and the two sizes
// is 0, then runs handle_window_event on it.
void window_event(Uint8 code, int data1, int data2) {
    std::memset(&event, 0, sizeof event);
    event.type = SDL_WINDOWEVENT;
    event.window.event = code;
    event.window.data1 = data1;
    event.window.data2 = data2;
    handle_window_event();
}

// Reads the current GL viewport as x, y, width, height.
void viewport(GLint v[4]) { glGetIntegerv(GL_VIEWPORT, v); }

}  // namespace

// The cases fix the rule: WO and HO become the window size but never less than the 400 x 300
// preview, and DW, DH are half the surplus rounded down; e.g. 1000 x 800 gives (1000 - 400) / 2 =
// 300 and (800 - 300) / 2 = 250, and 401 x 303 gives 0 and 1.
TEST_F(WindowEvents, ResizeCentresThePreviewAndSetsTheView) {
    struct Case {
        const char *name;
        Uint8 code;
        int w, h;
        int want_wo, want_ho, want_dw, want_dh;
    };
    // clang-format off
    const Case cases[] = {
        {"resized, larger", SDL_WINDOWEVENT_RESIZED, 1000, 800, 1000, 800, 300, 250},
        {"size changed, larger", SDL_WINDOWEVENT_SIZE_CHANGED, 600, 500, 600, 500, 100, 100},
        {"odd surplus rounds down", SDL_WINDOWEVENT_RESIZED, 401, 303, 401, 303, 0, 1},
        {"narrower than the preview", SDL_WINDOWEVENT_RESIZED, 350, 700, 400, 700, 0, 200},
        {"lower than the preview", SDL_WINDOWEVENT_SIZE_CHANGED, 700, 10, 700, 300, 150, 0},
        {"smaller both ways", SDL_WINDOWEVENT_RESIZED, 1, 1, 400, 300, 0, 0},
        {"exactly the preview", SDL_WINDOWEVENT_RESIZED, 400, 300, 400, 300, 0, 0},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from SetUp's values, since the loop runs inside a single test.
        SetUp();
        // 33 is no case's expected DW, so every case shows that the resize overwrote it.
        DW = 33;  // a placement made by hand is lost
        window_event(c.code, c.w, c.h);
        EXPECT_EQ(WO, c.want_wo);
        EXPECT_EQ(HO, c.want_ho);
        EXPECT_EQ(DW, c.want_dw);
        EXPECT_EQ(DH, c.want_dh);
        GLint v[4];
        // The viewport must cover the whole window from its corner, not only the preview.
        viewport(v);
        EXPECT_EQ(v[0], 0);
        EXPECT_EQ(v[1], 0);
        EXPECT_EQ(v[2], c.want_wo);
        EXPECT_EQ(v[3], c.want_ho);
        // The rectangle is the window's, and the parity follows its top edge and DH.
        WinRect real;
        ASSERT_TRUE(get_window_rect(test_window, &real));
        EXPECT_EQ(rect.top, real.top);
        EXPECT_EQ(rect.left, real.left);
        // Status_W is the low bit of DH plus the window's top row; e.g. DH 1 at top 60 gives 61 &
        // 1 = 1.
        EXPECT_EQ(Status_W, (c.want_dh + real.top) & 1);
    }
}

// For a 600 x 500 window the matrix must scale x by 2/600 and move it by -1 + 1/600, so column 0's
// centre lies half a pixel inside the left clip edge; y is flipped the same way over 500 rows.
TEST_F(WindowEvents, ProjectionPutsPixelCentresOnIntegers) {
    window_event(SDL_WINDOWEVENT_RESIZED, 600, 500);
    GLfloat m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    // Window x = -0.5 maps to clip -1, x = WO - 0.5 to +1; y downward.
    auto clip_x = [&](double x) { return m[0] * x + m[12]; };
    auto clip_y = [&](double y) { return m[5] * y + m[13]; };
    EXPECT_NEAR(clip_x(-0.5), -1.0, 1e-5);
    EXPECT_NEAR(clip_x(599.5), 1.0, 1e-5);
    EXPECT_NEAR(clip_y(-0.5), 1.0, 1e-5);
    EXPECT_NEAR(clip_y(499.5), -1.0, 1e-5);
}

// With hwnd null the window is not asked for its place: rect stays as set and its top gives the
// parity, so top 7 with DH 1 gives 0 and top 8 gives 1.
TEST_F(WindowEvents, ParityWithoutAWindowUsesTheKeptRectangle) {
    hwnd = nullptr;
    for (int top : {7, 8}) {
        rect = {3, top, 500, 400};
        window_event(SDL_WINDOWEVENT_RESIZED, 400, 302);  // DH = 1
        EXPECT_EQ(rect.top, top);
        EXPECT_EQ(rect.left, 3);
        EXPECT_EQ(Status_W, (1 + top) & 1);
    }
}

// Every value is set away from what a resize to 900 x 900 would give, so handling any of these
// codes as a resize would show; 99 covers a code outside the named ones.
TEST_F(WindowEvents, OtherWindowEventsChangeNothing) {
    const Uint8 codes[] = {SDL_WINDOWEVENT_SHOWN,      SDL_WINDOWEVENT_HIDDEN,
                           SDL_WINDOWEVENT_EXPOSED,    SDL_WINDOWEVENT_MOVED,
                           SDL_WINDOWEVENT_MINIMIZED,  SDL_WINDOWEVENT_MAXIMIZED,
                           SDL_WINDOWEVENT_RESTORED,   SDL_WINDOWEVENT_ENTER,
                           SDL_WINDOWEVENT_LEAVE,      SDL_WINDOWEVENT_FOCUS_GAINED,
                           SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_CLOSE,
                           SDL_WINDOWEVENT_NONE,       99};
    for (Uint8 code : codes) {
        // The code is traced as an int; a Uint8 would print as a character.
        SCOPED_TRACE(int(code));
        SetUp();
        WO = 500;
        HO = 400;
        DW = 17;
        DH = 9;
        rect = {1, 2, 3, 4};
        Status_W = 1;
        window_event(code, 900, 900);
        EXPECT_EQ(WO, 500);
        EXPECT_EQ(HO, 400);
        EXPECT_EQ(DW, 17);
        EXPECT_EQ(DH, 9);
        EXPECT_EQ(rect.top, 2);
        EXPECT_EQ(Status_W, 1);
        GLint v[4];
        viewport(v);
        EXPECT_EQ(v[2], 1) << "the view was set up again";
    }
}

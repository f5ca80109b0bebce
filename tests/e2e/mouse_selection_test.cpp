// Real mouse drags in the real viewer: a new selection, edges and corners with and
// without the ratio lock, the selection moved with the right button, a curtain, the
// stereo-window shift with the middle button and the preview moved with SHIFT; the
// cursors shown while hovering, and the result file the parent program reads.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/support/e2e.h"
#include "e2e/support/panel_settings.h"
#include "e2e/support/test_files.h"
#include "viewer/window.h"

using namespace e2e;

namespace {

// Preview 601 x 401 (fractions in steps of 1/600 and 1/400) in a 1000 x 700 window:
// the preview centred at (200, 150), the panel in the right margin.
const int kWP = 601, kHP = 401, kDW = 200, kDH = 150;
const int kWO = 1000, kHO = 700;
static_assert(kWP / 2 + kDW == kWO / 2 && kHP / 2 + kDH == kHO / 2, "the preview lies centred");
const PanelGeometry kPanel = {815, 10, 180, 320, 60, 0};

struct ViewerRun {
    Folder folder{"mouse"};
    Viewer v;
    // args: changes to the default arguments, by argument number (1 = image folder).
    explicit ViewerRun(const std::vector<std::pair<int, std::string>> &changes) {
        write_sample_pair(folder.dir, kWP, kHP);
        std::string program = private_program(folder.dir);
        write_panel_settings(folder.dir, kWO, kHO, kPanel);
        std::vector<std::string> args = default_args(folder.dir);
        for (const auto &c : changes) args[static_cast<size_t>(c.first - 1)] = c.second;
        v = start(program, args, folder.dir);
    }
    ~ViewerRun() { stop(v); }
    // Pointer positions in preview pixels.
    void move(int x, int y) { mouse_move(v, kDW + x, kDH + y); }
    void drag_preview(int button, int x0, int y0, int x1, int y1, const std::string &mod = "") {
        drag(v, button, kDW + x0, kDH + y0, kDW + x1, kDH + y1, 10, mod);
    }
    // Ends the viewer with Enter and returns the result file's lines.
    std::vector<std::string> finish() {
        key("Return");
        int status = wait_exit(v, 15000);
        EXPECT_EQ(status, 0) << read_file(v.stdout_path);
        return read_lines(folder.dir + "/quelta_shift.txt");
    }
};

double value(const std::vector<std::string> &lines, int line) {
    if (static_cast<int>(lines.size()) < line) {
        ADD_FAILURE() << "result file has " << lines.size() << " lines";
        return NAN;
    }
    return std::atof(lines[static_cast<size_t>(line - 1)].c_str());
}

// The selection as the result file gives it, back in preview pixels.
struct Sel {
    int x, y, w, h;
};
Sel selection_of(const std::vector<std::string> &lines) {
    return {static_cast<int>(std::lround(value(lines, 3) * (kWP - 1))),
            static_cast<int>(std::lround(value(lines, 4) * (kHP - 1))),
            static_cast<int>(std::lround(value(lines, 5) * (kWP - 1))) + 1,
            static_cast<int>(std::lround(value(lines, 6) * (kHP - 1))) + 1};
}

void expect_selection(const std::vector<std::string> &lines, int l, int r, int t, int b) {
    ASSERT_GE(lines.size(), 17u);
    EXPECT_EQ(lines[0], "1");
    Sel s = selection_of(lines);
    EXPECT_EQ(s.x, l);
    EXPECT_EQ(s.y, t);
    EXPECT_EQ(s.w, r - l + 1);
    EXPECT_EQ(s.h, b - t + 1);
}

// Arguments 9 to 12 for the inclusive edges l..r, t..b.
std::vector<std::pair<int, std::string>> selection_args(int l, int r, int t, int b) {
    char buf[4][32];
    std::snprintf(buf[0], 32, "%.9f", l / double(kWP - 1));
    std::snprintf(buf[1], 32, "%.9f", t / double(kHP - 1));
    std::snprintf(buf[2], 32, "%.9f", (r - l) / double(kWP - 1));
    std::snprintf(buf[3], 32, "%.9f", (b - t) / double(kHP - 1));
    return {{9, buf[0]}, {10, buf[1]}, {11, buf[2]}, {12, buf[3]}};
}

// ---- The cursor on the screen ----

using GetCursorImage = XFixesCursorImage *(*)(Display *);

// Which of the viewer's cursors the X server shows: the image compared with the
// cursor's data and mask bits (black where both are set, white where only the mask
// is, transparent outside the mask). -1 when none matches.
int shown_cursor() {
    static void *lib = dlopen("libXfixes.so.3", RTLD_NOW);
    if (!lib) return -2;
    auto get = reinterpret_cast<GetCursorImage>(dlsym(lib, "XFixesGetCursorImage"));
    Display *d = XOpenDisplay(nullptr);
    if (!d || !get) return -2;
    XFixesCursorImage *img = get(d);
    int found = -1;
    for (int i = 0; img && i < CURSOR_COUNT && found < 0; i++) {
        const CursorBitmap &c = cursor_bitmaps[i];
        if (img->width != c.w || img->height != c.h || img->xhot != c.hot_x || img->yhot != c.hot_y) continue;
        bool same = true;
        for (int y = 0; y < c.h && same; y++)
            for (int x = 0; x < c.w && same; x++) {
                int byte = y * (c.w / 8) + x / 8, bit = 0x80 >> (x % 8);
                bool data = c.data[byte] & bit, mask = c.mask[byte] & bit;
                unsigned long p = img->pixels[y * c.w + x] & 0xffffffffUL;
                unsigned alpha = (p >> 24) & 0xff, rgb = p & 0xffffff;
                if (!mask)
                    same = data || alpha == 0;
                else
                    same = alpha == 0xff && rgb == (data ? 0x000000u : 0xffffffu);
            }
        if (same) found = i;
    }
    if (img) XFree(img);
    XCloseDisplay(d);
    return found;
}

// The cursor shown once the viewer has handled the pointer at (x, y); -3 when it drew no
// frames.
int cursor_after_hover(ViewerRun &r, int x, int y) {
    r.move(x, y);
    if (!wait_frames(r.v)) return -3;
    return shown_cursor();
}

}  // namespace

TEST(MouseSelection, DrawingANewSelectionGivesItsFractionsToTheParent) {
    ViewerRun r({});
    ASSERT_TRUE(wait_for_window(r.v)) << read_file(r.v.stdout_path);
    // The whole preview is selected: its lines lie at 0 and 601, 0 and 401.
    r.drag_preview(1, 100, 80, 400, 300);
    expect_selection(r.finish(), 100, 400, 80, 300);
}

TEST(MouseSelection, ANewSelectionDrawnUpAndLeftStaysOnePixelAndAClickSelectsAll) {
    ViewerRun r({});
    ASSERT_TRUE(wait_for_window(r.v));
    r.drag_preview(1, 300, 200, 250, 150);
    expect_selection(r.finish(), 300, 300, 200, 200);

    ViewerRun c({});
    ASSERT_TRUE(wait_for_window(c.v));
    c.drag_preview(1, 100, 80, 400, 300);
    click(c.v, 1, kDW + 250, kDH + 200);  // a click away from every zone
    expect_selection(c.finish(), 0, 600, 0, 400);
}

TEST(MouseSelection, EdgeAndCornerFollowThePointerWithoutTheLock) {
    ViewerRun r(selection_args(150, 450, 100, 300));  // lines: left 150, right 451, top 100, bottom 301
    ASSERT_TRUE(wait_for_window(r.v));
    EXPECT_EQ(cursor_after_hover(r, 300, 200), CURSOR_ARROW);
    EXPECT_EQ(cursor_after_hover(r, 151, 150), CURSOR_LEFTRIGHT);
    EXPECT_EQ(cursor_after_hover(r, 300, 99), CURSOR_UPDOWN);
    EXPECT_EQ(cursor_after_hover(r, 150, 100), CURSOR_DIAG_LT);
    EXPECT_EQ(cursor_after_hover(r, 452, 100), CURSOR_DIAG_RB);
    EXPECT_EQ(cursor_after_hover(r, 149, 302), CURSOR_DIAG_RB);
    EXPECT_EQ(cursor_after_hover(r, 451, 301), CURSOR_DIAG_LT);
    r.drag_preview(1, 150, 150, 60, 170);   // left edge
    r.drag_preview(1, 451, 301, 520, 360);  // bottom-right corner
    expect_selection(r.finish(), 60, 520, 100, 360);
}

TEST(MouseSelection, EdgesUnderTheRatioLockMoveTheFollowingEdge) {
    // Requested output 3 x 2 in mode 2: the lock is on with 1.5, and the selection
    // 150..450 x 100..300 has that ratio.
    auto args = selection_args(150, 450, 100, 300);
    args.push_back({5, "3"});
    args.push_back({6, "2"});
    ViewerRun r(args);
    ASSERT_TRUE(wait_for_window(r.v));
    // Corners show the edge cursor under the lock.
    EXPECT_EQ(cursor_after_hover(r, 150, 100), CURSOR_LEFTRIGHT);
    // The top-left corner grabs the left edge in the upper half: the top edge follows,
    // T = ceil(300 - 360 / 1.5).
    r.drag_preview(1, 150, 100, 90, 100);
    // Bottom edge in the right half: the right edge follows, R = floor(90 + 280 x 1.5).
    r.drag_preview(1, 400, 301, 400, 340);
    expect_selection(r.finish(), 90, 510, 60, 340);
}

TEST(MouseSelection, RightButtonMovesTheSelectionAndStopsAtThePreviewBorder) {
    ViewerRun r(selection_args(150, 450, 100, 300));
    ASSERT_TRUE(wait_for_window(r.v));
    r.drag_preview(3, 300, 200, 350, 240);
    // Then far up and left: it slides to the left border and stops at the top.
    r.drag_preview(3, 300, 200, 100, 50);
    expect_selection(r.finish(), 0, 300, 0, 200);
}

TEST(MouseSelection, ACurtainLineFollowsThePointer) {
    auto args = selection_args(150, 450, 100, 300);
    args.push_back({14, "0.1"});  // Curt_L 30: line at 180
    ViewerRun r(args);
    ASSERT_TRUE(wait_for_window(r.v));
    EXPECT_EQ(cursor_after_hover(r, 180, 200), CURSOR_ARROW);  // no cursor of its own without CTRL
    xdotool({"keydown", "ctrl"});
    sleep_ms(100);
    EXPECT_EQ(cursor_after_hover(r, 182, 210), CURSOR_LEFTRIGHT);
    EXPECT_EQ(cursor_after_hover(r, 150, 210), CURSOR_ARROW);  // CTRL: edges show nothing
    xdotool({"keyup", "ctrl"});
    sleep_ms(100);
    r.drag_preview(1, 180, 200, 200, 210);
    std::vector<std::string> lines = r.finish();
    expect_selection(lines, 150, 450, 100, 300);
    EXPECT_NEAR(value(lines, 7), 50.0 / 300, 1e-6);
}

TEST(MouseSelection, MiddleButtonShiftsTheStereoWindow) {
    ViewerRun r({});
    ASSERT_TRUE(wait_for_window(r.v));
    r.drag_preview(2, 300, 200, 360, 220);
    std::vector<std::string> lines = r.finish();
    // 60 pixels in steps of 6: each step adds 10 per mille, Shift = round(601 x 0.1).
    EXPECT_NEAR(value(lines, 2), 60.0 / kWP, 1.01 / kWP);
    // The whole preview, held to the columns where both eyes have image data.
    const int shift = static_cast<int>(std::lround(value(lines, 2) * kWP));
    const int sl = shift / 2, sr = shift - sl;
    expect_selection(lines, sl, kWP - 1 - sr, 0, kHP - 1);
}

TEST(MouseSelection, ShiftDragMovesThePreviewInsideTheWindow) {
    ViewerRun r(selection_args(150, 450, 100, 300));
    ASSERT_TRUE(wait_for_window(r.v));
    r.drag_preview(1, 300, 200, 330, 220, "shift");
    key("Return");
    ASSERT_EQ(wait_exit(r.v), 0);
    std::vector<std::string> settings = read_lines(r.folder.dir + "/quelta_lomar_config.txt");
    ASSERT_GE(settings.size(), 20u);
    EXPECT_EQ(settings[18], "MH " + std::to_string(kHP / 2 + kDH + 20));
    EXPECT_EQ(settings[19], "MW " + std::to_string(kWP / 2 + kDW + 30));
}

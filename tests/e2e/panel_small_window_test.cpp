// The panel in a window smaller than the panel, through the real viewer: the tall bar
// scrolls down to its exit buttons, the iconified help bar is an icon in the lower-left
// corner, and the settings file keeps the panel's stored place and size.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e/support/e2e.h"
#include "e2e/support/panel_settings.h"
#include "e2e/support/test_files.h"

using namespace e2e;

namespace {

const int kWO = 400, kHO = 300;  // window and preview
// The viewer's panel as it stores it: 530 pixels high, in a window 300 pixels high.
const int kBarX = 20, kBarY = 20, kBarW = 300, kBarH = 530;

Viewer start_small(const Folder &f) {
    write_sample_pair(f.dir, kWO, kHO);
    const std::string program = private_program(f.dir);
    // The panel stored at (kBarX, kBarY) with its real size, the help bar iconified.
    write_panel_settings(f.dir, kWO, kHO, {kBarX, kBarY, kBarW, kBarH, 120, 0});
    return start(program, default_args(f.dir), f.dir);
}

// The vertical centres of the buttons that show in the bar, top to bottom.
std::vector<int> button_rows(const Viewer &v) { return panel_button_rows(v, kBarX + 12, 0, 1 << 20); }

}  // namespace

TEST(PanelSmallWindow, TheTallBarScrollsToItsFinishButton) {
    Folder f("panel-small");
    Viewer v = start_small(f);
    ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
    const Geometry g = window_geometry(v);
    ASSERT_EQ(g.width, kWO);
    ASSERT_EQ(g.height, kHO);
    mouse_move(v, 370, 150);  // beside the bar: no button is highlighted
    ASSERT_TRUE(wait_frames(v));
    // At first the bar shows its upper entries: none of its seven buttons is in sight.
    EXPECT_EQ(button_rows(v).size(), 0u);
    // The wheel over the bar scrolls it to its end, where all seven buttons show.
    mouse_move(v, kBarX + 150, 150);
    sleep_ms(100);
    for (int i = 0; i < 10; i++) {
        xdotool({"click", "5"});
        sleep_ms(50);
    }
    mouse_move(v, 370, 150);
    ASSERT_TRUE(wait_frames(v));
    const std::vector<int> rows = button_rows(v);
    ASSERT_EQ(rows.size(), 7u) << "buttons in sight after scrolling";
    // The last one is finish: the viewer ends with status 0 and stores the panel as it
    // was stored, not as it was drawn in this window.
    click(v, 1, kBarX + kBarW / 2, rows.back());
    EXPECT_EQ(wait_exit(v, 10000), 0) << read_file(v.stdout_path);
    EXPECT_TRUE(file_exists(f.dir + "/quelta_shift.txt"));
    expect_stored_settings(f.dir, {{"PosX", "20"},
                                   {"PosY", "20"},
                                   {"SizeX", "300"},
                                   {"SizeY", "530"},
                                   {"Iconification_Help", "1"},
                                   {"Iconification_Main", "0"}});
    stop(v);
}

TEST(PanelSmallWindow, AClickOnTheHelpIconOpensTheHelpBar) {
    Folder f("panel-small");
    Viewer v = start_small(f);
    ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
    mouse_move(v, 370, 150);
    ASSERT_TRUE(wait_frames(v));
    // The iconified help bar: a 24-pixel square of the button colour 2 pixels from the
    // left and bottom edges (its letter aside).
    int w = 0, h = 0;
    const std::vector<Rgb> px = screenshot(v, &w, &h);
    ASSERT_EQ(w, kWO);
    ASSERT_EQ(h, kHO);
    int icon = 0;
    for (int y = kHO - 26; y < kHO - 2; y++)
        for (int x = 2; x < 26; x++) {
            const Rgb c = px[static_cast<size_t>(y) * w + x];
            icon += c.b > 80 && c.b > c.r + 40 && c.g > c.r + 15;
        }
    EXPECT_GT(icon, 24 * 24 * 8 / 10);
    // A click on it opens the help bar: the viewer reads the bar's state back every
    // frame and stores it at exit (RETURN is the finish key).
    click(v, 1, 14, kHO - 14);
    key("Return");
    EXPECT_EQ(wait_exit(v, 10000), 0) << read_file(v.stdout_path);
    expect_stored_settings(
        f.dir,
        {{"Iconification_Help", "0"}, {"PosX", "20"}, {"PosY", "20"}, {"SizeX", "300"}, {"SizeY", "530"}});
    stop(v);
}

// The panel's exit buttons and its geometry, through the real viewer.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e/support/e2e.h"
#include "e2e/support/panel_settings.h"
#include "e2e/support/test_files.h"

using namespace e2e;

namespace {

// A bar tall enough for all its rows, in a window tall enough for the bar.
const PanelGeometry kTallBar = {20, 20, 300, 900, 120, 0};

// The viewer started on a sample pair in the folder, with a settings file beside it.
Viewer start_with_settings(const Folder &f, int wo, int ho, const PanelGeometry &p) {
    write_sample_pair(f.dir, 320, 240);
    const std::string program = private_program(f.dir);
    write_panel_settings(f.dir, wo, ho, p);
    return start(program, default_args(f.dir), f.dir);
}

// The vertical centres of the buttons in the bar, top to bottom.
std::vector<int> button_rows(const Viewer &v, const PanelGeometry &p) {
    return panel_button_rows(v, p.x + 12, p.y, p.y + p.height);
}

}  // namespace

TEST(PanelExit, EachExitKeyEndsTheViewerWithItsStatus) {
    struct Case {
        const char *keys;  // as xdotool names them
        int status;
    } cases[] = {
        {"q", 98}, {"alt+q", 99}, {"ctrl+q", 100}, {"ctrl+Return", 97}, {"Return", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        Folder f("panel");
        Viewer v = start_on_sample_pair(f, 320, 240);
        ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
        key(c.keys);
        EXPECT_EQ(wait_exit(v, 10000), c.status) << read_file(v.stdout_path);
        // The exit handler ran: the parent finds its result file.
        EXPECT_TRUE(file_exists(f.dir + "/quelta_shift.txt"));
        stop(v);
    }
}

TEST(PanelExit, ThePanelGeometryComesBackIntoTheSettingsFile) {
    // Values that no default has: set on the panel at start, read back at exit.
    Folder f("panel");
    Viewer v = start_with_settings(f, 700, 500, {37, 41, 333, 444, 111, 1});
    ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
    close_window(v);
    ASSERT_EQ(wait_exit(v), 0);
    expect_stored_settings(f.dir, {{"Iconification_Main", "1"},
                                   {"PosX", "37"},
                                   {"PosY", "41"},
                                   {"SizeX", "333"},
                                   {"SizeY", "444"},
                                   {"ValuesWidth", "111"}});
}

TEST(PanelExit, AClickOnEachExitButtonEndsTheViewerWithItsStatus) {
    // The buttons from the top: help, remove, skip, skip_move, skip_x, finish_r, finish.
    struct Case {
        const char *button;
        int index;
        int status;
    } cases[] = {
        {"skip", 2, 98}, {"skip_move", 3, 99}, {"skip_x", 4, 100}, {"finish_r", 5, 97}, {"finish", 6, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        Folder f("panel");
        Viewer v = start_with_settings(f, 700, 1000, kTallBar);
        ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
        mouse_move(v, 600, 900);  // away from the bar: no button is highlighted
        ASSERT_TRUE(wait_frames(v));
        const std::vector<int> rows = button_rows(v, kTallBar);
        ASSERT_EQ(rows.size(), 7u) << "buttons found in the bar";
        click(v, 1, kTallBar.x + kTallBar.width / 2, rows[static_cast<size_t>(c.index)]);
        EXPECT_EQ(wait_exit(v, 10000), c.status);
        EXPECT_TRUE(file_exists(f.dir + "/quelta_shift.txt"));
        stop(v);
    }
}

TEST(PanelExit, ABarMovedWithTheMouseIsStoredWhereItWasLeft) {
    Folder f("panel");
    Viewer v = start_with_settings(f, 700, 1000, kTallBar);
    ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
    // The title bar, 8 pixels below the bar's top edge, dragged by (+50, +60).
    drag(v, 1, kTallBar.x + 120, kTallBar.y + 8, kTallBar.x + 170, kTallBar.y + 68);
    // The buttons moved with it: the reset button is now 60 pixels lower.
    mouse_move(v, 600, 980);
    ASSERT_TRUE(wait_frames(v));
    PanelGeometry moved = kTallBar;
    moved.x += 50;
    moved.y += 60;
    moved.height -= 60;
    const std::vector<int> rows = button_rows(v, moved);
    ASSERT_EQ(rows.size(), 7u);
    key("Return");
    ASSERT_EQ(wait_exit(v), 0);
    expect_stored_settings(
        f.dir,
        {{"PosX", "70"}, {"PosY", "80"}, {"SizeX", "300"}, {"SizeY", "900"}, {"Iconification_Main", "0"}});
}

TEST(PanelExit, TheCalibrationToolEndsWithSkipOrReturn) {
    // Without arguments the skip button stays (relabelled) and the finish button is hidden,
    // so RETURN reaches the viewer's own keys.
    struct Case {
        const char *keys;
        int status;
    } cases[] = {{"q", 98}, {"Return", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        Folder f("panel");
        Viewer v = start(private_program(f.dir), {}, f.dir);
        ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
        key(c.keys);
        EXPECT_EQ(wait_exit(v, 10000), c.status);
        stop(v);
    }
}

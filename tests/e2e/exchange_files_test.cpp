// The files the viewer leaves for its parent program and for its own next run, through
// the real binary: every way the process ends, an exact result file, and two runs that
// share one settings file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "e2e/support/e2e.h"
#include "e2e/support/test_files.h"

using namespace e2e;

namespace {

std::string run_folder_listing(const std::string &dir) {
    std::string names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) names += std::string(e->d_name) + "\n";
        closedir(d);
    }
    return names;
}

// A settings file of the user's own, to see whether a run leaves it alone.
const char kUserSettings[] =
    "Quelta_Image_Viewer_0.9i1-1\nAnaglyphColor 2\n(kept by the user; must stay as it is)\n";

}  // namespace

TEST(ExchangeFiles, KeysAndExitGiveAnExactResultFile) {
    Folder f("exchange-exact");
    write_sample_pair(f.dir, 401, 301);
    const std::string program = private_program(f.dir);
    std::vector<std::string> args = default_args(f.dir);
    // Selection 1/4 .. 3/4 of the preview, shift 0.05, curtains 0.1 and 0.2 of the
    // selection width, six corrections, English.
    const std::vector<std::string> tail = {"0.25", "0.25", "0.5", "0.5", "0.05", "0.1",  "0.2", "0",
                                           "0.1",  "-0.2", "0.3", "0.4", "-0.5", "1.05", "1"};
    for (size_t i = 0; i < tail.size(); i++) args[8 + i] = tail[i];
    Viewer v = start(program, args, f.dir);
    ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
    key("z");  // reference lines 1
    key("z");  // reference lines 2
    key("0");  // free ratio: 99
    ASSERT_TRUE(wait_frames(v));
    key("KP_Enter");
    ASSERT_EQ(wait_exit(v), 0) << read_file(v.stdout_path);

    // Preview 401 x 301: selection x = 100 of 400, y = 75 of 300, width 201, height 151;
    // shift round(401 * 50 / 1000) = 20 of 401; curtains round(200 * 0.1) = 20 and
    // round(200 * 0.2) = 40 of 200.
    const double shift = std::floor(401.0 * 50 / 1000 + 0.5);
    // clang-format off
    const std::vector<std::string> want = {
        "1",          fixed(shift / 401), fixed(100.0 / 400), fixed(75.0 / 300), fixed(200.0 / 400),
        fixed(150.0 / 300), fixed(20.0 / 200), fixed(40.0 / 200), fixed(0.1f), fixed(-0.2f),
        fixed(0.3f),  fixed(0.4f),        fixed(-0.5f),       fixed(1.05f),      "0",
        "99",
        "9",  // English 1 + 4 x reference lines 2
    };
    // clang-format on
    EXPECT_EQ(read_lines(f.dir + "/quelta_shift.txt"), want);
    const std::string text = read_file(f.dir + "/quelta_shift.txt");
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(read_lines(f.dir + "/quelta_lomar_config.txt").size(), 29u);
    EXPECT_FALSE(file_exists(f.dir + "/rudezirozo_monitor.txt")) << "calibrated colours were off";
}

TEST(ExchangeFiles, EveryEndOfTheProcessLeavesTheResultFile) {
    struct Case {
        const char *name;
        std::function<void(const std::string &dir)> prepare;  // before the start
        std::vector<std::string> env;
        bool window;  // a window opens
        std::function<void(Viewer &)> end;
        int status;
        const char *stdout_start;
        bool settings_written;  // else the user's settings file stays untouched
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"keypad ENTER", nullptr, {}, true, [](Viewer &) { key("KP_Enter"); }, 0, "", true},
        {"RETURN", nullptr, {}, true, [](Viewer &) { key("Return"); }, 0, "", true},
        {"button skip (q)", nullptr, {}, true, [](Viewer &) { key("q"); }, 98, "", true},
        {"button skip_move (ALT+q)", nullptr, {}, true, [](Viewer &) { key("alt+q"); }, 99, "", true},
        {"button skip_x (CTRL+q)", nullptr, {}, true, [](Viewer &) { key("ctrl+q"); }, 100, "", true},
        {"button finish_r (CTRL+RETURN)", nullptr, {}, true, [](Viewer &) { key("ctrl+Return"); }, 97, "", true},
        {"window closed", nullptr, {}, true, [](Viewer &v) { close_window(v); }, 0, "", true},
        {"SIGTERM", nullptr, {}, true, [](Viewer &v) { kill(v.pid, SIGTERM); }, 0, "", true},
        {"unusable preview pair",
         [](const std::string &dir) { std::remove((dir + "/quelta_pr.bmp").c_str()); }, {}, false, nullptr, 1,
         "", false},
        {"video system that cannot start", nullptr, {"SDL_VIDEODRIVER=no_such_driver"}, false, nullptr, 1, "Unable to init SDL: ",
         true},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Folder f("exchange-end");
        write_sample_pair(f.dir, 320, 240);
        const std::string program = private_program(f.dir);
        write_file(f.dir + "/quelta_lomar_config.txt", kUserSettings);
        if (c.prepare) c.prepare(f.dir);
        Viewer v = start(program, default_args(f.dir), f.dir, c.env);
        if (c.window) {
            ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
            c.end(v);
        }
        EXPECT_EQ(wait_exit(v), c.status) << read_file(v.stdout_path);
        stop(v);
        const std::vector<std::string> result = read_lines(f.dir + "/quelta_shift.txt");
        ASSERT_EQ(result.size(), 17u);
        const std::string text = read_file(f.dir + "/quelta_shift.txt");
        EXPECT_EQ(text.find("nan"), std::string::npos) << text;
        EXPECT_EQ(text.find("inf"), std::string::npos) << text;
        EXPECT_EQ(read_file(v.stdout_path).rfind(c.stdout_start, 0), 0u) << read_file(v.stdout_path);
        const std::string settings = read_file(f.dir + "/quelta_lomar_config.txt");
        if (c.settings_written) {
            EXPECT_EQ(read_lines(f.dir + "/quelta_lomar_config.txt").size(), 29u);
        } else {
            EXPECT_EQ(settings, kUserSettings);
        }
        // No temporary file is left beside the results.
        EXPECT_EQ(run_folder_listing(f.dir).find(".tmp"), std::string::npos);
    }
}

TEST(ExchangeFiles, AResultFileThatCannotBeWrittenIsNoSuccess) {
    Folder f("exchange-lost");
    write_sample_pair(f.dir, 320, 240);
    const std::string program = private_program(f.dir);
    // A folder in the result file's place: it cannot be replaced.
    ASSERT_EQ(mkdir((f.dir + "/quelta_shift.txt").c_str(), 0755), 0);
    Viewer v = start(program, default_args(f.dir), f.dir);
    ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
    key("KP_Enter");
    EXPECT_EQ(wait_exit(v), 1);
    EXPECT_EQ(read_file(v.stdout_path), "Unable to write the result file " + f.dir + "/quelta_shift.txt\n");
    // The rest of the exit still happened.
    EXPECT_EQ(read_lines(f.dir + "/quelta_lomar_config.txt").size(), 29u);
}

TEST(ExchangeFiles, TheSecondRunPicksUpWhatTheFirstSaved) {
    Folder f("exchange-two-runs");
    const std::string program = private_program(f.dir);
    const std::string settings_path = f.dir + "/quelta_lomar_config.txt";
    ASSERT_FALSE(file_exists(settings_path));

    // First run: colour anaglyph (panel key a), interlace order (i), reference lines (z),
    // window resized and moved, panel dragged by its title bar.
    write_sample_pair(f.dir, 640, 480);
    Viewer v = start(program, default_args(f.dir), f.dir);
    ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
    key("a");
    key("i");
    key("z");
    xdotool({"windowsize", std::to_string(v.window), "700", "500"});
    xdotool({"windowmove", std::to_string(v.window), "150", "120"});
    ASSERT_TRUE(wait_frames(v));
    drag(v, 1, 140, 28, 190, 88);
    ASSERT_TRUE(wait_frames(v));
    key("KP_Enter");
    ASSERT_EQ(wait_exit(v), 0) << read_file(v.stdout_path);
    const std::string first = read_file(settings_path);
    const std::vector<std::string> lines = read_lines(settings_path);
    ASSERT_EQ(lines.size(), 29u);
    EXPECT_EQ(lines[0], "Quelta_Image_Viewer_0.9i1-1");
    EXPECT_EQ(lines[1], "AnaglyphColor 1");
    EXPECT_EQ(lines[8], "Interlaced 1");
    EXPECT_EQ(lines[11], "Deviationreference 1");
    EXPECT_EQ(lines[16], "HO 500");
    EXPECT_EQ(lines[17], "WO 700");
    EXPECT_EQ(lines[18], "MH 250");  // 480 / 2 + (500 - 480) / 2
    EXPECT_EQ(lines[19], "MW 350");  // 640 / 2 + (700 - 640) / 2
    EXPECT_EQ(lines[20], "left 150");
    EXPECT_EQ(lines[21], "right 850");
    EXPECT_EQ(lines[22], "top 120");
    EXPECT_EQ(lines[23], "bottom 620");
    EXPECT_NE(lines[24], "PosX 20") << "the panel was moved";
    EXPECT_NE(lines[25], "PosY 20") << "the panel was moved";

    // Second run in the same program folder: the window opens where the first was left,
    // with its size, and what it writes back is what it read.
    write_sample_pair(f.dir, 640, 480);
    Viewer w = start(program, default_args(f.dir), f.dir);
    ASSERT_TRUE(wait_for_window(w)) << read_file(w.stdout_path);
    const Geometry g = window_geometry(w);
    EXPECT_EQ(g.width, 700);
    EXPECT_EQ(g.height, 500);
    EXPECT_EQ(g.x, 150);
    EXPECT_EQ(g.y, 120);
    key("KP_Enter");
    ASSERT_EQ(wait_exit(w), 0) << read_file(w.stdout_path);
    EXPECT_EQ(read_file(settings_path), first);
    // The result file's flag word carries the reference lines from the settings: 1 + 4 x 1.
    EXPECT_EQ(read_lines(f.dir + "/quelta_shift.txt")[16], "5");
}

TEST(ExchangeFiles, CalibrationFileIsReadClampedAndWrittenBackWhileCalibrated) {
    struct Case {
        const char *name;
        const char *calibration_switch;  // the settings file's Calibration line
        bool written;
    };
    const Case cases[] = {{"calibrated colours on", "Calibration 1", true},
                          {"calibrated colours off", "Calibration 0", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Folder f("exchange-calibration");
        write_sample_pair(f.dir, 320, 240);
        const std::string program = private_program(f.dir);
        std::string settings = "Quelta_Image_Viewer_0.9i1-1\nAnaglyphColor 0\nBackGroundColor 0\n";
        settings += std::string(c.calibration_switch) + "\n";
        write_file(f.dir + "/quelta_lomar_config.txt", settings);  // cut short: the rest keeps its defaults
        const std::string monitor = "1.5 White_Red\n-0.2 White_Cyan\n0.25 Black_Red\n0.75 Black_Cyan\n";
        write_file(f.dir + "/rudezirozo_monitor.txt", monitor);
        Viewer v = start(program, default_args(f.dir), f.dir);
        ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
        key("KP_Enter");
        ASSERT_EQ(wait_exit(v), 0) << read_file(v.stdout_path);
        if (c.written) {
            EXPECT_EQ(read_file(f.dir + "/rudezirozo_monitor.txt"),
                      "1.000 White_Red\n0.000 White_Cyan\n0.250 Black_Red\n0.750 Black_Cyan\n");
        } else {
            EXPECT_EQ(read_file(f.dir + "/rudezirozo_monitor.txt"), monitor);
        }
        // The values read go into the settings file (its keys follow the variable names).
        const std::vector<std::string> lines = read_lines(f.dir + "/quelta_lomar_config.txt");
        ASSERT_EQ(lines.size(), 29u);
        EXPECT_EQ(lines[12], "white_red 1.000000");
        EXPECT_EQ(lines[13], "white_cya 0.000000");
        EXPECT_EQ(lines[14], "black_cya 0.250000");
        EXPECT_EQ(lines[15], "black_red 0.750000");
    }
}

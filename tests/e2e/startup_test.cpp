// The real viewer started as the parent program starts it.
#include <gtest/gtest.h>

#include <signal.h>

#include "e2e/support/e2e.h"
#include "e2e/support/test_files.h"

using namespace e2e;

// Argument counts on either side of the accepted ones: for each, the viewer must end with status 0
// before reading the pair, writing a file or printing anything.
TEST(Startup, WrongArgumentCountsEndAtOnceAndTouchNothing) {
    for (int count : {1, 2, 4, 22, 24}) {
        SCOPED_TRACE(count);
        Folder f("startup");
        write_sample_pair(f.dir, 64, 48);
        std::string program = private_program(f.dir);
        std::vector<std::string> args = default_args(f.dir);
        // Shorter counts drop the trailing defaults; 24 keeps all of them and appends one "0".
        args.resize(static_cast<size_t>(count), "0");
        Viewer v = start(program, args, f.dir);
        EXPECT_EQ(wait_exit(v, 10000), 0);
        // Both previews still exist, so the viewer returned before it loaded and deleted the pair.
        EXPECT_TRUE(file_exists(f.dir + "/quelta_pl.bmp"));
        EXPECT_TRUE(file_exists(f.dir + "/quelta_pr.bmp"));
        EXPECT_FALSE(file_exists(f.dir + "/quelta_shift.txt"));
        EXPECT_FALSE(file_exists(f.dir + "/quelta_lomar_config.txt"));
        // Standard output stays empty: a wrong count is not reported.
        EXPECT_EQ(read_file(v.stdout_path), "");
    }
}

TEST(Startup, FullStartShowsThePreviewWindowDeletesThePairAndEndsOnClose) {
    Folder f("startup");
    write_sample_pair(f.dir, 320, 240);
    Viewer v = start(private_program(f.dir), default_args(f.dir), f.dir);
    ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
    // Once the window is up, the pair has been loaded and deleted.
    EXPECT_FALSE(file_exists(f.dir + "/quelta_pl.bmp"));
    EXPECT_FALSE(file_exists(f.dir + "/quelta_pr.bmp"));
    EXPECT_EQ(window_title(v), "quelta_image_viewer");
    Geometry g = window_geometry(v);
    // The window takes the preview's own size, 320 x 240.
    EXPECT_EQ(g.width, 320);
    EXPECT_EQ(g.height, 240);
    // The icon beside the program: 32 x 32 pixels and the size words.
    EXPECT_EQ(window_icon_size(v), 2 + 32 * 32);
    // Closing the window is a normal end, with status 0.
    close_window(v);
    EXPECT_EQ(wait_exit(v), 0);
    // No OpenGL error was pending before the loop.
    EXPECT_EQ(read_file(v.stderr_path).find("GL_ERROR"), std::string::npos) << read_file(v.stderr_path);
}

TEST(Startup, AMissingIconLeavesTheWindowWithoutOneAndSaysNothing) {
    Folder f("startup");
    write_sample_pair(f.dir, 120, 90);
    std::string program = private_program(f.dir);
    // The resource folder is removed after private_program has set the program up in the folder,
    // so the viewer finds no icon beside it.
    remove_tree(f.dir + "/resource");
    Viewer v = start(program, default_args(f.dir), f.dir);
    ASSERT_TRUE(wait_for_window(v));
    EXPECT_EQ(window_icon_size(v), 0);
    close_window(v);
    EXPECT_EQ(wait_exit(v), 0);
    // The missing icon is not reported on standard output.
    EXPECT_EQ(read_file(v.stdout_path).find("icon"), std::string::npos);
}

// With no arguments the viewer runs as the calibration board: its own title and an 820 x 600
// window, with no preview pair needed.
TEST(Startup, WithoutArgumentsItIsTheCalibrationBoard) {
    Folder f("startup");
    Viewer v = start(private_program(f.dir), {}, f.dir);
    ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
    EXPECT_EQ(window_title(v), "anaglyph calibration board");
    Geometry g = window_geometry(v);
    EXPECT_EQ(g.width, 820);
    EXPECT_EQ(g.height, 600);
    // SIGTERM ends the board, which has no exit keys tested here, with status 0.
    kill(v.pid, SIGTERM);
    EXPECT_EQ(wait_exit(v), 0);
}

// SIGTERM ends the main loop as a normal end, not as a failure status.
TEST(Startup, SigtermEndsTheLoopWithStatusZero) {
    Folder f("startup");
    write_sample_pair(f.dir, 200, 150);
    Viewer v = start(private_program(f.dir), default_args(f.dir), f.dir);
    ASSERT_TRUE(wait_for_window(v));
    kill(v.pid, SIGTERM);
    EXPECT_EQ(wait_exit(v), 0);
}

TEST(Startup, ShortFormStarts) {
    Folder f("startup");
    write_sample_pair(f.dir, 100, 80);
    // The short form: the folder and two file names; the pair in the folder is still read and
    // deleted.
    Viewer v = start(private_program(f.dir), {f.dir, "l.tif", "r.tif"}, f.dir);
    ASSERT_TRUE(wait_for_window(v));
    EXPECT_FALSE(file_exists(f.dir + "/quelta_pl.bmp"));
    close_window(v);
    EXPECT_EQ(wait_exit(v), 0);
}

// Each case is one way a pair can be unusable. The viewer must end with status 1, delete whatever
// preview files exist, say so, and write no settings file.
TEST(Startup, UnusablePreviewPairsEndWithStatusOneAndBothFilesGone) {
    struct Case {
        const char *what;
        int lw, lh, rw, rh;
        bool left, right;
        bool eight_bit;
    };
    // clang-format off
    const Case cases[] = {
        {"left missing", 40, 30, 40, 30, false, true, false},
        {"right missing", 40, 30, 40, 30, true, false, false},
        {"right one pixel narrower", 40, 30, 39, 30, true, true, false},
        {"right one row lower", 40, 30, 40, 29, true, true, false},
        {"not 24 bits", 40, 30, 40, 30, true, true, true},
        {"wider than 16384 pixels", 16385, 2, 16385, 2, true, true, false},
        {"higher than 16384 pixels", 1, 16385, 1, 16385, true, true, false},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folder f("startup");
        // The channels wrap as uint8_t, so wide previews stay valid: x = 52 gives 260, stored as
        // 4.
        auto grey = [](int x, int y) { return Rgb{uint8_t(x * 5), uint8_t(y * 7), 90}; };
        if (c.left) write_bmp24(f.dir + "/quelta_pl.bmp", c.lw, c.lh, grey);
        if (c.right) write_bmp24(f.dir + "/quelta_pr.bmp", c.rw, c.rh, grey);
        // This case overwrites the 24-bit right preview written just above with an 8-bit file of
        // the same size.
        if (c.eight_bit) {
            // A valid 8-bit grey BMP in place of the right preview.
            std::string bmp(54 + 1024, '\0');
            // Rows of one byte per pixel are padded to 4 bytes: width 39 gives 40.
            int pitch = (c.rw + 3) & ~3;
            // Header and palette stay zero; the pixel bytes that resize appends are all 0x40.
            bmp.resize(54 + 1024 + static_cast<size_t>(pitch) * c.rh, '\x40');
            auto put = [&](int at, uint32_t v) {
                for (int i = 0; i < 4; i++) bmp[at + i] = char(v >> (8 * i));
            };
            bmp[0] = 'B';
            bmp[1] = 'M';
            put(2, static_cast<uint32_t>(bmp.size()));
            // The pixels start after the 54-byte header and the 256 palette entries of 4 bytes.
            put(10, 54 + 1024);
            put(14, 40);
            put(18, c.rw);
            put(22, c.rh);
            // One plane, 8 bits per pixel, 256 colours used: a file that a BMP reader accepts, so
            // only its depth makes it unusable.
            bmp[26] = 1;
            bmp[28] = 8;
            put(46, 256);
            for (int i = 0; i < 256; i++) {
                // Palette entries are blue, green, red and a reserved byte; entry i is the grey i.
                bmp[54 + 4 * i] = bmp[55 + 4 * i] = bmp[56 + 4 * i] = char(i);
                bmp[57 + 4 * i] = 0;
            }
            write_file(f.dir + "/quelta_pr.bmp", bmp);
        }
        Viewer v = start(private_program(f.dir), default_args(f.dir), f.dir);
        EXPECT_EQ(wait_exit(v), 1);
        EXPECT_FALSE(file_exists(f.dir + "/quelta_pl.bmp"));
        EXPECT_FALSE(file_exists(f.dir + "/quelta_pr.bmp"));
        EXPECT_NE(read_file(v.stdout_path).find("unusable preview pair"), std::string::npos)
            << read_file(v.stdout_path);
        // The user's settings are not replaced by defaults after such a start.
        EXPECT_FALSE(file_exists(f.dir + "/quelta_lomar_config.txt"));
    }
}

TEST(Startup, AVideoSystemThatCannotStartEndsWithStatusOne) {
    Folder f("startup");
    write_sample_pair(f.dir, 64, 48);
    // The extra environment entry names an SDL video driver that does not exist, so video start-up
    // fails.
    Viewer v = start(private_program(f.dir), default_args(f.dir), f.dir, {"SDL_VIDEODRIVER=no_such_driver"});
    EXPECT_EQ(wait_exit(v), 1);
    // rfind at position 0 checks that the output begins with the message.
    EXPECT_EQ(read_file(v.stdout_path).rfind("Unable to init SDL: ", 0), 0u) << read_file(v.stdout_path);
}

// Each case sets arguments to values the parser must survive: the window still appears and a close
// still ends with status 0.
TEST(Startup, ExtremeArgumentsDoNotCrash) {
    struct Case {
        const char *what;
        int w, h;
        std::vector<std::pair<int, std::string>> set;  // argument index (1-based), value
    };
    // clang-format off
    const Case cases[] = {
        {"non-finite fractions", 120, 90, {{9, "nan"}, {10, "inf"}, {11, "-inf"}, {12, "nan"}, {13, "nan"}, {14, "inf"}}},
        {"huge fractions", 120, 90, {{9, "1e30"}, {10, "-1e30"}, {11, "1e38"}, {12, "-5"}, {13, "1e30"}, {14, "1e30"}, {15, "-1e30"}}},
        {"huge corrections", 120, 90, {{17, "1e30"}, {18, "-1e30"}, {19, "1e30"}, {20, "1e30"}, {21, "-1e30"}, {22, "-1e30"}}},
        {"trapezoid beyond the arc sine", 120, 90, {{20, "3"}, {22, "0"}}},
        {"one pixel preview", 1, 1, {}},
        {"text in numbers", 120, 90, {{4, "x"}, {5, "abc"}, {7, "--"}, {8, "0"}, {23, "zz"}}},
        {"huge requested size", 120, 90, {{4, "4"}, {5, "2147483647"}, {6, "1"}, {7, "1e30"}}},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folder f("startup");
        write_sample_pair(f.dir, c.w, c.h);
        std::vector<std::string> args = default_args(f.dir);
        // The indices in the cases are 1-based, as the argument list is numbered.
        for (auto &s : c.set) args[static_cast<size_t>(s.first - 1)] = s.second;
        Viewer v = start(private_program(f.dir), args, f.dir);
        ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
        close_window(v);
        // On failure, standard error is shown, where a crash would be reported.
        EXPECT_EQ(wait_exit(v), 0) << read_file(v.stderr_path);
    }
}

TEST(Startup, LongTextArgumentsAreCut) {
    Folder f("startup");
    write_sample_pair(f.dir, 80, 60);
    std::vector<std::string> args = default_args(f.dir);
    // The second and third arguments are made 3000 characters long; the viewer must still start
    // and end normally.
    args[1] = std::string(3000, 'L');
    args[2] = std::string(3000, 'R');
    Viewer v = start(private_program(f.dir), args, f.dir);
    ASSERT_TRUE(wait_for_window(v));
    close_window(v);
    EXPECT_EQ(wait_exit(v), 0);
}

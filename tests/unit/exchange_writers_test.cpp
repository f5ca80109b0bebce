// The three files written at exit, byte for byte, and the whole-or-nothing replacement.
#include <gtest/gtest.h>

#include <dirent.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "viewer/exchange_files.h"
#include "viewer/globals.h"
#include "temp_folder.h"
#include "unit/child_process.h"
#include "unit/viewer_start.h"

namespace {

std::string folder() {
    static const std::string f = make_temp_folder("qv-exchange-write");
    return f;
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string line;
    while (std::getline(ss, line)) out.push_back(line);
    return out;
}

std::vector<std::string> folder_entries(const std::string &dir) {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    return names;
}

// Every viewer global at its start value but a 401 x 301 preview with a selection whose
// fractions come out exact, corrections, and the switches the result carries.
void result_fixture() {
    reset_viewer_globals();
    WP = 401;
    HP = 301;
    Selection[0] = 100;  // 100 / 400
    Selection[1] = 75;   // 75 / 300
    Selection[2] = 201;  // 200 / 400
    Selection[3] = 151;  // 150 / 300
    Shift = -20;         // -20 / 401
    Curt_L = 50;         // 50 / 200
    Curt_R = 20;         // 20 / 200
    phantogram = 0.5f;
    edgewarp = -0.25f;
    verticalax = 1.5f;
    commontrapez = -2.0f;
    symtrapez = 0.125f;
    scalingx = 1.05f;
    Toggle_X = 1;
    UserRatio = -3;
    Language = 1;
    Toggle_Z = 2;
}

}  // namespace

TEST(ResultFile, SeventeenLinesInTheParentsUnits) {
    result_fixture();
    std::string path = folder() + "/quelta_shift.txt";
    ASSERT_TRUE(write_result_file(path.c_str()));
    // 1.05f is 1.04999995..., which "%f" rounds to 1.050000.
    const std::string expected =
        "1\n"
        "-0.049875\n"
        "0.250000\n"
        "0.250000\n"
        "0.500000\n"
        "0.500000\n"
        "0.250000\n"
        "0.100000\n"
        "0.500000\n"
        "-0.250000\n"
        "1.500000\n"
        "-2.000000\n"
        "0.125000\n"
        "1.050000\n"
        "1\n"
        "-3\n"
        "9\n";
    EXPECT_EQ(slurp(path), expected);
}

TEST(ResultFile, SelectionPresentOnlyWithWidthAndHeight) {
    result_fixture();
    std::string path = folder() + "/quelta_shift.txt";
    const int sizes[][3] = {{201, 151, 1}, {0, 151, 0}, {201, 0, 0}, {0, 0, 0}, {1, 1, 1}};
    for (const auto &s : sizes) {
        Selection[2] = s[0];
        Selection[3] = s[1];
        ASSERT_TRUE(write_result_file(path.c_str()));
        EXPECT_EQ(lines_of(slurp(path))[0], std::to_string(s[2])) << s[0] << " x " << s[1];
    }
}

TEST(ResultFile, NoQuotientWithoutADivisorAndNeverNanOrInf) {
    struct Case {
        const char *name;
        int wp, hp, sel_w, sel_h, shift, curt_l;
        float correction;
        std::vector<std::string> want;  // lines 2 to 9
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"preview one pixel wide and high, selection one pixel", 1, 1, 1, 1, 3, 2, 0.0f,
         {"3.000000", "0.000000", "0.000000", "0.000000", "0.000000", "0.000000", "0.000000", "0.000000"}},
        {"no preview at all (an early end)", 0, 0, 0, 0, 0, 0, 0.0f,
         {"0.000000", "0.000000", "0.000000", "0.000000", "0.000000", "0.000000", "0.000000", "0.000000"}},
        // Width and height less one over the preview's; the curtains have no divisor.
        {"empty selection in a real preview", 401, 301, 0, 0, 0, 5, 0.0f,
         {"0.000000", "0.000000", "0.000000", "-0.002500", "-0.003333", "0.000000", "0.000000", "0.000000"}},
        {"not-a-number correction", 401, 301, 201, 151, 0, 0, std::numeric_limits<float>::quiet_NaN(),
         {"0.000000", "0.000000", "0.000000", "0.500000", "0.500000", "0.000000", "0.000000", "0.000000"}},
        {"infinite correction", 401, 301, 201, 151, 0, 0, std::numeric_limits<float>::infinity(),
         {"0.000000", "0.000000", "0.000000", "0.500000", "0.500000", "0.000000", "0.000000", "0.000000"}},
    };
    // clang-format on
    std::string path = folder() + "/quelta_shift.txt";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        result_fixture();
        WP = c.wp;
        HP = c.hp;
        Selection[0] = Selection[1] = 0;
        Selection[2] = c.sel_w;
        Selection[3] = c.sel_h;
        Shift = c.shift;
        Curt_L = c.curt_l;
        Curt_R = 0;
        phantogram = c.correction;
        ASSERT_TRUE(write_result_file(path.c_str()));
        std::string text = slurp(path);
        EXPECT_EQ(text.find("nan"), std::string::npos) << text;
        EXPECT_EQ(text.find("inf"), std::string::npos) << text;
        std::vector<std::string> lines = lines_of(text);
        ASSERT_EQ(lines.size(), 17u);
        for (size_t i = 0; i < c.want.size(); i++) EXPECT_EQ(lines[1 + i], c.want[i]) << "line " << i + 2;
    }
}

TEST(ResultFile, FlagWordCarriesLanguageIconifiedAndReferenceLines) {
    struct Case {
        int language, iconified, toggle_z;
        const char *want;
    };
    // clang-format off
    const Case cases[] = {
        {1, 0, 2, "9"},  {0, 1, 0, "2"}, {1, 1, 1, "7"}, {0, 0, 0, "0"},
        // Values from a settings file outside their range count as their default 0.
        {0, 5, 0, "0"},  {1, -1, 0, "1"}, {0, 0, -1, "0"}, {1, 0, 7, "1"}, {0, 0, 2147483647, "0"},
    };
    // clang-format on
    std::string path = folder() + "/quelta_shift.txt";
    for (const auto &c : cases) {
        result_fixture();
        Language = c.language;
        Iconified = c.iconified;
        Toggle_Z = c.toggle_z;
        ASSERT_TRUE(write_result_file(path.c_str()));
        EXPECT_EQ(lines_of(slurp(path))[16], c.want)
            << "Language " << c.language << ", Iconified " << c.iconified << ", Toggle_Z " << c.toggle_z;
    }
}

using CalibrationFile = ViewerStart;

TEST_F(CalibrationFile, FourLinesNamedCrosswise) {
    white_red = 0.1f;
    white_cya = 0.2f;
    black_cya = 0.3f;  // shown as Black-Red
    black_red = 0.4f;  // shown as Black-Cyan
    std::string path = folder() + "/rudezirozo_monitor.txt";
    ASSERT_TRUE(write_calibration_file(path.c_str()));
    EXPECT_EQ(slurp(path), "0.100 White_Red\n0.200 White_Cyan\n0.300 Black_Red\n0.400 Black_Cyan\n");
    // Round trip through the reader.
    white_red = white_cya = black_cya = black_red = 0.0f;
    ASSERT_TRUE(read_calibration_file(path.c_str()));
    EXPECT_FLOAT_EQ(white_red, 0.1f);
    EXPECT_FLOAT_EQ(white_cya, 0.2f);
    EXPECT_FLOAT_EQ(black_cya, 0.3f);
    EXPECT_FLOAT_EQ(black_red, 0.4f);
}

namespace {

// Every viewer global at its start value but the ones the settings file carries.
void settings_fixture() {
    reset_viewer_globals();
    WP = 400;
    HP = 300;
    Toggle_A = 1;
    Toggle_B = 1;
    Toggle_D = 2;
    Toggle_G = 7;
    Toggle_H = 0;
    Iconified = 1;
    Toggle_I = 1;
    Toggle_M = 2;
    Toggle_Z = 1;
    white_red = 0.1f;
    white_cya = 0.2f;
    black_cya = 0.3f;
    black_red = 0.4f;
    WO = 640;
    HO = 480;
    DW = 120;
    DH = 90;
    rect = {100, 50, 640 + 100, 480 + 50};
    TwPos[0] = 25;
    TwPos[1] = 35;
    TwSize[0] = 310;
    TwSize[1] = 560;
    Twvalwidth = 130;
}

}  // namespace

TEST(SettingsFile, VersionLineAndTwentyEightLines) {
    settings_fixture();
    std::string path = folder() + "/quelta_lomar_config.txt";
    ASSERT_TRUE(write_settings_file(path.c_str(), 1600, 1200));
    const std::string expected =
        "Quelta_Image_Viewer_0.9i1-1\n"
        "AnaglyphColor 1\n"
        "BackGroundColor 1\n"
        "Calibration 0\n"
        "Disparity 2\n"
        "Grid 7\n"
        "Iconification_Help 0\n"
        "Iconification_Main 1\n"
        "Interlaced 1\n"
        "Display 0\n"
        "Cutting 2\n"
        "Deviationreference 1\n"
        "white_red 0.100000\n"
        "white_cya 0.200000\n"
        "black_cya 0.300000\n"
        "black_red 0.400000\n"
        "HO 480\n"
        "WO 640\n"
        "MH 240\n"  // 300 / 2 + 90
        "MW 320\n"  // 400 / 2 + 120
        "left 100\n"
        "right 740\n"
        "top 50\n"
        "bottom 530\n"
        "PosX 25\n"
        "PosY 35\n"
        "SizeX 310\n"
        "SizeY 560\n"
        "ValuesWidth 130\n";
    EXPECT_EQ(slurp(path), expected);
    EXPECT_EQ(expected.find('\n'), 27u) << "the version line is 28 bytes with its newline";
}

TEST(SettingsFile, WindowPartlyOffTheScreenIsStoredClampedRectStays) {
    struct Case {
        WinRect r;
        int screen_w, screen_h;
        const char *want[4];  // left, right, top, bottom lines
    };
    // clang-format off
    const Case cases[] = {
        {{-30, -40, 700, 500}, 1600, 1200, {"left 0", "right 700", "top 0", "bottom 500"}},
        {{1200, 900, 1900, 1400}, 1600, 1200, {"left 1200", "right 1600", "top 900", "bottom 1200"}},
        {{10, 20, 30, 40}, 1600, 1200, {"left 10", "right 30", "top 20", "bottom 40"}},
        // Screen size unknown: nothing to clamp against on the right and bottom.
        {{10, 20, 3000, 4000}, 0, 0, {"left 10", "right 3000", "top 20", "bottom 4000"}},
    };
    // clang-format on
    std::string path = folder() + "/quelta_lomar_config.txt";
    for (const auto &c : cases) {
        settings_fixture();
        rect = c.r;
        ASSERT_TRUE(write_settings_file(path.c_str(), c.screen_w, c.screen_h));
        std::vector<std::string> lines = lines_of(slurp(path));
        ASSERT_EQ(lines.size(), 29u);
        for (int i = 0; i < 4; i++) EXPECT_EQ(lines[20 + i], c.want[i]);
        EXPECT_EQ(rect.left, c.r.left);
        EXPECT_EQ(rect.right, c.r.right);
        EXPECT_EQ(rect.top, c.r.top);
        EXPECT_EQ(rect.bottom, c.r.bottom);
    }
}

TEST(SettingsFile, WhatIsWrittenReadsBackTheSame) {
    struct Case {
        const char *name;
        std::function<void()> tweak;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"ordinary values", [] {}},
        {"switches outside their range go back as they came",
         [] {
             Toggle_A = -7;
             Toggle_D = 2147483647;
             Toggle_H = -1;  // written by "%u" as 4294967295
             Iconified = 3;
         }},
        {"calibration values outside 0..1", [] {
             white_red = -2.5f;
             black_red = 3.25f;
         }},
    };
    // clang-format on
    std::string path = folder() + "/quelta_lomar_config.txt";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        settings_fixture();
        c.tweak();
        const int a = Toggle_A, d = Toggle_D, h = Toggle_H, ic = Iconified;
        const float wr = white_red, br = black_red;
        ASSERT_TRUE(write_settings_file(path.c_str(), 1600, 1200));
        const std::string first = slurp(path);
        // Everything back to other values, then read.
        Toggle_A = Toggle_D = Toggle_G = Toggle_I = Toggle_M = Toggle_Z = 0;
        Toggle_B = 0;
        Toggle_H = 1;
        Iconified = 0;
        white_red = white_cya = black_cya = black_red = 0;
        WO = WP;
        HO = HP;
        DW = DH = 0;
        rect = {0, 0, 0, 0};
        TwPos[0] = TwPos[1] = 0;
        TwSize[0] = TwSize[1] = 0;
        Twvalwidth = 0;
        ASSERT_TRUE(read_settings_file(path.c_str(), 1600, 1200));
        EXPECT_EQ(Toggle_A, a);
        EXPECT_EQ(Toggle_D, d);
        EXPECT_EQ(Toggle_H, h);
        EXPECT_EQ(Iconified, ic);
        EXPECT_EQ(white_red, wr);
        EXPECT_EQ(black_red, br);
        EXPECT_EQ(WO, 640);
        EXPECT_EQ(HO, 480);
        EXPECT_EQ(DW, 120);
        EXPECT_EQ(DH, 90);
        EXPECT_EQ(rect.left, 100);
        EXPECT_EQ(rect.bottom, 530);
        EXPECT_EQ(TwSize[1], 560);
        EXPECT_EQ(Twvalwidth, 130);
        // And writing again gives the same bytes.
        ASSERT_TRUE(write_settings_file(path.c_str(), 1600, 1200));
        EXPECT_EQ(slurp(path), first);
    }
}

TEST(FileReplacement, WholeOrNothing) {
    // A target that cannot be replaced (a folder of that name): the writer reports the
    // failure, the folder stays, and no temporary file is left behind.
    const std::string dir = make_temp_folder("qv-exchange-replace");
    std::string target = dir + "/quelta_shift.txt";
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    result_fixture();
    EXPECT_FALSE(write_result_file(target.c_str()));
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(folder_entries(dir), std::vector<std::string>{"quelta_shift.txt"});
    rmdir(target.c_str());

    // A folder that does not exist: nothing written, nothing created.
    EXPECT_FALSE(write_result_file((dir + "/missing/quelta_shift.txt").c_str()));
    EXPECT_FALSE(write_settings_file((dir + "/missing/quelta_lomar_config.txt").c_str(), 1600, 1200));
    EXPECT_FALSE(write_calibration_file((dir + "/missing/rudezirozo_monitor.txt").c_str()));
    EXPECT_TRUE(folder_entries(dir).empty());

    // An existing file is replaced as a whole, the temporary file is gone, and a
    // shorter new content leaves no tail of the old one.
    std::string path = dir + "/quelta_shift.txt";
    {
        std::ofstream old(path);
        old << std::string(5000, 'z');
    }
    ASSERT_TRUE(write_result_file(path.c_str()));
    EXPECT_EQ(lines_of(slurp(path)).size(), 17u);
    EXPECT_EQ(slurp(path).find('z'), std::string::npos);
    EXPECT_EQ(folder_entries(dir), std::vector<std::string>{"quelta_shift.txt"});
}

TEST(FileReplacement, ALinkStaysALinkAndItsTargetIsWritten) {
    // A link whose target does not exist yet creates that target, as a plain write
    // through the link would; a loop of links is written nowhere.
    const std::string dir = make_temp_folder("qv-exchange-links");
    result_fixture();
    const std::string dangling = dir + "/quelta_shift.txt";
    ASSERT_EQ(symlink("sub/../new-target.txt", dangling.c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    ASSERT_TRUE(write_result_file(dangling.c_str()));
    struct stat st;
    ASSERT_EQ(lstat(dangling.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(lines_of(slurp(dir + "/new-target.txt")).size(), 17u);

    const std::string a = dir + "/loop-a", b = dir + "/loop-b";
    ASSERT_EQ(symlink(b.c_str(), a.c_str()), 0);
    ASSERT_EQ(symlink(a.c_str(), b.c_str()), 0);
    EXPECT_FALSE(write_result_file(a.c_str()));
    std::vector<std::string> names = folder_entries(dir);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"loop-a", "loop-b", "new-target.txt", "quelta_shift.txt", "sub"}));
}

TEST(FileReplacement, AFailedWriteInPlaceLeavesTheOldFile) {
    // A folder that takes no new file while the file itself may be written: the file is
    // written in place, and a write that fails part-way (here at a file size limit) puts
    // the old bytes back. The writer runs in a child process that may not create files
    // in the folder: as root the user nobody (root creates files in any folder), else
    // the folder is made read-only.
    result_fixture();
    const std::string fresh = folder() + "/fresh_result.txt";
    ASSERT_TRUE(write_result_file(fresh.c_str()));
    const std::string text = slurp(fresh);
    const rlim_t size = text.size();
    const std::string longer = std::string(300, 'o') + "\n";  // beyond the limits below
    const std::string shorter = "old\n";                      // within them
    struct Case {
        const char *name;
        std::string old;
        mode_t mode;
        rlim_t limit;  // file size limit of the writer
        bool written;
    };
    // clang-format off
    const Case cases[] = {
        {"no limit, a longer old file: no old tail left", longer, 0666, RLIM_INFINITY, true},
        {"no limit, a shorter old file", shorter, 0666, RLIM_INFINITY, true},
        {"a limit of exactly the new size", longer, 0666, size, true},
        {"a limit one byte short of the new size", longer, 0666, size - 1, false},
        {"a limit within a longer old file", longer, 0666, 64, false},
        {"a limit beyond a shorter old file", shorter, 0666, 64, false},
        {"a file that may be written but not read", shorter, 0222, RLIM_INFINITY, false},
    };
    // clang-format on
    const bool as_root = geteuid() == 0;
    const uid_t nobody = 65534;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = make_temp_folder("qv-exchange-in-place");
        const std::string path = dir + "/quelta_shift.txt";
        {
            std::ofstream old(path, std::ios::binary);
            old << c.old;
        }
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        ASSERT_EQ(chmod(dir.c_str(), as_root ? 0755 : 0555), 0);
        struct stat before;
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        const ChildResult r = run_in_child([&] {
            if (as_root && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
                _exit(3);
            const struct rlimit limit = {c.limit, c.limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(4);
            _exit(write_result_file(path.c_str()) ? 10 : 11);
        });
        chmod(dir.c_str(), 0755);
        chmod(path.c_str(), 0644);
        EXPECT_EQ(r.status, c.written ? 10 : 11) << r.err;
        EXPECT_EQ(slurp(path), c.written ? text : c.old);
        struct stat after;
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, written in place";
        EXPECT_EQ(folder_entries(dir), std::vector<std::string>{"quelta_shift.txt"});
        unlink(path.c_str());
        rmdir(dir.c_str());
    }
}

/*
 * Tests how command-line and start values reach the viewer's globals: program_directory and
 * join_command_words, copy_text, how read_arguments parses numbers, the ratio lock and the short
 * form, place_selection, full_size_limits, update_ccorr and track_corrections. Every function
 * under test reads or writes shared globals, so each case first sets everything the function
 * reads. The tests that do not call reset_viewer_globals set the values they changed back to 0 at
 * the end, so later tests start from the same state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "viewer/command_line.h"
#include "viewer/globals.h"
#include "viewer/quelta_image_viewer.h"
#include "unit/viewer_start.h"

namespace {

// Runs read_arguments on the 23 arguments of a normal start with some replaced.
void read_full(std::vector<std::pair<int, std::string>> set) {
    // Index 0 is the program, so args[k] is argument k and the numbers in the cases are argv
    // indices; 23 is the flags argument.
    std::vector<std::string> args = {"prog", "/img", "l", "r", "2", "0", "0", "1", "1", "0", "0", "1",
                                     "1",    "0",    "0", "0", "0", "0", "0", "0", "0", "0", "1", "0"};
    for (auto &s : set) args[static_cast<size_t>(s.first)] = s.second;
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    // Start from the start values.
    reset_viewer_globals();
    // Set after the reset so a case can show whether read_arguments changed Toggle_M: cases that
    // expect 3 leave it alone.
    Toggle_M = 3;
    read_arguments(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

// The first word is taken up to its closing quote, or up to the first blank when it is not quoted,
// and the directory is what comes before its last slash. A first word with no slash is returned
// whole: the slash in "/a/b" belongs to a later word. An unclosed quote runs to the end of the
// line.
TEST(ProgramDirectory, ProgramWordRule) {
    struct Case {
        const char *line, *dir;
    };
    // clang-format off
    const Case cases[] = {
        {"\"/opt/my dir/quelta_image_viewer\" /img a b", "/opt/my dir"},
        {"/usr/local/bin/quelta_image_viewer /img a b", "/usr/local/bin"},
        {"build/quelta_image_viewer", "build"},
        {"quelta_image_viewer /a/b", "quelta_image_viewer"},
        {"\"/no/closing/quote", "/no/closing"},
        {"\"\"", ""},
        {"", ""},
    };
    // clang-format on
    for (const Case &c : cases) EXPECT_EQ(program_directory(c.line), c.dir) << c.line;
}

TEST(ProgramDirectory, CommandLineQuotesWordsWithBlanks) {
    const char *words[] = {"/opt/my dir/qv", "/img", "left image.jpg"};
    // Only words containing a blank are quoted, so program_directory recovers the quoted directory
    // from the joined line.
    std::string line = join_command_words(3, words);
    EXPECT_EQ(line, "\"/opt/my dir/qv\" /img \"left image.jpg\"");
    EXPECT_EQ(program_directory(line), "/opt/my dir");
    // The test program's own command line names this test program.
    EXPECT_NE(process_command_line().find("command_line_test"), std::string::npos);
}

TEST(TextBuffers, CopyCutsToCapacity) {
    char buf[512];
    std::string long_text(3000, 'x');
    copy_text(buf, sizeof buf, long_text.c_str());
    // The copy is cut to one less than the capacity, leaving room for the terminator: 512 gives
    // 511 characters.
    EXPECT_EQ(std::strlen(buf), 511u);
    copy_text(buf, sizeof buf, "");
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(path_join("/a/b", "quelta_pl.bmp"), "/a/b/quelta_pl.bmp");
}

// A number is read from the text's leading digits, so "4abc" gives 4. Text with no number,
// not-a-number, infinity or a non-positive scale leaves the variable as it was. 4294967936 is 2^32
// + 640: wrapped it would be 640, but it saturates to 2147483647.
TEST(Arguments, NumbersTakeTheirPrefixOrKeepTheDefault) {
    struct Case {
        int index;
        const char *text;
        int *ivar;
        float *fvar;
        double expected;
    };
    // clang-format off
    const Case cases[] = {
        {4, "4abc", &CroppOutput, nullptr, 4},   {4, "abc", &CroppOutput, nullptr, 2},
        {5, "  640", &ReqWidth, nullptr, 640},   {5, "", &ReqWidth, nullptr, 0},
        {7, "0.5x", nullptr, &FullSize, 0.5},    {7, "nan", nullptr, &FullSize, 1.0},
        {7, "inf", nullptr, &FullSize, 1.0},     {8, "-2", nullptr, &PreviewScale, 1.0},
        {8, "0.25", nullptr, &PreviewScale, 0.25}, {13, "0.1", nullptr, &scroll_init, 0.1f},
        {20, "1.5e0", nullptr, &commontrapez, 1.5}, {22, "x", nullptr, &scalingx, 1.0},
        {22, "-inf", nullptr, &scalingx, 1.0},   {17, "-0.25", nullptr, &phantogram, -0.25},
        // Beyond the int range the value saturates instead of wrapping.
        {5, "4294967936", &ReqWidth, nullptr, 2147483647},
        {6, "-4294966656", &ReqHeight, nullptr, -2147483648.0},
        {4, "4294967299", &CroppOutput, nullptr, 2147483647},
    };
    // clang-format on
    for (const Case &c : cases) {
        // Labels any failure with the text and the argument index being tried.
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.index));
        read_full({{c.index, c.text}});
        if (c.ivar) {
            // Each case sets exactly one of ivar and fvar.
            EXPECT_EQ(*c.ivar, static_cast<int>(c.expected));
        }
        if (c.fvar) {
            EXPECT_FLOAT_EQ(*c.fvar, static_cast<float>(c.expected));
        }
    }
}

TEST(Arguments, RatioLockAndLanguage) {
    struct Case {
        const char *mode, *w, *h, *flags;
        int locked;
        float ratio;
        int language;
        int toggle_m;
    };
    // clang-format off
    const Case cases[] = {
        {"2", "640", "480", "3", 1, 640.0f / 480.0f, 1, 0},
        {"3", "640", "480", "2", 0, 1.0f, 0, 3},
        {"2", "0", "480", "1", 0, 1.0f, 1, 3},
        {"5", "1920", "1080", "4294967295", 1, 1920.0f / 1080.0f, 1, 0},
        {"2", "-640", "-480", "zz", 0, 1.0f, 0, 3},
        // Wrapped, these would lock 640:480 in German.
        {"2", "-4294966656", "480", "4294967296", 0, 1.0f, 1, 3},
        {"2", "4294967936", "480", "4294967297", 1, static_cast<float>(2147483647.0 / 480.0), 1, 0},
    };
    // clang-format on
    for (const Case &c : cases) {
        read_full({{4, c.mode}, {5, c.w}, {6, c.h}, {23, c.flags}});
        EXPECT_EQ(RatioLocked_ini, c.locked) << c.mode << " " << c.w;
        // Exact float comparison: the expected ratio is the same float division of the two parsed
        // numbers.
        EXPECT_EQ(LockedRatio, c.ratio);
        EXPECT_EQ(Language, c.language);
        EXPECT_EQ(Toggle_M, c.toggle_m);
    }
}

TEST(Arguments, ShortFormZeroesTheCorrectionsAndScaling) {
    std::vector<std::string> args = {"prog", "/img", "left", "right"};
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    reset_viewer_globals();
    commontrapez = 0.5f;
    // With only three arguments the corrections and scaling are zeroed, even commontrapez, which
    // was set to 0.5 just before.
    read_arguments(4, argv.data());
    EXPECT_EQ(scalingx, 0.0f);
    EXPECT_EQ(commontrapez, 0.0f);
    EXPECT_STREQ(LeftName, "left");
    EXPECT_STREQ(imagepath, "/img");
    EXPECT_EQ(Language, 0);
    EXPECT_EQ(RatioLocked_ini, 0);
}

TEST(Selection, PlacedFromFractions) {
    struct Case {
        int wp, hp;
        double a9, a10, a11, a12, a14, a15;
        int x, y, w, h, cl, cr;
    };
    // clang-format off
    const Case cases[] = {
        {820, 600, 0, 0, 1, 1, 0, 0, 0, 0, 820, 600, 0, 0},
        {820, 600, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0},
        // A selection 501 pixels wide with a left curtain of 0.1 has a curtain of 50.
        {1001, 600, 0.25, 0.5, 0.5, 0.25, 0.1, 0.2, 250, 300, 501, 151, 50, 100},
        {1, 1, 0.7, 0.7, 1, 1, 0.5, 0.5, 0, 0, 1, 1, 0, 0},
        // Fractions outside the preview are brought inside it.
        {100, 80, -0.5, 1.5, 2.0, -1.0, 3.0, -2.0, 0, 79, 100, 1, 99, 0},
        {100, 80, 0.9, 0.9, 0.5, 0.5, 0, 0, 89, 71, 11, 9, 0, 0},
        {100, 80, 1e30, -1e30, 1e30, 1e30, 1e30, -1e30, 99, 0, 1, 80, 0, 0},
    };
    // clang-format on
    for (const Case &c : cases) {
        reset_viewer_globals();
        WP = c.wp;
        HP = c.hp;
        double *a = ArgFraction;
        a[9] = c.a9;
        a[10] = c.a10;
        a[11] = c.a11;
        a[12] = c.a12;
        a[14] = c.a14;
        a[15] = c.a15;
        place_selection();
        EXPECT_EQ(Selection[0], c.x);
        EXPECT_EQ(Selection[1], c.y);
        EXPECT_EQ(Selection[2], c.w);
        EXPECT_EQ(Selection[3], c.h);
        EXPECT_EQ(Curt_L, c.cl);
        EXPECT_EQ(Curt_R, c.cr);
        // Whatever the fractions, even plus or minus 1e30, the selection stays inside the preview.
        EXPECT_LE(Selection[0] + Selection[2], WP);
        EXPECT_LE(Selection[1] + Selection[3], HP);
    }
}

TEST(FullSize, LimitsFollowTheLockAndThePreviewShape) {
    struct Case {
        float full;
        int locked, selw, selh, wp, hp, rw, rh;
        int fw, fh;
    };
    // clang-format off
    const Case cases[] = {
        {1.0f, 0, 640, 480, 800, 600, 640, 480, 16000, 16000},
        {0.5f, 1, 640, 480, 800, 600, 640, 480, 8000, 6000},
        {1.0f, 1, 480, 640, 600, 800, 480, 640, 12000, 16000},
        {1.0f, 1, 0, 0, 800, 600, 640, 480, 16000, 16000},
        {1e30f, 0, 1, 1, 1, 1, 1, 1, 2147483647, 2147483647},
    };
    // clang-format on
    for (const Case &c : cases) {
        FullSize = c.full;
        RatioLocked_ini = c.locked;
        SelWidth = c.selw;
        SelHeight = c.selh;
        WP = c.wp;
        HP = c.hp;
        ReqWidth = c.rw;
        ReqHeight = c.rh;
        full_size_limits();
        EXPECT_EQ(FullWidth, c.fw);
        EXPECT_EQ(FullHeight, c.fh);
    }
    // This test does not reset the globals, so the lock it turned on is turned off again.
    RatioLocked_ini = 0;
}

using WidthFactor = ViewerStart;
using CorrectionTracking = ViewerStart;

// The factor is cos(asin(0.375 * trapez)) times the scaling: trapez 1 gives asin(0.375), -2 gives
// asin(-0.75), and a scaling of 0 or below counts as 1.
TEST_F(WidthFactor, StaysPositiveForEveryTrapezoidAndScaling) {
    struct Case {
        float trapez, scaling;
        double expected;
    };
    // clang-format off
    const Case cases[] = {
        {0.0f, 1.0f, 1.0},
        {1.0f, 1.0f, std::cos(std::asin(0.375))},
        {-2.0f, 1.1f, std::cos(std::asin(-0.75)) * static_cast<double>(1.1f)},
        {0.5f, 0.0f, std::cos(std::asin(0.1875))},   // a scaling of 0 counts as 1
        {0.5f, -3.0f, std::cos(std::asin(0.1875))},
    };
    // clang-format on
    for (const Case &c : cases) {
        commontrapez = c.trapez;
        scalingx = c.scaling;
        update_ccorr();
        EXPECT_FLOAT_EQ(ccorr, static_cast<float>(c.expected));
    }
    // At 8/3 the asin argument reaches exactly plus or minus 1, where the cosine is 0; beyond it
    // asin has no real value. The factor must still be positive and finite at these values.
    for (float t : {8.0f / 3.0f, -8.0f / 3.0f, 3.0f, 1e30f, -1e30f}) {
        commontrapez = t;
        scalingx = 1.0f;
        update_ccorr();
        EXPECT_GT(ccorr, 0.0f) << t;
        EXPECT_TRUE(std::isfinite(ccorr));
    }
    commontrapez = 0;
}

// After each change the first track_corrections call sets WidthHasMoved and brings the old copy up
// to date, so the second call finds nothing changed.
TEST_F(CorrectionTracking, ChangesSetTheGeometryFlagOnce) {
    commontrapez = commontrapez_old = 0;
    symtrapez = symtrapez_old = 0;
    phantogram = phantogram_old = 0;
    edgewarp = edgewarp_old = 0;
    verticalax = verticalax_old = 0;
    scalingx = scalingx_old = 1.0f;
    WidthHasMoved = 0;
    track_corrections();
    EXPECT_EQ(WidthHasMoved.load(), 0);
    float *vars[] = {&commontrapez, &symtrapez, &phantogram, &edgewarp, &verticalax, &scalingx};
    for (float *v : vars) {
        *v += 0.01f;
        WidthHasMoved = 0;
        track_corrections();
        EXPECT_EQ(WidthHasMoved.load(), 1);
        WidthHasMoved = 0;
        track_corrections();
        EXPECT_EQ(WidthHasMoved.load(), 0);
    }
    // A not-a-number never compares equal: it counts as changed every time.
    edgewarp = NAN;
    track_corrections();
    WidthHasMoved = 0;
    track_corrections();
    EXPECT_EQ(WidthHasMoved.load(), 1);
    edgewarp = edgewarp_old = 0;
}

// The line reader and the two start-up readers: settings file and monitor calibration
// file, with good, odd and broken contents written to a temporary folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "viewer/exchange_files.h"
#include "viewer/globals.h"
#include "temp_folder.h"
#include "settings_start_values.h"
#include "unit/viewer_start.h"

namespace {

// The folder is made once per process through the static local and then shared by every test here,
// so files written under the same name replace each other.
std::string temp_folder() {
    static const std::string folder = make_temp_folder("qv-exchange-read");
    return folder;
}

// Binary mode writes the bytes exactly as given, embedded zero bytes included, and replaces any
// earlier file of the same name.
std::string write_temp(const std::string &name, const std::string &bytes) {
    std::string path = temp_folder() + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// The values every variable carried by the files has before any file is read, for a
// 400 x 300 preview.
void start_values() { settings_start_values(400, 300); }

// The exact first line the settings reader accepts, newline included; tests put it in front of
// body() or of broken text.
const std::string kVersion = "Quelta_Image_Viewer_0.9i1-1\n";

// A settings body (the 28 lines) where every value differs from its start value.
// Preview centre stored at column 300 and row 200 of a 600 x 500 client area.
std::string body() {
    // The order of these lines is what counts, since tests address them by index 0 to 27: index 15
    // is HO, 16 WO, 17 MH and 18 MW.
    return "AnaglyphColor 2\n"
           "BackGroundColor 1\n"
           "Calibration 1\n"
           "Disparity 3\n"
           "Grid 8\n"
           "Iconification_Help 0\n"
           "Iconification_Main 1\n"
           "Interlaced 1\n"
           "Display 1\n"
           "Cutting 3\n"
           "Deviationreference 2\n"
           "white_red 0.125000\n"
           "white_cya 0.250000\n"
           "black_cya 0.375000\n"
           "black_red 0.500000\n"
           "HO 500\n"
           "WO 600\n"
           "MH 200\n"
           "MW 300\n"
           "left 11\n"
           "right 622\n"
           "top 13\n"
           "bottom 544\n"
           "PosX 31\n"
           "PosY 32\n"
           "SizeX 333\n"
           "SizeY 444\n"
           "ValuesWidth 155\n";
}

// Splits body() with each newline kept, so joining the pieces gives back the same text; e.g.
// "AnaglyphColor 2\n" finds its newline at 15 and yields substr(0, 16), then start moves to 16.
std::vector<std::string> body_lines() {
    std::vector<std::string> lines;
    std::string b = body();
    size_t start = 0;
    while (start < b.size()) {
        size_t end = b.find('\n', start);
        lines.push_back(b.substr(start, end - start + 1));
        start = end + 1;
    }
    return lines;
}

// Swaps one 0-based line for another; the caller supplies the trailing newline, or the next line
// joins it.
std::string body_with(int index, const std::string &line) {
    std::vector<std::string> lines = body_lines();
    lines[index] = line;
    std::string out;
    for (auto &l : lines) out += l;
    return out;
}

// Always the same file name, so each call overwrites the last settings file; the 1600 x 1200
// default screen bounds the window sizes the reader keeps.
bool read_text(const std::string &text, int screen_w = 1600, int screen_h = 1200) {
    std::string path = write_temp("quelta_lomar_config.txt", text);
    return read_settings_file(path.c_str(), screen_w, screen_h);
}

}  // namespace

// ---------------------------------------------------------------- getline

struct LineCase {
    const char *name;
    std::string content;
    // Size of the buffer passed to getline, terminating zero included.
    int limit;
    // Checked in order against successive calls on the same open file, so later pairs show what
    // earlier calls left unread.
    std::vector<std::pair<int, std::string>> calls;  // result and buffer of each call
};

// From the cases: getline stores at most limit - 1 characters plus a zero, stops after a newline,
// and returns the count stored, and 0 at end of file however often it is called; e.g. "abcdef\n"
// with limit 4 gives "abc", "def", then "\n".
TEST(Getline, ReadsLinesPiecesAndTheEnd) {
    // clang-format off
    const std::vector<LineCase> cases = {
        {"two lines, last without newline", "ab\ncd", 128, {{3, "ab\n"}, {2, "cd"}, {0, ""}, {0, ""}}},
        {"line longer than limit - 1 comes in pieces", "abcdef\n", 4, {{3, "abc"}, {3, "def"}, {1, "\n"}, {0, ""}}},
        {"empty lines", "\n\n", 8, {{1, "\n"}, {1, "\n"}, {0, ""}}},
        {"limit 2 stores one character", "xy\n", 2, {{1, "x"}, {1, "y"}, {1, "\n"}, {0, ""}}},
        {"empty file", "", 128, {{0, ""}}},
        {"carriage return kept", "a\r\n", 128, {{3, "a\r\n"}, {0, ""}}},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rewrites the same file before opening it for reading.
        std::string path = write_temp("getline.txt", c.content);
        FILE *f = std::fopen(path.c_str(), "r");
        ASSERT_NE(f, nullptr);
        for (const auto &expected : c.calls) {
            // Eight spare '#' bytes past the limit make a write one byte too far visible.
            std::vector<char> buffer(c.limit + 8, '#');
            int n = getline(f, buffer.data(), c.limit);
            EXPECT_EQ(n, expected.first);
            EXPECT_EQ(std::string(buffer.data()), expected.second);
            // The byte at index limit is the first one getline may not touch.
            EXPECT_EQ(buffer[c.limit], '#') << "wrote past the limit";
        }
        std::fclose(f);
    }
}

// A zero byte inside the line still counts, so the result is 4 where strlen would give 1.
TEST(Getline, EmbeddedZeroByteCountsAsACharacter) {
    std::string path = write_temp("getline.txt", std::string("a\0b\n", 4));
    FILE *f = std::fopen(path.c_str(), "r");
    char buffer[16];
    EXPECT_EQ(getline(f, buffer, sizeof buffer), 4);
    // Compared with an explicit length, because a plain C-string compare would stop at the zero.
    EXPECT_EQ(std::string(buffer, 4), std::string("a\0b\n", 4));
    std::fclose(f);
}

// With limit 1 only the terminator fits; with 0 or a negative limit nothing is written; none of
// these calls consumes input, so the full line is still there afterwards.
TEST(Getline, LimitOneOrLessReadsNothing) {
    std::string path = write_temp("getline.txt", "ab\n");
    FILE *f = std::fopen(path.c_str(), "r");
    char buffer[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    EXPECT_EQ(getline(f, buffer, 1), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '#');
    // Put the '#' back so the limit 0 call can be seen to leave byte 0 alone.
    buffer[0] = '#';
    EXPECT_EQ(getline(f, buffer, 0), 0);
    EXPECT_EQ(buffer[0], '#') << "a buffer of 0 bytes must not be written";
    EXPECT_EQ(getline(f, buffer, -5), 0);
    EXPECT_EQ(getline(f, buffer, 8), 3) << "the limited calls must not have consumed the line";
    EXPECT_STREQ(buffer, "ab\n");
    std::fclose(f);
}

// ---------------------------------------------------------------- settings file

class SettingsReader : public ::testing::Test {
  protected:
    // The readers write to globals shared by the whole process, so each test starts from the same
    // values.
    void SetUp() override { start_values(); }
};

TEST_F(SettingsReader, FullFileSetsEveryVariableByPosition) {
    ASSERT_TRUE(read_text(kVersion + body()));
    EXPECT_EQ(UseConfig, 1);
    EXPECT_EQ(Toggle_A, 2);
    EXPECT_EQ(Toggle_B, 1);
    EXPECT_EQ(Toggle_C, 1);
    EXPECT_EQ(Toggle_D, 3);
    EXPECT_EQ(Toggle_G, 8);
    EXPECT_EQ(Toggle_H, 0);
    EXPECT_EQ(Iconified, 1);
    EXPECT_EQ(Toggle_I, 1);
    EXPECT_EQ(Toggle_K, 1);
    EXPECT_EQ(Toggle_M, 3);
    EXPECT_EQ(Toggle_Z, 2);
    EXPECT_EQ(white_red, 0.125f);
    EXPECT_EQ(white_cya, 0.25f);
    EXPECT_EQ(black_cya, 0.375f);
    EXPECT_EQ(black_red, 0.5f);
    // 600 x 500 lies between the 400 x 300 preview and the 1600 x 1200 screen, so both sizes are
    // kept as stored.
    EXPECT_EQ(HO, 500);
    EXPECT_EQ(WO, 600);
    // MH 200 - HP/2 150 = 50; MW 300 - WP/2 200 = 100.
    EXPECT_EQ(DH, 50);
    // With the preview centre at column 300, DW is how far the preview's left edge sits from the
    // client area's left edge.
    EXPECT_EQ(DW, 100);
    EXPECT_EQ(rect.left, 11);
    EXPECT_EQ(rect.right, 622);
    EXPECT_EQ(rect.top, 13);
    EXPECT_EQ(rect.bottom, 544);
    // PosX, PosY, SizeX, SizeY and ValuesWidth fill the panel position, size and value width in
    // file order.
    EXPECT_EQ(TwPos[0], 31);
    EXPECT_EQ(TwPos[1], 32);
    EXPECT_EQ(TwSize[0], 333);
    EXPECT_EQ(TwSize[1], 444);
    EXPECT_EQ(Twvalwidth, 155);
}

// Only the first line decides: leading blanks, trailing text after a blank and a carriage return
// are accepted, while a letter attached, a missing character, other case, another number, an empty
// line or a body line are not.
TEST_F(SettingsReader, VersionLineDecidesAlone) {
    struct Case {
        const char *first_line;
        bool accepted;
    };
    // clang-format off
    const Case cases[] = {
        {"Quelta_Image_Viewer_0.9i1-1\n", true},
        {"Quelta_Image_Viewer_0.9i1-1 and further text\n", true},
        {"   \tQuelta_Image_Viewer_0.9i1-1\n", true},
        {"Quelta_Image_Viewer_0.9i1-1\r\n", true},
        {"Quelta_Image_Viewer_0.9i1-1x\n", false},
        {"Quelta_Image_Viewer_0.9i1-\n", false},
        {"quelta_image_viewer_0.9i1-1\n", false},
        {"Quelta_Image_Viewer_0.9i1-0\n", false},
        {"\n", false},
        {"AnaglyphColor 2\n", false},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first_line);
        // The fixture reset runs once per test, so each case in the loop resets on its own.
        start_values();
        EXPECT_EQ(read_text(c.first_line + body()), c.accepted);
        EXPECT_EQ(UseConfig, c.accepted ? 1 : 0);
        EXPECT_EQ(Toggle_A, c.accepted ? 2 : 0);
        EXPECT_EQ(WO, c.accepted ? 600 : 400);
        // A rejected file changes nothing, so every variable keeps its start value.
        EXPECT_EQ(TwSize[1], c.accepted ? 444 : 595);
    }
}

TEST_F(SettingsReader, MissingEmptyAndVersionOnlyFiles) {
    // A path in the temporary folder that no test ever writes.
    EXPECT_FALSE(read_settings_file((temp_folder() + "/no_such_file.txt").c_str(), 1600, 1200));
    EXPECT_EQ(UseConfig, 0);
    EXPECT_FALSE(read_text(""));
    EXPECT_EQ(UseConfig, 0);
    EXPECT_EQ(WO, 400);

    // Only the version line (even without its newline): accepted, nothing else changes.
    for (const char *text : {"Quelta_Image_Viewer_0.9i1-1\n", "Quelta_Image_Viewer_0.9i1-1"}) {
        // Each text needs its own reset, as the previous one set UseConfig to 1.
        start_values();
        EXPECT_TRUE(read_text(text));
        EXPECT_EQ(UseConfig, 1);
        EXPECT_EQ(Toggle_A, 0);
        EXPECT_EQ(Toggle_H, 1);
        EXPECT_EQ(WO, 400);
        EXPECT_EQ(HO, 300);
        EXPECT_EQ(DW, 0);
        EXPECT_EQ(DH, 0);
        EXPECT_EQ(TwSize[0], 300);
        EXPECT_EQ(Twvalwidth, 120);
    }
}

TEST_F(SettingsReader, KeysAreIgnoredValuesGoByPosition) {
    // Lines 1 and 5 exchanged: the Grid value lands in Toggle_A and the anaglyph value
    // in Toggle_G.
    std::vector<std::string> lines = body_lines();
    std::swap(lines[0], lines[4]);  // "Grid 8" first, "AnaglyphColor 2" fifth
    std::string swapped;
    for (auto &l : lines) swapped += l;
    ASSERT_TRUE(read_text(kVersion + swapped));
    EXPECT_EQ(Toggle_A, 8);
    EXPECT_EQ(Toggle_G, 2);
    // Unknown key words make no difference either.
    start_values();
    // Index 3 is the Disparity place; with any key word there, the value 2 still goes to Toggle_D.
    ASSERT_TRUE(read_text(kVersion + body_with(3, "Whatever 2\n")));
    EXPECT_EQ(Toggle_D, 2);
}

// The reader takes lines in pieces of at most 127 characters, so the 150-character line counts as
// two lines; every later value moves down one place and the last line (ValuesWidth) is never used.
TEST_F(SettingsReader, LongLineIsReadAsTwoAndShiftsTheRest) {
    // Line 1 holds 150 characters: its first 127 are line 1, the rest counts as line 2.
    std::string first = "AnaglyphColor 1" + std::string(150 - 15 - 1, 'x') + "\n";
    // 15 characters of "AnaglyphColor 1", 134 'x' and the newline.
    ASSERT_EQ(first.size(), 150u);
    ASSERT_TRUE(read_text(kVersion + body_with(0, first)));
    EXPECT_EQ(Toggle_A, 1);
    EXPECT_EQ(Toggle_B, 0) << "the tail 'xxx' holds no number";
    EXPECT_EQ(Toggle_C, 1) << "BackGroundColor 1 moved into the Calibration place";
    EXPECT_EQ(Toggle_D, 1) << "Calibration 1 moved into the Disparity place";
    EXPECT_EQ(Toggle_G, 3) << "Disparity 3 moved into the Grid place";
    EXPECT_EQ(Twvalwidth, 444) << "SizeY moved into the last place";
}

// WO and HO are brought between the preview size and the screen size, the preview size winning
// when the screen is smaller; DW = MW - WP/2 and DH = MH - HP/2, each clamped to 0..WO-WP and
// 0..HO-HP. E.g. MW 5000 gives 4800, clamped to 600 - 400 = 200; a zero screen size gives a cap of
// 16384 in its place.
TEST_F(SettingsReader, PreviewPlaceFollowsTheStoredCentreWithinTheWindow) {
    // WP 400, HP 300, screen 1600 x 1200 unless given.
    struct Case {
        const char *name;
        std::string wo, ho, mw, mh;
        int screen_w, screen_h;
        int want_wo, want_ho, want_dw, want_dh;
    };
    // clang-format off
    const Case cases[] = {
        {"centred in a larger window", "WO 600\n", "HO 500\n", "MW 300\n", "MH 250\n", 1600, 1200, 600, 500, 100, 100},
        {"window narrower than the preview", "WO 300\n", "HO 500\n", "MW 300\n", "MH 250\n", 1600, 1200, 400, 500, 0, 100},
        {"window lower than the preview", "WO 600\n", "HO 100\n", "MW 300\n", "MH 250\n", 1600, 1200, 600, 300, 100, 0},
        {"centre far right and far down", "WO 600\n", "HO 500\n", "MW 5000\n", "MH 5000\n", 1600, 1200, 600, 500, 200, 200},
        {"centre left of the half width", "WO 600\n", "HO 500\n", "MW 100\n", "MH 20\n", 1600, 1200, 600, 500, 0, 0},
        {"one pixel right of and below the centre", "WO 600\n", "HO 500\n", "MW 201\n", "MH 151\n", 1600, 1200, 600, 500, 1, 1},
        {"negative sizes", "WO -5\n", "HO -2147483648\n", "MW 300\n", "MH 250\n", 1600, 1200, 400, 300, 0, 0},
        {"extreme centres do not overflow", "WO 600\n", "HO 500\n", "MW -2147483648\n", "MH 2147483647\n", 1600, 1200, 600, 500, 0, 200},
        {"centres beyond 64 bits saturate", "WO 600\n", "HO 500\n", "MW 99999999999999999999999\n", "MH -99999999999999999999999\n", 1600, 1200, 600, 500, 200, 0},
        {"client area larger than the screen", "WO 2000000000\n", "HO 99999\n", "MW 99999\n", "MH 99999\n", 1600, 1200, 1600, 1200, 1200, 900},
        {"screen size unknown", "WO 2000000000\n", "HO 99999\n", "MW 200\n", "MH 150\n", 0, 0, 16384, 16384, 0, 0},
        {"preview larger than the screen", "WO 700\n", "HO 700\n", "MW 200\n", "MH 150\n", 300, 200, 400, 300, 0, 0},
        {"centre lines without numbers keep DW and DH", "WO 600\n", "HO 500\n", "MW\n", "MH none\n", 1600, 1200, 600, 500, 0, 0},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start_values();
        std::vector<std::string> lines = body_lines();
        // HO comes before WO, and MH before MW, in the file order.
        lines[15] = c.ho;
        lines[16] = c.wo;
        lines[17] = c.mh;
        lines[18] = c.mw;
        std::string text = kVersion;
        for (auto &l : lines) text += l;
        ASSERT_TRUE(read_text(text, c.screen_w, c.screen_h));
        EXPECT_EQ(WO, c.want_wo);
        EXPECT_EQ(HO, c.want_ho);
        EXPECT_EQ(DW, c.want_dw);
        EXPECT_EQ(DH, c.want_dh);
    }
}

// E.g. WO -5 and HO 0 become 400 and 300, so WO - WP is 0 and DW must go from 7 to 0.
TEST_F(SettingsReader, FileCutShortStillGivesASoundWindow) {
    // The file ends right after the WO line: MH and MW never come, yet the stored
    // sizes are brought within the preview and the screen.
    struct Case {
        const char *wo;
        const char *ho;
        int want_wo, want_ho;
    };
    // clang-format off
    const Case cases[] = {
        {"WO 600\n", "HO 500\n", 600, 500},
        {"WO -5\n", "HO 0\n", 400, 300},
        {"WO 99999\n", "HO 99999\n", 1600, 1200},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.wo);
        start_values();
        DW = 7;  // as if set earlier; must end within 0..WO-WP
        std::vector<std::string> lines = body_lines();
        std::string text = kVersion;
        for (int i = 0; i < 15; i++) text += lines[i];
        text += c.ho;
        text += c.wo;
        ASSERT_TRUE(read_text(text));
        EXPECT_EQ(UseConfig, 1);
        EXPECT_EQ(WO, c.want_wo);
        EXPECT_EQ(HO, c.want_ho);
        EXPECT_GE(DW, 0);
        EXPECT_LE(DW, WO - WP);
        EXPECT_GE(DH, 0);
        EXPECT_LE(DH, HO - HP);
        EXPECT_EQ(TwSize[0], 300) << "missing lines keep their values";
        EXPECT_EQ(rect.left, 0);
    }
}

// Integers saturate at the int limits, BackGroundColor becomes 1 for any nonzero number, floats
// reject nan, infinities and values beyond float, window edges are clamped to -32768..32767, and a
// line without a leading number leaves its variable as it was.
TEST_F(SettingsReader, OddValuesAreKeptOrSkippedWithoutHarm) {
    struct Case {
        const char *name;
        int index;
        const char *line;
        // Runs after the read and inspects the globals the tested line should have set.
        std::function<bool()> check;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"switch outside its range is kept", 0, "AnaglyphColor 17\n", [] { return Toggle_A == 17; }},
        {"negative switch is kept", 3, "Disparity -1\n", [] { return Toggle_D == -1; }},
        {"huge switch saturates", 4, "Grid 99999999999\n", [] { return Toggle_G == INT_MAX; }},
        {"huge negative switch saturates", 10, "Deviationreference -99999999999\n", [] { return Toggle_Z == INT_MIN; }},
        {"non-numeric value leaves the start value", 0, "AnaglyphColor two\n", [] { return Toggle_A == 0; }},
        {"missing value leaves the start value", 2, "Calibration\n", [] { return Toggle_C == 0; }},
        {"number as key word only", 2, "1\n", [] { return Toggle_C == 0; }},
        {"background 5 counts as on", 1, "BackGroundColor 5\n", [] { return Toggle_B == 1; }},
        {"background -1 counts as on", 1, "BackGroundColor -1\n", [] { return Toggle_B == 1; }},
        {"background 0 is off", 1, "BackGroundColor 0\n", [] { return Toggle_B == 0; }},
        {"background without number stays off", 1, "BackGroundColor x\n", [] { return Toggle_B == 0; }},
        {"help state 2 is kept", 5, "Iconification_Help 2\n", [] { return Toggle_H == 2; }},
        {"help state without number stays 1", 5, "Iconification_Help ?\n", [] { return Toggle_H == 1; }},
        {"calibration value outside 0..1 is kept", 11, "white_red -3.5\n", [] { return white_red == -3.5f; }},
        {"nan is not a value", 11, "white_red nan\n", [] { return white_red == 0.0f; }},
        {"infinity is not a value", 12, "white_cya -inf\n", [] { return white_cya == 0.0f; }},
        {"beyond the float range is not a value", 13, "black_cya 1e39\n", [] { return black_cya == 0.0f; }},
        {"hexadecimal float reads as scanf would", 14, "black_red 0x1p-2\n", [] { return black_red == 0.25f; }},
        {"window left beyond the coordinate range", 19, "left 99999999999\n", [] { return rect.left == 32767; }},
        {"window top below the coordinate range", 21, "top -99999999999\n", [] { return rect.top == -32768; }},
        {"negative window edge is kept", 19, "left -40\n", [] { return rect.left == -40; }},
        {"panel geometry taken as it stands", 25, "SizeX -3\n", [] { return TwSize[0] == -3; }},
        {"tabs and carriage returns are blanks", 0, "AnaglyphColor\t\t1\r\n", [] { return Toggle_A == 1; }},
        {"plus sign", 7, "Interlaced +1\n", [] { return Toggle_I == 1; }},
        {"trailing text after the number", 8, "Display 1abc\n", [] { return Toggle_K == 1; }},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start_values();
        std::string text = kVersion;
        // Only the tested line in its place; every other line without a value.
        for (int i = 0; i < 28; i++) text += i == c.index ? std::string(c.line) : std::string("-\n");
        ASSERT_TRUE(read_text(text));
        EXPECT_TRUE(c.check());
        // The HO to MW lines hold "-" here, so the preview place stays at its start values.
        EXPECT_EQ(WO, 400);
        EXPECT_EQ(DW, 0);
    }
}

// Random bytes, zero bytes and overlong lines; whether the read is accepted is ignored and only
// the window and value invariants are checked.
TEST_F(SettingsReader, BinaryAndOverlongContentNeverBreaksTheWindow) {
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(12345);
    std::vector<std::pair<std::string, std::string>> files;
    for (int n = 0; n < 20; n++) {
        // Length 1 + rng() % 6000 runs from 1 to 6000 bytes, never empty.
        std::string junk(1 + rng() % 6000, '\0');
        for (auto &ch : junk) ch = static_cast<char>(rng() & 0xff);
        files.push_back({"binary after the version line " + std::to_string(n), kVersion + junk});
        files.push_back({"binary alone " + std::to_string(n), junk});
    }
    files.push_back({"zero bytes", kVersion + std::string(5000, '\0')});
    // Ten thousand digits exceed any int; WO must still end between WP and the screen width.
    files.push_back({"one line of 10000 digits", kVersion + "WO " + std::string(10000, '9') + "\n"});
    std::string many_long;
    // Forty lines of 3000 digits, each one read as many 127-character pieces.
    for (int i = 0; i < 40; i++) many_long += "HO " + std::string(3000, '7') + "\n";
    files.push_back({"many long lines", kVersion + many_long});
    for (const auto &f : files) {
        SCOPED_TRACE(f.first);
        start_values();
        read_text(f.second);
        EXPECT_GE(WO, WP);
        EXPECT_GE(HO, HP);
        EXPECT_LE(WO, 1600);
        EXPECT_LE(HO, 1200);
        EXPECT_GE(DW, 0);
        EXPECT_LE(DW, WO - WP);
        EXPECT_GE(DH, 0);
        EXPECT_LE(DH, HO - HP);
        EXPECT_TRUE(Toggle_B == 0 || Toggle_B == 1);
        EXPECT_TRUE(std::isfinite(white_red) && std::isfinite(white_cya) && std::isfinite(black_cya) &&
                    std::isfinite(black_red));
        EXPECT_GE(rect.left, -32768);
        EXPECT_LE(rect.left, 32767);
    }
}

// ---------------------------------------------------------------- calibration file

using CalibrationReader = ViewerStart;

// Up to four lines give white_red, white_cya, black_cya and black_red in that order whatever names
// follow the numbers, then all four are clamped to 0..1, including those the file did not set;
// lines without a finite number leave their variable unchanged.
TEST_F(CalibrationReader, ValuesInOrderClampedToZeroToOne) {
    struct Case {
        const char *name;
        std::string content;
        float before[4];  // white_red, white_cya, black_cya, black_red before reading
        float after[4];
    };
    // clang-format off
    const Case cases[] = {
        {"written form, names crosswise", "0.100 White_Red\n0.200 White_Cyan\n0.300 Black_Red\n0.400 Black_Cyan\n",
         {0, 0, 0, 0}, {0.1f, 0.2f, 0.3f, 0.4f}},
        {"above 1 and below 0 clamp", "1.5\n-0.2\n0.25\n7\n", {0, 0, 0, 0}, {1.0f, 0.0f, 0.25f, 1.0f}},
        {"two lines: the others keep their values, clamped", "0.5\n0.5\n", {0.9f, 0.9f, 2.0f, -1.0f},
         {0.5f, 0.5f, 1.0f, 0.0f}},
        {"empty file still clamps", "", {1.7f, -0.3f, 0.5f, 0.5f}, {1.0f, 0.0f, 0.5f, 0.5f}},
        {"nan, infinity and text are no values", "nan\ninf\n-inf\nabc\n", {0.5f, 0.6f, 0.7f, 0.8f},
         {0.5f, 0.6f, 0.7f, 0.8f}},
        {"overlong line comes in pieces of 511", "0.3" + std::string(3000, 'x') + "\n0.9\n0.9\n0.9\n",
         {0.1f, 0.2f, 0.3f, 0.4f}, {0.3f, 0.2f, 0.3f, 0.4f}},
        {"binary", std::string("\x01\xff\x00\x80\n\n\n\n", 8), {0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.2f, 0.3f, 0.4f}},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The values are set directly, so each case shows what the reader keeps and what it
        // clamps.
        white_red = c.before[0];
        white_cya = c.before[1];
        black_cya = c.before[2];
        black_red = c.before[3];
        std::string path = write_temp("rudezirozo_monitor.txt", c.content);
        // The read succeeds whenever the file opens, even when it is empty or holds no number.
        EXPECT_TRUE(read_calibration_file(path.c_str()));
        EXPECT_EQ(white_red, c.after[0]);
        EXPECT_EQ(white_cya, c.after[1]);
        EXPECT_EQ(black_cya, c.after[2]);
        EXPECT_EQ(black_red, c.after[3]);
    }
}

// Without a file the reader returns false before clamping, so out-of-range values stay as they
// were.
TEST_F(CalibrationReader, MissingFileLeavesValuesUnclamped) {
    white_red = 1.7f;
    white_cya = -0.3f;
    black_cya = 0.5f;
    black_red = 3.0f;
    EXPECT_FALSE(read_calibration_file((temp_folder() + "/missing_monitor.txt").c_str()));
    EXPECT_EQ(white_red, 1.7f);
    EXPECT_EQ(white_cya, -0.3f);
    EXPECT_EQ(black_cya, 0.5f);
    EXPECT_EQ(black_red, 3.0f);
}

// The disparity matrix: gate, values, colours, placement of each text, blink, and the
// font engine failing.
#include <SDL2/SDL_ttf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "analysis/analysis.h"
#include "platform/clock.h"
#include "unit/display_window.h"
#include "unit/preview_fixture.h"
#include "viewer/compositing.h"
#include "viewer/overlays.h"

namespace {

// The clock the overlays read: the tests set the milliseconds themselves.
Uint32 clock_now = 0;
// draw() installs this as the clock source for one frame only, so the blink phase depends on
// clock_now alone.
Uint32 test_clock() { return clock_now; }

// The font file expected() renders its reference glyphs with; the on-screen comparison needs those
// pixels to match the matrix's own text exactly.
const char *kFont = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// Sets the state in which matrix_gate() holds: switch 2, 420 by 420 (above the 400 minimum the
// gate test finds), no analysis thread, no mouse button held and no geometry movement.
void open_gate(void) {
    Toggle_D = 2;
    W_tmp = 420;
    H_tmp = 420;
    Thread_RunningAll = 0;
    MouseButtonDown = 0;
    WidthHasMoved = 0;
}

// Every viewer and analysis global at its start value.
class DisparityMatrix : public ::testing::Test {
  protected:
    // Resets both groups of globals, so no test sees values left behind by an earlier one.
    void SetUp() override {
        reset_viewer_globals();
        reset_analysis_globals();
    }
};

TEST_F(DisparityMatrix, GateNeedsSwitchSizeAndQuietState) {
    open_gate();
    EXPECT_TRUE(matrix_gate());
    struct Row {
        const char *what;
        void (*change)();
        bool drawn;
    };
    // clang-format off
    const Row rows[] = {
        {"switch off", [] { Toggle_D = 0; }, false},
        {"switch 1", [] { Toggle_D = 1; }, true},
        {"switch 3", [] { Toggle_D = 3; }, true},
        {"width 399", [] { W_tmp = 399; }, false},
        {"height 399", [] { H_tmp = 399; }, false},
        {"width 400", [] { W_tmp = 400; }, true},
        {"analysis running", [] { Thread_RunningAll = 1; }, false},
        {"mouse held", [] { MouseButtonDown = 1; }, false},
        {"geometry moved", [] { WidthHasMoved = 1; }, false},
    };
    // clang-format on
    for (const Row &r : rows) {
        // Reopening the gate before each row keeps the rows independent, so each row changes
        // exactly one condition.
        open_gate();
        r.change();
        EXPECT_EQ(matrix_gate(), r.drawn) << r.what;
    }
    // The point size is H_tmp / 25 below 500 (400 gives 16, while 475 and 499 give 19), and a
    // fixed 20 from 500 on.
    for (auto c : {std::pair<int, int>{400, 16}, {475, 19}, {499, 19}, {500, 20}, {1000, 20}}) {
        H_tmp = c.first;
        EXPECT_EQ(matrix_point_size(), c.second) << c.first;
    }
}

TEST_F(DisparityMatrix, CellValuesTextsAndMarks) {
    Scroll_Pro = 10;
    WP = 800;
    W_tmp = 600;
    W_CO = 1024;
    ErrorPixel_x[3][4] = 10;
    CQ_OK[3][4] = 1;
    // The expected values fit round(Scroll_Pro * WP / W_tmp + 1000 * e / W_CO): 10 * 800 / 600
    // gives 13.33 and 1000 * 10 / 1024 gives 9.77.
    EXPECT_EQ(matrix_cell_value(3, 4), 23);  // 13.33 + 9.77 + 0.5
    EXPECT_EQ(matrix_cell_text(3, 4), "23");
    ErrorPixel_x[3][4] = -101;
    Scroll_Pro = -1000;
    EXPECT_EQ(matrix_cell_value(3, 4), -1432);  // -1333.33 - 98.63
    EXPECT_EQ(matrix_cell_text(3, 4), "-1432");
    CQ_OK[3][4] = 0;
    // With CQ_OK cleared, the text becomes "-" whatever the disparity.
    EXPECT_EQ(matrix_cell_text(3, 4), "-");
    // An analysis image width of 0 adds nothing instead of dividing by it.
    W_CO = 0;
    Scroll_Pro = 0;
    CQ_OK[3][4] = 1;
    EXPECT_EQ(matrix_cell_value(3, 4), 0);
    W_CO = 1024;
    // Marks: a valid cell whose rounded disparity equals the rounded extremes.
    wmin_error = -3.0004f;
    wmax_error = 7.5f;
    struct Row {
        float e;
        int ok;
        bool marked;
    };
    const Row rows[] = {{-3.0f, 1, true},    {7.5f, 1, true},    {7.5f, 0, false}, {7.4f, 1, false},
                        {-3.0003f, 1, true}, {7.5004f, 1, true}, {-2.9f, 1, false}};
    // Rounding is to thousandths: -3.0004 and -3.0003 both give -3000 like -3.0, and 7.5004 gives
    // 7500 like 7.5. Neither 7.4 nor -2.9 matches, and an invalid cell is never marked.
    for (const Row &r : rows) {
        ErrorPixel_x[1][2] = r.e;
        CQ_OK[1][2] = r.ok;
        EXPECT_EQ(matrix_cell_marked(1, 2), r.marked) << r.e << " ok " << r.ok;
    }
}

// Equal widths and a zero shift make the cell value round(e), so hot and marked cells follow from
// the disparity alone.
TEST_F(DisparityMatrix, ColourTable) {
    W_tmp = 1000;
    WP = 1000;
    W_CO = 1000;
    Scroll_Pro = 0;
    wmin_error = -100;
    wmax_error = 100;
    const unsigned char W[3] = {255, 255, 255}, K[3] = {0, 0, 0}, R[3] = {255, 0, 0};
    struct Row {
        int D;
        bool marked, valid, hot, blink;
        const unsigned char *colour;  // nullptr: not drawn
    };
    // clang-format off
    const Row rows[] = {
        {1, true, true, false, true, W},  {1, true, true, false, false, K}, {1, true, true, true, false, R},
        {1, false, true, true, false, nullptr}, {1, false, false, false, true, nullptr},
        {2, true, true, false, true, W},  {2, true, true, true, false, R},  {2, true, true, false, false, K},
        {2, false, true, true, true, R},  {2, false, true, false, false, W}, {2, false, false, true, false, W},
        {3, true, true, true, true, K},   {3, true, true, true, false, R},  {3, true, true, false, false, W},
        {3, false, true, true, false, R}, {3, false, true, false, true, K}, {3, false, false, true, false, K},
    };
    // clang-format on
    for (const Row &r : rows) {
        // With the blink phase on, marked cells turn white under switches 1 and 2 and black under
        // 3. With it off, a hot marked cell is red, otherwise black (1, 2) or white (3). Unmarked
        // cells are red when valid and hot, else white under 2 and black under 3; switch 1 skips
        // them.
        Toggle_D = r.D;
        CQ_OK[0][0] = r.valid ? 1 : 0;
        // Marked cells hold an extreme (+-100 => +-100 per mille); hot cells exceed 33.
        ErrorPixel_x[0][0] = r.marked ? (r.hot ? 100.0f : -100.0f) : (r.hot ? 50.0f : 10.0f);
        unsigned char got[3] = {9, 9, 9};
        const bool drawn = matrix_cell_colour(0, 0, r.blink, got);
        ASSERT_EQ(drawn, r.colour != nullptr)
            << "D " << r.D << " marked " << r.marked << " valid " << r.valid;
        if (drawn) {
            EXPECT_EQ(got[0], r.colour[0])
                << "D " << r.D << " marked " << r.marked << " hot " << r.hot << " blink " << r.blink;
            EXPECT_EQ(got[1], r.colour[1]);
            EXPECT_EQ(got[2], r.colour[2]);
        }
    }

    // Red is for a cell value above 33, not from 33, in every place of the table that
    // names it. The value is the rounded one and includes the stereo-window shift; a
    // value below -33 is not red. The blink phase is on, so marked cells show their
    // value colour only with it off; Toggle_D 1 draws marked cells only.
    struct Threshold {
        const char *what;
        int D;
        bool marked;
        float e;     // ErrorPixel_x: v = round(e) + Scroll_Pro here
        int scroll;  // Scroll_Pro
        const unsigned char *colour;
    };
    // clang-format off
    const Threshold thresholds[] = {
        {"marked, 33", 1, true, 33.0f, 0, K},           {"marked, 34", 1, true, 34.0f, 0, R},
        {"marked, 33", 2, true, 33.0f, 0, K},           {"marked, 34", 2, true, 34.0f, 0, R},
        {"marked, 33", 3, true, 33.0f, 0, W},           {"marked, 34", 3, true, 34.0f, 0, R},
        {"other, 33", 2, false, 33.0f, 0, W},           {"other, 34", 2, false, 34.0f, 0, R},
        {"other, 33", 3, false, 33.0f, 0, K},           {"other, 34", 3, false, 34.0f, 0, R},
        {"other, 33.49 rounds to 33", 2, false, 33.49f, 0, W},
        {"other, 33.5 rounds to 34", 2, false, 33.5f, 0, R},
        {"marked, 33.49 rounds to 33", 3, true, 33.49f, 0, W},
        {"marked, 33.5 rounds to 34", 3, true, 33.5f, 0, R},
        {"other, 32 and a shift of 1", 2, false, 32.0f, 1, W},
        {"other, 33 and a shift of 1", 3, false, 33.0f, 1, R},
        {"marked, 35 and a shift of -2", 1, true, 35.0f, -2, K},
        {"marked, 35 and a shift of -1", 1, true, 35.0f, -1, R},
        {"other, -34", 2, false, -34.0f, 0, W},
        {"marked, -34", 2, true, -34.0f, 0, K},
    };
    // clang-format on
    for (const Threshold &t : thresholds) {
        Toggle_D = t.D;
        Scroll_Pro = t.scroll;
        CQ_OK[0][0] = 1;
        ErrorPixel_x[0][0] = t.e;
        wmin_error = -100;
        // The maximum equals the disparity only in marked rows; in the others neither 100 nor -100
        // matches a tested value, so no row is marked by accident.
        wmax_error = t.marked ? t.e : 100;
        // Checking the mark first means a wrong colour can only come from the threshold, not from
        // a cell marked by mistake.
        ASSERT_EQ(matrix_cell_marked(0, 0), t.marked) << t.what;
        unsigned char got[3] = {9, 9, 9};
        ASSERT_TRUE(matrix_cell_colour(0, 0, false, got)) << t.what << ", D " << t.D;
        EXPECT_TRUE(got[0] == t.colour[0] && got[1] == t.colour[1] && got[2] == t.colour[2])
            << t.what << ", D " << t.D << ": got " << int(got[0]) << " " << int(got[1]) << " " << int(got[2]);
    }
}

// The child's stdout goes to a file that the parent reads after the exit. Stdin is /dev/null, so
// waiting for Enter meets end of file rather than a terminal.
TEST(DisparityMatrixDeathTest, FontEngineFailureAsksForEnterAndEndsWithStatusOne) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The same name in the test and in the re-started child.
    const std::string file = ::testing::TempDir() + "matrix_font_failure_stdout.txt";
    const char *path = file.c_str();
    EXPECT_EXIT(
        {
            std::freopen(path, "w", stdout);
            std::freopen("/dev/null", "r", stdin);
            matrix_font_engine_init = [] {
                SDL_SetError("no engine here");
                return -1;
            };
            open_gate();
            FrameValues fv{};
            gl_disparity_matrix(fv);
        },
        ::testing::ExitedWithCode(1), "");
    // Runs in the parent once the child has exited, so the file holds everything the child
    // printed.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "Quelta kann TTF nicht initialisieren: no engine here\n"
              "Please hit Enter // Bitte Enter Taste...\n");
    std::remove(path);
}

// The matrix in a real window over a uniform picture.
class MatrixOnScreen : public ::testing::Test {
  protected:
    PreviewPair pair;
    DisplayWindow w;
    // The colour every pixel outside the glyphs must keep. Its channels match the greys noted for
    // the two views below.
    const unsigned char bg[3] = {61, 111, 111};

    void SetUp() override {
        reset_analysis_globals();
        // Each view is filled with a single value per channel, so every pixel the overlays leave
        // alone has the same colour.
        pair.make(440, 440, 1);
        for (int y = 0; y < HP; y++)
            for (int x = 0; x < WP; x++) {
                unsigned char *l = &pair.left[static_cast<size_t>(y) * MyPitch + 3 * x];
                unsigned char *r = &pair.right[static_cast<size_t>(y) * MyPitch + 3 * x];
                l[0] = 50, l[1] = 60, l[2] = 70;     // grey 61
                r[0] = 100, r[1] = 110, r[2] = 120;  // grey 111
            }
        neutral_display();
        std::string why;
        ASSERT_TRUE(w.open(480, 470, &why)) << why;
        // The window offset of the preview; expected() and check() add it to every position.
        DW = 20;
        DH = 15;
        // A selection with origin 6,4 and size 430 by 432. Text positions are measured from its
        // origin, and check() scans its inside.
        Selection[0] = 6;
        Selection[1] = 4;
        Selection[2] = 430;
        Selection[3] = 432;
        Curt_L_loc = 3;
        open_gate();
        W_CO = 1024;
        Scroll_Pro = 0;
        // Every cell is valid, with e = (i - j) * 0.5. The lines after this loop set the extremes,
        // one hot cell and one invalid cell.
        for (int i = 0; i < 16; i++)
            for (int j = 0; j < 16; j++) {
                CQ_OK[i][j] = 1;
                ErrorPixel_x[i][j] = (i - j) * 0.5f;  // v = round(1000 e / 1024): -7..7
            }
        wmin_error = -7.5f;  // cell (0, 15)
        wmax_error = 40.0f;  // cell (5, 5), v 39
        ErrorPixel_x[5][5] = 40.0f;
        ErrorPixel_x[7][3] = 35.0f;  // hot, not marked: v 34
        CQ_OK[2][2] = 0;             // "-"
        // A cleared path and the real TTF_Init undo what a failure test may have set.
        matrix_font_path.clear();
        matrix_font_engine_init = TTF_Init;
    }

    // The expected picture: background, and each drawn cell's glyph pixels in its
    // colour, later cells over earlier ones.
    std::map<std::pair<int, int>, std::array<unsigned char, 3>> expected(bool blink) {
        std::map<std::pair<int, int>, std::array<unsigned char, 3>> pts;
        TTF_Init();
        // The same sizing as matrix_point_size: 420 gives 16.
        TTF_Font *f = TTF_OpenFont(kFont, H_tmp > 499 ? 20 : H_tmp / 25);
        EXPECT_NE(f, nullptr);
        for (int i = 0; i < 16; i++)
            for (int j = 0; j < 16; j++) {
                // A cell counts as marked by the thousandths rounding against both extremes, as
                // matrix_cell_marked is tested above.
                const bool marked =
                    CQ_OK[i][j] == 1 &&
                    (std::floor(1000.0 * ErrorPixel_x[i][j] + 0.5) == std::floor(1000.0 * wmin_error + 0.5) ||
                     std::floor(1000.0 * ErrorPixel_x[i][j] + 0.5) == std::floor(1000.0 * wmax_error + 0.5));
                if (Toggle_D == 1 && !marked) continue;
                // With Scroll_Pro at 0, only round(1000 * e / W_CO) remains. For cell (5, 5),
                // 40000 / 1024 = 39.06.
                const long v = (long)std::floor(1000.0 * ErrorPixel_x[i][j] / W_CO + 0.5);
                const std::string text = CQ_OK[i][j] == 1 ? std::to_string(v) : "-";
                std::array<unsigned char, 3> c;
                const std::array<unsigned char, 3> white{255, 255, 255}, black{0, 0, 0}, red{255, 0, 0};
                if (marked)
                    c = Toggle_D == 3 ? (blink ? black : (v > 33 ? red : white))
                                      : (blink ? white : (v > 33 ? red : black));
                else
                    c = (CQ_OK[i][j] && v > 33) ? red : (Toggle_D == 3 ? black : white);
                SDL_Surface *s = TTF_RenderText_Solid(f, text.c_str(), SDL_Color{255, 255, 255, 255});
                // Each text is centred on its slot. With W_tmp 420, column j starts at (4j + 1) *
                // 420 / 66 in integer division (6 for j 0), plus round(420 / 33) = 13, minus half
                // the glyph width.
                const int x = Curt_L_loc + DW + Selection[0] + ((4 * j + 1) * W_tmp) / 66 +
                              (int)std::floor(W_tmp / 33.0 + 0.5) - s->w / 2;
                const int y = DH + Selection[1] + ((4 * i + 1) * H_tmp) / 66 +
                              (int)std::floor(H_tmp / 33.0 + 0.5) - s->h / 2;
                SDL_LockSurface(s);
                for (int gy = 0; gy < s->h; gy++)
                    for (int gx = 0; gx < s->w; gx++)
                        if (static_cast<Uint8 *>(s->pixels)[gy * s->pitch + gx] != 0)
                            pts[{x + gx, y + gy}] = c;
                SDL_UnlockSurface(s);
                SDL_FreeSurface(s);
            }
        TTF_CloseFont(f);
        // The engine is shut down again, so TTF_WasInit() reads 0 in the tests that check the
        // frame did the same.
        TTF_Quit();
        return pts;
    }

    // Draws one frame at the tick count now; returns the blink phase the ticks give.
    bool draw(Uint32 now = 250) {
        // Setting the source only around gl_ShiftAnaglyph means just this frame reads clock_now.
        clock_now = now;
        clock_set_source(test_clock);
        gl_ShiftAnaglyph();
        clock_set_source(nullptr);
        w.read();
        // 250 / 500 is 0, so the default frame has the phase off; 1500 / 500 is 3, which is odd,
        // so the phase is on.
        return ((now / 500) & 1) != 0;
    }

    void check(bool blink) {
        const auto pts = expected(blink);
        int lit = 0;
        // Inside the selection, away from the frame lines.
        for (int y = DH + Selection[1] + 1; y < DH + Selection[1] + Selection[3] - 1; y++)
            for (int x = DW + Selection[0] + 1; x < DW + Selection[0] + Selection[2] - 1; x++) {
                const unsigned char *q = w.at(x, y);
                auto it = pts.find({x, y});
                const unsigned char *want = it == pts.end() ? bg : it->second.data();
                ASSERT_TRUE(q[0] == want[0] && q[1] == want[1] && q[2] == want[2])
                    << "window pixel " << x << "," << y << " got " << int(q[0]) << " " << int(q[1]) << " "
                    << int(q[2]) << " want " << int(want[0]) << " " << int(want[1]) << " " << int(want[2]);
                lit += it != pts.end();
            }
        // More than 40 glyph pixels are required, so the comparison cannot pass with almost no
        // text expected.
        EXPECT_GT(lit, 40);
    }
};

TEST_F(MatrixOnScreen, EveryCellsTextAtItsPlaceInItsColourForEachSwitch) {
    for (int d = 1; d <= 3; d++) {
        Toggle_D = d;
        const bool blink = draw();
        check(blink);
    }
    EXPECT_EQ(TTF_WasInit(), 0);  // the engine is shut down again after each frame
}

TEST_F(MatrixOnScreen, MarkedCellsBlinkEvery500Milliseconds) {
    Toggle_D = 1;
    // The phase is on while the tick count div 500 is odd: it turns at 500 and 1000.
    const std::pair<Uint32, bool> ticks[] = {{0, false},  {499, false},  {500, true},
                                             {999, true}, {1000, false}, {1500, true}};
    for (const auto &t : ticks) {
        SCOPED_TRACE(t.first);
        ASSERT_EQ(draw(t.first), t.second);
        check(t.second);
    }
}

TEST_F(MatrixOnScreen, NothingDrawnWhenTheFontCannotBeOpenedOrTheGateIsShut) {
    // A font path that cannot be opened: no text is drawn, and the engine is shut down again.
    matrix_font_path = "/nonexistent/font.ttf";
    Toggle_D = 2;
    draw();
    // The scanned rectangle lies just inside the selection, away from its frame lines.
    for (int y = DH + 5; y < DH + 430; y++)
        for (int x = DW + 8; x < DW + 430; x++) {
            const unsigned char *q = w.at(x, y);
            ASSERT_TRUE(q[0] == bg[0] && q[1] == bg[1] && q[2] == bg[2]) << x << "," << y;
        }
    EXPECT_EQ(TTF_WasInit(), 0);
    matrix_font_path.clear();
    // With the default font back, a moved geometry alone shuts the gate.
    WidthHasMoved = 1;
    draw();
    for (int y = DH + 5; y < DH + 430; y++)
        for (int x = DW + 8; x < DW + 430; x++) {
            const unsigned char *q = w.at(x, y);
            ASSERT_TRUE(q[0] == bg[0] && q[1] == bg[1] && q[2] == bg[2]) << x << "," << y;
        }
}

}  // namespace

// The analysis worker: the six result tables of its band, against the reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "analysis/analysis_internal.h"
#include "analysis_fixture.h"

namespace {

using fx::AnalysisTest;

class AnalysisWorker : public AnalysisTest {
  protected:
    // Every table cell holds a value no run writes, in the tables and in the reference.
    static void fill_sentinels(ref::Tables &t) {
        for (int m = 0; m < 16; m++)
            for (int n = 0; n < 16; n++) {
                CQ_OK[m][n] = t.ok[m][n] = 7;
                ErrorPixel_x[m][n] = t.ep[m][n] = -555.0f;
                CQ_Mono[m][n] = t.mono[m][n] = -3.0f;
                CQ_Xcur[m][n] = t.xcur[m][n] = -4.0f;
                CQ_PDF[m][n] = t.pdf[m][n] = -5;
                CQ_VAL[m][n] = t.val[m][n] = -6;
            }
    }
    static void set_images(const ref::Image &l, const ref::Image &r) {
        fx::release_bitmap(fimage_sol);
        fx::release_bitmap(fimage_sor);
        fimage_sol = ref::to_bitmap(l);
        fimage_sor = ref::to_bitmap(r);
        W_CO = l.w;
        H_CO = l.h;
    }
    static void expect_tables(const ref::Tables &t) {
        for (int m = 0; m < 16; m++)
            for (int n = 0; n < 16; n++) {
                SCOPED_TRACE(testing::Message() << "cell " << m << "," << n);
                ASSERT_EQ(CQ_OK[m][n], t.ok[m][n]);
                ASSERT_EQ(ErrorPixel_x[m][n], t.ep[m][n]);
                ASSERT_EQ(CQ_Mono[m][n], t.mono[m][n]);
                ASSERT_EQ(CQ_Xcur[m][n], t.xcur[m][n]);
                ASSERT_EQ(CQ_PDF[m][n], t.pdf[m][n]);
                ASSERT_EQ(CQ_VAL[m][n], t.val[m][n]);
            }
    }
};

TEST_F(AnalysisWorker, CellOriginsKeepFourteenPixelsFromTheEdges) {
    int x0, y0;
    for (int n = 0; n < 16; n++) {
        analysis_cell_origin(1024, 1024, n, n, &x0, &y0);
        EXPECT_EQ(x0, 14 + 63 * n);
        EXPECT_EQ(y0, 14 + 63 * n);
    }
    analysis_cell_origin(731, 1024, 15, 15, &x0, &y0);
    EXPECT_EQ(x0, 666);
    EXPECT_EQ(y0, 959);
    analysis_cell_origin(731, 1024, 1, 1, &x0, &y0);
    EXPECT_EQ(x0, 57);  // 43.47 + 14 rounded
}

// Each bound of a pass's validity on both sides: contrast 0.6 and sharpness 7 count, the
// matched window may start at column 0 and end one column before the last.
TEST_F(AnalysisWorker, APassCountsFromItsBoundsOn) {
    const float below_06 = std::nextafter(0.6f, 0.0f), below_7 = std::nextafter(7.0f, 0.0f);
    struct Case {
        const char *name;
        MatchPass p;
        int x0;
        bool valid;
    } cases[] = {
        {"contrast 0.6", {0.6f, 9, 3, 1, 1}, 100, true},
        {"contrast just below 0.6", {below_06, 9, 3, 1, 1}, 100, false},
        {"sharpness 7", {5, 7, 3, 1, 1}, 100, true},
        {"sharpness just below 7", {5, below_7, 3, 1, 1}, 100, false},
        {"window starting at column 0", {5, 9, -100, 1, 1}, 100, true},
        {"window starting at column -1", {5, 9, -101, 1, 1}, 100, false},
        // W_CO 1024: the window x0 + best .. x0 + best + 50 must end before column 1023.
        {"window ending at column 1022", {5, 9, 872, 1, 1}, 100, true},
        {"window ending at the last column", {5, 9, 873, 1, 1}, 100, false},
        {"contrast -1 (too few pixels)", {-1, 9, 3, 1, 1}, 100, false},
    };
    W_CO = 1024;
    for (const auto &c : cases) EXPECT_EQ(pass_valid(c.p, c.x0), c.valid) << c.name;
}

TEST_F(AnalysisWorker, TheFinalValidationKeepsACellUpToItsBounds) {
    const float below_06 = std::nextafter(0.6f, 0.0f), below_7 = std::nextafter(7.0f, 0.0f);
    struct Case {
        const char *name;
        int ok;
        float mono, xcur;
        int pdf, val;
        bool keeps;
    } cases[] = {
        {"all at their bounds", 1, 0.6f, 7, 20, 20, true},
        {"contrast just below 0.6", 1, below_06, 7, 20, 20, false},
        {"sharpness just below 7", 1, 0.6f, below_7, 20, 20, false},
        {"count 21", 1, 0.6f, 7, 21, 20, false},
        {"span 21", 1, 0.6f, 7, 20, 21, false},
        {"not valid before", 0, 5, 9, 1, 1, false},
        {"negative count and span", 1, 5, 9, -3, -3, true},
    };
    for (const auto &c : cases) {
        CQ_OK[4][9] = c.ok;
        CQ_Mono[4][9] = c.mono;
        CQ_Xcur[4][9] = c.xcur;
        CQ_PDF[4][9] = c.pdf;
        CQ_VAL[4][9] = c.val;
        EXPECT_EQ(cell_keeps_validity(4, 9), c.keeps) << c.name;
    }
}

// The contrast needs 1300 of the window's 2601 pixels inside the image.
TEST_F(AnalysisWorker, ContrastNeedsThirteenHundredPixelsInside) {
    const ref::Image img =
        fx::make_image(100, 100, [](int x, int, uint8_t *p) { p[0] = p[1] = p[2] = x % 2 ? 60 : 0; });
    FIBITMAP *bmp = ref::to_bitmap(img);
    struct Case {
        const char *name;
        int x0, y0;
        bool measured;
    } cases[] = {
        {"26 columns x 50 rows inside: 1300", -25, -1, true},
        {"25 columns x 51 rows inside: 1275", -26, 0, false},
        {"51 x 51 inside", 10, 10, true},
        {"26 x 50 at the far corner", 74, 50, true},
        {"25 x 51 at the far edge", 75, 49, false},
    };
    for (const auto &c : cases) {
        const float v = window_contrast(bmp, 100, 100, c.x0, c.y0);
        if (c.measured) {
            EXPECT_GT(v, 0.0f) << c.name;  // alternating columns: a positive variance
        } else {
            EXPECT_EQ(v, -1.0f) << c.name;
        }
    }
    fx::release_bitmap(bmp);
}

// Bands of several images against the reference: a textured pair with a planted shift
// (valid cells), a pair with flat and textured halves, unrelated images (invalid cells
// keep the older values), and images so narrow or low that windows reach outside.
TEST_F(AnalysisWorker, TablesEqualTheReference) {
    struct Case {
        const char *name;
        int w, h, first, last;
        int kind;
    } cases[] = {
        {"planted shift +5, rows 0-5", 1024, 768, 0, 5, 0},
        {"flat left half, rows 6-10", 731, 1024, 6, 10, 1},
        {"unrelated images, rows 11-15", 1024, 600, 11, 15, 2},
        {"narrow image, all rows", 40, 1024, 0, 15, 0},
        {"low image, rows 0-3", 1024, 30, 0, 3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ref::Image l = fx::make_image(c.w, c.h, [&c](int x, int y, uint8_t *p) {
            for (int b = 0; b < 3; b++) p[b] = (c.kind == 1 && x < c.w / 2) ? 120 : fx::noise(x, y, b);
        });
        const ref::Image r = fx::make_image(c.w, c.h, [&c](int x, int y, uint8_t *p) {
            for (int b = 0; b < 3; b++)
                p[b] = c.kind == 2                        ? fx::noise(x, y, b, 99)
                       : (c.kind == 1 && x - 5 < c.w / 2) ? 120
                                                          : fx::noise(x - 5, y, b);
        });
        set_images(l, r);
        ref::Tables want;
        fill_sentinels(want);
        ref::worker(l, r, c.first, c.last, want);
        ny_min[1] = c.first;
        ny_max[1] = c.last;
        Thread_Running[1] = 1;
        WidthHasMoved = 0;
        EXPECT_EQ(deviation_n(reinterpret_cast<void *>(intptr_t{1})), 0);
        EXPECT_EQ(Thread_Running[1].load(), 0);
        expect_tables(want);
        if (c.kind == 0 && c.w == 1024 && c.h == 768) {
            int valid = 0;
            for (int n = 0; n < 16; n++)
                if (CQ_OK[0][n] == 1) {
                    valid++;
                    EXPECT_EQ(ErrorPixel_x[0][n], 5.0f);
                }
            EXPECT_GE(valid, 14);
        }
    }
}

// A stop request before the first cell: nothing is written, the flag is cleared.
TEST_F(AnalysisWorker, StopBeforeTheFirstCellWritesNothing) {
    const ref::Image l = fx::make_image(1024, 768, [](int x, int y, uint8_t *p) {
        for (int b = 0; b < 3; b++) p[b] = fx::noise(x, y, b);
    });
    set_images(l, l);
    ref::Tables untouched;
    fill_sentinels(untouched);
    ny_min[0] = 0;
    ny_max[0] = 15;
    Thread_Running[0] = 1;
    WidthHasMoved = 1;
    deviation_n(nullptr);
    EXPECT_EQ(Thread_Running[0].load(), 0);
    expect_tables(untouched);
}

// A stop request in the middle of a band: the cells before the stop hold this run's
// values (without the final validation), the later ones keep the older values.
//
// The stop races with the band, some 50 to 100 ms of work: on a loaded machine the test
// thread can be kept off the processor longer than that after its short sleep, and the
// band then ends before the stop is asked for. Such a run shows nothing about the stop
// and is made again; a worker that never sees the stop writes the whole band every time.
TEST_F(AnalysisWorker, StopInTheMiddleLeavesAPrefixOfTheBand) {
    const ref::Image l = fx::make_image(1024, 768, [](int x, int y, uint8_t *p) {
        for (int b = 0; b < 3; b++) p[b] = fx::noise(x, y, b);
    });
    const ref::Image r = fx::make_image(1024, 768, [](int x, int y, uint8_t *p) {
        for (int b = 0; b < 3; b++) p[b] = fx::noise(x + 3, y, b);
    });
    set_images(l, r);
    ref::Tables sentinel;
    int written = 256;
    for (int run = 0; run < 10 && written == 256; run++) {
        fill_sentinels(sentinel);
        ny_min[2] = 0;
        ny_max[2] = 15;
        Thread_Running[2] = 1;
        WidthHasMoved = 0;
        SDL_Thread *t = SDL_CreateThread(deviation_n, nullptr, reinterpret_cast<void *>(intptr_t{2}));
        ASSERT_NE(t, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        WidthHasMoved = 1;
        SDL_WaitThread(t, nullptr);
        ASSERT_EQ(Thread_Running[2].load(std::memory_order_acquire), 0);
        written = 0;
        for (int m = 0; m < 16; m++)
            for (int n = 0; n < 16; n++) written += CQ_OK[m][n] != 7;
    }
    EXPECT_LT(written, 256) << "the stop request was not seen";
    // Written cells carry CQ_Mono of this run (never the sentinel); the rest are untouched.
    bool gap = false;
    for (int m = 0; m < 16; m++)
        for (int n = 0; n < 16; n++) {
            if (CQ_OK[m][n] != 7) {
                EXPECT_FALSE(gap) << "cell " << m << "," << n << " written after an unwritten one";
                EXPECT_EQ(ErrorPixel_x[m][n], CQ_OK[m][n] ? -3.0f : 0.0f);
            } else {
                gap = true;
                EXPECT_EQ(ErrorPixel_x[m][n], -555.0f);
                EXPECT_EQ(CQ_Mono[m][n], -3.0f);
            }
        }
}

}  // namespace

#include <gtest/gtest.h>

#include <FreeImage.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "num_bib/num_bib.h"
#include "unit/child_process.h"

namespace {

const float kPi = 3.14159265358979f;

// A 24-bit FreeImage bitmap addressed by memory row, pixel and channel.
class Bitmap {
  public:
    Bitmap(int w, int h, std::function<int(int x, int y, int c)> fill = nullptr)
        : bmp_(FreeImage_Allocate(w, h, 24)), w_(w), h_(h) {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                for (int c = 0; c < 3; c++) at(x, y, c) = static_cast<BYTE>(fill ? fill(x, y, c) : 0);
    }
    ~Bitmap() { FreeImage_Unload(bmp_); }
    Bitmap(const Bitmap &) = delete;
    Bitmap &operator=(const Bitmap &) = delete;
    BYTE &at(int x, int y, int c) {
        return FreeImage_GetBits(bmp_)[static_cast<size_t>(y) * FreeImage_GetPitch(bmp_) + 3 * x + c];
    }
    FIBITMAP *get() { return bmp_; }
    int w() const { return w_; }
    int h() const { return h_; }

  private:
    FIBITMAP *bmp_;
    int w_, h_;
};

// The caller-owned work buffer.
struct Work {
    unsigned short *buf = nullptr;
    int w = 0, h = 0;
    ~Work() { delete[] buf; }
};

std::function<int(int, int, int)> random_fill(unsigned seed, int lo = 0, int hi = 255) {
    auto rng = std::make_shared<std::mt19937>(seed);
    return [rng, lo, hi](int, int, int) { return std::uniform_int_distribution<int>(lo, hi)(*rng); };
}

std::function<int(int, int, int)> uniform(int v) {
    return [v](int, int, int) { return v; };
}

// Every channel of every pixel in [x0, x1) x [y0, y1) of a and b is equal.
::testing::AssertionResult same_area(Bitmap &a, Bitmap &b, int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            for (int c = 0; c < 3; c++)
                if (a.at(x, y, c) != b.at(x, y, c))
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << "," << y << ") channel " << c << ": " << int(a.at(x, y, c))
                           << " vs " << int(b.at(x, y, c));
    return ::testing::AssertionSuccess();
}

// Every channel in the area has the value v.
::testing::AssertionResult area_is(Bitmap &a, int x0, int x1, int y0, int y1, int v) {
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            for (int c = 0; c < 3; c++)
                if (a.at(x, y, c) != v)
                    return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") channel " << c
                                                         << " is " << int(a.at(x, y, c)) << ", not " << v;
    return ::testing::AssertionSuccess();
}

int call_rescale(Bitmap &src, int WI, int HI, Bitmap &dst, int WO, int HO, Work &work, int method, int fit) {
    return rescale(src.get(), WI, HI, dst.get(), WO, HO, &work.buf, &work.w, &work.h, method, fit);
}

int call_rs(Bitmap &src, int WI, int HI, Bitmap &dst, int WO, int HO, Work &work, int method, int fit,
            float angle, float zoom, unsigned char f0 = 0, unsigned char f1 = 0, unsigned char f2 = 0) {
    return rescale_rs(src.get(), WI, HI, dst.get(), WO, HO, &work.buf, &work.w, &work.h, method, fit, angle,
                      zoom, f0, f1, f2);
}

// ---- rescale ----

TEST(Rescale, SameSizeReproducesTheRegionWithEveryMethodAndFit) {
    const int sizes[][2] = {{2, 2}, {7, 5}, {33, 17}, {5, 40}};
    for (auto &s : sizes)
        for (int method : {0, 1, 2})
            for (int fit : {0, 1}) {
                // The region lies inside a larger source; the target is larger than the output.
                Bitmap src(s[0] + 4, s[1] + 3, random_fill(static_cast<unsigned>(s[0] * 100 + s[1])));
                Bitmap dst(s[0] + 5, s[1] + 2, uniform(77));
                Work work;
                EXPECT_EQ(call_rescale(src, s[0], s[1], dst, s[0], s[1], work, method, fit), 0);
                EXPECT_TRUE(same_area(src, dst, 0, s[0], 0, s[1]))
                    << s[0] << "x" << s[1] << " method " << method << " fit " << fit;
                EXPECT_TRUE(area_is(dst, s[0], s[0] + 5, 0, s[1] + 2, 77));
                EXPECT_TRUE(area_is(dst, 0, s[0] + 5, s[1], s[1] + 2, 77));
            }
}

TEST(Rescale, KeepingTheAspectWritesOnlyTheFittedArea) {
    for (int method : {0, 1, 2}) {
        Bitmap src(400, 100, random_fill(5, 0, 100));
        Bitmap dst(200, 200, uniform(222));
        Work work;
        call_rescale(src, 400, 100, dst, 200, 200, work, method, 0);
        for (int y = 0; y < 50; y++)
            for (int x = 0; x < 200; x++)
                ASSERT_NE(dst.at(x, y, 0), 222) << "method " << method << " (" << x << "," << y << ")";
        EXPECT_TRUE(area_is(dst, 0, 200, 50, 200, 222)) << "method " << method;
        if (method == 0) {
            // Ratio 199 : 399, rounded to the nearest source pixel in integers.
            for (int y = 0; y < 50; y++)
                for (int x = 0; x < 200; x++) {
                    int sx = std::min((x * 399 + 99) / 199, 399), sy = std::min((y * 399 + 99) / 199, 99);
                    for (int c = 0; c < 3; c++)
                        ASSERT_EQ(dst.at(x, y, c), src.at(sx, sy, c)) << x << "," << y;
                }
        }
    }
    // The height binds for a relatively tall region: 100 x 400 into 200 x 200 gives 50 x 200.
    Bitmap src(100, 400, uniform(9));
    Bitmap dst(200, 200, uniform(222));
    Work work;
    call_rescale(src, 100, 400, dst, 200, 200, work, 0, 0);
    EXPECT_TRUE(area_is(dst, 0, 50, 0, 200, 9));
    EXPECT_TRUE(area_is(dst, 50, 200, 0, 200, 222));
}

TEST(Rescale, NearestNeighbourStretch) {
    // 4 columns to 7: ratio 6 : 3, column (i * 3 + 3) / 6; 3 rows to 2: ratio 1 : 2.
    Bitmap src(4, 3, [](int x, int y, int c) { return 10 * x + 100 * y + c; });
    Bitmap dst(7, 2);
    Work work;
    call_rescale(src, 4, 3, dst, 7, 2, work, 0, 1);
    const int cols[7] = {0, 1, 1, 2, 2, 3, 3};
    const int rows[2] = {0, 2};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 7; x++)
            for (int c = 0; c < 3; c++)
                EXPECT_EQ(dst.at(x, y, c), 10 * cols[x] + 100 * rows[y] + c) << x << "," << y;
}

TEST(Rescale, BilinearTakesTheNextOutputStepAsSecondSample) {
    // 3 x 2 stretched to 5 x 2: every row reads P0, P1, P1, P2, P2.
    {
        Bitmap src(3, 2, [](int x, int y, int c) { return 40 * x + 7 * y + c; });
        Bitmap dst(5, 2);
        Work work;
        call_rescale(src, 3, 2, dst, 5, 2, work, 1, 1);
        const int cols[5] = {0, 1, 1, 2, 2};
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 5; x++)
                for (int c = 0; c < 3; c++)
                    EXPECT_EQ(dst.at(x, y, c), 40 * cols[x] + 7 * y + c) << x << "," << y;
    }
    // 5 x 2 to 4 x 2 (scale 0.75 across, 1 down: the direct path, as only one scale is
    // below 1). Output column 1 has x = 4/3: nearest column 1, second sample at x + 4/3,
    // column 3, weighted 1/3; column 2 has x = 8/3: columns 3 and 4, weights 1/3 and 2/3.
    {
        Bitmap src(5, 2, [](int x, int, int) { return x == 3 ? 200 : 0; });
        Bitmap dst(4, 2);
        Work work;
        call_rescale(src, 5, 2, dst, 4, 2, work, 1, 1);
        const int expected[4] = {0, 66, 66, 0};
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 4; x++) EXPECT_EQ(dst.at(x, y, 1), expected[x]) << x << "," << y;
    }
    // 3 x 3 stretched to 9 x 9 (scale 4): output index 1 blends 3/4 of sample 0 and 1/4 of
    // sample 1, index 5 blends samples 1 and 2 the same way, the others copy.
    {
        const int P[3][3] = {{0, 255, 40}, {0, 100, 7}, {30, 60, 250}};  // [row][column]
        Bitmap src(3, 3, [&](int x, int y, int c) { return c == 1 ? P[y][x] : 255 - P[y][x]; });
        Bitmap dst(9, 9);
        Work work;
        call_rescale(src, 3, 3, dst, 9, 9, work, 1, 1);
        struct W {
            int a, b;
            double wb;
        };
        const W weights[9] = {{0, 0, 0},    {0, 1, 0.25}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0},
                              {1, 2, 0.25}, {2, 2, 0},    {2, 2, 0}, {2, 2, 0}};
        for (int y = 0; y < 9; y++)
            for (int x = 0; x < 9; x++) {
                const W &wx = weights[x], &wy = weights[y];
                for (int c : {0, 1}) {
                    auto p = [&](int col, int row) { return c == 1 ? P[row][col] : 255 - P[row][col]; };
                    double v = (1 - wx.wb) * (1 - wy.wb) * p(wx.a, wy.a) +
                               wx.wb * (1 - wy.wb) * p(wx.b, wy.a) + (1 - wx.wb) * wy.wb * p(wx.a, wy.b) +
                               wx.wb * wy.wb * p(wx.b, wy.b);
                    EXPECT_EQ(dst.at(x, y, c), static_cast<int>(v)) << x << "," << y << " channel " << c;
                }
            }
        EXPECT_EQ(dst.at(1, 1, 1), 54);  // 0.1875 x 255 + 0.0625 x 100, truncated
    }
}

// The tent pre-decimation from its formulas, one output pixel at a time: weights f - m,
// borders repeated, horizontal sum shifted, vertical sum shifted and divided twice by S'.
int tent_reference(Bitmap &src, int WI, int HI, int f, int k, int q, int c) {
    const unsigned S = static_cast<unsigned>(f * f);
    unsigned shift = 0;
    if (S > 255) shift = static_cast<unsigned>(std::trunc(std::log10(S / 256.0) / std::log10(2.0) + 1));
    const unsigned S1 = S >> shift;
    auto H = [&](int r) {
        uint32_t sum = 0;
        for (int m = -(f - 1); m <= f - 1; m++) {
            int x = std::min(std::max(k * f + m, 0), WI - 1);
            sum += static_cast<uint32_t>(f - std::abs(m)) * src.at(x, r, c);
        }
        return sum >> shift;
    };
    uint32_t sum = 0;
    for (int m = -(f - 1); m <= f - 1; m++) {
        int r = std::min(std::max(q * f + m, 0), HI - 1);
        sum += static_cast<uint32_t>(f - std::abs(m)) * H(r);
    }
    return static_cast<int>((sum >> shift) / S1 / S1);
}

TEST(Rescale, TentPreDecimationIsExact) {
    struct Case {
        int WI, HI, WO, HO, f;
    } cases[] = {
        {1000, 1000, 100, 100, 10},  // shift 0, 19 taps summing to 100
        {160, 160, 10, 10, 16},      // shift 1, S' = 128
        {150, 75, 10, 5, 15},
    };
    for (const Case &c : cases) {
        Bitmap src(c.WI, c.HI, random_fill(static_cast<unsigned>(c.f)));
        Bitmap dst(c.WO, c.HO);
        Work work;
        call_rescale(src, c.WI, c.HI, dst, c.WO, c.HO, work, 1, 1);
        // The decimated image has the output's size, so the final stage copies it.
        for (int q = 0; q < c.HO; q++)
            for (int k = 0; k < c.WO; k++)
                for (int ch = 0; ch < 3; ch++)
                    ASSERT_EQ(dst.at(k, q, ch), tent_reference(src, c.WI, c.HI, c.f, k, q, ch))
                        << c.WI << "x" << c.HI << " at " << k << "," << q;
        // The work buffer was made exactly Wd x (HI + Hd).
        EXPECT_EQ(work.w, c.WO);
        EXPECT_EQ(work.h, c.HI + c.HO);
    }
    // Uniform areas: up to factor 16 they keep their value; from 17 up the truncated
    // divisor S' inflates bright areas (f = 17: 254 gives 255, white would give 256 and is
    // kept at 255).
    struct Uniform {
        int size, out, value, expected;
    } uniform_cases[] = {
        {1000, 100, 173, 173}, {160, 10, 255, 255}, {170, 10, 255, 255},
        {170, 10, 254, 255},   {170, 10, 0, 0},     {510, 2, 255, 255},
    };
    for (const Uniform &u : uniform_cases) {
        Bitmap src(u.size, u.size, uniform(u.value));
        Bitmap dst(u.out, u.out);
        Work work;
        call_rescale(src, u.size, u.size, dst, u.out, u.out, work, 1, 1);
        EXPECT_TRUE(area_is(dst, 0, u.out, 0, u.out, u.expected))
            << u.size << " -> " << u.out << " value " << u.value;
    }
}

TEST(Rescale, WorkBufferIsKeptWhenLargeEnoughAndGrownOtherwise) {
    Bitmap src(300, 200, uniform(5));
    Bitmap dst(300, 250);
    {
        Work work;
        call_rescale(src, 300, 200, dst, 100, 50, work, 2, 1);  // cubic: HI rows of WO pixels
        EXPECT_EQ(work.w, 150);
        EXPECT_EQ(work.h, 300);
        unsigned short *kept = work.buf;
        call_rescale(src, 300, 200, dst, 150, 150, work, 2, 1);  // 200 x 150 fits in 150 x 300
        EXPECT_EQ(work.buf, kept);
        EXPECT_EQ(work.w, 150);
        call_rescale(src, 300, 200, dst, 30, 20, work, 1, 1);  // tent: 30 x 220 fits as well
        EXPECT_EQ(work.buf, kept);
        EXPECT_EQ(work.h, 300);
        EXPECT_TRUE(area_is(dst, 0, 30, 0, 20, 5));
    }
    {
        Work work;
        call_rescale(src, 300, 200, dst, 300, 200, work, 0, 1);  // nearest and direct bilinear
        call_rescale(src, 300, 200, dst, 200, 250, work, 1, 1);  // need no work buffer
        EXPECT_EQ(work.buf, nullptr);
        EXPECT_EQ(work.w, 0);
    }
}

TEST(Rescale, CubicPlainTaps) {
    // 5 x 2 stretched to 17 x 2 (scale 4, vertical scale 1). Output column 5 has x = 1.25
    // (t = 32: weights -18, 114, 38, -6 on columns 0..3); column 6 has x = 1.5 (t = 64:
    // -16, 80, 80, -16). A negative horizontal sum is stored as 0.
    struct Case {
        int row[5];
        int col5, col6;
    } cases[] = {
        {{0, 200, 0, 0, 0}, 178, 125},  // 114 x 200 = 22800; 80 x 200 = 16000
        {{0, 0, 200, 0, 0}, 59, 125},   // 38 x 200 = 7600
        {{200, 0, 0, 0, 0}, 0, 0},      // negative sums
        {{0, 0, 0, 200, 0}, 0, 0},           {{100, 100, 100, 200, 100}, 95, 88},
        {{200, 100, 100, 100, 100}, 86, 88}, {{255, 255, 255, 255, 255}, 255, 255},
    };
    for (const Case &c : cases) {
        Bitmap src(5, 2, [&](int x, int, int) { return c.row[x]; });
        Bitmap dst(17, 2);
        Work work;
        call_rescale(src, 5, 2, dst, 17, 2, work, 2, 1);
        for (int y = 0; y < 2; y++)
            for (int ch = 0; ch < 3; ch++) {
                EXPECT_EQ(dst.at(5, y, ch), c.col5) << c.row[0] << " " << c.row[3];
                EXPECT_EQ(dst.at(6, y, ch), c.col6) << c.row[0] << " " << c.row[3];
            }
        // Output columns 0, 4, 8, ... lie on source columns.
        for (int x = 0; x < 5; x++) EXPECT_EQ(dst.at(4 * x, 0, 0), c.row[x]);
    }
}

TEST(Rescale, CubicReductionTaps) {
    // 201 x 201 to 101 x 101: output column 2 weighs columns 5, 6, 7, 8 with 39, 0, -7, 0
    // and columns 4, 3, 2, 1, 0 with 63, 40, 0, -7, 0. With identical rows the vertical
    // weights (summing to 128) give (T + 64) >> 7.
    struct Case {
        int base, col, value, expected;
    } cases[] = {
        {0, 4, 200, 98},                                          // 63 x 200 = 12600
        {0, 5, 200, 61},                                          // 39 x 200 = 7800
        {0, 3, 200, 63},                                          // 40 x 200 = 8000
        {0, 6, 200, 0},                                           // weight 0
        {0, 1, 200, 0},                                           // negative sum stored as 0
        {100, 1, 200, 95},                                        // 12800 - 700
        {100, 7, 200, 95}, {100, 2, 200, 100}, {100, 9, 0, 100},  // beyond the taps
    };
    for (const Case &c : cases) {
        Bitmap src(201, 201, [&](int x, int, int) { return x == c.col ? c.value : c.base; });
        Bitmap dst(101, 101);
        Work work;
        call_rescale(src, 201, 201, dst, 101, 101, work, 2, 1);
        for (int y : {0, 50, 100})
            for (int ch = 0; ch < 3; ch++)
                EXPECT_EQ(dst.at(2, y, ch), c.expected) << "column " << c.col << " base " << c.base;
    }
}

TEST(Rescale, UnknownMethodOrFitWritesNothing) {
    struct Case {
        int method, fit;
    } cases[] = {{3, 0}, {-1, 1}, {0, 2}, {1, 2}, {2, 2}, {2, -1}};
    for (const Case &c : cases) {
        Bitmap src(20, 20, uniform(9));
        Bitmap dst(20, 20, uniform(77));
        Work work;
        EXPECT_EQ(call_rescale(src, 20, 20, dst, 10, 10, work, c.method, c.fit), 0);
        EXPECT_TRUE(area_is(dst, 0, 20, 0, 20, 77)) << c.method << " " << c.fit;
        EXPECT_EQ(work.buf, nullptr);
    }
}

TEST(Rescale, DegenerateSizesStayInsideTheRegion) {
    // The region is uniform 50 inside a source that is 255 elsewhere; no output may show
    // anything but 50, and the target outside the output keeps 77.
    struct Case {
        const char *name;
        int WI, HI, WO_USE, HO_USE, fit;
        int WO, HO;  // expected effective output size
    } cases[] = {
        {"one output column", 7, 5, 1, 5, 1, 1, 5},
        {"one output row", 7, 5, 6, 1, 1, 6, 1},
        {"one region column", 1, 5, 6, 5, 1, 6, 5},
        {"one region row", 7, 1, 6, 4, 1, 6, 4},
        {"one pixel", 1, 1, 4, 3, 1, 4, 3},
        {"aspect rounds past the region", 76, 101, 200, 2, 0, 2, 2},
        {"region narrower than the factor", 6, 100, 10, 10, 0, 1, 10},
        {"tall region, one output row", 5, 9, 4, 1, 0, 1, 1},
    };
    for (const Case &c : cases)
        for (int method : {0, 1, 2}) {
            Bitmap src(c.WI + 40, c.HI + 40,
                       [&](int x, int y, int) { return x < c.WI && y < c.HI ? 50 : 255; });
            Bitmap dst(c.WO_USE + 3, c.HO_USE + 3, uniform(77));
            Work work;
            EXPECT_EQ(call_rescale(src, c.WI, c.HI, dst, c.WO_USE, c.HO_USE, work, method, c.fit), 0);
            EXPECT_TRUE(area_is(dst, 0, c.WO, 0, c.HO, 50)) << c.name << " method " << method;
            EXPECT_TRUE(area_is(dst, c.WO, c.WO_USE + 3, 0, c.HO_USE + 3, 77))
                << c.name << " method " << method;
            EXPECT_TRUE(area_is(dst, 0, c.WO_USE + 3, c.HO, c.HO_USE + 3, 77))
                << c.name << " method " << method;
        }
    // Sizes without pixels write nothing.
    const int empty[][4] = {{0, 5, 4, 4}, {5, 0, 4, 4},  {5, 5, 0, 4},
                            {5, 5, 4, 0}, {-3, 5, 4, 4}, {5, 5, 4, -2}};
    for (auto &e : empty)
        for (int method : {0, 1, 2})
            for (int fit : {0, 1}) {
                Bitmap src(8, 8, uniform(50));
                Bitmap dst(8, 8, uniform(77));
                Work work;
                EXPECT_EQ(call_rescale(src, e[0], e[1], dst, e[2], e[3], work, method, fit), 0);
                EXPECT_TRUE(area_is(dst, 0, 8, 0, 8, 77));
            }
}

TEST(Rescale, ReductionFactorAbove255EndsWithStatusZero) {
    ChildResult r = run_in_child([] {
        Bitmap src(2560, 2560, uniform(1));
        Bitmap dst(10, 10);
        Work work;
        call_rescale(src, 2560, 2560, dst, 10, 10, work, 1, 1);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "nb1150: rescale out of range\n");
    // Factor 255 is still in range.
    ChildResult ok = run_in_child([] {
        Bitmap src(2550, 2550, uniform(1));
        Bitmap dst(10, 10);
        Work work;
        call_rescale(src, 2550, 2550, dst, 10, 10, work, 1, 1);
        std::printf("done %d\n", dst.at(9, 9, 2));
    });
    EXPECT_EQ(ok.status, 42);
    EXPECT_EQ(ok.out, "done 1\n");
}

// ---- References written from the formulas, one output pixel at a time ----

// The effective output size and the corner-to-corner ratios that the fit yields, worked
// out by hand for each case below.
struct Geometry {
    int WI, HI, WO_USE, HO_USE, fit;
    int WO, HO;
    long long NX, DX, NY, DY;
};

// Cubic kernel with a = -1 at a distance D in 1/128 pixel: 128 h(D / 128) rounded half up.
int cubic_kernel(long long D) {
    const double s = std::fabs(static_cast<double>(D) / 128.0);
    const double h = s <= 1 ? s * s * s - 2 * s * s + 1 : s <= 2 ? -s * s * s + 5 * s * s - 8 * s + 4 : 0;
    return static_cast<int>(std::floor(128 * h + 0.5));
}

// The cubic weight of every source index (0..last) for output index i along one direction
// with ratio N : D, the weights of indices beyond the region added to the edge index that
// they read. The output index samples the source at i / s, s = N / D in single precision.
std::map<int, int> cubic_weights(int i, long long N, long long D, bool reduce, int last) {
    std::map<int, int> w;
    auto add = [&](long long u, int weight) {
        w[static_cast<int>(std::min<long long>(std::max<long long>(u, 0), last))] += weight;
    };
    const float s = static_cast<float>(N) / static_cast<float>(D);
    const float x = static_cast<float>(i) / s;
    const long long xi = static_cast<long long>(std::trunc(x));
    if (!reduce) {
        // The kernel at each index's distance from the sample, in 1/128 pixel, with the
        // sample at trunc(128 x): the indices xi - 1 to xi + 2.
        const long long X = static_cast<long long>(std::trunc(128.0f * x));
        for (long long u = xi - 1; u <= xi + 2; u++) add(u, cubic_kernel(std::llabs(128 * u - X)));
        return w;
    }
    // Reduction: the sample lies r / N source pixels beyond xi; index u lies |u N - (xi N + r)| / N
    // source pixels from it, that is |u N - (xi N + r)| / D output pixels. The kernel in
    // output pixels, rounded to 1/128, reaches 256 on either side (at most 100 indices a side);
    // each weight is scaled by N / D.
    const long long r = (i * D) % N;
    auto distance = [&](long long u) { return (128 * std::llabs(u * N - (xi * N + r)) + D / 2) / D; };
    auto scaled = [&](long long u) { return static_cast<int>((cubic_kernel(distance(u)) * N + D / 2) / D); };
    long long first = xi + 1, past = xi + 1;  // the indices taken: first .. past - 1
    while (xi + 1 - first < 100 && distance(first - 1) <= 256) first--;
    while (past - (xi + 1) < 100 && distance(past) <= 256) past++;
    // Normalised to 128: an equal share to every index taken, the rest e split between the
    // first index on the right (xi + 1, floor(e / 2)) and the first on the left (xi).
    const int n = static_cast<int>(past - first);
    int sum = 0;
    for (long long u = first; u < past; u++) sum += scaled(u);
    const int share = (128 - sum) / n;
    const int e = 128 - (sum + n * share);
    const int to_right = static_cast<int>(std::floor(e / 2.0));
    for (long long u = first; u < past; u++)
        add(u, scaled(u) + share + (u == xi + 1 ? to_right : 0) + (u == xi ? e - to_right : 0));
    return w;
}

// Cubic output byte at (i, j): for each source row, the horizontal sum of 128 x the channel
// (kept within 0..65535); the rows weighed, then rounded from 1/16384 and kept within 0..255.
int cubic_pixel(Bitmap &src, const Geometry &g, int i, int j, int c) {
    const bool reduce = static_cast<float>(g.NX) / g.DX < 1 && static_cast<float>(g.NY) / g.DY < 1;
    const std::map<int, int> across = cubic_weights(i, g.NX, g.DX, reduce, g.WI - 1);
    long long sum = 0;
    for (const auto &row : cubic_weights(j, g.NY, g.DY, reduce, g.HI - 1)) {
        long long T = 0;
        for (const auto &column : across) T += column.second * src.at(column.first, row.first, c);
        sum += row.second * std::min<long long>(std::max<long long>(T, 0), 65535);
    }
    const double b = std::floor((static_cast<double>(sum) + 8192) / 16384);
    return static_cast<int>(std::min(std::max(b, 0.0), 255.0));
}

int nearest_pixel(Bitmap &src, const Geometry &g, int i, int j, int c) {
    const long long x = std::min<long long>((i * g.DX + g.NX / 2) / g.NX, g.WI - 1);
    const long long y = std::min<long long>((j * g.DY + g.NY / 2) / g.NY, g.HI - 1);
    return src.at(static_cast<int>(x), static_cast<int>(y), c);
}

// A blended value before its truncation, kept as a double so that a value that the single
// precision weights leave a hair below an integer can be told apart.
using Sample = std::function<double(int x, int y, int c)>;

// The bilinear blend at (x, y) of an image of W x H: nearest sample first, the second one
// output step further on, weights from the fraction above trunc. When outside is given,
// a first sample beyond the image reports true there instead of clamping.
double bilinear_value(const Sample &P, int W, int H, float x, float y, float sx, float sy, int c,
                      bool *outside = nullptr) {
    auto bound = [](double v, int last) {
        return static_cast<int>(std::min<double>(std::max<double>(v, 0), last));
    };
    const double fx = x - std::trunc(x), fy = y - std::trunc(y);
    const double ux0 = std::floor(x + 0.5f), uy0 = std::floor(y + 0.5f);
    if (outside) *outside = ux0 < 0 || uy0 < 0 || ux0 >= W || uy0 >= H;
    const int x0 = bound(ux0, W - 1), x1 = bound(std::floor(x + 1.0f / sx + 0.5f), W - 1);
    const int y0 = bound(uy0, H - 1), y1 = bound(std::floor(y + 1.0f / sy + 0.5f), H - 1);
    return (1 - fx) * (1 - fy) * P(x0, y0, c) + fx * (1 - fy) * P(x1, y0, c) + (1 - fx) * fy * P(x0, y1, c) +
           fx * fy * P(x1, y1, c);
}

// The written byte is the value truncated toward zero and kept within 0..255; a value
// within 1/1000 of an integer may come out one lower, from the single-precision weights.
::testing::AssertionResult byte_of(int got, double v) {
    auto clamp_byte = [](double x) { return x <= 0 ? 0 : x >= 255 ? 255 : static_cast<int>(x); };
    if (got == clamp_byte(v)) return ::testing::AssertionSuccess();
    const double n = std::round(v);
    if (std::fabs(v - n) < 1e-3 && (got == clamp_byte(n) || got == clamp_byte(n - 1)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " for the value " << v;
}

// The tent-decimated image V of the region, computed with tent_reference.
struct TentImage {
    int f, Wd, Hd;
    std::vector<double> v;
    TentImage(Bitmap &src, int WI, int HI, int HO)
        : f(static_cast<int>(std::trunc(static_cast<double>(HI) / HO))),
          Wd(WI / f),
          Hd(HI / f),
          v(static_cast<size_t>(Wd * Hd * 3)) {
        for (int q = 0; q < Hd; q++)
            for (int k = 0; k < Wd; k++)
                for (int c = 0; c < 3; c++)
                    v[static_cast<size_t>((q * Wd + k) * 3 + c)] = tent_reference(src, WI, HI, f, k, q, c);
    }
    Sample sample() const {
        return [this](int x, int y, int c) { return v[static_cast<size_t>((y * Wd + x) * 3 + c)]; };
    }
};

// Runs rescale on a non-uniform region inside a larger source and checks every output
// pixel against the references and the rest of the target for its previous content.
void check_rescale(const Geometry &g, int method, unsigned seed) {
    SCOPED_TRACE(::testing::Message() << g.WI << "x" << g.HI << " -> " << g.WO_USE << "x" << g.HO_USE
                                      << " fit " << g.fit << " method " << method);
    Bitmap src(g.WI + 3, g.HI + 2, random_fill(seed, 0, 200));
    Bitmap dst(g.WO_USE + 2, g.HO_USE + 2, uniform(222));
    Work work;
    ASSERT_EQ(call_rescale(src, g.WI, g.HI, dst, g.WO_USE, g.HO_USE, work, method, g.fit), 0);
    const float sx = static_cast<float>(g.NX) / static_cast<float>(g.DX);
    const float sy = static_cast<float>(g.NY) / static_cast<float>(g.DY);
    Sample P = [&](int x, int y, int c) { return static_cast<double>(src.at(x, y, c)); };
    std::unique_ptr<TentImage> tent;
    if (method == 1 && sx < 1 && sy < 1) tent = std::make_unique<TentImage>(src, g.WI, g.HI, g.HO);
    for (int j = 0; j < g.HO; j++)
        for (int i = 0; i < g.WO; i++)
            for (int c = 0; c < 3; c++) {
                const int got = dst.at(i, j, c);
                if (method == 0) {
                    ASSERT_EQ(got, nearest_pixel(src, g, i, j, c)) << i << "," << j;
                } else if (method == 2) {
                    ASSERT_EQ(got, cubic_pixel(src, g, i, j, c)) << i << "," << j;
                } else if (!tent) {
                    ASSERT_TRUE(byte_of(got, bilinear_value(P, g.WI, g.HI, i / sx, j / sy, sx, sy, c)))
                        << i << "," << j;
                } else {
                    const float sx1 = static_cast<float>(g.WO) / static_cast<float>(tent->Wd);
                    const float sy1 = static_cast<float>(g.HO) / static_cast<float>(tent->Hd);
                    ASSERT_TRUE(byte_of(got, bilinear_value(tent->sample(), tent->Wd, tent->Hd, i / sx1,
                                                            j / sy1, sx1, sy1, c)))
                        << i << "," << j;
                }
            }
    EXPECT_TRUE(area_is(dst, g.WO, g.WO_USE + 2, 0, g.HO_USE + 2, 222));
    EXPECT_TRUE(area_is(dst, 0, g.WO_USE + 2, g.HO, g.HO_USE + 2, 222));
}

TEST(Rescale, TheCubicReferenceHoldsTheWorkedValues) {
    // The kernel table.
    const int D[] = {0, 32, 64, 96, 128, 160, 192, 224, 256};
    const int K[] = {128, 114, 80, 38, 0, -18, -16, -6, 0};
    for (int k = 0; k < 9; k++) EXPECT_EQ(cubic_kernel(D[k]), K[k]) << D[k];
    struct Case {
        const char *what;
        int i;
        long long N, D;
        bool reduce;
        int last;
        std::map<int, int> want;  // source index: weight
    };
    // clang-format off
    const Case cases[] = {
        {"5 -> 17, output column 5 (t = 32)", 5, 16, 4, false, 4, {{0, -18}, {1, 114}, {2, 38}, {3, -6}}},
        {"5 -> 17, output column 6 (t = 64)", 6, 16, 4, false, 4, {{0, -16}, {1, 80}, {2, 80}, {3, -16}}},
        {"201 -> 101, output column 2", 2, 100, 200, true, 200,
         {{5, 39}, {6, 0}, {7, -7}, {8, 0}, {4, 63}, {3, 40}, {2, 0}, {1, -7}, {0, 0}}},
    };
    // clang-format on
    for (const Case &c : cases) EXPECT_EQ(cubic_weights(c.i, c.N, c.D, c.reduce, c.last), c.want) << c.what;
}

TEST(Rescale, CubicInTwoDirectionsWithUnequalScales) {
    // clang-format off
    const Geometry cases[] = {
        // Plain taps: 6 x 5 stretched to 16 x 9, ratios 15 : 5 across and 8 : 4 down.
        {6, 5, 16, 9, 1, 16, 9, 15, 5, 8, 4},
        // Plain taps with one scale below 1: 9 x 4 to 5 x 7, ratios 4 : 8 and 6 : 3.
        {9, 4, 5, 7, 1, 5, 7, 4, 8, 6, 3},
        // Reduction tables: 13 x 11 to 5 x 4, ratios 4 : 12 and 3 : 10.
        {13, 11, 5, 4, 1, 5, 4, 4, 12, 3, 10},
        // Reduction tables: 21 x 9 to 6 x 4, ratios 5 : 20 and 3 : 8.
        {21, 9, 6, 4, 1, 6, 4, 5, 20, 3, 8},
    };
    // clang-format on
    unsigned seed = 11;
    for (const Geometry &g : cases) check_rescale(g, 2, seed++);
    // By hand, a one-row step of the plain case: a source whose row 1 is 200 and whose
    // other rows are 0 gives, at output row 1 (y = 0.5, t = 64: weights -16, 80, 80, -16
    // on rows 0..3), 80 x 128 x 200 / 16384 = 125 in every column; with the horizontal
    // scale (y = 1/3, t = 42: row 1 weighs K(86) = 51) it would be 80.
    Bitmap src(6, 5, [](int, int y, int) { return y == 1 ? 200 : 0; });
    Bitmap dst(16, 9);
    Work work;
    call_rescale(src, 6, 5, dst, 16, 9, work, 2, 1);
    EXPECT_TRUE(area_is(dst, 0, 16, 1, 2, 125));
}

TEST(Rescale, KeepingTheAspectWithTheHeightBinding) {
    // clang-format off
    const Geometry cases[] = {
        // 3 x 15 > 5 x 10: HO = 9, WO = min(10, floor(27 / 5 + 0.5)) = 5, ratios 8 : 4.
        {3, 5, 10, 9, 0, 5, 9, 8, 4, 8, 4},
        // 12 x 5 < 17 x 9: HO = 5, WO = min(9, floor(60 / 17 + 0.5)) = 4, ratios 4 : 16.
        {12, 17, 9, 5, 0, 4, 5, 4, 16, 4, 16},
        // 7 x 7 < 8 x 7: HO = 7, WO = min(7, floor(49 / 8 + 0.5)) = 6, ratios 6 : 7; the
        // tent runs with factor 1.
        {7, 8, 7, 7, 0, 6, 7, 6, 7, 6, 7},
        // 4 x 13 < 7 x 12: HO = 13, WO = min(12, floor(52 / 7 + 0.5)) = 7, ratios 12 : 6.
        {4, 7, 12, 13, 0, 7, 13, 12, 6, 12, 6},
    };
    // clang-format on
    unsigned seed = 31;
    for (const Geometry &g : cases)
        for (int method : {0, 1, 2}) check_rescale(g, method, seed++);
}

TEST(Rescale, TentWithFinalScalesOtherThanOne) {
    // clang-format off
    const Geometry cases[] = {
        // f = trunc(27 / 8) = 3 (from the heights; the widths would give 4), Wd = 13,
        // Hd = 9: the final stage scales by 10/13 across and 8/9 down.
        {40, 27, 10, 8, 1, 10, 8, 9, 39, 7, 26},
        // f = trunc(170 / 10) = 17 (shift 1, S' = 144), Wd = 17, Hd = 10: 20/17 across.
        {300, 170, 20, 10, 1, 20, 10, 19, 299, 9, 169},
        // f = trunc(33 / 6) = 5, Wd = 3, Hd = 6: a region narrower than it is tall.
        {15, 33, 7, 6, 1, 7, 6, 6, 14, 5, 32},
    };
    // clang-format on
    unsigned seed = 51;
    for (const Geometry &g : cases) check_rescale(g, 1, seed++);
}

// ---- rescale_rs ----

TEST(RotatingRescale, UnturnedAndUnzoomedMatchesRescale) {
    struct Case {
        int WI, HI, WO, HO, method, fit;
    } cases[] = {
        {7, 5, 13, 9, 0, 1},    {7, 5, 13, 9, 1, 1},        {3, 3, 9, 9, 1, 1},     {21, 21, 11, 11, 0, 1},
        {40, 30, 40, 30, 1, 0}, {400, 400, 100, 100, 1, 1}, {30, 60, 10, 10, 1, 0},
    };
    for (const Case &c : cases) {
        Bitmap src(c.WI, c.HI, random_fill(static_cast<unsigned>(c.WI * 7 + c.HO)));
        Bitmap a(c.WO + 2, c.HO + 2, uniform(77)), b(c.WO + 2, c.HO + 2, uniform(77));
        Work wa, wb;
        call_rescale(src, c.WI, c.HI, a, c.WO, c.HO, wa, c.method, c.fit);
        EXPECT_EQ(call_rs(src, c.WI, c.HI, b, c.WO, c.HO, wb, c.method, c.fit, 0.0f, 1.0f, 1, 2, 3), 0);
        EXPECT_TRUE(same_area(a, b, 0, c.WO + 2, 0, c.HO + 2))
            << c.WI << "x" << c.HI << " -> " << c.WO << "x" << c.HO;
    }
}

TEST(RotatingRescale, QuarterTurnAboutTheOutputCentre) {
    Bitmap src(101, 101, [](int x, int y, int c) { return (x * 7 + y * 13 + c * 5) % 256; });
    Bitmap dst(101, 101);
    Work work;
    call_rs(src, 101, 101, dst, 101, 101, work, 0, 1, kPi / 2, 1.0f);
    for (int j = 0; j < 101; j++)
        for (int i = 0; i < 101; i++)
            for (int c = 0; c < 3; c++)
                ASSERT_EQ(dst.at(i, j, c), src.at(j, std::min(101 - i, 100), c)) << i << "," << j;
}

TEST(RotatingRescale, ZoomScalesAboutTheRegionOrigin) {
    for (int method : {0, 1}) {
        Bitmap src(101, 101, [](int x, int y, int c) { return (x * 3 + y * 11 + c) % 256; });
        Bitmap dst(101, 101);
        Work work;
        call_rs(src, 101, 101, dst, 101, 101, work, method, 1, 0.0f, 2.0f);
        for (int j = 0; j < 101; j++)
            for (int i = 0; i < 101; i++)
                for (int c = 0; c < 3; c++)
                    ASSERT_EQ(dst.at(i, j, c), src.at(std::min(2 * i, 100), std::min(2 * j, 100), c))
                        << "method " << method << " at " << i << "," << j;
    }
}

TEST(RotatingRescale, ReductionPathPaintsOutsideInTheFillColour) {
    Bitmap src(400, 400, uniform(200));
    Bitmap dst(100, 100);
    Work work;
    call_rs(src, 400, 400, dst, 100, 100, work, 1, 1, kPi / 4, 1.0f, 10, 20, 30);
    for (auto &p : std::vector<std::pair<int, int>>{{0, 0}, {99, 0}, {0, 99}, {99, 99}, {5, 5}}) {
        EXPECT_EQ(dst.at(p.first, p.second, 0), 10);
        EXPECT_EQ(dst.at(p.first, p.second, 1), 20);
        EXPECT_EQ(dst.at(p.first, p.second, 2), 30);
    }
    // Inside, the turned blend of a uniform area loses at most the truncation of its
    // single-precision weights.
    for (int y = 40; y < 60; y++)
        for (int x = 40; x < 60; x++) {
            EXPECT_GE(dst.at(x, y, 0), 199) << x << "," << y;
            EXPECT_LE(dst.at(x, y, 0), 200) << x << "," << y;
        }
    // Unturned, the last column and row blend the decimated image's edge: no fill border.
    Bitmap flat(100, 100);
    call_rs(src, 400, 400, flat, 100, 100, work, 1, 1, 0.0f, 1.0f, 10, 20, 30);
    EXPECT_TRUE(area_is(flat, 0, 100, 0, 100, 200));
}

TEST(RotatingRescale, BlendsBeforeTheFirstColumnStayInRange) {
    // Zoom -0.25 maps output column 1 to X = -0.25: samples 0 and 1 with fraction -0.25,
    // so the blend is 1.25 P0 - 0.25 P1.
    Bitmap src(4, 2, [](int x, int, int c) {
        const int p0[3] = {255, 0, 100}, p1[3] = {0, 255, 20};
        return x == 0 ? p0[c] : p1[c];
    });
    Bitmap dst(4, 2);
    Work work;
    call_rs(src, 4, 2, dst, 4, 2, work, 1, 1, 0.0f, -0.25f);
    EXPECT_EQ(dst.at(1, 0, 0), 255);  // 318.75
    EXPECT_EQ(dst.at(1, 0, 1), 0);    // -63.75
    EXPECT_EQ(dst.at(1, 0, 2), 120);
}

TEST(RotatingRescale, UnknownMethodOrFitWritesNothing) {
    struct Case {
        int method, fit;
    } cases[] = {{2, 1}, {3, 0}, {0, 2}, {1, -1}};
    for (const Case &c : cases) {
        Bitmap src(20, 20, uniform(9));
        Bitmap dst(20, 20, uniform(77));
        Work work;
        EXPECT_EQ(call_rs(src, 20, 20, dst, 10, 10, work, c.method, c.fit, 0.3f, 1.0f), 0);
        EXPECT_TRUE(area_is(dst, 0, 20, 0, 20, 77)) << c.method << " " << c.fit;
    }
}

TEST(RotatingRescale, ExtremeZoomAndAngleReadOnlyTheRegion) {
    const float zooms[] = {1e30f, -1e30f, INFINITY, NAN, 0.0f};
    for (float z : zooms)
        for (int method : {0, 1}) {
            Bitmap src(30, 30, [](int x, int y, int) { return x < 20 && y < 20 ? 50 : 255; });
            Bitmap dst(20, 20, uniform(77));
            Work work;
            call_rs(src, 20, 20, dst, 20, 20, work, method, 1, 1.0f, z);
            EXPECT_TRUE(area_is(dst, 0, 20, 0, 20, 50)) << "zoom " << z << " method " << method;
        }
}

// The source position of output pixel (i, j) for the scales sx, sy: turned about the
// centre of the effective output area, then zoomed about the origin; single precision.
void turned_position(int i, int j, int WO, int HO, float angle, float zoom, float sx, float sy, float &X,
                     float &Y) {
    const float ca = std::cos(angle), sa = std::sin(angle);
    const float hw = WO / 2.0f, hh = HO / 2.0f;
    const float dx = i - hw, dy = j - hh;
    const float u = ca * dx + sa * dy + hw, v = ca * dy - sa * dx + hh;
    X = u * zoom / sx;
    Y = v * zoom / sy;
}

// The same in double precision: a rounding to the nearest pixel that the two disagree on
// would be a tie, which the fixtures below avoid.
bool near_a_tie(int i, int j, int WO, int HO, double angle, double zoom, double sx, double sy, float X,
                float Y) {
    const double dx = i - WO / 2.0, dy = j - HO / 2.0;
    const double Xd = (std::cos(angle) * dx + std::sin(angle) * dy + WO / 2.0) * zoom / sx;
    const double Yd = (std::cos(angle) * dy - std::sin(angle) * dx + HO / 2.0) * zoom / sy;
    return std::floor(Xd + 0.5) != std::floor(X + 0.5f) || std::floor(Yd + 0.5) != std::floor(Y + 0.5f);
}

TEST(RotatingRescale, TurnsAboutTheCentreOfTheEffectiveArea) {
    struct Case {
        Geometry g;
        float angle, zoom;
    } cases[] = {
        // Keeping the aspect of 4 x 7 in 12 x 13: 4 x 13 < 7 x 12, the height binds, HO = 13,
        // WO = min(12, floor(52 / 7 + 0.5)) = 7 (centre 3.5, not 6), ratios 12 : 6.
        {{4, 7, 12, 13, 0, 7, 13, 12, 6, 12, 6}, 0.3f, 1.0f},
        {{4, 7, 12, 13, 0, 7, 13, 12, 6, 12, 6}, -0.7f, 0.8f},
        // Stretched with unequal scales: 5 x 4 to 11 x 13, ratios 10 : 4 and 12 : 3.
        {{5, 4, 11, 13, 1, 11, 13, 10, 4, 12, 3}, 0.45f, 1.0f},
    };
    unsigned seed = 71;
    for (const Case &cs : cases)
        for (int method : {0, 1}) {
            const Geometry &g = cs.g;
            SCOPED_TRACE(::testing::Message()
                         << g.WI << "x" << g.HI << " -> " << g.WO_USE << "x" << g.HO_USE << " angle "
                         << cs.angle << " zoom " << cs.zoom << " method " << method);
            Bitmap src(g.WI + 3, g.HI + 2, random_fill(seed++, 0, 200));
            Bitmap dst(g.WO_USE + 2, g.HO_USE + 2, uniform(222));
            Work work;
            call_rs(src, g.WI, g.HI, dst, g.WO_USE, g.HO_USE, work, method, g.fit, cs.angle, cs.zoom, 1, 2,
                    3);
            const float sx = static_cast<float>(g.NX) / static_cast<float>(g.DX);
            const float sy = static_cast<float>(g.NY) / static_cast<float>(g.DY);
            Sample P = [&](int x, int y, int c) { return static_cast<double>(src.at(x, y, c)); };
            for (int j = 0; j < g.HO; j++)
                for (int i = 0; i < g.WO; i++) {
                    float X, Y;
                    turned_position(i, j, g.WO, g.HO, cs.angle, cs.zoom, sx, sy, X, Y);
                    ASSERT_FALSE(near_a_tie(i, j, g.WO, g.HO, cs.angle, cs.zoom,
                                            static_cast<double>(g.NX) / g.DX,
                                            static_cast<double>(g.NY) / g.DY, X, Y))
                        << i << "," << j;
                    const int col =
                        static_cast<int>(std::min<float>(std::max<float>(std::floor(X + 0.5f), 0), g.WI - 1));
                    const int row =
                        static_cast<int>(std::min<float>(std::max<float>(std::floor(Y + 0.5f), 0), g.HI - 1));
                    for (int c = 0; c < 3; c++) {
                        if (method == 0)
                            ASSERT_EQ(dst.at(i, j, c), src.at(col, row, c)) << i << "," << j;
                        else
                            ASSERT_TRUE(
                                byte_of(dst.at(i, j, c), bilinear_value(P, g.WI, g.HI, X, Y, sx, sy, c)))
                                << i << "," << j;
                    }
                }
            EXPECT_TRUE(area_is(dst, g.WO, g.WO_USE + 2, 0, g.HO_USE + 2, 222));
            EXPECT_TRUE(area_is(dst, 0, g.WO_USE + 2, g.HO, g.HO_USE + 2, 222));
        }
}

TEST(RotatingRescale, TurnedReductionFillsWhereTheFirstSampleLeavesTheDecimatedImage) {
    // 60 x 44 stretched to 14 x 10 (ratios 13 : 59 and 9 : 43, both below 1): f = trunc(44
    // / 10) = 4, V is 15 x 11, the final stage scales by 14/15 and 10/11. Turned by 0.2,
    // the border of the output reaches one sample beyond V on every side.
    const int WI = 60, HI = 44, WO = 14, HO = 10;
    const unsigned char fill[3] = {7, 250, 9};  // no blend of values 40..200 gives it
    for (float angle : {0.2f, -0.25f}) {
        SCOPED_TRACE(angle);
        Bitmap src(WI, HI, random_fill(angle > 0 ? 91 : 92, 40, 200));
        Bitmap dst(WO + 1, HO + 1, uniform(222));
        Work work;
        call_rs(src, WI, HI, dst, WO, HO, work, 1, 1, angle, 1.0f, fill[0], fill[1], fill[2]);
        const TentImage V(src, WI, HI, HO);
        ASSERT_EQ(V.f, 4);
        ASSERT_EQ(V.Wd, 15);
        ASSERT_EQ(V.Hd, 11);
        const float sx = static_cast<float>(WO) / V.Wd, sy = static_cast<float>(HO) / V.Hd;
        // How often the first sample met each side of each edge of V: fill beyond, blend inside.
        int beyond_right = 0, last_column = 0, beyond_bottom = 0, last_row = 0, before_left = 0,
            first_column = 0, before_top = 0, first_row = 0;
        for (int j = 0; j < HO; j++)
            for (int i = 0; i < WO; i++) {
                float X, Y;
                turned_position(i, j, WO, HO, angle, 1.0f, sx, sy, X, Y);
                ASSERT_FALSE(near_a_tie(i, j, WO, HO, angle, 1.0, 14.0 / 15.0, 10.0 / 11.0, X, Y))
                    << i << "," << j;
                const int x0 = static_cast<int>(std::floor(X + 0.5f)),
                          y0 = static_cast<int>(std::floor(Y + 0.5f));
                const bool row_in = y0 >= 0 && y0 < V.Hd, col_in = x0 >= 0 && x0 < V.Wd;
                beyond_right += row_in && x0 == V.Wd;
                last_column += row_in && x0 == V.Wd - 1;
                before_left += row_in && x0 == -1;
                first_column += row_in && x0 == 0;
                beyond_bottom += col_in && y0 == V.Hd;
                last_row += col_in && y0 == V.Hd - 1;
                before_top += col_in && y0 == -1;
                first_row += col_in && y0 == 0;
                for (int c = 0; c < 3; c++) {
                    bool outside = false;
                    const double v = bilinear_value(V.sample(), V.Wd, V.Hd, X, Y, sx, sy, c, &outside);
                    if (outside)
                        ASSERT_EQ(dst.at(i, j, c), fill[c])
                            << "fill at " << i << "," << j << " (first sample " << x0 << "," << y0 << ")";
                    else
                        ASSERT_TRUE(byte_of(dst.at(i, j, c), v))
                            << i << "," << j << " (first sample " << x0 << "," << y0 << ")";
                }
            }
        EXPECT_GT(beyond_right, 0);
        EXPECT_GT(last_column, 0);
        EXPECT_GT(before_left, 0);
        EXPECT_GT(first_column, 0);
        EXPECT_GT(beyond_bottom, 0);
        EXPECT_GT(last_row, 0);
        EXPECT_GT(before_top, 0);
        EXPECT_GT(first_row, 0);
        EXPECT_TRUE(area_is(dst, WO, WO + 1, 0, HO + 1, 222));
        EXPECT_TRUE(area_is(dst, 0, WO + 1, HO, HO + 1, 222));
    }
}

TEST(RotatingRescale, ReductionFactorAbove255EndsWithStatusZero) {
    ChildResult r = run_in_child([] {
        Bitmap src(2560, 2560, uniform(1));
        Bitmap dst(10, 10);
        Work work;
        call_rs(src, 2560, 2560, dst, 10, 10, work, 1, 1, 0.5f, 1.0f);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "nb2079: rescale_rs out of range\n");
}

}  // namespace

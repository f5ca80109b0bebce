// Block matching: the 205 errors of a window, and their ranking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "analysis_fixture.h"
#include "analysis/kernels.h"
#include "num_bib/num_bib.h"
#include "unit/vector_levels.h"

namespace {

struct ErrorRow {
    float **row = New_fMatrix(1, kShifts, "test: error row");
    ~ErrorRow() { Delete_fMatrix(1, row); }
};

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Bitmap {
    FIBITMAP *b;
    explicit Bitmap(const ref::Image &img) : b(ref::to_bitmap(img)) {}
    ~Bitmap() { FreeImage_Unload(b); }
};

// The production errors against the reference's, bit for bit, over window positions in
// the middle, at every edge, partly or mostly outside small images, with strip offsets,
// and over images with black pixels and flat areas; at each vector level.
class AnalysisCorrelationAtLevel : public ::testing::TestWithParam<VectorLevelRun> {};

TEST_P(AnalysisCorrelationAtLevel, ErrorsEqualTheReferenceBitForBit) {
    const VectorLevelScope level(GetParam());
    if (level.skipped()) GTEST_SKIP() << level.skip_reason();
    struct Case {
        const char *name;
        int w, h, x0, y0, dx, dy;
        int texture;  // 0 noise, 1 noise with black specks, 2 flat with a few edges, 3 black and white
                      // stripes (sums that pass 2^24 within the window at some shifts only)
        bool no_match = false;  // too few pairs at every shift; otherwise some shift's sum is compared
    } cases[] = {
        {"middle of a large image", 1024, 768, 480, 300, 0, 0, 0},
        {"leftmost grid column", 1024, 768, 14, 14, 0, 0, 0},
        {"rightmost grid column", 1024, 768, 959, 703, 0, 0, 0},
        {"window at the very corner", 300, 200, 0, 0, 0, 0, 0},
        {"window touching the bottom right", 300, 200, 249, 149, 0, 0, 1},
        {"black specks inside the image", 600, 400, 200, 100, 0, 0, 1},
        {"flat image with edges", 600, 400, 150, 150, 0, 0, 2},
        {"strip offset right and down", 600, 400, 200, 100, 7, 3, 0},
        {"strip offset left and up", 600, 400, 200, 100, -9, -4, 1},
        {"narrow image, windows reach outside", 40, 600, -5, 100, 0, 0, 0},
        {"low image, windows reach outside", 900, 30, 300, -10, 0, 0, 0, true},
        {"window mostly outside", 120, 120, 90, 95, 0, 0, 0, true},
        {"window far outside", 120, 120, 500, 500, 0, 0, 0, true},
        {"window partly left of the image, strip inside", 600, 400, -7, 100, 130, 0, 0},
        {"window partly left of the image, strip inside, rows of odd length", 600, 400, -8, 100, 130, 0, 3},
        {"window partly above the image, strip inside", 600, 400, 200, -8, 0, 30, 3},
        {"black and white stripes", 600, 400, 200, 100, 0, 0, 3},
        {"black and white stripes, strip offset", 600, 400, 210, 90, 5, 2, 3},
    };
    ErrorRow err;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto tex = [&c](uint32_t seed) {
            return fx::make_image(c.w, c.h, [&c, seed](int x, int y, uint8_t *p) {
                for (int b = 0; b < 3; b++) p[b] = fx::noise(x + 3, y, b, seed);
                if (c.texture == 1 && fx::noise(x, y, 9, seed) < 20) p[0] = p[1] = p[2] = 0;
                if (c.texture == 3) {
                    const uint8_t v = ((x + y / 7) / 9) % 3 == 0 ? 255 : 0;
                    p[0] = p[1] = p[2] = fx::noise(x, y, 7, seed) < 230 ? v : p[0];
                }
                if (c.texture == 2) {
                    const uint8_t v = ((x / 37 + y / 23) % 2) ? 90 : 160;
                    p[0] = v;
                    p[1] = static_cast<uint8_t>(v + 5);
                    p[2] = static_cast<uint8_t>(v - 5);
                }
            });
        };
        const ref::Image a = tex(3), b = tex(4);
        Bitmap ba(a), bb(b);
        float want[kShifts];
        for (int pass = 0; pass < 2; pass++) {
            const ref::Image &win = pass ? b : a, &strip = pass ? a : b;
            ref::correlation(win, strip, c.h, c.w, c.x0, c.y0, c.dx, c.dy, want);
            int matched = 0;
            for (float e : want) matched += e != kNoMatch;
            ASSERT_EQ(matched == 0, c.no_match);
            if (c.texture == 3) {
                // The stripes' premise: each window pixel in the image is paired at every shift (the
                // strip lies in the image), and the sums of some shifts reach 2^24 while others stay
                // below.
                auto in_image = [](int first, int size) {
                    return std::max(0, std::min(size, first + qv_kernels::kWin) - std::max(0, first));
                };
                const double pixels = static_cast<double>(in_image(c.x0, c.w)) * in_image(c.y0, c.h);
                int reach = 0;
                for (float e : want) reach += e != kNoMatch && e * pixels >= 16777216.0;
                ASSERT_GT(reach, 0);
                ASSERT_LT(reach, matched);
            }
            ASSERT_EQ(correlation(pass ? bb.b : ba.b, pass ? ba.b : bb.b, c.h, c.w, c.x0, c.y0, c.dx, c.dy,
                                  err.row),
                      0);
            for (int k = 0; k < kShifts; k++)
                ASSERT_TRUE(same_bits(err.row[0][k], want[k]))
                    << "pass " << pass << " shift " << k - 102 << ": " << err.row[0][k] << " vs " << want[k];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, AnalysisCorrelationAtLevel, ::testing::ValuesIn(kEveryVectorLevel),
                         vector_level_test_name);

// Shifts whose partner columns leave the image too often have no match.
TEST(AnalysisCorrelation, ShiftsWithTooFewPairsHaveNoMatch) {
    const ref::Image img = fx::make_image(1024, 768, [](int x, int y, uint8_t *p) {
        for (int b = 0; b < 3; b++) p[b] = fx::noise(x, y, b);
    });
    Bitmap bm(img);
    ErrorRow err;
    correlation(bm.b, bm.b, 768, 1024, 14, 300, 0, 0, err.row);
    for (int k = 0; k < kShifts; k++) EXPECT_EQ(err.row[0][k] == kNoMatch, k - 102 < -26) << k - 102;
    correlation(bm.b, bm.b, 768, 1024, 959, 300, 0, 0, err.row);
    for (int k = 0; k < kShifts; k++) EXPECT_EQ(err.row[0][k] == kNoMatch, k - 102 > 26) << k - 102;
    // Against itself the window matches best at shift 0.
    float sharp, best, by;
    int count, span;
    sorterrors(err.row, &sharp, &count, &span, &best, &by);
    EXPECT_EQ(best, 0.0f);
}

struct Ranked {
    float sharp, best, by;
    int count, span;
    float e_sorted[kShifts];
    int x_sorted[kShifts];
};

Ranked rank(const std::vector<float> &e) {
    ErrorRow err;
    std::memcpy(err.row[0], e.data(), sizeof(float) * kShifts);
    Ranked r{};
    EXPECT_EQ(sorterrors(err.row, &r.sharp, &r.count, &r.span, &r.best, &r.by), 0);
    rank_errors(e.data(), r.e_sorted, r.x_sorted);
    return r;
}

// The ranking, counts, spans and sharpness against the bubble-sort reference on many
// error rows: random, heavily tied, with minima everywhere including the ends.
TEST(AnalysisRanking, EqualsTheReferenceOnManyRows) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 400; trial++) {
        std::vector<float> e(kShifts);
        const int levels = trial % 4 == 0 ? 4 : 1000;  // few levels: many ties
        std::uniform_int_distribution<int> lv(0, levels);
        for (float &v : e) v = 50.0f + 13.7f * lv(rng);
        if (trial % 3 == 0) e[static_cast<size_t>(trial % kShifts)] = 0.0f;
        if (trial % 5 == 0)
            for (int k = 0; k < 30; k++) e[static_cast<size_t>(k)] = kNoMatch;
        if (trial % 7 == 0) e[trial % 2 ? 0 : 204] = 1.0f;
        SCOPED_TRACE(trial);
        const Ranked got = rank(e);
        const ref::Rank want = ref::sorterrors(e.data());
        for (int n = 0; n < kShifts; n++) {
            ASSERT_EQ(got.x_sorted[n], want.x_sorted[n]) << n;
            ASSERT_TRUE(same_bits(got.e_sorted[n], want.e_sorted[n])) << n;
        }
        EXPECT_EQ(got.best, want.best);
        EXPECT_EQ(got.by, 0.0f);
        EXPECT_EQ(got.count, want.count);
        EXPECT_EQ(got.span, want.span);
        EXPECT_EQ(got.sharp, want.sharpness);
    }
}

TEST(AnalysisRanking, EdgeCasesOfTheRanking) {
    struct Case {
        const char *name;
        std::vector<float> e;
        float best;
        int count, span;
        float sharp;  // NAN: not checked here
    };
    auto row = [](float fill) { return std::vector<float>(kShifts, fill); };
    auto with = [](std::vector<float> e, std::initializer_list<std::pair<int, float>> set) {
        for (auto &p : set) e[static_cast<size_t>(p.first + 102)] = p.second;
        return e;
    };
    // clang-format off
    const Case cases[] = {
        {"no shift has a match", row(kNoMatch), 0.0f, 204, 204, 0.0f},
        {"tie at +3 and -3 goes to +3", with(row(500), {{3, 10}, {-3, 10}}), 3.0f, 2, 6, NAN},
        {"minimum at +102", with(row(500), {{102, 10}}), 102.0f, 1, 0, -1.0f},
        {"minimum at -102", with(row(500), {{-102, 10}}), -102.0f, 1, 0, -1.0f},
        {"perfect match at two shifts", with(row(500), {{5, 0}, {9, 0}}), 5.0f, 2, -206, NAN},
        {"count stops at 204", row(7.0f), 0.0f, 204, 204, NAN},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Ranked r = rank(c.e);
        EXPECT_EQ(r.best, c.best);
        EXPECT_EQ(r.count, c.count);
        EXPECT_EQ(r.span, c.span);
        if (!std::isnan(c.sharp)) {
            EXPECT_EQ(r.sharp, c.sharp);
        }
    }
}

// The sharpness is the least-squares rise per shift on the flatter side; near the end
// the fit takes the points that exist.
TEST(AnalysisRanking, SharpnessIsTheFlatterSideSlope) {
    // Minimum 99 at shift +2 (index 104); rise 10 per step to the right, 5 to the left.
    std::vector<float> e(kShifts, 5000.0f);
    for (int d = -5; d <= 5; d++) e[static_cast<size_t>(104 + d)] = 99.0f + (d > 0 ? 10.0f * d : -5.0f * d);
    Ranked r = rank(e);
    EXPECT_EQ(r.best, 2.0f);
    EXPECT_FLOAT_EQ(r.sharp, 5.0f);  // 100 x 5 / (99 + 1) per step
    // Best index 2: the left fit has the three points d = -2..0.
    std::vector<float> f(kShifts, 5000.0f);
    for (int d = -2; d <= 5; d++) f[static_cast<size_t>(2 + d)] = 99.0f + (d > 0 ? 30.0f * d : -4.0f * d);
    r = rank(f);
    EXPECT_EQ(r.best, -100.0f);
    EXPECT_FLOAT_EQ(r.sharp, 4.0f);
    // One step inside either end (best index 1 or 203) the sharpness is still fitted, on
    // the two points that exist on the short side; at the end itself it is -1.
    for (int end : {1, 203}) {
        SCOPED_TRACE(end);
        std::vector<float> g(kShifts, 5000.0f);
        for (int d = -5; d <= 5; d++) {
            const int i = end + d;
            if (i >= 0 && i < kShifts) g[static_cast<size_t>(i)] = 99.0f + 3.0f * std::abs(d);
        }
        r = rank(g);
        EXPECT_EQ(r.best, static_cast<float>(end - 102));
        EXPECT_FLOAT_EQ(r.sharp, 3.0f);  // 100 x 3 / (99 + 1) per step on both sides
    }
}

}  // namespace

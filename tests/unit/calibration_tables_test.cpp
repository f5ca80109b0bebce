// The crosstalk tables and the single lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "num_bib/num_bib.h"
#include "platform/row_team.h"
#include "platform/vector_level.h"
#include "unit/crosstalk_memory.h"
#include "unit/vector_levels.h"
#include "viewer/calibration.h"
#include "viewer/globals.h"

namespace {

// Shared fixture: SetUp resets the viewer globals and binds the tables object before each test, so
// make_hinv, hinv_solve and colorfunc run against state this test sets and not against what an
// earlier test left behind.
class CrosstalkTables : public ::testing::Test {
  protected:
    CrosstalkMemory tables;
    void SetUp() override {
        reset_viewer_globals();
        tables.bind();
    }
    // make_hinv takes its calibration from these four globals, so each test calls this before
    // make_hinv; hinv_solve gets the same numbers as explicit arguments instead.
    static void values(float br, float wr, float bc, float wc) {
        black_red = br;
        white_red = wr;
        black_cya = bc;
        white_cya = wc;
    }
};

// The iteration written out from its equations: start values, pairs evaluated from
// the same old pair, stop on both changes <= 0.001 or after ten evaluations.
struct Solved {
    float t, v;
    int n;
};
// Each pass computes the new red from the old cyan and the new cyan from the old red, so both use
// the same old pair. With all four values 0 the start is t = x and the first t2 equals it, so the
// loop ends after one evaluation.
Solved iterate(int i, int j, double br, double wr, double bc, double wc) {
    double x = i / 256.0, y = j / 256.0;
    float t = (float)(x + br * (1 - x)), v = (float)(y + bc * (1 - y));
    float t2 = t, v2 = v;
    int n = 0;
    while (true) {
        n++;
        t2 = (float)((x + br * ((1 - x) - v)) / (1 - br * v + wr * v));
        v2 = (float)((y + bc * ((1 - y) - t)) / (1 - bc * t + wc * t));
        // The break comes before t and v are replaced, so the returned pair is the newest
        // evaluation and n counts evaluations, at most ten.
        if ((std::fabs(t2 - (double)t) <= 0.001 && std::fabs(v2 - (double)v) <= 0.001) || n == 10) break;
        t = t2;
        v = v2;
    }
    return {t2, v2, n};
}
int to_byte(float f) {
    double d = 255.0 * f;
    if (std::isnan(d)) return 0;
    if (d < 0) return 0;
    if (d > 255) return 255;
    return (int)d;
}

TEST_F(CrosstalkTables, ZeroValuesGiveTheWantedIntensityLessOne) {
    values(0, 0, 0, 0);
    make_hinv();
    for (int i = 0; i < 256; i++)
        for (int j = 0; j < 256; j++) {
            // With zero calibration the solution is t = i / 256, and 255 * i / 256 truncates to i
            // - 1 for i > 0 (i = 128 gives 127). The cyan table takes the wanted cyan as its first
            // index, so it is read as [j][i].
            ASSERT_EQ(h_r_inv[i][j], i == 0 ? 0 : i - 1) << i << "," << j;
            ASSERT_EQ(h_c_inv[j][i], j == 0 ? 0 : j - 1) << i << "," << j;
        }
    EXPECT_EQ(hinv_solve(77, 200, 0, 0, 0, 0).evaluations, 1);
}

TEST_F(CrosstalkTables, StatedPositions) {
    struct Row {
        float br, wr, bc, wc;
        int i, j, red, cyan, evaluations;
    };
    // clang-format off
    const Row rows[] = {
        {0.1f, 0.2f, 0.1f, 0.2f, 128, 128, 122, 122, 4},
        {0.05f, 0.1f, 0.08f, 0.15f, 200, 50, 197, 47, 3},
    };
    // clang-format on
    for (const Row &r : rows) {
        values(r.br, r.wr, r.bc, r.wc);
        make_hinv();
        EXPECT_EQ(h_r_inv[r.i][r.j], r.red);
        EXPECT_EQ(h_c_inv[r.j][r.i], r.cyan);
        EXPECT_EQ(hinv_solve(r.i, r.j, r.br, r.wr, r.bc, r.wc).evaluations, r.evaluations);
    }
    values(0.1f, 0.2f, 0.1f, 0.2f);
    const float t = hinv_solve(128, 128, 0.1f, 0.2f, 0.1f, 0.2f).t;
    // 255 * t = 122.19 truncates to the 122 expected at (128, 128) in the first row above.
    EXPECT_NEAR(255.0 * t, 122.19, 0.01);
}

// The tables of each vector level against the iteration.
class CrosstalkTablesAtLevel : public CrosstalkTables,
                               public ::testing::WithParamInterface<VectorLevelRun> {};

TEST_P(CrosstalkTablesAtLevel, WholeTablesMatchTheIterationForSeveralCalibrations) {
    const VectorLevelScope level(GetParam());
    if (level.skipped()) GTEST_SKIP() << level.skip_reason();
    // The last set, with black equal to white, is the edge case where the iteration's formulas
    // have no spread between the two calibration values.
    const float sets[][4] = {{0.1f, 0.2f, 0.1f, 0.2f},
                             {0.05f, 0.1f, 0.08f, 0.15f},
                             {0.3f, 0.0f, 0.0f, 0.4f},
                             {0.9f, 0.95f, 0.7f, 0.99f},
                             {1, 1, 1, 1}};
    for (auto &s : sets) {
        values(s[0], s[1], s[2], s[3]);
        make_hinv();
        for (int i = 0; i < 256; i++)
            for (int j = 0; j < 256; j++) {
                Solved p = iterate(i, j, s[0], s[1], s[2], s[3]);
                ASSERT_EQ(h_r_inv[i][j], to_byte(p.t)) << s[0] << " " << i << "," << j;
                ASSERT_EQ(h_c_inv[j][i], to_byte(p.v)) << s[0] << " " << i << "," << j;
            }
    }
}

TEST_P(CrosstalkTablesAtLevel, ZeroDenominatorsGiveBoundsNotUndefinedValues) {
    const VectorLevelScope level(GetParam());
    if (level.skipped()) GTEST_SKIP() << level.skip_reason();
    // black 1 and white 0: the start cyan is 1 and the red denominator 1 - v is 0.
    values(1, 0, 1, 0);
    // At (0, 0) both quotients are 0/0: not a number through all ten evaluations, 0.
    const HinvPair p = hinv_solve(0, 0, 1, 0, 1, 0);
    EXPECT_TRUE(std::isnan(p.t));
    // Not-a-number fails every comparison with 0.001, so the loop only stops at the tenth
    // evaluation.
    EXPECT_EQ(p.evaluations, 10);
    make_hinv();
    EXPECT_EQ(h_r_inv[0][0], 0);
    EXPECT_EQ(h_c_inv[0][0], 0);
    for (int i = 0; i < 256; i++)
        for (int j = 0; j < 256; j++) {
            const Solved q = iterate(i, j, 1, 0, 1, 0);
            ASSERT_EQ(h_r_inv[i][j], to_byte(q.t)) << i << "," << j;
            ASSERT_EQ(h_c_inv[j][i], to_byte(q.v)) << i << "," << j;
        }
    // Out-of-range and infinite inputs clamp to 0 or 255, and 0.5 truncates to 127, the same rule
    // as to_byte.
    EXPECT_EQ(hinv_byte(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(hinv_byte(std::numeric_limits<float>::infinity()), 255);
    EXPECT_EQ(hinv_byte(-std::numeric_limits<float>::infinity()), 0);
    EXPECT_EQ(hinv_byte(1.5f), 255);
    EXPECT_EQ(hinv_byte(-0.2f), 0);
    EXPECT_EQ(hinv_byte(0.5f), 127);
}

INSTANTIATE_TEST_SUITE_P(Levels, CrosstalkTablesAtLevel, ::testing::ValuesIn(kEveryVectorLevel),
                         vector_level_test_name);

// Both runs flatten the tables row by row, a red row then a cyan row, so equal vectors mean every
// byte is the same whatever the thread limit; the limit is set back to 0 at the end.
TEST_F(CrosstalkTables, SameTablesWithAnyThreadCount) {
    values(0.12f, 0.31f, 0.07f, 0.22f);
    row_team_set_limit(1);
    make_hinv();
    std::vector<unsigned char> one;
    for (int i = 0; i < 256; i++) {
        one.insert(one.end(), h_r_inv[i], h_r_inv[i] + 256);
        one.insert(one.end(), h_c_inv[i], h_c_inv[i] + 256);
    }
    row_team_set_limit(8);
    make_hinv();
    std::vector<unsigned char> many;
    for (int i = 0; i < 256; i++) {
        many.insert(many.end(), h_r_inv[i], h_r_inv[i] + 256);
        many.insert(many.end(), h_c_inv[i], h_c_inv[i] + 256);
    }
    EXPECT_EQ(one, many);
    row_team_set_limit(0);
}

TEST_F(CrosstalkTables, ColorfuncLooksUpBothTablesWithClampedIndices) {
    for (int i = 0; i < 256; i++)
        for (int j = 0; j < 256; j++) {
            h_r_inv[i][j] = (unsigned char)(i ^ (j * 3));
            h_c_inv[i][j] = (unsigned char)(i * 5 + j);
        }
    struct Row {
        float a, b;
        int r, cy;
    };
    // Indices are the input times 256, truncated and clamped: 0.5 gives 128, 0.3 gives 76, 0.999
    // gives 255, 1.0 gives 256 and clamps to 255, -0.1 and not-a-number give 0.
    const Row rows[] = {{0.5f, 0.25f, 128, 64},      {-0.1f, 2.0f, 0, 255},
                        {0.999f, 0.0039f, 255, 0},   {1.0f, 0.3f, 255, 76},
                        {0.00390625f, 0.5f, 1, 128}, {std::numeric_limits<float>::quiet_NaN(), 0.1f, 0, 25}};
    for (const Row &r : rows) {
        // The outputs start as 1, 2 and 3, so an output colorfunc left unwritten would not match
        // the table entry.
        unsigned char o1 = 1, o2 = 2, o3 = 3;
        colorfunc(r.a, r.b, &o1, &o2, &o3);
        EXPECT_EQ(o1, h_r_inv[r.r][r.cy]) << r.a << "," << r.b;
        EXPECT_EQ(o2, h_c_inv[r.cy][r.r]) << r.a << "," << r.b;
        // Green and blue both carry the cyan lookup.
        EXPECT_EQ(o3, o2);
    }
}

}  // namespace

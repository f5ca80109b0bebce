// The analysis images: the analysed area of each preview image, corrected and resampled.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "analysis_fixture.h"
#include "unit/vector_levels.h"

namespace {

using fx::AnalysisTest;

// One image case: the preview size wp by hp, the inclusive selection edges, the curtain widths cl
// and cr cut from the left and right of the selection, and the corrections. For example, the
// "700x500 area with curtains" case gives a width of 779 - 40 + 1 - 25 - 15 = 700 and a height of
// 569 - 70 + 1 = 500.
struct ImageCase {
    const char *name;
    int wp, hp;
    int left, right, top, bottom, cl, cr;
    ref::Corr corr;
};

// snapshot writes the shared globals that the builders read. frame describes the same case to the
// reference, so both paths see one geometry.
class AnalysisImages : public AnalysisTest {
  protected:
    // Takes the snapshot and sizes the way the start step does, without starting a run.
    static void snapshot(const ImageCase &c) {
        // The edges go into 16-bit globals. Every edge used in these cases, up to 1509, fits.
        FrameLeft_x_loc = static_cast<uint16_t>(c.left);
        FrameRight_x_loc = static_cast<uint16_t>(c.right);
        FrameTop_y_loc = static_cast<uint16_t>(c.top);
        FrameBottom_y_loc = static_cast<uint16_t>(c.bottom);
        Curt_L_loc = c.cl;
        Curt_R_loc = c.cr;
        // The width of the analysed area leaves out both curtains. The height has no curtains.
        W_tmp = c.right - c.left + 1 - c.cl - c.cr;
        H_tmp = c.bottom - c.top + 1;
        // The longer side becomes 1024 and the other side is rounded to nearest. For 700 by 500:
        // H_CO = floor(731.43 + 0.5) = 731 and scale = 1024 / 700. A square area takes the else
        // branch, which gives 1024 by 1024. The 1500 by 400 case gives scale 0.683, a reduction.
        if (W_tmp > H_tmp) {
            W_CO = 1024;
            H_CO = static_cast<int>(std::floor(1024.0 * H_tmp / W_tmp + 0.5));
            scale_tmp = static_cast<float>(1024.0 / W_tmp);
        } else {
            H_CO = 1024;
            W_CO = static_cast<int>(std::floor(1024.0 * W_tmp / H_tmp + 0.5));
            scale_tmp = static_cast<float>(1024.0 / H_tmp);
        }
        // The corrections go into the viewer first. The whole viewer is then copied into
        // analysis_input, because the builders read analysis_input: later tests change only
        // analysis_input and see the effect. set_pair therefore has to run before this copy.
        viewer.commontrapez = c.corr.commontrapez;
        viewer.symtrapez = c.corr.symtrapez;
        viewer.phantogram = c.corr.phantogram;
        viewer.edgewarp = c.corr.edgewarp;
        viewer.verticalax = c.corr.verticalax;
        viewer.ccorr = c.corr.ccorr;
        analysis_input = viewer;
    }
    // Same fields as the snapshot, in the order the reference Frame declares them.
    static ref::Frame frame(const ImageCase &c) {
        return ref::Frame{c.wp, c.hp, c.left, c.right, c.top, c.bottom, c.cl, c.cr};
    }
};

// The builders of each vector level.
class AnalysisImagesAtLevel : public AnalysisImages, public ::testing::WithParamInterface<VectorLevelRun> {};

// Both builders against the reference, byte for byte, over sizes, curtains and corrections.
TEST_P(AnalysisImagesAtLevel, BothImagesMatchTheReferenceByteForByte) {
    // When the scope reports this vector level as skipped, the test ends with its reason.
    const VectorLevelScope level(GetParam());
    if (level.skipped()) GTEST_SKIP() << level.skip_reason();
    // clang-format off
    const ImageCase cases[] = {
        {"whole preview at scale 1", 1024, 768, 0, 1023, 0, 767, 0, 0, {}},
        {"700x500 area with curtains", 900, 650, 40, 779, 70, 569, 25, 15, {}},
        {"upright area, odd width", 600, 900, 31, 530, 5, 804, 3, 0, {}},
        {"square area", 700, 700, 50, 649, 50, 649, 0, 0, {}},
        {"area wider than 1024 (reduction)", 1600, 500, 10, 1509, 20, 419, 0, 0, {}},
        {"every correction", 800, 600, 60, 739, 40, 559, 10, 20, {0.4f, -0.3f, 0.7f, 0.5f, -0.6f, 0.97f}},
        {"every correction, opposite signs", 800, 600, 0, 799, 0, 599, 0, 0, {-1.2f, 1.1f, -1.5f, -1.0f, 1.3f, 1.08f}},
        {"strong corrections push samples outside", 640, 480, 100, 539, 100, 379, 0, 0, {2.0f, 1.5f, 2.0f, 1.5f, 1.5f, 0.9f}},
    };
    // clang-format on
    for (const ImageCase &c : cases) {
        // Labels any failure in this iteration with the case name.
        SCOPED_TRACE(c.name);
        // The left image is noise taken at coarse coordinates, so pixels repeat in small blocks.
        // The right image is a ramp modulo 256. The two eyes therefore differ everywhere.
        const ref::Image l = fx::make_image(c.wp, c.hp, [](int x, int y, uint8_t *p) {
            for (int b = 0; b < 3; b++) p[b] = fx::noise(x / 3, y / 2, b, 7);
        });
        const ref::Image r = fx::make_image(c.wp, c.hp, [](int x, int y, uint8_t *p) {
            for (int b = 0; b < 3; b++) p[b] = static_cast<uint8_t>((x * 7 + y * 3 + b * 50) & 255);
        });
        // The pair is installed before snapshot, which copies the viewer into analysis_input.
        set_pair(l, r);
        snapshot(c);
        // The left reference adds the pitch, twist and yaw offsets and the right one subtracts
        // them. With no corrections the two sample the same positions.
        const ref::Image want_l = ref::analysis_image(l, frame(c), W_CO, H_CO, scale_tmp, c.corr, true);
        const ref::Image want_r = ref::analysis_image(r, frame(c), W_CO, H_CO, scale_tmp, c.corr, false);
        // Each builder returns 0 on success and leaves its image in fimage_sol or fimage_sor.
        ASSERT_EQ(rescale_l(nullptr), 0);
        ASSERT_EQ(rescale_r(nullptr), 0);
        const ref::Image got_l = ref::from_bitmap(fimage_sol), got_r = ref::from_bitmap(fimage_sor);
        // Only the left size is checked. The pixel vectors are compared whole, so a wrong right
        // size also fails.
        ASSERT_EQ(got_l.w, W_CO);
        ASSERT_EQ(got_l.h, H_CO);
        EXPECT_TRUE(got_l.px == want_l.px);
        EXPECT_TRUE(got_r.px == want_r.px);
        // Released every iteration so each case builds fresh bitmaps.
        fx::release_bitmap(fimage_sol);
        fx::release_bitmap(fimage_sor);
    }
}

// Without corrections at scale 1 the image is the analysed area itself; with the same
// corrections both eyes sample the same positions.
TEST_F(AnalysisImages, AtScaleOneWithoutCorrectionsTheImageIsTheArea) {
    const ref::Image l = fx::make_image(1200, 800, [](int x, int y, uint8_t *p) {
        for (int b = 0; b < 3; b++) p[b] = fx::noise(x, y, b);
    });
    set_pair(l, l);
    // Width 1153 - 100 + 1 - 20 - 10 = 1024 and height 700, so scale is exactly 1 and H_CO is 700.
    // The area starts at preview column 100 + 20 = 120 and row 50.
    const ImageCase c{"", 1200, 800, 100, 1153, 50, 749, 20, 10, {}};
    snapshot(c);
    ASSERT_EQ(W_CO, 1024);
    ASSERT_EQ(rescale_l(nullptr), 0);
    ASSERT_EQ(rescale_r(nullptr), 0);
    const ref::Image got = ref::from_bitmap(fimage_sol);
    // At scale 1 with no corrections, xs = 128x and ys = 128y, so both fractions are 0. The
    // bilinear weight 128 x 128 >> 14 is exact, and each pixel is copied unchanged.
    for (int y = 0; y < H_CO; y++)
        for (int x = 0; x < W_CO; x++)
            ASSERT_EQ(0, std::memcmp(got.at(x, y), l.at(120 + x, 50 + y), 3)) << x << "," << y;
    // Same image for both eyes and no corrections, so the right image equals the left.
    EXPECT_TRUE(ref::from_bitmap(fimage_sor).px == got.px);
}

// The bilinear weights always sum to 2^14, and every sample is clamped inside the area. A uniform
// area therefore keeps its value under any correction.
TEST_F(AnalysisImages, UniformAreasKeepTheirValueExactly) {
    for (int value : {0, 255, 131}) {
        const ref::Image img = fx::make_image(
            500, 400, [value](int, int, uint8_t *p) { p[0] = p[1] = p[2] = static_cast<uint8_t>(value); });
        set_pair(img, img);
        // The curtains 7 and 9 leave a 484 by 400 area, with all corrections active.
        snapshot({"", 500, 400, 0, 499, 0, 399, 7, 9, {0.8f, 0.5f, -0.9f, 0.4f, 0.3f, 0.95f}});
        ASSERT_EQ(rescale_l(nullptr), 0);
        ASSERT_EQ(rescale_r(nullptr), 0);
        for (FIBITMAP *b : {fimage_sol, fimage_sor}) {
            const ref::Image got = ref::from_bitmap(b);
            for (uint8_t v : got.px) ASSERT_EQ(v, value);
        }
        fx::release_bitmap(fimage_sol);
        fx::release_bitmap(fimage_sor);
    }
}

// Corrections beyond any usable range, and a width factor that is not positive, never
// read outside the area: each row repeats a border column of the area.
TEST_P(AnalysisImagesAtLevel, ExtremeCorrectionsRepeatTheBorderColumns) {
    const VectorLevelScope level(GetParam());
    if (level.skipped()) GTEST_SKIP() << level.skip_reason();
    // Each preview column has its own colour, constant down the column.
    const ref::Image img = fx::make_image(400, 300, [](int x, int, uint8_t *p) {
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(x >> 8);
        p[2] = 9;
    });
    set_pair(img, img);
    // Area columns 50..349 give a 300 by 300 area, so W_CO = H_CO = 1024.
    snapshot({"", 400, 300, 50, 349, 0, 299, 0, 0, {}});
    // A huge phantogram factor makes the row offset ap enormous on every row except yc = 0, which
    // is y = 512. The left builder adds ap: rows above the centre clamp to the area's first
    // column, 50, and rows below clamp to the last, 349.
    analysis_input.phantogram = 1e30f;
    ASSERT_EQ(rescale_l(nullptr), 0);
    const ref::Image got = ref::from_bitmap(fimage_sol);
    fx::release_bitmap(fimage_sol);
    for (int y = 0; y < H_CO; y++) {
        const int yc = 128 * y - 64 * H_CO;
        if (yc == 0) continue;
        // The colour is constant down a column, so row 0 of the preview gives the wanted pixel.
        const uint8_t *want = img.at(yc < 0 ? 50 : 349, 0);
        for (int x = 0; x < W_CO; x++) ASSERT_EQ(0, std::memcmp(got.at(x, y), want, 3)) << x << "," << y;
    }

    // A width factor of 0 or NaN counts as 1.
    analysis_input.phantogram = 0.0f;
    analysis_input.ccorr = 1.0f;
    ASSERT_EQ(rescale_l(nullptr), 0);
    const ref::Image plain = ref::from_bitmap(fimage_sol);
    fx::release_bitmap(fimage_sol);
    // 0, -1, NaN and infinity must each give exactly the image of a factor of 1.
    for (float bad :
         {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        analysis_input.ccorr = bad;
        ASSERT_EQ(rescale_l(nullptr), 0);
        EXPECT_TRUE(ref::from_bitmap(fimage_sol).px == plain.px) << bad;
        fx::release_bitmap(fimage_sol);
    }
}

// Each case spoils one input after a valid snapshot. Both builders must then return non-zero,
// print the given text (empty when nothing is printed) and leave both outputs null.
TEST_F(AnalysisImages, ImagesThatCannotBeMadeReportFailure) {
    const ref::Image img = fx::make_image(400, 300, [](int, int, uint8_t *p) { p[0] = p[1] = p[2] = 1; });
    set_pair(img, img);
    struct Case {
        const char *name;
        std::function<void()> spoil;
        const char *left_text, *right_text;
    } cases[] = {
        {"analysis width below 1", [] { W_CO = 0; }, "*** fimage_sol NOT successful\n",
         "*** fimage_sor NOT successful\n"},
        {"analysis height below 1", [] { H_CO = -3; }, "*** fimage_sol NOT successful\n",
         "*** fimage_sor NOT successful\n"},
        {"area beyond the right edge",
         [] {
             // The right edge passes the 400-wide preview, and W_tmp is kept consistent at 420 -
             // 50 + 1 = 371.
             FrameRight_x_loc = 420;
             W_tmp = 371;
         },
         "", ""},
        {"area below the bottom",
         [] {
             // Row 300 is one past the last row of the 300-row preview, so H_tmp = 301.
             FrameBottom_y_loc = 300;
             H_tmp = 301;
         },
         "", ""},
        {"curtains cover the area",
         [] {
             // The curtains, 350 columns together, cover the 300-column area: 349 - 50 + 1 - 350 =
             // -49.
             Curt_L_loc = 200;
             Curt_R_loc = 150;
             W_tmp = -49;
         },
         "", ""},
        {"no preview bitmap",
         [] {
             // Both the viewer's bitmaps and analysis_input's copies of the pointers are cleared.
             fx::release_bitmap(viewer.finput_l);
             fx::release_bitmap(viewer.finput_r);
             analysis_input.finput_l = analysis_input.finput_r = nullptr;
         },
         "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The pair and the globals are rebuilt each iteration because the previous spoil changed
        // them, and the last case releases the bitmaps.
        set_pair(img, img);
        snapshot({"", 400, 300, 50, 349, 0, 299, 0, 0, {}});
        c.spoil();
        // Captures stdout separately for each builder so each one's message is checked on its own.
        testing::internal::CaptureStdout();
        EXPECT_NE(rescale_l(nullptr), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.left_text);
        testing::internal::CaptureStdout();
        EXPECT_NE(rescale_r(nullptr), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.right_text);
        EXPECT_EQ(fimage_sol, nullptr);
        EXPECT_EQ(fimage_sor, nullptr);
    }
}

// Runs the parameterised tests once for every entry of kEveryVectorLevel, named by
// vector_level_test_name.
INSTANTIATE_TEST_SUITE_P(Levels, AnalysisImagesAtLevel, ::testing::ValuesIn(kEveryVectorLevel),
                         vector_level_test_name);

}  // namespace

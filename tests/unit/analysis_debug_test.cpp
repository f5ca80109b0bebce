// The inspection routines: window variance, error files and window pictures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis_fixture.h"
#include "num_bib/num_bib.h"

namespace {

struct Bitmap {
    FIBITMAP *b;
    explicit Bitmap(const ref::Image &img) : b(ref::to_bitmap(img)) {}
    ~Bitmap() { FreeImage_Unload(b); }
};

// Runs the test body in a fresh temporary directory.
class AnalysisDebugFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/analysis_debug_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(old_), 0);
        std::system(("rm -rf " + dir_).c_str());
    }
    static std::string read(const std::string &name) {
        std::ifstream f(name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::string dir_;
    char old_[4096];
};

// Variance of the window's grey values, computed here from its definition.
long double variance_of(const ref::Image &img, int x0, int y0) {
    long double s = 0, s2 = 0;
    int n = 0;
    for (int y = y0; y < y0 + 51; y++)
        for (int x = x0; x < x0 + 51; x++) {
            if (!img.inside(x, y)) continue;
            const float g = (img.at(x, y)[0] + img.at(x, y)[1] + img.at(x, y)[2]) / 30.0f;
            s += g;
            s2 += static_cast<long double>(g) * g;
            n++;
        }
    return s2 / n - (s / n) * (s / n);
}

TEST(AnalysisDebug, MonochromVarianceAndModes) {
    const ref::Image noisy = fx::make_image(200, 150, [](int x, int y, uint8_t *p) {
        for (int b = 0; b < 3; b++) p[b] = fx::noise(x, y, b);
    });
    const ref::Image quiet = fx::make_image(200, 150, [](int x, int y, uint8_t *p) {
        for (int b = 0; b < 3; b++) p[b] = static_cast<uint8_t>(100 + fx::noise(x, y, b) / 16);
    });
    const ref::Image flat = fx::make_image(200, 150, [](int, int, uint8_t *p) { p[0] = p[1] = p[2] = 77; });
    Bitmap bn(noisy), bq(quiet), bf(flat);
    const float vn = static_cast<float>(variance_of(noisy, 40, 30));
    const float vq = static_cast<float>(variance_of(quiet, 45, 32));
    struct Case {
        const char *name;
        FIBITMAP *a, *b;
        int x0, y0, dx, dy, mode;
        int result;
        float variance;  // written value; 12345 means untouched
    } cases[] = {
        {"first image", bn.b, bq.b, 40, 30, 5, 2, 1, 0, vn},
        {"second image, offset window", bn.b, bq.b, 40, 30, 5, 2, 2, 0, vq},
        {"smaller of the two", bn.b, bq.b, 40, 30, 5, 2, 3, 0, vq},
        {"uniform window", bf.b, bf.b, 60, 60, 0, 0, 3, 0, 0.0f},
        {"21 columns inside", bn.b, bn.b, -30, 30, 0, 0, 1, 2, -1.0f},
        {"26 columns inside", bn.b, bn.b, -25, 30, 0, 0, 1, 0,
         static_cast<float>(variance_of(noisy, -25, 30))},
        {"second window outside, mode 2", bn.b, bn.b, 40, 30, 0, 130, 2, 3, -1.0f},
        {"both outside, mode 3 tests the first", bn.b, bn.b, 190, 30, 0, 200, 3, 2, -1.0f},
        {"second outside, mode 3", bn.b, bn.b, 40, 30, 0, 130, 3, 3, -1.0f},
        {"other mode writes nothing", bn.b, bn.b, 40, 30, 0, 0, 4, 0, 12345.0f},
        {"other mode with bit 0 and the first outside", bn.b, bn.b, -40, 30, 0, 0, 5, 2, -1.0f},
        {"null image counts as outside", nullptr, bn.b, 40, 30, 0, 0, 1, 2, -1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        float v = 12345.0f;
        EXPECT_EQ(monochrom(c.a, c.b, 150, 200, c.x0, c.y0, c.dx, c.dy, &v, c.mode), c.result);
        EXPECT_EQ(v, c.variance);
    }
    ASSERT_GT(vn, vq);
}

TEST_F(AnalysisDebugFiles, WriteErrors1dimWritesTheDataAndThePlotScript) {
    float **e = New_fMatrix(1, kShifts, "test: errors");
    for (int k = 0; k < kShifts; k++) e[0][k] = 12.5f + k;
    e[0][0] = 1000000.0f;
    e[0][1] = 0.004f;
    EXPECT_EQ(write_errors_1dim(e, 3, 7), 0);
    std::string want = "1000000.00\n      0.00\n";
    for (int k = 2; k < kShifts; k++) {
        char line[32];
        std::snprintf(line, sizeof line, "%10.2f\n", 12.5 + k);
        want += line;
    }
    want += "\n";
    EXPECT_EQ(read("segment_03_07.dat"), want);
    EXPECT_EQ(read("segment_03_07.dat").substr(22, 11), "     14.50\n");
    EXPECT_EQ(read("segment_03_07.gnu"),
              "set yrange[0:5000]\n"
              "plot \"segment_03_07.dat\" with lines\n"
              "pause -1 \"Hit any key to continue!\" \n"
              "close terminal windows\n");
    // Two-digit fields grow for larger numbers; an unwritable file is skipped.
    EXPECT_EQ(write_errors_1dim(e, 123, 4), 0);
    EXPECT_FALSE(read("segment_123_04.gnu").empty());
    ASSERT_EQ(mkdir("segment_05_05.dat", 0700), 0);
    EXPECT_EQ(write_errors_1dim(e, 5, 5), 0);
    EXPECT_EQ(read("segment_05_05.gnu").substr(0, 18), "set yrange[0:5000]");
    Delete_fMatrix(1, e);
}

TEST_F(AnalysisDebugFiles, WriteIsegmentSavesUprightPictures) {
    // Top rows bright, lower rows dark, so the orientation shows.
    const ref::Image a =
        fx::make_image(300, 200, [](int, int y, uint8_t *p) { p[0] = p[1] = p[2] = y < 80 ? 230 : 30; });
    Bitmap ba(a);
    EXPECT_EQ(write_isegment(ba.b, ba.b, 200, 300, 0, 60, 0, 0, 2, 9), 0);
    FIBITMAP *l = FreeImage_Load(FIF_JPEG, "segment_02_09_l.jpg", 0);
    FIBITMAP *r = FreeImage_Load(FIF_JPEG, "segment_02_09_r.jpg", 0);
    ASSERT_NE(l, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(l), 52u);
    EXPECT_EQ(FreeImage_GetHeight(l), 52u);
    EXPECT_EQ(FreeImage_GetWidth(r), 256u);
    EXPECT_EQ(FreeImage_GetHeight(r), 52u);
    auto px = [](FIBITMAP *b, int x, int top_row) {  // top_row counted from the picture's top
        return FreeImage_GetScanLine(b, static_cast<int>(FreeImage_GetHeight(b)) - 1 - top_row)[3 * x + 1];
    };
    // Window rows 60..111: rows 60..79 bright at the top of the picture, the rest dark.
    EXPECT_GT(px(l, 10, 5), 200);
    EXPECT_LT(px(l, 10, 40), 60);
    // Columns left of the image (the first 102 of the strip) are black.
    for (int x = 0; x < 98; x += 7) EXPECT_LT(px(r, x, 5), 16) << x;
    EXPECT_GT(px(r, 140, 5), 200);
    EXPECT_LT(px(r, 140, 40), 60);
    FreeImage_Unload(l);
    FreeImage_Unload(r);
}

TEST_F(AnalysisDebugFiles, WriteIsegmentTakesTheWindowAndTheStripWhereTheyLie) {
    // Each image holds a sharp vertical edge (60 left of column E, 180 from E on) and a
    // sharp horizontal one (60 more from row R on): grey, so the JPEG keeps the levels.
    auto edges = [](int E, int R) {
        return fx::make_image(300, 200, [E, R](int x, int y, uint8_t *p) {
            p[0] = p[1] = p[2] = static_cast<uint8_t>(60 + (x >= E ? 120 : 0) + (y >= R ? 60 : 0));
        });
    };
    const ref::Image first = edges(130, 95), second = edges(150, 100);
    Bitmap b1(first), b2(second);
    // Window at column 110, row 70: picture columns 0..51 are image columns 110..161 (the
    // edge between picture columns 19 and 20), picture rows from the top are image rows
    // 70..121 (the edge between rows 24 and 25). The strip with dx = -18, dy = 12 starts
    // at column 110 - 18 - 102 = -10 (10 black columns, the edge between 159 and 160) and
    // row 82 (the edge between rows 17 and 18).
    EXPECT_EQ(write_isegment(b1.b, b2.b, 200, 300, 110, 70, -18, 12, 4, 6), 0);
    FIBITMAP *l = FreeImage_Load(FIF_JPEG, "segment_04_06_l.jpg", 0);
    FIBITMAP *r = FreeImage_Load(FIF_JPEG, "segment_04_06_r.jpg", 0);
    ASSERT_NE(l, nullptr);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(FreeImage_GetWidth(r), 256u);
    auto px = [](FIBITMAP *b, int x, int top_row) {
        return static_cast<int>(
            FreeImage_GetScanLine(b, static_cast<int>(FreeImage_GetHeight(b)) - 1 - top_row)[3 * x + 1]);
    };
    // A level to within the JPEG's rounding; neighbouring levels lie 60 or more apart.
    auto level = [](int got, int want) { return std::abs(got - want) <= 20; };
    struct Edge {
        FIBITMAP *pic;
        const char *name;
        bool vertical;
        int last_before,
            across;  // picture column (row) of the last pixel before the edge; row (column) where it is read
        int before, after;  // levels on the two sides
    } cases[] = {
        {l, "window, vertical edge", true, 19, 5, 60, 180},
        {l, "window, vertical edge lower", true, 19, 45, 120, 240},
        {l, "window, horizontal edge", false, 24, 5, 60, 120},
        {l, "window, horizontal edge right", false, 24, 45, 180, 240},
        {r, "strip, image begins", true, 9, 5, 0, 60},
        {r, "strip, vertical edge", true, 159, 5, 60, 180},
        {r, "strip, vertical edge lower", true, 159, 45, 120, 240},
        {r, "strip, horizontal edge", false, 17, 60, 60, 120},
        {r, "strip, horizontal edge right", false, 17, 200, 180, 240},
    };
    for (const Edge &e : cases) {
        const int a = e.vertical ? px(e.pic, e.last_before, e.across) : px(e.pic, e.across, e.last_before);
        const int b =
            e.vertical ? px(e.pic, e.last_before + 1, e.across) : px(e.pic, e.across, e.last_before + 1);
        EXPECT_TRUE(level(a, e.before)) << e.name << ": " << a << " before the edge, not " << e.before;
        EXPECT_TRUE(level(b, e.after)) << e.name << ": " << b << " after the edge, not " << e.after;
    }
    FreeImage_Unload(l);
    FreeImage_Unload(r);
}

}  // namespace

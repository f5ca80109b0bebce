// Previews whose information header is a version 5 one (124 bytes, what common image
// tools write), through the real viewer: it shows them exactly as the same pixels with a
// 40-byte header.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/support/e2e.h"
#include "e2e/support/test_files.h"

using namespace e2e;

namespace {

uint32_t get32(const std::string &b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
}
void put32(std::string &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<char>(v >> (8 * i));
}

// A 24-bit file with a 40-byte header and its pixel data right after it, rewritten with a
// version 5 header: colour masks, the sRGB colour space and a rendering intent, the rows
// stored top-down when asked.
std::string with_version_5_header(const std::string &bmp, bool top_down) {
    const int32_t width = static_cast<int32_t>(get32(bmp, 18)), height = static_cast<int32_t>(get32(bmp, 22));
    const size_t pitch = (3 * static_cast<size_t>(width) + 3) / 4 * 4;
    EXPECT_EQ(get32(bmp, 14), 40u);
    EXPECT_EQ(get32(bmp, 10), 54u);
    EXPECT_EQ(bmp.size(), 54 + pitch * static_cast<size_t>(height));
    std::string out = bmp.substr(0, 54);
    out.resize(14 + 124, '\0');
    put32(out, 10, 14 + 124);
    put32(out, 14, 124);
    if (top_down) put32(out, 22, static_cast<uint32_t>(-height));
    put32(out, 14 + 40, 0x00FF0000u);  // red mask
    put32(out, 14 + 44, 0x0000FF00u);  // green
    put32(out, 14 + 48, 0x000000FFu);  // blue
    put32(out, 14 + 56, 0x73524742u);  // 'sRGB'
    put32(out, 14 + 108, 4);           // LCS_GM_IMAGES
    for (int32_t r = 0; r < height; r++) {
        const int32_t stored = top_down ? height - 1 - r : r;  // rows bottom-up in the 40-byte file
        out += bmp.substr(54 + pitch * static_cast<size_t>(stored), pitch);
    }
    put32(out, 2, static_cast<uint32_t>(out.size()));
    return out;
}

// The viewer started on the pair in f: what it shows once its window is up, its exit
// status after a close, and what it wrote to standard output.
struct ViewerRun {
    std::vector<Rgb> screen;
    int width = 0, height = 0, status = -2;
    std::string out;
};
ViewerRun run_viewer(const Folder &f) {
    ViewerRun r;
    Viewer v = start(private_program(f.dir), default_args(f.dir), f.dir);
    if (!wait_for_window(v)) {
        r.status = wait_exit(v);
        r.out = read_file(v.stdout_path);
        return r;
    }
    r.screen = screenshot(v, &r.width, &r.height);
    close_window(v);
    r.status = wait_exit(v);
    r.out = read_file(v.stdout_path);
    return r;
}

}  // namespace

TEST(NewerBmpHeaders, AVersion5PreviewPairShowsAsWithA40ByteHeader) {
    const int kW = 641, kH = 480;  // odd width: padded rows
    Folder plain("bmp-header-40"), newer("bmp-header-124");
    write_sample_pair(plain.dir, kW, kH);
    // The same pixels: the left preview bottom-up, the right one top-down.
    write_file(newer.dir + "/quelta_pl.bmp",
               with_version_5_header(read_file(plain.dir + "/quelta_pl.bmp"), false));
    write_file(newer.dir + "/quelta_pr.bmp",
               with_version_5_header(read_file(plain.dir + "/quelta_pr.bmp"), true));

    const ViewerRun want = run_viewer(plain);
    ASSERT_EQ(want.status, 0) << want.out;
    ASSERT_EQ(want.width, kW);
    ASSERT_EQ(want.height, kH);
    const ViewerRun got = run_viewer(newer);
    ASSERT_EQ(got.status, 0) << got.out;
    EXPECT_EQ(got.out.find("unusable"), std::string::npos) << got.out;
    EXPECT_FALSE(file_exists(newer.dir + "/quelta_pl.bmp"));
    EXPECT_FALSE(file_exists(newer.dir + "/quelta_pr.bmp"));
    ASSERT_EQ(got.width, kW);
    ASSERT_EQ(got.height, kH);
    // Every pixel right of the panel, which holds the deviation of an analysis that may
    // or may not have ended by the screenshot.
    int differing = 0, edges = 0;
    for (int y = 0; y < kH; y++)
        for (int x = 360; x < kW; x++) {
            const Rgb l = want.screen[static_cast<size_t>(y) * kW + x - 1];
            const Rgb a = want.screen[static_cast<size_t>(y) * kW + x],
                      b = got.screen[static_cast<size_t>(y) * kW + x];
            differing += a.r != b.r || a.g != b.g || a.b != b.b;
            edges += a.r != l.r || a.g != l.g || a.b != l.b;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(edges, kH * 20) << "the compared part shows the textured picture";
}

// The BMP header check: every rule on both sides of its limit, from headers built byte
// by byte as the BMP format lays them out (no file of the declared size exists); and the
// decoding of real files with each kind of header.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "unit/temp_folder.h"
#include "viewer/bmp_files.h"

namespace {

// The fields of a BMP's file and information headers that the check reads.
struct Header {
    uint32_t info_size = 40;  // 12: OS/2; 40, 52, 56, 108, 124: Windows
    int32_t width = 4;
    int32_t height = 3;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t colours_used = 0;
    uint32_t offset = 54;
};

std::vector<unsigned char> header_bytes(const Header &h) {
    std::vector<unsigned char> b(14 + (h.info_size > 12 ? h.info_size : 12) + 12, 0);
    auto put16 = [&](size_t at, uint32_t v) {
        b[at] = static_cast<unsigned char>(v);
        b[at + 1] = static_cast<unsigned char>(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v & 0xffff);
        put16(at + 2, v >> 16);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(10, h.offset);
    put32(14, h.info_size);
    if (h.info_size == 12) {
        put16(18, static_cast<uint32_t>(h.width));
        put16(20, static_cast<uint32_t>(h.height));
        put16(22, 1);
        put16(24, h.bits);
    } else {
        put32(18, static_cast<uint32_t>(h.width));
        put32(22, static_cast<uint32_t>(h.height));
        put16(26, 1);
        put16(28, h.bits);
        put32(30, h.compression);
        put32(46, h.colours_used);
    }
    return b;
}

// Rows padded to 4 bytes, written from the format rather than taken from the code.
uint64_t pixel_bytes(uint64_t width, uint64_t height, uint64_t bits) {
    uint64_t row = (width * bits + 7) / 8;
    while (row % 4) row++;
    return row * height;
}

struct Case {
    const char *name;
    Header header;
    int64_t file_size_change;  // to offset + pixel bytes
    int required_bits;
    const char *refusal;  // part of the reason; null: accepted
};

}  // namespace

TEST(BmpHeaderCheck, EachRuleOnBothSidesOfItsLimit) {
    const uint32_t masks = 54 + 12;       // colour masks after a 40-byte header
    const uint32_t palette8 = 54 + 1024;  // 256 entries of 4 bytes
    // clang-format off
    const Case cases[] = {
        {"a small 24-bit preview", {}, 0, 24, nullptr},
        // Size limits: 1 to 16384 on each side.
        {"width 16384", {40, 16384, 1}, 0, 24, nullptr},
        {"width 16385", {40, 16385, 1}, 0, 24, "pixels (1 to 16384"},
        {"height 16384", {40, 1, 16384}, 0, 24, nullptr},
        {"height 16385", {40, 1, 16385}, 0, 24, "pixels (1 to 16384"},
        {"top-down height -16384", {40, 2, -16384}, 0, 24, nullptr},
        {"top-down height -16385", {40, 2, -16385}, 0, 24, "pixels (1 to 16384"},
        {"width 1", {40, 1, 1}, 0, 24, nullptr},
        {"width 0", {40, 0, 1}, 0, 24, "pixels (1 to 16384"},
        {"negative width", {40, -5, 1}, 0, 24, "pixels (1 to 16384"},
        {"height 0", {40, 5, 0}, 0, 24, "pixels (1 to 16384"},
        {"65535 x 65535", {40, 65535, 65535}, 0, 24, "pixels (1 to 16384"},
        {"16384 x 16384 at 32 bits, the file whole", {40, 16384, 16384, 32}, 0, 0, nullptr},
        // The file holds offset + pitch x height bytes.
        {"one byte short", {}, -1, 24, "holds"},
        {"one byte more", {}, 1, 24, nullptr},
        {"16384 x 16384 one byte short", {40, 16384, 16384}, -1, 24, "holds"},
        {"padded row of one pixel, whole", {40, 1, 5}, 0, 24, nullptr},
        {"padded row of one pixel, rows unpadded", {40, 1, 5}, -5, 24, "holds"},
        {"pixel data at the end of the header", {40, 4, 3, 24, 0, 0, 54}, 0, 24, nullptr},
        {"pixel data inside the header", {40, 4, 3, 24, 0, 0, 53}, 0, 24, "inside its header"},
        {"pixel data past the end of the file", {40, 4, 3, 24, 0, 0, 1000}, -37, 24, "past the end"},  // 999 bytes
        // Bit depth.
        {"32 bits where 24 are required", {40, 4, 3, 32}, 0, 24, "not 24"},
        {"32 bits where any depth will do", {40, 4, 3, 32}, 0, 0, nullptr},
        {"2 bits", {40, 4, 3, 2, 0, 0, 54 + 16}, 0, 0, "bits per pixel"},
        {"0 bits", {40, 4, 3, 0}, 0, 0, "bits per pixel"},
        {"8 bits with the whole palette", {40, 4, 3, 8, 0, 0, palette8}, 0, 0, nullptr},
        {"8 bits with a palette one byte short", {40, 4, 3, 8, 0, 0, palette8 - 1}, 0, 0, "inside its header"},
        {"8 bits with 2 colours used", {40, 4, 3, 8, 0, 2, 54 + 8}, 0, 0, nullptr},
        {"8 bits with 2 colours used, palette cut", {40, 4, 3, 8, 0, 2, 54 + 7}, 0, 0, "inside its header"},
        // Compression: none, or colour masks with 16 and 32 bits.
        {"run-length 8", {40, 4, 3, 8, 1, 0, palette8}, 0, 0, "compressed"},
        {"run-length 4", {40, 4, 3, 4, 2, 0, 54 + 64}, 0, 0, "compressed"},
        {"colour masks, 32 bits", {40, 4, 3, 32, 3, 0, masks}, 0, 0, nullptr},
        {"colour masks, 32 bits, masks cut", {40, 4, 3, 32, 3, 0, masks - 1}, 0, 0, "inside its header"},
        {"colour masks, 16 bits in a 56-byte header", {56, 4, 3, 16, 3, 0, 14 + 56}, 0, 0, nullptr},
        {"colour masks with 24 bits", {40, 4, 3, 24, 3, 0, masks}, 0, 24, "compressed"},
        {"JPEG inside", {40, 4, 3, 24, 4}, 0, 24, "compressed"},
        // Header kinds.
        {"OS/2 header", {12, 4, 3, 24, 0, 0, 26}, 0, 24, nullptr},
        {"OS/2 header, data inside it", {12, 4, 3, 24, 0, 0, 25}, 0, 24, "inside its header"},
        {"64-byte header", {64, 4, 3, 24, 0, 0, 78}, 0, 24, "kind"},
        // Versions 2 to 5 of the information header: the pixel data after each whole header.
        {"version 2 header", {52, 4, 3, 24, 0, 0, 14 + 52}, 0, 24, nullptr},
        {"version 2 header, data inside it", {52, 4, 3, 24, 0, 0, 14 + 51}, 0, 24, "inside its header"},
        {"version 3 header", {56, 4, 3, 24, 0, 0, 14 + 56}, 0, 24, nullptr},
        {"version 3 header, data inside it", {56, 4, 3, 24, 0, 0, 14 + 55}, 0, 24, "inside its header"},
        {"version 4 header", {108, 4, 3, 24, 0, 0, 14 + 108}, 0, 24, nullptr},
        {"version 4 header, data inside it", {108, 4, 3, 24, 0, 0, 14 + 107}, 0, 24, "inside its header"},
        {"version 5 header", {124, 4, 3, 24, 0, 0, 14 + 124}, 0, 24, nullptr},
        {"version 5 header, data inside it", {124, 4, 3, 24, 0, 0, 14 + 123}, 0, 24, "inside its header"},
        {"version 5 header, top-down", {124, 5, -3, 24, 0, 0, 14 + 124}, 0, 24, nullptr},
        {"version 5 header, one byte short", {124, 5, 3, 24, 0, 0, 14 + 124}, -1, 24, "holds"},
        {"version 5 header, 16384 x 16384", {124, 16384, 16384, 24, 0, 0, 14 + 124}, 0, 24, nullptr},
        {"version 5 header, width 16385", {124, 16385, 1, 24, 0, 0, 14 + 124}, 0, 24, "pixels (1 to 16384"},
        {"version 4 header, colour masks with 24 bits", {108, 4, 3, 24, 3, 0, 14 + 108}, 0, 24, "compressed"},
        {"version 5 header, 32 bits where 24 are required", {124, 4, 3, 32, 0, 0, 14 + 124}, 0, 24, "not 24"},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> head = header_bytes(c.header);
        const uint64_t height =
            static_cast<uint64_t>(c.header.height < 0 ? -int64_t(c.header.height) : c.header.height);
        const int64_t whole =
            static_cast<int64_t>(c.header.offset) +
            static_cast<int64_t>(pixel_bytes(static_cast<uint64_t>(c.header.width < 0 ? 0 : c.header.width),
                                             height, c.header.bits));
        const uint64_t file_size = static_cast<uint64_t>(whole + c.file_size_change);
        BmpLayout layout;
        const std::string reason =
            check_bmp_header(head.data(), head.size(), file_size, c.required_bits, &layout);
        if (!c.refusal) {
            EXPECT_EQ(reason, "");
            EXPECT_EQ(layout.width, c.header.width);
            EXPECT_EQ(static_cast<uint64_t>(layout.height), height);
            EXPECT_EQ(layout.offset, c.header.offset);
            EXPECT_EQ(layout.top_down, c.header.height < 0);
            EXPECT_EQ(layout.info_size, c.header.info_size);
        } else {
            EXPECT_NE(reason.find(c.refusal), std::string::npos) << reason;
        }
    }
}

TEST(BmpHeaderCheck, AFileCutInsideItsHeaderOrOfAnotherFormatIsRefused) {
    const std::vector<unsigned char> head = header_bytes(Header{});
    BmpLayout layout;
    // The file ends inside the header: only its bytes count, whatever the buffer holds.
    EXPECT_NE(check_bmp_header(head.data(), head.size(), 53, 24, &layout).find("cut short"),
              std::string::npos);
    EXPECT_NE(check_bmp_header(head.data(), 17, 17, 24, &layout).find("cut short"), std::string::npos);
    Header v5;
    v5.info_size = 124;
    v5.offset = 14 + 124;
    const std::vector<unsigned char> head5 = header_bytes(v5);
    EXPECT_NE(check_bmp_header(head5.data(), head5.size(), 14 + 123, 24, &layout).find("cut short"),
              std::string::npos);
    EXPECT_EQ(check_bmp_header(head5.data(), head5.size(), 14 + 124 + 36, 24, &layout), "");
    EXPECT_EQ(check_bmp_header(head.data(), 54, 54 + 36, 24, &layout), "");
    EXPECT_NE(check_bmp_header(head.data(), 1, 1, 24, &layout).find("not a BMP"), std::string::npos);
    EXPECT_NE(check_bmp_header(head.data(), 0, 0, 24, &layout).find("not a BMP"), std::string::npos);
    std::vector<unsigned char> png = head;
    png[0] = 0x89;
    png[1] = 'P';
    EXPECT_NE(check_bmp_header(png.data(), png.size(), 1000, 24, &layout).find("not a BMP"),
              std::string::npos);
}

// ---- Decoding ----
//
// Real files: the same pixels after each kind of information header, in both row orders,
// loaded as the viewer loads its previews, against the bitmap FreeImage makes of them
// after a 40-byte header (its rows bottom-up in memory, blue, green, red).

namespace {

// Picture pixel (x, y), y = 0 the top row, as blue, green, red; and the byte a file puts
// in the padding of picture row y.
unsigned char channel(int x, int y, int c) {
    return static_cast<unsigned char>(37 * x + 101 * y + 71 * c + 5);
}
unsigned char padding(int y, int i) { return static_cast<unsigned char>(0xE0 + 3 * y + i); }

struct FileKind {
    uint32_t info_size;
    bool top_down;
    uint32_t gap;        // bytes between the header and the pixel data
    bool swapped_masks;  // versions 2+: masks that would make red and blue trade places
};

// A whole 24-bit file. Versions 2 to 5 carry what image tools write into them: the colour
// masks (meaningful only for BI_BITFIELDS pixels), the sRGB colour space, the rendering
// intent.
std::vector<unsigned char> bmp_file(const FileKind &k, int w, int h) {
    Header hd;
    hd.info_size = k.info_size;
    hd.width = w;
    hd.height = k.top_down ? -h : h;
    hd.offset = 14 + k.info_size + k.gap;
    std::vector<unsigned char> b = header_bytes(hd);
    b.resize(hd.offset, 0x5A);  // the gap, if any, holds something else
    std::fill(b.begin() + 14 + 40, b.begin() + 14 + k.info_size, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    const size_t info = 14;
    if (k.info_size >= 52) {
        put32(info + 40, k.swapped_masks ? 0x000000FFu : 0x00FF0000u);  // red
        put32(info + 44, 0x0000FF00u);                                  // green
        put32(info + 48, k.swapped_masks ? 0x00FF0000u : 0x000000FFu);  // blue
    }
    if (k.info_size >= 108) put32(info + 56, 0x73524742u);  // 'sRGB'
    if (k.info_size >= 124) put32(info + 108, 4);           // LCS_GM_IMAGES
    const int pitch = (3 * w + 3) / 4 * 4;
    for (int r = 0; r < h; r++) {
        const int y = k.top_down ? r : h - 1 - r;  // the picture row stored r-th
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) b.push_back(channel(x, y, c));
        for (int i = 3 * w; i < pitch; i++) b.push_back(padding(y, i - 3 * w));
    }
    put32(2, static_cast<uint32_t>(b.size()));
    return b;
}

FIBITMAP *load_file(const std::string &path, const std::vector<unsigned char> &bytes, std::string *problem) {
    FILE *f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (!f) return nullptr;
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    FIBITMAP *bitmap = load_checked_bmp(path.c_str(), 24, problem);
    std::remove(path.c_str());
    return bitmap;
}

}  // namespace

TEST(BmpDecoding, NewerHeadersGiveTheBitmapOfTheSamePixelsAfterA40ByteHeader) {
    const std::string dir = make_temp_folder("bmp-decoding");
    // clang-format off
    const FileKind kinds[] = {
        {40, false, 0, false}, {40, true, 0, false},
        {52, false, 0, false}, {52, true, 0, false},
        {56, false, 0, false}, {56, true, 0, false},
        {108, false, 0, false}, {108, true, 0, false}, {108, false, 0, true},
        {124, false, 0, false}, {124, true, 0, false}, {124, true, 0, true}, {124, false, 20, false},
    };
    // clang-format on
    const std::pair<int, int> sizes[] = {{5, 3}, {8, 4}, {1, 1}, {7, 2}, {2, 6}};
    for (const auto &size : sizes) {
        const int w = size.first, h = size.second;
        std::string problem;
        FIBITMAP *want = load_file(dir + "/reference.bmp", bmp_file({40, false, 0, false}, w, h), &problem);
        ASSERT_NE(want, nullptr) << problem;
        // The reference itself, from the format: memory row 0 is the bottom row.
        const unsigned pitch = FreeImage_GetPitch(want);
        ASSERT_EQ(pitch, static_cast<unsigned>((3 * w + 3) / 4 * 4));
        for (int y = 0; y < h; y++) {
            const unsigned char *line = FreeImage_GetScanLine(want, h - 1 - y);
            for (int x = 0; x < w; x++)
                for (int c = 0; c < 3; c++) ASSERT_EQ(line[3 * x + c], channel(x, y, c)) << x << "," << y;
        }
        for (const FileKind &k : kinds) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << ", header " << k.info_size
                                            << (k.top_down ? ", top-down" : ", bottom-up") << ", gap "
                                            << k.gap << (k.swapped_masks ? ", masks swapped" : ""));
            FIBITMAP *got = load_file(dir + "/quelta_pl.bmp", bmp_file(k, w, h), &problem);
            ASSERT_NE(got, nullptr) << problem;
            EXPECT_EQ(FreeImage_GetWidth(got), FreeImage_GetWidth(want));
            EXPECT_EQ(FreeImage_GetHeight(got), FreeImage_GetHeight(want));
            EXPECT_EQ(FreeImage_GetBPP(got), 24u);
            EXPECT_EQ(FreeImage_GetImageType(got), FreeImage_GetImageType(want));
            EXPECT_EQ(FreeImage_GetColorType(got), FreeImage_GetColorType(want));
            EXPECT_EQ(FreeImage_GetRedMask(got), FreeImage_GetRedMask(want));
            EXPECT_EQ(FreeImage_GetBlueMask(got), FreeImage_GetBlueMask(want));
            ASSERT_EQ(FreeImage_GetPitch(got), pitch);
            // Every byte of every row, its padding included.
            for (int line = 0; line < h; line++)
                ASSERT_EQ(
                    std::memcmp(FreeImage_GetScanLine(got, line), FreeImage_GetScanLine(want, line), pitch),
                    0)
                    << "memory row " << line;
            FreeImage_Unload(got);
        }
        FreeImage_Unload(want);
    }
    rmdir(dir.c_str());
}

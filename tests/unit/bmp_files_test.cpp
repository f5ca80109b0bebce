// The BMP header check: every rule on both sides of its limit, from headers built byte
// by byte as the BMP format lays them out (no file of the declared size exists).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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
        {"version 5 header", {124, 4, 3, 24, 0, 0, 138}, 0, 24, nullptr},
        {"64-byte header", {64, 4, 3, 24, 0, 0, 78}, 0, 24, "kind"},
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
    EXPECT_EQ(check_bmp_header(head.data(), 54, 54 + 36, 24, &layout), "");
    EXPECT_NE(check_bmp_header(head.data(), 1, 1, 24, &layout).find("not a BMP"), std::string::npos);
    EXPECT_NE(check_bmp_header(head.data(), 0, 0, 24, &layout).find("not a BMP"), std::string::npos);
    std::vector<unsigned char> png = head;
    png[0] = 0x89;
    png[1] = 'P';
    EXPECT_NE(check_bmp_header(png.data(), png.size(), 1000, 24, &layout).find("not a BMP"),
              std::string::npos);
}

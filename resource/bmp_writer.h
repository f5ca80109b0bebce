// A minimal writer of 24-bit BMP files (bottom-up rows, BGR, rows padded to 4 bytes).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// rgb holds width x height pixels, top row first, 3 bytes each (red, green, blue).
inline bool write_bmp24(const char *path, int width, int height, const std::vector<uint8_t> &rgb) {
    int pitch = (width * 3 + 3) & ~3;
    uint32_t image_size = static_cast<uint32_t>(pitch) * static_cast<uint32_t>(height);
    uint8_t header[54] = {'B', 'M'};
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; i++) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(2, 54 + image_size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    header[26] = 1;
    header[28] = 24;
    put32(34, image_size);
    put32(38, 2835);
    put32(42, 2835);
    FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(header, 1, 54, f) == 54;
    std::vector<uint8_t> row(static_cast<size_t>(pitch), 0);
    for (int y = height - 1; y >= 0 && ok; y--) {
        for (int x = 0; x < width; x++) {
            const uint8_t *p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            row[x * 3 + 0] = p[2];
            row[x * 3 + 1] = p[1];
            row[x * 3 + 2] = p[0];
        }
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    return std::fclose(f) == 0 && ok;
}

// Deterministic hash noise for generated test and benchmark images.
#pragma once

#include <cstdint>

namespace fx {

// Deterministic hash noise in 0..255.
inline uint8_t noise(long x, long y, int channel, uint32_t seed = 1) {
    uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u ^
                 static_cast<uint32_t>(channel) * 0xC2B2AE3Du ^ seed * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return static_cast<uint8_t>(h >> 24);
}

}  // namespace fx

// The pixel composition and the row finishing of level 0, the portable level: plain C++
// and the compiler's generic vectors of 16 bytes, compiled for the baseline (and for any
// other architecture).
// - compose_generic_baseline: grey rows for the grey anaglyph, a copy of one eye's
//   source row for the interlaced rows, 8 pixels at a time in float lanes for the colour
//   anaglyph (details below);
// - dim_bytes_baseline: the dimming 16 bytes at a time; zero_channels_baseline: the
//   curtains' channels one byte at a time.
// compose_range (compositing_pixels.cpp) takes the pixels the blocks leave. Every path
// gives the bytes of the reference.
#include "viewer/compositing_internal.h"

#include <cstring>
#include <vector>

namespace compositing_detail {

namespace {

// ---- Level 0's composition ----
// Plain C++ and the compiler's generic vectors of 16 bytes (the baseline's registers).
// Where no gather exists, the table look-ups are plain scalar code: the grey anaglyph
// first turns both source rows into grey rows (as the faster levels do) and then looks
// each pixel's two grey values up; the interlaced rows look each pixel up in a copy of
// one eye's source row; the colour anaglyph fetches both source pixels as 32-bit words
// from the source rows, column by column in integer registers, and mixes the colours 4
// pixels at a time in float lanes. The grey and interlaced rows turn the columns of 8
// pixels at a time into table indices in 16-bit lanes (the grey rows and the row copy
// end in entries for black and the lattice grey). Each pixel is stored as one 32-bit
// word, overwriting the spare byte of the one before, and the last pixel of the row
// writes its three bytes only.

typedef int16_t Cols8 __attribute__((vector_size(16)));
typedef uint16_t Offsets8 __attribute__((vector_size(16)));  // byte offsets 3 c

// The columns c[0..7], those outside the preview (0 <= c < wp) replaced by wp: the
// unsigned minimum of c and wp, taken as the signed one with the sign bits flipped
// (flip: wp with its sign bit flipped). A column is outside where the result is wp.
QV_ALWAYS_INLINE inline Cols8 held_columns(const int16_t *c, Cols8 flip) {
    Cols8 a;
    std::memcpy(&a, c, sizeof a);
    constexpr int16_t kSign = INT16_MIN;
    a ^= kSign;
    return (a < flip ? a : flip) ^ kSign;
}

// Blackout: where one eye's column is outside (wp), the other's becomes wp as well, so
// that the pixel is black (both outside is black already).
QV_ALWAYS_INLINE inline void black_where_one_eye_is_out(Cols8 &a, Cols8 &b, Cols8 wv) {
    const Cols8 black = wv & ((a == wv) ^ (b == wv));
    a = a > black ? a : black;
    b = b > black ? b : black;
}

// Pixel x's word (low three bytes red, green, blue) into o[3x]: 4 bytes, or its three
// bytes where it is the row's last.
QV_ALWAYS_INLINE inline void put_word(unsigned char *o, int x, uint32_t w) {
    std::memcpy(o + 3 * static_cast<size_t>(x), &w, 4);
}
QV_ALWAYS_INLINE inline void put_last(unsigned char *o, int x, uint32_t w) {
    unsigned char *d = o + 3 * static_cast<size_t>(x);
    d[0] = static_cast<unsigned char>(w);
    d[1] = static_cast<unsigned char>(w >> 8);
    d[2] = static_cast<unsigned char>(w >> 16);
}

// The grey values (grey_of) of the first wp pixels of a source row, then 0 at index wp
// (the value the look-ups take for columns outside the preview): as bytes into g (the red
// of the grey anaglyph), or (Words) as words of green and blue (the grey times 0x10100)
// into gw. Sixteen pixels at a time in float lanes: each channel is taken in place (red
// times 2^16, green times 2^8) and its weight scaled to match (grey_scaled), so every
// product and sum is a multiple of 2^-10 below 2^8 and exact, and truncation gives the
// shift.
template <bool Words>
void grey_row_baseline(const unsigned char *row, int wp, unsigned char *g, uint32_t *gw) {
    typedef int32_t vi __attribute__((vector_size(16)));
    typedef float vf __attribute__((vector_size(16)));
    auto grey = [](vi v) QV_ALWAYS_INLINE {
        const vf r = __builtin_convertvector(v & 0xFF0000, vf), gg = __builtin_convertvector(v & 0xFF00, vf),
                 b = __builtin_convertvector(v & 0xFF, vf);
        const vf s =
            r * grey_scaled(kGreyRed, 16) + gg * grey_scaled(kGreyGreen, 8) + b * grey_scaled(kGreyBlue, 0);
        return __builtin_convertvector(s, vi);
    };
    int c = 0;
    // The last pixel word read (pixel c + 15) ends at byte 3 c + 49, inside the row's
    // 3 wp bytes.
    for (; c + 17 <= wp; c += 16) {
        const unsigned char *s = row + 3 * static_cast<size_t>(c);
        // The pixel words of columns c + first + step j, j = 0..3.
        auto words = [&](int first, int step) QV_ALWAYS_INLINE {
            int32_t w[4];
            QV_PRAGMA(GCC unroll 4)
            for (int j = 0; j < 4; j++) std::memcpy(&w[j], s + 3 * (first + step * j), 4);
            return vi{w[0], w[1], w[2], w[3]};
        };
        if (Words) {
            QV_PRAGMA(GCC unroll 4)
            for (int k = 0; k < 16; k += 4) {
                const vi v = grey(words(k, 1));
                const vi out = v << 8 | v << 16;
                std::memcpy(gw + c + k, &out, 16);
            }
        } else {
            // Byte k of lane j is column c + 4 j + k.
            const vi bytes = grey(words(0, 4)) | grey(words(1, 4)) << 8 | grey(words(2, 4)) << 16 |
                             grey(words(3, 4)) << 24;
            std::memcpy(g + c, &bytes, 16);
        }
    }
    for (; c < wp; c++) {
        const int v = grey_of(row + 3 * c);
        if (Words)
            gw[c] = static_cast<uint32_t>(v) * 0x10100u;
        else
            g[c] = static_cast<unsigned char>(v);
    }
    if (Words)
        gw[wp] = 0;
    else
        g[wp] = 0;
}

// The grey anaglyph of a row from the grey rows g1 (red, source columns c1) and g2 (green
// and blue, columns c2) of grey_row_baseline; Blackout: Toggle_B (black where one eye is
// outside the preview).
template <bool Blackout>
void grey_from_rows(const int16_t *c1, const int16_t *c2, const unsigned char *g1, const uint32_t *g2, int wp,
                    int n, unsigned char *o) {
    const unsigned w = static_cast<unsigned>(wp);
    int x = 0;
    if (wp < INT16_MAX) {
        const Cols8 wv = Cols8{} + static_cast<int16_t>(wp), flip = wv ^ static_cast<int16_t>(INT16_MIN);
        for (; x + 9 <= n; x += 8) {
            Cols8 a = held_columns(c1 + x, flip), b = held_columns(c2 + x, flip);
            if (Blackout) black_where_one_eye_is_out(a, b, wv);
            QV_PRAGMA(GCC unroll 8)
            for (int k = 0; k < 8; k++)
                put_word(o, x + k, g1[static_cast<uint16_t>(a[k])] | g2[static_cast<uint16_t>(b[k])]);
        }
    }
    auto pixel = [&](int x) QV_ALWAYS_INLINE {
        const unsigned a = static_cast<unsigned>(c1[x]), b = static_cast<unsigned>(c2[x]);
        const bool in1 = a < w, in2 = b < w;
        // Outside the preview the grey rows give 0: black where both eyes are out.
        const uint32_t px = g1[in1 ? a : w] | g2[in2 ? b : w];
        return Blackout && in1 != in2 ? 0u : px;
    };
    for (; x + 1 < n; x++) put_word(o, x, pixel(x));
    if (x < n) put_last(o, x, pixel(x));
}

// A copy of the first wp pixels of a source row into `copy`, followed by a black pixel
// (the pixel of columns outside the preview) and the given one (the lattice grey), with
// room for a 4-byte read of each.
inline void copy_row(const unsigned char *row, int wp, unsigned char grey, unsigned char *copy) {
    const size_t bytes = 3 * static_cast<size_t>(wp);
    std::memcpy(copy, row, bytes);
    const unsigned char ends[8] = {0, 0, 0, grey, grey, grey, 0, 0};
    std::memcpy(copy + bytes, ends, sizeof ends);
}

// The interlaced row from `row`: a copy of one eye's source row whose pixel wp is black
// and pixel wp + 1 the lattice grey, with room for a 4-byte read of the latter. first:
// the row is the first eye's (its columns xl, else xr); the columns of both eyes decide
// the black pixels and the lattice (Lattice: lat holds the lattice columns).
template <bool Blackout, bool Lattice>
void interlaced_row(const unsigned char *row, bool first, const int16_t *xl, const int16_t *xr,
                    const unsigned char *lat, int wp, int n, unsigned char *o) {
    const unsigned w = static_cast<unsigned>(wp);
    // The word of the source pixel at byte offset b: blue, green, red, spare -> red,
    // green, blue.
    auto word = [&](size_t b) QV_ALWAYS_INLINE {
        uint32_t px;
        std::memcpy(&px, row + b, 4);
        return __builtin_bswap32(px) >> 8;
    };
    int x = 0;
    if (wp < 21000) {  // byte offsets 3 c of the columns and the end pixels fit 16 bits
        typedef uint8_t Bytes8 __attribute__((vector_size(8)));
        const Cols8 wv = Cols8{} + static_cast<int16_t>(wp), grey = wv + 1;
        const Cols8 flip = wv ^ static_cast<int16_t>(INT16_MIN);
        for (; x + 9 <= n; x += 8) {
            const Cols8 a = held_columns(xl + x, flip), b = held_columns(xr + x, flip);
            const Cols8 outl = a == wv, outr = b == wv;
            Cols8 c = first ? a : b;
            if (Lattice) {
                Bytes8 l;
                std::memcpy(&l, lat + x, sizeof l);
                const Cols8 on = (__builtin_convertvector(l, Cols8) != 0) & ~(outl | outr);
                c = (c & ~on) | (grey & on);
            }
            const Cols8 black = Blackout ? outl | outr : outl & outr;
            c = (c & ~black) | (wv & black);
            const Offsets8 off = (Offsets8)c * 3;
            QV_PRAGMA(GCC unroll 8)
            for (int k = 0; k < 8; k++) put_word(o, x + k, word(off[k]));
        }
    }
    auto pixel = [&](int x) QV_ALWAYS_INLINE {
        const unsigned a = static_cast<unsigned>(xl[x]), b = static_cast<unsigned>(xr[x]);
        const bool il = a < w, ir = b < w;
        const unsigned c = first ? a : b;
        unsigned idx = c < w ? c : w;
        if (Lattice && il && ir && lat[x]) idx = w + 1;
        if (Blackout ? !(il && ir) : !(il || ir)) idx = w;
        return word(3 * static_cast<size_t>(idx));
    };
    for (; x + 1 < n; x++) put_word(o, x, pixel(x));
    if (x < n) put_last(o, x, pixel(x));
}

// The colour anaglyph of the pixels [0, n) of a row, 8 at a time (the pixels after the
// last full block of 8 before n - 1 are left to the caller), from the source rows of the
// first eye (r1, columns c1) and of the second (r2, c2); Blackout: Toggle_B. The source
// pixels are fetched as 32-bit words one at a time in plain integer registers (a column
// outside the preview, and for both eyes a pixel Toggle_B blacks out, fetches column 0
// and gives 0), paired into 64-bit words and their colours taken 4 at a time in float
// lanes. A word starts at its pixel's blue, so that of column wp - 1 takes one byte
// after the row: the caller passes rows that have it. Each channel stays in place in its
// word (green times 2^8, red times 2^16) and its weights are scaled to match and by
// 2^-12, so every product and sum is the integer one of the formula times 2^-12, exact.
// Truncation differs from the shift only below 0, which clamps to 0 either way; the
// truncated values lie within -57..312, so the clamp to 0..255 can take each lane as two
// 16-bit halves (the upper one, 0 or -1, becomes 0). Returns the pixels composed.
template <bool Blackout>
int colour_rows(const unsigned char *r1, const unsigned char *r2, const int16_t *c1,
                               const int16_t *c2, int wp, int n, unsigned char *o) {
    typedef int32_t vi __attribute__((vector_size(16)));
    typedef uint32_t vu __attribute__((vector_size(16)));
    typedef uint64_t vq __attribute__((vector_size(16)));
    typedef float vf __attribute__((vector_size(16)));
    const unsigned w = static_cast<unsigned>(wp);
    // The words of both eyes' source pixels of pixel x (0 outside the preview or blacked
    // out).
    auto words = [&](int x, uint64_t &q1, uint64_t &q2) QV_ALWAYS_INLINE {
        const unsigned a = static_cast<unsigned>(c1[x]), b = static_cast<unsigned>(c2[x]);
        bool ia = a < w, ib = b < w;
        if (Blackout) ia = ib = ia && ib;
        uint32_t v1, v2;
        std::memcpy(&v1, r1 + 3 * static_cast<size_t>(ia ? a : 0), 4);
        std::memcpy(&v2, r2 + 3 * static_cast<size_t>(ib ? b : 0), 4);
        q1 = ia ? v1 : 0;
        q2 = ib ? v2 : 0;
    };
    int x = 0;
    for (; x + 9 <= n; x += 8) {
        // The channels of pixels x + h .. x + h + 3, truncated to integers.
        auto four = [&](int h, vi &r, vi &g, vi &bl) QV_ALWAYS_INLINE {
            uint64_t p[4], q[4];
            QV_PRAGMA(GCC unroll 4)
            for (int k = 0; k < 4; k++) words(x + h + k, p[k], q[k]);
            const vi v1 = (vi)vq{p[0] | p[1] << 32, p[2] | p[3] << 32};
            const vi v2 = (vi)vq{q[0] | q[1] << 32, q[2] | q[3] << 32};
            const vf R1 = __builtin_convertvector(v1 & 0xFF0000, vf),
                     G1 = __builtin_convertvector(v1 & 0xFF00, vf),
                     B1 = __builtin_convertvector(v1 & 0xFF, vf);
            const vf R2 = __builtin_convertvector(v2 & 0xFF0000, vf),
                     G2 = __builtin_convertvector(v2 & 0xFF00, vf),
                     B2 = __builtin_convertvector(v2 & 0xFF, vf);
            // Channel k, summed in pairs for shorter chains of additions (every order is
            // exact).
            auto mix = [&](int k) QV_ALWAYS_INLINE {
                const int(&c)[6] = kColourWeights[k];
                const vf s = ((colour_scaled(c[0], 16) * R1 + colour_scaled(c[1], 8) * G1) +
                              (colour_scaled(c[2], 0) * B1 + colour_scaled(c[3], 16) * R2)) +
                             (colour_scaled(c[4], 8) * G2 + colour_scaled(c[5], 0) * B2);
                return __builtin_convertvector(s, vi);
            };
            r = mix(0);
            g = mix(1);
            bl = mix(2);
        };
        vi r0, g0, b0, r4, g4, b4;
        four(0, r0, g0, b0);
        four(4, r4, g4, b4);
        const Cols8 top = Cols8{} + 255;
        auto clamp = [&](vi v) QV_ALWAYS_INLINE {
            Cols8 h = (Cols8)v;
            h = h > 0 ? h : 0;
            return (vi)(h < top ? h : top);
        };
        const vu px0 = (vu)(clamp(r0) | clamp(g0) << 8 | clamp(b0) << 16);
        const vu px4 = (vu)(clamp(r4) | clamp(g4) << 8 | clamp(b4) << 16);
        // In order: each word's spare byte is overwritten by the next pixel.
        QV_PRAGMA(GCC unroll 4)
        for (int k = 0; k < 4; k++) put_word(o, x + k, px0[k]);
        QV_PRAGMA(GCC unroll 4)
        for (int k = 0; k < 4; k++) put_word(o, x + 4 + k, px4[k]);
    }
    return x;
}

}  // namespace

void compose_generic_baseline(const Frame &F, int y, int ys, const unsigned char *rowl,
                                             const unsigned char *rowr, const int16_t *xl, const int16_t *xr,
                                             unsigned char *o) {
    const int n = F.n, wp = F.WPv;
    if (F.A == 0) {
        // The red eye's grey row as bytes, the other's as words of green and blue.
        thread_local std::vector<uint32_t> grey_rows;
        const size_t stride = static_cast<size_t>(wp) + 16;
        if (grey_rows.size() < 2 * stride) grey_rows.resize(2 * stride);
        unsigned char *g1 = reinterpret_cast<unsigned char *>(grey_rows.data());
        uint32_t *g2 = grey_rows.data() + stride;
        const bool swap = F.X == 1;
        const int16_t *c1 = swap ? xr : xl, *c2 = swap ? xl : xr;
        grey_row_baseline<false>(swap ? rowr : rowl, wp, g1, nullptr);
        grey_row_baseline<true>(swap ? rowl : rowr, wp, nullptr, g2);
        if (F.B != 0)
            grey_from_rows<true>(c1, c2, g1, g2, wp, n, o);
        else
            grey_from_rows<false>(c1, c2, g1, g2, wp, n, o);
        return;
    }
    if (F.A == 2) {
        const int p = row_parity(y, F.parity_add);
        const unsigned char *src = parity_shows_right_image(p, F.X) ? rowr : rowl;
        // The same eye's source row two rows on is asked for now, so that it arrives in time.
        if (ys + 2 < F.HPv) {
            const unsigned char *ahead = src + 2 * static_cast<size_t>(F.pitch);
            for (size_t k = 0; k < 3 * static_cast<size_t>(wp); k += 64) __builtin_prefetch(ahead + k);
        }
        thread_local std::vector<unsigned char> copy;
        const size_t bytes = 3 * static_cast<size_t>(wp) + 16;
        if (copy.size() < bytes) copy.resize(bytes);
        unsigned char *row = copy.data();
        copy_row(src, wp, static_cast<unsigned char>(F.gc), row);
        const unsigned char *lat =
            F.lattice ? (parity_shows_right_image(p, F.X) ? F.lat_r : F.lat_l) : nullptr;
        const bool first = p == 0;
        if (F.B != 0)
            lat ? interlaced_row<true, true>(row, first, xl, xr, lat, wp, n, o)
                : interlaced_row<true, false>(row, first, xl, xr, lat, wp, n, o);
        else
            lat ? interlaced_row<false, true>(row, first, xl, xr, lat, wp, n, o)
                : interlaced_row<false, false>(row, first, xl, xr, lat, wp, n, o);
        return;
    }
    const bool swap = F.X == 1;
    const unsigned char *r1 = swap ? rowr : rowl, *r2 = swap ? rowl : rowr;
    // The word of column wp - 1 takes one byte after the row: the next row's first, or a
    // copy's for the image's last row where its pitch leaves no spare byte.
    if (ys + 1 >= F.HPv && F.pitch <= 3 * static_cast<int64_t>(wp)) {
        thread_local std::vector<unsigned char> copies;
        const size_t stride = 3 * static_cast<size_t>(wp) + 16;
        if (copies.size() < 2 * stride) copies.resize(2 * stride);
        copy_row(r1, wp, 0, copies.data());
        copy_row(r2, wp, 0, copies.data() + stride);
        r1 = copies.data();
        r2 = r1 + stride;
    }
    const int x0 =
        F.B != 0 ? colour_rows<true>(r1, r2, xl, xr, wp, n, o) : colour_rows<false>(r1, r2, xl, xr, wp, n, o);
    compose_range(F, y, ys, rowl, rowr, xl, xr, o, x0, n);
}

// The dimming (v + 128) >> 1 as (v >> 1) + 64 (see compositing_constants.h), 16 bytes at
// a time in a generic vector.
void dim_bytes_baseline(unsigned char *p, unsigned char *e) {
    typedef unsigned char Bytes16 __attribute__((vector_size(16)));
    for (; p + 16 <= e; p += 16) {
        Bytes16 v;
        std::memcpy(&v, p, sizeof v);
        v = (v >> 1) + kDimHalfway;
        std::memcpy(p, &v, sizeof v);
    }
    for (; p < e; p++) *p = static_cast<unsigned char>(dimmed(*p));
}

// Zero for the channels in chans (bit c: byte c of each pixel) of the pixels starting at
// p, len bytes, one byte at a time.
void zero_channels_baseline(unsigned char *p, int64_t len, unsigned chans) {
    for (int c = 0; c < 3; c++)
        if (chans >> c & 1)
            for (int64_t j = c; j < len; j += 3) p[j] = 0;
}

}  // namespace compositing_detail

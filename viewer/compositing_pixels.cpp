// The pixel composition of the compositing: the pixels of a row from the source columns
// of both eyes (grey anaglyph, colour anaglyph or interlaced), then dimming, calibrated
// colours and curtains (finish_row). compositing_internal.h has the records; the row
// mapping is in compositing_map.cpp, the row loop in compositing.cpp.
//
// Paths, all giving the same bytes (the exactness tables compare each with the reference);
// the level comes from platform/vector_level.h through the table kPixelKernels:
// - level 0: compose_generic_baseline, plain scalar look-ups and generic vectors of 16
//   bytes compiled for the baseline (grey rows for the grey anaglyph); finish_row dims 16
//   bytes at a time and clears the curtains' channels one byte at a time;
// - level 1: compose16_avx2 (16 pixels at a time, the source pixels by byte shuffles of
//   spans of the source rows; compose_avx2, 8 at a time with gathers, for the blocks it
//   leaves); the grey anaglyph from grey rows of both source rows, 16 pixels at a time
//   (grey_row256, grey_blocks256); finish_row dims and clears channels 32 bytes at a
//   time;
// - level 2: compose_avx512 (16 pixels at a time; the grey anaglyph 64 at a time from
//   grey rows), which also needs AVX-512 VBMI and VNNI: without them level 2 composes as
//   level 1; finish_row dims and clears channels 64 bytes at a time.
// compose_range composes single pixels for every level: the ends of rows and the blocks
// the vector kernels leave.
#include "viewer/compositing_internal.h"
#include "platform/vector_target.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

namespace compositing_detail {

namespace {

inline int grey_of(const unsigned char *p) { return (306 * p[2] + 601 * p[1] + 117 * p[0]) >> 10; }

inline unsigned char clamp_byte(int v) { return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

const unsigned char kBlack[3] = {0, 0, 0};

#if QV_X86
// The same composition for 8 pixels at a time with AVX2 gathers, from pixel x0 on as long
// as the blocks fit before x1 and leave 2 pixels of the row after them; returns the pixel
// where it stopped (compose_range finishes the row). Reads only the bytes of in-range
// source pixels: each pixel is loaded as the 4 bytes ending with its red (or, in
// column 0, starting with its blue), so no load crosses the row's ends.
QV_VECTOR_BEGIN("avx2")
int compose_avx2(const Frame &F, int y, const unsigned char *rowl, const unsigned char *rowr,
                 const int16_t *xl, const int16_t *xr, unsigned char *o, int x0, int x1) {
    const int n = F.n;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i wpv = _mm256_set1_epi32(F.WPv), minus1 = _mm256_set1_epi32(-1);
    const __m256i three = _mm256_set1_epi32(3), eight = _mm256_set1_epi32(8);
    const __m256i m255 = _mm256_set1_epi32(255);
    const __m256i blackout = F.B != 0 ? minus1 : zero;
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4,
                                          5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i lane_base = _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4);
    const __m256i four = _mm256_set1_epi32(4), ctrl_add = _mm256_set1_epi32(static_cast<int>(0x80020100u));
    const __m256i ctrl_mul = _mm256_set1_epi32(0x030303);
    const __m256i wp_less6 = _mm256_set1_epi32(F.WPv - 6);
    auto gather = [&](const unsigned char *row, __m256i c, __m256i m) {
        // Where the four columns of each half lie within 5 pixels of the half's first
        // column, two 16-byte loads and a byte shuffle replace the gather.
        const __m256i base = _mm256_permutevar8x32_epi32(c, lane_base);
        const __m256i d = _mm256_sub_epi32(c, base);
        const __m256i bad = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpgt_epi32(zero, d), _mm256_cmpgt_epi32(d, four)),
            _mm256_or_si256(_mm256_cmpgt_epi32(base, wp_less6), _mm256_andnot_si256(m, minus1)));
        if (_mm256_testz_si256(bad, bad)) {
            const int b0 = _mm256_extract_epi32(base, 0), b1 = _mm256_extract_epi32(base, 4);
            const __m256i src = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(row + 3 * b1),
                                                    reinterpret_cast<const __m128i *>(row + 3 * b0));
            const __m256i ctrl = _mm256_add_epi32(_mm256_mullo_epi32(d, ctrl_mul), ctrl_add);
            return _mm256_shuffle_epi8(src, ctrl);
        }
        const __m256i pos = _mm256_cmpgt_epi32(c, zero);  // -1 where c > 0
        const __m256i off = _mm256_add_epi32(_mm256_mullo_epi32(c, three), pos);
        const __m256i v = _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int *>(row), off, m, 1);
        return _mm256_srlv_epi32(v, _mm256_and_si256(pos, eight));  // blue in byte 0
    };
    auto ch = [&](__m256i v, int shift) { return _mm256_and_si256(_mm256_srli_epi32(v, shift), m255); };
    auto store = [&](unsigned char *dst, __m256i rgb) {
        const __m256i p = _mm256_shuffle_epi8(rgb, pack);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm256_castsi256_si128(p));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 12), _mm256_extracti128_si256(p, 1));
    };
    const int p = static_cast<int>((y + F.parity_add) & 1);
    const bool right_rows = (p == 1) == (F.X == 0);
    const unsigned char *lat = F.lattice ? (right_rows ? F.lat_r : F.lat_l) : nullptr;
    const __m256i gcv = _mm256_set1_epi32(F.gc * 0x010101);
    const unsigned char *img1 = F.X == 1 ? rowr : rowl, *img2 = F.X == 1 ? rowl : rowr;
    int x = x0;
    for (; x + 8 <= x1 && x + 10 <= n; x += 8) {
        const __m256i a = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(xl + x)));
        const __m256i b = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(xr + x)));
        const __m256i il = _mm256_and_si256(_mm256_cmpgt_epi32(a, minus1), _mm256_cmpgt_epi32(wpv, a));
        const __m256i ir = _mm256_and_si256(_mm256_cmpgt_epi32(b, minus1), _mm256_cmpgt_epi32(wpv, b));
        const __m256i black = _mm256_or_si256(_mm256_andnot_si256(_mm256_or_si256(il, ir), minus1),
                                              _mm256_and_si256(_mm256_xor_si256(il, ir), blackout));
        __m256i rgb;
        if (F.A == 0) {
            const __m256i vl = gather(rowl, a, il), vr = gather(rowr, b, ir);
            // 306 R + 601 G + 117 B as 8 (38 R + 75 G + 14 B) + (2 R + G + 5 B): byte
            // products that fit 16 bits, then summed in 32 bits.
            auto grey = [&](__m256i v) {
                const __m256i a = _mm256_maddubs_epi16(v, _mm256_set1_epi32(0x00264B0E));
                const __m256i c = _mm256_maddubs_epi16(v, _mm256_set1_epi32(0x00020105));
                const __m256i s = _mm256_add_epi32(_mm256_madd_epi16(a, _mm256_set1_epi16(8)),
                                                   _mm256_madd_epi16(c, _mm256_set1_epi16(1)));
                return _mm256_srli_epi32(s, 10);
            };
            const __m256i gl = grey(vl), gr = grey(vr);
            const __m256i red = F.X == 1 ? gr : gl, gb = F.X == 1 ? gl : gr;
            rgb = _mm256_or_si256(_mm256_or_si256(red, _mm256_slli_epi32(gb, 8)), _mm256_slli_epi32(gb, 16));
        } else if (F.A == 1) {
            const __m256i v1 = gather(img1, a, il), v2 = gather(img2, b, ir);
            // Each channel of both pixels as a pair of 16-bit words (first, second).
            auto pair = [&](int byte) {
                auto ctl = [&](uint32_t pattern, int shift) {
                    const uint32_t k[4] = {
                        pattern | (uint32_t(byte) << shift), pattern | (uint32_t(byte + 4) << shift),
                        pattern | (uint32_t(byte + 8) << shift), pattern | (uint32_t(byte + 12) << shift)};
                    return _mm256_setr_epi32(int(k[0]), int(k[1]), int(k[2]), int(k[3]), int(k[0]), int(k[1]),
                                             int(k[2]), int(k[3]));
                };
                const __m256i c1 = ctl(0x80808000u, 0), c2 = ctl(0x80008080u, 16);
                return _mm256_or_si256(_mm256_shuffle_epi8(v1, c1), _mm256_shuffle_epi8(v2, c2));
            };
            const __m256i RR = pair(2), GG = pair(1), BB = pair(0);
            auto w = [&](int a, int b) {
                return _mm256_set1_epi32(
                    static_cast<int>((static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(a) & 0xffff)));
            };
            auto mix = [&](int w1, int w2, int w3, int w4, int w5, int w6) {
                __m256i s =
                    _mm256_add_epi32(_mm256_madd_epi16(RR, w(w1, w4)), _mm256_madd_epi16(GG, w(w2, w5)));
                s = _mm256_add_epi32(s, _mm256_madd_epi16(BB, w(w3, w6)));
                s = _mm256_srai_epi32(s, 12);
                return _mm256_min_epi32(_mm256_max_epi32(s, zero), m255);
            };
            const __m256i r = mix(1868, 2050, 722, -178, -360, -6);
            const __m256i g = mix(-164, -155, -65, 1550, 3005, -76);
            const __m256i bl = mix(-62, -84, -22, -296, -463, 5023);
            rgb = _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi32(g, 8)), _mm256_slli_epi32(bl, 16));
        } else {
            const __m256i v = p == 0 ? gather(img1, a, il) : gather(img2, b, ir);
            rgb = _mm256_or_si256(_mm256_or_si256(ch(v, 16), _mm256_slli_epi32(ch(v, 8), 8)),
                                  _mm256_slli_epi32(ch(v, 0), 16));
            if (lat) {
                const __m256i l =
                    _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(lat + x)));
                const __m256i on = _mm256_and_si256(_mm256_cmpgt_epi32(l, zero), _mm256_and_si256(il, ir));
                rgb = _mm256_blendv_epi8(rgb, gcv, on);
            }
        }
        rgb = _mm256_andnot_si256(black, rgb);
        store(o + 3 * x, rgb);
    }
    return x;
}
QV_VECTOR_END
#endif  // QV_X86

// Composes the pixels x0 <= x < n of a row (o: the row's first pixel), one at a time.
void compose_range(const Frame &F, int y, int ys, const unsigned char *rowl, const unsigned char *rowr,
                   const int16_t *xl, const int16_t *xr, unsigned char *o, int x0, int n) {
    const int WPv = F.WPv;
    const bool blackout = F.B != 0;
    o += 3 * static_cast<size_t>(x0);
    if (F.A == 0) {
        for (int x = x0; x < n; x++, o += 3) {
            const int a = xl[x], b = xr[x];
            const bool il = a >= 0 && a < WPv, ir = b >= 0 && b < WPv;
            if ((!il && !ir) || (il != ir && blackout)) {
                o[0] = o[1] = o[2] = 0;
                continue;
            }
            const int gl = il ? grey_of(rowl + 3 * a) : 0;
            const int gr = ir ? grey_of(rowr + 3 * b) : 0;
            if (F.X == 1) {
                o[0] = static_cast<unsigned char>(gr);
                o[1] = o[2] = static_cast<unsigned char>(gl);
            } else {
                o[0] = static_cast<unsigned char>(gl);
                o[1] = o[2] = static_cast<unsigned char>(gr);
            }
        }
    } else if (F.A == 1) {
        const unsigned char *r1 = F.X == 1 ? rowr : rowl, *r2 = F.X == 1 ? rowl : rowr;
        for (int x = x0; x < n; x++, o += 3) {
            const int a = xl[x], b = xr[x];
            const bool il = a >= 0 && a < WPv, ir = b >= 0 && b < WPv;
            if ((!il && !ir) || (il != ir && blackout)) {
                o[0] = o[1] = o[2] = 0;
                continue;
            }
            const unsigned char *p1 = il ? r1 + 3 * a : kBlack;
            const unsigned char *p2 = ir ? r2 + 3 * b : kBlack;
            const int R1 = p1[2], G1 = p1[1], B1 = p1[0], R2 = p2[2], G2 = p2[1], B2 = p2[0];
            o[0] = clamp_byte((1868 * R1 + 2050 * G1 + 722 * B1 - 178 * R2 - 360 * G2 - 6 * B2) >> 12);
            o[1] = clamp_byte((-164 * R1 - 155 * G1 - 65 * B1 + 1550 * R2 + 3005 * G2 - 76 * B2) >> 12);
            o[2] = clamp_byte((-62 * R1 - 84 * G1 - 22 * B1 - 296 * R2 - 463 * G2 + 5023 * B2) >> 12);
        }
    } else {
        const int p = static_cast<int>((y + F.parity_add) & 1);
        const unsigned char *img = (p == 0) == (F.X == 1) ? F.br : F.bl;
        const unsigned char *row = img + static_cast<size_t>(ys) * F.pitch;
        const bool right_rows = (p == 1) == (F.X == 0);
        const unsigned char *lat = right_rows ? F.lat_r : F.lat_l;
        const int16_t *cols = p == 0 ? xl : xr;
        const unsigned char gc = static_cast<unsigned char>(F.gc);
        for (int x = x0; x < n; x++, o += 3) {
            const int a = xl[x], b = xr[x];
            const bool il = a >= 0 && a < WPv, ir = b >= 0 && b < WPv;
            if ((!il && !ir) || (il != ir && blackout)) {
                o[0] = o[1] = o[2] = 0;
                continue;
            }
            if (il && ir && F.lattice && lat[x]) {
                o[0] = o[1] = o[2] = gc;
                continue;
            }
            const int c = cols[x];
            if (c >= 0 && c < WPv) {
                const unsigned char *s = row + 3 * c;
                o[0] = s[2];
                o[1] = s[1];
                o[2] = s[0];
            } else {
                o[0] = o[1] = o[2] = 0;
            }
        }
    }
}

#if QV_X86
// The byte permutations of the grey rows, made once by the compiler (used by the 512-bit
// composition).
struct GreyTables {
    // Byte c of pixel i (blue, green, red) into byte c of dword i.
    alignas(64) unsigned char spread[64];
    // Output byte m of 64 pixels: pixel m / 3, red from the first table, green and blue
    // from the second; one row per 64-byte part of the output.
    alignas(64) unsigned char pick[3][64];
    // After packing four vectors of 16 grey dwords to bytes (each 128-bit lane then holds
    // four bytes of each vector in turn): dword 4 k + l of the result from dword 4 l + k.
    alignas(64) int32_t unlace[16];
    // The low bytes of 64 words held in two vectors.
    alignas(64) unsigned char low_bytes[64];
};

constexpr GreyTables grey_tables() {
    GreyTables t{};
    for (int j = 0; j < 64; j++) {
        t.spread[j] = static_cast<unsigned char>(j % 4 == 3 ? 0 : 3 * (j / 4) + j % 4);
        for (int part = 0; part < 3; part++) {
            const int m = 64 * part + j;
            t.pick[part][j] = static_cast<unsigned char>(m / 3 + (m % 3 == 0 ? 0 : 64));
        }
    }
    for (int j = 0; j < 16; j++) t.unlace[j] = 4 * (j % 4) + j / 4;
    for (int j = 0; j < 64; j++) t.low_bytes[j] = static_cast<unsigned char>(2 * j);
    return t;
}

constexpr GreyTables kGreyTables = grey_tables();

// The byte permutations of the blocks of 16 pixels, made once by the compiler.
struct BlockTables {
    alignas(64) unsigned char rep[64];        // output byte j: byte 0 of the dword of pixel j / 3
    alignas(64) unsigned char chan_rgb[64];   // output byte j: channel offset of red, green, blue
    alignas(64) unsigned char chan_bgr[64];   // byte j of a dword: its own offset (blue, green, red, 0)
    alignas(64) unsigned char squeeze[64];    // 16 dwords (blue, green, red, 0) to 48 bytes
    alignas(64) unsigned char chan_rgb4[64];  // byte j of a dword: red, green, blue offsets, 0
    // Output byte of pixel i, channel c (red, green, blue) from the packed colour lanes.
    alignas(64) unsigned char planar[64];
};

constexpr BlockTables block_tables() {
    BlockTables t{};
    for (int j = 0; j < 64; j++) {
        t.rep[j] = static_cast<unsigned char>(j < 48 ? 4 * (j / 3) : 0);
        t.chan_rgb[j] = static_cast<unsigned char>(j < 48 ? 2 - j % 3 : 0);
        t.chan_bgr[j] = static_cast<unsigned char>(j % 4 == 3 ? 0 : j % 4);
        t.squeeze[j] = static_cast<unsigned char>(j < 48 ? 4 * (j / 3) + j % 3 : 0);
        t.chan_rgb4[j] = static_cast<unsigned char>(j % 4 == 3 ? 0 : 2 - j % 4);
        t.planar[j] = static_cast<unsigned char>(j < 48 ? 16 * (j / 12) + 4 * (j % 3) + (j / 3) % 4 : 0);
    }
    return t;
}

constexpr BlockTables kBlockTables = block_tables();

QV_VECTOR_BEGIN("avx512f,avx512bw,avx512vbmi,avx512vl,avx512vnni")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
// The grey values (306 R + 601 G + 117 B) >> 10 of the first wp pixels of a source row,
// 64 at a time (g has room for up to 63 values more); asks for the same bytes of the row
// `ahead` (if any) on the way.
void grey_row(const unsigned char *row, int wp, unsigned char *g, const unsigned char *ahead) {
    const __m512i spread_v = _mm512_load_si512(kGreyTables.spread);
    const __m512i unlace_v = _mm512_load_si512(kGreyTables.unlace);
    const __mmask64 bgr = 0x7777777777777777ull;
    // 8 (38 R + 75 G + 14 B) + (2 R + G + 5 B): dot products of bytes with weights that
    // fit a signed byte.
    const __m512i w1 = _mm512_set1_epi32(0x00264B0E), w2 = _mm512_set1_epi32(0x00020105);
    const __m512i zero = _mm512_setzero_si512();
    // The grey values of the 16 pixels from column c as dwords.
    auto grey16 = [&](int c) {
        const int avail = 3 * (wp - c);
        if (avail <= 0) return zero;
        const __m512i src = avail >= 64 ? _mm512_loadu_si512(row + 3 * c)
                                        : _mm512_maskz_loadu_epi8((1ull << avail) - 1, row + 3 * c);
        if (ahead) _mm_prefetch(reinterpret_cast<const char *>(ahead + 3 * c), _MM_HINT_T0);
        const __m512i v = _mm512_maskz_permutexvar_epi8(bgr, spread_v, src);
        const __m512i s = _mm512_dpbusd_epi32(_mm512_slli_epi32(_mm512_dpbusd_epi32(zero, v, w1), 3), v, w2);
        return _mm512_srli_epi32(s, 10);
    };
    for (int c = 0; c < wp; c += 64) {
        const __m512i d0 = grey16(c), d1 = grey16(c + 16), d2 = grey16(c + 32), d3 = grey16(c + 48);
        const __m512i bytes = _mm512_packus_epi16(_mm512_packus_epi32(d0, d1), _mm512_packus_epi32(d2, d3));
        _mm512_storeu_si512(g + c, _mm512_permutexvar_epi32(unlace_v, bytes));
    }
}
#pragma GCC diagnostic pop
QV_VECTOR_END

QV_VECTOR_BEGIN("avx512f,avx512bw,avx512vbmi,avx512vl,avx512dq,avx512vnni,avx2,fma,bmi2")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
// 64 pixels of the grey anaglyph from the grey rows where, for each eye, every column in
// range lies within 128 columns after the first one in range; false (nothing written)
// otherwise.
bool grey64(const Frame &F, const int16_t *xl, const int16_t *xr, const unsigned char *gl_row,
            const unsigned char *gr_row, unsigned char *o) {
    const __m512i wpv = _mm512_set1_epi16(static_cast<int16_t>(F.WPv)), d128 = _mm512_set1_epi16(128);
    const __m512i lo_l = _mm512_loadu_si512(xl), hi_l = _mm512_loadu_si512(xl + 32);
    const __m512i lo_r = _mm512_loadu_si512(xr), hi_r = _mm512_loadu_si512(xr + 32);
    auto in_range = [&](__m512i lo, __m512i hi) {
        return _kor_mask64(static_cast<__mmask64>(_mm512_cmplt_epu16_mask(lo, wpv)),
                           _kshiftli_mask64(static_cast<__mmask64>(_mm512_cmplt_epu16_mask(hi, wpv)), 32));
    };
    const __mmask64 in_l = in_range(lo_l, hi_l), in_r = in_range(lo_r, hi_r);
    // Black: both eyes out of range, or one of them with Toggle_B.
    const __mmask64 shown = (in_l | in_r) & ~((F.B != 0 ? ~0ull : 0ull) & (in_l ^ in_r));
    // An eye's grey values where it is in range and the pixel is shown; false where its
    // columns in range spread over 128 columns or more.
    auto eye = [&](const int16_t *c, __m512i lo, __m512i hi, __mmask64 in, const unsigned char *g,
                   __m512i &v) {
        if (in == 0) {
            v = _mm512_setzero_si512();
            return true;
        }
        const int c0 = c[in == ~0ull ? 0 : __builtin_ctzll(in)];  // the first column in range
        const __m512i base = _mm512_set1_epi16(static_cast<int16_t>(c0));
        const __m512i dlo = _mm512_sub_epi16(lo, base), dhi = _mm512_sub_epi16(hi, base);
        if ((_mm512_mask_cmpge_epu16_mask(static_cast<__mmask32>(in), dlo, d128) |
             _mm512_mask_cmpge_epu16_mask(static_cast<__mmask32>(in >> 32), dhi, d128)) != 0)
            return false;
        const __m512i idx = _mm512_permutex2var_epi8(dlo, _mm512_load_si512(kGreyTables.low_bytes), dhi);
        v = _mm512_maskz_permutex2var_epi8(in & shown, _mm512_loadu_si512(g + c0), idx,
                                           _mm512_loadu_si512(g + c0 + 64));
        return true;
    };
    __m512i gl, gr;
    if (!eye(xl, lo_l, hi_l, in_l, gl_row, gl) || !eye(xr, lo_r, hi_r, in_r, gr_row, gr)) return false;
    const __m512i red = F.X == 1 ? gr : gl, gb = F.X == 1 ? gl : gr;
    for (int part = 0; part < 3; part++)
        _mm512_storeu_si512(o + 64 * part,
                            _mm512_permutex2var_epi8(red, _mm512_load_si512(kGreyTables.pick[part]), gb));
    return true;
}

// Composes a row 16 pixels at a time (A: the display type). Where the 16 source columns
// of an eye lie in the preview and within 21 columns of the first one, one 64-byte load
// and one byte permutation fetch the 16 source pixels; other blocks go one pixel at a
// time. The grey anaglyph first turns both source rows into grey rows and takes blocks
// of 64 pixels from them where it can.
template <int A>
void compose_avx512(const Frame &F, int y, int ys, const unsigned char *rowl, const unsigned char *rowr,
                    const int16_t *xl, const int16_t *xr, unsigned char *o) {
    const int n = F.n, WPv = F.WPv, n16 = n & ~15;
    const BlockTables &tables = kBlockTables;
    const __m512i rep_v = _mm512_load_si512(tables.rep), rgb_v = _mm512_load_si512(tables.chan_rgb);
    const __m512i bgr_v = _mm512_load_si512(tables.chan_bgr), squeeze_v = _mm512_load_si512(tables.squeeze);
    // Byte 0 of each dword into all four of its bytes.
    const __m512i dword_bcast =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12));
    const __m256i d20 = _mm256_set1_epi16(20);
    const __m512i wpv_both = _mm512_set1_epi16(static_cast<int16_t>(WPv)), d20_both = _mm512_set1_epi16(20);
    // Word 0 into the first 16 words, word 16 into the others.
    const __m512i first_columns = _mm512_inserti64x4(_mm512_setzero_si512(), _mm256_set1_epi16(16), 1);
    const __mmask64 out48 = 0xFFFFFFFFFFFFull, rgb3 = 0x7777777777777777ull;
    const __m512i zero = _mm512_setzero_si512();
    const int p = static_cast<int>((y + F.parity_add) & 1);
    const bool right_rows = (p == 1) == (F.X == 0);
    const unsigned char *lat = A == 2 && F.lattice ? (right_rows ? F.lat_r : F.lat_l) : nullptr;
    const unsigned char *img1 = F.X == 1 ? rowr : rowl, *img2 = F.X == 1 ? rowl : rowr;
    const unsigned char *s1 = A == 0 ? rowl : img1, *s2 = A == 0 ? rowr : img2;
    // Three times the offsets of the block's columns from its first column, one per dword.
    auto offsets3 = [&](__m256i d) {
        const __m512i i = _mm512_cvtepu16_epi32(d);
        return _mm512_add_epi32(i, _mm512_slli_epi32(i, 1));
    };
    auto span = [&](const unsigned char *row, int c0) {
        const int avail = 3 * (WPv - c0);
        if (avail >= 64) return _mm512_loadu_si512(row + 3 * c0);
        return _mm512_maskz_loadu_epi8((1ull << avail) - 1, row + 3 * c0);
    };
    // The 16 source pixels as dwords blue, green, red, 0.
    auto pixels = [&](const unsigned char *row, int c0, __m256i d) {
        const __m512i i3 = offsets3(d);
        const __m512i idx = _mm512_add_epi8(_mm512_shuffle_epi8(i3, dword_bcast), bgr_v);
        return _mm512_maskz_permutexvar_epi8(rgb3, idx, span(row, c0));
    };
    const __m512i rgb4_v = _mm512_load_si512(tables.chan_rgb4);
    const __m512i planar_v = _mm512_load_si512(tables.planar);
    const __mmask16 blackout = F.B != 0 ? 0xFFFF : 0;
    // The 48 bytes of a block. A full 64-byte store is quicker where the 16 extra bytes
    // still lie in this row's pixels: the next block or the tail overwrites them.
    auto put = [&](unsigned char *dst, int x, __m512i v) {
        if (x + 22 <= n)
            _mm512_storeu_si512(dst, v);
        else
            _mm512_mask_storeu_epi8(dst, out48, v);
    };
    // The lattice grey over the lattice pixels of a block's 48 bytes.
    const __m128i all_bits = _mm_set1_epi8(-1);
    const __m512i gc_bytes = _mm512_set1_epi8(static_cast<char>(F.gc));
    auto with_lattice = [&](__m512i v, __mmask16 on) {
        if (A != 2 || !on) return v;
        const uint64_t b = _pdep_u64(on, 0x0000249249249249ull);
        return _mm512_mask_mov_epi8(v, b | b << 1 | b << 2, gc_bytes);
    };
    // The red, green and blue of 16 pixels from their source pixels (dwords blue,
    // green, red, 0; zero where an eye is out of range), as 48 bytes.
    auto grey_block = [&](__m512i v1, __m512i v2) {
        auto grey = [&](__m512i v) {
            const __m512i g1 = _mm512_maddubs_epi16(v, _mm512_set1_epi32(0x00264B0E));
            const __m512i g2 = _mm512_maddubs_epi16(v, _mm512_set1_epi32(0x00020105));
            return _mm512_srli_epi32(_mm512_add_epi32(_mm512_madd_epi16(g1, _mm512_set1_epi16(8)),
                                                      _mm512_madd_epi16(g2, _mm512_set1_epi16(1))),
                                     10);
        };
        const __m512i gl = grey(v1), gr = grey(v2);
        const __m512i red = F.X == 1 ? gr : gl, gb = F.X == 1 ? gl : gr;
        return _mm512_or_si512(_mm512_or_si512(red, _mm512_slli_epi32(gb, 8)), _mm512_slli_epi32(gb, 16));
    };
    auto ctl = [&](uint32_t pattern, int byte, int shift) {
        const uint32_t k[4] = {pattern | (uint32_t(byte) << shift), pattern | (uint32_t(byte + 4) << shift),
                               pattern | (uint32_t(byte + 8) << shift),
                               pattern | (uint32_t(byte + 12) << shift)};
        return _mm512_broadcast_i32x4(_mm_setr_epi32(int(k[0]), int(k[1]), int(k[2]), int(k[3])));
    };
    auto w = [&](int a, int b) {
        return _mm512_set1_epi32(
            static_cast<int>((static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(a) & 0xffff)));
    };
    // The colour mix of 16 pixel pairs; shown: the pixels that are not black.
    // RR, GG, BB: each channel of both pixels as a pair of 16-bit words (first, second).
    auto colour_mix = [&](__m512i RR, __m512i GG, __m512i BB, __mmask16 shown) {
        auto mix = [&](int w1, int w2, int w3, int w4, int w5, int w6) {
            const __m512i t = _mm512_dpwssd_epi32(_mm512_madd_epi16(RR, w(w1, w4)), GG, w(w2, w5));
            return _mm512_maskz_srai_epi32(shown, _mm512_dpwssd_epi32(t, BB, w(w3, w6)), 12);
        };
        const __m512i r = mix(1868, 2050, 722, -178, -360, -6);
        const __m512i g = mix(-164, -155, -65, 1550, 3005, -76);
        const __m512i b = mix(-62, -84, -22, -296, -463, 5023);
        // The saturating packs clamp to 0..255; each 128-bit lane then holds the red,
        // green and blue bytes of its four pixels.
        const __m512i packed = _mm512_packus_epi16(_mm512_packs_epi32(r, g), _mm512_packs_epi32(b, zero));
        return _mm512_permutexvar_epi8(planar_v, packed);
    };
    auto colour_block = [&](__m512i v1, __m512i v2, __mmask16 shown) {
        auto pair = [&](int byte) {
            return _mm512_or_si512(_mm512_shuffle_epi8(v1, ctl(0x80808000u, byte, 0)),
                                   _mm512_shuffle_epi8(v2, ctl(0x80008080u, byte, 16)));
        };
        return colour_mix(pair(2), pair(1), pair(0), shown);
    };
    // The channel pairs straight from the two 64-byte spans of a block whose columns all
    // lie in range (d: the offsets of the first eye's 16 columns, then of the second's):
    // word 0 of dword i indexes the first span, word 1 the second.
    const __m512i word_pairs = _mm512_setr_epi32(
        0x00100000, 0x00110001, 0x00120002, 0x00130003, 0x00140004, 0x00150005, 0x00160006, 0x00170007,
        0x00180008, 0x00190009, 0x001A000A, 0x001B000B, 0x001C000C, 0x001D000D, 0x001E000E, 0x001F000F);
    const __mmask64 low_bytes = 0x5555555555555555ull;
    auto colour_full = [&](const unsigned char *r1, int c1, const unsigned char *r2, int c2, __m512i d) {
        const __m512i dd = _mm512_permutexvar_epi16(word_pairs, d);
        const __m512i base = _mm512_add_epi16(dd, _mm512_add_epi16(dd, dd));
        const __m512i t1 = span(r1, c1), t2 = span(r2, c2);
        // Channel c of the first span's pixel, and (bit 6 set) of the second's.
        auto pair = [&](int channel) {
            const __m512i chan = _mm512_set1_epi32(((64 + channel) << 16) | channel);
            return _mm512_maskz_permutex2var_epi8(low_bytes, t1, _mm512_add_epi8(base, chan), t2);
        };
        return colour_mix(pair(2), pair(1), pair(0), 0xFFFF);
    };
    // The source rows two rows on, asked for piece by piece as this row is worked, so
    // that they arrive in time for the rows after.
    const unsigned char *ahead_l = nullptr, *ahead_r = nullptr;
    if (ys + 2 < F.HPv) {
        ahead_l = F.bl + static_cast<size_t>(ys + 2) * F.pitch;
        ahead_r = F.br + static_cast<size_t>(ys + 2) * F.pitch;
    }
    // One block of 16 pixels at x.
    auto block16 = [&](int x) {
        if (A != 0 && ahead_l) {
            _mm_prefetch(reinterpret_cast<const char *>(ahead_l + 3 * x), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char *>(ahead_r + 3 * x), _MM_HINT_T0);
        }
        // Both eyes' 16 columns in one vector: the left eye's, then the right eye's.
        const __m256i a16 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(xl + x));
        const __m512i ab = _mm512_inserti64x4(
            _mm512_castsi256_si512(a16), _mm256_loadu_si256(reinterpret_cast<const __m256i *>(xr + x)), 1);
        const __mmask32 in = _mm512_cmplt_epu16_mask(ab, wpv_both);
        const __mmask16 il = static_cast<__mmask16>(in), ir = static_cast<__mmask16>(in >> 16);
        // Lattice pixels (interlaced only): lattice columns where both eyes are in range.
        __mmask16 on_lattice = 0;
        if (A == 2 && lat)
            on_lattice = static_cast<__mmask16>(
                _mm_test_epi8_mask(_mm_loadu_si128(reinterpret_cast<const __m128i *>(lat + x)), all_bits) &
                il & ir);
        unsigned char *dst = o + 3 * static_cast<size_t>(x);
        // The common block: both eyes in range in all 16 columns, each eye's columns
        // within reach of its first one.
        if (in == 0xFFFFFFFFu) {
            const __m512i d = _mm512_sub_epi16(ab, _mm512_permutexvar_epi16(first_columns, ab));
            if (!_mm512_cmpgt_epu16_mask(d, d20_both)) {
                const int a0 = xl[x], b0 = xr[x];
                if (A == 2) {
                    const bool first = p == 0;
                    const __m512i i3 =
                        offsets3(first ? _mm512_castsi512_si256(d) : _mm512_extracti64x4_epi64(d, 1));
                    const __m512i idx = _mm512_add_epi8(_mm512_permutexvar_epi8(rep_v, i3), rgb_v);
                    put(dst, x,
                        with_lattice(_mm512_permutexvar_epi8(idx, first ? span(img1, a0) : span(img2, b0)),
                                     on_lattice));
                } else if (A == 0) {
                    put(dst, x,
                        _mm512_permutexvar_epi8(squeeze_v,
                                                grey_block(pixels(s1, a0, _mm512_castsi512_si256(d)),
                                                           pixels(s2, b0, _mm512_extracti64x4_epi64(d, 1)))));
                } else {
                    put(dst, x, colour_full(s1, a0, s2, b0, d));
                }
                return;
            }
        }
        const __m256i b16 = _mm512_extracti64x4_epi64(ab, 1);
        // Each eye's offsets from its first column in range (0 where out of range).
        int a0 = 0, b0 = 0;
        __m256i da = _mm256_setzero_si256(), db = _mm256_setzero_si256();
        __mmask16 spread = 0;
        if (il) {
            a0 = xl[x + __builtin_ctz(il)];
            da = _mm256_maskz_sub_epi16(il, a16, _mm256_set1_epi16(static_cast<int16_t>(a0)));
            spread |= _mm256_cmpgt_epu16_mask(da, d20);
        }
        if (ir) {
            b0 = xr[x + __builtin_ctz(ir)];
            db = _mm256_maskz_sub_epi16(ir, b16, _mm256_set1_epi16(static_cast<int16_t>(b0)));
            spread |= _mm256_cmpgt_epu16_mask(db, d20);
        }
        if (spread) {
            compose_range(F, y, ys, rowl, rowr, xl, xr, o, x, x + 16);
            return;
        }
        // Black: both eyes out of range, or one of them with Toggle_B.
        const __mmask16 shown = static_cast<__mmask16>((il | ir) & ~(blackout & (il ^ ir)));
        if (A == 2) {
            const bool first = p == 0;
            const __mmask16 k = static_cast<__mmask16>(shown & (first ? il : ir));
            __m512i v = zero;
            if (k) {
                const __m512i i3 = offsets3(first ? da : db);
                const __m512i idx = _mm512_add_epi8(_mm512_shuffle_epi8(i3, dword_bcast), rgb4_v);
                v = _mm512_maskz_mov_epi32(
                    k, _mm512_maskz_permutexvar_epi8(rgb3, idx, first ? span(img1, a0) : span(img2, b0)));
            }
            put(dst, x, with_lattice(_mm512_permutexvar_epi8(squeeze_v, v), on_lattice));
            return;
        }
        const __m512i v1 = il ? _mm512_maskz_mov_epi32(il, pixels(s1, a0, da)) : zero;
        const __m512i v2 = ir ? _mm512_maskz_mov_epi32(ir, pixels(s2, b0, db)) : zero;
        if (A == 0)
            put(dst, x,
                _mm512_permutexvar_epi8(squeeze_v, _mm512_maskz_mov_epi32(shown, grey_block(v1, v2))));
        else
            put(dst, x, colour_block(v1, v2, shown));
    };
    // Grey rows of the two source rows (grey anaglyph only), for the blocks of 64.
    unsigned char *grey_l = nullptr, *grey_r = nullptr;
    if (A == 0) {
        thread_local std::vector<unsigned char> grey_rows;
        const size_t stride = static_cast<size_t>(WPv) + 192;
        if (grey_rows.size() < 2 * stride) grey_rows.resize(2 * stride);
        grey_l = grey_rows.data();
        grey_r = grey_l + stride;
        grey_row(rowl, WPv, grey_l, ahead_l);
        grey_row(rowr, WPv, grey_r, ahead_r);
    }
    int x = 0;
    if (A == 0)
        for (; x + 64 <= n; x += 64)
            if (!grey64(F, xl + x, xr + x, grey_l, grey_r, o + 3 * static_cast<size_t>(x)))
                for (int k = 0; k < 64; k += 16) block16(x + k);
    for (; x < n16; x += 16) block16(x);

    QV_LEAVE_WIDE();  // compose_range is baseline code
    compose_range(F, y, ys, rowl, rowr, xl, xr, o, n16, n);
}
#pragma GCC diagnostic pop
QV_VECTOR_END
#endif  // QV_X86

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

// The grey values (306 R + 601 G + 117 B) >> 10 of the first wp pixels of a source row,
// then 0 at index wp (the value the look-ups take for columns outside the preview): as
// bytes into g (the red of the grey anaglyph), or (Words) as words of green and blue
// (the grey times 0x10100) into gw. Sixteen pixels at a time in float lanes: each
// channel is taken in place (red times 2^16, green times 2^8) and its weight scaled to
// match, so every product and sum is a multiple of 2^-10 below 2^8 and exact, and
// truncation gives the shift.
template <bool Words>
QV_NO_CONTRACT void grey_row_baseline(const unsigned char *row, int wp, unsigned char *g, uint32_t *gw) {
    typedef int32_t vi __attribute__((vector_size(16)));
    typedef float vf __attribute__((vector_size(16)));
    auto grey = [](vi v) QV_ALWAYS_INLINE {
        const vf r = __builtin_convertvector(v & 0xFF0000, vf), gg = __builtin_convertvector(v & 0xFF00, vf),
                 b = __builtin_convertvector(v & 0xFF, vf);
        const vf s = r * (306.0f / 67108864.0f) + gg * (601.0f / 262144.0f) + b * (117.0f / 1024.0f);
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
QV_NO_CONTRACT int colour_rows(const unsigned char *r1, const unsigned char *r2, const int16_t *c1,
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
    constexpr float k0 = 0x1p-12f, k8 = 0x1p-20f, k16 = 0x1p-28f;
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
            // Summed in pairs, for shorter chains of additions (every order is exact).
            r = __builtin_convertvector(
                (((1868 * k16) * R1 + (2050 * k8) * G1) + ((722 * k0) * B1 - (178 * k16) * R2)) +
                    (-(360 * k8) * G2 - (6 * k0) * B2),
                vi);
            g = __builtin_convertvector((-(164 * k16) * R1 - (155 * k8) * G1) +
                                            (-(65 * k0) * B1 + (1550 * k16) * R2) +
                                            ((3005 * k8) * G2 - (76 * k0) * B2),
                                        vi);
            bl = __builtin_convertvector((-(62 * k16) * R1 - (84 * k8) * G1) +
                                             (-(22 * k0) * B1 - (296 * k16) * R2) +
                                             (-(463 * k8) * G2 + (5023 * k0) * B2),
                                         vi);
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

QV_NO_CONTRACT void compose_generic_baseline(const Frame &F, int y, int ys, const unsigned char *rowl,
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
        const int p = static_cast<int>((y + F.parity_add) & 1);
        const unsigned char *src = (p == 0) == (F.X == 1) ? rowr : rowl;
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
        const unsigned char *lat = F.lattice ? ((p == 1) == (F.X == 0) ? F.lat_r : F.lat_l) : nullptr;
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

// The pixels of one source row pair, per level (the source row ys lies in the preview).

#if QV_X86
namespace {

// The byte permutations of the grey rows at level 1, made once by the compiler.
struct Grey256Tables {
    alignas(32) unsigned char spread[32];   // 4 pixels of each 16 bytes into dwords (blue, green, red, 0)
    alignas(16) unsigned char red[3][16];   // output chunk k: the red byte of its pixels, else none
    alignas(16) unsigned char cyan[3][16];  // and the green and blue bytes
};

constexpr Grey256Tables grey256_tables() {
    Grey256Tables t{};
    for (int j = 0; j < 32; j++)
        t.spread[j] = static_cast<unsigned char>(j % 4 == 3 ? 0x80 : 3 * (j % 16 / 4) + j % 4);
    for (int k = 0; k < 3; k++)
        for (int j = 0; j < 16; j++) {
            const int m = (16 * k + j) / 3, c = (16 * k + j) % 3;
            t.red[k][j] = static_cast<unsigned char>(c == 0 ? m : 0x80);
            t.cyan[k][j] = static_cast<unsigned char>(c != 0 ? m : 0x80);
        }
    return t;
}

constexpr Grey256Tables kGrey256 = grey256_tables();

// The byte shuffles of compose16_avx2, made once by the compiler (the same in both lanes).
struct Compose16Tables {
    alignas(32) unsigned char first4[32];      // word i: word 4 (i / 4) of its lane
    alignas(32) unsigned char spread_rgb[32];  // bytes 3i .. 3i + 2 (i < 4): byte 2i; none after
    alignas(32) unsigned char chan_rgb[32];    // byte 3i + k: 2 - k (red, green, blue); 0xFF after
    alignas(32) unsigned char lat_rgb[32];     // bytes 3i .. 3i + 2: byte i (lane 1: 4 + i); none after
    // The colour anaglyph's half h of 16 pixels, pixels 4h .. 4h + 3 and 4h + 8 .. 4h + 11
    // (one group a lane): bytes 0 and 2 of dword i take byte 2 (4h + i) of the lane, the
    // others none; the output byte 3i + k takes red i (k 0), green i (k 1) and blue i
    // (k 2) from the bytes i, 4 + i and 8 + 4h + i.
    alignas(32) unsigned char pair_spread[2][32];
    alignas(32) unsigned char pair_rgb[2][32];
};

constexpr Compose16Tables compose16_tables() {
    Compose16Tables t{};
    for (int j = 0; j < 32; j++) {
        const int lane = j / 16, b = j % 16, i = b / 3, k = b % 3;
        t.first4[j] = static_cast<unsigned char>(2 * (b / 8 * 4) + b % 2);
        t.spread_rgb[j] = static_cast<unsigned char>(b < 12 ? 2 * i : 0x80);
        t.chan_rgb[j] = static_cast<unsigned char>(b < 12 ? 2 - k : 0xFF);
        t.lat_rgb[j] = static_cast<unsigned char>(b < 12 ? 4 * lane + i : 0x80);
        for (int h = 0; h < 2; h++) {
            t.pair_spread[h][j] = static_cast<unsigned char>(b % 2 == 0 ? 2 * (4 * h + b / 4) : 0x80);
            t.pair_rgb[h][j] = static_cast<unsigned char>(b >= 12  ? 0x80
                                                          : k == 0 ? i
                                                          : k == 1 ? 4 + i
                                                                   : 8 + 4 * h + i);
        }
    }
    return t;
}

constexpr Compose16Tables kCompose16 = compose16_tables();

QV_VECTOR_BEGIN("avx2")
// The grey values (306 R + 601 G + 117 B) >> 10 of the first wp pixels of a source row;
// asks for the same bytes of the row `ahead` (if any) on the way.
void grey_row256(const unsigned char *row, int wp, unsigned char *g, const unsigned char *ahead) {
    const __m256i spread = _mm256_load_si256(reinterpret_cast<const __m256i *>(kGrey256.spread));
    const __m256i w1 = _mm256_set1_epi32(0x00264B0E), w2 = _mm256_set1_epi32(0x00020105);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    // Pixels c .. c + 7 (reads the bytes up to 3 (c + 4) + 16).
    auto grey8 = [&](int c) {
        const __m256i src = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(row + 3 * (c + 4)),
                                                reinterpret_cast<const __m128i *>(row + 3 * c));
        const __m256i v = _mm256_shuffle_epi8(src, spread);
        const __m256i a = _mm256_madd_epi16(_mm256_maddubs_epi16(v, w1), _mm256_set1_epi16(8));
        const __m256i b = _mm256_madd_epi16(_mm256_maddubs_epi16(v, w2), _mm256_set1_epi16(1));
        return _mm256_srli_epi32(_mm256_add_epi32(a, b), 10);
    };
    int c = 0;
    for (; c + 34 <= wp; c += 32) {
        if (ahead) {
            _mm_prefetch(reinterpret_cast<const char *>(ahead + 3 * c), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char *>(ahead + 3 * c + 64), _MM_HINT_T0);
        }
        const __m256i p01 = _mm256_packus_epi32(grey8(c), grey8(c + 8));
        const __m256i p23 = _mm256_packus_epi32(grey8(c + 16), grey8(c + 24));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(p01, p23), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(g + c), bytes);
    }
    for (; c < wp; c++) g[c] = static_cast<unsigned char>(grey_of(row + 3 * c));
}

// All ones in the words of c (unsigned) that are at most those of limit, zero elsewhere;
// with limit the preview's width less 1, the columns that lie in the preview.
QV_ALWAYS_INLINE inline __m256i at_most(__m256i c, __m256i limit) {
    return _mm256_cmpeq_epi16(_mm256_min_epu16(c, limit), c);
}

// The grey anaglyph from the grey rows gl, gr 16 pixels at a time, from pixel 0 while a
// block fits the row; returns the pixel where it stopped. A block takes the grey values
// by byte shuffles where each eye's columns in the preview lie within 32 columns after
// the first of them (the grey rows have room for 31 values after the preview's width);
// compose_range takes the other blocks.
int grey_blocks256(const Frame &F, int y, int ys, const unsigned char *rowl, const unsigned char *rowr,
                   const int16_t *xl, const int16_t *xr, const unsigned char *gl, const unsigned char *gr,
                   unsigned char *o) {
    const int n = F.n;
    const __m256i wp_m1 = _mm256_set1_epi16(static_cast<int16_t>(F.WPv - 1)), d31 = _mm256_set1_epi16(31);
    const __m256i ones = _mm256_set1_epi8(-1);
    const __m128i k112 = _mm_set1_epi8(112), k16 = _mm_set1_epi8(16);
    const __m128i red_k[3] = {_mm_load_si128(reinterpret_cast<const __m128i *>(kGrey256.red[0])),
                              _mm_load_si128(reinterpret_cast<const __m128i *>(kGrey256.red[1])),
                              _mm_load_si128(reinterpret_cast<const __m128i *>(kGrey256.red[2]))};
    const __m128i cyan_k[3] = {_mm_load_si128(reinterpret_cast<const __m128i *>(kGrey256.cyan[0])),
                               _mm_load_si128(reinterpret_cast<const __m128i *>(kGrey256.cyan[1])),
                               _mm_load_si128(reinterpret_cast<const __m128i *>(kGrey256.cyan[2]))};
    const bool swap = F.X == 1, blackout = F.B != 0;
    // The values g[c0 + d] (d: 16 offsets 0..31, as words).
    auto pick = [&](const unsigned char *g, int c0, __m256i d) {
        const __m128i idx = _mm_packus_epi16(_mm256_castsi256_si128(d), _mm256_extracti128_si256(d, 1));
        const unsigned char *base = g + c0;
        // Bytes 16 and on have bit 7 set after the saturating sum (none from the first
        // 16 values), bytes below 16 after the difference (none from the next 16).
        const __m128i lo = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(base)),
                                            _mm_adds_epu8(idx, k112));
        const __m128i hi = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(base + 16)),
                                            _mm_sub_epi8(idx, k16));
        return _mm_or_si128(lo, hi);
    };
    // 48 bytes: red from the first eye's values, green and blue from the second's.
    auto put = [&](unsigned char *dst, __m128i vl, __m128i vr) {
        const __m128i red = swap ? vr : vl, cyan = swap ? vl : vr;
        for (int k = 0; k < 3; k++)
            _mm_storeu_si128(
                reinterpret_cast<__m128i *>(dst + 16 * k),
                _mm_or_si128(_mm_shuffle_epi8(red, red_k[k]), _mm_shuffle_epi8(cyan, cyan_k[k])));
    };
    // One eye's values in a block of any kind, zero where a column lies outside the
    // preview; in: all ones in the bytes of the columns inside; false where the columns
    // inside spread too far.
    auto eye = [&](const int16_t *c, __m256i a, const unsigned char *g, __m128i &v, __m128i &in) {
        const __m256i in16 = at_most(a, wp_m1);
        in = _mm_packs_epi16(_mm256_castsi256_si128(in16), _mm256_extracti128_si256(in16, 1));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(in));
        if (mask == 0) {
            v = _mm_setzero_si128();
            return true;
        }
        const int c0 = c[__builtin_ctz(mask)];  // the first column inside
        const __m256i d =
            _mm256_and_si256(_mm256_sub_epi16(a, _mm256_set1_epi16(static_cast<int16_t>(c0))), in16);
        if (!_mm256_testc_si256(at_most(d, d31), ones)) return false;
        v = _mm_and_si128(pick(g, c0, d), in);
        return true;
    };
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(xl + x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(xr + x));
        unsigned char *dst = o + 3 * static_cast<size_t>(x);
        // The common block: both eyes' columns inside, within 32 of each eye's first one
        // (the saturating differences are all zero).
        const int a0 = xl[x], b0 = xr[x];
        const __m256i da = _mm256_sub_epi16(a, _mm256_broadcastw_epi16(_mm256_castsi256_si128(a)));
        const __m256i db = _mm256_sub_epi16(b, _mm256_broadcastw_epi16(_mm256_castsi256_si128(b)));
        const __m256i over = _mm256_or_si256(_mm256_subs_epu16(_mm256_max_epu16(a, b), wp_m1),
                                             _mm256_subs_epu16(_mm256_max_epu16(da, db), d31));
        if (_mm256_testz_si256(over, over)) {
            put(dst, pick(gl, a0, da), pick(gr, b0, db));
            continue;
        }
        __m128i vl, vr, il, ir;
        if (!eye(xl + x, a, gl, vl, il) || !eye(xr + x, b, gr, vr, ir)) {
            compose_range(F, y, ys, rowl, rowr, xl, xr, o, x, x + 16);
            continue;
        }
        // Black where both eyes are out (both values are zero there), or one of them
        // with Toggle_B.
        if (blackout) {
            const __m128i one_out = _mm_xor_si128(il, ir);
            vl = _mm_andnot_si128(one_out, vl);
            vr = _mm_andnot_si128(one_out, vr);
        }
        put(dst, vl, vr);
    }
    return x;
}

// One of the 32-byte shuffle tables above.
QV_ALWAYS_INLINE inline __m256i load256(const unsigned char *table) {
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(table));
}

// The colour anaglyph (A 1) or the interlaced rows (A 2) 16 pixels at a time, from pixel 0
// while 2 pixels of the row follow the block; returns the pixel where it stopped. A block
// takes its source pixels with byte shuffles of 16-byte spans of the source rows, one
// span (or two) a group of four columns. The common block: both eyes' columns lie in the
// preview, each group within 5 columns of its first one, which lies 6 or more columns
// before the end of the preview. The other blocks (see `general`) hold the columns to the
// preview and leave out the pixels outside; compose_avx2 takes the few that fit no span.
template <int A>
int compose16_avx2(const Frame &F, int y, const unsigned char *rowl, const unsigned char *rowr,
                   const int16_t *xl, const int16_t *xr, unsigned char *o, const unsigned char *ahead_l,
                   const unsigned char *ahead_r) {
    const int n = F.n;
    const Compose16Tables &t = kCompose16;
    const __m256i first4 = load256(t.first4), spread_rgb = load256(t.spread_rgb);
    const __m256i chan_rgb = load256(t.chan_rgb), lat_rgb = load256(t.lat_rgb);
    const __m256i ones = _mm256_set1_epi8(-1);
    const __m256i wp_m1 = _mm256_set1_epi16(static_cast<int16_t>(F.WPv - 1));
    const __m256i four = _mm256_set1_epi16(4), wp_m6 = _mm256_set1_epi16(static_cast<int16_t>(F.WPv - 6));
    const __m256i k112 = _mm256_set1_epi8(112), k16 = _mm256_set1_epi8(16);
    const int p = static_cast<int>((y + F.parity_add) & 1);
    const bool right_rows = (p == 1) == (F.X == 0);
    const unsigned char *lat = A == 2 && F.lattice ? (right_rows ? F.lat_r : F.lat_l) : nullptr;
    const __m256i gcv = _mm256_set1_epi8(static_cast<char>(F.gc));
    const unsigned char *img1 = F.X == 1 ? rowr : rowl, *img2 = F.X == 1 ? rowl : rowr;
    // The first column of each group of four of an eye's 16 columns, and the offsets of
    // the columns from it.
    auto offsets = [&](__m256i c, __m256i &base) {
        base = _mm256_shuffle_epi8(c, first4);
        return _mm256_sub_epi16(c, base);
    };
    // The 8 offsets (three times) of the pixels 8h .. 8h + 7, four in the low half of each lane.
    auto half = [&](__m256i d3, int h) {
        return h == 0 ? _mm256_permute4x64_epi64(d3, 0x50) : _mm256_permute4x64_epi64(d3, 0xFA);
    };
    // The span of each group of four of the pixels 8h .. 8h + 7, one group a lane: the
    // 16 bytes from the group's first pixel.
    auto span = [&](const unsigned char *row, const int16_t *c, int h) {
        const unsigned char *s0 = row + 3 * c[8 * h], *s1 = row + 3 * c[8 * h + 4];
        return _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(s1),
                                   reinterpret_cast<const __m128i *>(s0));
    };
    // The bytes ctrl (0..15, or 0..31 with two spans; 0xFF: none) of the spans.
    auto pick = [&](auto two, __m256i lo, __m256i hi, __m256i ctrl) {
        if (!decltype(two)::value) return _mm256_shuffle_epi8(lo, ctrl);
        // Bytes 16 and on have bit 7 set after the saturating sum (none from lo), bytes
        // below 16 after the difference (none from hi).
        return _mm256_or_si256(_mm256_shuffle_epi8(lo, _mm256_adds_epu8(ctrl, k112)),
                               _mm256_shuffle_epi8(hi, _mm256_sub_epi8(ctrl, k16)));
    };
    const std::false_type one_span{};
    const std::true_type two_spans{};
    // 24 bytes: 12 at dst, 12 at dst + 12 (the 4 bytes after each are overwritten later).
    auto store24 = [&](unsigned char *dst, __m256i v) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 12), _mm256_extracti128_si256(v, 1));
    };
    auto w = [&](int a, int b) {
        return _mm256_set1_epi32(
            static_cast<int>((static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(a) & 0xffff)));
    };
    // The colour anaglyph of 16 pixels, in two halves h: the pixels 4h .. 4h + 3 and
    // 4h + 8 .. 4h + 11, one group of four a lane. Each pixel's dword holds the channel
    // pairs (red, green) of the first eye, (blue, red) of the first and second, (green,
    // blue) of the second as words, so that four shuffles of the spans give all three.
    // two_a, two_b: one span (false_type) or two (true_type) a group for each eye;
    // start_a(g), start_b(g): the first byte of group g's span; e3a, e3b: each pixel's
    // byte offset from its span's first byte in the low byte of its word, 0xFF where the
    // pixel takes nothing from that eye.
    const __m256i pair_spread0 = load256(t.pair_spread[0]), pair_spread1 = load256(t.pair_spread[1]);
    const __m256i pair_rgb0 = load256(t.pair_rgb[0]), pair_rgb1 = load256(t.pair_rgb[1]);
    // The channels' offsets, added with saturation to a pixel's offset in bytes 0 and 2 of
    // its dword (an offset 0xFF stays none, and so do the bytes they add 0xFF to): red
    // and green of the first eye, blue of the first, red of the second (second word),
    // green and blue of the second.
    const __m256i c_rg = _mm256_set1_epi32(static_cast<int>(0xFF01FF02u)),
                  c_b = _mm256_set1_epi32(static_cast<int>(0xFFFFFF00u)),
                  c_r2 = _mm256_set1_epi32(static_cast<int>(0xFF02FFFFu)),
                  c_gb = _mm256_set1_epi32(static_cast<int>(0xFF00FF01u));
    auto colour16 = [&](auto two_a, auto two_b, auto start_a, auto start_b, __m256i e3a, __m256i e3b,
                        unsigned char *dst) {
        __m256i P1[2], P2[2], P3[2];
#pragma GCC unroll 2
        for (int h = 0; h < 2; h++) {
            auto spans = [&](auto two, auto start, __m256i &lo, __m256i &hi) {
                const unsigned char *s0 = start(h), *s1 = start(h + 2);
                lo = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(s1),
                                         reinterpret_cast<const __m128i *>(s0));
                if (decltype(two)::value)
                    hi = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(s1 + 16),
                                             reinterpret_cast<const __m128i *>(s0 + 16));
            };
            __m256i la, ha = _mm256_setzero_si256(), lb, hb = _mm256_setzero_si256();
            spans(two_a, start_a, la, ha);
            spans(two_b, start_b, lb, hb);
            const __m256i spread = h == 0 ? pair_spread0 : pair_spread1;
            const __m256i sa = _mm256_shuffle_epi8(e3a, spread), sb = _mm256_shuffle_epi8(e3b, spread);
            P1[h] = pick(two_a, la, ha, _mm256_adds_epu8(sa, c_rg));
            P2[h] = _mm256_or_si256(pick(two_a, la, ha, _mm256_adds_epu8(sa, c_b)),
                                    pick(two_b, lb, hb, _mm256_adds_epu8(sb, c_r2)));
            P3[h] = pick(two_b, lb, hb, _mm256_adds_epu8(sb, c_gb));
        }
        // One channel of both halves (each weight vector used for both).
        auto mix3 = [&](int w1, int w2, int w3, int w4, int w5, int w6, __m256i out[2]) {
            const __m256i k1 = w(w1, w2), k2 = w(w3, w4), k3 = w(w5, w6);
#pragma GCC unroll 2
            for (int h = 0; h < 2; h++) {
                const __m256i s =
                    _mm256_add_epi32(_mm256_madd_epi16(P1[h], k1), _mm256_madd_epi16(P2[h], k2));
                out[h] = _mm256_srai_epi32(_mm256_add_epi32(s, _mm256_madd_epi16(P3[h], k3)), 12);
            }
        };
        __m256i r[2], g[2], bl[2];
        mix3(1868, 2050, 722, -178, -360, -6, r);
        mix3(-164, -155, -65, 1550, 3005, -76, g);
        mix3(-62, -84, -22, -296, -463, 5023, bl);
        const __m256i rg[2] = {_mm256_packs_epi32(r[0], g[0]), _mm256_packs_epi32(r[1], g[1])};
        // The saturating packs clamp to 0..255: each lane then holds the red and green
        // bytes of the half's four pixels, and the blue bytes of both halves.
        const __m256i b01 = _mm256_packs_epi32(bl[0], bl[1]);
        const __m256i v0 = _mm256_shuffle_epi8(_mm256_packus_epi16(rg[0], b01), pair_rgb0);
        const __m256i v1 = _mm256_shuffle_epi8(_mm256_packus_epi16(rg[1], b01), pair_rgb1);
        // In the order of the pixels: each store's 4 bytes after its 12 are overwritten
        // by the next (the last by the next block).
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm256_castsi256_si128(v0));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 12), _mm256_castsi256_si128(v1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 24), _mm256_extracti128_si256(v0, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 36), _mm256_extracti128_si256(v1, 1));
    };
    // Interlaced rows: the pixels 8h .. 8h + 7 from one eye's spans (d3: three times its
    // offsets), with the lattice where `lattice`.
    auto interlaced = [&](const unsigned char *row, const int16_t *c, int x, int h, __m256i d3, bool lattice,
                          unsigned char *dst) {
        const __m256i ctrl = _mm256_add_epi8(_mm256_shuffle_epi8(half(d3, h), spread_rgb), chan_rgb);
        __m256i v = _mm256_shuffle_epi8(span(row, c, h), ctrl);
        if (lattice) {
            uint64_t l;
            std::memcpy(&l, lat + x + 8 * h, 8);
            const __m256i off =
                _mm256_cmpeq_epi8(_mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<long long>(l)), lat_rgb),
                                  _mm256_setzero_si256());
            v = _mm256_blendv_epi8(gcv, v, off);
        }
        store24(dst, v);
    };
    auto black = [&](unsigned char *dst) {
        const __m128i z = _mm_setzero_si128();
        for (int k = 0; k < 3; k++) _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 16 * k), z);
    };
    // Any other block, where each eye's columns, held to the preview, fit one or two spans
    // a group; false (nothing written) otherwise. A span that would pass the end of the
    // row ends with it instead. Pixels of an eye outside the preview, and with Toggle_B
    // pixels where one eye is outside, take no bytes (none: 0xFF in the controls).
    const bool blackout = F.B != 0;
    const int lim1 = 3 * F.WPv - 16, lim2 = 3 * F.WPv - 32;
    const __m256i lim1v = _mm256_set1_epi16(static_cast<int16_t>(lim1));
    const __m256i lim2v = _mm256_set1_epi16(static_cast<int16_t>(lim2));
    const __m256i k13 = _mm256_set1_epi16(13), k29 = _mm256_set1_epi16(29), zero = _mm256_setzero_si256();
    const bool general_ok = F.WPv >= 11 && F.WPv < 21000;  // three times a column fits 16 bits unsigned
    // An eye's controls: e, the byte offset of each column (held to the preview) from its
    // span's first byte; at, the span's first byte of each group of four; two:
    // two spans a group. False where neither fits.
    auto spans_of = [&](const int16_t *c, __m256i cv, __m256i &e, int at[4], bool &two) {
        const __m256i held = _mm256_min_epi16(_mm256_max_epi16(cv, zero), wp_m1);
        const __m256i base = _mm256_shuffle_epi8(held, first4);
        const __m256i d = _mm256_sub_epi16(held, base);
        const __m256i d3 = _mm256_add_epi16(d, _mm256_add_epi16(d, d));
        const __m256i b3 = _mm256_add_epi16(base, _mm256_add_epi16(base, base));
        auto start = [&](int g, int lim) {
            const int col = std::min(std::max<int>(c[4 * g], 0), F.WPv - 1);
            return std::min(3 * col, lim);
        };
        e = _mm256_add_epi16(d3, _mm256_subs_epu16(b3, lim1v));
        if (_mm256_testc_si256(at_most(e, k13), ones)) {
            two = false;
            for (int g = 0; g < 4; g++) at[g] = start(g, lim1);
            return true;
        }
        e = _mm256_add_epi16(d3, _mm256_subs_epu16(b3, lim2v));
        if (_mm256_testc_si256(at_most(e, k29), ones)) {
            two = true;
            for (int g = 0; g < 4; g++) at[g] = start(g, lim2);
            return true;
        }
        return false;
    };
    auto spans_at = [&](bool two, const unsigned char *row, const int at[4], int h, __m256i &lo,
                        __m256i &hi) {
        const unsigned char *s0 = row + at[2 * h], *s1 = row + at[2 * h + 1];
        lo =
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(s1), reinterpret_cast<const __m128i *>(s0));
        if (two)
            hi = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(s1 + 16),
                                     reinterpret_cast<const __m128i *>(s0 + 16));
    };
    auto pick_any = [&](bool two, __m256i lo, __m256i hi, __m256i ctrl) {
        return two ? pick(two_spans, lo, hi, ctrl) : pick(one_span, lo, hi, ctrl);
    };
    auto general = [&](int x, __m256i a, __m256i b, unsigned char *dst) {
        if (!general_ok) return false;
        const __m256i in_a = at_most(a, wp_m1), in_b = at_most(b, wp_m1);
        __m256i hide_a = _mm256_xor_si256(in_a, ones), hide_b = _mm256_xor_si256(in_b, ones);
        if (blackout) {
            const __m256i one_out = _mm256_xor_si256(in_a, in_b);
            hide_a = _mm256_or_si256(hide_a, one_out);
            hide_b = _mm256_or_si256(hide_b, one_out);
        }
        if (A == 1) {
            // An eye out of the preview in every pixel reads bytes at the row's start and
            // takes none of them.
            const bool none_a = _mm256_testc_si256(hide_a, ones), none_b = _mm256_testc_si256(hide_b, ones);
            __m256i ea = zero, eb = zero;
            int at_a[4] = {0, 0, 0, 0}, at_b[4] = {0, 0, 0, 0};
            bool two_a = false, two_b = false;
            if (!none_a && !spans_of(xl + x, a, ea, at_a, two_a)) return false;
            if (!none_b && !spans_of(xr + x, b, eb, at_b, two_b)) return false;
            ea = _mm256_or_si256(ea, hide_a);
            eb = _mm256_or_si256(eb, hide_b);
            auto start_a = [&](int g) { return img1 + at_a[g]; };
            auto start_b = [&](int g) { return img2 + at_b[g]; };
            if (two_a && two_b)
                colour16(two_spans, two_spans, start_a, start_b, ea, eb, dst);
            else if (two_a)
                colour16(two_spans, one_span, start_a, start_b, ea, eb, dst);
            else if (two_b)
                colour16(one_span, two_spans, start_a, start_b, ea, eb, dst);
            else
                colour16(one_span, one_span, start_a, start_b, ea, eb, dst);
            return true;
        }
        const bool first = p == 0;
        const __m256i hide = first ? hide_a : hide_b;
        if (_mm256_testc_si256(hide, ones)) {
            black(dst);
            return true;
        }
        __m256i e;
        int at[4];
        bool two = false;
        if (!spans_of((first ? xl : xr) + x, first ? a : b, e, at, two)) return false;
        const __m256i both_in = _mm256_and_si256(in_a, in_b);
        for (int h = 0; h < 2; h++) {
            const __m256i ctrl =
                _mm256_or_si256(_mm256_add_epi8(_mm256_shuffle_epi8(half(e, h), spread_rgb), chan_rgb),
                                _mm256_shuffle_epi8(half(hide, h), spread_rgb));
            __m256i lo, hi = zero;
            spans_at(two, first ? img1 : img2, at, h, lo, hi);
            __m256i v = pick_any(two, lo, hi, ctrl);
            if (lat) {
                uint64_t l;
                std::memcpy(&l, lat + x + 8 * h, 8);
                const __m256i off = _mm256_cmpeq_epi8(
                    _mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<long long>(l)), lat_rgb), zero);
                const __m256i on =
                    _mm256_andnot_si256(off, _mm256_shuffle_epi8(half(both_in, h), spread_rgb));
                v = _mm256_blendv_epi8(v, gcv, on);
            }
            store24(dst + 24 * h, v);
        }
        return true;
    };
    int x = 0;
    for (; x + 18 <= n; x += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(xl + x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(xr + x));
        unsigned char *dst = o + 3 * static_cast<size_t>(x);
        if (ahead_l) {
            _mm_prefetch(reinterpret_cast<const char *>(ahead_l + 3 * x), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char *>(ahead_r + 3 * x), _MM_HINT_T0);
        }
        if (A == 1) {
            __m256i base_a, base_b;
            const __m256i da = offsets(a, base_a), db = offsets(b, base_b);
            const __m256i da3 = _mm256_add_epi16(da, _mm256_add_epi16(da, da));
            const __m256i db3 = _mm256_add_epi16(db, _mm256_add_epi16(db, db));
            // The common block: the saturating differences are all zero.
            const __m256i over = _mm256_or_si256(_mm256_subs_epu16(_mm256_max_epu16(da, db), four),
                                                 _mm256_subs_epu16(_mm256_max_epu16(base_a, base_b), wp_m6));
            if (_mm256_testz_si256(over, over)) {
                const int16_t *ca = xl + x, *cb = xr + x;
                colour16(
                    one_span, one_span, [&](int g) { return img1 + 3 * ca[4 * g]; },
                    [&](int g) { return img2 + 3 * cb[4 * g]; }, da3, db3, dst);
                continue;
            }
            if (!general(x, a, b, dst)) compose_avx2(F, y, rowl, rowr, xl, xr, o, x, x + 16);
        } else {
            const bool first = p == 0;
            const unsigned char *row = first ? img1 : img2;
            const int16_t *c = (first ? xl : xr) + x;
            __m256i base;
            const __m256i used = first ? a : b, other = first ? b : a;
            const __m256i d = offsets(used, base);
            const __m256i d3 = _mm256_add_epi16(d, _mm256_add_epi16(d, d));
            // The common block: the saturating differences are all zero, the other eye's
            // columns all in the preview.
            const __m256i over =
                _mm256_or_si256(_mm256_or_si256(_mm256_subs_epu16(d, four), _mm256_subs_epu16(base, wp_m6)),
                                _mm256_subs_epu16(other, wp_m1));
            if (_mm256_testz_si256(over, over)) {
#pragma GCC unroll 2
                for (int h = 0; h < 2; h++) interlaced(row, c, x, h, d3, lat != nullptr, dst + 24 * h);
                continue;
            }
            if (!general(x, a, b, dst)) compose_avx2(F, y, rowl, rowr, xl, xr, o, x, x + 16);
        }
    }
    return x;
}
QV_VECTOR_END

}  // namespace

void compose_level1(const Frame &F, int y, int ys, const unsigned char *rowl, const unsigned char *rowr,
                    const int16_t *xl, const int16_t *xr, unsigned char *o) {
    const int n = F.n;
    if (F.A == 0 && F.WPv < 32000) {
        // The grey anaglyph from grey rows of both source rows, 16 pixels at a time where
        // the columns allow, else one pixel at a time.
        thread_local std::vector<unsigned char> grey_rows;
        const size_t stride = static_cast<size_t>(F.WPv) + 64;
        if (grey_rows.size() < 2 * stride) grey_rows.resize(2 * stride);
        unsigned char *gl = grey_rows.data(), *gr = gl + stride;
        // The source rows four rows on are asked for on the way.
        const bool ahead = ys + 4 < F.HPv;
        const size_t four_rows = 4 * static_cast<size_t>(F.pitch);
        grey_row256(rowl, F.WPv, gl, ahead ? rowl + four_rows : nullptr);
        grey_row256(rowr, F.WPv, gr, ahead ? rowr + four_rows : nullptr);
        const int x = grey_blocks256(F, y, ys, rowl, rowr, xl, xr, gl, gr, o);
        compose_range(F, y, ys, rowl, rowr, xl, xr, o, x, n);
        return;
    }
    // The source rows two rows on are asked for on the way.
    const unsigned char *ahead_l = nullptr, *ahead_r = nullptr;
    if (ys + 2 < F.HPv) {
        ahead_l = rowl + 2 * static_cast<size_t>(F.pitch);
        ahead_r = rowr + 2 * static_cast<size_t>(F.pitch);
    }
    // (The grey anaglyph of a preview too wide for the grey rows' 16-bit columns starts
    // with the 8-pixel kernel, and so does any preview wider than 32768 pixels: the
    // 16-pixel kernel takes the columns as unsigned words, where those left of the
    // preview must lie at or beyond its width.)
    int x = 0;
    if (F.WPv <= 32768) {
        if (F.A == 1) x = compose16_avx2<1>(F, y, rowl, rowr, xl, xr, o, ahead_l, ahead_r);
        if (F.A == 2) x = compose16_avx2<2>(F, y, rowl, rowr, xl, xr, o, ahead_l, ahead_r);
    }
    x = compose_avx2(F, y, rowl, rowr, xl, xr, o, x, n);
    compose_range(F, y, ys, rowl, rowr, xl, xr, o, x, n);
}

// The 512-bit composition needs the byte permutations and dot products besides; without
// them level 2 composes as level 1. It takes the columns as unsigned words and the grey
// rows' columns in 16 bits, as level 1's 16-pixel kernels do, so a preview 32000 pixels wide
// or more composes as level 1 too (whose dispatch takes care of such widths).
void compose_level2(const Frame &F, int y, int ys, const unsigned char *rowl, const unsigned char *rowr,
                    const int16_t *xl, const int16_t *xr, unsigned char *o) {
    if (!vector_has_avx512_bytes() || F.WPv >= 32000) {
        compose_level1(F, y, ys, rowl, rowr, xl, xr, o);
        return;
    }
    if (F.A == 0)
        compose_avx512<0>(F, y, ys, rowl, rowr, xl, xr, o);
    else if (F.A == 1)
        compose_avx512<1>(F, y, ys, rowl, rowr, xl, xr, o);
    else
        compose_avx512<2>(F, y, ys, rowl, rowr, xl, xr, o);
}
#endif  // QV_X86

// Composes one row into o (red, green, blue) from the source columns.
void compose_row(const Frame &F, int y, int ys, const int16_t *xl, const int16_t *xr, unsigned char *o) {
    if (ys < 0 || ys >= F.HPv) {
        std::fill(o, o + 3 * static_cast<size_t>(F.n), 0);
        return;
    }
    const unsigned char *rowl = F.bl + static_cast<size_t>(ys) * F.pitch;
    const unsigned char *rowr = F.br + static_cast<size_t>(ys) * F.pitch;
    F.kernels->compose(F, y, ys, rowl, rowr, xl, xr, o);
}

namespace {

// The bytes j of 64 whose channel (j + phase) mod 3 is in chans (bit c: channel c).
constexpr uint64_t channel_bytes(unsigned chans, int phase) {
    uint64_t bits = 0;
    for (int j = 0; j < 64; j++)
        if (chans >> ((j + phase) % 3) & 1) bits |= uint64_t(1) << j;
    return bits;
}
static_assert(channel_bytes(1, 0) == 0x9249249249249249ull, "red bytes");

#if QV_X86
QV_VECTOR_BEGIN("avx512f,avx512bw")
// (v + 128) >> 1 for the bytes [p, e): the rounded-up mean of v and 127.
void dim_bytes512(unsigned char *p, unsigned char *e) {
    const __m512i k127 = _mm512_set1_epi8(127);
    for (; p + 64 <= e; p += 64) _mm512_storeu_si512(p, _mm512_avg_epu8(_mm512_loadu_si512(p), k127));
    if (p < e) {
        const __mmask64 m = (1ull << (e - p)) - 1;
        _mm512_mask_storeu_epi8(p, m, _mm512_avg_epu8(_mm512_maskz_loadu_epi8(m, p), k127));
    }
}

// Zero for the channels in `chans` (bit c: byte c of each pixel) of the pixels starting
// at p, len bytes.
void zero_channels512(unsigned char *p, int64_t len, unsigned chans) {
    // clang-format off
    static constexpr uint64_t kMasks[8][3] = {
        {channel_bytes(0, 0), channel_bytes(0, 1), channel_bytes(0, 2)},
        {channel_bytes(1, 0), channel_bytes(1, 1), channel_bytes(1, 2)},
        {channel_bytes(2, 0), channel_bytes(2, 1), channel_bytes(2, 2)},
        {channel_bytes(3, 0), channel_bytes(3, 1), channel_bytes(3, 2)},
        {channel_bytes(4, 0), channel_bytes(4, 1), channel_bytes(4, 2)},
        {channel_bytes(5, 0), channel_bytes(5, 1), channel_bytes(5, 2)},
        {channel_bytes(6, 0), channel_bytes(6, 1), channel_bytes(6, 2)},
        {channel_bytes(7, 0), channel_bytes(7, 1), channel_bytes(7, 2)}};
    // clang-format on
    const uint64_t *m = kMasks[chans & 7];
    const __m512i zero = _mm512_setzero_si512();
    int phase = 0;
    for (int64_t off = 0; off < len; off += 64) {
        __mmask64 k = m[phase];
        if (len - off < 64) k &= (uint64_t(1) << (len - off)) - 1;
        _mm512_mask_storeu_epi8(p + off, k, zero);
        phase = phase == 2 ? 0 : phase + 1;  // 64 bytes move the channel phase by one
    }
}
QV_VECTOR_END

// The bytes j of 96 (three 32-byte vectors) whose channel j mod 3 is not in chans (bit c:
// channel c): the masks that keep the other channels.
struct KeepTables {
    alignas(32) unsigned char keep[8][96];
};

constexpr KeepTables keep_tables() {
    KeepTables t{};
    for (unsigned chans = 0; chans < 8; chans++)
        for (int j = 0; j < 96; j++) t.keep[chans][j] = (chans >> (j % 3) & 1) ? 0 : 0xFF;
    return t;
}

constexpr KeepTables kKeepTables = keep_tables();

QV_VECTOR_BEGIN("avx2")
// (v + 128) >> 1 for the bytes [p, e): the rounded-up mean of v and 127.
void dim_bytes256(unsigned char *p, unsigned char *e) {
    const __m256i k127 = _mm256_set1_epi8(127);
    for (; p + 32 <= e; p += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p),
                            _mm256_avg_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)), k127));
    if (p + 16 <= e) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p),
                         _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)),
                                      _mm256_castsi256_si128(k127)));
        p += 16;
    }
    for (; p < e; p++) *p = static_cast<unsigned char>((*p + 128) >> 1);
}

// Zero for the channels in `chans` (bit c: byte c of each pixel) of the pixels starting
// at p, len bytes: 96 bytes (32 pixels) at a time, then 32, then one byte at a time.
void zero_channels256(unsigned char *p, int64_t len, unsigned chans) {
    const unsigned char *keep = kKeepTables.keep[chans & 7];
    auto mask = [&](int k) { return _mm256_load_si256(reinterpret_cast<const __m256i *>(keep + 32 * k)); };
    auto apply = [&](int64_t off, __m256i m) {
        __m256i *q = reinterpret_cast<__m256i *>(p + off);
        _mm256_storeu_si256(q, _mm256_and_si256(_mm256_loadu_si256(q), m));
    };
    const __m256i m0 = mask(0), m1 = mask(1), m2 = mask(2);
    int64_t off = 0;
    for (; off + 96 <= len; off += 96) {
        apply(off, m0);
        apply(off + 32, m1);
        apply(off + 64, m2);
    }
    if (off + 32 <= len) {
        apply(off, m0);
        off += 32;
    }
    if (off + 32 <= len) {
        apply(off, m1);
        off += 32;
    }
    for (; off < len; off++) p[off] &= keep[off % 96];
}
QV_VECTOR_END
#endif  // QV_X86

}  // namespace

// Dimming, calibrated colours and curtains of one row (composed pixels in o).
void finish_row(const Frame &F, int y, unsigned char *o) {
    const int64_t n = F.n;
    [[maybe_unused]] const bool wide = F.level >= 2, avx2 = F.level == 1;
    auto dim = [&](int64_t a, int64_t b) {
        a = std::max<int64_t>(a, 0);
        b = std::min<int64_t>(b, n);
        if (a >= b) return;
        unsigned char *p = o + 3 * a, *e = o + 3 * b;
        if (F.B != 0) {
            std::fill(p, e, 0);
            return;
        }
#if QV_X86
        if (wide) {
            dim_bytes512(p, e);
            return;
        }
        if (avx2) {
            dim_bytes256(p, e);
            return;
        }
#endif
        // (v + 128) >> 1, the rounded-up mean of v and 127, is (v >> 1) + 64: 16 bytes at
        // a time in a generic vector.
        typedef unsigned char Bytes16 __attribute__((vector_size(16)));
        for (; p + 16 <= e; p += 16) {
            Bytes16 v;
            std::memcpy(&v, p, sizeof v);
            v = (v >> 1) + 64;
            std::memcpy(p, &v, sizeof v);
        }
        for (; p < e; p++) *p = static_cast<unsigned char>((*p + 128) >> 1);
    };
    // Zero for the channels in chans (bit c: byte c) of the pixels [a, b).
    auto zero = [&](int64_t a, int64_t b, unsigned chans) {
        a = std::max<int64_t>(a, 0);
        b = std::min<int64_t>(b, n);
        if (a >= b || chans == 0) return;
        if (chans == 7) {
            std::fill(o + 3 * a, o + 3 * b, 0);
#if QV_X86
        } else if (wide) {
            zero_channels512(o + 3 * a, 3 * (b - a), chans);
        } else if (avx2) {
            zero_channels256(o + 3 * a, 3 * (b - a), chans);
#endif
        } else {
            for (int c = 0; c < 3; c++)
                if (chans >> c & 1)
                    for (int64_t x = a; x < b; x++) o[3 * x + c] = 0;
        }
    };
    auto calib = [&](int64_t a, int64_t b) {
        if (F.C != 1) return;
        a = std::max<int64_t>(a, 0);
        b = std::min<int64_t>(b, n);
        for (int64_t x = a; x < b; x++) {
            unsigned char *p = o + 3 * x;
            const int r = std::min(255, (256 * p[0]) / 255);
            const int cy = std::min(255, (128 * (p[1] + p[2])) / 255);
            p[0] = F.hr[r][cy];
            p[1] = p[2] = F.hc[cy][r];
        }
    };
    if (!F.selection) {
        calib(0, n);
        return;
    }
    if (y < F.y0 || y >= F.y0 + F.sh) {
        dim(0, n);
        return;
    }
    const int64_t xa = F.x0, xb = F.x0 + F.sw;
    if (xb <= xa) {
        dim(0, n);
    } else {
        dim(0, xa);
        dim(xb, n);
        calib(xa, xb);
    }
    // Curtains, on the selection's rows: the left one takes red away (interlaced: the
    // whole pixel on rows of parity 0), the right one green and blue (interlaced: the
    // whole pixel on rows of parity 1).
    const bool il = F.A == 2;
    const int p = static_cast<int>((y + F.parity_add) & 1);
    zero(xa, xa + F.cl, !il ? 1u : (p == 0 ? 7u : 0u));
    zero(xb - F.cr, xb, !il ? 6u : (p == 1 ? 7u : 0u));
}

}  // namespace compositing_detail

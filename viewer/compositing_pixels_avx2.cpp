// The pixel composition and the row finishing of level 1 (AVX2; every function carries
// its target):
// - compose_level1: the grey anaglyph from grey rows of both source rows, 16 pixels at a
//   time (grey_row256, grey_blocks256); the colour anaglyph and the interlaced rows 16
//   pixels at a time from byte shuffles of spans of the source rows (compose16_avx2),
//   then 8 at a time with gathers (compose_avx2) for the blocks it leaves;
// - dim_bytes256, zero_channels256: the dimming and the curtains' channels 32 bytes at a
//   time.
// compose_range (compositing_pixels.cpp) takes the pixels the blocks leave. Every path
// gives the bytes of level 0 and of the reference.
#include "viewer/compositing_internal.h"

#if QV_X86

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

namespace compositing_detail {

namespace {

QV_VECTOR_BEGIN("avx2")
// The grey of the pixels of v, held as dwords (blue, green, red, any), in their dwords:
// byte dot products with the high and the low parts of the weights, added as 8 high +
// low (compositing_constants.h).
QV_ALWAYS_INLINE inline __m256i grey_dwords(__m256i v) {
    const __m256i high = _mm256_madd_epi16(_mm256_maddubs_epi16(v, _mm256_set1_epi32(kGreyHighLane)),
                                           _mm256_set1_epi16(kGreySplit));
    const __m256i low =
        _mm256_madd_epi16(_mm256_maddubs_epi16(v, _mm256_set1_epi32(kGreyLowLane)), _mm256_set1_epi16(1));
    return _mm256_srli_epi32(_mm256_add_epi32(high, low), kGreyShift);
}

// The colour anaglyph's channel k of pixel pairs, shifted but not yet clamped: each
// dword of p, q and s holds two channels as 16-bit words, which take the weights of the
// columns cols[0], cols[1] (p), cols[2], cols[3] (q) and cols[4], cols[5] (s) of row k
// of kColourWeights (columns R1 G1 B1 R2 G2 B2).
QV_ALWAYS_INLINE inline __m256i colour_sums(int k, const int (&cols)[6], __m256i p, __m256i q, __m256i s) {
    const int(&w)[6] = kColourWeights[k];
    auto weights = [&](int i) QV_ALWAYS_INLINE {
        return _mm256_set1_epi32(weight_pair(w[cols[2 * i]], w[cols[2 * i + 1]]));
    };
    const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(p, weights(0)), _mm256_madd_epi16(q, weights(1)));
    return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_madd_epi16(s, weights(2))), kColourShift);
}

// The same composition for 8 pixels at a time with AVX2 gathers, from pixel x0 on as long
// as the blocks fit before x1 and leave 2 pixels of the row after them; returns the pixel
// where it stopped (compose_range finishes the row). Reads only the bytes of in-range
// source pixels: each pixel is loaded as the 4 bytes ending with its red (or, in
// column 0, starting with its blue), so no load crosses the row's ends.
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
    const int p = row_parity(y, F.parity_add);
    const bool right_rows = parity_shows_right_image(p, F.X);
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
            const __m256i gl = grey_dwords(vl), gr = grey_dwords(vr);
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
            // Channel k, clamped: the pairs (R1, R2), (G1, G2), (B1, B2).
            auto mix = [&](int k) {
                static constexpr int kPairs[6] = {0, 3, 1, 4, 2, 5};
                return _mm256_min_epi32(_mm256_max_epi32(colour_sums(k, kPairs, RR, GG, BB), zero), m255);
            };
            const __m256i r = mix(0), g = mix(1), bl = mix(2);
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
// The grey values (grey_of) of the first wp pixels of a source row; asks for the same
// bytes of the row `ahead` (if any) on the way.
void grey_row256(const unsigned char *row, int wp, unsigned char *g, const unsigned char *ahead) {
    const __m256i spread = _mm256_load_si256(reinterpret_cast<const __m256i *>(kGrey256.spread));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    // Pixels c .. c + 7 (reads the bytes up to 3 (c + 4) + 16).
    auto grey8 = [&](int c) {
        const __m256i src = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(row + 3 * (c + 4)),
                                                reinterpret_cast<const __m128i *>(row + 3 * c));
        return grey_dwords(_mm256_shuffle_epi8(src, spread));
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

// ---- compose16_avx2: the colour anaglyph and the interlaced rows, 16 pixels a block ----
// A block takes its source pixels with byte shuffles of 16-byte spans of the source rows,
// one span (or two) a group of four columns. one_span and two_spans tell the helpers
// which at compile time.
const std::false_type one_span{};
const std::true_type two_spans{};

// What the blocks of one row read besides their columns.
struct Row16 {
    int wp;                            // the preview's width
    int p;                             // the row parity
    bool blackout;                     // Toggle_B
    const unsigned char *lat;          // the lattice columns of the row's image (A 2), or null
    __m256i gcv;                       // the lattice grey in every byte
    const unsigned char *img1, *img2;  // the first and the second image's source row
    const int16_t *xl, *xr;            // both eyes' columns
};

// The first column of each group of four of an eye's 16 columns, and the offsets of the
// columns from it.
QV_ALWAYS_INLINE inline __m256i group_offsets(__m256i c, __m256i &base) {
    base = _mm256_shuffle_epi8(c, load256(kCompose16.first4));
    return _mm256_sub_epi16(c, base);
}

// The 8 offsets (three times) of the pixels 8h .. 8h + 7, four in the low half of each lane.
QV_ALWAYS_INLINE inline __m256i half_of(__m256i d3, int h) {
    return h == 0 ? _mm256_permute4x64_epi64(d3, 0x50) : _mm256_permute4x64_epi64(d3, 0xFA);
}

// The span of each group of four of the pixels 8h .. 8h + 7, one group a lane: the 16
// bytes from the group's first pixel.
QV_ALWAYS_INLINE inline __m256i group_spans(const unsigned char *row, const int16_t *c, int h) {
    const unsigned char *s0 = row + 3 * c[8 * h], *s1 = row + 3 * c[8 * h + 4];
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(s1), reinterpret_cast<const __m128i *>(s0));
}

// The bytes ctrl (0..15, or 0..31 with two spans; 0xFF: none) of the spans.
template <class Two>
QV_ALWAYS_INLINE inline __m256i pick(Two, __m256i lo, __m256i hi, __m256i ctrl) {
    if (!Two::value) return _mm256_shuffle_epi8(lo, ctrl);
    // Bytes 16 and on have bit 7 set after the saturating sum (none from lo), bytes below
    // 16 after the difference (none from hi).
    return _mm256_or_si256(_mm256_shuffle_epi8(lo, _mm256_adds_epu8(ctrl, _mm256_set1_epi8(112))),
                           _mm256_shuffle_epi8(hi, _mm256_sub_epi8(ctrl, _mm256_set1_epi8(16))));
}
QV_ALWAYS_INLINE inline __m256i pick_any(bool two, __m256i lo, __m256i hi, __m256i ctrl) {
    return two ? pick(two_spans, lo, hi, ctrl) : pick(one_span, lo, hi, ctrl);
}

// 24 bytes: 12 at dst, 12 at dst + 12 (the 4 bytes after each are overwritten later).
QV_ALWAYS_INLINE inline void store24(unsigned char *dst, __m256i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 12), _mm256_extracti128_si256(v, 1));
}

// 16 black pixels.
QV_ALWAYS_INLINE inline void black48(unsigned char *dst) {
    const __m128i z = _mm_setzero_si128();
    for (int k = 0; k < 3; k++) _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 16 * k), z);
}

// All ones in the bytes of the pixels 8h .. 8h + 7 of lat (lattice columns, from x) that
// are no lattice column.
QV_ALWAYS_INLINE inline __m256i off_lattice(const unsigned char *lat, int x, int h) {
    uint64_t l;
    std::memcpy(&l, lat + x + 8 * h, 8);
    return _mm256_cmpeq_epi8(
        _mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<long long>(l)), load256(kCompose16.lat_rgb)),
        _mm256_setzero_si256());
}

// The colour anaglyph of 16 pixels, in two halves h: the pixels 4h .. 4h + 3 and
// 4h + 8 .. 4h + 11, one group of four a lane. Each pixel's dword holds the channel pairs
// (red, green) of the first eye, (blue, red) of the first and second, (green, blue) of
// the second as words, so that four shuffles of the spans give all three. two_a, two_b:
// one span (false_type) or two (true_type) a group for each eye; start_a(g),
// start_b(g): the first byte of group g's span; e3a, e3b: each pixel's byte offset from
// its span's first byte in the low byte of its word, 0xFF where the pixel takes nothing
// from that eye.
template <class TwoA, class TwoB, class StartA, class StartB>
QV_ALWAYS_INLINE inline void colour16(TwoA two_a, TwoB two_b, StartA start_a, StartB start_b, __m256i e3a,
                                      __m256i e3b, unsigned char *dst) {
    const Compose16Tables &t = kCompose16;
    // The channels' offsets, added with saturation to a pixel's offset in bytes 0 and 2
    // of its dword (an offset 0xFF stays none, and so do the bytes they add 0xFF to): red
    // and green of the first eye, blue of the first, red of the second (second word),
    // green and blue of the second.
    const __m256i c_rg = _mm256_set1_epi32(static_cast<int>(0xFF01FF02u)),
                  c_b = _mm256_set1_epi32(static_cast<int>(0xFFFFFF00u)),
                  c_r2 = _mm256_set1_epi32(static_cast<int>(0xFF02FFFFu)),
                  c_gb = _mm256_set1_epi32(static_cast<int>(0xFF00FF01u));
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
        const __m256i spread = load256(t.pair_spread[h]);
        const __m256i sa = _mm256_shuffle_epi8(e3a, spread), sb = _mm256_shuffle_epi8(e3b, spread);
        P1[h] = pick(two_a, la, ha, _mm256_adds_epu8(sa, c_rg));
        P2[h] = _mm256_or_si256(pick(two_a, la, ha, _mm256_adds_epu8(sa, c_b)),
                                pick(two_b, lb, hb, _mm256_adds_epu8(sb, c_r2)));
        P3[h] = pick(two_b, lb, hb, _mm256_adds_epu8(sb, c_gb));
    }
    // Channel k of both halves: the pairs (R1, G1), (B1, R2), (G2, B2).
    auto mix3 = [&](int k, __m256i out[2]) {
        static constexpr int kInOrder[6] = {0, 1, 2, 3, 4, 5};
#pragma GCC unroll 2
        for (int h = 0; h < 2; h++) out[h] = colour_sums(k, kInOrder, P1[h], P2[h], P3[h]);
    };
    __m256i r[2], g[2], bl[2];
    mix3(0, r);
    mix3(1, g);
    mix3(2, bl);
    const __m256i rg[2] = {_mm256_packs_epi32(r[0], g[0]), _mm256_packs_epi32(r[1], g[1])};
    // The saturating packs clamp to 0..255: each lane then holds the red and green bytes
    // of the half's four pixels, and the blue bytes of both halves.
    const __m256i b01 = _mm256_packs_epi32(bl[0], bl[1]);
    const __m256i v0 = _mm256_shuffle_epi8(_mm256_packus_epi16(rg[0], b01), load256(t.pair_rgb[0]));
    const __m256i v1 = _mm256_shuffle_epi8(_mm256_packus_epi16(rg[1], b01), load256(t.pair_rgb[1]));
    // In the order of the pixels: each store's 4 bytes after its 12 are overwritten by the
    // next (the last by the next block).
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm256_castsi256_si128(v0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 12), _mm256_castsi256_si128(v1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 24), _mm256_extracti128_si256(v0, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 36), _mm256_extracti128_si256(v1, 1));
}

// Interlaced rows: the pixels 8h .. 8h + 7 from one eye's spans (d3: three times its
// offsets), with the lattice where `lattice`.
QV_ALWAYS_INLINE inline void interlaced_half(const Row16 &R, const unsigned char *row, const int16_t *c,
                                             int x, int h, __m256i d3, bool lattice, unsigned char *dst) {
    const Compose16Tables &t = kCompose16;
    const __m256i ctrl =
        _mm256_add_epi8(_mm256_shuffle_epi8(half_of(d3, h), load256(t.spread_rgb)), load256(t.chan_rgb));
    __m256i v = _mm256_shuffle_epi8(group_spans(row, c, h), ctrl);
    if (lattice) v = _mm256_blendv_epi8(R.gcv, v, off_lattice(R.lat, x, h));
    store24(dst, v);
}

// An eye's controls for a block whose columns (c, also in cv) are held to the preview:
// e, the byte offset of each column from its span's first byte; at, the span's first
// byte of each group of four; two: two spans a group. A span that would pass the end of
// the row ends with it instead. False where neither fits.
QV_ALWAYS_INLINE inline bool spans_of(int wp, const int16_t *c, __m256i cv, __m256i &e, int at[4],
                                      bool &two) {
    const int lim1 = 3 * wp - 16, lim2 = 3 * wp - 32;
    const __m256i ones = _mm256_set1_epi8(-1), zero = _mm256_setzero_si256();
    const __m256i held =
        _mm256_min_epi16(_mm256_max_epi16(cv, zero), _mm256_set1_epi16(static_cast<int16_t>(wp - 1)));
    const __m256i base = _mm256_shuffle_epi8(held, load256(kCompose16.first4));
    const __m256i d = _mm256_sub_epi16(held, base);
    const __m256i d3 = _mm256_add_epi16(d, _mm256_add_epi16(d, d));
    const __m256i b3 = _mm256_add_epi16(base, _mm256_add_epi16(base, base));
    auto start = [&](int g, int lim) {
        const int col = std::min(std::max<int>(c[4 * g], 0), wp - 1);
        return std::min(3 * col, lim);
    };
    e = _mm256_add_epi16(d3, _mm256_subs_epu16(b3, _mm256_set1_epi16(static_cast<int16_t>(lim1))));
    if (_mm256_testc_si256(at_most(e, _mm256_set1_epi16(13)), ones)) {
        two = false;
        for (int g = 0; g < 4; g++) at[g] = start(g, lim1);
        return true;
    }
    e = _mm256_add_epi16(d3, _mm256_subs_epu16(b3, _mm256_set1_epi16(static_cast<int16_t>(lim2))));
    if (_mm256_testc_si256(at_most(e, _mm256_set1_epi16(29)), ones)) {
        two = true;
        for (int g = 0; g < 4; g++) at[g] = start(g, lim2);
        return true;
    }
    return false;
}

// The spans of the groups 2h and 2h + 1 from their first bytes at.
QV_ALWAYS_INLINE inline void spans_at(bool two, const unsigned char *row, const int at[4], int h, __m256i &lo,
                                      __m256i &hi) {
    const unsigned char *s0 = row + at[2 * h], *s1 = row + at[2 * h + 1];
    lo = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(s1), reinterpret_cast<const __m128i *>(s0));
    if (two)
        hi = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(s1 + 16),
                                 reinterpret_cast<const __m128i *>(s0 + 16));
}

// Any block other than the common one, where each eye's columns (a, b), held to the
// preview, fit one or two spans a group; false (nothing written) otherwise. Pixels of an
// eye outside the preview, and with Toggle_B pixels where one eye is outside, take no
// bytes (none: 0xFF in the controls).
template <int A>
QV_ALWAYS_INLINE inline bool general_block(const Row16 &R, int x, __m256i a, __m256i b, unsigned char *dst) {
    if (!(R.wp >= 11 && R.wp < 21000)) return false;  // three times a column fits 16 bits unsigned
    const __m256i ones = _mm256_set1_epi8(-1), zero = _mm256_setzero_si256();
    const __m256i wp_m1 = _mm256_set1_epi16(static_cast<int16_t>(R.wp - 1));
    const __m256i in_a = at_most(a, wp_m1), in_b = at_most(b, wp_m1);
    __m256i hide_a = _mm256_xor_si256(in_a, ones), hide_b = _mm256_xor_si256(in_b, ones);
    if (R.blackout) {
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
        if (!none_a && !spans_of(R.wp, R.xl + x, a, ea, at_a, two_a)) return false;
        if (!none_b && !spans_of(R.wp, R.xr + x, b, eb, at_b, two_b)) return false;
        ea = _mm256_or_si256(ea, hide_a);
        eb = _mm256_or_si256(eb, hide_b);
        auto start_a = [&](int g) { return R.img1 + at_a[g]; };
        auto start_b = [&](int g) { return R.img2 + at_b[g]; };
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
    const bool first = R.p == 0;
    const __m256i hide = first ? hide_a : hide_b;
    if (_mm256_testc_si256(hide, ones)) {
        black48(dst);
        return true;
    }
    __m256i e;
    int at[4];
    bool two = false;
    if (!spans_of(R.wp, (first ? R.xl : R.xr) + x, first ? a : b, e, at, two)) return false;
    const __m256i both_in = _mm256_and_si256(in_a, in_b);
    const __m256i spread_rgb = load256(kCompose16.spread_rgb);
    for (int h = 0; h < 2; h++) {
        const __m256i ctrl = _mm256_or_si256(
            _mm256_add_epi8(_mm256_shuffle_epi8(half_of(e, h), spread_rgb), load256(kCompose16.chan_rgb)),
            _mm256_shuffle_epi8(half_of(hide, h), spread_rgb));
        __m256i lo, hi = zero;
        spans_at(two, first ? R.img1 : R.img2, at, h, lo, hi);
        __m256i v = pick_any(two, lo, hi, ctrl);
        if (R.lat) {
            const __m256i on = _mm256_andnot_si256(off_lattice(R.lat, x, h),
                                                   _mm256_shuffle_epi8(half_of(both_in, h), spread_rgb));
            v = _mm256_blendv_epi8(v, R.gcv, on);
        }
        store24(dst + 24 * h, v);
    }
    return true;
}

// The colour anaglyph (A 1) or the interlaced rows (A 2) 16 pixels at a time, from pixel 0
// while 2 pixels of the row follow the block; returns the pixel where it stopped. The
// common block: both eyes' columns lie in the preview, each group within 5 columns of its
// first one, which lies 6 or more columns before the end of the preview. The other blocks
// (general_block) hold the columns to the preview and leave out the pixels outside;
// compose_avx2 takes the few that fit no span.
template <int A>
int compose16_avx2(const Frame &F, int y, const unsigned char *rowl, const unsigned char *rowr,
                   const int16_t *xl, const int16_t *xr, unsigned char *o, const unsigned char *ahead_l,
                   const unsigned char *ahead_r) {
    const int n = F.n;
    const __m256i wp_m1 = _mm256_set1_epi16(static_cast<int16_t>(F.WPv - 1));
    const __m256i four = _mm256_set1_epi16(4), wp_m6 = _mm256_set1_epi16(static_cast<int16_t>(F.WPv - 6));
    Row16 R;
    R.wp = F.WPv;
    R.p = row_parity(y, F.parity_add);
    R.blackout = F.B != 0;
    const bool right_rows = parity_shows_right_image(R.p, F.X);
    R.lat = A == 2 && F.lattice ? (right_rows ? F.lat_r : F.lat_l) : nullptr;
    R.gcv = _mm256_set1_epi8(static_cast<char>(F.gc));
    R.img1 = F.X == 1 ? rowr : rowl;
    R.img2 = F.X == 1 ? rowl : rowr;
    R.xl = xl;
    R.xr = xr;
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
            const __m256i da = group_offsets(a, base_a), db = group_offsets(b, base_b);
            const __m256i da3 = _mm256_add_epi16(da, _mm256_add_epi16(da, da));
            const __m256i db3 = _mm256_add_epi16(db, _mm256_add_epi16(db, db));
            // The common block: the saturating differences are all zero.
            const __m256i over = _mm256_or_si256(_mm256_subs_epu16(_mm256_max_epu16(da, db), four),
                                                 _mm256_subs_epu16(_mm256_max_epu16(base_a, base_b), wp_m6));
            if (_mm256_testz_si256(over, over)) {
                const int16_t *ca = xl + x, *cb = xr + x;
                colour16(
                    one_span, one_span, [&](int g) { return R.img1 + 3 * ca[4 * g]; },
                    [&](int g) { return R.img2 + 3 * cb[4 * g]; }, da3, db3, dst);
                continue;
            }
        } else {
            const bool first = R.p == 0;
            const unsigned char *row = first ? R.img1 : R.img2;
            const int16_t *c = (first ? xl : xr) + x;
            __m256i base;
            const __m256i used = first ? a : b, other = first ? b : a;
            const __m256i d = group_offsets(used, base);
            const __m256i d3 = _mm256_add_epi16(d, _mm256_add_epi16(d, d));
            // The common block: the saturating differences are all zero, the other eye's
            // columns all in the preview.
            const __m256i over =
                _mm256_or_si256(_mm256_or_si256(_mm256_subs_epu16(d, four), _mm256_subs_epu16(base, wp_m6)),
                                _mm256_subs_epu16(other, wp_m1));
            if (_mm256_testz_si256(over, over)) {
#pragma GCC unroll 2
                for (int h = 0; h < 2; h++)
                    interlaced_half(R, row, c, x, h, d3, R.lat != nullptr, dst + 24 * h);
                continue;
            }
        }
        if (!general_block<A>(R, x, a, b, dst)) compose_avx2(F, y, rowl, rowr, xl, xr, o, x, x + 16);
    }
    return x;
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

QV_VECTOR_BEGIN("avx2")
// The dimming (v + 128) >> 1 for the bytes [p, e), as the rounded-up mean of v and 127
// (see compositing_constants.h).
void dim_bytes256(unsigned char *p, unsigned char *e) {
    const __m256i k127 = _mm256_set1_epi8(kDimMeanWith);
    for (; p + 32 <= e; p += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p),
                            _mm256_avg_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)), k127));
    if (p + 16 <= e) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p),
                         _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)),
                                      _mm256_castsi256_si128(k127)));
        p += 16;
    }
    for (; p < e; p++) *p = static_cast<unsigned char>(dimmed(*p));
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

}  // namespace compositing_detail

#endif  // QV_X86

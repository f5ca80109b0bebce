// The pixel composition and the row finishing of level 2 (AVX-512; every function carries
// its target):
// - compose_level2: compose_avx512, 16 pixels at a time (the grey anaglyph 64 at a time
//   from grey rows, grey_row and grey64); it also needs AVX-512 VBMI and VNNI, so the
//   table takes it only where the processor has them (compositing_kernels.cpp), and
//   level 1's composition elsewhere; a preview 32000 pixels wide or more composes as
//   level 1 too;
// - dim_bytes512, zero_channels512: the dimming and the curtains' channels 64 bytes at a
//   time.
// compose_range (compositing_pixels.cpp) takes the pixels the blocks leave. Every path
// gives the bytes of level 0 and of the reference.
#include "viewer/compositing_internal.h"

#if QV_X86

#include <cstring>
#include <vector>

namespace compositing_detail {

namespace {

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
// The grey values (grey_of) of the first wp pixels of a source row, 64 at a time (g has
// room for up to 63 values more); asks for the same bytes of the row `ahead` (if any) on
// the way.
void grey_row(const unsigned char *row, int wp, unsigned char *g, const unsigned char *ahead) {
    const __m512i spread_v = _mm512_load_si512(kGreyTables.spread);
    const __m512i unlace_v = _mm512_load_si512(kGreyTables.unlace);
    const __mmask64 bgr = 0x7777777777777777ull;
    // 8 (38 R + 75 G + 14 B) + (2 R + G + 5 B): dot products of bytes with weights that
    // fit a signed byte (the weights' high and low parts).
    const __m512i w1 = _mm512_set1_epi32(kGreyHighLane), w2 = _mm512_set1_epi32(kGreyLowLane);
    const __m512i zero = _mm512_setzero_si512();
    // The grey values of the 16 pixels from column c as dwords.
    auto grey16 = [&](int c) {
        const int avail = 3 * (wp - c);
        if (avail <= 0) return zero;
        const __m512i src = avail >= 64 ? _mm512_loadu_si512(row + 3 * c)
                                        : _mm512_maskz_loadu_epi8((1ull << avail) - 1, row + 3 * c);
        if (ahead) _mm_prefetch(reinterpret_cast<const char *>(ahead + 3 * c), _MM_HINT_T0);
        const __m512i v = _mm512_maskz_permutexvar_epi8(bgr, spread_v, src);
        const __m512i s =
            _mm512_dpbusd_epi32(_mm512_slli_epi32(_mm512_dpbusd_epi32(zero, v, w1), kGreySplitShift), v, w2);
        return _mm512_srli_epi32(s, kGreyShift);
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
    // row_parity and parity_shows_right_image written out (see compositing_constants.h).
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
            const __m512i g1 = _mm512_maddubs_epi16(v, _mm512_set1_epi32(kGreyHighLane));
            const __m512i g2 = _mm512_maddubs_epi16(v, _mm512_set1_epi32(kGreyLowLane));
            return _mm512_srli_epi32(_mm512_add_epi32(_mm512_madd_epi16(g1, _mm512_set1_epi16(kGreySplit)),
                                                      _mm512_madd_epi16(g2, _mm512_set1_epi16(1))),
                                     kGreyShift);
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
    auto w = [&](int a, int b) { return _mm512_set1_epi32(weight_pair(a, b)); };
    // The colour mix of 16 pixel pairs; shown: the pixels that are not black.
    // RR, GG, BB: each channel of both pixels as a pair of 16-bit words (first, second).
    auto colour_mix = [&](__m512i RR, __m512i GG, __m512i BB, __mmask16 shown) {
        // Output channel k: kColourWeights[k] (R1 G1 B1 R2 G2 B2) paired by channel.
        auto mix = [&](int k) {
            const int(&c)[6] = kColourWeights[k];
            const __m512i t = _mm512_dpwssd_epi32(_mm512_madd_epi16(RR, w(c[0], c[3])), GG, w(c[1], c[4]));
            return _mm512_maskz_srai_epi32(shown, _mm512_dpwssd_epi32(t, BB, w(c[2], c[5])), kColourShift);
        };
        const __m512i r = mix(0);
        const __m512i g = mix(1);
        const __m512i b = mix(2);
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

// The bytes j of 64 whose channel (j + phase) mod 3 is in chans (bit c: channel c).
constexpr uint64_t channel_bytes(unsigned chans, int phase) {
    uint64_t bits = 0;
    for (int j = 0; j < 64; j++)
        if (chans >> ((j + phase) % 3) & 1) bits |= uint64_t(1) << j;
    return bits;
}
static_assert(channel_bytes(1, 0) == 0x9249249249249249ull, "red bytes");

}  // namespace

// The 512-bit composition (on a processor with the byte permutations and dot products,
// see compositing_kernels.cpp). It takes the columns as unsigned words and the grey
// rows' columns in 16 bits, as level 1's 16-pixel kernels do, so a preview 32000 pixels wide
// or more composes as level 1 too (whose dispatch takes care of such widths).
void compose_level2(const Frame &F, int y, int ys, const unsigned char *rowl, const unsigned char *rowr,
                    const int16_t *xl, const int16_t *xr, unsigned char *o) {
    if (F.WPv >= 32000) {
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

QV_VECTOR_BEGIN("avx512f,avx512bw")
// (v + 128) >> 1 for the bytes [p, e): the rounded-up mean of v and 127.
void dim_bytes512(unsigned char *p, unsigned char *e) {
    const __m512i k127 = _mm512_set1_epi8(kDimMeanWith);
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

}  // namespace compositing_detail

#endif  // QV_X86

// The processor's vector level: one choice for every vector kernel of the program.
//
// Level 0 is the baseline (x86-64 with SSE2, or any other architecture), level 1 adds
// AVX2 with fused multiply-add, level 2 AVX-512 (F, BW, DQ, VL) besides. The kernels of
// every level give the same bytes; the level only decides how fast they are.
//
// The level in use is the highest the processor runs, lowered by the environment
// variable QV_KERNEL_LEVEL (0, 1 or 2, read once; a level the processor lacks gives the
// highest it has, and any other text is ignored) or by set_vector_level.
#pragma once

constexpr int kVectorLevelCount = 3;

// The highest level the processor runs.
int vector_level_available();
// The level in use.
int vector_level();
// Sets the level in use, capped to the available one; a negative level goes back to the
// start level (QV_KERNEL_LEVEL, else the highest). Returns the level now in use.
int set_vector_level(int level);
// Whether the processor also has the 512-bit byte permutations and dot products
// (AVX-512 VBMI and VNNI) that some level-2 kernels use besides.
bool vector_has_avx512_bytes();
// Test seam: with false, vector_has_avx512_bytes answers false whatever the processor has,
// so the kernels take the paths of a level-2 processor without VBMI and VNNI; true gives
// back the processor's answer. Callers that pick kernels re-read it when the level is set.
void set_vector_avx512_bytes_allowed(bool allowed);
// The level's name: "baseline", "avx2" or "avx512".
const char *vector_level_name(int level);

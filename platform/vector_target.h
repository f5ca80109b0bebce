// Compiles vector kernels for the processor targets of the vector levels
// (platform/vector_level.h): 0 the baseline, 1 AVX2 with FMA, 2 AVX-512.
//
// The program is built for the baseline; a kernel of a wider level carries that level's
// target on the function itself, so that no other code of the program (and no inline
// function of a header) is compiled for a processor it may not run on. Two ways:
// - one body for several levels: the body is written once, with the compiler's generic
//   vectors, and compiled into one function per level: included once per target with the
//   target's attributes in a macro (analysis/kernels.cpp with kernels.inc), or inlined
//   (QV_ALWAYS_INLINE) into small entry points that carry the target (the crosstalk
//   tables). The body's vectors are as wide as the target's registers (16 bytes for the
//   baseline, 32 for AVX2): wider ones, and comparisons on 512-bit targets (whose results
//   live in mask registers), are split into single lanes;
// - hand-written with a level's own instructions, where they measure faster (the
//   compositing): the functions stand between QV_VECTOR_BEGIN("features") and
//   QV_VECTOR_END.
// A table of entry points per concern, chosen from the vector level, picks one at run time.
#pragma once

#define QV_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define QV_VECTOR_BEGIN(features) \
    QV_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define QV_VECTOR_END QV_PRAGMA(clang attribute pop)
#else
#define QV_VECTOR_BEGIN(features) QV_PRAGMA(GCC push_options) QV_PRAGMA(GCC target(features))
#define QV_VECTOR_END QV_PRAGMA(GCC pop_options)
#endif

#if defined(__x86_64__) || defined(__i386__)
#define QV_X86 1
#include <immintrin.h>
// The target of level 1 (AVX2 with fused multiply-add).
#define QV_LEVEL1 __attribute__((target("avx2,fma")))
// Clears the upper halves of the wide registers before baseline code runs again (the
// compiler leaves this out of some always-inlined generic bodies, and baseline code then
// runs several times slower).
#define QV_LEAVE_WIDE() __builtin_ia32_vzeroupper()
#else
// Other architectures have level 0 only: the files and entries of the wider levels
// compile to nothing, and every level's table entry is level 0's.
#define QV_X86 0
#endif

// A body compiled into each caller, whatever its target. Every function and lambda of a
// generic body that takes or returns a vector carries it: one left out of line would be
// compiled for the baseline and called with another target's vector convention.
#define QV_ALWAYS_INLINE __attribute__((always_inline))

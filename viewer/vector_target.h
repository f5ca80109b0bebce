// Compiles code for the processor targets of the vector levels (platform/vector_level.h).
//
// The project writes a vector kernel once, as a body of the compiler's generic vectors,
// and compiles it into one function per level: the body is always inlined into small
// entry points that carry the level's target, and a table of entry points indexed by
// vector_level() picks one at run time. The body's vectors are as wide as the target's
// registers (16 bytes for the baseline, 32 for AVX2): wider ones, and comparisons on
// 512-bit targets (whose results live in mask registers), are split into single lanes.
// Where a level's own instructions measure faster, its table entry is hand-written with
// them between QV_VECTOR_BEGIN("features") and QV_VECTOR_END.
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
// The target of level 1 (AVX2 with fused multiply-add).
#define QV_LEVEL1 __attribute__((target("avx2,fma")))
// Clears the upper halves of the wide registers before baseline code runs again (the
// compiler leaves this out of some always-inlined generic bodies, and baseline code then
// runs several times slower).
#define QV_LEAVE_WIDE() __builtin_ia32_vzeroupper()
#else
#define QV_X86 0
#endif

// A body compiled into each caller, whatever its target. Every function and lambda of a
// generic body that takes or returns a vector carries it: one left out of line would be
// compiled for the baseline and called with another target's vector convention.
#define QV_ALWAYS_INLINE __attribute__((always_inline))
// Products and sums rounded one at a time (no fused multiply-add), as the formulas say.
// (The project builds with GCC; clang would need its own pragma inside the bodies.)
#if defined(__clang__)
#define QV_NO_CONTRACT
#else
#define QV_NO_CONTRACT __attribute__((optimize("fp-contract=off")))
#endif

// Compiles code for the processor targets of the vector levels (platform/vector_level.h).
//
// The project writes a vector kernel once, as a body of the compiler's generic vectors
// (or, where a level has its own instructions, with them), and compiles it into one
// function per level: the body is always inlined into small entry points that carry the
// level's target, and a table of those entry points, indexed by vector_level(), picks one
// at run time. QV_VECTOR_BEGIN("features") ... QV_VECTOR_END compiles a stretch of
// hand-written intrinsics for the named features.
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
// The targets of levels 1 (AVX2 with fused multiply-add) and 2 (AVX-512 F, BW, DQ, VL).
#define QV_LEVEL1_FEATURES "avx2,fma"
#define QV_LEVEL2_FEATURES "avx512f,avx512bw,avx512dq,avx512vl,avx2,fma"
#define QV_LEVEL1 __attribute__((target(QV_LEVEL1_FEATURES)))
#define QV_LEVEL2 __attribute__((target(QV_LEVEL2_FEATURES)))
// Clears the upper halves of the wide registers before baseline code runs again (the
// compiler leaves this out of some always-inlined generic bodies, and baseline code then
// runs several times slower).
#define QV_LEAVE_WIDE() __builtin_ia32_vzeroupper()
#else
#define QV_X86 0
#endif

// A body compiled into each caller, whatever its target.
#define QV_ALWAYS_INLINE __attribute__((always_inline))
// Products and sums rounded one at a time (no fused multiply-add), as the formulas say.
#if defined(__clang__)
#define QV_NO_CONTRACT
#else
#define QV_NO_CONTRACT __attribute__((optimize("fp-contract=off")))
#endif

// The compositing's kernels of each vector level (platform/vector_level.h), one row of
// the table per level, and the choice of the row. Every kernel gives the same bytes; the
// level only decides how fast:
//
//   level              row mapping                 composition          row finishing
//   0 baseline         map_row_wise_baseline,      compose_generic_     dim_bytes_baseline,
//   (portable)         map_fast_baseline           baseline             zero_channels_baseline
//   1 AVX2             map_row_wise_avx2,          compose_level1       dim_bytes256,
//                      map_fast_avx2                                    zero_channels256
//   2 AVX-512          map_row_wise_avx512,        compose_level2       dim_bytes512,
//                      map_fast_avx2               (level 1's without   zero_channels512
//                                                  VBMI and VNNI)
//
// The 512-bit composition also needs the byte permutations and dot products (AVX-512
// VBMI and VNNI), which not every AVX-512 processor has: level 2 has two rows, and the
// one without them composes as level 1. The frame takes its row once, before its pixels
// (composite_preview); the choice reads the level and the processor's byte instructions
// (with their test seam) afresh, so a level set between two frames holds from the next.
// Other architectures have level 0 only.
#include "viewer/compositing_internal.h"

namespace compositing_detail {

namespace {

// clang-format off
const CompositingKernels kBaseline = {
    "baseline",
    map_row_wise_baseline, map_fast_baseline,
    compose_generic_baseline,
    dim_bytes_baseline, zero_channels_baseline};
#if QV_X86
const CompositingKernels kAvx2 = {
    "avx2",
    map_row_wise_avx2, map_fast_avx2,
    compose_level1,
    dim_bytes256, zero_channels256};
const CompositingKernels kAvx512WithoutBytes = {
    "avx512 without vbmi and vnni",
    map_row_wise_avx512, map_fast_avx2,
    compose_level1,
    dim_bytes512, zero_channels512};
const CompositingKernels kAvx512 = {
    "avx512",
    map_row_wise_avx512, map_fast_avx2,
    compose_level2,
    dim_bytes512, zero_channels512};
#endif
// clang-format on

}  // namespace

const CompositingKernels &compositing_kernels() {
#if QV_X86
    switch (vector_level()) {
        case 0: return kBaseline;
        case 1: return kAvx2;
        default: return vector_has_avx512_bytes() ? kAvx512 : kAvx512WithoutBytes;
    }
#else
    return kBaseline;
#endif
}

}  // namespace compositing_detail

// The analysis kernels of each vector level: kernels.inc compiled once per level with the
// level's settings below. The block matching (match_pixels) takes these paths:
//
//   level       strip planes  strip in the image               strip partly outside (masked)
//   0 baseline  float         rows as exact runs (exact_runs)  pixel by pixel (match_group)
//   1 AVX2      16-bit pairs  rows as exact runs, two pixels   pixel by pixel
//                             at a time (exact_pair_runs)      (match_pair_group)
//   2 AVX-512   as level 1 (the same kernels)
//
// Pixel by pixel is the reference's order: each pixel's squared difference added to the
// float sums. While a shift's sum stays below 2^24 every addition is exact and the order
// does not matter, so the exact runs add a window row at a time with fewer operations
// (level 0 from prefix sums of the strip's squares, as its portable vectors have no 16-bit
// multiply-add; level 1 with three multiply-adds for two pixels); a group of shifts whose
// sums would reach 2^24 goes on pixel by pixel from that row. A masked strip (windows
// near the image's left or right edge) always goes pixel by pixel.
#include "analysis/kernels.h"

#include <cstdint>
#include <cstring>

#include "platform/vector_level.h"
#include "platform/vector_target.h"

// Every kernel of the analysis: optimised for speed, and no trap assumed where a lane
// computes a value that it then drops (products and sums round one at a time, as the
// whole build does: -ffp-contract=off).
#define QV_ANALYSIS_OPTIMIZE __attribute__((optimize("O3", "no-trapping-math")))

namespace qv_kernels {

namespace base {
#define QV_NAME "baseline"
#define QV_VECTOR_BYTES 16
#define QV_SHORT_VECTOR_BYTES 16
// Sixteen registers: eight sums, the pixel's three colours and the differences.
#define QV_SUM_REGISTERS 8
#if defined(__x86_64__) && !defined(__SSE4_1__)
#define QV_FLOOR_INSTRUCTION 0
#else
#define QV_FLOOR_INSTRUCTION 1
#endif
#define QV_KERNEL QV_ANALYSIS_OPTIMIZE
#define QV_STRIP_PAIRS 0
// Eleven sums of runs besides the pixel's three multipliers.
#define QV_RUN_REGISTERS 11
#include "analysis/kernels.inc"
#undef QV_NAME
#undef QV_VECTOR_BYTES
#undef QV_SHORT_VECTOR_BYTES
#undef QV_SUM_REGISTERS
#undef QV_FLOOR_INSTRUCTION
#undef QV_KERNEL
#undef QV_STRIP_PAIRS
#undef QV_RUN_REGISTERS
}  // namespace base

#if QV_X86
namespace avx2 {
#define QV_NAME "avx2"
#define QV_VECTOR_BYTES 32
#define QV_SHORT_VECTOR_BYTES 32
// Sixteen registers: the 26 vectors of sums in three passes of at most nine.
#define QV_SUM_REGISTERS 9
#define QV_FLOOR_INSTRUCTION 1
#define QV_STRIP_PAIRS 1
// Thirteen integer sums of runs (a few wait in memory beside the two pixels' three pairs);
// a group that goes on pixel by pixel keeps the same thirteen.
#define QV_RUN_REGISTERS 13
#define QV_KERNEL QV_LEVEL1 QV_ANALYSIS_OPTIMIZE
#include "analysis/kernels.inc"
#undef QV_NAME
#undef QV_VECTOR_BYTES
#undef QV_SHORT_VECTOR_BYTES
#undef QV_SUM_REGISTERS
#undef QV_FLOOR_INSTRUCTION
#undef QV_KERNEL
#undef QV_STRIP_PAIRS
#undef QV_RUN_REGISTERS
}  // namespace avx2
#endif  // QV_X86

namespace {

#if QV_X86
// Level 2 runs the level-1 kernels: the 16-bit pairs on 256-bit vectors take fewer loads
// and operations than the float matching on 512-bit vectors did.
const KernelSet *const sets[3] = {&base::set, &avx2::set, &avx2::set};
#else
// Other architectures have level 0 only.
const KernelSet *const sets[3] = {&base::set, &base::set, &base::set};
#endif

}  // namespace

int available_level() { return vector_level_available(); }

bool select_level(int l) {
    if (l > available_level()) return false;
    set_vector_level(l);
    return true;
}

int current_level() { return vector_level(); }

const KernelSet &kernels() { return *sets[current_level()]; }

}  // namespace qv_kernels

#include "analysis/kernels.h"

#include <cstdint>
#include <cstring>

#include "platform/vector_level.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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
#define QV_KERNEL __attribute__((optimize("O3", "fp-contract=off", "no-trapping-math")))
#define QV_KERNEL_FMA QV_KERNEL
#define QV_STRIP_PAIRS 0
// Eleven sums of runs besides the pixel's three multipliers.
#define QV_EXACT_RUNS 1
#define QV_RUN_REGISTERS 11
#include "analysis/kernels.inc"
#undef QV_NAME
#undef QV_VECTOR_BYTES
#undef QV_SHORT_VECTOR_BYTES
#undef QV_SUM_REGISTERS
#undef QV_PAIR_SUM_REGISTERS
#undef QV_FLOOR_INSTRUCTION
#undef QV_KERNEL
#undef QV_KERNEL_FMA
#undef QV_STRIP_PAIRS
#undef QV_EXACT_RUNS
#undef QV_RUN_REGISTERS
}  // namespace base

namespace avx2 {
#define QV_NAME "avx2"
#define QV_VECTOR_BYTES 32
#define QV_SHORT_VECTOR_BYTES 32
// Sixteen registers: the 26 vectors of sums in three passes of at most nine, or, from the
// 16-bit pairs (which need fewer registers besides), in two of thirteen.
#define QV_SUM_REGISTERS 9
#define QV_PAIR_SUM_REGISTERS 13
#define QV_FLOOR_INSTRUCTION 1
#if defined(__x86_64__) || defined(__i386__)
#define QV_STRIP_PAIRS 1
#else
#define QV_STRIP_PAIRS 0
#endif
#define QV_EXACT_RUNS 0
// Thirteen integer sums of runs, as many as the pixel by pixel sums (a few wait in memory
// beside the two pixels' three pairs).
#define QV_RUN_REGISTERS 13
#define QV_KERNEL __attribute__((target("avx2,fma"), optimize("O3", "fp-contract=off", "no-trapping-math")))
// Fused multiply-adds change nothing where every product and partial sum is an exact
// integer in float, as in the matching.
#define QV_KERNEL_FMA \
    __attribute__((target("avx2,fma"), optimize("O3", "fp-contract=fast", "no-trapping-math")))
#include "analysis/kernels.inc"
#undef QV_NAME
#undef QV_VECTOR_BYTES
#undef QV_SHORT_VECTOR_BYTES
#undef QV_SUM_REGISTERS
#undef QV_PAIR_SUM_REGISTERS
#undef QV_FLOOR_INSTRUCTION
#undef QV_KERNEL
#undef QV_KERNEL_FMA
#undef QV_STRIP_PAIRS
#undef QV_EXACT_RUNS
#undef QV_RUN_REGISTERS
}  // namespace avx2

namespace avx512 {
#define QV_NAME "avx512"
#define QV_VECTOR_BYTES 64
// 16-bit lanes in 512-bit registers need AVX-512BW.
#define QV_SHORT_VECTOR_BYTES 32
// Thirty-two registers hold all thirteen vectors of sums at once.
#define QV_SUM_REGISTERS 13
#define QV_FLOOR_INSTRUCTION 1
#define QV_KERNEL \
    __attribute__((target("avx512f,fma"), optimize("O3", "fp-contract=off", "no-trapping-math")))
#define QV_KERNEL_FMA \
    __attribute__((target("avx512f,fma"), optimize("O3", "fp-contract=fast", "no-trapping-math")))
#define QV_STRIP_PAIRS 0
#define QV_EXACT_RUNS 0
#include "analysis/kernels.inc"
#undef QV_NAME
#undef QV_VECTOR_BYTES
#undef QV_SHORT_VECTOR_BYTES
#undef QV_SUM_REGISTERS
#undef QV_PAIR_SUM_REGISTERS
#undef QV_FLOOR_INSTRUCTION
#undef QV_KERNEL
#undef QV_KERNEL_FMA
#undef QV_STRIP_PAIRS
#undef QV_EXACT_RUNS
}  // namespace avx512

namespace {

const KernelSet *const sets[3] = {&base::set, &avx2::set, &avx512::set};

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

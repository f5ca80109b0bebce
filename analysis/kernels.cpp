#include "analysis/kernels.h"

#include <cstdint>
#include <cstring>

#include "platform/vector_level.h"

namespace qv_kernels {

namespace base {
#define QV_NAME "baseline"
#define QV_WIDE 0
#define QV_KERNEL __attribute__((optimize("O3", "fp-contract=off", "no-trapping-math")))
#define QV_KERNEL_FMA QV_KERNEL
#include "analysis/kernels.inc"
#undef QV_NAME
#undef QV_WIDE
#undef QV_KERNEL
#undef QV_KERNEL_FMA
}  // namespace base

namespace avx2 {
#define QV_NAME "avx2"
#define QV_WIDE 0
#define QV_KERNEL __attribute__((target("avx2,fma"), optimize("O3", "fp-contract=off", "no-trapping-math")))
// Fused multiply-adds change nothing where every product and partial sum is an exact
// integer in float, as in the matching.
#define QV_KERNEL_FMA __attribute__((target("avx2,fma"), optimize("O3", "fp-contract=fast", "no-trapping-math")))
#include "analysis/kernels.inc"
#undef QV_NAME
#undef QV_WIDE
#undef QV_KERNEL
#undef QV_KERNEL_FMA
}  // namespace avx2

namespace avx512 {
#define QV_NAME "avx512"
#define QV_WIDE 1
#define QV_KERNEL __attribute__((target("avx512f,fma"), optimize("O3", "fp-contract=off", "no-trapping-math")))
#define QV_KERNEL_FMA __attribute__((target("avx512f,fma"), optimize("O3", "fp-contract=fast", "no-trapping-math")))
#include "analysis/kernels.inc"
#undef QV_NAME
#undef QV_WIDE
#undef QV_KERNEL
#undef QV_KERNEL_FMA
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

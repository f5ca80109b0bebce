/*
 * Finds the processor's vector level once and keeps the level in use in an atomic. The level
 * starts at -1, meaning unset, so the first vector_level call fills it through
 * set_vector_level(-1) from the start level. The start level is read once from QV_KERNEL_LEVEL and
 * capped to what the processor has. The byte-instruction answer is also worked out once, then
 * masked by a switch that tests can turn off.
 */
#include "platform/vector_level.h"

#include <atomic>
#include <cstdlib>

namespace {

// Gives 1 only when AVX2 and FMA are both present, and 2 only when all four AVX-512 subsets are
// also present; builds for other architectures give 0.
int detect_level() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (!avx2) return 0;
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    return avx512 ? 2 : 1;
#else
    return 0;
#endif
}

// QV_KERNEL_LEVEL capped to what the processor has; the highest level without it.
int start_level() {
    const int best = vector_level_available();
    const char *text = std::getenv("QV_KERNEL_LEVEL");
    if (!text || !*text) return best;
    char *end = nullptr;
    const long asked = std::strtol(text, &end, 10);
    // Trailing text or a negative number makes the variable ignored. For example, "1x" gives best,
    // and "5" on an AVX2 processor gives 1.
    if (*end != '\0' || asked < 0) return best;
    return asked < best ? static_cast<int>(asked) : best;
}

std::atomic<int> g_level{-1};
std::atomic<bool> g_bytes_allowed{true};

}  // namespace

int vector_level_available() {
    static const int best = detect_level();
    return best;
}

int vector_level() {
    const int l = g_level.load(std::memory_order_relaxed);
    if (l >= 0) return l;
    return set_vector_level(-1);
}

int set_vector_level(int level) {
    static const int start = start_level();
    const int best = vector_level_available();
    // For example, asking for 2 on an AVX2 processor stores and returns 1.
    const int l = level < 0 ? start : (level < best ? level : best);
    g_level.store(l, std::memory_order_relaxed);
    return l;
}

bool vector_has_avx512_bytes() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool yes = vector_level_available() >= 2 && __builtin_cpu_supports("avx512vbmi") &&
                            __builtin_cpu_supports("avx512vnni");
    return yes && g_bytes_allowed.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void set_vector_avx512_bytes_allowed(bool allowed) { g_bytes_allowed.store(allowed, std::memory_order_relaxed); }

const char *vector_level_name(int level) {
    static const char *const names[kVectorLevelCount] = {"baseline", "avx2", "avx512"};
    return level >= 0 && level < kVectorLevelCount ? names[level] : "?";
}

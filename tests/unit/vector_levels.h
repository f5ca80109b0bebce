// Test cases per vector level (platform/vector_level.h).
//
// A test that proves the kernels of every level takes the level as a parameter, one case
// per level with the level's name in the case's name, so that every run lists what it
// proved and, as skipped, what it did not: a level the processor lacks, or one above the
// start level that QV_KERNEL_LEVEL sets. Use:
//
//   class Suite : public ::testing::TestWithParam<VectorLevelRun> {};
//   TEST_P(Suite, Name) {
//       const VectorLevelScope level(GetParam());
//       if (level.skipped()) GTEST_SKIP() << level.skip_reason();
//       ...
//   }
//   INSTANTIATE_TEST_SUITE_P(Levels, Suite, ::testing::ValuesIn(kEveryVectorLevel), vector_level_test_name);
//
// scripts/vector-levels-proven reads the names and skip reasons from the test output.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "platform/vector_level.h"

struct VectorLevelRun {
    int level;
    // False: the level-2 paths of a processor without AVX-512 VBMI and VNNI, forced by
    // the test seam whatever the processor has.
    bool avx512_bytes;
    // In the test's name and in its skip reason.
    const char *name;
};

// The name in test output instead of the value's bytes.
inline void PrintTo(const VectorLevelRun &r, std::ostream *os) { *os << r.name; }

inline const VectorLevelRun kEveryVectorLevel[] = {
    {0, true, "baseline"},
    {1, true, "avx2"},
    {2, true, "avx512"},
};
// Besides, the level-2 fallback for processors without VBMI and VNNI (the compositing's).
inline const VectorLevelRun kEveryVectorLevelAndFallback[] = {
    {0, true, "baseline"},
    {1, true, "avx2"},
    {2, true, "avx512"},
    {2, false, "avx512_without_vbmi_vnni"},
};

inline std::string vector_level_test_name(const ::testing::TestParamInfo<VectorLevelRun> &i) {
    return i.param.name;
}

// The highest level a test may run: the start level (the processor's highest, lowered by
// QV_KERNEL_LEVEL). The level in use stays as it was.
inline int highest_vector_level_to_test() {
    const int in_use = vector_level();
    const int start = set_vector_level(-1);
    set_vector_level(in_use);
    return start;
}

// Why `run` cannot go on this machine ("vector level avx512 not run: the processor lacks
// it"), or an empty text when it can.
inline std::string vector_level_skip_reason(const VectorLevelRun &run) {
    const std::string head = std::string("vector level ") + run.name + " not run: ";
    if (run.level > vector_level_available())
        return head + "the processor lacks " + (run.avx512_bytes ? "it" : vector_level_name(run.level));
    if (run.level > highest_vector_level_to_test()) {
        const char *asked = std::getenv("QV_KERNEL_LEVEL");  // only it lowers the start level
        return head + "QV_KERNEL_LEVEL=" + (asked ? asked : "") + " rules it out";
    }
    return "";
}

// Holds a run's level for its scope when the run can go here; gives back the level in
// use and the seam on leaving. The seam is set before the level and given back before
// the level is, so that kernels chosen when the level is set see it.
class VectorLevelScope {
  public:
    explicit VectorLevelScope(const VectorLevelRun &run) : reason_(vector_level_skip_reason(run)) {
        if (skipped()) return;
        previous_ = vector_level();
        set_vector_avx512_bytes_allowed(run.avx512_bytes);
        set_vector_level(run.level);
    }
    ~VectorLevelScope() {
        if (skipped()) return;
        set_vector_avx512_bytes_allowed(true);
        set_vector_level(previous_);
    }
    VectorLevelScope(const VectorLevelScope &) = delete;
    VectorLevelScope &operator=(const VectorLevelScope &) = delete;

    bool skipped() const { return !reason_.empty(); }
    const std::string &skip_reason() const { return reason_; }

  private:
    std::string reason_;
    int previous_ = -1;
};

// The vector level: QV_KERNEL_LEVEL read once and capped to the processor, the setter,
// and the analysis taking its level from the same place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analysis/kernels.h"
#include "platform/vector_level.h"
#include "unit/child_process.h"

namespace {

// Runs the start-up of the level in a child whose environment holds `text` (null: no
// variable) and returns what the child saw: "level analysis-level".
std::string start_level_with(const char *text) {
    const ChildResult r = run_in_child([text] {
        if (text)
            setenv("QV_KERNEL_LEVEL", text, 1);
        else
            unsetenv("QV_KERNEL_LEVEL");
        std::printf("%d %d", vector_level(), qv_kernels::current_level());
    });
    EXPECT_EQ(r.status, 42);
    return r.out;
}

TEST(VectorLevel, EnvironmentLowersTheLevelAndIsCappedToTheProcessor) {
    const int top = vector_level_available();
    ASSERT_GE(top, 0);
    ASSERT_LT(top, kVectorLevelCount);
    auto seen = [](int l) { return std::to_string(l) + " " + std::to_string(l); };
    struct Row {
        const char *text;
        int level;
    };
    // clang-format off
    const Row rows[] = {
        {nullptr, top}, {"0", 0},      {"1", std::min(1, top)}, {"2", std::min(2, top)},
        {"3", top},     {"99", top},   {"-1", top},             {"", top},
        {"one", top},   {"1x", top},   {" 0", 0},
    };
    // clang-format on
    for (const Row &r : rows)
        EXPECT_EQ(start_level_with(r.text), seen(r.level)) << (r.text ? r.text : "(unset)");
}

TEST(VectorLevel, SetterCapsAndGoesBackToTheStartLevel) {
    const ChildResult r = run_in_child([] {
        setenv("QV_KERNEL_LEVEL", "0", 1);
        const int top = vector_level_available();
        const int a = set_vector_level(top + 1);  // more than the processor has
        const int b = vector_level();
        const int c = set_vector_level(-1);  // back to QV_KERNEL_LEVEL
        const bool refused = !qv_kernels::select_level(top + 1);
        std::printf("%d %d %d %d %d", a == top, b == top, c, vector_level(), refused);
    });
    EXPECT_EQ(r.status, 42);
    EXPECT_EQ(r.out, "1 1 0 0 1");
}

TEST(VectorLevel, NamesOfTheLevels) {
    EXPECT_STREQ(vector_level_name(0), "baseline");
    EXPECT_STREQ(vector_level_name(1), "avx2");
    EXPECT_STREQ(vector_level_name(2), "avx512");
    EXPECT_STREQ(vector_level_name(3), "?");
    // The 512-bit byte instructions come only with level 2.
    if (vector_level_available() < 2) {
        EXPECT_FALSE(vector_has_avx512_bytes());
    }
}

}  // namespace

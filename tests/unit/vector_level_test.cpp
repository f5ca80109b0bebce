// The vector level: QV_KERNEL_LEVEL read once and capped to the processor, the setter,
// the analysis taking its level from the same place, and the tests' cases per level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analysis/kernels.h"
#include "platform/vector_level.h"
#include "unit/child_process.h"
#include "unit/vector_levels.h"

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

// The cases per level (unit/vector_levels.h) skip a level the processor lacks and one
// above the level QV_KERNEL_LEVEL sets, naming it, and run every other. Each environment
// in a child, whose start level is read from its own environment.
TEST(VectorLevel, TestCasesSkipTheLevelsThatCannotRunAndNameThem) {
    const int top = vector_level_available();
    // The reason from the rule: the processor first, then QV_KERNEL_LEVEL where it is a
    // level below the processor's.
    auto reason = [top](const char *env, const VectorLevelRun &run) -> std::string {
        const std::string head = std::string("vector level ") + run.name + " not run: ";
        if (run.level > top) return head + "the processor lacks " + (run.avx512_bytes ? "it" : "avx512");
        const bool lowers = env && std::string(env).find_first_not_of("012") == std::string::npos;
        if (lowers && run.level > std::atoi(env)) return head + "QV_KERNEL_LEVEL=" + env + " rules it out";
        return "";
    };
    for (const char *env : {static_cast<const char *>(nullptr), "0", "1", "2", "7", "one"}) {
        const ChildResult r = run_in_child([env] {
            if (env)
                setenv("QV_KERNEL_LEVEL", env, 1);
            else
                unsetenv("QV_KERNEL_LEVEL");
            set_vector_level(0);
            for (const VectorLevelRun &run : kEveryVectorLevelAndFallback)
                std::printf("%s|", vector_level_skip_reason(run).c_str());
            std::printf("%d", vector_level());  // kept at 0
        });
        std::string want;
        for (const VectorLevelRun &run : kEveryVectorLevelAndFallback) want += reason(env, run) + "|";
        EXPECT_EQ(r.status, 42);
        EXPECT_EQ(r.out, want + "0") << (env ? env : "(unset)");
    }
}

// A scope holds its level and the seam, and gives both back; a skipped run touches neither.
TEST(VectorLevel, ScopeHoldsTheLevelAndTheSeamAndGivesThemBack) {
    const ChildResult r = run_in_child([] {
        unsetenv("QV_KERNEL_LEVEL");
        const int top = vector_level_available();
        const bool bytes = vector_has_avx512_bytes();
        for (const VectorLevelRun &run : kEveryVectorLevelAndFallback) {
            set_vector_level(0);
            {
                const VectorLevelScope scope(run);
                if (scope.skipped() != (run.level > top))
                    std::printf("%s: skipped %d\n", run.name, scope.skipped());
                const int want = scope.skipped() ? 0 : run.level;
                if (vector_level() != want) std::printf("%s: level %d inside\n", run.name, vector_level());
                const bool want_bytes = bytes && (scope.skipped() || run.avx512_bytes);
                if (vector_has_avx512_bytes() != want_bytes) std::printf("%s: bytes inside\n", run.name);
            }
            if (vector_level() != 0) std::printf("%s: level %d after\n", run.name, vector_level());
            if (vector_has_avx512_bytes() != bytes) std::printf("%s: bytes after\n", run.name);
        }
    });
    EXPECT_EQ(r.status, 42);
    EXPECT_EQ(r.out, "");
}

}  // namespace

// The row team: every row done once, in whole blocks, whatever the count, block and
// team; the calling thread alone when no helper runs or a loop is already running.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/row_team.h"

namespace {

// What a loop did: how often each row was done, by which threads, and any block that
// was not one whole block of the split.
struct Trace {
    int count, block;
    std::unique_ptr<std::atomic<int>[]> done;
    std::mutex m;
    std::set<std::thread::id> threads;
    std::atomic<int> bad_blocks{0};

    Trace(int c, int b) : count(c), block(std::max(1, b)), done(new std::atomic<int>[std::max(1, c)]) {
        for (int i = 0; i < c; i++) done[i] = 0;
    }
    void run_block(int first, int end) {
        if (first < 0 || first % block != 0 || end != std::min(first + block, count)) bad_blocks++;
        for (int r = std::max(first, 0); r < std::min(end, count); r++) done[r]++;
        std::lock_guard<std::mutex> lock(m);
        threads.insert(std::this_thread::get_id());
    }
    int rows_not_done_once() const {
        int n = 0;
        for (int r = 0; r < count; r++) n += done[r] != 1;
        return n;
    }
};

class RowTeam : public ::testing::Test {
  protected:
    void SetUp() override { row_team_set_limit(0); }
    void TearDown() override { row_team_set_limit(0); }
};

TEST_F(RowTeam, EveryRowOnceInWholeBlocks) {
    struct Case {
        const char *name;
        int count, block, threads;
    } cases[] = {
        {"no rows", 0, 8, 8},
        {"one row", 1, 8, 8},
        {"odd rows, odd block, three threads", 1081, 7, 3},
        {"block longer than the loop", 5, 64, 8},
        {"blocks of one row", 257, 1, 8},
        {"block below one counts as one", 10, 0, 4},
        {"more threads than processors", 999, 3, 64},
        {"team of one", 100, 8, 1},
        {"a frame's rows", 1080, 8, 8},
    };
    for (const Case &c : cases) {
        // Many loops in a row: helpers still awake from one loop meet the next.
        for (int rep = 0; rep < 200; rep++) {
            Trace t(c.count, c.block);
            parallel_rows(c.count, c.block, c.threads, [&t](int first, int end) { t.run_block(first, end); });
            ASSERT_EQ(t.rows_not_done_once(), 0) << c.name << ", loop " << rep;
            ASSERT_EQ(t.bad_blocks.load(), 0) << c.name << ", loop " << rep;
            if (c.threads == 1) {
                ASSERT_EQ(t.threads.size(), 1u) << c.name;
            }
        }
    }
}

// Blocks that sleep leave the processors free: woken helpers get to run and take blocks.
TEST_F(RowTeam, HelpersTakeBlocks) {
    if (processor_count() < 2) GTEST_SKIP() << "one processor";
    const RowTeamStats before = row_team_stats();
    Trace t(400, 1);
    parallel_rows(400, 1, 4, [&t](int first, int end) {
        t.run_block(first, end);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    EXPECT_EQ(t.rows_not_done_once(), 0);
    EXPECT_GT(t.threads.size(), 1u);
    EXPECT_LE(t.threads.size(), 4u);
    const RowTeamStats after = row_team_stats();
    EXPECT_GT(after.helper_blocks, before.helper_blocks);
    // Every helper that did blocks counts once, with its delay from the loop's start.
    EXPECT_GE(after.joins - before.joins, 1);
    EXPECT_LE(after.joins - before.joins, 3);
    // A join counted without its delay would leave the total where it was.
    EXPECT_GT(after.join_ns, before.join_ns);
}

// After a frame's last loop the helpers go to sleep at once; the next loop wakes them
// again, and they still take blocks.
TEST_F(RowTeam, HelpersSentToRestJoinTheNextLoop) {
    if (processor_count() < 2) GTEST_SKIP() << "one processor";
    for (int frame = 0; frame < 20; frame++) {
        Trace quick(1080, 8);
        parallel_rows(1080, 8, 8, [&quick](int first, int end) { quick.run_block(first, end); });
        row_team_rest();
        ASSERT_EQ(quick.rows_not_done_once(), 0) << "frame " << frame;
        ASSERT_EQ(quick.bad_blocks.load(), 0) << "frame " << frame;
    }
    const RowTeamStats before = row_team_stats();
    Trace t(200, 1);
    parallel_rows(200, 1, 4, [&t](int first, int end) {
        t.run_block(first, end);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    row_team_rest();
    EXPECT_EQ(t.rows_not_done_once(), 0);
    EXPECT_GT(t.threads.size(), 1u);
    EXPECT_GT(row_team_stats().helper_blocks, before.helper_blocks);
}

TEST_F(RowTeam, TheLimitCapsTheTeam) {
    row_team_set_limit(1);
    EXPECT_EQ(row_team_limit(), 1);
    Trace t(500, 2);
    const std::thread::id caller = std::this_thread::get_id();
    parallel_rows(500, 2, 8, [&t](int first, int end) { t.run_block(first, end); });
    EXPECT_EQ(t.rows_not_done_once(), 0);
    EXPECT_EQ(t.threads, std::set<std::thread::id>{caller});
    row_team_set_limit(0);
    EXPECT_EQ(row_team_limit(), processor_count());
}

// A forked child has the team's records but none of its helper threads: woken helpers
// that never run. Its calling thread does every row alone and returns.
TEST_F(RowTeam, CallerFinishesAloneWhenNoHelperRuns) {
    if (processor_count() < 2) GTEST_SKIP() << "one processor";
    parallel_rows(64, 1, 8, [](int, int) {});  // the helpers exist
    ASSERT_GE(row_team_stats().helpers, 1);
    // Helpers of that loop have gone back to sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Trace t(1080, 8);
        parallel_rows(1080, 8, 8, [&t](int first, int end) { t.run_block(first, end); });
        const bool ok = t.rows_not_done_once() == 0 && t.bad_blocks == 0 &&
                        t.threads == std::set<std::thread::id>{std::this_thread::get_id()};
        _exit(ok ? 0 : 3);
    }
    int status = 0;
    pid_t done = 0;
    for (int waited = 0; waited < 10000 && (done = waitpid(child, &status, WNOHANG)) == 0; waited++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the loop waited for helpers that do not exist";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a row not done once, or done by another thread";
}

TEST_F(RowTeam, ALoopInsideABlockRunsOnItsOwnThread) {
    Trace outer(64, 4);
    std::atomic<int> inner_bad{0};
    parallel_rows(64, 4, 8, [&](int first, int end) {
        outer.run_block(first, end);
        Trace inner(33, 5);
        parallel_rows(33, 5, 8, [&inner](int f, int e) { inner.run_block(f, e); });
        if (inner.rows_not_done_once() != 0 || inner.bad_blocks != 0 ||
            inner.threads != std::set<std::thread::id>{std::this_thread::get_id()})
            inner_bad++;
    });
    EXPECT_EQ(outer.rows_not_done_once(), 0);
    EXPECT_EQ(inner_bad.load(), 0);
}

TEST_F(RowTeam, LoopsFromTwoThreadsAtOnce) {
    std::atomic<int> bad{0};
    auto loops = [&bad](int count) {
        for (int rep = 0; rep < 300; rep++) {
            Trace t(count, 3);
            parallel_rows(count, 3, 8, [&t](int first, int end) { t.run_block(first, end); });
            if (t.rows_not_done_once() != 0 || t.bad_blocks != 0) bad++;
        }
    };
    std::thread other(loops, 301);
    loops(250);
    other.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace

// The order of the start step's hand-over: a worker's busy flag is set before its thread
// is created, so that a worker which ends before the creation call returns still leaves
// its flag clear, its run is collected and the next edit starts the next run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "analysis_fixture.h"

namespace {

using fx::AnalysisTest;

// Thread creation stand-in whose worker ends before the call returns: the worker runs
// on a thread of its own, which is joined; the handle returned is that of a thread with
// nothing to do, for the collection to join.
std::atomic<int> created{0};
int nothing_to_do(void *) { return 0; }
SDL_Thread *create_and_finish(SDL_ThreadFunction fn, void *data) {
    created++;
    std::thread worker([fn, data] { fn(data); });
    worker.join();
    return SDL_CreateThread(nothing_to_do, nullptr, nullptr);
}

class AnalysisStartOrder : public AnalysisTest {
  protected:
    void SetUp() override {
        AnalysisTest::SetUp();
        created = 0;
    }
    // A textured pair whose right image shows the left one `disparity` columns further
    // right.
    static void shifted_pair(int w, int h, int disparity) {
        auto textured = [](int d) {
            return [d](int x, int y, uint8_t *p) {
                for (int b = 0; b < 3; b++) p[b] = fx::noise(x - d, y, b);
            };
        };
        set_pair(fx::make_image(w, h, textured(0)), fx::make_image(w, h, textured(disparity)));
    }
    // One iteration of the loop's analysis stage.
    static void analysis_stage() {
        if (analysis_start_step(viewer)) {
            analysis_collect_step();
            deviation_text_step();
        }
    }
};

TEST_F(AnalysisStartOrder, WorkersThatEndBeforeTheirCreationReturnsLeaveTheRunCollectable) {
    shifted_pair(1024, 768, 3);
    struct Case {
        int (*procs)();
        int workers;
    } cases[] = {{fx::procs_8, 3}, {fx::procs_3, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.workers << " workers");
        reset();
        created = 0;
        analysis_processor_count = c.procs;
        analysis_create_thread = create_and_finish;

        // The whole preview: 3 preview pixels are 3 analysis pixels. The workers have
        // ended when the start returns, and the same iteration collects their run.
        set_selection(0, 1023, 0, 767);
        analysis_stage();
        ASSERT_EQ(created.load(), c.workers);
        for (int k = 0; k < 3; k++) EXPECT_EQ(Thread_Running[k].load(), 0) << "busy flag of worker " << k;
        EXPECT_EQ(Thread_RunningAll.load(), 0);
        EXPECT_EQ(Dev_All_Pro, 0);
        EXPECT_EQ(wmin_error, 3.0f);
        EXPECT_STREQ(dev_all_str, "0");

        // An edit: the next iteration starts a new run, collected as well. The left half
        // is analysed 1024 / 768 times enlarged: the same content lies 4 pixels apart.
        set_selection(0, 511, 0, 767);
        WidthHasMoved = 1;
        std::strcpy(dev_all_str, "old");
        analysis_stage();
        EXPECT_EQ(created.load(), 2 * c.workers);
        for (int k = 0; k < 3; k++) EXPECT_EQ(Thread_Running[k].load(), 0) << "busy flag of worker " << k;
        EXPECT_EQ(Thread_RunningAll.load(), 0);
        EXPECT_EQ(Dev_All_Pro, 0);
        EXPECT_EQ(wmin_error, 4.0f);
        EXPECT_STREQ(dev_all_str, "0");
    }
}

}  // namespace

// Speed of the compositing and of the crosstalk tables, against a plain copy of the
// same frame (the memory-bandwidth yardstick) and the pixel-at-a-time reference.
// Compare the figures of one run as ratios; BM_CompositeOverCopy times the composite
// and the copy in turn, so its ratio holds even where the machine's speed drifts, and
// BM_ParallelYardstick shows how much parallel work the machine gives at all.
// BM_CompositeUnderLoad times the composite beside threads that keep processors busy,
// and BM_FramesWhileAnalysing the frames of the loop while an analysis runs on its
// workers, each against its yardstick measured in the same iterations.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <immintrin.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analysis.h"
#include "num_bib/num_bib.h"
#include "platform/row_team.h"
#include "platform/vector_level.h"
#include "unit/compositing_reference.h"
#include "unit/preview_fixture.h"
#include "viewer/calibration.h"
#include "viewer/compositing.h"

namespace {

PreviewPair g_pair;

void setup(int wp, int hp, int type) {
    g_pair.make(wp, hp, 5);
    neutral_display();
    Toggle_A = type;
    Shift = 7;
    phantogram = 0.3f;
    edgewarp = -0.4f;
    verticalax = 0.25f;
    commontrapez = 0.3f;
    symtrapez = -0.1f;
    ccorr = 0.93f;
    Selection[0] = wp / 8;
    Selection[1] = hp / 8;
    Selection[2] = wp * 3 / 4;
    Selection[3] = hp * 3 / 4;
    Curt_L = wp / 40;
    Curt_R = wp / 50;
    Toggle_G = 3;
}

// Argument 0 means all the processors.
int thread_count(int64_t arg) { return arg > 0 ? static_cast<int>(arg) : processor_count(); }

void BM_Composite(benchmark::State &state) {
    setup(state.range(0), state.range(1), state.range(2));
    const int threads = thread_count(state.range(3));
    row_team_set_limit(threads);
    for (auto _ : state) {
        composite_preview(frame_setup());
        benchmark::DoNotOptimize(bits_scr[0]);
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = threads;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(g_pair.out.size()));
}

void BM_Reference(benchmark::State &state) {
    setup(state.range(0), state.range(1), state.range(2));
    std::vector<unsigned char> out(g_pair.out.size());
    for (auto _ : state) {
        ref::composite(out.data());
        benchmark::DoNotOptimize(out[0]);
    }
}

// The yardstick: a plain copy of one frame. Cached: the same two buffers every time,
// so that, like the composite's two source frames and work bitmap in BM_Composite, they
// stay in the processor's caches; this is the yardstick the ratios use.
void BM_Memcpy(benchmark::State &state) {
    setup(state.range(0), state.range(1), 0);
    const size_t bytes = g_pair.out.size();
    for (auto _ : state) {
        std::memcpy(g_pair.out.data(), g_pair.left.data(), bytes);
        benchmark::DoNotOptimize(g_pair.out[0]);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// The same copy from and to main memory: each iteration copies another pair of frames
// of a pool larger than the last-level cache the system reports (at least 256 MB).
void BM_MemcpyUncached(benchmark::State &state) {
    const size_t pitch = (3 * static_cast<size_t>(state.range(0)) + 3) & ~size_t(3);
    const size_t bytes = pitch * static_cast<size_t>(state.range(1));
    const long l3 = sysconf(_SC_LEVEL3_CACHE_SIZE);
    size_t pool = std::max<size_t>(size_t(256) << 20, l3 > 0 ? static_cast<size_t>(l3) * 5 / 4 : 0);
    pool = std::min<size_t>(pool, size_t(1) << 30);
    const size_t frames = pool / bytes;
    static std::vector<unsigned char> buffer;
    buffer.assign(frames * bytes, 1);
    size_t k = 0;
    for (auto _ : state) {
        unsigned char *src = buffer.data() + (k % frames) * bytes;
        unsigned char *dst = buffer.data() + ((k + frames / 2) % frames) * bytes;
        std::memcpy(dst, src, bytes);
        benchmark::DoNotOptimize(dst[0]);
        benchmark::ClobberMemory();
        k++;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["pool_MB"] = static_cast<double>(frames * bytes >> 20);
    buffer.clear();
    buffer.shrink_to_fit();
}

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Runs f `times` times and returns the seconds of the last run, so that the measured
// run finds the caches as it would in a loop of its own.
template <class F>
double warm_run(F f, int times = 3) {
    for (int k = 1; k < times; k++) f();
    const auto a = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - a).count();
}

void composite_once() {
    composite_preview(frame_setup());
    benchmark::DoNotOptimize(bits_scr[0]);
    benchmark::ClobberMemory();
}

// The composite against the cached copy of the same frame, both timed in turn within
// each iteration: on a machine whose speed drifts during the run (other virtual
// machines on the host, frequency changes) both change alike. The counters give the
// medians of the two times and their ratio.
void BM_CompositeOverCopy(benchmark::State &state) {
    setup(state.range(0), state.range(1), state.range(2));
    const int threads = thread_count(state.range(3));
    const size_t bytes = g_pair.out.size();
    std::vector<double> tc, tm;
    for (auto _ : state) {
        // The same copy as the yardstick's: into the work bitmap, which the composite
        // then writes over.
        tm.push_back(warm_run(
            [&] {
                std::memcpy(g_pair.out.data(), g_pair.left.data(), bytes);
                benchmark::DoNotOptimize(g_pair.out[0]);
                benchmark::ClobberMemory();
            },
            10));
        row_team_set_limit(threads);
        tc.push_back(warm_run(composite_once));
        state.SetIterationTime(tc.back());
    }
    const double c = median(tc), m = median(tm);
    state.counters["threads"] = threads;
    state.counters["copy_us"] = m * 1e6;
    state.counters["composite_us"] = c * 1e6;
    state.counters["x_copy"] = c / m;
}

// Twelve independent chains of 256-bit multiply-adds: arithmetic that keeps the vector
// units busy, as the composite does, rather than waiting on one chain's latency.
__attribute__((target("avx2,fma"))) double vector_chains(double seed) {
    __m256d v[12];
    for (int k = 0; k < 12; k++) v[k] = _mm256_set1_pd(seed + k);
    const __m256d a = _mm256_set1_pd(1.0000001), b = _mm256_set1_pd(1e-9);
    for (int i = 0; i < 400000; i++)
        for (int k = 0; k < 12; k++) v[k] = _mm256_fmadd_pd(v[k], a, b);
    __m256d s = v[0];
    for (int k = 1; k < 12; k++) s = _mm256_add_pd(s, v[k]);
    return _mm256_cvtsd_f64(s);
}

// The machine's own parallel yardsticks: the same amount of arithmetic per thread, with
// no memory traffic, on one thread and on all threads in turn. On a machine whose
// processors are shared with other virtual machines or slow down when all of them run,
// all threads finish later than one: the counters give how many times more work all
// threads do in the time of one, the best any parallel composite can reach here.
// "throughput": one chain of scalar arithmetic per thread, bound by its latency, which
// processors that share their units still run side by side; "vector_throughput": work
// that fills the vector units (where the processor has 256-bit multiply-adds), which
// such processors share.
void BM_ParallelYardstick(benchmark::State &state) {
    const int threads = omp_get_num_procs();
    const bool vec = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    auto work = [](int t, bool vector) {
        omp_set_num_threads(t);
        const auto a = Clock::now();
#pragma omp parallel
        {
            if (vector) {
                benchmark::DoNotOptimize(vector_chains(1.0 + omp_get_thread_num()));
            } else {
                double v = 1.0 + omp_get_thread_num();
                for (int i = 0; i < 2000000; i++) v = v * 1.0000001 + 1e-9;
                benchmark::DoNotOptimize(v);
            }
        }
        return std::chrono::duration<double>(Clock::now() - a).count();
    };
    std::vector<double> t1s, tns, v1s, vns;
    for (auto _ : state) {
        t1s.push_back(warm_run([&] { work(1, false); }));
        tns.push_back(warm_run([&] { work(threads, false); }));
        if (vec) {
            v1s.push_back(warm_run([&] { work(1, true); }));
            vns.push_back(warm_run([&] { work(threads, true); }));
        }
        state.SetIterationTime(tns.back());
    }
    state.counters["threads"] = threads;
    state.counters["throughput"] = threads * median(t1s) / median(tns);
    if (vec) state.counters["vector_throughput"] = threads * median(v1s) / median(vns);
}

// Tables of their own and calibration values for the crosstalk-table benchmarks.
void hinv_setup() {
    static unsigned char **hr = New_cMatrix(256, 256, "bench h_r_inv");
    static unsigned char **hc = New_cMatrix(256, 256, "bench h_c_inv");
    h_r_inv = hr;
    h_c_inv = hc;
    black_red = 0.1f;
    white_red = 0.2f;
    black_cya = 0.08f;
    white_cya = 0.15f;
}

void BM_MakeHinv(benchmark::State &state) {
    hinv_setup();
    const int threads = thread_count(state.range(0));
    row_team_set_limit(threads);
    for (auto _ : state) {
        make_hinv();
        benchmark::DoNotOptimize(h_r_inv[128][128]);
    }
    state.counters["threads"] = threads;
}

// Threads that keep processors busy with arithmetic, as other programs or the
// analysis workers do; paused, they sleep.
class BusyThreads {
  public:
    explicit BusyThreads(int n) {
        for (int k = 0; k < n; k++) threads_.emplace_back([this, k] { spin(k); });
    }
    ~BusyThreads() {
        stop_ = true;
        for (std::thread &t : threads_) t.join();
    }
    void pause(bool p) { paused_ = p; }

  private:
    void spin(int k) {
        double v = 1.0 + k;
        while (!stop_) {
            if (paused_) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                continue;
            }
            for (int i = 0; i < 20000; i++) v = v * 1.0000001 + 1e-9;
            benchmark::DoNotOptimize(v);
        }
    }
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false}, paused_{false};
};

// What happened in one frame: its time, its parts, and what held it up.
struct FrameRecord {
    double seconds = 0;
    double hinv = 0, composite = 0;  // the crosstalk tables and the composite (loop frames)
    long long tail_ns = 0;           // the caller's wait for helpers' last blocks
    long preempted = 0;              // involuntary context switches of the calling thread
    long faults = 0;                 // page faults (minor and major)
};

double g_hinv_seconds = 0, g_composite_seconds = 0;

// A frame of the loop: the loop sleeps a millisecond between frames, so the team's
// helpers have gone to sleep when the frame starts.
FrameRecord recorded_frame(void (*frame)()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    FrameRecord r;
    rusage u0, u1;
    getrusage(RUSAGE_THREAD, &u0);
    const RowTeamStats s0 = row_team_stats();
    g_hinv_seconds = g_composite_seconds = 0;
    const auto a = Clock::now();
    frame();
    r.seconds = std::chrono::duration<double>(Clock::now() - a).count();
    const RowTeamStats s1 = row_team_stats();
    getrusage(RUSAGE_THREAD, &u1);
    r.hinv = g_hinv_seconds;
    r.composite = g_composite_seconds;
    r.tail_ns = s1.tail_ns - s0.tail_ns;
    r.preempted = u1.ru_nivcsw - u0.ru_nivcsw;
    r.faults = (u1.ru_minflt - u0.ru_minflt) + (u1.ru_majflt - u0.ru_majflt);
    return r;
}

double paced_frame(void (*frame)()) { return recorded_frame(frame).seconds; }

// The 1920 x 1080 composite with all corrections, with every processor allowed, while
// k other threads keep processors busy (first argument: k, -1 meaning all processors
// but one), against the single-threaded composite on the quiet machine, both measured
// in each iteration. Counters: the medians, their ratio ("x_quiet_1t";
// manual time: the loaded frame), the target ratio (1.5 / (P - k), or 1.1 for P - 1
// busy threads), blocks done by helpers per frame, the helpers that joined a frame and
// their mean delay from its start, the caller's time in waking them, and its wait for
// their last blocks.
void BM_CompositeUnderLoad(benchmark::State &state) {
    setup(1920, 1080, 0);
    const int P = processor_count();
    const int k = state.range(0) < 0 ? P - 1 : std::min<int>(static_cast<int>(state.range(0)), P - 1);
    BusyThreads busy(k);
    std::vector<double> quiet, loaded;
    RowTeamStats s1{};
    for (auto _ : state) {
        busy.pause(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        row_team_set_limit(1);
        quiet.push_back(warm_run(composite_once));
        row_team_set_limit(0);
        busy.pause(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        double t = 0;
        const RowTeamStats a = row_team_stats();
        for (int f = 0; f < 8; f++) {
            loaded.push_back(paced_frame(composite_once));
            t += loaded.back();
        }
        const RowTeamStats b = row_team_stats();
        s1.loops += b.loops - a.loops;
        s1.helper_blocks += b.helper_blocks - a.helper_blocks;
        s1.tail_ns += b.tail_ns - a.tail_ns;
        s1.joins += b.joins - a.joins;
        s1.join_ns += b.join_ns - a.join_ns;
        s1.wake_ns += b.wake_ns - a.wake_ns;
        state.SetIterationTime(t / 8);
    }
    const double q = median(quiet), l = median(loaded);
    state.counters["busy"] = k;
    state.counters["quiet_1t_us"] = q * 1e6;
    state.counters["loaded_us"] = l * 1e6;
    state.counters["loaded_p90_us"] = [&] {
        std::sort(loaded.begin(), loaded.end());
        return loaded[loaded.size() * 9 / 10] * 1e6;
    }();
    state.counters["x_quiet_1t"] = l / q;
    if (s1.loops > 0) {
        state.counters["helper_blocks"] = static_cast<double>(s1.helper_blocks) / s1.loops;
        state.counters["tail_us"] = s1.tail_ns * 1e-3 / s1.loops;
        state.counters["joins"] = static_cast<double>(s1.joins) / s1.loops;
        if (s1.joins > 0) state.counters["join_us"] = s1.join_ns * 1e-3 / s1.joins;
        state.counters["wake_us"] = s1.wake_ns * 1e-3 / s1.loops;
    }
    state.counters["target"] = k == P - 1 ? 1.1 : 1.5 / (P - k);
}

// The preview pair as the analysis's source bitmaps, the selection as its edges.
void analysis_setup() {
    static FIBITMAP *l = nullptr, *r = nullptr;
    if (!l) {
        FreeImage_Initialise(FALSE);
        l = FreeImage_Allocate(WP, HP, 24, 0, 0, 0);
        r = FreeImage_Allocate(WP, HP, 24, 0, 0, 0);
        for (int y = 0; y < HP; y++) {
            std::memcpy(FreeImage_GetScanLine(l, y), g_pair.left.data() + static_cast<size_t>(y) * MyPitch,
                        3 * WP);
            std::memcpy(FreeImage_GetScanLine(r, y), g_pair.right.data() + static_cast<size_t>(y) * MyPitch,
                        3 * WP);
        }
    }
    finput_l = l;
    finput_r = r;
    ArgCount = 23;
    FrameLeft_x = static_cast<uint16_t>(Selection[0]);
    FrameTop_y = static_cast<uint16_t>(Selection[1]);
    FrameRight_x = static_cast<uint16_t>(Selection[0] + Selection[2] - 1);
    FrameBottom_y = static_cast<uint16_t>(Selection[1] + Selection[3] - 1);
}

// A frame as the loop draws it: the crosstalk tables, then the composite.
void loop_frame() {
    const auto a = Clock::now();
    make_hinv();
    const auto b = Clock::now();
    composite_once();
    g_hinv_seconds = std::chrono::duration<double>(b - a).count();
    g_composite_seconds = std::chrono::duration<double>(Clock::now() - b).count();
}

// One analysis as the loop runs it after an edit: started, then polled once per loop
// iteration until it is collected; with `frames`, each iteration also draws a frame.
// Returns the seconds from the start to the collection.
double analysis_run(bool frames, std::vector<FrameRecord> *frame_records) {
    WidthHasMoved = 1;
    const auto a = Clock::now();
    analysis_start_step(analysis_input_now());
    for (;;) {
        if (frames)
            frame_records->push_back(recorded_frame(loop_frame));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        analysis_collect_step();
        if (!Thread_RunningAll) break;
    }
    return std::chrono::duration<double>(Clock::now() - a).count();
}

// The interactive loop after an edit: frames (crosstalk tables and the 1920 x 1080
// composite, a millisecond apart) drawn on the main thread while one analysis of the
// selection runs on its three workers. Each iteration runs, in turn, quiet frames, the
// analysis alone, and the analysis with frames. Counters: the quiet frame's median, the
// median, 90th percentile and worst frame during the analysis against it, the share of
// frames slower than twice the quiet median ("over_2x", and "quiet_over_2x" and
// "x_worst_quiet_frame" for the quiet frames themselves: what the machine does to frames
// without any analysis), what the slowest frame waited for ("worst_*": its two parts,
// the caller's wait for helpers' last blocks, the main thread's involuntary switches and
// page faults), and the analysis time from start to collection with frames against the
// analysis alone (medians).
void BM_FramesWhileAnalysing(benchmark::State &state) {
    setup(1920, 1080, 0);
    analysis_setup();
    row_team_set_limit(0);
    std::vector<double> quiet, alone, with_frames;
    std::vector<FrameRecord> records;
    for (auto _ : state) {
        for (int f = 0; f < 8; f++) quiet.push_back(paced_frame(loop_frame));
        alone.push_back(analysis_run(false, nullptr));
        with_frames.push_back(analysis_run(true, &records));
        state.SetIterationTime(with_frames.back());
    }
    std::vector<double> during;
    for (const FrameRecord &r : records) during.push_back(r.seconds);
    const double q = median(quiet), d = median(during);
    const double worst = *std::max_element(during.begin(), during.end());
    // What the slowest frame during the analysis waited for: the helpers' last blocks
    // (a helper that the system took off its processor in the middle of a block), the
    // main thread itself being taken off (involuntary switches), or page faults.
    const FrameRecord &slowest =
        *std::max_element(records.begin(), records.end(),
                          [](const FrameRecord &x, const FrameRecord &y) { return x.seconds < y.seconds; });
    state.counters["worst_tail_us"] = slowest.tail_ns * 1e-3;
    state.counters["worst_preempted"] = static_cast<double>(slowest.preempted);
    state.counters["worst_faults"] = static_cast<double>(slowest.faults);
    state.counters["worst_hinv_us"] = slowest.hinv * 1e6;
    state.counters["worst_composite_us"] = slowest.composite * 1e6;
    state.counters["workers"] = Cores == 4 ? 3 : (Cores == 3 ? 1 : 0);
    state.counters["quiet_frame_us"] = q * 1e6;
    state.counters["frame_us"] = d * 1e6;
    state.counters["worst_frame_us"] = worst * 1e6;
    state.counters["x_frame"] = d / q;
    state.counters["x_worst_frame"] = worst / q;
    state.counters["x_worst_quiet_frame"] = *std::max_element(quiet.begin(), quiet.end()) / q;
    auto share_over = [q](const std::vector<double> &v, double x) {
        return static_cast<double>(std::count_if(v.begin(), v.end(), [&](double t) { return t > x * q; })) /
               static_cast<double>(v.size());
    };
    state.counters["over_2x"] = share_over(during, 2);
    state.counters["quiet_over_2x"] = share_over(quiet, 2);
    state.counters["frames"] = static_cast<double>(during.size());
    std::sort(during.begin(), during.end());
    state.counters["x_p90_frame"] = during[during.size() * 9 / 10] / q;
    state.counters["analysis_alone_ms"] = median(alone) * 1e3;
    state.counters["analysis_ms"] = median(with_frames) * 1e3;
    state.counters["x_analysis"] = median(with_frames) / median(alone);
}

// Every vector level the processor has, side by side: each iteration runs the work on one
// thread at every level in turn, so that all levels meet the same moment of a machine
// whose speed drifts. The counters give the median time of each level (in the unit
// named by suffix, scale per second) and its ratio to the widest level.
// QV_KERNEL_LEVEL does not limit these benchmarks.
template <class Work>
void levels_side_by_side(benchmark::State &state, Work work, double scale, const char *suffix) {
    const int top = vector_level_available();
    std::vector<std::vector<double>> times(top + 1);
    row_team_set_limit(1);
    for (auto _ : state) {
        for (int level = top; level >= 0; level--) {
            set_vector_level(level);
            times[level].push_back(warm_run(work));
        }
        state.SetIterationTime(times[top].back());
    }
    set_vector_level(-1);
    row_team_set_limit(0);
    const double widest = median(times[top]);
    for (int level = 0; level <= top; level++) {
        const double t = median(times[level]);
        state.counters[std::string(vector_level_name(level)) + suffix] = t * scale;
        state.counters[std::string(vector_level_name(level)) + "_x"] = t / widest;
    }
}

// The composite at every level.
void BM_CompositeLevels(benchmark::State &state) {
    setup(state.range(0), state.range(1), state.range(2));
    levels_side_by_side(state, composite_once, 1e3, "_ms");
}

// The crosstalk tables at every level.
void BM_MakeHinvLevels(benchmark::State &state) {
    hinv_setup();
    levels_side_by_side(
        state,
        [] {
            make_hinv();
            benchmark::DoNotOptimize(h_r_inv[128][128]);
        },
        1e6, "_us");
}

}  // namespace

// Arguments: width, height (and for the composite: display type 0 grey, 1 colour,
// 2 interlaced; thread count, 0 meaning all processors).
BENCHMARK(BM_Memcpy)->Args({820, 600})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyUncached)->Args({820, 600})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Composite)
    ->ArgsProduct({{820}, {600}, {0, 1, 2}, {1, 2, 4, 0}})
    ->ArgsProduct({{1920}, {1080}, {0, 1, 2}, {1, 2, 4, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_CompositeOverCopy)
    ->ArgsProduct({{820}, {600}, {0, 1, 2}, {1}})
    ->ArgsProduct({{1920}, {1080}, {0, 1, 2}, {1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
BENCHMARK(BM_ParallelYardstick)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_Reference)
    ->Args({820, 600, 0})
    ->Args({820, 600, 1})
    ->Args({820, 600, 2})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 2})
    ->Unit(benchmark::kMicrosecond);
// Argument: thread count, 0 meaning all processors.
BENCHMARK(BM_MakeHinv)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
// Argument: busy threads, -1 meaning all processors but one.
BENCHMARK(BM_CompositeUnderLoad)
    ->Arg(0)
    ->Arg(3)
    ->Arg(-1)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(100);
BENCHMARK(BM_FramesWhileAnalysing)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

// Arguments: width, height, display type; one thread.
BENCHMARK(BM_CompositeLevels)
    ->ArgsProduct({{1920}, {1080}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
BENCHMARK(BM_MakeHinvLevels)->Unit(benchmark::kMicrosecond)->UseManualTime();

BENCHMARK_MAIN();

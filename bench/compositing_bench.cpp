// Speed of the compositing and of the crosstalk tables, against a plain copy of the
// same frame (the memory-bandwidth yardstick) and the pixel-at-a-time reference.
// Compare the figures of one run as ratios; BM_CompositeOverCopy times the composite
// and the copy in turn, so its ratio holds even where the machine's speed drifts, and
// BM_ParallelYardstick shows how much parallel work the machine gives at all.
// The thread figures assume OpenMP's default wait policy, under which the team waits
// for the next frame awake; with OMP_WAIT_POLICY=passive (kinder to other busy
// processes on a shared machine) each frame also pays for waking the team, which
// shows on the small frame.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <immintrin.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "num_bib/num_bib.h"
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
int thread_count(int64_t arg) { return arg > 0 ? static_cast<int>(arg) : omp_get_num_procs(); }

void BM_Composite(benchmark::State &state) {
    setup(state.range(0), state.range(1), state.range(2));
    const int threads = thread_count(state.range(3));
    omp_set_num_threads(threads);
    for (auto _ : state) {
        composite_preview(frame_setup());
        benchmark::DoNotOptimize(bits_scr[0]);
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = threads;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g_pair.out.size()));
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
        tm.push_back(warm_run([&] {
            std::memcpy(g_pair.out.data(), g_pair.left.data(), bytes);
            benchmark::DoNotOptimize(g_pair.out[0]);
            benchmark::ClobberMemory();
        }, 10));
        omp_set_num_threads(threads);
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

void BM_MakeHinv(benchmark::State &state) {
    static unsigned char **hr = New_cMatrix(256, 256, "bench h_r_inv");
    static unsigned char **hc = New_cMatrix(256, 256, "bench h_c_inv");
    h_r_inv = hr;
    h_c_inv = hc;
    black_red = 0.1f;
    white_red = 0.2f;
    black_cya = 0.08f;
    white_cya = 0.15f;
    const int threads = thread_count(state.range(0));
    omp_set_num_threads(threads);
    for (auto _ : state) {
        make_hinv();
        benchmark::DoNotOptimize(h_r_inv[128][128]);
    }
    state.counters["threads"] = threads;
}

// Every vector level the processor has, side by side: each iteration composites the
// frame on one thread at every level in turn, so that all levels meet the same moment of
// a machine whose speed drifts. The counters give the median time of each level and its
// ratio to the widest level. QV_KERNEL_LEVEL does not limit this benchmark.
void BM_CompositeLevels(benchmark::State &state) {
    setup(state.range(0), state.range(1), state.range(2));
    const int top = vector_level_available();
    std::vector<std::vector<double>> times(top + 1);
    omp_set_num_threads(1);
    for (auto _ : state) {
        for (int level = top; level >= 0; level--) {
            set_vector_level(level);
            times[level].push_back(warm_run(composite_once));
        }
        state.SetIterationTime(times[top].back());
    }
    set_vector_level(-1);
    const double widest = median(times[top]);
    for (int level = 0; level <= top; level++) {
        const double t = median(times[level]);
        state.counters[std::string(vector_level_name(level)) + "_ms"] = t * 1e3;
        state.counters[std::string(vector_level_name(level)) + "_x"] = t / widest;
    }
}

// The crosstalk tables at every level in turn, on one thread, as above.
void BM_MakeHinvLevels(benchmark::State &state) {
    static unsigned char **hr = New_cMatrix(256, 256, "bench h_r_inv");
    static unsigned char **hc = New_cMatrix(256, 256, "bench h_c_inv");
    h_r_inv = hr;
    h_c_inv = hc;
    black_red = 0.1f;
    white_red = 0.2f;
    black_cya = 0.08f;
    white_cya = 0.15f;
    const int top = vector_level_available();
    std::vector<std::vector<double>> times(top + 1);
    omp_set_num_threads(1);
    for (auto _ : state) {
        for (int level = top; level >= 0; level--) {
            set_vector_level(level);
            times[level].push_back(warm_run([] {
                make_hinv();
                benchmark::DoNotOptimize(h_r_inv[128][128]);
            }));
        }
        state.SetIterationTime(times[top].back());
    }
    set_vector_level(-1);
    const double widest = median(times[top]);
    for (int level = 0; level <= top; level++) {
        const double t = median(times[level]);
        state.counters[std::string(vector_level_name(level)) + "_us"] = t * 1e6;
        state.counters[std::string(vector_level_name(level)) + "_x"] = t / widest;
    }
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
BENCHMARK(BM_Reference)->Args({820, 600, 0})->Args({820, 600, 1})->Args({820, 600, 2})
    ->Args({1920, 1080, 0})->Args({1920, 1080, 1})->Args({1920, 1080, 2})
    ->Unit(benchmark::kMicrosecond);
// Argument: thread count, 0 meaning all processors.
BENCHMARK(BM_MakeHinv)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
// Arguments: width, height, display type; one thread.
BENCHMARK(BM_CompositeLevels)
    ->ArgsProduct({{1920}, {1080}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
BENCHMARK(BM_MakeHinvLevels)->Unit(benchmark::kMicrosecond)->UseManualTime();

BENCHMARK_MAIN();

// Speed of the compositing and of the crosstalk tables, against a plain copy of the
// same frame (the memory-bandwidth yardstick) and the pixel-at-a-time reference.
// Compare the figures of one run as ratios. On a machine shared with other busy
// processes, OpenMP threads that spin while they wait take processor time from the
// threads that work: run with OMP_WAIT_POLICY=passive there.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstring>
#include <vector>

#include "num_bib/num_bib.h"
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

void threads_arg(const benchmark::State &state) {
    omp_set_num_threads(state.range(3) ? omp_get_num_procs() : 1);
}

void BM_Composite(benchmark::State &state) {
    setup(state.range(0), state.range(1), state.range(2));
    threads_arg(state);
    for (auto _ : state) {
        composite_preview(frame_setup());
        benchmark::DoNotOptimize(bits_scr[0]);
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(3) ? "all threads" : "one thread");
    state.counters["threads"] = state.range(3) ? omp_get_num_procs() : 1;
}

void BM_Reference(benchmark::State &state) {
    setup(state.range(0), state.range(1), state.range(2));
    std::vector<unsigned char> out(g_pair.out.size());
    for (auto _ : state) {
        ref::composite(out.data());
        benchmark::DoNotOptimize(out[0]);
    }
}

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

void BM_MakeHinv(benchmark::State &state) {
    static unsigned char **hr = New_cMatrix(256, 256, "bench h_r_inv");
    static unsigned char **hc = New_cMatrix(256, 256, "bench h_c_inv");
    h_r_inv = hr;
    h_c_inv = hc;
    black_red = 0.1f;
    white_red = 0.2f;
    black_cya = 0.08f;
    white_cya = 0.15f;
    omp_set_num_threads(state.range(0) ? omp_get_num_procs() : 1);
    for (auto _ : state) {
        make_hinv();
        benchmark::DoNotOptimize(h_r_inv[128][128]);
    }
    state.SetLabel(state.range(0) ? "all threads" : "one thread");
}

}  // namespace

// Arguments: width, height, display type (0 grey, 1 colour, 2 interlaced), all threads.
BENCHMARK(BM_Memcpy)->Args({820, 600})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Composite)
    ->ArgsProduct({{820}, {600}, {0, 1, 2}, {0, 1}})
    ->ArgsProduct({{1920}, {1080}, {0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_Reference)->Args({820, 600, 0})->Args({820, 600, 1})->Args({820, 600, 2})
    ->Args({1920, 1080, 0})->Args({1920, 1080, 1})->Args({1920, 1080, 2})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MakeHinv)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();

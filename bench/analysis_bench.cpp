// One full deviation analysis of a 1024 x 768 pair (both analysis images built, all 256
// cells matched both ways, ranked and collected): the reference, one worker and three
// workers, in one run. The ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "analysis/analysis.h"
#include "analysis/kernels.h"
#include "unit/analysis_reference.h"
#include "viewer/globals.h"

namespace {

constexpr int kW = 1024, kH = 768;

uint8_t noise(long x, long y, int c) {
    uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u ^
                 static_cast<uint32_t>(c) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return static_cast<uint8_t>(h >> 24);
}

// Two planes at different disparities, with a mild trapezoid and pitch correction.
struct Pair {
    ref::Image l{kW, kH}, r{kW, kH};
    ref::Tables want;
    ref::Deviation dev{};
    Pair() {
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) {
                const int d = y < kH / 2 ? 3 : -5;
                for (int c = 0; c < 3; c++) {
                    l.at(x, y)[c] = noise(x, y, c);
                    r.at(x, y)[c] = noise(x - d, y, c);
                }
            }
    }
} *pair = nullptr;

const ref::Corr kCorr{0.1f, 0.0f, 0.2f, 0.0f, 0.0f, 1.0f};

void setup_viewer() {
    finput_l = ref::to_bitmap(pair->l);
    finput_r = ref::to_bitmap(pair->r);
    bits_l = FreeImage_GetBits(finput_l);
    bits_r = FreeImage_GetBits(finput_r);
    WP = kW;
    HP = kH;
    MyPitch = static_cast<int>(FreeImage_GetPitch(finput_l));
    ArgCount = 23;
    FrameLeft_x = 0;
    FrameRight_x = kW - 1;
    FrameTop_y = 0;
    FrameBottom_y = kH - 1;
    Curt_L = Curt_R = 0;
    commontrapez = kCorr.commontrapez;
    phantogram = kCorr.phantogram;
    ccorr = kCorr.ccorr;
}

ref::Deviation reference_run(ref::Tables &t) {
    const ref::Frame f{kW, kH, 0, kW - 1, 0, kH - 1, 0, 0};
    const ref::Image l = ref::analysis_image(pair->l, f, 1024, 768, 1.0f, kCorr, true);
    const ref::Image r = ref::analysis_image(pair->r, f, 1024, 768, 1.0f, kCorr, false);
    ref::worker(l, r, 0, 15, t);
    return ref::collect(t.ok, t.ep, 1024);
}

bool tables_match() {
    for (int m = 0; m < 16; m++)
        for (int n = 0; n < 16; n++)
            if (CQ_OK[m][n] != pair->want.ok[m][n] || ErrorPixel_x[m][n] != pair->want.ep[m][n] ||
                CQ_Mono[m][n] != pair->want.mono[m][n] || CQ_Xcur[m][n] != pair->want.xcur[m][n] ||
                CQ_PDF[m][n] != pair->want.pdf[m][n] || CQ_VAL[m][n] != pair->want.val[m][n])
                return false;
    return Dev_All_Pro == pair->dev.dev;
}

int procs;
int forced_procs() { return procs; }

void BM_Reference(benchmark::State &state) {
    for (auto _ : state) {
        ref::Tables t;
        benchmark::DoNotOptimize(reference_run(t).dev);
    }
}

void production_run(benchmark::State &state, int processors) {
    procs = processors;
    analysis_processor_count = forced_procs;
    for (auto _ : state) {
        WidthHasMoved = 1;
        analysis_start_step();
        while (Thread_RunningAll) {
            analysis_collect_step();
            if (Thread_RunningAll) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    if (!tables_match()) state.SkipWithError("tables differ from the reference");
}

void BM_OneWorker(benchmark::State &state) { production_run(state, 3); }
void BM_ThreeWorkers(benchmark::State &state) { production_run(state, 8); }
// The two analysis images alone (the part every run does on the main thread).
void BM_AnalysisImages(benchmark::State &state) {
    procs = 1;  // a start that builds nothing: only the snapshot and the sizes
    analysis_processor_count = forced_procs;
    WidthHasMoved = 1;
    analysis_start_step();
    for (auto _ : state) {
        rescale_l(nullptr);
        rescale_r(nullptr);
        FreeImage_Unload(fimage_sol);
        FreeImage_Unload(fimage_sor);
        fimage_sol = fimage_sor = nullptr;
    }
    Thread_RunningAll = 0;
}
// Two processors: the whole analysis on the calling thread.
void BM_MainThread(benchmark::State &state) { production_run(state, 2); }

BENCHMARK(BM_Reference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OneWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ThreeWorkers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_AnalysisImages)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_MainThread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Console output plus the ratios of the run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (!r.error_occurred) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto t = [this](const char *n) {
            for (auto &kv : times_)
                if (kv.first.rfind(n, 0) == 0) return kv.second;
            return 0.0;
        };
        const double ref = t("BM_Reference"), one = t("BM_OneWorker"), three = t("BM_ThreeWorkers");
        if (ref > 0 && one > 0) std::printf("reference / one worker:     %.1f x (target 12 x)\n", ref / one);
        if (one > 0 && three > 0) std::printf("one worker / three workers: %.2f x (target 2 x)\n", one / three);
        std::printf("vector kernels: %s\n", qv_kernels::kernels().name);
    }

  private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char **argv) {
    // QV_KERNEL_LEVEL=0, 1 or 2 measures the baseline, AVX2 or AVX-512 kernels (a level
    // the processor lacks gives the highest it has; the report names the kernels used).
    pair = new Pair;
    pair->dev = reference_run(pair->want);
    setup_viewer();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    analysis_shutdown();
    benchmark::Shutdown();
    return 0;
}

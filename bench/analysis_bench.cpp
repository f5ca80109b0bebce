// One full deviation analysis of a 1024 x 768 pair (both analysis images built, all 256
// cells matched both ways, ranked and collected): the reference, one worker and three
// workers, and the whole analysis on one thread at every vector level, in one run. The
// ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/kernels.h"
#include "unit/analysis_reference.h"
#include "unit/hash_noise.h"

namespace {

constexpr int kW = 1024, kH = 768;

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
                    l.at(x, y)[c] = fx::noise(x, y, c, 0);
                    r.at(x, y)[c] = fx::noise(x - d, y, c, 0);
                }
            }
    }
} *pair = nullptr;

const ref::Corr kCorr{0.1f, 0.0f, 0.2f, 0.0f, 0.0f, 1.0f};

// What the viewer hands the analysis: the pair, the whole preview selected, the corrections.
AnalysisInput viewer{};

void setup_viewer() {
    viewer.finput_l = ref::to_bitmap(pair->l);
    viewer.finput_r = ref::to_bitmap(pair->r);
    viewer.WP = kW;
    viewer.HP = kH;
    viewer.ArgCount = 23;
    viewer.FrameLeft_x = 0;
    viewer.FrameRight_x = kW - 1;
    viewer.FrameTop_y = 0;
    viewer.FrameBottom_y = kH - 1;
    viewer.Curt_L = viewer.Curt_R = 0;
    viewer.commontrapez = kCorr.commontrapez;
    viewer.phantogram = kCorr.phantogram;
    viewer.ccorr = kCorr.ccorr;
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

// One analysis from its start to its collection.
void analyse_once() {
    WidthHasMoved = 1;
    analysis_start_step(viewer);
    while (Thread_RunningAll) {
        analysis_collect_step();
        if (Thread_RunningAll) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void production_run(benchmark::State &state, int processors) {
    procs = processors;
    analysis_processor_count = forced_procs;
    for (auto _ : state) analyse_once();
    if (!tables_match()) state.SkipWithError("tables differ from the reference");
}

void BM_OneWorker(benchmark::State &state) { production_run(state, 3); }
void BM_ThreeWorkers(benchmark::State &state) { production_run(state, 8); }
// The two analysis images alone (the part every run does on the main thread).
void BM_AnalysisImages(benchmark::State &state) {
    procs = 1;  // a start that builds nothing: only the snapshot and the sizes
    analysis_processor_count = forced_procs;
    WidthHasMoved = 1;
    analysis_start_step(viewer);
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

double thread_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Per vector level (0 baseline, 1 AVX2, 2 AVX-512): the median processor time of one
// analysis, and the median of its ratios to the widest level in the same iterations.
struct LevelFigures {
    int levels = 0;
    const char *name[3] = {};
    double ms[3] = {}, ratio[3] = {};
} level_figures;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The whole analysis on the calling thread, the analysis images included, at every
// level this processor runs, the levels taking turns within each iteration: all the work
// is on the measuring thread, and a change of the machine's load meets every level alike.
void BM_Levels(benchmark::State &state) {
    const int top = qv_kernels::available_level(), before = qv_kernels::current_level();
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    procs = 2;
    analysis_processor_count = forced_procs;
    std::vector<double> secs[3], ratio[3];
    bool exact = true;
    for (auto _ : state) {
        double t[3];
        for (int l = 0; l <= top; l++) {
            qv_kernels::select_level(l);
            level_figures.name[l] = qv_kernels::kernels().name;
            const double start = thread_seconds();
            analyse_once();
            t[l] = thread_seconds() - start;
            secs[l].push_back(t[l]);
            exact = exact && tables_match();
        }
        for (int l = 0; l <= top; l++) ratio[l].push_back(t[l] / t[top]);
    }
    omp_set_num_threads(threads);
    qv_kernels::select_level(before);
    if (!exact) {
        state.SkipWithError("tables differ from the reference");
        return;
    }
    level_figures.levels = top + 1;
    for (int l = 0; l <= top; l++) {
        level_figures.ms[l] = 1e3 * median(secs[l]);
        level_figures.ratio[l] = median(ratio[l]);
    }
}

BENCHMARK(BM_Reference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OneWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ThreeWorkers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_AnalysisImages)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_MainThread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Levels)->Unit(benchmark::kMillisecond)->MinTime(6.0);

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
        if (one > 0 && three > 0)
            std::printf("one worker / three workers: %.2f x (target 2 x)\n", one / three);
        std::printf("vector kernels: %s\n", qv_kernels::kernels().name);
        // Targets against AVX-512: AVX2 1.3 x, baseline 3 x.
        const LevelFigures &f = level_figures;
        static const char *const targets[2] = {" (target 3 x)", " (target 1.3 x)"};
        for (int l = 0; l < f.levels; l++)
            std::printf("level %d %-8s %6.1f ms, %.2f x the widest%s\n", l, f.name[l], f.ms[l], f.ratio[l],
                        f.levels == 3 && l < 2 ? targets[l] : "");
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

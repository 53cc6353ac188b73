// One full curve rebuild of all eight output channels (31 bands each, both
// crossover filters at order 8), by the production path and by the direct
// evaluation it replaces. Prints both times and their ratio.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <string>

#include "curves/response.h"
#include "model/model.h"

namespace {

SceneConfig BusyScene() {
    SceneConfig scene;
    const int types[] = {FILTER_BUTTERWORTH, FILTER_LINKWITZ_RILEY, FILTER_BESSEL};
    for (int c = 0; c < kOutputChannels; ++c) {
        OutputChannel& ch = scene.channels[c];
        ch.bypass = 0;
        ch.eqSize = kMaxBands;
        ch.crossover.hp = FilterSection{40 + 10 * c, types[c % 3], 8, 0};
        ch.crossover.lp = FilterSection{8000 + 1000 * c, types[(c + 1) % 3], 8, 0};
        ch.crossover.bpType = 3;
        std::span<EqBand> bands = ChannelBands(scene, c);
        for (int j = 0; j < kMaxBands; ++j) {
            // Every band active, none at 0 dB: nothing can be skipped.
            bands[j].gain = static_cast<float>(((j * 7 + c) % 25) - 12) + 0.5f;
            bands[j].Q = 0.5f + 0.9f * static_cast<float>((j + c) % 9);
            bands[j].enable = 1;
        }
    }
    return scene;
}

struct Store {
    double freq[kOutputChannels][kCurvePoints];
    double db[kOutputChannels][kCurvePoints];
};

void BM_RebuildDirect(benchmark::State& state) {
    const SceneConfig scene = BusyScene();
    static Store store;
    for (auto _ : state) {
        for (int c = 0; c < kOutputChannels; ++c) {
            ComputeChannelCurveDirect(scene.channels[c], ChannelBands(scene, c), store.freq[c],
                                      store.db[c]);
        }
        benchmark::DoNotOptimize(store.db[kOutputChannels - 1][kCurvePoints / 2]);
        benchmark::ClobberMemory();
    }
}

void BM_RebuildFast(benchmark::State& state) {
    const SceneConfig scene = BusyScene();
    static Store store;
    for (auto _ : state) {
        for (int c = 0; c < kOutputChannels; ++c) {
            ComputeChannelCurve(scene, c, store.freq[c], store.db[c]);
        }
        benchmark::DoNotOptimize(store.db[kOutputChannels - 1][kCurvePoints / 2]);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_RebuildDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RebuildFast)->Unit(benchmark::kMicrosecond);

// The console output plus the best CPU time per benchmark, for the ratio (CPU
// time, because the machine may be shared). Colour only on a terminal.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            const double us =
                r.GetAdjustedCPUTime() * (1e6 / benchmark::GetTimeUnitMultiplier(r.time_unit));
            auto [it, fresh] = best_.try_emplace(r.run_name.function_name, us);
            if (!fresh) it->second = std::min(it->second, us);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Best(const std::string& name) const {
        const auto it = best_.find(name);
        return it == best_.end() ? std::numeric_limits<double>::quiet_NaN() : it->second;
    }

  private:
    std::map<std::string, double> best_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double direct = reporter.Best("BM_RebuildDirect");
    const double fast = reporter.Best("BM_RebuildFast");
    std::printf("rebuild of 8 channels (CPU time): direct %.1f us, fast %.1f us, ratio %.1fx\n",
                direct, fast, direct / fast);
    benchmark::Shutdown();
    return 0;
}

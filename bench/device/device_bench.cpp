// Device link benchmarks against the simulated unit.
//
// ReadBack: the controller's complete read-back request sequence after a
// connection (announce, handshake, then every getter in order, each sent at
// once and its reply awaited) on a unit with 1 ms latency per report each
// way. The floor is 2 ms per awaited request; the counters report the total,
// the request count and the ratio to that floor.
//
// QueueRate: queued commands per second the sending thread sustains with no
// latency (each command written and its acknowledgement read).
#include <benchmark/benchmark.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "base/timing.h"
#include "device/device_link.h"
#include "model/model.h"
#include "model/scene_config.h"
#include "simulator/sim_port.h"
#include "simulator/sim_unit.h"

namespace {

struct BenchLink {
    explicit BenchLink(int latencyMs) {
        SimUnitOptions options;
        options.latencyMs = latencyMs;
        unit = std::make_shared<SimUnit>(options);
        link = std::make_unique<DeviceLink>(std::make_unique<SimPort>(unit), [](Posted) {});
        link->OpenHIDDevice();
    }
    std::shared_ptr<SimUnit> unit;
    std::unique_ptr<DeviceLink> link;
};

// The read-back sequence; returns the number of requests whose reply was
// awaited and counts in `answered` those that brought a report.
int ReadBack(DeviceLink& l, int& answered) {
    int requests = 0;
    answered = 0;
    auto awaited = [&](bool gotReport) {
        ++requests;
        answered += gotReport ? 1 : 0;
    };
    l.PC_Connect(1);
    awaited(l.Hand_Connect());
    awaited(l.Get_Source());
    awaited(l.Get_Main_Volume());
    awaited(l.Get_Acc());
    awaited(l.Get_Subwoofer_Volume());
    awaited(l.Get_Mute());
    awaited(l.Get_Amp_Mute());
    awaited(l.Get_Rem_Out());
    awaited(l.Get_Spk_Ohm());
    awaited(l.Get_Noise_Gate());
    awaited(l.Get_Speaker_Config());
    awaited(l.Get_Scene_Valid());
    awaited(l.Get_Delay(0, 0, 0, 7));
    awaited(l.Get_CH_Type(0, 0, 0, 7));
    awaited(l.Get_Ch_Solo(0, 0, 0, 7));
    awaited(l.Get_CH_Link(0));
    awaited(l.Get_CH_Lock(0));
    awaited(l.Get_Filter(0, 0, 0, 3));
    awaited(l.Get_Filter(0, 0, 4, 7));
    awaited(l.Get_PEQ_Bypass(0, 0, 0, 7));
    const SceneConfig scene{};  // a freshly constructed scene has the default band counts
    for (int ch = 0; ch < kOutputChannels; ++ch) {
        const int bands = scene.channels[ch].eqSize;
        for (int first = 0; first < bands; first += 7) {
            const int last = std::min(first + 6, bands - 1);
            awaited(l.Get_EQ(0, 0, uint8_t(ch), uint8_t(first), uint8_t(last)));
        }
    }
    awaited(l.Get_Trim(0, 0, 0, 7));
    awaited(l.Get_Mute_Ch(0, 0, 0, 7));
    awaited(l.Get_Phase(0, 0, 0, 7));
    awaited(l.Get_Ch_Solo(0, 0, 0, 7));
    for (int s = 0; s < kInputSources; ++s) awaited(l.Get_Mix_Ch(0, uint8_t(s), 0, 7));
    for (int s = 0; s < kInputSources; ++s)
        for (int in = 0; in < InputChannelCount(s); ++in)
            awaited(l.Get_Input_Mix_CH_Trim(0, uint8_t(s), uint8_t(in), 0, 7));
    for (int s = 0; s < kInputSources; ++s)
        for (int in = 0; in < InputChannelCount(s); ++in)
            awaited(l.Get_Mix_Source2(0, uint8_t(s), uint8_t(in)));
    for (int n = 1; n <= 10; ++n) awaited(l.Get_Scene_Name(uint8_t(n)));
    awaited(l.Get_Ouput_Bridge(0, 0, 4));
    return requests;
}

void ReadBackAtFullSpeedLatency(benchmark::State& state) {
    // The simulated bus is made of sleeps in this thread; with range(0) set,
    // the kernel's default 50 us timer slack per sleep is taken out so that
    // the figure shows the link's own overhead rather than the timer's.
    if (state.range(0) != 0) prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    BenchLink b(1);
    int requests = 0, answered = 0;
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        requests = ReadBack(*b.link, answered);
        totalMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
    }
    const double perPass = totalMs / double(state.iterations());
    state.counters["requests"] = requests;
    state.counters["answered"] = answered;
    state.counters["total_ms"] = perPass;
    state.counters["floor_ms"] = 2.0 * requests;
    state.counters["ratio_to_floor"] = perPass / (2.0 * requests);
    b.link->CloseHIDDevice(true);
    prctl(PR_SET_TIMERSLACK, 0UL, 0, 0, 0);  // back to the default
}
BENCHMARK(ReadBackAtFullSpeedLatency)
    ->ArgName("tight_timers")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void QueueRate(benchmark::State& state) {
    BenchLink b(0);
    const int batch = int(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) b.link->Set_Acc(uint8_t(i & 0x3F), false);
        while (b.link->queue_idle() == 0) std::this_thread::yield();
    }
    const double commands = double(state.iterations()) * batch;
    state.SetItemsProcessed(int64_t(commands));
    // Sanity: the last command reached the unit and every reply was read.
    state.counters["last_applied"] = b.unit->Switches().acc == ((batch - 1) & 0x3F) ? 1 : 0;
    state.counters["replies_left"] = double(b.unit->PendingReports());
    b.link->CloseHIDDevice(true);
}
BENCHMARK(QueueRate)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

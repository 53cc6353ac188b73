// Device link benchmarks against the simulated unit.
//
// ReadBack: the controller's complete read-back request sequence after a
// connection (announce, handshake, then every getter in order, each sent at
// once and its reply awaited) on a unit with 1 ms latency per report each
// way. The floor is 2 ms per awaited request; the counters report the total,
// the request count and the ratio to that floor.
//
// ScenePush / WholePush: a scene profile's and a whole configuration's push
// (every command sent at once and its acknowledgement awaited) on the same
// 1 ms unit. The floor is 2 ms per command; the whole push's fixed 200 ms
// settle wait is counted apart (total_ms includes it, push_ms does not).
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
#include "control/controller_model.h"
#include "control/profile_push.h"
#include "control/read_back.h"
#include "device/device_link.h"
#include "model/model.h"
#include "model/scene_config.h"
#include "simulator/sim_unit.h"
#include "units/sim_port.h"

namespace {

struct BenchLink {
    explicit BenchLink(int latencyMs) {
        SimUnitOptions options;
        options.latencyMs = latencyMs;
        unit = std::make_shared<SimUnit>(options);
        link = std::make_unique<DeviceLink>(
            std::make_unique<SimPort>(unit), [](Posted) {}, Timing{});  // the waits as shipped
        link->OpenHIDDevice();
    }
    std::shared_ptr<SimUnit> unit;
    std::unique_ptr<DeviceLink> link;
};

// The read-back sequence (the announce, the handshake, then the controller's
// shared request sequence for a default scene's band counts); returns the
// number of requests whose reply was awaited and counts in `answered` those
// that brought a report.
int ReadBack(DeviceLink& l, int& answered) {
    l.PC_Connect(1);
    const bool handshake = l.Hand_Connect();
    int requests = 0;
    answered = ReadBackRequests(l, BandCounts(SceneConfig{}), &requests) + (handshake ? 1 : 0);
    return requests + 1;
}

// Wall time of one call, in milliseconds.
template <typename F>
double ElapsedMs(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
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
        totalMs += ElapsedMs([&] { requests = ReadBack(*b.link, answered); });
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

// A model whose every channel uses all its bands: the longest push.
ControllerModel FullModel() {
    ControllerModel m;
    for (int n = 0; n < kStoredScenes; ++n) m.stored[size_t(n)] = m.current;
    return m;
}

// Runs `push` once per iteration on a 1 ms unit and reports it against the
// floor; `settleMs` of fixed waiting inside the push is counted apart.
template <typename Push>
void MeasurePush(benchmark::State& state, bool whole, Push push) {
    if (state.range(0) != 0) prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    BenchLink b(1);
    const ControllerModel m = FullModel();
    RequestTally t;
    double totalMs = 0;
    for (auto _ : state) {
        totalMs += ElapsedMs([&] { t = push(*b.link, m); });
    }
    const double perPass = totalMs / double(state.iterations());
    const double pushMs = perPass - (whole ? double(b.link->timing().wholePushSettleMs) : 0.0);
    state.counters["commands"] = t.requested;
    state.counters["answered"] = t.answered;
    state.counters["total_ms"] = perPass;
    state.counters["push_ms"] = pushMs;
    state.counters["floor_ms"] = 2.0 * t.requested;
    state.counters["ratio_to_floor"] = pushMs / (2.0 * t.requested);
    b.link->CloseHIDDevice(true);
    prctl(PR_SET_TIMERSLACK, 0UL, 0, 0, 0);
}

void ScenePush(benchmark::State& state) {
    MeasurePush(state, false, [](DeviceLink& link, const ControllerModel& m) {
        return SetReadCurProfileToMCU(link, m.current);
    });
}
BENCHMARK(ScenePush)
    ->ArgName("tight_timers")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void WholePush(benchmark::State& state) {
    MeasurePush(state, true, [](DeviceLink& link, const ControllerModel& m) {
        return SetReadWholeProfileToMCU(link, m);
    });
}
BENCHMARK(WholePush)
    ->ArgName("tight_timers")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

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

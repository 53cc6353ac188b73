// The desktop tool's connect figure.
//
// ConnectToConnected: per pass, the real main window with its controller on
// an in-process simulated unit with 1 ms latency per report each way (a real
// full-speed link); the unit starts unplugged, so the connect on start fails
// quietly; then the unit is plugged in, the connect button pressed, and the
// window's event loop served until the window shows the connected state with
// the read-back over and the busy window gone. Only that stretch is timed.
//
// Counters (per pass): total_ms from the press to connected; settle_ms, the
// read-back's fixed settle wait (the shipped value); work_ms = total - settle;
// requests, the commands the unit received; floor_ms = 2 ms per request (one
// report each way); ratio = work / floor; messages, message boxes shown
// (a plain connect shows none).
//
// Runs without a display: the offscreen platform unless QT_QPA_PLATFORM says
// otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "../support/window_bench_main.h"
#include "app/equalizer_manager.h"
#include "app/mainwnd.h"
#include "base/timing.h"
#include "curve_view/ui_equalizer.h"
#include "simulator/sim_unit.h"
#include "tests/controller/window_driver.h"
#include "ui/language.h"
#include "ui/modal.h"
#include "ui/skin.h"
#include "units/sim_port.h"

namespace {

using window_driver::WaitUntil;

constexpr int kConnectTimeoutMs = 60000;

void ConnectToConnected(benchmark::State& state) {
    const Timing timing;  // as shipped, the settle wait included
    int messages = 0;
    // Answers any message box so that none waits for a person; the busy
    // window is shown for real, as it is part of what is measured.
    ui::setResponder([&messages](const ui::ModalRequest& r) -> std::optional<ui::ModalAnswer> {
        if (r.kind == QLatin1String("LoadingWnd")) return std::nullopt;
        ++messages;
        return ui::ModalAnswer{ui::kCloseConfirm, {}};
    });
    const QString previousCwd = QDir::currentPath();

    double totalMs = 0;
    double requests = 0;
    for (auto _ : state) {
        // A folder of its own per pass: settings, lock, and the current
        // directory where marker files are looked for.
        QTemporaryDir dir;
        if (!dir.isValid()) {
            state.SkipWithError("no temporary folder");
            break;
        }
        QDir::setCurrent(dir.path());
        SimUnitOptions options;
        options.latencyMs = 1;
        auto unit = std::make_shared<SimUnit>(options);
        unit->Unplug();
        auto wnd = std::make_unique<CMainWnd>(window_driver::WindowConfig(dir.path(), timing));
        if (!wnd->CreateWithController(std::make_unique<SimPort>(unit))) {
            state.SkipWithError("the main window could not be built");
            break;
        }
        if (!WaitUntil([&] { return window_driver::Disconnected(*wnd); })) {
            state.SkipWithError("the connect on start did not end");
            break;
        }
        unit->Replug();
        unit->ClearReceived();

        const auto start = std::chrono::steady_clock::now();
        if (!window_driver::ClickConnect(*wnd)) {
            state.SkipWithError("no connect button");
            break;
        }
        const bool connected =
            WaitUntil([&] { return window_driver::Connected(*wnd); }, kConnectTimeoutMs);
        const double elapsedMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (!connected) {
            state.SkipWithError("not connected within the time limit");
            break;
        }
        state.SetIterationTime(elapsedMs / 1000.0);
        totalMs += elapsedMs;
        requests += double(unit->Received().size());
        wnd.reset();  // the window closes the link before the unit goes
    }
    QDir::setCurrent(previousCwd);
    ui::setResponder({});
    if (state.iterations() == 0 || state.error_occurred()) return;

    const double passes = double(state.iterations());
    const double total = totalMs / passes;
    const double settle = timing.workerShortMs;
    const double work = total - settle;
    const double perPassRequests = requests / passes;
    const double floor = 2.0 * perPassRequests;
    state.counters["total_ms"] = total;
    state.counters["settle_ms"] = settle;
    state.counters["work_ms"] = work;
    state.counters["requests"] = perPassRequests;
    state.counters["floor_ms"] = floor;
    state.counters["ratio"] = floor > 0 ? work / floor : 0;
    state.counters["messages"] = double(messages) / passes;
}
BENCHMARK(ConnectToConnected)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv, "controller_bench");
}

// The curve drag figure.
//
// CurveDragMove: the real main window with its controller, connected to the
// in-process simulated unit (1 ms per report, a real full-speed link), in PEQ
// mode, all eight curves shown. The current channel 0 is bridged (partner 1)
// and shares a trim-link group with channels 2 and 3. A band point is held
// with the mouse and moved back and forth; each timed step is one mouse move
// on the curve control (which raises "equalizer_eq" and so runs the band
// commit: model, followers, their commands queued, band rows, four channel
// curves rebuilt and handed over) followed by the control's repaint. The
// commands go out on the link's own thread and are not part of the figure.
//
// Counters: eq_cmds, EQ commands the unit received per move (the members on
// every move, the channel and its partner once per throttle interval);
// commit_ms, the mouse move with everything the controller does for it;
// paint_ms, the repaint.
//
// Runs without a display: the offscreen platform unless QT_QPA_PLATFORM says
// otherwise. Report the median of the repetitions.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "../support/window_bench_main.h"
#include "app/equalizer_manager.h"
#include "app/mainwnd.h"
#include "base/log.h"
#include "base/timing.h"
#include "curve_view/ui_equalizer.h"
#include "model/model.h"
#include "simulator/sim_unit.h"
#include "tests/controller/window_driver.h"
#include "ui/language.h"
#include "ui/modal.h"
#include "ui/skin.h"
#include "units/sim_port.h"

namespace {

using window_driver::WaitUntil;

void SendMouse(UIEqualizer* eq, QEvent::Type type, QPoint pt, Qt::MouseButtons held) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(pt), eq->mapToGlobal(QPointF(pt)), button, held, Qt::NoModifier);
    QApplication::sendEvent(eq, &e);
}

void CurveDragMove(benchmark::State& state) {
    Timing timing;
    timing.workerShortMs = 50;  // the read-back's settle wait is not measured here
    ui::setResponder([](const ui::ModalRequest& r) -> std::optional<ui::ModalAnswer> {
        if (r.kind == QLatin1String("LoadingWnd")) return std::nullopt;
        return ui::ModalAnswer{ui::kCloseConfirm, {}};  // the PEQ question
    });
    QTemporaryDir dir;
    const QString previousCwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    SimUnitOptions options;
    options.latencyMs = 1;
    auto unit = std::make_shared<SimUnit>(options);
    auto wnd = std::make_unique<CMainWnd>(window_driver::WindowConfig(dir.path(), timing));
    if (!wnd->CreateWithController(std::make_unique<SimPort>(unit)) ||
        !WaitUntil([&] { return window_driver::Connected(*wnd); }, 60000)) {
        state.SkipWithError("no connected window");
        return;
    }
    wnd->show();
    EqualizerManager& ctrl = *wnd->controller();
    if (auto* mode = wnd->find<QAbstractButton>(QStringLiteral("btn_arg_eq"))) mode->click();

    SceneConfig& s = ctrl.model().current;
    s.currOutChannel = 0;
    s.bridgeOutputs[0] = 1;
    s.linkSel[0] = s.linkSel[2] = s.linkSel[3] = 1;
    for (int c = 0; c < kOutputChannels; ++c) {
        s.channels[c].bypass = 0;
        s.showOutChEqualizer[c] = 1;
        auto bands = ChannelBands(s, c);
        for (int b = 0; b < kMaxBands; b += 3) bands[size_t(b)].gain = float((b % 7) - 3);
    }
    ctrl.SetFreqDivider(0);
    ctrl.UpdateEqBandRows(0);
    ctrl.UpdateEqualizer(-1);
    auto* eq = wnd->find<UIEqualizer>(QStringLiteral("equalizer"));
    if (eq == nullptr || ctrl.PeqMode() != true) {
        state.SkipWithError("no curve control in PEQ mode");
        return;
    }
    WaitUntil([&] { return ctrl.link().queue_idle() == 1; }, 5000);
    unit->ClearReceived();

    const QPoint start = eq->bandPoint(15);
    SendMouse(eq, QEvent::MouseButtonPress, start, Qt::LeftButton);
    int step = 0;
    long long moves = 0;
    double commitMs = 0;
    double paintMs = 0;
    for (auto _ : state) {
        // Back and forth over 40 px each way, both directions at once.
        const int k = step < 40 ? step : 80 - step;
        step = (step + 1) % 80;
        const QPoint pt(start.x() + k, start.y() - k);
        const auto t0 = std::chrono::steady_clock::now();
        SendMouse(eq, QEvent::MouseMove, pt, Qt::LeftButton);
        const auto tm = std::chrono::steady_clock::now();
        eq->repaint();
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        commitMs += std::chrono::duration<double, std::milli>(tm - t0).count();
        paintMs += std::chrono::duration<double, std::milli>(t1 - tm).count();
        ++moves;
        // Let the window thread take the unit's replies between moves.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    SendMouse(eq, QEvent::MouseButtonRelease, start, Qt::NoButton);
    WaitUntil([&] { return ctrl.link().queue_idle() == 1; }, 60000);
    int eqCmds = 0;
    for (const SimReceived& r : unit->Received())
        if (r.valid && r.cmd == simwire::kCmdDsp && r.subcmd == 0x06) ++eqCmds;
    state.counters["eq_cmds"] = moves > 0 ? double(eqCmds) / double(moves) : 0.0;
    state.counters["commit_ms"] = moves > 0 ? commitMs / double(moves) : 0.0;
    state.counters["paint_ms"] = moves > 0 ? paintMs / double(moves) : 0.0;
    wnd.reset();
    QDir::setCurrent(previousCwd);
    ui::setResponder({});
}
BENCHMARK(CurveDragMove)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(300)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv, "editing_bench");
}

// Paints of the curve editor control on its own (no window, no controller), at
// the main window's size (648 x 190) and 100 % scale, with 31 bands in PEQ
// mode and all eight channels' curves, four of them shown:
//
//   PaintSteady        a repaint with nothing changed (the steady layer reused)
//   PaintDragStep      the current channel's curve changed, then a repaint
//                      (what one drag step costs the control)
//   PaintLayerRebuild  the current channel switched, so the steady layer
//                      (grid, axes, banner, other curves) is drawn again
//   HoverMove          a mouse move with no button held over the plot, then a
//                      repaint (the pointer read-out)
//
// Runs without a display: the offscreen platform unless QT_QPA_PLATFORM says
// otherwise. Times are per paint. CORVEL_BENCH_ITERATIONS fixes the number of
// iterations (for instruction counts under callgrind, which stay put on a busy
// machine).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <cstdio>
#include <utility>

#include "curve_view/ui_equalizer.h"
#include "curves/response.h"
#include "model/model.h"
#include "ui/language.h"

namespace {

struct Store {
    double freq[UIEqualizer::kCurveSlots][UIEqualizer::kCurvePointCount];
    double db[UIEqualizer::kCurveSlots][UIEqualizer::kCurvePointCount];
};

SceneConfig BusyScene() {
    SceneConfig scene;
    for (int c = 0; c < kOutputChannels; ++c) {
        OutputChannel& ch = scene.channels[c];
        ch.bypass = 0;
        ch.eqSize = kMaxBands;
        ch.crossover.hp = FilterSection{30 + 10 * c, FILTER_LINKWITZ_RILEY, 4, 0};
        ch.crossover.lp = FilterSection{12000 + 1000 * c, FILTER_BUTTERWORTH, 2, 0};
        auto bands = ChannelBands(scene, c);
        for (int j = 0; j < kMaxBands; ++j) {
            bands[size_t(j)].gain = static_cast<float>(((j * 7 + c) % 13) - 6);
            bands[size_t(j)].Q = 1.0f + 0.3f * static_cast<float>((j + c) % 5);
            bands[size_t(j)].enable = 1;
        }
    }
    return scene;
}

struct Fixture {
    SceneConfig scene = BusyScene();
    Store store;
    UIEqualizer eq;
    QImage target{648, 190, QImage::Format_ARGB32_Premultiplied};
    int visible[8] = {1, 1, 0, 1, 0, 1, 0, 0};

    Fixture() {
        eq.resize(648, 190);
        eq.SetAttribute(QStringLiteral("curvecolor"),
                        QStringLiteral("#FFFF5A5A #FFFFB020 #FFF5E050 #FF5AD45A #FF3AD0D0 "
                                       "#FF2B8CFF #FFA070FF #FFFF70C0"));
        for (int c = 0; c < kOutputChannels; ++c)
            ComputeChannelCurve(scene, c, store.freq[c], store.db[c]);
        eq.SetDragAllDirection(1);
        eq.SetBands(ChannelBands(scene, 0).data(), kMaxBands, 15);
        eq.setCurEqHpLp(30, 12000);
        eq.SetCurves(store.freq, store.db, 8, 0, visible);
        Paint();
        eq.SetCurves(store.freq, store.db, 8, 0, visible);  // nothing live any more
        Paint();
    }
    void Paint() { eq.render(&target); }
};

void PaintSteady(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) f.Paint();
}

void PaintDragStep(benchmark::State& state) {
    Fixture f;
    int step = 0;
    for (auto _ : state) {
        auto bands = ChannelBands(f.scene, 0);
        bands[15].gain = static_cast<float>((step++ % 24) - 12);
        ComputeChannelCurve(f.scene, 0, f.store.freq[0], f.store.db[0]);
        f.eq.SetCurves(f.store.freq, f.store.db, 8, 0, f.visible);
        f.Paint();
    }
}

void PaintLayerRebuild(benchmark::State& state) {
    Fixture f;
    int step = 0;
    for (auto _ : state) {
        f.eq.SetCurves(f.store.freq, f.store.db, 8, (step++ & 1) ? 1 : 0, f.visible);
        f.Paint();
    }
}

void HoverMove(benchmark::State& state) {
    Fixture f;
    int step = 0;
    for (auto _ : state) {
        // Across the plot between two band points, no button held.
        const QPointF pt(120 + (step % 400), 150 - (step % 40));
        ++step;
        QMouseEvent e(QEvent::MouseMove, pt, pt, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&f.eq, &e);
        f.Paint();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::registerLanguage(QStringLiteral("en"),
                         "<language name=\"en\"><text key=\"all_bypass\">All EQ bands are "
                         "flat</text></language>");
    ui::setLanguage(QStringLiteral("en"));
    const int iterations = qEnvironmentVariableIntValue("CORVEL_BENCH_ITERATIONS");
    const std::pair<const char*, void (*)(benchmark::State&)> paints[] = {
        {"PaintSteady", PaintSteady},
        {"PaintDragStep", PaintDragStep},
        {"PaintLayerRebuild", PaintLayerRebuild},
        {"HoverMove", HoverMove}};
    for (const auto& [name, fn] : paints) {
        auto* b = benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMicrosecond);
        if (iterations > 0) b->Iterations(iterations);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#pragma once

// The main() of benchmarks that build the main window: an offscreen display
// unless one is chosen, the compiled-in skin, the curve control's class and
// the English texts, then Google Benchmark.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>

#include "curve_view/ui_equalizer.h"
#include "ui/language.h"
#include "ui/skin.h"

inline int RunWindowBenchmarks(int argc, char** argv, const char* name) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const ui::SkinResult skin = ui::loadSkinFromResource(ui::kDefaultSkinPassword);
    if (skin != ui::SkinResult::Ok) {
        std::fprintf(stderr, "%s: skin archive: %s\n", name, ui::SkinResultText(skin));
        return 1;
    }
    UIEqualizer::Register();
    ui::setLanguage(QString::fromLatin1(ui::kLanguageEnglish));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

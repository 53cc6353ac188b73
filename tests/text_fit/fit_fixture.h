#pragma once

// The main window connected to the simulated unit, built at a display scale
// in a language, as the program shows it after its read-back. Shared by the
// fit, tooltip and language-switch tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../controller/window_driver.h"
#include "app/equalizer_manager.h"
#include "app/mainwnd.h"
#include "app/platform/language_setting.h"
#include "base/timing.h"
#include "curve_view/ui_equalizer.h"
#include "simulator/sim_unit.h"
#include "tests/text_fit/fit_check.h"
#include "ui/language.h"
#include "ui/modal.h"
#include "ui/skin.h"
#include "units/sim_port.h"

namespace fit {

inline void EnsureApp() {
    const bool made = QApplication::instance() == nullptr;
    ASSERT_TRUE(window_driver::EnsureSkinnedApp("text_fit_tests"));
    if (made) {
        ASSERT_TRUE(ui::registerSkinLanguages());
    }
}

struct Language {
    const char* name;  // ui language name
    int setting;       // "lan" of sonavi.ini
};
inline const Language kEnglish{"en", 0};
inline const Language kChinese{"cn_zh", 1};
inline const Language kRussian{"ru", 2};
inline const std::vector<Language>& AllLanguages() {
    static const std::vector<Language> all{kEnglish, kChinese, kRussian};
    return all;
}
inline const std::vector<int>& AllScales() {
    static const std::vector<int> all{77, 96, 144};
    return all;
}

// --- the unit's state ---------------------------------------------------------

// A band as the unit holds it: frequency, Q (whole and thousandths) and gain
// (whole dB + 18, tenths).
inline void SetBand(SimChannel& ch, int band, int freq, int qInt, int qThousandths, int gainPlus18,
                    int tenths) {
    const uint8_t b[7] = {
        uint8_t(freq >> 8),    uint8_t(freq),       uint8_t(qInt),  uint8_t(qThousandths >> 8),
        uint8_t(qThousandths), uint8_t(gainPlus18), uint8_t(tenths)};
    std::copy(std::begin(b), std::end(b), ch.eq[band]);
}

// Values that make the longest texts: negative gains (-10.0 dB bands,
// -59 dB channels), 5-digit frequencies in all 31 bands, 20000 Hz corners,
// the longest crossover names, the longest delays and speaker names, and
// every switch on.
inline void PrepareExtremes(SimUnit& unit) {
    static const uint8_t kLongRoles[kOutputChannels] = {4, 10, 5, 11, 19, 20, 22, 23};
    unit.EditScene(0, [](SimScene& s) {
        for (int c = 0; c < kOutputChannels; ++c) {
            SimChannel& ch = s.out[c];
            // Linkwitz-Riley 24 dB/oct high-pass at 10000 Hz, low-pass at 20000 Hz.
            const uint8_t filter[8] = {2, 10000 >> 8, 10000 & 0xFF, 4,
                                       2, 20000 >> 8, 20000 & 0xFF, 4};
            std::copy(std::begin(filter), std::end(filter), ch.filter);
            for (int b = 0; b < kMaxBands; ++b)
                SetBand(ch, b, 10000 + b * 333, 28, 852, b % 2 == 0 ? 8 : 0, 0);  // -10.0 / -18.0
            ch.trim = uint8_t(int8_t(c % 2 == 0 ? -10 : -59));
            ch.delay[0] = 14;  // 14.999 ms
            ch.delay[1] = 999 >> 8;
            ch.delay[2] = 999 & 0xFF;
            ch.type = kLongRoles[c];
            ch.phase = 1;
            ch.eqBypass = 0;
        }
        s.link = 0;
    });
    unit.EditSwitches([](SimSwitches& w) {
        w.volume = uint8_t(int8_t(0));
        w.acc = 10;
        w.ampMute = 1;
        w.remOut1 = 1;
        w.remOut2 = 1;
        w.spkOhm = 1;
        w.noiseGate = 1;
    });
}

// --- the window -----------------------------------------------------------------

inline Timing FastTiming() {
    Timing t;
    t.replyMs = 400;
    t.workerShortMs = 20;
    t.workerLongMs = 500;
    t.writeFlagMs = 200;
    t.unitWatchMs = 20;
    t.socketHelloMs = 500;
    t.queueDrainPollMs = 5;
    return t;
}

struct Built {
    std::shared_ptr<SimUnit> unit;
    std::unique_ptr<CMainWnd> wnd;
};

// Builds the main window at `scale` in `language` on a simulated unit
// (prepared by `prepare`), connects, waits for the read-back and shows it.
// `folder` keeps its settings and lock, so two windows need two folders.
inline Built BuildWindow(const QString& folder, int scale, const Language& language,
                         const std::function<void(SimUnit&)>& prepare = {}) {
    Built b;
    b.unit = std::make_shared<SimUnit>();
    if (prepare) prepare(*b.unit);
    CMainWnd::Config config = window_driver::WindowConfig(folder, FastTiming());
    config.scale = scale;
    EXPECT_TRUE(WriteLanguageSetting(config.iniPath, language.setting));
    b.wnd = std::make_unique<CMainWnd>(config);
    EXPECT_TRUE(b.wnd->CreateWithController(std::make_unique<SimPort>(b.unit)));
    EXPECT_TRUE(window_driver::WaitUntil([&] { return window_driver::Connected(*b.wnd); }))
        << "no connection";
    EXPECT_EQ(ui::language(), QString::fromLatin1(language.name));
    b.wnd->show();
    window_driver::WaitUntil(
        [&] { return b.wnd->controller()->link().queue_idle() == 1 && !b.wnd->loading().IsOpen(); },
        3000);
    window_driver::WaitUntil([] { return false; }, 30);
    return b;
}

// The curve editor paints its own texts; its engineer checks them.
inline const QStringList& SkippedControls() {
    static const QStringList skip{QStringLiteral("equalizer")};
    return skip;
}

// Texts the main window's controls show in other states or with other
// values, as written forms (keys are resolved in the current language).
QStringList MainWindowAlternatives(const QWidget* control);

std::string Report(const std::vector<Misfit>& misfits, const QString& context);

// A fixture that keeps the window's files in a folder of its own, fast link
// timings, and a responder that answers the questions the window asks.
class WindowTest : public ::testing::Test {
  protected:
    WindowTest() { EnsureApp(); }
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ui::setResponder([](const ui::ModalRequest& r) -> std::optional<ui::ModalAnswer> {
            if (r.kind == QLatin1String("LoadingWnd")) return std::nullopt;  // shown for real
            return ui::ModalAnswer{ui::kCloseConfirm, {}};
        });
    }
    void TearDown() override {
        ui::setResponder({});
        ui::setLanguage(QString::fromLatin1(ui::kLanguageEnglish));
    }
    QString Folder(const QString& name) {
        const QString path = dir_.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    QTemporaryDir dir_;
};

}  // namespace fit

#pragma once

// A connected main window on the simulated unit, for tests of the editing
// operations: the window is driven by real notifications or real input
// events, and every check can look at three places — the model, the controls
// and what the unit received (its state or the commands it was sent).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

#include "../controller/window_driver.h"
#include "app/equalizer_manager.h"
#include "base/log.h"
#include "base/timing.h"
#include "curve_view/ui_equalizer.h"
#include "simulator/sim_unit.h"
#include "ui/language.h"
#include "ui/modal.h"
#include "ui/skin.h"
#include "units/sim_port.h"

namespace editing {

inline void EnsureApp() {
    ASSERT_TRUE(window_driver::EnsureSkinnedApp("editing_tests"));
}

// A band of the unit's scene as it holds it: frequency, Q in whole and
// thousandths, gain + 18 dB in whole dB and tenths.
inline void SimBand(SimChannel& ch, int band, int freq, int qInt, int qThousandths, int gainPlus18,
                    int tenths) {
    const uint8_t b[7] = {
        uint8_t(freq >> 8),    uint8_t(freq),       uint8_t(qInt),  uint8_t(qThousandths >> 8),
        uint8_t(qThousandths), uint8_t(gainPlus18), uint8_t(tenths)};
    std::copy(std::begin(b), std::end(b), ch.eq[band]);
}

// The unit's crossover bytes: type, frequency (hi, lo), slope for the
// high-pass, then the same for the low-pass.
inline void SimFilter(SimChannel& ch, int hpType, int hpFs, int hpSlope, int lpType, int lpFs,
                      int lpSlope) {
    const uint8_t f[8] = {uint8_t(hpType), uint8_t(hpFs >> 8), uint8_t(hpFs), uint8_t(hpSlope),
                          uint8_t(lpType), uint8_t(lpFs >> 8), uint8_t(lpFs), uint8_t(lpSlope)};
    std::copy(std::begin(f), std::end(f), ch.filter);
}

class EditingTest : public ::testing::Test {
  protected:
    EditingTest() { EnsureApp(); }

    // Times short enough for tests; the drag throttle stays at its real
    // length unless a fixture overrides this.
    virtual Timing TestTiming() const {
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

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        previousCwd_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        ui::setLanguage(QString::fromLatin1(ui::kLanguageEnglish));
        ui::setResponder([this](const ui::ModalRequest& r) -> std::optional<ui::ModalAnswer> {
            if (r.kind == QLatin1String("LoadingWnd")) return std::nullopt;  // shown for real
            questions_.push_back(r.text);
            const int code = answers_.empty() ? ui::kCloseConfirm : answers_.front();
            if (!answers_.empty()) answers_.erase(answers_.begin());
            return ui::ModalAnswer{code, {}};
        });
        ASSERT_TRUE(LogOpen(dir_.filePath(QStringLiteral("save.log")).toStdString()));
    }

    void TearDown() override {
        wnd_.reset();
        ui::setResponder({});
        LogClose();
        QDir::setCurrent(previousCwd_);
    }

    // Builds the window on a simulated unit (edited first by `prepare`),
    // connects, waits for the read-back to end and forgets what the unit
    // received so far.
    void Connect(const std::function<void(SimUnit&)>& prepare = {}) {
        unit_ = std::make_shared<SimUnit>();
        if (prepare) prepare(*unit_);
        wnd_ = std::make_unique<CMainWnd>(window_driver::WindowConfig(dir_.path(), TestTiming()));
        ASSERT_TRUE(wnd_->CreateWithController(std::make_unique<SimPort>(unit_)));
        ASSERT_TRUE(window_driver::WaitUntil([this] { return window_driver::Connected(*wnd_); }))
            << "no connection";
        Drain();
        unit_->ClearReceived();
        questions_.clear();
    }

    // Lets the window handle its events until the link's queue has sent
    // everything and the busy window is gone.
    void Drain(int timeoutMs = 3000) {
        window_driver::WaitUntil(
            [this] { return Ctrl().link().queue_idle() == 1 && !wnd_->loading().IsOpen(); },
            timeoutMs);
        window_driver::WaitUntil([] { return false; }, 20);
    }

    EqualizerManager& Ctrl() { return *wnd_->controller(); }
    SceneConfig& Scene() { return Ctrl().model().current; }
    template <class T>
    T* Find(const QString& name) {
        return wnd_->find<T>(name);
    }
    template <class T>
    T* Find(const char* family, int index) {
        return wnd_->find<T>(family, index);
    }
    QString Text(const QString& name) {
        if (auto* e = wnd_->find<QLineEdit>(name)) return e->text();
        if (auto* b = wnd_->find<QAbstractButton>(name)) return b->text();
        return QStringLiteral("<missing %1>").arg(name);
    }

    // The valid DSP-type commands the unit received with this sub-command
    // (all sub-commands when negative), in order.
    std::vector<SimReceived> Sent(int subcmd = -1, uint8_t cmd = simwire::kCmdDsp) const {
        std::vector<SimReceived> out;
        for (const SimReceived& r : unit_->Received())
            if (r.valid && r.cmd == cmd && (subcmd < 0 || r.subcmd == subcmd)) out.push_back(r);
        return out;
    }

    QTemporaryDir dir_;
    QString previousCwd_;
    std::shared_ptr<SimUnit> unit_;
    std::unique_ptr<CMainWnd> wnd_;
    QStringList questions_;  // texts of the questions asked, in order
    // Close codes for the next questions (0 cancel, 1 confirm or first
    // choice, 2 third button or second choice); when empty: confirm.
    std::vector<int> answers_;
};

}  // namespace editing

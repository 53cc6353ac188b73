#include "app/equalizer_manager.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSlider>
#include <algorithm>
#include <cmath>

#include "app/control_text.h"
#include "base/log.h"
#include "base/timing.h"
#include "curves/ui_equalizer.h"
#include "model/model.h"
#include "panels/dialogs.h"
#include "ui/hooks.h"
#include "ui/language.h"
#include "ui/post.h"

// EQ and crossover editing of the current output channel: the band rows, the
// crossover fields and the curve control.

namespace {

// Curve colours when a channel's show option carries none.
constexpr QRgb kFallbackColors[kOutputChannels] = {0xFFFF5A5Au, 0xFF5AA0FFu, 0xFF5AE07Au,
                                                   0xFFFFC94Au, 0xFFC77DFFu, 0xFF4AE0E0u,
                                                   0xFFFF8A3Du, 0xFFB0B0B0u};

}  // namespace

bool EqualizerManager::OnEqNotify(const RouteTarget& target, const ui::Notify& n) {
    (void)target;
    (void)n;
    return false;
}

void EqualizerManager::ShowBand(int channel, int band) {
    const SceneConfig& s = model_.current;
    if (channel < 0 || channel >= kOutputChannels || band < 0 || band >= kMaxBands) return;
    const EqBand& b = ChannelBands(s, channel)[size_t(band)];
    const bool bypassed = s.channels[channel].bypass != 0;
    auto* slider = window_.find<QSlider>("eq_slider_", band);
    auto* gain = window_.find<QLineEdit>("eq_gain_", band);
    auto* option = window_.find<QAbstractButton>("pt_enable_", band);
    if (bypassed) {
        if (slider) ui::setValue(slider, 0);
        if (gain) gain->setText(QString::asprintf("%.1f", 0.0));
        if (option) ui::setChecked(option, false);
    } else {
        if (slider) ui::setValue(slider, int(std::lround(double(b.gain) * 10.0)));
        if (gain) gain->setText(QString::asprintf("%.1f", double(b.gain)));
        if (option) ui::setChecked(option, b.gain != 0.0f);
    }
    if (auto* f = window_.find<QLineEdit>("eq_freq_", band))
        f->setText(QString::asprintf("%d", b.freq));
    if (auto* q = window_.find<QLineEdit>("eq_q_", band))
        q->setText(QString::asprintf("%.*f", 3, double(b.Q)));
}

void EqualizerManager::UpdateEqBandRows(int channel) {
    const SceneConfig& s = model_.current;
    if (channel < 0 || channel >= kOutputChannels) return;
    const auto bands = ChannelBands(s, channel);
    const int count = std::clamp(s.channels[channel].eqSize, 0, kMaxBands);
    const bool bypassed = s.channels[channel].bypass != 0;
    auto* mode = window_.find<QAbstractButton>(QStringLiteral("btn_arg_eq"));
    // The toggle's caption names the mode it switches to: PEQ mode shows "${geq_mode}".
    const bool peq = mode == nullptr || !mode->isChecked();
    for (int n = 0; n < kMaxBands; ++n) {
        auto* f = window_.find<QLineEdit>("eq_freq_", n);
        auto* q = window_.find<QLineEdit>("eq_q_", n);
        auto* g = window_.find<QLineEdit>("eq_gain_", n);
        auto* slider = window_.find<QSlider>("eq_slider_", n);
        auto* option = window_.find<QAbstractButton>("pt_enable_", n);
        const bool used = n < count;
        const EqBand& b = bands[size_t(n)];
        const bool active = used && !bypassed && b.enable != 0;
        if (f) {
            f->setEnabled(used && peq);
            f->setText(used ? QString::asprintf("%d", b.freq) : QStringLiteral("0"));
        }
        if (q) {
            q->setEnabled(used && peq);
            q->setText(used ? QString::asprintf("%.*f", 3, double(b.Q)) : QStringLiteral("0"));
        }
        if (g) {
            g->setEnabled(used);
            g->setText(QString::asprintf("%.1f", active ? double(b.gain) : 0.0));
        }
        if (slider) {
            slider->setEnabled(used);
            ui::setValue(slider, active ? int(std::lround(double(b.gain) * 10.0)) : 0);
        }
        if (option) {
            option->setEnabled(used);
            ui::setChecked(option, active && b.gain != 0.0f);
        }
    }
}

void EqualizerManager::SetFreqDivider(int channel) {
    if (channel < 0 || channel >= kOutputChannels) return;
    const Crossover& x = model_.current.channels[channel].crossover;
    if (auto* c = window_.find<QComboBox>(QStringLiteral("hp_type"))) ui::selectItem(c, x.hp.type);
    if (auto* c = window_.find<QComboBox>(QStringLiteral("lp_type"))) ui::selectItem(c, x.lp.type);
    if (auto* c = window_.find<QComboBox>(QStringLiteral("hp_slop"))) ui::selectItem(c, x.hp.slope);
    if (auto* c = window_.find<QComboBox>(QStringLiteral("lp_slop"))) ui::selectItem(c, x.lp.slope);
    if (auto* e = window_.find<QLineEdit>(QStringLiteral("hp_freq")))
        e->setText(QString::asprintf("%dHz", x.hp.fs));
    if (auto* e = window_.find<QLineEdit>(QStringLiteral("lp_freq")))
        e->setText(QString::asprintf("%dHz", x.lp.fs));
}

void EqualizerManager::ShowBypassCaption() {
    const SceneConfig& s = model_.current;
    if (auto* b = window_.find<QAbstractButton>(QStringLiteral("btn_bypass")))
        ui::setText(b, s.channels[s.currOutChannel].bypass != 0 ? QStringLiteral("${restore_eq}")
                                                                : QStringLiteral("${bypass_eq}"));
}

void EqualizerManager::UpdateEqualizer(int selected) {
    const long long t0 = TickMs();
    const SceneConfig& s = model_.current;
    const int c = std::clamp(s.currOutChannel, 0, kOutputChannels - 1);
    curves_.UpdateChannelCurve(s, c);
    const int partner = s.linkMode != 0 ? s.linkOutputs[c] : -1;
    if (partner >= 0) curves_.UpdateChannelCurve(s, partner);
    if (s.linkSel[c] > 0)
        for (int o = 0; o < kOutputChannels; ++o)
            if (o != c && s.linkSel[o] == s.linkSel[c]) curves_.UpdateChannelCurve(s, o);
    LogPrint("UpdateEqualizer 0 cost time %d ms\n", int(TickMs() - t0));

    const long long t1 = TickMs();
    auto* view = window_.find<UIEqualizer>(QStringLiteral("equalizer"));
    if (view != nullptr) {
        // The window's scale value counts 96 as 100 %.
        if (const int scale = window_.scaleValue(); scale > 0) view->SetDpiScale(scale * 100 / 96);
        // The mode toggle unchecked is PEQ: band points move both ways and show Q handles.
        auto* mode = window_.find<QAbstractButton>(QStringLiteral("btn_arg_eq"));
        view->SetDragAllDirection(mode == nullptr || !mode->isChecked() ? 1 : 0);
        // Band display records: a bypassed EQ or a disabled band shows a flat gain.
        const OutputChannel& ch = s.channels[c];
        const auto stored = ChannelBands(s, c);
        const int count =
            std::clamp(ch.eqSize, 0, std::min<int>(int(stored.size()), UIEqualizer::kBandSlots));
        EqBand shownBands[UIEqualizer::kBandSlots] = {};
        for (int i = 0; i < count; ++i) {
            shownBands[i] = stored[size_t(i)];
            if (ch.bypass == 1 || shownBands[i].enable == 0) shownBands[i].gain = 0.0f;
        }
        view->SetBands(shownBands, count, selected);
        view->setCurEqHpLp(ch.crossover.hp.fs, ch.crossover.lp.fs);

        // The other channels take the colour of their show option.
        static const QRegularExpression kColor(QStringLiteral("background:\\s*#([0-9a-fA-F]{6})"));
        QStringList colors;
        for (int o = 0; o < kOutputChannels; ++o) {
            QRgb color = kFallbackColors[o];
            if (auto* option = window_.find<QWidget>("ch_show_", o)) {
                const auto m = kColor.match(option->property("corvel_base_style").isValid()
                                                ? option->property("corvel_base_style").toString()
                                                : option->styleSheet());
                if (m.hasMatch()) color = 0xFF000000u | m.captured(1).toUInt(nullptr, 16);
            }
            colors << QStringLiteral("#%1").arg(color, 8, 16, QLatin1Char('0'));
        }
        view->SetAttribute(QStringLiteral("curvecolor"), colors.join(QLatin1Char(' ')));
        int shown[kOutputChannels];
        for (int o = 0; o < kOutputChannels; ++o) shown[o] = s.showOutChEqualizer[o];
        view->SetCurves(curves_.curveFreq, curves_.curveDb, kOutputChannels, c, shown);
    }
    LogPrint("UpdateEqualizer 1 cost time %d ms\n", int(TickMs() - t1));
}

void EqualizerManager::SetChannelCurveShown(int channel, bool shown) {
    if (channel < 0 || channel >= kOutputChannels) return;
    model_.current.showOutChEqualizer[channel] = shown ? 1 : 0;
    curves_.UpdateChannelCurve(model_.current, channel);
    UpdateEqualizer(-1);
}

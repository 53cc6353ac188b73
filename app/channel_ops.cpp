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

// Output channel operations: selection, volumes, ACC, mute, phase, solo,
// delays and speaker distances, the unit switches.

bool EqualizerManager::OnChannelNotify(const RouteTarget& target, const ui::Notify& n) {
    (void)target;
    (void)n;
    return false;
}

// "${off}" at the slider's minimum, else the whole value.
static void ShowLevel(QSlider* slider, QLineEdit* edit, int value) {
    if (slider != nullptr) ui::setValue(slider, value);
    if (edit == nullptr) return;
    const int shown = slider != nullptr ? slider->value() : value;
    if (slider != nullptr && shown <= slider->minimum())
        ui::setText(edit, QStringLiteral("${off}"));
    else
        ui::setText(edit, QString::number(shown));
}

void EqualizerManager::ShowMainVolume() {
    ShowLevel(window_.find<QSlider>(QStringLiteral("slider_main_volume")),
              window_.find<QLineEdit>(QStringLiteral("edit_main_volume")),
              model_.current.mainVolume);
}

void EqualizerManager::ShowMainMute() {
    if (auto* b = window_.find<QAbstractButton>(QStringLiteral("main_mute")))
        ui::setChecked(b, model_.current.mainVolumeMute != 0);
}

void EqualizerManager::ShowAcc() {
    ShowLevel(window_.find<QSlider>(QStringLiteral("slider_acc")),
              window_.find<QLineEdit>(QStringLiteral("edit_acc")), model_.current.acc);
}

void EqualizerManager::ShowChannelVolume(int channel) {
    if (channel < 0 || channel >= kOutputChannels) return;
    OutputChannel& ch = model_.current.channels[channel];
    auto show = [&ch](QSlider* slider, QLineEdit* edit) {
        if (slider == nullptr) return;
        ui::setValue(slider, int(std::lround(double(ch.gain) * 10.0)));
        // The slider's range bounds what the channel can hold.
        ch.gain = float(slider->value()) / 10.0f;
        if (edit == nullptr) return;
        if (slider->value() <= slider->minimum())
            ui::setText(edit, QStringLiteral("${off}"));
        else
            ui::setText(edit, QString::asprintf("%.1f", double(ch.gain)));
    };
    show(window_.find<QSlider>("slider_ch_volume_", channel),
         window_.find<QLineEdit>("edit_ch_volume_", channel));
    if (channel == model_.current.currOutChannel)
        show(window_.find<QSlider>(QStringLiteral("slider_ch_volume")),
             window_.find<QLineEdit>(QStringLiteral("edit_ch_volume")));
}

void EqualizerManager::ShowDelay(int channel) {
    if (channel < 0 || channel >= kOutputChannels) return;
    const SceneConfig& s = model_.current;
    const float ms = s.channels[channel].delay;
    LogPrint("update UI ch_delay->ch = %d, Delay %.3f\n", channel, double(ms));
    auto* unitCombo = window_.find<QComboBox>(QStringLiteral("comb_ch_unit"));
    const int unit = unitCombo != nullptr ? std::max(0, unitCombo->currentIndex()) : 0;
    if (auto* e = window_.find<QLineEdit>("edit_ch_delay_", channel))
        e->setText(DelayText(ms, unit));
    if (auto* slider = window_.find<QSlider>("slider_ch_delay_", channel))
        ui::setValue(slider, int(std::lround(double(ms) * 1000.0)));
    const int type = s.outputs[channel];
    if (type >= 1 && type < SPK_TYPE_COUNT)
        if (auto* e = window_.find<QLineEdit>("spk_delay_", type)) e->setText(DelayText(ms, unit));
}

void EqualizerManager::ShowChannelFlag(const char* family, int channel, int value) {
    if (channel < 0 || channel >= kOutputChannels) return;
    if (auto* b = window_.find<QAbstractButton>(family, channel)) ui::setChecked(b, value != 0);
    if (channel != model_.current.currOutChannel) return;
    // The editing panel's copy of the current channel's mute and phase.
    const QString single = QString::fromLatin1(family).chopped(1);
    if (auto* b = window_.find<QAbstractButton>(single)) ui::setChecked(b, value != 0);
}

void EqualizerManager::ShowSwitch(const char* name, bool on) {
    static const struct {
        const char* name;
        const char* on;
        const char* off;
    } kSwitches[] = {
        {"btn_amp_onoff", "${amp_on}", "${amp_off}"},
        {"btn_rem_out1_onoff", "${rem_out1_on}", "${rem_out1_off}"},
        {"btn_rem_out2_onoff", "${rem_out2_on}", "${rem_out2_off}"},
        {"btn_2ohm_spk", "${btn_2ohm_spk}", "${btn_4ohm_spk}"},
        {"btn_noise_gate", "${btn_noise_gate_on}", "${btn_noise_gate_off}"},
    };
    auto* b = window_.find<QAbstractButton>(QString::fromLatin1(name));
    if (b == nullptr) return;
    for (const auto& s : kSwitches) {
        if (std::strcmp(s.name, name) != 0) continue;
        ui::setText(b, QString::fromLatin1(on ? s.on : s.off));
        SetTextColor(b, on ? kTextWhite : kTextRed);
        ui::setChecked(b, on);
    }
}

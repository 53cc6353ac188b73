#include "app/equalizer_manager.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSlider>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/control_text.h"
#include "base/log.h"
#include "base/timing.h"
#include "curve_view/ui_equalizer.h"
#include "model/model.h"
#include "panels/dialogs.h"
#include "ui/hooks.h"
#include "ui/language.h"
#include "ui/post.h"

// Output channel operations: selection, volumes, ACC, mute, phase, solo,
// delays and speaker distances, the unit switches.

namespace {

constexpr int kDelayStepUs = 21;
constexpr int kChannelVolumeStep = 10;  // 1 dB in slider units
// Channel volume slider range when a strip has no slider (0.1 dB units).
constexpr int kChannelVolumeMin = kChannelGainMinDb * 10;
constexpr int kChannelVolumeMax = kChannelGainMaxDb * 10;
// The level the unit takes is counted down from the top of the slider.
constexpr int kMainVolumeTop = 66;

// Property holding a unit switch's shown state: the buttons are checkable,
// so by the time "click" arrives Qt has already flipped their check mark.
constexpr const char* kSwitchOnProperty = "corvel_switch_on";

const char* const kDelayUnitKeys[3] = {"${unit_ms}", "${unit_cm}", "${unit_inch}"};

// Whole units of the delay in cm (1) or inches (2).
int DelayUnitMax(int unit) {
    return unit == 1 ? kDelayMaxCm : kDelayMaxIn;
}
int DelayInUnits(float ms, int unit) {
    return int(std::lround(double(ms) * DelayUnitMax(unit) / double(kDelayMaxMs)));
}
float DelayFromUnits(int units, int unit) {
    return float(double(units) * double(kDelayMaxMs) / DelayUnitMax(unit));
}

// The delay as the unit shown keeps it: clamped, and in cm or inches
// rounded to a whole unit first.
float RoundDelay(float ms, int unit) {
    if (!(ms > 0.0f)) ms = 0.0f;  // also NaN
    ms = std::min(ms, kDelayMaxMs);
    if (unit == 1 || unit == 2) return DelayFromUnits(DelayInUnits(ms, unit), unit);
    return ms;
}

// The off text, typed as its key or as the language's word for it.
bool IsOffText(const QString& text) {
    const QString t = text.trimmed();
    return t == QLatin1String("${off}") ||
           t.compare(ui::resolve(QStringLiteral("${off}")), Qt::CaseInsensitive) == 0;
}

// A typed delay in the unit shown, clamped to that unit's limits, as ms.
float TypedDelayMs(const QString& text, int unit) {
    const double x = LeadingReal(text);
    if (unit == 1 || unit == 2) {
        const int whole = int(std::clamp(x, 0.0, double(DelayUnitMax(unit))));
        return DelayFromUnits(whole, unit);
    }
    return float(std::clamp(x, 0.0, double(kDelayMaxMs)));
}

int ClampBySlider(const QSlider* slider, int value, int lo, int hi) {
    if (slider != nullptr) {
        lo = slider->minimum();
        hi = slider->maximum();
    }
    return std::clamp(value, lo, hi);
}

bool ValidChannel(int c) {
    return c >= 0 && c < kOutputChannels;
}

}  // namespace

// --- routing -------------------------------------------------------------------------------

bool EqualizerManager::OnChannelNotify(const RouteTarget& target, const ui::Notify& n) {
    SceneConfig& s = model_.current;
    const int cur = s.currOutChannel;
    // Family index, or the current channel for the editing panel's copies.
    const int c = target.index >= 0 ? target.index : cur;
    auto checked = [&n] {
        auto* b = qobject_cast<QAbstractButton*>(n.sender);
        return b != nullptr && b->isChecked();
    };
    auto slider = [&n]() -> QSlider* { return qobject_cast<QSlider*>(n.sender); };
    const bool up = n.is(ui::nt::kValueUp);

    switch (target.route) {
        case Route::SelectChannel:
            SetCurChannelChange(target.index);
            return true;
        case Route::ChannelVolumeSlider:
            if (auto* sl = slider()) {
                // The unit holds whole dB. A wheel notch or an arrow key
                // that moves the slider less than that still moves the
                // channel one whole dB its way; a drag takes the nearest.
                int v = sl->value();
                const int now = int(std::lround(double(s.channels[c].gain) * 10.0));
                if (!sl->isSliderDown() && v != now && std::abs(v - now) < kChannelVolumeStep)
                    v = now + (v > now ? kChannelVolumeStep : -kChannelVolumeStep);
                SetChannelVolume(c, v, true);
            }
            return true;
        case Route::MainVolumeSlider:
            if (auto* sl = slider()) SetMainVolume(sl->value());
            return true;
        case Route::AccSlider:
            if (auto* sl = slider()) SetAcc(sl->value());
            return true;
        case Route::ChannelDelaySlider:
            if (auto* sl = slider()) SetChannelDelay(c, float(sl->value()) / 1000.0f);
            return true;
        case Route::Mute:
            SetChannelMute(c, checked());
            return true;
        case Route::Phase:
            SetChannelPhase(c, checked());
            return true;
        case Route::Solo:
            SetChannelSolo(c, checked());
            return true;
        case Route::MainMute:
            SetMainMute(checked());
            return true;
        case Route::ToggleSwitch:
            ToggleSwitch(n.name);
            return true;
        case Route::SpeakerFocus:
            SetSpeakerFocus(target.index);
            return true;
        case Route::VolumeStep:
            // Steps move the slider (a reported value may lie outside its range).
            if (n.name == QLatin1String("edit_main_volume")) {
                auto* sl = window_.find<QSlider>(QStringLiteral("slider_main_volume"));
                SetMainVolume((sl != nullptr ? sl->value() : s.mainVolume) + (up ? 1 : -1));
            } else if (n.name == QLatin1String("edit_acc")) {
                auto* sl = window_.find<QSlider>(QStringLiteral("slider_acc"));
                SetAcc((sl != nullptr ? sl->value() : s.acc) + (up ? 1 : -1));
            } else if (n.name.startsWith(QLatin1String("edit_ch_volume"))) {
                StepChannelVolume(c, up);
            } else if (n.name.startsWith(QLatin1String("edit_ch_delay_"))) {
                StepChannelDelay(c, up);
            } else if (n.name.startsWith(QLatin1String("spk_delay_"))) {
                // The field's speaker: step the channel that plays it.
                for (int o = 0; o < kOutputChannels; ++o)
                    if (s.outputs[o] == target.index) {
                        StepChannelDelay(o, up);
                        SetSpeakerDistance(target.index, s.channels[o].delay);
                        break;
                    }
            } else {
                return false;
            }
            return true;
        case Route::SpeakerDistanceStep: {
            if (!ValidChannel(cur)) return true;
            const int type = s.outputs[cur];
            if (type < 1 || type >= SPK_TYPE_COUNT) return true;  // no speaker to move
            const bool stepUp = n.name == QLatin1String("btn_delay_up");
            StepChannelDelay(cur, stepUp);
            SetSpeakerDistance(type, s.channels[cur].delay);
            return true;
        }
        case Route::VolumeEditCommit: {
            auto* edit = qobject_cast<QLineEdit*>(n.sender);
            if (edit == nullptr) return false;
            // Leaving a field commits only what was typed; code-set texts
            // (and a value just taken by Enter) are not applied again.
            if (n.is(ui::nt::kKillFocus) && !edit->isModified()) return true;
            edit->setModified(false);
            TakeVolumeEdit(n, c);
            return true;
        }
        case Route::SpeakerDistanceCommit: {
            auto* edit = qobject_cast<QLineEdit*>(n.sender);
            if (edit == nullptr) return false;
            edit->setModified(false);
            const int type = target.index;
            const float ms = TypedDelayMs(edit->text(), DelayUnit());
            int played = -1;
            for (int o = 0; o < kOutputChannels && played < 0; ++o)
                if (s.outputs[o] == type) played = o;
            LogPrint("speaker %d channel %d delay edit value %.3f\n", type, played, double(ms));
            if (played < 0) {
                // No channel plays this speaker: nothing to store.
                ui::setText(edit, DelayText(0.0f, DelayUnit()));
                return true;
            }
            SetSpeakerDistance(type, ms);
            return true;
        }
        case Route::CrossoverOrUnit:
            if (n.name != QLatin1String("comb_ch_unit")) return false;
            SetDelayUnitChange();
            return true;
        case Route::FocusChanged:
            return OnChannelFocus(n);
        case Route::FocusMove: {
            static const char* const kMine[] = {"edit_main_volume", "edit_acc",
                                                "edit_ch_volume",   "edit_ch_volume_",
                                                "edit_ch_delay_",   "spk_delay_"};
            bool mine = false;
            for (const char* prefix : kMine)
                mine = mine || n.name == QLatin1String(prefix) ||
                       (prefix[std::strlen(prefix) - 1] == '_' &&
                        ui::familyIndex(n.name, prefix) >= 0);
            if (!mine || n.sender == nullptr) return false;
            // The previous or next edit field in the window's focus order.
            const bool forward = n.is(ui::nt::kValueRight);
            QWidget* w = n.sender;
            for (int guard = 0; guard < 2000; ++guard) {
                w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
                if (w == nullptr || w == n.sender) return true;
                if (qobject_cast<QLineEdit*>(w) != nullptr && w->isVisible() && w->isEnabled() &&
                    (w->focusPolicy() & Qt::TabFocus)) {
                    w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                    return true;
                }
            }
            return true;
        }
        default:
            return false;
    }
}

// "setfocus": the delay sliders, the speaker of a distance field and the
// channel of a strip's volume or delay control.
bool EqualizerManager::OnChannelFocus(const ui::Notify& n) {
    const int delayEdit = ui::familyIndex(n.name, "edit_ch_delay_");
    const int delaySlider = ui::familyIndex(n.name, "slider_ch_delay_");
    const int delayChannel = delayEdit >= 0 ? delayEdit : delaySlider;
    ShowDelaySlider(delayChannel);

    int channel = delayChannel;
    if (channel < 0) channel = ui::familyIndex(n.name, "edit_ch_volume_");
    if (channel < 0) channel = ui::familyIndex(n.name, "slider_ch_volume_");
    if (ValidChannel(channel)) {
        if (channel != model_.current.currOutChannel) SetCurChannelChange(channel);
        return true;
    }
    const int speaker = ui::familyIndex(n.name, "spk_delay_");
    if (speaker >= 1 && speaker < SPK_TYPE_COUNT) {
        SetSpeakerFocus(speaker);
        return true;
    }
    return false;  // others may want the same focus change
}

// --- selection -------------------------------------------------------------------------------

void EqualizerManager::SetCurChannelChange(int channel) {
    if (!ValidChannel(channel)) return;
    LogPrint("on SetCurChannelChange channel index %d\n", channel);
    SceneConfig& s = model_.current;
    for (int o = 0; o < kOutputChannels; ++o)
        if (auto* b = window_.find<QAbstractButton>("ch_enable_", o)) {
            // The buttons are exclusive: the chosen one is checked first so
            // that unchecking the others is not refused.
            if (o == channel) ui::setChecked(b, true);
        }
    for (int o = 0; o < kOutputChannels; ++o)
        if (auto* b = window_.find<QAbstractButton>("ch_enable_", o); b && o != channel) {
            const bool exclusive = b->autoExclusive();
            b->setAutoExclusive(false);
            ui::setChecked(b, false);
            b->setAutoExclusive(exclusive);
        }
    s.currOutChannel = channel;
    if (auto* label = window_.find<QLabel>(QStringLiteral("label_channel_name")))
        ui::setText(label, QStringLiteral("CH%1").arg(channel + 1));
    ShowChannelVolume(channel);
    if (auto* b = window_.find<QAbstractButton>(QStringLiteral("ch_mute")))
        ui::setChecked(b, s.channels[channel].mute != 0);
    ShowPhase(channel);
    static const char* const kBorders[] = {"ch_border_top_", "ch_border_buttom_", "ch_border_left_",
                                           "ch_border_right_"};
    for (int o = 0; o < kOutputChannels; ++o)
        for (const char* border : kBorders)
            if (auto* w = window_.find<QWidget>(border, o)) w->setVisible(o == channel);
    for (int o = 0; o < kOutputChannels; ++o)
        if (auto* b = window_.find<QAbstractButton>("ch_show_", o))
            ui::setChecked(b, s.showOutChEqualizer[o] != 0);
    ShowSpeakerMarks();

    // The EQ panel of the new channel.
    SetFreqDivider(channel);
    UpdateEqBandRows(channel);
    bool anyLit = false;
    for (int band = 0; band < kMaxBands && !anyLit; ++band)
        if (auto* b = window_.find<QAbstractButton>("pt_enable_", band)) anyLit = b->isChecked();
    if (auto* b = window_.find<QAbstractButton>(QStringLiteral("btn_bypass")))
        ui::setText(b, anyLit ? QStringLiteral("${bypass_eq}") : QStringLiteral("${restore_eq}"));
    UpdateEqualizer(-1);
}

// The speaker of the current channel's type is marked, and while link mode
// pairs it, the partner's too.
void EqualizerManager::ShowSpeakerMarks() {
    const SceneConfig& s = model_.current;
    const int c = s.currOutChannel;
    int marked[2] = {ValidChannel(c) ? s.outputs[c] : 0, 0};
    if (ValidChannel(c) && s.linkMode != 0 && ValidChannel(s.linkOutputs[c]))
        marked[1] = s.outputs[s.linkOutputs[c]];
    for (int t = 1; t < SPK_TYPE_COUNT; ++t)
        if (auto* mark = window_.find<QAbstractButton>("speaker_", t))
            ui::setChecked(mark, t == marked[0] || t == marked[1]);
}

void EqualizerManager::SetSpeakerFocus(int type) {
    LogPrint("on %s index %d\n", "EqualizerManager::SetSpeakerFocus", type);
    const SceneConfig& s = model_.current;
    int first = -1;
    if (type >= 1 && type < SPK_TYPE_COUNT)
        for (int o = 0; o < kOutputChannels && first < 0; ++o)
            if (s.outputs[o] == type) first = o;
    // The channel buttons are exclusive: the first channel playing the
    // speaker becomes current (a bridged pair's odd channel plays it too).
    if (first >= 0 && first != s.currOutChannel)
        SetCurChannelChange(first);
    else
        ShowSpeakerMarks();
    if (first >= 0)
        if (auto* mark = window_.find<QAbstractButton>("speaker_", type))
            ui::setChecked(mark, true);
}

// --- channel volume ---------------------------------------------------------------------------

// Stores and shows one channel's volume and sends its trim; the returned
// value is the gain before. With `clearMute` the channel's mute is lifted
// in the model and the controls (the caller sends the mute bytes).
float EqualizerManager::ApplyChannelVolume(int channel, int sliderValue, bool clearMute) {
    OutputChannel& ch = model_.current.channels[channel];
    const float before = ch.gain;
    const auto* slider = window_.find<QSlider>("slider_ch_volume_", channel);
    const int v = ClampBySlider(slider, sliderValue, kChannelVolumeMin, kChannelVolumeMax);
    // The wire carries the trim in whole dB: the channel takes the nearest
    // whole value, so that the field and the slider show what the unit holds.
    ch.gain = float(std::lround(double(v) / 10.0));
    ShowChannelVolume(channel);
    if (clearMute) {
        ch.mute = 0;
        ShowChannelFlag("ch_mute_", channel, 0);
    }
    // The unit takes the trim negated.
    const float trim[1] = {0.0f - ch.gain};
    link_->Trim_Ctrl(uint8_t(model_.current.sceneId), 0, uint8_t(channel), uint8_t(channel), trim,
                     false);
    return before;
}

void EqualizerManager::SendChannelMutes() {
    const SceneConfig& s = model_.current;
    uint8_t mutes[kOutputChannels];
    for (int o = 0; o < kOutputChannels; ++o) mutes[o] = uint8_t(s.channels[o].mute);
    link_->Mute_Ch_Ctrl(uint8_t(s.sceneId), 0, 0, kOutputChannels - 1, mutes, false);
}

void EqualizerManager::SetChannelVolume(int channel, int sliderValue, bool byUser) {
    if (!ValidChannel(channel)) return;
    SceneConfig& s = model_.current;
    const float before = ApplyChannelVolume(channel, sliderValue, byUser);
    const float change = s.channels[channel].gain - before;
    if (byUser && change != 0.0f) {
        // The channels that follow take the same change in dB, each once.
        std::array<bool, kOutputChannels> done{};
        done[size_t(channel)] = true;
        const int partner = s.linkMode != 0 ? s.linkOutputs[channel] : -1;
        auto follow = [&](int o) {
            if (!ValidChannel(o) || done[size_t(o)]) return;
            done[size_t(o)] = true;
            const double target = double(s.channels[o].gain) + double(change);
            ApplyChannelVolume(o, int(std::lround(target * 10.0)), true);
        };
        auto bridgedOdd = [&](int o) {
            if (o % 2 == 0 && s.bridgeOutputs[o / 2] != 0) follow(o + 1);
        };
        bridgedOdd(channel);
        const int group = s.linkSel[channel];
        if (group > 0)
            for (int o = 0; o < kOutputChannels; ++o) {
                if (o == channel || o == partner || s.linkSel[o] != group) continue;
                follow(o);
                bridgedOdd(o);
            }
        if (ValidChannel(partner)) {
            follow(partner);
            bridgedOdd(partner);
        }
    }
    if (byUser) SendChannelMutes();
}

void EqualizerManager::StepChannelVolume(int channel, bool up) {
    if (!ValidChannel(channel)) return;
    LogPrint(up ? "SetChVolumeUp %d \n" : "SetChVolumeDown %d \n", channel);
    const auto* slider = window_.find<QSlider>("slider_ch_volume_", channel);
    const int now = slider != nullptr
                        ? slider->value()
                        : int(std::lround(double(model_.current.channels[channel].gain) * 10.0));
    SetChannelVolume(channel, now + (up ? kChannelVolumeStep : -kChannelVolumeStep), true);
}

// A typed value of a volume, ACC or delay field.
void EqualizerManager::TakeVolumeEdit(const ui::Notify& n, int channel) {
    auto* edit = qobject_cast<QLineEdit*>(n.sender);
    if (edit == nullptr) return;
    const QString text = edit->text();
    if (n.name == QLatin1String("edit_main_volume")) {
        SetMainVolume(IsOffText(text) ? 0.0 : LeadingReal(text));
    } else if (n.name == QLatin1String("edit_acc")) {
        auto* slider = window_.find<QSlider>(QStringLiteral("slider_acc"));
        const int minimum = slider != nullptr ? slider->minimum() : 0;
        const double x = IsOffText(text) ? minimum : LeadingReal(text);
        SetAcc(int(std::clamp(x, -1e6, 1e6)));
    } else if (n.name.startsWith(QLatin1String("edit_ch_volume"))) {
        const double db = IsOffText(text) ? double(kChannelGainMinDb) : LeadingReal(text);
        SetChannelVolume(channel, int(std::lround(std::clamp(db, -1e5, 1e5) * 10.0)), true);
    } else if (n.name.startsWith(QLatin1String("edit_ch_delay_"))) {
        const float ms = TypedDelayMs(text, DelayUnit());
        LogPrint("%s %d ms_value = %d\n", "EqualizerManager::SetChDelayEdit", channel,
                 int(std::lround(double(ms) * 1000.0)));
        SetChannelDelay(channel, ms);
    }
}

void EqualizerManager::UpdateAllVolumeEdit() {
    const SceneConfig& s = model_.current;
    LogPrint("%s\n", "EqualizerManager::UpdateAllVolumeEdit");
    LogPrint("on main volume edit change to %d dB\n", s.mainVolume);
    ShowMainVolume();
    for (int c = 0; c < kOutputChannels; ++c) {
        LogPrint("on ch volume edit change to %d dB\n", int(s.channels[c].gain));
        ShowChannelVolume(c);
    }
}

// --- main volume and ACC ---------------------------------------------------------------------

void EqualizerManager::SetMainVolume(double value) {
    LogPrint("SetMainVolumeRelatedAfterDecidedValue %g\n", value);
    SceneConfig& s = model_.current;
    auto* slider = window_.find<QSlider>(QStringLiteral("slider_main_volume"));
    const double bounded = std::clamp(value, -1e6, 1e6);
    // The unit is sent the stored (rounded) position, so that what it plays
    // is what the slider shows.
    s.mainVolume = ClampBySlider(slider, int(std::lround(bounded)), 0, kMainVolumeTop);
    ShowMainVolume();
    link_->Main_Volume_Ctrl(float(kMainVolumeTop - s.mainVolume), false);
    s.mainVolumeMute = 0;
    ShowMainMute();
    link_->Mute_Ctrl(0, false);
}

void EqualizerManager::SetMainMute(bool on) {
    LogPrint("set main mute to %d\n", on ? 1 : 0);
    model_.current.mainVolumeMute = on ? 1 : 0;
    ShowMainMute();
    link_->Mute_Ctrl(on ? 1 : 0, false);
}

void EqualizerManager::SetAcc(int value) {
    auto* slider = window_.find<QSlider>(QStringLiteral("slider_acc"));
    const int v = ClampBySlider(slider, value, 0, 255);
    LogPrint("SetAccRelatedAfterDecidedValue %d\n", v);
    model_.current.acc = v;
    ShowAcc();
    link_->Set_Acc(uint8_t(v), false);
}

// --- mute, phase, solo ------------------------------------------------------------------------

void EqualizerManager::SetChannelMute(int channel, bool on) {
    if (!ValidChannel(channel)) return;
    SceneConfig& s = model_.current;
    const int pair = s.bridgeOutputs[channel / 2] != 0 ? (channel ^ 1) : -1;
    for (int o : {channel, pair}) {
        if (!ValidChannel(o)) continue;
        LogPrint("channel %d mute seleted %d\n", o, on ? 1 : 0);
        s.channels[o].mute = on ? 1 : 0;
        ShowChannelFlag("ch_mute_", o, s.channels[o].mute);
    }
    SendChannelMutes();
}

void EqualizerManager::ShowPhase(int channel) {
    if (!ValidChannel(channel)) return;
    const bool inverted = model_.current.channels[channel].phase != 0;
    const QString text =
        inverted ? QStringLiteral("${reverse phase}") : QStringLiteral("${positive_phase}");
    if (auto* b = window_.find<QAbstractButton>("ch_phase_", channel)) {
        ui::setChecked(b, inverted);
        ui::setText(b, text);
    }
    if (channel != model_.current.currOutChannel) return;
    if (auto* b = window_.find<QAbstractButton>(QStringLiteral("ch_phase"))) {
        ui::setChecked(b, inverted);
        ui::setText(b, text);
    }
}

void EqualizerManager::SetChannelPhase(int channel, bool on) {
    if (!ValidChannel(channel)) return;
    SceneConfig& s = model_.current;
    const int pair = s.bridgeOutputs[channel / 2] != 0 ? (channel ^ 1) : -1;
    for (int o : {channel, pair}) {
        if (!ValidChannel(o)) continue;
        LogPrint("channel %d phase seleted %d\n", o, on ? 1 : 0);
        s.channels[o].phase = on ? 1 : 0;
        ShowPhase(o);
    }
    uint8_t phases[kOutputChannels];
    for (int o = 0; o < kOutputChannels; ++o) phases[o] = uint8_t(s.channels[o].phase);
    link_->Phase_Ctrl(uint8_t(s.sceneId), 0, 0, kOutputChannels - 1, phases, false);
}

void EqualizerManager::SetChannelSolo(int channel, bool on) {
    if (!ValidChannel(channel)) return;
    SceneConfig& s = model_.current;
    lastSolo_ = channel;
    LogPrint("channel %d solo seleted %d\n", channel, on ? 1 : 0);
    const int partner = s.linkMode != 0 ? s.linkOutputs[channel] : -1;
    // A bridged pair drives one speaker: soloing either half keeps both.
    const int pair = s.bridgeOutputs[channel / 2] != 0 ? (channel ^ 1) : -1;
    for (int o = 0; o < kOutputChannels; ++o) {
        if (o == channel || o == partner || o == pair)
            s.channels[o].solo = on ? 1 : 0;
        else if (on)
            s.channels[o].solo = 0;
    }
    uint8_t solos[kOutputChannels];
    for (int o = 0; o < kOutputChannels; ++o) {
        solos[o] = uint8_t(s.channels[o].solo);
        ShowChannelFlag("ch_solo_", o, s.channels[o].solo);
    }
    link_->Solo_Ctrl(uint8_t(s.sceneId), 0, 0, kOutputChannels - 1, solos, false);
    SetCurChannelChange(channel);
}

void EqualizerManager::ReapplyLastSolo() {
    if (!ValidChannel(lastSolo_)) return;
    SetChannelSolo(lastSolo_, model_.current.channels[lastSolo_].solo != 0);
}

// --- delays ----------------------------------------------------------------------------------

int EqualizerManager::DelayUnit() const {
    auto* combo = window_.find<QComboBox>(QStringLiteral("comb_ch_unit"));
    const int unit = combo != nullptr ? combo->currentIndex() : 0;
    return unit >= 0 && unit <= 2 ? unit : 0;
}

// The delay text, slider and unit label of one channel and the distance
// field of its speaker.
void EqualizerManager::ShowDelayControls(int channel) {
    if (!ValidChannel(channel)) return;
    const SceneConfig& s = model_.current;
    const float ms = s.channels[channel].delay;
    const int unit = DelayUnit();
    if (auto* e = window_.find<QLineEdit>("edit_ch_delay_", channel))
        ui::setText(e, DelayText(ms, unit));
    if (auto* slider = window_.find<QSlider>("slider_ch_delay_", channel))
        ui::setValue(slider, int(std::lround(double(ms) * 1000.0)));
    if (auto* label = window_.find<QLabel>("delay_lable_", channel))
        ui::setText(label, QString::fromLatin1(kDelayUnitKeys[unit]));
    ShowSpeakerDistances();
}

// Every speaker position's distance field: the delay of the first channel
// that plays that speaker, or an empty, disabled field when none does.
void EqualizerManager::ShowSpeakerDistances() {
    const SceneConfig& s = model_.current;
    const int unit = DelayUnit();
    for (int type = 1; type < SPK_TYPE_COUNT; ++type) {
        auto* e = window_.find<QLineEdit>("spk_delay_", type);
        if (e == nullptr) continue;
        int channel = -1;
        for (int c = 0; c < kOutputChannels && channel < 0; ++c)
            if (s.outputs[c] == type) channel = c;
        e->setEnabled(channel >= 0);
        ui::setText(e, channel >= 0 ? DelayText(s.channels[channel].delay, unit) : QString());
    }
}

void EqualizerManager::ShowDelay(int channel) {
    if (!ValidChannel(channel)) return;
    LogPrint("update UI ch_delay->ch = %d, Delay %.3f\n", channel,
             double(model_.current.channels[channel].delay));
    ShowDelayControls(channel);
}

// One channel's delay slider in place of its unit label; -1 hides them all.
void EqualizerManager::ShowDelaySlider(int channel) {
    for (int o = 0; o < kOutputChannels; ++o) {
        if (auto* slider = window_.find<QSlider>("slider_ch_delay_", o))
            slider->setVisible(o == channel);
        if (auto* label = window_.find<QLabel>("delay_lable_", o)) label->setVisible(o != channel);
    }
}

void EqualizerManager::ApplyChannelDelay(int channel, float ms) {
    SceneConfig& s = model_.current;
    s.channels[channel].delay = RoundDelay(ms, DelayUnit());
    ShowDelayControls(channel);
    const float delays[1] = {s.channels[channel].delay};
    link_->Delay_Ctrl(uint8_t(s.sceneId), 0, uint8_t(channel), uint8_t(channel), delays, false);
}

void EqualizerManager::SetChannelDelay(int channel, float ms) {
    if (!ValidChannel(channel)) return;
    SceneConfig& s = model_.current;
    const float before = s.channels[channel].delay;
    ApplyChannelDelay(channel, ms);
    const float change = s.channels[channel].delay - before;
    const int group = s.delayLinkSel[channel];
    if (change == 0.0f || group <= 0) return;
    const int partner = s.linkMode != 0 ? s.linkOutputs[channel] : -1;
    for (int o = 0; o < kOutputChannels; ++o) {
        if (o == channel || o == partner || s.delayLinkSel[o] != group) continue;
        ApplyChannelDelay(o, s.channels[o].delay + change);
    }
}

void EqualizerManager::StepChannelDelay(int channel, bool up) {
    if (!ValidChannel(channel)) return;
    LogPrint(up ? "SetChDelayUp %d \n" : "SetChDelayDown %d \n", channel);
    const float now = model_.current.channels[channel].delay;
    const int us =
        std::clamp(int(std::lround(double(now) * 1000.0)) + (up ? kDelayStepUs : -kDelayStepUs), 0,
                   int(kDelayMaxMs * 1000.0f));
    float ms = float(us) / 1000.0f;
    const int unit = DelayUnit();
    if (unit == 1 || unit == 2) {
        // A step smaller than one whole unit would round back to where it
        // started (an inch is 73.5 µs): move by one unit instead.
        const int units = DelayInUnits(now, unit);
        if (DelayInUnits(ms, unit) == units)
            ms = DelayFromUnits(std::clamp(units + (up ? 1 : -1), 0, DelayUnitMax(unit)), unit);
    }
    SetChannelDelay(channel, ms);
}

void EqualizerManager::SetSpeakerDistance(int type, float ms) {
    if (type < 1 || type >= SPK_TYPE_COUNT) return;
    for (int o = 0; o < kOutputChannels; ++o)
        if (model_.current.outputs[o] == type) SetChannelDelay(o, ms);
}

void EqualizerManager::SetDelayUnitChange() {
    LogPrint("on eq comb_ch_unit valuechanged\n");
    for (int c = 0; c < kOutputChannels; ++c) ShowDelayControls(c);
}

// --- unit switches -----------------------------------------------------------------------------

void EqualizerManager::ToggleSwitch(const QString& name) {
    auto shown = [this](const char* button) {
        auto* b = window_.find<QAbstractButton>(QString::fromLatin1(button));
        return b != nullptr && b->property(kSwitchOnProperty).toBool();
    };
    const QByteArray key = name.toLatin1();
    const char* button = key.constData();
    const bool on = !shown(button);
    if (name == QLatin1String("btn_amp_onoff")) {
        ShowSwitch(button, on);
        LogPrint("SetAmpOnOffButton : %d\n", on ? 1 : 0);
        link_->Amp_Mute_Ctrl(on ? 0 : 1, false);
    } else if (name == QLatin1String("btn_rem_out1_onoff") ||
               name == QLatin1String("btn_rem_out2_onoff")) {
        ShowSwitch(button, on);
        const bool first = name == QLatin1String("btn_rem_out1_onoff");
        LogPrint(first ? "SetRemOut1OnOffButton : %d\n" : "SetRemOut2OnOffButton : %d\n",
                 on ? 1 : 0);
        link_->Rem_Out_Ctrl(shown("btn_rem_out1_onoff") ? 1 : 0,
                            shown("btn_rem_out2_onoff") ? 1 : 0, false);
    } else if (name == QLatin1String("btn_2ohm_spk")) {
        ShowSwitch(button, on);
        LogPrint("SetSpkOhmButton : %d\n", on ? 1 : 0);
        link_->Spk_Ohm_Ctrl(on ? 1 : 0, false);
    } else if (name == QLatin1String("btn_noise_gate")) {
        ShowSwitch(button, on);
        LogPrint("SetNoiseGateButton : %d\n", on ? 1 : 0);
        link_->Noise_Gate_Ctrl(on ? 1 : 0, false);
    }
}

// --- display refreshes ------------------------------------------------------------------------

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

void EqualizerManager::ShowChannelFlag(const char* family, int channel, int value) {
    if (channel < 0 || channel >= kOutputChannels) return;
    if (std::strcmp(family, "ch_phase_") == 0) {
        ShowPhase(channel);  // the phase options also say which way round
        return;
    }
    if (auto* b = window_.find<QAbstractButton>(family, channel)) ui::setChecked(b, value != 0);
    if (channel != model_.current.currOutChannel) return;
    // The editing panel's copy of the current channel's mute.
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
        b->setProperty(kSwitchOnProperty, on);
    }
}

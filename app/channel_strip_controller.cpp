#include "app/channel_strip_controller.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/control_text.h"
#include "app/equalizer_manager.h"
#include "base/log.h"
#include "control/submit_edit.h"
#include "ui/hooks.h"
#include "ui/language.h"

// The channel strips' window side: notifications in, edit operations out.

namespace ce = channel_edits;

namespace {

// Property holding a unit switch's shown state: the buttons are checkable,
// so by the time "click" arrives Qt has already flipped their check mark.
constexpr const char* kSwitchOnProperty = "corvel_switch_on";

const char* const kDelayUnitKeys[3] = {"${unit_ms}", "${unit_cm}", "${unit_inch}"};

// The five unit switches: button, texts on and off, the switch.
struct SwitchButton {
    const char* name;
    const char* on;
    const char* off;
    ce::UnitSwitch which;
};
constexpr SwitchButton kSwitches[] = {
    {"btn_amp_onoff", "${amp_on}", "${amp_off}", ce::UnitSwitch::Amp},
    {"btn_rem_out1_onoff", "${rem_out1_on}", "${rem_out1_off}", ce::UnitSwitch::RemOut1},
    {"btn_rem_out2_onoff", "${rem_out2_on}", "${rem_out2_off}", ce::UnitSwitch::RemOut2},
    {"btn_2ohm_spk", "${btn_2ohm_spk}", "${btn_4ohm_spk}", ce::UnitSwitch::SpeakerOhm},
    {"btn_noise_gate", "${btn_noise_gate_on}", "${btn_noise_gate_off}", ce::UnitSwitch::NoiseGate},
};

// The off text, typed as its key or as the language's word for it.
bool IsOffText(const QString& text) {
    const QString t = text.trimmed();
    return t == QLatin1String("${off}") ||
           t.compare(ui::resolve(QStringLiteral("${off}")), Qt::CaseInsensitive) == 0;
}

bool ValidChannel(int c) {
    return c >= 0 && c < kOutputChannels;
}

// "${off}" at the slider's minimum, else the whole value.
void ShowLevel(QSlider* slider, QLineEdit* edit, int value) {
    if (slider != nullptr) ui::setValue(slider, value);
    if (edit == nullptr) return;
    const int shown = slider != nullptr ? slider->value() : value;
    if (slider != nullptr && shown <= slider->minimum())
        ui::setText(edit, QStringLiteral("${off}"));
    else
        ui::setText(edit, QString::number(shown));
}

}  // namespace

CMainWnd& ChannelStripController::Window() const {
    return owner_.window_;
}

SceneConfig& ChannelStripController::Scene() const {
    return owner_.model_.current;
}

QSlider* ChannelStripController::Slider(const QString& name) const {
    return Window().find<QSlider>(name);
}

ce::LevelRange ChannelStripController::SliderRange(const QString& name,
                                                   ce::LevelRange fallback) const {
    const QSlider* slider = Slider(name);
    return slider != nullptr ? ce::LevelRange{slider->minimum(), slider->maximum()} : fallback;
}

ce::LevelRange ChannelStripController::ChannelVolumeRange(int channel) const {
    return SliderRange(QStringLiteral("slider_ch_volume_%1").arg(channel), ce::kChannelVolumeRange);
}

int ChannelStripController::DelayUnit() const {
    auto* combo = Window().find<QComboBox>(QStringLiteral("comb_ch_unit"));
    const int unit = combo != nullptr ? combo->currentIndex() : 0;
    return unit >= 0 && unit <= 2 ? unit : 0;
}

// --- sending and refreshing -------------------------------------------------------------------

void ChannelStripController::Send(const EditResult& r) {
    SubmitEdit(owner_.link(), r);
}

void ChannelStripController::Show(const EditResult& r) {
    const uint32_t f = r.refresh;
    if (f == kRefreshNone) return;
    const SceneConfig& s = Scene();
    if (f & kRefreshMainVolume) ShowMainVolume();
    if (f & kRefreshMainMute) ShowMainMute();
    if (f & kRefreshAcc) ShowAcc();
    for (int c = 0; c < kOutputChannels; ++c) {
        if (((r.channels >> c) & 1u) == 0) continue;
        if (f & kRefreshTrim) ShowChannelVolume(c);
        if (f & kRefreshChannelMute) ShowChannelFlag("ch_mute_", c, s.channels[c].mute);
        if (f & kRefreshPhase) ShowPhase(c);
        if (f & kRefreshDelay) ShowDelayControls(c);
        if (f & kRefreshMixOptions) owner_.ShowRouting(c);
        if (f & kRefreshCurves) owner_.curves_.UpdateChannelCurve(s, c);
    }
    if (f & kRefreshSolo)
        for (int c = 0; c < kOutputChannels; ++c)
            ShowChannelFlag("ch_solo_", c, s.channels[c].solo);
    if (f & kRefreshCrossover) owner_.SetFreqDivider(s.currOutChannel);
    // Last: the panel of the current channel shows what all the rest changed.
    if (f & kRefreshSelection) SetCurChannelChange(s.currOutChannel);
}

// --- routing ----------------------------------------------------------------------------------

bool ChannelStripController::OnChannelNotify(const RouteTarget& target, const ui::Notify& n) {
    SceneConfig& s = Scene();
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
            if (auto* sl = slider(); sl != nullptr && ValidChannel(c))
                SetChannelVolume(
                    c, ce::WholeDbTarget(s.channels[c].gain, sl->value(), sl->isSliderDown()),
                    true);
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
                auto* sl = Slider(QStringLiteral("slider_main_volume"));
                SetMainVolume((sl != nullptr ? sl->value() : s.mainVolume) + (up ? 1 : -1));
            } else if (n.name == QLatin1String("edit_acc")) {
                auto* sl = Slider(QStringLiteral("slider_acc"));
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
            const float ms = ce::TypedDelayMs(LeadingReal(edit->text()), DelayUnit());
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
        case Route::FocusMove:
            return MoveFocus(n);
        default:
            return false;
    }
}

// The previous or next edit field in the window's focus order, from one of
// the strips' fields.
bool ChannelStripController::MoveFocus(const ui::Notify& n) {
    static const char* const kMine[] = {"edit_main_volume", "edit_acc",       "edit_ch_volume",
                                        "edit_ch_volume_",  "edit_ch_delay_", "spk_delay_"};
    bool mine = false;
    for (const char* prefix : kMine)
        mine = mine || n.name == QLatin1String(prefix) ||
               (prefix[std::strlen(prefix) - 1] == '_' && ui::familyIndex(n.name, prefix) >= 0);
    if (!mine || n.sender == nullptr) return false;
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

// "setfocus": the delay sliders, the speaker of a distance field and the
// channel of a strip's volume or delay control.
bool ChannelStripController::OnChannelFocus(const ui::Notify& n) {
    const int delayEdit = ui::familyIndex(n.name, "edit_ch_delay_");
    const int delaySlider = ui::familyIndex(n.name, "slider_ch_delay_");
    const int delayChannel = delayEdit >= 0 ? delayEdit : delaySlider;
    ShowDelaySlider(delayChannel);

    int channel = delayChannel;
    if (channel < 0) channel = ui::familyIndex(n.name, "edit_ch_volume_");
    if (channel < 0) channel = ui::familyIndex(n.name, "slider_ch_volume_");
    if (ValidChannel(channel)) {
        if (channel != Scene().currOutChannel) SetCurChannelChange(channel);
        return true;
    }
    const int speaker = ui::familyIndex(n.name, "spk_delay_");
    if (speaker >= 1 && speaker < SPK_TYPE_COUNT) {
        SetSpeakerFocus(speaker);
        return true;
    }
    return false;  // others may want the same focus change
}

// --- selection --------------------------------------------------------------------------------

void ChannelStripController::SetCurChannelChange(int channel) {
    if (!ValidChannel(channel)) return;
    LogPrint("on SetCurChannelChange channel index %d\n", channel);
    CMainWnd& window = Window();
    SceneConfig& s = Scene();
    for (int o = 0; o < kOutputChannels; ++o)
        if (auto* b = window.find<QAbstractButton>("ch_enable_", o)) {
            // The buttons are exclusive: the chosen one is checked first so
            // that unchecking the others is not refused.
            if (o == channel) ui::setChecked(b, true);
        }
    for (int o = 0; o < kOutputChannels; ++o)
        if (auto* b = window.find<QAbstractButton>("ch_enable_", o); b && o != channel) {
            const bool exclusive = b->autoExclusive();
            b->setAutoExclusive(false);
            ui::setChecked(b, false);
            b->setAutoExclusive(exclusive);
        }
    s.currOutChannel = channel;
    if (auto* label = window.find<QLabel>(QStringLiteral("label_channel_name")))
        ui::setText(label, QStringLiteral("CH%1").arg(channel + 1));
    ShowChannelVolume(channel);
    if (auto* b = window.find<QAbstractButton>(QStringLiteral("ch_mute")))
        ui::setChecked(b, s.channels[channel].mute != 0);
    ShowPhase(channel);
    static const char* const kBorders[] = {"ch_border_top_", "ch_border_buttom_", "ch_border_left_",
                                           "ch_border_right_"};
    for (int o = 0; o < kOutputChannels; ++o)
        for (const char* border : kBorders)
            if (auto* w = window.find<QWidget>(border, o)) w->setVisible(o == channel);
    for (int o = 0; o < kOutputChannels; ++o)
        if (auto* b = window.find<QAbstractButton>("ch_show_", o))
            ui::setChecked(b, s.showOutChEqualizer[o] != 0);
    ShowSpeakerMarks();

    // The EQ panel of the new channel.
    owner_.SetFreqDivider(channel);
    owner_.UpdateEqBandRows(channel);
    bool anyLit = false;
    for (int band = 0; band < kMaxBands && !anyLit; ++band)
        if (auto* b = window.find<QAbstractButton>("pt_enable_", band)) anyLit = b->isChecked();
    if (auto* b = window.find<QAbstractButton>(QStringLiteral("btn_bypass")))
        ui::setText(b, anyLit ? QStringLiteral("${bypass_eq}") : QStringLiteral("${restore_eq}"));
    owner_.UpdateEqualizer(-1);
}

// The speaker of the current channel's type is marked, and while link mode
// pairs it, the partner's too.
void ChannelStripController::ShowSpeakerMarks() {
    const SceneConfig& s = Scene();
    const int c = s.currOutChannel;
    int marked[2] = {ValidChannel(c) ? s.outputs[c] : 0, 0};
    if (ValidChannel(c) && s.linkMode != 0 && ValidChannel(s.linkOutputs[c]))
        marked[1] = s.outputs[s.linkOutputs[c]];
    for (int t = 1; t < SPK_TYPE_COUNT; ++t)
        if (auto* mark = Window().find<QAbstractButton>("speaker_", t))
            ui::setChecked(mark, t == marked[0] || t == marked[1]);
}

void ChannelStripController::SetSpeakerFocus(int type) {
    LogPrint("on %s index %d\n", "EqualizerManager::SetSpeakerFocus", type);
    const SceneConfig& s = Scene();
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
        if (auto* mark = Window().find<QAbstractButton>("speaker_", type))
            ui::setChecked(mark, true);
}

// --- volumes ----------------------------------------------------------------------------------

void ChannelStripController::SetChannelVolume(int channel, int sliderValue, bool byUser) {
    if (!ValidChannel(channel)) return;
    Commit(ce::SetChannelVolume(owner_.model_, channel, sliderValue, byUser,
                                ChannelVolumeRange(channel)));
}

void ChannelStripController::StepChannelVolume(int channel, bool up) {
    if (!ValidChannel(channel)) return;
    LogPrint(up ? "SetChVolumeUp %d \n" : "SetChVolumeDown %d \n", channel);
    const auto* slider = Window().find<QSlider>("slider_ch_volume_", channel);
    const int now = slider != nullptr
                        ? slider->value()
                        : int(std::lround(double(Scene().channels[channel].gain) * 10.0));
    SetChannelVolume(channel, now + (up ? ce::kChannelVolumeStep : -ce::kChannelVolumeStep), true);
}

// A typed value of a volume, ACC or delay field.
void ChannelStripController::TakeVolumeEdit(const ui::Notify& n, int channel) {
    auto* edit = qobject_cast<QLineEdit*>(n.sender);
    if (edit == nullptr) return;
    const QString text = edit->text();
    if (n.name == QLatin1String("edit_main_volume")) {
        SetMainVolume(IsOffText(text) ? 0.0 : LeadingReal(text));
    } else if (n.name == QLatin1String("edit_acc")) {
        auto* slider = Slider(QStringLiteral("slider_acc"));
        const int minimum = slider != nullptr ? slider->minimum() : 0;
        const double x = IsOffText(text) ? minimum : LeadingReal(text);
        SetAcc(int(std::clamp(x, -1e6, 1e6)));
    } else if (n.name.startsWith(QLatin1String("edit_ch_volume"))) {
        const double db = IsOffText(text) ? double(kChannelGainMinDb) : LeadingReal(text);
        SetChannelVolume(channel, int(std::lround(std::clamp(db, -1e5, 1e5) * 10.0)), true);
    } else if (n.name.startsWith(QLatin1String("edit_ch_delay_"))) {
        const float ms = ce::TypedDelayMs(LeadingReal(text), DelayUnit());
        LogPrint("%s %d ms_value = %d\n", "EqualizerManager::SetChDelayEdit", channel,
                 int(std::lround(double(ms) * 1000.0)));
        SetChannelDelay(channel, ms);
    }
}

void ChannelStripController::UpdateAllVolumeEdit() {
    const SceneConfig& s = Scene();
    LogPrint("%s\n", "EqualizerManager::UpdateAllVolumeEdit");
    LogPrint("on main volume edit change to %d dB\n", s.mainVolume);
    ShowMainVolume();
    for (int c = 0; c < kOutputChannels; ++c) {
        LogPrint("on ch volume edit change to %d dB\n", int(s.channels[c].gain));
        ShowChannelVolume(c);
    }
}

void ChannelStripController::SetMainVolume(double value) {
    Commit(
        ce::SetMainVolume(owner_.model_, value,
                          SliderRange(QStringLiteral("slider_main_volume"), ce::kMainVolumeRange)));
}

void ChannelStripController::SetMainMute(bool on) {
    Commit(ce::SetMainMute(owner_.model_, on));
}

void ChannelStripController::SetAcc(int value) {
    Commit(
        ce::SetAcc(owner_.model_, value, SliderRange(QStringLiteral("slider_acc"), ce::kAccRange)));
}

// --- mute, phase, solo ------------------------------------------------------------------------

void ChannelStripController::SetChannelMute(int channel, bool on) {
    Commit(ce::SetChannelMute(owner_.model_, channel, on));
}

void ChannelStripController::SetChannelPhase(int channel, bool on) {
    Commit(ce::SetChannelPhase(owner_.model_, channel, on));
}

void ChannelStripController::SetChannelSolo(int channel, bool on) {
    Commit(ce::SetChannelSolo(owner_.model_, solo_, channel, on));
}

void ChannelStripController::ReapplyLastSolo() {
    Commit(ce::ReapplyLastSolo(owner_.model_, solo_));
}

void ChannelStripController::ShowPhase(int channel) {
    if (!ValidChannel(channel)) return;
    const bool inverted = Scene().channels[channel].phase != 0;
    const QString text =
        inverted ? QStringLiteral("${reverse phase}") : QStringLiteral("${positive_phase}");
    if (auto* b = Window().find<QAbstractButton>("ch_phase_", channel)) {
        ui::setChecked(b, inverted);
        ui::setText(b, text);
    }
    if (channel != Scene().currOutChannel) return;
    if (auto* b = Window().find<QAbstractButton>(QStringLiteral("ch_phase"))) {
        ui::setChecked(b, inverted);
        ui::setText(b, text);
    }
}

// --- delays -----------------------------------------------------------------------------------

void ChannelStripController::SetChannelDelay(int channel, float ms) {
    Commit(ce::SetChannelDelay(owner_.model_, channel, ms, DelayUnit()));
}

void ChannelStripController::StepChannelDelay(int channel, bool up) {
    Commit(ce::StepChannelDelay(owner_.model_, channel, up, DelayUnit()));
}

void ChannelStripController::SetSpeakerDistance(int type, float ms) {
    Commit(ce::SetSpeakerDistance(owner_.model_, type, ms, DelayUnit()));
}

void ChannelStripController::SetDelayUnitChange() {
    LogPrint("on eq comb_ch_unit valuechanged\n");
    for (int c = 0; c < kOutputChannels; ++c) ShowDelayControls(c);
}

// The delay text, slider and unit label of one channel and the distance
// field of its speaker.
void ChannelStripController::ShowDelayControls(int channel) {
    if (!ValidChannel(channel)) return;
    CMainWnd& window = Window();
    const float ms = Scene().channels[channel].delay;
    const int unit = DelayUnit();
    if (auto* e = window.find<QLineEdit>("edit_ch_delay_", channel))
        ui::setText(e, DelayText(ms, unit));
    if (auto* slider = window.find<QSlider>("slider_ch_delay_", channel))
        ui::setValue(slider, int(std::lround(double(ms) * 1000.0)));
    if (auto* label = window.find<QLabel>("delay_lable_", channel))
        ui::setText(label, QString::fromLatin1(kDelayUnitKeys[unit]));
    ShowSpeakerDistances();
}

// Every speaker position's distance field: the delay of the first channel
// that plays that speaker, or an empty, disabled field when none does.
void ChannelStripController::ShowSpeakerDistances() {
    const SceneConfig& s = Scene();
    const int unit = DelayUnit();
    for (int type = 1; type < SPK_TYPE_COUNT; ++type) {
        auto* e = Window().find<QLineEdit>("spk_delay_", type);
        if (e == nullptr) continue;
        int channel = -1;
        for (int c = 0; c < kOutputChannels && channel < 0; ++c)
            if (s.outputs[c] == type) channel = c;
        e->setEnabled(channel >= 0);
        ui::setText(e, channel >= 0 ? DelayText(s.channels[channel].delay, unit) : QString());
    }
}

void ChannelStripController::ShowDelay(int channel) {
    if (!ValidChannel(channel)) return;
    LogPrint("update UI ch_delay->ch = %d, Delay %.3f\n", channel,
             double(Scene().channels[channel].delay));
    ShowDelayControls(channel);
}

// One channel's delay slider in place of its unit label; -1 hides them all.
void ChannelStripController::ShowDelaySlider(int channel) {
    for (int o = 0; o < kOutputChannels; ++o) {
        if (auto* slider = Window().find<QSlider>("slider_ch_delay_", o))
            slider->setVisible(o == channel);
        if (auto* label = Window().find<QLabel>("delay_lable_", o)) label->setVisible(o != channel);
    }
}

// --- unit switches ----------------------------------------------------------------------------

ce::UnitSwitches ChannelStripController::ShownSwitches() const {
    auto shown = [this](const char* button) {
        auto* b = Window().find<QAbstractButton>(QString::fromLatin1(button));
        return b != nullptr && b->property(kSwitchOnProperty).toBool();
    };
    ce::UnitSwitches sw;
    sw.ampOn = shown("btn_amp_onoff");
    sw.remOut1 = shown("btn_rem_out1_onoff");
    sw.remOut2 = shown("btn_rem_out2_onoff");
    sw.twoOhm = shown("btn_2ohm_spk");
    sw.noiseGate = shown("btn_noise_gate");
    return sw;
}

void ChannelStripController::ToggleSwitch(const QString& name) {
    for (const SwitchButton& b : kSwitches) {
        if (name != QLatin1String(b.name)) continue;
        ce::UnitSwitches sw = ShownSwitches();
        const EditResult r = ce::ToggleSwitch(sw, b.which);
        ShowSwitches(r.refresh, sw);
        Send(r);
        return;
    }
}

void ChannelStripController::ShowSwitches(uint32_t refresh, const ce::UnitSwitches& sw) {
    if (refresh & kRefreshAmpMute) ShowSwitch("btn_amp_onoff", sw.ampOn);
    if (refresh & kRefreshRemOut) {
        ShowSwitch("btn_rem_out1_onoff", sw.remOut1);
        ShowSwitch("btn_rem_out2_onoff", sw.remOut2);
    }
    if (refresh & kRefreshSpkOhm) ShowSwitch("btn_2ohm_spk", sw.twoOhm);
    if (refresh & kRefreshNoiseGate) ShowSwitch("btn_noise_gate", sw.noiseGate);
}

// --- display refreshes ------------------------------------------------------------------------

void ChannelStripController::ShowMainVolume() {
    ShowLevel(Slider(QStringLiteral("slider_main_volume")),
              Window().find<QLineEdit>(QStringLiteral("edit_main_volume")), Scene().mainVolume);
}

void ChannelStripController::ShowMainMute() {
    if (auto* b = Window().find<QAbstractButton>(QStringLiteral("main_mute")))
        ui::setChecked(b, Scene().mainVolumeMute != 0);
}

void ChannelStripController::ShowAcc() {
    ShowLevel(Slider(QStringLiteral("slider_acc")),
              Window().find<QLineEdit>(QStringLiteral("edit_acc")), Scene().acc);
}

void ChannelStripController::ShowChannelVolume(int channel) {
    if (!ValidChannel(channel)) return;
    OutputChannel& ch = Scene().channels[channel];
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
    CMainWnd& window = Window();
    show(window.find<QSlider>("slider_ch_volume_", channel),
         window.find<QLineEdit>("edit_ch_volume_", channel));
    if (channel == Scene().currOutChannel)
        show(Slider(QStringLiteral("slider_ch_volume")),
             window.find<QLineEdit>(QStringLiteral("edit_ch_volume")));
}

void ChannelStripController::ShowChannelFlag(const char* family, int channel, int value) {
    if (!ValidChannel(channel)) return;
    if (std::strcmp(family, "ch_phase_") == 0) {
        ShowPhase(channel);  // the phase options also say which way round
        return;
    }
    if (auto* b = Window().find<QAbstractButton>(family, channel)) ui::setChecked(b, value != 0);
    if (channel != Scene().currOutChannel) return;
    // The editing panel's copy of the current channel's mute.
    const QString single = QString::fromLatin1(family).chopped(1);
    if (auto* b = Window().find<QAbstractButton>(single)) ui::setChecked(b, value != 0);
}

void ChannelStripController::ShowSwitch(const char* name, bool on) {
    auto* b = Window().find<QAbstractButton>(QString::fromLatin1(name));
    if (b == nullptr) return;
    for (const SwitchButton& s : kSwitches) {
        if (std::strcmp(s.name, name) != 0) continue;
        ui::setText(b, QString::fromLatin1(on ? s.on : s.off));
        SetTextColor(b, on ? kTextWhite : kTextRed);
        ui::setChecked(b, on);
        b->setProperty(kSwitchOnProperty, on);
    }
}

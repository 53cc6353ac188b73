#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QIcon>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSlider>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "app/control_text.h"
#include "app/equalizer_manager.h"
#include "base/log.h"
#include "base/timing.h"
#include "curve_view/ui_equalizer.h"
#include "model/model.h"
#include "panels/dialogs.h"
#include "ui/hooks.h"
#include "ui/language.h"
#include "ui/menu.h"
#include "ui/modal.h"
#include "ui/post.h"
#include "ui/skin.h"
#include "ui/thread.h"

// Output configuration operations: speaker types and their menu, bridging,
// link groups, lock and link, output reset and the factory default.

namespace {

// The output-type menu's item and the channel label of each speaker type.
struct SpeakerItem {
    const char* item;
    const char* label;
};
const SpeakerItem kSpeakerItems[SPK_TYPE_COUNT] = {
    {"output_item_empty", "${empty}"},
    {"output_menu_front_left_high_freq", "${front_left_tweeter}"},
    {"output_menu_front_left_mid_freq", "${front_left_midrange}"},
    {"output_menu_front_left_low_freq", "${front_left_woofer}"},
    {"output_menu_front_left_mid_high_freq", "${front_left_mid_twee}"},
    {"output_menu_front_left_mid_low_freq", "${front_left_mid_woof}"},
    {"output_menu_front_left_all_freq", "${front_left_full}"},
    {"output_menu_front_right_high_freq", "${front_right_tweeter}"},
    {"output_menu_front_right_mid_freq", "${front_right_midrange}"},
    {"output_menu_front_right_low_freq", "${front_right_woofer}"},
    {"output_menu_front_right_mid_high_freq", "${front_right_mid_twee}"},
    {"output_menu_front_right_mid_low_freq", "${front_right_mid_woof}"},
    {"output_menu_front_right_all_freq", "${front_right_full}"},
    {"output_menu_rear_left_high_freq", "${rear_left_tweeter}"},
    {"output_menu_rear_left_low_freq", "${rear_left_woofer}"},
    {"output_menu_rear_left_all_freq", "${rear_left_full}"},
    {"output_menu_rear_right_high_freq", "${rear_right_tweeter}"},
    {"output_menu_rear_right_low_freq", "${rear_right_woofer}"},
    {"output_menu_rear_right_all_freq", "${rear_right_full}"},
    {"output_menu_center_high_freq", "${center_tweeter}"},
    {"output_menu_center_low_freq", "${center_woofer}"},
    {"output_menu_center_all_freq", "${center_full}"},
    {"output_menu_subwoof_left", "${left_subwoofer_freq}"},
    {"output_menu_subwoof_right", "${right_subwoofer_freq}"},
    {"output_menu_subwoof_low", "${subwoofer_freq}"},
};

// Trim-link and delay-link group colours by group number.
constexpr int kMaxLinkGroup = 6;
constexpr QRgb kGroupColors[kMaxLinkGroup + 1] = {
    0xFF666666u, 0xFF0088FFu, 0xFF00AEAEu, 0xFF0000E3u, 0xFFFF0000u, 0xFFFF8040u, 0xFF8600FFu};

// Idle checks of the command queue before a worker gives up waiting.
constexpr int kBridgeIdleChecks = 100;
constexpr int kResetIdleChecks = 600;

// Outputs 0-5 share EQ bypass within a trim-link group.
constexpr int kBypassGroupOutputs = 6;

constexpr const char* kAssignedPicture = "images/right.png";

// Filter numbers of Filter_Ctrl.
constexpr uint8_t kFilterHighPass = 2;
constexpr uint8_t kFilterLowPass = 1;

bool ValidOutput(int c) {
    return c >= 0 && c < kOutputChannels;
}

// -1 for a name that is no speaker type.
int SpeakerTypeOfItem(const QString& item) {
    for (int t = 0; t < SPK_TYPE_COUNT; ++t)
        if (item == QLatin1String(kSpeakerItems[t].item)) return t;
    return -1;
}

// The position group of a speaker role (0: none): front left, front right,
// rear left, rear right, centre, subwoofer.
int RoleGroup(int type) {
    if (type >= 1 && type <= 6) return 1;
    if (type >= 7 && type <= 12) return 2;
    if (type >= 13 && type <= 15) return 3;
    if (type >= 16 && type <= 18) return 4;
    if (type >= 19 && type <= 21) return 5;
    if (type >= 22 && type <= 24) return 6;
    return 0;
}

// The bands a role plays: bit 2 high, bit 1 mid, bit 0 low. The subwoofers
// use the bits for left, right and both.
int BandMask(int type) {
    static const int kMasks[SPK_TYPE_COUNT] = {
        0,                 // empty
        4, 2, 1, 6, 3, 7,  // front left
        4, 2, 1, 6, 3, 7,  // front right
        4, 1, 7,           // rear left
        4, 1, 7,           // rear right
        4, 1, 7,           // centre
        4, 2, 7,           // subwoofer left, right, mono
    };
    return type >= 0 && type < SPK_TYPE_COUNT ? kMasks[type] : 0;
}

// A group button's colour: kept as a property (read back by checks) and put
// into the button's own style sheet.
void SetGroupColor(QWidget* w, int group) {
    if (w == nullptr) return;
    const QColor c = QColor::fromRgba(kGroupColors[std::clamp(group, 0, kMaxLinkGroup)]);
    w->setProperty("groupColor", c);
    w->setStyleSheet(QStringLiteral("background-color: rgba(%1, %2, %3, %4);")
                         .arg(c.red())
                         .arg(c.green())
                         .arg(c.blue())
                         .arg(c.alpha()));
}

}  // namespace

const char* SpeakerLabelKey(int speakerType) {
    if (speakerType < 1 || speakerType >= SPK_TYPE_COUNT) return kSpeakerItems[0].label;
    return kSpeakerItems[speakerType].label;
}

// --- routing ---------------------------------------------------------------------------

bool EqualizerManager::OnOutputNotify(const RouteTarget& target, const ui::Notify& n) {
    switch (target.route) {
        case Route::Bridge: {
            if (target.index < 0 || target.index >= kBridgePairs) return true;
            // Each switch inverts its own state; the click has already done so.
            auto* b = qobject_cast<QAbstractButton*>(n.sender);
            const bool on =
                b != nullptr ? b->isChecked() : model_.current.bridgeOutputs[target.index] == 0;
            SetBridge(target.index, on);
            return true;
        }
        case Route::LockOutput:
            SetOutpuLock();
            return true;
        case Route::LinkOutput:
            SetOutputLink();
            return true;
        case Route::ResetLink:
            ResetLinkGroups();
            return true;
        case Route::ResetOutput:
            SetOutputReset();
            return true;
        default:
            return false;
    }
}

void EqualizerManager::OnMenu(MenuRoute route, const ui::MenuClick& click, int channel) {
    switch (route) {
        case MenuRoute::OutputType: {
            if (!ValidOutput(channel)) return;
            if (model_.current.lockMode != 0) {
                LogPrint("outputs locked: speaker type of channel %d kept\n", channel);
                return;
            }
            // Both halves of a bridged pair play the same speaker; the odd one
            // keeps its own saved type for when the bridge is released. The
            // other half goes first so that the chosen channel ends up current.
            const int partner = BridgePartner(channel);
            if (partner >= 0) SetOutputValue(partner, click.name, partner % 2 == 0);
            SetOutputValue(channel, click.name, partner < 0 || channel % 2 == 0);
            return;
        }
        case MenuRoute::LinkGroup:
            SetLinkGroup(channel, click.userDataInt(0));
            return;
        case MenuRoute::DelayLinkGroup:
            SetDelayLinkGroup(channel, click.userDataInt(0));
            return;
        case MenuRoute::ResetDefault:
            ResetMcuFactoryDefault();
            return;
        default:
            LogPrint("menu item %s is not handled by the controller\n",
                     click.name.toUtf8().constData());
            return;
    }
}

// --- speaker types ------------------------------------------------------------------------

void EqualizerManager::SetOutputValue(int channel, const QString& item, bool fromMenu) {
    if (!ValidOutput(channel)) return;
    LogPrint("SetOutputValue channel %d selected value %s\n", channel, item.toUtf8().constData());
    SceneConfig& s = model_.current;
    const int type = SpeakerTypeOfItem(item);
    s.outputs[channel] = type;
    if (fromMenu) s.outputs_bk[channel] = type;
    OutputChannel& ch = s.channels[channel];
    ch.crossover = DefaultCrossover(type);
    if (channel == s.currOutChannel) SetFreqDivider(channel);
    ShowChannelTypes();
    ShowDelay(channel);  // the distance field of the speaker it now plays
    curves_.UpdateChannelCurve(s, channel);
    SetCurChannelChange(channel);

    const uint8_t scene = uint8_t(s.sceneId);
    const uint8_t types[1] = {uint8_t(type)};
    link_->CH_Type_Ctrl(scene, 0, uint8_t(channel), uint8_t(channel), types, false);
    const Crossover& x = ch.crossover;
    link_->Filter_Ctrl(scene, 0, uint8_t(channel), kFilterHighPass, uint16_t(x.hp.fs),
                       uint8_t(x.hp.slope), uint8_t(x.hp.type), false);
    link_->Filter_Ctrl(scene, 0, uint8_t(channel), kFilterLowPass, uint16_t(x.lp.fs),
                       uint8_t(x.lp.slope), uint8_t(x.lp.type), false);
    // The unit takes the trim negated.
    const float trim[1] = {0.0f - ch.gain};
    link_->Trim_Ctrl(scene, 0, uint8_t(channel), uint8_t(channel), trim, false);
}

bool EqualizerManager::OutputTypeSelectable(const SceneConfig& scene, int channel, int type) {
    const int group = RoleGroup(type);
    if (group == 0) return true;
    const int pairHalf =
        ValidOutput(channel) && scene.bridgeOutputs[channel / 2] != 0 ? (channel ^ 1) : -1;
    for (int o = 0; o < kOutputChannels; ++o) {
        if (o == channel || o == pairHalf) continue;
        const int other = scene.outputs[o];
        if (RoleGroup(other) == group && (BandMask(other) & BandMask(type)) != 0) return false;
    }
    return true;
}

void EqualizerManager::PrepareOutputMenu(ui::PopupMenu& menu, int channel) {
    const SceneConfig& s = model_.current;
    const QIcon assignedMark(ui::skinPixmap(QString::fromLatin1(kAssignedPicture)));
    for (int t = 0; t < SPK_TYPE_COUNT; ++t) {
        QAction* action = menu.item(QString::fromLatin1(kSpeakerItems[t].item));
        if (action == nullptr) continue;
        action->setEnabled(OutputTypeSelectable(s, channel, t));
        const bool assigned =
            std::find(std::begin(s.outputs), std::end(s.outputs), t) != std::end(s.outputs);
        action->setIcon(assigned ? assignedMark : QIcon());
        action->setIconVisibleInMenu(assigned);
    }
}

void EqualizerManager::ShowChannelTypes() {
    for (int t = 1; t < SPK_TYPE_COUNT; ++t)
        if (auto* mark = window_.find<QAbstractButton>("speaker_", t)) ui::setChecked(mark, false);
    for (int c = 0; c < kOutputChannels; ++c)
        if (auto* b = window_.find<QAbstractButton>("ch_output_btn_", c))
            ui::setText(b, QString::fromLatin1(SpeakerLabelKey(model_.current.outputs[c])));
    ShowSpeakerDistances();
}

// --- bridging ---------------------------------------------------------------------------------

int EqualizerManager::BridgePartner(int channel) const {
    if (!ValidOutput(channel)) return -1;
    return model_.current.bridgeOutputs[channel / 2] != 0 ? (channel ^ 1) : -1;
}

void EqualizerManager::SendBridgeFlags() {
    const SceneConfig& s = model_.current;
    uint8_t flags[kBridgePairs];
    for (int p = 0; p < kBridgePairs; ++p) flags[p] = uint8_t(s.bridgeOutputs[p]);
    link_->Output_Bridge_Ctrl(uint8_t(s.sceneId), 0, kBridgePairs, flags, false);
}

void EqualizerManager::SetBridge(int pair, bool on) {
    if (pair < 0 || pair >= kBridgePairs) return;
    model_.current.bridgeOutputs[pair] = on ? 1 : 0;
    ShowBridge();
    SendBridgeFlags();
    ui::post(&window_, WM_SHOW_LOADING);
    StartOutputWorker("set bridge thread start!\n", [this, pair, on] {
        ui::runOnWindowThread([this, pair, on] { ApplyBridge(pair, on); });
        WaitQueueIdle(kBridgeIdleChecks);
        ui::post(&window_, WM_HIDE_LOADING);
    });
}

// The odd output of the pair becomes a copy of the even one, or gets its
// own speaker type back. Window thread.
void EqualizerManager::ApplyBridge(int pair, bool on) {
    SceneConfig& s = model_.current;
    const int even = 2 * pair;
    const int odd = even + 1;
    const uint8_t scene = uint8_t(s.sceneId);
    if (!on) {
        ShowBridge();
        s.outputs[odd] = s.outputs_bk[odd];
        ShowChannelTypes();
        // The unit plays the restored role as well.
        const uint8_t types[1] = {uint8_t(s.outputs[odd])};
        link_->CH_Type_Ctrl(scene, 0, uint8_t(odd), uint8_t(odd), types, false);
        ReapplyLastSolo();
        return;
    }
    // The solo setter makes its channel current; bridging leaves the
    // channel being edited as it was.
    const int current = s.currOutChannel;
    // Bands, crossover, EQ bypass, gain, delay and the speaker type (the
    // saved type stays).
    CopyOutConfig(s, even, odd);
    SendChannelEq(odd);
    ShowChannelVolume(odd);
    const float trim[1] = {0.0f - s.channels[odd].gain};
    link_->Trim_Ctrl(scene, 0, uint8_t(odd), uint8_t(odd), trim, false);
    ShowDelay(odd);
    const float delay[1] = {s.channels[odd].delay};
    link_->Delay_Ctrl(scene, 0, uint8_t(odd), uint8_t(odd), delay, false);
    // Routing and mix levels of every source; the unit gets the routing
    // masks as well, so that it plays what the model shows.
    CopyMixConfig(s, even, odd);
    for (int src = 0; src < kInputSources; ++src) {
        const int inputs = InputChannelCount(src);
        if (inputs == 0) continue;
        const uint8_t mask[1] = {uint8_t(s.inputs[src][odd])};
        link_->Mix_Ch_Ctrl(scene, uint8_t(src), uint8_t(odd), uint8_t(odd), mask, false);
        for (int in = 0; in < inputs; ++in) {
            const int8_t level[1] = {int8_t(s.inputMixVolume[src][in][odd])};
            link_->Input_Mix_Trim_Ctrl(scene, uint8_t(src), uint8_t(in), uint8_t(odd), uint8_t(odd),
                                       level, false);
        }
    }
    ShowRouting(odd);
    ShowChannelTypes();
    // The unit plays the even output's role on the odd one as well.
    const uint8_t types[1] = {uint8_t(s.outputs[odd])};
    link_->CH_Type_Ctrl(scene, 0, uint8_t(odd), uint8_t(odd), types, false);
    curves_.UpdateChannelCurve(s, odd);
    const OutputChannel& src = s.channels[even];
    SetChannelMute(odd, src.mute != 0);
    SetChannelSolo(odd, src.solo != 0);
    SetChannelPhase(odd, src.phase != 0);
    s.linkSel[odd] = s.linkSel[even];
    ShowLinkGroups();
    if (s.currOutChannel != current) SetCurChannelChange(current);
}

// Bands, crossover and EQ bypass of one channel to another (model only).
void EqualizerManager::CopyChannelEq(int from, int to) {
    SceneConfig& s = model_.current;
    if (!ValidOutput(from) || !ValidOutput(to) || from == to) return;
    const auto src = ChannelBands(std::as_const(s), from);
    std::copy(src.begin(), src.end(), ChannelBands(s, to).begin());
    s.channels[to].eqSize = s.channels[from].eqSize;
    s.channels[to].crossover = s.channels[from].crossover;
    s.channels[to].bypass = s.channels[from].bypass;
}

void EqualizerManager::SendChannelEq(int channel) {
    const SceneConfig& s = model_.current;
    const OutputChannel& ch = s.channels[channel];
    const uint8_t scene = uint8_t(s.sceneId);
    const auto bands = ChannelBands(s, channel);
    const int count = std::clamp(ch.eqSize, 0, int(bands.size()));
    for (int b = 0; b < count; ++b) {
        const EqBand& band = bands[size_t(b)];
        // The unit has no band switch: a band that is off plays flat.
        link_->EQ_Ctrl(scene, 0, uint8_t(channel), uint8_t(b), uint16_t(band.freq), band.Q,
                       band.enable != 0 ? band.gain : 0.0f, false);
    }
    const Crossover& x = ch.crossover;
    link_->Filter_Ctrl(scene, 0, uint8_t(channel), kFilterHighPass, uint16_t(x.hp.fs),
                       uint8_t(x.hp.slope), uint8_t(x.hp.type), false);
    link_->Filter_Ctrl(scene, 0, uint8_t(channel), kFilterLowPass, uint16_t(x.lp.fs),
                       uint8_t(x.lp.slope), uint8_t(x.lp.type), false);
    const uint8_t bypass[1] = {ch.bypass};
    link_->PEQ_Bypass_Ctrl(scene, 0, uint8_t(channel), uint8_t(channel), bypass, false);
}

void EqualizerManager::SendTrims() {
    const SceneConfig& s = model_.current;
    float trims[kOutputChannels];
    // The unit takes the trim negated.
    for (int c = 0; c < kOutputChannels; ++c) trims[c] = 0.0f - s.channels[c].gain;
    link_->Trim_Ctrl(uint8_t(s.sceneId), 0, 0, kOutputChannels - 1, trims, false);
}

void EqualizerManager::ShowBridge() {
    for (int p = 0; p < kBridgePairs; ++p) {
        const bool on = model_.current.bridgeOutputs[p] != 0;
        if (auto* b = window_.find<QAbstractButton>("ch_bridge_", p)) ui::setChecked(b, on);
        if (auto* b = window_.find<QAbstractButton>("bridge_checkbox_", p)) ui::setChecked(b, on);
    }
}

// --- link groups ------------------------------------------------------------------------------

void EqualizerManager::SetLinkGroup(int channel, int group) {
    ApplyLinkGroup(channel, group, false);
}

void EqualizerManager::SetDelayLinkGroup(int channel, int group) {
    ApplyLinkGroup(channel, group, true);
}

void EqualizerManager::ApplyLinkGroup(int channel, int group, bool delayLink) {
    if (!ValidOutput(channel)) return;
    SceneConfig& s = model_.current;
    const int g = std::clamp(group, 0, kMaxLinkGroup);
    for (int o : {channel, BridgePartner(channel)}) {
        if (!ValidOutput(o)) continue;
        LogPrint(delayLink ? "channel %d dealy link seleted %d\n"
                           : "channel %d synchronize seleted %d\n",
                 o, g);
        (delayLink ? s.delayLinkSel : s.linkSel)[o] = g;
    }
    if (!delayLink && g >= 1 && channel < kBypassGroupOutputs) {
        // The group shares one EQ bypass: the channel being edited leads when
        // it is in the group, else the channel that joined.
        const int cur = s.currOutChannel;
        const int lead =
            ValidOutput(cur) && cur < kBypassGroupOutputs && s.linkSel[cur] == g ? cur : channel;
        for (int o = 0; o < kBypassGroupOutputs; ++o) {
            if (o == lead || s.linkSel[o] != g) continue;
            s.channels[o].bypass = s.channels[lead].bypass;
            curves_.UpdateChannelCurve(s, o);
            const uint8_t bypass[1] = {s.channels[o].bypass};
            link_->PEQ_Bypass_Ctrl(uint8_t(s.sceneId), 0, uint8_t(o), uint8_t(o), bypass, false);
        }
        SendTrims();
    }
    ShowLinkGroups();
    SetCurChannelChange(channel);
}

void EqualizerManager::ResetLinkGroups() {
    LogPrint("on %s\n", "EqualizerManager::ResetLinkGroups");
    SceneConfig& s = model_.current;
    std::fill(std::begin(s.linkSel), std::end(s.linkSel), 0);
    ShowLinkGroups();
}

void EqualizerManager::ShowLinkGroups() {
    const SceneConfig& s = model_.current;
    bool any = false;
    for (int c = 0; c < kOutputChannels; ++c) {
        any = any || s.linkSel[c] > 0 || s.delayLinkSel[c] > 0;
        if (auto* b = window_.find<QAbstractButton>("ch_synchronize_", c)) {
            SetGroupColor(b, s.linkSel[c]);
            ui::setChecked(b, s.linkSel[c] > 0);
        }
        if (auto* b = window_.find<QAbstractButton>("delay_link_", c)) {
            SetGroupColor(b, s.delayLinkSel[c]);
            ui::setChecked(b, s.delayLinkSel[c] > 0);
        }
    }
    if (auto* b = window_.find<QWidget>(QStringLiteral("btn_reset_link"))) b->setEnabled(any);
}

// --- lock and link ----------------------------------------------------------------------------

void EqualizerManager::LinkOffInModel() {
    SceneConfig& s = model_.current;
    s.linkMode = 0;
    std::fill(std::begin(s.linkOutputs), std::end(s.linkOutputs), -1);
}

void EqualizerManager::SetOutpuLock() {
    LogPrint("on %s\n", "EqualizerManager::SetOutpuLock");
    SceneConfig& s = model_.current;
    const bool locked = s.lockMode != 0;
    MsgButtons buttons;
    buttons.count = 2;
    const int answer = ShowMessageButtons(
        &window_, QStringLiteral("${tips}"),
        locked ? QStringLiteral("${unlock_output_tips}") : QStringLiteral("${lock_output_tips}"),
        buttons);
    if (answer != ui::kCloseConfirm) {
        ShowLock();  // the click turned the button; the state stays
        return;
    }
    s.lockMode = locked ? 0 : 1;
    const uint8_t scene = uint8_t(s.sceneId);
    if (s.lockMode == 0 && s.linkMode != 0) {
        LinkOffInModel();
        ShowLink();
        link_->CH_Link_Ctrl(scene, 0, 0, {}, false);
    }
    ShowLock();
    link_->CH_Lock_Ctrl(scene, uint8_t(s.lockMode), false);
}

void EqualizerManager::SetOutputLink() {
    LogPrint("on %s\n", "EqualizerManager::SetOutputLink");
    SceneConfig& s = model_.current;
    const uint8_t scene = uint8_t(s.sceneId);
    if (!HasLinkablePair(s.outputs)) {
        LinkOffInModel();
        ShowLink();
        link_->CH_Link_Ctrl(scene, 0, 0, {}, false);
        ShowMessage(&window_, QStringLiteral("${not_linkable_tips}"));
        return;
    }
    std::vector<LinkPair> pairs;
    if (s.linkMode != 0) {
        LinkOffInModel();
        s.lockMode = 0;
        link_->CH_Lock_Ctrl(scene, 0, false);
        ShowLock();
        ShowLink();
    } else {
        const int choice = ShowTwoChoice(
            &window_, QStringLiteral("${tips}"), QStringLiteral("${link_tips}"),
            QStringLiteral("${copy_left_to_right}"), QStringLiteral("${copy_right_to_left}"));
        LogPrint("CMsgCheckBoxWnd %d\n", choice);
        if (choice != 1 && choice != 2) {
            ShowLink();  // the click turned the button; link stays off
            return;
        }
        s.linkMode = 1;
        s.lockMode = 1;
        link_->CH_Lock_Ctrl(scene, 1, false);
        RecomputeLinkOutputs(s);
        ShowLock();
        ShowLink();
        for (int c = 0; c < kOutputChannels; ++c) {
            const int p = s.linkOutputs[c];
            if (!ValidOutput(p)) continue;
            // Left roles carry the lower codes.
            const int left = s.outputs[c] < s.outputs[p] ? c : p;
            const int right = left == c ? p : c;
            const int from = choice == 1 ? left : right;
            const int to = from == left ? right : left;
            const bool seen = std::any_of(pairs.begin(), pairs.end(), [&](const LinkPair& l) {
                return (l.from == from && l.to == to) || (l.from == to && l.to == from);
            });
            if (seen) continue;
            CopyChannelEq(from, to);
            // The unit gets what the model now holds for the target.
            SendChannelEq(to);
            curves_.UpdateChannelCurve(s, to);
            SetChannelVolume(to, int(std::lround(double(s.channels[from].gain) * 10.0)), false);
            pairs.push_back(LinkPair{uint8_t(from), uint8_t(to)});
        }
    }
    const int cur = std::clamp(s.currOutChannel, 0, kOutputChannels - 1);
    ShowChannelVolume(cur);
    ShowDelay(cur);
    SetCurChannelChange(cur);
    ReapplyLastSolo();
    link_->CH_Link_Ctrl(scene, uint8_t(s.linkMode), uint8_t(pairs.size()), pairs, false);
}

void EqualizerManager::ShowLink() {
    const SceneConfig& s = model_.current;
    const bool linked = s.linkMode != 0;
    if (auto* b = window_.find<QAbstractButton>(QStringLiteral("btn_link_output")))
        ui::setChecked(b, linked);
    // While linked the partners follow each other's edits: neither the
    // speaker types nor the delay-link groups are chosen.
    for (int c = 0; c < kOutputChannels; ++c) {
        if (auto* b = window_.find<QWidget>("delay_link_", c)) b->setEnabled(!linked);
        if (auto* b = window_.find<QWidget>("ch_output_btn_", c))
            b->setEnabled(!linked && s.lockMode == 0);
    }
}

void EqualizerManager::ShowLock() {
    const SceneConfig& s = model_.current;
    const bool locked = s.lockMode != 0;
    if (auto* b = window_.find<QAbstractButton>(QStringLiteral("btn_lock_output")))
        ui::setChecked(b, locked);
    for (int c = 0; c < kOutputChannels; ++c)
        if (auto* b = window_.find<QWidget>("ch_output_btn_", c))
            b->setEnabled(!locked && s.linkMode == 0);
}

// --- output reset and factory default ---------------------------------------------------------

void EqualizerManager::SetOutputReset() {
    LogPrint("on %s\n", "EqualizerManager::SetOutputReset");
    MsgButtons buttons;
    buttons.confirm = QStringLiteral("${default}");
    buttons.cancel = QStringLiteral("${cancel}");
    buttons.third = QStringLiteral("${emptied}");
    buttons.count = 3;
    const int choice = ShowMessageButtons(&window_, QStringLiteral("${tips}"),
                                          QStringLiteral("${empty_output_tips}"), buttons);
    if (choice != ui::kCloseConfirm && choice != ui::kCloseThird) return;
    const bool defaults = choice == ui::kCloseConfirm;
    ui::post(&window_, WM_SHOW_LOADING);
    StartOutputWorker("reset output thread start!\n", [this, defaults] {
        ui::runOnWindowThread([this, defaults] {
            SceneConfig& s = model_.current;
            for (int c = 0; c < kOutputChannels; ++c) {
                const int type = defaults ? kDefaultOutputs[c] : SPK_EMPTY;
                SetOutputValue(c, QString::fromLatin1(kSpeakerItems[type].item), false);
            }
            const uint8_t scene = uint8_t(s.sceneId);
            s.lockMode = 0;
            LinkOffInModel();
            ShowLock();
            ShowLink();
            link_->CH_Lock_Ctrl(scene, 0, false);
            link_->CH_Link_Ctrl(scene, 0, 0, {}, false);
            SendTrims();
            SetCurChannelChange(0);
            // Bridged pairs copy their even output again. A released pair
            // keeps the type just given: restoring its saved type here would
            // undo the reset.
            SendBridgeFlags();
            for (int p = 0; p < kBridgePairs; ++p)
                if (s.bridgeOutputs[p] != 0) ApplyBridge(p, true);
        });
        WaitQueueIdle(kResetIdleChecks);
        ui::post(&window_, WM_HIDE_LOADING);
    });
}

void EqualizerManager::ResetMcuFactoryDefault() {
    LogPrint("%s\n", "EqualizerManager::ResetMcuFactoryDefault");
    MsgButtons buttons;
    buttons.count = 2;
    if (ShowMessageButtons(&window_, QStringLiteral("${tips}"),
                           QStringLiteral("${factory_default_tips}"), buttons) != ui::kCloseConfirm)
        return;
    // The unit restarts once it has taken the command; a loss noticed
    // before its reboot message arrives is part of that.
    restartExpected_ = true;
    ui::post(&window_, WM_SHOW_LOADING);
    StartOutputWorker("Factory default thread start!\n", [this] {
        link_->MCU_Factory_Default();
        ui::post(&window_, WM_DEVICE_REBOOT);
        LogPrint("Factory default thread end!\n");
    });
}

// --- workers ----------------------------------------------------------------------------------

// One worker at a time: a new one waits for the last. The worker hands every
// model change and control update to the window thread.
void EqualizerManager::StartOutputWorker(const char* startLog, std::function<void()> body) {
    JoinOutputWorker();
    outputWorkerBusy_.store(true);
    outputWorker_ = std::thread([this, startLog, body = std::move(body)] {
        LogPrint("%s", startLog);
        body();
        outputWorkerBusy_.store(false);
    });
}

void EqualizerManager::JoinOutputWorker() {
    if (!outputWorker_.joinable()) return;
    // The worker may be waiting for the window thread to run its steps.
    while (outputWorkerBusy_.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    outputWorker_.join();
}

// Until the link's queue has sent everything (or the unit is gone), at most
// maxChecks checks apart.
void EqualizerManager::WaitQueueIdle(int maxChecks) {
    for (int i = 0; i < maxChecks; ++i) {
        if (link_->queue_idle() == 1 || !link_->IsConnected()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(timing_.queueDrainPollMs));
    }
    LogPrint("command queue still busy after %d checks\n", maxChecks);
}

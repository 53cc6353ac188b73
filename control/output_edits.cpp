#include "control/output_edits.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/log.h"
#include "control/eq_edits.h"
#include "control/report_apply.h"
#include "device/catalogue.h"  // LinkPair
#include "device/command.h"
#include "model/model.h"

namespace output_edits {

namespace {

// Outputs 0-5 share EQ bypass within a trim-link group.
constexpr int kBypassGroupOutputs = eqedit::kTrimLinkOutputs;

bool ValidOutput(int c) {
    return c >= 0 && c < kOutputChannels;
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

void SendFilters(const SceneConfig& s, int channel, EditResult& r) {
    r.Send(eqedit::FilterCommand(s, channel, true));
    r.Send(eqedit::FilterCommand(s, channel, false));
}

void SendType(const SceneConfig& s, int channel, EditResult& r) {
    const uint8_t types[1] = {uint8_t(s.outputs[channel])};
    r.SendIf(
        dspcmd::CH_Type_Ctrl(uint8_t(s.sceneId), 0, uint8_t(channel), uint8_t(channel), types));
}

void SendTrim(const SceneConfig& s, int channel, EditResult& r) {
    // The unit takes the trim negated.
    const float trim[1] = {0.0f - s.channels[channel].gain};
    r.SendIf(dspcmd::Trim_Ctrl(uint8_t(s.sceneId), 0, uint8_t(channel), uint8_t(channel), trim));
}

void SendTrims(const SceneConfig& s, EditResult& r) {
    float trims[kOutputChannels];
    for (int c = 0; c < kOutputChannels; ++c) trims[c] = 0.0f - s.channels[c].gain;
    r.SendIf(dspcmd::Trim_Ctrl(uint8_t(s.sceneId), 0, 0, kOutputChannels - 1, trims));
}

void SendBridgeFlags(const SceneConfig& s, EditResult& r) {
    uint8_t flags[kBridgePairs];
    for (int p = 0; p < kBridgePairs; ++p) flags[p] = uint8_t(s.bridgeOutputs[p]);
    r.SendIf(dspcmd::Output_Bridge_Ctrl(uint8_t(s.sceneId), 0, kBridgePairs, flags));
}

void SendLinkOff(const SceneConfig& s, EditResult& r) {
    r.SendIf(dspcmd::CH_Link_Ctrl(uint8_t(s.sceneId), 0, 0, {}));
}

void LinkOffInModel(SceneConfig& s) {
    s.linkMode = 0;
    std::fill(std::begin(s.linkOutputs), std::end(s.linkOutputs), -1);
}

EditResult ApplyLinkGroup(ControllerModel& m, int channel, int group, bool delayLink) {
    EditResult r;
    if (!ValidOutput(channel)) return r;
    SceneConfig& s = m.current;
    const int g = std::clamp(group, 0, kMaxLinkGroup);
    for (int o : {channel, BridgePartner(s, channel)}) {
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
            r.Mark(kRefreshCurves, o);
            const uint8_t bypass[1] = {s.channels[o].bypass};
            r.SendIf(
                dspcmd::PEQ_Bypass_Ctrl(uint8_t(s.sceneId), 0, uint8_t(o), uint8_t(o), bypass));
        }
        SendTrims(s, r);
    }
    r.Mark(kRefreshLinkGroups);
    s.currOutChannel = channel;
    r.Mark(kRefreshSelection, channel);
    return r;
}

}  // namespace

bool OutputTypeSelectable(const SceneConfig& scene, int channel, int type) {
    const int group = RoleGroup(type);
    if (group == 0) return true;
    const int pairHalf = BridgePartner(scene, channel);
    for (int o = 0; o < kOutputChannels; ++o) {
        if (o == channel || o == pairHalf) continue;
        const int other = scene.outputs[o];
        if (RoleGroup(other) == group && (BandMask(other) & BandMask(type)) != 0) return false;
    }
    return true;
}

// --- speaker types ----------------------------------------------------------------------------

EditResult SetOutputValue(ControllerModel& m, int channel, int type, bool fromMenu) {
    EditResult r;
    if (!ValidOutput(channel)) return r;
    LogPrint("SetOutputValue channel %d selected type %d\n", channel, type);
    SceneConfig& s = m.current;
    s.outputs[channel] = type;
    if (fromMenu) s.outputs_bk[channel] = type;
    s.channels[channel].crossover = DefaultCrossover(type);
    if (channel == s.currOutChannel) r.Mark(kRefreshCrossover);
    // The distance field of the speaker it now plays, its curve, the labels.
    r.Mark(kRefreshChannelTypes | kRefreshDelay | kRefreshCurves, channel);
    s.currOutChannel = channel;
    r.Mark(kRefreshSelection);
    SendType(s, channel, r);
    SendFilters(s, channel, r);
    SendTrim(s, channel, r);
    return r;
}

EditResult ChooseOutputType(ControllerModel& m, int channel, int type) {
    EditResult r;
    if (!ValidOutput(channel)) return r;
    if (m.current.lockMode != 0) {
        LogPrint("outputs locked: speaker type of channel %d kept\n", channel);
        return r;
    }
    // Both halves of a bridged pair play the same speaker; the odd one keeps
    // its own saved type for when the bridge is released.
    const int partner = BridgePartner(m.current, channel);
    if (partner >= 0) channel_edits::Append(r, SetOutputValue(m, partner, type, partner % 2 == 0));
    channel_edits::Append(r, SetOutputValue(m, channel, type, partner < 0 || channel % 2 == 0));
    return r;
}

// --- bridging ---------------------------------------------------------------------------------

EditResult SetBridge(ControllerModel& m, int pair, bool on) {
    EditResult r;
    if (pair < 0 || pair >= kBridgePairs) return r;
    m.current.bridgeOutputs[pair] = on ? 1 : 0;
    r.Mark(kRefreshBridge);
    SendBridgeFlags(m.current, r);
    return r;
}

EditResult ApplyBridge(ControllerModel& m, SoloState& solo, int pair, bool on) {
    EditResult r;
    if (pair < 0 || pair >= kBridgePairs) return r;
    SceneConfig& s = m.current;
    const int even = 2 * pair;
    const int odd = even + 1;
    const uint8_t scene = uint8_t(s.sceneId);
    if (!on) {
        s.outputs[odd] = s.outputs_bk[odd];
        r.Mark(kRefreshBridge | kRefreshChannelTypes);
        // The unit plays the restored role as well.
        SendType(s, odd, r);
        channel_edits::Append(r, channel_edits::ReapplyLastSolo(m, solo));
        return r;
    }
    // The solo makes its channel current; bridging leaves the channel being
    // edited as it was.
    const int current = s.currOutChannel;
    // Bands, crossover, EQ bypass, gain, delay and the speaker type (the
    // saved type stays).
    CopyOutConfig(s, even, odd);
    SendChannelEq(s, odd, r);
    r.Mark(kRefreshTrim | kRefreshDelay, odd);
    SendTrim(s, odd, r);
    const float delay[1] = {s.channels[odd].delay};
    r.SendIf(dspcmd::Delay_Ctrl(scene, 0, uint8_t(odd), uint8_t(odd), delay));
    // Routing and mix levels of every source; the unit gets the routing
    // masks as well, so that it plays what the model shows.
    CopyMixConfig(s, even, odd);
    for (int src = 0; src < kInputSources; ++src) {
        const int inputs = InputChannelCount(src);
        if (inputs == 0) continue;
        const uint8_t mask[1] = {uint8_t(s.inputs[src][odd])};
        r.SendIf(dspcmd::Mix_Ch_Ctrl(scene, uint8_t(src), uint8_t(odd), uint8_t(odd), mask));
        for (int in = 0; in < inputs; ++in) {
            const int8_t level[1] = {int8_t(s.inputMixVolume[src][in][odd])};
            r.SendIf(dspcmd::Input_Mix_Trim_Ctrl(scene, uint8_t(src), uint8_t(in), uint8_t(odd),
                                                 uint8_t(odd), level));
        }
    }
    r.Mark(kRefreshMixOptions | kRefreshChannelTypes | kRefreshCurves, odd);
    // The unit plays the even output's role on the odd one as well.
    SendType(s, odd, r);
    const OutputChannel& src = s.channels[even];
    channel_edits::Append(r, channel_edits::SetChannelMute(m, odd, src.mute != 0));
    channel_edits::Append(r, channel_edits::SetChannelSolo(m, solo, odd, src.solo != 0));
    channel_edits::Append(r, channel_edits::SetChannelPhase(m, odd, src.phase != 0));
    s.linkSel[odd] = s.linkSel[even];
    r.Mark(kRefreshLinkGroups);
    s.currOutChannel = current;
    r.Mark(kRefreshSelection);
    return r;
}

void CopyChannelEq(SceneConfig& s, int from, int to) {
    if (!ValidOutput(from) || !ValidOutput(to) || from == to) return;
    const auto src = ChannelBands(std::as_const(s), from);
    std::copy(src.begin(), src.end(), ChannelBands(s, to).begin());
    s.channels[to].eqSize = s.channels[from].eqSize;
    s.channels[to].crossover = s.channels[from].crossover;
    s.channels[to].bypass = s.channels[from].bypass;
}

void SendChannelEq(const SceneConfig& s, int channel, EditResult& r) {
    if (!ValidOutput(channel)) return;
    const auto bands = ChannelBands(s, channel);
    for (int b = 0; b < eqedit::BandCount(s, channel); ++b) {
        const EqBand& band = bands[size_t(b)];
        // The unit has no band switch: a band that is off plays flat.
        r.Send(eqedit::BandCommand(s, channel, b, band.enable != 0 ? band.gain : 0.0f));
    }
    SendFilters(s, channel, r);
    r.SendIf(eqedit::EqBypassCommand(s, channel));
}

// --- link groups ------------------------------------------------------------------------------

EditResult SetLinkGroup(ControllerModel& m, int channel, int group) {
    return ApplyLinkGroup(m, channel, group, false);
}

EditResult SetDelayLinkGroup(ControllerModel& m, int channel, int group) {
    return ApplyLinkGroup(m, channel, group, true);
}

EditResult ResetLinkGroups(ControllerModel& m) {
    LogPrint("on %s\n", "EqualizerManager::ResetLinkGroups");
    EditResult r;
    std::fill(std::begin(m.current.linkSel), std::end(m.current.linkSel), 0);
    r.Mark(kRefreshLinkGroups);
    return r;
}

// --- lock and link ----------------------------------------------------------------------------

EditResult SetOutpuLock(ControllerModel& m) {
    EditResult r;
    SceneConfig& s = m.current;
    s.lockMode = s.lockMode != 0 ? 0 : 1;
    if (s.lockMode == 0 && s.linkMode != 0) {
        LinkOffInModel(s);
        r.Mark(kRefreshLink);
        SendLinkOff(s, r);
    }
    r.Mark(kRefreshLock);
    r.Send(dspcmd::CH_Lock_Ctrl(uint8_t(s.sceneId), uint8_t(s.lockMode)));
    return r;
}

bool OutputLinkAsksDirection(const SceneConfig& s) {
    return s.linkMode == 0 && HasLinkablePair(s.outputs);
}

EditResult SetOutputLink(ControllerModel& m, SoloState& solo, int choice, LevelRange volumeRange) {
    EditResult r;
    SceneConfig& s = m.current;
    const uint8_t scene = uint8_t(s.sceneId);
    if (!HasLinkablePair(s.outputs)) {
        LinkOffInModel(s);
        r.Mark(kRefreshLink);
        SendLinkOff(s, r);
        return r;
    }
    std::vector<LinkPair> pairs;
    if (s.linkMode != 0) {
        LinkOffInModel(s);
        s.lockMode = 0;
        r.Send(dspcmd::CH_Lock_Ctrl(scene, 0));
        r.Mark(kRefreshLock | kRefreshLink);
    } else {
        if (choice != 1 && choice != 2) {
            r.Mark(kRefreshLink);  // the click turned the button; link stays off
            return r;
        }
        s.linkMode = 1;
        s.lockMode = 1;
        r.Send(dspcmd::CH_Lock_Ctrl(scene, 1));
        RecomputeLinkOutputs(s);
        r.Mark(kRefreshLock | kRefreshLink);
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
            CopyChannelEq(s, from, to);
            // The unit gets what the model now holds for the target.
            SendChannelEq(s, to, r);
            r.Mark(kRefreshCurves, to);
            channel_edits::Append(
                r, channel_edits::SetChannelVolume(
                       m, to, int(std::lround(double(s.channels[from].gain) * 10.0)), false,
                       volumeRange));
            pairs.push_back(LinkPair{uint8_t(from), uint8_t(to)});
        }
    }
    const int cur = std::clamp(s.currOutChannel, 0, kOutputChannels - 1);
    r.Mark(kRefreshTrim | kRefreshDelay, cur);
    s.currOutChannel = cur;
    r.Mark(kRefreshSelection);
    channel_edits::Append(r, channel_edits::ReapplyLastSolo(m, solo));
    r.SendIf(dspcmd::CH_Link_Ctrl(scene, uint8_t(s.linkMode), uint8_t(pairs.size()), pairs));
    return r;
}

// --- output reset and factory default ---------------------------------------------------------

EditResult SetOutputReset(ControllerModel& m, SoloState& solo, bool defaults) {
    EditResult r;
    SceneConfig& s = m.current;
    for (int c = 0; c < kOutputChannels; ++c)
        channel_edits::Append(
            r, SetOutputValue(m, c, defaults ? kDefaultOutputs[c] : int(SPK_EMPTY), false));
    const uint8_t scene = uint8_t(s.sceneId);
    s.lockMode = 0;
    LinkOffInModel(s);
    r.Mark(kRefreshLock | kRefreshLink);
    r.Send(dspcmd::CH_Lock_Ctrl(scene, 0));
    SendLinkOff(s, r);
    SendTrims(s, r);
    s.currOutChannel = 0;
    r.Mark(kRefreshSelection);
    // Bridged pairs copy their even output again. A released pair keeps the
    // type just given: restoring its saved type here would undo the reset.
    SendBridgeFlags(s, r);
    for (int p = 0; p < kBridgePairs; ++p)
        if (s.bridgeOutputs[p] != 0) channel_edits::Append(r, ApplyBridge(m, solo, p, true));
    return r;
}

EditResult ResetMcuFactoryDefault() {
    EditResult r;
    r.Send(dspcmd::MCU_Factory_Default(), true);
    return r;
}

}  // namespace output_edits

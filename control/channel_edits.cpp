#include "control/channel_edits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <span>

#include "base/log.h"
#include "device/command.h"

namespace channel_edits {

namespace {

constexpr int kDelayStepUs = 21;

bool ValidChannel(int c) {
    return c >= 0 && c < kOutputChannels;
}

int DelayUnitMax(int unit) {
    return unit == kDelayCm ? kDelayMaxCm : kDelayMaxIn;
}

bool WholeUnits(int unit) {
    return unit == kDelayCm || unit == kDelayInch;
}

// The encoders that take one flag byte of every channel.
using FlagsEncoder = std::optional<DspCommand> (*)(uint8_t, uint8_t, uint8_t, uint8_t,
                                                   std::span<const uint8_t>);

// One flag of all channels in one command.
void SendFlags(const SceneConfig& s, int32_t OutputChannel::*flag, FlagsEncoder encode,
               EditResult& r) {
    uint8_t flags[kOutputChannels];
    for (int o = 0; o < kOutputChannels; ++o) flags[o] = uint8_t(s.channels[o].*flag);
    r.SendIf(
        encode(uint8_t(s.sceneId), 0, 0, kOutputChannels - 1, std::span<const uint8_t>(flags)));
}

EditResult SendMutes(const SceneConfig& s) {
    EditResult r;
    SendFlags(s, &OutputChannel::mute, dspcmd::Mute_Ch_Ctrl, r);
    return r;
}

// A flag of a channel and of its bridged half (one speaker), then that flag
// of all channels.
EditResult SetPairFlag(ControllerModel& m, int channel, bool on, int32_t OutputChannel::*flag,
                       const char* what, uint32_t refresh, FlagsEncoder encode) {
    EditResult r;
    if (!ValidChannel(channel)) return r;
    SceneConfig& s = m.current;
    for (int o : {channel, BridgePartner(s, channel)}) {
        if (!ValidChannel(o)) continue;
        LogPrint("channel %d %s seleted %d\n", o, what, on ? 1 : 0);
        s.channels[o].*flag = on ? 1 : 0;
        r.Mark(refresh, o);
    }
    SendFlags(s, flag, encode, r);
    return r;
}

}  // namespace

void Append(EditResult& to, const EditResult& from) {
    to.commands.insert(to.commands.end(), from.commands.begin(), from.commands.end());
    to.refresh |= from.refresh;
    to.channels |= from.channels;
    to.bands |= from.bands;
}

// --- channel volume ---------------------------------------------------------------------------

int WholeDbTarget(float gain, int sliderValue, bool dragging) {
    const int now = int(std::lround(double(gain) * 10.0));
    if (dragging || sliderValue == now || std::abs(sliderValue - now) >= kChannelVolumeStep)
        return sliderValue;
    return now + (sliderValue > now ? kChannelVolumeStep : -kChannelVolumeStep);
}

EditResult ApplyChannelVolume(ControllerModel& m, int channel, int sliderValue, bool clearMute,
                              LevelRange range) {
    EditResult r;
    if (!ValidChannel(channel)) return r;
    SceneConfig& s = m.current;
    OutputChannel& ch = s.channels[channel];
    const int v = std::clamp(sliderValue, range.lo, range.hi);
    // The wire carries the trim in whole dB: the channel takes the nearest
    // whole value, held to what its slider can show, so that the field and
    // the slider show what the unit holds.
    ch.gain = float(std::lround(double(v) / 10.0));
    ch.gain =
        float(std::clamp(int(std::lround(double(ch.gain) * 10.0)), range.lo, range.hi)) / 10.0f;
    r.Mark(kRefreshTrim, channel);
    if (clearMute) {
        ch.mute = 0;
        r.Mark(kRefreshChannelMute, channel);
    }
    // The unit takes the trim negated.
    const float trim[1] = {0.0f - ch.gain};
    r.SendIf(dspcmd::Trim_Ctrl(uint8_t(s.sceneId), 0, uint8_t(channel), uint8_t(channel), trim));
    return r;
}

EditResult SetChannelVolume(ControllerModel& m, int channel, int sliderValue, bool byUser,
                            LevelRange range) {
    EditResult r;
    if (!ValidChannel(channel)) return r;
    SceneConfig& s = m.current;
    const float before = s.channels[channel].gain;
    Append(r, ApplyChannelVolume(m, channel, sliderValue, byUser, range));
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
            Append(r, ApplyChannelVolume(m, o, int(std::lround(target * 10.0)), true, range));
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
    if (byUser) Append(r, SendMutes(s));
    return r;
}

// --- delays -----------------------------------------------------------------------------------

int DelayInUnits(float ms, int unit) {
    return int(std::lround(double(ms) * DelayUnitMax(unit) / double(kDelayMaxMs)));
}

float DelayFromUnits(int units, int unit) {
    return float(double(units) * double(kDelayMaxMs) / DelayUnitMax(unit));
}

float RoundDelay(float ms, int unit) {
    if (!(ms > 0.0f)) ms = 0.0f;  // also NaN
    ms = std::min(ms, kDelayMaxMs);
    if (WholeUnits(unit)) return DelayFromUnits(DelayInUnits(ms, unit), unit);
    return ms;
}

float TypedDelayMs(double typed, int unit) {
    if (WholeUnits(unit)) {
        const int whole = int(std::clamp(typed, 0.0, double(DelayUnitMax(unit))));
        return DelayFromUnits(whole, unit);
    }
    return float(std::clamp(typed, 0.0, double(kDelayMaxMs)));
}

EditResult ApplyChannelDelay(ControllerModel& m, int channel, float ms, int unit) {
    EditResult r;
    if (!ValidChannel(channel)) return r;
    SceneConfig& s = m.current;
    s.channels[channel].delay = RoundDelay(ms, unit);
    r.Mark(kRefreshDelay, channel);
    const float delays[1] = {s.channels[channel].delay};
    r.SendIf(dspcmd::Delay_Ctrl(uint8_t(s.sceneId), 0, uint8_t(channel), uint8_t(channel), delays));
    return r;
}

EditResult SetChannelDelay(ControllerModel& m, int channel, float ms, int unit) {
    EditResult r;
    if (!ValidChannel(channel)) return r;
    SceneConfig& s = m.current;
    const float before = s.channels[channel].delay;
    Append(r, ApplyChannelDelay(m, channel, ms, unit));
    const float change = s.channels[channel].delay - before;
    const int group = s.delayLinkSel[channel];
    if (change == 0.0f || group <= 0) return r;
    const int partner = s.linkMode != 0 ? s.linkOutputs[channel] : -1;
    for (int o = 0; o < kOutputChannels; ++o) {
        if (o == channel || o == partner || s.delayLinkSel[o] != group) continue;
        Append(r, ApplyChannelDelay(m, o, s.channels[o].delay + change, unit));
    }
    return r;
}

EditResult StepChannelDelay(ControllerModel& m, int channel, bool up, int unit) {
    if (!ValidChannel(channel)) return {};
    LogPrint(up ? "SetChDelayUp %d \n" : "SetChDelayDown %d \n", channel);
    const float now = m.current.channels[channel].delay;
    const int us =
        std::clamp(int(std::lround(double(now) * 1000.0)) + (up ? kDelayStepUs : -kDelayStepUs), 0,
                   int(kDelayMaxMs * 1000.0f));
    float ms = float(us) / 1000.0f;
    if (WholeUnits(unit)) {
        // A step smaller than one whole unit would round back to where it
        // started (an inch is 73.5 µs): move by one unit instead.
        const int units = DelayInUnits(now, unit);
        if (DelayInUnits(ms, unit) == units)
            ms = DelayFromUnits(std::clamp(units + (up ? 1 : -1), 0, DelayUnitMax(unit)), unit);
    }
    return SetChannelDelay(m, channel, ms, unit);
}

EditResult SetSpeakerDistance(ControllerModel& m, int type, float ms, int unit) {
    EditResult r;
    if (type < 1 || type >= SPK_TYPE_COUNT) return r;
    for (int o = 0; o < kOutputChannels; ++o)
        if (m.current.outputs[o] == type) Append(r, SetChannelDelay(m, o, ms, unit));
    return r;
}

// --- mute, phase, solo ------------------------------------------------------------------------

EditResult SetChannelMute(ControllerModel& m, int channel, bool on) {
    return SetPairFlag(m, channel, on, &OutputChannel::mute, "mute", kRefreshChannelMute,
                       dspcmd::Mute_Ch_Ctrl);
}

EditResult SetChannelPhase(ControllerModel& m, int channel, bool on) {
    return SetPairFlag(m, channel, on, &OutputChannel::phase, "phase", kRefreshPhase,
                       dspcmd::Phase_Ctrl);
}

EditResult SetChannelSolo(ControllerModel& m, SoloState& solo, int channel, bool on) {
    EditResult r;
    if (!ValidChannel(channel)) return r;
    SceneConfig& s = m.current;
    solo.lastSolo = channel;
    LogPrint("channel %d solo seleted %d\n", channel, on ? 1 : 0);
    const int partner = s.linkMode != 0 ? s.linkOutputs[channel] : -1;
    // A bridged pair drives one speaker: soloing either half keeps both.
    const int pair = BridgePartner(s, channel);
    for (int o = 0; o < kOutputChannels; ++o) {
        if (o == channel || o == partner || o == pair)
            s.channels[o].solo = on ? 1 : 0;
        else if (on)
            s.channels[o].solo = 0;
    }
    r.Mark(kRefreshSolo, channel);
    SendFlags(s, &OutputChannel::solo, dspcmd::Solo_Ctrl, r);
    s.currOutChannel = channel;
    r.Mark(kRefreshSelection);
    return r;
}

EditResult ReapplyLastSolo(ControllerModel& m, SoloState& solo) {
    const int last = solo.lastSolo;
    if (!ValidChannel(last)) return {};
    return SetChannelSolo(m, solo, last, m.current.channels[last].solo != 0);
}

// --- main volume, ACC, unit switches ----------------------------------------------------------

EditResult SetMainVolume(ControllerModel& m, double value, LevelRange range) {
    LogPrint("SetMainVolumeRelatedAfterDecidedValue %g\n", value);
    EditResult r;
    SceneConfig& s = m.current;
    const double bounded = std::clamp(value, -1e6, 1e6);
    // The unit is sent the stored (rounded) position, so that what it plays
    // is what the slider shows.
    s.mainVolume = std::clamp(int(std::lround(bounded)), range.lo, range.hi);
    r.Mark(kRefreshMainVolume);
    r.Send(dspcmd::Main_Volume_Ctrl(float(kMainVolumeTop - s.mainVolume)));
    s.mainVolumeMute = 0;
    r.Mark(kRefreshMainMute);
    r.Send(dspcmd::Mute_Ctrl(0));
    return r;
}

EditResult SetMainMute(ControllerModel& m, bool on) {
    LogPrint("set main mute to %d\n", on ? 1 : 0);
    EditResult r;
    m.current.mainVolumeMute = on ? 1 : 0;
    r.Mark(kRefreshMainMute);
    r.Send(dspcmd::Mute_Ctrl(on ? 1 : 0));
    return r;
}

EditResult SetAcc(ControllerModel& m, int value, LevelRange range) {
    EditResult r;
    const int v = std::clamp(value, range.lo, range.hi);
    LogPrint("SetAccRelatedAfterDecidedValue %d\n", v);
    m.current.acc = v;
    r.Mark(kRefreshAcc);
    r.Send(dspcmd::Set_Acc(uint8_t(v)));
    return r;
}

EditResult ToggleSwitch(UnitSwitches& sw, UnitSwitch which) {
    EditResult r;
    // Inverts one switch, logs it as its setter does and marks it shown anew.
    auto flip = [&r](bool& on, const char* log, uint32_t refresh) {
        on = !on;
        LogPrint("%s : %d\n", log, on ? 1 : 0);
        r.Mark(refresh);
        return uint8_t(on ? 1 : 0);
    };
    switch (which) {
        case UnitSwitch::Amp:
            // The unit takes the amplifier's mute: on is 0.
            r.Send(dspcmd::Amp_Mute_Ctrl(1 - flip(sw.ampOn, "SetAmpOnOffButton", kRefreshAmpMute)));
            break;
        case UnitSwitch::RemOut1:
        case UnitSwitch::RemOut2:
            // Both remote outputs go in one command.
            if (which == UnitSwitch::RemOut1)
                flip(sw.remOut1, "SetRemOut1OnOffButton", kRefreshRemOut);
            else
                flip(sw.remOut2, "SetRemOut2OnOffButton", kRefreshRemOut);
            r.Send(dspcmd::Rem_Out_Ctrl(sw.remOut1 ? 1 : 0, sw.remOut2 ? 1 : 0));
            break;
        case UnitSwitch::SpeakerOhm:
            r.Send(dspcmd::Spk_Ohm_Ctrl(flip(sw.twoOhm, "SetSpkOhmButton", kRefreshSpkOhm)));
            break;
        case UnitSwitch::NoiseGate:
            r.Send(dspcmd::Noise_Gate_Ctrl(
                flip(sw.noiseGate, "SetNoiseGateButton", kRefreshNoiseGate)));
            break;
    }
    return r;
}

}  // namespace channel_edits

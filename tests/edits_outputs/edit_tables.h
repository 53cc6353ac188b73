#pragma once

// The shared baseline of the edit tables and the commands they expect, built
// with the encoders (whose bytes the device tests check).
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

#include "control/controller_model.h"
#include "control/edit_result.h"
#include "device/catalogue.h"  // LinkPair
#include "device/command.h"
#include "model/model.h"

namespace edit_tables {

using Commands = std::vector<Outgoing>;
using Change = std::function<void(SceneConfig&)>;

// A sane scene: default speaker roles, every channel at -10 dB and 1 ms,
// channel 0 current, nothing bridged, linked, locked or grouped.
inline ControllerModel Baseline(const Change& change = {}) {
    ControllerModel m;
    for (OutputChannel& ch : m.current.channels) {
        ch.gain = -10.0f;
        ch.delay = 1.0f;
    }
    if (change) change(m.current);
    return m;
}

inline Outgoing Trim(int c, float gain) {
    const float trim[1] = {0.0f - gain};
    return {*dspcmd::Trim_Ctrl(0, 0, uint8_t(c), uint8_t(c), trim)};
}
inline Outgoing Trims(const SceneConfig& s) {
    float trims[kOutputChannels];
    for (int c = 0; c < kOutputChannels; ++c) trims[c] = 0.0f - s.channels[c].gain;
    return {*dspcmd::Trim_Ctrl(0, 0, 0, kOutputChannels - 1, trims)};
}
// One flag of all channels, with the encoder that sends it.
template <class Encoder>
Outgoing Flags(const SceneConfig& s, int32_t OutputChannel::*flag, Encoder encode) {
    uint8_t flags[kOutputChannels];
    for (int c = 0; c < kOutputChannels; ++c) flags[c] = uint8_t(s.channels[c].*flag);
    return {*encode(0, 0, 0, kOutputChannels - 1, std::span<const uint8_t>(flags))};
}
inline Outgoing Mutes(const SceneConfig& s) {
    return Flags(s, &OutputChannel::mute, dspcmd::Mute_Ch_Ctrl);
}
inline Outgoing Delay(int c, float ms) {
    const float delay[1] = {ms};
    return {*dspcmd::Delay_Ctrl(0, 0, uint8_t(c), uint8_t(c), delay)};
}
inline Outgoing Type(int c, int type) {
    const uint8_t types[1] = {uint8_t(type)};
    return {*dspcmd::CH_Type_Ctrl(0, 0, uint8_t(c), uint8_t(c), types)};
}
inline Outgoing Solos(const SceneConfig& s) {
    return Flags(s, &OutputChannel::solo, dspcmd::Solo_Ctrl);
}
inline Outgoing Bypass(int c, uint8_t bypass) {
    const uint8_t b[1] = {bypass};
    return {*dspcmd::PEQ_Bypass_Ctrl(0, 0, uint8_t(c), uint8_t(c), b)};
}
inline Outgoing Lock(int lock) {
    return {dspcmd::CH_Lock_Ctrl(0, uint8_t(lock))};
}
inline Outgoing Link(int link, const std::vector<LinkPair>& pairs) {
    return {*dspcmd::CH_Link_Ctrl(0, uint8_t(link), uint8_t(pairs.size()), pairs)};
}
inline Outgoing BridgeFlags(const SceneConfig& s) {
    uint8_t flags[kBridgePairs];
    for (int p = 0; p < kBridgePairs; ++p) flags[p] = uint8_t(s.bridgeOutputs[p]);
    return {*dspcmd::Output_Bridge_Ctrl(0, 0, kBridgePairs, flags)};
}

// The sub-commands of a command list, in order.
inline std::vector<int> Subcommands(const Commands& commands) {
    std::vector<int> out;
    for (const Outgoing& o : commands) out.push_back(o.command.subcmd);
    return out;
}

}  // namespace edit_tables

// Readable commands in failure messages.
inline void PrintTo(const Outgoing& o, std::ostream* os) {
    *os << "{sub 0x" << std::hex << int(o.command.subcmd) << " op " << int(o.command.op) << ":";
    for (uint8_t b : o.command.payload) *os << ' ' << int(b);
    *os << std::dec << (o.sendNow ? " now}" : "}");
}

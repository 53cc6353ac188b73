#include "model/model.h"

#include <algorithm>
#include <utility>

#include "base/log.h"

namespace {

constexpr int kOctaveTable[] = {20, 40, 80, 160, 315, 630, 1250, 2500, 5000, 10000, 20000};
constexpr int kHalfOctaveTable[] = {20,   28,   40,   56,   80,    112,   160,
                                    220,  315,  450,  630,  890,   1250,  1800,
                                    2500, 3600, 5000, 7100, 10000, 14000, 20000};
// ISO 266 one-third-octave centre frequencies, 20 Hz to 20 kHz.
constexpr int kThirdOctaveTable[] = {
    20,  25,   31,   40,   50,   63,   80,   100,  125,  160,  200,  250,   315,   400,   500,  630,
    800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
static_assert(std::size(kThirdOctaveTable) == kMaxBands);

// One row of the speaker-role crossover table: high-pass and low-pass corner,
// characteristic and order.
struct CrossoverRow {
    int hpFs, hpType, hpSlope;
    int lpFs, lpType, lpSlope;
};

constexpr CrossoverRow kFullRange{20, 3, 0, 20000, 3, 0};
constexpr CrossoverRow kTweeter{3400, 3, 2, 20000, 3, 0};
constexpr CrossoverRow kMidrange{600, 3, 2, 1900, 3, 2};
constexpr CrossoverRow kWoofer{70, 3, 3, 320, 3, 2};
constexpr CrossoverRow kMidTweeter{600, 3, 2, 20000, 3, 0};
constexpr CrossoverRow kMidWoofer{70, 3, 2, 1900, 3, 2};
constexpr CrossoverRow kSubwoofer{30, 1, 4, 50, 1, 2};

constexpr CrossoverRow kCrossoverRows[SPK_TYPE_COUNT] = {
    kFullRange,                                                               // 0 empty
    kTweeter,   kMidrange,  kWoofer,    kMidTweeter, kMidWoofer, kFullRange,  // 1-6 front left
    kTweeter,   kMidrange,  kWoofer,    kMidTweeter, kMidWoofer, kFullRange,  // 7-12 front right
    kTweeter,   kWoofer,    kFullRange,                                       // 13-15 rear left
    kTweeter,   kWoofer,    kFullRange,                                       // 16-18 rear right
    kTweeter,   kWoofer,    kFullRange,                                       // 19-21 centre
    kSubwoofer, kSubwoofer, kSubwoofer,                                       // 22-24 subwoofers
};

FilterSection MakeSection(int fs, int type, int slope) {
    return FilterSection{fs, type, slope, slope == 0 ? 1 : 0};
}

bool ValidOutput(int output) {
    return output >= 0 && output < kOutputChannels;
}

// Link groups: outputs 0-5 and outputs 6-7; -1 for no output.
int LinkGroup(int output) {
    if (output >= 0 && output <= 5) return 0;
    if (output >= 6 && output < kOutputChannels) return 1;
    return -1;
}

}  // namespace

std::span<const int> BandFrequencyTable(int bandCount) {
    if (bandCount <= 11) return kOctaveTable;
    if (bandCount <= 21) return kHalfOctaveTable;
    return kThirdOctaveTable;
}

int DefaultBandFrequency(int bandCount, int band) {
    if (band < 0 || band >= kMaxBands) return 0;
    const std::span<const int> table = BandFrequencyTable(bandCount);
    if (size_t(band) < table.size()) return table[size_t(band)];
    return kThirdOctaveTable[band];
}

Crossover DefaultCrossover(int speakerType) {
    if (speakerType < 0 || speakerType >= SPK_TYPE_COUNT) speakerType = SPK_EMPTY;
    const CrossoverRow& row = kCrossoverRows[speakerType];
    Crossover x;
    x.hp = MakeSection(row.hpFs, row.hpType, row.hpSlope);
    x.lp = MakeSection(row.lpFs, row.lpType, row.lpSlope);
    x.bpType = (x.hp.slope != 0 ? 1 : 0) | (x.lp.slope != 0 ? 2 : 0);
    return x;
}

int LinkPartnerType(int speakerType) {
    if (speakerType >= 1 && speakerType <= 6) return speakerType + 6;
    if (speakerType >= 7 && speakerType <= 12) return speakerType - 6;
    if (speakerType >= 13 && speakerType <= 15) return speakerType + 3;
    if (speakerType >= 16 && speakerType <= 18) return speakerType - 3;
    switch (speakerType) {
        case 22:
            return 23;
        case 23:
            return 22;
        case 25:
            return 26;
        case 26:
            return 25;
        default:
            return -1;
    }
}

bool Linkable(int outputA, int outputB) {
    const int group = LinkGroup(outputA);
    return group >= 0 && group == LinkGroup(outputB);
}

bool HasLinkablePair(std::span<const int32_t> outputs) {
    for (size_t a = 0; a < outputs.size(); ++a) {
        const int partner = LinkPartnerType(outputs[a]);
        if (partner < 0) continue;
        for (size_t b = 0; b < outputs.size(); ++b) {
            if (b != a && outputs[b] == partner && Linkable(int(a), int(b))) return true;
        }
    }
    return false;
}

int InputChannelCount(int source) {
    switch (source) {
        case 0:
        case 2:
        case 3:
        case 7:
        case 8:
            return 2;
        case 5:
            return 6;
        default:
            return 0;  // sources 1, 4, 6 and anything unknown
    }
}

std::span<EqBand> ChannelBands(SceneConfig& scene, int channel) {
    if (!ValidOutput(channel)) return {};
    return std::span<EqBand>(scene.bands + channel * kMaxBands, kMaxBands);
}

std::span<const EqBand> ChannelBands(const SceneConfig& scene, int channel) {
    if (!ValidOutput(channel)) return {};
    return std::span<const EqBand>(scene.bands + channel * kMaxBands, kMaxBands);
}

void ResetToDefaults(SceneConfig& s) {
    // Identity: unknown until the unit reports it.
    s.model = -1;
    s.mainVersion = -1;
    s.slaveVersion = -1;

    for (int c = 0; c < kOutputChannels; ++c) {
        s.compressorBypass[c] = 1;
        s.compressorNoise[c] = 64.0f;
        s.compressorRatio[c] = 100.0f;
        s.compressorAttack[c] = 1000;
        s.compressorRelease[c] = 30000;
        s.compressorSoftKnee[c] = 24.0f;
    }

    // Speaker roles come before the channels: their crossovers follow them.
    for (int c = 0; c < kOutputChannels; ++c) {
        s.outputs[c] = kDefaultOutputs[c];
        s.outputs_bk[c] = kDefaultOutputs[c];
    }

    for (int c = 0; c < kOutputChannels; ++c) {
        s.linkOutputs[c] = -1;
        s.linkSel[c] = 0;
        s.delayLinkSel[c] = 0;
    }
    s.linkMode = 0;
    s.lockMode = 0;

    s.currSource = 0;
    s.mainVolume = -5;
    s.acc = 0;
    s.subVolume = 0;
    s.sceneId = 0;
    s.mainVolumeMute = 0;
    s.channelCount = kOutputChannels;
    s.currOutChannel = 0;
    s.inputThreshold = -60;
    s.micVol = 60;
    s.musicVol = 60;
    s.howling = 0;
    s.echoLevel = 0;
    s.echoDelay = 0;
    s.reverbLevel = 0;
    s.reverbTime = 0;
    s.voiceChanger = 0;
    s.bassGain = 0;
    s.trebleGain = 0;

    for (int p = 0; p < kBridgePairs; ++p) s.bridgeOutputs[p] = 0;

    // Routing rows: sources 4 and 5 route their channels 2 and 3 to outputs 2
    // and 3; every other source routes channels 0 and 1 only.
    static constexpr int32_t kRoutingStereo[kOutputChannels] = {1, 2, 1, 2, 3, 3, 1, 2};
    static constexpr int32_t kRoutingQuad[kOutputChannels] = {1, 2, 4, 8, 3, 3, 1, 2};
    for (int src = 0; src < kInputSources; ++src) {
        const int32_t* row = (src == 4 || src == 5) ? kRoutingQuad : kRoutingStereo;
        std::copy(row, row + kOutputChannels, s.inputs[src]);
    }

    for (int src = 0; src < kInputSources; ++src) {
        for (int in = 0; in < kMaxInputChannels; ++in) {
            for (int out = 0; out < kOutputChannels; ++out) {
                s.inputMixVolume[src][in][out] = out < 4 ? 100 : 75;
            }
            s.inMixPhase[src][in] = 0;
            s.inDistort[src][in] = 0;
        }
        for (int out = 0; out < kOutputChannels; ++out) s.outDistort[src][out] = 0;
        // Mix columns 0-5 start without a secondary source (9); columns 6-7 are
        // unused and hold 0, also after a profile wrote into them.
        for (int col = 0; col < kMixColumns; ++col) {
            s.csmViceSource[src][col] = col < 6 ? 9 : 0;
            s.csmViceCh[src][col] = 0;
            s.csmViceGain[src][col] = 0;
        }
    }

    for (int c = 0; c < kOutputChannels; ++c) s.showOutChEqualizer[c] = 0;

    for (int c = 0; c < kOutputChannels; ++c) {
        // The bands take the frequencies of the band count the channel has
        // after the reset (31), not of its previous count: a shorter table
        // would leave the upper slots without a frequency.
        std::span<EqBand> bands = ChannelBands(s, c);
        for (int b = 0; b < kMaxBands; ++b) {
            bands[size_t(b)] = EqBand{0.0f, 5.8f, DefaultBandFrequency(kMaxBands, b), 1};
        }
        OutputChannel& ch = s.channels[c];
        ch.eqSize = kMaxBands;
        ch.gain = 0.0f;
        ch.mute = 0;
        ch.delay = 0.0f;
        ch.phase = 0;
        ch.solo = 0;
        ch.bypass = 1;
        ch.compressorOn = 1;
        ch.crossover = DefaultCrossover(s.outputs[c]);
    }
}

bool CopyOutConfig(SceneConfig& scene, int from, int to) {
    if (!ValidOutput(from) || !ValidOutput(to)) {
        LogPrint("copy out config: invalid output %d -> %d\n", from, to);
        return false;
    }
    LogPrint("copy out config from %d to %d\n", from, to);
    if (from == to) return true;
    scene.channels[to] = scene.channels[from];
    scene.outputs[to] = scene.outputs[from];
    const std::span<const EqBand> src = ChannelBands(std::as_const(scene), from);
    std::copy(src.begin(), src.end(), ChannelBands(scene, to).begin());
    return true;
}

bool CopyMixConfig(SceneConfig& scene, int from, int to) {
    if (!ValidOutput(from) || !ValidOutput(to)) {
        LogPrint("copy mix config: invalid output %d -> %d\n", from, to);
        return false;
    }
    LogPrint("copy mix config from %d to %d\n", from, to);
    for (int src = 0; src < kInputSources; ++src) {
        scene.inputs[src][to] = scene.inputs[src][from];
        for (int in = 0; in < kMaxInputChannels; ++in) {
            scene.inputMixVolume[src][in][to] = scene.inputMixVolume[src][in][from];
        }
    }
    return true;
}

bool ClearMixConfig(SceneConfig& scene, int output) {
    if (!ValidOutput(output)) {
        LogPrint("clear mix config: invalid output %d\n", output);
        return false;
    }
    LogPrint("clear mix config of %d\n", output);
    for (int src = 0; src < kInputSources; ++src) {
        scene.inputs[src][output] = 0;
        for (int in = 0; in < kMaxInputChannels; ++in) scene.inputMixVolume[src][in][output] = 0;
    }
    return true;
}

#pragma once

#include <array>
#include <cstdint>
#include <span>

// The unit's parameters as the tool mirrors them: the current scene and the
// ten scenes stored in the unit's flash share this one record type. Widths and
// field order follow the unit and the profile files.

inline constexpr int kOutputChannels = 8;
inline constexpr int kInputSources = 9;
inline constexpr int kMaxInputChannels = 6;
inline constexpr int kMaxBands = 31;
inline constexpr int kBridgePairs = 4;
inline constexpr int kStoredScenes = 10;
inline constexpr int kSceneNameBytes = 16;  // 8 UTF-16 code units, zero-padded
inline constexpr int kMixColumns = 8;
inline constexpr int kKaraokeItems = 10;

// The editing ranges, named once: what a band, a crossover corner, a
// channel's delay and trim can be edited to (the window, the command-line
// tool and the curve control's axes); values the unit reports beyond them are
// held to them.
inline constexpr int kFreqMinHz = 20;
inline constexpr int kFreqMaxHz = 20000;
inline constexpr double kQMin = 0.404;
inline constexpr double kQMax = 28.852;
inline constexpr float kBandGainMinDb = -18.0f;
inline constexpr float kBandGainMaxDb = 12.0f;
inline constexpr float kDelayMaxMs = 15.0f;
inline constexpr int kDelayMaxCm = 519;  // 15 ms of sound path
inline constexpr int kDelayMaxIn = 204;
inline constexpr int kChannelGainMinDb = -60;
inline constexpr int kChannelGainMaxDb = 0;

inline constexpr int kMaxFilterOrder = 8;  // a section's slope: 0 off, 1-8

// Cross-source mix: the secondary source 0-8, or this value for none.
inline constexpr int kNoSecondSource = 9;

// Output speaker roles; the code picks the output-type menu item, the label and
// the default crossover.
enum SpeakerType : int32_t {
    SPK_EMPTY = 0,
    SPK_FL_TWEETER = 1,
    SPK_FL_MID = 2,
    SPK_FL_WOOFER = 3,
    SPK_FL_MID_TWEE = 4,
    SPK_FL_MID_WOOF = 5,
    SPK_FL_FULL = 6,
    SPK_FR_TWEETER = 7,
    SPK_FR_MID = 8,
    SPK_FR_WOOFER = 9,
    SPK_FR_MID_TWEE = 10,
    SPK_FR_MID_WOOF = 11,
    SPK_FR_FULL = 12,
    SPK_RL_TWEETER = 13,
    SPK_RL_WOOFER = 14,
    SPK_RL_FULL = 15,
    SPK_RR_TWEETER = 16,
    SPK_RR_WOOFER = 17,
    SPK_RR_FULL = 18,
    SPK_CENTER_TWEETER = 19,
    SPK_CENTER_WOOFER = 20,
    SPK_CENTER_FULL = 21,
    SPK_SUB_LEFT = 22,
    SPK_SUB_RIGHT = 23,
    SPK_SUB = 24,
    SPK_TYPE_COUNT = 25,
};

// Input sources 0-8.
enum InputSource : int32_t {
    SRC_0 = 0,
    SRC_1,
    SRC_2,
    SRC_3,
    SRC_4,
    SRC_5,
    SRC_6,
    SRC_7,
    SRC_8,
    SRC_COUNT = 9,
};

// Crossover filter characteristic codes.
enum FilterType : int32_t {
    FILTER_FIXED_2ND = 0,
    FILTER_BUTTERWORTH = 1,
    FILTER_LINKWITZ_RILEY = 2,
    FILTER_BESSEL = 3,
};

struct EqBand {
    float gain = 0.0f;  // dB, edited in 0.1 dB steps
    float Q = 5.8f;
    int32_t freq = 0;    // Hz
    uint8_t enable = 1;  // 0: the band contributes nothing

    bool operator==(const EqBand&) const = default;
};
static_assert(sizeof(EqBand) == 16, "a band is 16 bytes in the unit's layout");

struct FilterSection {
    int32_t fs = 20;  // corner frequency, Hz
    int32_t type = FILTER_BUTTERWORTH;
    int32_t slope = 0;   // filter order 1-8; 0 off
    int32_t bypass = 1;  // 1 when the section is off

    bool operator==(const FilterSection&) const = default;
};

struct Crossover {
    int32_t bpType = 0;  // bit 0 high-pass active, bit 1 low-pass active
    FilterSection hp{20, FILTER_BUTTERWORTH, 0, 1};
    FilterSection lp{20000, FILTER_BUTTERWORTH, 0, 1};

    bool operator==(const Crossover&) const = default;
};

struct OutputChannel {
    // The channel's bands live in the owning SceneConfig's band pool; see
    // ChannelBands(). No pointer is kept here, so copying a scene never leaves
    // a channel pointing into another scene's pool.
    int32_t eqSize = kMaxBands;
    float gain = 0.0f;  // trim, dB
    int32_t mute = 0;
    float delay = 0.0f;  // ms
    int32_t phase = 0;
    int32_t solo = 0;
    uint8_t bypass = 1;  // whole EQ bypassed
    uint8_t compressorOn = 1;
    Crossover crossover;

    bool operator==(const OutputChannel&) const = default;
};

using SceneName = std::array<uint8_t, kSceneNameBytes>;

struct SceneConfig {
    SceneConfig();  // always constructed in the default state

    int32_t model = -1;
    int32_t mainVersion = -1;
    int32_t slaveVersion = -1;
    int32_t currSource = 0;
    int32_t mainVolume = -5;
    int32_t acc = 0;
    int32_t subVolume = 0;
    int32_t sceneId = 0;
    int32_t mainVolumeMute = 0;
    int32_t channelCount = kOutputChannels;
    int32_t bridgeOutputs[kBridgePairs] = {};
    OutputChannel channels[kOutputChannels];
    int32_t inputs[kInputSources][kOutputChannels] = {};
    int32_t inputMixVolume[kInputSources][kMaxInputChannels][kOutputChannels] = {};
    int32_t inMixPhase[kInputSources][kMaxInputChannels] = {};
    int32_t inDistort[kInputSources][kMaxInputChannels] = {};
    int32_t outDistort[kInputSources][kOutputChannels] = {};
    int32_t csmViceSource[kInputSources][kMixColumns] = {};
    int32_t csmViceCh[kInputSources][kMixColumns] = {};
    int32_t csmViceGain[kInputSources][kMixColumns] = {};
    int32_t outputs[kOutputChannels] = {};
    int32_t outputs_bk[kOutputChannels] = {};
    int32_t linkOutputs[kOutputChannels] = {};
    int32_t showOutChEqualizer[kOutputChannels] = {};
    int32_t currOutChannel = 0;
    int32_t linkMode = 0;
    int32_t lockMode = 0;
    int32_t linkSel[kOutputChannels] = {};
    int32_t delayLinkSel[kOutputChannels] = {};
    int32_t compressorBypass[kOutputChannels] = {};
    float compressorNoise[kOutputChannels] = {};
    float compressorRatio[kOutputChannels] = {};
    int32_t compressorAttack[kOutputChannels] = {};
    int32_t compressorRelease[kOutputChannels] = {};
    float compressorSoftKnee[kOutputChannels] = {};
    // Karaoke effect values, items 1-10 in order.
    int32_t micVol = 60;
    int32_t musicVol = 60;
    int32_t howling = 0;
    int32_t echoLevel = 0;
    int32_t echoDelay = 0;
    int32_t reverbLevel = 0;
    int32_t reverbTime = 0;
    int32_t voiceChanger = 0;
    int32_t bassGain = 0;
    int32_t trebleGain = 0;
    EqBand bands[kOutputChannels * kMaxBands];  // channel c uses slots 31c .. 31c+30

    int32_t inputThreshold = -60;  // dBu; -61 is off

    // Field by field (floats compared exactly).
    bool operator==(const SceneConfig&) const = default;
};

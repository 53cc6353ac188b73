#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "model/model.h"

namespace {

const std::vector<int> kIso = {20,   25,   31,   40,   50,   63,    80,    100,   125,  160,  200,
                               250,  315,  400,  500,  630,  800,   1000,  1250,  1600, 2000, 2500,
                               3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
const std::vector<int> kOctave = {20, 40, 80, 160, 315, 630, 1250, 2500, 5000, 10000, 20000};
const std::vector<int> kHalfOctave = {20,   28,   40,   56,   80,    112,   160,
                                      220,  315,  450,  630,  890,   1250,  1800,
                                      2500, 3600, 5000, 7100, 10000, 14000, 20000};

// ---------------------------------------------------------------- default scene

TEST(DefaultScene, ChannelsBandsAndSpeakerTypes) {
    const SceneConfig s;
    const int32_t types[] = {6, 12, 15, 18, 19, 20, 22, 23};
    for (int c = 0; c < kOutputChannels; ++c) {
        SCOPED_TRACE(c);
        const OutputChannel& ch = s.channels[c];
        EXPECT_EQ(ch.eqSize, 31);
        EXPECT_EQ(ch.bypass, 1);
        EXPECT_EQ(ch.compressorOn, 1);
        EXPECT_EQ(ch.gain, 0.0f);
        EXPECT_EQ(ch.delay, 0.0f);
        EXPECT_EQ(ch.mute + ch.phase + ch.solo, 0);
        EXPECT_EQ(s.outputs[c], types[c]);
        EXPECT_EQ(s.outputs_bk[c], types[c]);
        EXPECT_EQ(ch.crossover, DefaultCrossover(types[c]));
        const auto bands = ChannelBands(s, c);
        ASSERT_EQ(bands.size(), 31u);
        for (int b = 0; b < 31; ++b) {
            EXPECT_EQ(bands[b].freq, kIso[b]) << "band " << b;
            EXPECT_EQ(bands[b].gain, 0.0f);
            EXPECT_FLOAT_EQ(bands[b].Q, 5.8f);
            EXPECT_EQ(bands[b].enable, 1);
        }
    }
}

TEST(DefaultScene, ScalarsAndPerOutputArrays) {
    const SceneConfig s;
    EXPECT_EQ(s.model, -1);
    EXPECT_EQ(s.mainVersion, -1);
    EXPECT_EQ(s.slaveVersion, -1);
    EXPECT_EQ(s.currSource, 0);
    EXPECT_EQ(s.mainVolume, -5);
    EXPECT_EQ(s.acc, 0);
    EXPECT_EQ(s.subVolume, 0);
    EXPECT_EQ(s.sceneId, 0);
    EXPECT_EQ(s.mainVolumeMute, 0);
    EXPECT_EQ(s.channelCount, 8);
    EXPECT_EQ(s.currOutChannel, 0);
    EXPECT_EQ(s.linkMode, 0);
    EXPECT_EQ(s.lockMode, 0);
    EXPECT_EQ(s.inputThreshold, -60);
    const int32_t karaoke[] = {s.micVol,    s.musicVol,    s.howling,    s.echoLevel,
                               s.echoDelay, s.reverbLevel, s.reverbTime, s.voiceChanger,
                               s.bassGain,  s.trebleGain};
    const int32_t karaokeDefaults[] = {60, 60, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < kKaraokeItems; ++i) EXPECT_EQ(karaoke[i], karaokeDefaults[i]) << i;
    for (int p = 0; p < kBridgePairs; ++p) EXPECT_EQ(s.bridgeOutputs[p], 0);
    for (int c = 0; c < kOutputChannels; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(s.linkOutputs[c], -1);
        EXPECT_EQ(s.linkSel[c], 0);
        EXPECT_EQ(s.delayLinkSel[c], 0);
        EXPECT_EQ(s.showOutChEqualizer[c], 0);
        EXPECT_EQ(s.compressorBypass[c], 1);
        EXPECT_EQ(s.compressorNoise[c], 64.0f);
        EXPECT_EQ(s.compressorRatio[c], 100.0f);
        EXPECT_EQ(s.compressorAttack[c], 1000);
        EXPECT_EQ(s.compressorRelease[c], 30000);
        EXPECT_EQ(s.compressorSoftKnee[c], 24.0f);
    }
}

TEST(DefaultScene, RoutingMixAndCrossSourceTables) {
    const SceneConfig s;
    const int32_t stereo[] = {1, 2, 1, 2, 3, 3, 1, 2};
    const int32_t quad[] = {1, 2, 4, 8, 3, 3, 1, 2};
    for (int src = 0; src < kInputSources; ++src) {
        SCOPED_TRACE(src);
        const int32_t* row = (src == 4 || src == 5) ? quad : stereo;
        for (int out = 0; out < kOutputChannels; ++out) {
            EXPECT_EQ(s.inputs[src][out], row[out]) << "output " << out;
            EXPECT_EQ(s.outDistort[src][out], 0);
            EXPECT_EQ(s.csmViceSource[src][out], out < 6 ? 9 : 0) << "column " << out;
            EXPECT_EQ(s.csmViceCh[src][out], 0);
            EXPECT_EQ(s.csmViceGain[src][out], 0);
        }
        for (int in = 0; in < kMaxInputChannels; ++in) {
            EXPECT_EQ(s.inMixPhase[src][in], 0);
            EXPECT_EQ(s.inDistort[src][in], 0);
            for (int out = 0; out < kOutputChannels; ++out) {
                EXPECT_EQ(s.inputMixVolume[src][in][out], out < 4 ? 100 : 75);
            }
        }
    }
}

TEST(DefaultScene, BandRecordIsSixteenBytes) {
    EXPECT_EQ(sizeof(EqBand), 16u);
}

// ---------------------------------------------------------------- crossovers

struct CrossoverCase {
    int type;
    int hpFs, hpType, hpSlope;
    int lpFs, lpType, lpSlope;
    int bpType;
};

class DefaultCrossoverTest : public testing::TestWithParam<CrossoverCase> {};

TEST_P(DefaultCrossoverTest, RowOfTheSpeakerTable) {
    const CrossoverCase& c = GetParam();
    const Crossover x = DefaultCrossover(c.type);
    EXPECT_EQ(x.hp, (FilterSection{c.hpFs, c.hpType, c.hpSlope, c.hpSlope == 0 ? 1 : 0}));
    EXPECT_EQ(x.lp, (FilterSection{c.lpFs, c.lpType, c.lpSlope, c.lpSlope == 0 ? 1 : 0}));
    EXPECT_EQ(x.bpType, c.bpType);
}

INSTANTIATE_TEST_SUITE_P(
    SpeakerTypes, DefaultCrossoverTest,
    testing::Values(CrossoverCase{0, 20, 3, 0, 20000, 3, 0, 0},     // empty
                    CrossoverCase{1, 3400, 3, 2, 20000, 3, 0, 1},   // tweeter
                    CrossoverCase{8, 600, 3, 2, 1900, 3, 2, 3},     // midrange (as 2)
                    CrossoverCase{3, 70, 3, 3, 320, 3, 2, 3},       // woofer
                    CrossoverCase{10, 600, 3, 2, 20000, 3, 0, 1},   // mid-tweeter (as 4)
                    CrossoverCase{5, 70, 3, 2, 1900, 3, 2, 3},      // mid-woofer
                    CrossoverCase{12, 20, 3, 0, 20000, 3, 0, 0},    // full range (as 6)
                    CrossoverCase{14, 70, 3, 3, 320, 3, 2, 3},      // rear woofer
                    CrossoverCase{16, 3400, 3, 2, 20000, 3, 0, 1},  // rear tweeter (as 13)
                    CrossoverCase{19, 3400, 3, 2, 20000, 3, 0, 1},  // default output 4
                    CrossoverCase{21, 20, 3, 0, 20000, 3, 0, 0},    // centre full
                    CrossoverCase{22, 30, 1, 4, 50, 1, 2, 3},       // default output 6
                    CrossoverCase{24, 30, 1, 4, 50, 1, 2, 3},       // subwoofer
                    CrossoverCase{25, 20, 3, 0, 20000, 3, 0, 0},    // out of range -> 0
                    CrossoverCase{-1, 20, 3, 0, 20000, 3, 0, 0},
                    CrossoverCase{1000, 20, 3, 0, 20000, 3, 0, 0}));

TEST(DefaultCrossover, BypassAndBpTypeFollowTheSlopesForEveryType) {
    for (int t = 0; t < SPK_TYPE_COUNT; ++t) {
        SCOPED_TRACE(t);
        const Crossover x = DefaultCrossover(t);
        EXPECT_EQ(x.hp.bypass, x.hp.slope == 0 ? 1 : 0);
        EXPECT_EQ(x.lp.bypass, x.lp.slope == 0 ? 1 : 0);
        EXPECT_EQ(x.bpType, (x.hp.slope ? 1 : 0) | (x.lp.slope ? 2 : 0));
        // Left and right (and rear) roles share their row.
        const int partner = LinkPartnerType(t);
        if (partner >= 0 && partner < SPK_TYPE_COUNT) {
            EXPECT_EQ(x, DefaultCrossover(partner));
        }
    }
}

// ---------------------------------------------------------------- band tables

TEST(BandFrequencyTable, ChosenByBandCount) {
    const struct {
        int count;
        const std::vector<int>* table;
    } cases[] = {{-3, &kOctave},     {0, &kOctave},      {11, &kOctave},
                 {12, &kHalfOctave}, {15, &kHalfOctave}, {21, &kHalfOctave},
                 {22, &kIso},        {31, &kIso},        {40, &kIso}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const auto t = BandFrequencyTable(c.count);
        EXPECT_EQ(std::vector<int>(t.begin(), t.end()), *c.table);
    }
}

TEST(BandFrequencyTable, FifteenBandsUseTheHalfOctaveStart) {
    const int expected[15] = {20,  28,  40,  56,  80,   112,  160, 220,
                              315, 450, 630, 890, 1250, 1800, 2500};
    for (int b = 0; b < 15; ++b) EXPECT_EQ(DefaultBandFrequency(15, b), expected[b]) << b;
}

TEST(BandFrequencyTable, SlotsBeyondAShortTableTakeTheirThirdOctave) {
    EXPECT_EQ(DefaultBandFrequency(11, 10), 20000);
    EXPECT_EQ(DefaultBandFrequency(11, 11), kIso[11]);
    EXPECT_EQ(DefaultBandFrequency(21, 21), kIso[21]);
    EXPECT_EQ(DefaultBandFrequency(21, 30), 20000);
    EXPECT_EQ(DefaultBandFrequency(31, 31), 0);
    EXPECT_EQ(DefaultBandFrequency(31, -1), 0);
}

// ---------------------------------------------------------------- linking

TEST(LinkPartnerType, MirrorRoles) {
    const int pairs[][2] = {{1, 7}, {3, 9}, {6, 12}, {13, 16}, {15, 18}, {22, 23}, {25, 26}};
    for (const auto& p : pairs) {
        EXPECT_EQ(LinkPartnerType(p[0]), p[1]) << p[0];
        EXPECT_EQ(LinkPartnerType(p[1]), p[0]) << p[1];
    }
    for (int t = 1; t <= 6; ++t) EXPECT_EQ(LinkPartnerType(t), t + 6);
    for (int t = 13; t <= 15; ++t) EXPECT_EQ(LinkPartnerType(t), t + 3);
    for (int t : {-1, 0, 19, 20, 21, 24, 27, 100}) EXPECT_EQ(LinkPartnerType(t), -1) << t;
}

TEST(Linkable, WithinOneGroupOnly) {
    const struct {
        int a, b;
        bool linkable;
    } cases[] = {{0, 1, true},  {0, 5, true},  {4, 2, true},  {6, 7, true},
                 {5, 6, false}, {0, 7, false}, {7, 8, false}, {-1, 0, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(Linkable(c.a, c.b), c.linkable) << c.a << "," << c.b;
        EXPECT_EQ(Linkable(c.b, c.a), c.linkable) << c.b << "," << c.a;
    }
}

TEST(HasLinkablePair, PartnerRoleOnAnotherOutputOfTheSameGroup) {
    const struct {
        std::vector<int32_t> outputs;
        bool expected;
    } cases[] = {
        {{6, 12, 15, 18, 19, 20, 22, 23}, true},  // default: front full left/right
        {{19, 20, 21, 24, 0, 0, 0, 0}, false},    // roles without partners
        {{0, 0, 0, 0, 0, 22, 23, 0}, false},      // partners across the groups (5 and 6)
        {{0, 0, 0, 0, 0, 0, 23, 22}, true},       // subwoofers on 6 and 7
        {{3, 0, 0, 0, 0, 9, 0, 0}, true},        {{13, 0, 0, 0, 0, 0, 16, 0}, false},
        {{1, 1, 1, 0, 0, 0, 0, 0}, false},  // the same role twice is no pair
        {{25, 26, 0, 0, 0, 0, 0, 0}, true},      {{0, 0, 0, 0, 0, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasLinkablePair(c.outputs), c.expected) << testing::PrintToString(c.outputs);
    }
}

// ---------------------------------------------------------------- sources

TEST(InputChannelCount, PerSource) {
    const int expected[] = {2, 0, 2, 2, 0, 6, 0, 2, 2};
    for (int src = 0; src < kInputSources; ++src)
        EXPECT_EQ(InputChannelCount(src), expected[src]) << src;
    EXPECT_EQ(InputChannelCount(-1), 0);
    EXPECT_EQ(InputChannelCount(9), 0);
}

// ---------------------------------------------------------------- band slots

TEST(ChannelBands, ThirtyOneSlotsPerChannelNoneOutsideRange) {
    SceneConfig s;
    for (int c = 0; c < kOutputChannels; ++c) {
        const auto b = ChannelBands(s, c);
        ASSERT_EQ(b.size(), 31u);
        EXPECT_EQ(b.data(), s.bands + 31 * c);
    }
    EXPECT_TRUE(ChannelBands(s, 8).empty());
    EXPECT_TRUE(ChannelBands(s, -1).empty());
    const SceneConfig& cs = s;
    EXPECT_EQ(ChannelBands(cs, 7).data(), s.bands + 217);
    EXPECT_TRUE(ChannelBands(cs, 8).empty());
}

// ---------------------------------------------------------------- reset

// Every table touched, including the cells a profile may fill that the
// defaults leave at zero.
void Scramble(SceneConfig& s) {
    s.model = 89;
    s.mainVersion = 1;
    s.slaveVersion = 20;
    s.currSource = 5;
    s.mainVolume = 30;
    s.acc = 1;
    s.subVolume = 7;
    s.sceneId = 3;
    s.mainVolumeMute = 1;
    s.channelCount = 4;
    s.currOutChannel = 6;
    s.linkMode = 1;
    s.lockMode = 1;
    s.inputThreshold = -45;
    s.micVol = 1;
    s.trebleGain = -3;
    s.bridgeOutputs[2] = 1;
    s.inputs[4][3] = 0;
    s.inputMixVolume[8][5][7] = 12;
    s.inMixPhase[2][1] = 1;
    s.inDistort[5][5] = 1;
    s.outDistort[0][0] = 1;
    s.csmViceSource[3][2] = 4;
    s.csmViceSource[3][7] = 5;  // unused column
    s.csmViceCh[1][6] = 2;
    s.csmViceGain[0][0] = -8;
    for (int c = 0; c < kOutputChannels; ++c) {
        s.outputs[c] = 0;
        s.outputs_bk[c] = 1;
        s.linkOutputs[c] = 7 - c;
        s.linkSel[c] = 2;
        s.delayLinkSel[c] = 1;
        s.showOutChEqualizer[c] = 1;
        s.compressorBypass[c] = 0;
        s.compressorNoise[c] = 1.0f;
        s.compressorRatio[c] = 2.0f;
        s.compressorAttack[c] = 3;
        s.compressorRelease[c] = 4;
        s.compressorSoftKnee[c] = 5.0f;
        OutputChannel& ch = s.channels[c];
        ch.eqSize = c == 0 ? 11 : (c == 1 ? 21 : 0);
        ch.gain = -3.5f;
        ch.mute = ch.phase = ch.solo = 1;
        ch.delay = 2.5f;
        ch.bypass = 0;
        ch.compressorOn = 0;
        ch.crossover = DefaultCrossover(SPK_SUB);
        for (EqBand& b : ChannelBands(s, c)) b = EqBand{4.0f, 1.0f, 123, 0};
    }
}

TEST(ResetToDefaults, ReturnsAnyScrambledSceneToTheConstructedState) {
    SceneConfig s;
    Scramble(s);
    ASSERT_NE(s, SceneConfig{});
    ResetToDefaults(s);
    EXPECT_EQ(s, SceneConfig{});
}

TEST(ResetToDefaults, OrderEffects) {
    SceneConfig s;
    Scramble(s);
    ResetToDefaults(s);
    // Speaker roles are reset before the channels, so each crossover follows
    // the default role, not the scrambled one (all 0) nor its saved copy.
    EXPECT_EQ(s.channels[4].crossover.hp, (FilterSection{3400, 3, 2, 0}));
    EXPECT_EQ(s.channels[4].crossover.lp.bypass, 1);
    EXPECT_EQ(s.channels[4].crossover.bpType, 1);
    EXPECT_EQ(s.channels[6].crossover.hp, (FilterSection{30, 1, 4, 0}));
    EXPECT_EQ(s.channels[6].crossover.lp, (FilterSection{50, 1, 2, 0}));
    EXPECT_EQ(s.channels[6].crossover.bpType, 3);
    // Channels that had 11, 21 and 0 bands come back with 31 bands on the
    // third-octave frequencies in every slot.
    for (int c : {0, 1, 2}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(s.channels[c].eqSize, 31);
        const auto bands = ChannelBands(s, c);
        for (int b = 0; b < 31; ++b) EXPECT_EQ(bands[b].freq, kIso[b]) << b;
    }
}

TEST(SceneConfig, CopiesAreIndependent) {
    SceneConfig a;
    SceneConfig b = a;
    ChannelBands(b, 3)[5].gain = 6.0f;
    b.channels[3].gain = 1.0f;
    EXPECT_EQ(ChannelBands(a, 3)[5].gain, 0.0f);
    EXPECT_EQ(a.channels[3].gain, 0.0f);
    EXPECT_NE(a, b);
}

// ---------------------------------------------------------------- copy helpers

// Captures what the helpers log, in a temporary directory.
class CopyHelpers : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("corvel_model_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        ASSERT_TRUE(LogOpen((dir_ / "save.log").string()));
        // A source output whose every field differs from the defaults.
        OutputChannel& ch = s_.channels[2];
        ch.eqSize = 15;
        ch.gain = -4.5f;
        ch.mute = 1;
        ch.delay = 3.25f;
        ch.phase = 1;
        ch.solo = 1;
        ch.bypass = 0;
        ch.compressorOn = 0;
        ch.crossover = DefaultCrossover(SPK_FL_MID);
        const auto bands = ChannelBands(s_, 2);
        for (int i = 0; i < kMaxBands; ++i) {
            bands[i] = EqBand{float(i) / 10, 2.0f, 100 + i, uint8_t(i % 2)};
        }
        s_.outputs[2] = SPK_FL_MID;
        for (int src = 0; src < kInputSources; ++src) {
            s_.inputs[src][2] = 0x20 | src;
            for (int in = 0; in < kMaxInputChannels; ++in)
                s_.inputMixVolume[src][in][2] = src * 10 + in;
        }
    }
    void TearDown() override {
        LogClose();
        std::filesystem::remove_all(dir_);
    }
    std::string LogText() {
        LogClose();
        std::ifstream f(dir_ / "save.log", std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    std::filesystem::path dir_;
    SceneConfig s_;
};

TEST_F(CopyHelpers, CopyOutConfigCopiesRecordRoleAndBands) {
    const SceneConfig before = s_;
    ASSERT_TRUE(CopyOutConfig(s_, 2, 3));
    EXPECT_EQ(s_.channels[3], before.channels[2]);
    EXPECT_EQ(s_.outputs[3], SPK_FL_MID);
    EXPECT_EQ(s_.outputs_bk[3], before.outputs_bk[3]);  // the saved role stays for the release
    for (int b = 0; b < 31; ++b) EXPECT_EQ(ChannelBands(s_, 3)[b], ChannelBands(before, 2)[b]) << b;
    // Nothing else moved: undo the target and compare the whole scene.
    SceneConfig undone = s_;
    undone.channels[3] = before.channels[3];
    undone.outputs[3] = before.outputs[3];
    for (int b = 0; b < 31; ++b) ChannelBands(undone, 3)[b] = ChannelBands(before, 3)[b];
    EXPECT_EQ(undone, before);
    EXPECT_NE(LogText().find("] copy out config from 2 to 3\n"), std::string::npos);
}

TEST_F(CopyHelpers, CopyMixConfigCopiesTheColumnForEverySource) {
    const SceneConfig before = s_;
    ASSERT_TRUE(CopyMixConfig(s_, 2, 7));
    SceneConfig expected = before;
    for (int src = 0; src < kInputSources; ++src) {
        expected.inputs[src][7] = 0x20 | src;
        for (int in = 0; in < kMaxInputChannels; ++in)
            expected.inputMixVolume[src][in][7] = src * 10 + in;
    }
    EXPECT_EQ(s_, expected);
    EXPECT_NE(LogText().find("] copy mix config from 2 to 7\n"), std::string::npos);
}

TEST_F(CopyHelpers, ClearMixConfigZeroesOneOutputOnly) {
    const SceneConfig before = s_;
    ASSERT_TRUE(ClearMixConfig(s_, 2));
    SceneConfig expected = before;
    for (int src = 0; src < kInputSources; ++src) {
        expected.inputs[src][2] = 0;
        for (int in = 0; in < kMaxInputChannels; ++in) expected.inputMixVolume[src][in][2] = 0;
    }
    EXPECT_EQ(s_, expected);
    EXPECT_NE(LogText().find("] clear mix config of 2\n"), std::string::npos);
}

TEST_F(CopyHelpers, OutputsOutsideTheRangeChangeNothing) {
    const SceneConfig before = s_;
    EXPECT_FALSE(CopyOutConfig(s_, 2, 8));
    EXPECT_FALSE(CopyOutConfig(s_, -1, 0));
    EXPECT_FALSE(CopyMixConfig(s_, 8, 0));
    EXPECT_FALSE(CopyMixConfig(s_, 0, -1));
    EXPECT_FALSE(ClearMixConfig(s_, 8));
    EXPECT_FALSE(ClearMixConfig(s_, -1));
    EXPECT_EQ(s_, before);
    const std::string log = LogText();
    EXPECT_EQ(log.find("copy out config from"), std::string::npos);
    EXPECT_EQ(log.find("clear mix config of"), std::string::npos);
}

}  // namespace

// Reports applied to the model: the rows of the reply handlers, with the
// clamps and bounds the unit's values go through.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>

#include "control/report_apply.h"
#include "control/scene_names.h"
#include "device/catalogue.h"
#include "device/dsp_replies.h"
#include "device/flash_mcu_replies.h"
#include "device/protocol.h"
#include "device/records.h"
#include "device/subcommand_names.h"
#include "model/model.h"
#include "presets/profile_codec.h"
#include "presets/profile_reader.h"

namespace {

// Wraps a DSP report that carries a record: the record is passed by address and the plain value is
// left at 0, so only the record's fields decide the outcome.
ApplyResult Dsp(ControllerModel& m, uint32_t sub, const Record& rec) {
    return ApplyDspReport(m, sub, 0, &rec);
}
// Wraps a DSP report that carries only a number: the value goes in the plain-value argument and
// the record pointer is null, as for switch states, volume and source reports.
ApplyResult DspValue(ControllerModel& m, uint32_t sub, intptr_t value) {
    return ApplyDspReport(m, sub, value, nullptr);
}

// Builds one crossover report with separate high-pass and low-pass type, frequency and slope, so a
// case can feed a single triple to both halves and compare both against the same expected section.
DspFilterValue Filter(int scene, int ch, int hpType, int hpFreq, int hpSlope, int lpType,
                      int lpFreq, int lpSlope) {
    DspFilterValue f;
    f.scene = scene;
    f.channel = ch;
    f.hp_type = hpType;
    f.hp_freq = hpFreq;
    f.hp_slope = hpSlope;
    f.lp_type = lpType;
    f.lp_freq = lpFreq;
    f.lp_slope = lpSlope;
    return f;
}

// Builds one EQ band report; `scene` 0 addresses the current scene and `band` indexes the
// channel's band list.
DspEqBand Band(int scene, int ch, int band, int freq, float q, float gain) {
    DspEqBand b;
    b.scene = scene;
    b.channel = ch;
    b.band = band;
    b.freq = freq;
    b.q = q;
    b.gain = gain;
    return b;
}

// A reported source code n from 81 to 89 becomes index n - 81, so 81 gives 0 and 89 gives 8; any
// other code, low, high or zero, becomes 4.
TEST(ApplySource, UnitSourceCodesMapToIndexElseFour) {
    const struct {
        int reported, expected;
    } cases[] = {{81, 0}, {84, 3}, {85, 4}, {86, 5}, {89, 8}, {0, 4}, {80, 4}, {90, 4}, {200, 4}};
    // Each case starts from a fresh model whose source is 7, so the expected value can only come
    // from the report, and the source refresh is requested even when the code falls back to 4.
    for (const auto& c : cases) {
        ControllerModel m;
        m.current.currSource = 7;
        const ApplyResult r = DspValue(m, DSP_SOURCE_SWITCH, c.reported);
        EXPECT_EQ(m.current.currSource, c.expected) << "reported " << c.reported;
        EXPECT_TRUE(r.refresh & kRefreshSource);
    }
}

TEST(ApplyMainValues, VolumeMuteThresholdAndShownOnlySwitches) {
    ControllerModel m;
    // A reported -65 is stored as main volume -5, and the reply also asks the window to stop its
    // main-volume timer.
    ApplyResult r = DspValue(m, DSP_VOLUME, -65);
    EXPECT_EQ(m.current.mainVolume, -5);
    EXPECT_EQ(r.actions, uint32_t(kActionStopMainVolumeTimer));
    EXPECT_TRUE(r.refresh & kRefreshMainVolume);

    DspValue(m, DSP_MUTE, 1);
    EXPECT_EQ(m.current.mainVolumeMute, 1);
    DspValue(m, DSP_INPUT_THRESHOLD, -45);
    EXPECT_EQ(m.current.inputThreshold, -45);

    // Switch states the model does not hold are handed to the window.
    const ControllerModel before = m;
    // Amp mute, speaker ohms, noise gate and remote outputs come back only in `value` and `value2`
    // with their refresh flag; the check after them proves the current scene is untouched.
    r = DspValue(m, DSP_AMP_MUTE, 1);
    EXPECT_TRUE(r.refresh & kRefreshAmpMute);
    EXPECT_EQ(r.value, 1);
    r = DspValue(m, DSP_SPK_OHM, 2);
    EXPECT_TRUE(r.refresh & kRefreshSpkOhm);
    EXPECT_EQ(r.value, 2);
    r = DspValue(m, DSP_NOISE_GATE, 1);
    EXPECT_TRUE(r.refresh & kRefreshNoiseGate);
    DspRemOut rem;
    rem.out1 = 1;
    rem.out2 = 0;
    r = Dsp(m, DSP_REM_OUT, rem);
    EXPECT_TRUE(r.refresh & kRefreshRemOut);
    EXPECT_EQ(r.value, 1);
    EXPECT_EQ(r.value2, 0);
    EXPECT_TRUE(m.current == before.current);
}

// A status of 0 asks both to disconnect and to tell the user the DSP is off, while a status of 1
// asks only to disconnect.
TEST(ApplyDspStatus, DisconnectsAndTellsWhenSwitchedOff) {
    ControllerModel m;
    ApplyResult r = DspValue(m, DSP_DSP_STATUS, 0);
    EXPECT_EQ(r.actions, uint32_t(kActionDisconnect | kActionShowDspIsOff));
    r = DspValue(m, DSP_DSP_STATUS, 1);
    EXPECT_EQ(r.actions, uint32_t(kActionDisconnect));
}

// Frequencies outside 20 to 20000 become 20, types outside 1 to 3 become 1, slopes above 8 become
// 8, and a slope of 0 or below becomes 0 with bypass set.
TEST(ApplyCrossover, ReportedValuesAreMadeValid) {
    const struct {
        int type, freq, slope;
        FilterSection expected;  // fs, type, slope, bypass
    } cases[] = {
        {2, 1000, 4, {1000, 2, 4, 0}}, {3, 20, 1, {20, 3, 1, 0}},   {1, 20000, 8, {20000, 1, 8, 0}},
        {1, 25000, 2, {20, 1, 2, 0}},  {1, 19, 2, {20, 1, 2, 0}},   {1, 0, 2, {20, 1, 2, 0}},
        {0, 500, 2, {500, 1, 2, 0}},   {4, 500, 2, {500, 1, 2, 0}}, {-1, 500, 2, {500, 1, 2, 0}},
        {2, 500, -2, {500, 2, 0, 1}},  {2, 500, 0, {500, 2, 0, 1}}, {2, 500, 12, {500, 2, 8, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.freq << "/" << c.slope);
        ControllerModel m;
        // Scene 0 and channel 3 put the same values into both halves, so one expected section
        // checks the high-pass and low-pass paths together.
        Dsp(m, DSP_FILTER_SET, Filter(0, 3, c.type, c.freq, c.slope, c.type, c.freq, c.slope));
        EXPECT_EQ(m.current.channels[3].crossover.hp, c.expected);
        EXPECT_EQ(m.current.channels[3].crossover.lp, c.expected);
    }
}

// Scene 0 writes the current scene and scene n from 1 to 10 writes `stored[n - 1]`; a refresh is
// asked only when the current scene's selected output channel changes.
TEST(ApplyCrossover, SceneAndChannelDecideWhereAndWhetherShown) {
    ControllerModel m;
    m.current.currOutChannel = 2;
    ApplyResult r = Dsp(m, DSP_FILTER_SET, Filter(0, 2, 2, 80, 4, 2, 5000, 4));
    EXPECT_TRUE(r.refresh & kRefreshCrossover);
    // Channel 5 is still stored even though it is not the selected channel; only the refresh is
    // withheld.
    r = Dsp(m, DSP_FILTER_SET, Filter(0, 5, 2, 80, 4, 2, 5000, 4));
    EXPECT_EQ(r.refresh, 0u) << "not the selected channel";
    EXPECT_EQ(m.current.channels[5].crossover.hp.fs, 80);

    // Scene 10 lands in `stored[9]`, the last stored slot.
    r = Dsp(m, DSP_FILTER_SET, Filter(10, 2, 3, 120, 2, 3, 3000, 2));
    EXPECT_EQ(r.refresh, 0u) << "stored scenes are never shown";
    EXPECT_EQ(m.stored[9].channels[2].crossover.hp.fs, 120);

    const ControllerModel before = m;
    // Scene 11, channel 8 and the negative scene and channel are each outside the model, so each
    // must be refused before anything is written.
    for (const DspFilterValue& f :
         {Filter(11, 0, 1, 100, 2, 1, 100, 2), Filter(0, 8, 1, 100, 2, 1, 100, 2),
          Filter(-1, 0, 1, 100, 2, 1, 100, 2), Filter(0, -1, 1, 100, 2, 1, 100, 2)}) {
        r = Dsp(m, DSP_FILTER_SET, f);
        EXPECT_FALSE(r.applied);
    }
    EXPECT_TRUE(m.current == before.current);
    // Every stored scene is compared too, because a bad scene number could otherwise land in a
    // wrong slot unseen.
    for (int n = 0; n < kStoredScenes; ++n) EXPECT_TRUE(m.stored[n] == before.stored[n]);
    // A report without its record changes nothing.
    EXPECT_FALSE(DspValue(m, DSP_FILTER_SET, 5).applied);
}

TEST(ApplyEq, BandsBeyondTheChannelsCountAreIgnored) {
    ControllerModel m;
    m.current.channels[1].eqSize = 11;
    // Channel 0 keeps the model's default band count, under which band 30 is accepted and band 31
    // is not; an applied band comes back enabled.
    ApplyResult r = Dsp(m, DSP_EQ_CH, Band(0, 0, 30, 18000, 2.5f, -3.5f));
    EXPECT_TRUE(r.applied);
    EXPECT_EQ(ChannelBands(m.current, 0)[30], (EqBand{-3.5f, 2.5f, 18000, 1}));

    const ControllerModel before = m;
    // Channel 1 was set to 11 bands, so its band 11 is one past the end while band 10, checked
    // last, is the highest it accepts.
    EXPECT_FALSE(Dsp(m, DSP_EQ_CH, Band(0, 0, 31, 1000, 1.0f, 3.0f)).applied);
    EXPECT_FALSE(Dsp(m, DSP_EQ_CH, Band(0, 1, 11, 1000, 1.0f, 3.0f)).applied);
    EXPECT_FALSE(Dsp(m, DSP_EQ_CH, Band(0, 1, -1, 1000, 1.0f, 3.0f)).applied);
    EXPECT_FALSE(Dsp(m, DSP_EQ_CH, Band(0, 8, 0, 1000, 1.0f, 3.0f)).applied);
    EXPECT_TRUE(m.current == before.current);
    EXPECT_TRUE(Dsp(m, DSP_EQ_CH, Band(0, 1, 10, 1000, 1.0f, 3.0f)).applied);
}

// A band report for the current scene also sets the band's enable flag to 1, but for a stored
// scene it writes frequency, Q and gain and leaves the flag as it was.
TEST(ApplyEq, CurrentSceneEnablesTheBandStoredSceneKeepsItsFlag) {
    ControllerModel m;
    m.current.currOutChannel = 4;
    ChannelBands(m.current, 4)[3].enable = 0;
    ChannelBands(m.stored[0], 4)[3].enable = 0;

    ApplyResult r = Dsp(m, DSP_EQ_CH, Band(0, 4, 3, 250, 4.0f, 6.0f));
    EXPECT_EQ(ChannelBands(m.current, 4)[3].enable, 1);
    EXPECT_TRUE(r.refresh & kRefreshEqBand);
    EXPECT_EQ(r.channel, 4);
    EXPECT_EQ(r.band, 3);

    // Scene 1 writes `stored[0]`, and because stored scenes are never shown the reply asks for no
    // refresh.
    r = Dsp(m, DSP_EQ_CH, Band(1, 4, 3, 250, 4.0f, 6.0f));
    EXPECT_EQ(ChannelBands(m.stored[0], 4)[3].enable, 0);
    EXPECT_EQ(ChannelBands(m.stored[0], 4)[3].gain, 6.0f);
    EXPECT_EQ(r.refresh, 0u);
}

// Each per-channel subcommand writes one field of one channel; the type report writes both
// `outputs` and `outputs_bk`, and the trim report writes the channel's `gain`.
TEST(ApplyChannelValues, EachSubcommandWritesItsField) {
    ControllerModel m;
    auto value = [](int scene, int ch, int v) {
        DspChannelValue rec;
        rec.scene = scene;
        rec.channel = ch;
        rec.value = v;
        return rec;
    };
    auto flt = [](int scene, int ch, float v) {
        DspChannelFloat rec;
        rec.scene = scene;
        rec.channel = ch;
        rec.value = v;
        return rec;
    };
    Dsp(m, DSP_MUTE_CH, value(0, 1, 1));
    Dsp(m, DSP_PHASE_CH, value(0, 2, 1));
    Dsp(m, DSP_CH_SOLO, value(0, 3, 1));
    Dsp(m, DSP_EQ_BYPASS, value(0, 4, 0));
    Dsp(m, DSP_COMPRESSOR_ON_CH, value(0, 5, 0));
    Dsp(m, DSP_CH_TYPE, value(0, 6, 24));
    Dsp(m, DSP_DELAY_CH, flt(0, 7, 2.5f));
    Dsp(m, DSP_TRIM_CH, flt(0, 0, -12.0f));
    const SceneConfig& s = m.current;
    EXPECT_EQ(s.channels[1].mute, 1);
    EXPECT_EQ(s.channels[2].phase, 1);
    EXPECT_EQ(s.channels[3].solo, 1);
    EXPECT_EQ(s.channels[4].bypass, 0);
    EXPECT_EQ(s.channels[5].compressorOn, 0);
    EXPECT_EQ(s.outputs[6], 24);
    EXPECT_EQ(s.outputs_bk[6], 24);
    EXPECT_EQ(s.channels[7].delay, 2.5f);
    EXPECT_EQ(s.channels[0].gain, -12.0f);

    // Stored scene 3, and numbers that address no scene or channel.
    Dsp(m, DSP_MUTE_CH, value(3, 1, 1));
    // Scene 3 reaches `stored[2]`, the same scene-minus-one rule as the crossover and EQ reports.
    EXPECT_EQ(m.stored[2].channels[1].mute, 1);
    const ControllerModel before = m;
    // Every integer channel subcommand must refuse channel 8 and scene 12 alike, so a handler that
    // checked only one of them fails here.
    for (uint32_t sub : {DSP_MUTE_CH, DSP_PHASE_CH, DSP_CH_SOLO, DSP_CH_TYPE, DSP_EQ_BYPASS}) {
        EXPECT_FALSE(Dsp(m, sub, value(0, 8, 1)).applied);
        EXPECT_FALSE(Dsp(m, sub, value(12, 0, 1)).applied);
    }
    // Channel 9 is past the last output channel, so the float delay handler refuses it too.
    EXPECT_FALSE(Dsp(m, DSP_DELAY_CH, flt(0, 9, 1.0f)).applied);
    EXPECT_TRUE(m.current == before.current);
    // A record of another kind is not read as this one.
    EXPECT_FALSE(Dsp(m, DSP_MUTE_CH, flt(0, 1, 0.0f)).applied);
}

// A delay beyond the editing range would be re-sent as it is by bridging and
// the delay links; it is held to the range where it is taken in.
TEST(ApplyChannelValues, DelayBeyondTheEditingRangeIsHeldToIt) {
    // A delay above the maximum is held to `kDelayMaxMs`, while a negative delay or NaN becomes 0;
    // 15.0 passes unchanged and 15.001 does not.
    const struct {
        float reported, held;
    } cases[] = {{65.535f, kDelayMaxMs}, {15.001f, kDelayMaxMs}, {15.0f, 15.0f},
                 {0.0f, 0.0f},           {-1.0f, 0.0f},          {NAN, 0.0f}};
    // Out-of-range delays are still reported as applied: the value is held in range, not refused.
    for (const auto& c : cases) {
        ControllerModel m;
        DspChannelFloat rec;
        rec.scene = 0;
        rec.channel = 3;
        rec.value = c.reported;
        EXPECT_TRUE(Dsp(m, DSP_DELAY_CH, rec).applied);
        EXPECT_EQ(m.current.channels[3].delay, c.held) << c.reported;
    }
}

// A mix report stores its mask in `inputs[source][channel]` for any valid source, but only the
// source shown in the window asks for the mix options to refresh.
TEST(ApplyMix, RoutingMaskAndShownForTheSelectedSourceOnly) {
    ControllerModel m;
    m.current.currSource = 2;
    DspMixValue mix;
    mix.source = 2;
    mix.channel = 5;
    mix.mask = 0x21;
    // The mask 0x21 is stored whole, with no bits dropped or read as separate inputs.
    ApplyResult r = Dsp(m, DSP_MIX_CH, mix);
    EXPECT_EQ(m.current.inputs[2][5], 0x21);
    EXPECT_TRUE(r.refresh & kRefreshMixOptions);
    mix.source = 3;
    r = Dsp(m, DSP_MIX_CH, mix);
    EXPECT_EQ(m.current.inputs[3][5], 0x21);
    EXPECT_EQ(r.refresh, 0u);
    // Source 9 and channel 8 lie outside the model's mix grid, so both reports are refused.
    mix.source = 9;
    EXPECT_FALSE(Dsp(m, DSP_MIX_CH, mix).applied);
    mix.source = 0;
    mix.channel = 8;
    EXPECT_FALSE(Dsp(m, DSP_MIX_CH, mix).applied);
}

// Trim bytes are read as signed, so 0xFB becomes -5, and each level lands in
// `inputMixVolume[source][input][output]` for the outputs from `out_first` to `out_last`.
TEST(ApplyInputMixTrim, SignedLevelsAndRoutedZeroBecomesHundred) {
    ControllerModel m;
    SceneConfig& s = m.current;
    // Source 5, input 2: routed to outputs 0 and 1, not to 2 and 3.
    s.inputs[5][0] = 0x04;
    s.inputs[5][1] = 0x07;
    s.inputs[5][2] = 0x03;
    s.inputs[5][3] = 0x00;
    DspInputMixTrim t;
    t.source = 5;
    t.input = 2;
    t.out_first = 0;
    t.out_last = 3;
    const uint8_t bytes[] = {0x00, 0xFB, 0x00, 0xFB};  // 0, -5, 0, -5
    std::copy(std::begin(bytes), std::end(bytes), t.trims);
    // Input 2's bit is 0x04, which is set in `inputs[5][0]` and `inputs[5][1]`, so outputs 0 and 1
    // both end at 100, while the unrouted outputs 2 and 3 keep the signed levels 0 and -5.
    ApplyResult r = Dsp(m, DSP_INPUT_MIX_CH_TRIM, t);
    EXPECT_TRUE(r.applied);
    // Output 4 lies outside the reported range of 0 to 3, so it keeps the model's prior level of
    // 75.
    EXPECT_EQ(s.inputMixVolume[5][2][0], 100);
    EXPECT_EQ(s.inputMixVolume[5][2][1], 100);
    EXPECT_EQ(s.inputMixVolume[5][2][2], 0);
    EXPECT_EQ(s.inputMixVolume[5][2][3], -5);
    EXPECT_EQ(s.inputMixVolume[5][2][4], 75) << "outside the reported range";

    // Positive levels pass; a range past output 7 stops there.
    t.out_first = 6;
    t.out_last = 12;
    std::fill(std::begin(t.trims), std::end(t.trims), uint8_t(60));
    // With outputs 6 to 12 reported, only outputs 6 and 7 are written, and none of the trims spill
    // into the next input's row.
    Dsp(m, DSP_INPUT_MIX_CH_TRIM, t);
    EXPECT_EQ(s.inputMixVolume[5][2][6], 60);
    EXPECT_EQ(s.inputMixVolume[5][2][7], 60);
    EXPECT_EQ(s.inputMixVolume[5][3][0], 100) << "the next input is untouched";

    const ControllerModel before = m;
    // Input 6 and source 9 are outside the grid, so both reports are refused and the current scene
    // stays as it was.
    t.out_first = 0;
    t.input = 6;
    EXPECT_FALSE(Dsp(m, DSP_INPUT_MIX_CH_TRIM, t).applied);
    t.input = 0;
    t.source = 9;
    EXPECT_FALSE(Dsp(m, DSP_INPUT_MIX_CH_TRIM, t).applied);
    EXPECT_TRUE(m.current == before.current);
}

// Switching the link on pairs the outputs by their roles, sets the lock mode as well, and asks for
// both the link and the lock to refresh.
TEST(ApplyLink, LinkOnFindsPartnersOffClearsThem) {
    ControllerModel m;
    DspLinkInfo link;
    link.link = 1;
    ApplyResult r = Dsp(m, DSP_CH_LINK, link);
    // Default roles 6, 12, 15, 18, 19, 20, 22, 23.
    const int32_t expected[kOutputChannels] = {1, 0, 3, 2, -1, -1, 7, 6};
    for (int c = 0; c < kOutputChannels; ++c) EXPECT_EQ(m.current.linkOutputs[c], expected[c]);
    EXPECT_EQ(m.current.linkMode, 1);
    EXPECT_EQ(m.current.lockMode, 1);
    EXPECT_TRUE(r.refresh & kRefreshLink);
    EXPECT_TRUE(r.refresh & kRefreshLock);

    // Switching the link off resets every partner to -1 but leaves the lock mode on.
    link.link = 0;
    Dsp(m, DSP_CH_LINK, link);
    EXPECT_EQ(m.current.linkMode, 0);
    for (int c = 0; c < kOutputChannels; ++c) EXPECT_EQ(m.current.linkOutputs[c], -1);
    EXPECT_EQ(m.current.lockMode, 1) << "link off leaves the lock";
}

// Output 0, role 1, pairs with output 2, role 7; outputs 2 and 3 share role 7 and both point back
// to output 0, the first match; the role-0 outputs find no partner; roles 12 and 6 pair.
TEST(ApplyLink, PartnersOnlyWithinTheirGroupAndFirstMatchWins) {
    ControllerModel m;
    const int32_t roles[kOutputChannels] = {1, 0, 7, 7, 0, 0, 12, 6};
    std::copy(std::begin(roles), std::end(roles), m.current.outputs);
    DspLinkInfo link;
    link.link = 1;
    Dsp(m, DSP_CH_LINK, link);
    const int32_t expected[kOutputChannels] = {2, -1, 0, 0, -1, -1, 7, 6};
    for (int c = 0; c < kOutputChannels; ++c)
        EXPECT_EQ(m.current.linkOutputs[c], expected[c]) << "output " << c;
}

// For a stored scene a link report sets only `linkMode`; the lock mode and the partners stay at
// their defaults and nothing is refreshed.
TEST(ApplyLink, StoredSceneTakesOnlyTheModes) {
    ControllerModel m;
    DspLinkInfo link;
    link.scene = 4;
    link.link = 1;
    // Scene 4 addresses `stored[3]`.
    ApplyResult r = Dsp(m, DSP_CH_LINK, link);
    EXPECT_EQ(m.stored[3].linkMode, 1);
    EXPECT_EQ(m.stored[3].lockMode, 0);
    EXPECT_EQ(m.stored[3].linkOutputs[0], -1);
    EXPECT_EQ(r.refresh, 0u);
    // Unlocking a stored scene leaves its link on and asks for no action, unlike unlocking the
    // current scene in the next test.
    DspLockInfo lock;
    lock.scene = 4;
    lock.lock = 0;
    r = Dsp(m, DSP_CH_LOCK, lock);
    EXPECT_EQ(m.stored[3].linkMode, 1) << "only the current scene drops its link";
    EXPECT_EQ(r.actions, 0u);
}

// Unlocking the current scene while it is linked also switches the link off, clears the partners
// and asks to send the link-off to the unit.
TEST(ApplyLock, UnlockWhileLinkedSwitchesLinkOffAndAsksToSendIt) {
    ControllerModel m;
    DspLinkInfo link;
    link.link = 1;
    Dsp(m, DSP_CH_LINK, link);
    DspLockInfo lock;
    lock.lock = 0;
    ApplyResult r = Dsp(m, DSP_CH_LOCK, lock);
    EXPECT_EQ(m.current.lockMode, 0);
    EXPECT_EQ(m.current.linkMode, 0);
    EXPECT_EQ(m.current.linkOutputs[0], -1);
    EXPECT_EQ(r.actions, uint32_t(kActionSendLinkOff));
    EXPECT_TRUE(r.refresh & kRefreshLink);

    // A second unlock finds the link already off, so no send is asked; locking again sets only the
    // lock mode.
    r = Dsp(m, DSP_CH_LOCK, lock);
    EXPECT_EQ(r.actions, 0u) << "nothing to switch off";
    lock.lock = 1;
    Dsp(m, DSP_CH_LOCK, lock);
    EXPECT_EQ(m.current.lockMode, 1);
}

// The first compressor block sets bypass, threshold, ratio, attack, release and knee for one
// channel; the second block rewrites only the threshold, attack and release.
TEST(ApplyCompressor, BlockAndSecondBlock) {
    ControllerModel m;
    DspCompressor c;
    c.scene = 0;
    c.channel = 6;
    c.bypass = 0;
    c.noise = -20.5f;
    c.ratio = 4.0f;
    c.attack = 50;
    c.release = 2000;
    c.knee = 6.0f;
    Dsp(m, DSP_COMPRESSOR_SETTING, c);
    const SceneConfig& s = m.current;
    EXPECT_EQ(s.compressorBypass[6], 0);
    EXPECT_EQ(s.compressorNoise[6], -20.5f);
    EXPECT_EQ(s.compressorRatio[6], 4.0f);
    EXPECT_EQ(s.compressorAttack[6], 50);
    EXPECT_EQ(s.compressorRelease[6], 2000);
    EXPECT_EQ(s.compressorSoftKnee[6], 6.0f);

    DspCompressor2 c2;
    c2.channel = 6;
    c2.threshold = -30.0f;
    c2.attack = 10;
    c2.release = 1500;
    // The second block's threshold lands in `compressorNoise`, the same field the first block's
    // `noise` fills, while the ratio keeps 4.0.
    Dsp(m, DSP_COMPRESSOR_SETTING2, c2);
    EXPECT_EQ(s.compressorNoise[6], -30.0f);
    EXPECT_EQ(s.compressorAttack[6], 10);
    EXPECT_EQ(s.compressorRelease[6], 1500);
    EXPECT_EQ(s.compressorRatio[6], 4.0f);
    // Channel 8 is past the last output, so the second block is refused.
    c2.channel = 8;
    EXPECT_FALSE(Dsp(m, DSP_COMPRESSOR_SETTING2, c2).applied);
}

// Whatever a unit reports, the model holds values within the editing ranges
// and tables: the window can show them, the edits send them back unchanged and
// a profile written from the model loads again.
TEST(ApplyReportedValues, OutOfRangeValuesAreHeldSoTheModelWritesALoadableProfile) {
    // Band frequency, Q and gain are each clamped to their table bounds; a NaN gain becomes 0 and
    // a NaN Q becomes the minimum Q.
    const struct {
        int freq;
        float q, gain;
        EqBand held;
    } bands[] = {
        {65535, 300.0f, 237.5f, {kBandGainMaxDb, float(kQMax), kFreqMaxHz, 1}},
        {0, 0.0f, -40.0f, {kBandGainMinDb, float(kQMin), kFreqMinHz, 1}},
        {1000, NAN, NAN, {0.0f, float(kQMin), 1000, 1}},
        {1000, 4.0f, -3.5f, {-3.5f, 4.0f, 1000, 1}},
    };
    for (const auto& c : bands) {
        ControllerModel m;
        m.current.channels[2].eqSize = 31;
        EXPECT_TRUE(Dsp(m, DSP_EQ_CH, Band(0, 2, 5, c.freq, c.q, c.gain)).applied);
        EXPECT_EQ(ChannelBands(m.current, 2)[5], c.held) << c.freq;
    }

    // Channel gain is held between `kChannelGainMinDb` and `kChannelGainMaxDb`, and NaN becomes 0.
    const struct {
        float reported, held;
    } gains[] = {{12.0f, float(kChannelGainMaxDb)},
                 {-200.0f, float(kChannelGainMinDb)},
                 {NAN, 0.0f},
                 {-7.0f, -7.0f}};
    for (const auto& c : gains) {
        ControllerModel m;
        DspChannelFloat rec;
        rec.channel = 4;
        rec.value = c.reported;
        Dsp(m, DSP_TRIM_CH, rec);
        EXPECT_EQ(m.current.channels[4].gain, c.held) << c.reported;
    }

    ControllerModel m;
    DspChannelValue type;
    type.channel = 1;
    // Any speaker type code from `SPK_TYPE_COUNT` upwards, or negative, is stored as `SPK_EMPTY`.
    for (int code : {int(SPK_TYPE_COUNT), 200, -1}) {
        type.value = code;
        Dsp(m, DSP_CH_TYPE, type);
        EXPECT_EQ(m.current.outputs[1], SPK_EMPTY) << code;
    }
    // A second source of 70 or a second channel of 9 is out of range, so the cell is cleared to
    // `kNoSecondSource` with channel 0 rather than keeping the reported pair.
    DspCrossSourceMix x;
    x.source = 2;
    x.channel = 1;
    for (const auto& [second, channel] : {std::pair{70, 1}, std::pair{3, 9}}) {
        x.second_source = uint8_t(second);
        x.second_channel = uint8_t(channel);
        Dsp(m, DSP_CROSS_SOURCE_MIX, x);
        EXPECT_EQ(m.current.csmViceSource[2][1], kNoSecondSource);
        EXPECT_EQ(m.current.csmViceCh[2][1], 0);
    }

    // All of it at once, then through the profile writer and reader.
    m.current.channels[2].eqSize = 31;
    // The worst band and the worst trim are both reported into the same scene, so the profile
    // round trip below covers both clamps at once.
    Dsp(m, DSP_EQ_CH, Band(0, 2, 5, 65535, 300.0f, 237.5f));
    DspChannelFloat trim;
    trim.channel = 4;
    trim.value = 12.0f;
    Dsp(m, DSP_TRIM_CH, trim);
    SceneConfig loaded;
    // The scene is written to a profile and read back, and the read must succeed, which shows the
    // held values stay within what the reader accepts.
    EXPECT_EQ(ReadSceneProfile(WriteSceneProfile(m.current), loaded), ProfileReadResult::Ok);
}

// For the current scene the second source, channel and gain are stored; a reported gain of 40 is
// stored as 8.
TEST(ApplyCrossSourceMix, GainOffsetColumnLimitAndStoredSceneSourceCodes) {
    ControllerModel m;
    DspCrossSourceMix x;
    x.scene = 0;
    x.source = 2;
    x.channel = 1;
    x.second_source = 3;
    x.second_channel = 1;
    x.second_gain = 40;
    Dsp(m, DSP_CROSS_SOURCE_MIX, x);
    EXPECT_EQ(m.current.csmViceSource[2][1], 3);
    EXPECT_EQ(m.current.csmViceCh[2][1], 1);
    EXPECT_EQ(m.current.csmViceGain[2][1], 8);

    // A stored scene holds the index this program sends; a unit source code
    // (81 + index) is brought back to the index.
    x.scene = 2;
    Dsp(m, DSP_CROSS_SOURCE_MIX, x);
    EXPECT_EQ(m.stored[1].csmViceSource[2][1], 3);
    // Code 84 sent through the second cross-source subcommand becomes index 3, the same value the
    // plain index gave.
    x.second_source = 84;
    Dsp(m, DSP_CROSS_SOURCE_MIX_CS47048, x);
    EXPECT_EQ(m.stored[1].csmViceSource[2][1], 3);

    // Channel 6 and source 9 are outside the cross-source grid, so both are refused and the
    // current scene is unchanged.
    const ControllerModel before = m;
    x.scene = 0;
    x.channel = 6;
    EXPECT_FALSE(Dsp(m, DSP_CROSS_SOURCE_MIX, x).applied);
    x.channel = 0;
    x.source = 9;
    EXPECT_FALSE(Dsp(m, DSP_CROSS_SOURCE_MIX, x).applied);
    EXPECT_TRUE(m.current == before.current);
}

// Each byte of the bridge report is the flag of one output pair, read in order.
TEST(ApplyBridge, FlagsOfTheFourPairs) {
    ControllerModel m;
    DspBridge b;
    b.count = 4;
    b.bridge[1] = 1;
    b.bridge[3] = 1;
    ApplyResult r = Dsp(m, DSP_OUPUT_BRIDGE, b);
    const int32_t expected[kBridgePairs] = {0, 1, 0, 1};
    for (int p = 0; p < kBridgePairs; ++p) EXPECT_EQ(m.current.bridgeOutputs[p], expected[p]);
    EXPECT_TRUE(r.refresh & kRefreshBridge);
    b.count = 20;  // more bytes than pairs: only the pairs are read
    b.bridge[0] = 1;
    Dsp(m, DSP_OUPUT_BRIDGE, b);
    EXPECT_EQ(m.current.bridgeOutputs[0], 1);
}

// A handshake stores the model and the two versions; a different model in normal mode asks to show
// the mismatch and returns the reported model in `value`.
TEST(ApplyMcu, HandshakeAccAndForeignModel) {
    ControllerModel m;
    McuHandshakeInfo h;
    h.model = 89;
    h.master_version = 1;
    h.slave_version = 19;
    // The last argument tells the handler whether the unit is in normal mode; only then is the
    // model compared.
    ApplyResult r = ApplyMcuReport(m, kMcuHandshake, 0, &h, true);
    EXPECT_EQ(m.current.model, 89);
    EXPECT_EQ(m.current.mainVersion, 1);
    EXPECT_EQ(m.current.slaveVersion, 19);
    EXPECT_EQ(r.actions, 0u);

    h.model = 88;
    r = ApplyMcuReport(m, kMcuHandshake, 0, &h, true);
    EXPECT_EQ(r.actions, uint32_t(kActionShowDeviceNotMatch));
    EXPECT_EQ(r.value, 88);
    r = ApplyMcuReport(m, kMcuHandshake, 0, &h, false);
    EXPECT_EQ(r.actions, 0u) << "a unit outside normal mode is not judged by its model";

    r = ApplyMcuReport(m, kMcuAcc, 7, nullptr, true);
    EXPECT_EQ(m.current.acc, 7);
    EXPECT_TRUE(r.refresh & kRefreshAcc);
    // An MCU code with no handler is refused.
    EXPECT_FALSE(ApplyMcuReport(m, 0x93, 0, nullptr, true).applied);
}

// KTV items 1 to 10 write ten scene fields in a fixed order, so item i receives 100 + i here and
// the check reads back 101 to 110.
TEST(ApplyKtv, ItemsOneToTenInModelOrder) {
    ControllerModel m;
    for (uint32_t item = 1; item <= 10; ++item) ApplyKtvReport(m, item, 100 + item);
    const SceneConfig& s = m.current;
    const int32_t got[] = {s.micVol,      s.musicVol,   s.howling,      s.echoLevel, s.echoDelay,
                           s.reverbLevel, s.reverbTime, s.voiceChanger, s.bassGain,  s.trebleGain};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], 101 + i);
    const ControllerModel before = m;
    // Items 0 and 11 fall outside 1 to 10, so both are refused and the scene is unchanged.
    EXPECT_FALSE(ApplyKtvReport(m, 0, 5).applied);
    EXPECT_FALSE(ApplyKtvReport(m, 11, 5).applied);
    EXPECT_TRUE(m.current == before.current);
}

// Copies the bytes up to their terminator or until the name field is full, whichever comes first,
// so a long string is cut at the field's size.
SceneNameInfo NameReport(int index, const char* bytes) {
    SceneNameInfo n;
    n.index = index;
    for (size_t i = 0; bytes[i] != 0 && i < sizeof(n.name); ++i) n.name[i] = uint8_t(bytes[i]);
    return n;
}

// Names sent to the unit: UTF-16 code units into the code page, 16 bytes at
// most, zero-padded.
TEST(SceneNameToCodepage, ConvertsCutsAndStops) {
    // Packs each UTF-16 code unit as two bytes, low byte first, the layout `SceneName` uses.
    auto units = [](std::initializer_list<uint16_t> u) {
        SceneName n{};
        size_t i = 0;
        for (uint16_t c : u) {
            n[i++] = uint8_t(c);
            n[i++] = uint8_t(c >> 8);
        }
        return n;
    };
    struct Case {
        SceneName name;
        const char* codepage;
        std::string bytes;
    };
    const Case cases[] = {
        {units({'J', 'a', 'z', 'z'}), "GBK", "Jazz"},
        {units({0x573A, 0x666F}), "GBK", "\xB3\xA1\xBE\xB0"},  // two Chinese characters
        {units({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}), "GBK", "ABCDEFGH"},
        // Eight two-byte characters fill the 16 bytes exactly.
        {units({0x573A, 0x573A, 0x573A, 0x573A, 0x573A, 0x573A, 0x573A, 0x573A}), "GBK",
         "\xB3\xA1\xB3\xA1\xB3\xA1\xB3\xA1\xB3\xA1\xB3\xA1\xB3\xA1\xB3\xA1"},
        // A character the code page cannot hold ends the name there.
        {units({'O', 'K', 0xD83D, 0xDE00, 'X'}), "GBK", "OK"},
        {units({}), "GBK", ""},
        // UTF-8 takes three bytes for these: the seventh character would
        // pass byte 16 and is cut off (its first bytes stay, as the unit's
        // 16-byte field holds them).
        {units({0x573A, 0x573A, 0x573A, 0x573A, 0x573A, 0x573A}), "UTF-8",
         "\xE5\x9C\xBA\xE5\x9C\xBA\xE5\x9C\xBA\xE5\x9C\xBA\xE5\x9C\xBA\xE5"},
    };
    // The output is filled with 0x55 first, so the padding checks prove the converter writes the
    // zeros itself rather than relying on a cleared buffer.
    for (const Case& c : cases) {
        std::array<uint8_t, kSceneNameBytes> out{};
        out.fill(0x55);
        ASSERT_TRUE(SceneNameToCodepage(c.name, out, c.codepage));
        const std::string got(reinterpret_cast<const char*>(out.data()),
                              strnlen(reinterpret_cast<const char*>(out.data()), out.size()));
        EXPECT_EQ(got, c.bytes) << SceneNameToUtf8(c.name);
        for (size_t i = got.size(); i < out.size(); ++i) EXPECT_EQ(out[i], 0) << i;
    }
    std::array<uint8_t, kSceneNameBytes> out{};
    // An unknown code page makes the call fail and leaves the output as it was, all zero.
    EXPECT_FALSE(SceneNameToCodepage(units({'A'}), out, "NO-SUCH-CODEPAGE"));
    EXPECT_EQ(out, (std::array<uint8_t, kSceneNameBytes>{}));
}

// A name report for slot n updates `sceneNames[n]` and returns scene n + 1; only the first eight
// code units, sixteen bytes, are kept.
TEST(ApplySceneNames, ConvertedToUtf16KeepingEightCodeUnits) {
    ControllerModel m;
    SceneNameInfo n = NameReport(2, "Concert Hall");  // 12 characters
    ApplyResult r = ApplySceneReport(m, FLASH_SCENE_NAME, &n);
    EXPECT_EQ(r.scene, 3);
    const SceneName expected = {'C', 0, 'o', 0, 'n', 0, 'c', 0, 'e', 0, 'r', 0, 't', 0, ' ', 0};
    EXPECT_EQ(m.sceneNames[2], expected);

    // GBK bytes of two Chinese characters become two code units.
    n = NameReport(0, "\xB3\xA1\xBE\xB0");
    // The default code page turns these four bytes into the two code units checked below.
    ApplySceneReport(m, FLASH_SCENE_NAME, &n);
    const SceneName chinese = {0x3A, 0x57, 0x6F, 0x66};
    EXPECT_EQ(m.sceneNames[0], chinese);
    EXPECT_EQ(SceneNameToUtf8(m.sceneNames[0]), "\xE5\x9C\xBA\xE6\x99\xAF");

    // The code page is the caller's choice.
    n = NameReport(1, "\xE9t\xE9");
    // Passing ISO-8859-1 makes each byte one code unit, which the UTF-8 check then shows.
    ApplySceneReport(m, FLASH_SCENE_NAME, &n, "ISO-8859-1");
    EXPECT_EQ(SceneNameToUtf8(m.sceneNames[1]), "\xC3\xA9t\xC3\xA9");

    // An erased name clears the slot; slots outside 0-9 are ignored.
    n = NameReport(2, "");
    ApplySceneReport(m, FLASH_SCENE_NAME, &n);
    EXPECT_EQ(m.sceneNames[2], SceneName{});
    const auto names = m.sceneNames;
    // Slots -1, 10 and 200 are outside 0 to 9, so each report is refused and no name changes.
    for (int bad : {-1, 10, 200}) {
        n = NameReport(bad, "X");
        EXPECT_FALSE(ApplySceneReport(m, FLASH_SCENE_NAME, &n).applied);
    }
    EXPECT_EQ(m.sceneNames, names);

    // A valid-mask report stores its mask unchanged in `sceneValidMask`.
    SceneValidMask mask;
    mask.mask = 0x205;
    ApplySceneReport(m, FLASH_SCENE_VALID, &mask);
    EXPECT_EQ(m.sceneValidMask, 0x205);
}

// The posted message picks the handler: a DSP value with source code 83 becomes source 2, and a
// KTV value is applied only for the main window, not for a Noise target.
TEST(ApplyReportDispatch, ByMessageAndOnlyForTheMainWindow) {
    ControllerModel m;
    Posted p;
    p.msg = WM_READ_DSP_VALUE;
    p.wParam = DSP_SOURCE_SWITCH;
    p.lParam = 83;
    EXPECT_TRUE(ApplyReport(m, p, true).applied);
    EXPECT_EQ(m.current.currSource, 2);
    p.msg = WM_READ_KTV_VALUE;
    p.wParam = 1;
    p.lParam = 33;
    ApplyReport(m, p, true);
    EXPECT_EQ(m.current.micVol, 33);
    p.target = Target::Noise;
    p.lParam = 44;
    EXPECT_FALSE(ApplyReport(m, p, true).applied);
    EXPECT_EQ(m.current.micVol, 33);
    Posted name;
    name.msg = WM_READ_SENCE_VALUE;
    name.wParam = FLASH_SCENE_NAME;
    // A scene message carries its record in `record`, which the dispatcher passes to the scene
    // handler.
    name.record = std::make_unique<SceneNameInfo>(NameReport(9, "Last"));
    EXPECT_TRUE(ApplyReport(m, name, true).applied);
    EXPECT_EQ(SceneNameToUtf8(m.sceneNames[9]), "Last");
}

// Every report the decoders post as WM_READ_DSP_VALUE has exactly one row in
// the apply table, and every row belongs to such a report.
TEST(ApplyDspTable, OneRowPerPostedReport) {
    // Counts the apply rows for each code, so a duplicated row shows up as a count of 2.
    std::map<int, int> rows;  // code -> apply rows
    for (const DspApply& a : DspApplyTable()) ++rows[a.code];
    for (const DspReply& d : DspReplies()) {
        // Only decoded replies posted to the Main or Noise window need an apply row.
        const bool posted = d.decode && (d.post == ReplyPost::Main || d.post == ReplyPost::Noise);
        const auto it = rows.find(d.code);
        EXPECT_EQ(it == rows.end() ? 0 : it->second, posted ? 1 : 0) << d.name;
        // Matched codes are removed, so whatever is left in the map afterwards is a row that no
        // decoded reply accounts for.
        if (it != rows.end()) rows.erase(it);
    }
    for (const auto& [code, count] : rows)
        ADD_FAILURE() << "apply row for undecoded 0x" << std::hex << code;
}

// The same for the flash and MCU reports the decoders post to the main window.
template <typename Apply>
void ExpectOneRowPerPostedReport(std::span<const Apply> table, std::span<const LinkReply> replies) {
    // Works for any apply table whose rows have a `code`; a reply needs exactly one row when it is
    // decoded and posted to the main window, and none otherwise.
    std::map<int, int> rows;  // code -> apply rows
    for (const Apply& a : table) ++rows[a.code];
    for (const LinkReply& d : replies) {
        const auto it = rows.find(d.code);
        EXPECT_EQ(it == rows.end() ? 0 : it->second, d.decode && d.postsMain ? 1 : 0) << d.name;
        if (it != rows.end()) rows.erase(it);
    }
    for (const auto& [code, count] : rows)
        ADD_FAILURE() << "apply row for unposted 0x" << std::hex << code;
}

// Checks the MCU apply table against the MCU replies.
TEST(ApplyMcuTable, OneRowPerPostedReport) {
    ExpectOneRowPerPostedReport(McuApplyTable(), McuReplies());
}

// Checks the scene apply table against the flash replies.
TEST(ApplySceneTable, OneRowPerPostedReport) {
    ExpectOneRowPerPostedReport(SceneApplyTable(), FlashReplies());
}

}  // namespace

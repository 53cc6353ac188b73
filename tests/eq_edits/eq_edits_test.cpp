// The EQ and crossover edits as pure operations: each table starts from one
// baseline model, changes what its case names, applies one edit and compares
// the commands returned (built with the encoders, a few as literal bytes) and
// the model after.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <vector>

#include "control/eq_edits.h"
#include "model/model.h"

void PrintTo(const Outgoing& o, std::ostream* os) {
    *os << "{sub 0x" << std::hex << int(o.command.subcmd) << std::dec << ":";
    for (uint8_t b : o.command.payload) *os << ' ' << int(b);
    *os << (o.sendNow ? " now}" : "}");
}

namespace {

using eqedit::BandEdit;
using eqedit::BandPath;
using eqedit::BypassChoice;
using Change = std::function<void(SceneConfig&)>;
using Sent = std::vector<Outgoing>;

constexpr int kCur = 2;   // the baseline's current channel
constexpr int kBand = 3;  // the band the tables edit

EqBand& Band(SceneConfig& s, int ch, int band) {
    return ChannelBands(s, ch)[size_t(band)];
}
const EqBand& Band(const SceneConfig& s, int ch, int band) {
    return ChannelBands(s, ch)[size_t(band)];
}

// Current channel 2; no link, bridge or trim-link group; no channel bypassed;
// band 3 of every channel at 1000 Hz, Q 2, 0 dB; every high-pass at 100 Hz
// and low-pass at 5 kHz, Butterworth, slope 2. Scene 0.
ControllerModel Baseline(const Change& change = {}) {
    ControllerModel m;
    SceneConfig& s = m.current;
    s.currOutChannel = kCur;
    for (int c = 0; c < kOutputChannels; ++c) {
        s.linkOutputs[c] = -1;
        s.channels[c].bypass = 0;
        s.channels[c].crossover.hp = FilterSection{100, FILTER_BUTTERWORTH, 2, 0};
        s.channels[c].crossover.lp = FilterSection{5000, FILTER_BUTTERWORTH, 2, 0};
        Band(s, c, kBand) = EqBand{0.0f, 2.0f, 1000, 1};
    }
    if (change) change(s);
    return m;
}

Outgoing Eq(int ch, int band, int freq, float q, float gain) {
    return {dspcmd::EQ_Ctrl(0, 0, uint8_t(ch), uint8_t(band), uint16_t(freq), q, gain), false};
}
Outgoing Bypass(int ch, uint8_t flag) {
    return {*dspcmd::PEQ_Bypass_Ctrl(0, 0, uint8_t(ch), uint8_t(ch), {&flag, 1}), false};
}
Outgoing Hp(int ch, int fs, int slope = 2, int type = FILTER_BUTTERWORTH) {
    return {dspcmd::Filter_Ctrl(0, 0, uint8_t(ch), 2, uint16_t(fs), uint8_t(slope), uint8_t(type)),
            false};
}
Outgoing Lp(int ch, int fs, int slope = 2, int type = FILTER_BUTTERWORTH) {
    return {dspcmd::Filter_Ctrl(0, 0, uint8_t(ch), 1, uint16_t(fs), uint8_t(slope), uint8_t(type)),
            false};
}
Outgoing Reset(std::vector<uint8_t> channels) {
    return {*dspcmd::PEQ_Reset_Ctrl(0, 0, uint8_t(channels.size()), channels), false};
}

// The output channels the commands address (payload byte 2 of these setters).
uint32_t Addressed(const Sent& sent) {
    uint32_t mask = 0;
    for (const Outgoing& o : sent) mask |= 1u << o.command.payload[2];
    return mask;
}

// --- band commit: who follows ------------------------------------------------------------

// Band 3 of the current channel typed to 1200 Hz, Q 2.5, +2.5 dB: the
// partner takes the values, trim-link members the differences within the
// limits; every channel not sent keeps its band.
TEST(EqEdits, BandCommitReachesThePartnerTheBridgedTwinAndTheTrimLinkGroup) {
    struct Case {
        const char* what;
        Change change;
        Sent sent;
    };
    const Outgoing own = Eq(kCur, kBand, 1200, 2.5f, 2.5f);
    const Case cases[] = {
        {"nobody follows", {}, {own}},
        {"the link partner",
         [](SceneConfig& s) {
             s.linkMode = 1;
             s.linkOutputs[kCur] = 4;
         },
         {own, Eq(4, kBand, 1200, 2.5f, 2.5f)}},
        {"the link partner before the bridged twin",
         [](SceneConfig& s) {
             s.linkMode = 1;
             s.linkOutputs[kCur] = 4;
             s.bridgeOutputs[1] = 1;
         },
         {own, Eq(4, kBand, 1200, 2.5f, 2.5f)}},
        {"the bridged twin while not linked",
         [](SceneConfig& s) { s.bridgeOutputs[1] = 1; },
         {own, Eq(3, kBand, 1200, 2.5f, 2.5f)}},
        {"the bridged twin when linked without a partner",
         [](SceneConfig& s) {
             s.linkMode = 1;
             s.bridgeOutputs[1] = 1;
         },
         {own, Eq(3, kBand, 1200, 2.5f, 2.5f)}},
        {"a corrupt link entry names nobody",
         [](SceneConfig& s) {
             s.linkMode = 1;
             s.linkOutputs[kCur] = 9;
         },
         {own}},
        {"group members by the differences, held within the limits",
         [](SceneConfig& s) {
             s.linkSel[0] = s.linkSel[kCur] = s.linkSel[5] = 1;
             Band(s, 0, kBand) = EqBand{1.0f, 28.0f, 19900, 1};
             Band(s, 5, kBand) = EqBand{11.0f, 1.0f, 500, 0};
         },
         {Eq(0, kBand, 20000, 28.5f, 3.5f), Eq(5, kBand, 700, 1.5f, 12.0f), own}},
        {"a member without the band keeps its bands",
         [](SceneConfig& s) {
             s.linkSel[kCur] = s.linkSel[4] = 1;
             s.channels[4].eqSize = kBand;
         },
         {own}},
        {"outputs 6 and 7 join no group",
         [](SceneConfig& s) {
             s.currOutChannel = 6;
             s.linkSel[6] = s.linkSel[0] = s.linkSel[7] = 1;
         },
         {Eq(6, kBand, 1200, 2.5f, 2.5f)}},
        {"group and twin",
         [](SceneConfig& s) {
             s.linkSel[kCur] = s.linkSel[1] = 2;
             s.bridgeOutputs[1] = 1;
         },
         {Eq(1, kBand, 1200, 2.5f, 2.5f), own, Eq(3, kBand, 1200, 2.5f, 2.5f)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ControllerModel m = Baseline(k.change);
        const ControllerModel before = m;
        eqedit::DragThrottle throttle;
        const int cur = m.current.currOutChannel;

        const EditResult r =
            eqedit::CommitBand(m, {kBand, 1200, 2.5f, 2.5f, BandPath::Text, false}, throttle, 0);

        EXPECT_EQ(r.commands, k.sent);
        EXPECT_EQ(r.channels, Addressed(k.sent));
        EXPECT_EQ(r.refresh & kRefreshEqBand, kRefreshEqBand);
        EXPECT_EQ(r.bands, 1u << kBand);
        EXPECT_EQ(Band(m.current, cur, kBand), (EqBand{2.5f, 2.5f, 1200, 1}));
        for (int ch = 0; ch < kOutputChannels; ++ch) {
            if ((Addressed(k.sent) >> ch & 1) == 0) {
                EXPECT_EQ(Band(m.current, ch, kBand), Band(before.current, ch, kBand)) << ch;
            }
        }
    }
}

// The wire bytes of a committed band and of the bypass flag, as the unit's
// tables lay them out: scene, source, channel, band, 1200 Hz high byte
// first, Q 2 + 500/1000, 0 dB + 18 as 18 and 0 tenths.
TEST(EqEdits, ABandCommitIsSentAsTheWireTablesSay) {
    ControllerModel m = Baseline([](SceneConfig& s) {
        s.bridgeOutputs[1] = 1;
        Band(s, kCur, kBand).gain = 0.5f;  // flat after the edit below
    });
    eqedit::DragThrottle throttle;
    const EditResult r =
        eqedit::CommitBand(m, {kBand, 1200, 2.5f, 0.0f, BandPath::Text, false}, throttle, 0);
    ASSERT_EQ(r.commands.size(), 4u);
    const std::vector<std::vector<uint8_t>> payloads = {
        {0, 0, 2, 2, 1},                                 // bypass flag of channel 2
        {0, 0, 3, 3, 1},                                 // and of its twin
        {0, 0, 2, 3, 0x04, 0xB0, 2, 0x01, 0xF4, 18, 0},  // band 3 at 0 dB
        {0, 0, 3, 3, 0x04, 0xB0, 2, 0x01, 0xF4, 18, 0},
    };
    const uint8_t subcmds[] = {0x12, 0x12, 0x06, 0x06};
    for (size_t i = 0; i < payloads.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.commands[i].command.type, CMD_DSP);
        EXPECT_EQ(r.commands[i].command.subcmd, subcmds[i]);
        EXPECT_EQ(r.commands[i].command.op, OP_SET);
        EXPECT_EQ(r.commands[i].command.payload, payloads[i]);
        EXPECT_FALSE(r.commands[i].sendNow);
    }
}

// --- band commit: the bypass flag ---------------------------------------------------------

// Channel 2 bypassed with hidden gains on band 5 (+4 dB at 100 Hz) and band 7
// (-3 dB at 300 Hz); band 3 edited. Leaving bypass sends the hidden gains as
// zeros first; the flag then follows flatness.
TEST(EqEdits, BandCommitLeavesBypassWithZerosAndTheFlagFollowsFlatness) {
    const Change bypassed = [](SceneConfig& s) {
        s.channels[kCur].bypass = 1;
        Band(s, kCur, 5) = EqBand{4.0f, 1.0f, 100, 1};
        Band(s, kCur, 7) = EqBand{-3.0f, 1.0f, 300, 1};
    };
    const Outgoing zero5 = Eq(kCur, 5, 100, 1.0f, 0.0f);
    const Outgoing zero7 = Eq(kCur, 7, 300, 1.0f, 0.0f);
    struct Case {
        const char* what;
        Change change;
        BandPath path;
        float gain;
        Sent sent;
        int bypassAfter;
        float gain5After;
    };
    const Case cases[] = {
        {"typed: zeros, the flag, the band",
         bypassed,
         BandPath::Text,
         2.0f,
         {zero5, zero7, Bypass(kCur, 0), Eq(kCur, kBand, 1000, 2.0f, 2.0f)},
         0,
         0.0f},
        {"by the slider likewise",
         bypassed,
         BandPath::Slider,
         2.0f,
         {zero5, zero7, Bypass(kCur, 0), Eq(kCur, kBand, 1000, 2.0f, 2.0f)},
         0,
         0.0f},
        {"typed, unchanged: the zeros go, the flag stays",
         bypassed,
         BandPath::Text,
         0.0f,
         {zero5, zero7},
         1,
         0.0f},
        {"a drag at 0 dB keeps the bypass", bypassed, BandPath::Curve, 0.0f, {}, 1, 4.0f},
        {"a drag lifting the gain leaves it, the band before the flag",
         bypassed,
         BandPath::Curve,
         2.0f,
         {zero5, zero7, Eq(kCur, kBand, 1000, 2.0f, 2.0f), Bypass(kCur, 0)},
         0,
         0.0f},
        {"bypassed group members and the twin leave it too",
         [&bypassed](SceneConfig& s) {
             bypassed(s);
             s.bridgeOutputs[1] = 1;
             s.channels[3].bypass = 1;
             Band(s, 3, 5) = EqBand{1.0f, 1.0f, 100, 1};
             s.linkSel[kCur] = s.linkSel[4] = 1;
             s.channels[4].bypass = 1;
             Band(s, 4, 7) = EqBand{2.0f, 1.0f, 300, 1};
         },
         BandPath::Text,
         2.0f,
         {zero5, zero7, Eq(4, 7, 300, 1.0f, 0.0f), Eq(3, 5, 100, 1.0f, 0.0f),
          Eq(4, kBand, 1000, 2.0f, 2.0f), Bypass(kCur, 0), Bypass(4, 0), Bypass(3, 0),
          Eq(kCur, kBand, 1000, 2.0f, 2.0f), Eq(3, kBand, 1000, 2.0f, 2.0f)},
         0,
         0.0f},
        // Band 5 at +0.5 dB stays; band 3 from +2 dB to 0.
        {"typed to flat in whole decibels: bypassed",
         [](SceneConfig& s) {
             Band(s, kCur, kBand).gain = 2.0f;
             Band(s, kCur, 5).gain = 0.5f;
         },
         BandPath::Text,
         0.0f,
         {Bypass(kCur, 1), Eq(kCur, kBand, 1000, 2.0f, 0.0f)},
         1,
         0.5f},
        {"opposite gains do not cancel into flat",
         [](SceneConfig& s) {
             Band(s, kCur, kBand).gain = 2.0f;
             Band(s, kCur, 5).gain = 1.5f;
             Band(s, kCur, 6).gain = -1.5f;
         },
         BandPath::Text,
         0.0f,
         {Eq(kCur, kBand, 1000, 2.0f, 0.0f)},
         0,
         1.5f},
        {"by the slider half a decibel is not flat",
         [](SceneConfig& s) {
             Band(s, kCur, kBand).gain = 2.0f;
             Band(s, kCur, 5).gain = 0.5f;
         },
         BandPath::Slider,
         0.0f,
         {Eq(kCur, kBand, 1000, 2.0f, 0.0f)},
         0,
         0.5f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ControllerModel m = Baseline(k.change);
        eqedit::DragThrottle throttle;
        const EditResult r =
            eqedit::CommitBand(m, {kBand, 1000, 2.0f, k.gain, k.path, false}, throttle, 100000);
        EXPECT_EQ(r.commands, k.sent);
        EXPECT_EQ(m.current.channels[kCur].bypass, k.bypassAfter);
        EXPECT_EQ(Band(m.current, kCur, 5).gain, k.gain5After);
    }
}

// --- the drag throttle --------------------------------------------------------------------

// A drag of band 3 on channel 2 with its bridged twin 3 and trim-link member
// 4: the model follows every move, the member is sent every move, the
// channel and its twin only after more than the interval (500 ms) since the
// last send, and always on release.
TEST(EqEdits, ADragIsSentOncePerIntervalAndAlwaysOnRelease) {
    struct Step {
        long long nowMs;
        bool release;
        bool sendsChannel;
    };
    const Step steps[] = {
        {10000, false, true},   // the first move after a pause
        {10200, false, false},  // within the interval
        {10500, false, false},  // exactly the interval: not yet
        {10501, false, true},   //
        {10600, false, false},  //
        {10700, true, true},    // the release, however soon
    };
    ControllerModel m = Baseline([](SceneConfig& s) {
        s.bridgeOutputs[1] = 1;
        s.linkSel[kCur] = s.linkSel[4] = 1;
    });
    eqedit::DragThrottle throttle;  // 500 ms
    float gain = 0.0f;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.nowMs);
        gain += 0.5f;
        const EditResult r = eqedit::CommitBand(
            m, {kBand, 1000, 2.0f, gain, BandPath::Curve, step.release}, throttle, step.nowMs);
        Sent expected = {Eq(4, kBand, 1000, 2.0f, gain)};
        if (step.sendsChannel) {
            expected.push_back(Eq(kCur, kBand, 1000, 2.0f, gain));
            expected.push_back(Eq(3, kBand, 1000, 2.0f, gain));
        }
        EXPECT_EQ(r.commands, expected);
        for (int ch : {kCur, 3, 4}) EXPECT_EQ(Band(m.current, ch, kBand).gain, gain) << ch;
    }
}

// The crossover markers share the throttle: a throttled move changes only
// the current channel; a sent one brings the group and the twin along.
TEST(EqEdits, ACornerMarkerDragIsThrottledWithItsFollowers) {
    struct Step {
        long long nowMs;
        int freq;
        bool release;
        Sent sent;
        int followerFs;  // high-pass of member 4 and twin 3 afterwards
    };
    const Step steps[] = {
        {20000, 120, false, {Hp(kCur, 120), Hp(kCur, 120), Hp(4, 120), Hp(3, 120)}, 120},
        {20100, 140, false, {}, 120},
        {20200, 0, false, {}, 120},  // a hidden marker holds no frequency
        {20300, 160, true, {Hp(kCur, 160), Hp(kCur, 160), Hp(4, 160), Hp(3, 160)}, 160},
    };
    ControllerModel m = Baseline([](SceneConfig& s) {
        s.bridgeOutputs[1] = 1;
        s.linkSel[kCur] = s.linkSel[4] = 1;
    });
    eqedit::DragThrottle throttle;
    int shown = 100;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.nowMs);
        const EditResult r =
            eqedit::CommitCornerFromCurve(m, true, step.freq, step.release, throttle, step.nowMs);
        EXPECT_EQ(r.commands, step.sent);
        if (step.freq != 0) shown = step.freq;
        EXPECT_EQ(m.current.channels[kCur].crossover.hp.fs, shown);
        EXPECT_EQ(m.current.channels[3].crossover.hp.fs, step.followerFs);
        EXPECT_EQ(m.current.channels[4].crossover.hp.fs, step.followerFs);
    }
}

// --- crossover edits ----------------------------------------------------------------------

// The high-pass typed to 120 Hz: the group members (the channel among them)
// are sent as they are edited, then the channel and its partner.
TEST(EqEdits, CrossoverEditsReachTheGroupThenTheChannelAndItsPartner) {
    struct Case {
        const char* what;
        Change change;
        Sent sent;
    };
    const Case cases[] = {
        {"nobody follows", {}, {Hp(kCur, 120)}},
        {"the bridged twin",
         [](SceneConfig& s) { s.bridgeOutputs[1] = 1; },
         {Hp(kCur, 120), Hp(3, 120)}},
        {"the group",
         [](SceneConfig& s) { s.linkSel[0] = s.linkSel[kCur] = s.linkSel[5] = 4; },
         {Hp(0, 120), Hp(kCur, 120), Hp(5, 120), Hp(kCur, 120)}},
        {"the group and the link partner",
         [](SceneConfig& s) {
             s.linkSel[0] = s.linkSel[kCur] = 4;
             s.linkMode = 1;
             s.linkOutputs[kCur] = 5;
         },
         {Hp(0, 120), Hp(kCur, 120), Hp(kCur, 120), Hp(5, 120)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ControllerModel m = Baseline(k.change);
        const EditResult r = eqedit::CommitCornerFreq(m, true, 120);
        EXPECT_EQ(r.commands, k.sent);
        EXPECT_EQ(r.refresh & kRefreshCrossover, kRefreshCrossover);
        for (int ch = 0; ch < kOutputChannels; ++ch)
            EXPECT_EQ(m.current.channels[ch].crossover.hp.fs,
                      (Addressed(k.sent) >> ch & 1) ? 120 : 100)
                << ch;
    }
}

// What a crossover edit stores and sends on a channel without followers.
TEST(EqEdits, CrossoverEditsKeepTheCornersOrderedAndTheSlopesAndTypesValid) {
    using Edit = std::function<EditResult(ControllerModel&)>;
    struct Case {
        const char* what;
        Change change;
        Edit edit;
        FilterSection hp, lp;  // of the current channel afterwards
        Sent sent;
    };
    const FilterSection hp{100, FILTER_BUTTERWORTH, 2, 0};
    const FilterSection lp{5000, FILTER_BUTTERWORTH, 2, 0};
    const Case cases[] = {
        {"the high-pass never rises above the low-pass",
         {},
         [](ControllerModel& m) { return eqedit::CommitCornerFreq(m, true, 9000); },
         {5000, 1, 2, 0},
         lp,
         {Hp(kCur, 5000)}},
        {"the low-pass never falls below the high-pass",
         {},
         [](ControllerModel& m) { return eqedit::CommitCornerFreq(m, false, 50); },
         hp,
         {100, 1, 2, 0},
         {Lp(kCur, 100)}},
        {"a typed corner is held within 20 Hz",
         {},
         [](ControllerModel& m) { return eqedit::CommitCornerFreq(m, true, 5); },
         {20, 1, 2, 0},
         lp,
         {Hp(kCur, 20)}},
        {"a step stops at the other corner",
         {},
         [](ControllerModel& m) { return eqedit::StepCornerFreq(m, true, 6000); },
         {5000, 1, 2, 0},
         lp,
         {Hp(kCur, 5000)}},
        {"slope 0 turns the section off",
         {},
         [](ControllerModel& m) { return eqedit::ChangeSlope(m, true, 0); },
         {100, 1, 0, 1},
         lp,
         {Hp(kCur, 100, 0)}},
        {"another slope turns it on",
         [](SceneConfig& s) { s.channels[kCur].crossover.lp.bypass = 1; },
         [](ControllerModel& m) { return eqedit::ChangeSlope(m, false, 3); },
         hp,
         {5000, 1, 3, 0},
         {Lp(kCur, 5000, 3)}},
        {"the same slope is nothing",
         {},
         [](ControllerModel& m) { return eqedit::ChangeSlope(m, true, 2); },
         hp,
         lp,
         {}},
        {"Linkwitz-Riley is stored",
         {},
         [](ControllerModel& m) { return eqedit::ChangeType(m, false, FILTER_LINKWITZ_RILEY); },
         hp,
         {5000, FILTER_LINKWITZ_RILEY, 2, 0},
         {Lp(kCur, 5000, 2, FILTER_LINKWITZ_RILEY)}},
        {"a characteristic without a design is stored as Butterworth",
         [](SceneConfig& s) { s.channels[kCur].crossover.hp.type = FILTER_BESSEL; },
         [](ControllerModel& m) { return eqedit::ChangeType(m, true, FILTER_FIXED_2ND); },
         hp,
         lp,
         {Hp(kCur, 100)}},
        {"the same characteristic is nothing",
         {},
         [](ControllerModel& m) { return eqedit::ChangeType(m, true, FILTER_BUTTERWORTH); },
         hp,
         lp,
         {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ControllerModel m = Baseline(k.change);
        const EditResult r = k.edit(m);
        EXPECT_EQ(r.commands, k.sent);
        EXPECT_EQ(m.current.channels[kCur].crossover.hp, k.hp);
        EXPECT_EQ(m.current.channels[kCur].crossover.lp, k.lp);
    }
}

// --- the EQ buttons -----------------------------------------------------------------------

TEST(EqEdits, TheBypassButtonAsksByShownAndStoredGains) {
    struct Case {
        const char* what;
        int shownTenths;
        float gain5, gain7;
        BypassChoice choice;
    };
    const Case cases[] = {
        {"a gain shows: bypass", 25, 2.5f, 0.0f, BypassChoice::Bypass},
        {"nothing shows, whole decibels stored: restore", 0, 1.0f, 0.0f, BypassChoice::Restore},
        {"opposite gains do not cancel", 0, 1.5f, -1.5f, BypassChoice::Restore},
        {"below a whole decibel in all: neither", 0, 0.6f, 0.3f, BypassChoice::Keep},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const ControllerModel m = Baseline([&k](SceneConfig& s) {
            Band(s, kCur, 5).gain = k.gain5;
            Band(s, kCur, 7).gain = k.gain7;
        });
        EXPECT_EQ(eqedit::BypassQuestion(m.current, k.shownTenths), k.choice);
    }
}

// Bypass, restore and reset with their followers: the group gets the flag
// (the channel among them once more), the reset command names the channel
// and its partner, the group members' bands are sent before it.
TEST(EqEdits, BypassRestoreAndResetReachTheFollowers) {
    using Edit = std::function<EditResult(ControllerModel&)>;
    const Edit bypass = [](ControllerModel& m) {
        return eqedit::SetOutputBypass(m, BypassChoice::Bypass);
    };
    const Edit restore = [](ControllerModel& m) {
        return eqedit::SetOutputBypass(m, BypassChoice::Restore);
    };
    const Edit keep = [](ControllerModel& m) {
        return eqedit::SetOutputBypass(m, BypassChoice::Keep);
    };
    const Edit reset = [](ControllerModel& m) { return eqedit::SetOutputEqReset(m); };
    const Change twin = [](SceneConfig& s) { s.bridgeOutputs[1] = 1; };
    auto resetBand = [](int ch, int band) {
        return Eq(ch, band, DefaultBandFrequency(2, band), 5.8f, 0.0f);
    };
    struct Case {
        const char* what;
        Change change;
        Edit edit;
        Sent sent;
        std::vector<int> bypassed;  // channels bypassed afterwards
    };
    const Case cases[] = {
        {"bypass reaches the group and the twin",
         [&twin](SceneConfig& s) {
             twin(s);
             s.linkSel[0] = s.linkSel[kCur] = 1;
         },
         bypass,
         {Bypass(kCur, 1), Bypass(0, 1), Bypass(kCur, 1), Bypass(3, 1)},
         {0, kCur, 3}},
        {"restore reaches the twin",
         [&twin](SceneConfig& s) {
             twin(s);
             s.channels[kCur].bypass = s.channels[3].bypass = 1;
         },
         restore,
         {Bypass(kCur, 0), Bypass(3, 0)},
         {}},
        {"neither sends the flag as it stands",
         [](SceneConfig& s) { s.channels[kCur].bypass = 1; },
         keep,
         {Bypass(kCur, 1)},
         {kCur}},
        {"reset without a partner names one channel", {}, reset, {Reset({kCur})}, {}},
        {"reset names the twin", twin, reset, {Reset({kCur, 3})}, {}},
        {"reset sends the group members' bands first",
         [](SceneConfig& s) {
             s.linkSel[kCur] = s.linkSel[5] = 1;
             s.channels[kCur].eqSize = s.channels[5].eqSize = 2;
         },
         reset,
         {resetBand(kCur, 0), resetBand(kCur, 1), resetBand(5, 0), resetBand(5, 1), Reset({kCur})},
         {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ControllerModel m = Baseline(k.change);
        const EditResult r = k.edit(m);
        EXPECT_EQ(r.commands, k.sent);
        std::vector<int> bypassed;
        for (int ch = 0; ch < kOutputChannels; ++ch)
            if (m.current.channels[ch].bypass != 0) bypassed.push_back(ch);
        EXPECT_EQ(bypassed, k.bypassed);
    }
}

// A reset restores every band of the channel and its followers to the
// defaults of its band count; the reset command's bytes are the count and
// the channels.
TEST(EqEdits, ResetRestoresTheDefaultBandsAndIsSentAsTheWireTablesSay) {
    ControllerModel m = Baseline([](SceneConfig& s) {
        s.bridgeOutputs[1] = 1;
        for (int ch : {kCur, 3}) {
            s.channels[ch].eqSize = 12;
            for (EqBand& b : ChannelBands(s, ch)) b = EqBand{3.0f, 1.0f, 77, 0};
        }
    });
    const EditResult r = eqedit::SetOutputEqReset(m);
    ASSERT_EQ(r.commands.size(), 1u);
    EXPECT_EQ(r.commands[0].command.subcmd, 0x11);
    EXPECT_EQ(r.commands[0].command.payload, (std::vector<uint8_t>{0, 0, 2, 2, 3}));
    const EqBand untouched{3.0f, 1.0f, 77, 0};
    for (int ch : {kCur, 3}) {
        for (int b = 0; b < kMaxBands; ++b) {
            const EqBand expected =
                b < 12 ? EqBand{0.0f, 5.8f, DefaultBandFrequency(12, b), 1} : untouched;
            EXPECT_EQ(Band(m.current, ch, b), expected) << ch << " " << b;
        }
    }
}

}  // namespace

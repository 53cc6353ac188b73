// Output-configuration edits as tables: each row changes the baseline in one
// place, runs one edit and states the model after and the commands, in order.
#include "control/output_edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "device/subcommand_names.h"
#include "edit_tables.h"

namespace {

using namespace edit_tables;
namespace oe = output_edits;

// The commands a new speaker type sends: type, both crossover sections, trim.
Commands TypeCommands(int c, int type, float gain) {
    const Crossover x = DefaultCrossover(type);
    return {Type(c, type),
            {dspcmd::Filter_Ctrl(0, 0, uint8_t(c), 2, uint16_t(x.hp.fs), uint8_t(x.hp.slope),
                                 uint8_t(x.hp.type))},
            {dspcmd::Filter_Ctrl(0, 0, uint8_t(c), 1, uint16_t(x.lp.fs), uint8_t(x.lp.slope),
                                 uint8_t(x.lp.type))},
            Trim(c, gain)};
}

Commands Joined(std::initializer_list<Commands> parts) {
    Commands out;
    for (const Commands& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// --- speaker types ----------------------------------------------------------------------------

TEST(OutputType, SelectableUnlessAnotherChannelPlaysTheSamePositionOnAnOverlappingBand) {
    // Baseline roles: 6 FL full, 12 FR full, 15 RL full, 18 RR full, 19 centre
    // tweeter, 20 centre woofer, 22 left sub, 23 right sub.
    const struct {
        const char* name;
        Change change;
        int channel;
        int type;
        bool selectable;
    } kCases[] = {
        {"its own role again", {}, 0, SPK_FL_TWEETER, true},
        {"front left is taken full range", {}, 2, SPK_FL_TWEETER, false},
        {"empty always", {}, 2, SPK_EMPTY, true},
        {"centre tweeter played by another", {}, 5, SPK_CENTER_TWEETER, false},
        {"centre tweeter and woofer do not overlap",
         [](SceneConfig& s) { s.outputs[4] = SPK_EMPTY; }, 2, SPK_CENTER_TWEETER, true},
        {"mono sub overlaps both subs", {}, 5, SPK_SUB, false},
        {"the bridged half does not count", [](SceneConfig& s) { s.bridgeOutputs[0] = 1; }, 1,
         SPK_FL_MID, true},
        {"an unbridged neighbour counts", {}, 1, SPK_FL_MID, false},
    };
    for (const auto& k : kCases) {
        const ControllerModel m = Baseline(k.change);
        EXPECT_EQ(oe::OutputTypeSelectable(m.current, k.channel, k.type), k.selectable) << k.name;
    }
}

TEST(OutputType, AChosenTypeGoesToTheBridgedHalfFirstAndOnlyTheEvenHalfKeepsIt) {
    const struct {
        const char* name;
        Change change;
        int channel;
        int type;
        std::vector<int> changed;  // channels given the type, in order
        int savedOdd;              // outputs_bk of channel 1 after
    } kCases[] = {
        {"unbridged", {}, 1, SPK_FR_MID, {1}, SPK_FR_MID},
        {"bridged, chosen on the odd half",
         [](SceneConfig& s) { s.bridgeOutputs[0] = 1; },
         1,
         SPK_FL_MID,
         {0, 1},
         12},
        {"bridged, chosen on the even half",
         [](SceneConfig& s) { s.bridgeOutputs[0] = 1; },
         0,
         SPK_FL_MID,
         {1, 0},
         12},
        {"locked", [](SceneConfig& s) { s.lockMode = 1; }, 1, SPK_FR_MID, {}, 12},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        ControllerModel m = Baseline(k.change);
        const int currentBefore = m.current.currOutChannel;
        const EditResult r = oe::ChooseOutputType(m, k.channel, k.type);
        Commands commands;
        for (int c : k.changed) {
            EXPECT_EQ(m.current.outputs[c], k.type) << c;
            EXPECT_EQ(m.current.channels[c].crossover, DefaultCrossover(k.type)) << c;
            const Commands one = TypeCommands(c, k.type, -10.0f);
            commands.insert(commands.end(), one.begin(), one.end());
        }
        EXPECT_EQ(r.commands, commands);
        EXPECT_EQ(m.current.outputs_bk[1], k.savedOdd);
        EXPECT_EQ(m.current.currOutChannel, k.changed.empty() ? currentBefore : k.channel);
    }
}

// --- bridging ---------------------------------------------------------------------------------

// The even output of every pair made distinct from the baseline.
void DistinctEvenOutputs(SceneConfig& s) {
    for (int even = 0; even < kOutputChannels; even += 2) {
        OutputChannel& ch = s.channels[even];
        ch.eqSize = 5;
        for (int b = 0; b < 5; ++b) ChannelBands(s, even)[size_t(b)].gain = float(b - even);
        ch.crossover.hp.fs = 80 + even;
        ch.crossover.hp.slope = 2;
        ch.bypass = 0;
        ch.gain = -4.0f;
        ch.delay = 2.5f;
        ch.mute = 1;
        ch.phase = 1;
        s.linkSel[even] = 3;
        s.inputs[0][even] = 3;
        s.inputMixVolume[5][4][even] = 7;
    }
}

TEST(Bridging, OnTheOddOutputBecomesACopyOfTheEvenOneAndTheEditedChannelStays) {
    const struct {
        int pair;
        int current;
    } kCases[] = {{0, 3}, {2, 5}, {3, 7}, {1, 2}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.pair);
        ControllerModel m = Baseline([&](SceneConfig& s) {
            DistinctEvenOutputs(s);
            s.currOutChannel = k.current;
        });
        const int even = 2 * k.pair;
        const int odd = even + 1;
        const int savedOdd = m.current.outputs_bk[odd];
        channel_edits::SoloState solo;
        EditResult r = oe::SetBridge(m, k.pair, true);
        EXPECT_EQ(r.commands, (Commands{BridgeFlags(m.current)}));
        EXPECT_EQ(m.current.bridgeOutputs[k.pair], 1);
        r = oe::ApplyBridge(m, solo, k.pair, true);

        const SceneConfig& s = m.current;
        EXPECT_TRUE(s.channels[odd] == s.channels[even]);
        EXPECT_TRUE(std::equal(ChannelBands(s, odd).begin(), ChannelBands(s, odd).end(),
                               ChannelBands(s, even).begin()));
        EXPECT_EQ(s.outputs[odd], s.outputs[even]);
        EXPECT_EQ(s.outputs_bk[odd], savedOdd);
        EXPECT_EQ(s.linkSel[odd], 3);
        EXPECT_EQ(s.inputs[0][odd], 3);
        EXPECT_EQ(s.inputMixVolume[5][4][odd], 7);
        EXPECT_EQ(s.currOutChannel, k.current);
        EXPECT_EQ(solo.lastSolo, odd);

        // The unit gets the copy: bands, crossover, bypass, trim, delay,
        // routing and mix levels of each source with inputs, the type, and
        // the mute, solo and phase flags.
        std::vector<int> subs(5, DSP_EQ_CH);
        subs.insert(subs.end(),
                    {DSP_FILTER_SET, DSP_FILTER_SET, DSP_EQ_BYPASS, DSP_TRIM_CH, DSP_DELAY_CH});
        for (int src = 0; src < kInputSources; ++src) {
            if (InputChannelCount(src) == 0) continue;
            subs.push_back(DSP_MIX_CH);
            subs.insert(subs.end(), size_t(InputChannelCount(src)), DSP_INPUT_MIX_CH_TRIM);
        }
        subs.insert(subs.end(), {DSP_CH_TYPE, DSP_MUTE_CH, DSP_CH_SOLO, DSP_PHASE_CH});
        EXPECT_EQ(Subcommands(r.commands), subs);
        for (int b = 0; b < 5; ++b) {
            const EqBand& band = ChannelBands(s, even)[size_t(b)];
            EXPECT_EQ(r.commands[size_t(b)].command,
                      dspcmd::EQ_Ctrl(0, 0, uint8_t(odd), uint8_t(b), uint16_t(band.freq), band.Q,
                                      band.gain));
        }
        EXPECT_EQ(r.commands[8], Trim(odd, -4.0f));
        EXPECT_EQ(r.commands[9], Delay(odd, 2.5f));
    }
}

TEST(Bridging, ReleasedTheOddOutputGetsItsSavedTypeBackAndTheLastSoloIsApplied) {
    const struct {
        const char* name;
        int lastSolo;
        int currentAfter;
        bool solos;
    } kCases[] = {
        {"none soloed yet", -1, 0, false},
        {"channel 5 soloed last", 5, 5, true},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        ControllerModel m = Baseline([](SceneConfig& s) {
            s.bridgeOutputs[1] = 1;
            s.outputs[3] = s.outputs[2];
            s.outputs_bk[3] = SPK_RR_WOOFER;
            s.channels[5].solo = 1;
        });
        channel_edits::SoloState solo{k.lastSolo};
        Commands commands = oe::SetBridge(m, 1, false).commands;
        const EditResult r = oe::ApplyBridge(m, solo, 1, false);
        commands.insert(commands.end(), r.commands.begin(), r.commands.end());

        EXPECT_EQ(m.current.bridgeOutputs[1], 0);
        EXPECT_EQ(m.current.outputs[3], SPK_RR_WOOFER);
        EXPECT_EQ(m.current.outputs[2], SPK_RL_FULL);
        EXPECT_EQ(m.current.currOutChannel, k.currentAfter);
        Commands expected{BridgeFlags(m.current), Type(3, SPK_RR_WOOFER)};
        if (k.solos) expected.push_back(Solos(m.current));
        EXPECT_EQ(commands, expected);
        EXPECT_TRUE(r.refresh & kRefreshChannelTypes);
    }
}

// --- lock and link ----------------------------------------------------------------------------

TEST(Lock, TogglesAndUnlockingEndsTheLink) {
    const struct {
        const char* name;
        Change change;
        int lockAfter;
        Commands commands;
    } kCases[] = {
        {"lock", {}, 1, {Lock(1)}},
        {"unlock", [](SceneConfig& s) { s.lockMode = 1; }, 0, {Lock(0)}},
        {"unlock while linked",
         [](SceneConfig& s) {
             s.lockMode = 1;
             s.linkMode = 1;
             s.linkOutputs[0] = 1;
         },
         0,
         {Link(0, {}), Lock(0)}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        ControllerModel m = Baseline(k.change);
        const EditResult r = oe::SetOutpuLock(m);
        EXPECT_EQ(m.current.lockMode, k.lockAfter);
        EXPECT_EQ(m.current.linkMode, 0);
        EXPECT_EQ(r.commands, k.commands);
    }
}

TEST(Link, OnCopiesEachPairInTheChosenDirectionOffUnlocksAndCancelLeavesItOff) {
    // Baseline pairs: outputs 0/1 (front), 2/3 (rear), 6/7 (subwoofers).
    const std::vector<LinkPair> leftToRight{{0, 1}, {2, 3}, {6, 7}};
    const std::vector<LinkPair> rightToLeft{{1, 0}, {3, 2}, {7, 6}};
    const Change distinctFront = [](SceneConfig& s) {
        s.channels[0].gain = -4.0f;
        s.channels[0].crossover.hp.fs = 90;
        s.channels[1].gain = -7.0f;
        s.channels[1].crossover.hp.fs = 150;
    };
    const struct {
        const char* name;
        Change change;
        int choice;
        int linkAfter;
        int lockAfter;
        std::vector<LinkPair> pairs;
        bool asked;
    } kCases[] = {
        {"left to right", distinctFront, 1, 1, 1, leftToRight, true},
        {"right to left", distinctFront, 2, 1, 1, rightToLeft, true},
        {"cancelled", distinctFront, 0, 0, 0, {}, true},
        {"linked: off, unlocked",
         [](SceneConfig& s) {
             s.linkMode = 1;
             s.lockMode = 1;
         },
         0,
         0,
         0,
         {},
         false},
        {"nothing to link",
         [](SceneConfig& s) { std::fill(std::begin(s.outputs), std::end(s.outputs), 0); },
         1,
         0,
         0,
         {},
         false},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        ControllerModel m = Baseline(k.change);
        const SceneConfig before = m.current;
        EXPECT_EQ(oe::OutputLinkAsksDirection(m.current), k.asked);
        channel_edits::SoloState solo;
        const EditResult r = oe::SetOutputLink(m, solo, k.choice);
        const SceneConfig& s = m.current;
        EXPECT_EQ(s.linkMode, k.linkAfter);
        EXPECT_EQ(s.lockMode, k.lockAfter);
        if (k.asked && k.choice != 1 && k.choice != 2) {
            EXPECT_TRUE(r.commands.empty());
            EXPECT_EQ(r.refresh, uint32_t(kRefreshLink));
            EXPECT_TRUE(s == before);
            continue;
        }
        if (k.linkAfter == 0) {
            EXPECT_TRUE(std::all_of(std::begin(s.linkOutputs), std::end(s.linkOutputs),
                                    [](int p) { return p == -1; }));
            Commands expected;
            if (before.linkMode != 0) expected.push_back(Lock(0));
            expected.push_back(Link(0, {}));
            EXPECT_EQ(r.commands, expected);
            continue;
        }
        ASSERT_GE(r.commands.size(), 2u);
        EXPECT_EQ(r.commands.front(), Lock(1));
        EXPECT_EQ(r.commands.back(), Link(1, k.pairs));
        for (const LinkPair& p : k.pairs) {
            EXPECT_EQ(s.linkOutputs[p.from], p.to);
            EXPECT_EQ(s.channels[p.to].crossover, before.channels[p.from].crossover) << int(p.to);
            EXPECT_EQ(s.channels[p.to].gain, before.channels[p.from].gain) << int(p.to);
            EXPECT_NE(std::find(r.commands.begin(), r.commands.end(),
                                Trim(p.to, before.channels[p.from].gain)),
                      r.commands.end())
                << int(p.to);
        }
    }
}

// --- link groups ------------------------------------------------------------------------------

TEST(LinkGroups, AGroupAmongTheFirstSixSharesOneBypassAndSendsAllTrims) {
    const struct {
        const char* name;
        Change change;
        int channel;
        int group;
        bool delayLink;
        std::vector<int> grouped;   // channels with the group after
        std::vector<int> bypassed;  // channels whose bypass was sent (now that of the lead)
        bool trims;
    } kCases[] = {
        {"first of its group", {}, 2, 1, false, {2}, {}, true},
        {"the current channel in the group leads",
         [](SceneConfig& s) {
             s.linkSel[0] = 1;
             s.channels[0].bypass = 0;
         },
         2,
         1,
         false,
         {0, 2},
         {2},
         true},
        {"else the channel that joins leads",
         [](SceneConfig& s) {
             s.linkSel[4] = 1;
             s.channels[2].bypass = 0;
         },
         2,
         1,
         false,
         {2, 4},
         {4},
         true},
        {"the bridged half joins too",
         [](SceneConfig& s) { s.bridgeOutputs[1] = 1; },
         2,
         4,
         false,
         {2, 3},
         {3},
         true},
        {"outputs 6 and 7 share no bypass", {}, 6, 1, false, {6}, {}, false},
        {"none", [](SceneConfig& s) { s.linkSel[2] = 3; }, 2, 0, false, {}, {}, false},
        {"held to six", {}, 2, 9, false, {2}, {}, true},
        {"delay link", {}, 5, 2, true, {5}, {}, false},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        ControllerModel m = Baseline(k.change);
        const EditResult r = k.delayLink ? oe::SetDelayLinkGroup(m, k.channel, k.group)
                                         : oe::SetLinkGroup(m, k.channel, k.group);
        const SceneConfig& s = m.current;
        const int32_t* sel = k.delayLink ? s.delayLinkSel : s.linkSel;
        std::vector<int> grouped;
        for (int c = 0; c < kOutputChannels; ++c)
            if (sel[c] == std::clamp(k.group, 0, oe::kMaxLinkGroup) && sel[c] != 0)
                grouped.push_back(c);
        EXPECT_EQ(grouped, k.grouped);
        Commands expected;
        for (int c : k.bypassed) expected.push_back(Bypass(c, s.channels[c].bypass));
        if (k.trims) expected.push_back(Trims(s));
        EXPECT_EQ(r.commands, expected);
        if (!k.bypassed.empty()) {
            const uint8_t shared = s.channels[k.bypassed[0]].bypass;
            for (int c : k.grouped) EXPECT_EQ(s.channels[c].bypass, shared) << c;
        }
        EXPECT_EQ(s.currOutChannel, k.channel);
    }
}

TEST(LinkGroups, ResetClearsTheTrimLinkGroupsOnlyAndSendsNothing) {
    ControllerModel m = Baseline([](SceneConfig& s) {
        s.linkSel[1] = s.linkSel[4] = 2;
        s.delayLinkSel[3] = 5;
    });
    const EditResult r = oe::ResetLinkGroups(m);
    EXPECT_TRUE(std::all_of(std::begin(m.current.linkSel), std::end(m.current.linkSel),
                            [](int g) { return g == 0; }));
    EXPECT_EQ(m.current.delayLinkSel[3], 5);
    EXPECT_TRUE(r.commands.empty());
    EXPECT_TRUE(r.refresh & kRefreshLinkGroups);
}

// --- output reset -----------------------------------------------------------------------------

TEST(OutputReset, EveryTypeToDefaultsOrEmptyLockAndLinkOffBridgedPairsCopiedAgain) {
    std::vector<int> defaults(std::begin(kDefaultOutputs), std::end(kDefaultOutputs));
    const std::vector<int> empty(kOutputChannels, SPK_EMPTY);
    const auto locked = [](SceneConfig& s) {
        s.outputs[2] = SPK_FL_TWEETER;
        s.lockMode = 1;
        s.linkMode = 1;
        s.linkOutputs[0] = 1;
        s.currOutChannel = 4;
    };
    const struct {
        const char* name;
        Change change;
        bool defaults;
        std::vector<int> types;
        int bridgedPair;
    } kCases[] = {
        {"defaults", locked, true, defaults, -1},
        {"emptied", locked, false, empty, -1},
        {"defaults, pair 3 bridged",
         [&](SceneConfig& s) {
             locked(s);
             s.bridgeOutputs[3] = 1;
         },
         true,
         {6, 12, 15, 18, 19, 20, 22, 22},
         3},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        ControllerModel m = Baseline(k.change);
        const SceneConfig before = m.current;
        channel_edits::SoloState solo;
        const EditResult r = oe::SetOutputReset(m, solo, k.defaults);
        const SceneConfig& s = m.current;
        EXPECT_EQ(std::vector<int>(std::begin(s.outputs), std::end(s.outputs)), k.types);
        EXPECT_TRUE(std::equal(std::begin(s.outputs_bk), std::end(s.outputs_bk),
                               std::begin(before.outputs_bk)));
        EXPECT_EQ(s.lockMode, 0);
        EXPECT_EQ(s.linkMode, 0);
        EXPECT_EQ(s.currOutChannel, 0);

        Commands expected;
        for (int c = 0; c < kOutputChannels; ++c) {
            const int type = k.defaults ? kDefaultOutputs[c] : SPK_EMPTY;
            expected = Joined({expected, TypeCommands(c, type, -10.0f)});
        }
        expected = Joined({expected, {Lock(0), Link(0, {}), Trims(before), BridgeFlags(before)}});
        ASSERT_GE(r.commands.size(), expected.size());
        EXPECT_EQ(Commands(r.commands.begin(), r.commands.begin() + long(expected.size())),
                  expected);
        if (k.bridgedPair < 0) {
            EXPECT_EQ(r.commands.size(), expected.size());
        } else {
            // Then the copy of the even output, as when the pair was bridged.
            EXPECT_EQ(r.commands[expected.size()].command.subcmd, DSP_EQ_CH);
            EXPECT_TRUE(s.channels[2 * k.bridgedPair + 1] == s.channels[2 * k.bridgedPair]);
        }
    }
}

TEST(FactoryDefault, OneMcuCommandSentAtOnce) {
    const EditResult r = oe::ResetMcuFactoryDefault();
    EXPECT_EQ(r.commands, (Commands{{dspcmd::MCU_Factory_Default(), true}}));
}

}  // namespace

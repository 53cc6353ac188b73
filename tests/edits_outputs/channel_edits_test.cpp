// Channel-strip edits as tables: each row changes the baseline in one place,
// runs one edit and states the model after and the commands, in order.
#include "control/channel_edits.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "edit_tables.h"

namespace {

using namespace edit_tables;
namespace ce = channel_edits;

// --- channel volume ---------------------------------------------------------------------------

TEST(ChannelVolume, ASliderMoveOfLessThanOneDbStillMovesOneWholeDb) {
    const struct {
        int slider;
        bool dragging;
        int target;
    } kCases[] = {
        {-101, false, -110}, {-91, false, -90}, {-100, false, -100},
        {-120, false, -120}, {-95, true, -95},  {-110, false, -110},
    };
    for (const auto& k : kCases)
        EXPECT_EQ(ce::WholeDbTarget(-10.0f, k.slider, k.dragging), k.target)
            << k.slider << (k.dragging ? " dragged" : "");
}

TEST(ChannelVolume, TheChannelTakesTheNearestWholeDbWithinTheSliderRange) {
    const struct {
        int slider;
        float gain;
    } kCases[] = {{-125, -13.0f}, {-124, -12.0f}, {-5, -1.0f},
                  {-4, 0.0f},     {40, 0.0f},     {-700, -60.0f}};
    for (const auto& k : kCases) {
        ControllerModel m = Baseline();
        const EditResult r = ce::SetChannelVolume(m, 2, k.slider, true);
        EXPECT_EQ(m.current.channels[2].gain, k.gain) << k.slider;
        EXPECT_EQ(r.commands, (Commands{Trim(2, k.gain), Mutes(m.current)})) << k.slider;
    }
}

TEST(ChannelVolume, FollowersTakeTheSameChangeInDbEachOnce) {
    using Gains = std::vector<std::pair<int, float>>;  // channel, gain, in the order sent
    const struct {
        const char* name;
        Change change;
        int slider;
        Gains sent;
    } kCases[] = {
        {"alone", {}, -130, {{0, -13}}},
        {"trim-link group",
         [](SceneConfig& s) { s.linkSel[0] = s.linkSel[3] = s.linkSel[5] = 2; },
         -130,
         {{0, -13}, {3, -13}, {5, -13}}},
        {"another group stays",
         [](SceneConfig& s) {
             s.linkSel[0] = 1;
             s.linkSel[3] = 2;
         },
         -130,
         {{0, -13}}},
        {"bridged twin",
         [](SceneConfig& s) { s.bridgeOutputs[0] = 1; },
         -130,
         {{0, -13}, {1, -13}}},
        {"a group member's bridged twin",
         [](SceneConfig& s) {
             s.linkSel[0] = s.linkSel[2] = 1;
             s.bridgeOutputs[1] = 1;
         },
         -130,
         {{0, -13}, {2, -13}, {3, -13}}},
        {"link partner",
         [](SceneConfig& s) {
             s.linkMode = 1;
             s.linkOutputs[0] = 1;
         },
         -130,
         {{0, -13}, {1, -13}}},
        {"link partner in the group follows once, last",
         [](SceneConfig& s) {
             s.linkMode = 1;
             s.linkOutputs[0] = 1;
             s.linkSel[0] = s.linkSel[1] = s.linkSel[4] = 1;
         },
         -130,
         {{0, -13}, {4, -13}, {1, -13}}},
        {"a follower is held at the bottom",
         [](SceneConfig& s) {
             s.linkSel[0] = s.linkSel[3] = 4;
             s.channels[3].gain = -59.0f;
         },
         -130,
         {{0, -13}, {3, -60}}},
        {"a follower is held at the top",
         [](SceneConfig& s) {
             s.linkSel[0] = s.linkSel[3] = 4;
             s.channels[3].gain = -1.0f;
         },
         -80,
         {{0, -8}, {3, 0}}},
        {"no change, nobody follows",
         [](SceneConfig& s) { s.bridgeOutputs[0] = 1; },
         -100,
         {{0, -10}}},
        {"the channels that change are unmuted",
         [](SceneConfig& s) {
             s.bridgeOutputs[0] = 1;
             s.channels[0].mute = s.channels[1].mute = s.channels[5].mute = 1;
         },
         -130,
         {{0, -13}, {1, -13}}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        ControllerModel m = Baseline(k.change);
        const SceneConfig before = m.current;
        const EditResult r = ce::SetChannelVolume(m, 0, k.slider, true);

        SceneConfig expected = before;
        Commands commands;
        for (const auto& [c, gain] : k.sent) {
            expected.channels[c].gain = gain;
            expected.channels[c].mute = 0;
            commands.push_back(Trim(c, gain));
        }
        commands.push_back(Mutes(expected));
        EXPECT_TRUE(m.current == expected);
        EXPECT_EQ(r.commands, commands);
        for (const auto& [c, gain] : k.sent) EXPECT_TRUE(r.channels & (1u << c)) << c;
        EXPECT_TRUE(r.refresh & kRefreshTrim);
    }
}

TEST(ChannelVolume, NotByTheUserNobodyFollowsAndTheMuteStays) {
    ControllerModel m = Baseline([](SceneConfig& s) {
        s.bridgeOutputs[0] = 1;
        s.channels[0].mute = 1;
    });
    const EditResult r = ce::SetChannelVolume(m, 0, -130, false);
    EXPECT_EQ(m.current.channels[0].gain, -13.0f);
    EXPECT_EQ(m.current.channels[0].mute, 1);
    EXPECT_EQ(m.current.channels[1].gain, -10.0f);
    EXPECT_EQ(r.commands, (Commands{Trim(0, -13)}));
}

// --- delays -----------------------------------------------------------------------------------

TEST(ChannelDelay, TheDelayLinkGroupCarriesTheChange) {
    using Delays = std::vector<std::pair<int, float>>;  // channel, delay, in the order sent
    const float cm69 = float(69.0 * 15.0 / 519.0);      // 2 ms in whole cm
    const float in27 = float(27.0 * 15.0 / 204.0);      // 2 ms in whole inches
    const struct {
        const char* name;
        Change change;
        float ms;
        int unit;
        Delays sent;
    } kCases[] = {
        {"alone", {}, 2.5f, ce::kDelayMs, {{0, 2.5f}}},
        {"delay-link group",
         [](SceneConfig& s) { s.delayLinkSel[0] = s.delayLinkSel[4] = s.delayLinkSel[6] = 2; },
         2.5f,
         ce::kDelayMs,
         {{0, 2.5f}, {4, 2.5f}, {6, 2.5f}}},
        {"the change, not the value",
         [](SceneConfig& s) {
             s.delayLinkSel[0] = s.delayLinkSel[4] = 2;
             s.channels[4].delay = 3.0f;
         },
         2.5f,
         ce::kDelayMs,
         {{0, 2.5f}, {4, 4.5f}}},
        {"another group stays",
         [](SceneConfig& s) {
             s.delayLinkSel[0] = 2;
             s.delayLinkSel[4] = 3;
         },
         2.5f,
         ce::kDelayMs,
         {{0, 2.5f}}},
        {"the link partner stays",
         [](SceneConfig& s) {
             s.linkMode = 1;
             s.linkOutputs[0] = 4;
             s.delayLinkSel[0] = s.delayLinkSel[4] = s.delayLinkSel[5] = 2;
         },
         2.5f,
         ce::kDelayMs,
         {{0, 2.5f}, {5, 2.5f}}},
        {"no change, nobody follows",
         [](SceneConfig& s) { s.delayLinkSel[0] = s.delayLinkSel[4] = 2; },
         1.0f,
         ce::kDelayMs,
         {{0, 1.0f}}},
        {"held to 15 ms",
         [](SceneConfig& s) {
             s.delayLinkSel[0] = s.delayLinkSel[4] = 2;
             s.channels[4].delay = 14.0f;
         },
         20.0f,
         ce::kDelayMs,
         {{0, 15.0f}, {4, 15.0f}}},
        {"whole cm", {}, 2.0f, ce::kDelayCm, {{0, cm69}}},
        {"whole inches", {}, 2.0f, ce::kDelayInch, {{0, in27}}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        ControllerModel m = Baseline(k.change);
        SceneConfig expected = m.current;
        const EditResult r = ce::SetChannelDelay(m, 0, k.ms, k.unit);
        Commands commands;
        for (const auto& [c, ms] : k.sent) {
            expected.channels[c].delay = ms;
            commands.push_back(Delay(c, ms));
        }
        EXPECT_TRUE(m.current == expected);
        EXPECT_EQ(r.commands, commands);
        EXPECT_TRUE(r.refresh & kRefreshDelay);
    }
}

TEST(ChannelDelay, AStepIsOneWholeUnitWhereSmallerStepsWouldRoundBack) {
    const struct {
        float from;
        bool up;
        int unit;
        float to;
    } kCases[] = {
        {1.0f, true, ce::kDelayMs, 1.021f},
        {1.0f, false, ce::kDelayMs, 0.979f},
        {0.0f, false, ce::kDelayMs, 0.0f},
        {ce::DelayFromUnits(13, ce::kDelayInch), true, ce::kDelayInch,
         ce::DelayFromUnits(14, ce::kDelayInch)},
        {ce::DelayFromUnits(13, ce::kDelayInch), false, ce::kDelayInch,
         ce::DelayFromUnits(12, ce::kDelayInch)},
    };
    for (const auto& k : kCases) {
        ControllerModel m = Baseline([&](SceneConfig& s) { s.channels[3].delay = k.from; });
        ce::StepChannelDelay(m, 3, k.up, k.unit);
        EXPECT_FLOAT_EQ(m.current.channels[3].delay, k.to) << k.from << (k.up ? " up" : " down");
    }
}

// --- solo -------------------------------------------------------------------------------------

TEST(ChannelSolo, SoloKeepsPartnerAndTwinAndTheChannelBecomesCurrentAndLast) {
    const struct {
        const char* name;
        Change change;
        bool on;
        std::vector<int> soloed;
    } kCases[] = {
        {"alone", {}, true, {5}},
        {"bridged twin", [](SceneConfig& s) { s.bridgeOutputs[2] = 1; }, true, {4, 5}},
        {"link partner",
         [](SceneConfig& s) {
             s.linkMode = 1;
             s.linkOutputs[5] = 2;
         },
         true,
         {2, 5}},
        {"on clears the others", [](SceneConfig& s) { s.channels[0].solo = 1; }, true, {5}},
        {"off leaves the others", [](SceneConfig& s) { s.channels[0].solo = 1; }, false, {0}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        ControllerModel m = Baseline(k.change);
        ce::SoloState solo;
        const EditResult r = ce::SetChannelSolo(m, solo, 5, k.on);
        std::vector<int> soloed;
        for (int c = 0; c < kOutputChannels; ++c)
            if (m.current.channels[c].solo != 0) soloed.push_back(c);
        EXPECT_EQ(soloed, k.soloed);
        EXPECT_EQ(r.commands, (Commands{Solos(m.current)}));
        EXPECT_EQ(solo.lastSolo, 5);
        EXPECT_EQ(m.current.currOutChannel, 5);
        EXPECT_TRUE(r.refresh & kRefreshSelection);
    }
}

}  // namespace

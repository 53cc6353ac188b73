// Profile pushes and the whole-unit read against the simulated unit: the order
// the unit receives the commands in (from the wire tables, not from the
// encoders), what the unit holds afterwards, and runs that lose the unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "base/timing.h"
#include "control/profile_push.h"
#include "control/read_back.h"
#include "control/report_apply.h"
#include "control/scene_names.h"
#include "control/whole_read.h"
#include "device/device_link.h"
#include "model/model.h"
#include "presets/profile_codec.h"
#include "presets/profile_reader.h"
#include "simulator/sim_unit.h"
#include "tests/control/read_back_rig.h"
#include "tests/device/link_test_support.h"
#include "units/sim_port.h"

namespace {

constexpr int D = 1;  // CMD_DSP
constexpr int F = 2;  // CMD_FLASH

// The read-back rig on an open link with its queue held back and the unit's
// record cleared, so that what the unit receives is the run under test.
struct Rig : ReadBackRig {
    Rig() {
        EXPECT_TRUE(link->OpenHIDDevice());
        link->DisableQueue();
        unit->ClearReceived();
    }
    std::vector<SimReceived> Commands() const {
        std::vector<SimReceived> out;
        for (const SimReceived& r : unit->Received())
            if (r.valid) out.push_back(r);
        return out;
    }
};

// A scene far from the factory state whose every byte is one the unit can be
// sent; `seed` makes scenes differ from each other.
SimScene VariedScene(int seed) {
    SimScene s = SimUnit::DefaultScene();
    for (int c = 0; c < kOutputChannels; ++c) {
        SimChannel& ch = s.out[c];
        const int k = seed * 8 + c;
        ch.type = uint8_t(1 + k % 24);
        const int hp = 40 + 10 * k, lp = 2000 + 100 * k;
        const uint8_t filter[8] = {uint8_t(1 + k % 3), uint8_t(hp >> 8),         uint8_t(hp),
                                   uint8_t(k % 9),     uint8_t(1 + (k + 1) % 3), uint8_t(lp >> 8),
                                   uint8_t(lp),        uint8_t((k + 3) % 9)};
        std::copy(std::begin(filter), std::end(filter), ch.filter);
        for (int b = 0; b < kMaxBands; ++b) {
            const int freq = 25 + 300 * b + 7 * k;
            const uint8_t band[7] = {uint8_t(freq >> 8),
                                     uint8_t(freq),
                                     uint8_t(1 + (b + k) % 9),
                                     uint8_t(0),
                                     uint8_t(250),
                                     uint8_t((b * 3 + k) % 31),
                                     uint8_t((b + k) % 10 > 0 && (b * 3 + k) % 31 < 30 ? 5 : 0)};
            std::copy(std::begin(band), std::end(band), ch.eq[b]);
        }
        ch.delay[0] = uint8_t(k % 15);
        ch.delay[1] = 0;
        ch.delay[2] = uint8_t(125 * (k % 3));
        ch.trim = uint8_t(-(k % 40));
        ch.mute = uint8_t(k % 2);
        ch.phase = uint8_t((k / 2) % 2);
        ch.solo = uint8_t((k / 3) % 2);
        ch.eqBypass = uint8_t((k / 4) % 2);
    }
    for (int src = 0; src < kInputSources; ++src)
        for (int c = 0; c < kOutputChannels; ++c) {
            s.mix[src][c] = uint8_t((seed + src + c) % 4);
            for (int in = 0; in < kMaxInputChannels; ++in)
                s.inputMixTrim[src][in][c] = uint8_t(1 + (seed * 7 + src * 5 + in * 3 + c) % 60);
        }
    return s;
}

// The parts of a scene a push sends: speaker roles, crossovers, every band,
// delays, trims, mutes, phases, solos, EQ bypass, the routing of `source`
// (all sources for -1) and the mix levels of the sixteen pushed inputs.
void ExpectPushedPartsEqual(const SimScene& got, const SimScene& want, int source,
                            const char* what) {
    for (int c = 0; c < kOutputChannels; ++c) {
        const SimChannel& g = got.out[c];
        const SimChannel& w = want.out[c];
        EXPECT_EQ(g.type, w.type) << what << " channel " << c;
        EXPECT_EQ(std::vector<int>(std::begin(g.filter), std::end(g.filter)),
                  std::vector<int>(std::begin(w.filter), std::end(w.filter)))
            << what << " channel " << c;
        for (int b = 0; b < kMaxBands; ++b)
            EXPECT_TRUE(std::equal(std::begin(g.eq[b]), std::end(g.eq[b]), w.eq[b]))
                << what << " channel " << c << " band " << b;
        EXPECT_TRUE(std::equal(std::begin(g.delay), std::end(g.delay), w.delay))
            << what << " channel " << c;
        EXPECT_EQ(g.trim, w.trim) << what << " channel " << c;
        EXPECT_EQ(g.mute, w.mute) << what << " channel " << c;
        EXPECT_EQ(g.phase, w.phase) << what << " channel " << c;
        EXPECT_EQ(g.solo, w.solo) << what << " channel " << c;
        EXPECT_EQ(g.eqBypass, w.eqBypass) << what << " channel " << c;
    }
    for (int src = 0; src < kInputSources; ++src)
        if (source < 0 || src == source)
            EXPECT_TRUE(std::equal(std::begin(got.mix[src]), std::end(got.mix[src]), want.mix[src]))
                << what << " routing of source " << src;
    for (const MixTrimRun& run : kPushedMixTrims)
        for (int in = 0; in < run.inputs; ++in)
            for (int c = 0; c < kOutputChannels; ++c)
                EXPECT_EQ(got.inputMixTrim[run.source][in][c], want.inputMixTrim[run.source][in][c])
                    << what << " mix level " << run.source << "/" << in << "/" << c;
}

// The model a complete read-back of `unit` builds.
ControllerModel ReadCurrent(Rig& rig) {
    ControllerModel m;
    EXPECT_EQ(ReadUnitBack(*rig.link, BandCounts(m.current)).outcome, ReadBackOutcome::Complete);
    rig.ApplyAll(m);
    return m;
}

// (type, subcommand, scene byte or -1) of a command as the wire tables give
// it; the scene byte is the payload's first for the commands that carry one.
using Step = std::tuple<int, int, int>;

Step StepOf(const SimReceived& r) {
    const bool carriesScene = r.cmd == F || (r.subcmd != 0x02 && r.subcmd != 0x04);
    return {r.cmd, r.subcmd, carriesScene && !r.payload.empty() ? r.payload[0] : -1};
}

// One configuration's part of a push with scene byte `n`: crossovers and
// bands of every channel, then the channel-wide commands.
void ExpectChannelPart(std::vector<Step>& e, const SceneConfig& s, int n) {
    for (int c = 0; c < kOutputChannels; ++c) {
        e.push_back({D, 0x05, n});
        e.push_back({D, 0x05, n});
        for (int b = 0; b < s.channels[c].eqSize; ++b) e.push_back({D, 0x06, n});
    }
    for (int sub : {0x0D, 0x08, 0x09, 0x0A, 0x34, 0x07, 0x12}) e.push_back({D, sub, n});
}

void ExpectMixLevels(std::vector<Step>& e, int n) {
    for (int i = 0; i < 16; ++i) e.push_back({D, 0x24, n});
}

}  // namespace

TEST(ScenePush, CommandsInTheirOrderAndTheUnitHoldsTheScene) {
    Rig source;
    source.unit->EditScene(0, [](SimScene& s) { s = VariedScene(3); });
    source.unit->EditSwitches([](SimSwitches& w) {
        w.source = 81 + 5;
        w.volume = 0xF6;  // -10 dB
        w.mute = 1;
    });
    ControllerModel m = ReadCurrent(source);
    ASSERT_EQ(m.current.currSource, 5);
    m.current.channels[2].eqSize = 0;
    m.current.channels[6].eqSize = 4;

    Rig target;
    target.unit->EditSwitches([](SimSwitches& w) { w.source = 81 + 5; });
    std::vector<std::pair<int, int>> progress;
    const RequestTally t = SetReadCurProfileToMCU(
        *target.link, m.current, [&](int done, int total) { progress.emplace_back(done, total); });
    EXPECT_TRUE(t.Complete());

    std::vector<Step> expected = {{D, 0x02, -1}, {D, 0x04, -1}};
    ExpectChannelPart(expected, m.current, 0);
    expected.push_back({D, 0x0B, 0});
    ExpectMixLevels(expected, 0);
    const std::vector<SimReceived> got = target.Commands();
    std::vector<Step> steps;
    for (const SimReceived& r : got) steps.push_back(StepOf(r));
    EXPECT_EQ(steps, expected);
    ASSERT_EQ(t.requested, int(expected.size()));
    ASSERT_EQ(progress.size(), expected.size());
    EXPECT_EQ(progress.back(), std::make_pair(t.requested, t.requested));

    // Filter 1 is the low-pass section, filter 2 the high-pass; bands go out
    // in order; routing is the scene's source; mix levels by source and input.
    EXPECT_EQ(got[2].payload[3], 1);
    EXPECT_EQ(got[3].payload[3], 2);
    EXPECT_EQ(got[4].payload[3], 0);
    EXPECT_EQ(got[5].payload[3], 1);
    const SimReceived& routing = got[got.size() - 17];
    EXPECT_EQ(routing.payload[1], 5);
    const std::vector<std::pair<int, int>> trims = {{0, 0}, {0, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1},
                                                    {5, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5},
                                                    {7, 0}, {7, 1}, {8, 0}, {8, 1}};
    for (size_t i = 0; i < trims.size(); ++i) {
        const SimReceived& r = got[got.size() - 16 + i];
        EXPECT_EQ(std::make_pair(int(r.payload[1]), int(r.payload[2])), trims[i]) << i;
    }

    // The unit now holds what the scene holds (band-less channels keep their
    // bands; only the pushed parts are compared).
    SimScene want = source.unit->Scene(0);
    const SimScene held = target.unit->Scene(0);
    for (int c : {2, 6})
        for (int b = c == 2 ? 0 : 4; b < kMaxBands; ++b)
            std::copy(std::begin(held.out[c].eq[b]), std::end(held.out[c].eq[b]),
                      want.out[c].eq[b]);
    ExpectPushedPartsEqual(held, want, 5, "scene push");
    EXPECT_EQ(target.unit->Switches().volume, 0xF6);
    EXPECT_EQ(target.unit->Switches().mute, 1);
}

TEST(WholePush, StoredScenesNamesAndCurrentInTheirOrderAndTheUnitHoldsThem) {
    // A unit with ten different stored scenes and names, read whole.
    Rig source;
    for (int n = 1; n <= kStoredScenes; ++n) {
        source.unit->EditScene(0, [n](SimScene& s) { s = VariedScene(n); });
        ASSERT_TRUE(source.link->SaveScene(uint8_t(n), 0));
        const std::string name = "Sc" + std::to_string(n);
        ASSERT_TRUE(source.link->SetSceneName(uint8_t(n), name.c_str(), name.size()));
    }
    source.unit->EditScene(0, [](SimScene& s) { s = VariedScene(11); });
    ASSERT_TRUE(source.link->ReadScene(0, 0));
    ControllerModel m;
    int steps = 0;
    const WholeReadResult read =
        ReadWholeUnit(*source.link, BandCounts(m.current), [&](int done, int total) {
            EXPECT_EQ(done, steps + 1);
            EXPECT_EQ(total, WholeReadSteps(BandCounts(m.current)));
            steps = done;
        });
    ASSERT_TRUE(read.Complete());
    EXPECT_EQ(steps, WholeReadSteps(BandCounts(m.current)));
    source.ApplyAll(m);
    EXPECT_EQ(SceneNameToUtf8(m.sceneNames[6]), "Sc7");

    // Through a file, as the save worker and the load would.
    ControllerModel loaded;
    ASSERT_EQ(ReadWholeProfile(WriteWholeProfile(m.current, m.stored, m.sceneNames), loaded.current,
                               loaded.stored, loaded.sceneNames),
              ProfileReadResult::Ok);

    Rig target;
    const RequestTally t = SetReadWholeProfileToMCU(*target.link, loaded);
    EXPECT_TRUE(t.Complete());

    std::vector<Step> expected;
    for (int n = 1; n <= kStoredScenes; ++n) {
        ExpectChannelPart(expected, loaded.stored[size_t(n - 1)], n);
        expected.push_back({D, 0x0B, n});
        ExpectMixLevels(expected, n);
        expected.push_back({F, 0x0B, n});
        expected.push_back({F, 0x08, n});
    }
    expected.push_back({D, 0x02, -1});
    expected.push_back({D, 0x04, -1});
    ExpectChannelPart(expected, loaded.current, 0);
    for (int src = 0; src < kInputSources; ++src) expected.push_back({D, 0x0B, 0});
    ExpectMixLevels(expected, 0);
    const std::vector<SimReceived> got = target.Commands();
    std::vector<Step> gotSteps;
    for (const SimReceived& r : got) gotSteps.push_back(StepOf(r));
    EXPECT_EQ(gotSteps, expected);

    // Names go out in 16 bytes, stored with "immediately" set.
    const auto name = std::find_if(got.begin(), got.end(), [](const SimReceived& r) {
        return r.cmd == F && r.subcmd == 0x0B && r.payload[0] == 7;
    });
    ASSERT_NE(name, got.end());
    EXPECT_EQ(name->payload[1], 16);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&name->payload[2])), "Sc7");
    const auto save = std::find_if(got.begin(), got.end(), [](const SimReceived& r) {
        return r.cmd == F && r.subcmd == 0x08;
    });
    EXPECT_EQ(save->payload, (std::vector<uint8_t>{1, 1}));

    // The unit holds every scene, name and the live configuration.
    const SimFlash want = source.unit->Flash();
    const SimFlash held = target.unit->Flash();
    for (int n = 1; n <= kStoredScenes; ++n) {
        const std::string what = "stored scene " + std::to_string(n);
        ExpectPushedPartsEqual(held.scenes[n - 1], want.scenes[n - 1], 0, what.c_str());
        EXPECT_TRUE(std::equal(std::begin(held.names[n - 1]), std::end(held.names[n - 1]),
                               want.names[n - 1]))
            << what;
    }
    EXPECT_EQ(held.validMask, 0x3FF);
    ExpectPushedPartsEqual(target.unit->Scene(0), source.unit->Scene(0), -1, "current");
}

TEST(Push, AnUnansweredCommandDoesNotStopItTheUnitGoingAwayDoes) {
    SceneConfig scene;
    const int total = int(ScenePushCommands(scene).size());
    {
        Rig rig;
        rig.unit->IgnoreCommand(5);
        const RequestTally t = SetReadCurProfileToMCU(*rig.link, scene);
        EXPECT_EQ(t.requested, total);
        EXPECT_EQ(t.answered, total - 1);
        EXPECT_FALSE(t.unitLost);
        EXPECT_FALSE(t.Complete());
    }
    for (int after : {0, 1, 40}) {
        Rig rig;
        rig.unit->UnplugAfter(after);
        const long long start = TickMs();
        const RequestTally t = SetReadCurProfileToMCU(*rig.link, scene);
        EXPECT_TRUE(t.unitLost) << after;
        EXPECT_LE(t.requested, after + 1) << after;
        // Well within one reply wait: nothing waits out the commands left.
        EXPECT_LT(TickMs() - start, rig.timing.replyMs) << after;
        EXPECT_LE(rig.Commands().size(), size_t(after)) << after;
        EXPECT_FALSE(rig.link->IsConnected());
    }
}

TEST(WholeRead, StopsWhenTheUnitGoesAwayAndCountsItsSteps) {
    ControllerModel m;
    for (auto counts :
         {BandCounts(m.current), std::array<int, kOutputChannels>{0, 1, 7, 8, 13, 14, 30, 31}}) {
        Rig rig;
        int last = 0;
        const WholeReadResult r =
            ReadWholeUnit(*rig.link, counts, [&](int done, int) { last = done; });
        EXPECT_TRUE(r.Complete());
        EXPECT_EQ(last, WholeReadSteps(counts));
        EXPECT_EQ(r.current.tally.requested, ReadBackRequestCount(counts));
    }
    Rig rig;
    rig.unit->UnplugAfter(300);
    const WholeReadResult r = ReadWholeUnit(*rig.link, BandCounts(m.current));
    EXPECT_TRUE(r.unitLost);
    EXPECT_FALSE(r.Complete());
    EXPECT_LE(r.stored.requested, 301);
}

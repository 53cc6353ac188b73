// The connection read-back against the simulated unit: the request sequence
// on the wire, and the model the reports build through the real link,
// decoders and report application.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "control/read_back.h"
#include "control/report_apply.h"
#include "control/scene_names.h"
#include "device/device_link.h"
#include "device/protocol.h"
#include "model/model.h"
#include "simulator/sim_unit.h"
#include "tests/control/read_back_rig.h"
#include "tests/device/link_test_support.h"
#include "units/sim_port.h"

namespace {

void SetEqBand(SimChannel& ch, int band, int freq, int qInt, int qThousandths, int gainPlus18,
               int tenths) {
    uint8_t* b = ch.eq[band];
    b[0] = uint8_t(freq >> 8);
    b[1] = uint8_t(freq);
    b[2] = uint8_t(qInt);
    b[3] = uint8_t(qThousandths >> 8);
    b[4] = uint8_t(qThousandths);
    b[5] = uint8_t(gainPlus18);
    b[6] = uint8_t(tenths);
}

// A unit far from its factory state.
void Customise(SimUnit& unit) {
    unit.EditSwitches([](SimSwitches& s) {
        s.source = 83;    // source 2
        s.volume = 0xC4;  // -60: slider position 0
        s.mute = 1;
        s.acc = 5;
        s.inputThreshold = 0xD3;  // -45
    });
    unit.EditScene(0, [](SimScene& s) {
        const uint8_t roles[kOutputChannels] = {1, 7, 3, 9, 19, 20, 22, 23};
        for (int c = 0; c < kOutputChannels; ++c) s.out[c].type = roles[c];
        const uint8_t filter[8] = {2, 0x00, 80,   4,
                                   3, 0x13, 0x88, 2};  // hp LR 80 Hz 4; lp Bessel 5000 Hz 2
        std::copy(std::begin(filter), std::end(filter), s.out[2].filter);
        SetEqBand(s.out[3], 5, 400, 2, 500, 21, 5);  // 400 Hz, Q 2.5, +3.5 dB
        SetEqBand(s.out[3], 30, 16000, 1, 0, 0, 0);  // -18 dB
        SetEqBand(s.out[1], 10, 5000, 3, 0, 24, 0);  // last band of an 11-band channel
        SetEqBand(s.out[1], 11, 7000, 3, 0, 24, 0);  // beyond it
        s.out[5].delay[0] = 3;
        s.out[5].delay[1] = 0x00;
        s.out[5].delay[2] = 125;  // 3.125 ms
        s.out[6].trim = 0xF4;     // -12 dB
        s.out[1].mute = 1;
        s.out[4].phase = 1;
        s.out[7].solo = 1;
        s.out[0].eqBypass = 0;
        s.link = 1;
        s.lock = 1;
        s.bridge[2] = 1;
        s.mix[5][3] = 0x0C;              // source 5: inputs 2 and 3 to output 3
        s.inputMixTrim[5][2][3] = 0;     // routed: stored as 100
        s.inputMixTrim[5][3][4] = 0xF6;  // -10, input 3 not routed to output 4
        s.inputMixTrim[0][1][7] = 42;
        s.csm[0][1][0] = 3;
        s.csm[0][1][1] = 1;
        s.csm[0][1][2] = 40;  // +8 dB
    });
}

TEST(ReadBack, NonDefaultUnitBecomesTheModel) {
    ReadBackRig rig;
    Customise(*rig.unit);
    ASSERT_TRUE(rig.link->OpenHIDDevice());
    ASSERT_TRUE(rig.link->SetSceneName(2, "Jazz", 4));
    ASSERT_TRUE(rig.link->SaveScene(4, 1));
    rig.link->DisableQueue();
    {
        std::lock_guard<std::mutex> guard(rig.mutex);
        rig.posts.clear();
    }

    ControllerModel m;
    m.current.channels[1].eqSize = 11;
    EXPECT_EQ(PC_UI_Status_Init(*rig.link, BandCounts(m.current)), 0);
    rig.ApplyAll(m);
    const SceneConfig& s = m.current;

    EXPECT_EQ(s.model, 89);
    EXPECT_EQ(s.mainVersion, 1);
    EXPECT_EQ(s.slaveVersion, 20);
    EXPECT_EQ(s.currSource, 2);
    EXPECT_EQ(s.mainVolume, 0);
    EXPECT_EQ(s.mainVolumeMute, 1);
    EXPECT_EQ(s.acc, 5);
    const int32_t roles[kOutputChannels] = {1, 7, 3, 9, 19, 20, 22, 23};
    for (int c = 0; c < kOutputChannels; ++c) {
        EXPECT_EQ(s.outputs[c], roles[c]);
        EXPECT_EQ(s.outputs_bk[c], roles[c]);
    }
    EXPECT_EQ(s.channels[2].crossover.hp, (FilterSection{80, 2, 4, 0}));
    EXPECT_EQ(s.channels[2].crossover.lp, (FilterSection{5000, 3, 2, 0}));
    EXPECT_EQ(ChannelBands(s, 3)[5], (EqBand{3.5f, 2.5f, 400, 1}));
    EXPECT_EQ(ChannelBands(s, 3)[30].gain, -18.0f);
    EXPECT_EQ(ChannelBands(s, 1)[10].freq, 5000);
    EXPECT_EQ(ChannelBands(s, 1)[11], ChannelBands(SceneConfig(), 1)[11])
        << "beyond the channel's 11 bands nothing was asked";
    EXPECT_FLOAT_EQ(s.channels[5].delay, 3.125f);
    EXPECT_EQ(s.channels[6].gain, -12.0f);
    EXPECT_EQ(s.channels[1].mute, 1);
    EXPECT_EQ(s.channels[4].phase, 1);
    EXPECT_EQ(s.channels[7].solo, 1);
    EXPECT_EQ(s.channels[0].bypass, 0);
    EXPECT_EQ(s.channels[1].bypass, 1);
    EXPECT_EQ(s.linkMode, 1);
    EXPECT_EQ(s.lockMode, 1);
    const int32_t partners[kOutputChannels] = {1, 0, 3, 2, -1, -1, 7, 6};
    for (int c = 0; c < kOutputChannels; ++c) EXPECT_EQ(s.linkOutputs[c], partners[c]);
    const int32_t bridges[kBridgePairs] = {0, 0, 1, 0};
    for (int p = 0; p < kBridgePairs; ++p) EXPECT_EQ(s.bridgeOutputs[p], bridges[p]);
    EXPECT_EQ(s.inputs[5][3], 0x0C);
    EXPECT_EQ(s.inputMixVolume[5][2][3], 100);
    EXPECT_EQ(s.inputMixVolume[5][3][4], -10);
    EXPECT_EQ(s.inputMixVolume[0][1][7], 42);
    EXPECT_EQ(s.csmViceSource[0][1], 3);
    EXPECT_EQ(s.csmViceCh[0][1], 1);
    EXPECT_EQ(s.csmViceGain[0][1], 8);
    EXPECT_EQ(SceneNameToUtf8(m.sceneNames[1]), "Jazz");
    EXPECT_EQ(m.sceneNames[0], SceneName{}) << "an erased name is empty";
    EXPECT_EQ(m.sceneValidMask, 1 << 3);
    rig.link->CloseHIDDevice(true);
}

TEST(ReadBack, RequestsInTheirOrderWithEqRunsOfSeven) {
    ReadBackRig rig;
    ASSERT_TRUE(rig.link->OpenHIDDevice());
    rig.link->DisableQueue();
    std::array<int, kOutputChannels> counts = {31, 11, 0, 7, 8, 21, 31, 1};
    EXPECT_EQ(PC_UI_Status_Init(*rig.link, counts), 0);

    const int D = CMD_DSP, F = CMD_FLASH, M = CMD_MCU;
    std::vector<std::pair<int, int>> expected = {
        {M, 0x1F}, {M, 0x08}, {D, 0x01}, {D, 0x02}, {M, 0x92}, {D, 0x03}, {D, 0x04},
        {D, 0x3F}, {D, 0x45}, {D, 0x4B}, {D, 0x4E}, {D, 0x35}, {F, 0x0F}, {D, 0x07},
        {D, 0x0D}, {D, 0x34}, {D, 0x0E}, {D, 0x0F}, {D, 0x05}, {D, 0x05}, {D, 0x12}};
    std::vector<std::vector<uint8_t>> eqPayloads;
    for (int ch = 0; ch < kOutputChannels; ++ch)
        for (int first = 0; first < counts[size_t(ch)]; first += 7) {
            expected.push_back({D, 0x06});
            eqPayloads.push_back({0, 0, uint8_t(ch), uint8_t(first),
                                  uint8_t(std::min(first + 7, counts[size_t(ch)]) - 1)});
        }
    for (int sub : {0x08, 0x09, 0x0A, 0x34}) expected.push_back({D, sub});
    for (int s = 0; s < 9; ++s) expected.push_back({D, 0x0B});
    const int inputs[9] = {2, 0, 2, 2, 0, 6, 0, 2, 2};
    for (int sub : {0x24, 0x47})
        for (int s = 0; s < 9; ++s)
            for (int in = 0; in < inputs[s]; ++in) expected.push_back({D, sub});
    for (int n = 1; n <= 10; ++n) expected.push_back({F, 0x0B});
    expected.push_back({D, 0x4C});
    EXPECT_EQ(rig.Requests(), expected);

    // The payloads that carry ranges: EQ runs, mix trims, names, bridge.
    std::vector<std::vector<uint8_t>> eqSeen, trimSeen, nameSeen, bridgeSeen, filterSeen;
    for (const SimReceived& r : rig.unit->Received()) {
        if (!r.valid) continue;
        if (r.cmd == CMD_DSP && r.subcmd == 0x06) eqSeen.push_back(r.payload);
        if (r.cmd == CMD_DSP && r.subcmd == 0x24) trimSeen.push_back(r.payload);
        if (r.cmd == CMD_DSP && r.subcmd == 0x05) filterSeen.push_back(r.payload);
        if (r.cmd == CMD_DSP && r.subcmd == 0x4C) bridgeSeen.push_back(r.payload);
        if (r.cmd == CMD_FLASH && r.subcmd == 0x0B) nameSeen.push_back(r.payload);
    }
    EXPECT_EQ(eqSeen, eqPayloads);
    ASSERT_EQ(trimSeen.size(), 16u);
    EXPECT_EQ(trimSeen.front(), (std::vector<uint8_t>{0, 0, 0, 0, 7}));
    EXPECT_EQ(trimSeen[6], (std::vector<uint8_t>{0, 5, 0, 0, 7}));
    EXPECT_EQ(trimSeen.back(), (std::vector<uint8_t>{0, 8, 1, 0, 7}));
    EXPECT_EQ(filterSeen, (std::vector<std::vector<uint8_t>>{{0, 0, 0, 3}, {0, 0, 4, 7}}));
    EXPECT_EQ(bridgeSeen, (std::vector<std::vector<uint8_t>>{{0, 0, 4}}));
    ASSERT_EQ(nameSeen.size(), 10u);
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(nameSeen[size_t(n)], std::vector<uint8_t>{uint8_t(n + 1)});
}

TEST(ReadBack, ForeignOrBootLoaderUnitGetsNoParameterRequests) {
    for (const SimUnitOptions& options :
         {SimUnitOptions{88, 1, 20, false, 0, ""}, SimUnitOptions{89, 1, 20, true, 0, ""}}) {
        ReadBackRig rig(options);
        ASSERT_TRUE(rig.link->OpenHIDDevice());
        rig.link->DisableQueue();
        EXPECT_EQ(PC_UI_Status_Init(*rig.link, BandCounts(SceneConfig())), 0);
        EXPECT_EQ(rig.Requests(),
                  (std::vector<std::pair<int, int>>{{CMD_MCU, 0x1F}, {CMD_MCU, 0x08}}))
            << "model " << options.model << " boot loader " << options.bootloader;
    }
}

TEST(ReadBack, NoHandshakeReportGivesMinusOne) {
    ReadBackRig rig;
    ASSERT_TRUE(rig.link->OpenHIDDevice());
    rig.link->DisableQueue();
    rig.unit->DropNextReply();
    EXPECT_EQ(PC_UI_Status_Init(*rig.link, BandCounts(SceneConfig())), -1);
    EXPECT_EQ(rig.Requests().size(), 2u);
}

TEST(ReadBack, JudgesThisConnectionsHandshakeNotAnEarlierOne) {
    ReadBackRig rig;
    ASSERT_TRUE(rig.link->OpenHIDDevice());
    rig.link->DisableQueue();
    ASSERT_EQ(PC_UI_Status_Init(*rig.link, BandCounts(SceneConfig())), 0);
    rig.link->CloseHIDDevice(true);

    // Reconnected: the handshake reply is lost, but some other report
    // arrives in its place; it is no answer to the handshake.
    rig.unit->ClearReceived();
    ASSERT_TRUE(rig.link->OpenHIDDevice());
    rig.unit->SendKaraoke(1);
    rig.unit->DropNextReply();
    EXPECT_EQ(PC_UI_Status_Init(*rig.link, BandCounts(SceneConfig())), -1);
    EXPECT_EQ(rig.Requests().size(), 2u) << "no parameter requested on a stale handshake";
}

// --- the read the command line makes, and the unit failing it ---------------------

// A link built the way corvel-dspctl read builds it: the reader's sink, a
// port that counts its reads, short waits.
struct CliReadRig {
    explicit CliReadRig(int replyMs) : timing(replyMs, 100), unit(std::make_shared<SimUnit>()) {
        auto owned = std::make_unique<CountingSimPort>(unit);
        port = owned.get();
        link = std::make_unique<DeviceLink>(
            std::move(owned),
            [this](Posted p) {
                if (onReport) onReport();
                sink(std::move(p));
            },
            timing);
    }
    // The read as the command line runs it; `elapsedMs` and `cpuMs` its cost.
    UnitReadResult Read(ControllerModel& model) {
        EXPECT_TRUE(link->OpenHIDDevice());
        link->DisableQueue();
        const long long wall = TickMs(), cpu = ThreadCpuMs();
        UnitReadResult r = reader.Run(*link, model);
        elapsedMs = TickMs() - wall;
        cpuMs = ThreadCpuMs() - cpu;
        return r;
    }

    ShortTiming timing;
    std::shared_ptr<SimUnit> unit;
    UnitReadBack reader;
    Sink sink = reader.MakeSink();
    std::function<void()> onReport;  // runs before each report is kept
    CountingSimPort* port = nullptr;
    std::unique_ptr<DeviceLink> link;
    long long elapsedMs = 0, cpuMs = 0;
};

// How many commands a whole read sends (announcement and handshake included).
size_t CommandsOfAWholeRead() {
    CliReadRig rig(300);
    ControllerModel m;
    const UnitReadResult r = rig.Read(m);
    EXPECT_TRUE(r.Complete());
    return rig.unit->Received().size();
}

TEST(CliRead, WholeReadIsCompleteAndExitsZero) {
    CliReadRig rig(300);
    rig.unit->EditScene(0, [](SimScene& s) { s.bridge[1] = 1; });
    ControllerModel m;
    const UnitReadResult r = rig.Read(m);
    EXPECT_TRUE(r.Complete());
    EXPECT_EQ(r.readBack.outcome, ReadBackOutcome::Complete);
    EXPECT_GT(r.readBack.tally.requested, 100);
    EXPECT_EQ(r.readBack.tally.answered, r.readBack.tally.requested);
    EXPECT_EQ(UnitReadExitCode(r), 0);
    EXPECT_EQ(m.current.bridgeOutputs[1], 1);
    EXPECT_EQ(m.current.model, 89);
}

// Unplugged after n commands: at the handshake, early, in the middle, at the
// very last request. The read says so, exits "no unit", sends nothing after
// the loss and never waits out a reply time (the real 10 s here) nor spins.
TEST(CliRead, UnitGoneAtAnyPointIsNoUnit) {
    const size_t whole = CommandsOfAWholeRead();
    ASSERT_GT(whole, 100u);
    for (const size_t n : {size_t(1), size_t(2), size_t(3), size_t(20), whole / 2, whole}) {
        SCOPED_TRACE(n);
        CliReadRig rig(/*replyMs=*/10000);
        rig.unit->UnplugAfter(int(n));
        ControllerModel m;
        const UnitReadResult r = rig.Read(m);
        EXPECT_FALSE(r.Complete());
        EXPECT_TRUE(r.readBack.unitLost);
        EXPECT_EQ(UnitReadExitCode(r), 3);
        EXPECT_FALSE(rig.link->IsConnected());
        EXPECT_EQ(rig.unit->Received().size(), n) << "nothing sent after the loss";
        EXPECT_LE(rig.port->failedReads.load(), 1);
        EXPECT_LT(rig.elapsedMs, 5000);
        EXPECT_LT(rig.cpuMs, 2000);
        if (n > 2) {
            // The n-th command is the last request; its reply never came.
            EXPECT_EQ(r.readBack.outcome, ReadBackOutcome::Incomplete);
            EXPECT_EQ(r.readBack.tally.requested, int(n) - 2);
            EXPECT_EQ(r.readBack.tally.answered, int(n) - 3);
        }
    }
}

// Gone only after the last answer (at the leave's announcement): complete.
TEST(CliRead, UnitGoneAfterTheLastAnswerStillCompletes) {
    const size_t whole = CommandsOfAWholeRead();
    CliReadRig rig(300);
    rig.unit->UnplugAfter(int(whole) + 1);
    ControllerModel m;
    const UnitReadResult r = rig.Read(m);
    EXPECT_TRUE(r.Complete());
    EXPECT_EQ(UnitReadExitCode(r), 0);
}

// A reply lost while the unit stays: the request counts as unanswered, the
// read is incomplete and exits "no unit"; the wait for it blocked.
TEST(CliRead, UnansweredRequestIsIncomplete) {
    for (const int afterReports : {1, 2, 60}) {
        SCOPED_TRACE(afterReports);
        CliReadRig rig(/*replyMs=*/300);
        int reports = 0;
        rig.onReport = [&] {
            if (++reports == afterReports) rig.unit->DropNextReply();
        };
        ControllerModel m;
        const UnitReadResult r = rig.Read(m);
        EXPECT_FALSE(r.Complete());
        EXPECT_FALSE(r.readBack.unitLost);
        EXPECT_EQ(r.readBack.outcome, ReadBackOutcome::Incomplete);
        EXPECT_EQ(r.readBack.tally.answered, r.readBack.tally.requested - 1);
        EXPECT_EQ(UnitReadExitCode(r), 3);
        EXPECT_TRUE(rig.link->IsConnected());
        EXPECT_GE(rig.elapsedMs, 250);
        EXPECT_LT(rig.cpuMs, rig.elapsedMs / 2 + 200) << "spun while waiting";
    }
}

// The handshake's outcomes keep their own exit codes.
TEST(CliRead, HandshakeOutcomesKeepTheirCodes) {
    struct Case {
        std::function<void(SimUnit&)> setup;
        int code;
    };
    const Case cases[] = {
        {[](SimUnit& u) { u.SetModel(77); }, 5},
        {[](SimUnit& u) { u.SetBootloader(true); }, 6},
        {[](SimUnit& u) { u.DropNextReply(); }, 4},
        {[](SimUnit& u) {
             u.SendPing();
             u.SplitNextFrame();
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CliReadRig rig(/*replyMs=*/300);
        c.setup(*rig.unit);
        ControllerModel m;
        EXPECT_EQ(UnitReadExitCode(rig.Read(m)), c.code);
    }
}

}  // namespace

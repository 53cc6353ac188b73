#include "simulator/sim_unit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "tests/simulator/wire_helpers.h"

using namespace simtest;
using Bytes = std::vector<uint8_t>;

namespace {

class SimUnitTest : public ::testing::Test {
  protected:
    Exchange Do(uint8_t cmd, uint8_t sub, uint8_t op, const Bytes& payload = {}) {
        return Send(unit, Command(cmd, sub, op, payload));
    }
    // One reply frame expected; returns it.
    Frame One(uint8_t cmd, uint8_t sub, uint8_t op, const Bytes& payload = {}) {
        Exchange e = Do(cmd, sub, op, payload);
        EXPECT_EQ(e.frames.size(), 1u) << "cmd " << int(cmd) << " sub " << int(sub);
        return e.frames.empty() ? Frame{} : e.frames[0];
    }
    void ExpectAck(const Frame& f, uint8_t type, uint8_t sub, uint8_t status) {
        EXPECT_EQ(f.type, type);
        EXPECT_EQ(f.subcmd, sub);
        EXPECT_EQ(f.op, ACK);
        ASSERT_FALSE(f.data.empty());
        EXPECT_EQ(f.data[0], status);
    }

    SimUnit unit;
};

// ------------------------------------------------------------ framing

TEST_F(SimUnitTest, HandshakeReplyIsByteExact) {
    // Hand_Connect as written by the tool: 00 AA 55 03 03 08 BB 37.
    Bytes cmd(65, 0);
    const Bytes head = {0x00, 0xAA, 0x55, 0x03, 0x03, 0x08, 0xBB, 0x37};
    std::copy(head.begin(), head.end(), cmd.begin());
    Exchange e = Send(unit, cmd);
    ASSERT_EQ(e.reports.size(), 1u);
    ASSERT_EQ(e.reports[0].size(), 64u);
    const Bytes expect = {0xAA, 0x55, 0x07, 0x03, 0x08, 0xDD, 0x00, 0x59, 0x01, 0x14, 0xA3};
    EXPECT_EQ(Bytes(e.reports[0].begin(), e.reports[0].begin() + 11), expect);
    for (size_t i = 11; i < 64; ++i) EXPECT_EQ(e.reports[0][i], 0) << i;
}

TEST_F(SimUnitTest, BadChecksumCommandIsIgnoredAndLogged) {
    Bytes cmd = Command(DSP, 0x04, SET, {1});  // Mute_Ctrl 1
    cmd[8] ^= 0x01;                            // break the checksum
    Exchange e = Send(unit, cmd);
    EXPECT_TRUE(e.reports.empty());
    EXPECT_EQ(unit.Switches().mute, 0);
    auto log = unit.Received();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_FALSE(log[0].valid);
    EXPECT_EQ(log[0].report, cmd);

    // The same command with a good checksum is applied and logged parsed.
    Frame f = One(DSP, 0x04, SET, {1});
    ExpectAck(f, DSP, 0x04, READY);
    EXPECT_EQ(unit.Switches().mute, 1);
    log = unit.Received();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[1].valid);
    EXPECT_EQ(log[1].cmd, DSP);
    EXPECT_EQ(log[1].subcmd, 0x04);
    EXPECT_EQ(log[1].optype, SET);
    EXPECT_EQ(log[1].payload, Bytes{1});
}

TEST_F(SimUnitTest, PcConnectIsSilent) {
    // 00 AA 55 04 03 1F BB 01 1E: the tool does not wait, so no report may follow.
    Exchange e = Do(MCU, 0x1F, SET, {1});
    EXPECT_EQ(Command(MCU, 0x1F, SET, {1})[8], 0x1E);
    EXPECT_TRUE(e.reports.empty());
    EXPECT_TRUE(unit.PcConnected());
    Do(MCU, 0x1F, SET, {0});
    EXPECT_FALSE(unit.PcConnected());
}

TEST_F(SimUnitTest, HandshakeVariants) {
    struct Case {
        int model, main, sub;
        bool boot;
        Bytes data;
    };
    const Case cases[] = {
        {89, 1, 20, false, {0x00, 89, 1, 20}},
        {88, 1, 19, false, {0x00, 88, 1, 19}},
        {89, 2, 0, true, {0xF0, 89, 2, 0}},
    };
    for (const Case& c : cases) {
        unit.SetModel(c.model);
        unit.SetFirmware(c.main, c.sub);
        unit.SetBootloader(c.boot);
        Frame f = One(MCU, 0x08, SET);
        EXPECT_EQ(f.type, MCU);
        EXPECT_EQ(f.op, UPDATE);
        EXPECT_EQ(f.data, c.data);
    }
}

TEST_F(SimUnitTest, UnknownCommandsAreRefused) {
    ExpectAck(One(DSP, 0x3E, GET, {0, 0, 0, 7}), DSP, 0x3E, NOT_READY);
    ExpectAck(One(FLASH, 0x33, SET), FLASH, 0x33, NOT_READY);
    ExpectAck(One(MCU, 0x55, GET), MCU, 0x55, NOT_READY);
    // A setter too short for its payload changes nothing.
    ExpectAck(One(DSP, 0x06, SET, {0, 0, 2}), DSP, 0x06, NOT_READY);
    // Scene numbers beyond the flash are refused, not written anywhere.
    ExpectAck(One(DSP, 0x08, SET, {11, 0, 0, 0, 5}), DSP, 0x08, NOT_READY);
}

// ------------------------------------------------------------ DSP values

TEST_F(SimUnitTest, EqBandSetAndReadBackInTheReplyLayout) {
    // 1 kHz, Q 1.414, gain -3.5 dB for channel 2 band 3.
    ExpectAck(One(DSP, 0x06, SET, {0, 0, 2, 3, 0x03, 0xE8, 0x01, 0x01, 0x9E, 0x0E, 0x05}), DSP,
              0x06, READY);
    Frame f = One(DSP, 0x06, GET, {0, 0, 2, 3, 3});
    const Bytes expect = {0xAA, 0x55, 0x0F, 0x01, 0x06, 0xDD, 0x00, 0x00, 0x02, 0x03,
                          0x03, 0x03, 0xE8, 0x01, 0x01, 0x9E, 0x0E, 0x05, 0x67};
    EXPECT_EQ(f.raw, expect);
}

TEST_F(SimUnitTest, LongEqRequestComesAsSeveralReports) {
    Exchange e = Do(DSP, 0x06, GET, {0, 0, 5, 0, 30});
    ASSERT_EQ(e.frames.size(), 5u);
    ASSERT_EQ(e.reports.size(), 5u);  // one frame per report
    int next = 0;
    for (const Frame& f : e.frames) {
        ASSERT_GE(f.data.size(), 5u);
        EXPECT_EQ(f.data[2], 5);
        EXPECT_EQ(f.data[3], next);
        const int bands = f.data[4] - f.data[3] + 1;
        EXPECT_LE(bands, 7);
        EXPECT_EQ(f.data.size(), 5u + 7u * bands);
        EXPECT_LE(f.raw.size(), 64u);
        // Default band: ISO frequency, Q 5.800, gain 0 dB (18 + 0 tenths).
        const uint8_t* b = &f.data[5];
        EXPECT_EQ(b[2], 5);
        EXPECT_EQ(b[3] << 8 | b[4], 800);
        EXPECT_EQ(b[5], 18);
        next = f.data[4] + 1;
    }
    EXPECT_EQ(next, 31);
    EXPECT_EQ(e.frames[0].data[5] << 8 | e.frames[0].data[6], 20);               // band 0: 20 Hz
    EXPECT_EQ(e.frames[4].data[5 + 14] << 8 | e.frames[4].data[6 + 14], 20000);  // band 30
}

TEST_F(SimUnitTest, FilterSetAndRangeReplies) {
    // Filter 2 = high-pass, 1 = low-pass: scene, source, ch, filter, type, freq, slope.
    ExpectAck(One(DSP, 0x05, SET, {0, 0, 1, 2, 2, 0x00, 0x50, 4}), DSP, 0x05, READY);
    ExpectAck(One(DSP, 0x05, SET, {0, 0, 1, 1, 1, 0x0B, 0xB8, 2}), DSP, 0x05, READY);

    Frame f = One(DSP, 0x05, GET, {0, 0, 0, 3});
    ASSERT_EQ(f.data.size(), 4u + 4 * 8);
    EXPECT_EQ(Bytes(f.data.begin(), f.data.begin() + 4), (Bytes{0, 0, 0, 3}));
    EXPECT_EQ(Bytes(f.data.begin() + 12, f.data.begin() + 20),
              (Bytes{2, 0x00, 0x50, 4, 1, 0x0B, 0xB8, 2}));
    // Output 0 (front left full range): 20 Hz / 20000 Hz, type 3, off.
    EXPECT_EQ(Bytes(f.data.begin() + 4, f.data.begin() + 12),
              (Bytes{3, 0, 20, 0, 3, 0x4E, 0x20, 0}));

    // All eight channels do not fit one report: 0-5, then 6-7.
    Exchange e = Do(DSP, 0x05, GET, {0, 0, 0, 7});
    ASSERT_EQ(e.frames.size(), 2u);
    EXPECT_EQ(e.frames[0].data[2], 0);
    EXPECT_EQ(e.frames[0].data[3], 5);
    EXPECT_EQ(e.frames[1].data[2], 6);
    EXPECT_EQ(e.frames[1].data[3], 7);
    // Output 6 (left sub): high-pass 30 Hz type 1 order 4, low-pass 50 Hz order 2.
    EXPECT_EQ(Bytes(e.frames[1].data.begin() + 4, e.frames[1].data.begin() + 12),
              (Bytes{1, 0, 30, 4, 1, 0, 50, 2}));
}

TEST_F(SimUnitTest, ChannelRangeSettersAppliedAndReadBack) {
    struct Case {
        uint8_t sub;
        size_t stride;
    };
    // (The trim, kept negated, follows the table.)
    const Case cases[] = {{0x07, 3}, {0x09, 1}, {0x0A, 1}, {0x0B, 1}, {0x0D, 1},
                          {0x12, 1}, {0x34, 1}, {0x49, 1}, {0x4A, 6}, {0x22, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "subcmd 0x" << std::hex << int(c.sub));
        // Channels 2-3 of source 5 get distinct values.
        Bytes set = {0, 5, 2, 3};
        for (size_t i = 0; i < 2 * c.stride; ++i) set.push_back(uint8_t(0xA0 + i));
        ExpectAck(One(DSP, c.sub, SET, set), DSP, c.sub, READY);

        Frame f = One(DSP, c.sub, GET, {0, 5, 0, 5});
        EXPECT_EQ(f.op, UPDATE);
        ASSERT_EQ(f.data.size(), 4 + 6 * c.stride);
        EXPECT_EQ(Bytes(f.data.begin(), f.data.begin() + 4), (Bytes{0, 5, 0, 5}));
        for (size_t i = 0; i < 2 * c.stride; ++i) EXPECT_EQ(f.data[4 + 2 * c.stride + i], 0xA0 + i);

        // First above last: the header alone.
        Frame empty = One(DSP, c.sub, GET, {0, 5, 3, 2});
        EXPECT_EQ(empty.data, (Bytes{0, 5, 3, 2}));
    }
    // The trim byte is signed whole dB of attenuation; the unit keeps and
    // reports the gain, its negation.
    One(DSP, 0x08, SET, {0, 0, 6, 7, 0xFA, 0x0C});
    EXPECT_EQ(unit.Scene(0).out[6].trim, 6);
    EXPECT_EQ(unit.Scene(0).out[7].trim, 0xF4);
    EXPECT_EQ(One(DSP, 0x08, GET, {0, 0, 6, 7}).data, (Bytes{0, 0, 6, 7, 6, 0xF4}));
    // Delay 2.5 ms = 02 01 F4.
    One(DSP, 0x07, SET, {0, 0, 0, 0, 0x02, 0x01, 0xF4});
    const SimScene live = unit.Scene(0);
    EXPECT_EQ(Bytes(live.out[0].delay, live.out[0].delay + 3), (Bytes{2, 1, 0xF4}));
}

TEST_F(SimUnitTest, UnitSwitchesSetAndGet) {
    struct Case {
        uint8_t type, sub;
        Bytes value;
    };
    const Case cases[] = {
        {DSP, 0x01, {83}}, {DSP, 0x04, {1}}, {DSP, 0x26, {0xC8}}, {DSP, 0x3F, {1}},
        {DSP, 0x4B, {1}},  {DSP, 0x4E, {1}}, {DSP, 0x45, {1, 0}}, {MCU, 0x92, {0xFB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "subcmd 0x" << std::hex << int(c.sub));
        ExpectAck(One(c.type, c.sub, SET, c.value), c.type, c.sub, READY);
        Frame f = One(c.type, c.sub, GET);
        EXPECT_EQ(f.op, UPDATE);
        EXPECT_EQ(f.data, c.value);
    }
    EXPECT_EQ(One(DSP, 0x03, GET).data, Bytes{0});  // subwoofer volume
    unit.EditSwitches([](SimSwitches& s) { s.speakerConfig = 0x42; });
    EXPECT_EQ(One(DSP, 0x35, GET).data, Bytes{0x42});
}

// The main volume is taken as dB below the top of the range (+6 dB) and
// reported as the signed level, so a tool that sends 66 - position and
// reads level + 60 gets its position back.
TEST_F(SimUnitTest, MainVolumeTakenAsAttenuationReportedAsLevel) {
    EXPECT_EQ(One(DSP, 0x02, GET).data, Bytes{0xEC});  // -20 dB until set
    const struct {
        uint8_t taken, reported;
    } cases[] = {{66, 0xC4}, {36, 0xE2}, {6, 0x00}, {0, 0x06}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.taken));
        ExpectAck(One(DSP, 0x02, SET, {c.taken}), DSP, 0x02, READY);
        EXPECT_EQ(One(DSP, 0x02, GET).data, Bytes{c.reported});
        EXPECT_EQ(int(int8_t(unit.Switches().volume)) + 60, 66 - c.taken);
    }
}

TEST_F(SimUnitTest, MixerAndRoutingValues) {
    // Input mix trims: scene, source, input, first output, last output, trims.
    ExpectAck(One(DSP, 0x24, SET, {0, 5, 4, 2, 4, 10, 20, 30}), DSP, 0x24, READY);
    Frame trims = One(DSP, 0x24, GET, {0, 5, 4, 0, 7});
    EXPECT_EQ(trims.data, (Bytes{0, 5, 4, 0, 7, 100, 100, 10, 20, 30, 75, 75, 75}));

    // Cross-source mix: asked with three zero bytes, answered with the values.
    ExpectAck(One(DSP, 0x47, SET, {0, 2, 1, 3, 1, 40}), DSP, 0x47, READY);
    EXPECT_EQ(One(DSP, 0x47, GET, {0, 2, 1, 0, 0, 0}).data, (Bytes{0, 2, 1, 3, 1, 40}));
    EXPECT_EQ(One(DSP, 0x47, GET, {0, 2, 0, 0, 0, 0}).data, (Bytes{0, 2, 0, 9, 0, 32}));

    // Link, lock, bridge.
    ExpectAck(One(DSP, 0x0E, SET, {0, 1, 2, 0, 1, 2, 3}), DSP, 0x0E, READY);
    EXPECT_EQ(One(DSP, 0x0E, GET, {0}).data, (Bytes{0, 1, 0x01, 0x23, 0, 0}));
    ExpectAck(One(DSP, 0x0F, SET, {0, 1}), DSP, 0x0F, READY);
    EXPECT_EQ(One(DSP, 0x0F, GET, {0}).data, (Bytes{0, 1}));
    ExpectAck(One(DSP, 0x4C, SET, {0, 0, 4, 1, 0, 1, 0}), DSP, 0x4C, READY);
    EXPECT_EQ(One(DSP, 0x4C, GET, {0, 0, 4}).data, (Bytes{0, 0, 4, 1, 0, 1, 0}));

    // EQ reset puts the listed channels' bands back to flat.
    One(DSP, 0x06, SET, {0, 0, 3, 0, 0x03, 0xE8, 0x01, 0x01, 0x9E, 0x0E, 0x05});
    ExpectAck(One(DSP, 0x11, SET, {0, 0, 1, 3}), DSP, 0x11, READY);
    EXPECT_EQ(One(DSP, 0x06, GET, {0, 0, 3, 0, 0}).data,
              (Bytes{0, 0, 3, 0, 0, 0, 20, 5, 3, 0x20, 18, 0}));
}

TEST_F(SimUnitTest, MeasuredValuesAndMemory) {
    unit.SetInputNoise(0, 60, 5);
    unit.SetInputNoise(1, 41, 0);
    EXPECT_EQ(One(DSP, 0x27, GET, {0, 1}).data, (Bytes{0, 1, 60, 5, 41, 0}));

    // Distortion replies carry source, first, last: no scene byte.
    unit.SetInputDistort(3, 1, 1);
    unit.SetOutputDistort(3, 7, 1);
    EXPECT_EQ(One(DSP, 0x40, GET, {0, 3, 0, 1}).data, (Bytes{3, 0, 1, 0, 1}));
    EXPECT_EQ(One(DSP, 0x41, GET, {0, 3, 6, 7}).data, (Bytes{3, 6, 7, 0, 1}));

    // Memory words travel low byte first.
    ExpectAck(One(DSP, 0x42, SET, {0x78, 0x56, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE}), DSP, 0x42,
              READY);
    EXPECT_EQ(unit.MemWord(0x12345678), 0xDEADBEEFu);
    EXPECT_EQ(One(DSP, 0x42, GET, {0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0}).data,
              (Bytes{0x78, 0x56, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE}));
    unit.SetMemWord(7, 0x01020304);
    EXPECT_EQ(One(DSP, 0x42, GET, {7, 0, 0, 0, 0, 0, 0, 0}).data, (Bytes{7, 0, 0, 0, 4, 3, 2, 1}));
}

// The tool's whole read-back after connecting (and the read of one stored
// scene): every request gets exactly one report holding one values frame of
// the same kind.
struct Request {
    uint8_t cmd, sub;
    Bytes payload;
};

std::vector<Request> ReadBackRequests(uint8_t scene) {
    std::vector<Request> r;
    if (scene == 0) {
        for (uint8_t sub : {0x01, 0x02}) r.push_back({DSP, sub, {}});
        r.push_back({MCU, 0x92, {}});
        for (uint8_t sub : {0x03, 0x04, 0x3F, 0x45, 0x4B, 0x4E, 0x35}) r.push_back({DSP, sub, {}});
        r.push_back({FLASH, 0x0F, {}});
    }
    const Bytes all = {scene, 0, 0, 7};
    for (uint8_t sub : {0x07, 0x0D, 0x34}) r.push_back({DSP, sub, all});
    r.push_back({DSP, 0x0E, {scene}});
    r.push_back({DSP, 0x0F, {scene}});
    r.push_back({DSP, 0x05, {scene, 0, 0, 3}});
    r.push_back({DSP, 0x05, {scene, 0, 4, 7}});
    r.push_back({DSP, 0x12, all});
    for (uint8_t ch = 0; ch < 8; ++ch)
        for (uint8_t b = 0; b < 31; b += 7)
            r.push_back({DSP, 0x06, {scene, 0, ch, b, uint8_t(std::min(b + 6, 30))}});
    for (uint8_t sub : {0x08, 0x09, 0x0A, 0x34}) r.push_back({DSP, sub, all});
    for (uint8_t src = 0; src < 9; ++src) r.push_back({DSP, 0x0B, {scene, src, 0, 7}});
    const int inputs[9] = {2, 0, 2, 2, 0, 6, 0, 2, 2};
    for (uint8_t src = 0; src < 9; ++src)
        for (uint8_t in = 0; in < inputs[src]; ++in)
            r.push_back({DSP, 0x24, {scene, src, in, 0, 7}});
    for (uint8_t src = 0; src < 9; ++src)
        for (uint8_t in = 0; in < inputs[src]; ++in)
            r.push_back({DSP, 0x47, {scene, src, in, 0, 0, 0}});
    for (uint8_t n = 1; n <= 10; ++n) r.push_back({FLASH, 0x0B, {n}});
    if (scene == 0) r.push_back({DSP, 0x4C, {0, 0, 4}});
    return r;
}

TEST_F(SimUnitTest, AnswersTheWholeReadBack) {
    EXPECT_TRUE(Do(MCU, 0x1F, SET, {1}).reports.empty());
    EXPECT_EQ(One(MCU, 0x08, SET).op, UPDATE);
    ExpectAck(One(FLASH, 0x08, SET, {4, 0}), FLASH, 0x08, READY);
    ExpectAck(One(FLASH, 0x09, SET, {4, 255}), FLASH, 0x09, READY);
    for (uint8_t scene : {0, 4}) {
        for (const Request& q : ReadBackRequests(scene)) {
            SCOPED_TRACE(testing::Message() << "scene " << int(scene) << " cmd " << int(q.cmd)
                                            << " sub 0x" << std::hex << int(q.sub));
            Exchange e = Do(q.cmd, q.sub, GET, q.payload);
            ASSERT_EQ(e.reports.size(), 1u);
            ASSERT_EQ(e.frames.size(), 1u);
            EXPECT_EQ(e.frames[0].type, q.cmd);
            EXPECT_EQ(e.frames[0].subcmd, q.sub);
            EXPECT_EQ(e.frames[0].op, UPDATE);
            // Scene-addressed replies name the scene they were asked for.
            if (q.cmd == DSP && !q.payload.empty()) {
                EXPECT_EQ(e.frames[0].data[0], scene);
            }
        }
    }
}

TEST_F(SimUnitTest, RandomCommandsAreAnsweredWithoutHarm) {
    // Well-framed commands with random contents and lengths: each is either
    // PC_Connect (silent) or answered with at least one good frame.
    std::mt19937 rng(1234);
    const uint8_t types[] = {DSP, FLASH, MCU, KTV, 4, 9};
    const uint8_t ops[] = {SET, GET, 0x00};
    for (int i = 0; i < 3000; ++i) {
        const uint8_t type = types[rng() % 6];
        const uint8_t sub = uint8_t(rng() % 0x50 == 0 ? rng() : rng() % 0x50);
        Bytes payload(rng() % 58);
        for (auto& b : payload) b = uint8_t(rng() % 4 == 0 ? rng() : rng() % 12);
        Exchange e = Do(type, sub, ops[rng() % 3], payload);
        if (type == MCU && sub == 0x1F) continue;
        ASSERT_FALSE(e.frames.empty()) << "type " << int(type) << " sub " << int(sub);
        for (const Frame& f : e.frames) {
            EXPECT_EQ(f.type, type);
            EXPECT_LE(f.raw.size(), 64u);
        }
    }
}

// ------------------------------------------------------------ flash

TEST_F(SimUnitTest, SaveNameLoadAndDeleteScenes) {
    // Fresh flash: nothing valid, no current scene, names erased.
    EXPECT_EQ(One(FLASH, 0x0F, GET).data, (Bytes{0, 0}));
    EXPECT_EQ(One(FLASH, 0x0E, GET).data, Bytes{0});
    Bytes erased(17, 0xFF);
    erased[0] = 4;
    EXPECT_EQ(One(FLASH, 0x0B, GET, {4}).data, erased);

    // Name and save the current configuration (mute on output 1) as scene 4.
    One(DSP, 0x09, SET, {0, 0, 1, 1, 1});
    Bytes name = {4, 16, 'R', 'o', 'c', 'k'};
    name.resize(18, 0);
    ExpectAck(One(FLASH, 0x0B, SET, name), FLASH, 0x0B, READY);
    Frame saved = One(FLASH, 0x08, SET, {4, 0});
    ExpectAck(saved, FLASH, 0x08, READY);
    EXPECT_EQ(saved.data, (Bytes{READY, 4}));  // d1 names the scene
    EXPECT_EQ(One(FLASH, 0x0F, GET).data, (Bytes{0x00, 0x08}));
    EXPECT_EQ(One(FLASH, 0x0E, GET).data, Bytes{4});
    Frame n = One(FLASH, 0x0B, GET, {4});
    EXPECT_EQ(Bytes(n.data.begin(), n.data.begin() + 5), (Bytes{4, 'R', 'o', 'c', 'k'}));
    EXPECT_EQ(n.data.size(), 17u);

    // Change the live configuration, then read scene 4 without loading it:
    // getters asked for scene 4 answer the stored values, scene 0 the live ones.
    One(DSP, 0x09, SET, {0, 0, 1, 1, 0});
    ExpectAck(One(FLASH, 0x09, SET, {4, 255}), FLASH, 0x09, READY);
    EXPECT_EQ(One(DSP, 0x09, GET, {4, 0, 1, 1}).data, (Bytes{4, 0, 1, 1, 1}));
    EXPECT_EQ(One(DSP, 0x09, GET, {0, 0, 1, 1}).data, (Bytes{0, 0, 1, 1, 0}));

    // Loading scene 4 makes it the current configuration.
    ExpectAck(One(FLASH, 0x09, SET, {4, 0}), FLASH, 0x09, READY);
    EXPECT_EQ(One(DSP, 0x09, GET, {0, 0, 1, 1}).data, (Bytes{0, 0, 1, 1, 1}));

    // Delete: acknowledged with the scene, bit and name gone.
    Frame del = One(FLASH, 0x0A, SET, {4});
    EXPECT_EQ(del.data, (Bytes{READY, 4}));
    EXPECT_EQ(One(FLASH, 0x0F, GET).data, (Bytes{0, 0}));
    EXPECT_EQ(One(FLASH, 0x0B, GET, {4}).data, erased);
    EXPECT_EQ(One(FLASH, 0x0E, GET).data, Bytes{0});

    ExpectAck(One(FLASH, 0x08, SET, {11, 0}), FLASH, 0x08, NOT_READY);
    ExpectAck(One(FLASH, 0x0B, GET, {0}), FLASH, 0x0B, NOT_READY);
}

TEST_F(SimUnitTest, SceneAddressedSettersThenImmediateSave) {
    // A profile push: values with scene 7, then save 7 immediately. The live
    // configuration stays as it was.
    One(DSP, 0x0D, SET, {7, 0, 0, 1, 24, 24});
    ExpectAck(One(FLASH, 0x08, SET, {7, 1}), FLASH, 0x08, READY);
    EXPECT_EQ(unit.Flash().scenes[6].out[0].type, 24);
    EXPECT_EQ(unit.Flash().scenes[6].out[1].type, 24);
    EXPECT_EQ(unit.Scene(0).out[0].type, 6);
    EXPECT_EQ(unit.Flash().validMask, 1u << 6);
}

// ------------------------------------------------------------ flash file

std::string TempFlashPath(const char* tag) {
    return testing::TempDir() + "corvel-simflash-" + std::to_string(getpid()) + "-" + tag + ".bin";
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Saves scene 3 "Jazz" with output 2 muted through the wire.
void SaveJazz(SimUnit& unit) {
    Send(unit, Command(DSP, 0x09, SET, {0, 0, 2, 2, 1}));
    Send(unit, Command(FLASH, 0x0B, SET, {3, 4, 'J', 'a', 'z', 'z'}));
    Send(unit, Command(FLASH, 0x08, SET, {3, 0}));
}

TEST(SimFlashFileTest, ScenesSurviveARestart) {
    SimUnitOptions options;
    options.flashFile = TempFlashPath("restart");
    std::remove(options.flashFile.c_str());
    {
        SimUnit unit(options);  // no file yet: empty flash
        EXPECT_EQ(unit.FlashLoadResult(), SimFlashLoad::Missing);
        EXPECT_EQ(unit.Flash().validMask, 0);
        SaveJazz(unit);
    }
    SimUnit unit(options);
    EXPECT_EQ(unit.FlashLoadResult(), SimFlashLoad::Loaded);
    const SimFlash flash = unit.Flash();
    EXPECT_EQ(flash.validMask, 1u << 2);
    EXPECT_EQ(flash.currentSceneId, 3);
    EXPECT_EQ(flash.scenes[2].out[2].mute, 1);
    EXPECT_EQ(flash.names[1][0], 0xFF);  // untouched scenes stay erased
    Exchange e = Send(unit, Command(FLASH, 0x0B, GET, {3}));
    ASSERT_EQ(e.frames.size(), 1u);
    EXPECT_EQ(Bytes(e.frames[0].data.begin(), e.frames[0].data.begin() + 6),
              (Bytes{3, 'J', 'a', 'z', 'z', 0}));
    // A load after the restart brings the stored scene back.
    Send(unit, Command(FLASH, 0x09, SET, {3, 0}));
    EXPECT_EQ(unit.Scene(0).out[2].mute, 1);
    std::remove(options.flashFile.c_str());
}

TEST(SimFlashFileTest, DamagedFileGivesAnEmptyFlash) {
    SimUnitOptions options;
    options.flashFile = TempFlashPath("damaged");
    {
        SimUnit unit(options);
        SaveJazz(unit);
    }
    const Bytes good = ReadFile(options.flashFile);
    ASSERT_FALSE(good.empty());
    Bytes flipped = good;
    flipped[good.size() / 2] ^= 0x40;
    Bytes badMagic = good;
    badMagic[0] = 'X';
    const Bytes damaged[] = {
        Bytes(good.begin(), good.begin() + good.size() / 2),  // cut short
        flipped,                                              // one bit wrong
        badMagic,
        Bytes{'n', 'o', 't', ' ', 'a', ' ', 'f', 'l', 'a', 's', 'h'},
        Bytes{},
    };
    int n = 0;
    for (const Bytes& bytes : damaged) {
        WriteFile(options.flashFile, bytes);
        SimUnit unit(options);
        EXPECT_EQ(unit.FlashLoadResult(), SimFlashLoad::Damaged);
        EXPECT_EQ(unit.Flash().validMask, 0);
        EXPECT_EQ(unit.Flash().names[2][0], 0xFF);
        EXPECT_EQ(unit.Flash().currentSceneId, 0);
        // The damaged file is kept aside, byte for byte, under the next free
        // name; the unit works and its next flash write makes a new file.
        const std::string aside = options.flashFile + ".damaged-" + std::to_string(++n);
        EXPECT_EQ(unit.FlashKeptAside(), aside);
        EXPECT_EQ(ReadFile(aside), bytes);
        SaveJazz(unit);
        EXPECT_EQ(ReadFile(options.flashFile).size(), good.size());
        EXPECT_EQ(ReadFile(aside), bytes);
    }
    std::remove(options.flashFile.c_str());
    for (int i = 1; i <= n; ++i)
        std::remove((options.flashFile + ".damaged-" + std::to_string(i)).c_str());
}

// ------------------------------------------------------------ MCU and others

TEST_F(SimUnitTest, FactoryDefaultResetsLiveSettingsOnly) {
    unit.SetInputNoise(2, 50, 1);
    One(DSP, 0x04, SET, {1});
    One(DSP, 0x08, SET, {0, 0, 0, 0, 0x10});  // 16 dB down: gain -16 (0xF0)
    One(FLASH, 0x08, SET, {2, 0});
    ExpectAck(One(MCU, 0x90, SET), MCU, 0x90, READY);
    EXPECT_EQ(unit.Switches().mute, 0);
    EXPECT_EQ(unit.Scene(0).out[0].trim, 0);
    EXPECT_EQ(unit.Switches().inputNoise[2][0], 50);
    EXPECT_EQ(unit.Flash().validMask, 1u << 1);
    EXPECT_EQ(unit.Flash().scenes[1].out[0].trim, 0xF0);
}

// A unit restarts after a factory default: once the acknowledgement is read
// it is off the bus for its restart time, then answers again.
TEST_F(SimUnitTest, FactoryDefaultRestartsTheUnit) {
    unit.SetRestartMs(150);
    ExpectAck(One(MCU, 0x90, SET), MCU, 0x90, READY);
    EXPECT_FALSE(unit.Present());
    EXPECT_TRUE(unit.Restarting());
    const Bytes mute = Command(DSP, 0x04, SET, {1});
    EXPECT_EQ(unit.Write(mute.data(), mute.size()), -1);
    uint8_t report[64];
    EXPECT_EQ(unit.Read(report, sizeof report, 0), -1);
    // Back by itself; nothing of before the restart is left to read.
    for (int i = 0; i < 100 && unit.Restarting(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(unit.Present());
    EXPECT_EQ(unit.Switches().mute, 0);
    ExpectAck(One(DSP, 0x04, SET, {1}), DSP, 0x04, READY);

    // A command sent before the acknowledgement was read: the unit is gone.
    ExpectAck(One(MCU, 0x90, SET), MCU, 0x90, READY);
    for (int i = 0; i < 100 && unit.Restarting(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const Bytes reset = Command(MCU, 0x90, SET);
    ASSERT_EQ(unit.Write(reset.data(), reset.size()), int(reset.size()));
    EXPECT_EQ(unit.Write(mute.data(), mute.size()), -1);
    EXPECT_TRUE(unit.Restarting());

    // Restart time 0: it stays on the bus.
    SimUnit steady;
    steady.SetRestartMs(0);
    Exchange e = Send(steady, reset);
    ASSERT_EQ(e.frames.size(), 1u);
    EXPECT_TRUE(steady.Present());
    EXPECT_FALSE(steady.Restarting());
}

TEST_F(SimUnitTest, UpgradeAcknowledgementsFollowTheSetting) {
    ExpectAck(One(MCU, 0x01, SET), MCU, 0x01, READY);
    // The unit now runs its boot loader.
    EXPECT_EQ(One(MCU, 0x08, SET).data[0], 0xF0);
    ExpectAck(One(MCU, 0x02, SET, {1, 2, 3, 4}), MCU, 0x02, READY);
    ExpectAck(One(FLASH, 0x03, SET, {1, 2, 3, 4}), FLASH, 0x03, READY);

    unit.SetUpgradeAnswer(NOT_READY);
    ExpectAck(One(MCU, 0xA0, SET), MCU, 0xA0, NOT_READY);
    ExpectAck(One(MCU, 0xA1, SET, {1, 2, 3, 4}), MCU, 0xA1, NOT_READY);
    ExpectAck(One(FLASH, 0x03, SET, {1, 2, 3, 4}), FLASH, 0x03, NOT_READY);
}

TEST_F(SimUnitTest, UnsolicitedReports) {
    unit.SendPing();
    unit.SetKaraoke(5, 300);
    unit.SendKaraoke(5);
    unit.SetKaraoke(9, 0xFE);
    unit.SendKaraoke(9);
    StreamParser parser;
    std::vector<Frame> frames;
    for (const auto& r : DrainReports(unit)) {
        auto f = parser.Feed(r.data(), r.size());
        frames.insert(frames.end(), f.begin(), f.end());
    }
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].type, MCU);
    EXPECT_EQ(frames[0].subcmd, 0x93);
    EXPECT_EQ(frames[0].op, UPDATE);
    EXPECT_EQ(frames[1].type, KTV);
    EXPECT_EQ(frames[1].data, (Bytes{0x01, 0x2C}));
    EXPECT_EQ(frames[2].data, Bytes{0xFE});
}

// ------------------------------------------------------------ faults

TEST_F(SimUnitTest, DropAndCorruptAffectOnlyTheNextReply) {
    unit.DropNextReply();
    EXPECT_TRUE(Do(DSP, 0x01, GET).reports.empty());
    EXPECT_EQ(One(DSP, 0x01, GET).data, Bytes{81});

    unit.CorruptNextReply();
    StreamParser parser;
    Exchange bad = Send(unit, Command(DSP, 0x01, GET), &parser);
    EXPECT_EQ(bad.reports.size(), 1u);
    EXPECT_TRUE(bad.frames.empty());
    EXPECT_EQ(parser.badChecksums, 1);
    EXPECT_EQ(Send(unit, Command(DSP, 0x01, GET), &parser).frames.size(), 1u);
}

TEST_F(SimUnitTest, SplitFrameStraddlesTwoReports) {
    unit.SplitNextFrame();
    StreamParser parser;
    unit.Write(Command(MCU, 0x08, SET).data(), 65);
    auto reports = DrainReports(unit);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(parser.Feed(reports[0].data(), 64).empty());  // half a frame
    auto frames = parser.Feed(reports[1].data(), 64);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].data, (Bytes{0, 89, 1, 20}));
    // The first report ends with the frame's first bytes.
    EXPECT_EQ(reports[0][63 - 4], 0xAA);
}

TEST_F(SimUnitTest, NoiseBeforeAFrameIsPartOfTheSameReport) {
    unit.NoiseBeforeNextFrame({0x13, 0xAA, 0x00, 0x55, 0x07});
    unit.Write(Command(DSP, 0x01, GET).data(), 65);
    auto reports = DrainReports(unit);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(Bytes(reports[0].begin(), reports[0].begin() + 5),
              (Bytes{0x13, 0xAA, 0x00, 0x55, 0x07}));
    EXPECT_EQ(reports[0][5], 0xAA);
}

TEST_F(SimUnitTest, UnplugAfterCommands) {
    unit.UnplugAfter(2);
    EXPECT_EQ(One(DSP, 0x01, GET).data, Bytes{81});
    // The second command is taken, then the unit is gone.
    const Bytes cmd = Command(DSP, 0x02, GET);
    EXPECT_EQ(unit.Write(cmd.data(), cmd.size()), 65);
    uint8_t buf[64];
    EXPECT_LT(unit.Read(buf, 64, 10), 0);
    EXPECT_LT(unit.Write(cmd.data(), cmd.size()), 0);
    EXPECT_FALSE(unit.Present());
    unit.Replug();
    EXPECT_EQ(One(DSP, 0x01, GET).data, Bytes{81});
}

TEST_F(SimUnitTest, LatencyDelaysEachReport) {
    unit.SetLatencyMs(150);
    const Bytes cmd = Command(DSP, 0x05, GET, {0, 0, 0, 7});  // two reports
    const auto start = std::chrono::steady_clock::now();
    unit.Write(cmd.data(), cmd.size());
    uint8_t buf[64];
    EXPECT_EQ(unit.Read(buf, 64, 0), 0);  // not there yet
    EXPECT_EQ(unit.Read(buf, 64, 2000), 64);
    EXPECT_EQ(unit.Read(buf, 64, 0), 0);  // the second costs its own latency
    EXPECT_EQ(unit.Read(buf, 64, 2000), 64);
    // Out, in, in: at least three latencies (a lower bound only).
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
}

TEST_F(SimUnitTest, OneWriterOneReaderConcurrently) {
    constexpr int kCommands = 2000;
    std::atomic<int> got{0};
    std::thread reader([&] {
        StreamParser parser;
        uint8_t buf[64];
        while (got < kCommands) {
            const int n = unit.Read(buf, 64, 2000);
            if (n <= 0) break;
            got += int(parser.Feed(buf, size_t(n)).size());
        }
    });
    const Bytes cmd = Command(DSP, 0x09, SET, {0, 0, 0, 0, 1});
    for (int i = 0; i < kCommands; ++i) unit.Write(cmd.data(), cmd.size());
    reader.join();
    EXPECT_EQ(got, kCommands);
    EXPECT_EQ(unit.Received().size(), size_t(kCommands));
}

}  // namespace

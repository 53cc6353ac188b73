// The reply decoders: which records they post, to which window, with which
// values, and that no reply, however crafted, makes them read or write out of
// bounds.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"

#include "base/timing.h"
#include "device/catalogue.h"
#include "device/decoders.h"
#include "device/device_link.h"
#include "device/dsp_replies.h"
#include "device/flash_mcu_replies.h"
#include "device/records.h"
#include "simulator/sim_unit.h"
#include "units/sim_port.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Decoder = void (*)(uint8_t, const uint8_t*, LinkStatus&, const Sink&);

struct Recorder {
    std::vector<Posted> posts;
    Sink sink() {
        return [this](Posted p) { posts.push_back(std::move(p)); };
    }
    template <class T>
    const T& Rec(size_t i) const {
        const T* r = dynamic_cast<const T*>(posts.at(i).record.get());
        EXPECT_NE(r, nullptr) << "post " << i << " carries another record";
        static const T empty{};
        return r ? *r : empty;
    }
};

// Runs a decoder on subcmd, op and data, passed in a buffer of exactly the
// received size, so that a read past it is caught by the address sanitizer.
void Feed(Decoder decode, uint8_t subcmd, uint8_t op, const Bytes& data, Recorder& rec,
          LinkStatus& status) {
    const size_t n = 2 + data.size();
    ASSERT_LE(n, 60u);
    std::unique_ptr<uint8_t[]> payload(new uint8_t[n]);
    payload[0] = subcmd;
    payload[1] = op;
    if (!data.empty()) std::memcpy(&payload[2], data.data(), data.size());
    decode(uint8_t(n + 1), payload.get(), status, rec.sink());
}

struct DecoderTest : ::testing::Test {
    Recorder rec;
    LinkStatus status;
    void Dsp(uint8_t sub, const Bytes& data, uint8_t op = OP_UPDATE) {
        Feed(dsp_ack_process, sub, op, data, rec, status);
    }
    void Flash(uint8_t sub, uint8_t op, const Bytes& data) {
        Feed(flash_ack_process, sub, op, data, rec, status);
    }
    void Mcu(uint8_t sub, uint8_t op, const Bytes& data) {
        Feed(mcu_ack_process, sub, op, data, rec, status);
    }
    void Ktv(uint8_t item, uint8_t op, const Bytes& data) {
        Feed(ktv_ack_process, item, op, data, rec, status);
    }
    void ExpectPost(size_t i, Target target, uint32_t msg, uintptr_t wParam) {
        ASSERT_LT(i, rec.posts.size());
        EXPECT_EQ(rec.posts[i].target, target) << "post " << i;
        EXPECT_EQ(rec.posts[i].msg, msg) << "post " << i;
        EXPECT_EQ(rec.posts[i].wParam, wParam) << "post " << i;
    }
};

// --- CMD_DSP ---------------------------------------------------------------

TEST(DspDecoderThroughLink, EqReplyFrameDecodesToOneBand) {
    Timing t;
    t.replyMs = 300;
    auto unit = std::make_shared<SimUnit>();
    Recorder rec;
    DeviceLink link(std::make_unique<SimPort>(unit), rec.sink(), t);
    ASSERT_TRUE(link.OpenHIDDevice());
    unit->SendRawReport({0xAA, 0x55, 0x0F, 0x01, 0x06, 0xDD, 0x00, 0x00, 0x02, 0x03, 0x03, 0x03,
                         0xE8, 0x01, 0x01, 0x9E, 0x0E, 0x05, 0x67});
    ASSERT_TRUE(link.ReadHIDData(link.rx_report(), 300));
    ASSERT_EQ(rec.posts.size(), 1u);
    EXPECT_EQ(rec.posts[0].target, Target::Main);
    EXPECT_EQ(rec.posts[0].msg, uint32_t(WM_READ_DSP_VALUE));
    EXPECT_EQ(rec.posts[0].wParam, 0x06u);
    const auto& band = rec.Rec<DspEqBand>(0);
    EXPECT_EQ(band.scene, 0);
    EXPECT_EQ(band.channel, 2);
    EXPECT_EQ(band.band, 3);
    EXPECT_EQ(band.freq, 1000);
    EXPECT_FLOAT_EQ(band.q, 1.414f);
    EXPECT_FLOAT_EQ(band.gain, -3.5f);
    link.CloseHIDDevice(false);
}

TEST_F(DecoderTest, RangeRepliesPostOneRecordPerChannelInOrder) {
    Dsp(0x07, {0, 0, 0, 1, 0x02, 0x01, 0xF4, 0x00, 0x00, 0x00});
    ASSERT_EQ(rec.posts.size(), 2u);
    EXPECT_EQ(rec.Rec<DspChannelFloat>(0).channel, 0);
    EXPECT_FLOAT_EQ(rec.Rec<DspChannelFloat>(0).value, 2.5f);
    EXPECT_EQ(rec.Rec<DspChannelFloat>(1).channel, 1);
    EXPECT_FLOAT_EQ(rec.Rec<DspChannelFloat>(1).value, 0.0f);

    rec.posts.clear();
    Dsp(0x08, {0, 0, 5, 6, 0xFA, 0x0C});
    ASSERT_EQ(rec.posts.size(), 2u);
    EXPECT_EQ(rec.Rec<DspChannelFloat>(0).channel, 5);
    EXPECT_FLOAT_EQ(rec.Rec<DspChannelFloat>(0).value, -6.0f);
    EXPECT_FLOAT_EQ(rec.Rec<DspChannelFloat>(1).value, 12.0f);

    rec.posts.clear();
    // Filter: 8 bytes per channel, frequencies high byte first.
    Dsp(0x05, {3, 0,    2,    3, 1, 0x00, 0x50, 4, 2, 0x4E, 0x20, 8,  //
               3, 0x01, 0xF4, 2, 1, 0x0F, 0xA0, 6});
    ASSERT_EQ(rec.posts.size(), 2u);
    const auto& f0 = rec.Rec<DspFilterValue>(0);
    EXPECT_EQ(f0.scene, 3);
    EXPECT_EQ(f0.channel, 2);
    EXPECT_EQ(f0.hp_type, 1);
    EXPECT_EQ(f0.hp_freq, 80);
    EXPECT_EQ(f0.hp_slope, 4);
    EXPECT_EQ(f0.lp_type, 2);
    EXPECT_EQ(f0.lp_freq, 20000);
    EXPECT_EQ(f0.lp_slope, 8);
    const auto& f1 = rec.Rec<DspFilterValue>(1);
    EXPECT_EQ(f1.channel, 3);
    EXPECT_EQ(f1.hp_freq, 500);
    EXPECT_EQ(f1.lp_freq, 4000);
    EXPECT_EQ(f1.lp_slope, 6);

    rec.posts.clear();
    // A slope byte is signed: 0xFE is -2, which the controller turns off.
    Dsp(0x05, {0, 0, 1, 1, 1, 0x00, 0x50, 0xFE, 1, 0x4E, 0x20, 2});
    ASSERT_EQ(rec.posts.size(), 1u);
    EXPECT_EQ(rec.Rec<DspFilterValue>(0).hp_slope, -2);
    EXPECT_EQ(rec.Rec<DspFilterValue>(0).lp_slope, 2);

    rec.posts.clear();
    // Mix bytes: one record per output with the routing mask.
    Dsp(0x0B, {0, 4, 0, 2, 0x05, 0x00, 0x3F});
    ASSERT_EQ(rec.posts.size(), 3u);
    EXPECT_EQ(rec.Rec<DspMixValue>(0).source, 4);
    EXPECT_EQ(rec.Rec<DspMixValue>(0).mask, 0x05);
    EXPECT_EQ(rec.Rec<DspMixValue>(2).channel, 2);
    EXPECT_EQ(rec.Rec<DspMixValue>(2).mask, 0x3F);
}

TEST_F(DecoderTest, ChannelValueRepliesCarryTheirSubcommand) {
    for (uint8_t sub : {0x09, 0x0A, 0x0D, 0x12, 0x34, 0x49}) {
        rec.posts.clear();
        Dsp(sub, {1, 0, 6, 7, 0x01, 0x00});
        ASSERT_EQ(rec.posts.size(), 2u) << int(sub);
        ExpectPost(1, Target::Main, WM_READ_DSP_VALUE, sub);
        EXPECT_EQ(rec.Rec<DspChannelValue>(0).scene, 1);
        EXPECT_EQ(rec.Rec<DspChannelValue>(0).channel, 6);
        EXPECT_EQ(rec.Rec<DspChannelValue>(0).value, 1);
        EXPECT_EQ(rec.Rec<DspChannelValue>(1).channel, 7);
        EXPECT_EQ(rec.Rec<DspChannelValue>(1).value, 0);
    }
}

TEST_F(DecoderTest, EmptyRangePostsNothing) {
    const Bytes h = {0, 0, 3, 2};
    for (uint8_t sub : {0x05, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0D, 0x12, 0x34, 0x49, 0x4A, 0x20,
                        0x21, 0x22, 0x37, 0x38, 0x43})
        Dsp(sub, h);
    Dsp(0x3E, {0, 0, 3, 2, 0, 100, 0, 2, 0, 0, 0, 0, 10, 0, 50});
    Dsp(0x06, {0, 0, 2, 6, 5});
    Dsp(0x23, {0, 0, 2, 6, 5});
    Dsp(0x24, {0, 0, 1, 6, 5});
    Dsp(0x27, {3, 2});
    Dsp(0x40, {0, 3, 2});
    Dsp(0x41, {0, 3, 2});
    EXPECT_TRUE(rec.posts.empty());
}

TEST_F(DecoderTest, CompressorBlockFillsEveryChannelOfTheRange) {
    // bypass 1, noise 40.5 - 100, ratio 4.5, knee 2.0, attack 300, release 1200
    Dsp(0x3E, {0, 0, 0, 3, 1, 40, 5, 4, 5, 2, 0, 0x01, 0x2C, 0x04, 0xB0});
    ASSERT_EQ(rec.posts.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const auto& c = rec.Rec<DspCompressor>(size_t(i));
        EXPECT_EQ(c.channel, i);
        EXPECT_EQ(c.bypass, 1);
        EXPECT_FLOAT_EQ(c.noise, -59.5f);
        EXPECT_FLOAT_EQ(c.ratio, 4.5f);
        EXPECT_FLOAT_EQ(c.knee, 2.0f);
        EXPECT_EQ(c.attack, 300);
        EXPECT_EQ(c.release, 1200);
    }
}

TEST_F(DecoderTest, Compressor2ThresholdIsSignedAndReleaseInMilliseconds) {
    Dsp(0x4A, {0, 0, 4, 5, 0xEC, 0xFB, 0x00, 0x0A, 0x01, 0x05,  //
               0x00, 0xFB, 0x01, 0xF4, 0x00, 0x03});
    ASSERT_EQ(rec.posts.size(), 2u);
    const auto& a = rec.Rec<DspCompressor2>(0);
    EXPECT_EQ(a.channel, 4);
    EXPECT_FLOAT_EQ(a.threshold, -20.5f);
    EXPECT_EQ(a.attack, 10);
    EXPECT_EQ(a.release, 1500);
    const auto& b = rec.Rec<DspCompressor2>(1);
    EXPECT_FLOAT_EQ(b.threshold, -0.5f);
    EXPECT_EQ(b.attack, 500);
    EXPECT_EQ(b.release, 300);
}

TEST_F(DecoderTest, SingleValuesArePostedAsPlainNumbers) {
    struct Case {
        uint8_t sub;
        Bytes data;
        intptr_t value;
    };
    const Case cases[] = {
        {0x01, {0x52}, 82}, {0x02, {0xF4}, -12},  {0x03, {0xFE}, -2},
        {0x04, {1}, 1},     {0x26, {0xC4}, -60},  {0x32, {0x01, 0x02}, 258},
        {0x39, {3}, 3},     {0x3A, {0xF0}, 240},  {0x3B, {1}, 1},
        {0x3F, {0}, 0},     {0x44, {0x55}, 0x55}, {0x46, {0}, 0},
        {0x4B, {2}, 2},     {0x4E, {1}, 1},
    };
    for (const Case& c : cases) {
        rec.posts.clear();
        Dsp(c.sub, c.data);
        ASSERT_EQ(rec.posts.size(), 1u) << int(c.sub);
        ExpectPost(0, Target::Main, WM_READ_DSP_VALUE, c.sub);
        EXPECT_EQ(rec.posts[0].lParam, c.value) << int(c.sub);
        EXPECT_EQ(rec.posts[0].record, nullptr);
    }
}

TEST_F(DecoderTest, WholeRangeRecords) {
    Dsp(0x22, {0, 2, 1, 3, 1, 0, 1});
    ASSERT_EQ(rec.posts.size(), 1u);
    ExpectPost(0, Target::Main, WM_READ_DSP_VALUE, 0x22);
    const auto& in = rec.Rec<DspInputBytes>(0);
    EXPECT_EQ(in.source, 2);
    EXPECT_EQ(in.first, 1);
    EXPECT_EQ(in.last, 3);
    EXPECT_EQ(in.values[0], 0);  // absolute channel index
    EXPECT_EQ(in.values[1], 1);
    EXPECT_EQ(in.values[2], 0);
    EXPECT_EQ(in.values[3], 1);

    rec.posts.clear();
    Dsp(0x24, {0, 3, 2, 4, 6, 0xFB, 0x00, 0x0A});
    ASSERT_EQ(rec.posts.size(), 1u);
    const auto& mt = rec.Rec<DspInputMixTrim>(0);
    EXPECT_EQ(mt.source, 3);
    EXPECT_EQ(mt.input, 2);
    EXPECT_EQ(mt.out_first, 4);
    EXPECT_EQ(mt.out_last, 6);
    EXPECT_EQ(int8_t(mt.trims[0]), -5);  // indexed from out_first
    EXPECT_EQ(mt.trims[2], 10);

    rec.posts.clear();
    Dsp(0x41, {4, 6, 7, 1, 0});
    ASSERT_EQ(rec.posts.size(), 1u);
    const auto& d = rec.Rec<DspDistortValues>(0);
    EXPECT_EQ(d.source, 4);
    EXPECT_EQ(d.values[6], 1);
    EXPECT_EQ(d.values[7], 0);

    rec.posts.clear();
    Dsp(0x43, {0, 0, 0, 1, 0x01, 0x2C, 0x00, 0x64});
    const auto& sd = rec.Rec<DspSpkDist>(0);
    EXPECT_EQ(sd.distance[0], 300);
    EXPECT_EQ(sd.distance[1], 100);

    rec.posts.clear();
    Dsp(0x38, {0, 0, 2, 3, 1, 2});
    ASSERT_EQ(rec.posts.size(), 1u);
    ExpectPost(0, Target::Main, WM_READ_DSP_VALUE, 0x38);
    EXPECT_EQ(rec.Rec<DspQFactModes>(0).modes[2], 1);
    EXPECT_EQ(rec.Rec<DspQFactModes>(0).modes[3], 2);
}

TEST_F(DecoderTest, RecordsGoToTheirWindows) {
    Dsp(0x42, {0x78, 0x56, 0x34, 0x12, 0xDD, 0xCC, 0xBB, 0xAA});
    Dsp(0x27, {0, 1, 40, 5, 100, 0});
    Dsp(0x23, {0, 1, 2, 0, 0, 0x03, 0xE8, 2, 50, 20, 5});
    ASSERT_EQ(rec.posts.size(), 3u);

    ExpectPost(0, Target::Memory, WM_READ_MEM_VALUE, 0x42);
    EXPECT_EQ(rec.Rec<DspMemData>(0).address, 0x12345678u);
    EXPECT_EQ(rec.Rec<DspMemData>(0).data, 0xAABBCCDDu);

    ExpectPost(1, Target::Noise, WM_READ_DSP_VALUE, 0x27);
    const auto& n = rec.Rec<DspInputNoise>(1);
    EXPECT_EQ(n.first, 0);
    EXPECT_EQ(n.last, 1);
    EXPECT_FLOAT_EQ(n.level[0], -59.5f);
    EXPECT_FLOAT_EQ(n.level[1], 0.0f);

    ExpectPost(2, Target::Main, WM_READ_DSP_VALUE, 0x23);
    const auto& band = rec.Rec<DspEqBand>(2);
    EXPECT_EQ(band.channel, 2);
    EXPECT_EQ(band.freq, 1000);
    EXPECT_FLOAT_EQ(band.q, 2.5f);  // hundredths
    EXPECT_FLOAT_EQ(band.gain, 2.5f);
}

TEST_F(DecoderTest, SmallRecords) {
    Dsp(0x0E, {0, 1, 0x01, 0x23, 0x45, 0x67});
    Dsp(0x31, {2, 0, 9, 9, 9, 9});
    Dsp(0x0F, {0, 1});
    Dsp(0x35, {0x15});
    Dsp(0x36, {0, 3, 2});
    Dsp(0x83, {0, 3, 1});
    Dsp(0x45, {1, 0});
    Dsp(0x47, {0, 1, 2, 83, 4, 40});
    Dsp(0x4D, {0, 1, 83, 4, 2});
    Dsp(0x4C, {0, 0, 4, 1, 0, 1, 0});
    ASSERT_EQ(rec.posts.size(), 10u);
    EXPECT_EQ(rec.Rec<DspLinkInfo>(0).link, 1);
    EXPECT_EQ(rec.Rec<DspLinkInfo>(0).links[3], 0x67);
    ExpectPost(1, Target::Main, WM_READ_DSP_VALUE, 0x31);
    EXPECT_EQ(rec.Rec<DspLinkInfo>(1).scene, 2);
    EXPECT_EQ(rec.Rec<DspLockInfo>(2).lock, 1);
    EXPECT_EQ(rec.Rec<DspSpkConfig>(3).config, 0x15);
    EXPECT_EQ(rec.Rec<DspMixType>(4).type, 2);
    ExpectPost(5, Target::Main, WM_READ_DSP_VALUE, 0x83);
    EXPECT_EQ(rec.Rec<DspMixType>(5).type, 1);
    EXPECT_EQ(rec.Rec<DspRemOut>(6).out1, 1);
    EXPECT_EQ(rec.Rec<DspRemOut>(6).out2, 0);
    const auto& csm = rec.Rec<DspCrossSourceMix>(7);
    EXPECT_EQ(csm.channel, 2);
    EXPECT_EQ(csm.second_source, 83);
    EXPECT_EQ(csm.second_channel, 4);
    EXPECT_EQ(csm.second_gain, 40);
    // The CS47048 form names the channel last and has no gain.
    const auto& cs = rec.Rec<DspCrossSourceMix>(8);
    EXPECT_EQ(cs.second_source, 83);
    EXPECT_EQ(cs.second_channel, 4);
    EXPECT_EQ(cs.channel, 2);
    EXPECT_EQ(cs.second_gain, 0);
    EXPECT_EQ(rec.Rec<DspBridge>(9).count, 4);
    EXPECT_EQ(rec.Rec<DspBridge>(9).bridge[2], 1);
}

TEST_F(DecoderTest, OnlyValueReportsOfKnownSubcommandsPost) {
    Dsp(0x06, {0, 0, 2, 3, 3, 0x03, 0xE8, 1, 0x01, 0x9E, 14, 5}, OP_ACK);
    Dsp(0x02, {ACK_READY}, OP_ACK);
    Dsp(0x0D, {ACK_READY}, OP_ACK);
    Dsp(0x02, {0x10}, 0x12);
    for (uint8_t sub : {0x0C, 0x10, 0x1C, 0x1D, 0x25, 0x2A, 0x33, 0x48, 0x4F, 0x82, 0xFF})
        Dsp(sub, {0, 0, 0, 1, 1, 1});
    // Calibration reports are only logged.
    Dsp(0x13, {11, 0, 0, 50, 2});
    Dsp(0x14, {0, 0, 0, 1, 1, 50, 2, 25});
    Dsp(0x1A, {0, 0, 1, 0, 0, 0x03, 0xE8, 0, 0xFE, 0xCE});
    Dsp(0x11, {0});
    Dsp(0x00, {2, 81, 82});
    EXPECT_TRUE(rec.posts.empty());
}

// A reply claims more than it carries, or more than its record holds.
TEST_F(DecoderTest, CraftedRangesAndLengthsStayWithinFrameAndRecord) {
    // Claims 11 channels of delay, carries two.
    Dsp(0x07, {0, 0, 0, 10, 2, 1, 0xF4, 0, 0, 0});
    // Claims bands 0 to 30, carries one.
    Dsp(0x06, {0, 0, 2, 0, 30, 0x03, 0xE8, 1, 0x01, 0x9E, 14, 5});
    // Claims a 50-byte bridge list, carries 10.
    Dsp(0x4C, {0, 0, 50, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    // A source list that runs past the frame.
    Dsp(0x00, {200, 1, 2});
    // A compressor block cut short.
    Dsp(0x3E, {0, 0, 0, 7, 1, 40});
    EXPECT_TRUE(rec.posts.empty());

    // Channels 0 to 40 arrive in full: the record keeps channels 0 to 15.
    Bytes in = {0, 0, 0, 40};
    for (int c = 0; c <= 40; ++c) in.push_back(uint8_t(c));
    Dsp(0x20, in);
    ASSERT_EQ(rec.posts.size(), 1u);
    const auto& ib = rec.Rec<DspInputBytes>(0);
    EXPECT_EQ(ib.first, 0);
    EXPECT_EQ(ib.last, kRecordChannels - 1);
    EXPECT_EQ(ib.values[15], 15);

    // A range wholly outside the record is dropped.
    rec.posts.clear();
    Dsp(0x21, {0, 0, 20, 25, 1, 1, 1, 1, 1, 1});
    Dsp(0x40, {0, 16, 17, 1, 1});
    EXPECT_TRUE(rec.posts.empty());

    // Mix trims indexed from out_first: at most 16 outputs.
    Bytes mt = {0, 0, 1, 3, 33};
    for (int o = 3; o <= 33; ++o) mt.push_back(uint8_t(o));
    Dsp(0x24, mt);
    ASSERT_EQ(rec.posts.size(), 1u);
    EXPECT_EQ(rec.Rec<DspInputMixTrim>(0).out_first, 3);
    EXPECT_EQ(rec.Rec<DspInputMixTrim>(0).out_last, 18);
    EXPECT_EQ(rec.Rec<DspInputMixTrim>(0).trims[15], 18);

    // Noise levels: 2 bytes per channel, cut to 16 channels.
    rec.posts.clear();
    Bytes nz = {0, 20};
    for (int c = 0; c <= 20; ++c) nz.insert(nz.end(), {uint8_t(100 + c), 0});
    Dsp(0x27, nz);
    ASSERT_EQ(rec.posts.size(), 1u);
    EXPECT_EQ(rec.Rec<DspInputNoise>(0).last, 15);
    EXPECT_FLOAT_EQ(rec.Rec<DspInputNoise>(0).level[15], 15.0f);

    // A bridge list longer than the record keeps its first 20 bytes.
    rec.posts.clear();
    Bytes br = {0, 0, 30};
    for (int i = 0; i < 30; ++i) br.push_back(uint8_t(i));
    Dsp(0x4C, br);
    ASSERT_EQ(rec.posts.size(), 1u);
    EXPECT_EQ(rec.Rec<DspBridge>(0).count, kRecordBridgeBytes);
    EXPECT_EQ(rec.Rec<DspBridge>(0).bridge[19], 19);
}

// Every packet type, subcommand and data length up to a full frame, with the
// data bytes all 0xFF (the largest ranges, counts and lengths a reply can
// name): nothing may read past the frame (address sanitizer), and every
// record posted keeps its ranges inside its arrays.
TEST_F(DecoderTest, EveryShortOrMaximalReplyStaysInBounds) {
    const Decoder decoders[] = {dsp_ack_process, flash_ack_process, mcu_ack_process,
                                ktv_ack_process};
    for (Decoder decode : decoders) {
        for (int sub = 0; sub < 256; ++sub) {
            for (uint8_t op : {OP_UPDATE, OP_ACK}) {
                for (size_t len = 0; len <= 58; ++len) {
                    for (uint8_t fill : {uint8_t(0xFF), uint8_t(0x00), uint8_t(0x0A)}) {
                        Feed(decode, uint8_t(sub), op, Bytes(len, fill), rec, status);
                    }
                }
            }
        }
        // Frames too short to hold an op.
        const uint8_t one[1] = {0x06};
        decode(1, one, status, rec.sink());
        decode(2, one, status, rec.sink());
        decode(0, nullptr, status, rec.sink());
    }
    for (const Posted& p : rec.posts) {
        const Record* r = p.record.get();
        if (auto* x = dynamic_cast<const DspInputBytes*>(r)) {
            EXPECT_LE(x->first, x->last);
            EXPECT_LT(x->last, kRecordChannels);
        } else if (auto* x = dynamic_cast<const DspInputMixTrim*>(r)) {
            EXPECT_LE(x->out_first, x->out_last);
            EXPECT_LT(x->out_last - x->out_first, kRecordChannels);
        } else if (auto* x = dynamic_cast<const DspInputNoise*>(r)) {
            EXPECT_LT(x->last, kRecordChannels);
        } else if (auto* x = dynamic_cast<const DspQFactModes*>(r)) {
            EXPECT_LT(x->last, kRecordChannels);
        } else if (auto* x = dynamic_cast<const DspDistortValues*>(r)) {
            EXPECT_LT(x->last, kRecordChannels);
        } else if (auto* x = dynamic_cast<const DspSpkDist*>(r)) {
            EXPECT_LT(x->last, kRecordChannels);
        } else if (auto* x = dynamic_cast<const DspBridge*>(r)) {
            EXPECT_LE(x->count, kRecordBridgeBytes);
        } else if (auto* x = dynamic_cast<const McuPassword*>(r)) {
            EXPECT_LE(x->password_len, kMcuPasswordBytes);
            EXPECT_LE(x->remark_len, kMcuRemarkBytes);
        } else if (auto* x = dynamic_cast<const McuByteString*>(r)) {
            EXPECT_LE(x->length, kMcuByteStringBytes);
        }
    }
    EXPECT_FALSE(rec.posts.empty());
}

// The reply table: every row is named, and a decoder reads what its row's
// layout names. The shortest reply the layout allows, carrying two items,
// posts those two to the row's window (one record or two); one byte fewer
// posts nothing. The other header bytes are 0xFF, so that a decoder reading
// its range from elsewhere finds an empty or an overlong one.
TEST_F(DecoderTest, EveryReplyRowIsNamedAndItsLayoutIsWhatItsDecoderReads) {
    for (const DspReply& row : DspReplies()) {
        SCOPED_TRACE(row.name ? row.name : "unnamed");
        ASSERT_NE(row.name, nullptr) << int(row.code);
        EXPECT_STRNE(row.name, "");
        if (!row.decode || row.post == ReplyPost::None) continue;
        const ReplyLayout& layout = row.layout;
        ASSERT_NE(layout.kind, ReplyLayout::Kind::None);
        Bytes data(layout.header, 0xFF);
        if (layout.kind == ReplyLayout::Kind::Range) {
            data[layout.at] = 0;
            data[layout.at + 1u] = 1;
            data.resize(layout.header + 2u * layout.stride, 1);
        } else if (layout.kind == ReplyLayout::Kind::Counted) {
            data[layout.at] = 2;
            data.resize(layout.header + 2u * layout.stride, 1);
        }
        const Target target = row.post == ReplyPost::Noise    ? Target::Noise
                              : row.post == ReplyPost::Memory ? Target::Memory
                                                              : Target::Main;
        const uint32_t msg = row.post == ReplyPost::Memory ? WM_READ_MEM_VALUE : WM_READ_DSP_VALUE;
        rec.posts.clear();
        Dsp(row.code, data);
        ASSERT_FALSE(rec.posts.empty()) << data.size() << " bytes";
        EXPECT_LE(rec.posts.size(), 2u);
        for (size_t i = 0; i < rec.posts.size(); ++i) ExpectPost(i, target, msg, row.code);

        rec.posts.clear();
        data.pop_back();
        Dsp(row.code, data);
        EXPECT_TRUE(rec.posts.empty()) << data.size() << " bytes";
    }
}

// The flash and MCU tables: every row is named, and a decoder posts to the
// main window exactly when its row says so, as its own message with the
// subcommand. Each decoding row gets a long reply of its op, every byte
// ACK_READY, which every decoder takes whole.
TEST_F(DecoderTest, EveryFlashAndMcuRowIsNamedAndPostsWhereItSays) {
    struct Table {
        std::span<const LinkReply> rows;
        Decoder decode;
        uint32_t msg;
    };
    const Table tables[] = {{FlashReplies(), flash_ack_process, WM_READ_SENCE_VALUE},
                            {McuReplies(), mcu_ack_process, WM_READ_MCU_VALUE}};
    for (const Table& t : tables) {
        for (const LinkReply& row : t.rows) {
            SCOPED_TRACE(row.name ? row.name : "unnamed");
            ASSERT_NE(row.name, nullptr) << int(row.code);
            EXPECT_STRNE(row.name, "");
            if (!row.decode) continue;
            status.sys_upg_status = UPG_START;
            rec.posts.clear();
            Feed(t.decode, row.code, row.op, Bytes(40, ACK_READY), rec, status);
            size_t toMain = 0;
            for (size_t i = 0; i < rec.posts.size(); ++i) {
                if (rec.posts[i].target != Target::Main) continue;
                ++toMain;
                ExpectPost(i, Target::Main, t.msg, row.code);
            }
            EXPECT_EQ(toMain, row.postsMain ? 1u : 0u);
        }
    }
}

// --- CMD_FLASH ---------------------------------------------------------------

TEST_F(DecoderTest, SceneNameRules) {
    struct Case {
        const char* what;
        Bytes name;
        bool erased;
    };
    Bytes ff(16, 0xFF), odd(16, 0x61), oneEven(16, 0xFF), rock(16, 0x00);
    oneEven[7] = 0xFE;
    std::memcpy(rock.data(), "Rock", 4);
    Bytes terminated(16, 0x61);
    terminated[15] = 0x00;
    const Case cases[] = {{"erased flash", ff, true},
                          {"all odd bytes", odd, true},
                          {"one even byte", oneEven, false},
                          {"zero-padded name", rock, false},
                          {"terminator among odd bytes", terminated, false}};
    for (const Case& c : cases) {
        rec.posts.clear();
        Bytes data(1 + c.name.size());
        data[0] = 4;  // scene slot
        std::copy(c.name.begin(), c.name.end(), data.begin() + 1);
        Flash(0x0B, OP_UPDATE, data);
        ASSERT_EQ(rec.posts.size(), 1u) << c.what;
        ExpectPost(0, Target::Main, WM_READ_SENCE_VALUE, 11);
        const auto& info = rec.Rec<SceneNameInfo>(0);
        EXPECT_EQ(info.index, 3) << c.what;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(info.name[i], c.erased ? 0 : c.name[size_t(i)]) << c.what << " byte " << i;
    }
    // A name cut short is dropped; an acknowledgement of a name carries none.
    rec.posts.clear();
    Flash(0x0B, OP_UPDATE, {4, 'R', 'o'});
    Flash(0x0B, OP_ACK, {ACK_READY, 4});
    EXPECT_TRUE(rec.posts.empty());
}

TEST_F(DecoderTest, SceneStorageReplies) {
    Flash(0x08, OP_ACK, {ACK_READY, 3});
    Flash(0x08, OP_ACK, {ACK_NOT_READY, 3});
    Flash(0x0A, OP_ACK, {ACK_READY, 5});
    Flash(0x0E, OP_UPDATE, {7});
    Flash(0x0F, OP_UPDATE, {0x02, 0x03});
    Flash(0x09, OP_ACK, {ACK_READY, 1, 0});
    Flash(0x05, OP_UPDATE, {1, 2, 3});
    ASSERT_EQ(rec.posts.size(), 4u);
    ExpectPost(0, Target::Scene, WM_READ_SENCE_VALUE, 3);
    EXPECT_EQ(rec.posts[0].lParam, 0);
    ExpectPost(1, Target::Scene, WM_SCENE_DELETED, 5);
    ExpectPost(2, Target::Scene, WM_SCENE_ID, 14);
    EXPECT_EQ(rec.posts[2].lParam, 7);
    ExpectPost(3, Target::Main, WM_READ_SENCE_VALUE, 15);
    EXPECT_EQ(rec.Rec<SceneValidMask>(3).mask, 0x0203);
}

// --- upgrade acknowledgements ------------------------------------------------

TEST_F(DecoderTest, UpgradeAcknowledgementsDriveTheUpgradeState) {
    struct Case {
        int32_t before;
        uint8_t type;  // CMD_MCU or CMD_FLASH
        uint8_t sub;
        uint8_t op;
        uint8_t d0;
        int32_t after;
    };
    const Case cases[] = {
        {UPG_ENTER, CMD_MCU, 0x01, OP_ACK, ACK_READY, UPG_START},
        {UPG_ENTER, CMD_MCU, 0xA0, OP_ACK, ACK_READY, UPG_START},
        {UPG_ENTER, CMD_MCU, 0x01, OP_ACK, ACK_NOT_READY, UPG_ENTER},
        {UPG_ENTER, CMD_MCU, 0x01, OP_UPDATE, ACK_READY, UPG_ENTER},
        {UPG_START, CMD_MCU, 0x02, OP_ACK, ACK_READY, UPG_READY},
        {UPG_START, CMD_MCU, 0xA1, OP_ACK, ACK_READY, UPG_READY},
        {UPG_START, CMD_MCU, 0x02, OP_ACK, ACK_NOT_READY, UPG_FAIL},
        {UPG_START, CMD_MCU, 0xA1, OP_ACK, 0x33, UPG_FAIL},
        {UPG_START, CMD_FLASH, 0x03, OP_ACK, ACK_READY, UPG_READY},
        {UPG_IDLE, CMD_FLASH, 0x03, OP_ACK, ACK_READY, UPG_IDLE},
        {UPG_START, CMD_FLASH, 0x03, OP_ACK, ACK_NOT_READY, UPG_FAIL},
        {UPG_START, CMD_FLASH, 0x03, OP_ACK, 0x33, UPG_START},
    };
    for (const Case& c : cases) {
        status.sys_upg_status = c.before;
        Feed(c.type == CMD_MCU ? mcu_ack_process : flash_ack_process, c.sub, c.op, {c.d0}, rec,
             status);
        EXPECT_EQ(status.sys_upg_status.load(), c.after)
            << "type " << int(c.type) << " sub " << int(c.sub) << " d0 " << int(c.d0);
    }
    EXPECT_TRUE(rec.posts.empty());
}

// --- CMD_MCU -------------------------------------------------------------------

TEST_F(DecoderTest, HandshakeRecordsModelAndMode) {
    Mcu(0x08, OP_UPDATE, {0x00, 0x59, 0x01, 0x14});
    EXPECT_EQ(status.model.load(), 89);
    EXPECT_EQ(status.mcu_is_normal_mode.load(), 1);
    ASSERT_EQ(rec.posts.size(), 1u);
    ExpectPost(0, Target::Main, WM_READ_MCU_VALUE, 0x08);
    EXPECT_EQ(rec.Rec<McuHandshakeInfo>(0).model, 89);
    EXPECT_EQ(rec.Rec<McuHandshakeInfo>(0).master_version, 1);
    EXPECT_EQ(rec.Rec<McuHandshakeInfo>(0).slave_version, 20);

    Mcu(0x08, OP_UPDATE, {0xF0, 0x33, 0x00, 0x01});
    EXPECT_EQ(status.model.load(), 89);
    EXPECT_EQ(status.mcu_is_normal_mode.load(), 0);
    ASSERT_EQ(rec.posts.size(), 2u);
    ExpectPost(1, Target::Main, WM_DEVICE_ABNORMAL, 0);
    EXPECT_EQ(rec.posts[1].lParam, 0);

    // A handshake without its versions changes nothing.
    Mcu(0x08, OP_UPDATE, {0x00, 0x33});
    Mcu(0x08, OP_ACK, {0x00, 0x33, 1, 1});
    EXPECT_EQ(status.model.load(), 89);
    EXPECT_EQ(rec.posts.size(), 2u);
}

TEST_F(DecoderTest, McuValues) {
    status.mcu_is_normal_mode = 1;
    Mcu(0x92, OP_UPDATE, {0xFB});
    Mcu(0x91, OP_UPDATE, {0x0B, 0xB8});
    Mcu(0x0B, OP_UPDATE, {1, 2, 3, 4});
    Mcu(0x0C, OP_UPDATE, {7});
    Mcu(0x93, OP_UPDATE, {0});
    ASSERT_EQ(rec.posts.size(), 4u);
    ExpectPost(0, Target::Main, WM_READ_MCU_VALUE, 0x92);
    EXPECT_EQ(rec.posts[0].lParam, -5);
    ExpectPost(1, Target::Main, WM_READ_MCU_VALUE, 0x91);
    EXPECT_EQ(rec.posts[1].lParam, 3000);
    ExpectPost(2, Target::Main, WM_READ_MCU_VALUE, 0x0B);
    EXPECT_EQ(rec.Rec<McuFlashVersion>(2).version[0], 1);
    EXPECT_EQ(rec.Rec<McuFlashVersion>(2).version[3], 4);
    EXPECT_EQ(status.bootloader_version.load(), 7);
    ExpectPost(3, Target::Main, WM_READ_MCU_VALUE, 0x93);
    EXPECT_EQ(rec.posts[3].lParam, 0);
    EXPECT_EQ(status.mcu_is_normal_mode.load(), 0);

    // Ignored replies and unknown subcommands post nothing.
    Mcu(0x60, OP_UPDATE, {});
    Mcu(0x90, OP_ACK, {ACK_READY});
    Mcu(0x92, OP_ACK, {ACK_READY});
    Mcu(0x03, OP_ACK, {ACK_READY});
    Mcu(0x77, OP_UPDATE, {1});
    EXPECT_EQ(rec.posts.size(), 4u);
}

TEST_F(DecoderTest, PasswordAndByteStrings) {
    Mcu(0x0D, OP_UPDATE, {4, '1', '2', '3', '4', 3, 'a', 'b', 'c'});
    Mcu(0x41, OP_UPDATE, {3, 9, 8, 7});
    ASSERT_EQ(rec.posts.size(), 2u);
    ExpectPost(0, Target::Main, WM_READ_MCU_VALUE, 0x0D);
    const auto& pw = rec.Rec<McuPassword>(0);
    EXPECT_EQ(pw.password_len, 4);
    EXPECT_EQ(std::memcmp(pw.password, "1234", 4), 0);
    EXPECT_EQ(pw.remark_len, 3);
    EXPECT_EQ(std::memcmp(pw.remark, "abc", 3), 0);
    ExpectPost(1, Target::Main, WM_READ_MCU_VALUE, 0x41);
    EXPECT_EQ(rec.Rec<McuByteString>(1).length, 3);
    EXPECT_EQ(rec.Rec<McuByteString>(1).bytes[2], 7);
}

TEST_F(DecoderTest, CraftedPasswordAndStringLengthsAreCut) {
    // Password length 14 (room 12), remark length 200 with 5 bytes present.
    Bytes pw = {14};
    for (int i = 0; i < 14; ++i) pw.push_back(uint8_t('A' + i));
    pw.push_back(200);
    for (int i = 0; i < 5; ++i) pw.push_back(uint8_t('a' + i));
    Mcu(0x0D, OP_UPDATE, pw);
    // Password length past the frame: no remark length at all.
    Mcu(0x0D, OP_UPDATE, {50, 'x', 'y'});
    // A byte string that names 40 bytes and carries 30.
    Bytes bs = {40};
    for (int i = 0; i < 30; ++i) bs.push_back(uint8_t(i));
    Mcu(0x41, OP_UPDATE, bs);
    Mcu(0x41, OP_UPDATE, {9, 1});

    ASSERT_EQ(rec.posts.size(), 4u);
    const auto& a = rec.Rec<McuPassword>(0);
    EXPECT_EQ(a.password_len, kMcuPasswordBytes);
    EXPECT_EQ(a.password[11], 'L');
    EXPECT_EQ(a.remark_len, 5);  // where the reply put it, after all 14 password bytes
    EXPECT_EQ(a.remark[0], 'a');
    const auto& b = rec.Rec<McuPassword>(1);
    EXPECT_EQ(b.password_len, 2);
    EXPECT_EQ(b.remark_len, 0);
    EXPECT_EQ(rec.Rec<McuByteString>(2).length, kMcuByteStringBytes);
    EXPECT_EQ(rec.Rec<McuByteString>(2).bytes[15], 15);
    EXPECT_EQ(rec.Rec<McuByteString>(3).length, 1);
}

// --- CMD_KTV -------------------------------------------------------------------

TEST_F(DecoderTest, KaraokeValues) {
    struct Case {
        uint8_t item;
        Bytes data;
        intptr_t value;
    };
    const Case cases[] = {{1, {60, 0, 0}, 60}, {4, {12}, 12},   {5, {0x01, 0x2C}, 300},
                          {8, {3, 1, 1}, 3},   {9, {0xFE}, -2}, {10, {0x05}, 5},
                          {10, {0x80}, -128},  {7, {200}, 200}};
    for (const Case& c : cases) {
        rec.posts.clear();
        Ktv(c.item, OP_UPDATE, c.data);
        ASSERT_EQ(rec.posts.size(), 1u) << int(c.item);
        ExpectPost(0, Target::Main, WM_READ_KTV_VALUE, c.item);
        EXPECT_EQ(rec.posts[0].lParam, c.value) << int(c.item);
    }
    rec.posts.clear();
    Ktv(11, OP_UPDATE, {1});
    Ktv(0, OP_UPDATE, {1});
    Ktv(1, OP_ACK, {ACK_READY});
    Ktv(5, OP_UPDATE, {1});  // echo delay needs both bytes
    EXPECT_TRUE(rec.posts.empty());
}

// The diagnostic log shows each reply as the unit's engineers read it.
TEST_F(DecoderTest, LogLines) {
    const std::string path =
        ::testing::TempDir() + "corvel-decoders-" + std::to_string(getpid()) + ".log";
    ASSERT_TRUE(LogOpen(path));
    Dsp(0x83, {0, 3, 1});
    Dsp(0x4E, {1});
    Dsp(0x45, {1, 0});
    Flash(0x0B, OP_UPDATE,
          {4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
           0xFF, 0x41});
    Ktv(9, OP_UPDATE, {0xFE});
    LogClose();
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path.c_str());
    const std::string log = text.str();

    // The subcommand's name continues the line without a second time stamp.
    const std::string stamp = "\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] ";
    EXPECT_TRUE(std::regex_search(
        log, std::regex("(^|\\n)" + stamp +
                        "dsp_ack_process \\d+, cmd\\(0x00000083\\), OP\\(dd\\), DSP_MIX_TYPE2\\n")))
        << log;
    // Code 78 is past the named part of the table: its number is logged.
    EXPECT_TRUE(std::regex_search(
        log, std::regex(stamp + "dsp_ack_process \\d+, cmd\\(0x0000004e\\), OP\\(dd\\), 78\\n")));
    EXPECT_NE(log.find("MIX_TYPE2 OP=0xdd, scene =0, source = 0x3, mix_type(1)\n"),
              std::string::npos);
    EXPECT_NE(log.find("DSP_NOISE_GATE OP=0xdd, NOISE_GATE = 1\n"), std::string::npos);
    EXPECT_NE(log.find("DSP_REM_OUT OP=0xdd, REM_OUT1 = 1, REM_OUT2 = 0\n"), std::string::npos);
    EXPECT_NE(log.find("scene_name->index(3), name -->> 0xffffffff, 0xffffffff, "),
              std::string::npos);
    EXPECT_NE(log.find("0x41, \n m_payload: 0xff, 0xff, "), std::string::npos);
    EXPECT_NE(log.find("KTV_BASS_GAIN  low freq gain=-2\n"), std::string::npos);
}

}  // namespace

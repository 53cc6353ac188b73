// The reply parser: byte streams in, verified frames out. Reports are fed the
// way ReadHIDData feeds them (push every byte, then drain), one call per
// report, so that state carried between reports is exercised too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/rx_parser.h"

namespace {

struct Frame {
    uint8_t length;
    uint8_t type;
    std::vector<uint8_t> payload;  // L-1 bytes
    bool operator==(const Frame&) const = default;
};

class ParserFeed {
  public:
    void Report(const std::vector<uint8_t>& bytes) {
        for (uint8_t b : bytes) parser.push_byte(b);
        parser.drain([] { return true; },
                     [this](uint8_t length, uint8_t type, const uint8_t* payload) {
                         frames.push_back(Frame{
                             length, type, std::vector<uint8_t>(payload, payload + (length - 1))});
                     });
    }
    RxParser parser;
    std::vector<Frame> frames;
};

// A well-formed reply frame: AA 55 L type payload checksum.
std::vector<uint8_t> MakeFrame(uint8_t type, const std::vector<uint8_t>& payload) {
    const uint8_t length = uint8_t(payload.size() + 1);
    std::vector<uint8_t> f{0xAA, 0x55, length, type};
    unsigned sum = length + type;
    for (uint8_t b : payload) {
        f.push_back(b);
        sum += b;
    }
    f.push_back(uint8_t(0u - sum));
    return f;
}

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<uint8_t> kHandshake{0xAA, 0x55, 0x07, 0x03, 0x08, 0xDD,
                                      0x00, 0x59, 0x01, 0x14, 0xA3};
const Frame kHandshakeFrame{7, 3, {0x08, 0xDD, 0x00, 0x59, 0x01, 0x14}};
const std::vector<uint8_t> kDspAck{0xAA, 0x55, 0x03, 0x01, 0x02, 0xEE, 0x0C};
const Frame kDspAckFrame{3, 1, {0x02, 0xEE}};

struct StreamCase {
    const char* name;
    std::vector<std::vector<uint8_t>> reports;
    std::vector<Frame> frames;
};

class ParserStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(ParserStreamTest, YieldsExactlyTheValidFrames) {
    ParserFeed feed;
    for (const auto& r : GetParam().reports) feed.Report(r);
    EXPECT_EQ(feed.frames, GetParam().frames);
}

std::vector<uint8_t> WithLastByteChanged(std::vector<uint8_t> f) {
    f.back() ^= 0x01;
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ParserStreamTest,
    ::testing::Values(
        StreamCase{"Handshake", {kHandshake}, {kHandshakeFrame}},
        StreamCase{"DspAck", {kDspAck}, {kDspAckFrame}},
        StreamCase{"NoiseBeforeFrame",
                   {Cat({0x00, 0x13, 0x55, 0x37, 0xFF}, kHandshake)},
                   {kHandshakeFrame}},
        StreamCase{
            "TwoFramesInOneReport", {Cat(kDspAck, kHandshake)}, {kDspAckFrame, kHandshakeFrame}},
        StreamCase{"BadChecksumThenGoodFrame",
                   {Cat(WithLastByteChanged(kHandshake), kDspAck)},
                   {kDspAckFrame}},
        // After 0xAA every byte but 0x55 is skipped.
        StreamCase{
            "AaZero55Syncs", {{0xAA, 0x00, 0x55, 0x03, 0x01, 0x02, 0xEE, 0x0C}}, {kDspAckFrame}},
        // A stray 0xAA in front: the next 0xAA is skipped while waiting for
        // 0x55, so the frame still parses.
        StreamCase{"StrayAaBeforeFrame", {Cat({0xAA}, kDspAck)}, {kDspAckFrame}},
        StreamCase{"SplitAfterLength",
                   {{0xAA, 0x55, 0x07}, {0x03, 0x08, 0xDD, 0x00, 0x59, 0x01, 0x14, 0xA3}},
                   {kHandshakeFrame}},
        StreamCase{"SplitBeforeChecksum",
                   {{0xAA, 0x55, 0x07, 0x03, 0x08, 0xDD, 0x00, 0x59, 0x01, 0x14}, {0xA3}},
                   {kHandshakeFrame}},
        StreamCase{"SplitBetweenSyncBytes",
                   {{0x00, 0xAA}, {0x55, 0x03, 0x01, 0x02, 0xEE, 0x0C}},
                   {kDspAckFrame}},
        // L = 0 never reaches a checksum position: the frame runs to position
        // 64 and is abandoned; the parser then finds the next frame.
        StreamCase{
            "LengthZeroAbandoned",
            {Cat({0xAA, 0x55, 0x00, 0x01}, std::vector<uint8_t>(60, 0x00)), Cat({0x00}, kDspAck)},
            {kDspAckFrame}}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// L = 61 puts the checksum at position 64: the checksum position is tested
// before the 64 limit, so the frame (65 bytes, two reports) is accepted.
TEST(ParserLength, SixtyOneIsTheLongestAccepted) {
    std::vector<uint8_t> payload(60);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(0x10 + i);
    const auto frame = MakeFrame(CMD_DSP, payload);
    ASSERT_EQ(frame.size(), 65u);
    ParserFeed feed;
    feed.Report({frame.begin(), frame.begin() + 64});
    EXPECT_TRUE(feed.frames.empty());
    feed.Report({frame.begin() + 64, frame.end()});
    ASSERT_EQ(feed.frames.size(), 1u);
    EXPECT_EQ(feed.frames[0], (Frame{61, CMD_DSP, payload}));
}

// L = 62 and above run past position 63: abandoned at position 64 (that byte
// is swallowed), then the parser hunts again and the next frame is decoded.
TEST(ParserLength, LongerFramesAreAbandonedAndTheNextOneParses) {
    for (uint8_t length : {uint8_t(62), uint8_t(100), uint8_t(255)}) {
        SCOPED_TRACE(int(length));
        std::vector<uint8_t> stream{0xAA, 0x55, length, CMD_DSP};
        stream.resize(64, 0x42);  // positions 4 to 63 are payload
        stream.push_back(0x99);   // position 64: abandoned here
        ParserFeed feed;
        feed.Report({stream.begin(), stream.begin() + 64});
        feed.Report(Cat({stream.begin() + 64, stream.end()}, kDspAck));
        ASSERT_EQ(feed.frames.size(), 1u);
        EXPECT_EQ(feed.frames[0], kDspAckFrame);
        EXPECT_EQ(feed.parser.temp_index(), 0);
    }
}

// The checksum covers L, the type and every payload byte: a change in any of
// them drops the frame.
TEST(ParserChecksum, EveryCoveredByteMatters) {
    for (size_t at = 2; at + 1 < kHandshake.size(); ++at) {
        SCOPED_TRACE(at);
        auto bad = kHandshake;
        bad[at] ^= 0x20;
        ParserFeed feed;
        feed.Report(Cat(bad, std::vector<uint8_t>(64, 0x00)));
        for (const Frame& f : feed.frames) EXPECT_NE(f, kHandshakeFrame);
    }
    EXPECT_EQ(RxParser::packet_checksum(7, 3, kHandshakeFrame.payload.data()) & 0xFF, 0xA3u);
}

// The ring keeps working across its 1024-byte wrap: many reports through one
// parser, each frame reassembled, nothing lost or repeated.
TEST(ParserRing, WrapsWithoutLosingFrames) {
    ParserFeed feed;
    const auto report = Cat(kDspAck, Cat(std::vector<uint8_t>(7, 0x00), kHandshake));
    for (int i = 0; i < 300; ++i) feed.Report(report);
    ASSERT_EQ(feed.frames.size(), 600u);
    for (size_t i = 0; i < feed.frames.size(); ++i)
        EXPECT_EQ(feed.frames[i], i % 2 ? kHandshakeFrame : kDspAckFrame);
    EXPECT_EQ(feed.parser.Unread(), 0u);
}

// Resetting the ring for an upgrade forgets unread bytes but keeps the
// parser's position; draining stops while the unit is gone.
TEST(ParserRing, ResetForgetsUnreadBytesAndDrainStopsWhenDisconnected) {
    ParserFeed feed;
    for (uint8_t b : kHandshake) feed.parser.push_byte(b);
    int allowed = 3;  // the unit goes away after three bytes
    feed.parser.drain(
        [&] { return allowed-- > 0; },
        [&](uint8_t, uint8_t, const uint8_t*) { ADD_FAILURE() << "no frame expected"; });
    EXPECT_EQ(feed.parser.temp_index(), 3);
    EXPECT_EQ(feed.parser.Unread(), kHandshake.size() - 3);
    feed.parser.ResetRing();
    EXPECT_EQ(feed.parser.Unread(), 0u);
    // Position 3 expects the type byte: the rest of the handshake completes it.
    feed.Report({0x03, 0x08, 0xDD, 0x00, 0x59, 0x01, 0x14, 0xA3});
    ASSERT_EQ(feed.frames.size(), 1u);
    EXPECT_EQ(feed.frames[0], kHandshakeFrame);
}

}  // namespace

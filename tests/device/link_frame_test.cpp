// Command frames as they leave the link, byte for byte, taken from the
// simulated unit's log of received reports.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/device/link_test_support.h"

namespace {

struct FrameCase {
    const char* name;
    std::function<void(DeviceLink&)> send;
    std::vector<uint8_t> head;  // the report's first bytes; the rest must be zero
};

class LinkFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(LinkFrameTest, WritesTheExactReport) {
    ShortTiming timing;
    SimLink sim(timing);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    sim.unit->ClearReceived();

    GetParam().send(*sim.link);

    const auto received = sim.unit->Received();
    ASSERT_EQ(received.size(), 1u);
    const std::vector<uint8_t>& report = received[0].report;
    ASSERT_EQ(report.size(), 65u);
    std::vector<uint8_t> expected(65, 0);
    std::copy(GetParam().head.begin(), GetParam().head.end(), expected.begin());
    EXPECT_EQ(report, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, LinkFrameTest,
    ::testing::Values(FrameCase{"PcConnect1",
                                [](DeviceLink& l) { EXPECT_TRUE(l.PC_Connect(1)); },
                                {0x00, 0xAA, 0x55, 0x04, 0x03, 0x1F, 0xBB, 0x01, 0x1E}},
                      FrameCase{"PcConnect0",
                                [](DeviceLink& l) { EXPECT_TRUE(l.PC_Connect(0)); },
                                {0x00, 0xAA, 0x55, 0x04, 0x03, 0x1F, 0xBB, 0x00, 0x1F}},
                      // An empty payload gives L = 3.
                      FrameCase{"HandConnect",
                                [](DeviceLink& l) { EXPECT_TRUE(l.Hand_Connect()); },
                                {0x00, 0xAA, 0x55, 0x03, 0x03, 0x08, 0xBB, 0x37}},
                      FrameCase{"GetEqChannel2Bands0To6",
                                [](DeviceLink& l) { EXPECT_TRUE(l.Get_EQ(0, 0, 2, 0, 6)); },
                                {0x00, 0xAA, 0x55, 0x08, 0x01, 0x06, 0x66, 0x00, 0x00, 0x02, 0x00,
                                 0x06, 0x83}},
                      FrameCase{"GetAcc",
                                [](DeviceLink& l) { EXPECT_TRUE(l.Get_Acc()); },
                                {0x00, 0xAA, 0x55, 0x03, 0x03, 0x92, 0x66, 0x02}},
                      FrameCase{"SetAccNow",
                                [](DeviceLink& l) { l.Set_Acc(0xFB, true); },
                                {0x00, 0xAA, 0x55, 0x04, 0x03, 0x92, 0xBB, 0xFB, 0xB1}},
                      FrameCase{"FactoryDefault",
                                [](DeviceLink& l) { EXPECT_TRUE(l.MCU_Factory_Default()); },
                                {0x00, 0xAA, 0x55, 0x03, 0x03, 0x90, 0xBB, 0xAF}}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

// The longest payload a report holds is 57 bytes; its checksum is the last
// byte of the 65. One byte more is refused rather than written past the frame.
TEST(LinkFrame, FullPayloadFillsTheReportAndLongerIsRefused) {
    ShortTiming timing;
    SimLink sim(timing);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    sim.unit->ClearReceived();

    std::vector<uint8_t> payload(57);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i + 1);
    ASSERT_TRUE(sim.link->SendCtrlCommand(CMD_DSP_DWRITE, 0x01, OP_SET, payload.data(), 57));
    std::vector<uint8_t> tooLong(58, 0x11);
    EXPECT_FALSE(sim.link->SendCtrlCommand(CMD_DSP_DWRITE, 0x01, OP_SET, tooLong.data(), 58));

    const auto received = sim.unit->Received();
    ASSERT_EQ(received.size(), 1u);
    const auto& r = received[0].report;
    ASSERT_EQ(r.size(), 65u);
    EXPECT_EQ(r[3], 60);  // L = 57 + 3
    unsigned sum = 0;
    for (size_t i = 3; i < 65; ++i) sum += r[i];
    EXPECT_EQ(sum % 256, 0u) << "bytes 3 to 64 must sum to zero";
    EXPECT_EQ(std::vector<uint8_t>(r.begin() + 7, r.begin() + 64), payload);
}

// While closed nothing is written and the send fails.
TEST(LinkFrame, NothingIsWrittenWhileClosed) {
    ShortTiming timing;
    SimLink sim(timing);
    EXPECT_FALSE(sim.link->PC_Connect(1));
    EXPECT_FALSE(sim.link->Hand_Connect());
    EXPECT_TRUE(sim.unit->Received().empty());
}

}  // namespace

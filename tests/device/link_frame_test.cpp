// Command frames as they leave the link, taken from the simulated unit's log
// of received reports: the one path from an operation through the real link
// and framing to the unit. The encoders' and the framing's bytes are checked
// without a link in command_test.cpp.
#include <gtest/gtest.h>

#include <vector>

#include "device/command.h"
#include "tests/device/link_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A setter and a getter, each sent at once: the unit receives FrameCommand's
// reports, parses them into the encoders' fields, and answers each.
TEST(LinkFrame, SetterAndGetterReachTheUnitAsFramed) {
    ShortTiming timing;
    SimLink sim(timing);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    sim.unit->ClearReceived();

    EXPECT_TRUE(sim.link->EQ_Ctrl(0, 0, 2, 3, 1000, 1.414f, -3.5f, true));
    EXPECT_TRUE(sim.link->Get_EQ(0, 0, 2, 0, 6));

    const auto received = sim.Commands();
    ASSERT_EQ(received.size(), 2u);
    const auto setter = FrameCommand(dspcmd::EQ_Ctrl(0, 0, 2, 3, 1000, 1.414f, -3.5f));
    ASSERT_TRUE(setter.has_value());
    EXPECT_EQ(received[0].report, Bytes(setter->begin(), setter->end()));
    EXPECT_EQ(received[0].cmd, CMD_DSP);
    EXPECT_EQ(received[0].subcmd, 0x06);
    EXPECT_EQ(received[0].optype, OP_SET);
    EXPECT_EQ(received[0].payload, (Bytes{0, 0, 2, 3, 0x03, 0xE8, 0x01, 0x01, 0x9E, 0x0E, 0x05}));

    Bytes getter = {0x00, 0xAA, 0x55, 0x08, 0x01, 0x06, 0x66, 0x00, 0x00, 0x02, 0x00, 0x06, 0x83};
    getter.resize(65, 0);
    EXPECT_EQ(received[1].report, getter);
}

// A payload no report holds is refused rather than written past the frame.
TEST(LinkFrame, LongerPayloadThanAReportHoldsIsNotWritten) {
    ShortTiming timing;
    SimLink sim(timing);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    sim.unit->ClearReceived();

    const Bytes tooLong(58, 0x11);
    EXPECT_FALSE(sim.link->SendCtrlCommand(CMD_DSP_DWRITE, 0x01, OP_SET, tooLong.data(), 58));
    EXPECT_FALSE(sim.link->Submit(DspCommand{CMD_DSP_DWRITE, 0x01, OP_SET, tooLong}, true));
    EXPECT_TRUE(sim.unit->Received().empty());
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

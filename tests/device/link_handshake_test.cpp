// The connection sequence's MCU side: PC_Connect, the handshake and what it
// leaves in the link's state.
#include <gtest/gtest.h>

#include <functional>

#include "tests/device/link_test_support.h"

namespace {

TEST(LinkHandshake, NormalUnitReportsModelAndVersions) {
    ShortTiming timing;
    SimLink sim(timing);
    EXPECT_EQ(sim.link->model(), -1);
    EXPECT_EQ(sim.link->mcu_is_normal_mode(), 0);
    EXPECT_EQ(sim.link->pc_model_id, 89);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    ASSERT_TRUE(sim.link->PC_Connect(1));
    ASSERT_TRUE(sim.link->Hand_Connect());
    EXPECT_EQ(sim.link->model(), 89);
    EXPECT_EQ(sim.link->mcu_is_normal_mode(), 1);
    EXPECT_TRUE(sim.link->HandshakeAccepted());
    const auto* info = sim.posts.First<McuHandshakeInfo>(WM_READ_MCU_VALUE, 0x08);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->model, 89);
    EXPECT_EQ(info->master_version, 1);
    EXPECT_EQ(info->slave_version, 20);
}

TEST(LinkHandshake, ForeignModelIsNotAccepted) {
    ShortTiming timing;
    SimUnitOptions options;
    options.model = 77;
    SimLink sim(timing, options);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    ASSERT_TRUE(sim.link->Hand_Connect());
    EXPECT_EQ(sim.link->model(), 77);
    EXPECT_EQ(sim.link->mcu_is_normal_mode(), 1);
    EXPECT_FALSE(sim.link->HandshakeAccepted());
}

// A unit in its boot loader answers 0xF0: abnormal is posted, the mode drops
// to 0 and the model keeps the value of the last good handshake.
TEST(LinkHandshake, BootLoaderPostsAbnormalAndKeepsModel) {
    ShortTiming timing;
    SimLink sim(timing);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    ASSERT_TRUE(sim.link->Hand_Connect());
    ASSERT_EQ(sim.link->model(), 89);

    sim.unit->SetBootloader(true);
    sim.unit->SetModel(12);
    ASSERT_TRUE(sim.link->Hand_Connect());
    EXPECT_EQ(sim.posts.Count(WM_DEVICE_ABNORMAL), 1u);
    EXPECT_EQ(sim.link->mcu_is_normal_mode(), 0);
    EXPECT_EQ(sim.link->model(), 89);
    EXPECT_FALSE(sim.link->HandshakeAccepted());
}

TEST(LinkHandshake, BootLoaderFromTheStartLeavesModelUnset) {
    ShortTiming timing;
    SimUnitOptions options;
    options.bootloader = true;
    SimLink sim(timing, options);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    ASSERT_TRUE(sim.link->Hand_Connect());
    EXPECT_EQ(sim.posts.Count(WM_DEVICE_ABNORMAL), 1u);
    EXPECT_EQ(sim.link->model(), -1);
    EXPECT_FALSE(sim.link->HandshakeAccepted());
}

// No answer within the reply time: the handshake fails.
TEST(LinkHandshake, SilentUnitFailsTheHandshake) {
    ShortTiming timing(/*replyMs=*/50);
    SimLink sim(timing);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    sim.unit->DropNextReply();
    EXPECT_FALSE(sim.link->Hand_Connect());
    EXPECT_EQ(sim.posts.Count(WM_READ_MCU_VALUE), 0u);
    EXPECT_FALSE(sim.link->HandshakeAccepted());
}

// The answer is taken from whichever report within the reply time carries
// it: after an unrelated report, split over two reports, or both.
struct AnswerCase {
    const char* name;
    std::function<void(SimUnit&)> before;  // done to the unit before Hand_Connect
};

TEST(LinkHandshake, AnswerFoundAmongTheReportsOfTheWait) {
    const AnswerCase cases[] = {
        {"ping first", [](SimUnit& u) { u.SendPing(); }},
        {"unrelated frame first",
         [](SimUnit& u) { u.SendFrame(CMD_DSP, 0x02, OP_UPDATE, {0xEC}); }},
        {"two unrelated reports first",
         [](SimUnit& u) {
             u.SendKaraoke(1);
             u.SendFrame(CMD_FLASH, 0x0F, OP_UPDATE, {0, 0});
         }},
        {"answer split", [](SimUnit& u) { u.SplitNextFrame(); }},
        {"unrelated then split answer",
         [](SimUnit& u) {
             u.SendPing();
             u.SplitNextFrame();
         }},
        {"noise and split answer",
         [](SimUnit& u) {
             u.NoiseBeforeNextFrame();
             u.SplitNextFrame();
         }},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShortTiming timing(/*replyMs=*/1000);
        SimLink sim(timing);
        ASSERT_TRUE(sim.link->OpenHIDDevice());
        c.before(*sim.unit);
        EXPECT_TRUE(sim.link->Hand_Connect());
        EXPECT_TRUE(sim.link->HandshakeAccepted());
        EXPECT_EQ(sim.link->model(), 89);
        EXPECT_NE(sim.posts.First<McuHandshakeInfo>(WM_READ_MCU_VALUE, 0x08), nullptr);
        EXPECT_EQ(sim.unit->PendingReports(), 0u) << "reading stopped at the answer";
    }
}

// Other reports but no answer: the handshake fails once the reply time is
// over, having read each report as it came.
TEST(LinkHandshake, UnrelatedReportsAreNoAnswer) {
    ShortTiming timing(/*replyMs=*/300);
    SimLink sim(timing);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    sim.unit->SendKaraoke(1);
    sim.unit->SendPing();
    sim.unit->DropNextReply();
    const long long start = TickMs();
    EXPECT_FALSE(sim.link->Hand_Connect());
    EXPECT_GE(TickMs() - start, 250);
    EXPECT_LT(TickMs() - start, 3000);
    EXPECT_EQ(sim.posts.Count(WM_READ_KTV_VALUE), 1u);
    EXPECT_EQ(sim.posts.First<McuHandshakeInfo>(WM_READ_MCU_VALUE, 0x08), nullptr);
    EXPECT_EQ(sim.port->reads.load(), 3) << "two reports, then one wait to the end";
    EXPECT_TRUE(sim.link->IsConnected());
}

// A boot loader's answer ends the wait as well.
TEST(LinkHandshake, BootLoaderAnswerAfterAPing) {
    ShortTiming timing(/*replyMs=*/1000);
    SimUnitOptions options;
    options.bootloader = true;
    SimLink sim(timing, options);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    sim.unit->SendPing();
    EXPECT_TRUE(sim.link->Hand_Connect());
    EXPECT_EQ(sim.posts.Count(WM_DEVICE_ABNORMAL), 1u);
}

// Model and mode survive closing and reopening; the next handshake rewrites
// them.
TEST(LinkHandshake, StateSurvivesReconnection) {
    ShortTiming timing;
    SimLink sim(timing);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    ASSERT_TRUE(sim.link->Hand_Connect());
    sim.link->CloseHIDDevice(true);
    EXPECT_EQ(sim.link->model(), 89);
    EXPECT_EQ(sim.link->mcu_is_normal_mode(), 1);
    sim.unit->SetModel(90);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    ASSERT_TRUE(sim.link->Hand_Connect());
    EXPECT_EQ(sim.link->model(), 90);
}

// ACC: the queued setter changes the unit; the getter's reply posts the value
// as a signed byte.
TEST(LinkMcu, AccRoundTripIsSigned) {
    ShortTiming timing;
    SimLink sim(timing);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    sim.link->Set_Acc(0xFB, true);
    ASSERT_TRUE(sim.link->Get_Acc());
    ASSERT_EQ(sim.posts.Count(WM_READ_MCU_VALUE), 1u);
    intptr_t value = 0;
    ASSERT_TRUE(sim.posts.Value(WM_READ_MCU_VALUE, 0x92, value));
    EXPECT_EQ(value, -5);
}

}  // namespace

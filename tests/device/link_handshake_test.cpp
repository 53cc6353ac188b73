// The connection sequence's MCU side: PC_Connect, the handshake and what it
// leaves in the link's state.
#include <gtest/gtest.h>

#include "tests/device/link_test_support.h"

namespace {

TEST(LinkHandshake, NormalUnitReportsModelAndVersions) {
    ShortTiming timing;
    SimLink sim;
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
    SimLink sim(options);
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
    SimLink sim;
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
    SimLink sim(options);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    ASSERT_TRUE(sim.link->Hand_Connect());
    EXPECT_EQ(sim.posts.Count(WM_DEVICE_ABNORMAL), 1u);
    EXPECT_EQ(sim.link->model(), -1);
    EXPECT_FALSE(sim.link->HandshakeAccepted());
}

// No answer within the reply time: the handshake fails.
TEST(LinkHandshake, SilentUnitFailsTheHandshake) {
    ShortTiming timing(/*replyMs=*/50);
    SimLink sim;
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    sim.unit->DropNextReply();
    EXPECT_FALSE(sim.link->Hand_Connect());
    EXPECT_EQ(sim.posts.Count(WM_READ_MCU_VALUE), 0u);
    EXPECT_FALSE(sim.link->HandshakeAccepted());
}

// Model and mode survive closing and reopening; the next handshake rewrites
// them.
TEST(LinkHandshake, StateSurvivesReconnection) {
    ShortTiming timing;
    SimLink sim;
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
    SimLink sim;
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    sim.link->Set_Acc(0xFB, true);
    ASSERT_TRUE(sim.link->Get_Acc());
    ASSERT_EQ(sim.posts.Count(WM_READ_MCU_VALUE), 1u);
    intptr_t value = 0;
    ASSERT_TRUE(sim.posts.Value(WM_READ_MCU_VALUE, 0x92, value));
    EXPECT_EQ(value, -5);
}

}  // namespace

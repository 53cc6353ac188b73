// The catalogue's operations over a link to the simulated unit: the
// queued-or-immediate rule and the wait each command takes. Their bytes are
// the encoders' and are checked without a link in command_test.cpp.

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "base/timing.h"
#include "device/catalogue.h"
#include "device/device_link.h"
#include "simulator/sim_unit.h"
#include "units/sim_port.h"

namespace {

using Bytes = std::vector<uint8_t>;

class CatalogueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Timing t;
        t.replyMs = 500;
        t.flashMs = 500;
        Open(t);
    }
    // A link with these waits on a fresh unit, what it sent on opening forgotten.
    void Open(const Timing& timing) {
        if (link) link->CloseHIDDevice(false);
        unit = std::make_shared<SimUnit>();
        link = std::make_unique<DeviceLink>(
            std::make_unique<SimPort>(unit), [](Posted) {}, timing);
        ASSERT_TRUE(link->OpenHIDDevice());
        unit->ClearReceived();
    }
    void TearDown() override {
        link->CloseHIDDevice(false);
        link.reset();
    }
    std::vector<SimReceived> Commands() const {
        std::vector<SimReceived> out;
        for (SimReceived& r : unit->Received())
            if (r.valid) out.push_back(std::move(r));
        return out;
    }

    std::shared_ptr<SimUnit> unit;
    std::unique_ptr<DeviceLink> link;
};

TEST_F(CatalogueTest, QueuedFormGoesThroughTheSendingThreadOrIsDropped) {
    const uint8_t on[] = {1};
    EXPECT_TRUE(link->Solo_Ctrl(0, 0, 5, 5, on, false));
    EXPECT_TRUE(link->Get_Input_Noise(0, 5, false));
    const long long end = TickMs() + 3000;
    while (Commands().size() < 2 && TickMs() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto got = Commands();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].subcmd, 0x34);
    EXPECT_EQ(got[0].payload, (Bytes{0, 0, 5, 5, 1}));
    EXPECT_EQ(got[1].subcmd, 0x27);

    while (!link->queue_idle() && TickMs() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    unit->ClearReceived();
    link->DisableQueue();
    EXPECT_FALSE(link->Mute_Ctrl(1, false));
    EXPECT_FALSE(link->EQ_Ctrl(0, 0, 0, 0, 1000, 1.0f, 0.0f, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(unit->Received().empty());
    link->EnableQueue();
}

// Scene save, read and delete wait the flash's long time for their answer;
// the other commands the reply time.
TEST_F(CatalogueTest, FlashCommandsWaitTheFlashTime) {
    Timing t;
    t.replyMs = 20;
    t.flashMs = 600;
    Open(t);

    unit->DropNextReply();
    long long start = TickMs();
    EXPECT_FALSE(link->DeleteScene(4));
    EXPECT_GE(TickMs() - start, 550);

    unit->DropNextReply();
    start = TickMs();
    EXPECT_FALSE(link->SetSceneName(4, "x", 1));
    EXPECT_LT(TickMs() - start, 400);

    unit->DropNextReply();
    start = TickMs();
    EXPECT_FALSE(link->Get_Scene_Valid());
    EXPECT_LT(TickMs() - start, 400);
}

}  // namespace

// The unit going away under the link, against the simulated unit through the
// real framing and parser: the first failed exchange closes the link, a wait
// for a report blocks instead of spinning, and nothing is sent afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "tests/device/link_test_support.h"

namespace {

struct LossCase {
    const char* name;
    // Runs one exchange on a link whose unit has just gone; returns its result.
    std::function<bool(DeviceLink&)> exchange;
};

// Whatever the exchange, the unit's absence is found by the first port call
// and closes the link: one failed read at most, no retries, no wait for the
// reply time (the real 10 s here).
TEST(LinkLoss, FirstFailedExchangeClosesTheLink) {
    const LossCase cases[] = {
        {"read", [](DeviceLink& l) { return l.ReadHIDData(l.rx_report(), 10000); }},
        {"getter", [](DeviceLink& l) { return l.Get_Acc(); }},
        {"write", [](DeviceLink& l) { return l.PC_Connect(1); }},
        {"handshake", [](DeviceLink& l) { return l.Hand_Connect(); }},
    };
    for (const LossCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShortTiming timing(/*replyMs=*/10000);
        SimLink sim(timing);
        ASSERT_TRUE(sim.link->OpenHIDDevice());
        sim.unit->Unplug();
        const long long start = TickMs();
        EXPECT_FALSE(c.exchange(*sim.link));
        EXPECT_LT(TickMs() - start, 3000) << "waited for the reply time";
        EXPECT_FALSE(sim.link->IsConnected());
        EXPECT_LE(sim.port->failedReads.load(), 1);

        // Closed: later exchanges do not reach the port at all.
        const int reads = sim.port->reads.load();
        EXPECT_FALSE(sim.link->Get_Main_Volume());
        EXPECT_EQ(sim.port->reads.load(), reads);
    }
}

// The unit leaving while a reader waits: the reader returns at once with the
// link closed, having asked the port once.
TEST(LinkLoss, ReaderWaitingWhenTheUnitLeaves) {
    ShortTiming timing(/*replyMs=*/10000);
    SimLink sim(timing);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    std::atomic<bool> done{false};
    std::thread reader([&] {
        sim.link->ReadHIDData(sim.link->rx_report(), 10000);
        done = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return sim.port->reads.load() == 1; }));
    sim.unit->Unplug();
    EXPECT_TRUE(WaitUntil([&] { return done.load(); }, 3000));
    reader.join();
    EXPECT_FALSE(sim.link->IsConnected());
    EXPECT_EQ(sim.port->reads.load(), 1);
}

// A reply that never comes (the unit still there) costs the reply time, spent
// blocked in the port: one read, next to no processor time.
TEST(LinkLoss, WaitingForALostReplyBlocks) {
    ShortTiming timing(/*replyMs=*/400);
    SimLink sim(timing);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    sim.unit->DropNextReply();
    const long long wallStart = TickMs();
    const long long cpuStart = ThreadCpuMs();
    EXPECT_FALSE(sim.link->Get_Acc());
    const long long wall = TickMs() - wallStart;
    const long long cpu = ThreadCpuMs() - cpuStart;
    EXPECT_GE(wall, 350);
    EXPECT_LT(cpu, wall / 2) << "spun while waiting";
    EXPECT_EQ(sim.port->reads.load(), 1);
    EXPECT_TRUE(sim.link->IsConnected()) << "a late reply is no removal";
}

// Closed by the loss, the link opens again once the unit is back, and the
// parser picks up where it was.
TEST(LinkLoss, ReopensWhenTheUnitIsBack) {
    ShortTiming timing;
    SimLink sim(timing);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    sim.unit->UnplugAfter(1);
    EXPECT_FALSE(sim.link->Get_Acc());
    EXPECT_FALSE(sim.link->IsConnected());
    sim.unit->Replug();
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    EXPECT_TRUE(sim.link->Get_Acc());
    EXPECT_EQ(sim.posts.Count(WM_READ_MCU_VALUE), 1u);
}

// The probe looks at the unit without taking its reports.
TEST(LinkLoss, ProbeLeavesReportsForTheReader) {
    ShortTiming timing;
    SimLink sim(timing);
    EXPECT_FALSE(sim.link->ProbeUnit()) << "nothing open";
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    sim.unit->SendKaraoke(1);
    EXPECT_TRUE(sim.link->ProbeUnit());
    EXPECT_TRUE(sim.link->ReadHIDData(sim.link->rx_report(), 1000));
    EXPECT_EQ(sim.posts.Count(WM_READ_KTV_VALUE), 1u);

    sim.unit->Unplug();
    EXPECT_FALSE(sim.link->ProbeUnit());
    EXPECT_FALSE(sim.link->IsConnected());
    EXPECT_EQ(sim.port->reads.load(), 1);
}

}  // namespace

// The queued-or-immediate rule and the sending thread.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "base/log.h"
#include "tests/device/link_test_support.h"

namespace {

std::vector<uint8_t> AccValues(const std::vector<SimReceived>& commands) {
    std::vector<uint8_t> out;
    for (const auto& c : commands)
        if (c.cmd == CMD_MCU && c.subcmd == 0x92 && c.optype == OP_SET)
            out.push_back(c.payload.at(0));
    return out;
}

// Queued commands go out in order on the sending thread; the idle flag drops
// on enqueue and comes back only after the last command's reply was read.
TEST(LinkQueue, QueuedCommandsAreSentInOrderThenIdle) {
    ShortTiming timing(/*replyMs=*/300);
    SimUnitOptions options;
    options.latencyMs = 2;  // replies take a moment, so a premature idle would show
    SimLink sim(timing, options);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    ASSERT_TRUE(WaitUntil([&] { return sim.link->queue_idle() == 1; }));

    // The first command's reply is lost: the thread sits in its read while
    // the rest is queued behind it.
    sim.unit->DropNextReply();
    sim.link->Set_Acc(1, false);
    EXPECT_EQ(sim.link->queue_idle(), 0);
    ASSERT_TRUE(WaitUntil([&] { return sim.unit->Received().size() == 1; }));
    for (uint8_t v = 2; v <= 10; ++v) {
        sim.link->Set_Acc(v, false);
        EXPECT_EQ(sim.link->queue_idle(), 0);
    }
    ASSERT_TRUE(WaitUntil([&] { return sim.link->queue_idle() == 1; }));
    EXPECT_EQ(sim.link->QueuedCount(), 0u);
    EXPECT_EQ(AccValues(sim.Commands()), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(sim.unit->PendingReports(), 0u) << "idle before the last reply was read";
}

// Sent now: written and answered before the call returns, queue untouched.
TEST(LinkQueue, ImmediateFormWritesAndReadsAtOnce) {
    ShortTiming timing;
    SimLink sim(timing);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    ASSERT_TRUE(WaitUntil([&] { return sim.link->queue_idle() == 1; }));
    sim.link->Set_Acc(7, true);
    EXPECT_EQ(AccValues(sim.Commands()), std::vector<uint8_t>{7});
    EXPECT_EQ(sim.unit->PendingReports(), 0u);
    EXPECT_EQ(sim.link->queue_idle(), 1);
    EXPECT_EQ(sim.unit->Switches().acc, 7);
}

// With the queue disabled the queued form sends nothing and leaves the idle
// flag alone; the immediate form still goes out.
TEST(LinkQueue, DisabledQueueDropsQueuedForm) {
    ShortTiming timing;
    SimLink sim(timing);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    ASSERT_TRUE(WaitUntil([&] { return sim.link->queue_idle() == 1; }));
    sim.link->DisableQueue();
    EXPECT_FALSE(sim.link->queue_enabled());
    sim.link->Set_Acc(3, false);
    EXPECT_FALSE(sim.link->Mute_Ctrl(1, false));
    EXPECT_EQ(sim.link->queue_idle(), 1);
    EXPECT_EQ(sim.link->QueuedCount(), 0u);
    sim.link->Set_Acc(4, true);
    EXPECT_EQ(AccValues(sim.Commands()), std::vector<uint8_t>{4});

    sim.link->EnableQueue();
    sim.link->Set_Acc(5, false);
    ASSERT_TRUE(WaitUntil([&] { return sim.link->queue_idle() == 1; }));
    EXPECT_EQ(AccValues(sim.Commands()), (std::vector<uint8_t>{4, 5}));
}

// While the unit is closed the thread still takes queued commands; they fail
// to send and are discarded, and the queue goes idle.
TEST(LinkQueue, ClosedUnitDiscardsQueuedCommands) {
    ShortTiming timing;
    SimLink sim(timing);
    for (uint8_t v = 0; v < 5; ++v) sim.link->Set_Acc(v, false);
    ASSERT_TRUE(WaitUntil([&] { return sim.link->queue_idle() == 1; }));
    EXPECT_EQ(sim.link->QueuedCount(), 0u);
    EXPECT_TRUE(sim.unit->Received().empty());
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Destroying the link with commands still queued writes none of them: each
// is logged and freed.
TEST(LinkQueue, DestructionFreesQueuedCommandsUnsent) {
    ShortTiming timing(/*replyMs=*/300);
    const std::string logPath = ::testing::TempDir() + "link_queue_destroy.log";
    ASSERT_TRUE(LogOpen(logPath));
    {
        SimLink sim(timing);
        ASSERT_TRUE(sim.link->OpenHIDDevice());
        sim.unit->DropNextReply();  // the thread waits out the first command's read
        sim.link->Set_Acc(1, false);
        ASSERT_TRUE(WaitUntil([&] { return sim.unit->Received().size() == 1; }));
        for (uint8_t v = 2; v <= 4; ++v) sim.link->Set_Acc(v, false);
        EXPECT_EQ(sim.link->QueuedCount(), 3u);
        sim.link.reset();
        EXPECT_EQ(AccValues(sim.Commands()), std::vector<uint8_t>{1});
    }
    LogClose();
    const std::string log = ReadFile(logPath);
    std::remove(logPath.c_str());
    EXPECT_NE(log.find("McuCmdThread start\n"), std::string::npos);
    EXPECT_NE(log.find("McuCmdThread end\n"), std::string::npos);
    // One "get mcmd" line for the command sent and one for each freed unsent.
    size_t count = 0;
    for (size_t at = log.find("get mcmd 0x03 subcmd 0x92 optype 0xbb len 0x01 cmd_data: 0x0");
         at != std::string::npos; at = log.find("get mcmd 0x03 subcmd 0x92", at + 1))
        ++count;
    EXPECT_EQ(count, 4u);
    EXPECT_NE(log.find("cmd_data: 0x04\n"), std::string::npos);
    EXPECT_LT(log.find("cmd_data: 0x04\n"), log.find("McuCmdThread end\n"));
}

// A link destroyed right after construction ends its thread (the thread must
// not revive the running flag after the destructor cleared it).
TEST(LinkQueue, ImmediateDestructionEnds) {
    for (int i = 0; i < 50; ++i) {
        SimLink sim(Timing{});
        sim.link->Set_Acc(1, false);
        sim.link.reset();
    }
    SUCCEED();
}

}  // namespace

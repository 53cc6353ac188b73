#include "units/sim_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "tests/simulator/wire_helpers.h"

using namespace simtest;

namespace {

TEST(SimPortTest, OpensOnlyTheUnitsIdsAndReadsItsStrings) {
    auto unit = std::make_shared<SimUnit>();
    SimPort port(unit);
    ASSERT_TRUE(port.Init());
    EXPECT_FALSE(port.Open(0x0483, 0x5751));
    ASSERT_TRUE(port.Open(0x0483, 0x5750));
    EXPECT_TRUE(port.SetNonBlocking(true));

    std::wstring s;
    EXPECT_TRUE(port.GetString(HidPort::StringId::Manufacturer, s));
    EXPECT_EQ(s, L"Corvel");
    EXPECT_TRUE(port.GetString(HidPort::StringId::Product, s));
    EXPECT_EQ(s, L"VELDORAN-6.8");
    EXPECT_TRUE(port.GetString(HidPort::StringId::Serial, s));
    EXPECT_FALSE(s.empty());
    EXPECT_TRUE(port.GetString(HidPort::StringId::Indexed1, s));

    // Failures on demand, per string; an empty identity string fails too.
    port.SetStringFails(HidPort::StringId::Product, true);
    EXPECT_FALSE(port.GetString(HidPort::StringId::Product, s));
    SimIdentity id = unit->Identity();
    id.serial.clear();
    unit->SetIdentity(id);
    EXPECT_FALSE(port.GetString(HidPort::StringId::Serial, s));
    EXPECT_TRUE(port.GetString(HidPort::StringId::Manufacturer, s));
}

TEST(SimPortTest, WriteAndReadThroughThePort) {
    auto unit = std::make_shared<SimUnit>();
    SimPort port(unit);
    ASSERT_TRUE(port.Open(SimPort::kVendorId, SimPort::kProductId));
    const auto cmd = Command(MCU, 0x08, SET);
    EXPECT_EQ(port.Write(cmd.data(), cmd.size()), 65);
    uint8_t buf[64];
    ASSERT_EQ(port.ReadTimeout(buf, sizeof buf, 1000), 64);
    EXPECT_EQ(buf[0], 0xAA);
    EXPECT_EQ(buf[4], 0x08);
    EXPECT_EQ(port.ReadTimeout(buf, sizeof buf, 0), 0);  // nothing more
}

TEST(SimPortTest, CloseUnblocksAWaitingRead) {
    auto unit = std::make_shared<SimUnit>();
    SimPort port(unit);
    ASSERT_TRUE(port.Open(SimPort::kVendorId, SimPort::kProductId));
    auto reader = std::async(std::launch::async, [&] {
        uint8_t buf[64];
        return port.ReadTimeout(buf, sizeof buf, 60000);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    port.Close();
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_LT(reader.get(), 0);
    const auto cmd = Command(DSP, 0x01, GET);
    EXPECT_LT(port.Write(cmd.data(), cmd.size()), 0);
    // Reopening works: the unit itself is still there.
    ASSERT_TRUE(port.Open(SimPort::kVendorId, SimPort::kProductId));
    EXPECT_EQ(port.Write(cmd.data(), cmd.size()), 65);
}

TEST(SimPortTest, RemovalFailsReadsAndWritesAndBlocksReopen) {
    auto unit = std::make_shared<SimUnit>();
    SimPort port(unit);
    ASSERT_TRUE(port.Open(SimPort::kVendorId, SimPort::kProductId));
    auto reader = std::async(std::launch::async, [&] {
        uint8_t buf[64];
        return port.ReadTimeout(buf, sizeof buf, 60000);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    unit->Unplug();
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_LT(reader.get(), 0);
    const auto cmd = Command(DSP, 0x01, GET);
    EXPECT_LT(port.Write(cmd.data(), cmd.size()), 0);
    EXPECT_FALSE(port.LastError().empty());
    port.Close();
    EXPECT_FALSE(port.Open(SimPort::kVendorId, SimPort::kProductId));
    unit->Replug();
    EXPECT_TRUE(port.Open(SimPort::kVendorId, SimPort::kProductId));
}

}  // namespace

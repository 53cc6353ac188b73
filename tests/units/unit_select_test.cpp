#include "units/unit_select.h"

#include "simulator/sim_server.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(UnitSelectTest, MakesPortsByName) {
    std::string error;
    auto sim = MakeUnitPort("sim", Timing{}, &error);
    ASSERT_NE(sim, nullptr);
    EXPECT_TRUE(sim->Init());
    EXPECT_TRUE(sim->Open(0x0483, 0x5750));

    for (const char* bad : {"", "simulate", "unix:", "tcp:1.2.3.4"}) {
        error.clear();
        EXPECT_EQ(MakeUnitPort(bad, Timing{}, &error), nullptr) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(UnitSelectTest, SpecFromArgumentsThenEnvironment) {
    struct Case {
        std::vector<std::string> args;
        const char* env;
        std::string expect;
    };
    const Case cases[] = {
        {{}, nullptr, "hid"},
        {{}, "", "hid"},
        {{}, "unix:/tmp/u.sock", "unix:/tmp/u.sock"},
        {{"--simulate"}, "hid", "sim"},
        {{"--unit=unix:/run/x"}, "sim", "unix:/run/x"},
        {{"--verbose", "--unit=hid"}, "sim", "hid"},
        {{"--unit=sim", "--unit=unix:/a"}, nullptr, "unix:/a"},
    };
    for (const Case& c : cases) {
        if (c.env)
            setenv("CORVEL_DSP_UNIT", c.env, 1);
        else
            unsetenv("CORVEL_DSP_UNIT");
        std::vector<char*> argv{const_cast<char*>("prog")};
        for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        EXPECT_EQ(UnitSpecFromArgs(int(argv.size() - 1), argv.data()), c.expect);
    }
    unsetenv("CORVEL_DSP_UNIT");
}

// The socket unit spec, end to end: the tool's socket transport against the
// simulated unit's server.
TEST(UnitSelectTest, UnixSpecReachesASocketUnit) {
    const std::string path =
        testing::TempDir() + "corvel-select-" + std::to_string(getpid()) + ".sock";
    auto unit = std::make_shared<SimUnit>();
    SimSocketServer server(unit);
    ASSERT_TRUE(server.Listen(path, nullptr));
    std::thread serving([&] { server.Run(); });

    std::string error;
    auto port = MakeUnitPort("unix:" + path, Timing{}, &error);
    EXPECT_NE(port, nullptr) << error;
    if (port == nullptr) {
        server.Stop();
        serving.join();
        return;
    }
    ASSERT_TRUE(port->Init());
    ASSERT_TRUE(port->Open(0x0483, 0x5750));
    std::wstring product;
    EXPECT_TRUE(port->GetString(HidPort::StringId::Product, product));
    EXPECT_EQ(product, L"VELDORAN-6.8");

    // Hand_Connect, written as the tool frames it.
    uint8_t cmd[65] = {0x00, 0xAA, 0x55, 0x03, 0x03, 0x08, 0xBB, 0x37};
    EXPECT_EQ(port->Write(cmd, sizeof cmd), 65);
    uint8_t reply[64] = {};
    ASSERT_EQ(port->ReadTimeout(reply, sizeof reply, 2000), 64);
    const uint8_t expect[] = {0xAA, 0x55, 0x07, 0x03, 0x08, 0xDD, 0x00, 0x59, 0x01, 0x14, 0xA3};
    EXPECT_EQ(std::memcmp(reply, expect, sizeof expect), 0);

    // The unit dropping off the bus is a removal for the port.
    unit->UnplugAfter(0);
    EXPECT_LT(port->ReadTimeout(reply, sizeof reply, 2000), 0);
    port->Close();
    server.Stop();
    serving.join();
}

}  // namespace

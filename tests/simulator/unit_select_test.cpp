#include "simulator/unit_select.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(UnitSelectTest, MakesPortsByName) {
    std::string error;
    auto sim = MakeUnitPort("sim", &error);
    ASSERT_NE(sim, nullptr);
    EXPECT_TRUE(sim->Init());
    EXPECT_TRUE(sim->Open(0x0483, 0x5750));

    for (const char* bad : {"", "simulate", "unix:", "tcp:1.2.3.4"}) {
        error.clear();
        EXPECT_EQ(MakeUnitPort(bad, &error), nullptr) << bad;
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

}  // namespace

// corvel-dspctl info against corvel-dsp-sim: one exit code per kind of unit.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/cli/sim_process.h"
#include "tests/support/ctl_run.h"

namespace {

TEST(InfoCli, NormalUnitPrintsItsIdentityAndExitsZero) {
    SimProcess sim({"--firmware=1.20"});
    const CtlRun r = RunCtl({"info", "--unit=" + sim.unit()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Model: 89"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Firmware: 1.20"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Mode: normal"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST(InfoCli, EnvironmentPicksTheUnitWhenNoOptionIsGiven) {
    SimProcess sim({});
    EXPECT_EQ(RunCtl({"info"}, sim.unit().c_str()).exitCode, 0);
    // The option wins over the environment.
    EXPECT_EQ(RunCtl({"info", "--unit=sim"}, "unix:/nonexistent/socket").exitCode, 0);
}

struct FailureCase {
    std::vector<std::string> simOptions;  // empty: no simulator at all
    bool startSim;
    int exitCode;
};

TEST(InfoCli, EveryFailureHasItsOwnExitCodeAndOneLine) {
    const FailureCase cases[] = {
        {{"--model=77"}, true, 5},
        {{"--bootloader"}, true, 6},
        {{}, false, 3},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.exitCode);
        std::string unit = "unix:" + testing::TempDir() + "/nobody-listens.sock";
        std::unique_ptr<SimProcess> sim;
        if (c.startSim) {
            sim = std::make_unique<SimProcess>(c.simOptions);
            unit = sim->unit();
        }
        const CtlRun r = RunCtl({"info", "--unit=" + unit});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

TEST(InfoCli, BadArgumentsExitWithTwo) {
    EXPECT_EQ(RunCtl({"info", "--unit=serial:COM3"}).exitCode, 2);
    EXPECT_EQ(RunCtl({"info", "--verbose"}).exitCode, 2);
}

}  // namespace

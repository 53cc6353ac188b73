// corvel-dspctl write while its unit, corvel-dsp-sim, is killed outright in
// the middle of a whole push: the tool notices at once, exits "no unit" and
// says how far the push got.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "base/timing.h"
#include "tests/cli/sim_process.h"
#include "tests/support/ctl_run.h"

namespace {

TEST(WriteCliKilledUnit, ExitsThreeSayingHowFarThePushGot) {
    const std::string file = testing::TempDir() + "/killed-push.wpf";
    {
        SimProcess sim({});
        ASSERT_TRUE(sim.ready());
        const CtlRun r =
            RunCtl({"read", "--whole", "--scene-settle-ms=0", "--unit=" + sim.unit(), file});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // 5 ms per report each way: the push takes half a minute, the kill comes
    // within its first second.
    SimProcess sim({"--latency-ms=5"});
    ASSERT_TRUE(sim.ready());
    auto run = std::async(std::launch::async, [&] {
        return RunCtl({"write", "--unit=" + sim.unit(), file});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sim.Kill(SIGKILL);
    const long long killedAt = TickMs();
    ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const CtlRun r = run.get();
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    EXPECT_LT(TickMs() - killedAt, 5000);
    const size_t at = r.err.find("the unit went away after ");
    ASSERT_NE(at, std::string::npos) << r.err;
    int sent = 0, total = 0;
    ASSERT_EQ(std::sscanf(r.err.c_str() + at, "the unit went away after %d of %d commands", &sent,
                          &total),
              2)
        << r.err;
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, total);
    EXPECT_EQ(r.out.find("written"), std::string::npos) << r.out;
}

}  // namespace

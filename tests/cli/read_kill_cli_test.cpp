// corvel-dspctl read while its unit, corvel-dsp-sim, is killed outright: the
// tool notices at once, exits "no unit" and writes nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "tests/cli/sim_process.h"
#include "tests/support/ctl_run.h"

namespace {

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Processor time of the children reaped so far, in milliseconds.
long long ChildrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (long long)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// With 20 ms per report each way a whole read takes seconds; the unit is
// killed before it connects, around the handshake or in the middle of the
// read-back. Every time: exit 3 within a few seconds of the kill (the tool's
// reply time is its real 10 s), no file, and no processor time burnt.
TEST(ReadCliKilledUnit, ExitsThreeAndWritesNothing) {
    for (const int killAfterMs : {0, 60, 400, 1200}) {
        SCOPED_TRACE(killAfterMs);
        SimProcess sim({"--latency-ms=20"});
        ASSERT_TRUE(sim.ready());
        const std::string file =
            testing::TempDir() + "/killed-" + std::to_string(killAfterMs) + ".spf";
        ::unlink(file.c_str());
        const long long cpuBefore = ChildrenCpuMs();
        auto run = std::async(std::launch::async, [&] {
            return RunCtl({"read", "--unit=" + sim.unit(), file});
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
        sim.Kill(SIGKILL);
        const long long killedAt = NowMs();
        ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        const CtlRun r = run.get();
        EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
        EXPECT_LT(NowMs() - killedAt, 5000);
        EXPECT_LT(ChildrenCpuMs() - cpuBefore, 3000);
        struct stat st;
        EXPECT_NE(stat(file.c_str(), &st), 0) << "a profile was written";
        EXPECT_EQ(r.out.find("Written"), std::string::npos) << r.out;
    }
}

}  // namespace

// corvel-dspctl info against corvel-dsp-sim: one exit code per kind of unit.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include "tests/support/ctl_run.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// corvel-dsp-sim on a socket of its own, stopped with the fixture.
class SimProcess {
  public:
    explicit SimProcess(std::vector<std::string> options) {
        path_ = testing::TempDir() + "/cli-sim-" + std::to_string(getpid()) + "-" +
                std::to_string(counter_++) + ".sock";
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            std::string socketArg = "--socket=" + path_;
            std::vector<char*> argv{const_cast<char*>("corvel-dsp-sim"), socketArg.data()};
            for (std::string& o : options) argv.push_back(o.data());
            argv.push_back(nullptr);
            execv(CORVEL_DSP_SIM_PATH, argv.data());
            _exit(127);
        }
        close(out[1]);
        // The simulator prints one line once it listens.
        pollfd p{out[0], POLLIN, 0};
        char ch;
        while (poll(&p, 1, 5000) > 0 && read(out[0], &ch, 1) == 1 && ch != '\n') {
        }
        close(out[0]);
    }
    ~SimProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    std::string unit() const { return "unix:" + path_; }

  private:
    static inline int counter_ = 0;
    std::string path_;
    pid_t pid_ = -1;
};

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

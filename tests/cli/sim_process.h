#pragma once

// corvel-dsp-sim as a child process on a socket of its own, stopped (or
// killed) with the object. The including target defines CORVEL_DSP_SIM_PATH.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

class SimProcess {
  public:
    // `path` empty: a fresh socket path in the test's temporary folder.
    explicit SimProcess(std::vector<std::string> options, std::string path = {})
        : path_(path.empty() ? testing::TempDir() + "/cli-sim-" + std::to_string(getpid()) + "-" +
                                   std::to_string(counter_++) + ".sock"
                             : std::move(path)) {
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
        while (poll(&p, 1, 5000) > 0 && read(out[0], &ch, 1) == 1) {
            if (ch == '\n') {
                ready_ = true;
                break;
            }
        }
        close(out[0]);
    }
    ~SimProcess() { Kill(SIGTERM); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Sends `signal` and waits for the process to end. SIGKILL leaves the
    // socket file behind, as a crashed unit does.
    void Kill(int signal) {
        if (pid_ <= 0) return;
        kill(pid_, signal);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    bool ready() const { return ready_; }
    const std::string& path() const { return path_; }
    std::string unit() const { return "unix:" + path_; }

  private:
    static inline int counter_ = 0;
    std::string path_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

#pragma once

// Runs the built corvel-dspctl as a process and collects what it printed.
// The including test target defines CORVEL_DSPCTL_PATH.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

struct CtlRun {
    int exitCode = -1;
    std::string out, err;
};

inline std::string SlurpFd(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    return text;
}

// `unitEnv` is CORVEL_DSP_UNIT for the run; null leaves it unset.
inline CtlRun RunCtl(const std::vector<std::string>& args, const char* unitEnv = nullptr) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        if (unitEnv)
            setenv("CORVEL_DSP_UNIT", unitEnv, 1);
        else
            unsetenv("CORVEL_DSP_UNIT");
        std::vector<char*> argv{const_cast<char*>("corvel-dspctl")};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(CORVEL_DSPCTL_PATH, argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    CtlRun r;
    // The tool prints little; reading stdout first cannot fill stderr's pipe.
    r.out = SlurpFd(out[0]);
    r.err = SlurpFd(err[0]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

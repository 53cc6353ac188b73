// The flash file takes only a regular file of about a flash image's size:
// anything else is refused before it is read (a FIFO or a device would block
// or never end), never written, and the program says so with its own exit
// code. A link to a flash file stays a link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "simulator/sim_unit.h"
#include "tests/simulator/wire_helpers.h"
#include "tests/support/temp_dir.h"

using namespace simtest;
using Bytes = std::vector<uint8_t>;

namespace {

class SimFlashPathTest : public TempDirTest {
  public:
    static Bytes Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void Write(const std::string& path, const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static mode_t Kind(const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
    }
    // A good flash image, as the unit writes it.
    Bytes GoodImage() {
        SimUnitOptions options;
        options.flashFile = At("good.bin");
        {
            SimUnit unit(options);
            Send(unit, Command(FLASH, 0x08, SET, {2, 0}));
        }
        Bytes bytes = Read(options.flashFile);
        std::remove(options.flashFile.c_str());
        return bytes;
    }
};

// Saves scene 2 through the wire: a flash write.
void SaveScene(SimUnit& unit) {
    Send(unit, Command(FLASH, 0x08, SET, {2, 0}));
}

struct RefusedCase {
    const char* what;
    std::function<std::string(SimFlashPathTest&, const Bytes& good)> make;  // returns the path
};

TEST_F(SimFlashPathTest, WhatIsNoFlashImageIsRefusedUnreadAndNeverWritten) {
    const Bytes good = GoodImage();
    ASSERT_FALSE(good.empty());
    const RefusedCase cases[] = {
        {"directory",
         [](SimFlashPathTest& t, const Bytes&) {
             mkdir(t.At("dir").c_str(), 0755);
             return t.At("dir");
         }},
        {"fifo",
         [](SimFlashPathTest& t, const Bytes&) {
             mkfifo(t.At("fifo").c_str(), 0600);
             return t.At("fifo");
         }},
        {"oversized",
         [](SimFlashPathTest& t, const Bytes& good) {
             Bytes big = good;
             big.resize(good.size() + (1u << 20), 0);
             t.Write(t.At("big.bin"), big);
             return t.At("big.bin");
         }},
        {"link to a fifo",
         [](SimFlashPathTest& t, const Bytes&) {
             mkfifo(t.At("fifo2").c_str(), 0600);
             symlink("fifo2", t.At("link").c_str());
             return t.At("link");
         }},
        {"endless device",
         [](SimFlashPathTest&, const Bytes&) { return std::string("/dev/zero"); }},
    };
    for (const RefusedCase& c : cases) {
        const std::string path = c.make(*this, good);
        const mode_t kind = Kind(path);
        const Bytes before = kind == S_IFREG ? Read(path) : Bytes{};
        SimUnitOptions options;
        options.flashFile = path;
        SimUnit unit(options);  // returns: nothing was opened that could block
        EXPECT_EQ(unit.FlashLoadResult(), SimFlashLoad::Refused) << c.what;
        EXPECT_FALSE(unit.FlashRefusal().empty()) << c.what;
        // The flash works in memory; the file is left as it was.
        SaveScene(unit);
        EXPECT_EQ(unit.Flash().validMask, 1u << 1) << c.what;
        EXPECT_EQ(Kind(path), kind) << c.what;
        if (kind == S_IFREG) {
            EXPECT_EQ(Read(path), before) << c.what;
        }
        EXPECT_NE(Kind(path + ".tmp"), S_IFREG) << c.what;
    }
}

TEST_F(SimFlashPathTest, ImageWithBytesAppendedIsDamagedAndKeptAside) {
    Bytes longer = GoodImage();
    longer.insert(longer.end(), {1, 2, 3});
    Write(At("flash.bin"), longer);
    SimUnitOptions options;
    options.flashFile = At("flash.bin");
    SimUnit unit(options);
    EXPECT_EQ(unit.FlashLoadResult(), SimFlashLoad::Damaged);
    EXPECT_EQ(unit.FlashKeptAside(), At("flash.bin.damaged-1"));
    EXPECT_EQ(Read(At("flash.bin.damaged-1")), longer);
    EXPECT_EQ(Kind(At("flash.bin")), 0u) << "moved, not copied";
}

TEST_F(SimFlashPathTest, DamagedFileTakesTheNextFreeAsideName) {
    Write(At("flash.bin"), Bytes{'b', 'a', 'd'});
    Write(At("flash.bin.damaged-1"), Bytes{'o', 'l', 'd'});
    SimUnitOptions options;
    options.flashFile = At("flash.bin");
    SimUnit unit(options);
    EXPECT_EQ(unit.FlashLoadResult(), SimFlashLoad::Damaged);
    EXPECT_EQ(unit.FlashKeptAside(), At("flash.bin.damaged-2"));
    EXPECT_EQ(Read(At("flash.bin.damaged-1")), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(Read(At("flash.bin.damaged-2")), (Bytes{'b', 'a', 'd'}));
}

// Every aside name taken: the damaged file stays where it is, untouched.
TEST_F(SimFlashPathTest, DamagedFileThatCannotBeKeptAsideIsRefused) {
    Write(At("flash.bin"), Bytes{'b', 'a', 'd'});
    for (int n = 1; n <= 999; ++n) Write(At("flash.bin.damaged-" + std::to_string(n)), Bytes{});
    SimUnitOptions options;
    options.flashFile = At("flash.bin");
    {
        SimUnit unit(options);
        EXPECT_EQ(unit.FlashLoadResult(), SimFlashLoad::Refused);
        SaveScene(unit);
    }
    EXPECT_EQ(Read(At("flash.bin")), (Bytes{'b', 'a', 'd'}));
}

TEST_F(SimFlashPathTest, LinkToTheFlashFileStaysALink) {
    SimUnitOptions options;
    options.flashFile = At("flash.bin");
    {
        SimUnit unit(options);
        SaveScene(unit);
    }
    ASSERT_EQ(symlink("flash.bin", At("link.bin").c_str()), 0);
    options.flashFile = At("link.bin");
    SimUnit unit(options);
    EXPECT_EQ(unit.FlashLoadResult(), SimFlashLoad::Loaded);
    EXPECT_EQ(unit.Flash().validMask, 1u << 1);
    Send(unit, Command(FLASH, 0x08, SET, {5, 0}));
    EXPECT_EQ(Kind(At("link.bin")), S_IFLNK);
    SimUnitOptions again;
    again.flashFile = At("flash.bin");
    EXPECT_EQ(SimUnit(again).Flash().validMask, (1u << 1) | (1u << 4));
}

// ------------------------------------------------------------ the program

struct SimRun {
    int exitCode = -1;  // -1: did not end in time (killed)
    std::string err;
};

// Runs corvel-dsp-sim with `flashArg`; a refused flash file ends it before it
// serves anything. Killed after a generous limit so that a block fails the
// test instead of hanging it.
SimRun RunSim(const std::string& socketPath, const std::string& flashArg) {
    SimRun run;
    int err[2];
    if (pipe(err) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        close(err[0]);
        close(err[1]);
        const std::string socketArg = "--socket=" + socketPath;
        execl(CORVEL_DSP_SIM_PATH, "corvel-dsp-sim", socketArg.c_str(), flashArg.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pollfd p{err[0], POLLIN, 0};
    char buf[256];
    bool ended = false;  // its end of the pipe closed: the program is exiting
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        if (poll(&p, 1, 100) > 0) {
            const ssize_t n = read(err[0], buf, sizeof buf);
            if (n > 0) run.err.append(buf, size_t(n));
            ended = n <= 0;
        }
    }
    close(err[0]);
    if (!ended) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!ended) return run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST_F(SimFlashPathTest, ProgramRefusesWhatIsNoFlashFileWithItsOwnExitCode) {
    ASSERT_EQ(mkdir(At("dir").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);
    Write(At("big.bin"), Bytes(1 << 20, 0));
    for (const std::string& path : {At("dir"), At("fifo"), At("big.bin")}) {
        const SimRun run = RunSim(At("sock"), "--flash=" + path);
        EXPECT_EQ(run.exitCode, 3) << path << ": " << run.err;
        EXPECT_NE(run.err.find("flash file " + path + " refused"), std::string::npos) << run.err;
        EXPECT_EQ(Kind(At("sock")), 0u) << "nothing served";
    }
}

}  // namespace

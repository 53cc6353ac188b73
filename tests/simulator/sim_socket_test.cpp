#include "simulator/sim_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "tests/simulator/wire_helpers.h"

using namespace simtest;
using Bytes = std::vector<uint8_t>;

namespace {

std::string TempSocketPath(const char* tag) {
    return "/tmp/corvel-simtest-" + std::to_string(getpid()) + "-" + tag + ".sock";
}

int ConnectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// One datagram within timeoutMs; empty on time-out or end of stream.
Bytes RecvDatagram(int fd, int timeoutMs = 2000) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return {};
    Bytes buf(512);
    const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
    if (n <= 0) return {};
    buf.resize(size_t(n));
    return buf;
}

Bytes Hello(const SimIdentity& id) {
    std::string s = "HID1";
    for (const std::string* part : {&id.manufacturer, &id.product, &id.serial, &id.indexed1}) {
        s += *part;
        s.push_back('\0');
    }
    return Bytes(s.begin(), s.end());
}

class SocketServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path = TempSocketPath("srv");
        unit = std::make_shared<SimUnit>();
        server = std::make_unique<SimSocketServer>(unit);
        std::string error;
        ASSERT_TRUE(server->Listen(path, &error)) << error;
        thread = std::thread([this] { server->Run(); });
    }
    void TearDown() override {
        server->Stop();
        if (thread.joinable()) thread.join();
        struct stat st;
        EXPECT_NE(stat(path.c_str(), &st), 0) << "socket file left behind";
    }
    std::string path;
    std::shared_ptr<SimUnit> unit;
    std::unique_ptr<SimSocketServer> server;
    std::thread thread;
};

TEST_F(SocketServerTest, GreetsThenCarriesOneReportPerDatagram) {
    const int fd = ConnectTo(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(RecvDatagram(fd), Hello(unit->Identity()));

    const Bytes cmd = Command(MCU, 0x08, SET);
    ASSERT_EQ(send(fd, cmd.data(), cmd.size(), 0), 65);
    const Bytes report = RecvDatagram(fd);
    ASSERT_EQ(report.size(), 64u);
    EXPECT_EQ(Bytes(report.begin(), report.begin() + 11),
              (Bytes{0xAA, 0x55, 0x07, 0x03, 0x08, 0xDD, 0x00, 0x59, 0x01, 0x14, 0xA3}));
    // A frame split by the unit arrives as two datagrams.
    unit->SplitNextFrame();
    ASSERT_EQ(send(fd, cmd.data(), cmd.size(), 0), 65);
    EXPECT_EQ(RecvDatagram(fd).size(), 64u);
    EXPECT_EQ(RecvDatagram(fd).size(), 64u);
    close(fd);

    // Leaving and coming back is plugging the unit in again; a failed
    // string read shows as an empty string.
    SimIdentity id = unit->Identity();
    id.serial.clear();
    unit->SetIdentity(id);
    int again = -1;
    for (int i = 0; i < 100 && again < 0; ++i) again = ConnectTo(path);
    ASSERT_GE(again, 0);
    EXPECT_EQ(RecvDatagram(again), Hello(id));
    close(again);
}

TEST_F(SocketServerTest, UnitRemovalEndsTheConnection) {
    const int fd = ConnectTo(path);
    ASSERT_GE(fd, 0);
    RecvDatagram(fd);
    unit->UnplugAfter(1);
    const Bytes cmd = Command(DSP, 0x01, GET);
    ASSERT_EQ(send(fd, cmd.data(), cmd.size(), 0), 65);
    // End of stream, not a report.
    pollfd p{fd, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 2000), 0);
    char c;
    EXPECT_LE(recv(fd, &c, 1, 0), 0);
    close(fd);
}

TEST(SocketServerListenTest, RefusesALiveSocketAndReplacesAStaleOne) {
    const std::string path = TempSocketPath("listen");
    auto unit = std::make_shared<SimUnit>();
    {
        SimSocketServer first(unit);
        ASSERT_TRUE(first.Listen(path, nullptr));
        SimSocketServer second(unit);
        std::string error;
        EXPECT_FALSE(second.Listen(path, &error));
        EXPECT_FALSE(error.empty());
    }
    // A socket file nobody listens on is taken over.
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
    SimSocketServer third(unit);
    EXPECT_TRUE(third.Listen(path, nullptr));
}

// The program itself: started with options, used, stopped with SIGTERM.
TEST(SimProgramTest, ServesWithItsOptionsAndCleansUpOnSigterm) {
    const std::string path = TempSocketPath("prog");
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        const std::string sock = "--socket=" + path;
        execl(CORVEL_DSP_SIM_PATH, "corvel-dsp-sim", sock.c_str(), "--model=77", "--firmware=2.05",
              "--latency-ms=1", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    // One line when ready.
    std::string line;
    char ch;
    pollfd p{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&p, 1, 5000) > 0 &&
           read(out[0], &ch, 1) == 1)
        line.push_back(ch);
    EXPECT_NE(line.find(path), std::string::npos) << line;

    const int fd = ConnectTo(path);
    ASSERT_GE(fd, 0);
    const Bytes hello = RecvDatagram(fd);
    ASSERT_GE(hello.size(), 4u);
    EXPECT_EQ(Bytes(hello.begin(), hello.begin() + 4), (Bytes{'H', 'I', 'D', '1'}));
    const Bytes cmd = Command(MCU, 0x08, SET);
    ASSERT_EQ(send(fd, cmd.data(), cmd.size(), 0), 65);
    const Bytes report = RecvDatagram(fd);
    ASSERT_EQ(report.size(), 64u);
    EXPECT_EQ(Bytes(report.begin() + 6, report.begin() + 10), (Bytes{0x00, 77, 2, 5}));
    close(fd);

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    struct stat st;
    EXPECT_NE(stat(path.c_str(), &st), 0) << "socket file left behind";
    close(out[0]);
}

}  // namespace

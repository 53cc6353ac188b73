// The socket transport against the simulated unit's socket server: greeting,
// identification strings, reports both ways, and the connection's end as the
// unit's removal.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "base/log.h"
#include "device/socket_port.h"
#include "simulator/sim_server.h"
#include "tests/device/link_test_support.h"

namespace {

class SocketUnit {
  public:
    explicit SocketUnit(const std::string& name)
        : unit(std::make_shared<SimUnit>()),
          server(unit),
          path(::testing::TempDir() + name + "." + std::to_string(::getpid()) + ".sock") {
        std::string error;
        listening = server.Listen(path, &error);
        if (listening) runner = std::thread([this] { server.Run(); });
    }
    ~SocketUnit() {
        server.Stop();
        if (runner.joinable()) runner.join();
        server.RemoveSocketFile();
    }
    std::shared_ptr<SimUnit> unit;
    SimSocketServer server;
    std::string path;
    bool listening = false;
    std::thread runner;
};

TEST(SocketPort, OpensReadsStringsAndTalks) {
    ShortTiming timing;
    SocketUnit su("link_socket_talk");
    ASSERT_TRUE(su.listening);
    SimIdentity id = su.unit->Identity();
    id.product = "VELDORAN-6.8 \xC3\xA9\xE9\x9F\xB3\xF0\x9F\x94\x8A";  // UTF-8 on the wire
    su.unit->SetIdentity(id);
    PostRecorder posts;
    DeviceLink link(std::make_unique<SocketPort>(su.path, timing), posts.MakeSink(), timing);
    ASSERT_TRUE(link.OpenHIDDevice());
    EXPECT_EQ(link.product().size(), std::string("VELDORAN-6.8 ").size() + 3);
    EXPECT_EQ(WideToUtf8(link.manufacturer()), id.manufacturer);
    EXPECT_EQ(WideToUtf8(link.product()), id.product);
    EXPECT_EQ(WideToUtf8(link.serial_number()), id.serial);
    EXPECT_EQ(WideToUtf8(link.indexed_string1()), id.indexed1);

    ASSERT_TRUE(link.PC_Connect(1));
    ASSERT_TRUE(link.Hand_Connect());
    EXPECT_EQ(link.model(), 89);
    EXPECT_TRUE(link.HandshakeAccepted());
    link.CloseHIDDevice(true);
    ASSERT_TRUE(WaitUntil([&] { return !su.unit->PcConnected(); }));
}

// Empty strings in the greeting are failed reads: three of them refuse the
// unit, as on the real bus.
TEST(SocketPort, EmptyGreetingStringsCountAsFailedReads) {
    ShortTiming timing;
    SocketUnit su("link_socket_empty");
    ASSERT_TRUE(su.listening);
    SimIdentity id = su.unit->Identity();
    id.manufacturer.clear();
    id.product.clear();
    su.unit->SetIdentity(id);
    {
        DeviceLink link(
            std::make_unique<SocketPort>(su.path, timing), [](Posted) {}, timing);
        EXPECT_TRUE(link.OpenHIDDevice());  // two failures still connect
        EXPECT_TRUE(link.manufacturer().empty());
        link.CloseHIDDevice(false);
    }
    id.serial.clear();
    su.unit->SetIdentity(id);
    DeviceLink link(
        std::make_unique<SocketPort>(su.path, timing), [](Posted) {}, timing);
    EXPECT_FALSE(link.OpenHIDDevice());
}

TEST(SocketPort, NobodyListeningIsNoUnit) {
    ShortTiming timing;
    DeviceLink link(
        std::make_unique<SocketPort>(::testing::TempDir() + "no-such-unit.sock", timing),
        [](Posted) {}, timing);
    EXPECT_FALSE(link.OpenHIDDevice());
    EXPECT_FALSE(link.IsConnected());
}

// The unit dropping off ends the stream: reads fail (not time out), and
// closing afterwards is clean.
TEST(SocketPort, EndOfStreamIsRemoval) {
    ShortTiming timing(/*replyMs=*/60000);
    SocketUnit su("link_socket_gone");
    ASSERT_TRUE(su.listening);
    auto port = std::make_unique<SocketPort>(su.path, timing);
    SocketPort* raw = port.get();
    DeviceLink link(
        std::move(port), [](Posted) {}, timing);
    ASSERT_TRUE(link.OpenHIDDevice());
    ASSERT_TRUE(link.Hand_Connect());

    auto reader = std::async(std::launch::async, [&] {
        uint8_t buffer[64];
        return raw->ReadTimeout(buffer, sizeof buffer, 60000);
    });
    su.unit->Unplug();
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_LT(reader.get(), 0);
    EXPECT_FALSE(link.ReadHIDData(link.rx_report(), 50));
    uint8_t report[65] = {};
    EXPECT_LT(raw->Write(report, sizeof report), 0);
    link.CloseHIDDevice(true);
    EXPECT_FALSE(link.IsConnected());
}

// A raw peer speaking the framing by hand: the port must send exactly one
// 65-byte datagram per report and accept a 64-byte one back.
TEST(SocketPort, DatagramsAreWholeReports) {
    ShortTiming timing;
    const std::string path =
        ::testing::TempDir() + "link_socket_raw." + std::to_string(::getpid()) + ".sock";
    ::unlink(path.c_str());
    const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);

    auto peer = std::async(std::launch::async, [&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        const char hello[] = "HID1M\0P\0S\0\0";  // indexed string 1 empty
        ::send(fd, hello, sizeof hello - 1, 0);
        uint8_t in[256];
        const ssize_t n = ::recv(fd, in, sizeof in, 0);
        uint8_t reply[64] = {0xAA, 0x55, 0x03, 0x01, 0x02, 0xEE, 0x0C};
        ::send(fd, reply, sizeof reply, 0);
        ::close(fd);
        return std::vector<uint8_t>(in, in + (n > 0 ? n : 0));
    });

    SocketPort port(path, timing);
    ASSERT_TRUE(port.Open(0x0483, 0x5750));
    std::wstring s;
    EXPECT_TRUE(port.GetString(HidPort::StringId::Manufacturer, s));
    EXPECT_EQ(s, L"M");
    EXPECT_TRUE(port.GetString(HidPort::StringId::Serial, s));
    EXPECT_EQ(s, L"S");
    EXPECT_FALSE(port.GetString(HidPort::StringId::Indexed1, s));
    uint8_t out[65] = {0x00, 0xAA, 0x55, 0x03, 0x03, 0x08, 0xBB, 0x37};
    EXPECT_EQ(port.Write(out, sizeof out), 65);
    uint8_t in[64] = {};
    EXPECT_EQ(port.ReadTimeout(in, sizeof in, 2000), 64);
    EXPECT_EQ(in[5], 0xEE);
    const auto sent = peer.get();
    EXPECT_EQ(sent, std::vector<uint8_t>(out, out + 65));
    EXPECT_LT(port.ReadTimeout(in, sizeof in, 2000), 0);  // the peer left
    port.Close();
    ::close(listener);
    ::unlink(path.c_str());
}

// A peer that speaks the framing by hand, for the exact bytes: it accepts one
// connection and hands its descriptor to the test.
class RawPeer {
  public:
    explicit RawPeer(const std::string& name)
        : path_(::testing::TempDir() + name + "." + std::to_string(::getpid()) + ".sock") {
        ::unlink(path_.c_str());
        listener_ = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
        listening_ = listener_ >= 0 &&
                     ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                     ::listen(listener_, 1) == 0;
    }
    ~RawPeer() {
        if (client_ >= 0) ::close(client_);
        if (listener_ >= 0) ::close(listener_);
        ::unlink(path_.c_str());
    }
    // Accepts the connection (in the background) and sends `greeting`.
    std::future<int> Serve(std::string greeting) {
        return std::async(std::launch::async, [this, greeting] {
            client_ = ::accept(listener_, nullptr, nullptr);
            ::send(client_, greeting.data(), greeting.size(), 0);
            return client_;
        });
    }
    const std::string& path() const { return path_; }
    bool listening() const { return listening_; }

  private:
    std::string path_;
    int listener_ = -1;
    int client_ = -1;
    bool listening_ = false;
};

const std::string kGoodGreeting("HID1M\0P\0S\0I\0", 12);

// The greeting is "HID1" and exactly four NUL-terminated strings; anything
// else is no unit.
TEST(SocketFraming, GreetingMustBeExact) {
    ShortTiming timing;
    struct Case {
        const char* name;
        std::string greeting;
        bool opens;
    };
    const Case cases[] = {
        {"exact", kGoodGreeting, true},
        {"empty strings", std::string("HID1\0\0\0\0", 8), true},
        {"three strings", std::string("HID1M\0P\0S\0", 10), false},
        {"last unterminated", std::string("HID1M\0P\0S\0I", 11), false},
        {"bytes after the fourth", kGoodGreeting + "X", false},
        {"wrong magic", std::string("HID2M\0P\0S\0I\0", 12), false},
        {"magic alone", "HID1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer("link_socket_hello");
        ASSERT_TRUE(peer.listening());
        auto accepted = peer.Serve(c.greeting);
        SocketPort port(peer.path(), timing);
        EXPECT_EQ(port.Open(0x0483, 0x5750), c.opens);
        accepted.get();
        if (c.opens) {
            std::wstring s;
            EXPECT_EQ(port.GetString(HidPort::StringId::Manufacturer, s), c.greeting.size() > 8);
        }
        port.Close();
    }
}

// One datagram per report: 65 bytes out with report id 0, nothing else; only
// 64-byte datagrams in are reports (others are dropped, the stream goes on).
TEST(SocketFraming, ReportsAreWholeDatagramsOfTheirSize) {
    ShortTiming timing;
    RawPeer peer("link_socket_sizes");
    ASSERT_TRUE(peer.listening());
    auto accepted = peer.Serve(kGoodGreeting);
    SocketPort port(peer.path(), timing);
    ASSERT_TRUE(port.Open(0x0483, 0x5750));
    const int fd = accepted.get();

    uint8_t out[66] = {0x00, 0xAA, 0x55, 0x03, 0x03, 0x08, 0xBB, 0x37};
    EXPECT_LT(port.Write(out, 64), 0) << "short report";
    EXPECT_LT(port.Write(out, 66), 0) << "long report";
    out[0] = 0x01;
    EXPECT_LT(port.Write(out, 65), 0) << "report id other than 0";
    out[0] = 0x00;
    EXPECT_EQ(port.Write(out, 65), 65);
    uint8_t seen[128];
    EXPECT_EQ(::recv(fd, seen, sizeof seen, MSG_DONTWAIT), 65) << "exactly one report went out";
    EXPECT_EQ(::recv(fd, seen, sizeof seen, MSG_DONTWAIT), -1);

    uint8_t in[80] = {};
    in[0] = 0x11;
    ::send(fd, in, 63, 0);
    ::send(fd, in, 65, 0);
    in[0] = 0x22;
    ::send(fd, in, 64, 0);
    uint8_t report[64] = {};
    EXPECT_EQ(port.ReadTimeout(report, sizeof report, 2000), 64);
    EXPECT_EQ(report[0], 0x22) << "the 63- and 65-byte datagrams are no reports";
    EXPECT_TRUE(port.Alive());
    port.Close();
}

// recv gives 0 both for an empty datagram and at the end of the stream; both
// are the unit's removal, told apart in the port's error, whether a read is
// waiting or the link is idle (the probe).
TEST(SocketFraming, EmptyDatagramAndEndOfStreamAreRemoval) {
    ShortTiming timing(/*replyMs=*/60000);
    struct Case {
        const char* name;
        bool empty;  // else the peer closes
        bool idle;   // found by the probe, else by a waiting read
        const char* error;
    };
    const Case cases[] = {
        {"empty datagram, reading", true, false, "zero-length"},
        {"empty datagram, idle", true, true, "zero-length"},
        {"end of stream, reading", false, false, "closed"},
        {"end of stream, idle", false, true, "closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer("link_socket_empty");
        ASSERT_TRUE(peer.listening());
        auto accepted = peer.Serve(kGoodGreeting);
        auto owned = std::make_unique<SocketPort>(peer.path(), timing);
        SocketPort* port = owned.get();
        DeviceLink link(
            std::move(owned), [](Posted) {}, timing);
        ASSERT_TRUE(link.OpenHIDDevice());
        const int fd = accepted.get();
        ASSERT_TRUE(link.ProbeUnit());

        std::future<bool> reader;
        if (!c.idle)
            reader = std::async(std::launch::async,
                                [&] { return link.ReadHIDData(link.rx_report(), 60000); });
        if (c.empty)
            ASSERT_EQ(::send(fd, "", 0, 0), 0);
        else
            ::shutdown(fd, SHUT_RDWR);
        if (c.idle) {
            EXPECT_FALSE(link.ProbeUnit());
        } else {
            ASSERT_EQ(reader.wait_for(std::chrono::seconds(5)), std::future_status::ready);
            EXPECT_FALSE(reader.get());
        }
        EXPECT_FALSE(link.IsConnected());
        EXPECT_NE(WideToUtf8(port->LastError()).find(c.error), std::string::npos)
            << WideToUtf8(port->LastError());
    }
}

// The simulated unit's socket server can send the empty datagram itself: a
// connected link takes it as the unit's removal, and the unit is there again
// for the next connection.
TEST(SocketFraming, ServerEmptyDatagramEndsTheConnection) {
    ShortTiming timing(/*replyMs=*/60000);
    SocketUnit su("link_socket_server_empty");
    ASSERT_TRUE(su.listening);
    EXPECT_FALSE(su.server.SendEmptyDatagram()) << "no client yet";
    DeviceLink link(
        std::make_unique<SocketPort>(su.path, timing), [](Posted) {}, timing);
    ASSERT_TRUE(link.OpenHIDDevice());
    ASSERT_TRUE(link.Hand_Connect());
    ASSERT_TRUE(WaitUntil([&] { return su.server.SendEmptyDatagram(); }));
    const long long start = TickMs();
    EXPECT_FALSE(link.Get_Acc());
    EXPECT_LT(TickMs() - start, 5000);
    EXPECT_FALSE(link.IsConnected());
    ASSERT_TRUE(link.OpenHIDDevice());
    EXPECT_TRUE(link.Get_Acc());
}

}  // namespace

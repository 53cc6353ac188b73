// Opening, closing, the write flag, reads and removal, against the simulated
// unit through the real framing and parser.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "device/hidapi_port.h"
#include "tests/device/link_test_support.h"

namespace {

// Passes everything to a SimPort; while armed, a write blocks until released,
// standing for a frame write that takes long (the write flag stays taken).
class SlowWritePort : public HidPort {
  public:
    explicit SlowWritePort(std::shared_ptr<SimUnit> unit) : inner_(std::move(unit)) {}
    bool Init() override { return inner_.Init(); }
    bool Open(uint16_t v, uint16_t p) override { return inner_.Open(v, p); }
    bool GetString(StringId w, std::wstring& out) override { return inner_.GetString(w, out); }
    bool SetNonBlocking(bool on) override { return inner_.SetNonBlocking(on); }
    int Write(const uint8_t* r, size_t n) override {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (armed_) {
                entered_ = true;
                cv_.notify_all();
                cv_.wait(lock, [this] { return !armed_; });
            }
        }
        return inner_.Write(r, n);
    }
    int ReadTimeout(uint8_t* b, size_t n, int t) override { return inner_.ReadTimeout(b, n, t); }
    bool Alive() override { return inner_.Alive(); }
    std::wstring LastError() override { return inner_.LastError(); }
    void Close() override { inner_.Close(); }

    void Arm() {
        std::lock_guard<std::mutex> guard(mutex_);
        armed_ = true;
        entered_ = false;
    }
    void WaitEntered() {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return entered_; });
    }
    void Release() {
        std::lock_guard<std::mutex> guard(mutex_);
        armed_ = false;
        cv_.notify_all();
    }

  private:
    SimPort inner_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool armed_ = false;
    bool entered_ = false;
};

TEST(LinkOpen, ReadsIdentificationAndConnects) {
    ShortTiming timing;
    SimLink sim(timing);
    EXPECT_FALSE(sim.link->IsConnected());
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    EXPECT_TRUE(sim.link->IsConnected());
    const SimIdentity id = sim.unit->Identity();
    EXPECT_EQ(WideToUtf8(sim.link->manufacturer()), id.manufacturer);
    EXPECT_EQ(WideToUtf8(sim.link->product()), id.product);
    EXPECT_EQ(WideToUtf8(sim.link->serial_number()), id.serial);
    EXPECT_EQ(WideToUtf8(sim.link->indexed_string1()), id.indexed1);
}

// Fewer than three failed identification reads still connect; three or four
// leave the unit closed.
TEST(LinkOpen, ThreeFailedIdentificationReadsRefuseTheUnit) {
    using S = HidPort::StringId;
    const std::vector<S> order{S::Manufacturer, S::Product, S::Serial, S::Indexed1};
    for (int failing = 0; failing <= 4; ++failing) {
        SCOPED_TRACE(failing);
        ShortTiming timing;
        SimLink sim(timing);
        for (int i = 0; i < failing; ++i) sim.port->SetStringFails(order[size_t(i)], true);
        EXPECT_EQ(sim.link->OpenHIDDevice(), failing < 3);
        EXPECT_EQ(sim.link->IsConnected(), failing < 3);
        if (failing < 3) {
            // Still a working unit.
            EXPECT_TRUE(sim.link->Hand_Connect());
        }
    }
}

TEST(LinkOpen, NoUnitStaysClosed) {
    ShortTiming timing;
    SimLink sim(timing);
    sim.unit->Unplug();
    EXPECT_FALSE(sim.link->OpenHIDDevice());
    EXPECT_FALSE(sim.link->IsConnected());
    sim.unit->Replug();
    EXPECT_TRUE(sim.link->OpenHIDDevice());
}

// Closing with the announcement sends PC_Connect 0 last; closing again, or
// closing without the announcement, writes nothing.
TEST(LinkClose, AnnouncesTheLeaveThenCloses) {
    ShortTiming timing;
    SimLink sim(timing);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    ASSERT_TRUE(sim.link->PC_Connect(1));
    EXPECT_TRUE(sim.unit->PcConnected());

    sim.link->CloseHIDDevice(true);
    EXPECT_FALSE(sim.link->IsConnected());
    EXPECT_FALSE(sim.unit->PcConnected());
    auto commands = sim.Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().cmd, CMD_MCU);
    EXPECT_EQ(commands.back().subcmd, 0x1F);
    EXPECT_EQ(commands.back().payload, std::vector<uint8_t>{0x00});

    const size_t before = sim.unit->Received().size();
    sim.link->CloseHIDDevice(true);
    EXPECT_EQ(sim.unit->Received().size(), before);

    ASSERT_TRUE(sim.link->OpenHIDDevice());
    sim.link->CloseHIDDevice(false);
    EXPECT_EQ(sim.unit->Received().size(), before);
    EXPECT_FALSE(sim.link->IsConnected());
}

// A sender that finds the write flag taken for longer than the write-flag time
// gives up without writing; once the flag is free again sending works.
TEST(LinkWriteFlag, TimesOutWhileAnotherWriteHoldsIt) {
    ShortTiming timing(/*replyMs=*/200, /*writeFlagMs=*/50);
    auto unit = std::make_shared<SimUnit>();
    auto owned = std::make_unique<SlowWritePort>(unit);
    SlowWritePort* port = owned.get();
    PostRecorder posts;
    DeviceLink link(std::move(owned), posts.MakeSink(), timing);
    ASSERT_TRUE(link.OpenHIDDevice());

    port->Arm();
    auto holder = std::async(std::launch::async, [&] { return link.PC_Connect(1); });
    port->WaitEntered();  // the holder has the flag and is inside its write

    EXPECT_FALSE(link.PC_Connect(0));  // waits writeFlagMs, then gives up

    port->Release();
    EXPECT_TRUE(holder.get());
    auto received = unit->Received();
    ASSERT_EQ(received.size(), 1u) << "the timed-out sender must not write";
    EXPECT_EQ(received[0].payload, std::vector<uint8_t>{0x01});

    EXPECT_TRUE(link.PC_Connect(0));
    EXPECT_EQ(unit->Received().size(), 2u);
}

// Two threads sending at once: every frame arrives whole, none is lost.
TEST(LinkWriteFlag, ConcurrentSendersNeverInterleave) {
    ShortTiming timing(200, 2000);
    SimLink sim(timing);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    sim.unit->ClearReceived();
    constexpr int kEach = 200;
    auto sender = [&](uint8_t value) {
        for (int i = 0; i < kEach; ++i) EXPECT_TRUE(sim.link->PC_Connect(value));
    };
    std::thread a(sender, 1), b(sender, 0);
    a.join();
    b.join();
    const auto received = sim.unit->Received();
    ASSERT_EQ(received.size(), size_t(2 * kEach));
    for (const auto& r : received) EXPECT_TRUE(r.valid);
}

// A read with no report returns false after its own time limit, without
// waiting for a later report; the report that comes later is still read.
TEST(LinkRead, TimeoutReturnsFalseAndALaterReportIsRead) {
    ShortTiming timing(/*replyMs=*/60000);  // the explicit limit below must be used
    SimLink sim(timing);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    const long long start = TickMs();
    EXPECT_FALSE(sim.link->ReadHIDData(sim.link->rx_report(), 20));
    EXPECT_LT(TickMs() - start, 5000) << "the read must end at its own limit";

    sim.unit->SendPing();
    EXPECT_TRUE(sim.link->ReadHIDData(sim.link->rx_report(), 1000));
    EXPECT_EQ(sim.posts.Count(WM_READ_MCU_VALUE), 1u);
}

TEST(LinkRead, ClosedLinkReadsNothing) {
    ShortTiming timing;
    SimLink sim(timing);
    sim.unit->SendPing();
    EXPECT_FALSE(sim.link->ReadHIDData(sim.link->rx_report(), 50));
    EXPECT_EQ(sim.posts.Size(), 0u);
}

// Faults of the unit's own stream: noise, a split frame, a corrupted reply.
TEST(LinkRead, ParserAbsorbsTheUnitsStreamFaults) {
    ShortTiming timing;
    SimLink sim(timing);
    ASSERT_TRUE(sim.link->OpenHIDDevice());

    sim.unit->NoiseBeforeNextFrame();
    EXPECT_TRUE(sim.link->Get_Acc());
    EXPECT_EQ(sim.posts.Count(WM_READ_MCU_VALUE), 1u);

    sim.unit->SplitNextFrame();
    EXPECT_TRUE(sim.link->Get_Acc());                                 // first half only
    EXPECT_TRUE(sim.link->ReadHIDData(sim.link->rx_report(), 1000));  // the rest
    EXPECT_EQ(sim.posts.Count(WM_READ_MCU_VALUE), 2u);

    sim.unit->CorruptNextReply();
    EXPECT_TRUE(sim.link->Get_Acc());  // a report came, its frame is dropped
    EXPECT_EQ(sim.posts.Count(WM_READ_MCU_VALUE), 2u);
    EXPECT_TRUE(sim.link->Get_Acc());
    EXPECT_EQ(sim.posts.Count(WM_READ_MCU_VALUE), 3u);
}

// The parser's position is kept across closing and reopening: a frame whose
// first half was read before the close completes with the next report.
TEST(LinkRead, ParserStateSurvivesReopening) {
    ShortTiming timing;
    SimLink sim(timing);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    sim.unit->SplitNextFrame();
    EXPECT_TRUE(sim.link->Get_Acc());  // first half only
    EXPECT_EQ(sim.posts.Count(WM_READ_MCU_VALUE), 0u);
    sim.link->CloseHIDDevice(false);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    EXPECT_TRUE(sim.link->ReadHIDData(sim.link->rx_report(), 1000));
    EXPECT_EQ(sim.posts.Count(WM_READ_MCU_VALUE), 1u);
}

// Closing from another thread unblocks a reader waiting on the unit; the
// port stays valid, and the link can be opened again afterwards.
TEST(LinkClose, UnblocksAReaderInProgress) {
    ShortTiming timing(/*replyMs=*/60000);
    SimLink sim(timing);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    std::atomic<bool> started{false};
    auto reader = std::async(std::launch::async, [&] {
        started = true;
        return sim.link->ReadHIDData(sim.link->rx_report(), 60000);
    });
    ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sim.link->CloseHIDDevice(false);
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "Close must unblock the reader";
    EXPECT_FALSE(reader.get());

    ASSERT_TRUE(sim.link->OpenHIDDevice());
    EXPECT_TRUE(sim.link->Get_Acc());
}

// The unit vanishing in the middle of queued work: the first failed exchange
// closes the link, the queue keeps draining without hanging, closing again is
// a no-op and the unit can be opened once it is back.
TEST(LinkUnplug, MidOperationFailsQuietly) {
    ShortTiming timing(/*replyMs=*/100);
    SimLink sim(timing);
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    sim.unit->UnplugAfter(3);
    for (int i = 0; i < 6; ++i) sim.link->Set_Acc(uint8_t(i), false);
    ASSERT_TRUE(WaitUntil([&] { return sim.link->queue_idle() == 1; }));
    EXPECT_FALSE(sim.unit->Present());
    EXPECT_LE(sim.Commands().size(), 3u);
    EXPECT_FALSE(sim.link->Get_Acc());
    EXPECT_FALSE(sim.link->IsConnected()) << "the failed exchange closed the link";
    sim.link->CloseHIDDevice(true);
    EXPECT_FALSE(sim.link->IsConnected());
    sim.unit->Replug();
    ASSERT_TRUE(sim.link->OpenHIDDevice());
    EXPECT_TRUE(sim.link->Get_Acc());
}

}  // namespace

// The hidapi transport with no unit on the bus (as on a build machine): the
// open fails with the log line, and every call on the closed port fails
// without touching a device.
TEST(HidapiPortNoUnit, FailsCleanly) {
    ShortTiming timing;
    auto owned = std::make_unique<HidapiPort>();
    HidapiPort* port = owned.get();
    DeviceLink link(
        std::move(owned), [](Posted) {}, timing);
    if (link.OpenHIDDevice()) GTEST_SKIP() << "a real unit is attached";
    EXPECT_FALSE(link.IsConnected());
    uint8_t report[65] = {};
    EXPECT_LT(port->Write(report, sizeof report), 0);
    EXPECT_LT(port->ReadTimeout(report, 64, 10), 0);
    std::wstring s;
    EXPECT_FALSE(port->GetString(HidPort::StringId::Product, s));
    port->Close();
    port->Close();
}

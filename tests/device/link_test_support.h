#pragma once

#include <time.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/timing.h"
#include "device/device_link.h"
#include "device/records.h"
#include "device/sink.h"
#include "simulator/sim_unit.h"
#include "units/sim_port.h"

// Collects what the decoders post, from whichever thread read the reply.
class PostRecorder {
  public:
    Sink MakeSink() {
        return [this](Posted p) {
            std::lock_guard<std::mutex> guard(mutex_);
            posts_.push_back(std::move(p));
        };
    }
    size_t Count(uint32_t msg) const {
        std::lock_guard<std::mutex> guard(mutex_);
        size_t n = 0;
        for (const Posted& p : posts_) n += p.msg == msg;
        return n;
    }
    size_t Size() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return posts_.size();
    }
    // The record of the first post with this message and wParam, as T.
    template <class T>
    const T* First(uint32_t msg, uintptr_t wParam) const {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const Posted& p : posts_)
            if (p.msg == msg && p.wParam == wParam) return dynamic_cast<const T*>(p.record.get());
        return nullptr;
    }

    // The plain value of the first post with this message and wParam.
    bool Value(uint32_t msg, uintptr_t wParam, intptr_t& out) const {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const Posted& p : posts_)
            if (p.msg == msg && p.wParam == wParam) {
                out = p.lParam;
                return true;
            }
        return false;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Posted> posts_;
};

// Short waits for one test's links and ports.
struct ShortTiming : Timing {
    explicit ShortTiming(int reply = 200, int writeFlag = 100) {
        replyMs = reply;
        writeFlagMs = writeFlag;
        factoryDefaultMs = reply;
        flashMs = reply;
        socketHelloMs = 500;
        sceneSettleMs = 1;
        wholePushSettleMs = 1;
        wholePushCloseMs = reply;
    }
};

// Polls `done` until it holds or the worker's long wait runs out.
inline bool WaitUntil(const std::function<bool()>& done, int limitMs = 3000) {
    const long long end = TickMs() + limitMs;
    while (!done()) {
        if (TickMs() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A SimPort that counts what the link asks of it: every read, and the reads
// that failed. A link that spins on a gone unit shows as many failed reads.
class CountingSimPort : public SimPort {
  public:
    using SimPort::SimPort;
    int ReadTimeout(uint8_t* buffer, size_t length, int timeoutMs) override {
        ++reads;
        const int n = SimPort::ReadTimeout(buffer, length, timeoutMs);
        if (n < 0) ++failedReads;
        return n;
    }
    std::atomic<int> reads{0};
    std::atomic<int> failedReads{0};
};

// Processor time of the calling thread, in milliseconds: a wait that blocks
// costs next to none, a wait that spins costs all of its wall time.
inline long long ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// A link on a fresh simulated unit.
struct SimLink {
    explicit SimLink(const Timing& timing, const SimUnitOptions& options = {})
        : unit(std::make_shared<SimUnit>(options)) {
        auto owned = std::make_unique<CountingSimPort>(unit);
        port = owned.get();
        link = std::make_unique<DeviceLink>(std::move(owned), posts.MakeSink(), timing);
    }
    // Only the reports that parsed as valid frames, in order.
    std::vector<SimReceived> Commands() const {
        std::vector<SimReceived> out;
        for (SimReceived& r : unit->Received())
            if (r.valid) out.push_back(std::move(r));
        return out;
    }

    std::shared_ptr<SimUnit> unit;
    CountingSimPort* port = nullptr;  // owned by the link
    PostRecorder posts;
    std::unique_ptr<DeviceLink> link;
};

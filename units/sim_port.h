#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "device/hid_port.h"
#include "simulator/sim_unit.h"

// HidPort onto an in-process SimUnit. The unit answers to the real unit's
// vendor and product ids only. One writer and one reader thread may use the
// port at once; Close() may come from a third and unblocks a waiting read.
class SimPort : public HidPort {
  public:
    explicit SimPort(std::shared_ptr<SimUnit> unit);
    ~SimPort() override;

    bool Init() override;
    bool Open(uint16_t vendorId, uint16_t productId) override;
    bool GetString(StringId which, std::wstring& out) override;
    bool SetNonBlocking(bool on) override;
    int Write(const uint8_t* report, size_t length) override;
    int ReadTimeout(uint8_t* buffer, size_t length, int timeoutMs) override;
    // Open and the unit still on the bus.
    bool Alive() override;
    std::wstring LastError() override;
    void Close() override;

    // Makes reads of one identification string fail (on top of the unit's
    // own identity), to exercise the open's failure count.
    void SetStringFails(StringId which, bool fails);
    SimUnit& Unit() { return *unit_; }
    std::shared_ptr<SimUnit> SharedUnit() const { return unit_; }

    static constexpr uint16_t kVendorId = 0x0483;
    static constexpr uint16_t kProductId = 0x5750;

  private:
    void SetError(const wchar_t* text);

    std::shared_ptr<SimUnit> unit_;
    std::atomic<bool> open_{false};
    std::atomic<bool> closed_{true};  // the read cancel flag
    std::array<std::atomic<bool>, 4> stringFails_{};
    std::mutex errorMutex_;
    std::wstring lastError_;
};

#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "device/hid_port.h"

// The unit's port with an ear for its loss: a write, read or liveness check
// that fails while the port is open (not because we closed it) reports the
// unit gone, once per open. A unit behind a socket or the simulated one has
// no removal event of its own; this is how the controller learns that it
// went away.
class UnitPort : public HidPort {
  public:
    UnitPort(std::unique_ptr<HidPort> inner, std::function<void()> onLost);

    bool Init() override { return inner_->Init(); }
    bool Open(uint16_t vendorId, uint16_t productId) override;
    bool GetString(StringId which, std::wstring& out) override {
        return inner_->GetString(which, out);
    }
    bool SetNonBlocking(bool on) override { return inner_->SetNonBlocking(on); }
    int Write(const uint8_t* report, size_t length) override;
    int ReadTimeout(uint8_t* buffer, size_t length, int timeoutMs) override;
    bool Alive() override;
    std::wstring LastError() override { return inner_->LastError(); }
    void Close() override;

  private:
    void Failed();

    std::unique_ptr<HidPort> inner_;
    std::function<void()> onLost_;
    std::atomic<bool> armed_{false};  // open, and no loss reported yet
};

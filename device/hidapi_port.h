#pragma once

#include <atomic>
#include <shared_mutex>

#include "device/hid_port.h"

struct hid_device_;

// The real unit through hidapi's hidraw backend. hidapi itself must not see
// hid_close while another thread is inside hid_read_timeout, so reads run in
// short slices under a shared lock and Close() takes the lock exclusively.
class HidapiPort : public HidPort {
  public:
    HidapiPort() = default;
    ~HidapiPort() override;

    bool Init() override;
    bool Open(uint16_t vendorId, uint16_t productId) override;
    bool GetString(StringId which, std::wstring& out) override;
    bool SetNonBlocking(bool on) override;
    int Write(const uint8_t* report, size_t length) override;
    int ReadTimeout(uint8_t* buffer, size_t length, int timeoutMs) override;
    // hidapi cannot look at the device without reading a report: the handle
    // is alive until a read or write fails or the device monitor reports the
    // removal.
    bool Alive() override;
    std::wstring LastError() override;
    void Close() override;

  private:
    std::shared_mutex mutex_;  // shared: a call on the device; exclusive: open and close
    hid_device_* device_ = nullptr;
    std::atomic<bool> closing_{false};
    std::wstring last_error_;  // under mutex_ (exclusive) when set outside a device call
};

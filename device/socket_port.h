#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "base/timing.h"
#include "device/hid_port.h"

// A unit behind a Unix socket (SOCK_SEQPACKET): opening is connecting; the
// unit first sends "HID1" and four NUL-terminated UTF-8 identification
// strings (manufacturer, product, serial number, indexed string 1; empty = a
// failed read); then each datagram out is one 65-byte output report and each
// datagram in one 64-byte input report. End of stream or a reset is the
// unit's removal: reads and writes return < 0 from then on. So is a
// zero-length datagram, which no unit sends (a report is never empty).
class SocketPort : public HidPort {
  public:
    SocketPort(std::string path, const Timing& timing);
    ~SocketPort() override;

    bool Init() override { return true; }
    bool Open(uint16_t vendorId, uint16_t productId) override;
    bool GetString(StringId which, std::wstring& out) override;
    bool SetNonBlocking(bool) override { return true; }
    int Write(const uint8_t* report, size_t length) override;
    int ReadTimeout(uint8_t* buffer, size_t length, int timeoutMs) override;
    // Looks at the connection without taking a report: end of stream, a
    // reset or a zero-length datagram waiting mean the unit is gone.
    bool Alive() override;
    std::wstring LastError() override;
    void Close() override;

  private:
    void SetError(const std::string& text);
    // Marks the unit gone with the reason; returns -1 for the caller.
    int Gone(const std::string& why);

    const std::string path_;
    const int helloMs_;        // the unit's greeting after connecting
    std::shared_mutex mutex_;  // shared: I/O on the socket; exclusive: open and close
    std::atomic<int> fd_{-1};  // written under the exclusive lock
    std::atomic<bool> gone_{false};
    std::array<std::wstring, 4> strings_;
    std::mutex error_mutex_;
    std::string last_error_;
};

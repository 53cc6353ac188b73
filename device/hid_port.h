#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The one seam between DeviceLink and a unit: hidapi for the real unit, the
// in-process simulated unit, or a unit behind a Unix socket. A port is opened
// once; reopening means a new Open() after Close().
class HidPort {
  public:
    enum class StringId { Manufacturer, Product, Serial, Indexed1 };

    virtual ~HidPort() = default;

    // hid_init: false when the backend cannot start at all.
    virtual bool Init() = 0;
    // Opens the first device with these ids; false when there is none.
    virtual bool Open(uint16_t vendorId, uint16_t productId) = 0;
    // One identification string; false when the read fails.
    virtual bool GetString(StringId which, std::wstring& out) = 0;
    virtual bool SetNonBlocking(bool on) = 0;
    // Writes one output report (byte 0 the report id). Bytes written, < 0 on
    // error (which closes the link, as for reads).
    virtual int Write(const uint8_t* report, size_t length) = 0;
    // Reads one input report (without report id), blocking up to timeoutMs.
    // Bytes read, 0 when the time ran out, < 0 when the unit is gone or the
    // port was closed. The link closes on an error, so a passing condition
    // (a signal, say) must not be reported as one.
    virtual int ReadTimeout(uint8_t* buffer, size_t length, int timeoutMs) = 0;
    // Whether the open unit is still there, asked without taking any report
    // from it. False once the unit is known gone (or the port is closed).
    virtual bool Alive() = 0;
    // The backend's text for the last error.
    virtual std::wstring LastError() = 0;
    // Safe to call while another thread is blocked in ReadTimeout or Write:
    // that call returns < 0.
    virtual void Close() = 0;
};

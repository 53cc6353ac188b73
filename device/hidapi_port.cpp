#include "device/hidapi_port.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "base/timing.h"

namespace {
// The longest a single hidapi read blocks, so that Close() never waits long
// for a reader to leave the device.
constexpr int kReadSliceMs = 20;
}  // namespace

HidapiPort::~HidapiPort() {
    Close();
}

bool HidapiPort::Init() {
    return hid_init() == 0;
}

bool HidapiPort::Open(uint16_t vendorId, uint16_t productId) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    if (device_) return true;
    device_ = hid_open(vendorId, productId, nullptr);
    if (!device_) {
        const wchar_t* text = hid_error(nullptr);
        last_error_ = text ? text : L"";
        return false;
    }
    closing_.store(false);
    return true;
}

bool HidapiPort::GetString(StringId which, std::wstring& out) {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    if (!device_) return false;
    wchar_t buffer[255] = {};
    int rc = -1;
    switch (which) {
        case StringId::Manufacturer:
            rc = hid_get_manufacturer_string(device_, buffer, 255);
            break;
        case StringId::Product:
            rc = hid_get_product_string(device_, buffer, 255);
            break;
        case StringId::Serial:
            rc = hid_get_serial_number_string(device_, buffer, 255);
            break;
        case StringId::Indexed1:
            rc = hid_get_indexed_string(device_, 1, buffer, 255);
            break;
    }
    buffer[254] = 0;
    out = rc < 0 ? std::wstring() : std::wstring(buffer);
    return rc >= 0;
}

bool HidapiPort::SetNonBlocking(bool on) {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return device_ && hid_set_nonblocking(device_, on ? 1 : 0) == 0;
}

int HidapiPort::Write(const uint8_t* report, size_t length) {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    if (!device_ || closing_.load()) return -1;
    return hid_write(device_, report, length);
}

int HidapiPort::ReadTimeout(uint8_t* buffer, size_t length, int timeoutMs) {
    const long long deadline = TickMs() + std::max(timeoutMs, 0);
    for (;;) {
        {
            std::shared_lock<std::shared_mutex> lock(mutex_);
            if (!device_ || closing_.load()) return -1;
            const long long left = deadline - TickMs();
            const int slice = int(std::clamp<long long>(left, 0, kReadSliceMs));
            errno = 0;
            const int rc = hid_read_timeout(device_, buffer, length, slice);
            // A signal landing in hidapi's wait is no error of the device: an
            // error closes the link, so only a real one may come back.
            if (rc < 0 && errno == EINTR) continue;
            if (rc != 0) return rc;
        }
        if (TickMs() >= deadline) return 0;
    }
}

bool HidapiPort::Alive() {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return device_ != nullptr && !closing_.load();
}

std::wstring HidapiPort::LastError() {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    if (device_) {
        const wchar_t* text = hid_error(device_);
        return text ? text : L"";
    }
    return last_error_;
}

void HidapiPort::Close() {
    // Readers see the flag between slices and leave; the exclusive lock then
    // waits for the last device call to return.
    closing_.store(true);
    std::unique_lock<std::shared_mutex> lock(mutex_);
    if (device_) hid_close(device_);
    device_ = nullptr;
}

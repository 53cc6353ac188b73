#include "units/sim_port.h"

#include "base/log.h"

namespace {

std::wstring Widen(const std::string& utf8) {
    // Identification strings are ASCII in practice; anything else is carried
    // byte by byte, which is what a unit with a Latin-1 string table sends.
    return std::wstring(utf8.begin(), utf8.end());
}

}  // namespace

SimPort::SimPort(std::shared_ptr<SimUnit> unit) : unit_(std::move(unit)) {}

SimPort::~SimPort() {
    Close();
}

bool SimPort::Init() {
    return unit_ != nullptr;
}

bool SimPort::Open(uint16_t vendorId, uint16_t productId) {
    if (!unit_ || vendorId != kVendorId || productId != kProductId || !unit_->Present()) {
        SetError(L"no such device");
        return false;
    }
    closed_ = false;
    open_ = true;
    return true;
}

bool SimPort::GetString(StringId which, std::wstring& out) {
    out.clear();
    if (!open_ || !unit_->Present()) {
        SetError(L"device not open");
        return false;
    }
    if (stringFails_[static_cast<size_t>(which)]) {
        SetError(L"string read failed");
        return false;
    }
    const SimIdentity id = unit_->Identity();
    const std::string* text = nullptr;
    switch (which) {
        case StringId::Manufacturer:
            text = &id.manufacturer;
            break;
        case StringId::Product:
            text = &id.product;
            break;
        case StringId::Serial:
            text = &id.serial;
            break;
        case StringId::Indexed1:
            text = &id.indexed1;
            break;
    }
    if (text == nullptr || text->empty()) {
        SetError(L"string read failed");
        return false;
    }
    out = Widen(*text);
    return true;
}

bool SimPort::SetNonBlocking(bool) {
    return open_.load();
}

int SimPort::Write(const uint8_t* report, size_t length) {
    if (!open_) {
        SetError(L"device not open");
        return -1;
    }
    const int n = unit_->Write(report, length);
    if (n < 0) SetError(L"device removed");
    return n;
}

int SimPort::ReadTimeout(uint8_t* buffer, size_t length, int timeoutMs) {
    if (!open_) {
        SetError(L"device not open");
        return -1;
    }
    const int n = unit_->Read(buffer, length, timeoutMs, &closed_);
    if (n < 0) SetError(closed_ ? L"device closed" : L"device removed");
    return n;
}

bool SimPort::Alive() {
    return open_.load() && unit_->Present();
}

std::wstring SimPort::LastError() {
    std::lock_guard<std::mutex> lock(errorMutex_);
    return lastError_;
}

void SimPort::Close() {
    open_ = false;
    closed_ = true;
    if (unit_) unit_->WakeReaders();
}

void SimPort::SetStringFails(StringId which, bool fails) {
    stringFails_[static_cast<size_t>(which)] = fails;
}

void SimPort::SetError(const wchar_t* text) {
    std::lock_guard<std::mutex> lock(errorMutex_);
    lastError_ = text;
}

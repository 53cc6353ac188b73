#include "app/unit_port.h"

#include "base/log.h"

UnitPort::UnitPort(std::unique_ptr<HidPort> inner, std::function<void()> onLost)
    : inner_(std::move(inner)), onLost_(std::move(onLost)) {}

bool UnitPort::Open(uint16_t vendorId, uint16_t productId) {
    const bool ok = inner_->Open(vendorId, productId);
    armed_.store(ok);
    return ok;
}

int UnitPort::Write(const uint8_t* report, size_t length) {
    const int n = inner_->Write(report, length);
    if (n < 0) Failed();
    return n;
}

int UnitPort::ReadTimeout(uint8_t* buffer, size_t length, int timeoutMs) {
    const int n = inner_->ReadTimeout(buffer, length, timeoutMs);
    if (n < 0) Failed();
    return n;
}

bool UnitPort::Alive() {
    const bool alive = inner_->Alive();
    if (!alive) Failed();
    return alive;
}

void UnitPort::Close() {
    // Disarmed first: the reads our own close interrupts are no loss.
    armed_.store(false);
    inner_->Close();
}

void UnitPort::Failed() {
    if (!armed_.exchange(false)) return;
    LogPrint("unit port: the unit stopped answering\n");
    if (onLost_) onLost_();
}

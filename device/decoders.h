#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "device/sink.h"

// Upgrade states held in LinkStatus::sys_upg_status.
inline constexpr int32_t UPG_IDLE = 0;
inline constexpr int32_t UPG_ENTER = 16;  // image loaded, upgrade mode not yet confirmed
inline constexpr int32_t UPG_START = 32;  // upgrade mode confirmed, or a flash image loaded
inline constexpr int32_t UPG_READY = 48;  // the unit accepted the start command
inline constexpr int32_t UPG_FAIL = 80;   // the unit refused the start

// State of the link that the unit's replies change (handshake, boot loader,
// upgrade acknowledgements). Written by the decoders on whichever thread read
// the reply; read by the controller.
struct LinkStatus {
    std::atomic<int32_t> model{-1};
    std::atomic<uint8_t> mcu_is_normal_mode{0};
    std::atomic<uint8_t> bootloader_version{0};
    std::atomic<int32_t> sys_upg_status{0};  // upgrade state driven by acknowledgements
    // Handshake answers decoded so far (normal or boot loader), so that a
    // waiting handshake can tell its answer from any other report.
    std::atomic<uint32_t> handshake_answers{0};
};

// One decoder per packet type. `length` is the frame's L, `payload` its L-1
// bytes (subcmd, op, data...). Records go to `sink`, owned.
void dsp_ack_process(uint8_t length, const uint8_t* payload, LinkStatus& status, const Sink& sink);
void flash_ack_process(uint8_t length, const uint8_t* payload, LinkStatus& status,
                       const Sink& sink);
void mcu_ack_process(uint8_t length, const uint8_t* payload, LinkStatus& status, const Sink& sink);
void ktv_ack_process(uint8_t length, const uint8_t* payload, LinkStatus& status, const Sink& sink);

// The bytes of one reply as the decoders see them: subcmd (or karaoke item),
// op, then the data d0, d1, ... Every read is checked against the received
// length, so that a reply can never make a decoder read past what arrived.
class ReplyView {
  public:
    ReplyView(uint8_t length, const uint8_t* payload)
        : bytes_(payload), size_(payload != nullptr && length > 0 ? size_t(length) - 1 : 0) {}

    // Payload bytes received (L - 1).
    size_t size() const { return size_; }
    uint8_t subcmd() const { return size_ > 0 ? bytes_[0] : 0; }
    uint8_t op() const { return size_ > 1 ? bytes_[1] : 0; }
    size_t dataSize() const { return size_ > 2 ? size_ - 2 : 0; }
    // True when data bytes 0 to count - 1 arrived.
    bool Has(size_t count) const { return count <= dataSize(); }
    // Data byte i, 0 when it did not arrive.
    uint8_t d(size_t i) const { return i < dataSize() ? bytes_[2 + i] : 0; }
    int s(size_t i) const { return static_cast<int8_t>(d(i)); }
    // Two data bytes, high byte first.
    int u16(size_t i) const { return d(i) * 256 + d(i + 1); }

  private:
    const uint8_t* bytes_;
    size_t size_;
};

// Hand-over helpers shared by the decoders. A sink that was never set drops
// the notification (and with it the record).
inline void PostValue(const Sink& sink, Target target, uint32_t msg, uintptr_t wParam,
                      intptr_t value) {
    if (!sink) return;
    Posted p;
    p.target = target;
    p.msg = msg;
    p.wParam = wParam;
    p.lParam = value;
    sink(std::move(p));
}

inline void PostRecord(const Sink& sink, Target target, uint32_t msg, uintptr_t wParam,
                       std::unique_ptr<Record> record) {
    if (!sink) return;
    Posted p;
    p.target = target;
    p.msg = msg;
    p.wParam = wParam;
    p.record = std::move(record);
    sink(std::move(p));
}

// False, with a log line naming the reply, when fewer than `count` data bytes
// arrived: the reply is then dropped whole rather than decoded from bytes that
// were never received.
bool ReplyHasData(const ReplyView& reply, size_t count, const char* what);

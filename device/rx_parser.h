#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "device/protocol.h"

// The receive ring and the reply-frame parser. Input reports are appended to
// the ring byte by byte and drained at once; the parser's position survives
// between reads (a frame may span two reports) and across closing and
// reopening the unit. Not thread-safe: the link lets one reader at a time in.
class RxParser {
  public:
    static constexpr size_t kRingSize = 1024;

    // A verified frame: L, the type byte and the L-1 payload bytes (subcmd,
    // op, data...).
    using FrameHandler = std::function<void(uint8_t length, uint8_t type, const uint8_t* payload)>;

    void push_byte(uint8_t byte);
    // Advances the parser over every unread ring byte while `keepGoing` holds
    // (the unit is still connected), calling `onFrame` for each frame whose
    // checksum matches.
    void drain(const std::function<bool()>& keepGoing, const FrameHandler& onFrame);
    // The negated 32-bit sum of L, the type and payload bytes 0 to L-2.
    static uint32_t packet_checksum(uint8_t length, uint8_t type, const uint8_t* payload);

    // Upgrade start: forget unread bytes. The parser position is kept.
    void ResetRing() { write_index_ = read_index_ = 0; }

    size_t Unread() const { return (write_index_ + kRingSize - read_index_) % kRingSize; }
    uint8_t temp_index() const { return temp_index_; }

  private:
    void Step(uint8_t byte, const FrameHandler& onFrame);

    std::array<uint8_t, kRingSize> ring_{};
    size_t write_index_ = 0;
    size_t read_index_ = 0;

    uint8_t temp_index_ = 0;  // position in the current frame, 0 = hunting for 0xAA
    uint8_t packet_length_ = 0;
    uint8_t packet_type_ = 0;
    std::array<uint8_t, kReplyPayloadSize> payload_{};
    uint8_t last_byte_ = 0;
};

#include "device/rx_parser.h"

#include "base/log.h"

void RxParser::push_byte(uint8_t byte) {
    // No overflow test: the ring is drained after every report, and one report
    // adds at most 64 bytes.
    ring_[write_index_] = byte;
    write_index_ = (write_index_ + 1) % kRingSize;
}

uint32_t RxParser::packet_checksum(uint8_t length, uint8_t type, const uint8_t* payload) {
    uint32_t sum = uint32_t(length) + type;
    for (int i = 0; i + 1 < int(length); ++i) sum += payload[i];
    const uint32_t negated = 0u - sum;
    LogPrint("packet_checksum: temp_sum(0x%08x)\n", negated);
    return negated;
}

void RxParser::drain(const std::function<bool()>& keepGoing, const FrameHandler& onFrame) {
    while (read_index_ != write_index_ && keepGoing()) {
        last_byte_ = ring_[read_index_];
        read_index_ = (read_index_ + 1) % kRingSize;
        Step(last_byte_, onFrame);
    }
}

void RxParser::Step(uint8_t byte, const FrameHandler& onFrame) {
    switch (temp_index_) {
        case 0:
            if (byte == kSync0) temp_index_ = 1;
            return;
        case 1:
            // After 0xAA every byte but 0x55 is skipped: AA 00 55 still syncs.
            if (byte == kSync1) temp_index_ = 2;
            return;
        case 2:
            packet_length_ = byte;
            // Clear the previous frame's bytes so a short frame never shows them.
            payload_.fill(0);
            temp_index_ = 3;
            return;
        case 3:
            packet_type_ = byte;
            temp_index_ = 4;
            return;
        default:
            break;
    }
    const int i = temp_index_;
    const int checksumAt = int(packet_length_) + 3;
    LogPrint("packet_process: temp_index(0x%02x), packet_length(0x%02x), packet_byte(0x%02x)\n", i,
             checksumAt, byte);
    // The checksum position is tested before the 64 limit, so L = 61 (checksum
    // at position 64) is still accepted.
    if (i == checksumAt) {
        const uint32_t sum = packet_checksum(packet_length_, packet_type_, payload_.data());
        temp_index_ = 0;
        if ((sum & 0xFF) == byte) onFrame(packet_length_, packet_type_, payload_.data());
        return;
    }
    if (i >= 64) {
        temp_index_ = 0;
        return;
    }
    payload_[size_t(i - 4)] = byte;
    temp_index_ = uint8_t(i + 1);
}

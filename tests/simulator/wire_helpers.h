#pragma once

// Frames built and parsed by hand from the wire tables, so that the unit is
// checked against the protocol and not against the tool's own code.

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "simulator/sim_unit.h"

namespace simtest {

inline constexpr uint8_t DSP = 1, FLASH = 2, MCU = 3, KTV = 7;
inline constexpr uint8_t SET = 0xBB, GET = 0x66, UPDATE = 0xDD, ACK = 0xEE;
inline constexpr uint8_t READY = 0x0A, NOT_READY = 0x60;

// 65-byte output report: 00 AA 55 L cmd subcmd optype payload checksum, zero-filled.
inline std::vector<uint8_t> Command(uint8_t cmd, uint8_t subcmd, uint8_t optype,
                                    const std::vector<uint8_t>& payload = {}) {
    std::vector<uint8_t> r(65, 0);
    r[1] = 0xAA;
    r[2] = 0x55;
    r[3] = static_cast<uint8_t>(payload.size() + 3);
    r[4] = cmd;
    r[5] = subcmd;
    r[6] = optype;
    for (size_t i = 0; i < payload.size(); ++i) r[7 + i] = payload[i];
    unsigned sum = 0;
    for (size_t i = 3; i < 7 + payload.size(); ++i) sum += r[i];
    r[7 + payload.size()] = static_cast<uint8_t>(0u - sum);
    return r;
}

struct Frame {
    uint8_t type = 0;
    uint8_t subcmd = 0;
    uint8_t op = 0;
    std::vector<uint8_t> data;  // after subcmd and op
    std::vector<uint8_t> raw;   // AA 55 ... checksum
};

// Reassembles reply frames from input reports: hunt 0xAA, then 0x55 (other
// bytes skipped), L, type, L-1 payload bytes, checksum. State survives
// between reports; a bad checksum drops the frame and counts it.
class StreamParser {
  public:
    std::vector<Frame> Feed(const uint8_t* bytes, size_t n) {
        std::vector<Frame> out;
        for (size_t i = 0; i < n; ++i) Step(bytes[i], out);
        return out;
    }
    int badChecksums = 0;

  private:
    void Step(uint8_t b, std::vector<Frame>& out) {
        switch (state_) {
            case 0:
                if (b == 0xAA) state_ = 1;
                return;
            case 1:
                if (b == 0x55) state_ = 2;
                return;
            case 2:
                length_ = b;
                state_ = 3;
                return;
            case 3:
                type_ = b;
                payload_.clear();
                state_ = 4;
                if (length_ < 1) state_ = 0;
                return;
            default:
                break;
        }
        if (payload_.size() + 1 < length_) {
            payload_.push_back(b);
            if (payload_.size() > 60) state_ = 0;
            return;
        }
        unsigned sum = length_ + type_;
        for (uint8_t p : payload_) sum += p;
        state_ = 0;
        if (static_cast<uint8_t>(0u - sum) != b || payload_.size() < 2) {
            ++badChecksums;
            return;
        }
        Frame f;
        f.type = type_;
        f.subcmd = payload_[0];
        f.op = payload_[1];
        f.data.assign(payload_.begin() + 2, payload_.end());
        f.raw = {0xAA, 0x55, length_, type_};
        f.raw.insert(f.raw.end(), payload_.begin(), payload_.end());
        f.raw.push_back(b);
        out.push_back(std::move(f));
    }
    int state_ = 0;
    uint8_t length_ = 0;
    uint8_t type_ = 0;
    std::vector<uint8_t> payload_;
};

// Writes one command and collects every report the unit then has ready.
struct Exchange {
    std::vector<std::vector<uint8_t>> reports;
    std::vector<Frame> frames;
};

inline std::vector<std::vector<uint8_t>> DrainReports(SimUnit& unit, int firstWaitMs = 200) {
    std::vector<std::vector<uint8_t>> reports;
    int wait = firstWaitMs;
    for (;;) {
        std::vector<uint8_t> r(64);
        const int n = unit.Read(r.data(), r.size(), wait);
        if (n <= 0) break;
        r.resize(static_cast<size_t>(n));
        reports.push_back(std::move(r));
        wait = 0;
    }
    return reports;
}

inline Exchange Send(SimUnit& unit, const std::vector<uint8_t>& report,
                     StreamParser* parser = nullptr) {
    StreamParser local;
    StreamParser& p = parser ? *parser : local;
    Exchange e;
    unit.Write(report.data(), report.size());
    e.reports = DrainReports(unit, 50);
    for (const auto& r : e.reports) {
        auto frames = p.Feed(r.data(), r.size());
        e.frames.insert(e.frames.end(), frames.begin(), frames.end());
    }
    return e;
}

}  // namespace simtest

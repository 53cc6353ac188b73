#pragma once

#include <cstdint>
#include <vector>

// The unit's command vocabulary: one function per parameter setter (…_Ctrl),
// getter (Get_…) and scene-storage command, each owning its wire encoding.
// DeviceLink derives from this class and supplies Submit().
class DspCatalogue {
public:
    // (the command functions are declared here)

protected:
    DspCatalogue() = default;
    ~DspCatalogue() = default;

    // The queued-or-immediate rule. sendNow: write the frame at once, then,
    // when waitMs > 0, wait up to waitMs for one report and return whether one
    // arrived (a write alone returns the write result). !sendNow: queue the
    // command for the sending thread, or drop it while the queue is disabled
    // (returns false when dropped). Implemented by DeviceLink.
    bool Submit(uint8_t cmd, uint8_t subcmd, uint8_t optype, std::vector<uint8_t> payload,
                bool sendNow, uint32_t waitMs);
};

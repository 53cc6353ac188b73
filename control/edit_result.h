#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "control/report_apply.h"
#include "device/command.h"

// One command an edit sends, with the send-now flag of the catalogue: clear,
// the command is queued for the link's sending thread; set, it is written at
// once and its reply awaited.
struct Outgoing {
    DspCommand command;
    bool sendNow = false;

    bool operator==(const Outgoing&) const = default;
};

// What an edit operation did to the controller's model and what the unit must
// be sent for it. Edit operations are pure: they change the model they are
// given and return this; the window side sends `commands` in order and
// refreshes what `refresh` names for the channels and bands marked.
struct EditResult {
    std::vector<Outgoing> commands;   // in the order the unit must receive them
    uint32_t refresh = kRefreshNone;  // ApplyRefresh bits
    uint32_t channels = 0;            // bit c: output channel c changed
    uint32_t bands = 0;               // bit b: band b changed (EQ edits)

    void Send(DspCommand command, bool sendNow = false) {
        commands.push_back({std::move(command), sendNow});
    }
    // For the range setters' encoders, which refuse (with a log line) what
    // one frame cannot carry.
    void SendIf(std::optional<DspCommand> command, bool sendNow = false) {
        if (command) Send(std::move(*command), sendNow);
    }
    void Mark(uint32_t refreshBits, int channel = -1, int band = -1) {
        refresh |= refreshBits;
        if (channel >= 0 && channel < 32) channels |= 1u << channel;
        if (band >= 0 && band < 32) bands |= 1u << band;
    }
    bool Empty() const { return commands.empty() && refresh == kRefreshNone; }
};

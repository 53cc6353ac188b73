#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "control/controller_model.h"
#include "control/handshake.h"
#include "device/device_link.h"
#include "device/sink.h"
#include "model/scene_config.h"

// How a run of awaited requests to the unit went. Every operation that reads
// the unit back or pushes settings to it counts the same way; only a
// complete run may be taken as the unit's state (or as the unit holding what
// was pushed).
struct RequestTally {
    int requested = 0;      // requests sent
    int answered = 0;       // of them, followed by a report within the reply time
    bool unitLost = false;  // the link closed under the run; nothing more was sent

    bool Complete() const { return !unitLost && answered == requested; }
    // Sends one request through `request` (which returns whether a report
    // came back) unless the unit is already gone, and counts it. False once
    // the unit is gone.
    bool Ask(const DeviceLink& link, const std::function<bool()>& request);
};

enum class ReadBackOutcome {
    Complete,     // every parameter request was answered
    NoHandshake,  // no handshake answer within the reply time
    NotOurs,      // another model or the boot loader: nothing was requested
    Incomplete,   // a request went unanswered, or the unit went away
};

struct ReadBackResult {
    ReadBackOutcome outcome = ReadBackOutcome::NoHandshake;
    RequestTally tally;     // the parameter requests (the handshake apart)
    bool unitLost = false;  // the link closed at any point of the read-back
};

// The connection read-back request sequence. Runs on the calling thread (a
// worker in the program, the main thread in the CLI): every request is sent
// at once and waits for the unit's report; the reports reach the link's sink,
// which hands them on. Nothing here writes the model. The model and mode
// judged are the ones the handshake of this call reported. Once the unit is
// gone nothing more is sent.
//
// `bandCounts`: each output channel's band count as the model holds it; the
// EQ is requested in runs of at most seven bands up to that count.
// `step`, when given, is called after the handshake and after every request.
ReadBackResult ReadUnitBack(DeviceLink& link, const std::array<int, kOutputChannels>& bandCounts,
                            const std::function<void()>& step = {});

// The same as the window's worker knows it: -1 when the handshake brought no
// answer, 0 otherwise (also for another model or the boot loader, which the
// caller then disconnects). `result`, when given, receives the whole outcome.
int PC_UI_Status_Init(DeviceLink& link, const std::array<int, kOutputChannels>& bandCounts,
                      ReadBackResult* result = nullptr);

// Step 5 alone: every parameter request, in order.
RequestTally ReadBackSequence(DeviceLink& link, const std::array<int, kOutputChannels>& bandCounts,
                              const std::function<void()>& step = {});
// How many requests ReadBackSequence sends when every one goes out.
int ReadBackRequestCount(const std::array<int, kOutputChannels>& bandCounts);
// The same, as counts: answered requests returned, sent ones in `requested`.
int ReadBackRequests(DeviceLink& link, const std::array<int, kOutputChannels>& bandCounts,
                     int* requested = nullptr);

// What a read of the unit into a model came to.
struct UnitReadResult {
    ReadBackResult readBack;
    HandshakeReport handshake;
    bool dspSwitchedOff = false;  // the unit reported its DSP off
    // The model holds the unit's whole state.
    bool Complete() const {
        return handshake.outcome == HandshakeOutcome::Ok &&
               readBack.outcome == ReadBackOutcome::Complete;
    }
};

// The command line's read of the whole unit into a model: the link's reports
// are kept in arrival order while the read-back runs, then applied on the
// calling thread. Give the link MakeSink() when it is built.
class UnitReadBack {
  public:
    UnitReadBack();
    Sink MakeSink() const;
    // Read-back on the open link; every report is applied to `model`, so a
    // caller must look at the result before trusting the model.
    UnitReadResult Run(DeviceLink& link, ControllerModel& model);
    // The second half of Run for a read-back the caller ran itself: judges
    // the handshake and applies every report received so far to `model`.
    UnitReadResult Finish(const DeviceLink& link, ControllerModel& model,
                          const ReadBackResult& readBack);

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

// corvel-dspctl's exit code for a read: 0 complete; 3 (no unit) when the unit
// went away or left a request unanswered; else the handshake's (4, 5, 6).
int UnitReadExitCode(const UnitReadResult& result);

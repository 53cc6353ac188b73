#pragma once

#include <mutex>

#include "device/device_link.h"
#include "device/sink.h"

// The handshake as a command-line tool sees it: the link's notifications are
// watched for the handshake reply (or the boot loader's), then judged.

enum class HandshakeOutcome {
    Ok,          // our model in normal mode
    NoAnswer,    // no report, or no handshake reply among the reports
    OtherModel,  // another model number
    BootLoader,  // the unit runs its boot loader
};

struct HandshakeReport {
    HandshakeOutcome outcome = HandshakeOutcome::NoAnswer;
    int model = -1;
    int master = 0;
    int slave = 0;
};

// Feed it every notification of the link's sink (any thread); it keeps what
// the handshake reported.
class HandshakeWatch {
  public:
    void Observe(const Posted& p);
    // `answered`: Hand_Connect brought a report.
    HandshakeReport Judge(bool answered, int expectedModel) const;

  private:
    mutable std::mutex mutex_;
    bool info_ = false;
    bool abnormal_ = false;
    int model_ = -1, master_ = 0, slave_ = 0;
};

// PC_Connect(1), then Hand_Connect, judged by `watch`.
HandshakeReport RunHandshake(DeviceLink& link, const HandshakeWatch& watch);

// corvel-dspctl's exit codes for a handshake outcome: 0 ok, 4 no answer,
// 5 another model, 6 boot loader.
int HandshakeExitCode(HandshakeOutcome outcome);

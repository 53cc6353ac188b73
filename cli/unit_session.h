#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/timing.h"
#include "control/handshake.h"
#include "device/device_link.h"
#include "device/sink.h"

// What corvel-dspctl's commands that talk to the unit share: their exit codes,
// opening the unit the arguments name, the handshake and saying why a unit is
// not worked with. Messages go to stderr as "corvel-dspctl COMMAND: ...".

enum CliExit {
    kExitOk = 0,
    kExitBadArguments = 2,
    kExitNoUnit = 3,  // also: the unit went away or left a request unanswered
    kExitNoHandshake = 4,
    kExitOtherModel = 5,
    kExitBootLoader = 6,
    kExitCannotWrite = 7,
    kExitCannotRead = 8,          // the file cannot be read
    kExitNotAProfile = 9,         // not JSON, keys missing or misshaped, values out of range
    kExitProfileOtherModel = 10,  // a profile made for another model
};

// The arguments of a command on one file: --help (the usage on stdout),
// --unit=SPEC, the file, and options `option` knows (it is given each other
// argument starting with "-" and returns whether it took it). -1 with `path`
// set to go on; else the exit code to end with (0 after --help, 2 after
// saying what is wrong).
int ParseFileArguments(const char* command, const char* usage, int argc, char** argv,
                       std::string& path, const std::function<bool(const char*)>& option = {});

// Opens the unit the arguments name (--unit, else $CORVEL_DSP_UNIT, else hid),
// handing its reports to `sink`. Null after saying why when the unit
// choice is bad (*exitCode 2) or no unit is found (3).
std::unique_ptr<DeviceLink> OpenUnit(const char* command, int argc, char** argv, Sink sink,
                                     const Timing& timing, int* exitCode);

// Says why a unit whose handshake came to `hs` is refused (nothing for Ok) and
// returns the handshake's exit code (0, 4, 5, 6).
int SayHandshakeRefusal(const char* command, const HandshakeReport& hs, const DeviceLink& link);

// OpenUnit with its queue off (every command is sent at once and awaited),
// then the handshake (PC_Connect(1), Hand_Connect), judged as "info" judges
// it; `sink` sees every report, the handshake's included. 0 with `link` open
// for our model in normal mode; else, after saying why and closing the link,
// 2 or 3 as OpenUnit, 3 when the unit went away, 4, 5 or 6.
int ConnectUnit(const char* command, int argc, char** argv, Sink sink, const Timing& timing,
                std::unique_ptr<DeviceLink>& link, HandshakeReport* handshake = nullptr);

#pragma once

#include <memory>
#include <string>

#include "base/timing.h"
#include "device/hid_port.h"

// Unit selection, the same for every program:
//   "hid"        the real unit through hidapi
//   "sim"        a fresh in-process simulated unit
//   "unix:PATH"  a unit behind a Unix socket (corvel-dsp-sim)
// A socket unit's port waits for its greeting as `timing` says. Returns null
// and fills *error (when given) for anything else.
std::unique_ptr<HidPort> MakeUnitPort(const std::string& spec, const Timing& timing,
                                      std::string* error);

// The unit spec a program was asked for: the last "--unit=SPEC" or
// "--simulate" (= "sim") among the arguments, else the environment variable
// CORVEL_DSP_UNIT when set and not empty, else "hid".
std::string UnitSpecFromArgs(int argc, char** argv);

#pragma once

#include <array>
#include <cstdint>

#include "device/device_link.h"
#include "model/scene_config.h"

// The connection read-back request sequence (PC_UI_Status_Init). Runs on the
// calling thread (a worker in the program, the main thread in the CLI): every
// request is sent at once and waits for the unit's report; the reports reach
// the link's sink, which hands them on. Nothing here writes the model.
//
// Returns -1 when the handshake brought no report, 0 otherwise (also when the
// unit is another model or in boot-loader mode: then no parameter is
// requested and the caller disconnects). The model and mode checked are the
// ones the handshake of this call reported.
//
// `bandCounts`: each output channel's band count as the model holds it; the
// EQ is requested in runs of at most seven bands up to that count.
int PC_UI_Status_Init(DeviceLink& link, const std::array<int, kOutputChannels>& bandCounts);

// Step 5 alone: every parameter request, in order. Returns how many requests
// were answered by a report within the reply time.
int ReadBackRequests(DeviceLink& link, const std::array<int, kOutputChannels>& bandCounts,
                     int* requested = nullptr);

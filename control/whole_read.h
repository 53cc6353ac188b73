#pragma once

#include <array>
#include <vector>

#include "control/controller_model.h"
#include "control/profile_push.h"
#include "control/read_back.h"
#include "device/command.h"
#include "device/device_link.h"
#include "model/scene_config.h"

// Reading everything the unit holds, as saving a whole configuration needs:
// the ten stored scenes, then the current configuration. The replies reach
// the link's sink like every other report; applying them to a model is the
// caller's (the window's reply handlers, or UnitReadBack on the command line).

// The requests that read stored scene n (1-10) once the unit answers from it
// (ReadScene (n, 255)); every request carries n, so its reply lands in stored
// scene n. EQ runs follow `bandCounts` (the current scene's).
std::vector<DspCommand> StoredSceneReadCommands(int scene,
                                                const std::array<int, kOutputChannels>& bandCounts);

// Stored scene n: ReadScene (n, 255), the link's Timing::sceneSettleMs, then
// the scene's requests. `progress` counts on from `done` within `total`.
RequestTally ReadStoredScene(DeviceLink& link, int scene,
                             const std::array<int, kOutputChannels>& bandCounts,
                             const ProgressFn& progress = {}, int done = 0, int total = 0);

struct WholeReadResult {
    RequestTally stored;     // the stored scenes' requests, ReadScene included
    ReadBackResult current;  // the current configuration's read-back
    bool unitLost = false;   // the unit went away at any point
    bool Complete() const {
        return !unitLost && stored.Complete() && current.outcome == ReadBackOutcome::Complete;
    }
};

// How many steps ReadWholeUnit reports through its progress.
int WholeReadSteps(const std::array<int, kOutputChannels>& bandCounts);

// The save worker's reads: stored scenes 1 to 10, ReadScene (0, 0), then the
// connection read-back (handshake included). Stops once the unit is gone.
WholeReadResult ReadWholeUnit(DeviceLink& link, const std::array<int, kOutputChannels>& bandCounts,
                              const ProgressFn& progress = {});

// The command line's whole read into `model` (stored scenes, names, current
// scene) through `reader`, whose sink the link was given. The result counts
// the stored scenes' requests with the read-back's: it is complete only when
// every request of the whole read was answered. `whole`, when given,
// receives the read's own result.
UnitReadResult ReadWholeUnitInto(UnitReadBack& reader, DeviceLink& link, ControllerModel& model,
                                 const ProgressFn& progress = {}, WholeReadResult* whole = nullptr);

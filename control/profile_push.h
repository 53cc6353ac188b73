#pragma once

#include <array>
#include <functional>
#include <vector>

#include "control/controller_model.h"
#include "control/read_back.h"
#include "device/command.h"
#include "device/device_link.h"
#include "model/scene_config.h"

// Pushing a profile to the unit: the commands are values computed from the
// model, in the order the unit must receive them, so that the window, the
// command-line tool and the tests send exactly the same list.

// How far a run has got: `done` of `total` requests sent and waited for.
using ProgressFn = std::function<void(int done, int total)>;

// The mix levels a push sends, as (source, input channels) in order: sixteen
// Input_Mix_Trim_Ctrl commands. Sources 1, 4 and 6 carry none.
struct MixTrimRun {
    int source;
    int inputs;
};
inline constexpr std::array<MixTrimRun, 6> kPushedMixTrims = {
    {{0, 2}, {2, 2}, {3, 2}, {5, 6}, {7, 2}, {8, 2}}};

// SetReadCurProfileToMCU's list: the scene as the unit's live configuration
// (scene number 0, source 0): main volume (66 - volume) and mute; per channel
// the low-pass (filter 1) and high-pass (filter 2) sections and bands 0 to
// eqSize - 1; speaker roles, trims (negated), mutes, phases, solos, delays,
// EQ bypass flags; the routing of the scene's selected source; the sixteen
// mix-level commands.
std::vector<DspCommand> ScenePushCommands(const SceneConfig& scene);

// SetReadWholeProfileToMCU's list: stored scenes 1-10 in order, each with its
// number in every command (the scene push without volume and mute), its name
// in `codepage` (16 bytes) and a save; then the current scene with scene
// number 0 as in the scene push, except that the routing of every source 0-8
// goes out in place of the selected source's alone.
std::vector<DspCommand> WholePushCommands(const ControllerModel& model,
                                          const char* codepage = "GBK");

// Sends every command at once and waits for its report. A command the unit
// leaves unanswered does not stop the run; the unit going away does, at once
// (nothing more is sent). `progress` is called after every command.
RequestTally RunCommands(DeviceLink& link, const std::vector<DspCommand>& commands,
                         const ProgressFn& progress = {});

// The two pushes as the window and the command line run them: log the
// operation, build its list, run it. The whole push waits the link's
// Timing::wholePushSettleMs after its last command (not when the unit went
// away).
RequestTally SetReadCurProfileToMCU(DeviceLink& link, const SceneConfig& scene,
                                    const ProgressFn& progress = {});
RequestTally SetReadWholeProfileToMCU(DeviceLink& link, const ControllerModel& model,
                                      const ProgressFn& progress = {});

#pragma once

#include <array>
#include <cstdint>

#include "model/scene_config.h"

// Everything the controller mirrors of the unit: the scene that is playing,
// the ten scenes stored in the unit's flash and their names. Plain data; the
// window thread owns it.
struct ControllerModel {
    SceneConfig current;                                // scene 0
    std::array<SceneConfig, kStoredScenes> stored;      // scene n at index n - 1
    std::array<SceneName, kStoredScenes> sceneNames{};  // UTF-16LE code units, zero-padded
    int32_t sceneValidMask = 0;                         // bit n set: stored scene n + 1 holds data

    // The scene a report's scene number addresses: 0 the current scene, 1-10 a
    // stored one; null for any other number.
    SceneConfig* SceneFor(int sceneNumber);
    const SceneConfig* SceneFor(int sceneNumber) const;
};

// The band count of each output channel as the scene holds it ("eqSize"),
// clamped to 0..31 so that a corrupt count never drives a request past the
// channel's bands.
std::array<int, kOutputChannels> BandCounts(const SceneConfig& scene);

// The other half of a bridged pair, else -1 (also for a channel outside 0-7).
// Every edit rule that follows a bridged channel asks this.
int BridgePartner(const SceneConfig& scene, int channel);

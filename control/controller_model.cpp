#include "control/controller_model.h"

#include <algorithm>

SceneConfig* ControllerModel::SceneFor(int sceneNumber) {
    if (sceneNumber == 0) return &current;
    if (sceneNumber >= 1 && sceneNumber <= kStoredScenes) return &stored[size_t(sceneNumber - 1)];
    return nullptr;
}

const SceneConfig* ControllerModel::SceneFor(int sceneNumber) const {
    return const_cast<ControllerModel*>(this)->SceneFor(sceneNumber);
}

std::array<int, kOutputChannels> BandCounts(const SceneConfig& scene) {
    std::array<int, kOutputChannels> counts{};
    for (int c = 0; c < kOutputChannels; ++c)
        counts[size_t(c)] = std::clamp(int(scene.channels[c].eqSize), 0, kMaxBands);
    return counts;
}

int BridgePartner(const SceneConfig& scene, int channel) {
    if (channel < 0 || channel >= kOutputChannels) return -1;
    return scene.bridgeOutputs[channel / 2] != 0 ? (channel ^ 1) : -1;
}

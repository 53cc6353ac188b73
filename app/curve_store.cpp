#include "app/curve_store.h"

void CurveStore::UpdateChannelCurve(const SceneConfig& scene, int channel) {
    if (channel < 0 || channel >= kOutputChannels) return;
    ComputeChannelCurve(scene, channel, curveFreq[channel], curveDb[channel]);
}

void CurveStore::UpdateAll(const SceneConfig& scene) {
    for (int c = 0; c < kOutputChannels; ++c) UpdateChannelCurve(scene, c);
}

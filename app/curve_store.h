#pragma once

#include "curves/response.h"
#include "model/scene_config.h"

// The curves the curve control draws: per output channel the 512-point
// frequency grid and the channel's response in dB, rebuilt from the current
// scene whenever one of its bands, its crossover or its EQ bypass changes.
struct CurveStore {
    double curveFreq[kOutputChannels][kCurvePoints] = {};
    double curveDb[kOutputChannels][kCurvePoints] = {};

    // Rebuilds one channel (its own EQ bypass flag decides whether band gains
    // count); a channel outside 0-7 is ignored.
    void UpdateChannelCurve(const SceneConfig& scene, int channel);
    void UpdateAll(const SceneConfig& scene);
};

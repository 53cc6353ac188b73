#pragma once

#include <span>
#include <vector>

#include "model/scene_config.h"

// Pure helpers over the parameter model. No side effects beyond the scene
// passed in and the log lines of the copy helpers.

// Centre frequencies for a channel with `bandCount` bands, band 0 first:
// octave table (<= 11), half-octave table (12..21), ISO third octaves (>= 22).
std::span<const int> BandFrequencyTable(int bandCount);

// The default crossover of a speaker role; a code outside 0-24 counts as 0.
Crossover DefaultCrossover(int speakerType);

// The mirror role on the other side of the car, or -1.
int LinkPartnerType(int speakerType);

// Outputs 0-5 form one link group and 6-7 another.
bool Linkable(int outputA, int outputB);

// True when some output's partner role is assigned to another output of the
// same group.
bool HasLinkablePair(std::span<const int32_t> outputs);

// Input channels a source has: 2, 6 or 0.
int InputChannelCount(int source);

// The channel's 31 band slots; empty for a channel outside 0-7.
std::span<EqBand> ChannelBands(SceneConfig& scene, int channel);
std::span<const EqBand> ChannelBands(const SceneConfig& scene, int channel);

// Every field back to its default, in the unit's documented order.
void ResetToDefaults(SceneConfig& scene);

// Bridging helpers; each logs what it does.
void CopyOutConfig(SceneConfig& scene, int from, int to);
void CopyMixConfig(SceneConfig& scene, int from, int to);
void ClearMixConfig(SceneConfig& scene, int output);

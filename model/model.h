#pragma once

#include <span>
#include <vector>

#include "model/scene_config.h"

// Pure helpers over the parameter model. No side effects beyond the scene
// passed in and the log lines of the copy helpers.

// Speaker roles of outputs 0-7 in a default scene (and after an output reset
// to defaults).
inline constexpr int32_t kDefaultOutputs[kOutputChannels] = {6, 12, 15, 18, 19, 20, 22, 23};

// Centre frequencies for a channel with `bandCount` bands, band 0 first:
// octave table (<= 11, 11 entries), half-octave table (12..21, 21 entries),
// ISO third octaves (>= 22, 31 entries). A channel uses the first `bandCount`
// entries; the table may be shorter than the channel's 31 slots.
std::span<const int> BandFrequencyTable(int bandCount);

// The default frequency of slot `band` for a channel with `bandCount` bands.
// Slots beyond the chosen table take their third-octave frequency, so every
// slot 0-30 has a valid value; 0 for a slot outside 0-30.
int DefaultBandFrequency(int bandCount, int band);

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

// Every field back to its default. Afterwards the scene equals a freshly
// constructed one; the channel crossovers follow the default speaker roles.
void ResetToDefaults(SceneConfig& scene);

// Bridging helpers; each logs what it does. False (and nothing changed) when
// an output index is outside 0-7.
//
// CopyOutConfig: the whole channel record (crossover, EQ bypass, gain, delay,
// flags, band count), the speaker role (not the saved one in "outputs_bk") and
// all 31 band values.
bool CopyOutConfig(SceneConfig& scene, int from, int to);
// CopyMixConfig: the output's routing mask and mix levels, for every source and
// input channel.
bool CopyMixConfig(SceneConfig& scene, int from, int to);
// ClearMixConfig: routing masks and mix levels of the output set to 0 for every
// source and input channel.
bool ClearMixConfig(SceneConfig& scene, int output);

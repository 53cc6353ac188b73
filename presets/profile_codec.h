#pragma once

#include <string>

#include "model/scene_config.h"

struct cJSON;

// Scene profiles (".spf"): one scene as the JSON text cJSON's unformatted
// printer gives, keys in the file format's order, floats widened to double.

// The building blocks every profile writer uses; each returns a new tree the
// caller owns (null only when memory runs out).
cJSON* MakeSectionObject(const FilterSection& section);
cJSON* MakeCrossoverObject(const Crossover& crossover);
// The channel's first "eqSize" bands (clamped to 0..31).
cJSON* MakeBandArray(const SceneConfig& scene, int channel);
cJSON* MakeChannelObject(const SceneConfig& scene, int channel);
// "channels": one object per output channel.
cJSON* MakeChannelsArray(const SceneConfig& scene);

// The whole document of a scene profile; empty when memory runs out.
std::string WriteSceneProfile(const SceneConfig& scene);

enum class ProfileWriteResult {
    Ok,
    NoText,        // the document could not be built
    CannotCreate,  // the file (or its temporary twin) could not be created or written
};

// Writes the document to a temporary file beside the target and renames it over
// `path`, so that a failed write never leaves a half file.
ProfileWriteResult WriteSceneProfileFile(const SceneConfig& scene, const std::string& path);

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
    Refused,       // a directory, socket, block device or a FIFO nobody reads
};

// Writes the document through WriteFileSafely: an existing file is only
// replaced once the new one is complete, a link's target is written, a FIFO or
// character device takes the text as it is.
ProfileWriteResult WriteSceneProfileFile(const SceneConfig& scene, const std::string& path);

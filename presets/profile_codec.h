#pragma once

#include <array>
#include <string>

#include "model/scene_config.h"

struct cJSON;

// Profile files as the JSON text cJSON's unformatted printer gives, keys in the
// file format's order, floats widened to double:
//   scene profile (".spf")                one scene, the current one;
//   whole-configuration profile (".wpf")  the current scene, the ten stored
//                                         scenes and their names.
// Readers: presets/profile_reader.h.

// The stored scenes (scene n at index n - 1) and their names.
using StoredScenes = std::array<SceneConfig, kStoredScenes>;
using SceneNames = std::array<SceneName, kStoredScenes>;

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

// The whole configuration: the current scene's volumes, the names (Base64 of
// their 16 bytes), the current scene's cross-source tables and link groups,
// "currentProfile", the same five keys again for each stored scene in scene
// order, then "sceneArray". Empty when memory runs out.
std::string WriteWholeProfile(const SceneConfig& current, const StoredScenes& stored,
                              const SceneNames& names);

// Written as WriteSceneProfileFile writes.
ProfileWriteResult WriteWholeProfileFile(const SceneConfig& current, const StoredScenes& stored,
                                         const SceneNames& names, const std::string& path);

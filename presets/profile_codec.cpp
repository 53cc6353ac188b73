#include "presets/profile_codec.h"

#include <cJSON.h>

#include <algorithm>
#include <span>

#include "base/identity.h"
#include "base/log.h"
#include "model/model.h"
#include "presets/base64.h"
#include "presets/profile_fields.h"
#include "presets/safe_file.h"

namespace {

// Every number goes through cJSON's printer; floats are widened first, so
// 0.1f prints as 0.10000000149011612.
bool AddNumber(cJSON* object, const char* key, double value) {
    return cJSON_AddNumberToObject(object, key, value) != nullptr;
}

// An array of `rows` arrays built by `row(i)`.
template <typename RowFn>
cJSON* Nested(int rows, RowFn row) {
    cJSON* array = cJSON_CreateArray();
    if (!array) return nullptr;
    for (int i = 0; i < rows; ++i) {
        cJSON* inner = row(i);
        if (!inner || !cJSON_AddItemToArray(array, inner)) {
            cJSON_Delete(inner);
            cJSON_Delete(array);
            return nullptr;
        }
    }
    return array;
}

// The field's cells from `cell` on, nested as its shape says from `level` down.
cJSON* FieldValue(const IntField& field, int level, const int32_t*& cell) {
    if (level == field.rank) return cJSON_CreateNumber(double(*cell++));
    return Nested(field.dims[size_t(level)],
                  [&](int) { return FieldValue(field, level + 1, cell); });
}

// Adds `item` under `key`; false (item freed) when either is missing.
bool AddItem(cJSON* object, const char* key, cJSON* item) {
    if (!item) return false;
    if (!cJSON_AddItemToObject(object, key, item)) {
        cJSON_Delete(item);
        return false;
    }
    return true;
}

int BandCount(const OutputChannel& ch) {
    return std::clamp(int(ch.eqSize), 0, kMaxBands);
}

bool AddFields(cJSON* object, const SceneConfig& scene, std::span<const IntField* const> fields) {
    for (const IntField* field : fields) {
        const int32_t* cell = field->constCells(scene);
        if (!AddItem(object, field->key, FieldValue(*field, 0, cell))) return false;
    }
    return true;
}

// "model" and "model_name" are the program's, whatever the scene says.
bool AddModel(cJSON* root) {
    return AddNumber(root, "model", kModelNumber) &&
           cJSON_AddStringToObject(root, "model_name", kModelName) != nullptr;
}

using namespace profile_fields;

constexpr const IntField* kVolumes[] = {&kMainVolume, &kAcc, &kSubVolume, &kMainVolumeMute};
// A scene profile's keys after "channels".
constexpr const IntField* kSceneTail[] = {
    &kInputs,         &kInputMixVolume, &kCsmViceSource, &kCsmViceCh,
    &kCsmViceGain,    &kOutputs,        &kOutputsBk,     &kLinkOutputs,
    &kBridgeOutputs,  &kLinkSel,        &kDelayLinkSel,  &kShowOutChEqualizer,
    &kCurrOutChannel, &kLinkMode,       &kLockMode,      &kInMixPhase};
// "currentProfile" after its "channels".
constexpr const IntField* kCurrentProfileTail[] = {
    &kInputs,        &kInputMixVolume,     &kInMixPhase,     &kOutputs,  &kOutputsBk, &kLinkOutputs,
    &kBridgeOutputs, &kShowOutChEqualizer, &kCurrOutChannel, &kLinkMode, &kLockMode};
// One "sceneArray" entry after its "channels".
constexpr const IntField* kStoredSceneTail[] = {
    &kInputs,        &kInputMixVolume,     &kOutputs,        &kOutputsBk, &kLinkOutputs,
    &kBridgeOutputs, &kShowOutChEqualizer, &kCurrOutChannel, &kLinkMode,  &kLockMode};

// An object of the scene's "channels" followed by `tail`.
cJSON* SceneObject(const SceneConfig& scene, std::span<const IntField* const> tail) {
    cJSON* o = cJSON_CreateObject();
    if (!o) return nullptr;
    if (!(AddItem(o, "channels", MakeChannelsArray(scene)) && AddFields(o, scene, tail))) {
        cJSON_Delete(o);
        return nullptr;
    }
    return o;
}

cJSON* BuildSceneProfile(const SceneConfig& s) {
    cJSON* root = cJSON_CreateObject();
    if (!root) return nullptr;
    const bool ok = AddModel(root) && AddFields(root, s, kVolumes) &&
                    AddItem(root, "channels", MakeChannelsArray(s)) &&
                    AddFields(root, s, kSceneTail);
    if (!ok) {
        cJSON_Delete(root);
        return nullptr;
    }
    return root;
}

cJSON* BuildWholeProfile(const SceneConfig& current, const StoredScenes& stored,
                         const SceneNames& names) {
    cJSON* root = cJSON_CreateObject();
    if (!root) return nullptr;
    bool ok = AddModel(root) && AddFields(root, current, kVolumes) &&
              AddItem(root, "sceneName",
                      Nested(kStoredScenes,
                             [&](int n) {
                                 return cJSON_CreateString(Base64Encode(names[size_t(n)]).c_str());
                             })) &&
              AddFields(root, current, kSceneGroup) &&
              AddItem(root, "currentProfile", SceneObject(current, kCurrentProfileTail));
    // cJSON keeps every member added under a name already present, so each
    // stored scene's group follows the current one's under the same keys.
    for (const SceneConfig& scene : stored) ok = ok && AddFields(root, scene, kSceneGroup);
    ok = ok && AddItem(root, "sceneArray", Nested(kStoredScenes, [&](int n) {
                           return SceneObject(stored[size_t(n)], kStoredSceneTail);
                       }));
    if (!ok) {
        cJSON_Delete(root);
        return nullptr;
    }
    return root;
}

// The unformatted text of the tree, which is freed; empty when memory runs out.
std::string PrintAndFree(cJSON* root) {
    if (!root) return {};
    char* text = cJSON_PrintUnformatted(root);
    cJSON_Delete(root);
    if (!text) return {};
    std::string out(text);
    cJSON_free(text);
    return out;
}

ProfileWriteResult WriteProfileText(const std::string& text, const std::string& path,
                                    const char* what) {
    if (text.empty()) {
        LogPrint("%s: the document could not be built\n", what);
        return ProfileWriteResult::NoText;
    }
    switch (WriteFileSafely(path, text)) {
        case FileWriteResult::Ok:
            return ProfileWriteResult::Ok;
        case FileWriteResult::Refused:
            return ProfileWriteResult::Refused;
        case FileWriteResult::CannotWrite:
            break;
    }
    return ProfileWriteResult::CannotCreate;
}

}  // namespace

cJSON* MakeSectionObject(const FilterSection& section) {
    cJSON* o = cJSON_CreateObject();
    if (!o) return nullptr;
    if (!(AddNumber(o, "fs", section.fs) && AddNumber(o, "type", section.type) &&
          AddNumber(o, "slope", section.slope) && AddNumber(o, "bypass", section.bypass))) {
        cJSON_Delete(o);
        return nullptr;
    }
    return o;
}

cJSON* MakeCrossoverObject(const Crossover& crossover) {
    cJSON* o = cJSON_CreateObject();
    if (!o) return nullptr;
    if (!(AddNumber(o, "bpType", crossover.bpType) &&
          AddItem(o, "hp", MakeSectionObject(crossover.hp)) &&
          AddItem(o, "lp", MakeSectionObject(crossover.lp)))) {
        cJSON_Delete(o);
        return nullptr;
    }
    return o;
}

cJSON* MakeBandArray(const SceneConfig& scene, int channel) {
    cJSON* array = cJSON_CreateArray();
    if (!array) return nullptr;
    if (channel < 0 || channel >= kOutputChannels) return array;
    const auto bands = ChannelBands(scene, channel);
    const int count = BandCount(scene.channels[channel]);
    for (int b = 0; b < count; ++b) {
        const EqBand& band = bands[size_t(b)];
        cJSON* o = cJSON_CreateObject();
        const bool ok = o && AddNumber(o, "freq", band.freq) &&
                        AddNumber(o, "eqFactor", double(band.Q)) &&
                        AddNumber(o, "eqGain", double(band.gain)) &&
                        AddNumber(o, "enable", band.enable) && cJSON_AddItemToArray(array, o);
        if (!ok) {
            cJSON_Delete(o);
            cJSON_Delete(array);
            return nullptr;
        }
    }
    return array;
}

cJSON* MakeChannelObject(const SceneConfig& scene, int channel) {
    if (channel < 0 || channel >= kOutputChannels) return nullptr;
    const OutputChannel& ch = scene.channels[channel];
    cJSON* o = cJSON_CreateObject();
    if (!o) return nullptr;
    const bool ok = AddNumber(o, "eqSize", BandCount(ch)) &&
                    AddNumber(o, "gain", double(ch.gain)) && AddNumber(o, "mute", ch.mute) &&
                    AddNumber(o, "delay", double(ch.delay)) && AddNumber(o, "solo", ch.solo) &&
                    AddNumber(o, "phase", ch.phase) && AddNumber(o, "bypass", ch.bypass) &&
                    AddItem(o, "crossover", MakeCrossoverObject(ch.crossover)) &&
                    AddItem(o, "eqArray", MakeBandArray(scene, channel));
    if (!ok) {
        cJSON_Delete(o);
        return nullptr;
    }
    return o;
}

cJSON* MakeChannelsArray(const SceneConfig& scene) {
    const int count = std::clamp(int(scene.channelCount), 0, kOutputChannels);
    return Nested(count, [&](int c) { return MakeChannelObject(scene, c); });
}

std::string WriteSceneProfile(const SceneConfig& scene) {
    return PrintAndFree(BuildSceneProfile(scene));
}

ProfileWriteResult WriteSceneProfileFile(const SceneConfig& scene, const std::string& path) {
    return WriteProfileText(WriteSceneProfile(scene), path, "scene profile");
}

std::string WriteWholeProfile(const SceneConfig& current, const StoredScenes& stored,
                              const SceneNames& names) {
    return PrintAndFree(BuildWholeProfile(current, stored, names));
}

ProfileWriteResult WriteWholeProfileFile(const SceneConfig& current, const StoredScenes& stored,
                                         const SceneNames& names, const std::string& path) {
    return WriteProfileText(WriteWholeProfile(current, stored, names), path,
                            "whole-configuration profile");
}

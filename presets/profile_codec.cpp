#include "presets/profile_codec.h"

#include <cJSON.h>

#include <algorithm>

#include "base/identity.h"
#include "base/log.h"
#include "model/model.h"
#include "presets/safe_file.h"

namespace {

// Every number goes through cJSON's printer; floats are widened first, so
// 0.1f prints as 0.10000000149011612.
bool AddNumber(cJSON* object, const char* key, double value) {
    return cJSON_AddNumberToObject(object, key, value) != nullptr;
}

cJSON* IntArray(const int32_t* values, int count) {
    cJSON* array = cJSON_CreateArray();
    if (!array) return nullptr;
    for (int i = 0; i < count; ++i) {
        cJSON* n = cJSON_CreateNumber(double(values[i]));
        if (!n || !cJSON_AddItemToArray(array, n)) {
            cJSON_Delete(n);
            cJSON_Delete(array);
            return nullptr;
        }
    }
    return array;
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

cJSON* BuildSceneProfile(const SceneConfig& s) {
    cJSON* root = cJSON_CreateObject();
    if (!root) return nullptr;
    bool ok = AddNumber(root, "model", kModelNumber) &&
              cJSON_AddStringToObject(root, "model_name", kModelName) != nullptr &&
              AddNumber(root, "mainVolume", s.mainVolume) && AddNumber(root, "acc", s.acc) &&
              AddNumber(root, "subVolume", s.subVolume) &&
              AddNumber(root, "mainVolumeMute", s.mainVolumeMute) &&
              AddItem(root, "channels", MakeChannelsArray(s)) &&
              AddItem(root, "inputs",
                      Nested(kInputSources,
                             [&](int src) { return IntArray(s.inputs[src], kOutputChannels); })) &&
              AddItem(root, "inputMixVolume", Nested(kInputSources, [&](int src) {
                          return Nested(kMaxInputChannels, [&](int in) {
                              return IntArray(s.inputMixVolume[src][in], kOutputChannels);
                          });
                      }));
    ok = ok &&
         AddItem(root, "csmViceSource",
                 Nested(kInputSources,
                        [&](int src) { return IntArray(s.csmViceSource[src], kMixColumns); })) &&
         AddItem(root, "csmViceCh",
                 Nested(kInputSources,
                        [&](int src) { return IntArray(s.csmViceCh[src], kMixColumns); })) &&
         AddItem(root, "csmViceGain",
                 Nested(kInputSources,
                        [&](int src) { return IntArray(s.csmViceGain[src], kMixColumns); })) &&
         AddItem(root, "outputs", IntArray(s.outputs, kOutputChannels)) &&
         AddItem(root, "outputs_bk", IntArray(s.outputs_bk, kOutputChannels)) &&
         AddItem(root, "linkOutputs", IntArray(s.linkOutputs, kOutputChannels)) &&
         AddItem(root, "bridgeOutputs", IntArray(s.bridgeOutputs, kBridgePairs)) &&
         AddItem(root, "linkSel", IntArray(s.linkSel, kOutputChannels)) &&
         AddItem(root, "delayLinkSel", IntArray(s.delayLinkSel, kOutputChannels)) &&
         AddItem(root, "showOutChEqualizer", IntArray(s.showOutChEqualizer, kOutputChannels)) &&
         AddNumber(root, "currOutChannel", s.currOutChannel) &&
         AddNumber(root, "linkMode", s.linkMode) && AddNumber(root, "lockMode", s.lockMode) &&
         AddItem(root, "inMixPhase", Nested(kInputSources, [&](int src) {
                     return IntArray(s.inMixPhase[src], kMaxInputChannels);
                 }));
    if (!ok) {
        cJSON_Delete(root);
        return nullptr;
    }
    return root;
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
    cJSON* root = BuildSceneProfile(scene);
    if (!root) return {};
    char* text = cJSON_PrintUnformatted(root);
    cJSON_Delete(root);
    if (!text) return {};
    std::string out(text);
    cJSON_free(text);
    return out;
}

ProfileWriteResult WriteSceneProfileFile(const SceneConfig& scene, const std::string& path) {
    const std::string text = WriteSceneProfile(scene);
    if (text.empty()) {
        LogPrint("scene profile: the document could not be built\n");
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

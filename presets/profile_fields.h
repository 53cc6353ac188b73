#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include "model/scene_config.h"

// The integer fields of a scene that profile files carry under their own key,
// as a number or as nested arrays of numbers. One row serves the writers and
// the readers: the key, the shape (outermost first) and the values a reader
// accepts; the cells are the field's values in row order.
struct IntField {
    const char* key;
    int rank;                 // 0: a plain number
    std::array<int, 3> dims;  // lengths of the nested arrays, outermost first
    int32_t min;
    int32_t max;
    int32_t* (*cells)(SceneConfig&);
    const int32_t* (*constCells)(const SceneConfig&);

    int Count() const {
        int n = 1;
        for (int i = 0; i < rank; ++i) n *= dims[size_t(i)];
        return n;
    }
};

namespace profile_fields {

template <typename T>
constexpr auto* FirstCell(T& value) {
    if constexpr (std::is_array_v<std::remove_cv_t<T>>)
        return FirstCell(value[0]);
    else
        return &value;
}

template <auto Member>
constexpr IntField Field(const char* key, int32_t min = std::numeric_limits<int32_t>::min(),
                         int32_t max = std::numeric_limits<int32_t>::max()) {
    using T = std::remove_reference_t<decltype(std::declval<SceneConfig&>().*Member)>;
    IntField f{key,
               int(std::rank_v<T>),
               {},
               min,
               max,
               [](SceneConfig& s) -> int32_t* { return FirstCell(s.*Member); },
               [](const SceneConfig& s) -> const int32_t* { return FirstCell(s.*Member); }};
    if constexpr (std::rank_v < T >> 0) f.dims[0] = int(std::extent_v<T, 0>);
    if constexpr (std::rank_v < T >> 1) f.dims[1] = int(std::extent_v<T, 1>);
    if constexpr (std::rank_v < T >> 2) f.dims[2] = int(std::extent_v<T, 2>);
    return f;
}

inline constexpr IntField kMainVolume = Field<&SceneConfig::mainVolume>("mainVolume");
inline constexpr IntField kAcc = Field<&SceneConfig::acc>("acc");
inline constexpr IntField kSubVolume = Field<&SceneConfig::subVolume>("subVolume");
inline constexpr IntField kMainVolumeMute = Field<&SceneConfig::mainVolumeMute>("mainVolumeMute");
inline constexpr IntField kInputs = Field<&SceneConfig::inputs>("inputs");
inline constexpr IntField kInputMixVolume = Field<&SceneConfig::inputMixVolume>("inputMixVolume");
inline constexpr IntField kCsmViceSource =
    Field<&SceneConfig::csmViceSource>("csmViceSource", 0, kNoSecondSource);
inline constexpr IntField kCsmViceCh =
    Field<&SceneConfig::csmViceCh>("csmViceCh", 0, kMaxInputChannels - 1);
inline constexpr IntField kCsmViceGain = Field<&SceneConfig::csmViceGain>("csmViceGain");
inline constexpr IntField kOutputs =
    Field<&SceneConfig::outputs>("outputs", SPK_EMPTY, SPK_TYPE_COUNT - 1);
inline constexpr IntField kOutputsBk =
    Field<&SceneConfig::outputs_bk>("outputs_bk", SPK_EMPTY, SPK_TYPE_COUNT - 1);
inline constexpr IntField kLinkOutputs =
    Field<&SceneConfig::linkOutputs>("linkOutputs", -1, kOutputChannels - 1);
inline constexpr IntField kBridgeOutputs = Field<&SceneConfig::bridgeOutputs>("bridgeOutputs");
inline constexpr IntField kLinkSel = Field<&SceneConfig::linkSel>("linkSel");
inline constexpr IntField kDelayLinkSel = Field<&SceneConfig::delayLinkSel>("delayLinkSel");
inline constexpr IntField kShowOutChEqualizer =
    Field<&SceneConfig::showOutChEqualizer>("showOutChEqualizer");
inline constexpr IntField kCurrOutChannel =
    Field<&SceneConfig::currOutChannel>("currOutChannel", 0, kOutputChannels - 1);
inline constexpr IntField kLinkMode = Field<&SceneConfig::linkMode>("linkMode");
inline constexpr IntField kLockMode = Field<&SceneConfig::lockMode>("lockMode");
inline constexpr IntField kInMixPhase = Field<&SceneConfig::inMixPhase>("inMixPhase");

// The keys a whole-configuration profile repeats at its top level, one group
// for the current scene and then one per stored scene.
inline constexpr const IntField* kSceneGroup[] = {&kCsmViceSource, &kCsmViceCh, &kCsmViceGain,
                                                  &kLinkSel, &kDelayLinkSel};
inline constexpr int kSceneGroupKeys = int(std::size(kSceneGroup));

}  // namespace profile_fields

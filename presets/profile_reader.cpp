#include "presets/profile_reader.h"

#include <cJSON.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "base/identity.h"
#include "base/log.h"
#include "model/model.h"
#include "presets/base64.h"
#include "presets/profile_fields.h"
#include "presets/safe_file.h"

namespace {

using R = ProfileReadResult;
using namespace profile_fields;

constexpr const char* kOpenError = "${profile_open_error}";
constexpr const char* kLoadError = "${profile_load_error}";
constexpr const char* kWrongModel = "${software_not_match}";

// The parsed text, freed with it. cJSON reads up to the first zero byte.
struct Tree {
    explicit Tree(const std::string& text) : root(cJSON_Parse(text.c_str())) {}
    ~Tree() { cJSON_Delete(root); }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    cJSON* root;
};

// --- numbers ---

// The integer view: truncated toward zero. A number beyond 32 bits (which
// cJSON would clamp) or not finite is refused.
R IntOf(const cJSON* item, int32_t min, int32_t max, int32_t& out) {
    if (!cJSON_IsNumber(item)) return R::Malformed;
    const double v = item->valuedouble;
    if (!(v > -2147483649.0 && v < 2147483648.0)) return R::OutOfRange;
    const auto i = int32_t(v);
    if (i < min || i > max) return R::OutOfRange;
    out = i;
    return R::Ok;
}

auto Int(int32_t& out, int32_t min = std::numeric_limits<int32_t>::min(),
         int32_t max = std::numeric_limits<int32_t>::max()) {
    return [&out, min, max](const cJSON* item) { return IntOf(item, min, max, out); };
}

// The double narrowed to float; every float field has a range.
auto Float(float& out, float min, float max) {
    return [&out, min, max](const cJSON* item) {
        if (!cJSON_IsNumber(item)) return R::Malformed;
        const double v = item->valuedouble;
        // Checked before narrowing: beyond float's range the conversion is undefined.
        if (!(std::fabs(v) <= double(std::numeric_limits<float>::max()))) return R::OutOfRange;
        const auto f = float(v);
        if (!(f >= min && f <= max)) return R::OutOfRange;
        out = f;
        return R::Ok;
    };
}

// The low byte of the integer view.
auto Byte(uint8_t& out) {
    return [&out](const cJSON* item) {
        int32_t i = 0;
        const R r = IntOf(item, std::numeric_limits<int32_t>::min(),
                          std::numeric_limits<int32_t>::max(), i);
        if (r == R::Ok) out = uint8_t(uint32_t(i));
        return r;
    };
}

// 1 for any number but zero.
auto Flag(uint8_t& out) {
    return [&out](const cJSON* item) {
        if (!cJSON_IsNumber(item)) return R::Malformed;
        if (!std::isfinite(item->valuedouble)) return R::OutOfRange;
        out = item->valuedouble != 0.0 ? 1 : 0;
        return R::Ok;
    };
}

// --- one object's keys in order ---

// Reads the keys of one object in order until one fails, and logs that one
// with where it sits ("channel 3", "sceneArray 7", ...).
class Steps {
  public:
    Steps(const cJSON* object, const char* where, int index = -1)
        : object_(object), where_(where), index_(index) {}

    template <typename Read>
    Steps& Take(const char* key, Read read) {
        return Use(key, cJSON_GetObjectItem(object_, key), read);
    }
    // `item` found by the caller (one of several under the same key).
    template <typename Read>
    Steps& Use(const char* key, const cJSON* item, Read read) {
        if (result_ != R::Ok) return *this;
        result_ = read(item);
        if (result_ != R::Ok) {
            const char* why = result_ == R::OutOfRange   ? "holds a value out of range"
                              : result_ == R::WrongModel ? "is not this unit's"
                              : item == nullptr          ? "missing"
                                                         : "malformed";
            if (index_ >= 0)
                LogPrint("profile %s %d: \"%s\" %s\n", where_, index_, key, why);
            else
                LogPrint("profile %s: \"%s\" %s\n", where_, key, why);
        }
        return *this;
    }
    R result() const { return result_; }

  private:
    const cJSON* object_;
    const char* where_;
    int index_;
    R result_ = R::Ok;
};

R ObjectCheck(const cJSON* item) {
    return cJSON_IsObject(item) ? R::Ok : R::Malformed;
}

// --- fields of the scene ---

R CellsOf(const cJSON* item, const IntField& field, int level, int32_t*& cell) {
    if (level == field.rank) return IntOf(item, field.min, field.max, *cell++);
    if (!cJSON_IsArray(item) || cJSON_GetArraySize(item) != field.dims[size_t(level)])
        return R::Malformed;
    for (const cJSON* e = item->child; e != nullptr; e = e->next) {
        const R r = CellsOf(e, field, level + 1, cell);
        if (r != R::Ok) return r;
    }
    return R::Ok;
}

// The field in its exact shape.
auto Required(const IntField& field, SceneConfig& scene) {
    return [&field, &scene](const cJSON* item) {
        int32_t* cell = field.cells(scene);
        return CellsOf(item, field, 0, cell);
    };
}

// A cross-source table: absent or not an array, it is skipped; otherwise its
// rows are taken in order up to the first malformed one. A value out of range
// still refuses the file.
auto Optional(const IntField& field, SceneConfig& scene) {
    return [&field, &scene](const cJSON* item) {
        if (!cJSON_IsArray(item)) return R::Ok;
        const IntField row{field.key,       field.rank - 1, {field.dims[1], field.dims[2], 0},
                           field.min,       field.max,      field.cells,
                           field.constCells};
        const int rowCells = row.Count();
        int32_t scratch[kMixColumns];  // one row, taken only once it passed
        if (field.rank != 2 || rowCells > kMixColumns) return R::Malformed;
        int32_t* rows = field.cells(scene);
        int r = 0;
        for (const cJSON* e = item->child; e != nullptr && r < field.dims[0]; e = e->next, ++r) {
            int32_t* cell = scratch;
            const R result = CellsOf(e, row, 0, cell);
            if (result == R::OutOfRange) return result;
            if (result != R::Ok) break;
            std::copy(scratch, scratch + rowCells, rows + r * rowCells);
        }
        return R::Ok;
    };
}

R SectionOf(const cJSON* item, const char* key, FilterSection& section) {
    if (!cJSON_IsObject(item)) return R::Malformed;
    return Steps(item, key)
        .Take("fs", Int(section.fs, kFreqMinHz, kFreqMaxHz))
        .Take("type", Int(section.type, FILTER_FIXED_2ND, FILTER_BESSEL))
        .Take("slope", Int(section.slope, 0, kMaxFilterOrder))
        .Take("bypass", Int(section.bypass))
        .result();
}

R CrossoverOf(const cJSON* item, Crossover& x) {
    if (!cJSON_IsObject(item)) return R::Malformed;
    return Steps(item, "crossover")
        .Take("bpType", Int(x.bpType))
        .Take("hp", [&](const cJSON* i) { return SectionOf(i, "hp", x.hp); })
        .Take("lp", [&](const cJSON* i) { return SectionOf(i, "lp", x.lp); })
        .result();
}

// Exactly `count` bands into the channel's first slots.
R BandsOf(const cJSON* item, int count, std::span<EqBand> bands) {
    if (!cJSON_IsArray(item) || cJSON_GetArraySize(item) != count) return R::Malformed;
    int b = 0;
    for (const cJSON* o = item->child; o != nullptr; o = o->next, ++b) {
        if (!cJSON_IsObject(o)) return R::Malformed;
        EqBand& band = bands[size_t(b)];
        const R r = Steps(o, "band", b)
                        .Take("freq", Int(band.freq, kFreqMinHz, kFreqMaxHz))
                        .Take("eqFactor", Float(band.Q, float(kQMin), float(kQMax)))
                        .Take("eqGain", Float(band.gain, kBandGainMinDb, kBandGainMaxDb))
                        .Take("enable", Flag(band.enable))
                        .result();
        if (r != R::Ok) return r;
    }
    return R::Ok;
}

R ChannelOf(const cJSON* item, SceneConfig& scene, int c) {
    if (!cJSON_IsObject(item)) return R::Malformed;
    OutputChannel& ch = scene.channels[c];
    return Steps(item, "channel", c)
        .Take("eqSize", Int(ch.eqSize, 0, kMaxBands))
        .Take("gain", Float(ch.gain, float(kChannelGainMinDb), float(kChannelGainMaxDb)))
        .Take("mute", Int(ch.mute))
        .Take("delay", Float(ch.delay, 0.0f, kDelayMaxMs))
        .Take("solo", Int(ch.solo))
        .Take("phase", Int(ch.phase))
        .Take("bypass", Byte(ch.bypass))
        .Take("crossover", [&](const cJSON* i) { return CrossoverOf(i, ch.crossover); })
        .Take("eqArray",
              [&](const cJSON* i) { return BandsOf(i, ch.eqSize, ChannelBands(scene, c)); })
        .result();
}

auto Channels(SceneConfig& scene) {
    return [&scene](const cJSON* item) {
        if (!cJSON_IsArray(item) || cJSON_GetArraySize(item) != kOutputChannels)
            return R::Malformed;
        int c = 0;
        for (const cJSON* e = item->child; e != nullptr; e = e->next, ++c) {
            const R r = ChannelOf(e, scene, c);
            if (r != R::Ok) return r;
        }
        return R::Ok;
    };
}

R ModelOf(const cJSON* item) {
    if (!cJSON_IsNumber(item)) return R::NoModel;
    int32_t model = 0;
    if (IntOf(item, kModelNumber, kModelNumber, model) != R::Ok) return R::WrongModel;
    return R::Ok;
}

Steps& TakeAll(Steps& steps, std::span<const IntField* const> fields, SceneConfig& scene) {
    for (const IntField* f : fields) steps.Take(f->key, Required(*f, scene));
    return steps;
}

constexpr const IntField* kVolumes[] = {&kMainVolume, &kAcc, &kSubVolume, &kMainVolumeMute};
constexpr const IntField* kCrossSource[] = {&kCsmViceSource, &kCsmViceCh, &kCsmViceGain};

R ReadSceneDocument(const cJSON* root, SceneConfig& s) {
    constexpr const IntField* kRouting[] = {&kInputs, &kInputMixVolume};
    constexpr const IntField* kOutputKeys[] = {
        &kOutputs,      &kOutputsBk,     &kLinkOutputs,        &kLinkSel,
        &kDelayLinkSel, &kBridgeOutputs, &kShowOutChEqualizer, &kCurrOutChannel,
        &kLinkMode,     &kLockMode,      &kInMixPhase};
    Steps steps(root, "scene profile");
    steps.Take("model", ModelOf);
    TakeAll(steps, kVolumes, s);
    TakeAll(steps, kRouting, s);
    for (const IntField* f : kCrossSource) steps.Take(f->key, Optional(*f, s));
    TakeAll(steps, kOutputKeys, s);
    return steps.Take("channels", Channels(s)).result();
}

// Every top-level occurrence of the keys a whole configuration repeats, in
// file order, compared as cJSON compares keys.
class Groups {
  public:
    explicit Groups(const cJSON* root) {
        for (const cJSON* c = root->child; c != nullptr; c = c->next) {
            for (int k = 0; k < kSceneGroupKeys; ++k) {
                if (c->string != nullptr && strcasecmp(c->string, kSceneGroup[k]->key) == 0)
                    found_[size_t(k)].push_back(c);
            }
        }
    }
    // Occurrence `n` (0: the current scene's) of key `k`, or null.
    const cJSON* At(int k, int n) const {
        const auto& items = found_[size_t(k)];
        return size_t(n) < items.size() ? items[size_t(n)] : nullptr;
    }

  private:
    std::array<std::vector<const cJSON*>, kSceneGroupKeys> found_;
};

struct Whole {
    SceneConfig current;
    StoredScenes stored;
    SceneNames names;
};

auto Names(SceneNames& names) {
    return [&names](const cJSON* item) {
        if (!cJSON_IsArray(item) || cJSON_GetArraySize(item) != kStoredScenes) return R::Malformed;
        size_t n = 0;
        for (const cJSON* e = item->child; e != nullptr; e = e->next, ++n) {
            if (!cJSON_IsString(e)) return R::Malformed;
            SceneName name{};
            Base64Decode(e->valuestring, name);
            names[n] = name;
        }
        return R::Ok;
    };
}

R ReadStoredScene(const cJSON* item, const Groups& groups, int n, SceneConfig& s) {
    if (!cJSON_IsObject(item)) return R::Malformed;
    constexpr const IntField* kRouting[] = {&kInputs, &kInputMixVolume};
    constexpr const IntField* kOutputKeys[] = {
        &kOutputs,        &kOutputsBk, &kLinkOutputs, &kShowOutChEqualizer,
        &kCurrOutChannel, &kLinkMode,  &kLockMode};
    Steps steps(item, "sceneArray", n);
    TakeAll(steps, kRouting, s);
    // The scene's own group of the repeated keys when the file has one; a file
    // with the current scene's group only gives every scene its cross-source
    // tables and leaves the link groups as they are.
    for (int k = 0; k < kSceneGroupKeys; ++k) {
        const IntField& f = *kSceneGroup[k];
        const cJSON* own = groups.At(k, n + 1);
        if (k < int(std::size(kCrossSource)))
            steps.Use(f.key, own != nullptr ? own : groups.At(k, 0), Optional(f, s));
        else if (own != nullptr)
            steps.Use(f.key, own, Required(f, s));
    }
    TakeAll(steps, kOutputKeys, s);
    return steps.Take("channels", Channels(s)).result();
}

R ReadWholeDocument(const cJSON* root, Whole& w) {
    constexpr const IntField* kCurrentKeys[] = {
        &kOutputs,  &kOutputsBk, &kLinkOutputs,    &kShowOutChEqualizer, &kCurrOutChannel,
        &kLinkMode, &kLockMode,  &kInputMixVolume, &kInMixPhase};
    Steps steps(root, "whole-configuration profile");
    steps.Take("model", ModelOf);
    TakeAll(steps, kVolumes, w.current);
    steps.Take("sceneName", Names(w.names)).Take("currentProfile", ObjectCheck);
    if (steps.result() != R::Ok) return steps.result();

    const cJSON* current = cJSON_GetObjectItem(root, "currentProfile");
    Steps inCurrent(current, "currentProfile");
    inCurrent.Take(kInputs.key, Required(kInputs, w.current));
    if (inCurrent.result() != R::Ok) return inCurrent.result();
    for (const IntField* f : kCrossSource) steps.Take(f->key, Optional(*f, w.current));
    if (steps.result() != R::Ok) return steps.result();
    TakeAll(inCurrent, kCurrentKeys, w.current);
    inCurrent.Take("channels", Channels(w.current));
    if (inCurrent.result() != R::Ok) return inCurrent.result();

    const Groups groups(root);
    return steps
        .Take("sceneArray",
              [&](const cJSON* item) {
                  if (!cJSON_IsArray(item) || cJSON_GetArraySize(item) != kStoredScenes)
                      return R::Malformed;
                  int n = 0;
                  for (const cJSON* e = item->child; e != nullptr; e = e->next, ++n) {
                      const R r = ReadStoredScene(e, groups, n, w.stored[size_t(n)]);
                      if (r != R::Ok) return r;
                  }
                  return R::Ok;
              })
        .result();
}

R Finish(ProfileKind kind, R result) {
    if (result == R::Ok)
        LogPrint("read profile file ok\n");
    else if (ProfileReadMessage(kind, result) == kLoadError)
        LogPrint("read profile file error! error\n");
    return result;
}

}  // namespace

const char* ProfileReadMessage(ProfileKind kind, ProfileReadResult result) {
    switch (result) {
        case R::Ok:
            return nullptr;
        case R::CannotOpen:
            return kOpenError;
        case R::NotJson:
            return kind == ProfileKind::Scene ? kOpenError : kLoadError;
        case R::WrongModel:
            return kWrongModel;
        case R::NoModel:
        case R::Malformed:
        case R::OutOfRange:
            break;
    }
    return kLoadError;
}

ProfileReadResult ReadSceneProfile(const std::string& text, SceneConfig& current) {
    const Tree tree(text);
    if (tree.root == nullptr) return Finish(ProfileKind::Scene, R::NotJson);
    auto copy = std::make_unique<SceneConfig>(current);
    const R r = ReadSceneDocument(tree.root, *copy);
    if (r == R::Ok) current = *copy;
    return Finish(ProfileKind::Scene, r);
}

ProfileReadResult ReadSceneProfileFile(const std::string& path, SceneConfig& current) {
    std::string text;
    if (!ReadFileWhole(path, &text)) return Finish(ProfileKind::Scene, R::CannotOpen);
    return ReadSceneProfile(text, current);
}

ProfileReadResult ReadWholeProfile(const std::string& text, SceneConfig& current,
                                   StoredScenes& stored, SceneNames& names) {
    const Tree tree(text);
    if (tree.root == nullptr) return Finish(ProfileKind::Whole, R::NotJson);
    // Eleven scenes: built on the heap, straight from the caller's.
    const std::unique_ptr<Whole> copy(new Whole{current, stored, names});
    const R r = ReadWholeDocument(tree.root, *copy);
    if (r == R::Ok) {
        current = copy->current;
        stored = copy->stored;
        names = copy->names;
    }
    return Finish(ProfileKind::Whole, r);
}

ProfileReadResult ReadWholeProfileFile(const std::string& path, SceneConfig& current,
                                       StoredScenes& stored, SceneNames& names) {
    std::string text;
    if (!ReadFileWhole(path, &text)) return Finish(ProfileKind::Whole, R::CannotOpen);
    return ReadWholeProfile(text, current, stored, names);
}

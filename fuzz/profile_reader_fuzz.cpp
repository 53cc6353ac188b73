// Profile files as users hand them to the program: a scene profile or a whole
// configuration. Whatever a reader accepts must write out again and read back
// to the same model; a refused file must leave the model as it was.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "presets/profile_codec.h"
#include "presets/profile_reader.h"

namespace {

struct Whole {
    SceneConfig current;
    StoredScenes stored;
    SceneNames names{};

    ProfileReadResult Read(const std::string& text) {
        return ReadWholeProfile(text, current, stored, names);
    }
    bool operator==(const Whole&) const = default;
};

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

void Scene(const std::string& text) {
    SceneConfig scene;
    const SceneConfig before = scene;
    if (ReadSceneProfile(text, scene) != ProfileReadResult::Ok) {
        Check(scene == before);
        return;
    }
    SceneConfig again = scene;
    Check(ReadSceneProfile(WriteSceneProfile(scene), again) == ProfileReadResult::Ok);
    Check(again == scene);
}

void WholeConfiguration(const std::string& text) {
    static const Whole fresh;
    auto whole = std::make_unique<Whole>(fresh);
    if (whole->Read(text) != ProfileReadResult::Ok) {
        Check(*whole == fresh);
        return;
    }
    auto again = std::make_unique<Whole>(*whole);
    Check(again->Read(WriteWholeProfile(whole->current, whole->stored, whole->names)) ==
          ProfileReadResult::Ok);
    Check(*again == *whole);
}

}  // namespace

// Byte 0, bit 0: a whole configuration instead of a scene profile; the rest
// is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) != 0)
        WholeConfiguration(text);
    else
        Scene(text);
    return 0;
}

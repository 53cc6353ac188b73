#include "control/scene_edits.h"

namespace scene_edits {

namespace {

bool StoredScene(int scene) {
    return scene >= 1 && scene <= kStoredScenes;
}

}  // namespace

int SceneOfRow(int row) {
    return row >= 0 && row < kStoredScenes ? row + 1 : 0;
}

int RowOfScene(int scene) {
    return StoredScene(scene) ? scene - 1 : -1;
}

std::u16string NameUnits(const SceneName& name) {
    std::u16string units;
    for (size_t i = 0; i + 1 < name.size(); i += 2) {
        const char16_t unit = char16_t(name[i] | (name[i + 1] << 8));
        if (unit == 0) break;
        units += unit;
    }
    return units;
}

SceneName NameFromUnits(const std::u16string& units) {
    SceneName name{};
    for (size_t i = 0; i < units.size() && i < size_t(kNameUnits); ++i) {
        if (units[i] == 0) break;
        name[2 * i] = uint8_t(units[i] & 0xFF);
        name[2 * i + 1] = uint8_t(units[i] >> 8);
    }
    return name;
}

bool IsEmptyName(const SceneName& name) {
    return name[0] == 0 && name[1] == 0;
}

SceneName NameOf(const ControllerModel& model, int scene) {
    return StoredScene(scene) ? model.sceneNames[size_t(scene - 1)] : SceneName{};
}

bool HasName(const ControllerModel& model, int scene) {
    return !IsEmptyName(NameOf(model, scene));
}

int SceneWithName(const ControllerModel& model, int scene, const SceneName& name) {
    if (IsEmptyName(name)) return 0;
    // Compared as the window shows them: up to the first zero code unit.
    const std::u16string wanted = NameUnits(name);
    for (int other = 1; other <= kStoredScenes; ++other)
        if (other != scene && NameUnits(NameOf(model, other)) == wanted) return other;
    return 0;
}

NameResult NameScene(ControllerModel& model, int scene, const SceneName& name) {
    NameResult r;
    if (!StoredScene(scene)) return r;
    r.clashScene = SceneWithName(model, scene, name);
    if (r.clashScene != 0) return r;
    model.sceneNames[size_t(scene - 1)] = NameFromUnits(NameUnits(name));
    r.accepted = true;
    return r;
}

void ClearName(ControllerModel& model, int scene) {
    if (StoredScene(scene)) model.sceneNames[size_t(scene - 1)].fill(0);
}

void MarkSaved(ControllerModel& model, int scene) {
    if (StoredScene(scene)) model.sceneValidMask |= int32_t(1) << (scene - 1);
}

void MarkDeleted(ControllerModel& model, int scene) {
    if (StoredScene(scene)) model.sceneValidMask &= ~(int32_t(1) << (scene - 1));
}

}  // namespace scene_edits

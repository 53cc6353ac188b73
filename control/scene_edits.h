#pragma once

#include <cstddef>
#include <string>

#include "control/controller_model.h"
#include "model/scene_config.h"

// The rules of the scene window (load, save as, delete a scene stored in the
// unit's flash): which scene a list row stands for, and the checks on a
// scene's name before it is saved. Pure, over the controller's model; the
// window side asks the questions and sends the commands.
namespace scene_edits {

// What the one scene window does with the row the user chooses.
enum class SceneMode : int { Load = 0, Save = 1, Delete = 2 };

// Longest name, in UTF-16 code units (the unit keeps 16 bytes).
inline constexpr int kNameUnits = kSceneNameBytes / 2;

// The stored scene (1-10) list row `row` (0-9) stands for; 0 when no row is
// chosen (-1) or the row lies past the tenth.
int SceneOfRow(int row);
// The list row of stored scene `scene`; -1 for 0 (none) or any other number.
int RowOfScene(int scene);

// A name's UTF-16 code units up to its first zero (at most kNameUnits).
std::u16string NameUnits(const SceneName& name);
// A name from UTF-16 code units: the first kNameUnits, zero-padded.
SceneName NameFromUnits(const std::u16string& units);
bool IsEmptyName(const SceneName& name);

// Stored scene `scene`'s name (all zero for a scene outside 1-10).
SceneName NameOf(const ControllerModel& model, int scene);
bool HasName(const ControllerModel& model, int scene);

// The other stored scene (1-10, never `scene`) whose name is exactly `name`;
// 0 when `name` is empty or no other scene has it.
int SceneWithName(const ControllerModel& model, int scene, const SceneName& name);

// How naming a scene before its save went.
struct NameResult {
    bool accepted = false;
    int clashScene = 0;  // refused: the other scene that has the name already
};
// Stored scene `scene` takes `name` unless another scene has it; a refused
// name leaves the scene its previous name.
NameResult NameScene(ControllerModel& model, int scene, const SceneName& name);

// Stored scene `scene` has no name (a delete clears it at once).
void ClearName(ControllerModel& model, int scene);

// The unit acknowledged storing the current configuration as `scene`, or
// deleting `scene`: its bit of the valid mask follows.
void MarkSaved(ControllerModel& model, int scene);
void MarkDeleted(ControllerModel& model, int scene);

}  // namespace scene_edits

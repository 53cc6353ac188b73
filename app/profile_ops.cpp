#include "app/equalizer_manager.h"

// The profile files' entry points of the controller: each hands over to
// ProfileController (app/profile_controller.*).

void EqualizerManager::LoadSenceConfigFromFile() {
    profiles_.LoadSenceConfigFromFile();
}

void EqualizerManager::SaveSenceConfigToFile() {
    profiles_.SaveSenceConfigToFile();
}

void EqualizerManager::LoadWholeConfigFromFile() {
    profiles_.LoadWholeConfigFromFile();
}

void EqualizerManager::SaveWholeConfigToFile() {
    profiles_.SaveWholeConfigToFile();
}

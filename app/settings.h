#pragma once

#include <QString>

// The settings file "sonavi.ini" lives in the per-user application config
// folder; when that folder cannot be had, in the current directory.
inline constexpr const char* kSettingsFileName = "sonavi.ini";

// Organisation and application names that place the config folder. Call once,
// before the first SettingsPath(), in every program.
void InitProgramIdentity();

// Full path of "sonavi.ini". Creates the folder when it is missing.
QString SettingsPath();

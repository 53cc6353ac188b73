#pragma once

#include <string>

// Marker files switch optional behaviour on. They are looked for in the
// process's current directory, never in the settings folder.
inline constexpr const char* kMarkerSaveLog = "savelog.ini";
inline constexpr const char* kMarkerDebug = "debug.ini";
inline constexpr const char* kMarkerNoForceUpdate = "noForceUpdate.ini";

// True when the file exists in the current directory; a file that exists but
// cannot be accessed for lack of permission still counts as present.
bool MarkerPresent(const std::string& fileName);

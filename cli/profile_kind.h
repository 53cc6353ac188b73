#pragma once

#include <cctype>
#include <optional>
#include <string>

#include "presets/profile_reader.h"

// The profile kind a file's name says: ".spf" a scene profile, ".wpf" a
// whole configuration, in any case; none for any other name.
inline std::optional<ProfileKind> ProfileKindOfName(const std::string& path) {
    if (path.size() < 4 || path[path.size() - 4] != '.') return std::nullopt;
    std::string ext;
    for (size_t i = path.size() - 3; i < path.size(); ++i)
        ext += char(std::tolower(static_cast<unsigned char>(path[i])));
    if (ext == "spf") return ProfileKind::Scene;
    if (ext == "wpf") return ProfileKind::Whole;
    return std::nullopt;
}

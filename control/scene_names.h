#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/scene_config.h"

// Scene names travel to and from the unit in a legacy code page; the model
// keeps them as 8 UTF-16LE code units, zero-padded.

// Converts `length` bytes (up to the first zero byte) from `codepage` into
// `out`: at most 8 code units, the rest zero. Bytes that do not convert end
// the name there. False (out all zero) when the code page is unknown.
bool SceneNameFromCodepage(const uint8_t* bytes, size_t length, SceneName& out,
                           const char* codepage = "GBK");

// The other way, for sending: the name's code units (up to the first zero,
// at most 8) converted into `codepage`, in `out` zero-padded; converted text
// beyond 16 bytes is cut off, and a character the code page cannot hold ends
// the name there. False (out all zero) when the code page is unknown.
bool SceneNameToCodepage(const SceneName& name, std::array<uint8_t, kSceneNameBytes>& out,
                         const char* codepage = "GBK");

// The name as UTF-8 text (up to the first zero code unit), for logs and the CLI.
std::string SceneNameToUtf8(const SceneName& name);

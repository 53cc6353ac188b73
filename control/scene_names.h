#pragma once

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

// The name as UTF-8 text (up to the first zero code unit), for logs and the CLI.
std::string SceneNameToUtf8(const SceneName& name);

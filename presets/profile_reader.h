#pragma once

#include <string>

#include "model/scene_config.h"
#include "presets/profile_codec.h"

// Reading the two profile kinds that presets/profile_codec.h writes.
//
// Keys are looked up as cJSON does, first match regardless of case. Arrays
// must have their exact lengths. An integer field takes the number truncated
// toward zero, a float field the number narrowed to float, a byte flag the low
// byte of the integer, a band's "enable" 1 for any number but 0.
//
// Beyond the shape, a file must hold values the model can index with and the
// unit can take: every number finite and within 32 bits; "currOutChannel" an
// output, "linkOutputs" an output or -1, speaker roles from the role table,
// cross-source sources 0-9 and input channels 0-5, crossover corners and band
// frequencies within 20-20000 Hz, filter characteristic 0-3 and slope 0-8,
// 0-31 bands, band Q and gain, channel trim and delay within what the editors
// allow (model/scene_config.h).
//
// The file is read into a copy of the caller's data, which is replaced only
// when the whole file passed: a refused file changes nothing.
//
// Each read logs "read profile file ok" or the reason it failed; before a
// failure whose message is ${profile_load_error} it also logs
// "read profile file error! error". The window shows ProfileReadMessage()
// and then logs "read profile file error! error1".

enum class ProfileReadResult {
    Ok,
    CannotOpen,  // the file could not be opened or read whole
    NotJson,     // the text is not JSON (an empty file included)
    NoModel,     // "model" missing or not a number
    WrongModel,  // "model" is not this unit's
    Malformed,   // a key missing, of the wrong JSON type or array length
    OutOfRange,  // a value the model cannot index with or the unit cannot take
};

enum class ProfileKind { Scene, Whole };

// The language key of the message a failure shows; null for Ok.
const char* ProfileReadMessage(ProfileKind kind, ProfileReadResult result);

// A scene profile into the current scene. "channels" is read last; the
// cross-source tables are optional (a malformed one is taken up to its first
// bad row); a channel's bands beyond its "eqSize" keep their values.
ProfileReadResult ReadSceneProfile(const std::string& text, SceneConfig& current);
ProfileReadResult ReadSceneProfileFile(const std::string& path, SceneConfig& current);

// A whole-configuration profile into the current scene, the stored scenes and
// their names. The current scene takes the first of the keys the file repeats
// at its top level; stored scene n takes occurrence n + 1 of each where the
// file has it, else the cross-source tables of the first and its own link
// groups unchanged. What the file does not carry keeps its value: the current
// scene's "linkSel", "delayLinkSel" and "bridgeOutputs" (written, not read),
// and a stored scene's volumes, "inMixPhase" and "bridgeOutputs".
ProfileReadResult ReadWholeProfile(const std::string& text, SceneConfig& current,
                                   StoredScenes& stored, SceneNames& names);
ProfileReadResult ReadWholeProfileFile(const std::string& path, SceneConfig& current,
                                       StoredScenes& stored, SceneNames& names);

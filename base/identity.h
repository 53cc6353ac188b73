#pragma once

// What this program is, compiled in: written to the log header, shown on the
// main window and in profile files, and compared against the unit's handshake.
inline constexpr const char* kModelName = "VELDORAN-6.8";
inline constexpr int kModelNumber = 89;
inline constexpr const char* kSoftwareVersion = "v6.8.7";
inline constexpr int kInnerFwMain = 1;
inline constexpr int kInnerFwSub = 20;

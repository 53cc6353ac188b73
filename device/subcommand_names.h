#pragma once

#include <cstdint>

// Names of the CMD_DSP subcommands as they appear in the log. The table holds
// codes 0 to 78; the log uses a name only up to code 77 and prints the number
// (or "DSP_MIX_TYPE2" for 0x83) otherwise.
inline constexpr uint8_t kDspSubcommandNameCount = 79;
inline constexpr uint8_t kDspLastNamedSubcommand = 77;
inline constexpr uint8_t kDspMixType2 = 0x83;

// The logged name of a subcommand up to 77, nullptr above.
const char* DspSubcommandName(uint8_t code);

// The whole table entry (codes 0 to 78), nullptr above.
const char* DspSubcommandTableEntry(uint8_t code);

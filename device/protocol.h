#pragma once

#include <cstddef>
#include <cstdint>

#include "device/catalogue.h"

// Wire constants of the unit's framed protocol, shared by the link, the
// command catalogue and the reply decoders.

// Packet types, ops, ACK codes and kMaxCommandPayload come with the command
// catalogue's header.

// Frame geometry. A command is one 65-byte output report (report id first);
// a reply arrives in one 64-byte input report.
inline constexpr uint8_t kSync0 = 0xAA;
inline constexpr uint8_t kSync1 = 0x55;
inline constexpr size_t kOutReportSize = 65;
inline constexpr size_t kInReportSize = 64;
inline constexpr size_t kReplyPayloadSize = 60;  // the parser accepts L up to 61

// The unit on the bus.
inline constexpr uint16_t kUnitVendorId = 0x0483;
inline constexpr uint16_t kUnitProductId = 0x5750;

// MCU subcommands the link itself sends.
inline constexpr uint8_t kMcuHandshake = 0x08;
inline constexpr uint8_t kMcuPcConnect = 0x1F;
inline constexpr uint8_t kMcuFactoryDefault = 0x90;
inline constexpr uint8_t kMcuAcc = 0x92;

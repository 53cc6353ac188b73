#pragma once

#include <cstddef>
#include <cstdint>

// Wire constants of the unit's framed protocol, shared by the link, the
// command catalogue and the reply decoders.

// Packet types (the cmd byte of a command, the type byte of a reply).
inline constexpr uint8_t CMD_DSP = 1;
inline constexpr uint8_t CMD_FLASH = 2;
inline constexpr uint8_t CMD_MCU = 3;
inline constexpr uint8_t CMD_DSP_DWRITE = 4;
inline constexpr uint8_t CMD_KTV = 7;

// Command optypes and reply ops.
inline constexpr uint8_t OP_SET = 0xBB;
inline constexpr uint8_t OP_GET = 0x66;
inline constexpr uint8_t OP_UPDATE = 0xDD;
inline constexpr uint8_t OP_ACK = 0xEE;
inline constexpr uint8_t ACK_READY = 0x0A;
inline constexpr uint8_t ACK_NOT_READY = 0x60;

// Frame geometry. A command is one 65-byte output report (report id first);
// a reply arrives in one 64-byte input report.
inline constexpr uint8_t kSync0 = 0xAA;
inline constexpr uint8_t kSync1 = 0x55;
inline constexpr size_t kOutReportSize = 65;
inline constexpr size_t kInReportSize = 64;
inline constexpr size_t kMaxCommandPayload = 57;
inline constexpr size_t kReplyPayloadSize = 60;  // the parser accepts L up to 61

// The unit on the bus.
inline constexpr uint16_t kUnitVendorId = 0x0483;
inline constexpr uint16_t kUnitProductId = 0x5750;

// MCU subcommands the link itself sends.
inline constexpr uint8_t MCU_HANDSHAKE = 0x08;
inline constexpr uint8_t MCU_PC_CONNECT = 0x1F;
inline constexpr uint8_t MCU_FACTORY_DEFAULT = 0x90;
inline constexpr uint8_t MCU_ACC = 0x92;

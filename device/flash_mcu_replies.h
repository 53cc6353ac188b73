#pragma once

#include <cstdint>
#include <span>

#include "device/decoders.h"

// The CMD_FLASH (scene storage, flash upgrade start) and CMD_MCU replies as
// two tables: per subcommand its name, the line logged whatever the op, the
// op its decoder takes, the decoder and whether it posts to the main window.
// flash_ack_process and mcu_ack_process look the subcommand up here; a code
// without a row logs "!!! NOT SUPPORT MSG", a row without a decoder is a
// reply that carries nothing this program reads.

// Called for a reply of its subcommand with the row's op. Any rule that
// depends on the reply's own bytes (an ACK code, the upgrade state) is the
// decoder's.
using LinkDecode = void (*)(const ReplyView& r, LinkStatus& status, const Sink& sink);

struct LinkReply {
    uint8_t code = 0;
    const char* name = nullptr;
    // Logged as it stands when the reply arrives, before the op is looked at;
    // null: nothing.
    const char* arrival = nullptr;
    uint8_t op = 0;  // the op the decoder is called for
    LinkDecode decode = nullptr;
    // Posts its record or value to the main window (WM_READ_MCU_VALUE or
    // WM_READ_SENCE_VALUE), wParam being the subcommand.
    bool postsMain = false;
};

// By ascending code.
std::span<const LinkReply> FlashReplies();
std::span<const LinkReply> McuReplies();

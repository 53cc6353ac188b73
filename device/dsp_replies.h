#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "device/decoders.h"
#include "device/subcommand_names.h"

// The CMD_DSP replies as one table: per subcommand its logged name, the layout
// of its data, the decoder and where the decoder posts. dsp_ack_process looks
// the subcommand up here; the log and the link name subcommands from here.

// Where a reply's items lie, as its decoder checks them before decoding.
struct ReplyLayout {
    enum class Kind : uint8_t {
        None,     // nothing checked
        Fixed,    // `header` data bytes
        Range,    // `header` bytes, then `stride` bytes per item first..last
        Counted,  // `header` bytes, then `stride` bytes per counted item
    };
    Kind kind = Kind::None;
    uint8_t header = 0;
    // Range: the data byte holding the first item's number, the last item's
    // follows; Counted: the data byte holding the count.
    uint8_t at = 0;
    uint8_t stride = 0;

    // Data bytes the reply must carry, as far as its own bytes tell.
    size_t Needed(const ReplyView& r) const;
    // False, logged under `what` (null: "reply"), when fewer arrived.
    bool Arrived(const ReplyView& r, const char* what) const;
};

constexpr ReplyLayout FixedLayout(uint8_t bytes) {
    return {ReplyLayout::Kind::Fixed, bytes, 0, 0};
}
constexpr ReplyLayout RangeLayout(uint8_t header, uint8_t at, uint8_t stride) {
    return {ReplyLayout::Kind::Range, header, at, stride};
}
constexpr ReplyLayout CountedLayout(uint8_t header, uint8_t at, uint8_t stride) {
    return {ReplyLayout::Kind::Counted, header, at, stride};
}

// Where a decoder posts its records or values, wParam being the subcommand.
enum class ReplyPost : uint8_t {
    None,    // logged only
    Main,    // WM_READ_DSP_VALUE to the main window
    Noise,   // WM_READ_DSP_VALUE to the noise window
    Memory,  // WM_READ_MEM_VALUE to the memory window
};

struct DspReply;
// Called for an OP_UPDATE reply of its subcommand.
using DspDecode = void (*)(const ReplyView& r, const DspReply& reply, const Sink& sink);

struct DspReply {
    uint8_t code = 0;
    const char* name = nullptr;  // as the log writes it, and the decoders' drop lines
    // The log writes the code as a number instead of the name: the unit's
    // own table named codes up to 77 only.
    bool logsNumber = false;
    ReplyLayout layout = {};
    DspDecode decode = nullptr;  // null: named, not supported ("!!! NOT SUPPORT MSG")
    ReplyPost post = ReplyPost::None;
    // The lines a decoder shared by several subcommands writes for this one:
    // the range header and the per-item line.
    const char* head = nullptr;
    const char* item = nullptr;
    bool logsAck = false;  // an OP_ACK of it is logged as "NAME OP_ACK"

    // The name the log and the decoders' drop lines use; null: the number.
    const char* LoggedName() const { return logsNumber ? nullptr : name; }
};

// Every CMD_DSP subcommand this program names or decodes, by ascending code.
std::span<const DspReply> DspReplies();
// The row of `code`, null when the table has none.
const DspReply* FindDspReply(uint8_t code);

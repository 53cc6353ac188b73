#pragma once

#include <cstdint>

#include "device/sink.h"

// The records the reply decoders hand to the windows, one per kind of reply.
// Every record starts zero-filled; the receiver owns it. Integers are 32-bit
// and floats single precision. The 16-element arrays are indexed by the
// absolute channel number unless a field says otherwise; a decoder never
// fills an element outside [first, last], and clamps first/last to the array.

inline constexpr int kRecordChannels = 16;
inline constexpr int kRecordBridgeBytes = 20;
inline constexpr int kSceneNameReplyBytes = 16;

// --- CMD_DSP replies (WM_READ_DSP_VALUE unless stated) ---

// Mute, phase, channel type, EQ bypass, solo, compressor on.
struct DspChannelValue : Record {
    int32_t scene = 0;
    int32_t channel = 0;
    int32_t value = 0;
};

// Delay in milliseconds, trim in decibels.
struct DspChannelFloat : Record {
    int32_t scene = 0;
    int32_t channel = 0;
    float value = 0.0f;
};

struct DspFilterValue : Record {
    int32_t scene = 0;
    int32_t channel = 0;
    int32_t hp_type = 0;
    int32_t hp_freq = 0;
    int32_t hp_slope = 0;
    int32_t lp_type = 0;
    int32_t lp_freq = 0;
    int32_t lp_slope = 0;
};

// One band of an output EQ (0x06) or of an input EQ (0x23, posted with
// wParam 0x23).
struct DspEqBand : Record {
    int32_t scene = 0;
    int32_t channel = 0;
    int32_t band = 0;
    int32_t freq = 0;
    float q = 0.0f;
    float gain = 0.0f;
};

// Bit i of mask: input i is mixed into output `channel`.
struct DspMixValue : Record {
    int32_t scene = 0;
    int32_t source = 0;
    int32_t channel = 0;
    int32_t mask = 0;
};

// Channel link (0x0E), trim link (0x30), delay link (0x31).
struct DspLinkInfo : Record {
    int32_t scene = 0;
    int32_t link = 0;
    uint8_t links[4] = {};  // half the number of output channels
};

struct DspLockInfo : Record {
    int32_t scene = 0;
    int32_t lock = 0;
};

// Input trim (0x20), input mute (0x21), input phase (0x22).
struct DspInputBytes : Record {
    int32_t scene = 0;
    int32_t source = 0;
    int32_t first = 0;
    int32_t last = 0;
    uint8_t values[kRecordChannels] = {};
};

// trims[i] belongs to output out_first + i; each is a signed byte on the wire.
struct DspInputMixTrim : Record {
    int32_t scene = 0;
    int32_t source = 0;
    int32_t input = 0;
    int32_t out_first = 0;
    int32_t out_last = 0;
    uint8_t trims[kRecordChannels] = {};
};

// Posted to the noise window.
struct DspInputNoise : Record {
    int32_t first = 0;
    int32_t last = 0;
    float level[kRecordChannels] = {};
};

// High-pass (0x37) or low-pass (0x38) Q-factor modes.
struct DspQFactModes : Record {
    uint8_t scene = 0;
    uint8_t source = 0;
    uint8_t first = 0;
    uint8_t last = 0;
    uint8_t modes[kRecordChannels] = {};
};

struct DspSpkConfig : Record {
    int32_t config = 0;
};

// Mix type (0x36) or mix type 2 (0x83).
struct DspMixType : Record {
    int32_t scene = 0;
    int32_t source = 0;
    int32_t type = 0;
};

// Compressor block (0x3E): every channel of the range gets the same values.
struct DspCompressor : Record {
    int32_t scene = 0;
    int32_t channel = 0;
    int32_t bypass = 0;
    float noise = 0.0f;
    float ratio = 0.0f;
    int32_t attack = 0;
    int32_t release = 0;
    float knee = 0.0f;
};

// Compressor threshold, attack and release (0x4A); release in milliseconds.
struct DspCompressor2 : Record {
    int32_t scene = 0;
    int32_t channel = 0;
    float threshold = 0.0f;
    int32_t attack = 0;
    int32_t release = 0;
};

// Input (0x40) or output (0x41) distortion.
struct DspDistortValues : Record {
    int32_t source = 0;
    int32_t first = 0;
    int32_t last = 0;
    uint8_t values[kRecordChannels] = {};
};

// Speaker distances in hundredths.
struct DspSpkDist : Record {
    uint8_t scene = 0;
    uint8_t source = 0;
    uint8_t first = 0;
    uint8_t last = 0;
    uint16_t distance[kRecordChannels] = {};
};

struct DspRemOut : Record {
    uint8_t out1 = 0;
    uint8_t out2 = 0;
};

// Cross-source mix (0x47; 0x4D with second_gain 0).
struct DspCrossSourceMix : Record {
    uint8_t scene = 0;
    uint8_t source = 0;
    uint8_t channel = 0;
    uint8_t second_source = 0;
    uint8_t second_channel = 0;
    uint8_t second_gain = 0;
};

// count is the number of valid bytes in bridge.
struct DspBridge : Record {
    int32_t scene = 0;
    int32_t source = 0;
    int32_t count = 0;
    uint8_t bridge[kRecordBridgeBytes] = {};
};

// WM_READ_MEM_VALUE to the memory window. Both words are assembled low byte
// first, as they travel.
struct DspMemData : Record {
    uint32_t address = 0;
    uint32_t data = 0;
};

// --- CMD_FLASH replies ---

// Stored scene `index` (0 to 9); an erased name arrives as zeros.
struct SceneNameInfo : Record {
    int32_t index = 0;
    uint8_t name[kSceneNameReplyBytes] = {};
};

// Bit n set: stored scene n + 1 holds data.
struct SceneValidMask : Record {
    int32_t mask = 0;
};

// --- CMD_MCU replies (WM_READ_MCU_VALUE) ---

inline constexpr int kMcuPasswordBytes = 12;
inline constexpr int kMcuRemarkBytes = 20;
inline constexpr int kMcuByteStringBytes = 16;

struct McuHandshakeInfo : Record {
    int32_t model = 0;
    int32_t master_version = 0;
    int32_t slave_version = 0;
};

// The four version bytes in the order received.
struct McuFlashVersion : Record {
    int32_t version[4] = {};
};

// The lengths are the number of valid bytes in each array.
struct McuPassword : Record {
    int32_t password_len = 0;
    uint8_t password[kMcuPasswordBytes] = {};
    int32_t remark_len = 0;
    uint8_t remark[kMcuRemarkBytes] = {};
};

struct McuByteString : Record {
    uint8_t length = 0;
    uint8_t bytes[kMcuByteStringBytes] = {};
};

#pragma once

#include <cstdint>
#include <span>

#include "control/controller_model.h"
#include "device/sink.h"

// Applying the unit's reports to the model: the model half of the four reply
// handlers (DSP values, MCU values, karaoke values, scene values). Pure apart
// from the log: nothing here touches a window or the device. Each function
// logs the handler's lines (including its "Read...ValueCallback 0x%02x" line),
// writes the model and returns what the window has to refresh and which
// actions the caller has to take. Every index that comes from the unit is
// checked against the model's arrays and the record's own arrays; a report
// that does not fit is ignored (logged), never written out of bounds.
//
// Scene numbers: 0 the current scene (model written and `refresh` set), 1-10
// a stored scene (only the slot written, `refresh` stays empty), anything
// else ignored.

// What the window shows anew (bits of ApplyResult::refresh).
enum ApplyRefresh : uint32_t {
    kRefreshNone = 0,
    kRefreshSource = 1u << 0,       // "btn_input_source" from currSource
    kRefreshMainVolume = 1u << 1,   // "slider_main_volume" + edit from mainVolume
    kRefreshMainMute = 1u << 2,     // "main_mute" from mainVolumeMute
    kRefreshCrossover = 1u << 3,    // hp_/lp_ controls; set only for currOutChannel
    kRefreshEqBand = 1u << 4,       // band `band` of `channel`; set only for currOutChannel
    kRefreshDelay = 1u << 5,        // delay and speaker distance of `channel`
    kRefreshTrim = 1u << 6,         // volume slider + edit of `channel`
    kRefreshChannelMute = 1u << 7,  // mute button of `channel`
    kRefreshPhase = 1u << 8,        // phase button of `channel`
    kRefreshMixOptions = 1u << 9,   // "option_ch_in%d_%d" of output `channel`, source = currSource
    kRefreshChannelTypes = 1u << 10,    // output-type menu state, speaker marks, all labels
    kRefreshLink = 1u << 11,            // link (and lock) buttons, channel edit controls, partners
    kRefreshLock = 1u << 12,            // lock button, channel buttons enabled while unlocked
    kRefreshEqBypass = 1u << 13,        // bypass button text; set only for currOutChannel
    kRefreshThreshold = 1u << 14,       // inputThreshold
    kRefreshSolo = 1u << 15,            // solo button of `channel`
    kRefreshCompressor = 1u << 16,      // compressor values of `channel`
    kRefreshAmpMute = 1u << 17,         // "btn_amp_onoff": on when `value` is 0 (not in the model)
    kRefreshRemOut = 1u << 18,          // remote outputs: `value`, `value2` (not in the model)
    kRefreshSpkOhm = 1u << 19,          // speaker-load button: `value` (not in the model)
    kRefreshNoiseGate = 1u << 20,       // noise-gate button: `value` (not in the model)
    kRefreshAcc = 1u << 21,             // "slider_acc" / "edit_acc" from acc
    kRefreshSceneNames = 1u << 22,      // name of stored scene `scene`
    kRefreshCrossSourceMix = 1u << 23,  // cross-source mix of `source`, column `channel`
    kRefreshInputMix = 1u << 24,        // mix levels of `source`, input `input`
    kRefreshBridge = 1u << 25,          // the four bridge switches
    kRefreshKaraoke = 1u << 26,         // karaoke item `value2` (1-10)
};

// What the caller does besides refreshing (bits of ApplyResult::actions).
enum ApplyAction : uint32_t {
    kActionNone = 0,
    kActionStopMainVolumeTimer = 1u << 0,  // DSP_VOLUME: stop GET_MAIN_VOLUME_TIMER
    kActionDisconnect = 1u << 1,           // DSP_DSP_STATUS: run Disconnect
    kActionShowDspIsOff = 1u << 2,         // DSP_DSP_STATUS 0: message "${dsp_is_off}"
    kActionSendLinkOff = 1u << 3,  // lock went off while linked: send CH_Link_Ctrl off, scene 0
    kActionShowDeviceNotMatch =
        1u << 4,  // handshake of another model: "${device_not_match} %d" (`value`)
};

struct ApplyResult {
    uint32_t refresh = kRefreshNone;
    uint32_t actions = kActionNone;
    bool applied = false;  // the model (or a shown-only value) took the report
    int scene = -1;        // scene number the report addressed, -1 none
    int channel = -1;      // output channel, or mix column for cross-source mix
    int band = -1;         // EQ band
    int source = -1;       // input source
    int input = -1;        // input channel
    int value = 0;         // the reported value for shown-only items; see the bits
    int value2 = 0;
};

// Reports come as (subcommand, plain value, record): the decoders post either
// a value (lParam) or an owned record. The record stays the caller's.
ApplyResult ApplyDspReport(ControllerModel& m, uint32_t subcmd, intptr_t value, const Record* rec);

// How the model takes one CMD_DSP report: one row per subcommand that the
// decoders post as WM_READ_DSP_VALUE (device/dsp_replies.h, ReplyPost::Main
// and ReplyPost::Noise), by ascending code. `apply` null: the model holds
// nothing of that report yet, and ApplyDspReport returns an empty result.
using DspApplyFn = ApplyResult (*)(ControllerModel& m, uint32_t subcmd, int value,
                                   const Record* rec);
struct DspApply {
    uint8_t code = 0;
    DspApplyFn apply = nullptr;
};
std::span<const DspApply> DspApplyTable();

// `normalMode`: the link's mcu_is_normal_mode when the report was handled.
// Looks the subcommand up in McuApplyTable().
ApplyResult ApplyMcuReport(ControllerModel& m, uint32_t subcmd, intptr_t value, const Record* rec,
                           bool normalMode);

// Karaoke item 1-10 (micVol ... trebleGain); other items ignored.
ApplyResult ApplyKtvReport(ControllerModel& m, uint32_t item, intptr_t value);

// How the model takes one CMD_MCU report: one row per subcommand that the
// decoders post as WM_READ_MCU_VALUE (device/flash_mcu_replies.h, postsMain),
// by ascending code; `apply` null: the model holds nothing of it.
using McuApplyFn = ApplyResult (*)(ControllerModel& m, uint32_t subcmd, int value,
                                   const Record* rec, bool normalMode);
struct McuApply {
    uint8_t code = 0;
    McuApplyFn apply = nullptr;
};
std::span<const McuApply> McuApplyTable();

// Scene names are converted from `codepage` (iconv name) to UTF-16. Looks the
// subcommand up in SceneApplyTable().
ApplyResult ApplySceneReport(ControllerModel& m, uint32_t subcmd, const Record* rec,
                             const char* codepage = "GBK");

// The same for the CMD_FLASH reports the decoders post to the main window as
// WM_READ_SENCE_VALUE.
using SceneApplyFn = ApplyResult (*)(ControllerModel& m, uint32_t subcmd, const Record* rec,
                                     const char* codepage);
struct SceneApply {
    uint8_t code = 0;
    SceneApplyFn apply = nullptr;
};
std::span<const SceneApply> SceneApplyTable();

// Dispatch on the message number of a notification bound for the main window
// (WM_READ_DSP_VALUE, WM_READ_MCU_VALUE, WM_READ_KTV_VALUE,
// WM_READ_SENCE_VALUE); anything else is left alone (applied = false).
ApplyResult ApplyReport(ControllerModel& m, const Posted& p, bool normalMode,
                        const char* codepage = "GBK");

// "linkOutputs" of the current scene while link mode is on: for each output
// with a speaker type, the first other output that carries its link partner
// type and is linkable, else -1.
void RecomputeLinkOutputs(SceneConfig& scene);

#pragma once

#include <cstdint>

#include "control/controller_model.h"
#include "control/edit_result.h"

// Edits of the channel strips as pure operations over the controller's model:
// channel volume with its followers, delays with the delay-link group, mute,
// phase, solo, main volume and mute, ACC and the five unit switches. Each
// changes the model it is given (and the state record it names) and returns
// the commands to send, in order, and what to refresh. Nothing here reads a
// control: what the window bounds (slider ranges, the delay unit shown) comes
// in as arguments.

// Refresh bits of edits beside ApplyRefresh's (which keep the low bits).
enum EditRefresh : uint32_t {
    kRefreshCurves = 1u << 29,      // curve of every marked channel rebuilt from the model
    kRefreshLinkGroups = 1u << 30,  // trim-link and delay-link group buttons of every channel
    kRefreshSelection = 1u << 31,   // the current channel (currOutChannel) and its editing panel
};
static_assert(uint32_t(kRefreshKaraoke) < uint32_t(kRefreshCurves),
              "edit bits lie above the report bits");

// In an EditResult, kRefreshSolo and kRefreshChannelTypes stand for every
// channel (soloing one clears the others; a type changes the speaker marks of
// all); the other channel bits apply to the channels marked.

namespace channel_edits {

// A slider's range in its own units.
struct LevelRange {
    int lo = 0;
    int hi = 0;
};
// The main volume's top position: the unit takes the level counted down from it.
inline constexpr int kMainVolumeTop = 66;
// Channel volume in 0.1 dB, main volume in slider steps, ACC.
inline constexpr LevelRange kChannelVolumeRange{kChannelGainMinDb * 10, kChannelGainMaxDb * 10};
inline constexpr LevelRange kMainVolumeRange{0, kMainVolumeTop};
inline constexpr LevelRange kAccRange{0, 255};
// One whole dB in channel volume units.
inline constexpr int kChannelVolumeStep = 10;

// The channel soloed last; its solo is applied once more after a bridge is
// released and after link changes. -1 before any.
struct SoloState {
    int lastSolo = -1;
};

// The five unit switches as shown (none of them is in the scene).
struct UnitSwitches {
    bool ampOn = false;
    bool remOut1 = false;
    bool remOut2 = false;
    bool twoOhm = false;
    bool noiseGate = false;
};
enum class UnitSwitch { Amp, RemOut1, RemOut2, SpeakerOhm, NoiseGate };

// Delay units the strips show.
enum DelayUnitCode : int { kDelayMs = 0, kDelayCm = 1, kDelayInch = 2 };

// Appends `from`'s commands after `to`'s and joins the refresh bits and marks.
void Append(EditResult& to, const EditResult& from);

// --- channel volume ---

// The slider position a move of a channel volume slider stands for. The unit
// holds whole dB: a wheel notch or an arrow key that moves the slider less
// than that still moves the channel one whole dB its way; a drag takes the
// position as it is (rounded later).
int WholeDbTarget(float gain, int sliderValue, bool dragging);

// One channel's volume from a slider position (0.1 dB), held to `range` and
// rounded to the whole dB the wire carries; its trim is sent (negated). With
// `clearMute` the channel's mute is lifted in the model (the caller sends the
// mutes).
EditResult ApplyChannelVolume(ControllerModel& m, int channel, int sliderValue, bool clearMute,
                              LevelRange range = kChannelVolumeRange);

// Channel volume; `byUser` also lifts the mute and carries the change in dB
// to the channels that follow, each once: the bridged odd half, the trim-link
// group (with their bridged odd halves), the link partner (and its odd half).
// The mutes of all channels are sent last.
EditResult SetChannelVolume(ControllerModel& m, int channel, int sliderValue, bool byUser,
                            LevelRange range = kChannelVolumeRange);

// --- delays ---

// The delay as the unit shown keeps it: clamped to 0..15 ms, and in cm or
// inches rounded to a whole unit first.
float RoundDelay(float ms, int unit);
// Whole cm (1) or inches (2) of a delay, and back.
int DelayInUnits(float ms, int unit);
float DelayFromUnits(int units, int unit);
// A typed value in the unit shown, clamped to that unit's limits, as ms.
float TypedDelayMs(double typed, int unit);

// One channel's delay, rounded to the unit shown; sends its Delay_Ctrl.
EditResult ApplyChannelDelay(ControllerModel& m, int channel, float ms, int unit);
// A channel's delay; the other channels of its delay-link group (not its link
// partner) take the same change.
EditResult SetChannelDelay(ControllerModel& m, int channel, float ms, int unit);
// One step of 21 µs, or of one whole unit where a step would round back.
EditResult StepChannelDelay(ControllerModel& m, int channel, bool up, int unit);
// The delay of every channel that plays speaker `type`.
EditResult SetSpeakerDistance(ControllerModel& m, int type, float ms, int unit);

// --- mute, phase, solo ---

// A bridged pair takes the flag on both halves; the flags of all channels are sent.
EditResult SetChannelMute(ControllerModel& m, int channel, bool on);
EditResult SetChannelPhase(ControllerModel& m, int channel, bool on);
// Solo of a channel, its link partner and its bridged half; turning one on
// clears every other. The channel becomes current and the last soloed.
EditResult SetChannelSolo(ControllerModel& m, SoloState& solo, int channel, bool on);
// The last soloed channel's solo once more; nothing when none was soloed.
EditResult ReapplyLastSolo(ControllerModel& m, SoloState& solo);

// --- main volume, ACC, unit switches ---

// Main volume from a slider position (rounded, held to `range`); the unit is
// sent the level counted down from the top, and the main mute is lifted.
EditResult SetMainVolume(ControllerModel& m, double value, LevelRange range = kMainVolumeRange);
EditResult SetMainMute(ControllerModel& m, bool on);
EditResult SetAcc(ControllerModel& m, int value, LevelRange range = kAccRange);
// Inverts one switch and sends it (both remote outputs go together). The
// refresh names the switch (kRefreshAmpMute, kRefreshRemOut, kRefreshSpkOhm,
// kRefreshNoiseGate); its state is in `switches`.
EditResult ToggleSwitch(UnitSwitches& switches, UnitSwitch which);

}  // namespace channel_edits

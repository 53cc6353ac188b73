#pragma once

#include <functional>
#include <optional>

#include "control/controller_model.h"
#include "control/edit_result.h"

// EQ and crossover edits of the current output channel as pure operations on
// the controller's model: each changes the current scene (the current channel
// and the channels that follow it) and returns the commands for the unit, in
// the order it must receive them, and what changed. Nothing here reads a
// widget, a clock or the link; the window side reads its controls, calls
// these and sends what they return.
//
// Marks in EditResult: `channels` names every channel whose model changed;
// kRefreshEqBand with `bands` says the edit was taken (band edits), and
// kRefreshCrossover that a crossover section of the current channel changed.
namespace eqedit {

// The editing ranges, under the names the edit rules use.
inline constexpr int kMinFreq = kFreqMinHz;
inline constexpr int kMaxFreq = kFreqMaxHz;
inline constexpr double kMinQ = kQMin;
inline constexpr double kMaxQ = kQMax;
inline constexpr float kMinGain = kBandGainMinDb;
inline constexpr float kMaxGain = kBandGainMaxDb;
inline constexpr double kQStep = 0.002;
inline constexpr int kTrimLinkOutputs = 6;  // outputs 6 and 7 never join a trim-link group
inline constexpr uint8_t kFilterHighPass = 2;
inline constexpr uint8_t kFilterLowPass = 1;

// The channel the panel edits: the scene's current output, held within 0-7.
int CurrentChannel(const SceneConfig& s);
// The channel's band count, held within 0-31.
int BandCount(const SceneConfig& s, int channel);

using ::BridgePartner;

// The channels that follow an edit of channel c: its partner (link partner
// while linked, else the other channel of its bridged pair) and its trim-link
// group (c included; empty when c is in none or is output 6 or 7).
struct EqFollowers {
    int partner = -1;
    int group[kOutputChannels] = {};
    int groupCount = 0;
};
EqFollowers Followers(const SceneConfig& s, int channel);

// The unit's command for a band as the model holds it, with the gain given
// (a band switched off or a bypassed channel is sent at 0 dB), for a crossover
// section and for a channel's EQ bypass flag.
DspCommand BandCommand(const SceneConfig& s, int channel, int band, float gain);
DspCommand FilterCommand(const SceneConfig& s, int channel, bool high);
std::optional<DspCommand> EqBypassCommand(const SceneConfig& s, int channel);

// The drag throttle: a curve drag goes to the unit at most once per
// interval, and always on release. The time is the caller's (monotonic ms).
struct DragThrottle {
    int intervalMs = 500;
    long long lastSendMs = 0;

    // True when a drag step at `nowMs` is sent; it then counts as the last send.
    bool Take(long long nowMs, bool release);
};

// --- bands ------------------------------------------------------------------------------

// Where a band edit comes from: a drag on the curve, the three text fields,
// the gain slider.
enum class BandPath { Curve, Text, Slider };

struct BandEdit {
    int band = 0;
    int freq = 0;
    float q = 0.0f;
    float gain = 0.0f;
    BandPath path = BandPath::Text;
    bool release = false;  // the curve drag ended
};

// A bypassed channel shows its gains as 0; the first edit takes channel c out
// of bypass with exactly those zeros, on the unit as well, and so do its
// bypassed group members and its partner.
void LeaveBypass(SceneConfig& s, int channel, const EqFollowers& f, EditResult& out);

// Band `edit.band` of the current channel takes the values. Trim-link members
// follow by the differences within the limits, the partner takes the same
// values; the channel's bypass flag follows its flatness. A curve drag sends
// the current channel and its partner only when `throttle` lets it at
// `nowMs` (the members every time). kRefreshEqBand marks a taken edit.
EditResult CommitBand(ControllerModel& m, const BandEdit& edit, DragThrottle& throttle,
                      long long nowMs);

// Whether the current channel counts as flat after band `band` was committed
// along `path`: the band at 0 dB and all bands summing to nothing (in whole
// decibels for the curve and the fields, in hundredths for the slider).
bool FlatAfterCommit(const SceneConfig& s, int band, BandPath path);

// Band switch of band n of the current channel, whose slider shows
// `shownTenths`: off when it is on and shows a gain (the unit gets 0 dB, the
// model keeps the gain), on when it is off and the slider differs from the
// kept gain. The followers take the band's switch whether or not it changed.
// kRefreshEqBand marks a change of the current channel.
EditResult OnEqEnable(ControllerModel& m, int band, int shownTenths);

// The next frequency on the logarithmic scale of 200 steps between 20 Hz and
// 20 kHz (a step that rounds back to f is taken twice); none at the end of
// the range. f is held within the range first.
std::optional<int> FreqStep(int f, bool up);
// Q one step (0.002) up or down within its limits; none at the limit.
std::optional<double> QStep(double q, bool up);

// --- crossover --------------------------------------------------------------------------

// A crossover section edit of the current channel: the channel, its
// trim-link group (each member sent as it is edited) and its partner take it;
// then the channel and the partner are sent.
EditResult ApplyCrossoverEdit(ControllerModel& m, bool high,
                              const std::function<void(FilterSection&)>& edit);

// The high-pass (`high`) or low-pass marker dragged to `freq`: the current
// channel follows every move; the channel, its group and its partner take
// and are sent the frequency when `throttle` lets it. Nothing for a
// frequency outside 20 Hz - 20 kHz (a hidden marker).
EditResult CommitCornerFromCurve(ControllerModel& m, bool high, int freq, bool release,
                                 DragThrottle& throttle, long long nowMs);
// A typed corner frequency, held within 20 Hz - 20 kHz and never past the
// other corner (the high-pass not above the low-pass).
EditResult CommitCornerFreq(ControllerModel& m, bool high, int typedFreq);
// A step of a corner to `steppedFreq` (see FreqStep), held short of the
// other corner.
EditResult StepCornerFreq(ControllerModel& m, bool high, int steppedFreq);
// Slope list item `slope` (0: the section is off); nothing when unchanged.
EditResult ChangeSlope(ControllerModel& m, bool high, int slope);
// Characteristic list item `type`; a code that is no known characteristic is
// stored as Butterworth. Nothing when unchanged.
EditResult ChangeType(ControllerModel& m, bool high, int type);

// --- the EQ buttons ---------------------------------------------------------------------

// What the bypass button asks for the current channel, whose sliders show
// `shownTenths` in all (magnitudes): bypass when some gain shows, restore
// when the stored gains hold whole decibels, else neither.
enum class BypassChoice { Keep, Bypass, Restore };
BypassChoice BypassQuestion(const SceneConfig& s, int shownTenths);
// The choice confirmed: the channel's bypass flag set or cleared (kept for
// Keep) and sent, the group and the partner taking it.
EditResult SetOutputBypass(ControllerModel& m, BypassChoice choice);
// Every band of the current channel, its group and its partner back to the
// defaults; the group members' bands are sent, then one reset command for the
// channel and its partner.
EditResult SetOutputEqReset(ControllerModel& m);

}  // namespace eqedit

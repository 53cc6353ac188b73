#pragma once

#include "control/channel_edits.h"
#include "control/controller_model.h"
#include "control/edit_result.h"

// Edits of the output configuration as pure operations over the controller's
// model: speaker types, bridging, trim- and delay-link groups, lock, link,
// output reset and the factory default. Each changes the model (and the solo
// record it is given) and returns the commands to send, in order, and what to
// refresh (see channel_edits.h for the bits). Questions are the window's: the
// operations take their answers.
namespace output_edits {

using channel_edits::LevelRange;
using channel_edits::SoloState;

// Highest trim-link and delay-link group number (0 is none).
inline constexpr int kMaxLinkGroup = 6;

using ::BridgePartner;

// Whether speaker type `type` may be chosen for `channel`: no other channel
// plays a role of the same position group on an overlapping band. The other
// half of a bridged pair does not count: it takes the choice too.
bool OutputTypeSelectable(const SceneConfig& scene, int channel, int type);

// --- speaker types ---

// Speaker type of `channel` with its default crossover; `fromMenu` also keeps
// it as the type a released bridge returns to ("outputs_bk"). The channel
// becomes current. Sends its type, both crossover sections and its trim.
EditResult SetOutputValue(ControllerModel& m, int channel, int type, bool fromMenu);

// A type chosen from a channel's output-type menu: nothing while the outputs
// are locked; a bridged pair's other half takes it first (the odd half keeps
// its own saved type), so that the chosen channel ends up current.
EditResult ChooseOutputType(ControllerModel& m, int channel, int type);

// --- bridging ---

// Pair 0-3 bridged or released: the flags of all pairs are sent at once; the
// copy or the release (ApplyBridge) follows behind the busy window.
EditResult SetBridge(ControllerModel& m, int pair, bool on);
// Bridged: the odd output becomes a copy of the even one (bands, crossover,
// EQ bypass, gain, delay, routing and mix levels, type, mute, solo, phase,
// trim-link group); the channel being edited stays current. Released: the odd
// output gets its saved type back and the last solo is applied again.
EditResult ApplyBridge(ControllerModel& m, SoloState& solo, int pair, bool on);
// Bands, crossover and EQ bypass of one channel to another (model only).
void CopyChannelEq(SceneConfig& scene, int from, int to);
// The commands that give the unit a channel's bands (off bands flat), both
// crossover sections and its EQ bypass, appended to `r`.
void SendChannelEq(const SceneConfig& scene, int channel, EditResult& r);

// --- link groups ---

// Trim-link and delay-link group (0 none, 1-6) of a channel; the other half
// of a bridged pair follows, and the channel becomes current. A trim-link
// group among outputs 0-5 shares one EQ bypass: the current channel leads
// when it is in the group, else the channel that joined; the trims of all
// channels are sent.
EditResult SetLinkGroup(ControllerModel& m, int channel, int group);
EditResult SetDelayLinkGroup(ControllerModel& m, int channel, int group);
// Every trim-link group back to none (nothing is sent).
EditResult ResetLinkGroups(ControllerModel& m);

// --- lock and link ---

// Lock toggled (after the window's question was confirmed); unlocking while
// linked ends the link.
EditResult SetOutpuLock(ControllerModel& m);
// Whether SetOutputLink needs the direction asked: link is off and some pair
// of outputs can be linked.
bool OutputLinkAsksDirection(const SceneConfig& scene);
// Link toggled. Without a linkable pair link goes off. When linked it goes
// off with the lock. Otherwise `choice` is the answer: 1 copy left to right,
// 2 right to left, anything else leaves link off; linking locks the outputs,
// pairs the partners and copies each pair's EQ and volume in that direction.
EditResult SetOutputLink(ControllerModel& m, SoloState& solo, int choice,
                         LevelRange volumeRange = channel_edits::kChannelVolumeRange);

// --- output reset and factory default ---

// Every speaker type back to the defaults (or to empty); lock and link off,
// channel 0 current, bridged pairs copied again. A released pair keeps the
// type just given.
EditResult SetOutputReset(ControllerModel& m, SoloState& solo, bool defaults);
// The factory default: one MCU command, sent at once with its long wait.
EditResult ResetMcuFactoryDefault();

}  // namespace output_edits

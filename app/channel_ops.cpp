#include "app/equalizer_manager.h"

// The channel strips' entry points of the controller: each hands over to
// ChannelStripController (app/channel_strip_controller.*), whose operations
// live in control/channel_edits.*.

bool EqualizerManager::OnChannelNotify(const RouteTarget& target, const ui::Notify& n) {
    return strip_.OnChannelNotify(target, n);
}

void EqualizerManager::SetCurChannelChange(int channel) {
    strip_.SetCurChannelChange(channel);
}

void EqualizerManager::UpdateAllVolumeEdit() {
    strip_.UpdateAllVolumeEdit();
}

void EqualizerManager::ReapplyLastSolo() {
    strip_.ReapplyLastSolo();
}

// --- refreshes of the read path and ShowModel --------------------------------------------------

void EqualizerManager::ShowMainVolume() {
    strip_.ShowMainVolume();
}

void EqualizerManager::ShowMainMute() {
    strip_.ShowMainMute();
}

void EqualizerManager::ShowAcc() {
    strip_.ShowAcc();
}

void EqualizerManager::ShowChannelVolume(int channel) {
    strip_.ShowChannelVolume(channel);
}

void EqualizerManager::ShowDelay(int channel) {
    strip_.ShowDelay(channel);
}

void EqualizerManager::ShowChannelFlag(const char* family, int channel, int value) {
    strip_.ShowChannelFlag(family, channel, value);
}

void EqualizerManager::ShowSwitch(const char* name, bool on) {
    strip_.ShowSwitch(name, on);
}

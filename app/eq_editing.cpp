#include "app/eq_edit_controller.h"
#include "app/equalizer_manager.h"

// The EQ editing panel belongs to EqEditController (app/eq_edit_controller.*),
// its rules to control/eq_edits.*. The controller's own operations and the
// reply handlers reach the panel through these.

EqEditController& EqualizerManager::Eq() {
    return *eqEdit_;
}

bool EqualizerManager::PeqMode() const {
    return eqEdit_->PeqMode();
}

bool EqualizerManager::OnEqNotify(const RouteTarget& target, const ui::Notify& n) {
    return Eq().OnNotify(target, n);
}

void EqualizerManager::UpdateEqualizer(int selected) {
    Eq().UpdateEqualizer(selected);
}

void EqualizerManager::UpdateEqBandRows(int channel) {
    Eq().UpdateEqBandRows(channel);
}

void EqualizerManager::SetFreqDivider(int channel) {
    Eq().SetFreqDivider(channel);
}

void EqualizerManager::SetChannelCurveShown(int channel, bool shown) {
    Eq().SetChannelCurveShown(channel, shown);
}

void EqualizerManager::ShowBand(int channel, int band) {
    Eq().ShowBand(channel, band);
}

void EqualizerManager::ShowBypassCaption() {
    Eq().ShowBypassCaption();
}

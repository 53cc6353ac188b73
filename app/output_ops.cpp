#include "app/equalizer_manager.h"
#include "control/output_edits.h"

// The output configuration's entry points of the controller: each hands over
// to OutputConfigController (app/output_config_controller.*), whose
// operations live in control/output_edits.*.

void EqualizerManager::OnMenu(MenuRoute route, const ui::MenuClick& click, int channel) {
    if (scene_.OnMenu(route)) return;
    if (profiles_.OnMenu(route)) return;
    output_.OnMenu(route, click, channel);
}

bool EqualizerManager::OnOutputNotify(const RouteTarget& target, const ui::Notify& n) {
    return output_.OnOutputNotify(target, n);
}

void EqualizerManager::PrepareOutputMenu(ui::PopupMenu& menu, int channel) {
    output_.PrepareOutputMenu(menu, channel);
}

bool EqualizerManager::OutputTypeSelectable(const SceneConfig& scene, int channel, int type) {
    return output_edits::OutputTypeSelectable(scene, channel, type);
}

void EqualizerManager::JoinOutputWorker() {
    output_.JoinWorker();
}

// --- refreshes of the read path and ShowModel --------------------------------------------------

void EqualizerManager::ShowChannelTypes() {
    output_.ShowChannelTypes();
}

void EqualizerManager::ShowLinkGroups() {
    output_.ShowLinkGroups();
}

void EqualizerManager::ShowLink() {
    output_.ShowLink();
}

void EqualizerManager::ShowLock() {
    output_.ShowLock();
}

void EqualizerManager::ShowBridge() {
    output_.ShowBridge();
}

#include "app/equalizer_manager.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSlider>
#include <algorithm>
#include <cmath>

#include "app/control_text.h"
#include "base/log.h"
#include "base/timing.h"
#include "curves/ui_equalizer.h"
#include "model/model.h"
#include "panels/dialogs.h"
#include "ui/hooks.h"
#include "ui/language.h"
#include "ui/post.h"

// Output configuration operations: speaker types and their menu, bridging,
// link groups, lock and link, output reset and the factory default.

namespace {

const char* const kSpeakerLabels[SPK_TYPE_COUNT] = {
    "${empty}",
    "${front_left_tweeter}",
    "${front_left_midrange}",
    "${front_left_woofer}",
    "${front_left_mid_twee}",
    "${front_left_mid_woof}",
    "${front_left_full}",
    "${front_right_tweeter}",
    "${front_right_midrange}",
    "${front_right_woofer}",
    "${front_right_mid_twee}",
    "${front_right_mid_woof}",
    "${front_right_full}",
    "${rear_left_tweeter}",
    "${rear_left_woofer}",
    "${rear_left_full}",
    "${rear_right_tweeter}",
    "${rear_right_woofer}",
    "${rear_right_full}",
    "${center_tweeter}",
    "${center_woofer}",
    "${center_full}",
    "${left_subwoofer_freq}",
    "${right_subwoofer_freq}",
    "${subwoofer_freq}",
};

}  // namespace

const char* SpeakerLabelKey(int speakerType) {
    if (speakerType < 1 || speakerType >= SPK_TYPE_COUNT) return kSpeakerLabels[0];
    return kSpeakerLabels[speakerType];
}

bool EqualizerManager::OnOutputNotify(const RouteTarget& target, const ui::Notify& n) {
    (void)target;
    (void)n;
    return false;
}

void EqualizerManager::OnMenu(MenuRoute route, const ui::MenuClick& click, int channel) {
    (void)route;
    (void)click;
    (void)channel;
}

void EqualizerManager::ShowChannelTypes() {
    for (int t = 1; t < SPK_TYPE_COUNT; ++t)
        if (auto* mark = window_.find<QAbstractButton>("speaker_", t)) ui::setChecked(mark, false);
    for (int c = 0; c < kOutputChannels; ++c)
        if (auto* b = window_.find<QAbstractButton>("ch_output_btn_", c))
            ui::setText(b, QString::fromLatin1(SpeakerLabelKey(model_.current.outputs[c])));
}

void EqualizerManager::ShowLink() {
    const bool on = model_.current.linkMode != 0;
    if (auto* b = window_.find<QAbstractButton>(QStringLiteral("btn_link_output")))
        ui::setChecked(b, on);
    // While linked the partner follows every edit; link groups are not chosen.
    for (int c = 0; c < kOutputChannels; ++c)
        if (auto* b = window_.find<QWidget>("delay_link_", c)) b->setEnabled(!on);
}

void EqualizerManager::ShowLock() {
    const bool locked = model_.current.lockMode != 0;
    if (auto* b = window_.find<QAbstractButton>(QStringLiteral("btn_lock_output")))
        ui::setChecked(b, locked);
    for (int c = 0; c < kOutputChannels; ++c)
        if (auto* b = window_.find<QWidget>("ch_output_btn_", c)) b->setEnabled(!locked);
}

void EqualizerManager::ShowBridge() {
    for (int p = 0; p < kBridgePairs; ++p) {
        const bool on = model_.current.bridgeOutputs[p] != 0;
        if (auto* b = window_.find<QAbstractButton>("ch_bridge_", p)) ui::setChecked(b, on);
        if (auto* b = window_.find<QAbstractButton>("bridge_checkbox_", p)) ui::setChecked(b, on);
    }
}

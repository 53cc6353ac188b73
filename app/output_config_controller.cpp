#include "app/output_config_controller.h"

#include <QAbstractButton>
#include <QAction>
#include <QIcon>
#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>

#include "app/channel_strip_controller.h"
#include "app/equalizer_manager.h"
#include "base/log.h"
#include "base/timing.h"
#include "control/output_edits.h"
#include "model/model.h"
#include "panels/dialogs.h"
#include "ui/hooks.h"
#include "ui/language.h"
#include "ui/menu.h"
#include "ui/modal.h"
#include "ui/post.h"
#include "ui/skin.h"
#include "ui/thread.h"

// The output configuration's window side: questions, menus, the worker.

namespace oe = output_edits;

namespace {

// The output-type menu's item and the channel label of each speaker type.
struct SpeakerItem {
    const char* item;
    const char* label;
};
const SpeakerItem kSpeakerItems[SPK_TYPE_COUNT] = {
    {"output_item_empty", "${empty}"},
    {"output_menu_front_left_high_freq", "${front_left_tweeter}"},
    {"output_menu_front_left_mid_freq", "${front_left_midrange}"},
    {"output_menu_front_left_low_freq", "${front_left_woofer}"},
    {"output_menu_front_left_mid_high_freq", "${front_left_mid_twee}"},
    {"output_menu_front_left_mid_low_freq", "${front_left_mid_woof}"},
    {"output_menu_front_left_all_freq", "${front_left_full}"},
    {"output_menu_front_right_high_freq", "${front_right_tweeter}"},
    {"output_menu_front_right_mid_freq", "${front_right_midrange}"},
    {"output_menu_front_right_low_freq", "${front_right_woofer}"},
    {"output_menu_front_right_mid_high_freq", "${front_right_mid_twee}"},
    {"output_menu_front_right_mid_low_freq", "${front_right_mid_woof}"},
    {"output_menu_front_right_all_freq", "${front_right_full}"},
    {"output_menu_rear_left_high_freq", "${rear_left_tweeter}"},
    {"output_menu_rear_left_low_freq", "${rear_left_woofer}"},
    {"output_menu_rear_left_all_freq", "${rear_left_full}"},
    {"output_menu_rear_right_high_freq", "${rear_right_tweeter}"},
    {"output_menu_rear_right_low_freq", "${rear_right_woofer}"},
    {"output_menu_rear_right_all_freq", "${rear_right_full}"},
    {"output_menu_center_high_freq", "${center_tweeter}"},
    {"output_menu_center_low_freq", "${center_woofer}"},
    {"output_menu_center_all_freq", "${center_full}"},
    {"output_menu_subwoof_left", "${left_subwoofer_freq}"},
    {"output_menu_subwoof_right", "${right_subwoofer_freq}"},
    {"output_menu_subwoof_low", "${subwoofer_freq}"},
};

// Trim-link and delay-link group colours by group number.
constexpr QRgb kGroupColors[oe::kMaxLinkGroup + 1] = {
    0xFF666666u, 0xFF0088FFu, 0xFF00AEAEu, 0xFF0000E3u, 0xFFFF0000u, 0xFFFF8040u, 0xFF8600FFu};

// Idle checks of the command queue before a worker gives up waiting.
constexpr int kBridgeIdleChecks = 100;
constexpr int kResetIdleChecks = 600;

constexpr const char* kAssignedPicture = "images/right.png";

bool ValidOutput(int c) {
    return c >= 0 && c < kOutputChannels;
}

// -1 for a name that is no speaker type.
int SpeakerTypeOfItem(const QString& item) {
    for (int t = 0; t < SPK_TYPE_COUNT; ++t)
        if (item == QLatin1String(kSpeakerItems[t].item)) return t;
    return -1;
}

// A group button's colour: kept as a property (read back by checks) and put
// into the button's own style sheet.
void SetGroupColor(QWidget* w, int group) {
    if (w == nullptr) return;
    const QColor c = QColor::fromRgba(kGroupColors[std::clamp(group, 0, oe::kMaxLinkGroup)]);
    w->setProperty("groupColor", c);
    w->setStyleSheet(QStringLiteral("background-color: rgba(%1, %2, %3, %4);")
                         .arg(c.red())
                         .arg(c.green())
                         .arg(c.blue())
                         .arg(c.alpha()));
}

}  // namespace

const char* SpeakerLabelKey(int speakerType) {
    if (speakerType < 1 || speakerType >= SPK_TYPE_COUNT) return kSpeakerItems[0].label;
    return kSpeakerItems[speakerType].label;
}

CMainWnd& OutputConfigController::Window() const {
    return owner_.window_;
}

ControllerModel& OutputConfigController::Model() const {
    return owner_.model_;
}

void OutputConfigController::Commit(const EditResult& r) {
    strip_.Send(r);
    Show(r);
}

void OutputConfigController::Show(const EditResult& r) {
    const uint32_t f = r.refresh;
    // Types first: they clear the speaker marks the selection sets again.
    if (f & kRefreshChannelTypes) ShowChannelTypes();
    if (f & kRefreshLinkGroups) ShowLinkGroups();
    if (f & kRefreshLink) ShowLink();
    if (f & kRefreshLock) ShowLock();
    if (f & kRefreshBridge) ShowBridge();
    strip_.Show(r);
}

// --- routing ----------------------------------------------------------------------------------

bool OutputConfigController::OnOutputNotify(const RouteTarget& target, const ui::Notify& n) {
    switch (target.route) {
        case Route::Bridge: {
            if (target.index < 0 || target.index >= kBridgePairs) return true;
            // Each switch inverts its own state; the click has already done so.
            auto* b = qobject_cast<QAbstractButton*>(n.sender);
            const bool on =
                b != nullptr ? b->isChecked() : Model().current.bridgeOutputs[target.index] == 0;
            SetBridge(target.index, on);
            return true;
        }
        case Route::LockOutput:
            SetOutpuLock();
            return true;
        case Route::LinkOutput:
            SetOutputLink();
            return true;
        case Route::ResetLink:
            ResetLinkGroups();
            return true;
        case Route::ResetOutput:
            SetOutputReset();
            return true;
        default:
            return false;
    }
}

void OutputConfigController::OnMenu(MenuRoute route, const ui::MenuClick& click, int channel) {
    switch (route) {
        case MenuRoute::OutputType:
            if (!ValidOutput(channel)) return;
            Commit(oe::ChooseOutputType(Model(), channel, SpeakerTypeOfItem(click.name)));
            return;
        case MenuRoute::LinkGroup:
            SetLinkGroup(channel, click.userDataInt(0));
            return;
        case MenuRoute::DelayLinkGroup:
            SetDelayLinkGroup(channel, click.userDataInt(0));
            return;
        case MenuRoute::ResetDefault:
            ResetMcuFactoryDefault();
            return;
        default:
            LogPrint("menu item %s is not handled by the controller\n",
                     click.name.toUtf8().constData());
            return;
    }
}

// --- speaker types ----------------------------------------------------------------------------

void OutputConfigController::PrepareOutputMenu(ui::PopupMenu& menu, int channel) {
    const SceneConfig& s = Model().current;
    const QIcon assignedMark(ui::skinPixmap(QString::fromLatin1(kAssignedPicture)));
    for (int t = 0; t < SPK_TYPE_COUNT; ++t) {
        QAction* action = menu.item(QString::fromLatin1(kSpeakerItems[t].item));
        if (action == nullptr) continue;
        action->setEnabled(oe::OutputTypeSelectable(s, channel, t));
        const bool assigned =
            std::find(std::begin(s.outputs), std::end(s.outputs), t) != std::end(s.outputs);
        action->setIcon(assigned ? assignedMark : QIcon());
        action->setIconVisibleInMenu(assigned);
    }
}

void OutputConfigController::ShowChannelTypes() {
    CMainWnd& window = Window();
    for (int t = 1; t < SPK_TYPE_COUNT; ++t)
        if (auto* mark = window.find<QAbstractButton>("speaker_", t)) ui::setChecked(mark, false);
    for (int c = 0; c < kOutputChannels; ++c)
        if (auto* b = window.find<QAbstractButton>("ch_output_btn_", c))
            ui::setText(b, QString::fromLatin1(SpeakerLabelKey(Model().current.outputs[c])));
    strip_.ShowSpeakerDistances();
}

// --- bridging ---------------------------------------------------------------------------------

void OutputConfigController::SetBridge(int pair, bool on) {
    if (pair < 0 || pair >= kBridgePairs) return;
    Commit(oe::SetBridge(Model(), pair, on));
    ui::post(&Window(), WM_SHOW_LOADING);
    StartWorker("set bridge thread start!\n", [this, pair, on] {
        RunEditOnWorker(
            [this, pair, on] { return oe::ApplyBridge(Model(), strip_.solo(), pair, on); },
            kBridgeIdleChecks);
    });
}

void OutputConfigController::ShowBridge() {
    for (int p = 0; p < kBridgePairs; ++p) {
        const bool on = Model().current.bridgeOutputs[p] != 0;
        if (auto* b = Window().find<QAbstractButton>("ch_bridge_", p)) ui::setChecked(b, on);
        if (auto* b = Window().find<QAbstractButton>("bridge_checkbox_", p)) ui::setChecked(b, on);
    }
}

// --- link groups ------------------------------------------------------------------------------

void OutputConfigController::SetLinkGroup(int channel, int group) {
    Commit(oe::SetLinkGroup(Model(), channel, group));
}

void OutputConfigController::SetDelayLinkGroup(int channel, int group) {
    Commit(oe::SetDelayLinkGroup(Model(), channel, group));
}

void OutputConfigController::ResetLinkGroups() {
    Commit(oe::ResetLinkGroups(Model()));
}

void OutputConfigController::ShowLinkGroups() {
    const SceneConfig& s = Model().current;
    bool any = false;
    for (int c = 0; c < kOutputChannels; ++c) {
        any = any || s.linkSel[c] > 0 || s.delayLinkSel[c] > 0;
        if (auto* b = Window().find<QAbstractButton>("ch_synchronize_", c)) {
            SetGroupColor(b, s.linkSel[c]);
            ui::setChecked(b, s.linkSel[c] > 0);
        }
        if (auto* b = Window().find<QAbstractButton>("delay_link_", c)) {
            SetGroupColor(b, s.delayLinkSel[c]);
            ui::setChecked(b, s.delayLinkSel[c] > 0);
        }
    }
    if (auto* b = Window().find<QWidget>(QStringLiteral("btn_reset_link"))) b->setEnabled(any);
}

// --- lock and link ----------------------------------------------------------------------------

void OutputConfigController::SetOutpuLock() {
    LogPrint("on %s\n", "EqualizerManager::SetOutpuLock");
    const bool locked = Model().current.lockMode != 0;
    MsgButtons buttons;
    buttons.count = 2;
    const int answer = ShowMessageButtons(
        &Window(), QStringLiteral("${tips}"),
        locked ? QStringLiteral("${unlock_output_tips}") : QStringLiteral("${lock_output_tips}"),
        buttons);
    if (answer != ui::kCloseConfirm) {
        ShowLock();  // the click turned the button; the state stays
        return;
    }
    Commit(oe::SetOutpuLock(Model()));
}

void OutputConfigController::SetOutputLink() {
    LogPrint("on %s\n", "EqualizerManager::SetOutputLink");
    const SceneConfig& s = Model().current;
    const bool linkable = HasLinkablePair(s.outputs);
    int choice = 0;
    if (oe::OutputLinkAsksDirection(s)) {
        choice = ShowTwoChoice(&Window(), QStringLiteral("${tips}"), QStringLiteral("${link_tips}"),
                               QStringLiteral("${copy_left_to_right}"),
                               QStringLiteral("${copy_right_to_left}"));
        LogPrint("CMsgCheckBoxWnd %d\n", choice);
    }
    Commit(oe::SetOutputLink(Model(), strip_.solo(), choice, strip_.ChannelVolumeRange(0)));
    if (!linkable) ShowMessage(&Window(), QStringLiteral("${not_linkable_tips}"));
}

void OutputConfigController::ShowLink() {
    const SceneConfig& s = Model().current;
    const bool linked = s.linkMode != 0;
    if (auto* b = Window().find<QAbstractButton>(QStringLiteral("btn_link_output")))
        ui::setChecked(b, linked);
    // While linked the partners follow each other's edits: neither the
    // speaker types nor the delay-link groups are chosen.
    for (int c = 0; c < kOutputChannels; ++c) {
        if (auto* b = Window().find<QWidget>("delay_link_", c)) b->setEnabled(!linked);
        if (auto* b = Window().find<QWidget>("ch_output_btn_", c))
            b->setEnabled(!linked && s.lockMode == 0);
    }
}

void OutputConfigController::ShowLock() {
    const SceneConfig& s = Model().current;
    const bool locked = s.lockMode != 0;
    if (auto* b = Window().find<QAbstractButton>(QStringLiteral("btn_lock_output")))
        ui::setChecked(b, locked);
    for (int c = 0; c < kOutputChannels; ++c)
        if (auto* b = Window().find<QWidget>("ch_output_btn_", c))
            b->setEnabled(!locked && s.linkMode == 0);
}

// --- output reset and factory default ---------------------------------------------------------

void OutputConfigController::SetOutputReset() {
    LogPrint("on %s\n", "EqualizerManager::SetOutputReset");
    MsgButtons buttons;
    buttons.confirm = QStringLiteral("${default}");
    buttons.cancel = QStringLiteral("${cancel}");
    buttons.third = QStringLiteral("${emptied}");
    buttons.count = 3;
    const int choice = ShowMessageButtons(&Window(), QStringLiteral("${tips}"),
                                          QStringLiteral("${empty_output_tips}"), buttons);
    if (choice != ui::kCloseConfirm && choice != ui::kCloseThird) return;
    const bool defaults = choice == ui::kCloseConfirm;
    ui::post(&Window(), WM_SHOW_LOADING);
    StartWorker("reset output thread start!\n", [this, defaults] {
        RunEditOnWorker(
            [this, defaults] { return oe::SetOutputReset(Model(), strip_.solo(), defaults); },
            kResetIdleChecks);
    });
}

void OutputConfigController::ResetMcuFactoryDefault() {
    LogPrint("%s\n", "EqualizerManager::ResetMcuFactoryDefault");
    MsgButtons buttons;
    buttons.count = 2;
    if (ShowMessageButtons(&Window(), QStringLiteral("${tips}"),
                           QStringLiteral("${factory_default_tips}"), buttons) != ui::kCloseConfirm)
        return;
    // The unit restarts once it has taken the command; a loss noticed
    // before its reboot message arrives is part of that.
    owner_.connection_.ExpectRestart();
    ui::post(&Window(), WM_SHOW_LOADING);
    StartWorker("Factory default thread start!\n", [this] {
        strip_.Send(oe::ResetMcuFactoryDefault());
        ui::post(&Window(), WM_DEVICE_REBOOT);
        LogPrint("Factory default thread end!\n");
    });
}

// --- the worker -------------------------------------------------------------------------------

void OutputConfigController::StartWorker(const char* startLog, std::function<void()> body) {
    worker_.Start([startLog, body = std::move(body)] {
        LogPrint("%s", startLog);
        body();
    });
}

void OutputConfigController::RunEditOnWorker(const std::function<EditResult()>& edit,
                                             int idleChecks) {
    EditResult r;
    // The model and the controls belong to the window thread.
    ui::runOnWindowThread([this, &edit, &r] {
        r = edit();
        Show(r);
    });
    strip_.Send(r);
    WaitQueueIdle(idleChecks);
    ui::post(&Window(), WM_HIDE_LOADING);
}

void OutputConfigController::JoinWorker() {
    // The owner joins the worker (handling events) before its link goes.
    worker_.Join();
}

// Until the link's queue has sent everything (or the unit is gone), at most
// maxChecks checks apart.
void OutputConfigController::WaitQueueIdle(int maxChecks) {
    DeviceLink& link = owner_.link();
    for (int i = 0; i < maxChecks; ++i) {
        if (link.queue_idle() == 1 || !link.IsConnected()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(owner_.timing_.queueDrainPollMs));
    }
    LogPrint("command queue still busy after %d checks\n", maxChecks);
}

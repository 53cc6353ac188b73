#include "app/connection_controller.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "app/control_text.h"
#include "app/equalizer_manager.h"
#include "base/identity.h"
#include "base/log.h"
#include "base/marker.h"
#include "base/timing.h"
#include "control/firmware_check.h"
#include "control/profile_push.h"
#include "control/read_back.h"
#include "panels/dialogs.h"
#include "ui/hooks.h"
#include "ui/language.h"
#include "ui/modal.h"
#include "ui/post.h"

// The connection lifecycle and the read-back: opening and closing the unit,
// the read-back worker and its window-side steps, the unit's loss and return.

ConnectionController::ConnectionController(EqualizerManager& owner, std::string watchPath)
    : owner_(owner), watchPath_(std::move(watchPath)) {
    if (!watchPath_.empty()) {
        watchTimer_ = new QTimer(&Window());
        QObject::connect(watchTimer_, &QTimer::timeout, [this] { WatchTick(); });
        watchTimer_->start(owner_.timing_.unitWatchMs);
    }
    rejoinTimer_ = new QTimer(&Window());
    QObject::connect(rejoinTimer_, &QTimer::timeout, [this] { RejoinTick(); });
    offlineBaseline_ = Model().current;
}

void ConnectionController::Shutdown() {
    delete watchTimer_;
    watchTimer_ = nullptr;
    delete rejoinTimer_;
    rejoinTimer_ = nullptr;
    {
        std::lock_guard<std::mutex> lock(cancelMutex_);
        cancel_ = true;
    }
    cancelCv_.notify_all();
    // Closing ends the worker's waits for reports; its remaining requests
    // fail at once.
    Link().DisableQueue();
    Link().CloseHIDDevice(true);
    if (readBack_.joinable()) readBack_.join();
    JoinDisconnectMessage(true);
}

CMainWnd& ConnectionController::Window() const {
    return owner_.window_;
}

ControllerModel& ConnectionController::Model() const {
    return owner_.model_;
}

DeviceLink& ConnectionController::Link() const {
    return *owner_.link_;
}

bool ConnectionController::UpgradeBusy() const {
    const int32_t st = Link().status().sys_upg_status.load();
    return st == UPG_ENTER || st == UPG_START;
}

// --- connection lifecycle -----------------------------------------------------------

void ConnectionController::Connect(bool showFailure) {
    if (UpgradeBusy()) return;
    if (Link().IsConnected()) {
        Disconnect();
        return;
    }
    // A read-back of an earlier connection is winding down (its unit is
    // closed); it must not send on the new one.
    StopReadBack();
    Link().OpenHIDDevice();
    if (Link().IsConnected()) {
        unitAway_ = false;
        LogPrint("Connect OK！\n");
        std::optional<SceneConfig> edits;
        if (OfflineEdited()) {
            // Nothing typed may vanish without a word: the user chooses
            // between writing the edits to the unit and taking the unit's
            // own settings; closing the question keeps the edits and the
            // tool off the unit.
            LogPrint("settings were edited with no unit connected\n");
            const int choice = ShowTwoChoice(
                &Window(), QStringLiteral("${tips}"), QStringLiteral("${offline_edits_choice}"),
                QStringLiteral("${offline_write_edits}"), QStringLiteral("${offline_keep_unit}"));
            LogPrint("offline edits: choice %d\n", choice);
            if (!Link().IsConnected()) return;  // gone while the box was open
            if (choice == ui::kCloseCancel) {
                Link().CloseHIDDevice(true);
                ShowConnectState(ConnectState::Disconnected);
                return;
            }
            if (choice == ui::kCloseConfirm) edits = Model().current;
        }
        ShowConnectState(ConnectState::Connecting);
        const bool forcedUpdateTakesOver =
            !MarkerPresent(kMarkerNoForceUpdate) && forceUpdateRunning_ && updateWindowOpen_;
        if (!forcedUpdateTakesOver) {
            Link().DisableQueue();
            ui::post(&Window(), WM_SHOW_LOADING);
            StartReadBack(std::move(edits));
        } else {
            // The forced update goes on with the unit it opened again.
            ShowConnectState(ConnectState::Connected);
            LogPrint("forced update in progress: no read-back\n");
        }
        return;
    }
    LogPrint("Can not conect usb devices, please connect devices again!\n");
    unitAway_ = true;
    if (showFailure) ShowMessage(&Window(), QStringLiteral("${device_connect_fail}"));
    ShowConnectState(ConnectState::Disconnected);
}

void ConnectionController::Disconnect() {
    if (UpgradeBusy()) return;
    {
        std::lock_guard<std::mutex> lock(cancelMutex_);
        cancel_ = true;
    }
    cancelCv_.notify_all();
    Link().DisableQueue();
    Link().CloseHIDDevice(true);
    ShowConnectState(ConnectState::Disconnected);
    Model().current.model = -1;
    TakeOfflineBaseline();
}

void ConnectionController::TakeOfflineBaseline() {
    offlineBaseline_ = Model().current;
}

bool ConnectionController::OfflineEdited() const {
    // What the user looks at (current channel, curves shown) and what the
    // handshake fills in are no settings of the unit.
    auto settings = [](SceneConfig s) {
        s.currOutChannel = 0;
        std::fill(std::begin(s.showOutChEqualizer), std::end(s.showOutChEqualizer), 0);
        s.model = s.mainVersion = s.slaveVersion = -1;
        return s;
    };
    return !(settings(Model().current) == settings(offlineBaseline_));
}

void ConnectionController::ShowModel(bool asBaseline) {
    const SceneConfig& s = Model().current;
    owner_.ShowSource();
    owner_.ShowMainVolume();
    owner_.ShowMainMute();
    owner_.ShowAcc();
    for (int c = 0; c < kOutputChannels; ++c) {
        owner_.ShowChannelVolume(c);
        owner_.ShowDelay(c);
        owner_.ShowChannelFlag("ch_mute_", c, s.channels[c].mute);
        owner_.ShowChannelFlag("ch_phase_", c, s.channels[c].phase);
        owner_.ShowChannelFlag("ch_solo_", c, s.channels[c].solo);
        owner_.ShowRouting(c);
    }
    owner_.ShowChannelTypes();
    owner_.ShowLinkGroups();
    owner_.ShowLink();
    owner_.ShowLock();
    owner_.ShowBridge();
    owner_.curves_.UpdateAll(s);
    owner_.SetCurChannelChange(std::clamp(s.currOutChannel, 0, kOutputChannels - 1));
    if (asBaseline) TakeOfflineBaseline();
}

void ConnectionController::OnUnitRestarting() {
    LogPrint("the unit restarts: it is opened again when it is back\n");
    restartExpected_ = true;
    Disconnect();
    unitAway_ = true;
    rejoinUntil_ = TickMs() + 3LL * owner_.timing_.rebootMs;
    rejoinTimer_->start(owner_.timing_.unitWatchMs);
}

void ConnectionController::RejoinTick() {
    if (!Link().IsConnected() && TickMs() <= rejoinUntil_ && !UpgradeBusy()) Connect(false);
    if (Link().IsConnected()) {
        // Back: the restart's message has said what it had to.
        CloseOpenMessageBoxes();
    } else if (TickMs() <= rejoinUntil_) {
        return;
    } else {
        LogPrint("the unit did not come back after its restart\n");
    }
    rejoinTimer_->stop();
    restartExpected_ = false;
}

void ConnectionController::DevicePlugin() {
    LogPrint("DevicePlugin\n");
    if (UpgradeBusy()) {
        LogPrint("sys_upg_status UPG_ENTER or UPG_START\n");
        return;
    }
    // Connect toggles: another arrival while a unit is open must not close it.
    if (Link().IsConnected()) {
        LogPrint("a unit is already connected\n");
        return;
    }
    Connect(false);
}

void ConnectionController::DevicePlugOut() {
    LogPrint("DevicePlugOut\n");
    if (UpgradeBusy()) {
        LogPrint("sys_upg_status UPG_ENTER or UPG_START\n");
        return;
    }
    Disconnect();
    unitAway_ = true;
    // A unit restarting after a factory default is expected back: no message.
    if (!forceUpdateRunning_ && !updateWindowOpen_ && !restartExpected_) StartDisconnectMessage();
}

void ConnectionController::OnConnected(uintptr_t generation) {
    if (generation != 0 && generation != generation_) return;  // an earlier connection's
    if (UpgradeBusy() || Link().mcu_is_normal_mode() != 1) return;
    if (!Link().IsConnected() || Model().current.model == -1) {
        Disconnect();
        return;
    }
    ShowConnectState(ConnectState::Connected);
    Link().EnableQueue();
    owner_.UpdateEqualizer(-1);
}

void ConnectionController::StartReadBack(std::optional<SceneConfig> edits) {
    if (readBack_.joinable()) readBack_.join();
    {
        std::lock_guard<std::mutex> lock(cancelMutex_);
        cancel_ = false;
    }
    ++generation_;
    readBackBusy_.store(true);
    readBack_ = std::thread(&ConnectionController::ReadBackThread, this, generation_,
                            BandCounts(Model().current), std::move(edits));
}

void ConnectionController::StopReadBack() {
    {
        std::lock_guard<std::mutex> lock(cancelMutex_);
        cancel_ = true;
    }
    cancelCv_.notify_all();
    if (readBack_.joinable()) readBack_.join();
}

bool ConnectionController::SettleWait(int ms) {
    std::unique_lock<std::mutex> lock(cancelMutex_);
    return !cancelCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return cancel_; });
}

// Worker: sends the requests and posts the window-side steps in order behind
// the reports they depend on; it never touches the model.
void ConnectionController::ReadBackThread(uint64_t generation,
                                          std::array<int, kOutputChannels> bandCounts,
                                          std::optional<SceneConfig> edits) {
    LogPrint("Read mcu value thread start!\n");
    const uintptr_t gen = uintptr_t(generation);
    if (edits) WriteOfflineEdits(*edits);
    ReadBackResult result;
    if (PC_UI_Status_Init(Link(), bandCounts, &result) == -1) {
        ui::post(&Window(), WM_HIDE_LOADING);
        ui::post(&Window(), WM_CONNECT_FAIL);
        ui::post(&Window(), WM_DISCONNECTED, gen);
        readBackBusy_.store(false);
        return;
    }
    ui::post(&Window(), WM_READBACK_CURVES, gen);
    SettleWait(owner_.timing_.workerShortMs);
    ui::post(&Window(), WM_READBACK_SHOW, gen);
    ui::post(&Window(), WM_CONNECTED, gen);
    ui::post(&Window(), WM_HIDE_LOADING);
    // A unit that went away is handled as a removal; one that stayed but left
    // requests unanswered has settings the window does not show.
    if (result.outcome == ReadBackOutcome::Incomplete && !result.unitLost) {
        const intptr_t counts = intptr_t(std::clamp(result.tally.answered, 0, 0x7FFF)) << 16 |
                                intptr_t(std::clamp(result.tally.requested, 0, 0xFFFF));
        ui::post(&Window(), WM_READBACK_INCOMPLETE, gen, counts);
    }
    LogPrint("Read mcu value thread end!\n");
    ui::post(&Window(), WM_READBACK_DONE, gen);
    readBackBusy_.store(false);
}

void ConnectionController::WriteOfflineEdits(const SceneConfig& edits) {
    // Only a unit that shows itself ours takes the edits; the read-back that
    // follows judges any other and shows what the unit holds either way.
    Link().PC_Connect(1);
    Link().status().model = -1;
    Link().status().mcu_is_normal_mode = 0;
    if (!Link().Hand_Connect() || !Link().HandshakeAccepted()) return;
    LogPrint("writing the settings edited with no unit connected\n");
    const RequestTally t = SetReadCurProfileToMCU(Link(), edits, owner_.profiles().Progress());
    if (!t.Complete() && !t.unitLost)
        ShowMessage(&Window(), QStringLiteral("${offline_edits_not_all_written}"));
}

// The read-back's last step, on the window thread where the handshake's
// values live: the firmware comparison, or giving up a foreign unit.
void ConnectionController::OnReadBackDone() {
    if (Link().mcu_is_normal_mode() != 1) return;
    const SceneConfig& s = Model().current;
    if (s.model == kModelNumber) {
        switch (
            CompareFirmware(s.mainVersion, s.slaveVersion, MarkerPresent(kMarkerNoForceUpdate))) {
            case FirmwareVerdict::Nothing:
                break;
            case FirmwareVerdict::ForceUpdate:
                ui::post(&Window(), WM_FORCE_UPDATE);
                break;
            case FirmwareVerdict::Newer:
                ui::post(&Window(), WM_DSP_FW_NEWER, uintptr_t(s.mainVersion),
                         intptr_t(s.slaveVersion));
                break;
        }
        return;
    }
    ui::post(&Window(), WM_HIDE_LOADING);
    Disconnect();
}

void ConnectionController::StartDisconnectMessage() {
    JoinDisconnectMessage(true);
    disconnectMsgDone_.store(false);
    disconnectMsg_ = std::thread([this] {
        LogPrint("DisconnectMsgThread start!\n");
        ShowMessage(&Window(), QStringLiteral("${device_plugout}"));
        LogPrint("DisconnectMsgThread end!\n");
        disconnectMsgDone_.store(true);
    });
}

// The message worker waits for the window thread to run its box; the window
// thread therefore keeps handling events while it waits for the worker.
void ConnectionController::JoinDisconnectMessage(bool pumpEvents) {
    if (!disconnectMsg_.joinable()) return;
    while (pumpEvents && !disconnectMsgDone_.load()) {
        CloseOpenMessageBoxes();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    disconnectMsg_.join();
}

void ConnectionController::OnUnitLost() {
    // The link closes itself when an exchange fails, so only the window's
    // own state tells whether this loss was handled already.
    if (connectState_ == ConnectState::Disconnected && !Link().IsConnected()) return;
    LogPrint("the unit is gone\n");
    // As a removal event: the boxes still open go first.
    CloseOpenMessageBoxes();
    DevicePlugOut();
}

void ConnectionController::WatchTick() {
    if (Link().IsConnected()) {
        // A unit killed outright leaves its socket file behind: only the
        // connection tells, and an idle link reads nothing that would.
        if (!Link().ProbeUnit()) OnUnitLost();
        return;
    }
    if (unitAway_ && QFileInfo::exists(QString::fromStdString(watchPath_))) {
        // As an arrival event: the removal's message goes.
        CloseOpenMessageBoxes();
        DevicePlugin();
    }
}

// --- the connection's messages ------------------------------------------------------------------

bool ConnectionController::OnConnectionMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    switch (msg) {
        case WM_CONNECTED:
            OnConnected(wParam);
            return true;
        case WM_DISCONNECTED:
            if (wParam != 0 && wParam != generation_) return true;
            Disconnect();
            return true;
        case WM_READBACK_CURVES:
            if (wParam != generation_) return true;
            owner_.curves_.UpdateAll(Model().current);
            return true;
        case WM_READBACK_SHOW:
            if (wParam != generation_) return true;
            // The whole editing panel, not only the curves: band counts,
            // crossover lists and the selection may all have changed.
            owner_.SetCurChannelChange(
                std::clamp(Model().current.currOutChannel, 0, kOutputChannels - 1));
            return true;
        case WM_READBACK_DONE:
            if (wParam != generation_) return true;
            OnReadBackDone();
            return true;
        case WM_READBACK_INCOMPLETE: {
            if (wParam != generation_) return true;
            const int answered = int(lParam >> 16);
            const int requested = int(lParam & 0xFFFF);
            ShowMessage(&Window(), QStringLiteral("%1 (%2/%3)")
                                       .arg(ui::resolve(QStringLiteral("${readback_incomplete}")))
                                       .arg(answered)
                                       .arg(requested));
            return true;
        }
        case WM_UNIT_LOST:
            OnUnitLost();
            return true;
        default:
            return false;
    }
}

// --- display refreshes ------------------------------------------------------------------------

void ConnectionController::ShowConnectState(ConnectState state) {
    connectState_ = state;
    auto* button = Window().find<QAbstractButton>(QStringLiteral("btnConnect"));
    if (button == nullptr) return;
    switch (state) {
        case ConnectState::Disconnected:
            ui::setText(button, QStringLiteral("${btn_disconnected}"));
            SetTextColor(button, kTextRed);
            ui::setChecked(button, false);
            break;
        case ConnectState::Connecting:
            ui::setText(button, QStringLiteral("${btn_connecting}"));
            break;
        case ConnectState::Connected:
            ui::setText(button, QStringLiteral("${btn_connected}"));
            SetTextColor(button, kTextWhite);
            ui::setChecked(button, true);
            break;
    }
}

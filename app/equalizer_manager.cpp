#include "app/equalizer_manager.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "app/control_text.h"
#include "app/unit_port.h"
#include "base/identity.h"
#include "base/log.h"
#include "base/marker.h"
#include "base/timing.h"
#include "control/firmware_check.h"
#include "control/read_back.h"
#include "curve_view/ui_equalizer.h"
#include "device/subcommand_names.h"
#include "model/model.h"
#include "panels/dialogs.h"
#include "ui/hooks.h"
#include "ui/language.h"
#include "ui/post.h"

// -----------------------------------------------------------------------------

EqualizerManager::EqualizerManager(CMainWnd& window, std::unique_ptr<HidPort> port,
                                   const Timing& timing, std::string watchPath, bool lossIsRemoval)
    : window_(window), timing_(timing), watchPath_(std::move(watchPath)) {
    // The loss may be noticed on any thread that reads or writes; the window
    // thread learns it through its message queue.
    CMainWnd* wnd = &window_;
    std::function<void()> onLost;
    if (lossIsRemoval) onLost = [wnd] { ui::post(wnd, WM_UNIT_LOST); };
    auto unitPort = std::make_unique<UnitPort>(std::move(port), std::move(onLost));
    port_ = unitPort.get();
    link_ = std::make_unique<DeviceLink>(std::move(unitPort), ui::windowSink(), timing_);
    if (!watchPath_.empty()) {
        watchTimer_ = new QTimer(&window_);
        QObject::connect(watchTimer_, &QTimer::timeout, [this] { WatchTick(); });
        watchTimer_->start(timing_.unitWatchMs);
    }
    rejoinTimer_ = new QTimer(&window_);
    QObject::connect(rejoinTimer_, &QTimer::timeout, [this] { RejoinTick(); });
    offlineBaseline_ = model_.current;
}

EqualizerManager::~EqualizerManager() {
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
    link_->DisableQueue();
    link_->CloseHIDDevice(true);
    if (readBack_.joinable()) readBack_.join();
    JoinDisconnectMessage(true);
    JoinOutputWorker();
}

ControllerHooks EqualizerManager::Hooks() {
    ControllerHooks h;
    h.notify = [this](const RouteTarget& t, const ui::Notify& n) { OnNotify(t, n); };
    h.message = [this](uint32_t msg, uintptr_t wParam, intptr_t lParam,
                       std::unique_ptr<Record> record) {
        OnMessage(msg, wParam, lParam, std::move(record));
    };
    h.menu = [this](MenuRoute route, const ui::MenuClick& click, int channel) {
        OnMenu(route, click, channel);
    };
    h.connect = [this](bool showFailure) { Connect(showFailure); };
    h.disconnect = [this] { Disconnect(); };
    h.devicePlugin = [this] { DevicePlugin(); };
    h.devicePlugOut = [this] { DevicePlugOut(); };
    h.languageChanged = [this] {
        ShowAcc();
        UpdateAllVolumeEdit();
    };
    h.requestMainVolume = [this] {
        // Queued like every window-side request: nothing goes out while the
        // queue is held back.
        LogPrint("Get_Main_Volume\n");
        link_->SubmitCommand(CMD_DSP, DSP_VOLUME, OP_GET, {}, false, uint32_t(timing_.replyMs));
    };
    h.unitOpen = [this] { return link_->IsConnected(); };
    h.prepareOutputMenu = [this](ui::PopupMenu& menu, int channel) {
        PrepareOutputMenu(menu, channel);
    };
    h.showModel = [this] { ShowModel(); };
    h.unitRestarting = [this] { OnUnitRestarting(); };
    h.aboutVersion = [this] {
        const SceneConfig& s = model_.current;
        return AboutVersion{s.model, s.mainVersion, s.slaveVersion};
    };
    return h;
}

bool EqualizerManager::UpgradeBusy() const {
    const int32_t st = link_->status().sys_upg_status.load();
    return st == UPG_ENTER || st == UPG_START;
}

// --- connection lifecycle -----------------------------------------------------------

void EqualizerManager::Connect(bool showFailure) {
    if (UpgradeBusy()) return;
    if (link_->IsConnected()) {
        Disconnect();
        return;
    }
    // A read-back of an earlier connection is winding down (its unit is
    // closed); it must not send on the new one.
    StopReadBack();
    link_->OpenHIDDevice();
    if (link_->IsConnected()) {
        unitAway_ = false;
        LogPrint("Connect OK！\n");
        if (OfflineEdited()) {
            // Nothing typed may vanish without a word. Writing the edited
            // settings to the unit needs the scene push, which is not there
            // yet: the unit's own settings are read back over them.
            LogPrint("settings were edited with no unit connected: the unit's are read back\n");
            ShowMessage(&window_, QStringLiteral("${offline_edits_read_back}"));
            if (!link_->IsConnected()) return;  // gone while the box was open
        }
        ShowConnectState(ConnectState::Connecting);
        const bool forcedUpdateTakesOver =
            !MarkerPresent(kMarkerNoForceUpdate) && forceUpdateRunning_ && updateWindowOpen_;
        if (!forcedUpdateTakesOver) {
            link_->DisableQueue();
            ui::post(&window_, WM_SHOW_LOADING);
            StartReadBack();
        } else {
            // The forced update goes on with the unit it opened again.
            ShowConnectState(ConnectState::Connected);
            LogPrint("forced update in progress: no read-back\n");
        }
        return;
    }
    LogPrint("Can not conect usb devices, please connect devices again!\n");
    unitAway_ = true;
    if (showFailure) ShowMessage(&window_, QStringLiteral("${device_connect_fail}"));
    ShowConnectState(ConnectState::Disconnected);
}

void EqualizerManager::Disconnect() {
    if (UpgradeBusy()) return;
    {
        std::lock_guard<std::mutex> lock(cancelMutex_);
        cancel_ = true;
    }
    cancelCv_.notify_all();
    link_->DisableQueue();
    link_->CloseHIDDevice(true);
    ShowConnectState(ConnectState::Disconnected);
    model_.current.model = -1;
    TakeOfflineBaseline();
}

void EqualizerManager::TakeOfflineBaseline() {
    offlineBaseline_ = model_.current;
}

bool EqualizerManager::OfflineEdited() const {
    // What the user looks at (current channel, curves shown) and what the
    // handshake fills in are no settings of the unit.
    auto settings = [](SceneConfig s) {
        s.currOutChannel = 0;
        std::fill(std::begin(s.showOutChEqualizer), std::end(s.showOutChEqualizer), 0);
        s.model = s.mainVersion = s.slaveVersion = -1;
        return s;
    };
    return !(settings(model_.current) == settings(offlineBaseline_));
}

void EqualizerManager::ShowModel() {
    const SceneConfig& s = model_.current;
    ShowSource();
    ShowMainVolume();
    ShowMainMute();
    ShowAcc();
    for (int c = 0; c < kOutputChannels; ++c) {
        ShowChannelVolume(c);
        ShowDelay(c);
        ShowChannelFlag("ch_mute_", c, s.channels[c].mute);
        ShowChannelFlag("ch_phase_", c, s.channels[c].phase);
        ShowChannelFlag("ch_solo_", c, s.channels[c].solo);
        ShowRouting(c);
    }
    ShowChannelTypes();
    ShowLinkGroups();
    ShowLink();
    ShowLock();
    ShowBridge();
    curves_.UpdateAll(s);
    SetCurChannelChange(std::clamp(s.currOutChannel, 0, kOutputChannels - 1));
    TakeOfflineBaseline();
}

void EqualizerManager::OnUnitRestarting() {
    LogPrint("the unit restarts: it is opened again when it is back\n");
    restartExpected_ = true;
    Disconnect();
    unitAway_ = true;
    rejoinUntil_ = TickMs() + 3LL * timing_.rebootMs;
    rejoinTimer_->start(timing_.unitWatchMs);
}

void EqualizerManager::RejoinTick() {
    if (!link_->IsConnected() && TickMs() <= rejoinUntil_ && !UpgradeBusy()) Connect(false);
    if (link_->IsConnected()) {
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

void EqualizerManager::DevicePlugin() {
    LogPrint("DevicePlugin\n");
    if (UpgradeBusy()) {
        LogPrint("sys_upg_status UPG_ENTER or UPG_START\n");
        return;
    }
    // Connect toggles: another arrival while a unit is open must not close it.
    if (link_->IsConnected()) {
        LogPrint("a unit is already connected\n");
        return;
    }
    Connect(false);
}

void EqualizerManager::DevicePlugOut() {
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

void EqualizerManager::OnConnected(uintptr_t generation) {
    if (generation != 0 && generation != generation_) return;  // an earlier connection's
    if (UpgradeBusy() || link_->mcu_is_normal_mode() != 1) return;
    if (!link_->IsConnected() || model_.current.model == -1) {
        Disconnect();
        return;
    }
    ShowConnectState(ConnectState::Connected);
    link_->EnableQueue();
    UpdateEqualizer(-1);
}

void EqualizerManager::StartReadBack() {
    if (readBack_.joinable()) readBack_.join();
    {
        std::lock_guard<std::mutex> lock(cancelMutex_);
        cancel_ = false;
    }
    ++generation_;
    readBackBusy_.store(true);
    readBack_ = std::thread(&EqualizerManager::ReadBackThread, this, generation_,
                            BandCounts(model_.current));
}

void EqualizerManager::StopReadBack() {
    {
        std::lock_guard<std::mutex> lock(cancelMutex_);
        cancel_ = true;
    }
    cancelCv_.notify_all();
    if (readBack_.joinable()) readBack_.join();
}

bool EqualizerManager::SettleWait(int ms) {
    std::unique_lock<std::mutex> lock(cancelMutex_);
    return !cancelCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return cancel_; });
}

// Worker: sends the requests and posts the window-side steps in order behind
// the reports they depend on; it never touches the model.
void EqualizerManager::ReadBackThread(uint64_t generation,
                                      std::array<int, kOutputChannels> bandCounts) {
    LogPrint("Read mcu value thread start!\n");
    const uintptr_t gen = uintptr_t(generation);
    ReadBackResult result;
    if (PC_UI_Status_Init(*link_, bandCounts, &result) == -1) {
        ui::post(&window_, WM_HIDE_LOADING);
        ui::post(&window_, WM_CONNECT_FAIL);
        ui::post(&window_, WM_DISCONNECTED, gen);
        readBackBusy_.store(false);
        return;
    }
    ui::post(&window_, WM_READBACK_CURVES, gen);
    SettleWait(timing_.workerShortMs);
    ui::post(&window_, WM_READBACK_SHOW, gen);
    ui::post(&window_, WM_CONNECTED, gen);
    ui::post(&window_, WM_HIDE_LOADING);
    // A unit that went away is handled as a removal; one that stayed but left
    // requests unanswered has settings the window does not show.
    if (result.outcome == ReadBackOutcome::Incomplete && !result.unitLost) {
        const intptr_t counts = intptr_t(std::clamp(result.tally.answered, 0, 0x7FFF)) << 16 |
                                intptr_t(std::clamp(result.tally.requested, 0, 0xFFFF));
        ui::post(&window_, WM_READBACK_INCOMPLETE, gen, counts);
    }
    LogPrint("Read mcu value thread end!\n");
    ui::post(&window_, WM_READBACK_DONE, gen);
    readBackBusy_.store(false);
}

// The read-back's last step, on the window thread where the handshake's
// values live: the firmware comparison, or giving up a foreign unit.
void EqualizerManager::OnReadBackDone() {
    if (link_->mcu_is_normal_mode() != 1) return;
    const SceneConfig& s = model_.current;
    if (s.model == kModelNumber) {
        switch (
            CompareFirmware(s.mainVersion, s.slaveVersion, MarkerPresent(kMarkerNoForceUpdate))) {
            case FirmwareVerdict::Nothing:
                break;
            case FirmwareVerdict::ForceUpdate:
                ui::post(&window_, WM_FORCE_UPDATE);
                break;
            case FirmwareVerdict::Newer:
                ui::post(&window_, WM_DSP_FW_NEWER, uintptr_t(s.mainVersion),
                         intptr_t(s.slaveVersion));
                break;
        }
        return;
    }
    ui::post(&window_, WM_HIDE_LOADING);
    Disconnect();
}

void EqualizerManager::StartDisconnectMessage() {
    JoinDisconnectMessage(true);
    disconnectMsgDone_.store(false);
    disconnectMsg_ = std::thread([this] {
        LogPrint("DisconnectMsgThread start!\n");
        ShowMessage(&window_, QStringLiteral("${device_plugout}"));
        LogPrint("DisconnectMsgThread end!\n");
        disconnectMsgDone_.store(true);
    });
}

// The message worker waits for the window thread to run its box; the window
// thread therefore keeps handling events while it waits for the worker.
void EqualizerManager::JoinDisconnectMessage(bool pumpEvents) {
    if (!disconnectMsg_.joinable()) return;
    while (pumpEvents && !disconnectMsgDone_.load()) {
        CloseOpenMessageBoxes();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    disconnectMsg_.join();
}

void EqualizerManager::OnUnitLost() {
    // The link closes itself when an exchange fails, so only the window's
    // own state tells whether this loss was handled already.
    if (connectState_ == ConnectState::Disconnected && !link_->IsConnected()) return;
    LogPrint("the unit is gone\n");
    // As a removal event: the boxes still open go first.
    CloseOpenMessageBoxes();
    DevicePlugOut();
}

void EqualizerManager::WatchTick() {
    if (link_->IsConnected()) {
        // A unit killed outright leaves its socket file behind: only the
        // connection tells, and an idle link reads nothing that would.
        if (!link_->ProbeUnit()) OnUnitLost();
        return;
    }
    if (unitAway_ && QFileInfo::exists(QString::fromStdString(watchPath_))) {
        // As an arrival event: the removal's message goes.
        CloseOpenMessageBoxes();
        DevicePlugin();
    }
}

// --- routing ---------------------------------------------------------------------------

void EqualizerManager::OnNotify(const RouteTarget& target, const ui::Notify& n) {
    switch (target.route) {
        case Route::Connect:
            Connect(true);
            break;
        case Route::ShowChannelCurve: {
            auto* b = qobject_cast<QAbstractButton*>(n.sender);
            if (b != nullptr) SetChannelCurveShown(target.index, b->isChecked());
            break;
        }
        case Route::Redraw:
            UpdateEqualizer(0);
            break;
        default:
            if (!OnEqNotify(target, n) && !OnOutputNotify(target, n)) OnChannelNotify(target, n);
            break;
    }
}

void EqualizerManager::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam,
                                 std::unique_ptr<Record> record) {
    switch (msg) {
        case WM_READ_DSP_VALUE:
            ReadDspValueCallback(uint32_t(wParam), lParam, std::move(record));
            return;
        case WM_READ_MCU_VALUE:
            ReadMcuValueCallback(uint32_t(wParam), lParam, std::move(record));
            return;
        case WM_READ_KTV_VALUE:
            ReadKtvValueCallback(uint32_t(wParam), lParam);
            return;
        case WM_READ_SENCE_VALUE:
            ReadSenceValueCallback(uint32_t(wParam), std::move(record));
            return;
        case WM_CONNECTED:
            OnConnected(wParam);
            return;
        case WM_DISCONNECTED:
            if (wParam != 0 && wParam != generation_) return;
            Disconnect();
            return;
        case WM_FORCE_UPDATE:
            // The forced update window comes with the upgrade front end.
            LogPrint("WM_FORCE_UPDATE: unit firmware %d.%d older than %d.%d\n",
                     model_.current.mainVersion, model_.current.slaveVersion, kInnerFwMain,
                     kInnerFwSub);
            return;
        case WM_DEVICE_ABNORMAL:
            LogPrint("WM_DEVICE_ABNORMAL: the unit runs its boot loader\n");
            return;
        case WM_READBACK_CURVES:
            if (wParam != generation_) return;
            curves_.UpdateAll(model_.current);
            return;
        case WM_READBACK_SHOW:
            if (wParam != generation_) return;
            // The whole editing panel, not only the curves: band counts,
            // crossover lists and the selection may all have changed.
            SetCurChannelChange(std::clamp(model_.current.currOutChannel, 0, kOutputChannels - 1));
            return;
        case WM_READBACK_DONE:
            if (wParam != generation_) return;
            OnReadBackDone();
            return;
        case WM_READBACK_INCOMPLETE: {
            if (wParam != generation_) return;
            const int answered = int(lParam >> 16);
            const int requested = int(lParam & 0xFFFF);
            ShowMessage(&window_, QStringLiteral("%1 (%2/%3)")
                                      .arg(ui::resolve(QStringLiteral("${readback_incomplete}")))
                                      .arg(answered)
                                      .arg(requested));
            return;
        }
        case WM_UNIT_LOST:
            OnUnitLost();
            return;
        default:
            return;  // the record, if any, is freed here
    }
}

// --- reply handlers -------------------------------------------------------------------------

void EqualizerManager::ReadDspValueCallback(uint32_t subcmd, intptr_t value,
                                            std::unique_ptr<Record> record) {
    const ApplyResult r = ApplyDspReport(model_, subcmd, value, record.get());
    ApplyRefresh(r);
    if (r.actions & kActionStopMainVolumeTimer) window_.StopMainVolumeTimer();
    if (r.actions & kActionSendLinkOff) link_->CH_Link_Ctrl(0, 0, 0, {}, false);
    if (r.actions & kActionDisconnect) Disconnect();
    if (r.actions & kActionShowDspIsOff) ShowMessage(&window_, QStringLiteral("${dsp_is_off}"));
}

void EqualizerManager::ReadMcuValueCallback(uint32_t subcmd, intptr_t value,
                                            std::unique_ptr<Record> record) {
    const ApplyResult r =
        ApplyMcuReport(model_, subcmd, value, record.get(), link_->mcu_is_normal_mode() == 1);
    ApplyRefresh(r);
    if (r.actions & kActionShowDeviceNotMatch) {
        const QString text = QStringLiteral("%1 %2")
                                 .arg(ui::resolve(QStringLiteral("${device_not_match}")))
                                 .arg(r.value);
        ShowMessage(&window_, text);
    }
}

void EqualizerManager::ReadKtvValueCallback(uint32_t item, intptr_t value) {
    ApplyRefresh(ApplyKtvReport(model_, item, value));
}

void EqualizerManager::ReadSenceValueCallback(uint32_t subcmd, std::unique_ptr<Record> record) {
    ApplyRefresh(ApplySceneReport(model_, subcmd, record.get()));
}

void EqualizerManager::ApplyRefresh(const ApplyResult& r) {
    const uint32_t f = r.refresh;
    if (f == kRefreshNone) return;
    const SceneConfig& s = model_.current;
    if (f & kRefreshSource) ShowSource();
    if (f & kRefreshMainVolume) ShowMainVolume();
    if (f & kRefreshMainMute) ShowMainMute();
    if (f & kRefreshAcc) ShowAcc();
    if (f & kRefreshCrossover) SetFreqDivider(s.currOutChannel);
    if (f & kRefreshEqBand) ShowBand(r.channel, r.band);
    if (f & kRefreshDelay) ShowDelay(r.channel);
    if (f & kRefreshTrim) ShowChannelVolume(r.channel);
    if (f & kRefreshChannelMute) ShowChannelFlag("ch_mute_", r.channel, s.channels[r.channel].mute);
    if (f & kRefreshPhase) ShowChannelFlag("ch_phase_", r.channel, s.channels[r.channel].phase);
    if (f & kRefreshSolo) ShowChannelFlag("ch_solo_", r.channel, s.channels[r.channel].solo);
    if (f & kRefreshMixOptions) ShowRouting(r.channel);
    if (f & kRefreshChannelTypes) ShowChannelTypes();
    if (f & kRefreshLink) ShowLink();
    if (f & kRefreshLock) ShowLock();
    if (f & kRefreshEqBypass) ShowBypassCaption();
    if (f & kRefreshAmpMute) ShowSwitch("btn_amp_onoff", r.value == 0);
    if (f & kRefreshRemOut) {
        ShowSwitch("btn_rem_out1_onoff", r.value != 0);
        ShowSwitch("btn_rem_out2_onoff", r.value2 != 0);
    }
    if (f & kRefreshSpkOhm) ShowSwitch("btn_2ohm_spk", r.value != 0);
    if (f & kRefreshNoiseGate) ShowSwitch("btn_noise_gate", r.value != 0);
    if (f & kRefreshBridge) ShowBridge();
    // Threshold, compressor, cross-source mix, mix levels, karaoke and scene
    // names are shown by their own windows when these open.
}

// --- display refreshes ------------------------------------------------------------------------

void EqualizerManager::ShowConnectState(ConnectState state) {
    connectState_ = state;
    auto* button = window_.find<QAbstractButton>(QStringLiteral("btnConnect"));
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

void EqualizerManager::ShowSource() {
    if (auto* combo = window_.find<QComboBox>(QStringLiteral("btn_input_source")))
        ui::selectItem(combo, model_.current.currSource);
}

void EqualizerManager::ShowRouting(int output) {
    const SceneConfig& s = model_.current;
    if (output < 0 || output >= kOutputChannels) return;
    if (s.currSource < 0 || s.currSource >= kInputSources) return;
    const int mask = s.inputs[s.currSource][output];
    for (int in = 0; in < kMaxInputChannels; ++in) {
        auto* option =
            window_.find<QAbstractButton>(QStringLiteral("option_ch_in%1_%2").arg(in).arg(output));
        if (option != nullptr) ui::setChecked(option, (mask >> in) & 1);
    }
}

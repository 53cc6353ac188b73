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
#include <chrono>
#include <cmath>
#include <cstring>

#include "app/unit_port.h"
#include "base/identity.h"
#include "base/log.h"
#include "base/marker.h"
#include "base/timing.h"
#include "control/firmware_check.h"
#include "control/read_back.h"
#include "curves/ui_equalizer.h"
#include "device/subcommand_names.h"
#include "model/model.h"
#include "panels/dialogs.h"
#include "ui/hooks.h"
#include "ui/language.h"
#include "ui/post.h"

namespace {

constexpr QRgb kTextRed = 0xFFFF0000u;
constexpr QRgb kTextWhite = 0xFFFFFFFFu;

// Curve colours when a channel's show option carries none.
constexpr QRgb kFallbackColors[kOutputChannels] = {0xFFFF5A5Au, 0xFF5AA0FFu, 0xFF5AE07Au,
                                                   0xFFFFC94Au, 0xFFC77DFFu, 0xFF4AE0E0u,
                                                   0xFFFF8A3Du, 0xFFB0B0B0u};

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

// Text colour of a button: kept as a property (read back by checks) and put
// into the button's own style sheet, which wins over the layout's.
void SetTextColor(QWidget* w, QRgb argb) {
    if (w == nullptr) return;
    const QColor c = QColor::fromRgba(argb);
    w->setProperty("textColor", c);
    w->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);")
                         .arg(c.red())
                         .arg(c.green())
                         .arg(c.blue())
                         .arg(c.alpha()));
}

// The delay shown in the unit the delay combo selects.
QString DelayText(float ms, int unit) {
    switch (unit) {
        case 1:
            return QString::asprintf("%d", int(std::lround(ms * 519.0 / 15.0)));
        case 2:
            return QString::asprintf("%d", int(std::lround(ms * 204.0 / 15.0)));
        default:
            return QString::asprintf("%.3f", double(ms));
    }
}

}  // namespace

const char* SpeakerLabelKey(int speakerType) {
    if (speakerType < 1 || speakerType >= SPK_TYPE_COUNT) return kSpeakerLabels[0];
    return kSpeakerLabels[speakerType];
}

// -----------------------------------------------------------------------------

EqualizerManager::EqualizerManager(CMainWnd& window, std::unique_ptr<HidPort> port,
                                   std::string watchPath, bool lossIsRemoval)
    : window_(window), watchPath_(std::move(watchPath)) {
    // The loss may be noticed on any thread that reads or writes; the window
    // thread learns it through its message queue.
    CMainWnd* wnd = &window_;
    std::function<void()> onLost;
    if (lossIsRemoval) onLost = [wnd] { ui::post(wnd, WM_UNIT_LOST); };
    auto unitPort = std::make_unique<UnitPort>(std::move(port), std::move(onLost));
    port_ = unitPort.get();
    link_ = std::make_unique<DeviceLink>(std::move(unitPort), ui::windowSink());
    if (!watchPath_.empty()) {
        watchTimer_ = new QTimer(&window_);
        QObject::connect(watchTimer_, &QTimer::timeout, [this] { WatchTick(); });
        watchTimer_->start(Timing().unitWatchMs);
    }
}

EqualizerManager::~EqualizerManager() {
    delete watchTimer_;
    watchTimer_ = nullptr;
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
}

ControllerHooks EqualizerManager::Hooks() {
    ControllerHooks h;
    h.notify = [this](const RouteTarget& t, const ui::Notify& n) { OnNotify(t, n); };
    h.message = [this](uint32_t msg, uintptr_t wParam, intptr_t lParam,
                       std::unique_ptr<Record> record) {
        OnMessage(msg, wParam, lParam, std::move(record));
    };
    h.connect = [this](bool showFailure) { Connect(showFailure); };
    h.disconnect = [this] { Disconnect(); };
    h.devicePlugin = [this] { DevicePlugin(); };
    h.devicePlugOut = [this] { DevicePlugOut(); };
    h.languageChanged = [this] {
        ShowMainVolume();
        ShowAcc();
        for (int c = 0; c < kOutputChannels; ++c) ShowChannelVolume(c);
    };
    h.requestMainVolume = [this] {
        // Queued like every window-side request: nothing goes out while the
        // queue is held back.
        LogPrint("Get_Main_Volume\n");
        link_->SubmitCommand(CMD_DSP, DSP_VOLUME, OP_GET, {}, false, uint32_t(Timing().replyMs));
    };
    h.unitOpen = [this] { return link_->IsConnected(); };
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
}

void EqualizerManager::DevicePlugin() {
    LogPrint("DevicePlugin\n");
    if (UpgradeBusy()) {
        LogPrint("sys_upg_status UPG_ENTER or UPG_START\n");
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
    if (!forceUpdateRunning_ && !updateWindowOpen_) StartDisconnectMessage();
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
    if (PC_UI_Status_Init(*link_, bandCounts) == -1) {
        ui::post(&window_, WM_HIDE_LOADING);
        ui::post(&window_, WM_CONNECT_FAIL);
        ui::post(&window_, WM_DISCONNECTED, gen);
        readBackBusy_.store(false);
        return;
    }
    ui::post(&window_, WM_READBACK_CURVES, gen);
    SettleWait(Timing().workerShortMs);
    ui::post(&window_, WM_READBACK_SHOW, gen);
    ui::post(&window_, WM_CONNECTED, gen);
    ui::post(&window_, WM_HIDE_LOADING);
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
    if (!link_->IsConnected()) return;  // already given up
    LogPrint("the unit is gone\n");
    // As a removal event: the boxes still open go first.
    CloseOpenMessageBoxes();
    DevicePlugOut();
}

void EqualizerManager::WatchTick() {
    const QFileInfo socket(QString::fromStdString(watchPath_));
    if (link_->IsConnected()) {
        // A server that went away takes its socket file with it.
        if (!socket.exists()) OnUnitLost();
        return;
    }
    if (unitAway_ && socket.exists()) {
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
            break;  // the editing operations are carried out elsewhere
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
            UpdateEqualizer(-1);
            return;
        case WM_READBACK_DONE:
            if (wParam != generation_) return;
            OnReadBackDone();
            return;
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

// "${off}" at the slider's minimum, else the whole value.
static void ShowLevel(QSlider* slider, QLineEdit* edit, int value) {
    if (slider != nullptr) ui::setValue(slider, value);
    if (edit == nullptr) return;
    const int shown = slider != nullptr ? slider->value() : value;
    if (slider != nullptr && shown <= slider->minimum())
        ui::setText(edit, QStringLiteral("${off}"));
    else
        ui::setText(edit, QString::number(shown));
}

void EqualizerManager::ShowMainVolume() {
    ShowLevel(window_.find<QSlider>(QStringLiteral("slider_main_volume")),
              window_.find<QLineEdit>(QStringLiteral("edit_main_volume")),
              model_.current.mainVolume);
}

void EqualizerManager::ShowMainMute() {
    if (auto* b = window_.find<QAbstractButton>(QStringLiteral("main_mute")))
        ui::setChecked(b, model_.current.mainVolumeMute != 0);
}

void EqualizerManager::ShowAcc() {
    ShowLevel(window_.find<QSlider>(QStringLiteral("slider_acc")),
              window_.find<QLineEdit>(QStringLiteral("edit_acc")), model_.current.acc);
}

void EqualizerManager::ShowBand(int channel, int band) {
    const SceneConfig& s = model_.current;
    if (channel < 0 || channel >= kOutputChannels || band < 0 || band >= kMaxBands) return;
    const EqBand& b = ChannelBands(s, channel)[size_t(band)];
    const bool bypassed = s.channels[channel].bypass != 0;
    auto* slider = window_.find<QSlider>("eq_slider_", band);
    auto* gain = window_.find<QLineEdit>("eq_gain_", band);
    auto* option = window_.find<QAbstractButton>("pt_enable_", band);
    if (bypassed) {
        if (slider) ui::setValue(slider, 0);
        if (gain) gain->setText(QString::asprintf("%.1f", 0.0));
        if (option) ui::setChecked(option, false);
    } else {
        if (slider) ui::setValue(slider, int(std::lround(double(b.gain) * 10.0)));
        if (gain) gain->setText(QString::asprintf("%.1f", double(b.gain)));
        if (option) ui::setChecked(option, b.gain != 0.0f);
    }
    if (auto* f = window_.find<QLineEdit>("eq_freq_", band))
        f->setText(QString::asprintf("%d", b.freq));
    if (auto* q = window_.find<QLineEdit>("eq_q_", band))
        q->setText(QString::asprintf("%.*f", 3, double(b.Q)));
}

void EqualizerManager::UpdateEqBandRows(int channel) {
    const SceneConfig& s = model_.current;
    if (channel < 0 || channel >= kOutputChannels) return;
    const auto bands = ChannelBands(s, channel);
    const int count = std::clamp(s.channels[channel].eqSize, 0, kMaxBands);
    const bool bypassed = s.channels[channel].bypass != 0;
    auto* mode = window_.find<QAbstractButton>(QStringLiteral("btn_arg_eq"));
    // The toggle's caption names the mode it switches to: PEQ mode shows "${geq_mode}".
    const bool peq = mode == nullptr || !mode->isChecked();
    for (int n = 0; n < kMaxBands; ++n) {
        auto* f = window_.find<QLineEdit>("eq_freq_", n);
        auto* q = window_.find<QLineEdit>("eq_q_", n);
        auto* g = window_.find<QLineEdit>("eq_gain_", n);
        auto* slider = window_.find<QSlider>("eq_slider_", n);
        auto* option = window_.find<QAbstractButton>("pt_enable_", n);
        const bool used = n < count;
        const EqBand& b = bands[size_t(n)];
        const bool active = used && !bypassed && b.enable != 0;
        if (f) {
            f->setEnabled(used && peq);
            f->setText(used ? QString::asprintf("%d", b.freq) : QStringLiteral("0"));
        }
        if (q) {
            q->setEnabled(used && peq);
            q->setText(used ? QString::asprintf("%.*f", 3, double(b.Q)) : QStringLiteral("0"));
        }
        if (g) {
            g->setEnabled(used);
            g->setText(QString::asprintf("%.1f", active ? double(b.gain) : 0.0));
        }
        if (slider) {
            slider->setEnabled(used);
            ui::setValue(slider, active ? int(std::lround(double(b.gain) * 10.0)) : 0);
        }
        if (option) {
            option->setEnabled(used);
            ui::setChecked(option, active && b.gain != 0.0f);
        }
    }
}

void EqualizerManager::SetFreqDivider(int channel) {
    if (channel < 0 || channel >= kOutputChannels) return;
    const Crossover& x = model_.current.channels[channel].crossover;
    if (auto* c = window_.find<QComboBox>(QStringLiteral("hp_type"))) ui::selectItem(c, x.hp.type);
    if (auto* c = window_.find<QComboBox>(QStringLiteral("lp_type"))) ui::selectItem(c, x.lp.type);
    if (auto* c = window_.find<QComboBox>(QStringLiteral("hp_slop"))) ui::selectItem(c, x.hp.slope);
    if (auto* c = window_.find<QComboBox>(QStringLiteral("lp_slop"))) ui::selectItem(c, x.lp.slope);
    if (auto* e = window_.find<QLineEdit>(QStringLiteral("hp_freq")))
        e->setText(QString::asprintf("%dHz", x.hp.fs));
    if (auto* e = window_.find<QLineEdit>(QStringLiteral("lp_freq")))
        e->setText(QString::asprintf("%dHz", x.lp.fs));
}

void EqualizerManager::ShowChannelVolume(int channel) {
    if (channel < 0 || channel >= kOutputChannels) return;
    OutputChannel& ch = model_.current.channels[channel];
    auto show = [&ch](QSlider* slider, QLineEdit* edit) {
        if (slider == nullptr) return;
        ui::setValue(slider, int(std::lround(double(ch.gain) * 10.0)));
        // The slider's range bounds what the channel can hold.
        ch.gain = float(slider->value()) / 10.0f;
        if (edit == nullptr) return;
        if (slider->value() <= slider->minimum())
            ui::setText(edit, QStringLiteral("${off}"));
        else
            ui::setText(edit, QString::asprintf("%.1f", double(ch.gain)));
    };
    show(window_.find<QSlider>("slider_ch_volume_", channel),
         window_.find<QLineEdit>("edit_ch_volume_", channel));
    if (channel == model_.current.currOutChannel)
        show(window_.find<QSlider>(QStringLiteral("slider_ch_volume")),
             window_.find<QLineEdit>(QStringLiteral("edit_ch_volume")));
}

void EqualizerManager::ShowDelay(int channel) {
    if (channel < 0 || channel >= kOutputChannels) return;
    const SceneConfig& s = model_.current;
    const float ms = s.channels[channel].delay;
    LogPrint("update UI ch_delay->ch = %d, Delay %.3f\n", channel, double(ms));
    auto* unitCombo = window_.find<QComboBox>(QStringLiteral("comb_ch_unit"));
    const int unit = unitCombo != nullptr ? std::max(0, unitCombo->currentIndex()) : 0;
    if (auto* e = window_.find<QLineEdit>("edit_ch_delay_", channel))
        e->setText(DelayText(ms, unit));
    if (auto* slider = window_.find<QSlider>("slider_ch_delay_", channel))
        ui::setValue(slider, int(std::lround(double(ms) * 1000.0)));
    const int type = s.outputs[channel];
    if (type >= 1 && type < SPK_TYPE_COUNT)
        if (auto* e = window_.find<QLineEdit>("spk_delay_", type)) e->setText(DelayText(ms, unit));
}

void EqualizerManager::ShowChannelFlag(const char* family, int channel, int value) {
    if (channel < 0 || channel >= kOutputChannels) return;
    if (auto* b = window_.find<QAbstractButton>(family, channel)) ui::setChecked(b, value != 0);
    if (channel != model_.current.currOutChannel) return;
    // The editing panel's copy of the current channel's mute and phase.
    const QString single = QString::fromLatin1(family).chopped(1);
    if (auto* b = window_.find<QAbstractButton>(single)) ui::setChecked(b, value != 0);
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

void EqualizerManager::ShowBypassCaption() {
    const SceneConfig& s = model_.current;
    if (auto* b = window_.find<QAbstractButton>(QStringLiteral("btn_bypass")))
        ui::setText(b, s.channels[s.currOutChannel].bypass != 0 ? QStringLiteral("${restore_eq}")
                                                                : QStringLiteral("${bypass_eq}"));
}

void EqualizerManager::ShowSwitch(const char* name, bool on) {
    static const struct {
        const char* name;
        const char* on;
        const char* off;
    } kSwitches[] = {
        {"btn_amp_onoff", "${amp_on}", "${amp_off}"},
        {"btn_rem_out1_onoff", "${rem_out1_on}", "${rem_out1_off}"},
        {"btn_rem_out2_onoff", "${rem_out2_on}", "${rem_out2_off}"},
        {"btn_2ohm_spk", "${btn_2ohm_spk}", "${btn_4ohm_spk}"},
        {"btn_noise_gate", "${btn_noise_gate_on}", "${btn_noise_gate_off}"},
    };
    auto* b = window_.find<QAbstractButton>(QString::fromLatin1(name));
    if (b == nullptr) return;
    for (const auto& s : kSwitches) {
        if (std::strcmp(s.name, name) != 0) continue;
        ui::setText(b, QString::fromLatin1(on ? s.on : s.off));
        SetTextColor(b, on ? kTextWhite : kTextRed);
        ui::setChecked(b, on);
    }
}

void EqualizerManager::ShowBridge() {
    for (int p = 0; p < kBridgePairs; ++p) {
        const bool on = model_.current.bridgeOutputs[p] != 0;
        if (auto* b = window_.find<QAbstractButton>("ch_bridge_", p)) ui::setChecked(b, on);
        if (auto* b = window_.find<QAbstractButton>("bridge_checkbox_", p)) ui::setChecked(b, on);
    }
}

// --- curves ---------------------------------------------------------------------------------

void EqualizerManager::UpdateEqualizer(int selected) {
    const long long t0 = TickMs();
    const SceneConfig& s = model_.current;
    const int c = std::clamp(s.currOutChannel, 0, kOutputChannels - 1);
    curves_.UpdateChannelCurve(s, c);
    const int partner = s.linkMode != 0 ? s.linkOutputs[c] : -1;
    if (partner >= 0) curves_.UpdateChannelCurve(s, partner);
    if (s.linkSel[c] > 0)
        for (int o = 0; o < kOutputChannels; ++o)
            if (o != c && s.linkSel[o] == s.linkSel[c]) curves_.UpdateChannelCurve(s, o);
    LogPrint("UpdateEqualizer 0 cost time %d ms\n", int(TickMs() - t0));

    const long long t1 = TickMs();
    auto* view = window_.find<UIEqualizer>(QStringLiteral("equalizer"));
    if (view != nullptr) {
        // The window's scale value counts 96 as 100 %.
        if (const int scale = window_.scaleValue(); scale > 0) view->SetDpiScale(scale * 100 / 96);
        // The mode toggle unchecked is PEQ: band points move both ways and show Q handles.
        auto* mode = window_.find<QAbstractButton>(QStringLiteral("btn_arg_eq"));
        view->SetDragAllDirection(mode == nullptr || !mode->isChecked() ? 1 : 0);
        // Band display records: a bypassed EQ or a disabled band shows a flat gain.
        const OutputChannel& ch = s.channels[c];
        const auto stored = ChannelBands(s, c);
        const int count =
            std::clamp(ch.eqSize, 0, std::min<int>(int(stored.size()), UIEqualizer::kBandSlots));
        EqBand shownBands[UIEqualizer::kBandSlots] = {};
        for (int i = 0; i < count; ++i) {
            shownBands[i] = stored[size_t(i)];
            if (ch.bypass == 1 || shownBands[i].enable == 0) shownBands[i].gain = 0.0f;
        }
        view->SetBands(shownBands, count, selected);
        view->setCurEqHpLp(ch.crossover.hp.fs, ch.crossover.lp.fs);

        // The other channels take the colour of their show option.
        static const QRegularExpression kColor(QStringLiteral("background:\\s*#([0-9a-fA-F]{6})"));
        QStringList colors;
        for (int o = 0; o < kOutputChannels; ++o) {
            QRgb color = kFallbackColors[o];
            if (auto* option = window_.find<QWidget>("ch_show_", o)) {
                const auto m = kColor.match(option->property("corvel_base_style").isValid()
                                                ? option->property("corvel_base_style").toString()
                                                : option->styleSheet());
                if (m.hasMatch()) color = 0xFF000000u | m.captured(1).toUInt(nullptr, 16);
            }
            colors << QStringLiteral("#%1").arg(color, 8, 16, QLatin1Char('0'));
        }
        view->SetAttribute(QStringLiteral("curvecolor"), colors.join(QLatin1Char(' ')));
        int shown[kOutputChannels];
        for (int o = 0; o < kOutputChannels; ++o) shown[o] = s.showOutChEqualizer[o];
        view->SetCurves(curves_.curveFreq, curves_.curveDb, kOutputChannels, c, shown);
    }
    LogPrint("UpdateEqualizer 1 cost time %d ms\n", int(TickMs() - t1));
}

void EqualizerManager::SetChannelCurveShown(int channel, bool shown) {
    if (channel < 0 || channel >= kOutputChannels) return;
    model_.current.showOutChEqualizer[channel] = shown ? 1 : 0;
    curves_.UpdateChannelCurve(model_.current, channel);
    UpdateEqualizer(-1);
}

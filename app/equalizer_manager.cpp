#include "app/equalizer_manager.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/control_text.h"
#include "app/eq_edit_controller.h"
#include "app/unit_port.h"
#include "base/identity.h"
#include "base/log.h"
#include "base/timing.h"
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
    : window_(window), timing_(timing), connection_(*this, std::move(watchPath)) {
    // The loss may be noticed on any thread that reads or writes; the window
    // thread learns it through its message queue.
    CMainWnd* wnd = &window_;
    std::function<void()> onLost;
    if (lossIsRemoval) onLost = [wnd] { ui::post(wnd, WM_UNIT_LOST); };
    auto unitPort = std::make_unique<UnitPort>(std::move(port), std::move(onLost));
    port_ = unitPort.get();
    link_ = std::make_unique<DeviceLink>(std::move(unitPort), ui::windowSink(), timing_);
    eqEdit_ = std::make_unique<EqEditController>(window_, model_, curves_, *link_,
                                                 timing_.dragThrottleMs, [this] { return Now(); });
}

EqualizerManager::~EqualizerManager() {
    profiles_.Shutdown();  // before the events handled while the workers end
    connection_.Shutdown();
    JoinOutputWorker();
    scene_.Shutdown();
    profiles_.JoinWorker();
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
        link_->Submit(dspcmd::Get_Main_Volume(), false);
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

// --- connection lifecycle (ConnectionController, connection_controller.*) ------------------

void EqualizerManager::Connect(bool showFailure) {
    connection_.Connect(showFailure);
}

void EqualizerManager::Disconnect() {
    connection_.Disconnect();
}

void EqualizerManager::DevicePlugin() {
    connection_.DevicePlugin();
}

void EqualizerManager::DevicePlugOut() {
    connection_.DevicePlugOut();
}

void EqualizerManager::ShowModel() {
    connection_.ShowModel();
}

void EqualizerManager::OnUnitRestarting() {
    connection_.OnUnitRestarting();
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
    if (connection_.OnConnectionMessage(msg, wParam, lParam)) return;
    if (profiles_.OnProfileMessage(msg, wParam, lParam)) return;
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
        case WM_FORCE_UPDATE:
            // The forced update window comes with the upgrade front end.
            LogPrint("WM_FORCE_UPDATE: unit firmware %d.%d older than %d.%d\n",
                     model_.current.mainVersion, model_.current.slaveVersion, kInnerFwMain,
                     kInnerFwSub);
            return;
        case WM_DEVICE_ABNORMAL:
            LogPrint("WM_DEVICE_ABNORMAL: the unit runs its boot loader\n");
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

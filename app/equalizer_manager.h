#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/channel_strip_controller.h"
#include "app/connection_controller.h"
#include "app/curve_store.h"
#include "app/mainwnd.h"
#include "app/output_config_controller.h"
#include "app/profile_controller.h"
#include "app/scene_controller.h"
#include "base/timing.h"
#include "control/controller_model.h"
#include "control/report_apply.h"
#include "device/device_link.h"

class HidPort;
class UnitPort;

// The controller of the main window: owns the parameter model, the curve
// store, the device link and the feature controllers (connection, EQ panel,
// channel strips, output configuration, stored scenes), routes notifications and messages
// to them and applies every report to the model and the controls. All
// operations run on the window thread unless stated.
class EqualizerManager {
  public:
    // The unit is opened through `port` (see MakeUnitPort); every wait of the
    // controller and its link comes from `timing`. `watchPath`, when
    // not empty, is a Unix socket whose appearance counts as the unit being
    // plugged in while it is away. With `lossIsRemoval` a failed exchange
    // counts as the unit's removal (units without removal events of their
    // own); a real unit's removal comes from the device monitor instead.
    EqualizerManager(CMainWnd& window, std::unique_ptr<HidPort> port, const Timing& timing,
                     std::string watchPath = {}, bool lossIsRemoval = true);
    ~EqualizerManager();
    EqualizerManager(const EqualizerManager&) = delete;
    EqualizerManager& operator=(const EqualizerManager&) = delete;

    // The window's side of the controller.
    ControllerHooks Hooks();

    // --- connection lifecycle (ConnectionController, connection_controller.*) ---
    void Connect(bool showFailure);
    void Disconnect();
    void DevicePlugin();
    void DevicePlugOut();
    void ShowModel();
    void OnUnitRestarting();

    // --- reply handlers (posted records are owned here) ---
    void ReadDspValueCallback(uint32_t subcmd, intptr_t value, std::unique_ptr<Record> record);
    void ReadMcuValueCallback(uint32_t subcmd, intptr_t value, std::unique_ptr<Record> record);
    void ReadKtvValueCallback(uint32_t item, intptr_t value);
    void ReadSenceValueCallback(uint32_t subcmd, std::unique_ptr<Record> record);

    // --- EQ and crossover editing of the current channel (eq_editing.cpp) ---
    // The EQ panel is its own controller (EqEditController); these forward to
    // it. OnEqNotify is true when the notification was one of its controls'.
    bool OnEqNotify(const RouteTarget& target, const ui::Notify& n);
    void UpdateEqualizer(int selected);
    void UpdateEqBandRows(int channel);
    void SetFreqDivider(int channel);
    void SetChannelCurveShown(int channel, bool shown);
    // The panel's PEQ/GEQ mode (true: PEQ). It starts in GEQ.
    bool PeqMode() const;

    // --- output channel operations (ChannelStripController, channel_strip_controller.*) ---
    // Selection, channel and main volume, ACC, mute, phase, solo, delays,
    // speaker distances and the five unit switches. True when handled.
    bool OnChannelNotify(const RouteTarget& target, const ui::Notify& n);
    // Makes `channel` current and refreshes the editing panel for it.
    void SetCurChannelChange(int channel);
    void UpdateAllVolumeEdit();
    // Applies the solo of the channel soloed last once more (after bridging
    // is released, after link changes); nothing when none was soloed.
    void ReapplyLastSolo();
    // The channel soloed last, -1 before any.
    int lastSoloChannel() const { return strip_.lastSoloChannel(); }
    ChannelStripController& channelStrips() { return strip_; }

    // --- output configuration (OutputConfigController, output_config_controller.*) ---
    // Speaker types and their menu, bridging, link groups, lock, link, output
    // reset and factory default. Menu clicks of the output-type and link
    // group menus and the option menu's factory default arrive here.
    void OnMenu(MenuRoute route, const ui::MenuClick& click, int channel);
    // Bridge switches, lock, link, link-group reset, output reset. True when handled.
    bool OnOutputNotify(const RouteTarget& target, const ui::Notify& n);
    // Item states and pictures of the output-type menu opened for `channel`.
    void PrepareOutputMenu(ui::PopupMenu& menu, int channel);
    // Whether the output-type item of `type` may be chosen for `channel`
    // (output_edits::OutputTypeSelectable).
    static bool OutputTypeSelectable(const SceneConfig& scene, int channel, int type);
    OutputConfigController& outputConfig() { return output_; }
    bool outputWorkerRunning() const { return output_.WorkerRunning(); }
    // Waits for a bridge, output reset or factory default worker to end,
    // handling the window's events meanwhile (the worker hands its steps to
    // the window thread).
    void JoinOutputWorker();

    // --- profile files (ProfileController, profile_controller.*) ---
    // The scene menu's file items: a scene profile or the whole configuration
    // loaded from a file (and pushed to the unit) or saved to one.
    void LoadSenceConfigFromFile();
    void SaveSenceConfigToFile();
    void LoadWholeConfigFromFile();
    void SaveWholeConfigToFile();
    ProfileController& profiles() { return profiles_; }

    // --- state ---
    ControllerModel& model() { return model_; }
    const ControllerModel& model() const { return model_; }
    DeviceLink& link() { return *link_; }
    const CurveStore& curves() const { return curves_; }
    ConnectState connectState() const { return connection_.connectState(); }
    bool readBackRunning() const { return connection_.readBackRunning(); }
    bool disconnectMessageRunning() const { return connection_.disconnectMessageRunning(); }
    // The clock of the time-dependent editing rules (the drag throttle), in
    // monotonic milliseconds; TickMs unless a test drives it.
    void SetClock(std::function<long long()> clock) { clock_ = std::move(clock); }

    // --- scenes stored in the unit (SceneController, scene_controller.*) ---
    SceneController& scenes() { return scene_; }

    // Flags of the firmware update front end (its windows come later).
    void SetForceUpdateRunning(bool on) { connection_.SetForceUpdateRunning(on); }
    void SetUpdateWindowOpen(bool on) { connection_.SetUpdateWindowOpen(on); }

  private:
    void OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, std::unique_ptr<Record> record);
    void OnNotify(const RouteTarget& target, const ui::Notify& n);

    void ApplyRefresh(const ApplyResult& r);
    // The EQ panel's controller.
    class EqEditController& Eq();
    std::unique_ptr<EqEditController> eqEdit_;  // made with the link
    std::function<long long()> clock_;
    long long Now() const { return clock_ ? clock_() : TickMs(); }
    // The strips' window side; it works on this object's window, model,
    // curves and link.
    friend class ChannelStripController;
    ChannelStripController strip_{*this};
    friend class OutputConfigController;
    OutputConfigController output_{*this, strip_};
    friend class SceneController;
    SceneController scene_{*this};
    void ShowLinkGroups();
    void ShowSource();
    void ShowMainVolume();
    void ShowMainMute();
    void ShowAcc();
    void ShowBand(int channel, int band);
    void ShowChannelVolume(int channel);
    void ShowDelay(int channel);
    void ShowChannelFlag(const char* family, int channel, int value);
    void ShowRouting(int output);
    void ShowChannelTypes();
    void ShowLink();
    void ShowLock();
    void ShowBypassCaption();
    void ShowSwitch(const char* name, bool on);
    void ShowBridge();

    CMainWnd& window_;
    ControllerModel model_;
    CurveStore curves_;
    UnitPort* port_ = nullptr;  // owned by the link
    std::unique_ptr<DeviceLink> link_;
    const Timing timing_;

    // The connection lifecycle and read-back; it works on the window, model,
    // curves, link and timing above, so it comes after them.
    friend class ConnectionController;
    ConnectionController connection_;
    // Profile files; it refreshes through the connection's ShowModel.
    friend class ProfileController;
    ProfileController profiles_{*this};
};

// Label key of a speaker type ("${front_left_tweeter}"); "${empty}" for a code
// outside 1-24.
const char* SpeakerLabelKey(int speakerType);

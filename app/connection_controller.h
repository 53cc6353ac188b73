#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "model/scene_config.h"

class CMainWnd;
class DeviceLink;
class EqualizerManager;
class QTimer;
struct ControllerModel;

// Messages the controller posts to its own window (beside the program's
// WM_* numbers); they keep the read-back worker's window-side steps in order
// with the unit's reports.
enum : uint32_t {
    WM_READBACK_CURVES = 1300,      // rebuild every channel curve from the model
    WM_READBACK_SHOW = 1301,        // refresh the curve control after the settle time
    WM_READBACK_DONE = 1302,        // firmware comparison / foreign-model path
    WM_UNIT_LOST = 1303,            // the unit stopped answering: as a removal
    WM_READBACK_INCOMPLETE = 1304,  // requests went unanswered: wParam generation,
                                    // lParam answered << 16 | requested
};

// The connect button's three looks.
enum class ConnectState { Disconnected, Connecting, Connected };

// The connection's window side: opens and closes the unit, reads its state
// back on a worker, notices its loss and its return (watch and rejoin
// timers) and shows the removal message on a worker of its own. Window
// thread unless stated; owned by EqualizerManager, whose window, model,
// curves, link and timing it works on.
class ConnectionController {
  public:
    // `watchPath`, when not empty, is a Unix socket whose appearance counts
    // as the unit being plugged in while it is away.
    ConnectionController(EqualizerManager& owner, std::string watchPath);
    ConnectionController(const ConnectionController&) = delete;
    ConnectionController& operator=(const ConnectionController&) = delete;

    // Stops the timers, cancels the read-back, closes the link and joins the
    // workers (handling window events while the message worker ends).
    void Shutdown();

    // --- operations (see EqualizerManager) ---
    void Connect(bool showFailure);
    void Disconnect();
    void DevicePlugin();
    void DevicePlugOut();
    // The read-back's end on the window thread (generation 0: any).
    void OnConnected(uintptr_t generation);
    // Every control from the model: at start, before any unit is read, and
    // after a profile was loaded. With `asBaseline` what it shows counts as
    // unedited; without, settings that differ from the last unit's stay
    // edits made with no unit (a profile loaded while none is connected).
    void ShowModel(bool asBaseline = true);
    // The unit acknowledged a factory default and restarts: let it go
    // without the removal message and open it again when it is back.
    void OnUnitRestarting();
    // True while settings edited with no unit connected differ from what
    // the tool last had of a unit (or from the defaults at start).
    bool OfflineEdited() const;
    // A factory default was sent: the unit's loss before its reboot message
    // is part of its restart.
    void ExpectRestart() { restartExpected_ = true; }

    // The connection's own messages (connected, disconnected, read-back
    // steps, unit lost); true when `msg` was one of them.
    bool OnConnectionMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam);

    // --- state ---
    ConnectState connectState() const { return connectState_; }
    bool readBackRunning() const { return readBackBusy_.load(); }
    bool disconnectMessageRunning() const { return !disconnectMsgDone_.load(); }
    void SetForceUpdateRunning(bool on) { forceUpdateRunning_ = on; }
    void SetUpdateWindowOpen(bool on) { updateWindowOpen_ = on; }

  private:
    CMainWnd& Window() const;
    ControllerModel& Model() const;
    DeviceLink& Link() const;
    bool UpgradeBusy() const;
    // `edits`, when set, are the settings edited with no unit connected: they
    // are pushed to the unit (once its handshake shows it is ours) before it
    // is read back.
    void ReadBackThread(uint64_t generation, std::array<int, kOutputChannels> bandCounts,
                        std::optional<SceneConfig> edits);
    void StartReadBack(std::optional<SceneConfig> edits = std::nullopt);
    // On the read-back thread: the scene push of the offline edits.
    void WriteOfflineEdits(const SceneConfig& edits);
    void StopReadBack();
    void StartDisconnectMessage();
    void JoinDisconnectMessage(bool pumpEvents);
    void OnReadBackDone();
    void OnUnitLost();
    void WatchTick();
    bool SettleWait(int ms);
    void RejoinTick();
    void TakeOfflineBaseline();
    void ShowConnectState(ConnectState state);

    EqualizerManager& owner_;
    std::string watchPath_;
    QTimer* watchTimer_ = nullptr;  // owned by the window
    bool unitAway_ = false;         // lost or never found: its return counts as plugging in
    // The settings as they stood when the last unit went away (or at start);
    // edits while no unit is connected are told apart from them.
    SceneConfig offlineBaseline_;
    // A factory default restarts the unit: it is opened again on its return.
    bool restartExpected_ = false;
    long long rejoinUntil_ = 0;
    QTimer* rejoinTimer_ = nullptr;  // owned by the window

    ConnectState connectState_ = ConnectState::Disconnected;
    bool forceUpdateRunning_ = false;
    bool updateWindowOpen_ = false;

    // The read-back worker. Only sends requests and posts messages.
    std::thread readBack_;
    std::atomic<bool> readBackBusy_{false};
    uint64_t generation_ = 0;  // numbers every read-back; stale results are dropped
    std::mutex cancelMutex_;
    std::condition_variable cancelCv_;
    bool cancel_ = false;  // under cancelMutex_

    // The removal message worker.
    std::thread disconnectMsg_;
    std::atomic<bool> disconnectMsgDone_{true};
};

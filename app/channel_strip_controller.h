#pragma once

#include <QString>

#include "app/mainwnd.h"
#include "control/channel_edits.h"
#include "control/edit_result.h"

class EqualizerManager;
class QLineEdit;
class QSlider;

// The window side of the channel strips: selection, channel and main volume,
// ACC, mute, phase, solo, delays, speaker distances and the five unit
// switches. It turns control input into the operations of
// control/channel_edits.h, sends their commands in order through the link and
// refreshes what they name. Window thread only; owned by EqualizerManager,
// whose window, model, curves and link it works on.
class ChannelStripController {
  public:
    explicit ChannelStripController(EqualizerManager& owner) : owner_(owner) {}
    ChannelStripController(const ChannelStripController&) = delete;
    ChannelStripController& operator=(const ChannelStripController&) = delete;

    // A strip's notification; true when handled.
    bool OnChannelNotify(const RouteTarget& target, const ui::Notify& n);

    // Sends an edit's commands in order (from any thread: the link queues
    // them) and, on the window thread, refreshes what it names.
    void Send(const EditResult& r);
    void Show(const EditResult& r);
    void Commit(const EditResult& r) {
        Send(r);
        Show(r);
    }

    // --- operations (see EqualizerManager) ---
    void SetCurChannelChange(int channel);
    void SetChannelVolume(int channel, int sliderValue, bool byUser);
    void SetChannelDelay(int channel, float ms);
    void SetChannelMute(int channel, bool on);
    void SetChannelPhase(int channel, bool on);
    void SetChannelSolo(int channel, bool on);
    void ReapplyLastSolo();
    void SetMainVolume(double value);
    void SetMainMute(bool on);
    void SetAcc(int value);
    void SetSpeakerDistance(int type, float ms);
    void SetSpeakerFocus(int type);
    void SetDelayUnitChange();
    void ToggleSwitch(const QString& name);

    // --- state the window holds for the operations ---
    channel_edits::SoloState& solo() { return solo_; }
    int lastSoloChannel() const { return solo_.lastSolo; }
    // The delay unit the delay combo selects (0 ms, 1 cm, 2 inches).
    int DelayUnit() const;
    // The range of a channel's volume slider (the model's when it has none).
    channel_edits::LevelRange ChannelVolumeRange(int channel) const;

    // --- refreshes ---
    void UpdateAllVolumeEdit();
    void ShowMainVolume();
    void ShowMainMute();
    void ShowAcc();
    void ShowChannelVolume(int channel);
    void ShowDelay(int channel);
    void ShowChannelFlag(const char* family, int channel, int value);
    void ShowSwitch(const char* name, bool on);
    void ShowSpeakerDistances();
    void ShowSpeakerMarks();

  private:
    CMainWnd& Window() const;
    SceneConfig& Scene() const;
    QSlider* Slider(const QString& name) const;
    channel_edits::LevelRange SliderRange(const QString& name,
                                          channel_edits::LevelRange fallback) const;
    void StepChannelDelay(int channel, bool up);
    void StepChannelVolume(int channel, bool up);
    void TakeVolumeEdit(const ui::Notify& n, int channel);
    void ShowDelayControls(int channel);
    void ShowDelaySlider(int channel);
    void ShowPhase(int channel);
    void ShowSwitches(uint32_t refresh, const channel_edits::UnitSwitches& shown);
    channel_edits::UnitSwitches ShownSwitches() const;
    bool OnChannelFocus(const ui::Notify& n);
    bool MoveFocus(const ui::Notify& n);

    EqualizerManager& owner_;
    channel_edits::SoloState solo_;
};

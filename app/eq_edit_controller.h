#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/curve_store.h"
#include "app/mainwnd.h"
#include "control/controller_model.h"
#include "control/eq_edits.h"

class DeviceLink;
class QLineEdit;
class QSlider;
class QWidget;
struct EditResult;

// The EQ editing panel of the main window: the band rows, the crossover
// fields and lists, the EQ buttons and the curve control. It turns their
// input into the edit operations of control/eq_edits.h, sends what they
// return through the link and refreshes the controls they name. Runs on the
// window thread; the window outlives it.
class EqEditController {
  public:
    // `now` is the clock of the drag throttle (monotonic ms), which sends at
    // most once per `dragThrottleMs`.
    EqEditController(CMainWnd& window, ControllerModel& model, CurveStore& curves, DeviceLink& link,
                     int dragThrottleMs, std::function<long long()> now);
    ~EqEditController();
    EqEditController(const EqEditController&) = delete;
    EqEditController& operator=(const EqEditController&) = delete;

    // The panel's notifications; true when the notification was one of its
    // controls'.
    bool OnNotify(const RouteTarget& target, const ui::Notify& n);

    // --- display ---
    // The current channel's curve, its followers' curves and the band points
    // (band `selected` selected, -1 none).
    void UpdateEqualizer(int selected);
    void UpdateEqBandRows(int channel);
    // The crossover fields and lists of `channel`.
    void SetFreqDivider(int channel);
    void SetChannelCurveShown(int channel, bool shown);
    void ShowBand(int channel, int band);
    void ShowBypassCaption();

    // --- user input ---
    // A drag on the curve control: kind 0 a band (index = the band), 1 the
    // high-pass, 2 the low-pass marker; `release` when the drag ended.
    void EqualizerCallback(int index, int kind, bool release);
    // Band n from its three text fields / from its slider.
    void SetChEqEdit(int band);
    void SetChEqSlider(int band);
    // One step of a band's frequency (logarithmic), Q (0.002) or gain (0.1 dB).
    void SetEqFreqUp(int band, bool up);
    void SetEqQUp(int band, bool up);
    void SetEqGainUp(int band, bool up);
    // A corner frequency from its field, and its step.
    void CommitCornerFreq(bool high);
    void StepCornerFreq(bool high, bool up);
    // Characteristic and slope from the lists' selections.
    void ChangeType(bool high);
    void ChangeSlope(bool high);
    void OnEqEnable(int band);
    void SetOutputBypass();
    void SetOutputEqReset();
    void SetEqMode();
    // The panel's PEQ/GEQ mode (true: PEQ). It starts in GEQ.
    bool PeqMode() const { return peqMode_; }

  private:
    struct Controls;
    Controls& Panel();
    // A band row's three fields and slider; none for a band outside the
    // table or a row with a control missing.
    struct BandRow {
        QLineEdit* freq;
        QLineEdit* q;
        QLineEdit* gain;
        QSlider* slider;
    };
    std::optional<BandRow> Row(int band);
    int CurrentChannel() const;
    void Submit(const EditResult& edit);
    void CommitBand(const eqedit::BandEdit& edit);
    void CommitCornerFromCurve(bool high, bool release);
    void ShowCornerFreq(bool high);
    void MoveBandFocus(const QString& name, int band, int step, bool alongColumn);
    void MoveCornerFocus(QWidget* from, bool forward);
    void SetBypassCaptionFlat(bool flat);
    void HandCurves();
    bool AskEq(const char* text);
    // The time of the drag throttle, from the clock.
    long long DragNow();

    CMainWnd& window_;
    ControllerModel& model_;
    CurveStore& curves_;
    DeviceLink& link_;
    std::function<long long()> now_;
    // The controls, found once (a drag refreshes them on every mouse move).
    std::unique_ptr<Controls> panel_;
    eqedit::DragThrottle throttle_;
    bool peqMode_ = false;
};

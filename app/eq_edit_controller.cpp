#include "app/eq_edit_controller.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QSlider>
#include <QStandardItemModel>
#include <algorithm>
#include <cmath>

#include "app/control_text.h"
#include "base/log.h"
#include "base/timing.h"
#include "control/submit_edit.h"
#include "curve_view/ui_equalizer.h"
#include "model/model.h"
#include "panels/dialogs.h"
#include "ui/hooks.h"
#include "ui/language.h"
#include "ui/modal.h"

// The rules (who follows, what is sent, in which order, the throttle) are
// control/eq_edits.*; this file reads the controls, hands the values over,
// sends the commands returned and shows the model.

using eqedit::BandCount;
using eqedit::BandPath;
using eqedit::kMaxFreq;
using eqedit::kMaxQ;
using eqedit::kMinFreq;
using eqedit::kMinQ;

namespace {

// Curve colours when a channel's show option carries none.
constexpr QRgb kFallbackColors[kOutputChannels] = {0xFFFF5A5Au, 0xFF5AA0FFu, 0xFF5AE07Au,
                                                   0xFFFFC94Au, 0xFFC77DFFu, 0xFF4AE0E0u,
                                                   0xFFFF8A3Du, 0xFFB0B0B0u};

// The leading decimal integer of a text (blanks and a sign allowed before it),
// 0 when there is none; held within +-1e9 so that no typed number overflows.
long long LeadingInt(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i)
        value = std::min<long long>(value * 10 + (text.at(i).unicode() - u'0'), 1000000000LL);
    return negative ? -value : value;
}

// A typed frequency: "2K" is 2000 and "1K5" 1500 (the digit after the letter
// counts hundreds); otherwise the text's integer value.
int ParseFreqText(const QString& text) {
    const qsizetype k = text.indexOf(QLatin1Char('K'), 0, Qt::CaseInsensitive);
    if (k < 0) return int(LeadingInt(text));
    const long long whole = LeadingInt(text.left(k));
    int hundreds = 0;
    if (k + 1 < text.size() && text.at(k + 1) >= u'0' && text.at(k + 1) <= u'9')
        hundreds = text.at(k + 1).unicode() - u'0';
    return int(std::clamp(whole * 1000 + hundreds * 100, -1000000000LL, 1000000000LL));
}

QString BandFamily(int row) {
    static const char* const kRows[3] = {"eq_freq_", "eq_q_", "eq_gain_"};
    return QString::fromLatin1(kRows[row]);
}

// The row of a band field's name (0 frequency, 1 Q, 2 gain) and its band; -1
// when the name is no band field.
int BandFieldRow(const QString& name, int* band) {
    for (int row = 0; row < 3; ++row) {
        const int index = ui::familyIndex(name, BandFamily(row).toLatin1().constData());
        if (index >= 0 && index < kMaxBands) {
            if (band != nullptr) *band = index;
            return row;
        }
    }
    return -1;
}

// Linkwitz-Riley sections have even orders only: the odd slope items are
// hidden and cannot be picked by the wheel or the keys either.
void SetOddSlopesHidden(QComboBox* combo, bool hidden) {
    if (combo == nullptr) return;
    auto* view = qobject_cast<QListView*>(combo->view());
    auto* model = qobject_cast<QStandardItemModel*>(combo->model());
    for (int i = 1; i < combo->count(); i += 2) {
        if (view != nullptr) view->setRowHidden(i, hidden);
        if (model != nullptr && model->item(i) != nullptr) model->item(i)->setEnabled(!hidden);
    }
}

// A field's text, rewritten only when it changes (a drag rewrites the whole
// band table on every mouse move).
void SetFieldText(QLineEdit* edit, const QString& text) {
    if (edit != nullptr && edit->text() != text) edit->setText(text);
}

}  // namespace

struct EqEditController::Controls {
    QLineEdit* freq[kMaxBands] = {};
    QLineEdit* q[kMaxBands] = {};
    QLineEdit* gain[kMaxBands] = {};
    QSlider* slider[kMaxBands] = {};
    QAbstractButton* option[kMaxBands] = {};
    QLineEdit* hpFreq = nullptr;
    QLineEdit* lpFreq = nullptr;
    QComboBox* hpType = nullptr;
    QComboBox* lpType = nullptr;
    QComboBox* hpSlope = nullptr;
    QComboBox* lpSlope = nullptr;
    QAbstractButton* bypass = nullptr;
    QAbstractButton* mode = nullptr;
    UIEqualizer* curve = nullptr;
    QString curveColors;  // the "curvecolor" list taken from the show options
    bool colorsHanded = false;

    QLineEdit* Field(int row, int band) const {
        return row == 0 ? freq[band] : row == 1 ? q[band] : gain[band];
    }
    QLineEdit* CornerFreq(bool high) const { return high ? hpFreq : lpFreq; }
};

EqEditController::EqEditController(CMainWnd& window, ControllerModel& model, CurveStore& curves,
                                   DeviceLink& link, int dragThrottleMs,
                                   std::function<long long()> now)
    : window_(window), model_(model), curves_(curves), link_(link), now_(std::move(now)) {
    throttle_.intervalMs = dragThrottleMs;
}

EqEditController::~EqEditController() = default;

// The controls live as long as the window, which outlives its controller.
EqEditController::Controls& EqEditController::Panel() {
    if (panel_ && panel_->curve != nullptr) return *panel_;
    auto p = std::make_unique<Controls>();
    for (int n = 0; n < kMaxBands; ++n) {
        p->freq[n] = window_.find<QLineEdit>("eq_freq_", n);
        p->q[n] = window_.find<QLineEdit>("eq_q_", n);
        p->gain[n] = window_.find<QLineEdit>("eq_gain_", n);
        p->slider[n] = window_.find<QSlider>("eq_slider_", n);
        p->option[n] = window_.find<QAbstractButton>("pt_enable_", n);
    }
    p->hpFreq = window_.find<QLineEdit>(QStringLiteral("hp_freq"));
    p->lpFreq = window_.find<QLineEdit>(QStringLiteral("lp_freq"));
    p->hpType = window_.find<QComboBox>(QStringLiteral("hp_type"));
    p->lpType = window_.find<QComboBox>(QStringLiteral("lp_type"));
    p->hpSlope = window_.find<QComboBox>(QStringLiteral("hp_slop"));
    p->lpSlope = window_.find<QComboBox>(QStringLiteral("lp_slop"));
    p->bypass = window_.find<QAbstractButton>(QStringLiteral("btn_bypass"));
    p->mode = window_.find<QAbstractButton>(QStringLiteral("btn_arg_eq"));
    p->curve = window_.find<UIEqualizer>(QStringLiteral("equalizer"));
    // The other channels take the colour of their show option.
    static const QRegularExpression kColor(QStringLiteral("background:\\s*#([0-9a-fA-F]{6})"));
    QStringList colors;
    for (int o = 0; o < kOutputChannels; ++o) {
        QRgb color = kFallbackColors[o];
        if (auto* option = window_.find<QWidget>("ch_show_", o)) {
            const QVariant base = option->property("corvel_base_style");
            const auto m = kColor.match(base.isValid() ? base.toString() : option->styleSheet());
            if (m.hasMatch()) color = 0xFF000000u | m.captured(1).toUInt(nullptr, 16);
        }
        colors << QStringLiteral("#%1").arg(color, 8, 16, QLatin1Char('0'));
    }
    p->curveColors = colors.join(QLatin1Char(' '));
    panel_ = std::move(p);
    return *panel_;
}

// --- routing -----------------------------------------------------------------------------

bool EqEditController::OnNotify(const RouteTarget& target, const ui::Notify& n) {
    const bool up = n.is(ui::nt::kValueUp);
    const bool hpField = n.name == QLatin1String("hp_freq");
    const bool lpField = n.name == QLatin1String("lp_freq");
    switch (target.route) {
        case Route::CurveDrag: {
            const int kind = n.type.startsWith(QLatin1String("equalizer_hp"))   ? 1
                             : n.type.startsWith(QLatin1String("equalizer_lp")) ? 2
                                                                                : 0;
            EqualizerCallback(n.userDataInt(-1), kind, n.type.endsWith(QLatin1String("_release")));
            return true;
        }
        case Route::BandEditCommit:
            if (hpField || lpField) {
                CommitCornerFreq(hpField);
            } else if (BandFieldRow(n.name, nullptr) >= 0) {
                SetChEqEdit(target.index);
            } else {
                return false;
            }
            return true;
        case Route::BandStep: {
            if (hpField || lpField) {
                StepCornerFreq(hpField, up);
                return true;
            }
            switch (BandFieldRow(n.name, nullptr)) {
                case 0:
                    SetEqFreqUp(target.index, up);
                    return true;
                case 1:
                    SetEqQUp(target.index, up);
                    return true;
                case 2:
                    SetEqGainUp(target.index, up);
                    return true;
                default:
                    return false;
            }
        }
        case Route::BandSlider:
            SetChEqSlider(target.index);
            return true;
        case Route::BandEnable:
            OnEqEnable(target.index);
            return true;
        case Route::CrossoverOrUnit:
            if (n.name == QLatin1String("hp_type")) {
                ChangeType(true);
            } else if (n.name == QLatin1String("lp_type")) {
                ChangeType(false);
            } else if (n.name == QLatin1String("hp_slop")) {
                ChangeSlope(true);
            } else if (n.name == QLatin1String("lp_slop")) {
                ChangeSlope(false);
            } else {
                return false;  // the delay unit list
            }
            return true;
        case Route::Bypass:
            SetOutputBypass();
            return true;
        case Route::ResetEq:
            SetOutputEqReset();
            return true;
        case Route::EqMode:
            SetEqMode();
            return true;
        case Route::BandFocusNext:
        case Route::FocusMove: {
            int band = -1;
            const int row = BandFieldRow(n.name, &band);
            if (row < 0) {
                if (target.route != Route::FocusMove || (!hpField && !lpField)) return false;
                MoveCornerFocus(n.sender, n.is(ui::nt::kValueRight));
                return true;
            }
            const bool enter = target.route == Route::BandFocusNext;
            const int step = enter || n.is(ui::nt::kValueRight) ? 1 : -1;
            MoveBandFocus(n.name, band, step, enter);
            return true;
        }
        case Route::FocusChanged: {
            int band = -1;
            if (BandFieldRow(n.name, &band) >= 0) UpdateEqualizer(band);
            // Every focus change also concerns the channel strip (the delay
            // slider shows only for delay fields): not consumed here.
            return false;
        }
        default:
            return false;
    }
}

// --- helpers -----------------------------------------------------------------------------

int EqEditController::CurrentChannel() const {
    return eqedit::CurrentChannel(model_.current);
}

void EqEditController::Submit(const EditResult& edit) {
    SubmitEdit(link_, edit);
}

long long EqEditController::DragNow() {
    return now_ ? now_() : TickMs();
}

void EqEditController::SetBypassCaptionFlat(bool flat) {
    if (auto* b = Panel().bypass)
        ui::setText(b, flat ? QStringLiteral("${restore_eq}") : QStringLiteral("${bypass_eq}"));
}

bool EqEditController::AskEq(const char* text) {
    MsgButtons buttons;
    buttons.count = 2;
    return ShowMessageButtons(&window_, QStringLiteral("${tips}"), QString::fromLatin1(text),
                              buttons) == ui::kCloseConfirm;
}

// --- band commit -------------------------------------------------------------------------

void EqEditController::CommitBand(const eqedit::BandEdit& e) {
    const bool curve = e.path == BandPath::Curve;
    const EditResult r = eqedit::CommitBand(model_, e, throttle_, curve ? DragNow() : 0);
    Submit(r);
    if ((r.refresh & kRefreshEqBand) == 0) return;
    if (auto* option = Panel().option[e.band])
        ui::setChecked(option, curve ? e.gain != 0.0f : std::fabs(e.gain) > 0.001f);
    SetBypassCaptionFlat(eqedit::FlatAfterCommit(model_.current, e.band, e.path));
    if (curve) UpdateEqBandRows(CurrentChannel());
    UpdateEqualizer(e.band);
}

void EqEditController::EqualizerCallback(int index, int kind, bool release) {
    auto* view = Panel().curve;
    if (view == nullptr) return;
    if (kind == 0) {
        if (index < 0 || index >= UIEqualizer::kBandSlots) return;
        // Hovering only selects a band. The control shows a switched-off band
        // at 0 dB; taking that as an edit would switch it on and lose the gain
        // it keeps for switching on again.
        if (!release && view->dragState() == UIEqualizer::NOT_CAPTURED) return;
        const EqBand b = view->band(index);
        // The curve gives any gain and Q between pixels; the unit holds 0.1 dB
        // and thousandths of Q (and drops the rest), the panel shows the same
        // steps. Taking the nearest step keeps what is shown, stored and
        // played the same.
        const float gain = float(std::lround(double(b.gain) * 10.0)) / 10.0f;
        const float q = float(std::lround(double(b.Q) * 1000.0)) / 1000.0f;
        CommitBand({index, b.freq, q, gain, BandPath::Curve, release});
    } else {
        CommitCornerFromCurve(kind == 1, release);
    }
}

std::optional<EqEditController::BandRow> EqEditController::Row(int n) {
    if (n < 0 || n >= kMaxBands) return std::nullopt;
    const Controls& p = Panel();
    if (p.freq[n] == nullptr || p.q[n] == nullptr || p.gain[n] == nullptr || p.slider[n] == nullptr)
        return std::nullopt;
    return BandRow{p.freq[n], p.q[n], p.gain[n], p.slider[n]};
}

void EqEditController::SetChEqEdit(int n) {
    const std::optional<BandRow> row = Row(n);
    if (!row) return;
    auto [fe, qe, ge, slider] = *row;
    const EqBand& stored = ChannelBands(model_.current, CurrentChannel())[size_t(n)];

    int f = ParseFreqText(fe->text());
    if (f < kMinFreq || f > kMaxFreq) f = stored.freq;
    fe->setText(QString::asprintf("%d", f));

    const double q = std::clamp(LeadingReal(qe->text()), kMinQ, kMaxQ);
    qe->setText(QString::asprintf("%.*f", 3, q));

    // The slider holds tenths of a dB within its range: it rounds the typed gain.
    const double typed = LeadingReal(ge->text());
    ui::setValue(slider, int(std::lround(std::clamp(typed * 10.0, -1.0e6, 1.0e6))));
    const float g = float(slider->value()) / 10.0f;
    if (std::fabs(double(g) - typed) > 0.001) ge->setText(QString::asprintf("%.1f", double(g)));

    CommitBand({n, f, float(q), g, BandPath::Text, false});
}

void EqEditController::SetChEqSlider(int n) {
    const std::optional<BandRow> row = Row(n);
    if (!row) return;
    auto [fe, qe, ge, slider] = *row;
    const float g = float(slider->value()) / 10.0f;
    ge->setText(QString::asprintf("%.1f", double(g)));
    // The fields are read as they stand, but a text typed and not yet taken
    // (say "1K5" or "40") must not reach the model or the unit out of range.
    const EqBand& stored = ChannelBands(model_.current, CurrentChannel())[size_t(n)];
    int f = int(LeadingInt(fe->text()));
    if (f < kMinFreq || f > kMaxFreq) f = stored.freq;
    const double q = std::clamp(LeadingReal(qe->text()), kMinQ, kMaxQ);
    CommitBand({n, f, float(q), g, BandPath::Slider, false});
}

// --- steps -------------------------------------------------------------------------------

void EqEditController::SetEqFreqUp(int n, bool up) {
    if (n < 0 || n >= kMaxBands) return;
    auto* edit = Panel().freq[n];
    if (edit == nullptr) return;
    int f = ParseFreqText(edit->text());
    if (f < kMinFreq || f > kMaxFreq)
        f = ChannelBands(model_.current, CurrentChannel())[size_t(n)].freq;
    const std::optional<int> next = eqedit::FreqStep(f, up);
    if (!next) return;
    edit->setFocus(Qt::OtherFocusReason);
    edit->setText(QString::asprintf("%d", *next));
    SetChEqEdit(n);
    edit->selectAll();
}

void EqEditController::SetEqGainUp(int n, bool up) {
    if (n < 0 || n >= kMaxBands) return;
    auto* slider = Panel().slider[n];
    auto* edit = Panel().gain[n];
    if (slider == nullptr || edit == nullptr) return;
    if (!ui::setValue(slider, slider->value() + (up ? 1 : -1))) return;
    edit->setText(QString::asprintf("%.1f", double(slider->value()) / 10.0));
    SetChEqEdit(n);
    edit->selectAll();
}

void EqEditController::SetEqQUp(int n, bool up) {
    if (n < 0 || n >= kMaxBands) return;
    auto* edit = Panel().q[n];
    if (edit == nullptr) return;
    const std::optional<double> next = eqedit::QStep(LeadingReal(edit->text()), up);
    if (!next) return;
    edit->setText(QString::asprintf("%.*f", 3, *next));
    SetChEqEdit(n);
    edit->selectAll();
}

// --- crossover ---------------------------------------------------------------------------

void EqEditController::ShowCornerFreq(bool high) {
    const Crossover& x = model_.current.channels[CurrentChannel()].crossover;
    if (auto* e = Panel().CornerFreq(high))
        e->setText(QString::asprintf("%dHz", high ? x.hp.fs : x.lp.fs));
}

void EqEditController::CommitCornerFromCurve(bool high, bool release) {
    auto* view = Panel().curve;
    if (view == nullptr) return;
    const int freq = high ? view->hpFreq() : view->lpFreq();
    const EditResult r =
        eqedit::CommitCornerFromCurve(model_, high, freq, release, throttle_, DragNow());
    Submit(r);
    if ((r.refresh & kRefreshCrossover) == 0) return;
    ShowCornerFreq(high);
    UpdateEqualizer(-1);
}

void EqEditController::CommitCornerFreq(bool high) {
    auto* edit = Panel().CornerFreq(high);
    if (edit == nullptr) return;
    const EditResult r = eqedit::CommitCornerFreq(model_, high, ParseFreqText(edit->text()));
    Submit(r);
    ShowCornerFreq(high);
    edit->selectAll();
    UpdateEqualizer(-1);
}

void EqEditController::StepCornerFreq(bool high, bool up) {
    auto* edit = Panel().CornerFreq(high);
    if (edit == nullptr) return;
    const std::optional<int> next = eqedit::FreqStep(ParseFreqText(edit->text()), up);
    if (!next) return;
    // The focus first: a field it leaves takes its typed value before the step.
    edit->setFocus(Qt::OtherFocusReason);
    const EditResult r = eqedit::StepCornerFreq(model_, high, *next);
    Submit(r);
    ShowCornerFreq(high);
    edit->selectAll();
    UpdateEqualizer(-1);
}

void EqEditController::ChangeSlope(bool high) {
    auto* combo = high ? Panel().hpSlope : Panel().lpSlope;
    if (combo == nullptr) return;
    const EditResult r = eqedit::ChangeSlope(model_, high, combo->currentIndex());
    Submit(r);
    if (r.refresh & kRefreshCrossover) UpdateEqualizer(-1);
}

void EqEditController::ChangeType(bool high) {
    auto* combo = high ? Panel().hpType : Panel().lpType;
    auto* slopes = high ? Panel().hpSlope : Panel().lpSlope;
    if (combo == nullptr) return;
    const int type = combo->currentIndex();
    const Crossover& x = model_.current.channels[CurrentChannel()].crossover;
    if (type < 0 || type == (high ? x.hp.type : x.lp.type)) return;
    if (type == FILTER_LINKWITZ_RILEY) {
        // The slope list's own change goes first: the even slope is stored
        // and sent before the type.
        if (slopes != nullptr && slopes->currentIndex() % 2 == 1)
            ui::selectItem(slopes, slopes->currentIndex() + 1, true);
        SetOddSlopesHidden(slopes, true);
    } else {
        SetOddSlopesHidden(slopes, false);
    }
    const EditResult r = eqedit::ChangeType(model_, high, type);
    Submit(r);
    if (r.refresh & kRefreshCrossover) UpdateEqualizer(-1);
}

// --- band switches and the EQ buttons ----------------------------------------------------

void EqEditController::OnEqEnable(int n) {
    const SceneConfig& s = model_.current;
    const int c = CurrentChannel();
    if (n < 0 || n >= BandCount(s, c)) return;
    auto* slider = Panel().slider[n];
    auto* edit = Panel().gain[n];
    auto* option = Panel().option[n];
    if (slider == nullptr) return;
    const EditResult r = eqedit::OnEqEnable(model_, n, slider->value());
    Submit(r);
    if (r.refresh & kRefreshEqBand) {
        const EqBand& b = ChannelBands(s, c)[size_t(n)];
        const bool on = b.enable != 0;
        ui::setChecked(option, on);
        ui::setValue(slider, on ? int(std::lround(double(b.gain) * 10.0)) : 0);
        if (edit != nullptr)
            edit->setText(on ? QString::asprintf("%.1f", double(b.gain)) : QStringLiteral("0.0"));
        // The curves once every follower holds the new state.
        UpdateEqualizer(-1);
    }

    ui::setChecked(option, slider->value() != 0);
    bool anyLit = false;
    for (int i = 0; i < BandCount(s, c) && !anyLit; ++i)
        if (auto* o = Panel().option[i]) anyLit = o->isChecked();
    SetBypassCaptionFlat(!anyLit);
}

void EqEditController::SetOutputBypass() {
    const int c = CurrentChannel();
    int shown = 0;  // tenths of a dB, as the sliders show them
    for (int i = 0; i < BandCount(model_.current, c); ++i)
        if (auto* slider = Panel().slider[i]) shown += std::abs(slider->value());
    const eqedit::BypassChoice choice = eqedit::BypassQuestion(model_.current, shown);
    if (choice == eqedit::BypassChoice::Bypass && !AskEq("${bypass_all_eq_tips}")) return;
    if (choice == eqedit::BypassChoice::Restore && !AskEq("${restore_all_eq_tips}")) return;
    const EditResult r = eqedit::SetOutputBypass(model_, choice);
    Submit(r);
    if (r.refresh & kRefreshEqBypass) ShowBypassCaption();
    UpdateEqBandRows(c);
    UpdateEqualizer(-1);
}

void EqEditController::SetOutputEqReset() {
    if (!AskEq("${reset_all_eq_tips}")) return;
    const EditResult r = eqedit::SetOutputEqReset(model_);
    Submit(r);
    UpdateEqBandRows(CurrentChannel());
    // Reset bands are flat but not bypassed: the button offers the bypass.
    SetBypassCaptionFlat(false);
    UpdateEqualizer(-1);
}

void EqEditController::SetEqMode() {
    auto* toggle = Panel().mode;
    // The click has already flipped a checkable toggle; the mode decides.
    if (!AskEq(peqMode_ ? "${geq_mode_tips}" : "${peq_mode_tips}")) {
        ui::setChecked(toggle, peqMode_);
        return;
    }
    peqMode_ = !peqMode_;
    if (toggle != nullptr) {
        ui::setChecked(toggle, peqMode_);
        ui::setText(toggle,
                    peqMode_ ? QStringLiteral("${peq_mode}") : QStringLiteral("${geq_mode}"));
    }
    UpdateEqBandRows(CurrentChannel());
    if (auto* view = Panel().curve) view->SetDragAllDirection(peqMode_ ? 1 : 0);
    UpdateEqualizer(-1);
}

// --- focus chain of the band table -------------------------------------------------------

// Enter runs down a band's column (frequency, Q, gain, then the next band);
// the arrows run along a row and on into the next (or previous) row. Fields
// that cannot take the focus (bands beyond the channel's count, frequency and
// Q in GEQ mode) are passed over; the chain wraps.
void EqEditController::MoveBandFocus(const QString& name, int band, int step, bool alongColumn) {
    const int row = BandFieldRow(name, nullptr);
    if (row < 0 || band < 0 || band >= kMaxBands) return;
    constexpr int kFields = 3 * kMaxBands;
    int pos = alongColumn ? band * 3 + row : row * kMaxBands + band;
    for (int tries = 0; tries < kFields; ++tries) {
        pos = (pos + step + kFields) % kFields;
        const int r = alongColumn ? pos % 3 : pos / kMaxBands;
        const int b = alongColumn ? pos / 3 : pos % kMaxBands;
        auto* field = Panel().Field(r, b);
        if (field == nullptr || !field->isEnabled()) continue;
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        return;
    }
}

// The crossover fields pass the focus on along the window's focus order, to
// the previous or next edit field that can take it.
void EqEditController::MoveCornerFocus(QWidget* from, bool forward) {
    QWidget* w = from;
    for (int guard = 0; w != nullptr && guard < 2000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w == nullptr || w == from) return;
        auto* edit = qobject_cast<QLineEdit*>(w);
        if (edit == nullptr || !edit->isVisible() || !edit->isEnabled() ||
            !(edit->focusPolicy() & Qt::TabFocus))
            continue;
        edit->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        edit->selectAll();
        return;
    }
}

// --- display -----------------------------------------------------------------------------

void EqEditController::ShowBand(int channel, int band) {
    const SceneConfig& s = model_.current;
    if (channel < 0 || channel >= kOutputChannels || band < 0 || band >= kMaxBands) return;
    const EqBand& b = ChannelBands(s, channel)[size_t(band)];
    const bool bypassed = s.channels[channel].bypass != 0;
    auto* slider = Panel().slider[band];
    auto* gain = Panel().gain[band];
    auto* option = Panel().option[band];
    if (bypassed) {
        if (slider) ui::setValue(slider, 0);
        if (gain) gain->setText(QString::asprintf("%.1f", 0.0));
        if (option) ui::setChecked(option, false);
    } else {
        if (slider) ui::setValue(slider, int(std::lround(double(b.gain) * 10.0)));
        if (gain) gain->setText(QString::asprintf("%.1f", double(b.gain)));
        if (option) ui::setChecked(option, b.gain != 0.0f);
    }
    if (auto* f = Panel().freq[band]) f->setText(QString::asprintf("%d", b.freq));
    if (auto* q = Panel().q[band]) q->setText(QString::asprintf("%.*f", 3, double(b.Q)));
}

void EqEditController::UpdateEqBandRows(int channel) {
    const SceneConfig& s = model_.current;
    if (channel < 0 || channel >= kOutputChannels) return;
    const auto bands = ChannelBands(s, channel);
    const int count = BandCount(s, channel);
    const bool bypassed = s.channels[channel].bypass != 0;
    const Controls& panel = Panel();
    for (int n = 0; n < kMaxBands; ++n) {
        QLineEdit* f = panel.freq[n];
        QLineEdit* q = panel.q[n];
        QLineEdit* g = panel.gain[n];
        QSlider* slider = panel.slider[n];
        QAbstractButton* option = panel.option[n];
        const bool used = n < count;
        const EqBand& b = bands[size_t(n)];
        const bool active = used && !bypassed && b.enable != 0;
        if (f) {
            f->setEnabled(used && peqMode_);
            SetFieldText(f, used ? QString::asprintf("%d", b.freq) : QStringLiteral("0"));
        }
        if (q) {
            q->setEnabled(used && peqMode_);
            SetFieldText(q, used ? QString::asprintf("%.*f", 3, double(b.Q)) : QStringLiteral("0"));
        }
        if (g) {
            g->setEnabled(used);
            SetFieldText(g, QString::asprintf("%.1f", active ? double(b.gain) : 0.0));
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

void EqEditController::SetFreqDivider(int channel) {
    if (channel < 0 || channel >= kOutputChannels) return;
    const Crossover& x = model_.current.channels[channel].crossover;
    if (auto* c = Panel().hpType) ui::selectItem(c, x.hp.type);
    if (auto* c = Panel().lpType) ui::selectItem(c, x.lp.type);
    if (auto* c = Panel().hpSlope) ui::selectItem(c, x.hp.slope);
    if (auto* c = Panel().lpSlope) ui::selectItem(c, x.lp.slope);
    if (auto* e = Panel().hpFreq) e->setText(QString::asprintf("%dHz", x.hp.fs));
    if (auto* e = Panel().lpFreq) e->setText(QString::asprintf("%dHz", x.lp.fs));
}

void EqEditController::ShowBypassCaption() {
    SetBypassCaptionFlat(model_.current.channels[CurrentChannel()].bypass != 0);
}

void EqEditController::UpdateEqualizer(int selected) {
    const long long t0 = TickMs();
    const SceneConfig& s = model_.current;
    const int c = CurrentChannel();
    const eqedit::EqFollowers fol = eqedit::Followers(s, c);
    curves_.UpdateChannelCurve(s, c);
    if (fol.partner >= 0) curves_.UpdateChannelCurve(s, fol.partner);
    for (int i = 0; i < fol.groupCount; ++i)
        if (fol.group[i] != c && fol.group[i] != fol.partner)
            curves_.UpdateChannelCurve(s, fol.group[i]);
    LogPrint("UpdateEqualizer 0 cost time %d ms\n", int(TickMs() - t0));

    const long long t1 = TickMs();
    if (auto* view = Panel().curve) {
        // The window's scale value counts 96 as 100 %.
        if (const int scale = window_.scaleValue(); scale > 0) view->SetDpiScale(scale * 100 / 96);
        view->SetDragAllDirection(peqMode_ ? 1 : 0);
        // Band display records: a bypassed EQ or a disabled band shows a flat gain.
        const OutputChannel& ch = s.channels[c];
        const auto stored = ChannelBands(s, c);
        const int count = std::min(BandCount(s, c), int(UIEqualizer::kBandSlots));
        EqBand shownBands[UIEqualizer::kBandSlots] = {};
        for (int i = 0; i < count; ++i) {
            shownBands[i] = stored[size_t(i)];
            if (ch.bypass == 1 || shownBands[i].enable == 0) shownBands[i].gain = 0.0f;
        }
        view->SetBypassed(ch.bypass == 1);
        view->SetBands(shownBands, count, selected);
        view->setCurEqHpLp(ch.crossover.hp.fs, ch.crossover.lp.fs);
    }
    HandCurves();
    LogPrint("UpdateEqualizer 1 cost time %d ms\n", int(TickMs() - t1));
}

// All eight channels' curves, the current channel and the show flags.
void EqEditController::HandCurves() {
    auto* view = Panel().curve;
    if (view == nullptr) return;
    const SceneConfig& s = model_.current;
    Controls& panel = Panel();
    if (!panel.colorsHanded) {
        view->SetAttribute(QStringLiteral("curvecolor"), panel.curveColors);
        panel.colorsHanded = true;
    }
    int shown[kOutputChannels];
    for (int o = 0; o < kOutputChannels; ++o) shown[o] = s.showOutChEqualizer[o];
    view->SetCurves(curves_.curveFreq, curves_.curveDb, kOutputChannels, CurrentChannel(), shown);
}

void EqEditController::SetChannelCurveShown(int channel, bool shown) {
    if (channel < 0 || channel >= kOutputChannels) return;
    model_.current.showOutChEqualizer[channel] = shown ? 1 : 0;
    curves_.UpdateChannelCurve(model_.current, channel);
    HandCurves();
}

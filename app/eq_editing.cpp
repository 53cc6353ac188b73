#include "app/equalizer_manager.h"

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
#include "curve_view/ui_equalizer.h"
#include "model/model.h"
#include "panels/dialogs.h"
#include "ui/hooks.h"
#include "ui/language.h"
#include "ui/modal.h"
#include "ui/post.h"

// EQ and crossover editing of the current output channel: the band rows, the
// crossover fields, the EQ buttons and the curve control. Every edit changes
// the current scene first, then the channels that follow the current one (its
// partner and its trim-link group), then goes to the unit through the queue.

namespace {

constexpr double kQStep = 0.002;
constexpr int kFreqSteps = 200;      // logarithmic steps from 20 Hz to 20 kHz
constexpr int kTrimLinkOutputs = 6;  // outputs 6 and 7 never join a trim-link group
constexpr uint8_t kFilterHighPass = 2;
constexpr uint8_t kFilterLowPass = 1;

// Curve colours when a channel's show option carries none.
constexpr QRgb kFallbackColors[kOutputChannels] = {0xFFFF5A5Au, 0xFF5AA0FFu, 0xFF5AE07Au,
                                                   0xFFFFC94Au, 0xFFC77DFFu, 0xFF4AE0E0u,
                                                   0xFFFF8A3Du, 0xFFB0B0B0u};

int BandCount(const SceneConfig& s, int channel) {
    return std::clamp(s.channels[channel].eqSize, 0, kMaxBands);
}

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

// One step on the logarithmic scale of 200 steps between 20 Hz and 20 kHz; a
// step that rounds back to f is taken twice. f must lie within 20 ... 20000.
int LogFreqStep(int f, bool up) {
    const double lo = std::log10(double(kFreqMinHz));
    const double span = std::log10(double(kFreqMaxHz)) - lo;
    const int s = int(kFreqSteps * (std::log10(double(f)) - lo) / span);
    auto at = [&](int step) {
        step = std::clamp(step, 0, kFreqSteps);
        return int(std::lround(std::pow(10.0, lo + span * step / kFreqSteps)));
    };
    const int dir = up ? 1 : -1;
    int next = at(s + dir);
    if (next == f) next = at(s + 2 * dir);
    return next;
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

struct EqualizerManager::EqPanelControls {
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
};

// The controls live as long as the window, which outlives its controller.
EqualizerManager::EqPanelControls& EqualizerManager::Panel() {
    if (eqPanel_ && eqPanel_->curve != nullptr) return *eqPanel_;
    auto p = std::make_shared<EqPanelControls>();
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
    eqPanel_ = std::move(p);
    return *eqPanel_;
}

// --- routing -----------------------------------------------------------------------------

bool EqualizerManager::OnEqNotify(const RouteTarget& target, const ui::Notify& n) {
    const bool up = n.is(ui::nt::kValueUp);
    switch (target.route) {
        case Route::CurveDrag: {
            const int kind = n.type.startsWith(QLatin1String("equalizer_hp"))   ? 1
                             : n.type.startsWith(QLatin1String("equalizer_lp")) ? 2
                                                                                : 0;
            EqualizerCallback(n.userDataInt(-1), kind, n.type.endsWith(QLatin1String("_release")));
            return true;
        }
        case Route::BandEditCommit:
            if (n.name == QLatin1String("hp_freq")) {
                SetHpFreq();
            } else if (n.name == QLatin1String("lp_freq")) {
                SetLpFreq();
            } else if (BandFieldRow(n.name, nullptr) >= 0) {
                SetChEqEdit(target.index);
            } else {
                return false;
            }
            return true;
        case Route::BandStep: {
            if (n.name == QLatin1String("hp_freq")) {
                SetHpFreqUp(up);
                return true;
            }
            if (n.name == QLatin1String("lp_freq")) {
                SetLpFreqUp(up);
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
                SetHpType();
            } else if (n.name == QLatin1String("lp_type")) {
                SetLpType();
            } else if (n.name == QLatin1String("hp_slop")) {
                SetHpSlope();
            } else if (n.name == QLatin1String("lp_slop")) {
                SetLpSlope();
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
                if (target.route != Route::FocusMove ||
                    (n.name != QLatin1String("hp_freq") && n.name != QLatin1String("lp_freq")))
                    return false;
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

int EqualizerManager::CurrentChannel() const {
    return std::clamp(model_.current.currOutChannel, 0, kOutputChannels - 1);
}

EqualizerManager::EqFollowers EqualizerManager::Followers(int c) const {
    EqFollowers f;
    const SceneConfig& s = model_.current;
    if (c < 0 || c >= kOutputChannels) return f;
    if (s.linkMode == 1 && s.linkOutputs[c] != -1) {
        const int p = s.linkOutputs[c];
        if (p >= 0 && p < kOutputChannels && p != c) f.partner = p;  // a corrupt entry names none
    } else if (s.bridgeOutputs[c / 2] != 0) {
        f.partner = c ^ 1;
    }
    if (s.linkSel[c] > 0 && c < kTrimLinkOutputs)
        for (int m = 0; m < kTrimLinkOutputs; ++m)
            if (s.linkSel[m] == s.linkSel[c]) f.group[f.groupCount++] = m;
    return f;
}

void EqualizerManager::SendBand(int channel, int band, float gain) {
    const SceneConfig& s = model_.current;
    const EqBand& b = ChannelBands(s, channel)[size_t(band)];
    link_->EQ_Ctrl(uint8_t(s.sceneId), 0, uint8_t(channel), uint8_t(band),
                   uint16_t(std::clamp(b.freq, 0, 0xFFFF)), b.Q, gain, false);
}

void EqualizerManager::SendFilter(int channel, bool high) {
    const SceneConfig& s = model_.current;
    const FilterSection& x =
        high ? s.channels[channel].crossover.hp : s.channels[channel].crossover.lp;
    link_->Filter_Ctrl(
        uint8_t(s.sceneId), 0, uint8_t(channel), high ? kFilterHighPass : kFilterLowPass,
        uint16_t(std::clamp(x.fs, 0, 0xFFFF)), uint8_t(x.slope), uint8_t(x.type), false);
}

void EqualizerManager::SendEqBypass(int channel) {
    const SceneConfig& s = model_.current;
    const uint8_t flag = s.channels[channel].bypass;
    link_->PEQ_Bypass_Ctrl(uint8_t(s.sceneId), 0, uint8_t(channel), uint8_t(channel),
                           std::span<const uint8_t>(&flag, 1), false);
}

void EqualizerManager::SetBypassCaptionFlat(bool flat) {
    if (auto* b = Panel().bypass)
        ui::setText(b, flat ? QStringLiteral("${restore_eq}") : QStringLiteral("${bypass_eq}"));
}

bool EqualizerManager::AskEq(const char* text) {
    MsgButtons buttons;
    buttons.count = 2;
    return ShowMessageButtons(&window_, QStringLiteral("${tips}"), QString::fromLatin1(text),
                              buttons) == ui::kCloseConfirm;
}

// --- band commit -------------------------------------------------------------------------

// A bypassed channel shows its gains as 0; the first edit takes it out of
// bypass with exactly those zeros, on the unit as well.
void EqualizerManager::LeaveBypass(int c, const EqFollowers& f) {
    SceneConfig& s = model_.current;
    auto zero = [&](int ch) {
        auto bands = ChannelBands(s, ch);
        for (int i = 0; i < BandCount(s, ch); ++i) {
            EqBand& b = bands[size_t(i)];
            if (std::fabs(b.gain) <= 0.001f) continue;
            b.gain = 0.0f;
            b.enable = 1;
            SendBand(ch, i, 0.0f);
        }
    };
    zero(c);
    for (int i = 0; i < f.groupCount; ++i)
        if (f.group[i] != c && s.channels[f.group[i]].bypass == 1) zero(f.group[i]);
    if (f.partner >= 0) zero(f.partner);
}

void EqualizerManager::CommitBand(int j, int freq, float q, float g, BandPath path, bool release) {
    SceneConfig& s = model_.current;
    const int c = CurrentChannel();
    if (j < 0 || j >= BandCount(s, c)) return;
    const EqFollowers fol = Followers(c);
    OutputChannel& ch = s.channels[c];
    const bool curve = path == BandPath::Curve;

    if (!curve && ch.bypass == 1) LeaveBypass(c, fol);
    if ((curve && !release) || path == BandPath::Text) {
        const EqBand& old = ChannelBands(s, c)[size_t(j)];
        const bool sameGain = std::fabs(double(g) - double(old.gain)) < 0.01 ||
                              (curve && ch.bypass == 1 && std::fabs(g) < 0.001f);
        if (freq == old.freq && std::fabs(double(q) - double(old.Q)) + 0.001 < 0.002 &&
            old.enable != 0 && sameGain)
            return;
    }
    if (curve && ch.bypass == 1 && std::fabs(g) > 0.001f) LeaveBypass(c, fol);

    EqBand& b = ChannelBands(s, c)[size_t(j)];
    const int df = freq - b.freq;
    const float dq = q - b.Q;
    const float dg = g - b.gain;
    b = EqBand{g, q, freq, 1};

    // Trim-link members follow by the differences, each within its limits;
    // a member with fewer bands has no band j and is left alone.
    for (int i = 0; i < fol.groupCount; ++i) {
        const int m = fol.group[i];
        if (m == c || j >= BandCount(s, m)) continue;
        EqBand& mb = ChannelBands(s, m)[size_t(j)];
        mb.Q = float(std::clamp(double(mb.Q + dq), kQMin, kQMax));
        mb.freq = std::clamp(mb.freq + df, kFreqMinHz, kFreqMaxHz);
        mb.gain = std::clamp(mb.gain + dg, kBandGainMinDb, kBandGainMaxDb);
        mb.enable = 1;
        SendBand(m, j, mb.gain);
    }
    const int p = fol.partner;
    const bool partnerBand = p >= 0 && j < BandCount(s, p);
    if (partnerBand) ChannelBands(s, p)[size_t(j)] = EqBand{g, q, freq, 1};

    if (auto* option = Panel().option[j])
        ui::setChecked(option, curve ? g != 0.0f : std::fabs(g) > 0.001f);

    bool flat = false;
    if (g == 0.0f) {
        const auto bands = ChannelBands(s, c);
        if (path == BandPath::Slider) {
            double sum = 0.0;
            for (int i = 0; i < BandCount(s, c); ++i)
                sum += std::fabs(double(bands[size_t(i)].gain));
            flat = sum < 0.01;
        } else {
            // Whole decibels: a channel whose bands all lie within +-1 dB is flat.
            int sum = 0;
            for (int i = 0; i < BandCount(s, c); ++i)
                sum = int(float(sum) + std::fabs(bands[size_t(i)].gain));
            flat = sum == 0;
        }
    }
    SetBypassCaptionFlat(flat);

    const uint8_t flag = flat ? 1 : 0;
    auto syncFlags = [&](bool withPartner) {
        if (ch.bypass != flag) {
            ch.bypass = flag;
            SendEqBypass(c);
        }
        for (int i = 0; i < fol.groupCount; ++i) {
            const int m = fol.group[i];
            if (m == c || s.channels[m].bypass == ch.bypass) continue;
            s.channels[m].bypass = ch.bypass;
            SendEqBypass(m);
        }
        if (withPartner && p >= 0 && s.channels[p].bypass != ch.bypass) {
            s.channels[p].bypass = ch.bypass;
            SendEqBypass(p);
        }
    };

    if (curve) {
        const long long now = Now();
        if (release || now - lastEqSendTick > timing_.dragThrottleMs) {
            lastEqSendTick = now;
            SendBand(c, j, g);
            syncFlags(false);
            if (p >= 0) {
                if (partnerBand) SendBand(p, j, g);
                if (s.channels[p].bypass != ch.bypass) {
                    s.channels[p].bypass = ch.bypass;
                    SendEqBypass(p);
                }
            }
        }
        UpdateEqBandRows(c);
        UpdateEqualizer(j);
    } else {
        syncFlags(true);
        UpdateEqualizer(j);
        SendBand(c, j, g);
        if (partnerBand) SendBand(p, j, g);
    }
}

void EqualizerManager::EqualizerCallback(int index, int kind, bool release) {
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
        CommitBand(index, b.freq, q, gain, BandPath::Curve, release);
    } else {
        CommitCornerFromCurve(kind == 1, release);
    }
}

void EqualizerManager::SetChEqEdit(int n) {
    if (n < 0 || n >= kMaxBands) return;
    auto* fe = Panel().freq[n];
    auto* qe = Panel().q[n];
    auto* ge = Panel().gain[n];
    auto* slider = Panel().slider[n];
    if (fe == nullptr || qe == nullptr || ge == nullptr || slider == nullptr) return;
    const int c = CurrentChannel();
    const EqBand& stored = ChannelBands(model_.current, c)[size_t(n)];

    int f = ParseFreqText(fe->text());
    if (f < kFreqMinHz || f > kFreqMaxHz) f = stored.freq;
    fe->setText(QString::asprintf("%d", f));

    const double q = std::clamp(LeadingReal(qe->text()), kQMin, kQMax);
    qe->setText(QString::asprintf("%.*f", 3, q));

    // The slider holds tenths of a dB within its range: it rounds the typed gain.
    const double typed = LeadingReal(ge->text());
    ui::setValue(slider, int(std::lround(std::clamp(typed * 10.0, -1.0e6, 1.0e6))));
    const float g = float(slider->value()) / 10.0f;
    if (std::fabs(double(g) - typed) > 0.001) ge->setText(QString::asprintf("%.1f", double(g)));

    CommitBand(n, f, float(q), g, BandPath::Text, false);
}

void EqualizerManager::SetChEqSlider(int n) {
    if (n < 0 || n >= kMaxBands) return;
    auto* fe = Panel().freq[n];
    auto* qe = Panel().q[n];
    auto* ge = Panel().gain[n];
    auto* slider = Panel().slider[n];
    if (fe == nullptr || qe == nullptr || ge == nullptr || slider == nullptr) return;
    const float g = float(slider->value()) / 10.0f;
    ge->setText(QString::asprintf("%.1f", double(g)));
    // The fields are read as they stand, but a text typed and not yet taken
    // (say "1K5" or "40") must not reach the model or the unit out of range.
    const EqBand& stored = ChannelBands(model_.current, CurrentChannel())[size_t(n)];
    int f = int(LeadingInt(fe->text()));
    if (f < kFreqMinHz || f > kFreqMaxHz) f = stored.freq;
    const double q = std::clamp(LeadingReal(qe->text()), kQMin, kQMax);
    CommitBand(n, f, float(q), g, BandPath::Slider, false);
}

// --- steps -------------------------------------------------------------------------------

void EqualizerManager::SetEqFreqUp(int n, bool up) {
    if (n < 0 || n >= kMaxBands) return;
    auto* edit = Panel().freq[n];
    if (edit == nullptr) return;
    int f = ParseFreqText(edit->text());
    if (f < kFreqMinHz || f > kFreqMaxHz)
        f = std::clamp(ChannelBands(model_.current, CurrentChannel())[size_t(n)].freq, kFreqMinHz,
                       kFreqMaxHz);
    if ((up && f >= kFreqMaxHz) || (!up && f <= kFreqMinHz)) return;
    edit->setFocus(Qt::OtherFocusReason);
    edit->setText(QString::asprintf("%d", LogFreqStep(f, up)));
    SetChEqEdit(n);
    edit->selectAll();
}

void EqualizerManager::SetEqGainUp(int n, bool up) {
    if (n < 0 || n >= kMaxBands) return;
    auto* slider = Panel().slider[n];
    auto* edit = Panel().gain[n];
    if (slider == nullptr || edit == nullptr) return;
    if (!ui::setValue(slider, slider->value() + (up ? 1 : -1))) return;
    edit->setText(QString::asprintf("%.1f", double(slider->value()) / 10.0));
    SetChEqEdit(n);
    edit->selectAll();
}

void EqualizerManager::SetEqQUp(int n, bool up) {
    if (n < 0 || n >= kMaxBands) return;
    auto* edit = Panel().q[n];
    if (edit == nullptr) return;
    const double q = LeadingReal(edit->text());
    if ((up && std::fabs(q - kQMax) < 0.001) || (!up && std::fabs(q - kQMin) < 0.001)) return;
    const double next = std::clamp(q + (up ? kQStep : -kQStep), kQMin, kQMax);
    edit->setText(QString::asprintf("%.*f", 3, next));
    SetChEqEdit(n);
    edit->selectAll();
}

// --- crossover ---------------------------------------------------------------------------

void EqualizerManager::CommitCornerFromCurve(bool high, bool release) {
    auto* view = Panel().curve;
    if (view == nullptr) return;
    const int freq = high ? view->hpFreq() : view->lpFreq();
    if (freq < kFreqMinHz || freq > kFreqMaxHz) return;  // a hidden marker holds no frequency
    SceneConfig& s = model_.current;
    const int c = CurrentChannel();
    auto section = [&](int ch) -> FilterSection& {
        return high ? s.channels[ch].crossover.hp : s.channels[ch].crossover.lp;
    };
    section(c).fs = freq;
    if (auto* e = (high ? Panel().hpFreq : Panel().lpFreq))
        e->setText(QString::asprintf("%dHz", freq));
    const long long now = Now();
    if (release || now - lastEqSendTick > timing_.dragThrottleMs) {
        lastEqSendTick = now;
        const EqFollowers fol = Followers(c);
        SendFilter(c, high);
        for (int i = 0; i < fol.groupCount; ++i) {
            section(fol.group[i]).fs = freq;
            SendFilter(fol.group[i], high);
        }
        if (fol.partner >= 0) {
            section(fol.partner).fs = freq;
            SendFilter(fol.partner, high);
        }
    }
    UpdateEqualizer(-1);
}

void EqualizerManager::CommitCornerFreq(bool high) {
    auto* edit = (high ? Panel().hpFreq : Panel().lpFreq);
    if (edit == nullptr) return;
    SceneConfig& s = model_.current;
    const int c = CurrentChannel();
    const Crossover& x = s.channels[c].crossover;
    int v = ParseFreqText(edit->text());
    if (high) {
        // The high-pass never rises above the low-pass corner.
        if (v > x.lp.fs)
            v = x.lp.fs;
        else
            v = std::clamp(v, kFreqMinHz, kFreqMaxHz);
    } else {
        if (v < x.hp.fs)
            v = x.hp.fs;
        else
            v = std::clamp(v, kFreqMinHz, kFreqMaxHz);
    }
    edit->setText(QString::asprintf("%dHz", v));
    edit->selectAll();
    ApplyCrossoverEdit(high, [v](FilterSection& f) { f.fs = v; });
}

void EqualizerManager::SetHpFreq() {
    CommitCornerFreq(true);
}

void EqualizerManager::SetLpFreq() {
    CommitCornerFreq(false);
}

void EqualizerManager::StepCornerFreq(bool high, bool up) {
    auto* edit = (high ? Panel().hpFreq : Panel().lpFreq);
    if (edit == nullptr) return;
    const Crossover& x = model_.current.channels[CurrentChannel()].crossover;
    const int f = std::clamp(ParseFreqText(edit->text()), kFreqMinHz, kFreqMaxHz);
    if ((up && f >= kFreqMaxHz) || (!up && f <= kFreqMinHz)) return;
    edit->setFocus(Qt::OtherFocusReason);
    int next = LogFreqStep(f, up);
    next = high ? std::min(next, x.lp.fs) : std::max(next, x.hp.fs);
    edit->setText(QString::asprintf("%dHz", next));
    CommitCornerFreq(high);
}

void EqualizerManager::SetHpFreqUp(bool up) {
    StepCornerFreq(true, up);
}

void EqualizerManager::SetLpFreqUp(bool up) {
    StepCornerFreq(false, up);
}

void EqualizerManager::ChangeSlope(bool high) {
    auto* combo = (high ? Panel().hpSlope : Panel().lpSlope);
    if (combo == nullptr) return;
    const int slope = combo->currentIndex();
    SceneConfig& s = model_.current;
    const int c = CurrentChannel();
    auto section = [&](int ch) -> FilterSection& {
        return high ? s.channels[ch].crossover.hp : s.channels[ch].crossover.lp;
    };
    if (slope < 0 || slope == section(c).slope) return;
    ApplyCrossoverEdit(high, [slope](FilterSection& f) {
        f.slope = slope;
        f.bypass = slope == 0 ? 1 : 0;  // a section is off exactly at slope 0
    });
}

void EqualizerManager::ChangeType(bool high) {
    auto* combo = (high ? Panel().hpType : Panel().lpType);
    auto* slopes = (high ? Panel().hpSlope : Panel().lpSlope);
    if (combo == nullptr) return;
    const int type = combo->currentIndex();
    SceneConfig& s = model_.current;
    const int c = CurrentChannel();
    auto section = [&](int ch) -> FilterSection& {
        return high ? s.channels[ch].crossover.hp : s.channels[ch].crossover.lp;
    };
    if (type < 0 || type == section(c).type) return;
    if (type == FILTER_LINKWITZ_RILEY) {
        // The slope list's own change goes first: the even slope is stored
        // and sent before the type.
        if (slopes != nullptr && slopes->currentIndex() % 2 == 1)
            ui::selectItem(slopes, slopes->currentIndex() + 1, true);
        SetOddSlopesHidden(slopes, true);
    } else {
        SetOddSlopesHidden(slopes, false);
    }
    const int stored =
        type >= FILTER_BUTTERWORTH && type <= FILTER_BESSEL ? type : FILTER_BUTTERWORTH;
    ApplyCrossoverEdit(high, [stored](FilterSection& f) { f.type = stored; });
}

// A crossover section edit of the current channel: the channel, its trim-link
// group (each member sent at once) and its partner take it; then the curves,
// then the channel and the partner are sent.
void EqualizerManager::ApplyCrossoverEdit(bool high,
                                          const std::function<void(FilterSection&)>& edit) {
    SceneConfig& s = model_.current;
    const int c = CurrentChannel();
    auto section = [&](int ch) -> FilterSection& {
        return high ? s.channels[ch].crossover.hp : s.channels[ch].crossover.lp;
    };
    const EqFollowers fol = Followers(c);
    edit(section(c));
    for (int i = 0; i < fol.groupCount; ++i) {
        edit(section(fol.group[i]));
        SendFilter(fol.group[i], high);
    }
    if (fol.partner >= 0) edit(section(fol.partner));
    UpdateEqualizer(-1);
    SendFilter(c, high);
    if (fol.partner >= 0) SendFilter(fol.partner, high);
}

void EqualizerManager::SetHpType() {
    ChangeType(true);
}

void EqualizerManager::SetLpType() {
    ChangeType(false);
}

void EqualizerManager::SetHpSlope() {
    ChangeSlope(true);
}

void EqualizerManager::SetLpSlope() {
    ChangeSlope(false);
}

// --- band switches and the EQ buttons ----------------------------------------------------

void EqualizerManager::OnEqEnable(int n) {
    SceneConfig& s = model_.current;
    const int c = CurrentChannel();
    if (n < 0 || n >= BandCount(s, c)) return;
    auto* slider = Panel().slider[n];
    auto* edit = Panel().gain[n];
    auto* option = Panel().option[n];
    if (slider == nullptr) return;
    EqBand& b = ChannelBands(s, c)[size_t(n)];
    bool changed = false;
    if (b.enable != 0 && slider->value() != 0) {
        // Off: the unit gets gain 0; the model keeps the gain for switching on.
        b.enable = 0;
        ui::setChecked(option, false);
        ui::setValue(slider, 0);
        if (edit != nullptr) edit->setText(QStringLiteral("0.0"));
        SendBand(c, n, 0.0f);
        changed = true;
    } else if (b.enable == 0 &&
               std::fabs(double(b.gain) - double(slider->value()) / 10.0) > 0.001) {
        b.enable = 1;
        ui::setChecked(option, true);
        ui::setValue(slider, int(std::lround(double(b.gain) * 10.0)));
        if (edit != nullptr) edit->setText(QString::asprintf("%.1f", double(b.gain)));
        SendBand(c, n, b.gain);
        changed = true;
    }
    const EqFollowers fol = Followers(c);
    auto follow = [&](int ch) {
        if (n >= BandCount(s, ch)) return;  // no band n on that channel
        EqBand& mb = ChannelBands(s, ch)[size_t(n)];
        mb.enable = b.enable;
        SendBand(ch, n, mb.enable != 0 ? mb.gain : 0.0f);
    };
    for (int i = 0; i < fol.groupCount; ++i) follow(fol.group[i]);
    if (fol.partner >= 0) follow(fol.partner);
    // The curves once every follower holds the new state.
    if (changed) UpdateEqualizer(-1);

    ui::setChecked(option, slider->value() != 0);
    bool anyLit = false;
    for (int i = 0; i < BandCount(s, c) && !anyLit; ++i)
        if (auto* o = Panel().option[i]) anyLit = o->isChecked();
    SetBypassCaptionFlat(!anyLit);
}

void EqualizerManager::SetOutputBypass() {
    SceneConfig& s = model_.current;
    const int c = CurrentChannel();
    OutputChannel& ch = s.channels[c];
    const auto bands = ChannelBands(s, c);
    int shown = 0;   // tenths of a dB, as the sliders show them
    int stored = 0;  // whole dB of the stored gains
    for (int i = 0; i < BandCount(s, c); ++i) {
        if (auto* slider = Panel().slider[i]) shown += std::abs(slider->value());
        // Magnitudes: gains of opposite sign must not cancel into "nothing to restore".
        stored = int(float(stored) + std::fabs(bands[size_t(i)].gain));
    }
    if (shown != 0) {
        if (!AskEq("${bypass_all_eq_tips}")) return;
        SetBypassCaptionFlat(true);
        ch.bypass = 1;
    } else if (stored != 0) {
        if (!AskEq("${restore_all_eq_tips}")) return;
        SetBypassCaptionFlat(false);
        ch.bypass = 0;
    }
    SendEqBypass(c);
    const EqFollowers fol = Followers(c);
    for (int i = 0; i < fol.groupCount; ++i) {
        s.channels[fol.group[i]].bypass = ch.bypass;
        SendEqBypass(fol.group[i]);
    }
    if (fol.partner >= 0) {
        s.channels[fol.partner].bypass = ch.bypass;
        SendEqBypass(fol.partner);
    }
    UpdateEqBandRows(c);
    UpdateEqualizer(-1);
}

void EqualizerManager::SetOutputEqReset() {
    if (!AskEq("${reset_all_eq_tips}")) return;
    SceneConfig& s = model_.current;
    const int c = CurrentChannel();
    auto reset = [&](int ch) {
        const int count = BandCount(s, ch);
        auto bands = ChannelBands(s, ch);
        for (int i = 0; i < count; ++i)
            bands[size_t(i)] = EqBand{0.0f, 5.8f, DefaultBandFrequency(count, i), 1};
    };
    const EqFollowers fol = Followers(c);
    reset(c);
    for (int i = 0; i < fol.groupCount; ++i) {
        const int m = fol.group[i];
        reset(m);
        for (int b = 0; b < BandCount(s, m); ++b) SendBand(m, b, 0.0f);
    }
    if (fol.partner >= 0) reset(fol.partner);  // the reset command below covers its unit side
    UpdateEqBandRows(c);
    SetBypassCaptionFlat(false);
    UpdateEqualizer(-1);
    uint8_t list[2] = {uint8_t(c), uint8_t(fol.partner)};
    const uint8_t count = fol.partner >= 0 ? 2 : 1;
    link_->PEQ_Reset_Ctrl(uint8_t(s.sceneId), 0, count, std::span<const uint8_t>(list, count),
                          false);
}

void EqualizerManager::SetEqMode() {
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
void EqualizerManager::MoveBandFocus(const QString& name, int band, int step, bool alongColumn) {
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
void EqualizerManager::MoveCornerFocus(QWidget* from, bool forward) {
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

void EqualizerManager::ShowBand(int channel, int band) {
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

void EqualizerManager::UpdateEqBandRows(int channel) {
    const SceneConfig& s = model_.current;
    if (channel < 0 || channel >= kOutputChannels) return;
    const auto bands = ChannelBands(s, channel);
    const int count = BandCount(s, channel);
    const bool bypassed = s.channels[channel].bypass != 0;
    const EqPanelControls& panel = Panel();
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

void EqualizerManager::SetFreqDivider(int channel) {
    if (channel < 0 || channel >= kOutputChannels) return;
    const Crossover& x = model_.current.channels[channel].crossover;
    if (auto* c = Panel().hpType) ui::selectItem(c, x.hp.type);
    if (auto* c = Panel().lpType) ui::selectItem(c, x.lp.type);
    if (auto* c = Panel().hpSlope) ui::selectItem(c, x.hp.slope);
    if (auto* c = Panel().lpSlope) ui::selectItem(c, x.lp.slope);
    if (auto* e = Panel().hpFreq) e->setText(QString::asprintf("%dHz", x.hp.fs));
    if (auto* e = Panel().lpFreq) e->setText(QString::asprintf("%dHz", x.lp.fs));
}

void EqualizerManager::ShowBypassCaption() {
    const SceneConfig& s = model_.current;
    if (auto* b = Panel().bypass)
        ui::setText(b, s.channels[CurrentChannel()].bypass != 0 ? QStringLiteral("${restore_eq}")
                                                                : QStringLiteral("${bypass_eq}"));
}

void EqualizerManager::UpdateEqualizer(int selected) {
    const long long t0 = TickMs();
    const SceneConfig& s = model_.current;
    const int c = CurrentChannel();
    const EqFollowers fol = Followers(c);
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
void EqualizerManager::HandCurves() {
    auto* view = Panel().curve;
    if (view == nullptr) return;
    const SceneConfig& s = model_.current;
    EqPanelControls& panel = Panel();
    if (!panel.colorsHanded) {
        view->SetAttribute(QStringLiteral("curvecolor"), panel.curveColors);
        panel.colorsHanded = true;
    }
    int shown[kOutputChannels];
    for (int o = 0; o < kOutputChannels; ++o) shown[o] = s.showOutChEqualizer[o];
    view->SetCurves(curves_.curveFreq, curves_.curveDb, kOutputChannels, CurrentChannel(), shown);
}

void EqualizerManager::SetChannelCurveShown(int channel, bool shown) {
    if (channel < 0 || channel >= kOutputChannels) return;
    model_.current.showOutChEqualizer[channel] = shown ? 1 : 0;
    curves_.UpdateChannelCurve(model_.current, channel);
    HandCurves();
}

#include "curve_view/ui_equalizer.h"

#include <QCursor>
#include <QDynamicPropertyChangeEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/log.h"
#include "ui/language.h"
#include "ui/loader.h"
#include "ui/notify.h"
#include "ui/skin.h"

namespace {

constexpr QRgb kBackground = 0xFF1B1E24u;
constexpr QRgb kGridColor = 0xFF596274u;
constexpr QRgb kAxisTextColor = 0xFF9AA3B5u;
constexpr QRgb kBannerColor = 0x77777777u;
constexpr QRgb kOtherFallback = 0xFF646464u;
constexpr QRgb kCurrentColor = UIEqualizer::kCurrentCurveColor;
constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kWhite = 0xFFFFFFFFu;
// Behind the read-outs, so that curves and numbers under them do not show through.
constexpr QRgb kReadoutBackground = 0xE81B1E24u;
constexpr QRgb kReadoutText = 0xFFE6EAF2u;

const double kLogMin = std::log10(double(kFreqMinHz));
const double kLogSpan = std::log10(double(kFreqMaxHz)) - std::log10(double(kFreqMinHz));
// The gain axis spans the band gain range: its top above 0 dB, its depth below.
constexpr float kAxisTopDb = kBandGainMaxDb;
constexpr float kAxisDepthDb = -kBandGainMinDb;

// Axis labels, most wanted first: a label that has no room is left out, so
// the ends and the decades outlast the steps between them.
constexpr int kFreqMarks[] = {20, 20000, 1000, 100, 10000, 50, 500, 5000, 200, 2000};
constexpr int kDbMarks[] = {0, 10, -10, 5, -5, -15, 12, -18};

QString FreqMarkText(int f) {
    return f >= 1000 ? QStringLiteral("%1k").arg(f / 1000) : QString::number(f);
}

QString DbMarkText(int db) {
    return db > 0 ? QStringLiteral("+%1").arg(db) : QString::number(db);
}

// A colour the skin gives another channel may sit too close to the current
// curve's blue and is then moved away (a must); keeping the moved colour this
// far from the other channels' colours is only wished for.
constexpr double kWishedApart = 12.0;

// Places a span of `size` centred on c inside lo ... hi.
void PushInside(int c, int size, int lo, int hi, int& a, int& b) {
    a = c - size / 2;
    b = a + size;
    if (a < lo) {
        a = lo;
        b = lo + size;
    } else if (b > hi) {
        b = hi;
        a = hi - size;
    }
}

QRect ToQRect(const UIEqualizer::Box& b) {
    return QRect(b.left, b.top, b.right - b.left, b.bottom - b.top);
}

bool Overlap(const UIEqualizer::Box& a, const UIEqualizer::Box& b, int gap = 0) {
    return a.left < b.right + gap && b.left < a.right + gap && a.top < b.bottom + gap &&
           b.top < a.bottom + gap;
}

// sRGB (D65) from CIELAB, each channel held within 0 ... 255.
QRgb FromLab(const UIEqualizer::Lab& lab, int alpha) {
    const double fy = (lab.L + 16.0) / 116.0;
    const double fx = fy + lab.a / 500.0;
    const double fz = fy - lab.b / 200.0;
    auto inv = [](double t) {
        const double t3 = t * t * t;
        return t3 > 216.0 / 24389.0 ? t3 : (116.0 * t - 16.0) / (24389.0 / 27.0);
    };
    const double x = 0.95047 * inv(fx), y = inv(fy), z = 1.08883 * inv(fz);
    auto encode = [](double c) {
        c = std::clamp(c, 0.0, 1.0);
        c = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
        return static_cast<int>(std::lround(c * 255.0));
    };
    return qRgba(encode(3.2404542 * x - 1.5371385 * y - 0.4985314 * z),
                 encode(-0.9692660 * x + 1.8760108 * y + 0.0415560 * z),
                 encode(0.0556434 * x - 0.2040259 * y + 1.0572252 * z), alpha);
}

// The colour nearest to `color` (lighter or of another hue, never darker: the
// plot is dark) that lies at least kMinCurveColorDistance from the current
// curve's colour, preferably kWishedApart from the other channels' colours.
QRgb SeparateFromCurrent(QRgb color, const std::vector<UIEqualizer::Lab>& others) {
    using E = UIEqualizer;
    static const E::Lab current = E::ToLab(kCurrentColor);
    const E::Lab own = E::ToLab(color);
    if (E::ColorDistance(own, current) >= E::kMinCurveColorDistance) return color;
    const double chroma = std::hypot(own.a, own.b);
    const double hue = std::atan2(own.b, own.a);
    QRgb best = kWhite;
    bool bestCrowded = true;
    double bestChange = 1e9;
    for (int dl = 0; dl <= 60; dl += 2) {
        for (int dh = -180; dh <= 180; dh += 4) {
            const double h = hue + dh * std::numbers::pi / 180.0;
            const QRgb c =
                FromLab({std::min(100.0, own.L + dl), chroma * std::cos(h), chroma * std::sin(h)},
                        qAlpha(color));
            const E::Lab lab = E::ToLab(c);
            if (E::ColorDistance(lab, current) < E::kMinCurveColorDistance) continue;
            const double change = E::ColorDistance(own, lab);
            if (!bestCrowded && change >= bestChange) continue;  // cannot do better
            bool crowded = false;
            for (size_t k = 0; k < others.size() && !crowded; ++k)
                crowded = E::ColorDistance(lab, others[k]) < kWishedApart;
            if ((!crowded && bestCrowded) || (crowded == bestCrowded && change < bestChange)) {
                best = c;
                bestCrowded = crowded;
                bestChange = change;
            }
        }
    }
    return best;
}

}  // namespace

// --- colours ----------------------------------------------------------------------------------

UIEqualizer::Lab UIEqualizer::ToLab(QRgb color) {
    auto linear = [](int v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double r = linear(qRed(color)), g = linear(qGreen(color)), b = linear(qBlue(color));
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    auto f = [](double t) {
        return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

double UIEqualizer::ColorDistance(const Lab& x, const Lab& y) {
    const double deg = std::numbers::pi / 180.0;
    const double c1 = std::hypot(x.a, x.b), c2 = std::hypot(y.a, y.b);
    const double cMean7 = std::pow((c1 + c2) / 2.0, 7.0);
    const double g = 0.5 * (1.0 - std::sqrt(cMean7 / (cMean7 + std::pow(25.0, 7.0))));
    const double a1 = (1.0 + g) * x.a, a2 = (1.0 + g) * y.a;
    const double cp1 = std::hypot(a1, x.b), cp2 = std::hypot(a2, y.b);
    auto hueOf = [](double b, double a) {
        if (a == 0.0 && b == 0.0) return 0.0;
        const double h = std::atan2(b, a) * 180.0 / std::numbers::pi;
        return h < 0.0 ? h + 360.0 : h;
    };
    const double h1 = hueOf(x.b, a1), h2 = hueOf(y.b, a2);
    const double dL = y.L - x.L, dC = cp2 - cp1;
    double dh = 0.0;
    if (cp1 * cp2 != 0.0) {
        dh = h2 - h1;
        if (dh > 180.0) dh -= 360.0;
        if (dh < -180.0) dh += 360.0;
    }
    const double dH = 2.0 * std::sqrt(cp1 * cp2) * std::sin(dh / 2.0 * deg);
    const double lMean = (x.L + y.L) / 2.0, cpMean = (cp1 + cp2) / 2.0;
    double hMean = h1 + h2;
    if (cp1 * cp2 != 0.0) {
        hMean = std::fabs(h1 - h2) <= 180.0 ? (h1 + h2) / 2.0
                : h1 + h2 < 360.0           ? (h1 + h2 + 360.0) / 2.0
                                            : (h1 + h2 - 360.0) / 2.0;
    }
    const double t =
        1.0 - 0.17 * std::cos((hMean - 30.0) * deg) + 0.24 * std::cos(2.0 * hMean * deg) +
        0.32 * std::cos((3.0 * hMean + 6.0) * deg) - 0.20 * std::cos((4.0 * hMean - 63.0) * deg);
    const double dTheta = 30.0 * std::exp(-std::pow((hMean - 275.0) / 25.0, 2.0));
    const double cpMean7 = std::pow(cpMean, 7.0);
    const double rc = 2.0 * std::sqrt(cpMean7 / (cpMean7 + std::pow(25.0, 7.0)));
    const double l50 = (lMean - 50.0) * (lMean - 50.0);
    const double sl = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
    const double sc = 1.0 + 0.045 * cpMean;
    const double sh = 1.0 + 0.015 * cpMean * t;
    const double rt = -std::sin(2.0 * dTheta * deg) * rc;
    const double tl = dL / sl, tc = dC / sc, th = dH / sh;
    return std::sqrt(tl * tl + tc * tc + th * th + rt * tc * th);
}

QRgb UIEqualizer::curveColor(int ch) const {
    return ch >= 0 && ch < kCurveSlots ? drawColors_[ch] : kOtherFallback;
}

void UIEqualizer::UpdateCurveColors() {
    QRgb given[kCurveSlots];
    std::vector<Lab> labs;
    for (int i = 0; i < kCurveSlots; ++i) {
        given[i] = i < static_cast<int>(colors_.size()) ? colors_[size_t(i)] : kOtherFallback;
        labs.push_back(ToLab(given[i]));
    }
    for (int i = 0; i < kCurveSlots; ++i) {
        std::vector<Lab> others;
        for (int j = 0; j < kCurveSlots; ++j)
            if (j != i) others.push_back(j < i ? ToLab(drawColors_[j]) : labs[size_t(j)]);
        drawColors_[i] = SeparateFromCurrent(given[i], others);
    }
}

UIEqualizer::UIEqualizer(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);  // hovering selects a band and shows the read-out
    textFont_ = font();
    UpdateCurveColors();
}

void UIEqualizer::Register() {
    if (!ui::isControlRegistered(QStringLiteral("Curve")))
        ui::registerControl(QStringLiteral("Curve"), [](QWidget* p) { return new UIEqualizer(p); });
}

void UIEqualizer::SetDpiScale(int percent) {
    const int scale = percent > 0 ? percent : 100;
    if (scale == scale_) return;
    scale_ = scale;
    layoutValid_ = false;
    Layout();
    update();
}

// --- transforms -----------------------------------------------------------------------------

int UIEqualizer::FreqToX(double f) const {
    return static_cast<int>(l_ + w_ * (std::log10(f) - kLogMin) / kLogSpan);
}

int UIEqualizer::XToFreq(int x) const {
    if (w_ == 0) return kFreqMinHz;
    return static_cast<int>(std::lround(std::pow(10.0, kLogMin + (x - l_) * kLogSpan / w_)));
}

int UIEqualizer::GainToY(float g) const {
    if (g > 0) return static_cast<int>(y0_ - std::lround((y0_ - t_) * g) / kAxisTopDb);
    if (g < 0) return static_cast<int>(y0_ - std::lround((b_ - y0_) * g) / kAxisDepthDb);
    return y0_;
}

float UIEqualizer::YToGain(int y) const {
    if (y < y0_ && t_ != y0_)
        return static_cast<float>(y - y0_) * 100.0f / static_cast<float>(t_ - y0_) * kAxisTopDb /
               100.0f;
    if (y > y0_ && b_ != y0_)
        return static_cast<float>(y0_ - y) * 100.0f / static_cast<float>(b_ - y0_) * kAxisDepthDb /
               100.0f;
    return 0.0f;
}

int UIEqualizer::QToDistance(float q) const {
    const float c = std::clamp(q, kMinQ, kMaxQ);
    return static_cast<int>(std::lround(81.0f / c)) * scale_ / 100;
}

float UIEqualizer::DistanceToQ(int distance) const {
    const int d = std::clamp(distance, S(3), std::max(S(3), S(162)));
    if (d <= 0) return kMaxQ;
    return std::clamp(static_cast<float>(S(81)) / static_cast<float>(d), kMinQ, kMaxQ);
}

// --- rectangles -----------------------------------------------------------------------------

UIEqualizer::Box UIEqualizer::HandleRect(int x, int y) const {
    Box r;
    PushInside(x, S(16), l_, r_, r.left, r.right);
    PushInside(y, S(16), t_, b_, r.top, r.bottom);
    return r;
}

UIEqualizer::Box UIEqualizer::LabelRect(int x, int y, bool peq) const {
    Box r;
    PushInside(x, S(peq ? 150 : 50), l_, r_, r.left, r.right);
    if (y < t_ + S(14)) {
        r.top = t_ + S(22);
        r.bottom = t_ + S(37);
    } else if (y > b_ - S(29) && y < b_ - S(10)) {
        r.top = y - S(29);
        r.bottom = y - S(14);
    } else if (y <= b_ - S(29)) {
        r.top = y + S(14);
        r.bottom = y + S(29);
    } else {
        r.top = b_ - S(37);
        r.bottom = b_ - S(22);
    }
    return r;
}

UIEqualizer::Box UIEqualizer::QHandleRect(int x, int y, int side) const {
    Box r;
    const int d = side < 0 ? -QToDistance(bands_[std::max(0, mCurrentControlIndex)].Q)
                           : QToDistance(bands_[std::max(0, mCurrentControlIndex)].Q);
    PushInside(x + d, S(8), l_, r_, r.left, r.right);
    if (y < t_ + S(14)) {
        r.top = t_ + S(12);
        r.bottom = t_ + S(20);
    } else if (y > b_ - S(29) && y < b_ - S(10)) {
        r.top = y - S(12);
        r.bottom = y - S(4);
    } else if (y <= b_ - S(29)) {
        r.top = y + S(4);
        r.bottom = y + S(12);
    } else {
        r.top = b_ - S(20);
        r.bottom = b_ - S(12);
    }
    return r;
}

UIEqualizer::Box UIEqualizer::MarkerRect(int freq, bool high) const {
    if (freq < kFreqMinHz || freq > kFreqMaxHz) return {};
    Box r;
    PushInside(FreqToX(freq), S(14), l_, r_, r.left, r.right);
    r.top = GainToY(high ? -8.0f : -11.0f);
    r.bottom = r.top + S(high ? 10 : 12);
    return r;
}

// --- state from the controller ----------------------------------------------------------------

void UIEqualizer::SetBands(const EqBand* records, int count, int selected) {
    bandCount_ = std::clamp(count, 0, kBandSlots);
    allBandsZero_ = true;
    for (int i = 0; i < bandCount_; ++i) {
        bands_[i] = records[i];
        if (bands_[i].gain != 0.0f) allBandsZero_ = false;
    }
    mCurrentControlIndex = selected;
    if (selected >= 0 && selected < bandCount_) ui::setUserData(this, QString::number(selected));
    Layout();
    update();
}

void UIEqualizer::SetBypassed(bool bypassed) {
    if (bypassed == bypassed_) return;
    bypassed_ = bypassed;
    update();
}

void UIEqualizer::setCurEqHpLp(int hpFreq, int lpFreq) {
    mHpFreq = hpFreq >= kFreqMinHz && hpFreq <= kFreqMaxHz ? hpFreq : -1;
    mLpFreq = lpFreq >= kFreqMinHz && lpFreq <= kFreqMaxHz ? lpFreq : -1;
    hpBox_ = MarkerRect(mHpFreq, true);
    lpBox_ = MarkerRect(mLpFreq, false);
    numbersValid_ = false;
    update();
}

void UIEqualizer::SetCurves(const double (*freq)[kCurvePointCount],
                            const double (*db)[kCurvePointCount], int count, int current,
                            const int* visible) {
    if (count <= 0) return;
    const int n = std::min(count, kCurveSlots);
    for (int c = 0; c < kCurveSlots; ++c) {
        const double* oldFreq = curveFreq_[c];
        const double* oldDb = curveDb_[c];
        if (c < n) {
            // A channel whose curve changes is drawn live; the others come
            // from the layer (a drag changes only the dragged channel and the
            // channels that follow it).
            live_[c] = !std::equal(freq[c], freq[c] + kCurvePointCount, oldFreq) ||
                       !std::equal(db[c], db[c] + kCurvePointCount, oldDb);
            std::copy(freq[c], freq[c] + kCurvePointCount, curveFreq_[c]);
            std::copy(db[c], db[c] + kCurvePointCount, curveDb_[c]);
            visible_[c] = visible != nullptr && visible[c] != 0;
        } else {
            live_[c] = false;
            std::fill(curveFreq_[c], curveFreq_[c] + kCurvePointCount, 0.0);
            std::fill(curveDb_[c], curveDb_[c] + kCurvePointCount, 0.0);
            visible_[c] = false;
            layerValid_ = false;
        }
    }
    curveCount_ = n;
    currentChannel_ = current;
    update();
}

void UIEqualizer::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("curvecolor")) {
        colors_.clear();
        for (QString piece : value.split(QStringLiteral(" #"), Qt::SkipEmptyParts)) {
            piece = piece.trimmed();
            if (piece.startsWith(QLatin1Char('#'))) piece.remove(0, 1);
            bool ok = false;
            const uint v = piece.toUInt(&ok, 16);
            colors_.push_back(ok ? QRgb(v) : kOtherFallback);
        }
        UpdateCurveColors();
    } else if (name == QLatin1String("bypassfont")) {
        bypassFont_ = value.toInt();
    } else if (name == QLatin1String("curvelogo")) {
        // A picture of the skin, else a file.
        logo_ = ui::skinLoaded() && !value.isEmpty() ? ui::skinPixmap(value).toImage() : QImage();
        if (logo_.isNull() && !value.isEmpty()) logo_ = QImage(value);
        if (logo_.isNull() && !value.isEmpty())
            LogPrint("UIEqualizer: no image %s\n", value.toUtf8().constData());
    } else if (name == QLatin1String("font")) {
        // A skin font index: sizes step by two pixels from the control's own font.
        bool ok = false;
        const int index = value.toInt(&ok);
        if (ok && index >= 0) textFont_.setPixelSize(10 + 2 * index);
        numbersValid_ = false;
    } else if (name == QLatin1String("align")) {
        align_ = value == QLatin1String("left") ? 1 : value == QLatin1String("right") ? 2 : 0;
    } else if (name == QLatin1String("valign")) {
        valign_ = value == QLatin1String("top") ? 1 : value == QLatin1String("bottom") ? 2 : 0;
    } else if (name == QLatin1String("endellipsis")) {
        endEllipsis_ = value == QLatin1String("true");
    } else if (name == QLatin1String("wordbreak")) {
        wordBreak_ = value == QLatin1String("true");
    } else if (name == QLatin1String("noprefix")) {
        noPrefix_ = value == QLatin1String("true");
    } else if (name == QLatin1String("textcolor")) {
        textColor_ = value;
    } else if (name == QLatin1String("disabledtextcolor")) {
        disabledTextColor_ = value;
    } else if (name == QLatin1String("textpadding")) {
        textPadding_ = value;
    } else if (name == QLatin1String("autocalcwidth")) {
        autoCalcWidth_ = value;
    } else {
        return;  // anything else stays with the base widget (a plain dynamic property)
    }
    update();
}

// --- layout -----------------------------------------------------------------------------------

// The font of the band numbers, the label and the markers at the display scale.
QFont UIEqualizer::TextFont() const {
    QFont f = textFont_;
    const int px = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(textFont_).pixelSize();
    f.setPixelSize(std::max(6, px * scale_ / 100));
    return f;
}

QFont UIEqualizer::AxisFont(int px) const {
    QFont f = font();
    f.setPixelSize(std::max(6, S(px)));
    return f;
}

QMargins UIEqualizer::plotMargins() const {
    // Asked for at every layout (each band hand-over): measured once per scale and font.
    const QString key = QString::number(scale_) + font().key();
    if (key == marginsKey_) return margins_;
    const QFontMetrics fm(AxisFont());
    int dbWidth = 0;
    for (int db : kDbMarks) dbWidth = std::max(dbWidth, fm.horizontalAdvance(DbMarkText(db)));
    // Left: the dB column; top: half a label, for the +12 label on the top
    // edge; right: half of "20k" centred on the right edge; bottom: the Hz row.
    margins_ = QMargins(S(3) + dbWidth + S(4), (fm.height() + 1) / 2,
                        (fm.horizontalAdvance(FreqMarkText(kFreqMaxHz)) + 1) / 2 + S(3),
                        S(2) + fm.height() + S(2));
    marginsKey_ = key;
    return margins_;
}

void UIEqualizer::TakeRect() {
    const QMargins m = plotMargins();
    l_ = m.left();
    t_ = m.top();
    r_ = width() - m.right();
    b_ = height() - m.bottom();
    w_ = r_ - l_;
    h_ = b_ - t_;
    y0_ = t_ + h_ * 12 / 30;
    layoutValid_ = w_ > 0 && h_ > 0 && y0_ != 0;
}

void UIEqualizer::Layout() {
    TakeRect();
    for (int i = 0; i < bandCount_; ++i) {
        points_[i] = QPoint(FreqToX(bands_[i].freq), GainToY(bands_[i].gain));
        handles_[i] = HandleRect(points_[i].x(), points_[i].y());
    }
    numbersValid_ = false;
    LayoutAxisLabels();
    LayoutSelection();
}

void UIEqualizer::LayoutAxisLabels() {
    // The labels follow the size, the scale and the font only.
    const QString key = QStringLiteral("%1,%2,").arg(width()).arg(height()) + marginsKey_;
    if (layoutValid_ && key == labelsKey_) return;
    labelsKey_.clear();
    axisLabels_.clear();
    if (!layoutValid_) return;
    labelsKey_ = key;
    const QFontMetrics fm(AxisFont());
    const int gap = std::max(2, S(3));  // the least room between two labels
    const Box widget{0, 0, width(), height()};
    auto place = [&](const QString& text, int left, int top) {
        Box b{left, top, left + fm.horizontalAdvance(text), top + fm.height()};
        // Kept inside the control rather than cut at its edge.
        const int dx = b.left < 0 ? -b.left : b.right > widget.right ? widget.right - b.right : 0;
        const int dy = b.top < 0 ? -b.top : b.bottom > widget.bottom ? widget.bottom - b.bottom : 0;
        b = {b.left + dx, b.top + dy, b.right + dx, b.bottom + dy};
        if (b.left < 0 || b.top < 0 || b.right > widget.right || b.bottom > widget.bottom) return;
        for (const AxisLabel& a : axisLabels_)
            if (Overlap(a.box, b, gap)) return;
        axisLabels_.push_back({text, b});
    };
    for (int f : kFreqMarks) {
        const QString text = FreqMarkText(f);
        place(text, FreqToX(f) - fm.horizontalAdvance(text) / 2, b_ + S(2));
    }
    for (int db : kDbMarks) {
        const QString text = DbMarkText(db);
        place(text, l_ - S(4) - fm.horizontalAdvance(text),
              GainToY(static_cast<float>(db)) - fm.height() / 2);
    }
}

UIEqualizer::Box UIEqualizer::numberBox(int i) const {
    if (i < 0 || i >= bandCount_) return {};
    if (!numbersValid_) LayoutNumbers();
    return numberBoxes_[i];
}

void UIEqualizer::LayoutNumbers() const {
    numbersValid_ = true;
    const QFontMetrics fm(TextFont());
    const int bw = std::max(S(16), fm.horizontalAdvance(QStringLiteral("88")) + S(2));
    const int bh = std::max(S(16), fm.height());
    const int sel =
        mCurrentControlIndex >= 0 && mCurrentControlIndex < bandCount_ ? mCurrentControlIndex : -1;
    int order[kBandSlots];
    int n = 0;
    if (sel >= 0) order[n++] = sel;
    for (int i = 0; i < bandCount_; ++i)
        if (i != sel) order[n++] = i;
    // The selected band's label and the corner markers stay readable: other
    // numbers keep off them.
    int placed = 0;
    Box taken[kBandSlots + 3];
    for (const Box& b : {labelBox_, hpBox_, lpBox_})
        if (!b.empty()) taken[placed++] = b;
    for (int k = 0; k < n; ++k) {
        const int i = order[k];
        numberBoxes_[i] = {};
        // On the point (where the handle is), else a row above, a row below,
        // two rows above or two below.
        for (int dy : {0, -bh, bh, -2 * bh, 2 * bh}) {
            Box b;
            PushInside(points_[i].x(), bw, l_, r_, b.left, b.right);
            PushInside(points_[i].y() + dy, bh, t_, b_, b.top, b.bottom);
            bool free = true;
            for (int j = 0; j < placed && free; ++j) free = !Overlap(b, taken[j]);
            if (free || i == sel) {
                numberBoxes_[i] = taken[placed++] = b;
                break;
            }
        }
    }
}

void UIEqualizer::LayoutSelection() {
    const Box before[] = {labelBox_, hpBox_, lpBox_};
    labelText_.clear();
    labelBox_ = qLeft_ = qRight_ = {};
    const int s = mCurrentControlIndex;
    if (s >= 0 && s < kBandSlots && s < bandCount_) {
        const EqBand& b = bands_[s];
        const QPoint p = points_[s];
        if (mDragAllDirection != 0) {
            labelText_ =
                QString::asprintf("%d Hz %s Q %.1f dB", b.freq,
                                  QString::asprintf("%0.2f", b.Q).toUtf8().constData(), b.gain);
            labelBox_ = LabelRect(p.x(), p.y(), true);
            qLeft_ = QHandleRect(p.x(), p.y(), -1);
            qRight_ = QHandleRect(p.x(), p.y(), 1);
        } else {
            labelText_ = QString::asprintf("%.1f dB", b.gain);
            labelBox_ = LabelRect(p.x(), p.y(), false);
        }
    }
    hpBox_ = MarkerRect(mHpFreq, true);
    lpBox_ = MarkerRect(mLpFreq, false);
    // The numbers keep off these boxes.
    if (!(before[0] == labelBox_ && before[1] == hpBox_ && before[2] == lpBox_))
        numbersValid_ = false;
}

void UIEqualizer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

// --- painting ---------------------------------------------------------------------------------

int UIEqualizer::TextFlags() const {
    int f = align_ == 1 ? Qt::AlignLeft : align_ == 2 ? Qt::AlignRight : Qt::AlignHCenter;
    f |= valign_ == 1 ? Qt::AlignTop : valign_ == 2 ? Qt::AlignBottom : Qt::AlignVCenter;
    f |= wordBreak_ ? Qt::TextWordWrap : Qt::TextSingleLine;
    if (!noPrefix_) f |= Qt::TextShowMnemonic;
    return f;
}

void UIEqualizer::DrawCurve(QPainter& p, int ch, bool smooth, QRgb color, int penWidth) const {
    std::vector<QPointF> pts;
    pts.reserve(kCurvePointCount);
    for (int i = kCurvePointCount - 1; i >= 0; --i) {
        const double f = curveFreq_[ch][i];
        if (!(f >= 10.0 && f <= 20100.0)) continue;
        const double db = curveDb_[ch][i];
        QPointF pt(l_ + w_ * (std::log10(f) - kLogMin) / kLogSpan,
                   db > 0   ? y0_ - (y0_ - t_) * db / kAxisTopDb
                   : db < 0 ? y0_ - (b_ - y0_) * db / kAxisDepthDb
                            : y0_);
        if (!std::isfinite(pt.y())) continue;
        if (smooth && !pts.empty()) {
            // Other channels are drawn softened so that the current one stands out.
            pt = pt.x() < l_ ? pts.back() : (pt + pts.back()) / 2.0;
        }
        pts.push_back(pt);
    }
    if (pts.size() < 4) return;
    // A Bézier chain takes 3n + 1 points: the start, then two controls and an end per segment.
    const size_t used = 1 + 3 * ((pts.size() - 1) / 3);
    QPainterPath path(QPointF(std::round(pts[0].x()), std::round(pts[0].y())));
    for (size_t i = 1; i + 2 < used; i += 3) {
        auto r = [&](size_t k) { return QPointF(std::round(pts[k].x()), std::round(pts[k].y())); };
        path.cubicTo(r(i), r(i + 1), r(i + 2));
    }
    p.setPen(QPen(QColor::fromRgba(color), std::max(1, S(penWidth))));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

QString UIEqualizer::BannerText() const {
    if (bypassed_) return ui::resolve(QStringLiteral("${eq_bypassed}"));
    if (allBandsZero_ && logo_.isNull()) return ui::resolve(QStringLiteral("${all_bypass}"));
    return {};
}

// Steps that change only with the geometry, the attributes, the language or
// the curves that are not being edited: background, border, grid, axis
// labels, banner and the steady curves of the other channels, kept in one image.
void UIEqualizer::PaintLayer(QPainter& p) const {
    const QRect area(l_, t_, w_, h_);
    p.fillRect(rect(), QColor::fromRgba(kBackground));
    const QColor grid = QColor::fromRgba(kGridColor);
    p.setPen(QPen(grid, 1));
    p.drawRect(area.adjusted(0, 0, -1, -1));
    p.drawLine(l_, y0_, r_ - 1, y0_);  // within the plot: r_ and b_ lie beyond it

    QPen dotted(grid, 1, Qt::DotLine);
    p.setPen(dotted);
    for (int db : {-15, -10, -5, 5, 10}) {
        const int y = GainToY(static_cast<float>(db));
        p.drawLine(l_, y, r_ - 1, y);
    }
    p.setPen(QPen(grid, 1));
    for (int decade = 10; decade <= 1000; decade *= 10)
        for (int m = 2; m <= 10; ++m) {
            const int x = FreqToX(double(decade) * m);
            p.drawLine(x, t_, x, b_ - 1);
        }

    p.setFont(AxisFont());
    p.setPen(QColor::fromRgba(kAxisTextColor));
    for (const AxisLabel& a : axisLabels_) p.drawText(ToQRect(a.box), Qt::AlignCenter, a.text);

    // A logo takes the place of the flat-bands banner; a bypassed EQ is told over it.
    if (!logo_.isNull()) p.drawImage(area, logo_);
    const QString banner = BannerText();
    if (!banner.isEmpty()) {
        QFont font = textFont_;
        font.setPixelSize(S(bypassFont_ >= 0 ? 14 + 2 * bypassFont_ : 18));
        p.setFont(font);
        p.setPen(QColor::fromRgba(kBannerColor));
        p.drawText(QRect(l_, t_ + 40, w_, std::max(0, h_ - 40)), TextFlags(), banner);
    }
    PaintOtherCurves(p, false);
}

// The visible channels besides the current one: the live ones or the steady ones.
void UIEqualizer::PaintOtherCurves(QPainter& p, bool live) const {
    // Curves far below -18 dB (a crossover's stop band) leave the plot: clip them.
    p.save();
    p.setClipRect(QRect(l_, t_, w_, h_));
    p.setRenderHint(QPainter::Antialiasing, true);
    const int otherPen = static_cast<int>(colors_.size()) > currentChannel_ ? 2 : 3;
    for (int i = 0; i < curveCount_; ++i) {
        if (i == currentChannel_ || !visible_[i] || live_[i] != live) continue;
        DrawCurve(p, i, true, drawColors_[i], otherPen);
    }
    p.restore();
}

// The current channel's level at frequency f, interpolated on the log axis
// between the two grid points around f; false when its rows hold no curve there.
bool UIEqualizer::CurveLevel(double f, double* db) const {
    if (currentChannel_ < 0 || currentChannel_ >= curveCount_) return false;
    const double* fr = curveFreq_[currentChannel_];
    const double* d = curveDb_[currentChannel_];
    for (int i = 0; i + 1 < kCurvePointCount; ++i) {
        if (!(fr[i] > 0.0 && fr[i + 1] > fr[i]) || f < fr[i] || f > fr[i + 1]) continue;
        if (!std::isfinite(d[i]) || !std::isfinite(d[i + 1])) return false;
        const double u = std::log(f / fr[i]) / std::log(fr[i + 1] / fr[i]);
        *db = d[i] + (d[i + 1] - d[i]) * u;
        return true;
    }
    return false;
}

UIEqualizer::Readout UIEqualizer::MakeReadout(QPoint pos) const {
    Readout r;
    if (w_ <= 0) return r;
    const double f = std::pow(10.0, kLogMin + (pos.x() - l_) * kLogSpan / w_);
    const QString freq = f < 100.0    ? QString::asprintf("%.1f Hz", f)
                         : f < 1000.0 ? QString::asprintf("%.0f Hz", f)
                         : f < 1e4    ? QString::asprintf("%.2f kHz", f / 1000.0)
                                      : QString::asprintf("%.1f kHz", f / 1000.0);
    auto level = [](double db) {
        // Deep stop bands are held as multiples of -400 dB: no true value to show.
        if (db <= -80.0) return QStringLiteral("< -80 dB");
        if (std::fabs(db) < 0.05) return QStringLiteral("0.0 dB");
        return QString::asprintf("%+.1f dB", db);
    };
    double db = 0.0;
    if (CurveLevel(f, &db)) {
        r.text = freq + QStringLiteral("  ") + level(db);
        const double y = db > 0   ? y0_ - (y0_ - t_) * db / kAxisTopDb
                         : db < 0 ? y0_ - (b_ - y0_) * db / kAxisDepthDb
                                  : y0_;
        r.dot = QPointF(l_ + w_ * (std::log10(f) - kLogMin) / kLogSpan, y);
        r.hasDot = y >= t_ && y <= b_;
    } else {
        r.text = freq + QStringLiteral("  ") + level(YToGain(pos.y()));  // no curve: the pointer's
    }
    const QFontMetrics fm(AxisFont(11));
    const int pad = std::max(2, S(4));
    const int bw = fm.horizontalAdvance(r.text) + 2 * pad;
    const int bh = fm.height() + pad;
    // Beside the pointer, clear of it and of the band's label when possible:
    // up right, up left, down right, down left.
    const int dx = S(12), up = S(8) + bh, down = S(20);
    const QPoint tries[] = {{pos.x() + dx, pos.y() - up},
                            {pos.x() - dx - bw, pos.y() - up},
                            {pos.x() + dx, pos.y() + down},
                            {pos.x() - dx - bw, pos.y() + down}};
    const Box plot{l_, t_, r_, b_};
    bool found = false;
    for (const QPoint& at : tries) {
        const Box b{at.x(), at.y(), at.x() + bw, at.y() + bh};
        if (b.left < plot.left || b.top < plot.top || b.right > plot.right ||
            b.bottom > plot.bottom || (!labelBox_.empty() && Overlap(b, labelBox_)))
            continue;
        r.box = b;
        found = true;
        break;
    }
    if (!found) {
        PushInside(tries[0].x() + bw / 2, bw, l_, r_, r.box.left, r.box.right);
        PushInside(tries[0].y() + bh / 2, bh, t_, b_, r.box.top, r.box.bottom);
    }
    return r;
}

QString UIEqualizer::readoutText() const {
    return hoverActive_ ? MakeReadout(hoverPos_).text : QString();
}

UIEqualizer::Box UIEqualizer::readoutBox() const {
    return hoverActive_ ? MakeReadout(hoverPos_).box : Box{};
}

QRect UIEqualizer::ReadoutArea(const Readout& r) const {
    QRect area = ToQRect(r.box).adjusted(-2, -2, 2, 2);
    if (r.hasDot) {
        const int d = S(5) + 2;
        area |= QRect(qRound(r.dot.x()) - d, qRound(r.dot.y()) - d, 2 * d + 1, 2 * d + 1);
    }
    return area;
}

// Hovering repaints only where the read-out was and is; the layer stays.
void UIEqualizer::SetHover(bool active, QPoint pos) {
    if (!active && !hoverActive_) return;
    // Where it was painted last, where it was asked for since (no paint may
    // have come between two moves) and where it goes now.
    QRegion dirty(readoutPainted_);
    dirty += readoutAsked_;
    hoverActive_ = active;
    hoverPos_ = pos;
    readoutAsked_ = active ? ReadoutArea(MakeReadout(pos)) : QRect();
    dirty += readoutAsked_;
    update(dirty);
}

void UIEqualizer::PaintReadout(QPainter& p) {
    readoutPainted_ = {};
    if (!hoverActive_) return;
    const Readout r = MakeReadout(hoverPos_);
    readoutPainted_ = ReadoutArea(r);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (r.hasDot) {
        p.setPen(QPen(QColor::fromRgba(kReadoutText), std::max(1, S(1))));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.dot, S(4), S(4));
    }
    const QRect box = ToQRect(r.box);
    p.setPen(QPen(QColor::fromRgba(kGridColor), 1));
    p.setBrush(QColor::fromRgba(kReadoutBackground));
    p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), S(3), S(3));
    p.setFont(AxisFont(11));
    p.setPen(QColor::fromRgba(kReadoutText));
    p.drawText(box, Qt::AlignCenter, r.text);
    p.restore();
}

// The selected band's values, over everything else.
void UIEqualizer::PaintLabel(QPainter& p) const {
    if (mCurrentControlIndex < 0 || mCurrentControlIndex >= bandCount_) return;
    const int flags = TextFlags();
    QString label = labelText_;
    QFont font = TextFont();
    p.setFont(font);
    if (endEllipsis_) {
        label = p.fontMetrics().elidedText(label, Qt::ElideRight, labelBox_.right - labelBox_.left);
    } else {
        // A smaller font rather than a cut text.
        while (font.pixelSize() > 6 &&
               p.fontMetrics().horizontalAdvance(label) > labelBox_.right - labelBox_.left) {
            font.setPixelSize(font.pixelSize() - 1);
            p.setFont(font);
        }
    }
    // Behind the text (a wrapped text: behind the whole box).
    const QRect box = ToQRect(labelBox_);
    const int w = std::min(box.width(), p.fontMetrics().horizontalAdvance(label) + 2 * S(3));
    const int x = align_ == 1   ? box.left()
                  : align_ == 2 ? box.left() + box.width() - w
                                : box.left() + (box.width() - w) / 2;
    const QRect text = wordBreak_ ? box : QRect(x, box.top(), w, box.height());
    if (!label.isEmpty()) p.fillRect(text, QColor::fromRgba(kReadoutBackground));
    p.setPen(QColor::fromRgba(kRed));
    p.drawText(box, flags, label);
}

void UIEqualizer::paintEvent(QPaintEvent*) {
    if (!layoutValid_)
        Layout();
    else
        LayoutSelection();  // the label and Q handles follow a drag

    // Everything the layer holds, as it was when the layer was drawn.
    const qreal dpr = devicePixelRatioF();
    const QString banner = BannerText();
    QStringList key;
    key << QString::number(width()) << QString::number(height()) << QString::number(l_)
        << QString::number(t_) << QString::number(w_) << QString::number(h_)
        << QString::number(scale_) << QString::number(dpr) << QString::number(curveCount_)
        << QString::number(currentChannel_) << QString::number(allBandsZero_)
        << QString::number(bypassed_) << QString::number(bypassFont_)
        << QString::number(TextFlags()) << QString::number(logo_.cacheKey()) << textFont_.key()
        << font().key() << banner;
    for (int i = 0; i < kCurveSlots; ++i)
        key << QStringLiteral("%1%2").arg(int(visible_[i])).arg(int(live_[i]));
    for (QRgb c : drawColors_) key << QString::number(c, 16);
    const QString layerKey = key.join(QLatin1Char(','));
    if (!layerValid_ || layerKey != layerKey_ || layer_.isNull()) {
        layer_ = QImage(QSize(std::max(1, width()), std::max(1, height())) * dpr,
                        QImage::Format_ARGB32_Premultiplied);
        layer_.setDevicePixelRatio(dpr);
        layer_.fill(Qt::transparent);
        QPainter lp(&layer_);
        PaintLayer(lp);
        layerKey_ = layerKey;
        layerBanner_ = banner;
        layerValid_ = true;
        ++layerBuilds_;
    }

    QPainter p(this);
    p.drawImage(QPoint(0, 0), layer_);
    PaintOtherCurves(p, true);
    p.save();
    p.setClipRect(QRect(l_, t_, w_, h_));
    p.setRenderHint(QPainter::Antialiasing, true);
    if (currentChannel_ >= 0 && currentChannel_ < curveCount_)
        DrawCurve(p, currentChannel_, false, kCurrentColor, 2);
    p.restore();

    // Band numbers where they do not overlap; a number moved off its point
    // leaves a dot there, one without room only the dot.
    if (!numbersValid_) LayoutNumbers();
    p.setFont(TextFont());
    p.setPen(Qt::NoPen);
    for (int i = 0; i < bandCount_; ++i) {
        const Box& box = numberBoxes_[i];
        if (!box.empty() && box.contains(points_[i].x(), points_[i].y())) continue;
        p.setBrush(QColor::fromRgba(i == mCurrentControlIndex ? kRed : kWhite));
        const int d = std::max(2, S(3));
        p.drawEllipse(QRect(points_[i].x() - d / 2, points_[i].y() - d / 2, d, d));
    }
    for (int i = 0; i < bandCount_; ++i) {
        if (numberBoxes_[i].empty()) continue;
        p.setPen(QColor::fromRgba(i == mCurrentControlIndex ? kRed : kWhite));
        p.drawText(ToQRect(numberBoxes_[i]), TextFlags(), QString::number(i + 1));
    }
    if (mCurrentControlIndex >= 0 && mCurrentControlIndex < bandCount_ && mDragAllDirection != 0) {
        p.setPen(QPen(QColor::fromRgba(kRed), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(ToQRect(qLeft_).adjusted(0, 0, -1, -1));
        p.drawRect(ToQRect(qRight_).adjusted(0, 0, -1, -1));
    }
    if (!hpBox_.empty()) {
        p.setPen(QColor::fromRgba(state_ == HP_CAPTURED ? kRed : kWhite));
        p.drawText(ToQRect(hpBox_), Qt::AlignCenter, QStringLiteral("H"));
    }
    if (!lpBox_.empty()) {
        p.setPen(QColor::fromRgba(state_ == LP_CAPTURED ? kRed : kWhite));
        p.drawText(ToQRect(lpBox_), Qt::AlignCenter, QStringLiteral("L"));
    }
    PaintReadout(p);
    PaintLabel(p);
}

// --- mouse ------------------------------------------------------------------------------------

QPoint UIEqualizer::Clamp(QPoint pt) const {
    return {std::clamp(pt.x(), l_, r_), std::clamp(pt.y(), t_, b_)};
}

void UIEqualizer::Notify(const char* type) {
    ui::raiseNotify(this, QString::fromLatin1(type), mCurrentControlIndex);
}

void UIEqualizer::Select(int index) {
    mCurrentControlIndex = index;
    ui::setUserData(this, QString::number(index));
    numbersValid_ = false;  // the selected band's number goes first
    LayoutSelection();      // the label and Q handles of the new band, before anyone reads them
}

void UIEqualizer::mousePressEvent(QMouseEvent* event) {
    if (!layoutValid_) Layout();
    SetHover(false);
    const QPoint pt = event->position().toPoint();
    const bool peq = mDragAllDirection != 0;
    const bool selected = mCurrentControlIndex >= 0 && mCurrentControlIndex < bandCount_;
    if (peq && selected && (qLeft_.contains(pt.x(), pt.y()) || qRight_.contains(pt.x(), pt.y()))) {
        setCursor(Qt::SizeHorCursor);
        state_ = FACTOR_CAPTURED;
    } else {
        int hit = -1;
        for (int i = 0; i < bandCount_ && hit < 0; ++i)
            if (handles_[i].contains(pt.x(), pt.y())) hit = i;
        if (hit >= 0) {
            Select(hit);
            setCursor(peq ? Qt::SizeAllCursor : Qt::SizeVerCursor);
            state_ = INDEX_CAPTURED;
        } else if (hpBox_.contains(pt.x(), pt.y())) {
            setCursor(Qt::SizeHorCursor);
            mCurrentControlIndex = -1;
            numbersValid_ = false;
            state_ = HP_CAPTURED;
        } else if (lpBox_.contains(pt.x(), pt.y())) {
            setCursor(Qt::SizeHorCursor);
            mCurrentControlIndex = -1;
            numbersValid_ = false;
            state_ = LP_CAPTURED;
        }
    }
    update();
    QWidget::mousePressEvent(event);
}

void UIEqualizer::mouseMoveEvent(QMouseEvent* event) {
    const QPoint raw = event->position().toPoint();
    const bool peq = mDragAllDirection != 0;
    const int s = mCurrentControlIndex;
    switch (state_) {
        case NOT_CAPTURED: {
            for (int i = 0; i < bandCount_; ++i) {
                if (!handles_[i].contains(raw.x(), raw.y())) continue;
                SetHover(false);  // the band's label tells its values
                setCursor(Qt::PointingHandCursor);
                if (i != s) {
                    Select(i);
                    Notify("equalizer_eq");
                    update();
                }
                return;
            }
            const bool overQ =
                peq && s >= 0 && s < bandCount_ &&
                (qLeft_.contains(raw.x(), raw.y()) || qRight_.contains(raw.x(), raw.y()));
            const bool overHandle =
                overQ || hpBox_.contains(raw.x(), raw.y()) || lpBox_.contains(raw.x(), raw.y());
            setCursor(overHandle ? Qt::SizeHorCursor : Qt::ArrowCursor);
            const bool overPlot = raw.x() >= l_ && raw.x() < r_ && raw.y() >= t_ && raw.y() < b_;
            SetHover(layoutValid_ && overPlot && !overHandle && event->buttons() == Qt::NoButton,
                     raw);
            return;
        }
        case INDEX_CAPTURED: {
            if (s < 0 || s >= bandCount_) return;
            const QPoint pt = Clamp(raw);
            if (peq) points_[s].setX(pt.x());
            points_[s].setY(pt.y());
            handles_[s] = HandleRect(points_[s].x(), points_[s].y());
            numbersValid_ = false;
            const float gain = YToGain(pt.y());
            const bool gainChanged = std::fabs(gain - bands_[s].gain) > 0.001f;
            if (gainChanged) bands_[s].gain = gain;
            const int f = peq ? XToFreq(pt.x()) : bands_[s].freq;
            if (f != bands_[s].freq) {
                bands_[s].freq = f;
                Notify("equalizer_eq");
            } else if (gainChanged) {
                Notify("equalizer_eq");
            }
            update();
            return;
        }
        case FACTOR_CAPTURED: {
            if (s < 0 || s >= bandCount_) return;
            const QPoint pt = Clamp(raw);
            const float q = DistanceToQ(std::abs(pt.x() - points_[s].x()));
            if (std::fabs(q - bands_[s].Q) >= 0.01f) {
                bands_[s].Q = q;
                Notify("equalizer_eq");
                update();
            }
            return;
        }
        case HP_CAPTURED: {
            const int f = XToFreq(Clamp(raw).x());
            // A hidden low-pass marker sets no upper bound.
            if ((mLpFreq < 0 || f < mLpFreq) && f != mHpFreq) {
                mHpFreq = f;
                Notify("equalizer_hp");
                update();
            }
            return;
        }
        case LP_CAPTURED: {
            const int f = XToFreq(Clamp(raw).x());
            if (mHpFreq < f && f != mLpFreq) {
                mLpFreq = f;
                Notify("equalizer_lp");
                update();
            }
            return;
        }
    }
}

void UIEqualizer::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pt = Clamp(event->position().toPoint());
    const bool peq = mDragAllDirection != 0;
    const int s = mCurrentControlIndex;
    const DragState was = state_;
    state_ = NOT_CAPTURED;
    if (was == INDEX_CAPTURED && s >= 0 && s < bandCount_) {
        points_[s].setY(pt.y());
        if (peq) points_[s].setX(pt.x());
        bands_[s].gain = YToGain(pt.y());
        if (peq) bands_[s].freq = XToFreq(pt.x());
        handles_[s] = HandleRect(points_[s].x(), points_[s].y());
        numbersValid_ = false;
        Notify("equalizer_eq_release");
        setCursor(Qt::PointingHandCursor);
    } else {
        if (was == FACTOR_CAPTURED && s >= 0 && s < bandCount_) {
            bands_[s].Q = DistanceToQ(std::abs(pt.x() - points_[s].x()));
            Notify("equalizer_eq_release");
        } else if (was == HP_CAPTURED) {
            const int f = XToFreq(pt.x());
            if (mLpFreq < 0 || f < mLpFreq) mHpFreq = f;
            Notify("equalizer_hp_release");
        } else if (was == LP_CAPTURED) {
            const int f = XToFreq(pt.x());
            if (mHpFreq < f) mLpFreq = f;
            Notify("equalizer_lp_release");
        }
        setCursor(Qt::ArrowCursor);
    }
    update();
    QWidget::mouseReleaseEvent(event);
}

bool UIEqualizer::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Leave:
            SetHover(false);
            break;
        case QEvent::LanguageChange:
            update();  // the banner's text is the new language's
            break;
        case QEvent::FontChange:
            // The axis labels take the control's font: margins and labels change.
            layoutValid_ = false;
            Layout();
            update();
            break;
        default:
            break;
    }
    if (event->type() == QEvent::DynamicPropertyChange) {
        // Layout attributes arrive as dynamic properties of the .ui element.
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
        const QVariant v = property(name.constData());
        if (v.isValid()) SetAttribute(QString::fromLatin1(name), v.toString());
    }
    return QWidget::event(event);
}

#include "curves/ui_equalizer.h"

#include <QCursor>
#include <QDynamicPropertyChangeEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "ui/language.h"
#include "ui/loader.h"
#include "ui/notify.h"
#include "ui/skin.h"

namespace {

constexpr QRgb kBackground = 0xFF1B1E24u;
constexpr QRgb kGridColor = 0xFF596274u;
constexpr QRgb kBannerColor = 0x77777777u;
constexpr QRgb kOtherFallback = 0xFF646464u;
constexpr QRgb kCurrentColor = 0xFF026DF9u;
constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kWhite = 0xFFFFFFFFu;

const double kLogMin = std::log10(20.0);
const double kLogSpan = std::log10(20000.0) - std::log10(20.0);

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

}  // namespace

UIEqualizer::UIEqualizer(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);  // hovering selects a band
    textFont_ = font();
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
    if (w_ == 0) return 20;
    return static_cast<int>(std::lround(std::pow(10.0, kLogMin + (x - l_) * kLogSpan / w_)));
}

int UIEqualizer::GainToY(float g) const {
    if (g > 0) return static_cast<int>(y0_ - std::lround((y0_ - t_) * g) / 12.0f);
    if (g < 0) return static_cast<int>(y0_ - std::lround((b_ - y0_) * g) / 18.0f);
    return y0_;
}

float UIEqualizer::YToGain(int y) const {
    if (y < y0_ && t_ != y0_)
        return static_cast<float>(y - y0_) * 100.0f / static_cast<float>(t_ - y0_) * 12.0f / 100.0f;
    if (y > y0_ && b_ != y0_)
        return static_cast<float>(y0_ - y) * 100.0f / static_cast<float>(b_ - y0_) * 18.0f / 100.0f;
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
    if (freq < 20 || freq > 20000) return {};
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

void UIEqualizer::setCurEqHpLp(int hpFreq, int lpFreq) {
    mHpFreq = hpFreq >= 20 && hpFreq <= 20000 ? hpFreq : -1;
    mLpFreq = lpFreq >= 20 && lpFreq <= 20000 ? lpFreq : -1;
    hpBox_ = MarkerRect(mHpFreq, true);
    lpBox_ = MarkerRect(mLpFreq, false);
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
    } else if (name == QLatin1String("bypassfont")) {
        bypassFont_ = value.toInt();
    } else if (name == QLatin1String("curvelogo")) {
        // A picture of the skin, else a file.
        logo_ = ui::skinLoaded() ? ui::skinPixmap(value).toImage() : QImage();
        if (logo_.isNull()) logo_ = QImage(value);
        if (logo_.isNull()) LogPrint("UIEqualizer: no image %s\n", value.toUtf8().constData());
    } else if (name == QLatin1String("font")) {
        // A skin font index: sizes step by two pixels from the control's own font.
        bool ok = false;
        const int index = value.toInt(&ok);
        if (ok && index >= 0) textFont_.setPixelSize(10 + 2 * index);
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

void UIEqualizer::TakeRect() {
    l_ = 0;
    t_ = 0;
    r_ = width();
    b_ = height();
    w_ = r_ - l_;
    h_ = b_ - t_;
    y0_ = t_ + h_ * 12 / 30;
    layoutValid_ = w_ != 0 && h_ != 0 && y0_ != 0;
}

void UIEqualizer::Layout() {
    TakeRect();
    for (int i = 0; i < bandCount_; ++i) {
        points_[i] = QPoint(FreqToX(bands_[i].freq), GainToY(bands_[i].gain));
        handles_[i] = HandleRect(points_[i].x(), points_[i].y());
    }
    LayoutSelection();
}

void UIEqualizer::LayoutSelection() {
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
                   db > 0   ? y0_ - (y0_ - t_) * db / 12.0
                   : db < 0 ? y0_ - (b_ - y0_) * db / 18.0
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

// Steps that change only with the geometry, the attributes, the language or
// the curves that are not being edited: background, border, grid, banner and
// the steady curves of the other channels, kept in one image.
void UIEqualizer::PaintLayer(QPainter& p) const {
    const QRect area(l_, t_, w_, h_);
    p.fillRect(area, QColor::fromRgba(kBackground));
    const QColor grid = QColor::fromRgba(kGridColor);
    p.setPen(QPen(grid, 1));
    p.drawRect(area.adjusted(0, 0, -1, -1));
    p.drawLine(l_, y0_, r_, y0_);

    QPen dotted(grid, 1, Qt::DotLine);
    p.setPen(dotted);
    for (int db : {-15, -10, -5, 5, 10}) {
        const int y = GainToY(static_cast<float>(db));
        p.drawLine(l_, y, r_, y);
    }
    p.setPen(QPen(grid, 1));
    for (int decade = 10; decade <= 1000; decade *= 10)
        for (int m = 2; m <= 10; ++m) {
            const int x = FreqToX(double(decade) * m);
            p.drawLine(x, t_, x, b_);
        }

    if (!logo_.isNull()) {
        p.drawImage(area, logo_);
    } else if (allBandsZero_) {
        QFont banner = textFont_;
        banner.setPixelSize(S(bypassFont_ >= 0 ? 14 + 2 * bypassFont_ : 18));
        p.setFont(banner);
        p.setPen(QColor::fromRgba(kBannerColor));
        p.drawText(QRect(l_, t_ + 40, w_, std::max(0, h_ - 40)), TextFlags(),
                   ui::resolve(QStringLiteral("${all_bypass}")));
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
        DrawCurve(p, i, true,
                  i < static_cast<int>(colors_.size()) ? colors_[size_t(i)] : kOtherFallback,
                  otherPen);
    }
    p.restore();
}

void UIEqualizer::paintEvent(QPaintEvent*) {
    if (!layoutValid_)
        Layout();
    else
        LayoutSelection();  // the label and Q handles follow a drag

    // Everything the layer holds, as it was when the layer was drawn.
    const qreal dpr = devicePixelRatioF();
    QStringList key;
    key << QString::number(l_) << QString::number(t_) << QString::number(w_) << QString::number(h_)
        << QString::number(scale_) << QString::number(dpr) << QString::number(curveCount_)
        << QString::number(currentChannel_) << QString::number(allBandsZero_)
        << QString::number(bypassFont_) << QString::number(TextFlags())
        << QString::number(logo_.cacheKey()) << textFont_.key()
        << (allBandsZero_ ? ui::resolve(QStringLiteral("${all_bypass}")) : QString());
    for (int i = 0; i < kCurveSlots; ++i)
        key << QStringLiteral("%1%2").arg(int(visible_[i])).arg(int(live_[i]));
    for (QRgb c : colors_) key << QString::number(c, 16);
    const QString layerKey = key.join(QLatin1Char(','));
    if (!layerValid_ || layerKey != layerKey_ || layer_.isNull()) {
        layer_ = QImage(QSize(std::max(1, width()), std::max(1, height())) * dpr,
                        QImage::Format_ARGB32_Premultiplied);
        layer_.setDevicePixelRatio(dpr);
        layer_.fill(Qt::transparent);
        QPainter lp(&layer_);
        PaintLayer(lp);
        layerKey_ = layerKey;
        layerValid_ = true;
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

    p.setFont(textFont_);
    for (int i = 0; i < bandCount_; ++i) {
        p.setPen(QColor::fromRgba(i == mCurrentControlIndex ? kRed : kWhite));
        p.drawText(ToQRect(handles_[i]), TextFlags(), QString::number(i + 1));
    }
    if (mCurrentControlIndex >= 0 && mCurrentControlIndex < bandCount_) {
        p.setPen(QColor::fromRgba(kRed));
        int flags = TextFlags();
        QString label = labelText_;
        if (endEllipsis_)
            label =
                p.fontMetrics().elidedText(label, Qt::ElideRight, labelBox_.right - labelBox_.left);
        p.drawText(ToQRect(labelBox_), flags, label);
        if (mDragAllDirection != 0) {
            p.setPen(QPen(QColor::fromRgba(kRed), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(ToQRect(qLeft_).adjusted(0, 0, -1, -1));
            p.drawRect(ToQRect(qRight_).adjusted(0, 0, -1, -1));
        }
    }
    if (!hpBox_.empty()) {
        p.setPen(QColor::fromRgba(state_ == HP_CAPTURED ? kRed : kWhite));
        p.drawText(ToQRect(hpBox_), Qt::AlignCenter, QStringLiteral("H"));
    }
    if (!lpBox_.empty()) {
        p.setPen(QColor::fromRgba(state_ == LP_CAPTURED ? kRed : kWhite));
        p.drawText(ToQRect(lpBox_), Qt::AlignCenter, QStringLiteral("L"));
    }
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
    LayoutSelection();  // the label and Q handles of the new band, before anyone reads them
}

void UIEqualizer::mousePressEvent(QMouseEvent* event) {
    if (!layoutValid_) Layout();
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
            state_ = HP_CAPTURED;
        } else if (lpBox_.contains(pt.x(), pt.y())) {
            setCursor(Qt::SizeHorCursor);
            mCurrentControlIndex = -1;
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
            if (overQ || hpBox_.contains(raw.x(), raw.y()) || lpBox_.contains(raw.x(), raw.y()))
                setCursor(Qt::SizeHorCursor);
            else
                setCursor(Qt::ArrowCursor);
            return;
        }
        case INDEX_CAPTURED: {
            if (s < 0 || s >= bandCount_) return;
            const QPoint pt = Clamp(raw);
            if (peq) points_[s].setX(pt.x());
            points_[s].setY(pt.y());
            handles_[s] = HandleRect(points_[s].x(), points_[s].y());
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
    if (event->type() == QEvent::DynamicPropertyChange) {
        // Layout attributes arrive as dynamic properties of the .ui element.
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
        const QVariant v = property(name.constData());
        if (v.isValid()) SetAttribute(QString::fromLatin1(name), v.toString());
    }
    return QWidget::event(event);
}

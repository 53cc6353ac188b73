#include "ui/controls.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace ui {

CCircleProgressUI::CCircleProgressUI(QWidget* parent) : QWidget(parent) {}

void CCircleProgressUI::setValue(int value) {
    value = std::clamp(value, minimum_, std::max(minimum_, maximum_));
    if (value == value_) return;
    value_ = value;
    update();
}

void CCircleProgressUI::setMinimum(int minimum) {
    minimum_ = minimum;
    maximum_ = std::max(maximum_, minimum_);
    value_ = std::clamp(value_, minimum_, maximum_);
    update();
}

void CCircleProgressUI::setMaximum(int maximum) {
    maximum_ = maximum;
    minimum_ = std::min(minimum_, maximum_);
    value_ = std::clamp(value_, minimum_, maximum_);
    update();
}

double CCircleProgressUI::fraction() const {
    if (maximum_ <= minimum_) return 0.0;
    return double(value_ - minimum_) / double(maximum_ - minimum_);
}

void CCircleProgressUI::setRingColor(const QColor& c) {
    ring_ = c;
    update();
}

void CCircleProgressUI::setTrackColor(const QColor& c) {
    track_ = c;
    update();
}

void CCircleProgressUI::setShowText(bool show) {
    showText_ = show;
    update();
}

void CCircleProgressUI::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(width(), height());
    const qreal pen = std::max(2.0, side / 10.0);
    const QRectF box((width() - side) / 2.0 + pen / 2, (height() - side) / 2.0 + pen / 2,
                     side - pen, side - pen);
    p.setPen(QPen(track_, pen, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(box);
    // Qt's angles are in 1/16 degree, counter-clockwise from three o'clock.
    p.setPen(QPen(ring_, pen, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(box, 90 * 16, -int(fraction() * 360.0 * 16.0));
    if (showText_) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter, QString::number(int(fraction() * 100.0 + 0.5)) + "%");
    }
}

CSButtonUI::CSButtonUI(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
}

void CSButtonUI::setOnColor(const QColor& c) {
    on_ = c;
    update();
}

void CSButtonUI::setOffColor(const QColor& c) {
    off_ = c;
    update();
}

QSize CSButtonUI::sizeHint() const {
    return {44, 22};
}

void CSButtonUI::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    QColor fill = isChecked() ? on_ : off_;
    if (!isEnabled()) fill.setAlpha(110);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setBrush(isDown() ? QColor(0xFFDDDDDDu) : QColor(0xFFFFFFFFu));
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (!text().isEmpty()) {
        p.setPen(Qt::white);
        p.drawText(track, Qt::AlignCenter, text());
    }
}

}  // namespace ui

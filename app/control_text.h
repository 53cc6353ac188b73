#pragma once

#include <QColor>
#include <QRegularExpression>
#include <QRgb>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <cmath>

#include "model/scene_config.h"

// Small display helpers shared by the controller's files.

inline constexpr QRgb kTextRed = 0xFFFF0000u;
inline constexpr QRgb kTextWhite = 0xFFFFFFFFu;

// Text colour of a button: kept as a property (read back by checks) and put
// into the button's own style sheet, which wins over the layout's.
inline void SetTextColor(QWidget* w, QRgb argb) {
    if (w == nullptr) return;
    const QColor c = QColor::fromRgba(argb);
    w->setProperty("textColor", c);
    w->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);")
                         .arg(c.red())
                         .arg(c.green())
                         .arg(c.blue())
                         .arg(c.alpha()));
}

// The delay shown in the unit the delay combo selects.
inline QString DelayText(float ms, int unit) {
    switch (unit) {
        case 1:
            return QString::asprintf(
                "%d", int(std::lround(ms * double(kDelayMaxCm) / double(kDelayMaxMs))));
        case 2:
            return QString::asprintf(
                "%d", int(std::lround(ms * double(kDelayMaxIn) / double(kDelayMaxMs))));
        default:
            return QString::asprintf("%.3f", double(ms));
    }
}

// The leading real number of a typed text in the C notation whatever the
// desktop's locale, 0.0 when there is none (nor for "nan" or "inf", which no
// field may carry into the model).
inline double LeadingReal(const QString& text) {
    static const QRegularExpression kReal(
        QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch m = kReal.match(text);
    if (!m.hasMatch()) return 0.0;
    bool ok = false;
    const double v = m.captured(1).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

/*
 * Picks a display scale value from the screen geometry and applies it to a window tree, with 96 as
 * the unscaled base. ReadScreens gathers rectangles relative to the primary screen, and
 * ChooseScale maps the widest one to a step value. ApplyScale rewrites each widget's minimum and
 * maximum sizes, font and layout margins and spacing from base values stored as dynamic properties
 * on first touch. Because every later call starts from those bases, going from 96 to 144 and back
 * to 96 restores the original sizes. ScaleStylePixels applies the same rounding to pixel lengths
 * in style sheets.
 */
#include "app/platform/display_scale.h"

#include <QGuiApplication>
#include <QLayout>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "base/log.h"

namespace {

void LogRect(const char* what, const ScreenRect& r) {
    LogPrint("%s (%d,%d,%d,%d)\n", what, r.left, r.top, r.right, r.bottom);
}

// Where a widget keeps its sizes at scale 96, so that repeated scaling never
// compounds rounding.
constexpr const char* kBaseMin = "corvel_scale_base_min";
constexpr const char* kBaseMax = "corvel_scale_base_max";
constexpr const char* kBaseFont = "corvel_scale_base_font";
constexpr const char* kBaseMargins = "corvel_scale_base_margins";
constexpr const char* kBaseSpacing = "corvel_scale_base_spacing";
constexpr const char* kScaleValue = "corvel_scale_value";

// Non-positive sizes and QWIDGETSIZE_MAX (no limit) pass unchanged; others round half up in 64
// bits and are capped, e.g. 10 at 120 gives (1200 + 48) / 96 = 13.
int Scaled(int v, int value) {
    if (v <= 0 || v >= QWIDGETSIZE_MAX) return v;
    return std::min<long long>(QWIDGETSIZE_MAX, (static_cast<long long>(v) * value + 48) / 96);
}

QSize ScaledSize(QSize s, int value) {
    return {Scaled(s.width(), value), Scaled(s.height(), value)};
}

void ScaleLayout(QLayout* layout, int value) {
    if (layout == nullptr) return;
    // Margins and spacing are recorded once, on the first call, and every later call scales from
    // them.
    if (!layout->property(kBaseMargins).isValid()) {
        const QMargins m = layout->contentsMargins();
        layout->setProperty(kBaseMargins, QVariantList{m.left(), m.top(), m.right(), m.bottom()});
        layout->setProperty(kBaseSpacing, layout->spacing());
    }
    const QVariantList m = layout->property(kBaseMargins).toList();
    layout->setContentsMargins(Scaled(m[0].toInt(), value), Scaled(m[1].toInt(), value),
                               Scaled(m[2].toInt(), value), Scaled(m[3].toInt(), value));
    const int spacing = layout->property(kBaseSpacing).toInt();
    // Spacing of zero or less is never set, so a layout that takes its spacing from the style
    // keeps doing so.
    if (spacing > 0) layout->setSpacing(Scaled(spacing, value));
}

void ScaleWidget(QWidget* w, int value, bool scaleFont) {
    // The font base is the point size, or the pixel size when the font was set in pixels
    // (pointSizeF is then not positive).
    if (!w->property(kBaseMin).isValid()) {
        w->setProperty(kBaseMin, w->minimumSize());
        w->setProperty(kBaseMax, w->maximumSize());
        w->setProperty(kBaseFont,
                       w->font().pointSizeF() > 0 ? w->font().pointSizeF() : w->font().pixelSize());
    }
    w->setMinimumSize(ScaledSize(w->property(kBaseMin).toSize(), value));
    w->setMaximumSize(ScaledSize(w->property(kBaseMax).toSize(), value));
    if (scaleFont) {
        QFont font = w->font();
        const double base = w->property(kBaseFont).toDouble();
        // Point sizes scale without rounding; pixel sizes round like other lengths and never drop
        // below 1.
        if (font.pointSizeF() > 0)
            font.setPointSizeF(base * value / 96.0);
        else if (base > 0)
            font.setPixelSize(std::max(1, Scaled(static_cast<int>(base), value)));
        w->setFont(font);
    }
    // The widget's own layout is scaled from its stored base margins and spacing.
    ScaleLayout(w->layout(), value);
}

}  // namespace

int ChooseScale(const Screens& screens) {
    // Sorting a copy makes the winner among equally wide screens independent of the order in which
    // they were reported.
    std::vector<ScreenRect> others = screens.others;
    std::stable_sort(others.begin(), others.end(), [](const ScreenRect& a, const ScreenRect& b) {
        return a.left != b.left ? a.left < b.left : a.top < b.top;
    });
    LogRect("m_MainScreen", screens.main);
    for (const ScreenRect& r : others) LogRect("m_VirtualScreen", r);

    ScreenRect chosen = screens.main;
    // Only a strictly wider screen replaces the choice, so the main screen wins a tie.
    for (const ScreenRect& r : others)
        if (r.width() > chosen.width()) chosen = r;
    LogPrint("screen size %d x %d\n", chosen.right, chosen.bottom);

    // The layouts are drawn for 1280 x 720 at 96.
    const double s = std::min(chosen.width() / 1280.0, chosen.height() / 720.0);
    int value = 288;
    // For example, 1366 x 768 gives s about 1.067 and 96; 1920 x 1080 gives s = 1.5 and 144; 2560
    // x 1440 gives 2 and 192; 3840 x 2160 gives 3 and 288.
    if (s < 1)
        value = 77;
    else if (s < 1.25)
        value = 96;
    else if (s < 1.5)
        value = 120;
    else if (s < 2)
        value = 144;
    else if (s < 3)
        value = 192;
    LogPrint("DPI %d\n", value);
    return value;
}

Screens ReadScreens() {
    Screens screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    // Without a primary screen all rectangles stay zero, s becomes 0 and ChooseScale returns 77.
    if (primary == nullptr) return screens;
    // Coordinates relative to the primary screen, which sits at (0, 0).
    const QRect main = primary->geometry();
    screens.main = {0, 0, main.width(), main.height()};
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen == primary) continue;
        const QRect g = screen->geometry().translated(-main.topLeft());
        // A screen whose top-left corner coincides with the primary screen's is dropped, keeping
        // others to monitors whose left or top edge is not 0.
        if (g.left() == 0 && g.top() == 0) continue;
        screens.others.push_back({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
    }
    return screens;
}

int ChooseScaleForDesktop() {
    return ChooseScale(ReadScreens());
}

int CurrentScale(const QWidget* window) {
    const QVariant v = window != nullptr ? window->property(kScaleValue) : QVariant();
    // 96 both for a null window and for one never scaled.
    return v.isValid() ? v.toInt() : 96;
}

int ApplyScale(QWidget* window, int value) {
    // A null window or a non-positive value changes nothing and reports the current value.
    if (window == nullptr || value <= 0) return CurrentScale(window);
    const int previous = CurrentScale(window);
    // The window's own font carries to every control that has none of its own.
    ScaleWidget(window, value, true);
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (child->isWindow()) continue;  // dialogs scale themselves when built
        // Only children whose font was set explicitly get their own scaled font; the rest inherit
        // the window's scaled font, so it is not scaled twice.
        ScaleWidget(child, value, child->testAttribute(Qt::WA_SetFont));
    }
    // This also reaches layouts nested in other layouts; because scaling always starts from the
    // stored base, a layout visited twice ends at the same values.
    for (QLayout* layout : window->findChildren<QLayout*>()) ScaleLayout(layout, value);
    window->setProperty(kScaleValue, value);
    // The size follows the ratio of the two values, e.g. 1280 wide going from 96 to 144 becomes
    // 1920; a maximised window keeps the size the window system gives it.
    if (!window->isMaximized() && previous != value) {
        const QSize size = window->size();
        window->resize(static_cast<int>(static_cast<long long>(size.width()) * value / previous),
                       static_cast<int>(static_cast<long long>(size.height()) * value / previous));
    }
    LogPrint("scale %d -> %d\n", previous, value);
    return previous;
}

QString ScaleStylePixels(const QString& style, int value) {
    static const QRegularExpression kPixels(QStringLiteral("(\\d+)px"));
    QString out;
    qsizetype last = 0;
    for (const QRegularExpressionMatch& m : kPixels.globalMatch(style)) {
        out += style.mid(last, m.capturedStart() - last);
        const int px = m.captured(1).toInt();
        // Rounding matches Scaled, e.g. "2px" at 144 gives (288 + 48) / 96 = 3px, while "0px"
        // stays 0px; text between matches is copied unchanged.
        out += QString::number(std::max(px > 0 ? 1 : 0, (px * value + 48) / 96)) +
               QStringLiteral("px");
        last = m.capturedEnd();
    }
    return out + style.mid(last);
}

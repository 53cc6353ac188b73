#pragma once

#include <QString>
#include <vector>

class QWidget;

// Choice of the display scale value (96 = 100 %) from the screens.

// A screen rectangle with exclusive right and bottom edges.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

struct Screens {
    ScreenRect main;                 // (0, 0, width, height) of the primary screen
    std::vector<ScreenRect> others;  // monitors whose left or top edge is not 0
};

// Picks the widest rectangle (main first, then the others sorted by left then
// top edge; the first wins a tie), s = min(width / 1280, height / 720), and
// maps s to 77, 96, 120, 144, 192 or 288. Logs "m_MainScreen (...)",
// "m_VirtualScreen (...)" for each other monitor, "screen size %d x %d" and
// "DPI %d".
int ChooseScale(const Screens& screens);

// The screens as the window system reports them (needs a QGuiApplication).
Screens ReadScreens();

// ChooseScale(ReadScreens()).
int ChooseScaleForDesktop();

// Applies a scale value to a window: every control's fixed sizes, minimum and
// maximum sizes and font size become their values at scale 96 times
// value / 96, and the window's size is scaled by value / previous value unless
// it is maximised. Returns the previous value (96 for a window never scaled).
int ApplyScale(QWidget* window, int value);

// The scale value last applied to a window (96 when none was).
int CurrentScale(const QWidget* window);

// A style sheet drawn for scale 96 at `value`: every "Npx" becomes N * value
// / 96, rounded, at least 1 px where it was more than 0.
QString ScaleStylePixels(const QString& style, int value);

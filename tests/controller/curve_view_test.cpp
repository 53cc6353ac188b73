// The curve control: where it puts frequencies and levels, and that it draws
// what it is handed on its dark plot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cmath>

#include "curves/curve_view.h"

namespace {

void EnsureApp() {
    if (QApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "controller_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

TEST(CurveViewTest, AxesAreLogarithmicInFrequencyAndLinearInDb) {
    EnsureApp();
    CurveView view;
    view.resize(600, 240);
    const QPointF low = view.ToPixel(20.0, 0.0);
    const QPointF high = view.ToPixel(20000.0, 0.0);
    const QPointF mid = view.ToPixel(std::sqrt(20.0 * 20000.0), 0.0);  // the geometric middle
    EXPECT_LT(low.x(), high.x());
    EXPECT_NEAR(mid.x(), (low.x() + high.x()) / 2, 0.01);
    // Out of range values stay on the frame.
    EXPECT_DOUBLE_EQ(view.ToPixel(5.0, 0.0).x(), low.x());
    EXPECT_DOUBLE_EQ(view.ToPixel(1000.0, 200.0).y(), view.ToPixel(1000.0, CurveView::kMaxDb).y());
    EXPECT_DOUBLE_EQ(view.ToPixel(1000.0, -400.0).y(), view.ToPixel(1000.0, CurveView::kMinDb).y());
    const double y0 = view.ToPixel(1000.0, 0.0).y();
    const double y6 = view.ToPixel(1000.0, 6.0).y();
    const double y12 = view.ToPixel(1000.0, 12.0).y();
    EXPECT_LT(y6, y0);  // up is louder
    EXPECT_NEAR(y0 - y6, y6 - y12, 1e-9);
}

TEST(CurveViewTest, DrawsTheGivenCurvesOnADarkPlot) {
    EnsureApp();
    CurveView view;
    view.resize(600, 240);
    QImage empty = view.grab().toImage();
    const QColor corner = empty.pixelColor(2, 2);
    EXPECT_LT(corner.lightness(), 60);

    CurveView::Curve flat;
    for (int i = 0; i <= 100; ++i) {
        flat.freq.push_back(20.0 * std::pow(1000.0, i / 100.0));
        flat.db.push_back(9.0);
    }
    flat.color = QColor(0, 255, 0);
    flat.current = true;
    view.SetCurves({flat});
    ASSERT_EQ(view.curves().size(), 1u);
    const QImage drawn = view.grab().toImage();
    const QPoint p = view.ToPixel(1000.0, 9.0).toPoint();
    bool green = false;
    for (int dy = -2; dy <= 2 && !green; ++dy) {
        const QColor c = drawn.pixelColor(p.x(), p.y() + dy);
        green = c.green() > 150 && c.red() < 120;
    }
    EXPECT_TRUE(green);
}

}  // namespace

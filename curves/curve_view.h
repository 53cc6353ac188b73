#pragma once

#include <QColor>
#include <QWidget>
#include <vector>

// A read-only display of output-channel response curves: a dark plot with a
// logarithmic frequency axis (20 Hz to 20 kHz) and a dB axis. It draws what it
// is handed and raises no notifications; editing bands and corners by mouse
// belongs to the full curve editor. Layout class name "Curve".
class CurveView : public QWidget {
    Q_OBJECT
  public:
    struct Curve {
        std::vector<double> freq;  // Hz, ascending
        std::vector<double> db;    // same length as freq
        QColor color;
        bool current = false;  // the selected channel: drawn on top, thicker
    };

    static constexpr double kMinFreq = 20.0;
    static constexpr double kMaxFreq = 20000.0;
    static constexpr double kMinDb = -30.0;
    static constexpr double kMaxDb = 18.0;

    explicit CurveView(QWidget* parent = nullptr);

    void SetCurves(std::vector<Curve> curves);
    const std::vector<Curve>& curves() const { return curves_; }

    // Plot coordinates of a point (for drawing and for checks).
    QPointF ToPixel(double freq, double db) const;

    // Registers the class "Curve" with the layout loader (once per process).
    static void Register();

    QSize sizeHint() const override { return {600, 240}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRectF PlotRect() const;

    std::vector<Curve> curves_;
};

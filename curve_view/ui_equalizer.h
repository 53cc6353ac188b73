#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

#include "model/scene_config.h"

// The curve editor of the main window (layout class "Curve"): draws the
// output channels' response curves on a logarithmic frequency axis and a dB
// axis and lets the user drag the current channel's band points, the selected
// band's Q handles and the high-pass and low-pass corner markers. It computes
// no responses and sends no commands: every change is raised as an
// "equalizer_*" notification with the selected band as index and user data.
//
// The curves live in the plot area, inset from the control's rectangle by
// plotMargins() so that the axis labels (Hz below, dB on the left) fit
// beside it; every geometry function maps to the plot area.
class UIEqualizer : public QWidget {
    Q_OBJECT
  public:
    enum DragState {
        NOT_CAPTURED = 0,
        INDEX_CAPTURED = 1,
        FACTOR_CAPTURED = 2,
        HP_CAPTURED = 3,
        LP_CAPTURED = 4
    };

    static constexpr int kBandSlots = 31;
    static constexpr int kCurveSlots = 8;
    static constexpr int kCurvePointCount = 512;
    static constexpr float kMinQ = float(kQMin);
    static constexpr float kMaxQ = float(kQMax);

    // A rectangle as the toolkit keeps it: right and bottom are exclusive.
    struct Box {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool empty() const { return right <= left || bottom <= top; }
        bool contains(int x, int y) const {
            return x >= left && x < right && y >= top && y < bottom;
        }
        bool operator==(const Box&) const = default;
    };

    explicit UIEqualizer(QWidget* parent = nullptr);

    // Registers the class "Curve" with the layout loader (once per process).
    static void Register();

    // --- the controller's operations ---
    void SetBands(const EqBand* records, int count, int selected);
    void setCurEqHpLp(int hpFreq, int lpFreq);
    // Rows of `count` channels; visible[i] != 0 shows channel i besides the current one.
    void SetCurves(const double (*freq)[kCurvePointCount], const double (*db)[kCurvePointCount],
                   int count, int current, const int* visible);
    void SetDragAllDirection(int flag) { mDragAllDirection = flag; }
    // The window's display scale in percent (100 = no scaling).
    void SetDpiScale(int percent);
    // A layout attribute ("curvecolor", "bypassfont", "curvelogo", "font", "align", ...).
    void SetAttribute(const QString& name, const QString& value);
    // The current channel's EQ is bypassed: the banner says so.
    void SetBypassed(bool bypassed);

    // --- reading back ---
    int bandCount() const { return bandCount_; }
    const EqBand& band(int i) const { return bands_[i]; }
    int currentControlIndex() const { return mCurrentControlIndex; }
    int hpFreq() const { return mHpFreq; }
    int lpFreq() const { return mLpFreq; }
    int dragAllDirection() const { return mDragAllDirection; }
    DragState dragState() const { return state_; }
    bool allBandsZero() const { return allBandsZero_; }
    int curveCount() const { return curveCount_; }
    int currentChannel() const { return currentChannel_; }
    bool channelVisible(int ch) const { return ch >= 0 && ch < kCurveSlots && visible_[ch]; }
    const double* curveFreq(int ch) const { return curveFreq_[ch]; }
    const double* curveDb(int ch) const { return curveDb_[ch]; }
    const std::vector<QRgb>& curveColors() const { return colors_; }
    // The colour channel ch is drawn in when it is not the current one: its
    // "curvecolor" entry, moved just far enough from the current curve's
    // colour when the two would be hard to tell apart.
    QRgb curveColor(int ch) const;
    static constexpr QRgb kCurrentCurveColor = 0xFF026DF9u;
    // The least colour difference (CIEDE2000) between another channel's curve
    // and the current one.
    static constexpr double kMinCurveColorDistance = 25.0;
    struct Lab {
        double L = 0, a = 0, b = 0;
    };
    static Lab ToLab(QRgb color);
    static double ColorDistance(const Lab& x, const Lab& y);  // CIEDE2000
    int dpiScale() const { return scale_; }
    bool bypassed() const { return bypassed_; }

    // --- geometry (valid after a layout) ---
    // The room left around the plot area for the axis labels (depends on the
    // scale and the font only).
    QMargins plotMargins() const;
    QRect plotRect() const { return QRect(l_, t_, w_, h_); }
    int FreqToX(double f) const;
    int XToFreq(int x) const;
    int GainToY(float g) const;
    float YToGain(int y) const;
    int QToDistance(float q) const;
    float DistanceToQ(int distance) const;
    Box HandleRect(int x, int y) const;
    Box LabelRect(int x, int y, bool peq) const;
    Box QHandleRect(int x, int y, int side) const;  // side -1 left, +1 right
    Box MarkerRect(int freq, bool high) const;

    QPoint bandPoint(int i) const { return points_[i]; }
    Box bandHandle(int i) const { return handles_[i]; }
    Box labelBox() const { return labelBox_; }
    QString labelText() const { return labelText_; }
    Box qHandle(int side) const { return side < 0 ? qLeft_ : qRight_; }
    Box hpBox() const { return hpBox_; }
    Box lpBox() const { return lpBox_; }
    int y0() const { return y0_; }

    // One axis label: its text and the box it is drawn in.
    struct AxisLabel {
        QString text;
        Box box;
    };
    // The labels drawn: those whose box would overlap another's or leave the
    // control are left out.
    const std::vector<AxisLabel>& axisLabels() const { return axisLabels_; }
    // Where band i's number is drawn: its handle, or above or below it when
    // that overlaps a number already placed (the selected band goes first);
    // empty when no place is free.
    Box numberBox(int i) const;
    // The read-out of the frequency under the pointer and the current curve's
    // level there, shown while the pointer hovers over the plot.
    bool readoutVisible() const { return hoverActive_; }
    QString readoutText() const;
    Box readoutBox() const;
    // The banner text in the steady layer as last painted, and how often that
    // layer was drawn.
    QString paintedBanner() const { return layerBanner_; }
    int layerBuilds() const { return layerBuilds_; }

    QSize sizeHint() const override { return {600, 240}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

  private:
    struct Readout {
        QString text;
        Box box;
        QPointF dot;  // the current curve at the pointer's frequency
        bool hasDot = false;
    };

    int S(int px) const { return px * scale_ / 100; }
    QFont AxisFont(int px = 10) const;
    QFont TextFont() const;
    void TakeRect();
    void Layout();
    void LayoutAxisLabels();
    void LayoutNumbers() const;
    void LayoutSelection();
    void UpdateCurveColors();
    QString BannerText() const;
    bool CurveLevel(double f, double* db) const;
    Readout MakeReadout(QPoint pos) const;
    void SetHover(bool active, QPoint pos = {});
    QRect ReadoutArea(const Readout& r) const;
    void Select(int index);
    QPoint Clamp(QPoint pt) const;
    void Notify(const char* type);
    int TextFlags() const;
    void DrawCurve(class QPainter& p, int ch, bool smooth, QRgb color, int penWidth) const;
    void PaintLayer(class QPainter& p) const;
    void PaintOtherCurves(class QPainter& p, bool live) const;
    void PaintReadout(class QPainter& p);
    void PaintLabel(class QPainter& p) const;

    EqBand bands_[kBandSlots] = {};
    int bandCount_ = 0;
    QPoint points_[kBandSlots];
    Box handles_[kBandSlots];
    int mCurrentControlIndex = -1;
    DragState state_ = NOT_CAPTURED;
    int mDragAllDirection = 0;
    int mHpFreq = -1;
    int mLpFreq = -1;
    Box hpBox_, lpBox_;
    QString labelText_;
    Box labelBox_, qLeft_, qRight_;
    // Laid out when first needed after the points or the selection changed.
    mutable Box numberBoxes_[kBandSlots];
    mutable bool numbersValid_ = false;
    std::vector<AxisLabel> axisLabels_;
    QString labelsKey_;
    mutable QMargins margins_;
    mutable QString marginsKey_;
    bool hoverActive_ = false;
    QPoint hoverPos_;
    QRect readoutPainted_, readoutAsked_;

    double curveFreq_[kCurveSlots][kCurvePointCount] = {};
    double curveDb_[kCurveSlots][kCurvePointCount] = {};
    int curveCount_ = 0;
    int currentChannel_ = 0;
    bool visible_[kCurveSlots] = {};
    // Curves whose rows changed at the last hand-over are drawn live; the
    // rest of the picture below the current curve comes from layer_.
    bool live_[kCurveSlots] = {};
    QImage layer_;
    QString layerKey_;
    QString layerBanner_;
    int layerBuilds_ = 0;
    bool layerValid_ = false;
    bool allBandsZero_ = false;
    bool bypassed_ = false;

    std::vector<QRgb> colors_;
    QRgb drawColors_[kCurveSlots] = {};
    int bypassFont_ = -1;
    QImage logo_;
    QFont textFont_;
    int align_ = 0;   // 0 centre, 1 left, 2 right
    int valign_ = 0;  // 0 vcenter, 1 top, 2 bottom
    bool endEllipsis_ = false, wordBreak_ = false, noPrefix_ = false;
    QString textColor_, disabledTextColor_, textPadding_, autoCalcWidth_;

    int scale_ = 100;
    int l_ = 0, t_ = 0, r_ = 0, b_ = 0, w_ = 0, h_ = 0, y0_ = 0;
    bool layoutValid_ = false;
};

#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

namespace ui {

// A progress ring: an arc from the top, clockwise, for value within
// [minimum, maximum], with the percentage in the middle. Layout name
// "CircleProgress". Purely a display: it raises no notifications.
class CCircleProgressUI : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(QColor ringColor READ ringColor WRITE setRingColor)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor)
    Q_PROPERTY(bool showText READ showText WRITE setShowText)
  public:
    explicit CCircleProgressUI(QWidget* parent = nullptr);

    int value() const { return value_; }
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    void setValue(int value);
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    // Share of the range reached, 0 ... 1.
    double fraction() const;

    QColor ringColor() const { return ring_; }
    QColor trackColor() const { return track_; }
    bool showText() const { return showText_; }
    void setRingColor(const QColor& c);
    void setTrackColor(const QColor& c);
    void setShowText(bool show);

    QSize sizeHint() const override { return {64, 64}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int value_ = 0;
    int minimum_ = 0;
    int maximum_ = 100;
    QColor ring_{0xFF026DF9u};
    QColor track_{0xFF3A3F4Bu};
    bool showText_ = true;
};

// A two-state switch: a rounded track with a knob, on at the right. Layout
// name "SButton". Checkable, so a user's click raises "click" and then
// "selectchanged"; setChecked from code raises nothing.
class CSButtonUI : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QColor onColor READ onColor WRITE setOnColor)
    Q_PROPERTY(QColor offColor READ offColor WRITE setOffColor)
  public:
    explicit CSButtonUI(QWidget* parent = nullptr);

    QColor onColor() const { return on_; }
    QColor offColor() const { return off_; }
    void setOnColor(const QColor& c);
    void setOffColor(const QColor& c);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor on_{0xFF026DF9u};
    QColor off_{0xFF596274u};
};

}  // namespace ui

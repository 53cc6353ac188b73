#include "curves/curve_view.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/loader.h"

namespace {

constexpr QRgb kBackground = 0xFF1B1E24u;
constexpr QRgb kGrid = 0xFF343A45u;
constexpr QRgb kZeroLine = 0xFF5A6373u;
constexpr QRgb kAxisText = 0xFF9AA3B2u;
constexpr int kLeftMargin = 34;
constexpr int kBottomMargin = 16;
constexpr int kTopMargin = 6;
constexpr int kRightMargin = 8;

}  // namespace

CurveView::CurveView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CurveView::Register() {
    if (!ui::isControlRegistered(QStringLiteral("Curve")))
        ui::registerControl(QStringLiteral("Curve"), [](QWidget* p) { return new CurveView(p); });
}

void CurveView::SetCurves(std::vector<Curve> curves) {
    curves_ = std::move(curves);
    update();
}

QRectF CurveView::PlotRect() const {
    return QRectF(kLeftMargin, kTopMargin, std::max(1, width() - kLeftMargin - kRightMargin),
                  std::max(1, height() - kTopMargin - kBottomMargin));
}

QPointF CurveView::ToPixel(double freq, double db) const {
    const QRectF r = PlotRect();
    const double f = std::clamp(freq, kMinFreq, kMaxFreq);
    const double x =
        r.left() + r.width() * std::log10(f / kMinFreq) / std::log10(kMaxFreq / kMinFreq);
    // Values beyond the axis (a crossover's deep floor) stay on the frame.
    const double d = std::clamp(db, kMinDb, kMaxDb);
    const double y = r.top() + r.height() * (kMaxDb - d) / (kMaxDb - kMinDb);
    return {x, y};
}

void CurveView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(kBackground));
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF r = PlotRect();

    QFont font = p.font();
    font.setPixelSize(9);
    p.setFont(font);

    // Frequency grid: 1-2-5 per decade, labels at the decades and at 20 kHz.
    for (double decade = 10.0; decade <= 10000.0; decade *= 10.0) {
        for (int m : {1, 2, 5}) {
            const double f = decade * m;
            if (f < kMinFreq || f > kMaxFreq) continue;
            const double x = ToPixel(f, 0).x();
            p.setPen(QPen(QColor(kGrid), 1));
            p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
            if (m == 2 || m == 1) {
                const QString label = f >= 1000 ? QStringLiteral("%1k").arg(f / 1000)
                                                : QString::number(static_cast<int>(f));
                p.setPen(QColor(kAxisText));
                p.drawText(QRectF(x - 20, r.bottom() + 1, 40, kBottomMargin - 1), Qt::AlignHCenter,
                           label);
            }
        }
    }
    // dB grid every 6 dB.
    for (int db = static_cast<int>(kMinDb); db <= static_cast<int>(kMaxDb); db += 6) {
        const double y = ToPixel(kMinFreq, db).y();
        p.setPen(QPen(QColor(db == 0 ? kZeroLine : kGrid), 1));
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        p.setPen(QColor(kAxisText));
        p.drawText(QRectF(0, y - 6, kLeftMargin - 3, 12), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(db));
    }

    // The selected channel last, so that it lies on top.
    std::vector<const Curve*> order;
    for (const Curve& c : curves_)
        if (!c.current) order.push_back(&c);
    for (const Curve& c : curves_)
        if (c.current) order.push_back(&c);
    p.setClipRect(r.adjusted(0, -1, 0, 1));
    for (const Curve* c : order) {
        const size_t n = std::min(c->freq.size(), c->db.size());
        QPainterPath path;
        bool started = false;
        for (size_t i = 0; i < n; ++i) {
            if (c->freq[i] < kMinFreq || c->freq[i] > kMaxFreq || !std::isfinite(c->db[i]))
                continue;
            const QPointF pt = ToPixel(c->freq[i], c->db[i]);
            if (started) {
                path.lineTo(pt);
            } else {
                path.moveTo(pt);
                started = true;
            }
        }
        p.setPen(QPen(c->color, c->current ? 2.0 : 1.2));
        p.drawPath(path);
    }
}

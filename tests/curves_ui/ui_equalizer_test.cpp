// The curve editor: its coordinate transforms and rectangles, what a real
// mouse drag changes and raises, and what it paints.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "curve_view/ui_equalizer.h"
#include "curves/response.h"
#include "model/model.h"
#include "ui/language.h"
#include "ui/window.h"

namespace {

using Box = UIEqualizer::Box;

void EnsureApp() {
    if (QApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "curves_ui_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    ui::registerLanguage(QStringLiteral("en"),
                         "<language name=\"en\"><text key=\"all_bypass\">All EQ bands are "
                         "flat</text><text key=\"eq_bypassed\">EQ bypassed</text></language>");
    ui::registerLanguage(QStringLiteral("cn_zh"),
                         "<language name=\"cn_zh\"><text key=\"all_bypass\">所有均衡频段均为平直"
                         "</text><text key=\"eq_bypassed\">均衡已旁通</text></language>");
    ui::setLanguage(QStringLiteral("en"));
}

EqBand Band(int freq, float gain, float q = 1.41f) {
    EqBand b;
    b.freq = freq;
    b.gain = gain;
    b.Q = q;
    return b;
}

bool Overlap(const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const Box& inner, const QRect& outer) {
    return inner.left >= outer.left() && inner.top >= outer.top() &&
           inner.right <= outer.left() + outer.width() &&
           inner.bottom <= outer.top() + outer.height();
}

QRect ToRect(const Box& b) {
    return QRect(b.left, b.top, b.right - b.left, b.bottom - b.top);
}

// A window holding one editor whose plot area is 600 x 300 with its top left
// corner at (ox_, oy_), the axis labels around it; records what it raises.
// P(), B(), X() and Y() turn positions in the plot area into the control's.
class EqualizerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureApp();
        wnd_ = std::make_unique<ui::Window>(QStringLiteral("TestWnd"));
        wnd_->resize(800, 500);
        eq_ = new UIEqualizer(wnd_.get());
        eq_->setObjectName(QStringLiteral("equalizer"));
        const QMargins m = eq_->plotMargins();
        ox_ = m.left();
        oy_ = m.top();
        eq_->setGeometry(0, 0, 600 + m.left() + m.right(), 300 + m.top() + m.bottom());
        wnd_->setNotifyHandler([this](const ui::Notify& n) { notes_.push_back(n); });
    }

    int X(int x) const { return ox_ + x; }
    int Y(int y) const { return oy_ + y; }
    QPoint P(int x, int y) const { return {ox_ + x, oy_ + y}; }
    Box B(int l, int t, int r, int b) const { return {ox_ + l, oy_ + t, ox_ + r, oy_ + b}; }

    void Mouse(QEvent::Type type, QPoint pt, Qt::MouseButtons held = Qt::NoButton) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(pt), eq_->mapToGlobal(QPointF(pt)), button, held,
                      Qt::NoModifier);
        QApplication::sendEvent(eq_, &e);
    }
    // Positions in the control.
    void Press(QPoint pt) { Mouse(QEvent::MouseButtonPress, pt, Qt::LeftButton); }
    void Drag(QPoint pt) { Mouse(QEvent::MouseMove, pt, Qt::LeftButton); }
    void Hover(QPoint pt) { Mouse(QEvent::MouseMove, pt); }
    void Release(QPoint pt) { Mouse(QEvent::MouseButtonRelease, pt); }
    // Positions in the plot area.
    void Press(int x, int y) { Press(P(x, y)); }
    void Drag(int x, int y) { Drag(P(x, y)); }
    void Hover(int x, int y) { Hover(P(x, y)); }
    void Release(int x, int y) { Release(P(x, y)); }

    std::vector<QString> Types() const {
        std::vector<QString> t;
        for (const auto& n : notes_) t.push_back(n.type);
        return t;
    }

    std::unique_ptr<ui::Window> wnd_;
    UIEqualizer* eq_ = nullptr;
    std::vector<ui::Notify> notes_;
    int ox_ = 0, oy_ = 0;
};

TEST_F(EqualizerTest, TransformsMapFrequencyGainAndQExactly) {
    const EqBand b = Band(1000, 6.0f);
    eq_->SetBands(&b, 1, -1);
    EXPECT_GT(ox_, 0);  // room for the dB labels
    EXPECT_EQ(eq_->plotRect(), QRect(ox_, oy_, 600, 300));
    EXPECT_EQ(eq_->y0(), Y(120));
    EXPECT_EQ(eq_->bandPoint(0), P(339, 60));

    struct FreqCase {
        double f;
        int x;
    };
    for (const FreqCase c : {FreqCase{20, 0}, {20000, 600}, {1000, 339}, {100, 139}})
        EXPECT_EQ(eq_->FreqToX(c.f), X(c.x)) << c.f;
    struct XCase {
        int x;
        int f;
    };
    for (const XCase c : {XCase{0, 20}, {600, 20000}, {300, 632}, {339, 991}})
        EXPECT_EQ(eq_->XToFreq(X(c.x)), c.f) << c.x;

    // Two pieces: 12 dB over the upper 120 px, 18 dB over the lower 180 px.
    struct GainCase {
        float g;
        int y;
    };
    for (const GainCase c :
         {GainCase{12, 0}, {6, 60}, {0, 120}, {-9, 210}, {-18, 300}, {0.1f, 119}, {-0.1f, 121}})
        EXPECT_EQ(eq_->GainToY(c.g), Y(c.y)) << c.g;
    struct YCase {
        int y;
        float g;
    };
    for (const YCase c : {YCase{0, 12}, {60, 6}, {120, 0}, {210, -9}, {300, -18}, {130, -1}})
        EXPECT_NEAR(eq_->YToGain(Y(c.y)), c.g, 1e-5) << c.y;

    // Q <-> handle distance, clamped at both ends, at 100 % and at 150 %.
    EXPECT_EQ(eq_->QToDistance(1.41f), 57);
    EXPECT_EQ(eq_->QToDistance(1.0f), 81);
    EXPECT_EQ(eq_->QToDistance(50.0f), 3);   // Q held at 28.852
    EXPECT_EQ(eq_->QToDistance(0.1f), 200);  // Q held at 0.404
    EXPECT_FLOAT_EQ(eq_->DistanceToQ(0), 27.0f);
    EXPECT_FLOAT_EQ(eq_->DistanceToQ(81), 1.0f);
    EXPECT_FLOAT_EQ(eq_->DistanceToQ(162), 0.5f);
    EXPECT_FLOAT_EQ(eq_->DistanceToQ(400), 0.5f);
    eq_->SetDpiScale(150);
    EXPECT_EQ(eq_->QToDistance(1.0f), 121);  // 81 * 150 / 100, integer arithmetic
    EXPECT_EQ(eq_->QToDistance(2.0f), 61);   // round(40.5) = 41, * 150 / 100
    EXPECT_FLOAT_EQ(eq_->DistanceToQ(121), 1.0f);
    EXPECT_FLOAT_EQ(eq_->DistanceToQ(0), 28.852f);  // 121 / 4 = 30.25, held
    EXPECT_FLOAT_EQ(eq_->DistanceToQ(1000), 121.0f / 243.0f);
}

TEST_F(EqualizerTest, RectanglesStayInsideAndFollowTheLabelRules) {
    const EqBand b = Band(1000, 0.0f);
    eq_->SetBands(&b, 1, -1);
    EXPECT_EQ(eq_->HandleRect(X(300), Y(150)), B(292, 142, 308, 158));
    EXPECT_EQ(eq_->HandleRect(X(3), Y(2)), B(0, 0, 16, 16));
    EXPECT_EQ(eq_->HandleRect(X(597), Y(298)), B(584, 284, 600, 300));

    struct LabelCase {
        int y;
        int top;
        int bottom;
        int qTop;
        int qBottom;
    };
    for (const LabelCase c : {LabelCase{5, 22, 37, 12, 20},  // near the top edge
                              {280, 251, 266, 268, 276},     // near the bottom: above the point
                              {100, 114, 129, 104, 112},     // below the point
                              {295, 263, 278, 280, 288}}) {  // at the bottom edge
        const Box label = eq_->LabelRect(X(300), Y(c.y), true);
        EXPECT_EQ(label, B(225, c.top, 375, c.bottom)) << c.y;
        const Box q = eq_->QHandleRect(X(300), Y(c.y), 1);
        EXPECT_EQ(q.top, Y(c.qTop)) << c.y;
        EXPECT_EQ(q.bottom, Y(c.qBottom)) << c.y;
    }
    EXPECT_EQ(eq_->LabelRect(X(10), Y(100), true).left, X(0));
    EXPECT_EQ(eq_->LabelRect(X(590), Y(100), false), B(550, 114, 600, 129));

    eq_->setCurEqHpLp(1000, 100000);
    EXPECT_EQ(eq_->hpBox(), B(332, 200, 346, 210));  // from -8 dB, 10 high
    EXPECT_TRUE(eq_->lpBox().empty());
    EXPECT_EQ(eq_->lpFreq(), -1);
    eq_->setCurEqHpLp(5, 20000);
    EXPECT_TRUE(eq_->hpBox().empty());
    EXPECT_EQ(eq_->lpBox(), B(586, 230, 600, 242));  // from -11 dB, 12 high, pushed inside
}

TEST_F(EqualizerTest, PeqBandDragMovesBothWaysWithinTheAxes) {
    eq_->SetDragAllDirection(1);
    const EqBand bands[2] = {Band(1000, 6.0f), Band(100, 0.0f)};
    eq_->SetBands(bands, 2, -1);

    Hover(339, 60);  // hovering selects the band
    EXPECT_EQ(eq_->currentControlIndex(), 0);
    ASSERT_EQ(Types(), std::vector<QString>{"equalizer_eq"});
    EXPECT_EQ(notes_[0].userData, QStringLiteral("0"));
    EXPECT_EQ(notes_[0].payload, 0);
    EXPECT_EQ(eq_->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(eq_->labelText(), QStringLiteral("1000 Hz 1.41 Q 6.0 dB"));

    notes_.clear();
    Press(139, 120);  // band 2
    EXPECT_EQ(eq_->dragState(), UIEqualizer::INDEX_CAPTURED);
    EXPECT_EQ(eq_->currentControlIndex(), 1);
    EXPECT_EQ(eq_->cursor().shape(), Qt::SizeAllCursor);
    Drag(-50, -40);  // past the top left corner
    EXPECT_EQ(eq_->band(1).freq, 20);
    EXPECT_FLOAT_EQ(eq_->band(1).gain, 12.0f);
    Drag(-50, -40);  // nothing changed: nothing raised
    Drag(900, 700);
    EXPECT_EQ(eq_->band(1).freq, 20000);
    EXPECT_FLOAT_EQ(eq_->band(1).gain, -18.0f);
    Release(339, 60);
    EXPECT_EQ(eq_->band(1).freq, 991);
    EXPECT_FLOAT_EQ(eq_->band(1).gain, 6.0f);
    EXPECT_EQ(eq_->bandHandle(1), eq_->HandleRect(X(339), Y(60)));
    EXPECT_EQ(eq_->dragState(), UIEqualizer::NOT_CAPTURED);
    EXPECT_EQ(eq_->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(Types(),
              (std::vector<QString>{"equalizer_eq", "equalizer_eq", "equalizer_eq_release"}));
    for (const auto& n : notes_) {
        EXPECT_EQ(n.payload, 1);
        EXPECT_EQ(n.userData, QStringLiteral("1"));
        EXPECT_EQ(n.name, QStringLiteral("equalizer"));
    }
    EXPECT_EQ(eq_->band(0).freq, 1000);  // the other band is untouched
}

TEST_F(EqualizerTest, GeqBandDragChangesGainOnly) {
    const EqBand b = Band(1000, 0.0f);
    eq_->SetBands(&b, 1, 0);
    EXPECT_EQ(eq_->labelText(), QStringLiteral("0.0 dB"));
    EXPECT_TRUE(eq_->qHandle(1).empty());  // no Q handles in GEQ mode
    Press(339, 120);
    EXPECT_EQ(eq_->cursor().shape(), Qt::SizeVerCursor);
    Drag(500, 60);
    EXPECT_EQ(eq_->band(0).freq, 1000);
    EXPECT_FLOAT_EQ(eq_->band(0).gain, 6.0f);
    EXPECT_EQ(eq_->bandPoint(0), P(339, 60));
    Drag(100, 60);  // sideways only: nothing to report
    Release(100, 60);
    EXPECT_EQ(eq_->band(0).freq, 1000);
    EXPECT_EQ(Types(), (std::vector<QString>{"equalizer_eq", "equalizer_eq_release"}));
}

TEST_F(EqualizerTest, QHandleDragSetsQFromTheDistance) {
    eq_->SetDragAllDirection(1);
    const EqBand b = Band(1000, 6.0f, 1.41f);
    eq_->SetBands(&b, 1, 0);
    const Box right = eq_->qHandle(1);
    EXPECT_EQ(right, B(392, 64, 400, 72));  // 57 px right of x 339, below the point
    EXPECT_EQ(eq_->qHandle(-1), B(278, 64, 286, 72));
    Hover(396, 68);
    EXPECT_EQ(eq_->cursor().shape(), Qt::SizeHorCursor);
    Press(396, 68);
    EXPECT_EQ(eq_->dragState(), UIEqualizer::FACTOR_CAPTURED);
    Drag(339 + 81, 68);
    EXPECT_FLOAT_EQ(eq_->band(0).Q, 1.0f);
    Drag(339 + 80, 68);  // 1.0125: below the 0.01 step
    EXPECT_FLOAT_EQ(eq_->band(0).Q, 1.0125f);
    Drag(339, 68);  // onto the point: held at 3 px
    EXPECT_FLOAT_EQ(eq_->band(0).Q, 27.0f);
    Release(339 - 300, 200);
    EXPECT_FLOAT_EQ(eq_->band(0).Q, 0.5f);
    EXPECT_EQ(eq_->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(eq_->band(0).freq, 1000);
    EXPECT_FLOAT_EQ(eq_->band(0).gain, 6.0f);
    EXPECT_EQ(Types(), (std::vector<QString>{"equalizer_eq", "equalizer_eq", "equalizer_eq",
                                             "equalizer_eq_release"}));
}

TEST_F(EqualizerTest, CornerMarkersKeepHighPassBelowLowPass) {
    const EqBand b = Band(5000, 0.0f);
    eq_->SetBands(&b, 1, 0);
    eq_->setCurEqHpLp(100, 1000);
    Press(139, 205);
    EXPECT_EQ(eq_->dragState(), UIEqualizer::HP_CAPTURED);
    EXPECT_EQ(eq_->currentControlIndex(), -1);
    EXPECT_EQ(eq_->cursor().shape(), Qt::SizeHorCursor);
    Drag(339, 205);
    EXPECT_EQ(eq_->hpFreq(), 991);
    Drag(340, 205);  // 1014 Hz: would pass the low-pass corner
    Drag(600, 205);
    EXPECT_EQ(eq_->hpFreq(), 991);
    Release(600, 205);
    EXPECT_EQ(eq_->hpFreq(), 991);
    EXPECT_EQ(Types(), (std::vector<QString>{"equalizer_hp", "equalizer_hp_release"}));
    EXPECT_EQ(notes_.back().payload, -1);

    notes_.clear();
    const Box lp = eq_->lpBox();
    Press(QPoint((lp.left + lp.right) / 2, lp.top + 2));
    EXPECT_EQ(eq_->dragState(), UIEqualizer::LP_CAPTURED);
    Drag(0, 0);
    EXPECT_EQ(eq_->lpFreq(), 1000);
    Drag(500, 0);
    const int f = eq_->XToFreq(X(500));
    EXPECT_EQ(eq_->lpFreq(), f);
    Release(700, 0);
    EXPECT_EQ(eq_->lpFreq(), 20000);
    EXPECT_EQ(Types(), (std::vector<QString>{"equalizer_lp", "equalizer_lp_release"}));
    EXPECT_EQ(eq_->dragState(), UIEqualizer::NOT_CAPTURED);

    // A hidden low-pass marker does not pin the high-pass one.
    notes_.clear();
    eq_->setCurEqHpLp(100, -1);
    Press(139, 205);
    Drag(600, 205);
    Release(600, 205);
    EXPECT_EQ(eq_->hpFreq(), 20000);
}

// Pixels of the painted control close to a colour.
int CountNear(const QImage& img, QRect area, QRgb color, int tolerance = 40) {
    int n = 0;
    for (int y = std::max(0, area.top()); y <= std::min(img.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(img.width() - 1, area.right()); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - qRed(color)) + std::abs(c.green() - qGreen(color)) +
                    std::abs(c.blue() - qBlue(color)) <=
                tolerance)
                ++n;
        }
    return n;
}

TEST_F(EqualizerTest, PaintsOnlyTheVisibleCurvesAndTheBypassBanner) {
    static double freq[UIEqualizer::kCurveSlots][UIEqualizer::kCurvePointCount];
    static double db[UIEqualizer::kCurveSlots][UIEqualizer::kCurvePointCount];
    for (int c = 0; c < 3; ++c) {
        MakeLogGrid(48000.0, UIEqualizer::kCurvePointCount, freq[c]);
        for (int i = 0; i < UIEqualizer::kCurvePointCount; ++i)
            db[c][i] = c == 0 ? 6.0 : c == 1 ? -9.0 : 9.0;
    }
    eq_->SetAttribute(QStringLiteral("curvecolor"), QStringLiteral("FF00FF00 #FFFF00FF #zz"));
    ASSERT_EQ(eq_->curveColors().size(), 3u);
    EXPECT_EQ(eq_->curveColors()[1], 0xFFFF00FFu);
    EXPECT_EQ(eq_->curveColors()[2], 0xFF646464u);
    const int visible[3] = {0, 1, 0};
    eq_->SetCurves(freq, db, 3, 0, visible);
    eq_->SetCurves(freq, db, 0, 2, visible);  // a count of 0 changes nothing
    EXPECT_EQ(eq_->currentChannel(), 0);

    const EqBand flat = Band(1000, 0.0f);
    eq_->SetBands(&flat, 1, -1);
    EXPECT_TRUE(eq_->allBandsZero());
    const QImage img = eq_->grab().toImage();
    const QRect mid(X(200), Y(0), 200, 300);
    EXPECT_GT(CountNear(img, mid.intersected(QRect(X(0), Y(55), 600, 11)), 0xFF026DF9u),
              150);  // current, +6 dB
    EXPECT_GT(CountNear(img, mid.intersected(QRect(X(0), Y(205), 600, 11)), 0xFFFF00FFu),
              150);                                                              // visible, -9 dB
    EXPECT_EQ(CountNear(img, QRect(X(0), Y(25), 600, 11), 0xFF646464u, 20), 0);  // hidden, +9 dB
    // The banner: grey text in the lower part, gone once a band has gain.
    const QRect banner(X(100), Y(130), 400, 60);
    const int grey = CountNear(img, banner, 0xFF4A4C51u, 60);
    const EqBand tuned = Band(1000, 3.0f);
    eq_->SetBands(&tuned, 1, -1);
    EXPECT_FALSE(eq_->allBandsZero());
    const int greyAfter = CountNear(eq_->grab().toImage(), banner, 0xFF4A4C51u, 60);
    EXPECT_GT(grey, greyAfter + 50);

    // Attributes also arrive as the layout's dynamic properties; a logo replaces the banner.
    eq_->SetBands(&flat, 1, -1);
    QImage logo(40, 40, QImage::Format_ARGB32);
    logo.fill(0xFFFFFF00u);
    const QString logoPath = QDir::temp().filePath(QStringLiteral("corvel_curve_logo.png"));
    ASSERT_TRUE(logo.save(logoPath));
    eq_->setProperty("curvelogo", logoPath);
    eq_->setProperty("curvecolor", QStringLiteral("#FF112233"));
    EXPECT_EQ(eq_->curveColors(), std::vector<QRgb>{0xFF112233u});
    const QImage withLogo = eq_->grab().toImage();
    EXPECT_GT(CountNear(withLogo, QRect(X(0), Y(0), 600, 300), 0xFFFFFF00u, 10), 10000);
    EXPECT_LT(CountNear(withLogo, banner, 0xFF4A4C51u, 60), grey);
    QFile::remove(logoPath);
}

// A tuned channel: five bands, a 4th-order crossover, one other channel shown.
// The picture is written when CORVEL_CURVE_PNG names a file.
TEST_F(EqualizerTest, DrawsATunedChannel) {
    SceneConfig scene;
    scene.channels[0].bypass = 0;
    scene.channels[0].eqSize = 5;
    const EqBand bands[5] = {Band(60, 4.0f, 1.2f), Band(250, -3.5f, 2.0f), Band(1000, 2.0f, 1.41f),
                             Band(4000, -6.0f, 3.0f), Band(12000, 5.0f, 0.9f)};
    auto pool = ChannelBands(scene, 0);
    for (int i = 0; i < 5; ++i) pool[size_t(i)] = bands[i];
    scene.channels[0].crossover.hp = {40, FILTER_LINKWITZ_RILEY, 4, 0};
    scene.channels[0].crossover.lp = {16000, FILTER_BUTTERWORTH, 2, 0};
    scene.channels[1].bypass = 0;
    scene.channels[1].crossover.lp = {120, FILTER_LINKWITZ_RILEY, 4, 0};
    static double freq[UIEqualizer::kCurveSlots][UIEqualizer::kCurvePointCount];
    static double db[UIEqualizer::kCurveSlots][UIEqualizer::kCurvePointCount];
    for (int c = 0; c < UIEqualizer::kCurveSlots; ++c)
        ComputeChannelCurve(scene, c, freq[c], db[c]);
    const int visible[8] = {1, 1, 0, 0, 0, 0, 0, 0};
    eq_->SetAttribute(QStringLiteral("curvecolor"), QStringLiteral("#FFFF5A5A #FF5AE07A"));
    eq_->SetDragAllDirection(1);
    eq_->SetBands(bands, 5, 2);
    eq_->setCurEqHpLp(40, 16000);
    eq_->SetCurves(freq, db, 8, 0, visible);
    const QImage img = eq_->grab().toImage();
    // The current curve passes near the selected band's point.
    EXPECT_GT(CountNear(img, QRect(eq_->bandPoint(2) - QPoint(6, 6), QSize(13, 13)), 0xFF026DF9u),
              5);
    EXPECT_GT(CountNear(img, eq_->plotRect(), 0xFF5AE07Au), 50);  // channel 2, shown
    if (const char* out = std::getenv("CORVEL_CURVE_PNG")) {
        EXPECT_TRUE(img.save(QString::fromLocal8Bit(out)));
    }
    // The main window's size at the window scales 77, 96 and 144, the pointer
    // over the plot; written to the folder CORVEL_CURVE_PNG_DIR names.
    if (const char* dir = std::getenv("CORVEL_CURVE_PNG_DIR")) {
        for (int scale : {77, 96, 144}) {
            eq_->SetDpiScale(scale * 100 / 96);
            eq_->setGeometry(0, 0, 648 * scale / 96, 190 * scale / 96);
            eq_->SetBands(bands, 5, 2);
            const QPoint at(eq_->FreqToX(150), eq_->GainToY(-10.0f));
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(eq_, &move);
            EXPECT_TRUE(eq_->readoutVisible());
            EXPECT_TRUE(eq_->grab().toImage().save(
                QStringLiteral("%1/tuned_%2.png").arg(QString::fromLocal8Bit(dir)).arg(scale)));
        }
    }
}

// The curve rows of a test: channel c's level at f is slope[c] * log10(f / 1000) dB,
// straight on the log axis, so that the read-out's interpolation is exact.
struct Curves {
    double freq[UIEqualizer::kCurveSlots][UIEqualizer::kCurvePointCount];
    double db[UIEqualizer::kCurveSlots][UIEqualizer::kCurvePointCount];
};

const Curves& SlopedCurves() {
    static Curves c = [] {
        Curves k;
        for (int ch = 0; ch < UIEqualizer::kCurveSlots; ++ch) {
            MakeLogGrid(48000.0, UIEqualizer::kCurvePointCount, k.freq[ch]);
            for (int i = 0; i < UIEqualizer::kCurvePointCount; ++i)
                k.db[ch][i] = (4.0 - ch) * std::log10(k.freq[ch][i] / 1000.0);
        }
        return k;
    }();
    return c;
}

// The axis labels at the main window's size and at the test's, at the window
// scales 77, 96 (100 %) and 144: inside the control, apart from each other,
// centred on their grid lines, and every drawn pixel beside the plot belongs
// to one of them. A small control may drop labels but keeps those rules.
TEST_F(EqualizerTest, AxisLabelsFitApartAndInsideAtEveryScale) {
    const QStringList everyFreq = {"20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k"};
    const QStringList gridDb = {"-15", "-10", "-5", "0", "+5", "+10"};
    const char* pngDir = std::getenv("CORVEL_CURVE_PNG_DIR");
    struct Case {
        int windowScale;
        QSize size;  // at 100 %
        bool complete;
    };
    for (const Case c : {Case{77, {648, 190}, true},
                         {96, {648, 190}, true},
                         {144, {648, 190}, true},
                         {96, {640, 330}, true},
                         {144, {640, 330}, true},
                         {77, {260, 90}, false},
                         {144, {200, 70}, false}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.windowScale << " size " << c.size.width()
                                        << "x" << c.size.height());
        eq_->SetDpiScale(c.windowScale * 100 / 96);
        eq_->setGeometry(0, 0, c.size.width() * c.windowScale / 96,
                         c.size.height() * c.windowScale / 96);
        eq_->SetBands(nullptr, 0, -1);  // lays out at the new size
        const QImage img = eq_->grab().toImage();
        const auto& labels = eq_->axisLabels();
        QStringList texts;
        for (size_t i = 0; i < labels.size(); ++i) {
            texts << labels[i].text;
            EXPECT_TRUE(Inside(labels[i].box, eq_->rect())) << labels[i].text.toStdString();
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(Overlap(labels[i].box, labels[j].box))
                    << labels[i].text.toStdString() << " / " << labels[j].text.toStdString();
            const Box& b = labels[i].box;
            const QString& t = labels[i].text;
            if (everyFreq.contains(t)) {
                const int f = t.endsWith('k') ? t.chopped(1).toInt() * 1000 : t.toInt();
                EXPECT_LE(std::abs((b.left + b.right) / 2 - eq_->FreqToX(f)), 1) << f;
                EXPECT_GE(b.top, eq_->plotRect().bottom());  // below the plot
            } else {
                EXPECT_NEAR((b.top + b.bottom) / 2, eq_->GainToY(t.toFloat()), 1)
                    << t.toStdString();
                EXPECT_LE(b.right, eq_->plotRect().left());  // left of the plot
            }
            // Drawn: some pixels of the box differ from the background.
            int ink = 0;
            for (int y = b.top; y < b.bottom; ++y)
                for (int x = b.left; x < b.right; ++x)
                    if (img.pixel(x, y) != 0xFF1B1E24u) ++ink;
            EXPECT_GT(ink, 3) << t.toStdString();
        }
        if (c.complete) {
            for (const QString& t : everyFreq + gridDb)
                EXPECT_TRUE(texts.contains(t)) << t.toStdString();
        }
        // Nothing else is drawn beside the plot, and no label is cut.
        const QRect plot = eq_->plotRect();
        int stray = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                if (plot.contains(x, y) || img.pixel(x, y) == 0xFF1B1E24u) continue;
                bool inLabel = false;
                for (const auto& l : labels)
                    inLabel = inLabel || ToRect(l.box).adjusted(-1, -1, 1, 1).contains(x, y);
                if (!inLabel) ++stray;
            }
        EXPECT_EQ(stray, 0);
        if (pngDir != nullptr && c.complete) {
            img.save(QStringLiteral("%1/axes_%2_%3x%4.png")
                         .arg(QString::fromLocal8Bit(pngDir))
                         .arg(c.windowScale)
                         .arg(c.size.width())
                         .arg(c.size.height()));
        }
    }
}

// Crowded band numbers move a row up or down or give way; the selected band's
// number stays on its point; numbers with room stay on theirs.
TEST_F(EqualizerTest, BandNumbersNeverOverlap) {
    eq_->SetDragAllDirection(1);
    std::vector<EqBand> dense, sixth, stack, iso;
    for (int k = 0; k < 12; ++k)
        dense.push_back(Band(int(1000 * std::pow(2.0, k / 24.0)), float((k % 3) - 1) * 0.6f));
    for (int k = 0; k < 31; ++k)
        sixth.push_back(Band(int(100 * std::pow(2.0, k / 6.0)), float(k % 2) * 1.5f));
    for (int k = 0; k < 31; ++k) stack.push_back(Band(1000, 0.0f));
    const int isoFreq[31] = {20,   25,   31,   40,   50,   63,    80,    100,   125,  160,  200,
                             250,  315,  400,  500,  630,  800,   1000,  1250,  1600, 2000, 2500,
                             3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
    for (int f : isoFreq)  // 20 Hz and 20 kHz lie on the plot's edges, 20 Hz 19 px from 25 Hz
        if (f > 20 && f < 20000) iso.push_back(Band(f, 0.0f));
    struct Case {
        const char* name;
        const std::vector<EqBand>* bands;
        int selected;
        bool allOnPoint;  // every number has room on its own point
        size_t leastShown;
    };
    for (const Case c : {Case{"dense", &dense, 5, false, 5},
                         {"dense, none selected", &dense, -1, false, 5},
                         {"sixth octave", &sixth, 30, false, 31},
                         {"stacked", &stack, 17, false, 3},
                         {"third octave, flat", &iso, 12, true, 29}}) {
        SCOPED_TRACE(c.name);
        eq_->SetBands(c.bands->data(), int(c.bands->size()), c.selected);
        std::vector<Box> shown;
        for (int i = 0; i < eq_->bandCount(); ++i) {
            const Box b = eq_->numberBox(i);
            const QPoint pt = eq_->bandPoint(i);
            if (c.allOnPoint || i == c.selected) {
                EXPECT_FALSE(b.empty()) << i;
                EXPECT_TRUE(b.contains(pt.x(), pt.y())) << i;
            }
            if (b.empty()) continue;
            EXPECT_TRUE(Inside(b, eq_->plotRect())) << i;
            if (i != c.selected) {
                EXPECT_FALSE(Overlap(b, eq_->labelBox())) << i;
            }
            EXPECT_GE(b.right - b.left, QFontMetrics(eq_->font()).horizontalAdvance("31")) << i;
            for (const Box& o : shown) EXPECT_FALSE(Overlap(b, o)) << i;
            shown.push_back(b);
        }
        EXPECT_GE(shown.size(), c.leastShown);
        if (const char* dir = std::getenv("CORVEL_CURVE_PNG_DIR")) {
            eq_->grab().toImage().save(QStringLiteral("%1/numbers_%2.png")
                                           .arg(QString::fromLocal8Bit(dir))
                                           .arg(QString::fromLatin1(c.name).replace(' ', '_')));
        }
    }
    // A drag moves the numbers along: still apart, the dragged one on its point.
    eq_->SetBands(dense.data(), int(dense.size()), -1);
    const QPoint start = eq_->bandPoint(3);
    Press(start);
    const int s = eq_->currentControlIndex();
    ASSERT_GE(s, 0);
    Drag(start + QPoint(6, 3));
    std::vector<Box> shown;
    for (int i = 0; i < eq_->bandCount(); ++i) {
        const Box b = eq_->numberBox(i);
        if (b.empty()) continue;
        for (const Box& o : shown) EXPECT_FALSE(Overlap(b, o)) << i;
        shown.push_back(b);
    }
    EXPECT_TRUE(eq_->numberBox(s).contains(eq_->bandPoint(s).x(), eq_->bandPoint(s).y()));
    Release(start + QPoint(6, 3));
}

// Hovering shows the frequency under the pointer and the current curve's
// level there; it goes over handles, with a button, outside the plot and when
// the pointer leaves, and hovering never redraws the steady layer.
TEST_F(EqualizerTest, HoverReadsTheCurrentCurve) {
    const Curves& k = SlopedCurves();
    const int visible[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    eq_->SetCurves(k.freq, k.db, 8, 0, visible);
    const EqBand b = Band(1000, 6.0f);
    eq_->SetBands(&b, 1, -1);
    (void)eq_->grab();
    const int builds = eq_->layerBuilds();

    struct Case {
        int x;
        const char* format;
        double divisor;
    };
    for (const Case c : {Case{60, "%.1f Hz", 1.0},
                         {300, "%.0f Hz", 1.0},
                         {420, "%.2f kHz", 1000.0},
                         {560, "%.1f kHz", 1000.0}}) {
        Hover(c.x, 250);
        const double f = std::pow(10.0, std::log10(20.0) + c.x * 3.0 / 600.0);
        const double db = 4.0 * std::log10(f / 1000.0);
        const QString want = QString::asprintf(c.format, f / c.divisor) +
                             (std::fabs(db) < 0.05 ? QStringLiteral("  0.0 dB")
                                                   : QString::asprintf("  %+.1f dB", db));
        ASSERT_TRUE(eq_->readoutVisible()) << c.x;
        EXPECT_EQ(eq_->readoutText(), want) << c.x;
        const Box r = eq_->readoutBox();
        EXPECT_TRUE(Inside(r, eq_->plotRect())) << c.x;
        EXPECT_FALSE(r.contains(X(c.x), Y(250))) << c.x;  // never under the pointer
        const QImage img = eq_->grab().toImage();
        EXPECT_GT(CountNear(img, ToRect(r), 0xFFE6EAF2u, 90), 10) << c.x;  // its text
    }
    // Corners: the box stays inside.
    for (const QPoint corner : {P(1, 1), P(598, 1), P(1, 298), P(598, 298)}) {
        Hover(corner);
        EXPECT_TRUE(Inside(eq_->readoutBox(), eq_->plotRect()));
    }
    // Another current channel is read: slope 4 - 2 = 2 dB a decade.
    eq_->SetCurves(k.freq, k.db, 8, 2, visible);
    Hover(420, 250);
    const double f = std::pow(10.0, std::log10(20.0) + 420 * 3.0 / 600.0);
    EXPECT_TRUE(
        eq_->readoutText().endsWith(QString::asprintf("%+.1f dB", 2.0 * std::log10(f / 1000.0))));
    (void)eq_->grab();
    const int afterSwitch = eq_->layerBuilds();  // a new current channel redraws it once
    for (int x = 0; x < 600; x += 37) {
        Hover(x, 200);
        (void)eq_->grab();
    }
    EXPECT_EQ(eq_->layerBuilds(), afterSwitch);
    EXPECT_EQ(afterSwitch, builds + 1);

    Hover(339, 60);  // over the band: its label tells
    EXPECT_FALSE(eq_->readoutVisible());
    Hover(300, 200);
    Mouse(QEvent::MouseMove, P(300, 201), Qt::LeftButton);  // a button held
    EXPECT_FALSE(eq_->readoutVisible());
    Hover(300, 200);
    Hover(QPoint(2, 2));  // beside the plot, over the dB labels
    EXPECT_FALSE(eq_->readoutVisible());
    Hover(300, 200);
    EXPECT_TRUE(eq_->readoutVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(eq_, &leave);
    EXPECT_FALSE(eq_->readoutVisible());
    EXPECT_TRUE(eq_->readoutText().isEmpty());

    // Without curves the read-out gives the pointer's level.
    UIEqualizer bare(wnd_.get());
    bare.setGeometry(eq_->geometry());
    bare.SetBands(nullptr, 0, -1);
    QMouseEvent move(QEvent::MouseMove, QPointF(P(420, 60)), QPointF(P(420, 60)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&bare, &move);
    EXPECT_TRUE(bare.readoutText().endsWith(QStringLiteral("+6.0 dB")));
}

// Hovering repaints only around the read-out; what is on screen after a walk
// across the plot and out again is what a full paint gives.
TEST_F(EqualizerTest, HoverRepaintsLeaveNothingBehind) {
    const Curves& k = SlopedCurves();
    const int visible[8] = {1, 1, 1, 0, 0, 0, 0, 0};
    eq_->SetCurves(k.freq, k.db, 8, 0, visible);
    const EqBand bands[2] = {Band(1000, 6.0f), Band(100, -4.0f)};
    eq_->SetBands(bands, 2, 0);
    wnd_->show();
    auto settle = [] {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    auto onScreen = [&] {
        QScreen* screen = wnd_->screen();
        const QPoint at = eq_->mapTo(wnd_.get(), QPoint(0, 0));
        return screen->grabWindow(wnd_->winId(), at.x(), at.y(), eq_->width(), eq_->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    QElapsedTimer t;
    t.start();
    while (eq_->layerBuilds() == 0 && t.elapsed() < 3000) settle();
    ASSERT_GT(eq_->layerBuilds(), 0);
    const QImage before = onScreen();
    ASSERT_FALSE(before.isNull());
    for (int x = 20; x < 600; x += 23) {
        Hover(x, 150 + (x % 90) - 45);
        settle();
    }
    EXPECT_TRUE(eq_->readoutVisible());
    EXPECT_NE(onScreen(), before);  // the read-out is shown
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(eq_, &leave);
    settle();
    EXPECT_EQ(onScreen(), before);
    EXPECT_EQ(eq_->grab().toImage().convertToFormat(QImage::Format_RGB32), before);
    wnd_->hide();
}

// The selected band's label hides what lies under it (here the current
// curve); other bands' numbers keep off it.
TEST_F(EqualizerTest, BandLabelIsDrawnOverTheCurves) {
    // Band 2 sits 22 px below band 1, where band 1's label goes.
    const EqBand bands[2] = {Band(1000, 3.0f), Band(1000, 0.8f)};
    eq_->SetBands(bands, 2, 0);
    ASSERT_EQ(eq_->bandPoint(0), P(339, 90));
    ASSERT_EQ(eq_->bandPoint(1), P(339, 112));
    const Box label = eq_->labelBox();
    ASSERT_EQ(label, B(314, 104, 364, 119));
    EXPECT_FALSE(eq_->numberBox(1).empty());
    EXPECT_FALSE(Overlap(eq_->numberBox(1), label));
    // The current curve runs flat at +1 dB (y 110), through the label.
    static double freq[UIEqualizer::kCurveSlots][UIEqualizer::kCurvePointCount];
    static double db[UIEqualizer::kCurveSlots][UIEqualizer::kCurvePointCount];
    MakeLogGrid(48000.0, UIEqualizer::kCurvePointCount, freq[0]);
    std::fill(db[0], db[0] + UIEqualizer::kCurvePointCount, 1.0);
    const int visible[1] = {1};
    eq_->SetCurves(freq, db, 1, 0, visible);
    const QImage img = eq_->grab().toImage();
    EXPECT_GT(CountNear(img, QRect(X(100), Y(104), 100, 15), 0xFF026DF9u), 100);  // beside it
    EXPECT_EQ(CountNear(img, QRect(X(339) - 12, Y(104), 24, 15), 0xFF026DF9u, 120), 0);
    EXPECT_GT(CountNear(img, ToRect(label), 0xFFFF0000u, 120), 5);  // the red label
}

// Other channels' colours keep apart from the current curve's blue, with
// every current channel and whatever colours the skin gives; colours far
// enough stay as given, a moved one stays near its own.
TEST_F(EqualizerTest, OtherCurvesStayApartFromTheCurrentColour) {
    using E = UIEqualizer;
    // The colour difference itself, against published CIEDE2000 pairs.
    struct Pair {
        E::Lab x, y;
        double de;
    };
    for (const Pair& p : {Pair{{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
                          {{50, -1.3802, -84.2814}, {50, 0, -82.7485}, 1.0000},
                          {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
                          {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
                          {{50, 2.5, 0}, {73, 25, -18}, 27.1492}})
        EXPECT_NEAR(E::ColorDistance(p.x, p.y), p.de, 1e-4);

    const E::Lab current = E::ToLab(E::kCurrentCurveColor);
    const Curves& k = SlopedCurves();
    const int visible[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    struct Skin {
        const char* name;
        QString colors;
        std::vector<int> moved;  // channels whose colour has to move
    };
    for (const Skin& skin : {Skin{"main window",
                                  "#FFFF5A5A #FFFFB020 #FFF5E050 #FF5AD45A #FF3AD0D0 #FF2B8CFF "
                                  "#FFA070FF #FFFF70C0",
                                  {5, 6}},
                             Skin{"controller fallback",
                                  "#FFFF5A5A #FF5AA0FF #FF5AE07A #FFFFC94A #FFC77DFF "
                                  "#FF4AE0E0 #FFFF8A3D #FFB0B0B0",
                                  {1}},
                             Skin{"all blue",
                                  "#FF026DF9 #FF026DF9 #FF0A70F0 #FF0060FF #FF2080FF #FF1050E0 "
                                  "#FF3070FF #FF0000FF",
                                  {0, 1, 2, 3, 4, 5, 6, 7}},
                             Skin{"none", "", {}}}) {
        SCOPED_TRACE(skin.name);
        eq_->SetAttribute(QStringLiteral("curvecolor"), skin.colors);
        for (int cur = 0; cur < E::kCurveSlots; ++cur) {
            eq_->SetCurves(k.freq, k.db, 8, cur, visible);
            for (int ch = 0; ch < E::kCurveSlots; ++ch) {
                if (ch == cur) continue;
                EXPECT_GE(E::ColorDistance(E::ToLab(eq_->curveColor(ch)), current),
                          E::kMinCurveColorDistance)
                    << "current " << cur << " other " << ch;
            }
        }
        for (int ch = 0; ch < int(eq_->curveColors().size()); ++ch) {
            const QRgb given = eq_->curveColors()[size_t(ch)];
            const bool moved =
                std::find(skin.moved.begin(), skin.moved.end(), ch) != skin.moved.end();
            EXPECT_EQ(eq_->curveColor(ch) != given, moved) << ch;
            if (moved && skin.colors.contains("5AA0FF")) {
                EXPECT_LT(E::ColorDistance(E::ToLab(given), E::ToLab(eq_->curveColor(ch))), 15.0);
            }
        }
    }
    // The main window's colours, moved, also keep apart from each other.
    eq_->SetAttribute(QStringLiteral("curvecolor"),
                      "#FFFF5A5A #FFFFB020 #FFF5E050 #FF5AD45A #FF3AD0D0 #FF2B8CFF #FFA070FF "
                      "#FFFF70C0");
    for (int ch : {5, 6}) {
        for (int o = 0; o < E::kCurveSlots; ++o) {
            if (o == ch) continue;
            EXPECT_GE(E::ColorDistance(E::ToLab(eq_->curveColor(ch)), E::ToLab(eq_->curveColor(o))),
                      12.0)
                << ch << " / " << o;
        }
    }
    // And the curve is drawn in the moved colour.
    const int only5[8] = {0, 0, 0, 0, 0, 1, 0, 0};
    eq_->SetCurves(k.freq, k.db, 8, 0, only5);
    const QImage img = eq_->grab().toImage();
    EXPECT_GT(CountNear(img, eq_->plotRect(), eq_->curveColor(5), 20), 100);
    EXPECT_EQ(CountNear(img, eq_->plotRect(), 0xFF2B8CFFu, 6), 0);
}

// The banner tells a bypassed EQ before flat bands; a logo replaces only the latter.
TEST_F(EqualizerTest, BannerTellsABypassedEq) {
    const EqBand flat = Band(1000, 0.0f), tuned = Band(1000, 3.0f);
    struct Case {
        bool bypassed;
        const EqBand* band;
        bool logo;
        const char* banner;
    };
    QImage logo(40, 40, QImage::Format_ARGB32);
    logo.fill(0xFF303030u);
    const QString logoPath = QDir::temp().filePath(QStringLiteral("corvel_curve_logo2.png"));
    ASSERT_TRUE(logo.save(logoPath));
    for (const Case c : {Case{false, &tuned, false, ""},
                         {false, &flat, false, "All EQ bands are flat"},
                         {true, &flat, false, "EQ bypassed"},
                         {true, &tuned, false, "EQ bypassed"},
                         {false, &flat, true, ""},
                         {true, &flat, true, "EQ bypassed"}}) {
        eq_->SetAttribute(QStringLiteral("curvelogo"), c.logo ? logoPath : QString());
        eq_->SetBypassed(c.bypassed);
        eq_->SetBands(c.band, 1, -1);
        (void)eq_->grab();
        EXPECT_EQ(eq_->paintedBanner(), QString::fromUtf8(c.banner))
            << c.bypassed << c.band->gain << c.logo;
    }
    QFile::remove(logoPath);
}

// A language switch repaints the banner in the new language with no call to
// the control.
TEST_F(EqualizerTest, LanguageSwitchRepaintsTheBanner) {
    const EqBand flat = Band(1000, 0.0f);
    eq_->SetBands(&flat, 1, -1);
    wnd_->show();
    auto waitFor = [&](auto done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return eq_->layerBuilds() > 0; }));
    EXPECT_EQ(eq_->paintedBanner(), QStringLiteral("All EQ bands are flat"));
    // The switch reaches the control itself as the toolkit's event.
    struct Counter : QObject {
        int changes = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::LanguageChange) ++changes;
            return false;
        }
    } counter;
    eq_->installEventFilter(&counter);
    ui::setLanguage(QStringLiteral("cn_zh"));
    EXPECT_EQ(counter.changes, 1);
    eq_->removeEventFilter(&counter);
    EXPECT_TRUE(waitFor([&] {
        return eq_->paintedBanner() == QStringLiteral("所有均衡频段均为平直");
    })) << eq_->paintedBanner().toStdString();
    eq_->SetBypassed(true);
    EXPECT_TRUE(waitFor([&] { return eq_->paintedBanner() == QStringLiteral("均衡已旁通"); }));
    ui::setLanguage(QStringLiteral("en"));
    EXPECT_TRUE(waitFor([&] { return eq_->paintedBanner() == QStringLiteral("EQ bypassed"); }));
    wnd_->hide();
}

}  // namespace

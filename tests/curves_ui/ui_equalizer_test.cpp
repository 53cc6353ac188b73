// The curve editor: its coordinate transforms and rectangles, what a real
// mouse drag changes and raises, and what it paints.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "curves/response.h"
#include "curves/ui_equalizer.h"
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
    ui::registerLanguage(
        QStringLiteral("en"),
        "<language name=\"en\"><text key=\"all_bypass\">All EQ bands are flat</text></language>");
    ui::setLanguage(QStringLiteral("en"));
}

EqBand Band(int freq, float gain, float q = 1.41f) {
    EqBand b;
    b.freq = freq;
    b.gain = gain;
    b.Q = q;
    return b;
}

// A window holding one editor of 600 x 300 at (0, 0), recording what it raises.
class EqualizerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureApp();
        wnd_ = std::make_unique<ui::Window>(QStringLiteral("TestWnd"));
        wnd_->resize(700, 400);
        eq_ = new UIEqualizer(wnd_.get());
        eq_->setObjectName(QStringLiteral("equalizer"));
        eq_->setGeometry(0, 0, 600, 300);
        wnd_->setNotifyHandler([this](const ui::Notify& n) { notes_.push_back(n); });
    }

    void Mouse(QEvent::Type type, int x, int y, Qt::MouseButtons held = Qt::NoButton) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(x, y), eq_->mapToGlobal(QPointF(x, y)), button, held,
                      Qt::NoModifier);
        QApplication::sendEvent(eq_, &e);
    }
    void Press(int x, int y) { Mouse(QEvent::MouseButtonPress, x, y, Qt::LeftButton); }
    void Drag(int x, int y) { Mouse(QEvent::MouseMove, x, y, Qt::LeftButton); }
    void Hover(int x, int y) { Mouse(QEvent::MouseMove, x, y); }
    void Release(int x, int y) { Mouse(QEvent::MouseButtonRelease, x, y); }

    std::vector<QString> Types() const {
        std::vector<QString> t;
        for (const auto& n : notes_) t.push_back(n.type);
        return t;
    }

    std::unique_ptr<ui::Window> wnd_;
    UIEqualizer* eq_ = nullptr;
    std::vector<ui::Notify> notes_;
};

TEST_F(EqualizerTest, TransformsMapFrequencyGainAndQExactly) {
    const EqBand b = Band(1000, 6.0f);
    eq_->SetBands(&b, 1, -1);
    EXPECT_EQ(eq_->y0(), 120);
    EXPECT_EQ(eq_->bandPoint(0), QPoint(339, 60));

    struct FreqCase {
        double f;
        int x;
    };
    for (const FreqCase c : {FreqCase{20, 0}, {20000, 600}, {1000, 339}, {100, 139}})
        EXPECT_EQ(eq_->FreqToX(c.f), c.x) << c.f;
    struct XCase {
        int x;
        int f;
    };
    for (const XCase c : {XCase{0, 20}, {600, 20000}, {300, 632}, {339, 991}})
        EXPECT_EQ(eq_->XToFreq(c.x), c.f) << c.x;

    // Two pieces: 12 dB over the upper 120 px, 18 dB over the lower 180 px.
    struct GainCase {
        float g;
        int y;
    };
    for (const GainCase c :
         {GainCase{12, 0}, {6, 60}, {0, 120}, {-9, 210}, {-18, 300}, {0.1f, 119}, {-0.1f, 121}})
        EXPECT_EQ(eq_->GainToY(c.g), c.y) << c.g;
    struct YCase {
        int y;
        float g;
    };
    for (const YCase c : {YCase{0, 12}, {60, 6}, {120, 0}, {210, -9}, {300, -18}, {130, -1}})
        EXPECT_NEAR(eq_->YToGain(c.y), c.g, 1e-5) << c.y;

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
    EXPECT_EQ(eq_->HandleRect(300, 150), (Box{292, 142, 308, 158}));
    EXPECT_EQ(eq_->HandleRect(3, 2), (Box{0, 0, 16, 16}));
    EXPECT_EQ(eq_->HandleRect(597, 298), (Box{584, 284, 600, 300}));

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
        const Box label = eq_->LabelRect(300, c.y, true);
        EXPECT_EQ(label, (Box{225, c.top, 375, c.bottom})) << c.y;
        const Box q = eq_->QHandleRect(300, c.y, 1);
        EXPECT_EQ(q.top, c.qTop) << c.y;
        EXPECT_EQ(q.bottom, c.qBottom) << c.y;
    }
    EXPECT_EQ(eq_->LabelRect(10, 100, true).left, 0);
    EXPECT_EQ(eq_->LabelRect(590, 100, false), (Box{550, 114, 600, 129}));

    eq_->setCurEqHpLp(1000, 100000);
    EXPECT_EQ(eq_->hpBox(), (Box{332, 200, 346, 210}));  // from -8 dB, 10 high
    EXPECT_TRUE(eq_->lpBox().empty());
    EXPECT_EQ(eq_->lpFreq(), -1);
    eq_->setCurEqHpLp(5, 20000);
    EXPECT_TRUE(eq_->hpBox().empty());
    EXPECT_EQ(eq_->lpBox(), (Box{586, 230, 600, 242}));  // from -11 dB, 12 high, pushed inside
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
    EXPECT_EQ(eq_->bandHandle(1), eq_->HandleRect(339, 60));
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
    EXPECT_EQ(eq_->bandPoint(0), QPoint(339, 60));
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
    EXPECT_EQ(right, (Box{392, 64, 400, 72}));  // 57 px right of x 339, below the point
    EXPECT_EQ(eq_->qHandle(-1), (Box{278, 64, 286, 72}));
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
    Press((lp.left + lp.right) / 2, lp.top + 2);
    EXPECT_EQ(eq_->dragState(), UIEqualizer::LP_CAPTURED);
    Drag(0, 0);
    EXPECT_EQ(eq_->lpFreq(), 1000);
    Drag(500, 0);
    const int f = eq_->XToFreq(500);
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
    const QRect mid(200, 0, 200, 300);
    EXPECT_GT(CountNear(img, mid.intersected(QRect(0, 55, 600, 11)), 0xFF026DF9u),
              150);  // current, +6 dB
    EXPECT_GT(CountNear(img, mid.intersected(QRect(0, 205, 600, 11)), 0xFFFF00FFu),
              150);                                                        // visible, -9 dB
    EXPECT_EQ(CountNear(img, QRect(0, 25, 600, 11), 0xFF646464u, 20), 0);  // hidden, +9 dB
    // The banner: grey text in the lower part, gone once a band has gain.
    const QRect banner(100, 130, 400, 60);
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
    EXPECT_GT(CountNear(withLogo, QRect(0, 0, 600, 300), 0xFFFFFF00u, 10), 10000);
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
    EXPECT_GT(CountNear(img, QRect(0, 0, 600, 300), 0xFF5AE07Au), 50);  // channel 2, shown
    if (const char* out = std::getenv("CORVEL_CURVE_PNG")) {
        EXPECT_TRUE(img.save(QString::fromLocal8Bit(out)));
    }
}

}  // namespace

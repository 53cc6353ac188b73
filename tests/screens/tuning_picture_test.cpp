// A channel being tuned, as the documentation shows it: a few bands and a
// crossover on front-left output 0, linked with output 1 (copied left to
// right), one band dragged on the curve by the mouse, and the linked output
// following in the model and in the unit. With CORVEL_SCREENSHOT_DIR set the
// window is saved there as "tuning.png".
#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <cstdlib>

#include "../support/editing_fixture.h"
#include "model/model.h"

namespace {

using Bytes = std::vector<uint8_t>;

class TuningPicture : public editing::EditingTest {
  protected:
    UIEqualizer* Curve() { return Find<UIEqualizer>(QStringLiteral("equalizer")); }
    void Click(const QString& name) {
        auto* b = Find<QAbstractButton>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        b->click();
        Drain();
    }
    void Mouse(QEvent::Type type, QPoint pt, Qt::MouseButtons held) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(pt), Curve()->mapToGlobal(QPointF(pt)), button, held,
                      Qt::NoModifier);
        QApplication::sendEvent(Curve(), &e);
    }
};

TEST_F(TuningPicture, LinkedChannelFollowsABandDraggedOnTheCurve) {
    Connect([](SimUnit& u) {
        u.EditScene(0, [](SimScene& s) {
            using editing::SimBand;
            SimChannel& o = s.out[0];
            SimBand(o, 2, 63, 1, 200, 22, 5);     // 63 Hz, Q 1.2, +4.5 dB
            SimBand(o, 6, 250, 2, 0, 15, 0);      // 250 Hz, Q 2.0, -3.0 dB
            SimBand(o, 12, 1000, 4, 0, 20, 0);    // 1 kHz, Q 4.0, +2.0 dB
            SimBand(o, 20, 6300, 1, 500, 13, 5);  // 6.3 kHz, Q 1.5, -4.5 dB
            editing::SimFilter(o, 1, 45, 2, 2, 16000, 4);
            o.eqBypass = 0;
            SimChannel& third = s.out[2];
            SimBand(third, 4, 120, 0, 700, 24, 0);  // a woofer's lift, drawn beside
            editing::SimFilter(third, 2, 30, 4, 2, 300, 4);
            third.eqBypass = 0;
        });
    });
    ASSERT_NE(Curve(), nullptr);
    wnd_->show();

    answers_ = {1};  // copy left to right
    Click(QStringLiteral("btn_link_output"));
    ASSERT_EQ(Scene().linkMode, 1);
    ASSERT_EQ(Scene().linkOutputs[0], 1);
    answers_ = {ui::kCloseConfirm};
    Click(QStringLiteral("btn_arg_eq"));
    ASSERT_TRUE(Ctrl().PeqMode());
    Click(QStringLiteral("ch_show_1"));
    Click(QStringLiteral("ch_show_2"));
    ASSERT_EQ(Scene().showOutChEqualizer[2], 1);
    unit_->ClearReceived();

    // Band 12 from 1 kHz / +2 dB to about 1.6 kHz / +5 dB.
    UIEqualizer* eq = Curve();
    const QPoint from = eq->bandPoint(12);
    const QPoint to(eq->FreqToX(1600.0), eq->GainToY(5.0f));
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    Mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    Mouse(QEvent::MouseMove, to, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    Drain();

    const SceneConfig& s = Scene();
    const EqBand& moved = ChannelBands(s, 0)[12];
    EXPECT_GT(moved.freq, 1400);
    EXPECT_GT(moved.gain, 4.0f);
    EXPECT_EQ(ChannelBands(s, 1)[12], moved);  // the linked output holds the same band
    const SimScene unit = unit_->Scene(0);
    EXPECT_EQ(Bytes(unit.out[1].eq[12], unit.out[1].eq[12] + 7),
              Bytes(unit.out[0].eq[12], unit.out[0].eq[12] + 7));
    EXPECT_EQ(unit.out[0].eq[12][0] << 8 | unit.out[0].eq[12][1], moved.freq);
    EXPECT_EQ(Text(QStringLiteral("eq_freq_12")), QString::number(moved.freq));
    EXPECT_EQ(Text(QStringLiteral("hp_freq")), QStringLiteral("45Hz"));
    EXPECT_EQ(Text(QStringLiteral("edit_main_volume")), QStringLiteral("40"));
    // Speaker positions nobody plays have no distance to show.
    int empty = 0;
    for (int type = 1; type < SPK_TYPE_COUNT; ++type) {
        bool played = false;
        for (int c = 0; c < kOutputChannels; ++c) played = played || Scene().outputs[c] == type;
        auto* field = Find<QLineEdit>("spk_delay_", type);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->isEnabled(), played) << type;
        if (!played) empty += field->text().isEmpty() ? 1 : 0;
        if (played) {
            EXPECT_EQ(field->text(), QStringLiteral("0.000")) << type;
        }
    }
    EXPECT_EQ(empty, SPK_TYPE_COUNT - 1 - kOutputChannels);

    if (const char* dir = std::getenv("CORVEL_SCREENSHOT_DIR"); dir != nullptr && *dir != 0) {
        const QString path = QString::fromLocal8Bit(dir) + QStringLiteral("/tuning.png");
        EXPECT_TRUE(wnd_->grab().save(path)) << path.toStdString();
    }
}

}  // namespace

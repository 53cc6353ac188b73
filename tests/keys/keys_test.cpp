// Page Up/Down and the mouse wheel on the connected main window: every input
// is a real key or wheel event on a control, every check looks at the
// controls, the model and what the unit received.
#include <QTest>
#include <QWheelEvent>
#include <cstring>
#include <map>
#include <utility>

#include "../support/editing_fixture.h"

namespace {

using editing::EditingTest;

class KeysTest : public EditingTest {
  protected:
    // Band fields take a typed value when the focus leaves them: the window
    // is shown and active, so that focus moves are real.
    void ConnectShown() {
        Connect(Prepare);
        wnd_->show();
        wnd_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(wnd_.get()));
    }
    void Key(const QString& name, Qt::Key key, int times = 1) {
        auto* w = Find<QWidget>(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        for (int i = 0; i < times; ++i) QTest::keyClick(w, key);
        Drain();
    }
    void Type(const QString& name, const QString& text) {
        auto* e = Find<QLineEdit>(name);
        ASSERT_NE(e, nullptr) << name.toStdString();
        ASSERT_TRUE(e->isEnabled()) << name.toStdString();
        e->setFocus(Qt::MouseFocusReason);
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
        e->clearFocus();
        Drain();
    }
    void Wheel(const QString& name, int dy, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        auto* w = Find<QWidget>(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
        Drain();
    }
    // The last payload the unit received for each (command, sub-command).
    std::map<std::pair<int, int>, std::vector<uint8_t>> LastOfEach() const {
        std::map<std::pair<int, int>, std::vector<uint8_t>> last;
        for (const SimReceived& r : unit_->Received())
            if (r.valid) last[{r.cmd, r.subcmd}] = r.payload;
        return last;
    }
    int TrimOf(int channel) { return int(int8_t(unit_->Scene(0).out[channel].trim)); }
    // The gain of the last EQ command the unit received for a band, in
    // tenths of a dB (the payload ends in gain + 18 dB, whole and tenths);
    // 999 when none came.
    int SentBandGainTenths(int channel, int band) const {
        int tenths = 999;
        for (const SimReceived& r : Sent(0x06)) {
            const std::vector<uint8_t>& p = r.payload;
            if (p.size() >= 11 && p[2] == channel && p[3] == band)
                tenths = int(p[9]) * 10 + int(p[10]) - 180;
        }
        return tenths;
    }
    // The band fields take typed frequencies and Q values in PEQ mode.
    void PeqMode() {
        answers_ = {ui::kCloseConfirm};
        auto* mode = Find<QAbstractButton>(QStringLiteral("btn_arg_eq"));
        ASSERT_NE(mode, nullptr);
        mode->click();
        Drain();
        ASSERT_TRUE(Ctrl().PeqMode());
    }

    static void Prepare(SimUnit& u) {
        u.EditScene(0, [](SimScene& s) {
            SimChannel& o = s.out[0];
            editing::SimBand(o, 3, 1000, 1, 500, 14, 5);  // 1 kHz, Q 1.5, -3.5 dB
            editing::SimFilter(o, 2, 80, 4, 1, 8000, 2);
            for (SimChannel& ch : s.out) ch.trim = uint8_t(int8_t(-20));
            const uint8_t delay[3] = {2, 0x01, 0xF4};  // 2.5 ms
            std::memcpy(s.out[2].delay, delay, 3);
        });
    }
};

// Page Up/Down is ten presses of the arrow key, down to what the unit is
// sent, for every field the arrows step.
TEST_F(KeysTest, PageKeysStepAFieldTenTimesItsArrowStep) {
    ConnectShown();
    PeqMode();
    const struct {
        const char* field;
        Qt::Key page;
        Qt::Key arrow;
    } cases[] = {
        {"eq_freq_3", Qt::Key_PageUp, Qt::Key_Up},
        {"eq_q_3", Qt::Key_PageDown, Qt::Key_Down},
        {"eq_gain_3", Qt::Key_PageUp, Qt::Key_Up},
        {"hp_freq", Qt::Key_PageUp, Qt::Key_Up},
        {"lp_freq", Qt::Key_PageDown, Qt::Key_Down},
        {"edit_ch_volume_2", Qt::Key_PageDown, Qt::Key_Down},
        {"edit_ch_volume", Qt::Key_PageUp, Qt::Key_Up},
        {"edit_ch_delay_2", Qt::Key_PageUp, Qt::Key_Up},
        {"edit_main_volume", Qt::Key_PageUp, Qt::Key_Up},
        {"spk_delay_15", Qt::Key_PageUp, Qt::Key_Up},  // the distance of output 2's speaker
    };
    for (const auto& c : cases) {
        const QString field = QString::fromLatin1(c.field);
        SCOPED_TRACE(c.field);
        const QString start = Text(field);
        ASSERT_TRUE(Find<QWidget>(field)->isEnabled());
        unit_->ClearReceived();
        Key(field, c.arrow, 10);
        const QString byArrows = Text(field);
        const auto sentByArrows = LastOfEach();
        ASSERT_NE(byArrows, start);
        ASSERT_FALSE(sentByArrows.empty());

        Type(field, start);
        ASSERT_EQ(Text(field), start);
        unit_->ClearReceived();
        Key(field, c.page);
        EXPECT_EQ(Text(field), byArrows);
        EXPECT_EQ(LastOfEach(), sentByArrows);
    }
}

TEST_F(KeysTest, PageKeyAtTheEndOfTheRangeStopsThere) {
    Connect(Prepare);
    Type(QStringLiteral("edit_ch_volume_4"), QStringLiteral("-3"));
    unit_->ClearReceived();
    Key(QStringLiteral("edit_ch_volume_4"), Qt::Key_PageUp);
    EXPECT_EQ(Text(QStringLiteral("edit_ch_volume_4")), QStringLiteral("0.0"));
    EXPECT_EQ(TrimOf(4), 0);
    // Three steps to the top and one that finds it there, not ten.
    EXPECT_LE(Sent(0x08).size(), 4u);
}

// The wheel over a slider moves it as the user's drag does, so the unit gets
// the change: one notch is the slider's resolution step, Shift+notch ten.
TEST_F(KeysTest, WheelOverGainSlidersReachesTheUnit) {
    Connect(Prepare);
    ASSERT_EQ(TrimOf(2), -20);
    // The channel gain slider counts tenths of a dB; the unit holds whole dB,
    // so a notch moves the channel one whole dB its way.
    Wheel(QStringLiteral("slider_ch_volume_2"), 120);
    EXPECT_FLOAT_EQ(Scene().channels[2].gain, -19.0f);
    EXPECT_EQ(TrimOf(2), -19);
    EXPECT_EQ(Text(QStringLiteral("edit_ch_volume_2")), QStringLiteral("-19.0"));
    Wheel(QStringLiteral("slider_ch_volume_2"), -120, Qt::ShiftModifier);
    EXPECT_EQ(TrimOf(2), -20);
    // A touchpad's quarter notches: nothing until the fourth.
    for (int i = 0; i < 3; ++i) Wheel(QStringLiteral("slider_ch_volume_2"), -30);
    EXPECT_EQ(TrimOf(2), -20);
    Wheel(QStringLiteral("slider_ch_volume_2"), -30);
    EXPECT_EQ(TrimOf(2), -21);

    // A band's gain slider: 0.1 dB a notch, 1 dB with Shift.
    auto* band = Find<QSlider>(QStringLiteral("eq_slider_3"));
    ASSERT_NE(band, nullptr);
    ASSERT_TRUE(band->isEnabled());
    const int start = band->value();
    Wheel(QStringLiteral("eq_slider_3"), 120);
    EXPECT_EQ(band->value(), start + 1);
    EXPECT_EQ(SentBandGainTenths(0, 3), start + 1);
    EXPECT_EQ(Text(QStringLiteral("eq_gain_3")), QString::asprintf("%.1f", (start + 1) / 10.0));
    Wheel(QStringLiteral("eq_slider_3"), 120, Qt::ShiftModifier);
    EXPECT_EQ(SentBandGainTenths(0, 3), start + 11);

    // The main volume's positions are whole dB: a notch is one.
    const int volume = Scene().mainVolume;
    const int unitDb = int8_t(unit_->Switches().volume);
    Wheel(QStringLiteral("slider_main_volume"), -120);
    EXPECT_EQ(Scene().mainVolume, volume - 1);
    EXPECT_EQ(int8_t(unit_->Switches().volume), unitDb - 1);
}

}  // namespace

// Output channel operations on a connected window: every action goes in as
// the user's (clicks, keys, slider moves, typed text) and every check looks
// at the model, the controls and the bytes the unit received, decoded from
// the wire layout (range header scene, source, first, last; then the values).
#include <QColor>
#include <QLabel>
#include <QTest>
#include <cmath>

#include "../support/editing_fixture.h"

namespace {

using editing::EditingTest;

class ChannelOpsTest : public EditingTest {
  protected:
    // The bytes the last range command `subcmd` carried for `channel`
    // (`stride` bytes per channel); empty when no command addressed it.
    std::vector<uint8_t> ChannelBytes(int subcmd, int channel, size_t stride) const {
        const auto sent = Sent(subcmd);
        for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
            const std::vector<uint8_t>& p = it->payload;
            if (p.size() < 4 || channel < p[2] || channel > p[3]) continue;
            const size_t off = 4 + size_t(channel - p[2]) * stride;
            if (off + stride > p.size()) return {};
            return {p.begin() + long(off), p.begin() + long(off + stride)};
        }
        return {};
    }
    // Trim byte (signed whole dB) last sent for a channel; 999 when none.
    int TrimSent(int channel) const {
        const auto b = ChannelBytes(0x08, channel, 1);
        return b.empty() ? 999 : int(int8_t(b[0]));
    }
    // Delay last sent for a channel as (whole ms, thousandths); {-1, -1} when none.
    std::pair<int, int> DelaySent(int channel) const {
        const auto b = ChannelBytes(0x07, channel, 3);
        if (b.empty()) return {-1, -1};
        return {b[0], (b[1] << 8) | b[2]};
    }
    // The eight flags of the last command `subcmd` sent for channels 0-7.
    std::vector<int> EightFlags(int subcmd) const {
        const auto sent = Sent(subcmd);
        if (sent.empty()) return {};
        const std::vector<uint8_t>& p = sent.back().payload;
        if (p.size() != 12 || p[2] != 0 || p[3] != 7) return {-1};
        return {p.begin() + 4, p.end()};
    }
    // The single payload byte of the last command `subcmd`; -1 when none.
    int OneByte(int subcmd, uint8_t cmd = simwire::kCmdDsp) const {
        const auto sent = Sent(subcmd, cmd);
        if (sent.empty() || sent.back().payload.size() != 1) return -1;
        return sent.back().payload[0];
    }

    // The user's actions.
    void Slide(const QString& name, int value) {
        auto* s = Find<QSlider>(name);
        ASSERT_NE(s, nullptr) << name.toStdString();
        s->setSliderPosition(value);  // tracking: as a drag step with its release
        Drain();
    }
    void Type(const QString& name, const QString& text) {
        auto* e = Find<QLineEdit>(name);
        ASSERT_NE(e, nullptr) << name.toStdString();
        e->selectAll();
        // Key by key where the test tool can; other scripts as the field's input.
        bool latin1 = true;
        for (QChar ch : text) latin1 = latin1 && ch.unicode() < 0x80;
        if (latin1)
            QTest::keyClicks(e, text);
        else
            e->insert(text);
        QTest::keyClick(e, Qt::Key_Return);
        Drain();
    }
    void Key(const QString& name, Qt::Key key, int times = 1) {
        auto* w = Find<QWidget>(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        for (int i = 0; i < times; ++i) QTest::keyClick(w, key);
        Drain();
    }
    void Click(const QString& name) {
        auto* b = Find<QAbstractButton>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        b->click();
        Drain();
    }
    void PickUnit(int unit) {
        auto* combo = Find<QComboBox>(QStringLiteral("comb_ch_unit"));
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(unit);
        emit combo->activated(unit);
        Drain();
    }
    bool Checked(const QString& name) {
        auto* b = Find<QAbstractButton>(name);
        return b != nullptr && b->isChecked();
    }
    static QString Off() { return ui::resolve(QStringLiteral("${off}")); }
};

QString N(const char* family, int i) {
    return QString::fromLatin1(family) + QString::number(i);
}

// --- channel volume ----------------------------------------------------------------------------

TEST_F(ChannelOpsTest, ChannelVolumeFromSliderSendsTheNegatedTrimAndLiftsTheMute) {
    Connect([](SimUnit& u) { u.EditScene(0, [](SimScene& s) { s.out[2].mute = 1; }); });
    ASSERT_EQ(Scene().channels[2].mute, 1);
    ASSERT_TRUE(Checked(QStringLiteral("ch_mute_2")));

    // The trim travels in whole dB: the channel takes the nearest whole
    // value, and the field shows what the unit holds.
    Slide(QStringLiteral("slider_ch_volume_2"), -67);
    EXPECT_FLOAT_EQ(Scene().channels[2].gain, -7.0f);
    EXPECT_EQ(Find<QSlider>(QStringLiteral("slider_ch_volume_2"))->value(), -70);
    EXPECT_EQ(Text(QStringLiteral("edit_ch_volume_2")), QStringLiteral("-7.0"));
    EXPECT_EQ(TrimSent(2), 7);
    EXPECT_EQ(int8_t(unit_->Scene(0).out[2].trim), -7);
    ASSERT_TRUE(Ctrl().link().Get_Trim(0, 0, 2, 2));
    Drain();
    EXPECT_FLOAT_EQ(Scene().channels[2].gain, -7.0f);
    EXPECT_EQ(Text(QStringLiteral("edit_ch_volume_2")), QStringLiteral("-7.0"));
    // The user's change lifts the channel's mute.
    EXPECT_EQ(Scene().channels[2].mute, 0);
    EXPECT_FALSE(Checked(QStringLiteral("ch_mute_2")));
    EXPECT_EQ(EightFlags(0x09), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(unit_->Scene(0).out[2].mute, 0);
    EXPECT_EQ(TrimSent(3), 999) << "no other channel moved";

    // Steps of 1 dB from the field's Up and Down keys.
    Key(QStringLiteral("edit_ch_volume_2"), Qt::Key_Up);
    EXPECT_EQ(Find<QSlider>(QStringLiteral("slider_ch_volume_2"))->value(), -60);
    EXPECT_EQ(Text(QStringLiteral("edit_ch_volume_2")), QStringLiteral("-6.0"));
    EXPECT_EQ(TrimSent(2), 6);
    Key(QStringLiteral("edit_ch_volume_2"), Qt::Key_Down, 3);
    EXPECT_FLOAT_EQ(Scene().channels[2].gain, -9.0f);
    EXPECT_EQ(TrimSent(2), 9);

    // A slider move smaller than a whole dB (a wheel notch, an arrow key on
    // the slider) still moves the channel one whole dB its way.
    Slide(QStringLiteral("slider_ch_volume_2"), -91);
    EXPECT_FLOAT_EQ(Scene().channels[2].gain, -10.0f);
    EXPECT_EQ(TrimSent(2), 10);
    Slide(QStringLiteral("slider_ch_volume_2"), -99);
    EXPECT_FLOAT_EQ(Scene().channels[2].gain, -9.0f);
    EXPECT_EQ(Text(QStringLiteral("edit_ch_volume_2")), QStringLiteral("-9.0"));
    EXPECT_EQ(TrimSent(2), 9);
}

TEST_F(ChannelOpsTest, TypedChannelVolume) {
    Connect();
    const struct {
        const char* typed;
        int slider;
        const char* shown;  // nullptr: the off text
        int trim;
    } cases[] = {
        {"-12.34", -120, "-12.0", 12}, {"-7.5", -80, "-8.0", 8},
        {"-7.4", -70, "-7.0", 7},      {"-0.4", 0, "0.0", 0},
        {"${off}", -600, nullptr, 60}, {"OFF", -600, nullptr, 60},
        {"-99", -600, nullptr, 60},    {"3", 0, "0.0", 0},
        {"abc", 0, "0.0", 0},          {" -7x", -70, "-7.0", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(QStringLiteral("edit_ch_volume_5"), QString::fromLatin1(c.typed));
        EXPECT_EQ(Find<QSlider>(QStringLiteral("slider_ch_volume_5"))->value(), c.slider);
        EXPECT_FLOAT_EQ(Scene().channels[5].gain, float(c.slider) / 10.0f);
        EXPECT_EQ(Text(QStringLiteral("edit_ch_volume_5")),
                  c.shown != nullptr ? QString::fromLatin1(c.shown) : Off());
        EXPECT_EQ(TrimSent(5), c.trim);
    }
    // The slider at its minimum shows the off text too.
    Slide(QStringLiteral("slider_ch_volume_5"), -599);
    Slide(QStringLiteral("slider_ch_volume_5"), -600);
    EXPECT_EQ(Text(QStringLiteral("edit_ch_volume_5")), Off());
}

TEST_F(ChannelOpsTest, PanelVolumeActsOnTheCurrentChannel) {
    Connect();
    Click(QStringLiteral("ch_enable_4"));
    Slide(QStringLiteral("slider_ch_volume"), -25);
    EXPECT_FLOAT_EQ(Scene().channels[4].gain, -3.0f);
    EXPECT_EQ(Find<QSlider>(QStringLiteral("slider_ch_volume_4"))->value(), -30);
    EXPECT_EQ(Text(QStringLiteral("edit_ch_volume_4")), QStringLiteral("-3.0"));
    EXPECT_EQ(Text(QStringLiteral("edit_ch_volume")), QStringLiteral("-3.0"));
    EXPECT_EQ(TrimSent(4), 3);
    Type(QStringLiteral("edit_ch_volume"), QStringLiteral("-10"));
    EXPECT_FLOAT_EQ(Scene().channels[4].gain, -10.0f);
    EXPECT_EQ(Find<QSlider>(QStringLiteral("slider_ch_volume"))->value(), -100);
    EXPECT_EQ(TrimSent(4), 10);
}

TEST_F(ChannelOpsTest, TrimLinkGroupBridgedPairAndLinkPartnerFollowTheChange) {
    // Gains as the unit reports them: 0 at -10 dB, 1 at -12 dB, 2 and 3 at
    // -20 dB; pair 1 (outputs 2 and 3) bridged.
    Connect([](SimUnit& u) {
        u.EditScene(0, [](SimScene& s) {
            s.out[0].trim = uint8_t(-10);
            s.out[1].trim = uint8_t(-12);
            s.out[2].trim = uint8_t(-20);
            s.out[3].trim = uint8_t(-20);
            s.bridge[1] = 1;
        });
    });
    ASSERT_FLOAT_EQ(Scene().channels[1].gain, -12.0f);
    ASSERT_EQ(Scene().bridgeOutputs[1], 1);
    Scene().linkSel[0] = 1;
    Scene().linkSel[1] = 1;
    Scene().linkSel[2] = 1;
    Scene().channels[1].mute = 1;  // a follower's mute goes too

    Key(QStringLiteral("edit_ch_volume_0"), Qt::Key_Up, 2);  // +2 dB
    EXPECT_FLOAT_EQ(Scene().channels[0].gain, -8.0f);
    EXPECT_FLOAT_EQ(Scene().channels[1].gain, -10.0f);
    EXPECT_FLOAT_EQ(Scene().channels[2].gain, -18.0f);
    EXPECT_FLOAT_EQ(Scene().channels[3].gain, -18.0f) << "the bridged pair's odd channel";
    EXPECT_FLOAT_EQ(Scene().channels[4].gain, 0.0f);
    EXPECT_EQ(Text(QStringLiteral("edit_ch_volume_1")), QStringLiteral("-10.0"));
    EXPECT_EQ(Find<QSlider>(QStringLiteral("slider_ch_volume_3"))->value(), -180);
    EXPECT_EQ(TrimSent(0), 8);
    EXPECT_EQ(TrimSent(1), 10);
    EXPECT_EQ(TrimSent(2), 18);
    EXPECT_EQ(TrimSent(3), 18);
    EXPECT_EQ(TrimSent(4), 999);
    EXPECT_EQ(Scene().channels[1].mute, 0);
    EXPECT_EQ(EightFlags(0x09), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0}));

    // Link mode: the partner takes the change, also outside any group.
    unit_->ClearReceived();
    for (int& g : Scene().linkSel) g = 0;
    Scene().linkMode = 1;
    Scene().linkOutputs[4] = 5;
    Scene().channels[5].gain = -3.0f;
    Key(QStringLiteral("edit_ch_volume_4"), Qt::Key_Down);
    EXPECT_FLOAT_EQ(Scene().channels[4].gain, -1.0f);
    EXPECT_FLOAT_EQ(Scene().channels[5].gain, -4.0f);
    EXPECT_EQ(TrimSent(5), 4);
    EXPECT_EQ(TrimSent(0), 999);
}

// --- main volume, main mute, ACC ----------------------------------------------------------------

TEST_F(ChannelOpsTest, MainVolumeIsSentDownFromTheTopAndReadBackAtTheSamePosition) {
    Connect([](SimUnit& u) {
        u.EditSwitches([](SimSwitches& sw) {
            sw.mute = 1;
            sw.volume = 0xBF;  // -65 dB
        });
    });
    ASSERT_TRUE(Checked(QStringLiteral("main_mute")));
    // The unit's -65 dB lies below the slider: a step starts from where it shows.
    ASSERT_EQ(Scene().mainVolume, -5);
    Key(QStringLiteral("edit_main_volume"), Qt::Key_Up);
    EXPECT_EQ(Scene().mainVolume, 1);
    EXPECT_EQ(OneByte(0x02), 65);

    Slide(QStringLiteral("slider_main_volume"), 30);
    EXPECT_EQ(Scene().mainVolume, 30);
    EXPECT_EQ(Text(QStringLiteral("edit_main_volume")), QStringLiteral("30"));
    EXPECT_EQ(OneByte(0x02), 36);
    // The volume lifts the main mute.
    EXPECT_EQ(Scene().mainVolumeMute, 0);
    EXPECT_FALSE(Checked(QStringLiteral("main_mute")));
    EXPECT_EQ(OneByte(0x04), 0);
    EXPECT_EQ(unit_->Switches().mute, 0);

    const struct {
        const char* typed;
        int position;
        const char* shown;  // nullptr: the off text
    } cases[] = {
        {"${off}", 0, nullptr}, {"OFF", 0, nullptr}, {"80", 66, "66"},
        {"30.4", 30, "30"},     {"12.6", 13, "13"},  {"-4", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(QStringLiteral("edit_main_volume"), QString::fromLatin1(c.typed));
        EXPECT_EQ(Scene().mainVolume, c.position);
        EXPECT_EQ(Find<QSlider>(QStringLiteral("slider_main_volume"))->value(), c.position);
        EXPECT_EQ(Text(QStringLiteral("edit_main_volume")),
                  c.shown != nullptr ? QString::fromLatin1(c.shown) : Off());
        EXPECT_EQ(OneByte(0x02), 66 - c.position) << "the unit gets the position shown";
        // What the unit reports back is the same position.
        ASSERT_TRUE(Ctrl().link().Get_Main_Volume());
        Drain();
        EXPECT_EQ(Scene().mainVolume, c.position);
    }
    Key(QStringLiteral("edit_main_volume"), Qt::Key_Up, 2);
    EXPECT_EQ(Scene().mainVolume, 2);
    EXPECT_EQ(OneByte(0x02), 64);

    Click(QStringLiteral("main_mute"));
    EXPECT_EQ(Scene().mainVolumeMute, 1);
    EXPECT_EQ(OneByte(0x04), 1);
    EXPECT_EQ(unit_->Switches().mute, 1);
}

TEST_F(ChannelOpsTest, AccFromSliderStepsAndTypedValues) {
    Connect();
    const uint8_t mcu = simwire::kCmdMcu;
    Slide(QStringLiteral("slider_acc"), 5);
    EXPECT_EQ(Scene().acc, 5);
    EXPECT_EQ(Text(QStringLiteral("edit_acc")), QStringLiteral("5"));
    EXPECT_EQ(OneByte(0x92, mcu), 5);
    EXPECT_EQ(unit_->Switches().acc, 5);
    Key(QStringLiteral("edit_acc"), Qt::Key_Up);
    EXPECT_EQ(Scene().acc, 6);
    EXPECT_EQ(OneByte(0x92, mcu), 6);
    Type(QStringLiteral("edit_acc"), QStringLiteral("OFF"));
    EXPECT_EQ(Scene().acc, 0);
    EXPECT_EQ(Text(QStringLiteral("edit_acc")), Off());
    EXPECT_EQ(OneByte(0x92, mcu), 0);
    Type(QStringLiteral("edit_acc"), QStringLiteral("99"));
    EXPECT_EQ(Scene().acc, 10) << "clamped by the slider";
    EXPECT_EQ(OneByte(0x92, mcu), 10);
    Key(QStringLiteral("edit_acc"), Qt::Key_Down);
    EXPECT_EQ(Scene().acc, 9);
}

// --- mute, phase, solo --------------------------------------------------------------------------

TEST_F(ChannelOpsTest, MutePhaseAndSoloWithABridgedPair) {
    Connect([](SimUnit& u) { u.EditScene(0, [](SimScene& s) { s.bridge[0] = 1; }); });
    ASSERT_EQ(Scene().bridgeOutputs[0], 1);

    Click(QStringLiteral("ch_mute_0"));
    EXPECT_EQ(Scene().channels[0].mute, 1);
    EXPECT_EQ(Scene().channels[1].mute, 1) << "the bridged pair follows";
    EXPECT_TRUE(Checked(QStringLiteral("ch_mute_1")));
    EXPECT_TRUE(Checked(QStringLiteral("ch_mute"))) << "the panel shows channel 0";
    EXPECT_EQ(EightFlags(0x09), (std::vector<int>{1, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(unit_->Scene(0).out[1].mute, 1);
    Click(QStringLiteral("ch_mute_5"));  // not bridged: alone
    EXPECT_EQ(EightFlags(0x09), (std::vector<int>{1, 1, 0, 0, 0, 1, 0, 0}));

    const QString reverse = ui::resolve(QStringLiteral("${reverse phase}"));
    const QString positive = ui::resolve(QStringLiteral("${positive_phase}"));
    Click(QStringLiteral("ch_phase_0"));
    EXPECT_EQ(Scene().channels[1].phase, 1);
    EXPECT_EQ(Text(QStringLiteral("ch_phase_0")), reverse);
    EXPECT_EQ(Text(QStringLiteral("ch_phase_1")), reverse);
    EXPECT_EQ(Text(QStringLiteral("ch_phase")), reverse);
    EXPECT_EQ(EightFlags(0x0A), (std::vector<int>{1, 1, 0, 0, 0, 0, 0, 0}));
    Click(QStringLiteral("ch_phase"));  // the panel's copy: the current channel 0
    EXPECT_EQ(Scene().channels[0].phase, 0);
    EXPECT_EQ(Scene().channels[1].phase, 0);
    EXPECT_FALSE(Checked(QStringLiteral("ch_phase_0")));
    EXPECT_EQ(Text(QStringLiteral("ch_phase_1")), positive);
    EXPECT_EQ(EightFlags(0x0A), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(unit_->Scene(0).out[1].phase, 0);

    Click(QStringLiteral("ch_solo_4"));
    EXPECT_EQ(EightFlags(0x34), (std::vector<int>{0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(Scene().currOutChannel, 4) << "soloing selects the channel";
    Click(QStringLiteral("ch_solo_0"));
    EXPECT_EQ(EightFlags(0x34), (std::vector<int>{1, 1, 0, 0, 0, 0, 0, 0}))
        << "the bridged pair stays together, every other channel leaves solo";
    EXPECT_FALSE(Checked(QStringLiteral("ch_solo_4")));
    EXPECT_TRUE(Checked(QStringLiteral("ch_solo_1")));
    EXPECT_EQ(Scene().channels[4].solo, 0);
    EXPECT_EQ(unit_->Scene(0).out[1].solo, 1);
    EXPECT_EQ(Ctrl().lastSoloChannel(), 0);
    EXPECT_EQ(Scene().currOutChannel, 0);

    // Applied again: the same bytes once more.
    unit_->ClearReceived();
    Ctrl().ReapplyLastSolo();
    Drain();
    EXPECT_EQ(EightFlags(0x34), (std::vector<int>{1, 1, 0, 0, 0, 0, 0, 0}));
    Click(QStringLiteral("ch_solo_1"));  // off from the odd half: both leave
    EXPECT_EQ(EightFlags(0x34), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0}));
}

// --- delays and speaker distances ---------------------------------------------------------------

TEST_F(ChannelOpsTest, TypedDelayInEachUnit) {
    Connect();
    const struct {
        int unit;
        const char* typed;
        float ms;
        const char* shown;
        int whole, thousandths;
    } cases[] = {
        {1, "600", 15.0f, "519", 15, 0},
        {1, "100", 100.0f * 15 / 519, "100", 2, 890},
        {1, "-5", 0.0f, "0", 0, 0},
        {2, "100", 100.0f * 15 / 204, "100", 7, 352},
        {2, "300", 15.0f, "204", 15, 0},
        {0, "2.5", 2.5f, "2.500", 2, 500},
        {0, "20", 15.0f, "15.000", 15, 0},
        {0, "abc", 0.0f, "0.000", 0, 0},
        {0, "2.8901", 2.8901f, "2.890", 2, 890},
    };
    const char* const labels[] = {"${unit_ms}", "${unit_cm}", "${unit_inch}"};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit << " " << c.typed);
        PickUnit(c.unit);
        Type(QStringLiteral("edit_ch_delay_2"), QString::fromLatin1(c.typed));
        EXPECT_NEAR(Scene().channels[2].delay, c.ms, 1e-5);
        EXPECT_EQ(Text(QStringLiteral("edit_ch_delay_2")), QString::fromLatin1(c.shown));
        EXPECT_EQ(Find<QSlider>(QStringLiteral("slider_ch_delay_2"))->value(),
                  int(std::lround(c.ms * 1000.0)));
        EXPECT_EQ(Find<QLabel>(QStringLiteral("delay_lable_2"))->text(),
                  ui::resolve(QString::fromLatin1(labels[c.unit])));
        EXPECT_EQ(DelaySent(2), std::make_pair(c.whole, c.thousandths));
    }
}

TEST_F(ChannelOpsTest, DelaySliderStepsAndUnitChange) {
    Connect();
    // In centimetres a slider position is rounded to a whole centimetre:
    // 1 ms is 34.6 cm, kept as 35 cm.
    PickUnit(1);
    Slide(QStringLiteral("slider_ch_delay_6"), 1000);
    EXPECT_NEAR(Scene().channels[6].delay, 35.0 * 15 / 519, 1e-5);
    EXPECT_EQ(Text(QStringLiteral("edit_ch_delay_6")), QStringLiteral("35"));
    EXPECT_EQ(Find<QSlider>(QStringLiteral("slider_ch_delay_6"))->value(), 1012);
    EXPECT_EQ(DelaySent(6), std::make_pair(1, 11));

    // Steps: 21 µs in ms; in cm and inches at least one whole unit.
    const struct {
        int unit;
        Qt::Key key;
        const char* shown;
    } steps[] = {
        {0, Qt::Key_Up, "1.032"}, {0, Qt::Key_Down, "1.011"}, {1, Qt::Key_Up, "36"},
        {1, Qt::Key_Down, "35"},  {2, Qt::Key_Up, "15"},      {2, Qt::Key_Up, "16"},
        {2, Qt::Key_Down, "15"},
    };
    PickUnit(0);
    Type(QStringLiteral("edit_ch_delay_6"), QStringLiteral("1.011"));
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.unit << " " << s.shown);
        PickUnit(s.unit);
        Key(QStringLiteral("edit_ch_delay_6"), s.key);
        EXPECT_EQ(Text(QStringLiteral("edit_ch_delay_6")), QString::fromLatin1(s.shown));
        const auto sent = DelaySent(6);
        EXPECT_NEAR(sent.first + sent.second / 1000.0, Scene().channels[6].delay, 0.0011);
    }

    // Changing the unit shows all eight delays anew, sending nothing.
    PickUnit(0);
    Type(QStringLiteral("edit_ch_delay_0"), QStringLiteral("15"));
    Type(QStringLiteral("edit_ch_delay_7"), QStringLiteral("7.5"));
    unit_->ClearReceived();
    PickUnit(1);
    EXPECT_EQ(Text(QStringLiteral("edit_ch_delay_0")), QStringLiteral("519"));
    EXPECT_EQ(Text(QStringLiteral("edit_ch_delay_7")), QStringLiteral("260"));  // 259.5
    EXPECT_EQ(Text(QStringLiteral("spk_delay_6")), QStringLiteral("519"));  // output 0's speaker
    EXPECT_EQ(Find<QLabel>(QStringLiteral("delay_lable_7"))->text(),
              ui::resolve(QStringLiteral("${unit_cm}")));
    PickUnit(2);
    EXPECT_EQ(Text(QStringLiteral("edit_ch_delay_0")), QStringLiteral("204"));
    EXPECT_FLOAT_EQ(Scene().channels[7].delay, 7.5f) << "a unit change only shows";
    EXPECT_TRUE(Sent(0x07).empty());
}

TEST_F(ChannelOpsTest, DelayLinkGroupCarriesTheChange) {
    Connect();
    Type(QStringLiteral("edit_ch_delay_3"), QStringLiteral("2"));
    unit_->ClearReceived();
    Scene().delayLinkSel[1] = 2;
    Scene().delayLinkSel[3] = 2;
    Scene().delayLinkSel[4] = 1;  // another group
    Type(QStringLiteral("edit_ch_delay_1"), QStringLiteral("1.5"));
    EXPECT_FLOAT_EQ(Scene().channels[1].delay, 1.5f);
    EXPECT_FLOAT_EQ(Scene().channels[3].delay, 3.5f);
    EXPECT_FLOAT_EQ(Scene().channels[4].delay, 0.0f);
    EXPECT_EQ(Text(QStringLiteral("edit_ch_delay_3")), QStringLiteral("3.500"));
    EXPECT_EQ(DelaySent(3), std::make_pair(3, 500));
    EXPECT_EQ(DelaySent(4), std::make_pair(-1, -1));

    // The shown link partner is left to the link.
    Scene().linkMode = 1;
    Scene().linkOutputs[1] = 3;
    Type(QStringLiteral("edit_ch_delay_1"), QStringLiteral("2"));
    EXPECT_FLOAT_EQ(Scene().channels[3].delay, 3.5f);
    // A change that stays at the limit moves nobody further.
    Scene().linkMode = 0;
    Type(QStringLiteral("edit_ch_delay_1"), QStringLiteral("15"));
    EXPECT_FLOAT_EQ(Scene().channels[3].delay, 15.0f) << "3.5 + 13 clamped";
    unit_->ClearReceived();
    Type(QStringLiteral("edit_ch_delay_1"), QStringLiteral("16"));
    EXPECT_EQ(DelaySent(3), std::make_pair(-1, -1));
}

TEST_F(ChannelOpsTest, SpeakerDistancesAndSpeakerFocus) {
    Connect();  // outputs 0-7 play 6, 12, 15, 18, 19, 20, 22, 23
    PickUnit(1);
    Type(QStringLiteral("spk_delay_12"), QStringLiteral("50"));
    EXPECT_NEAR(Scene().channels[1].delay, 50.0 * 15 / 519, 1e-5);
    EXPECT_EQ(Text(QStringLiteral("edit_ch_delay_1")), QStringLiteral("50"));
    EXPECT_EQ(Text(QStringLiteral("spk_delay_12")), QStringLiteral("50"));
    EXPECT_EQ(DelaySent(1), std::make_pair(1, 445));
    // A speaker no output plays: nothing stored or sent.
    unit_->ClearReceived();
    Type(QStringLiteral("spk_delay_1"), QStringLiteral("80"));
    EXPECT_TRUE(Sent(0x07).empty());
    EXPECT_EQ(Text(QStringLiteral("spk_delay_1")), QStringLiteral("0"));

    // The step buttons act on the current channel's speaker.
    Click(QStringLiteral("ch_enable_1"));
    Click(QStringLiteral("btn_delay_up"));
    EXPECT_EQ(Text(QStringLiteral("spk_delay_12")), QStringLiteral("51"));
    EXPECT_EQ(Text(QStringLiteral("edit_ch_delay_1")), QStringLiteral("51"));
    EXPECT_NEAR(Scene().channels[1].delay, 51.0 * 15 / 519, 1e-5);
    Click(QStringLiteral("btn_delay_down"));
    Click(QStringLiteral("btn_delay_down"));
    EXPECT_EQ(Text(QStringLiteral("spk_delay_12")), QStringLiteral("49"));
    Key(QStringLiteral("spk_delay_12"), Qt::Key_Up);
    EXPECT_EQ(Text(QStringLiteral("spk_delay_12")), QStringLiteral("50"));
    EXPECT_EQ(DelaySent(1), std::make_pair(1, 445));

    // Speaker focus makes the channel playing it current.
    Click(QStringLiteral("speaker_20"));
    EXPECT_EQ(Scene().currOutChannel, 5);
    EXPECT_TRUE(Checked(QStringLiteral("ch_enable_5")));
    EXPECT_FALSE(Checked(QStringLiteral("ch_enable_1")));
    EXPECT_TRUE(Checked(QStringLiteral("speaker_20")));
    EXPECT_FALSE(Checked(QStringLiteral("speaker_12")));
    Click(QStringLiteral("speaker_2"));  // nobody plays it
    EXPECT_EQ(Scene().currOutChannel, 5);
    EXPECT_FALSE(Checked(QStringLiteral("speaker_2")));
    EXPECT_TRUE(Checked(QStringLiteral("speaker_20")));
}

TEST_F(ChannelOpsTest, FocusShowsOneDelaySliderAndActivatesItsChannel) {
    Connect();
    wnd_->show();
    QApplication::setActiveWindow(wnd_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(wnd_.get()));
    auto sliderShown = [this](int c) { return !Find<QSlider>("slider_ch_delay_", c)->isHidden(); };
    auto labelShown = [this](int c) { return !Find<QLabel>("delay_lable_", c)->isHidden(); };

    Find<QLineEdit>("edit_ch_delay_", 4)->setFocus();
    Drain();
    EXPECT_TRUE(sliderShown(4));
    EXPECT_FALSE(labelShown(4));
    for (int c : {0, 3, 5, 7}) {
        EXPECT_FALSE(sliderShown(c)) << c;
        EXPECT_TRUE(labelShown(c)) << c;
    }
    EXPECT_EQ(Scene().currOutChannel, 4);

    Find<QLineEdit>("edit_ch_volume_", 6)->setFocus();
    Drain();
    EXPECT_EQ(Scene().currOutChannel, 6);
    for (int c = 0; c < kOutputChannels; ++c) EXPECT_FALSE(sliderShown(c)) << c;
    EXPECT_TRUE(labelShown(4));

    // Leaving a field takes what was typed in it; passing through one that
    // was not typed in sends nothing (and leaves the channel's mute alone).
    Scene().channels[6].mute = 1;
    unit_->ClearReceived();
    Find<QLineEdit>("edit_ch_volume_", 7)->setFocus();
    Find<QLineEdit>("edit_ch_volume_", 6)->setFocus();
    Drain();
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Scene().channels[6].mute, 1);
    auto* edit6 = Find<QLineEdit>("edit_ch_volume_", 6);
    edit6->selectAll();
    QTest::keyClicks(edit6, QStringLiteral("-3"));
    Find<QLineEdit>("edit_ch_delay_", 2)->setFocus();
    Drain();
    EXPECT_FLOAT_EQ(Scene().channels[6].gain, -3.0f);
    EXPECT_EQ(TrimSent(6), 3);
    EXPECT_EQ(Scene().channels[6].mute, 0);
    EXPECT_TRUE(sliderShown(2));

    // Right at the end of a field moves the focus on to the next field.
    auto* delay2 = Find<QLineEdit>("edit_ch_delay_", 2);
    delay2->end(false);
    QTest::keyClick(delay2, Qt::Key_Right);
    Drain();
    EXPECT_FALSE(delay2->hasFocus());
    EXPECT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
}

// --- the unit switches --------------------------------------------------------------------------

TEST_F(ChannelOpsTest, SwitchesInvertTheShownStateAndSend) {
    Connect();  // amplifier on, both remote outputs off, 4 ohm, noise gate off
    const struct {
        const char* button;
        int subcmd;
        const char* text;  // after the click
        bool on;
        std::vector<uint8_t> payload;
    } clicks[] = {
        {"btn_amp_onoff", 0x3F, "${amp_off}", false, {1}},
        {"btn_amp_onoff", 0x3F, "${amp_on}", true, {0}},
        {"btn_rem_out1_onoff", 0x45, "${rem_out1_on}", true, {1, 0}},
        {"btn_rem_out2_onoff", 0x45, "${rem_out2_on}", true, {1, 1}},
        {"btn_rem_out1_onoff", 0x45, "${rem_out1_off}", false, {0, 1}},
        {"btn_2ohm_spk", 0x4B, "${btn_2ohm_spk}", true, {1}},
        {"btn_2ohm_spk", 0x4B, "${btn_4ohm_spk}", false, {0}},
        {"btn_noise_gate", 0x4E, "${btn_noise_gate_on}", true, {1}},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.text);
        const QString name = QString::fromLatin1(c.button);
        Click(name);
        auto* b = Find<QAbstractButton>(name);
        EXPECT_EQ(b->text(), ui::resolve(QString::fromLatin1(c.text)));
        EXPECT_EQ(b->isChecked(), c.on);
        EXPECT_EQ(b->property("textColor").value<QColor>().rgba(),
                  c.on ? 0xFFFFFFFFu : 0xFFFF0000u);
        const auto sent = Sent(c.subcmd);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().payload, c.payload);
    }
    const SimSwitches sw = unit_->Switches();
    EXPECT_EQ(sw.ampMute, 0);
    EXPECT_EQ(sw.remOut1, 0);
    EXPECT_EQ(sw.remOut2, 1);
    EXPECT_EQ(sw.spkOhm, 0);
    EXPECT_EQ(sw.noiseGate, 1);
}

// --- channel selection --------------------------------------------------------------------------

TEST_F(ChannelOpsTest, SelectingAChannelRefreshesThePanel) {
    Connect([](SimUnit& u) {
        u.EditScene(0, [](SimScene& s) {
            s.out[3].trim = uint8_t(-7);
            s.out[3].mute = 1;
            s.out[3].phase = 1;
            s.out[3].eqBypass = 0;
            s.out[3].eq[4][5] = 21;  // band 4 at +3.0 dB
            s.out[3].eq[4][6] = 0;
        });
    });
    Scene().showOutChEqualizer[2] = 1;
    unit_->ClearReceived();

    Click(QStringLiteral("ch_enable_3"));
    EXPECT_EQ(Scene().currOutChannel, 3);
    for (int c = 0; c < kOutputChannels; ++c) {
        EXPECT_EQ(Checked(N("ch_enable_", c)), c == 3) << c;
        for (const char* border :
             {"ch_border_top_", "ch_border_buttom_", "ch_border_left_", "ch_border_right_"})
            EXPECT_EQ(!Find<QWidget>(border, c)->isHidden(), c == 3) << border << c;
        EXPECT_EQ(Checked(N("ch_show_", c)), c == 2) << c;
    }
    EXPECT_EQ(Find<QLabel>(QStringLiteral("label_channel_name"))->text(), QStringLiteral("CH4"));
    EXPECT_EQ(Find<QSlider>(QStringLiteral("slider_ch_volume"))->value(), -70);
    EXPECT_EQ(Text(QStringLiteral("edit_ch_volume")), QStringLiteral("-7.0"));
    EXPECT_TRUE(Checked(QStringLiteral("ch_mute")));
    EXPECT_TRUE(Checked(QStringLiteral("ch_phase")));
    EXPECT_EQ(Text(QStringLiteral("ch_phase")), ui::resolve(QStringLiteral("${reverse phase}")));
    // Output 3 plays the rear right full range (18).
    EXPECT_TRUE(Checked(QStringLiteral("speaker_18")));
    EXPECT_FALSE(Checked(QStringLiteral("speaker_6")));
    // The EQ panel shows the channel: its crossover, its lit band, the caption.
    EXPECT_EQ(Text(QStringLiteral("hp_freq")),
              QStringLiteral("%1Hz").arg(Scene().channels[3].crossover.hp.fs));
    EXPECT_TRUE(Checked(QStringLiteral("pt_enable_4")));
    EXPECT_EQ(Text(QStringLiteral("btn_bypass")), ui::resolve(QStringLiteral("${bypass_eq}")));
    EXPECT_TRUE(Sent().empty()) << "selecting sends nothing";

    // Output 0: EQ bypassed, no band lit.
    Click(QStringLiteral("ch_enable_0"));
    EXPECT_EQ(Scene().currOutChannel, 0);
    EXPECT_FALSE(Checked(QStringLiteral("ch_enable_3")));
    EXPECT_FALSE(Checked(QStringLiteral("ch_mute")));
    EXPECT_EQ(Text(QStringLiteral("ch_phase")), ui::resolve(QStringLiteral("${positive_phase}")));
    EXPECT_EQ(Text(QStringLiteral("btn_bypass")), ui::resolve(QStringLiteral("${restore_eq}")));
    EXPECT_TRUE(Checked(QStringLiteral("speaker_6")));
    EXPECT_FALSE(Checked(QStringLiteral("speaker_18")));
    EXPECT_EQ(Find<QLabel>(QStringLiteral("label_channel_name"))->text(), QStringLiteral("CH1"));
}

TEST_F(ChannelOpsTest, LanguageSwitchShowsTheVolumeFieldsAnew) {
    Connect();
    Slide(QStringLiteral("slider_ch_volume_2"), -600);
    Type(QStringLiteral("edit_main_volume"), QStringLiteral("0"));
    wnd_->SwitchLanguage(1);
    const QString off = ui::resolve(QStringLiteral("${off}"));
    EXPECT_NE(off, QStringLiteral("OFF"));
    EXPECT_EQ(Text(QStringLiteral("edit_ch_volume_2")), off);
    EXPECT_EQ(Text(QStringLiteral("edit_main_volume")), off);
    // The off text of the language shown is taken as typed.
    Type(QStringLiteral("edit_ch_volume_2"), QStringLiteral("-3"));
    Type(QStringLiteral("edit_ch_volume_2"), off);
    EXPECT_EQ(Find<QSlider>(QStringLiteral("slider_ch_volume_2"))->value(), -600);
    wnd_->SwitchLanguage(0);
    EXPECT_EQ(Text(QStringLiteral("edit_ch_volume_2")), QStringLiteral("OFF"));
}

}  // namespace

// What the window shows is what the unit holds: the defaults before any unit
// was read, no edit made without a unit vanishing silently at the next
// connection, and a unit restarting after a factory default read back anew.
#include <QLabel>
#include <QMenu>
#include <QtTest/QTest>

#include "app/control_text.h"
#include "model/model.h"
#include "tests/support/editing_fixture.h"
#include "ui/menu.h"

namespace {

using editing::EditingTest;

class UnitStateTest : public EditingTest {
  protected:
    // The window on a unit that is not plugged in.
    void StartWithoutUnit() {
        unit_ = std::make_shared<SimUnit>();
        unit_->Unplug();
        wnd_ = std::make_unique<CMainWnd>(window_driver::WindowConfig(dir_.path(), TestTiming()));
        ASSERT_TRUE(wnd_->CreateWithController(std::make_unique<SimPort>(unit_)));
        window_driver::WaitUntil([] { return false; }, 20);
        ASSERT_EQ(Ctrl().connectState(), ConnectState::Disconnected);
    }
    void PlugIn() {
        unit_->Replug();
        Ctrl().DevicePlugin();
        ASSERT_TRUE(window_driver::WaitUntil([this] { return window_driver::Connected(*wnd_); }))
            << "no connection";
        Drain();
    }
    void TypeInto(const QString& name, const QString& text) {
        auto* e = Find<QLineEdit>(name);
        ASSERT_NE(e, nullptr) << name.toStdString();
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
        Drain();
    }
    static QString Resolved(const char* key) { return ui::resolve(QString::fromLatin1(key)); }
};

TEST_F(UnitStateTest, WithoutAUnitTheWindowShowsTheDefaultScene) {
    StartWithoutUnit();
    const SceneConfig defaults;
    ASSERT_TRUE(Scene() == defaults);
    EXPECT_EQ(Find<QLabel>(QStringLiteral("label_channel_name"))->text(), QStringLiteral("CH1"));
    // Every band of the current channel with its default frequency and Q.
    for (int band = 0; band < kMaxBands; ++band) {
        SCOPED_TRACE(band);
        const QString freq = Text(QStringLiteral("eq_freq_%1").arg(band));
        EXPECT_EQ(int(LeadingReal(freq)), DefaultBandFrequency(kMaxBands, band));
        EXPECT_NEAR(LeadingReal(Text(QStringLiteral("eq_q_%1").arg(band))),
                    double(ChannelBands(defaults, 0)[size_t(band)].Q), 0.01);
    }
    const Crossover x = DefaultCrossover(kDefaultOutputs[0]);
    EXPECT_EQ(Text(QStringLiteral("hp_freq")), QStringLiteral("%1Hz").arg(x.hp.fs));
    EXPECT_EQ(Text(QStringLiteral("lp_freq")), QStringLiteral("%1Hz").arg(x.lp.fs));
    EXPECT_EQ(Find<QComboBox>(QStringLiteral("hp_slop"))->currentIndex(), x.hp.slope);
    for (int c = 0; c < kOutputChannels; ++c)
        EXPECT_EQ(Text(QStringLiteral("ch_output_btn_%1").arg(c)),
                  ui::resolve(QString::fromLatin1(SpeakerLabelKey(kDefaultOutputs[c]))))
            << c;
    auto* mainVolume = Find<QSlider>(QStringLiteral("slider_main_volume"));
    EXPECT_EQ(mainVolume->value(),
              std::clamp(defaults.mainVolume, mainVolume->minimum(), mainVolume->maximum()));

    // Nothing was edited: the unit's settings are taken without a question.
    PlugIn();
    EXPECT_TRUE(questions_.isEmpty()) << questions_.join(u'|').toStdString();
}

// At the next connection the user chooses: write the edits to the unit, take
// the unit's settings, or (closing the question) stay off the unit with the
// edits kept.
TEST_F(UnitStateTest, EditsWithoutAUnitAreNotReplacedWithoutAWord) {
    struct Case {
        int choice;
        bool connected;
        float shown;   // channel 3's gain afterwards
        int unitTrim;  // the unit's trim byte of output 3 afterwards
    } const cases[] = {
        {ui::kCloseConfirm, true, -10.0f, -10},
        {ui::kCloseThird, true, 0.0f, 0},
        {ui::kCloseCancel, false, -10.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        StartWithoutUnit();
        TypeInto(QStringLiteral("edit_ch_volume_2"), QStringLiteral("-10"));
        ASSERT_FLOAT_EQ(Scene().channels[2].gain, -10.0f);
        // Choosing another channel or showing a curve edits nothing.
        Find<QAbstractButton>(QStringLiteral("ch_enable_3"))->click();
        Drain();

        answers_ = {c.choice};
        unit_->Replug();
        Ctrl().DevicePlugin();
        if (c.connected) {
            ASSERT_TRUE(
                window_driver::WaitUntil([this] { return window_driver::Connected(*wnd_); }));
        }
        Drain();
        EXPECT_EQ(questions_, QStringList{Resolved("${offline_edits_choice}")});
        EXPECT_EQ(window_driver::Connected(*wnd_), c.connected);
        EXPECT_FLOAT_EQ(Scene().channels[2].gain, c.shown);
        EXPECT_EQ(Text(QStringLiteral("edit_ch_volume_2")), QString::number(c.shown, 'f', 1));
        EXPECT_EQ(int(int8_t(unit_->Scene(0).out[2].trim)), c.unitTrim);
        if (!c.connected) continue;

        // Away and back with nothing edited meanwhile: no question.
        questions_.clear();
        answers_ = {ui::kCloseConfirm};  // the removal message
        unit_->Unplug();
        Ctrl().DevicePlugOut();
        window_driver::WaitUntil([this] { return !Ctrl().disconnectMessageRunning(); });
        questions_.clear();
        PlugIn();
        EXPECT_TRUE(questions_.isEmpty()) << questions_.join(u'|').toStdString();
        EXPECT_FLOAT_EQ(Scene().channels[2].gain, c.shown);
    }
}

TEST_F(UnitStateTest, FactoryDefaultRestartsTheUnitAndTheToolReadsItBack) {
    Connect([](SimUnit& u) {
        u.SetRestartMs(60);
        u.EditScene(0, [](SimScene& s) {
            s.out[0].type = 1;
            s.out[3].trim = uint8_t(-12);
        });
    });
    ASSERT_EQ(Scene().outputs[0], 1);
    ASSERT_FLOAT_EQ(Scene().channels[3].gain, -12.0f);

    answers_ = {ui::kCloseConfirm};  // the question; the reboot box stays until the unit is back
    Find<QAbstractButton>(QStringLiteral("btn_option"))->click();
    ASSERT_NE(wnd_->menu(), nullptr);
    QAction* item = wnd_->menu()->item(QStringLiteral("option_item_reset_default"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    ASSERT_TRUE(window_driver::WaitUntil([this] { return questions_.size() == 2; }));
    ASSERT_TRUE(window_driver::WaitUntil([this] {
        return window_driver::Connected(*wnd_) && Scene().outputs[0] == 6;
    })) << "the unit was not read back after its restart";
    Drain();
    EXPECT_EQ(questions_,
              (QStringList{Resolved("${factory_default_tips}"), Resolved("${device_reboot}")}))
        << "a restart is no removal: no unplug message";
    EXPECT_FLOAT_EQ(Scene().channels[3].gain, 0.0f);
    EXPECT_EQ(Text(QStringLiteral("edit_ch_volume_3")), QStringLiteral("0.0"));
    EXPECT_EQ(Text(QStringLiteral("ch_output_btn_0")),
              ui::resolve(QString::fromLatin1(SpeakerLabelKey(6))));
}

// Lock Out disables the speaker-role buttons, and they must look it: the
// skin's role style once hid the disabled state.
TEST_F(UnitStateTest, LockOutMakesTheRoleButtonsLookLocked) {
    Connect();
    wnd_->show();
    auto* role = Find<QAbstractButton>(QStringLiteral("ch_output_btn_2"));
    ASSERT_NE(role, nullptr);
    const QImage open = role->grab().toImage();
    answers_ = {ui::kCloseConfirm};
    Find<QAbstractButton>(QStringLiteral("btn_lock_output"))->click();
    Drain();
    ASSERT_EQ(Scene().lockMode, 1);
    EXPECT_FALSE(role->isEnabled());
    const QImage locked = role->grab().toImage();
    ASSERT_EQ(open.size(), locked.size());
    int differing = 0;
    for (int y = 0; y < open.height(); ++y)
        for (int x = 0; x < open.width(); ++x)
            if (open.pixel(x, y) != locked.pixel(x, y)) ++differing;
    // The text alone changing colour is not enough to be seen: the face too.
    EXPECT_GT(differing, open.width() * open.height() / 3);
}

}  // namespace

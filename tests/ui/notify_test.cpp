// Notifications raised from real input events, and nothing from code.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

#include "tests/ui/ui_test_env.h"
#include "ui/controls.h"
#include "ui/hooks.h"
#include "ui/language.h"
#include "ui/loader.h"
#include "ui/window.h"

namespace {

struct Seen {
    QString type, name, userData;
    int payload;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << s.type.toStdString() << "/" << s.name.toStdString() << "/"
              << s.userData.toStdString() << "/" << s.payload;
}

// The stand-in for the curve editor, registered under its layout name.
class FakeCurve : public QWidget {
  public:
    using QWidget::QWidget;
};

class NotifyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        uitest::UseFixtureSkin();
        ui::registerControl("Curve", [](QWidget* parent) { return new FakeCurve(parent); });
        window_ = std::make_unique<ui::Window>("TestWnd");
        ASSERT_TRUE(window_->loadLayout("XML_TEST_MAIN"));
        window_->setNotifyHandler([this](const ui::Notify& n) {
            seen_.push_back({n.type, n.name, n.userData, n.payload});
        });
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        seen_.clear();
    }

    template <class T>
    T* get(const char* name) {
        T* control = window_->find<T>(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    std::vector<QString> types() const {
        std::vector<QString> t;
        for (const Seen& s : seen_) t.push_back(s.type);
        return t;
    }

    // What was seen apart from focus moves (a click also focuses).
    std::vector<Seen> withoutFocus() const {
        std::vector<Seen> kept;
        for (const Seen& s : seen_)
            if (s.type != "setfocus" && s.type != "killfocus") kept.push_back(s);
        return kept;
    }

    // Clicks a check box or radio button on its indicator, the part that
    // takes clicks however wide the layout made the control.
    static void ClickIndicator(QAbstractButton* b) {
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    }

    // Whether the control kept the event (a user's event that is not kept
    // goes on to the control's parent).
    static bool Wheel(QWidget* w, int dy, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                      int dx = 0, bool inverted = false) {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(dx, dy), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, inverted);
        QApplication::sendEvent(w, &e);
        return e.isAccepted();
    }

    std::unique_ptr<ui::Window> window_;
    std::vector<Seen> seen_;
};

using Types = std::vector<QString>;

TEST_F(NotifyTest, LayoutBuildsRegisteredControlsOnly) {
    EXPECT_NE(qobject_cast<ui::CSButtonUI*>(window_->find<QWidget>("btn_amp_onoff")), nullptr);
    EXPECT_NE(qobject_cast<ui::CCircleProgressUI*>(window_->find<QWidget>("progress")), nullptr);
    EXPECT_NE(dynamic_cast<FakeCurve*>(window_->find<QWidget>("equalizer")), nullptr);
    EXPECT_EQ(window_->find<QWidget>("bogus_ctrl"), nullptr);
    EXPECT_EQ(window_->find<QSlider>("btn_plain"), nullptr);  // typed lookup
    EXPECT_EQ(ui::userDataInt(window_->find<QWidget>("label_userdata")), 7);
    // A picture named by the layout comes from the skin.
    const QPixmap logo = window_->find<QLabel>("logo")->pixmap();
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.size(), QSize(24, 12));
    EXPECT_EQ(logo.toImage().pixelColor(12, 6), QColor(0x02, 0x6D, 0xF9));
}

TEST_F(NotifyTest, SmallControlsPaintTheirState) {
    auto* sw = get<ui::CSButtonUI>("btn_amp_onoff");
    sw->resize(44, 22);
    const QImage off = sw->grab().toImage();
    sw->setChecked(true);
    const QImage on = sw->grab().toImage();
    // The knob sits left when off and right when on; the track takes the colour.
    EXPECT_EQ(off.pixelColor(33, 11), sw->offColor());
    EXPECT_EQ(on.pixelColor(33, 11), QColor(Qt::white));
    EXPECT_EQ(on.pixelColor(10, 11), sw->onColor());

    auto* ring = get<ui::CCircleProgressUI>("progress");
    ring->setMaximum(200);
    ring->setValue(250);  // held within the range
    EXPECT_EQ(ring->value(), 200);
    ring->setValue(50);
    EXPECT_DOUBLE_EQ(ring->fraction(), 0.25);
    ring->setShowText(false);
    ring->resize(80, 80);
    const QImage quarter = ring->grab().toImage();
    // A quarter runs clockwise from the top: the right edge is reached, the
    // left edge still shows the track.
    const int mid = 40;
    EXPECT_EQ(quarter.pixelColor(77, mid), ring->ringColor());
    EXPECT_EQ(quarter.pixelColor(2, mid), ring->trackColor());
}

TEST_F(NotifyTest, ButtonsClickAndReportEveryChangedState) {
    QTest::mouseClick(get<QPushButton>("btn_plain"), Qt::LeftButton);
    EXPECT_EQ(withoutFocus(), (std::vector<Seen>{{"click", "btn_plain", "", -1}}));

    seen_.clear();
    auto* mute = get<QCheckBox>("ch_mute_0");
    ClickIndicator(mute);
    EXPECT_TRUE(mute->isChecked());
    EXPECT_EQ(withoutFocus(), (std::vector<Seen>{{"click", "ch_mute_0", "0", -1},
                                                 {"selectchanged", "ch_mute_0", "0", -1}}));

    // An exclusive pair: the one that lost its state reports first.
    seen_.clear();
    ClickIndicator(get<QRadioButton>("radio_b"));
    const auto pair = withoutFocus();
    ASSERT_EQ(pair.size(), 3u);
    EXPECT_EQ(pair[0], (Seen{"click", "radio_b", "", -1}));
    EXPECT_EQ(pair[1], (Seen{"selectchanged", "radio_a", "", -1}));
    EXPECT_EQ(pair[2], (Seen{"selectchanged", "radio_b", "", -1}));
    seen_.clear();
    ClickIndicator(get<QRadioButton>("radio_b"));  // no change
    EXPECT_EQ(withoutFocus(), (std::vector<Seen>{{"click", "radio_b", "", -1}}));

    // The switch button, also from the keyboard.
    seen_.clear();
    auto* sw = get<ui::CSButtonUI>("btn_amp_onoff");
    QTest::mouseClick(sw, Qt::LeftButton);
    EXPECT_TRUE(sw->isChecked());
    EXPECT_EQ(withoutFocus().size(), 2u);
    sw->setFocus(Qt::TabFocusReason);
    seen_.clear();
    QTest::keyClick(sw, Qt::Key_Space);
    EXPECT_FALSE(sw->isChecked());
    EXPECT_EQ(types(), (Types{"click", "selectchanged"}));
}

TEST_F(NotifyTest, ChangesByCodeRaiseNothingUnlessAsked) {
    auto* mute = get<QCheckBox>("ch_mute_0");
    auto* slider = get<QSlider>("slider_main_volume");
    auto* combo = get<QComboBox>("hp_type");
    auto* list = get<QListWidget>("scene_list");
    mute->setChecked(true);
    get<QRadioButton>("radio_b")->setChecked(true);
    get<ui::CSButtonUI>("btn_amp_onoff")->setChecked(true);
    slider->setValue(80);
    get<QLineEdit>("edit_main_volume")->setText("3");
    combo->setCurrentIndex(2);
    list->setCurrentRow(1);
    ui::setText(get<QLineEdit>("eq_freq_0"), "${off}");
    EXPECT_TRUE(seen_.empty()) << seen_.front();

    EXPECT_FALSE(ui::setChecked(mute, true, true));  // unchanged: nothing
    EXPECT_TRUE(ui::setChecked(mute, false, true));
    EXPECT_TRUE(ui::setValue(slider, 20, true));
    EXPECT_FALSE(ui::setValue(slider, 20, true));
    EXPECT_TRUE(ui::selectItem(combo, 0, true));
    EXPECT_TRUE(ui::selectRow(list, 2, true));
    EXPECT_TRUE(ui::setValue(slider, 30));  // changed, not asked
    EXPECT_EQ(seen_, (std::vector<Seen>{{"selectchanged", "ch_mute_0", "0", -1},
                                        {"valuechanged", "slider_main_volume", "", -1},
                                        {"itemselect", "hp_type", "", 0},
                                        {"itemselect", "scene_list", "", 2}}));
}

TEST_F(NotifyTest, SliderReportsDragsStepsAndTheWheel) {
    auto* slider = get<QSlider>("slider_main_volume");
    slider->setFocus(Qt::TabFocusReason);
    seen_.clear();

    QTest::keyClick(slider, Qt::Key_Up);
    EXPECT_EQ(slider->value(), 51);
    EXPECT_EQ(types(), (Types{"valuechangedup", "valuechanged"}));
    seen_.clear();
    QTest::keyClick(slider, Qt::Key_PageDown);
    EXPECT_EQ(types(), (Types{"valuechanged"}));
    seen_.clear();
    Wheel(slider, -120);
    EXPECT_EQ(types(), (Types{"valuechangeddown", "valuechanged"}));

    // Drag the handle: moves while dragging, one "valuechanged" on release.
    seen_.clear();
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = option.sliderValue = slider->value();
    const QPoint handle =
        slider->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
            .center();
    QTest::mousePress(slider, Qt::LeftButton, {}, handle);
    QTest::mouseMove(slider, handle + QPoint(30, 0));
    QTest::mouseMove(slider, handle + QPoint(60, 0));
    const int dragged = slider->value();
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handle + QPoint(60, 0));
    EXPECT_GT(dragged, 40);
    ASSERT_GE(seen_.size(), 2u);
    for (size_t i = 0; i + 1 < seen_.size(); ++i) EXPECT_EQ(seen_[i].type, "movevaluechanged");
    EXPECT_EQ(seen_.back().type, "valuechanged");
}

TEST_F(NotifyTest, EditFieldsReportKeysWheelAndFocus) {
    auto* volume = get<QLineEdit>("edit_main_volume");
    auto* freq = get<QLineEdit>("eq_freq_0");
    volume->setFocus(Qt::TabFocusReason);
    ASSERT_FALSE(seen_.empty());
    EXPECT_EQ(seen_.back(), (Seen{"setfocus", "edit_main_volume", "", -1}));

    seen_.clear();
    freq->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(seen_, (std::vector<Seen>{{"killfocus", "edit_main_volume", "", -1},
                                        {"setfocus", "eq_freq_0", "", -1}}));

    const struct {
        Qt::Key key;
        int cursor;  // -1: select all
        const char* expected;
    } keys[] = {
        {Qt::Key_Return, 2, "return"},
        {Qt::Key_Enter, 2, "return"},
        {Qt::Key_Up, 2, "valuechangedup"},
        {Qt::Key_Down, 2, "valuechangeddown"},
        {Qt::Key_Left, 0, "valuechangedleft"},
        {Qt::Key_Right, 4, "valuechangedright"},
        {Qt::Key_Left, -1, "valuechangedleft"},
        {Qt::Key_Right, -1, "valuechangedright"},
        {Qt::Key_Left, 2, nullptr},
        {Qt::Key_Right, 3, nullptr},
    };
    for (const auto& k : keys) {
        seen_.clear();
        if (k.cursor < 0) {
            freq->selectAll();
        } else {
            freq->deselect();
            freq->setCursorPosition(k.cursor);
        }
        QTest::keyClick(freq, k.key);
        if (k.expected == nullptr) {
            EXPECT_TRUE(seen_.empty()) << k.key;
        } else {
            EXPECT_EQ(seen_, (std::vector<Seen>{{k.expected, "eq_freq_0", "", -1}})) << k.key;
        }
    }
    EXPECT_EQ(freq->text(), "1000");  // the field's text is the handler's business

    seen_.clear();
    Wheel(freq, 120);
    Wheel(freq, -240);
    EXPECT_EQ(types(), (Types{"valuechangedup", "valuechangeddown"}));

    // Leaving the window is no focus move between its controls.
    seen_.clear();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(seen_.empty()) << seen_.front();
}

// A field steps as its window's handler steps it: here by one within 0-30,
// as the program's handler does within a field's range.
TEST_F(NotifyTest, PageKeysAndTheWheelStepAFieldSeveralTimesUpToItsLimit) {
    auto* field = get<QLineEdit>("edit_main_volume");
    int raised = 0;
    window_->setNotifyHandler([&](const ui::Notify& n) {
        if (n.name != "edit_main_volume" || (!n.is("valuechangedup") && !n.is("valuechangeddown")))
            return;
        ++raised;
        const int now = field->text().toInt();
        field->setText(QString::number(std::clamp(now + (n.is("valuechangedup") ? 1 : -1), 0, 30)));
    });
    field->setFocus(Qt::TabFocusReason);

    struct Input {
        Qt::Key key;  // Qt::Key_unknown: a wheel event
        int delta;
        Qt::KeyboardModifiers modifiers;
    };
    const struct {
        const char* what;
        int start;
        std::vector<Input> inputs;
        int text;
        int raised;
    } cases[] = {
        {"page up", 12, {{Qt::Key_PageUp, 0, {}}}, 22, 10},
        {"page down", 12, {{Qt::Key_PageDown, 0, {}}}, 2, 10},
        {"page up near the top stops at it", 25, {{Qt::Key_PageUp, 0, {}}}, 30, 6},
        {"page down at the bottom", 0, {{Qt::Key_PageDown, 0, {}}}, 0, 1},
        {"a notch", 12, {{Qt::Key_unknown, 120, {}}}, 13, 1},
        {"two notches in one event", 12, {{Qt::Key_unknown, -240, {}}}, 10, 2},
        {"a touchpad's small angles add up to a notch",
         12,
         {{Qt::Key_unknown, 40, {}}, {Qt::Key_unknown, 40, {}}, {Qt::Key_unknown, 40, {}}},
         13,
         1},
        {"a turn the other way drops the part of a notch",
         12,
         {{Qt::Key_unknown, 90, {}}, {Qt::Key_unknown, -60, {}}, {Qt::Key_unknown, 90, {}}},
         12,
         0},
        {"shift and a notch is a page", 12, {{Qt::Key_unknown, 120, Qt::ShiftModifier}}, 22, 10},
        {"control and a notch is a page",
         12,
         {{Qt::Key_unknown, -120, Qt::ControlModifier}},
         2,
         10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        field->setText(QString::number(c.start));
        field->setProperty("ui_wheel_rest", QVariant());  // no part of a notch left from before
        raised = 0;
        for (const Input& in : c.inputs) {
            if (in.key == Qt::Key_unknown)
                Wheel(field, in.delta, in.modifiers);
            else
                QTest::keyClick(field, in.key, in.modifiers);
        }
        EXPECT_EQ(field->text().toInt(), c.text);
        EXPECT_EQ(raised, c.raised);
    }

    // The wheel over a disabled field (the pointer is there, the focus cannot
    // be) steps nothing.
    field->setEnabled(false);
    raised = 0;
    Wheel(field, 120);
    Wheel(field, 120, Qt::ShiftModifier);
    EXPECT_EQ(raised, 0);
    field->setEnabled(true);
}

// A wheel notch moves a slider by its single step (0.1 dB on a gain slider
// in tenths of a dB), Shift+notch by its page step (1 dB), the way a drag or
// a key moves it: "valuechanged" follows, so the window applies the value.
TEST_F(NotifyTest, WheelOverASliderMovesItsStepPerNotchAsTheUserWould) {
    auto* slider = get<QSlider>("slider_main_volume");
    slider->setRange(-600, 0);
    slider->setSingleStep(1);
    slider->setPageStep(10);

    struct Turn {
        int dy;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        int dx = 0;
        bool inverted = false;
    };
    const struct {
        const char* what;
        int start;
        bool invertedControls;
        std::vector<Turn> turns;
        int value;
        Types seen;
        bool passedOn;  // the last event left for what is behind the slider
    } cases[] = {
        {"a notch up", -300, false, {{120}}, -299, {"valuechangedup", "valuechanged"}, false},
        {"a notch down", -300, false, {{-120}}, -301, {"valuechangeddown", "valuechanged"}, false},
        {"shift: a page",
         -300,
         false,
         {{-120, Qt::ShiftModifier}},
         -310,
         {"valuechangeddown", "valuechanged"},
         false},
        {"three notches at once",
         -300,
         false,
         {{360}},
         -297,
         {"valuechangedup", "valuechanged"},
         false},
        {"a touchpad: nothing until a notch is full",
         -300,
         false,
         {{30}, {30}, {30}},
         -300,
         {},
         false},
        {"a touchpad: the fourth quarter completes it",
         -300,
         false,
         {{30}, {30}, {30}, {30}},
         -299,
         {"valuechangedup", "valuechanged"},
         false},
        {"sideways: right is more",
         -300,
         false,
         {{0, Qt::NoModifier, -120}},
         -299,
         {"valuechangedup", "valuechanged"},
         false},
        {"an inverted device",
         -300,
         false,
         {{120, Qt::NoModifier, 0, true}},
         -301,
         {"valuechangeddown", "valuechanged"},
         false},
        {"inverted controls",
         -300,
         true,
         {{120}},
         -301,
         {"valuechangeddown", "valuechanged"},
         false},
        {"a page clamps to the range",
         -5,
         false,
         {{120, Qt::ShiftModifier}},
         0,
         {"valuechangedup", "valuechanged"},
         false},
        {"at the top the wheel goes on to what is behind", 0, false, {{120}}, 0, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        slider->setInvertedControls(c.invertedControls);
        slider->setValue(c.start);
        slider->setProperty("ui_wheel_rest", QVariant());
        seen_.clear();
        bool kept = true;
        for (const Turn& t : c.turns) kept = Wheel(slider, t.dy, t.modifiers, t.dx, t.inverted);
        EXPECT_EQ(slider->value(), c.value);
        EXPECT_EQ(withoutFocus().size(), c.seen.size());
        Types seen;
        for (const Seen& s : withoutFocus()) seen.push_back(s.type);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(!kept, c.passedOn);
    }
}

TEST_F(NotifyTest, ListsReportSelectionAndActivation) {
    auto* combo = get<QComboBox>("hp_type");
    combo->setFocus(Qt::TabFocusReason);
    seen_.clear();
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(seen_, (std::vector<Seen>{{"itemselect", "hp_type", "", 1}}));
    seen_.clear();
    Wheel(combo, -120);
    EXPECT_EQ(seen_, (std::vector<Seen>{{"itemselect", "hp_type", "", 2}}));
    seen_.clear();
    QTest::keyClick(combo, Qt::Key_End);  // already the last item
    EXPECT_TRUE(seen_.empty());

    // Picked from the open list: the combo box reports, its list does not.
    combo->showPopup();
    QAbstractItemView* popup = combo->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup->window()));
    seen_.clear();
    const QPoint first = popup->visualRect(popup->model()->index(0, 0)).center();
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, first);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(withoutFocus(), (std::vector<Seen>{{"itemselect", "hp_type", "", 0}}));

    auto* list = get<QListWidget>("scene_list");
    list->setFocus(Qt::TabFocusReason);
    seen_.clear();
    const QPoint row1 = list->visualItemRect(list->item(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row1);
    EXPECT_EQ(seen_, (std::vector<Seen>{{"itemselect", "scene_list", "", 1}}));
    seen_.clear();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row1);  // same row
    EXPECT_TRUE(seen_.empty());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row1);
    EXPECT_EQ(seen_, (std::vector<Seen>{{"itemactivate", "scene_list", "", 1}}));
    seen_.clear();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(seen_, (std::vector<Seen>{{"itemselect", "scene_list", "", 2}}));
}

TEST_F(NotifyTest, WindowSizeAndCustomControlNotifications) {
    window_->resize(window_->width() + 10, window_->height() + 10);
    EXPECT_EQ(types(), (Types{"windowsize"}));
    EXPECT_EQ(seen_.front().name, "TestWnd");

    seen_.clear();
    auto* curve = window_->find<QWidget>("equalizer");
    ui::setUserData(curve, 3);
    ui::raiseNotify(curve, "equalizer_eq", 3);
    EXPECT_EQ(seen_, (std::vector<Seen>{{"equalizer_eq", "equalizer", "3", 3}}));

    seen_.clear();
    QWidget loose;  // outside every window: nobody to tell
    ui::raiseNotify(&loose, "click");
    EXPECT_TRUE(seen_.empty());
}

TEST(FamilyIndexTest, MatchesPrefixPlusNumberOnly) {
    const struct {
        const char* name;
        const char* prefix;
        int expected;
    } cases[] = {
        {"ch_enable_3", "ch_enable_", 3},   {"eq_freq_30", "eq_freq_", 30},
        {"ch_enable_", "ch_enable_", -1},   {"ch_enable_x", "ch_enable_", -1},
        {"ch_mute", "ch_mute_", -1},        {"ch_enable_3a", "ch_enable_", -1},
        {"xch_enable_3", "ch_enable_", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::familyIndex(c.name, c.prefix), c.expected) << c.name;
}

}  // namespace

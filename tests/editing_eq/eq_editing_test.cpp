// EQ and crossover editing of the main window, driven as the user drives it:
// typed band fields and their keys, band sliders and switches, the crossover
// fields and lists, the EQ buttons and mouse drags on the curve control. Each
// check looks at the model, the controls and the commands the simulated unit
// received, decoded from their payload bytes as the wire tables lay them out.
#include <QListView>
#include <QMouseEvent>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "../support/editing_fixture.h"
#include "model/model.h"

namespace {

constexpr int kSubFilter = 0x05;
constexpr int kSubEq = 0x06;
constexpr int kSubEqReset = 0x11;
constexpr int kSubEqBypass = 0x12;

// EQ_Ctrl payload: scene, source, channel, band, frequency (high byte first),
// trunc(Q), thousandths of Q (high byte first), trunc(gain + 18), tenths.
struct EqCmd {
    int scene, source, channel, band, freq;
    double q, gain;
};
EqCmd DecodeEq(const SimReceived& r) {
    const auto& p = r.payload;
    if (p.size() < 11) return {-1, -1, -1, -1, -1, 0, 0};
    return {p[0],
            p[1],
            p[2],
            p[3],
            p[4] << 8 | p[5],
            p[6] + (p[7] << 8 | p[8]) / 1000.0,
            p[9] + p[10] / 10.0 - 18.0};
}

// Filter_Ctrl payload: scene, source, channel, filter, type, frequency (high
// byte first), slope.
struct FilterCmd {
    int channel, filter, type, freq, slope;
    bool operator==(const FilterCmd&) const = default;
};
FilterCmd DecodeFilter(const SimReceived& r) {
    const auto& p = r.payload;
    if (p.size() < 8) return {-1, -1, -1, -1, -1};
    return {p[2], p[3], p[4], p[5] << 8 | p[6], p[7]};
}

std::ostream& operator<<(std::ostream& os, const FilterCmd& f) {
    return os << "{ch " << f.channel << " filter " << f.filter << " type " << f.type << " freq "
              << f.freq << " slope " << f.slope << "}";
}

class EqEditing : public editing::EditingTest {
  protected:
    // Connects with the window shown and active, so that focus moves raise
    // their notifications as they do for the user.
    void Open(const std::function<void(SimUnit&)>& prepare = {}) {
        Connect(prepare);
        wnd_->show();
        wnd_->activateWindow();
        window_driver::WaitUntil([this] { return wnd_->isActiveWindow(); }, 1000);
    }

    int Cur() { return Scene().currOutChannel; }
    EqBand& Band(int ch, int band) { return ChannelBands(Scene(), ch)[size_t(band)]; }
    // Model edits made by a test reach the panel as any model change does.
    void Refresh() { Ctrl().SetCurChannelChange(Cur()); }
    void SetBand(int ch, int band, int f, float q, float g, uint8_t enable = 1) {
        Band(ch, band) = EqBand{g, q, f, enable};
    }

    QLineEdit* Edit(const char* family, int band) { return Find<QLineEdit>(family, band); }
    QLineEdit* Edit(const char* name) { return Find<QLineEdit>(QString::fromLatin1(name)); }
    QSlider* Slider(int band) { return Find<QSlider>("eq_slider_", band); }
    QAbstractButton* Button(const char* name) {
        return Find<QAbstractButton>(QString::fromLatin1(name));
    }
    UIEqualizer* Curve() { return Find<UIEqualizer>(QStringLiteral("equalizer")); }

    // Types into a field that has the focus and leaves it: the focus loss
    // takes the value.
    void Type(QLineEdit* edit, const QString& text) {
        ASSERT_NE(edit, nullptr);
        edit->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(edit->hasFocus());
        edit->selectAll();
        QTest::keyClicks(edit, text);
        edit->clearFocus();
        Drain();
    }
    void Key(QWidget* w, Qt::Key key) {
        w->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(w, key);
        Drain();
    }
    // A user's slider move: the slider's own action, as a drag or key step makes it.
    void MoveSlider(int band, int value) {
        QSlider* s = Slider(band);
        ASSERT_NE(s, nullptr);
        s->setSliderPosition(value);
        Drain();
    }
    void Pick(const char* combo, int index) {
        auto* c = Find<QComboBox>(QString::fromLatin1(combo));
        ASSERT_NE(c, nullptr);
        c->setCurrentIndex(index);
        emit c->activated(index);
        Drain();
    }
    void Click(const char* name) {
        QAbstractButton* b = Button(name);
        ASSERT_NE(b, nullptr);
        b->click();
        Drain();
    }
    // Answers the next question and switches the panel to PEQ mode.
    void PeqMode() {
        answers_ = {ui::kCloseConfirm};
        Click("btn_arg_eq");
        ASSERT_TRUE(Ctrl().PeqMode());
        unit_->ClearReceived();
        questions_.clear();
    }

    // Mouse on the curve control, in its own coordinates.
    void Mouse(QEvent::Type type, QPoint pt, Qt::MouseButtons held) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(pt), Curve()->mapToGlobal(QPointF(pt)), button, held,
                      Qt::NoModifier);
        QApplication::sendEvent(Curve(), &e);
    }
    void Press(QPoint pt) { Mouse(QEvent::MouseButtonPress, pt, Qt::LeftButton); }
    void DragTo(QPoint pt) { Mouse(QEvent::MouseMove, pt, Qt::LeftButton); }
    void Release(QPoint pt) { Mouse(QEvent::MouseButtonRelease, pt, Qt::NoButton); }

    std::vector<EqCmd> EqSent(int channel = -1, int band = -1) const {
        std::vector<EqCmd> out;
        for (const SimReceived& r : Sent(kSubEq)) {
            const EqCmd e = DecodeEq(r);
            if ((channel < 0 || e.channel == channel) && (band < 0 || e.band == band))
                out.push_back(e);
        }
        return out;
    }
    std::vector<FilterCmd> FiltersSent() const {
        std::vector<FilterCmd> out;
        for (const SimReceived& r : Sent(kSubFilter)) out.push_back(DecodeFilter(r));
        return out;
    }
    // PEQ_Bypass_Ctrl: (channel, flag) from the header scene, source, first,
    // last and the one flag.
    std::vector<std::pair<int, int>> BypassSent() const {
        std::vector<std::pair<int, int>> out;
        for (const SimReceived& r : Sent(kSubEqBypass))
            if (r.payload.size() >= 5) out.emplace_back(r.payload[2], r.payload[4]);
        return out;
    }
    QString Caption(const char* name) { return Text(QString::fromLatin1(name)); }
    static QString Res(const char* key) { return ui::resolve(QString::fromLatin1(key)); }
};

// --- typed band fields --------------------------------------------------------------------

TEST_F(EqEditing, TypedBandFieldsAreReadCheckedAndSent) {
    Open();
    PeqMode();
    struct Case {
        const char* family;
        const char* typed;
        const char* shown;  // the field afterwards
        int freq;
        double q, gain;
    };
    // Band 3 starts at 1000 Hz, Q 2.000, +1.0 dB on a channel out of bypass.
    const Case cases[] = {
        {"eq_freq_", "1K5", "1500", 1500, 2.0, 1.0},    {"eq_freq_", "2k", "2000", 2000, 2.0, 1.0},
        {"eq_freq_", "25000", "1000", 1000, 2.0, 1.0},  // out of range: the stored value
        {"eq_freq_", "5", "1000", 1000, 2.0, 1.0},      {"eq_freq_", "abc", "1000", 1000, 2.0, 1.0},
        {"eq_q_", "40", "28.852", 1000, 28.852, 1.0},   {"eq_q_", "0.1", "0.404", 1000, 0.404, 1.0},
        {"eq_q_", "3.5", "3.500", 1000, 3.5, 1.0},      {"eq_gain_", "3.14", "3.1", 1000, 2.0, 3.1},
        {"eq_gain_", "-25", "-18.0", 1000, 2.0, -18.0}, {"eq_gain_", "12", "12", 1000, 2.0, 12.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.family) + k.typed);
        Scene().channels[Cur()].bypass = 0;
        SetBand(Cur(), 3, 1000, 2.0f, 1.0f);
        Refresh();
        Drain();
        unit_->ClearReceived();

        Type(Edit(k.family, 3), QString::fromLatin1(k.typed));

        EXPECT_EQ(Edit(k.family, 3)->text(), QString::fromLatin1(k.shown));
        const EqBand& b = Band(Cur(), 3);
        EXPECT_EQ(b.freq, k.freq);
        EXPECT_NEAR(b.Q, k.q, 1e-4);
        EXPECT_NEAR(b.gain, k.gain, 1e-4);
        EXPECT_EQ(Slider(3)->value(), int(std::lround(k.gain * 10)));
        const auto sent = EqSent(Cur(), 3);
        const bool changed = k.freq != 1000 || std::fabs(k.q - 2.0) > 1e-6 || k.gain != 1.0;
        if (!changed) {
            EXPECT_TRUE(sent.empty()) << "an unchanged band is not sent";
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].scene, 0);
        EXPECT_EQ(sent[0].source, 0);
        EXPECT_EQ(sent[0].freq, k.freq);
        EXPECT_NEAR(sent[0].q, k.q, 0.0015);  // thousandths truncated on the wire
        EXPECT_NEAR(sent[0].gain, k.gain, 0.051);
    }
}

TEST_F(EqEditing, BandStepsFollowTheLogarithmicScaleAndTheFieldSteps) {
    Open();
    PeqMode();
    Scene().channels[Cur()].bypass = 0;
    SetBand(Cur(), 0, 20, 1.0f, 0.0f);
    SetBand(Cur(), 1, 1000, 1.0f, 0.0f);
    SetBand(Cur(), 2, 20000, 28.852f, 12.0f);
    Refresh();
    Drain();
    unit_->ClearReceived();

    Key(Edit("eq_freq_", 0), Qt::Key_Up);
    EXPECT_EQ(Band(Cur(), 0).freq, 21);
    Key(Edit("eq_freq_", 0), Qt::Key_Up);
    EXPECT_EQ(Band(Cur(), 0).freq, 22);
    EXPECT_EQ(Edit("eq_freq_", 0)->text(), QStringLiteral("22"));
    EXPECT_EQ(Edit("eq_freq_", 0)->selectedText(), QStringLiteral("22"));
    Key(Edit("eq_freq_", 0), Qt::Key_Down);
    Key(Edit("eq_freq_", 0), Qt::Key_Down);
    EXPECT_EQ(Band(Cur(), 0).freq, 20);
    Key(Edit("eq_freq_", 1), Qt::Key_Up);
    EXPECT_EQ(Band(Cur(), 1).freq, 1026);
    Key(Edit("eq_q_", 1), Qt::Key_Up);
    EXPECT_NEAR(Band(Cur(), 1).Q, 1.002, 1e-5);
    EXPECT_EQ(Edit("eq_q_", 1)->text(), QStringLiteral("1.002"));
    Key(Edit("eq_gain_", 1), Qt::Key_Down);
    EXPECT_NEAR(Band(Cur(), 1).gain, -0.1, 1e-5);
    EXPECT_EQ(Slider(1)->value(), -1);
    EXPECT_EQ(Edit("eq_gain_", 1)->text(), QStringLiteral("-0.1"));

    const auto sent0 = EqSent(Cur(), 0);
    ASSERT_EQ(sent0.size(), 4u);
    EXPECT_EQ(sent0[0].freq, 21);
    EXPECT_EQ(sent0[1].freq, 22);
    EXPECT_EQ(sent0.back().freq, 20);
    const auto sent1 = EqSent(Cur(), 1);
    ASSERT_EQ(sent1.size(), 3u);
    EXPECT_EQ(sent1[0].freq, 1026);
    EXPECT_NEAR(sent1[1].q, 1.002, 0.0015);
    EXPECT_NEAR(sent1[2].gain, -0.1, 0.051);

    // At the ends nothing moves and nothing is sent.
    unit_->ClearReceived();
    Key(Edit("eq_freq_", 0), Qt::Key_Down);
    Key(Edit("eq_freq_", 2), Qt::Key_Up);
    Key(Edit("eq_q_", 2), Qt::Key_Up);
    Key(Edit("eq_gain_", 2), Qt::Key_Up);
    EXPECT_EQ(Band(Cur(), 0).freq, 20);
    EXPECT_EQ(Band(Cur(), 2).freq, 20000);
    EXPECT_NEAR(Band(Cur(), 2).gain, 12.0, 1e-5);
    EXPECT_TRUE(EqSent().empty());
}

// Enter runs down a band's column, the arrows along the rows; the field left
// behind is taken.
TEST_F(EqEditing, BandTableFocusChainTakesTheFieldItLeaves) {
    Open();
    PeqMode();
    Scene().channels[Cur()].bypass = 0;
    Refresh();
    auto focused = [this] {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };

    QLineEdit* f0 = Edit("eq_freq_", 0);
    f0->setFocus(Qt::MouseFocusReason);
    f0->selectAll();
    QTest::keyClicks(f0, QStringLiteral("55"));
    QTest::keyClick(f0, Qt::Key_Return);
    Drain();
    EXPECT_EQ(focused(), QStringLiteral("eq_q_0"));
    EXPECT_EQ(Band(Cur(), 0).freq, 55);
    ASSERT_EQ(EqSent(Cur(), 0).size(), 1u);
    EXPECT_EQ(EqSent(Cur(), 0)[0].freq, 55);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(focused(), QStringLiteral("eq_gain_0"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(focused(), QStringLiteral("eq_freq_1"));

    struct Case {
        const char* from;
        Qt::Key key;
        const char* to;
    };
    const Case cases[] = {
        {"eq_freq_30", Qt::Key_Return, "eq_q_30"},
        {"eq_gain_30", Qt::Key_Return, "eq_freq_0"},  // wraps after the last band
        {"eq_freq_4", Qt::Key_Right, "eq_freq_5"},
        {"eq_freq_30", Qt::Key_Right, "eq_q_0"},  // on into the next row
        {"eq_gain_30", Qt::Key_Right, "eq_freq_0"},
        {"eq_q_0", Qt::Key_Left, "eq_freq_30"},
        {"eq_freq_0", Qt::Key_Left, "eq_gain_30"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.from);
        auto* e = Find<QLineEdit>(QString::fromLatin1(k.from));
        e->setFocus(Qt::MouseFocusReason);
        e->selectAll();
        QTest::keyClick(e, k.key);
        Drain(200);
        EXPECT_EQ(focused(), QString::fromLatin1(k.to));
    }

    // A channel of 11 bands in GEQ mode: only its gain fields take the focus.
    answers_ = {ui::kCloseConfirm};
    Click("btn_arg_eq");
    ASSERT_FALSE(Ctrl().PeqMode());
    Scene().channels[Cur()].eqSize = 11;
    Refresh();
    const Case geq[] = {
        {"eq_gain_0", Qt::Key_Return, "eq_gain_1"},
        {"eq_gain_10", Qt::Key_Return, "eq_gain_0"},
        {"eq_gain_10", Qt::Key_Right, "eq_gain_0"},
        {"eq_gain_0", Qt::Key_Left, "eq_gain_10"},
    };
    for (const Case& k : geq) {
        SCOPED_TRACE(std::string("GEQ ") + k.from);
        auto* e = Find<QLineEdit>(QString::fromLatin1(k.from));
        e->setFocus(Qt::MouseFocusReason);
        e->selectAll();
        QTest::keyClick(e, k.key);
        Drain(200);
        EXPECT_EQ(focused(), QString::fromLatin1(k.to));
    }
}

// --- the three commit paths and flatness ---------------------------------------------------

// One band at +0.5 dB and another at +2.0 dB; the +2.0 dB band brought to 0.
TEST_F(EqEditing, BringingTheLastWholeDecibelToZeroBypassesByCurveAndTextNotBySlider) {
    Open();
    enum Path { kCurve, kText, kSlider };
    for (Path path : {kCurve, kText, kSlider}) {
        SCOPED_TRACE(path);
        const int c = Cur();
        Scene().channels[c].bypass = 0;
        for (int b = 0; b < kMaxBands; ++b) Band(c, b).gain = 0.0f;
        Band(c, 5).gain = 0.5f;
        Band(c, 9).gain = 2.0f;
        Refresh();
        Drain();
        unit_->ClearReceived();
        ASSERT_EQ(Slider(9)->value(), 20);

        if (path == kCurve) {
            UIEqualizer* eq = Curve();
            const QPoint from = eq->bandPoint(9);
            Press(from);
            DragTo({from.x(), eq->y0() - 5});
            Release({from.x(), eq->y0()});
            Drain();
        } else if (path == kText) {
            Type(Edit("eq_gain_", 9), QStringLiteral("0"));
        } else {
            MoveSlider(9, 0);
        }

        EXPECT_EQ(Band(c, 9).gain, 0.0f);
        EXPECT_EQ(Band(c, 5).gain, 0.5f);
        const auto sent = EqSent(c, 9);
        ASSERT_FALSE(sent.empty());
        EXPECT_NEAR(sent.back().gain, 0.0, 1e-6);
        EXPECT_FALSE(Find<QAbstractButton>("pt_enable_", 9)->isChecked());
        if (path == kSlider) {
            EXPECT_EQ(Scene().channels[c].bypass, 0);
            EXPECT_TRUE(BypassSent().empty());
            EXPECT_EQ(Caption("btn_bypass"), Res("${bypass_eq}"));
        } else {
            EXPECT_EQ(Scene().channels[c].bypass, 1);
            ASSERT_EQ(BypassSent().size(), 1u);
            EXPECT_EQ(BypassSent()[0], std::make_pair(c, 1));
            EXPECT_EQ(Caption("btn_bypass"), Res("${restore_eq}"));
            EXPECT_EQ(unit_->Scene(0).out[c].eqBypass, 1);
        }
    }
}

// A bypassed channel shows zeros; the first edit of a band takes it out of
// bypass with exactly those zeros, on the unit as well.
TEST_F(EqEditing, EditingABypassedChannelDiscardsTheHiddenGains) {
    Open();
    const int c = Cur();
    ASSERT_EQ(Scene().channels[c].bypass, 1);  // the unit's default
    Band(c, 2).gain = 4.0f;
    Band(c, 7).gain = -3.0f;
    Refresh();
    ASSERT_EQ(Slider(2)->value(), 0);

    Type(Edit("eq_gain_", 5), QStringLiteral("2"));

    EXPECT_EQ(Band(c, 2).gain, 0.0f);
    EXPECT_EQ(Band(c, 7).gain, 0.0f);
    EXPECT_NEAR(Band(c, 5).gain, 2.0, 1e-5);
    EXPECT_EQ(Scene().channels[c].bypass, 0);
    ASSERT_EQ(EqSent(c, 2).size(), 1u);
    EXPECT_NEAR(EqSent(c, 2)[0].gain, 0.0, 1e-6);
    ASSERT_EQ(EqSent(c, 7).size(), 1u);
    ASSERT_EQ(EqSent(c, 5).size(), 1u);
    EXPECT_NEAR(EqSent(c, 5)[0].gain, 2.0, 0.051);
    ASSERT_EQ(BypassSent().size(), 1u);
    EXPECT_EQ(BypassSent()[0], std::make_pair(c, 0));
    EXPECT_EQ(Caption("btn_bypass"), Res("${bypass_eq}"));
    EXPECT_EQ(unit_->Scene(0).out[c].eqBypass, 0);
}

// --- followers ------------------------------------------------------------------------------

// Channels 0, 1 and 2 in one trim-link group: dragging band 4 of channel 0
// from 1000 Hz / 0 dB up and right moves band 4 of channel 1 by the same
// differences within the limits; channel 2 has only four bands and keeps
// them; channel 6 has the group number too but outputs 6 and 7 never join.
TEST_F(EqEditing, TrimLinkGroupFollowsACurveDragByDifferencesWithinLimits) {
    Open();
    PeqMode();
    SceneConfig& s = Scene();
    s.currOutChannel = 0;
    for (int ch : {0, 1, 2, 6}) {
        s.linkSel[ch] = 1;
        s.channels[ch].bypass = 0;
    }
    s.channels[2].eqSize = 4;
    SetBand(0, 4, 1000, 2.0f, 0.0f);
    SetBand(1, 4, 19900, 28.0f, 10.0f);
    SetBand(2, 4, 500, 1.0f, 1.0f);
    SetBand(6, 4, 700, 1.0f, 1.0f);
    Refresh();
    Drain();
    unit_->ClearReceived();

    UIEqualizer* eq = Curve();
    const QPoint from = eq->bandPoint(4);
    const QPoint to(eq->FreqToX(1200.0) + 1, eq->GainToY(3.0f));
    Press(from);
    DragTo({(from.x() + to.x()) / 2, (from.y() + to.y()) / 2});
    DragTo(to);
    Release(to);
    Drain();

    const EqBand& b0 = Band(0, 4);
    ASSERT_GT(b0.freq, 1100);
    ASSERT_GT(b0.gain, 2.5f);
    const int df = b0.freq - 1000;
    const float dg = b0.gain;
    EXPECT_EQ(Band(1, 4).freq, std::min(19900 + df, 20000));
    EXPECT_EQ(Band(1, 4).freq, 20000);
    EXPECT_NEAR(Band(1, 4).gain, std::min(10.0f + dg, 12.0f), 1e-5);
    EXPECT_NEAR(Band(1, 4).gain, 12.0, 1e-5);
    EXPECT_NEAR(Band(1, 4).Q, 28.0, 1e-5);
    EXPECT_EQ(Band(2, 4), (EqBand{1.0f, 1.0f, 500, 1}));
    EXPECT_EQ(Band(6, 4), (EqBand{1.0f, 1.0f, 700, 1}));

    // The member is sent on every move, the current channel at most once per
    // throttle interval and always on release.
    const auto member = EqSent(1, 4);
    ASSERT_GE(member.size(), 3u);
    EXPECT_EQ(member.back().freq, 20000);
    EXPECT_NEAR(member.back().gain, 12.0, 0.051);
    const auto own = EqSent(0, 4);
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.back().freq, b0.freq);
    EXPECT_NEAR(own.back().gain, b0.gain, 0.1);
    EXPECT_TRUE(EqSent(2).empty());
    EXPECT_TRUE(EqSent(6).empty());
    EXPECT_EQ(Edit("eq_freq_", 4)->text(), QString::number(b0.freq));
}

// Who follows an edit, recomputed before every edit: the link partner while
// linked, else the other channel of a bridged pair; the trim-link group only
// among outputs 0-5.
TEST_F(EqEditing, FollowersAreTheLinkPartnerOrTheBridgedChannelAndTheGroup) {
    Open();
    struct Case {
        const char* what;
        int current, linkMode, linkTo, bridge;
        std::vector<int> group;     // channels sharing group 1 with the current one
        std::vector<int> expected;  // channels sent the band besides the current one
    };
    const Case cases[] = {
        {"link partner first", 2, 1, 4, 1, {}, {4}},
        {"bridged while not linked", 2, 0, 4, 1, {}, {3}},
        {"bridged, linked without a partner", 2, 1, -1, 1, {}, {3}},
        {"nobody", 2, 0, -1, 0, {}, {}},
        {"a corrupt link entry names nobody", 2, 1, 9, 0, {}, {}},
        {"group and partner", 2, 0, -1, 1, {0, 5, 7}, {0, 3, 5}},
        {"outputs 6 and 7 have no group", 6, 0, -1, 0, {0, 7}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SceneConfig& s = Scene();
        s.currOutChannel = k.current;
        s.linkMode = k.linkMode;
        for (int ch = 0; ch < kOutputChannels; ++ch) {
            s.linkOutputs[ch] = -1;
            s.linkSel[ch] = 0;
            s.channels[ch].bypass = 0;
            Band(ch, 3) = EqBand{0.0f, 2.0f, 40, 1};
        }
        s.linkOutputs[k.current] = k.linkTo;
        for (int p = 0; p < kBridgePairs; ++p) s.bridgeOutputs[p] = 0;
        s.bridgeOutputs[k.current / 2] = k.bridge;
        if (!k.group.empty()) s.linkSel[k.current] = 1;
        for (int ch : k.group) s.linkSel[ch] = 1;
        Refresh();
        Drain();
        unit_->ClearReceived();

        Type(Edit("eq_gain_", 3), QStringLiteral("2.5"));

        std::vector<int> followers;
        for (const EqCmd& e : EqSent())
            if (e.channel != k.current && e.band == 3 &&
                std::find(followers.begin(), followers.end(), e.channel) == followers.end())
                followers.push_back(e.channel);
        std::sort(followers.begin(), followers.end());
        EXPECT_EQ(followers, k.expected);
        for (int ch = 0; ch < kOutputChannels; ++ch) {
            const bool follows = ch == k.current || std::find(k.expected.begin(), k.expected.end(),
                                                              ch) != k.expected.end();
            EXPECT_NEAR(Band(ch, 3).gain, follows ? 2.5 : 0.0, 1e-5) << ch;
        }
    }
}

// A drag stream on a bridged channel (partner 1) of a trim-link group with two
// more members: the current channel and its partner are sent once per
// throttle interval, the members on every move, the release always.
class EqThrottle : public EqEditing {
  protected:
    Timing TestTiming() const override {
        Timing t = EqEditing::TestTiming();
        t.dragThrottleMs = 300;
        return t;
    }
};

TEST_F(EqThrottle, DragStreamSendsOncePerIntervalAndAlwaysTheFinalValues) {
    Open();
    SceneConfig& s = Scene();
    s.currOutChannel = 0;
    s.bridgeOutputs[0] = 1;
    for (int ch : {0, 2, 3}) s.linkSel[ch] = 2;
    for (int ch = 0; ch < 4; ++ch) s.channels[ch].bypass = 0;
    Refresh();
    Drain();
    unit_->ClearReceived();

    // The throttle's clock is the test's: the check holds on any machine.
    long long clock = 100000;
    Ctrl().SetClock([&clock] { return clock; });
    UIEqualizer* eq = Curve();
    const QPoint from = eq->bandPoint(10);
    Press(from);
    // A burst within one throttle interval: the channel and its partner are
    // sent once, the group members on every move.
    int moves = 0;
    for (int dy = 1; dy <= 8; ++dy, ++moves) {
        DragTo({from.x(), from.y() - 4 * dy});
        clock += 30;
    }
    Drain();
    EXPECT_EQ(EqSent(0, 10).size(), 1u);
    EXPECT_EQ(EqSent(1, 10).size(), 1u);
    EXPECT_EQ(EqSent(2, 10).size(), size_t(moves));
    EXPECT_EQ(EqSent(3, 10).size(), size_t(moves));
    // Once the interval has passed the next move is sent again.
    clock += 300;
    DragTo({from.x(), from.y() - 40});
    Drain();
    EXPECT_EQ(EqSent(0, 10).size(), 2u);
    EXPECT_EQ(EqSent(1, 10).size(), 2u);
    const QPoint end(from.x(), from.y() - 41);
    DragTo(end);
    Release(end);
    Drain();

    const EqBand& b = Band(0, 10);
    for (int ch : {0, 1}) {
        SCOPED_TRACE(ch);
        const auto sent = EqSent(ch, 10);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().freq, b.freq);
        EXPECT_NEAR(sent.back().gain, b.gain, 0.1);  // tenths truncated on the wire
        EXPECT_EQ(Band(ch, 10), b);
    }
    EXPECT_EQ(EqSent(0, 10).size(), 3u) << "the release sends the final values";
    // Channel 3 follows channel 0 by differences, as channel 2 does.
    EXPECT_NEAR(Band(3, 10).gain, b.gain, 1e-4);
}

// --- crossover ------------------------------------------------------------------------------

TEST_F(EqEditing, TypedCornerFrequenciesStayOrderedAndReachGroupAndPartner) {
    Open();
    SceneConfig& s = Scene();
    s.currOutChannel = 2;
    s.bridgeOutputs[1] = 1;  // partner 3
    s.linkSel[2] = s.linkSel[4] = 3;
    s.channels[2].crossover.hp = FilterSection{100, 1, 2, 0};
    s.channels[2].crossover.lp = FilterSection{5000, 1, 2, 0};
    s.channels[3].crossover.hp = FilterSection{80, 3, 4, 0};
    Refresh();
    Drain();

    struct Case {
        const char* field;
        const char* typed;
        int hp, lp;
        const char* shown;
    };
    const Case cases[] = {
        {"hp_freq", "25000", 5000, 5000, "5000Hz"},  // above the low-pass: the low-pass
        {"hp_freq", "1K2", 1200, 5000, "1200Hz"},
        {"hp_freq", "5", 20, 5000, "20Hz"},
        {"lp_freq", "300", 20, 300, "300Hz"},
        {"hp_freq", "400Hz", 300, 300, "300Hz"},
        {"lp_freq", "30000", 300, 20000, "20000Hz"},
        {"lp_freq", "10", 300, 300, "300Hz"},  // below the high-pass: the high-pass
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.field) + " " + k.typed);
        unit_->ClearReceived();
        const bool high = std::string(k.field) == "hp_freq";
        Type(Edit(k.field), QString::fromLatin1(k.typed));
        EXPECT_EQ(s.channels[2].crossover.hp.fs, k.hp);
        EXPECT_EQ(s.channels[2].crossover.lp.fs, k.lp);
        EXPECT_EQ(Edit(k.field)->text(), QString::fromLatin1(k.shown));
        const int v = high ? k.hp : k.lp;
        for (int ch : {3, 4})
            EXPECT_EQ(high ? s.channels[ch].crossover.hp.fs : s.channels[ch].crossover.lp.fs, v)
                << ch;
        const auto sent = FiltersSent();
        const int filter = high ? 2 : 1;
        const FilterSection& own = high ? s.channels[2].crossover.hp : s.channels[2].crossover.lp;
        const FilterSection& partner =
            high ? s.channels[3].crossover.hp : s.channels[3].crossover.lp;
        // Group members at once (2 and 4), then the channel and its partner
        // with the partner's own slope and type.
        const FilterSection& m4 = high ? s.channels[4].crossover.hp : s.channels[4].crossover.lp;
        const std::vector<FilterCmd> expected = {
            {2, filter, own.type, v, own.slope},
            {4, filter, m4.type, v, m4.slope},
            {2, filter, own.type, v, own.slope},
            {3, filter, partner.type, v, partner.slope},
        };
        EXPECT_EQ(sent, expected);
    }
    EXPECT_EQ(s.channels[3].crossover.hp.type, 3);
    EXPECT_EQ(s.channels[3].crossover.hp.slope, 4);
    // Stepping: the high-pass step up from 290 Hz (to 296 Hz) is held at the
    // low-pass; the low-pass steps up from there.
    unit_->ClearReceived();
    s.channels[2].crossover.hp.fs = 290;
    s.channels[2].crossover.lp.fs = 292;
    Refresh();
    Key(Edit("hp_freq"), Qt::Key_Up);
    EXPECT_EQ(s.channels[2].crossover.hp.fs, 292);
    EXPECT_EQ(Edit("hp_freq")->text(), QStringLiteral("292Hz"));
    Key(Edit("lp_freq"), Qt::Key_Up);
    EXPECT_EQ(s.channels[2].crossover.lp.fs, 296);
    EXPECT_EQ(Edit("lp_freq")->text(), QStringLiteral("296Hz"));
    ASSERT_FALSE(FiltersSent().empty());
    EXPECT_EQ(FiltersSent().back(), (FilterCmd{3, 1, s.channels[3].crossover.lp.type, 296,
                                               s.channels[3].crossover.lp.slope}));

    // The right arrow at the end of a corner field moves on to the next field,
    // which takes the typed value.
    QLineEdit* hp = Edit("hp_freq");
    hp->setFocus(Qt::MouseFocusReason);
    hp->selectAll();
    QTest::keyClicks(hp, QStringLiteral("150"));
    QTest::keyClick(hp, Qt::Key_Right);
    Drain();
    EXPECT_FALSE(hp->hasFocus());
    EXPECT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
    EXPECT_EQ(s.channels[2].crossover.hp.fs, 150);
    EXPECT_EQ(hp->text(), QStringLiteral("150Hz"));
}

TEST_F(EqEditing, LinkwitzRileyMovesAnOddSlopeFirstAndHidesOddSlopes) {
    Open();
    SceneConfig& s = Scene();
    const int c = Cur();
    s.channels[c].crossover.hp = FilterSection{100, 1, 3, 0};
    Refresh();
    Drain();
    unit_->ClearReceived();
    auto* slopes = Find<QComboBox>(QStringLiteral("hp_slop"));
    auto* view = qobject_cast<QListView*>(slopes->view());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(slopes->currentIndex(), 3);

    Pick("hp_type", 2);

    EXPECT_EQ(s.channels[c].crossover.hp.slope, 4);
    EXPECT_EQ(s.channels[c].crossover.hp.type, 2);
    EXPECT_EQ(slopes->currentIndex(), 4);
    const std::vector<FilterCmd> expected = {{c, 2, 1, 100, 4}, {c, 2, 2, 100, 4}};
    EXPECT_EQ(FiltersSent(), expected);
    for (int i = 1; i <= 7; i += 2) EXPECT_TRUE(view->isRowHidden(i)) << i;
    EXPECT_FALSE(view->isRowHidden(4));

    // Any other type shows them again; a slope of 0 switches the section off.
    unit_->ClearReceived();
    Pick("hp_type", 3);
    for (int i = 1; i <= 7; i += 2) EXPECT_FALSE(view->isRowHidden(i)) << i;
    Pick("hp_slop", 0);
    EXPECT_EQ(s.channels[c].crossover.hp.slope, 0);
    EXPECT_EQ(s.channels[c].crossover.hp.bypass, 1);
    const std::vector<FilterCmd> after = {{c, 2, 3, 100, 4}, {c, 2, 3, 100, 0}};
    EXPECT_EQ(FiltersSent(), after);
    // Picking the stored values again sends nothing.
    unit_->ClearReceived();
    Pick("hp_type", 3);
    Pick("hp_slop", 0);
    EXPECT_TRUE(FiltersSent().empty());
}

// The high-pass marker dragged on the curve: the field follows every move, the
// unit gets the final corner on release, and never beyond the low-pass.
TEST_F(EqEditing, CornerMarkerDragSendsTheFinalFrequency) {
    Open();
    SceneConfig& s = Scene();
    const int c = Cur();
    s.channels[c].crossover.hp = FilterSection{100, 1, 2, 0};
    s.channels[c].crossover.lp = FilterSection{1000, 1, 2, 0};
    Refresh();
    Drain();
    unit_->ClearReceived();

    UIEqualizer* eq = Curve();
    const UIEqualizer::Box box = eq->hpBox();
    ASSERT_FALSE(box.empty());
    const QPoint from((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    Press(from);
    DragTo({eq->FreqToX(200.0), from.y()});
    DragTo({eq->FreqToX(5000.0), from.y()});  // past the low-pass: refused
    const QPoint end(eq->FreqToX(300.0) + 1, from.y());
    DragTo(end);
    Release(end);
    Drain();

    const int hp = s.channels[c].crossover.hp.fs;
    EXPECT_NEAR(hp, 300, 10);
    EXPECT_EQ(Edit("hp_freq")->text(), QStringLiteral("%1Hz").arg(hp));
    const auto sent = FiltersSent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), (FilterCmd{c, 2, 1, hp, 2}));
    for (const FilterCmd& f : sent) EXPECT_LT(f.freq, 1000);
    EXPECT_EQ(unit_->Scene(0).out[c].filter[1] << 8 | unit_->Scene(0).out[c].filter[2], hp);
}

// --- band switch, bypass, reset, mode ------------------------------------------------------

TEST_F(EqEditing, BandSwitchSendsZeroAndKeepsTheGainForSwitchingOn) {
    Open();
    SceneConfig& s = Scene();
    s.currOutChannel = 0;
    s.linkSel[0] = s.linkSel[1] = 1;
    for (int ch : {0, 1}) s.channels[ch].bypass = 0;
    SetBand(0, 6, 400, 1.5f, 3.0f);
    SetBand(1, 6, 800, 2.5f, -2.0f);
    Refresh();
    Drain();
    unit_->ClearReceived();
    auto* option = Find<QAbstractButton>("pt_enable_", 6);
    ASSERT_TRUE(option->isChecked());

    Click("pt_enable_6");
    EXPECT_EQ(Band(0, 6).enable, 0);
    EXPECT_EQ(Band(0, 6).gain, 3.0f);
    EXPECT_EQ(Band(1, 6).enable, 0);
    EXPECT_FALSE(option->isChecked());
    EXPECT_EQ(Slider(6)->value(), 0);
    EXPECT_EQ(Edit("eq_gain_", 6)->text(), QStringLiteral("0.0"));
    ASSERT_FALSE(EqSent(0, 6).empty());
    for (const EqCmd& e : EqSent(0, 6)) EXPECT_NEAR(e.gain, 0.0, 1e-6);
    ASSERT_EQ(EqSent(1, 6).size(), 1u);
    EXPECT_EQ(EqSent(1, 6)[0].freq, 800);
    EXPECT_NEAR(EqSent(1, 6)[0].gain, 0.0, 1e-6);
    EXPECT_EQ(unit_->Scene(0).out[0].eq[6][5], 18);  // gain + 18 = 18: 0 dB

    unit_->ClearReceived();
    Click("pt_enable_6");
    EXPECT_EQ(Band(0, 6).enable, 1);
    EXPECT_EQ(Band(1, 6).enable, 1);
    EXPECT_TRUE(option->isChecked());
    EXPECT_EQ(Slider(6)->value(), 30);
    EXPECT_EQ(Edit("eq_gain_", 6)->text(), QStringLiteral("3.0"));
    ASSERT_FALSE(EqSent(0, 6).empty());
    EXPECT_NEAR(EqSent(0, 6).back().gain, 3.0, 0.051);
    ASSERT_EQ(EqSent(1, 6).size(), 1u);
    EXPECT_NEAR(EqSent(1, 6)[0].gain, -2.0, 0.051);
    EXPECT_EQ(Caption("btn_bypass"), Res("${bypass_eq}"));
}

TEST_F(EqEditing, BypassButtonAsksAndRestoresOnlyWhenConfirmed) {
    Open();
    SceneConfig& s = Scene();
    const int c = Cur();
    struct Case {
        const char* what;
        int bypass;
        float gainA, gainB;
        int answer;
        const char* question;  // nullptr: none asked
        int bypassAfter;
        bool sent;
    };
    const Case cases[] = {
        {"shown gains, declined", 0, 2.0f, 0.0f, ui::kCloseCancel, "${bypass_all_eq_tips}", 0,
         false},
        {"shown gains, confirmed", 0, 2.0f, 0.0f, ui::kCloseConfirm, "${bypass_all_eq_tips}", 1,
         true},
        {"stored gains, declined", 1, 1.0f, 0.0f, ui::kCloseCancel, "${restore_all_eq_tips}", 1,
         false},
        {"stored gains, confirmed", 1, 1.0f, 0.0f, ui::kCloseConfirm, "${restore_all_eq_tips}", 0,
         true},
        // Opposite gains do not cancel into "nothing to restore".
        {"opposite stored gains", 1, 3.0f, -3.0f, ui::kCloseConfirm, "${restore_all_eq_tips}", 0,
         true},
        {"all zero", 1, 0.0f, 0.0f, ui::kCloseConfirm, nullptr, 1, true},
        {"below a whole decibel", 1, 0.4f, 0.4f, ui::kCloseConfirm, nullptr, 1, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        s.channels[c].bypass = uint8_t(k.bypass);
        for (int b = 0; b < kMaxBands; ++b) Band(c, b).gain = 0.0f;
        Band(c, 1).gain = k.gainA;
        Band(c, 2).gain = k.gainB;
        Refresh();
        Drain();
        unit_->ClearReceived();
        questions_.clear();
        const QString captionBefore = Caption("btn_bypass");
        answers_ = {k.answer};

        Click("btn_bypass");

        if (k.question != nullptr) {
            ASSERT_EQ(questions_.size(), 1);
            EXPECT_EQ(questions_[0], Res(k.question));
        } else {
            EXPECT_TRUE(questions_.isEmpty());
        }
        EXPECT_EQ(s.channels[c].bypass, k.bypassAfter);
        EXPECT_EQ(Band(c, 1).gain, k.gainA);  // the stored gains stay
        if (!k.sent) {
            EXPECT_TRUE(Sent().empty());
            EXPECT_EQ(Caption("btn_bypass"), captionBefore);
            continue;
        }
        ASSERT_EQ(BypassSent().size(), 1u);
        EXPECT_EQ(BypassSent()[0], std::make_pair(c, k.bypassAfter));
        EXPECT_EQ(unit_->Scene(0).out[c].eqBypass, k.bypassAfter);
        const bool bypassed = k.bypassAfter == 1;
        EXPECT_EQ(Slider(1)->value(), bypassed ? 0 : int(std::lround(k.gainA * 10)));
        EXPECT_EQ(Curve()->band(1).gain, bypassed ? 0.0f : k.gainA);
        if (k.question != nullptr) {
            EXPECT_EQ(Caption("btn_bypass"), Res(bypassed ? "${restore_eq}" : "${bypass_eq}"));
        }
    }
}

TEST_F(EqEditing, BypassAndResetReachTheGroupAndThePartner) {
    Open();
    SceneConfig& s = Scene();
    s.currOutChannel = 4;
    s.bridgeOutputs[2] = 1;  // partner 5
    s.linkSel[4] = s.linkSel[1] = 2;
    s.channels[1].eqSize = 11;
    for (int ch : {1, 4, 5}) {
        s.channels[ch].bypass = 0;
        for (int b = 0; b < kMaxBands; ++b) Band(ch, b) = EqBand{1.5f, 2.0f, 1234, 0};
    }
    Refresh();
    Drain();
    unit_->ClearReceived();

    // Declined: nothing.
    answers_ = {ui::kCloseCancel};
    Click("btn_reset_eq");
    ASSERT_EQ(questions_.size(), 1);
    EXPECT_EQ(questions_[0], Res("${reset_all_eq_tips}"));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Band(4, 0).freq, 1234);

    answers_ = {ui::kCloseConfirm};
    Click("btn_reset_eq");
    for (int ch : {1, 4, 5}) {
        SCOPED_TRACE(ch);
        const int count = s.channels[ch].eqSize;
        for (int b = 0; b < count; ++b)
            EXPECT_EQ(Band(ch, b), (EqBand{0.0f, 5.8f, DefaultBandFrequency(count, b), 1})) << b;
        EXPECT_EQ(s.channels[ch].bypass, 0);  // the flags stay
    }
    EXPECT_EQ(Band(1, 0).freq, BandFrequencyTable(11)[0]);
    // Group members' bands one by one, the partner by the reset command only.
    EXPECT_EQ(EqSent(4).size(), 31u);
    EXPECT_EQ(EqSent(1).size(), 11u);
    EXPECT_TRUE(EqSent(5).empty());
    const auto resets = Sent(kSubEqReset);
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].payload, (std::vector<uint8_t>{0, 0, 2, 4, 5}));
    EXPECT_EQ(Caption("btn_bypass"), Res("${bypass_eq}"));
    EXPECT_EQ(Edit("eq_freq_", 0)->text(), QString::number(DefaultBandFrequency(31, 0)));

    // Bypass: the channel, each group member (the channel among them) and the partner.
    unit_->ClearReceived();
    Band(4, 3).gain = 2.0f;
    Refresh();
    answers_ = {ui::kCloseConfirm};
    Click("btn_bypass");
    for (int ch : {1, 4, 5}) EXPECT_EQ(s.channels[ch].bypass, 1) << ch;
    const std::vector<std::pair<int, int>> expected = {{4, 1}, {1, 1}, {4, 1}, {5, 1}};
    EXPECT_EQ(BypassSent(), expected);
    for (int ch : {1, 4, 5}) EXPECT_EQ(unit_->Scene(0).out[ch].eqBypass, 1) << ch;
}

TEST_F(EqEditing, ResetWithoutPartnerNamesOneChannel) {
    Open();
    const int c = Cur();
    answers_ = {ui::kCloseConfirm};
    Click("btn_reset_eq");
    const auto resets = Sent(kSubEqReset);
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].payload, (std::vector<uint8_t>{0, 0, 1, uint8_t(c)}));
    EXPECT_TRUE(EqSent().empty());
}

TEST_F(EqEditing, ModeToggleStartsInGeqAndSwitchesOnlyWhenConfirmed) {
    Open();
    auto* mode = Button("btn_arg_eq");
    UIEqualizer* eq = Curve();
    auto expectMode = [&](bool peq) {
        EXPECT_EQ(Ctrl().PeqMode(), peq);
        EXPECT_EQ(mode->isChecked(), peq);
        EXPECT_EQ(Caption("btn_arg_eq"), Res(peq ? "${peq_mode}" : "${geq_mode}"));
        EXPECT_EQ(eq->dragAllDirection(), peq ? 1 : 0);
        EXPECT_EQ(Edit("eq_freq_", 0)->isEnabled(), peq);
        EXPECT_EQ(Edit("eq_q_", 0)->isEnabled(), peq);
        EXPECT_TRUE(Edit("eq_gain_", 0)->isEnabled());
        EXPECT_TRUE(Slider(0)->isEnabled());
    };
    expectMode(false);

    answers_ = {ui::kCloseCancel};
    Click("btn_arg_eq");
    ASSERT_EQ(questions_.size(), 1);
    EXPECT_EQ(questions_[0], Res("${peq_mode_tips}"));
    expectMode(false);

    answers_ = {ui::kCloseConfirm};
    Click("btn_arg_eq");
    expectMode(true);

    answers_ = {ui::kCloseCancel};
    Click("btn_arg_eq");
    EXPECT_EQ(questions_.back(), Res("${geq_mode_tips}"));
    expectMode(true);

    // Bands beyond the channel's count stay disabled in either mode.
    Scene().channels[Cur()].eqSize = 21;
    Ctrl().UpdateEqBandRows(Cur());
    EXPECT_TRUE(Edit("eq_freq_", 20)->isEnabled());
    EXPECT_FALSE(Edit("eq_freq_", 21)->isEnabled());
    EXPECT_FALSE(Slider(21)->isEnabled());
    EXPECT_EQ(Edit("eq_freq_", 21)->text(), QStringLiteral("0"));

    answers_ = {ui::kCloseConfirm};
    Click("btn_arg_eq");
    expectMode(false);
    EXPECT_TRUE(Sent().empty()) << "the mode is the panel's own";
}

// Hovering only selects a band, also a switched-off one, which the curve
// shows at 0 dB: its kept gain comes back when it is switched on.
TEST_F(EqEditing, HoveringABandChangesNothing) {
    Open();
    const int c = Cur();
    Scene().channels[c].bypass = 0;
    SetBand(c, 7, 100, 2.0f, 3.0f, 0);
    Refresh();
    Drain();
    unit_->ClearReceived();
    UIEqualizer* eq = Curve();
    ASSERT_EQ(eq->band(7).gain, 0.0f);

    Mouse(QEvent::MouseMove, eq->bandPoint(7), Qt::NoButton);
    Drain();

    EXPECT_EQ(eq->currentControlIndex(), 7);
    EXPECT_EQ(Band(c, 7), (EqBand{3.0f, 2.0f, 100, 0}));
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(Find<QAbstractButton>("pt_enable_", 7)->isChecked());
    Click("pt_enable_7");
    EXPECT_EQ(Band(c, 7).enable, 1);
    EXPECT_EQ(Slider(7)->value(), 30);
    ASSERT_FALSE(EqSent(c, 7).empty());
    EXPECT_NEAR(EqSent(c, 7).back().gain, 3.0, 0.051);
}

// In PEQ mode the selected band's Q handle sets its Q: 81 px from the band
// point is Q 1.0 at 100 % scale.
TEST_F(EqEditing, QHandleDragSetsTheBandQ) {
    Open();
    PeqMode();
    const int c = Cur();
    Scene().channels[c].bypass = 0;
    SetBand(c, 17, 1000, 4.0f, 2.0f);
    Refresh();
    Drain();
    UIEqualizer* eq = Curve();
    const QPoint point = eq->bandPoint(17);
    Mouse(QEvent::MouseMove, point, Qt::NoButton);  // hovering selects it
    Drain();
    unit_->ClearReceived();
    ASSERT_EQ(eq->currentControlIndex(), 17);
    const UIEqualizer::Box right = eq->qHandle(1);
    ASSERT_FALSE(right.empty());

    Press({(right.left + right.right) / 2, (right.top + right.bottom) / 2});
    DragTo({point.x() + 60, point.y()});
    Release({point.x() + 81, point.y()});
    Drain();

    EXPECT_NEAR(Band(c, 17).Q, 1.0, 1e-5);
    EXPECT_EQ(Band(c, 17).freq, 1000);
    EXPECT_NEAR(Band(c, 17).gain, 2.0, 1e-5);
    EXPECT_EQ(Edit("eq_q_", 17)->text(), QStringLiteral("1.000"));
    const auto sent = EqSent(c, 17);
    ASSERT_FALSE(sent.empty());
    EXPECT_NEAR(sent.back().q, 1.0, 0.0015);
    EXPECT_EQ(sent.back().freq, 1000);
}

// In GEQ mode a band point moves only vertically.
TEST_F(EqEditing, GeqCurveDragChangesTheGainOnly) {
    Open();
    const int c = Cur();
    Scene().channels[c].bypass = 0;
    SetBand(c, 12, 315, 4.0f, 0.0f);
    Refresh();
    Drain();
    unit_->ClearReceived();
    UIEqualizer* eq = Curve();
    const QPoint from = eq->bandPoint(12);
    const QPoint to(from.x() + 60, eq->GainToY(-6.0f));
    Press(from);
    DragTo(to);
    Release(to);
    Drain();
    EXPECT_EQ(Band(c, 12).freq, 315);
    EXPECT_NEAR(Band(c, 12).gain, -6.0, 0.2);
    EXPECT_EQ(Edit("eq_gain_", 12)->text(), QString::asprintf("%.1f", double(Band(c, 12).gain)));
    ASSERT_FALSE(EqSent(c, 12).empty());
    EXPECT_EQ(EqSent(c, 12).back().freq, 315);
}

// A frequency or Q typed and not yet taken never reaches the unit out of range
// through a slider move.
TEST_F(EqEditing, SliderMoveTakesOnlyValidFrequencyAndQFromTheFields) {
    Open();
    PeqMode();
    const int c = Cur();
    Scene().channels[c].bypass = 0;
    SetBand(c, 8, 630, 3.0f, 0.0f);
    Refresh();
    Drain();
    unit_->ClearReceived();
    Edit("eq_freq_", 8)->setText(QStringLiteral("1K5"));
    Edit("eq_q_", 8)->setText(QStringLiteral("99"));

    MoveSlider(8, 25);

    EXPECT_EQ(Band(c, 8).freq, 630);
    EXPECT_NEAR(Band(c, 8).Q, 28.852, 1e-4);
    EXPECT_NEAR(Band(c, 8).gain, 2.5, 1e-5);
    EXPECT_EQ(Edit("eq_gain_", 8)->text(), QStringLiteral("2.5"));
    ASSERT_EQ(EqSent(c, 8).size(), 1u);
    EXPECT_EQ(EqSent(c, 8)[0].freq, 630);
    EXPECT_NEAR(EqSent(c, 8)[0].gain, 2.5, 0.051);
}

TEST_F(EqEditing, UpdateEqualizerHandsTheCurrentChannelAndLogsItsCost) {
    Open();
    SceneConfig& s = Scene();
    s.currOutChannel = 1;
    s.bridgeOutputs[0] = 1;  // partner 0
    s.channels[0].bypass = 0;
    s.channels[0].crossover.hp = FilterSection{2000, 1, 4, 0};
    s.showOutChEqualizer[0] = 1;
    Band(1, 3) = EqBand{5.0f, 2.0f, 100, 0};  // disabled: shown flat
    Band(1, 4) = EqBand{-4.0f, 2.0f, 200, 1};
    s.channels[1].bypass = 0;

    Ctrl().UpdateEqualizer(4);

    UIEqualizer* eq = Curve();
    EXPECT_EQ(eq->currentChannel(), 1);
    EXPECT_EQ(eq->currentControlIndex(), 4);
    EXPECT_EQ(eq->band(3).gain, 0.0f);
    EXPECT_EQ(eq->band(4).gain, -4.0f);
    EXPECT_TRUE(eq->channelVisible(0));
    // The partner's curve was rebuilt: its high-pass cuts the low end.
    EXPECT_LT(eq->curveDb(0)[200], -20.0);
    const QString log = [this] {
        LogClose();
        QFile f(dir_.filePath(QStringLiteral("save.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }();
    EXPECT_TRUE(log.contains(QStringLiteral("UpdateEqualizer 0 cost time ")));
    EXPECT_TRUE(log.contains(QStringLiteral("UpdateEqualizer 1 cost time ")));
}

}  // namespace

namespace {

// The curve control keeps the steady part of its picture between paints;
// a curve that changes, stops changing, or is hidden must still be drawn
// exactly as its latest rows say.
TEST(EqCurvePicture, ChangedAndSteadyCurvesAreDrawnFromTheirLatestRows) {
    editing::EnsureApp();
    ui::Window wnd(QStringLiteral("TestWnd"));
    wnd.resize(700, 400);
    auto* eq = new UIEqualizer(&wnd);
    eq->setObjectName(QStringLiteral("equalizer"));
    eq->setGeometry(0, 0, 600, 300);
    eq->SetAttribute(QStringLiteral("curvecolor"), QStringLiteral("#ffff0000 #ff00ff00"));
    eq->SetBands(nullptr, 0, -1);

    static double freq[2][UIEqualizer::kCurvePointCount];
    static double db[2][UIEqualizer::kCurvePointCount];
    for (int i = 0; i < UIEqualizer::kCurvePointCount; ++i)
        freq[0][i] = freq[1][i] = 20.0 * std::pow(1000.0, double(i) / 511.0);
    auto setLevel = [&](int ch, double level) {
        for (int i = 0; i < UIEqualizer::kCurvePointCount; ++i) db[ch][i] = level;
    };
    int visible[2] = {1, 1};
    auto green = [&](float gain) {
        const QImage img = eq->grab().toImage();
        const int y = eq->GainToY(gain);
        int hits = 0;
        for (int x = 100; x < 500; x += 10)
            for (int dy = -1; dy <= 1; ++dy) {
                const QColor c = img.pixelColor(x, y + dy);
                if (c.green() > 150 && c.red() < 100) ++hits;
            }
        return hits > 20;
    };

    setLevel(0, 0.0);
    setLevel(1, 6.0);
    eq->SetCurves(freq, db, 2, 0, visible);
    EXPECT_TRUE(green(6.0f));
    eq->SetCurves(freq, db, 2, 0, visible);  // steady now
    EXPECT_TRUE(green(6.0f));
    setLevel(1, -6.0);
    eq->SetCurves(freq, db, 2, 0, visible);
    EXPECT_TRUE(green(-6.0f));
    EXPECT_FALSE(green(6.0f));
    eq->SetCurves(freq, db, 2, 0, visible);  // steady at the new level
    EXPECT_TRUE(green(-6.0f));
    EXPECT_FALSE(green(6.0f));
    visible[1] = 0;
    eq->SetCurves(freq, db, 2, 0, visible);
    EXPECT_FALSE(green(-6.0f));
}

}  // namespace

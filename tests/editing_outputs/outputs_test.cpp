// Output configuration on the connected window: speaker types and their
// menu, bridging, trim- and delay-link groups, lock, link, output reset and
// the factory default. Every case is driven by real clicks and checked in
// the model, the controls and what the simulated unit received or now holds.
#include <QAction>
#include <QColor>
#include <QIcon>
#include <QMenu>
#include <array>
#include <cstring>

#include "../support/editing_fixture.h"
#include "model/model.h"
#include "ui/hooks.h"
#include "ui/menu.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using Bytes = std::vector<uint8_t>;

QString Resolved(const char* key) {
    return ui::resolve(QString::fromLatin1(key));
}

Bytes FilterBytes(const FilterSection& f) {
    return {uint8_t(f.type), uint8_t(f.fs >> 8), uint8_t(f.fs), uint8_t(f.slope)};
}

class OutputsTest : public editing::EditingTest {
  protected:
    QAbstractButton* Button(const QString& name) { return Find<QAbstractButton>(name); }
    QAbstractButton* Button(const char* family, int index) {
        return Find<QAbstractButton>(family, index);
    }

    // Until the worker, the command queue and the busy window are done.
    void Settle() {
        EXPECT_TRUE(window_driver::WaitUntil([this] {
            return !Ctrl().outputWorkerRunning() && Ctrl().link().queue_idle() == 1 &&
                   !wnd_->loading().IsOpen();
        }));
        Drain();
    }

    void ClickAndSettle(const QString& name) {
        QAbstractButton* b = Button(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        b->click();
        Settle();
    }

    // A real click on a channel's menu button, then on one of the menu's items.
    void Pick(const char* family, int channel, const char* item) {
        QAbstractButton* b = Button(family, channel);
        ASSERT_NE(b, nullptr) << family << channel;
        b->click();
        ASSERT_NE(wnd_->menu(), nullptr) << family << channel;
        QAction* a = wnd_->menu()->item(QString::fromLatin1(item));
        ASSERT_NE(a, nullptr) << item;
        ASSERT_TRUE(a->isEnabled()) << item;
        a->trigger();
        Settle();
    }

    // Payloads of the valid commands of one sub-command, in order.
    std::vector<Bytes> Payloads(int subcmd, uint8_t cmd = simwire::kCmdDsp) const {
        std::vector<Bytes> out;
        for (const SimReceived& r : Sent(subcmd, cmd)) out.push_back(r.payload);
        return out;
    }

    static QRgb GroupColor(QWidget* w) {
        return w != nullptr ? w->property("groupColor").value<QColor>().rgba() : 0u;
    }
};

// --- speaker types ------------------------------------------------------------------------

TEST_F(OutputsTest, ChoosingAnOutputTypeSetsRoleLabelCrossoverAndCommands) {
    Connect();
    const struct {
        int channel;
        const char* item;
        int type;
        const char* label;
    } kCases[] = {
        {2, "output_menu_rear_left_high_freq", 13, "${rear_left_tweeter}"},
        {0, "output_menu_front_left_mid_freq", 2, "${front_left_midrange}"},
        {5, "output_menu_front_left_low_freq", 3, "${front_left_woofer}"},
        {7, "output_item_empty", 0, "${empty}"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.item);
        unit_->ClearReceived();
        Pick("ch_output_btn_", k.channel, k.item);
        const SceneConfig& s = Scene();
        const Crossover x = DefaultCrossover(k.type);
        EXPECT_EQ(s.outputs[k.channel], k.type);
        EXPECT_EQ(s.outputs_bk[k.channel], k.type);
        EXPECT_EQ(s.channels[k.channel].crossover, x);
        EXPECT_EQ(s.currOutChannel, k.channel);

        EXPECT_EQ(Text(QStringLiteral("ch_output_btn_%1").arg(k.channel)), Resolved(k.label));
        EXPECT_TRUE(Button("ch_enable_", k.channel)->isChecked());
        if (k.type > 0) {
            EXPECT_TRUE(Button("speaker_", k.type)->isChecked());
        }
        EXPECT_EQ(Text(QStringLiteral("hp_freq")), QStringLiteral("%1Hz").arg(x.hp.fs));
        EXPECT_EQ(Text(QStringLiteral("lp_freq")), QStringLiteral("%1Hz").arg(x.lp.fs));

        const uint8_t c = uint8_t(k.channel);
        EXPECT_EQ(Payloads(0x0D), (std::vector<Bytes>{{0, 0, c, c, uint8_t(k.type)}}));
        Bytes hp{0, 0, c, 2};
        Bytes lp{0, 0, c, 1};
        for (uint8_t b : FilterBytes(x.hp)) hp.push_back(b);
        for (uint8_t b : FilterBytes(x.lp)) lp.push_back(b);
        EXPECT_EQ(Payloads(0x05), (std::vector<Bytes>{hp, lp}));
        EXPECT_EQ(Payloads(0x08), (std::vector<Bytes>{{0, 0, c, c, 0}}));  // gain 0 dB

        const SimChannel u = unit_->Scene(0).out[k.channel];
        EXPECT_EQ(u.type, k.type);
        EXPECT_EQ(Bytes(u.filter, u.filter + 4), FilterBytes(x.hp));
        EXPECT_EQ(Bytes(u.filter + 4, u.filter + 8), FilterBytes(x.lp));
    }
}

TEST_F(OutputsTest, OutputMenuDisablesOverlappingRolesAndMarksAssignedOnes) {
    Connect();
    // Output 0 becomes the front-left tweeter; the menu then opens for output 2.
    Pick("ch_output_btn_", 0, "output_menu_front_left_high_freq");
    Button("ch_output_btn_", 2)->click();
    ASSERT_NE(wnd_->menu(), nullptr);
    const struct {
        const char* item;
        bool enabled;
        bool marked;
    } kItems[] = {
        {"output_menu_front_left_all_freq", false, false},  // overlaps the tweeter
        {"output_menu_front_left_high_freq", false, true},
        {"output_menu_front_left_mid_high_freq", false, false},
        {"output_menu_front_left_mid_freq", true, false},
        {"output_menu_front_left_low_freq", true, false},
        {"output_menu_front_left_mid_low_freq", true, false},
        {"output_menu_front_right_high_freq", false, false},  // output 1 plays front-right full
        {"output_menu_front_right_all_freq", false, true},
        {"output_menu_rear_left_all_freq", true, true},  // output 2's own role
        {"output_menu_rear_right_all_freq", false, true},
        {"output_menu_center_all_freq", false, false},
        {"output_menu_center_high_freq", false, true},
        {"output_menu_subwoof_low", false, false},  // left and right subwoofers exist
        {"output_menu_subwoof_left", false, true},
        {"output_item_empty", true, false},
    };
    for (const auto& k : kItems) {
        QAction* a = wnd_->menu()->item(QString::fromLatin1(k.item));
        ASSERT_NE(a, nullptr) << k.item;
        EXPECT_EQ(a->isEnabled(), k.enabled) << k.item;
        EXPECT_EQ(!a->icon().isNull(), k.marked) << k.item;
    }
    // Output 0 itself may take any front-left role.
    Button("ch_output_btn_", 0)->click();
    EXPECT_TRUE(wnd_->menu()->item(QStringLiteral("output_menu_front_left_all_freq"))->isEnabled());
}

TEST(OutputTypeRule, GroupsBandMasksAndTheBridgedHalf) {
    SceneConfig s;  // roles 6, 12, 15, 18, 19, 20, 22, 23
    const struct {
        int channel;
        int type;
        bool selectable;
    } kCases[] = {
        {2, 6, false},   // output 0 plays it
        {2, 1, false},   // a tweeter overlaps output 0's full range
        {0, 6, true},    // a channel's own role never blocks it
        {0, 1, true},    //
        {2, 24, false},  // mono subwoofer overlaps left and right
        {6, 24, false},  // ... even for the left subwoofer itself: output 7 is right
        {6, 22, true},   //
        {4, 21, false},  // centre full overlaps output 5's centre woofer
        {4, 19, true},   //
        {4, 20, false},  //
        {3, 0, true},    // empty is always there
    };
    for (const auto& k : kCases)
        EXPECT_EQ(EqualizerManager::OutputTypeSelectable(s, k.channel, k.type), k.selectable)
            << k.channel << " " << k.type;
    s.outputs[1] = 6;  // both halves of pair 0 play front-left full
    EXPECT_FALSE(EqualizerManager::OutputTypeSelectable(s, 0, 5));
    s.bridgeOutputs[0] = 1;
    EXPECT_TRUE(EqualizerManager::OutputTypeSelectable(s, 0, 5));
    EXPECT_FALSE(EqualizerManager::OutputTypeSelectable(s, 2, 5));
}

// --- bridging ---------------------------------------------------------------------------------

TEST_F(OutputsTest, BridgingMakesTheOddOutputACopyAndReleasingRestoresItsRole) {
    Connect([](SimUnit& u) {
        u.EditScene(0, [](SimScene& s) {
            SimChannel& o = s.out[0];
            editing::SimBand(o, 3, 1000, 1, 500, 14, 5);   // 1 kHz, Q 1.5, -3.5 dB
            editing::SimBand(o, 10, 2500, 2, 250, 24, 0);  // +6.0 dB
            editing::SimFilter(o, 2, 80, 4, 1, 8000, 2);
            const uint8_t delay[3] = {2, 0x01, 0xF4};  // 2.5 ms
            std::memcpy(o.delay, delay, 3);
            o.eqBypass = 0;
            s.mix[0][0] = 3;
            s.inputMixTrim[0][0][0] = 80;
            s.inputMixTrim[0][1][0] = 60;
            s.mix[5][0] = 0x3F;
            for (int in = 0; in < 6; ++in) s.inputMixTrim[5][in][0] = uint8_t(40 + in);
        });
    });
    // Gain, mute, phase, solo and trim-link group of output 0 as the user sets them.
    auto* slider = Find<QSlider>("slider_ch_volume_", 0);
    ASSERT_NE(slider, nullptr);
    ui::setValue(slider, -65, true);  // the channel takes the nearest whole dB: -7
    for (const char* family : {"ch_mute_", "ch_phase_", "ch_solo_"}) Button(family, 0)->click();
    Pick("ch_synchronize_", 0, "link_group_2");
    unit_->ClearReceived();

    ClickAndSettle(QStringLiteral("bridge_checkbox_0"));

    const SceneConfig& s = Scene();
    EXPECT_EQ(s.bridgeOutputs[0], 1);
    EXPECT_EQ(s.channels[1], s.channels[0]);  // crossover, bypass, gain, delay, flags
    EXPECT_FLOAT_EQ(s.channels[1].gain, -7.0f);
    EXPECT_EQ(s.channels[1].mute, 1);
    EXPECT_EQ(s.channels[1].phase, 1);
    EXPECT_EQ(s.channels[1].solo, 1);
    EXPECT_EQ(s.channels[0].solo, 1) << "soloing the copy keeps the original soloed";
    const auto b0 = ChannelBands(s, 0);
    const auto b1 = ChannelBands(s, 1);
    EXPECT_TRUE(std::equal(b0.begin(), b0.end(), b1.begin()));
    EXPECT_EQ(s.outputs[1], 6);
    EXPECT_EQ(s.outputs_bk[1], 12);
    for (int src = 0; src < kInputSources; ++src) {
        EXPECT_EQ(s.inputs[src][1], s.inputs[src][0]) << src;
        for (int in = 0; in < kMaxInputChannels; ++in)
            EXPECT_EQ(s.inputMixVolume[src][in][1], s.inputMixVolume[src][in][0]) << src << in;
    }
    EXPECT_EQ(s.linkSel[1], 2);

    EXPECT_TRUE(Button("ch_bridge_", 0)->isChecked());
    EXPECT_TRUE(Button("bridge_checkbox_", 0)->isChecked());
    EXPECT_EQ(Text(QStringLiteral("ch_output_btn_1")), Resolved("${front_left_full}"));
    EXPECT_EQ(Text(QStringLiteral("edit_ch_volume_1")), QStringLiteral("-7.0"));
    for (const char* family : {"ch_mute_", "ch_phase_", "ch_solo_"})
        EXPECT_TRUE(Button(family, 1)->isChecked()) << family;
    EXPECT_EQ(GroupColor(Button("ch_synchronize_", 1)), 0xFF00AEAEu);
    EXPECT_EQ(s.currOutChannel, 0) << "bridging leaves the current channel";

    EXPECT_EQ(Payloads(0x4C), (std::vector<Bytes>{{0, 0, 4, 1, 0, 0, 0}}));
    const SimScene u = unit_->Scene(0);
    EXPECT_EQ(u.bridge[0], 1);
    const SimChannel& u0 = u.out[0];
    const SimChannel& u1 = u.out[1];
    for (int b = 0; b < kMaxBands; ++b)
        EXPECT_EQ(Bytes(u1.eq[b], u1.eq[b] + 7), Bytes(u0.eq[b], u0.eq[b] + 7)) << "band " << b;
    EXPECT_EQ(Bytes(u1.filter, u1.filter + 8), Bytes(u0.filter, u0.filter + 8));
    EXPECT_EQ(Bytes(u1.delay, u1.delay + 3), (Bytes{2, 0x01, 0xF4}));
    EXPECT_EQ(u1.trim, u0.trim);
    EXPECT_EQ(u1.eqBypass, 0);
    EXPECT_EQ(u1.mute, 1);
    EXPECT_EQ(u1.phase, 1);
    EXPECT_EQ(u1.solo, 1);
    EXPECT_EQ(u0.solo, 1);
    EXPECT_EQ(u.mix[0][1], 3);
    EXPECT_EQ(u.mix[5][1], 0x3F);
    for (int in = 0; in < 2; ++in) EXPECT_EQ(u.inputMixTrim[0][in][1], u.inputMixTrim[0][in][0]);
    for (int in = 0; in < 6; ++in) EXPECT_EQ(u.inputMixTrim[5][in][1], 40 + in);

    // The pair's role changes together, whichever half is chosen; output 1
    // keeps its own saved role.
    Pick("ch_output_btn_", 1, "output_item_empty");
    EXPECT_EQ(Scene().outputs[0], 0);
    EXPECT_EQ(Scene().outputs[1], 0);
    EXPECT_EQ(Scene().outputs_bk[0], 0);
    EXPECT_EQ(Scene().outputs_bk[1], 12);
    EXPECT_EQ(Text(QStringLiteral("ch_output_btn_1")), Resolved("${empty}"));

    unit_->ClearReceived();
    ClickAndSettle(QStringLiteral("ch_bridge_0"));
    EXPECT_EQ(Scene().bridgeOutputs[0], 0);
    EXPECT_EQ(Scene().outputs[1], 12);
    EXPECT_EQ(Scene().outputs[0], 0);
    EXPECT_FALSE(Button("ch_bridge_", 0)->isChecked());
    EXPECT_FALSE(Button("bridge_checkbox_", 0)->isChecked());
    EXPECT_EQ(Text(QStringLiteral("ch_output_btn_1")), Resolved("${front_right_full}"));
    EXPECT_EQ(Payloads(0x4C), (std::vector<Bytes>{{0, 0, 4, 0, 0, 0, 0}}));
    EXPECT_EQ(unit_->Scene(0).bridge[0], 0);
    EXPECT_EQ(unit_->Scene(0).out[1].type, 12);
}

TEST_F(OutputsTest, ClosingTheWindowWhileABridgeRunsEndsItsWorker) {
    Connect();
    Button("ch_bridge_", 2)->click();
    // The worker waits for the window thread, which has not run yet.
    ASSERT_TRUE(Ctrl().outputWorkerRunning());
    const long long start = TickMs();
    wnd_.reset();  // joins the worker, which still needs the window thread
    EXPECT_LT(TickMs() - start, 3000);
}

// --- link groups ------------------------------------------------------------------------------

TEST_F(OutputsTest, LinkGroupsColourTheirButtonsShareBypassAndReset) {
    Connect([](SimUnit& u) {
        u.EditScene(0, [](SimScene& s) {
            s.out[0].eqBypass = 0;
            s.bridge[1] = 1;  // outputs 2 and 3
        });
    });
    QWidget* reset = Find<QWidget>(QStringLiteral("btn_reset_link"));
    ASSERT_NE(reset, nullptr);
    EXPECT_FALSE(reset->isEnabled()) << "nothing to reset yet";

    unit_->ClearReceived();
    Pick("ch_synchronize_", 0, "link_group_1");
    EXPECT_EQ(Scene().linkSel[0], 1);
    EXPECT_EQ(GroupColor(Button("ch_synchronize_", 0)), 0xFF0088FFu);
    EXPECT_TRUE(reset->isEnabled());
    // Every channel's trim goes out again.
    const std::vector<Bytes> trims = Payloads(0x08);
    ASSERT_FALSE(trims.empty());
    EXPECT_EQ(Bytes(trims.back().begin(), trims.back().begin() + 4), (Bytes{0, 0, 0, 7}));
    EXPECT_EQ(trims.back().size(), 12u);

    // Output 1 joins while output 0 is being edited: it takes output 0's EQ bypass.
    unit_->ClearReceived();
    Pick("ch_synchronize_", 1, "link_group_1");
    EXPECT_EQ(Scene().linkSel[1], 1);
    EXPECT_EQ(Scene().channels[1].bypass, 0);
    EXPECT_EQ(Payloads(0x12), (std::vector<Bytes>{{0, 0, 1, 1, 0}}));
    EXPECT_EQ(unit_->Scene(0).out[1].eqBypass, 0);
    EXPECT_EQ(Scene().currOutChannel, 1);
    EXPECT_TRUE(Button("ch_enable_", 1)->isChecked());

    // The other half of a bridged pair follows.
    Pick("ch_synchronize_", 2, "link_group_3");
    EXPECT_EQ(Scene().linkSel[2], 3);
    EXPECT_EQ(Scene().linkSel[3], 3);
    EXPECT_EQ(GroupColor(Button("ch_synchronize_", 3)), 0xFF0000E3u);

    Pick("delay_link_", 4, "delay_link_group_5");
    EXPECT_EQ(Scene().delayLinkSel[4], 5);
    EXPECT_EQ(Scene().delayLinkSel[5], 0);
    EXPECT_EQ(GroupColor(Button("delay_link_", 4)), 0xFFFF8040u);

    ClickAndSettle(QStringLiteral("btn_reset_link"));
    for (int c = 0; c < kOutputChannels; ++c) {
        EXPECT_EQ(Scene().linkSel[c], 0) << c;
        EXPECT_EQ(GroupColor(Button("ch_synchronize_", c)), 0xFF666666u) << c;
    }
    EXPECT_EQ(Scene().delayLinkSel[4], 5) << "the button clears the trim-link groups";
    EXPECT_TRUE(reset->isEnabled());
    Pick("delay_link_", 4, "delay_link_group_0");
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_EQ(GroupColor(Button("delay_link_", 4)), 0xFF666666u);
}

// --- lock and link ----------------------------------------------------------------------------

TEST_F(OutputsTest, LockAsksLocksTheOutputButtonsAndUnlockingEndsTheLink) {
    Connect();
    answers_ = {ui::kCloseCancel};
    ClickAndSettle(QStringLiteral("btn_lock_output"));
    EXPECT_EQ(questions_, QStringList{Resolved("${lock_output_tips}")});
    EXPECT_EQ(Scene().lockMode, 0);
    EXPECT_FALSE(Button(QStringLiteral("btn_lock_output"))->isChecked());
    EXPECT_TRUE(Payloads(0x0F).empty());
    EXPECT_TRUE(Button("ch_output_btn_", 0)->isEnabled());

    questions_.clear();
    answers_ = {ui::kCloseConfirm};
    ClickAndSettle(QStringLiteral("btn_lock_output"));
    EXPECT_EQ(questions_, QStringList{Resolved("${lock_output_tips}")});
    EXPECT_EQ(Scene().lockMode, 1);
    EXPECT_TRUE(Button(QStringLiteral("btn_lock_output"))->isChecked());
    for (int c = 0; c < kOutputChannels; ++c)
        EXPECT_FALSE(Button("ch_output_btn_", c)->isEnabled()) << c;
    EXPECT_EQ(Payloads(0x0F), (std::vector<Bytes>{{0, 1}}));
    EXPECT_EQ(unit_->Scene(0).lock, 1);

    // A menu still open from before the lock changes nothing.
    unit_->ClearReceived();
    wnd_->OpenMenu(Route::OpenOutputMenu, nullptr, 2);
    wnd_->menu()->item(QStringLiteral("output_item_empty"))->trigger();
    Settle();
    EXPECT_EQ(Scene().outputs[2], 15);
    EXPECT_TRUE(Payloads(0x0D).empty());

    // Link on (the lock stays), then unlocking switches the link off.
    answers_ = {1, ui::kCloseConfirm};
    ClickAndSettle(QStringLiteral("btn_link_output"));
    ASSERT_EQ(Scene().linkMode, 1);
    questions_.clear();
    unit_->ClearReceived();
    ClickAndSettle(QStringLiteral("btn_lock_output"));
    EXPECT_EQ(questions_, QStringList{Resolved("${unlock_output_tips}")});
    EXPECT_EQ(Scene().lockMode, 0);
    EXPECT_EQ(Scene().linkMode, 0);
    for (int c = 0; c < kOutputChannels; ++c) {
        EXPECT_EQ(Scene().linkOutputs[c], -1) << c;
        EXPECT_TRUE(Button("ch_output_btn_", c)->isEnabled()) << c;
        EXPECT_TRUE(Button("delay_link_", c)->isEnabled()) << c;
    }
    EXPECT_FALSE(Button(QStringLiteral("btn_link_output"))->isChecked());
    EXPECT_EQ(Payloads(0x0E), (std::vector<Bytes>{{0, 0, 0}}));
    EXPECT_EQ(Payloads(0x0F), (std::vector<Bytes>{{0, 0}}));
    EXPECT_EQ(unit_->Scene(0).link, 0);
    EXPECT_EQ(unit_->Scene(0).lock, 0);
}

TEST_F(OutputsTest, LinkCopiesEachPairInTheChosenDirection) {
    const struct {
        int choice;
        std::array<std::pair<int, int>, 3> pairs;  // (source, target)
    } kCases[] = {
        {1, {{{0, 1}, {2, 3}, {6, 7}}}},  // left to right: lower role code first
        {2, {{{1, 0}, {3, 2}, {7, 6}}}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.choice);
        Connect([](SimUnit& u) {
            u.EditScene(0, [](SimScene& s) {
                editing::SimBand(s.out[0], 5, 400, 2, 0, 22, 0);  // +4.0 dB
                editing::SimBand(s.out[1], 5, 630, 3, 0, 16, 0);  // -2.0 dB
                editing::SimFilter(s.out[0], 2, 100, 4, 3, 20000, 0);
                s.out[0].trim = 0xFD;  // -3 dB
                s.out[1].trim = 0xF8;  // -8 dB
                s.out[3].eqBypass = 0;
                editing::SimBand(s.out[7], 0, 25, 1, 0, 30, 0);  // +12 dB
            });
        });
        answers_ = {k.choice};
        ClickAndSettle(QStringLiteral("btn_link_output"));
        EXPECT_EQ(questions_, QStringList{Resolved("${link_tips}")});

        const SceneConfig& s = Scene();
        EXPECT_EQ(s.linkMode, 1);
        EXPECT_EQ(s.lockMode, 1);
        const int32_t expectedPartners[kOutputChannels] = {1, 0, 3, 2, -1, -1, 7, 6};
        EXPECT_TRUE(std::equal(std::begin(s.linkOutputs), std::end(s.linkOutputs),
                               std::begin(expectedPartners)));
        Bytes linkPayload{0, 1, 3};
        const SimScene u = unit_->Scene(0);
        for (size_t i = 0; i < k.pairs.size(); ++i) {
            const auto [from, to] = k.pairs[i];
            SCOPED_TRACE(testing::Message() << from << " -> " << to);
            const auto bf = ChannelBands(s, from);
            const auto bt = ChannelBands(s, to);
            EXPECT_TRUE(std::equal(bf.begin(), bf.end(), bt.begin()));
            EXPECT_EQ(s.channels[to].crossover, s.channels[from].crossover);
            EXPECT_EQ(s.channels[to].bypass, s.channels[from].bypass);
            EXPECT_FLOAT_EQ(s.channels[to].gain, s.channels[from].gain);
            for (int b = 0; b < kMaxBands; ++b)
                EXPECT_EQ(Bytes(u.out[to].eq[b], u.out[to].eq[b] + 7),
                          Bytes(u.out[from].eq[b], u.out[from].eq[b] + 7))
                    << "band " << b;
            EXPECT_EQ(Bytes(u.out[to].filter, u.out[to].filter + 8),
                      Bytes(u.out[from].filter, u.out[from].filter + 8));
            EXPECT_EQ(u.out[to].eqBypass, u.out[from].eqBypass);
            EXPECT_EQ(u.linkPairs[i], uint8_t(from << 4 | to));
            linkPayload.push_back(uint8_t(from));
            linkPayload.push_back(uint8_t(to));
        }
        EXPECT_EQ(Payloads(0x0E), std::vector<Bytes>{linkPayload});
        EXPECT_EQ(Payloads(0x0F), (std::vector<Bytes>{{0, 1}}));
        EXPECT_EQ(u.link, 1);
        EXPECT_EQ(u.lock, 1);
        EXPECT_TRUE(Button(QStringLiteral("btn_link_output"))->isChecked());
        EXPECT_TRUE(Button(QStringLiteral("btn_lock_output"))->isChecked());
        EXPECT_FALSE(Button("delay_link_", 0)->isEnabled());
        EXPECT_FALSE(Button("ch_output_btn_", 0)->isEnabled());

        // The second click ends link and lock without a question.
        questions_.clear();
        unit_->ClearReceived();
        ClickAndSettle(QStringLiteral("btn_link_output"));
        EXPECT_TRUE(questions_.isEmpty());
        EXPECT_EQ(Scene().linkMode, 0);
        EXPECT_EQ(Scene().lockMode, 0);
        EXPECT_EQ(Scene().linkOutputs[0], -1);
        EXPECT_EQ(Payloads(0x0F), (std::vector<Bytes>{{0, 0}}));
        EXPECT_EQ(Payloads(0x0E), (std::vector<Bytes>{{0, 0, 0}}));
        EXPECT_TRUE(Button("delay_link_", 0)->isEnabled());
        EXPECT_TRUE(Button("ch_output_btn_", 0)->isEnabled());
        EXPECT_FALSE(Button(QStringLiteral("btn_link_output"))->isChecked());
    }
}

TEST_F(OutputsTest, LinkCancelledOrWithoutPartnersStaysOff) {
    Connect();
    const SceneConfig before = Scene();
    answers_ = {ui::kCloseCancel};
    ClickAndSettle(QStringLiteral("btn_link_output"));
    EXPECT_EQ(questions_, QStringList{Resolved("${link_tips}")});
    EXPECT_EQ(Scene().linkMode, 0);
    EXPECT_EQ(Scene().lockMode, 0);
    EXPECT_TRUE(Scene() == before);
    EXPECT_FALSE(Button(QStringLiteral("btn_link_output"))->isChecked());
    EXPECT_TRUE(Sent().empty());

    // No output has its mirror role on a linkable output.
    Connect([](SimUnit& u) {
        u.EditScene(0, [](SimScene& s) {
            const uint8_t roles[kOutputChannels] = {19, 20, 21, 0, 0, 0, 24, 0};
            for (int c = 0; c < kOutputChannels; ++c) s.out[c].type = roles[c];
        });
    });
    ClickAndSettle(QStringLiteral("btn_link_output"));
    EXPECT_EQ(questions_, QStringList{Resolved("${not_linkable_tips}")});
    EXPECT_EQ(Scene().linkMode, 0);
    EXPECT_FALSE(Button(QStringLiteral("btn_link_output"))->isChecked());
    EXPECT_EQ(Payloads(0x0E), (std::vector<Bytes>{{0, 0, 0}}));
}

// --- output reset -----------------------------------------------------------------------------

TEST_F(OutputsTest, OutputResetWithEachAnswer) {
    const struct {
        int answer;
        std::array<int, kOutputChannels> shown;  // roles in the model afterwards
        std::array<int, kOutputChannels> sent;   // roles the unit holds afterwards
    } kCases[] = {
        {ui::kCloseCancel, {1, 12, 15, 0, 19, 20, 22, 23}, {1, 12, 15, 0, 19, 20, 22, 23}},
        // Pair 1 is bridged: output 3 plays output 2's role again, in the
        // tool and in the unit.
        {ui::kCloseConfirm, {6, 12, 15, 15, 19, 20, 22, 23}, {6, 12, 15, 15, 19, 20, 22, 23}},
        {ui::kCloseThird, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.answer);
        Connect([](SimUnit& u) {
            u.EditScene(0, [](SimScene& s) {
                s.out[0].type = 1;
                s.out[3].type = 0;
                s.lock = 1;
                s.bridge[1] = 1;
            });
        });
        ASSERT_EQ(Scene().lockMode, 1);
        answers_ = {k.answer};
        ClickAndSettle(QStringLiteral("btn_reset_output"));
        ASSERT_FALSE(questions_.isEmpty());
        EXPECT_EQ(questions_.front(), Resolved("${empty_output_tips}"));

        const SceneConfig& s = Scene();
        const SimScene u = unit_->Scene(0);
        for (int c = 0; c < kOutputChannels; ++c) {
            EXPECT_EQ(s.outputs[c], k.shown[size_t(c)]) << c;
            EXPECT_EQ(Text(QStringLiteral("ch_output_btn_%1").arg(c)),
                      Resolved(SpeakerLabelKey(k.shown[size_t(c)])))
                << c;
            EXPECT_EQ(u.out[c].type, k.sent[size_t(c)]) << c;
        }
        // The roles the program gives are not kept for a bridge's release.
        EXPECT_EQ(s.outputs_bk[0], 1);
        EXPECT_EQ(s.outputs_bk[3], 0);
        if (k.answer == ui::kCloseCancel) {
            EXPECT_TRUE(Sent().empty());
            EXPECT_EQ(s.lockMode, 1);
            continue;
        }
        EXPECT_EQ(s.lockMode, 0);
        EXPECT_EQ(s.linkMode, 0);
        EXPECT_EQ(u.lock, 0);
        EXPECT_EQ(u.link, 0);
        EXPECT_FALSE(Button(QStringLiteral("btn_lock_output"))->isChecked());
        EXPECT_TRUE(Button("ch_output_btn_", 0)->isEnabled());
        // One role for each output, and the bridged pair's odd output once more.
        EXPECT_EQ(Payloads(0x0D).size(), 9u);
        EXPECT_EQ(Payloads(0x0F), (std::vector<Bytes>{{0, 0}}));
        EXPECT_EQ(Payloads(0x0E), (std::vector<Bytes>{{0, 0, 0}}));
        EXPECT_EQ(Payloads(0x4C), (std::vector<Bytes>{{0, 0, 4, 0, 1, 0, 0}}));
        const std::vector<Bytes> trims = Payloads(0x08);
        EXPECT_TRUE(std::any_of(trims.begin(), trims.end(), [](const Bytes& p) {
            return p.size() == 12 && p[2] == 0 && p[3] == 7;
        }));
        EXPECT_EQ(s.currOutChannel, 0);
        EXPECT_TRUE(Button("ch_enable_", 0)->isChecked());
    }
}

// --- factory default --------------------------------------------------------------------------

TEST_F(OutputsTest, FactoryDefaultAsksSendsTheMcuCommandAndReportsTheReboot) {
    Connect([](SimUnit& u) { u.EditScene(0, [](SimScene& s) { s.out[0].type = 1; }); });
    auto pickResetDefault = [this] {
        Button(QStringLiteral("btn_option"))->click();
        ASSERT_NE(wnd_->menu(), nullptr);
        QAction* item = wnd_->menu()->item(QStringLiteral("option_item_reset_default"));
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
    };

    answers_ = {ui::kCloseCancel};
    pickResetDefault();
    Settle();
    EXPECT_EQ(questions_, QStringList{Resolved("${factory_default_tips}")});
    EXPECT_TRUE(Sent(-1, simwire::kCmdMcu).empty());

    questions_.clear();
    answers_ = {ui::kCloseConfirm, ui::kCloseConfirm};
    pickResetDefault();
    EXPECT_TRUE(window_driver::WaitUntil([this] { return questions_.size() == 2; }));
    Settle();
    EXPECT_EQ(questions_,
              (QStringList{Resolved("${factory_default_tips}"), Resolved("${device_reboot}")}));
    const std::vector<SimReceived> mcu = Sent(-1, simwire::kCmdMcu);
    ASSERT_EQ(mcu.size(), 1u);
    EXPECT_EQ(mcu[0].subcmd, 0x90);
    EXPECT_EQ(mcu[0].optype, simwire::kOpSet);
    EXPECT_TRUE(mcu[0].payload.empty());
    EXPECT_EQ(unit_->Scene(0).out[0].type, 6) << "the unit went back to its factory state";
    EXPECT_FALSE(wnd_->loading().IsOpen());
}

}  // namespace

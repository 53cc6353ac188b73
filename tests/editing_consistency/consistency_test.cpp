// Long editing sessions: a seeded stream of the user's actions on every kind of
// output control (clicks, slider moves, typed values, list choices, curve
// drags, link, lock, bridge and reset with their questions answered), and
// after every stretch the unit must hold what the tool shows: bands,
// crossovers, EQ bypass, trims, delays, mute, phase, solo, speaker roles,
// link, lock and bridges; and reading the unit back at the end gives the
// same settings again. A setting the tool shows but never sent, or sent
// wrong, or read back wrong, shows up here as a difference.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include "../support/editing_fixture.h"
#include "model/model.h"
#include "ui/menu.h"

namespace {

class Consistency : public editing::EditingTest {
  protected:
    void Open() {
        Connect();
        wnd_->show();
        wnd_->activateWindow();
        window_driver::WaitUntil([this] { return wnd_->isActiveWindow(); }, 1000);
    }

    // Differences between the model and the unit's current configuration,
    // one line each; empty when the unit holds what the tool shows.
    std::string Differences() {
        std::ostringstream out;
        const SceneConfig& s = Scene();
        const SimScene u = unit_->Scene(0);
        for (int c = 0; c < kOutputChannels; ++c) {
            const OutputChannel& ch = s.channels[c];
            const SimChannel& o = u.out[c];
            const auto bands = ChannelBands(s, c);
            for (int b = 0; b < std::clamp(ch.eqSize, 0, kMaxBands); ++b) {
                const EqBand& m = bands[size_t(b)];
                const int freq = o.eq[b][0] << 8 | o.eq[b][1];
                const double q = o.eq[b][2] + (o.eq[b][3] << 8 | o.eq[b][4]) / 1000.0;
                const double gain = o.eq[b][5] - 18.0 + o.eq[b][6] / 10.0;
                const double shownGain = m.enable != 0 ? m.gain : 0.0;
                if (freq != m.freq || std::fabs(q - m.Q) > 0.0015 ||
                    std::fabs(gain - shownGain) > 0.051)
                    out << "ch" << c << " band " << b << ": unit " << freq << "/" << q << "/"
                        << gain << " tool " << m.freq << "/" << m.Q << "/" << shownGain
                        << (m.enable ? "" : " (off)") << "\n";
            }
            const Crossover& x = ch.crossover;
            const uint8_t f[8] = {uint8_t(x.hp.type),  uint8_t(x.hp.fs >> 8), uint8_t(x.hp.fs),
                                  uint8_t(x.hp.slope), uint8_t(x.lp.type),    uint8_t(x.lp.fs >> 8),
                                  uint8_t(x.lp.fs),    uint8_t(x.lp.slope)};
            if (!std::equal(std::begin(f), std::end(f), std::begin(o.filter)))
                out << "ch" << c << " crossover differs\n";
            if (o.eqBypass != ch.bypass)
                out << "ch" << c << " bypass unit " << int(o.eqBypass) << " tool " << int(ch.bypass)
                    << "\n";
            if (int8_t(o.trim) != int(std::trunc(ch.gain)))
                out << "ch" << c << " trim unit " << int(int8_t(o.trim)) << " tool " << ch.gain
                    << "\n";
            const double delay = o.delay[0] + (o.delay[1] << 8 | o.delay[2]) / 1000.0;
            if (std::fabs(delay - ch.delay) > 0.0015)
                out << "ch" << c << " delay unit " << delay << " tool " << ch.delay << "\n";
            if (o.mute != ch.mute || o.phase != ch.phase || o.solo != ch.solo)
                out << "ch" << c << " mute/phase/solo unit " << int(o.mute) << int(o.phase)
                    << int(o.solo) << " tool " << ch.mute << ch.phase << ch.solo << "\n";
            if (s.outputs[c] >= 0 && o.type != s.outputs[c])
                out << "ch" << c << " type unit " << int(o.type) << " tool " << s.outputs[c]
                    << "\n";
        }
        if (u.link != s.linkMode) out << "link unit " << int(u.link) << "\n";
        if (u.lock != s.lockMode) out << "lock unit " << int(u.lock) << "\n";
        for (int p = 0; p < kBridgePairs; ++p)
            if (u.bridge[p] != s.bridgeOutputs[p]) out << "bridge " << p << " differs\n";
        return out.str();
    }

    // What reading the unit back changed against `before`: nothing, apart
    // from what the unit cannot hold (trims in whole dB, a switched-off band
    // comes back switched on at 0 dB).
    std::string ReadBackDifferences(const SceneConfig& before) {
        std::ostringstream out;
        const SceneConfig& s = Scene();
        for (int c = 0; c < kOutputChannels; ++c) {
            const OutputChannel& a = before.channels[c];
            const OutputChannel& b = s.channels[c];
            const auto ba = ChannelBands(before, c);
            const auto bb = ChannelBands(s, c);
            for (int n = 0; n < std::clamp(a.eqSize, 0, kMaxBands); ++n) {
                const EqBand& x = ba[size_t(n)];
                const EqBand& y = bb[size_t(n)];
                const double gain = x.enable != 0 ? x.gain : 0.0;
                if (x.freq != y.freq || std::fabs(x.Q - y.Q) > 0.0015 ||
                    std::fabs(gain - y.gain) > 0.051)
                    out << "ch" << c << " band " << n << " " << x.freq << "/" << x.Q << "/" << gain
                        << " read back " << y.freq << "/" << y.Q << "/" << y.gain << "\n";
            }
            if (!(a.crossover == b.crossover)) out << "ch" << c << " crossover\n";
            if (a.bypass != b.bypass) out << "ch" << c << " bypass\n";
            if (std::trunc(a.gain) != b.gain)
                out << "ch" << c << " gain " << a.gain << " read back " << b.gain << "\n";
            if (std::fabs(a.delay - b.delay) > 0.0015)
                out << "ch" << c << " delay " << a.delay << " read back " << b.delay << "\n";
            if (a.mute != b.mute || a.phase != b.phase || a.solo != b.solo)
                out << "ch" << c << " mute/phase/solo\n";
            if (before.outputs[c] != s.outputs[c])
                out << "ch" << c << " role " << before.outputs[c] << " read back " << s.outputs[c]
                    << "\n";
        }
        if (before.linkMode != s.linkMode || before.lockMode != s.lockMode) out << "link/lock\n";
        for (int p = 0; p < kBridgePairs; ++p)
            if (before.bridgeOutputs[p] != s.bridgeOutputs[p]) out << "bridge " << p << "\n";
        if (before.mainVolume != s.mainVolume)
            out << "main volume " << before.mainVolume << " read back " << s.mainVolume << "\n";
        return out.str();
    }

    template <class T>
    T* Pick(const char* family, int index) {
        return Find<T>(family, index);
    }

    // A click on a channel's menu button, then on the item when the menu
    // offers it enabled (a locked or linked window may not).
    void MenuPick(const char* family, int channel, const char* item) {
        auto* b = Pick<QAbstractButton>(family, channel);
        if (b == nullptr || !b->isEnabled()) return;
        b->click();
        if (wnd_->menu() == nullptr) return;
        if (QAction* a = wnd_->menu()->item(QString::fromLatin1(item)); a && a->isEnabled())
            a->trigger();
        else
            wnd_->menu()->menu()->close();
    }

    // One random action of the user; returns what it was.
    std::string Act(std::mt19937& rng) {
        auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
        const int ch = pick(kOutputChannels);
        const int band = pick(kMaxBands);
        std::ostringstream what;
        switch (pick(21)) {
            case 0:
                what << "select " << ch;
                if (auto* b = Pick<QAbstractButton>("ch_enable_", ch)) b->click();
                break;
            case 1: {
                static const char* const kFlags[] = {"ch_mute_", "ch_solo_", "ch_phase_"};
                const char* family = kFlags[pick(3)];
                what << family << ch;
                if (auto* b = Pick<QAbstractButton>(family, ch)) b->click();
                break;
            }
            case 2:
                what << "band switch " << band;
                if (auto* b = Pick<QAbstractButton>("pt_enable_", band); b && b->isEnabled())
                    b->click();
                break;
            case 3: {
                const int v = pick(301) - 180;
                what << "band slider " << band << " " << v;
                if (auto* s = Pick<QSlider>("eq_slider_", band); s && s->isEnabled())
                    s->setSliderPosition(v);
                break;
            }
            case 4: {
                static const char* const kFields[] = {"eq_freq_", "eq_q_", "eq_gain_"};
                static const char* const kTexts[] = {"1K5",   "250",  "40",  "0.7", "-4.5",
                                                     "25000", "3.14", "abc", "12",  "80"};
                const char* family = kFields[pick(3)];
                const char* text = kTexts[pick(10)];
                what << "type " << family << band << " '" << text << "'";
                if (auto* e = Pick<QLineEdit>(family, band); e && e->isEnabled()) {
                    e->setFocus(Qt::MouseFocusReason);
                    e->selectAll();
                    QTest::keyClicks(e, QString::fromLatin1(text));
                    e->clearFocus();
                }
                break;
            }
            case 5: {
                static const char* const kLists[] = {"hp_type", "lp_type", "hp_slop", "lp_slop"};
                const char* name = kLists[pick(4)];
                auto* c = Find<QComboBox>(QString::fromLatin1(name));
                const int i = c != nullptr ? pick(c->count()) : 0;
                what << name << " " << i;
                if (c != nullptr) {
                    c->setCurrentIndex(i);
                    emit c->activated(i);
                }
                break;
            }
            case 6: {
                static const char* const kTexts[] = {"80", "2K", "15000", "10", "30000", "500"};
                const char* name = pick(2) ? "hp_freq" : "lp_freq";
                const char* text = kTexts[pick(6)];
                what << "type " << name << " '" << text << "'";
                if (auto* e = Find<QLineEdit>(QString::fromLatin1(name))) {
                    e->setFocus(Qt::MouseFocusReason);
                    e->selectAll();
                    QTest::keyClicks(e, QString::fromLatin1(text));
                    QTest::keyClick(e, Qt::Key_Return);
                }
                break;
            }
            case 7: {
                const int v = pick(601) - 600;  // any tenth of a dB
                what << "volume " << ch << " " << v;
                if (auto* s = Pick<QSlider>("slider_ch_volume_", ch)) s->setSliderPosition(v);
                break;
            }
            case 8: {
                const int v = pick(15001);
                what << "delay " << ch << " " << v;
                if (auto* s = Pick<QSlider>("slider_ch_delay_", ch)) s->setSliderPosition(v);
                break;
            }
            case 9: {
                auto* eq = Find<UIEqualizer>(QStringLiteral("equalizer"));
                const int count =
                    std::clamp(Scene().channels[Scene().currOutChannel].eqSize, 0, kMaxBands);
                if (eq == nullptr || count == 0) break;
                const int b = pick(count);
                const QPoint from = eq->bandPoint(b);
                const QPoint to(eq->FreqToX(20.0 * std::pow(1000.0, pick(1000) / 1000.0)),
                                eq->GainToY(float(pick(25) - 15)));
                what << "drag band " << b;
                auto mouse = [&](QEvent::Type type, QPoint pt, Qt::MouseButtons held) {
                    const Qt::MouseButton button =
                        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
                    QMouseEvent e(type, QPointF(pt), eq->mapToGlobal(QPointF(pt)), button, held,
                                  Qt::NoModifier);
                    QApplication::sendEvent(eq, &e);
                };
                mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
                mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
                mouse(QEvent::MouseMove, to, Qt::LeftButton);
                mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
                break;
            }
            case 10: {
                static const char* const kButtons[] = {"btn_bypass", "btn_reset_eq", "btn_arg_eq",
                                                       "btn_lock_output", "btn_link_output"};
                const char* name = kButtons[pick(5)];
                answers_ = {pick(2) + 1};  // confirm, or the second choice / third button
                what << name << " answer " << answers_.front();
                if (auto* b = Find<QAbstractButton>(QString::fromLatin1(name)); b && b->isEnabled())
                    b->click();
                answers_.clear();
                break;
            }
            case 11: {
                const int pair = pick(kBridgePairs);
                what << "bridge " << pair;
                if (auto* b = Pick<QAbstractButton>("ch_bridge_", pair)) b->click();
                break;
            }
            case 12: {
                const int v = pick(67);
                what << "main volume " << v;
                if (auto* s = Find<QSlider>(QStringLiteral("slider_main_volume")))
                    s->setSliderPosition(v);
                break;
            }
            case 13: {
                static const char* const kTexts[] = {"600", "100", "7.5", "${off}", "-3", "abc"};
                const char* family = pick(2) ? "edit_ch_delay_" : "edit_ch_volume_";
                const char* text = kTexts[pick(6)];
                what << "type " << family << ch << " '" << text << "'";
                if (auto* e = Pick<QLineEdit>(family, ch)) {
                    e->setFocus(Qt::MouseFocusReason);
                    e->selectAll();
                    QTest::keyClicks(e, QString::fromLatin1(text));
                    QTest::keyClick(e, Qt::Key_Return);
                }
                break;
            }
            case 18: {
                // Arrow keys and the wheel's steps on a band, corner, volume or delay field.
                static const char* const kFamilies[] = {"eq_freq_", "eq_q_", "eq_gain_",
                                                        "edit_ch_volume_", "edit_ch_delay_"};
                const int f = pick(7);
                QLineEdit* e =
                    f < 5 ? Pick<QLineEdit>(kFamilies[f], f < 3 ? band : ch)
                          : Find<QLineEdit>(QString::fromLatin1(f == 5 ? "hp_freq" : "lp_freq"));
                const bool up = pick(2) == 0;
                what << "step " << (e != nullptr ? e->objectName().toStdString() : "?")
                     << (up ? " up" : " down");
                if (e != nullptr && e->isEnabled()) {
                    e->setFocus(Qt::MouseFocusReason);
                    QTest::keyClick(e, up ? Qt::Key_Up : Qt::Key_Down);
                    e->clearFocus();
                }
                break;
            }
            case 19: {
                // A crossover marker or a Q handle dragged on the curve.
                auto* eq = Find<UIEqualizer>(QStringLiteral("equalizer"));
                if (eq == nullptr) break;
                const bool high = pick(2) == 0;
                const auto box = high ? eq->hpBox() : eq->lpBox();
                const QPoint from((box.left + box.right) / 2, (box.top + box.bottom) / 2);
                const QPoint to(eq->FreqToX(20.0 * std::pow(1000.0, pick(1000) / 1000.0)),
                                from.y());
                what << "drag " << (high ? "high" : "low") << "-pass marker";
                auto mouse = [&](QEvent::Type type, QPoint pt, Qt::MouseButtons held) {
                    const Qt::MouseButton button =
                        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
                    QMouseEvent e(type, QPointF(pt), eq->mapToGlobal(QPointF(pt)), button, held,
                                  Qt::NoModifier);
                    QApplication::sendEvent(eq, &e);
                };
                mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
                mouse(QEvent::MouseMove, to, Qt::LeftButton);
                mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
                break;
            }
            case 20: {
                static const char* const kTexts[] = {"250", "12", "3.5", "0"};
                const int type = 1 + pick(SPK_TYPE_COUNT - 1);
                const char* text = kTexts[pick(4)];
                what << "distance " << type << " '" << text << "'";
                if (auto* e = Pick<QLineEdit>("spk_delay_", type); e && e->isEnabled()) {
                    e->setFocus(Qt::MouseFocusReason);
                    e->selectAll();
                    QTest::keyClicks(e, QString::fromLatin1(text));
                    QTest::keyClick(e, Qt::Key_Return);
                    e->clearFocus();
                }
                break;
            }
            case 14: {
                auto* c = Find<QComboBox>(QStringLiteral("comb_ch_unit"));
                const int i = pick(3);
                what << "unit " << i;
                if (c != nullptr) {
                    c->setCurrentIndex(i);
                    emit c->activated(i);
                }
                break;
            }
            case 15: {
                static const char* const kRoles[] = {"output_item_empty",
                                                     "output_menu_front_left_high_freq",
                                                     "output_menu_front_left_all_freq",
                                                     "output_menu_front_right_mid_low_freq",
                                                     "output_menu_rear_left_low_freq",
                                                     "output_menu_center_all_freq",
                                                     "output_menu_subwoof_left",
                                                     "output_menu_subwoof_low"};
                const char* role = kRoles[pick(8)];
                what << "role " << ch << " " << role;
                MenuPick("ch_output_btn_", ch, role);
                break;
            }
            case 16: {
                const std::string item = "link_group_" + std::to_string(pick(4));
                what << "trim link " << ch << " " << item;
                MenuPick("ch_synchronize_", ch, item.c_str());
                break;
            }
            default: {
                if (pick(2) == 0) {
                    const std::string item = "delay_link_group_" + std::to_string(pick(4));
                    what << "delay link " << ch << " " << item;
                    MenuPick("delay_link_", ch, item.c_str());
                    break;
                }
                const int choice = pick(3);  // 0 cancel, 1 default roles, 2 emptied
                what << "output reset " << choice;
                answers_ = {choice};
                if (auto* b = Find<QAbstractButton>(QStringLiteral("btn_reset_output"))) b->click();
                answers_.clear();
                break;
            }
        }
        return what.str();
    }
};

TEST_F(Consistency, TheUnitHoldsWhatTheToolShowsAfterLongEditingSessions) {
    // The stream reaches the menus too: link groups and roles were set.
    bool sawTrimGroup = false, sawDelayGroup = false, sawRole = false;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        Open();
        std::mt19937 rng(seed);
        std::vector<std::string> done;
        for (int round = 0; round < 8; ++round) {
            for (int i = 0; i < 20; ++i) {
                done.push_back(Act(rng));
                window_driver::WaitUntil([] { return false; }, 1);
            }
            Drain();
            for (int c = 0; c < kOutputChannels; ++c) {
                sawTrimGroup = sawTrimGroup || Scene().linkSel[c] > 0;
                sawDelayGroup = sawDelayGroup || Scene().delayLinkSel[c] > 0;
                sawRole = sawRole || (Scene().outputs[c] > 0 && Scene().outputs[c] != 6 &&
                                      Scene().outputs[c] % 6 != 0);
            }
            const std::string diff = Differences();
            if (!diff.empty()) {
                std::string recent;
                for (size_t k = done.size() > 20 ? done.size() - 20 : 0; k < done.size(); ++k)
                    recent += "  " + done[k] + "\n";
                FAIL() << "after " << done.size() << " actions:\n"
                       << diff << "last actions:\n"
                       << recent;
            }
        }
        // Reading the unit back gives the same settings.
        const SceneConfig before = Scene();
        ASSERT_TRUE(window_driver::ClickConnect(*wnd_));
        ASSERT_TRUE(
            window_driver::WaitUntil([this] { return window_driver::Disconnected(*wnd_); }));
        ASSERT_TRUE(window_driver::ClickConnect(*wnd_));
        ASSERT_TRUE(window_driver::WaitUntil([this] { return window_driver::Connected(*wnd_); }));
        EXPECT_EQ(ReadBackDifferences(before), "");
        wnd_.reset();
    }
    EXPECT_TRUE(sawTrimGroup);
    EXPECT_TRUE(sawDelayGroup);
    EXPECT_TRUE(sawRole);
}

}  // namespace

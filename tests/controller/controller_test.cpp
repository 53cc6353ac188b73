// The controller inside the real main window, talking to the simulated unit
// through the real link, framing, decoders and window messages: connecting,
// reading back, the connect button, the firmware comparison, foreign and
// boot-loader units, lost handshakes, the unit's DSP going off and the unit
// going away (in-process and behind a socket).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <cmath>
#include <optional>
#include <thread>

#include "app/equalizer_manager.h"
#include "base/identity.h"
#include "base/log.h"
#include "base/marker.h"
#include "base/timing.h"
#include "curve_view/ui_equalizer.h"
#include "curves/response.h"
#include "device/socket_port.h"
#include "model/model.h"
#include "simulator/sim_server.h"
#include "simulator/sim_unit.h"
#include "ui/language.h"
#include "ui/modal.h"
#include "ui/skin.h"
#include "units/sim_port.h"
#include "window_driver.h"

namespace {

void EnsureApp() {
    ASSERT_TRUE(window_driver::EnsureSkinnedApp("controller_tests"));
}

using window_driver::WaitUntil;

// Lets posted messages that might still come arrive.
void Settle(int ms = 150) {
    WaitUntil([] { return false; }, ms);
}

QString Resolved(const char* key) {
    return ui::resolve(QString::fromLatin1(key));
}

class ControllerTest : public ::testing::Test {
  protected:
    ControllerTest() { EnsureApp(); }

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        previousCwd_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());  // marker files live here
        timing_.replyMs = 400;
        timing_.workerShortMs = 20;
        timing_.workerLongMs = 500;
        timing_.writeFlagMs = 200;
        timing_.unitWatchMs = 20;
        timing_.socketHelloMs = 500;
        ui::setLanguage(QString::fromLatin1(ui::kLanguageEnglish));
        ui::setResponder([this](const ui::ModalRequest& r) -> std::optional<ui::ModalAnswer> {
            if (r.kind == QLatin1String("LoadingWnd")) return std::nullopt;  // shown for real
            messages_.push_back(r.text);
            return ui::ModalAnswer{ui::kCloseConfirm, {}};
        });
        ASSERT_TRUE(LogOpen(dir_.filePath(QStringLiteral("save.log")).toStdString()));
    }

    void TearDown() override {
        wnd_.reset();
        ui::setResponder({});
        LogClose();
        QDir::setCurrent(previousCwd_);
    }

    void Make(std::unique_ptr<HidPort> port, std::string watchPath = {}) {
        wnd_ = std::make_unique<CMainWnd>(window_driver::WindowConfig(dir_.path(), timing_));
        ASSERT_TRUE(wnd_->CreateWithController(std::move(port), std::move(watchPath)));
    }
    void MakeSim(const SimUnitOptions& options = {}) {
        if (!unit_) unit_ = std::make_shared<SimUnit>(options);
        Make(std::make_unique<SimPort>(unit_));
    }

    EqualizerManager& Ctrl() { return *wnd_->controller(); }
    bool Connected() { return window_driver::Connected(*wnd_); }
    bool Disconnected() { return window_driver::Disconnected(*wnd_); }
    QAbstractButton* Button(const QString& name) { return wnd_->find<QAbstractButton>(name); }
    QString Text(const QString& name) {
        if (auto* e = wnd_->find<QLineEdit>(name)) return e->text();
        if (auto* b = wnd_->find<QAbstractButton>(name)) return b->text();
        return QStringLiteral("<missing %1>").arg(name);
    }
    void ClickConnect() { ASSERT_TRUE(window_driver::ClickConnect(*wnd_)); }
    bool Shown(const QString& text) const { return messages_.contains(text); }
    // The log so far: the file is closed (which flushes it) and opened anew;
    // what it held is kept here.
    QString ReadLog() {
        const QString path = dir_.filePath(QStringLiteral("save.log"));
        LogClose();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) logSoFar_ += QString::fromUtf8(f.readAll());
        f.close();
        LogOpen(path.toStdString());
        return logSoFar_;
    }
    int CountGets() const {
        int n = 0;
        for (const SimReceived& r : unit_->Received())
            if (r.valid && r.cmd == simwire::kCmdDsp && r.optype == simwire::kOpGet) ++n;
        return n;
    }
    // Queues one harmless command: the sending thread then reads what the
    // unit has to say.
    void PokeUnit() { Ctrl().link().Mute_Ctrl(0, false); }

    QTemporaryDir dir_;
    QString previousCwd_;
    Timing timing_;  // the window's and its link's waits, shortened in SetUp
    std::shared_ptr<SimUnit> unit_;
    std::unique_ptr<CMainWnd> wnd_;
    QStringList messages_;
    QString logSoFar_;
};

// --- reading back a non-default unit ------------------------------------------------

void SetBand(SimScene& s, int ch, int band, int freq, double q, double gain) {
    uint8_t* b = s.out[ch].eq[band];
    b[0] = uint8_t(freq >> 8);
    b[1] = uint8_t(freq);
    const int qi = int(q);
    const int qf = int(std::lround((q - qi) * 1000));
    b[2] = uint8_t(qi);
    b[3] = uint8_t(qf >> 8);
    b[4] = uint8_t(qf);
    const double g = gain + 18.0;
    b[5] = uint8_t(int(g));
    b[6] = uint8_t(std::lround((g - int(g)) * 10));
}

void SetFilter(SimScene& s, int ch, int hpType, int hpFreq, int hpSlope, int lpType, int lpFreq,
               int lpSlope) {
    uint8_t* f = s.out[ch].filter;
    f[0] = uint8_t(hpType);
    f[1] = uint8_t(hpFreq >> 8);
    f[2] = uint8_t(hpFreq);
    f[3] = uint8_t(hpSlope);
    f[4] = uint8_t(lpType);
    f[5] = uint8_t(lpFreq >> 8);
    f[6] = uint8_t(lpFreq);
    f[7] = uint8_t(lpSlope);
}

TEST_F(ControllerTest, ReadsBackTheUnitIntoModelControlsAndCurves) {
    unit_ = std::make_shared<SimUnit>();
    // Speaker roles with link partners: 0 FL tweeter <-> 1 FR tweeter,
    // 2 FL woofer <-> 3 FR woofer; the rest rear, centre and subwoofers.
    const uint8_t types[kOutputChannels] = {1, 7, 3, 9, 15, 18, 21, 24};
    unit_->EditScene(0, [&](SimScene& s) {
        for (int c = 0; c < kOutputChannels; ++c) s.out[c].type = types[c];
        SetBand(s, 0, 0, 63, 2.5, -6.5);
        SetBand(s, 0, 4, 1000, 1.414, 4.0);
        SetBand(s, 3, 30, 18000, 0.707, -12.0);
        s.out[0].eqBypass = 0;
        s.out[3].eqBypass = 0;
        SetFilter(s, 0, 2, 2500, 4, 3, 19000, 2);
        s.out[5].delay[0] = 3;  // 3.250 ms
        s.out[5].delay[1] = 0;
        s.out[5].delay[2] = 250;
        s.out[2].trim = uint8_t(-9);
        s.out[4].mute = 1;
        s.out[6].phase = 1;
        s.out[7].solo = 1;
        s.mix[2][0] = 0x05;  // source 2 inputs 0 and 2 into output 0
        s.mix[2][7] = 0x02;
        s.link = 1;
        s.linkPairs[0] = 0x01;
        s.lock = 1;
        s.bridge[1] = 1;
    });
    unit_->EditSwitches([](SimSwitches& sw) {
        sw.source = 83;  // source 2
        sw.acc = 4;
        sw.ampMute = 0;  // amplifier on
        sw.remOut1 = 1;
        sw.spkOhm = 1;
        sw.noiseGate = 0;
    });
    {
        // Names go in through the unit's own command, as the scene window would.
        DeviceLink namer(
            std::make_unique<SimPort>(unit_), [](Posted) {}, timing_);
        ASSERT_TRUE(namer.OpenHIDDevice());
        ASSERT_TRUE(namer.SetSceneName(1, "Bass", 4));
        ASSERT_TRUE(namer.SetSceneName(10, "LongName12", 10));
        namer.CloseHIDDevice(false);
    }

    MakeSim();
    ASSERT_TRUE(WaitUntil([&] { return Connected(); })) << ReadLog().toStdString();

    const SceneConfig& s = Ctrl().model().current;
    // --- model ---
    EXPECT_EQ(s.model, kModelNumber);
    EXPECT_EQ(s.mainVersion, 1);
    EXPECT_EQ(s.slaveVersion, 20);
    EXPECT_EQ(s.currSource, 2);
    for (int c = 0; c < kOutputChannels; ++c) EXPECT_EQ(s.outputs[c], types[c]) << c;
    const auto b0 = ChannelBands(s, 0);
    EXPECT_EQ(b0[0].freq, 63);
    EXPECT_NEAR(b0[0].Q, 2.5, 1e-3);
    EXPECT_NEAR(b0[0].gain, -6.5, 1e-4);
    EXPECT_EQ(b0[4].freq, 1000);
    EXPECT_NEAR(ChannelBands(s, 3)[30].gain, -12.0, 1e-4);
    EXPECT_EQ(s.channels[0].crossover.hp.fs, 2500);
    EXPECT_EQ(s.channels[0].crossover.hp.type, 2);
    EXPECT_EQ(s.channels[0].crossover.hp.slope, 4);
    EXPECT_EQ(s.channels[0].crossover.lp.fs, 19000);
    EXPECT_NEAR(s.channels[5].delay, 3.25, 1e-4);
    EXPECT_EQ(s.channels[4].mute, 1);
    EXPECT_EQ(s.channels[6].phase, 1);
    EXPECT_EQ(s.channels[7].solo, 1);
    EXPECT_EQ(s.inputs[2][0], 0x05);
    EXPECT_EQ(s.linkMode, 1);
    EXPECT_EQ(s.lockMode, 1);
    EXPECT_EQ(s.linkOutputs[0], 1);
    EXPECT_EQ(s.linkOutputs[2], 3);
    EXPECT_EQ(s.bridgeOutputs[1], 1);
    EXPECT_EQ(s.acc, 4);
    const SceneName& n1 = Ctrl().model().sceneNames[0];
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(n1.data()), 4),
              QStringLiteral("Bass"));
    const SceneName& n10 = Ctrl().model().sceneNames[9];
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(n10.data()), 8),
              QStringLiteral("LongName"));

    // --- controls ---
    for (int c = 0; c < kOutputChannels; ++c)
        EXPECT_EQ(Text(QStringLiteral("ch_output_btn_%1").arg(c)),
                  Resolved(SpeakerLabelKey(types[c])))
            << c;
    EXPECT_EQ(wnd_->find<QComboBox>(QStringLiteral("btn_input_source"))->currentIndex(), 2);
    EXPECT_EQ(Text(QStringLiteral("eq_freq_0")), QStringLiteral("63"));
    EXPECT_EQ(Text(QStringLiteral("eq_q_0")), QStringLiteral("2.500"));
    EXPECT_EQ(Text(QStringLiteral("eq_gain_0")), QStringLiteral("-6.5"));
    EXPECT_EQ(wnd_->find<QSlider>(QStringLiteral("eq_slider_0"))->value(), -65);
    EXPECT_TRUE(Button(QStringLiteral("pt_enable_4"))->isChecked());
    EXPECT_EQ(Text(QStringLiteral("hp_freq")), QStringLiteral("2500Hz"));
    EXPECT_EQ(Text(QStringLiteral("lp_freq")), QStringLiteral("19000Hz"));
    EXPECT_EQ(wnd_->find<QComboBox>(QStringLiteral("hp_type"))->currentIndex(), 2);
    EXPECT_EQ(wnd_->find<QComboBox>(QStringLiteral("hp_slop"))->currentIndex(), 4);
    EXPECT_EQ(Text(QStringLiteral("edit_ch_delay_5")), QStringLiteral("3.250"));
    EXPECT_EQ(wnd_->find<QSlider>(QStringLiteral("slider_ch_delay_5"))->value(), 3250);
    EXPECT_EQ(wnd_->find<QSlider>(QStringLiteral("slider_ch_volume_2"))->value(),
              int(std::lround(s.channels[2].gain * 10)));
    EXPECT_NE(s.channels[2].gain, 0.0f);
    EXPECT_TRUE(Button(QStringLiteral("ch_mute_4"))->isChecked());
    EXPECT_TRUE(Button(QStringLiteral("ch_phase_6"))->isChecked());
    EXPECT_TRUE(Button(QStringLiteral("ch_solo_7"))->isChecked());
    EXPECT_TRUE(Button(QStringLiteral("option_ch_in0_0"))->isChecked());
    EXPECT_FALSE(Button(QStringLiteral("option_ch_in1_0"))->isChecked());
    EXPECT_TRUE(Button(QStringLiteral("option_ch_in2_0"))->isChecked());
    EXPECT_TRUE(Button(QStringLiteral("option_ch_in1_7"))->isChecked());
    EXPECT_TRUE(Button(QStringLiteral("btn_link_output"))->isChecked());
    EXPECT_TRUE(Button(QStringLiteral("btn_lock_output"))->isChecked());
    EXPECT_FALSE(Button(QStringLiteral("ch_output_btn_0"))->isEnabled());  // locked
    EXPECT_TRUE(Button(QStringLiteral("ch_bridge_1"))->isChecked());
    EXPECT_TRUE(Button(QStringLiteral("bridge_checkbox_1"))->isChecked());
    EXPECT_FALSE(Button(QStringLiteral("ch_bridge_0"))->isChecked());
    EXPECT_EQ(Text(QStringLiteral("edit_acc")), QStringLiteral("4"));
    EXPECT_EQ(Text(QStringLiteral("btn_amp_onoff")), Resolved("${amp_on}"));
    EXPECT_EQ(Text(QStringLiteral("btn_rem_out1_onoff")), Resolved("${rem_out1_on}"));
    EXPECT_EQ(Text(QStringLiteral("btn_rem_out2_onoff")), Resolved("${rem_out2_off}"));
    EXPECT_EQ(Text(QStringLiteral("btn_2ohm_spk")), Resolved("${btn_2ohm_spk}"));
    EXPECT_EQ(Text(QStringLiteral("btn_noise_gate")), Resolved("${btn_noise_gate_off}"));
    EXPECT_EQ(Text(QStringLiteral("btn_bypass")), Resolved("${bypass_eq}"));

    // --- curves: the current channel's curve is the one the response math gives ---
    double freq[kCurvePoints];
    double db[kCurvePoints];
    double db3[kCurvePoints];
    ComputeChannelCurve(s, 0, freq, db);
    ComputeChannelCurve(s, 3, freq, db3);
    for (int i = 0; i < kCurvePoints; i += 37) {
        EXPECT_DOUBLE_EQ(Ctrl().curves().curveDb[0][i], db[i]) << i;
        EXPECT_DOUBLE_EQ(Ctrl().curves().curveDb[3][i], db3[i]) << i;
    }
    auto* view = wnd_->find<UIEqualizer>(QStringLiteral("equalizer"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->currentChannel(), 0);
    ASSERT_EQ(view->curveCount(), kOutputChannels);
    for (int i = 0; i < kCurvePoints; i += 51) EXPECT_DOUBLE_EQ(view->curveDb(0)[i], db[i]);
    EXPECT_EQ(view->bandCount(), s.channels[0].eqSize);
    EXPECT_FALSE(view->channelVisible(3));
    EXPECT_EQ(view->dragAllDirection(), 0);  // the panel starts in GEQ mode
    for (int i = 0; i < view->bandCount(); ++i)
        EXPECT_EQ(view->band(i).freq, ChannelBands(s, 0)[size_t(i)].freq) << i;
    EXPECT_EQ(view->hpFreq(), s.channels[0].crossover.hp.fs);

    // Showing another channel adds its curve.
    Button(QStringLiteral("ch_show_3"))->click();
    EXPECT_TRUE(view->channelVisible(3));
    for (int i = 0; i < kCurvePoints; i += 51) EXPECT_DOUBLE_EQ(view->curveDb(3)[i], db3[i]);

    const QString log = ReadLog();
    for (const char* line : {"Connect OK！", "Read mcu value thread start!", "PC_UI_Status_Init",
                             "PC_UI_Status_Init done", "Read mcu value thread end!"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
}

// --- the connect button ---------------------------------------------------------------

TEST_F(ControllerTest, ConnectButtonTogglesAndReadsBackAgain) {
    MakeSim();
    ASSERT_TRUE(WaitUntil([&] { return Connected(); }));
    QAbstractButton* b = Button(QStringLiteral("btnConnect"));
    EXPECT_EQ(b->text(), Resolved("${btn_connected}"));
    EXPECT_EQ(b->property("textColor").value<QColor>().rgba(), 0xFFFFFFFFu);
    EXPECT_TRUE(b->isChecked());
    EXPECT_TRUE(Ctrl().link().queue_enabled());
    EXPECT_TRUE(unit_->PcConnected());

    ClickConnect();
    ASSERT_TRUE(WaitUntil([&] { return Disconnected(); }));
    EXPECT_EQ(b->text(), Resolved("${btn_disconnected}"));
    EXPECT_EQ(b->property("textColor").value<QColor>().rgba(), 0xFFFF0000u);
    EXPECT_FALSE(b->isChecked());
    EXPECT_FALSE(Ctrl().link().IsConnected());
    EXPECT_FALSE(unit_->PcConnected());  // the leave was announced
    EXPECT_EQ(Ctrl().model().current.model, -1);
    EXPECT_FALSE(Ctrl().link().queue_enabled());

    // The unit changed while we were away: the second connection reads it again.
    unit_->EditScene(0, [](SimScene& s) { s.out[1].type = 20; });
    unit_->ClearReceived();
    ClickConnect();
    ASSERT_TRUE(WaitUntil([&] { return Connected(); }));
    EXPECT_EQ(Ctrl().model().current.outputs[1], 20);
    EXPECT_EQ(Ctrl().model().current.model, kModelNumber);
    EXPECT_GT(CountGets(), 100);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('|')).toStdString();
}

TEST_F(ControllerTest, ConnectWithoutUnitFailsAndTellsOnlyWhenAsked) {
    unit_ = std::make_shared<SimUnit>();
    unit_->Unplug();
    MakeSim();
    Settle();
    // The attempt at start says nothing.
    EXPECT_TRUE(Disconnected());
    EXPECT_TRUE(messages_.isEmpty());
    ClickConnect();
    ASSERT_TRUE(WaitUntil([&] { return Shown(Resolved("${device_connect_fail}")); }));
    EXPECT_TRUE(Disconnected());
    EXPECT_EQ(Text(QStringLiteral("btnConnect")), Resolved("${btn_disconnected}"));
    EXPECT_TRUE(ReadLog().contains(
        QStringLiteral("Can not conect usb devices, please connect devices again!")));
    // The unit plugged in: its arrival connects.
    unit_->Replug();
    Ctrl().DevicePlugin();
    ASSERT_TRUE(WaitUntil([&] { return Connected(); }));
}

TEST_F(ControllerTest, UpgradeStateFreezesEveryConnectionAction) {
    MakeSim();
    ASSERT_TRUE(WaitUntil([&] { return Connected(); }));
    Ctrl().link().status().sys_upg_status.store(UPG_START);
    ClickConnect();
    Ctrl().DevicePlugOut();
    Ctrl().Disconnect();
    Settle();
    EXPECT_TRUE(Ctrl().link().IsConnected());
    EXPECT_EQ(Ctrl().connectState(), ConnectState::Connected);
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_TRUE(ReadLog().contains(QStringLiteral("sys_upg_status UPG_ENTER or UPG_START")));
    Ctrl().link().status().sys_upg_status.store(UPG_IDLE);
}

// --- firmware comparison --------------------------------------------------------------

struct FirmwareCase {
    int main, sub;
    bool marker;  // "noForceUpdate.ini" present
    bool forceUpdate, newer;
};

class FirmwareTest : public ControllerTest, public ::testing::WithParamInterface<FirmwareCase> {};

TEST_P(FirmwareTest, PostsTheMessageTheVersionCallsFor) {
    const FirmwareCase c = GetParam();
    if (c.marker) {
        QFile f(QDir::current().filePath(QString::fromLatin1(kMarkerNoForceUpdate)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    SimUnitOptions o;
    o.fwMain = c.main;
    o.fwSub = c.sub;
    MakeSim(o);
    ASSERT_TRUE(WaitUntil([&] { return Connected(); }));
    Settle();
    EXPECT_EQ(ReadLog().contains(QStringLiteral("WM_FORCE_UPDATE")), c.forceUpdate);
    const QString newer =
        ui::formatText(Resolved("${dsp_fw_new_tips}"), {c.main, c.sub, kInnerFwMain, kInnerFwSub});
    EXPECT_EQ(Shown(newer), c.newer) << messages_.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages_.size(), c.newer ? 1 : 0);
    EXPECT_TRUE(Connected());
}

INSTANTIATE_TEST_SUITE_P(Versions, FirmwareTest,
                         ::testing::Values(FirmwareCase{1, 20, false, false, false},
                                           FirmwareCase{1, 19, false, true, false},
                                           FirmwareCase{0, 30, false, true, false},
                                           FirmwareCase{1, 21, false, false, true},
                                           FirmwareCase{2, 0, false, false, true},
                                           FirmwareCase{1, 20, true, false, false},
                                           FirmwareCase{1, 19, true, false, false},
                                           FirmwareCase{0, 30, true, false, false},
                                           FirmwareCase{1, 21, true, false, true},
                                           FirmwareCase{2, 0, true, false, true}));

// --- units that are not ours or not ready ------------------------------------------------

TEST_F(ControllerTest, AnotherModelIsNamedAndLetGo) {
    SimUnitOptions o;
    o.model = 77;
    MakeSim(o);
    ASSERT_TRUE(WaitUntil([&] { return Shown(Resolved("${device_not_match}") + " 77"); }))
        << messages_.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(WaitUntil([&] { return Disconnected(); }));
    EXPECT_FALSE(Ctrl().link().IsConnected());
    EXPECT_EQ(Ctrl().model().current.model, -1);
    EXPECT_EQ(CountGets(), 0);  // nothing was asked of a foreign unit
    EXPECT_FALSE(ReadLog().contains(QStringLiteral("WM_FORCE_UPDATE")));
}

TEST_F(ControllerTest, BootLoaderUnitStopsAfterTheHandshake) {
    SimUnitOptions o;
    o.bootloader = true;
    MakeSim(o);
    ASSERT_TRUE(WaitUntil([&] { return Shown(Resolved("${device_status_unnormal}")); }))
        << messages_.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !Ctrl().readBackRunning() && !wnd_->loading().IsOpen(); }));
    Settle();
    EXPECT_EQ(CountGets(), 0);
    EXPECT_EQ(Ctrl().link().mcu_is_normal_mode(), 0);
    // Left to the upgrade: still open, never shown as connected, queue off.
    EXPECT_TRUE(Ctrl().link().IsConnected());
    EXPECT_EQ(Ctrl().connectState(), ConnectState::Connecting);
    EXPECT_FALSE(Ctrl().link().queue_enabled());
    EXPECT_FALSE(ReadLog().contains(QStringLiteral("WM_FORCE_UPDATE")));
}

TEST_F(ControllerTest, SilentHandshakeEndsInConnectFailure) {
    timing_.replyMs = 100;
    unit_ = std::make_shared<SimUnit>();
    unit_->SetLatencyMs(timing_.replyMs * 3);  // every answer comes too late
    MakeSim();
    ASSERT_TRUE(WaitUntil([&] { return Shown(Resolved("${device_connect_fail}")); }));
    ASSERT_TRUE(WaitUntil([&] { return Disconnected(); }));
    EXPECT_FALSE(Ctrl().link().IsConnected());
    EXPECT_EQ(Ctrl().model().current.model, -1);
    EXPECT_EQ(CountGets(), 0);
}

TEST_F(ControllerTest, DspSwitchedOffDisconnects) {
    MakeSim();
    ASSERT_TRUE(WaitUntil([&] { return Connected(); }));
    unit_->SendFrame(simwire::kCmdDsp, 0x46, simwire::kOpUpdate, {0});
    PokeUnit();
    ASSERT_TRUE(WaitUntil([&] { return Shown(Resolved("${dsp_is_off}")); }));
    EXPECT_TRUE(Disconnected());
    EXPECT_FALSE(Ctrl().link().IsConnected());
    EXPECT_TRUE(ReadLog().contains(QStringLiteral("DSP_DSP_STATUS on_off = 0")));
}

TEST_F(ControllerTest, DspStatusOnDisconnectsWithoutMessage) {
    MakeSim();
    ASSERT_TRUE(WaitUntil([&] { return Connected(); }));
    unit_->SendFrame(simwire::kCmdDsp, 0x46, simwire::kOpUpdate, {1});
    PokeUnit();
    ASSERT_TRUE(WaitUntil([&] { return Disconnected(); }));
    Settle();
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(ControllerTest, MainVolumeReportEndsTheVolumeTimer) {
    timing_.mainVolumeTimerMs = 20;
    MakeSim();
    ASSERT_TRUE(WaitUntil([&] { return Connected(); }));
    unit_->EditSwitches([](SimSwitches& sw) { sw.volume = uint8_t(-10); });
    wnd_->StartMainVolumeTimer();
    ASSERT_TRUE(WaitUntil([&] { return !wnd_->windowTimerActive(GET_MAIN_VOLUME_TIMER); }));
    EXPECT_GT(wnd_->mainVolumeTries(), 0);  // stopped by the report, not by running out
    EXPECT_EQ(Ctrl().model().current.mainVolume, 50);
    EXPECT_EQ(wnd_->find<QSlider>(QStringLiteral("slider_main_volume"))->value(), 50);
    EXPECT_EQ(Text(QStringLiteral("edit_main_volume")), QStringLiteral("50"));
    EXPECT_TRUE(ReadLog().contains(QStringLiteral("DSP_VOLUME -10 ")));
}

// --- the unit going away -------------------------------------------------------------------

TEST_F(ControllerTest, UnplugWhileConnectedThenPlugInAgain) {
    MakeSim();
    ASSERT_TRUE(WaitUntil([&] { return Connected(); }));
    unit_->Unplug();
    PokeUnit();  // the next exchange finds the unit gone
    ASSERT_TRUE(WaitUntil([&] { return Shown(Resolved("${device_plugout}")); }));
    EXPECT_TRUE(Disconnected());
    EXPECT_EQ(Ctrl().model().current.model, -1);
    ASSERT_TRUE(WaitUntil([&] { return !Ctrl().disconnectMessageRunning(); }));
    const QString log = ReadLog();
    for (const char* line :
         {"DevicePlugOut", "DisconnectMsgThread start!", "DisconnectMsgThread end!"})
        EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line;

    unit_->Replug();
    unit_->ClearReceived();
    Ctrl().DevicePlugin();
    ASSERT_TRUE(WaitUntil([&] { return Connected(); }));
    EXPECT_GT(CountGets(), 100);
    EXPECT_EQ(messages_.size(), 1);
}

TEST_F(ControllerTest, UnplugDuringReadBack) {
    unit_ = std::make_shared<SimUnit>();
    unit_->UnplugAfter(40);  // somewhere among the EQ requests
    MakeSim();
    ASSERT_TRUE(WaitUntil([&] { return Shown(Resolved("${device_plugout}")); }));
    ASSERT_TRUE(WaitUntil([&] { return Disconnected(); }));
    Settle(300);
    // The stale end of that read-back changes nothing.
    EXPECT_TRUE(Disconnected());
    EXPECT_FALSE(Ctrl().link().IsConnected());
    EXPECT_EQ(messages_.size(), 1);

    unit_->Replug();
    Ctrl().DevicePlugin();
    ASSERT_TRUE(WaitUntil([&] { return Connected(); }));
}

// A unit that stays but leaves a request of the read-back unanswered: the
// window says that what it shows may not be the unit's, and stays connected.
TEST_F(ControllerTest, UnansweredRequestDuringReadBackIsTold) {
    unit_ = std::make_shared<SimUnit>();
    unit_->IgnoreCommand(40);  // somewhere among the EQ requests
    MakeSim();
    ASSERT_TRUE(WaitUntil([&] { return Connected(); }));
    ASSERT_TRUE(WaitUntil([&] { return !messages_.isEmpty(); }));
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].startsWith(Resolved("${readback_incomplete}")))
        << messages_[0].toStdString();
    // One request of all went unanswered.
    const QRegularExpressionMatch counts =
        QRegularExpression(QStringLiteral("\\((\\d+)/(\\d+)\\)$")).match(messages_[0]);
    ASSERT_TRUE(counts.hasMatch());
    EXPECT_EQ(counts.captured(1).toInt(), counts.captured(2).toInt() - 1);
    EXPECT_GT(counts.captured(2).toInt(), 100);
    EXPECT_TRUE(Ctrl().link().IsConnected());

    // A read-back that gets every answer says nothing.
    messages_.clear();
    ClickConnect();
    ASSERT_TRUE(WaitUntil([&] { return Disconnected(); }));
    ClickConnect();
    ASSERT_TRUE(WaitUntil([&] { return Connected(); }));
    Settle(100);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('|')).toStdString();
}

TEST_F(ControllerTest, ClosingTheWindowDuringTheReadBackEndsIt) {
    // The busy window answered at once, so that the test's own loop sees the
    // read-back running.
    ui::setResponder([](const ui::ModalRequest&) -> std::optional<ui::ModalAnswer> {
        return ui::ModalAnswer{ui::kCloseConfirm, {}};
    });
    SimUnitOptions o;
    o.latencyMs = 2;  // a read-back of some hundred milliseconds
    MakeSim(o);
    ASSERT_TRUE(WaitUntil([&] { return Ctrl().readBackRunning() && CountGets() > 5; }));
    const long long start = TickMs();
    wnd_->close();
    wnd_.reset();  // joins the worker
    EXPECT_LT(TickMs() - start, 2000);
    EXPECT_FALSE(unit_->PcConnected());  // the leave was announced
}

TEST_F(ControllerTest, UnplugWhileTheUpdateWindowIsOpenShowsNoMessage) {
    MakeSim();
    ASSERT_TRUE(WaitUntil([&] { return Connected(); }));
    Ctrl().SetUpdateWindowOpen(true);
    unit_->Unplug();
    PokeUnit();
    ASSERT_TRUE(WaitUntil([&] { return Disconnected(); }));
    Settle();
    EXPECT_FALSE(Ctrl().link().IsConnected());
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_FALSE(ReadLog().contains(QStringLiteral("DisconnectMsgThread start!")));
}

TEST_F(ControllerTest, SocketUnitGoingAndComingBack) {
    const QString path = dir_.filePath(QStringLiteral("unit.sock"));
    unit_ = std::make_shared<SimUnit>();
    auto serve = [&](std::unique_ptr<SimSocketServer>& server, std::thread& thread) {
        server = std::make_unique<SimSocketServer>(unit_);
        std::string error;
        ASSERT_TRUE(server->Listen(path.toStdString(), &error)) << error;
        thread = std::thread([&server] { server->Run(); });
    };
    std::unique_ptr<SimSocketServer> server;
    std::thread thread;
    serve(server, thread);
    Make(std::make_unique<SocketPort>(path.toStdString(), timing_), path.toStdString());
    ASSERT_TRUE(WaitUntil([&] { return Connected(); }));

    // The server ends: the unit is gone.
    server->Stop();
    thread.join();
    ASSERT_TRUE(WaitUntil([&] { return Shown(Resolved("${device_plugout}")); }));
    EXPECT_TRUE(Disconnected());

    // It comes back: connected and read back again without a click.
    unit_->EditScene(0, [](SimScene& s) { s.out[6].type = 13; });
    serve(server, thread);
    ASSERT_TRUE(WaitUntil([&] { return Connected(); }));
    EXPECT_EQ(Ctrl().model().current.outputs[6], 13);
    // Its arrival closed the removal's message.
    EXPECT_TRUE(WaitUntil([&] { return !Ctrl().disconnectMessageRunning(); }));

    wnd_.reset();
    server->Stop();
    thread.join();
}

}  // namespace

// Every setter and getter of the catalogue, end to end: set through the link,
// check what the simulated unit now holds, get it back through the link and
// check the record the decoders posted. Run over the in-process port and over
// the Unix-socket transport.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/timing.h"
#include "device/catalogue.h"
#include "device/device_link.h"
#include "device/records.h"
#include "device/socket_port.h"
#include "simulator/sim_server.h"
#include "simulator/sim_unit.h"
#include "units/sim_port.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What the decoders posted, from whichever thread read the reply.
class Posts {
  public:
    Sink MakeSink() {
        return [this](Posted p) {
            std::lock_guard<std::mutex> guard(mutex_);
            posts_.push_back(std::move(p));
        };
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        posts_.clear();
    }
    // The records posted with this message and wParam, in order.
    template <class T>
    std::vector<const T*> All(uint32_t msg, uintptr_t wParam, Target target = Target::Main) {
        std::lock_guard<std::mutex> guard(mutex_);
        std::vector<const T*> out;
        for (const Posted& p : posts_)
            if (p.msg == msg && p.wParam == wParam && p.target == target)
                if (auto* r = dynamic_cast<const T*>(p.record.get())) out.push_back(r);
        return out;
    }
    template <class T>
    const T& One(uint32_t msg, uintptr_t wParam, Target target = Target::Main) {
        auto all = All<T>(msg, wParam, target);
        EXPECT_EQ(all.size(), 1u) << "msg " << msg << " wParam " << wParam;
        static const T none{};
        return all.empty() ? none : *all.back();
    }
    // The plain value of the last post with this message and wParam.
    bool Value(uint32_t msg, uintptr_t wParam, intptr_t& out, Target target = Target::Main) {
        std::lock_guard<std::mutex> guard(mutex_);
        bool found = false;
        for (const Posted& p : posts_)
            if (p.msg == msg && p.wParam == wParam && p.target == target && !p.record) {
                out = p.lParam;
                found = true;
            }
        return found;
    }

  private:
    std::mutex mutex_;
    std::vector<Posted> posts_;
};

enum class Transport { InProcess, Socket };

class RoundTrip : public ::testing::TestWithParam<Transport> {
  protected:
    void SetUp() override {
        timing.replyMs = 2000;  // only a lost reply would wait this long
        timing.flashMs = 2000;
        timing.socketHelloMs = 2000;
        unit = std::make_shared<SimUnit>();
        std::unique_ptr<HidPort> port;
        if (GetParam() == Transport::Socket) {
            static std::atomic<int> serial{0};
            path_ = ::testing::TempDir() + "corvel-roundtrip-" + std::to_string(getpid()) + "-" +
                    std::to_string(serial++) + ".sock";
            server_ = std::make_unique<SimSocketServer>(unit);
            std::string error;
            ASSERT_TRUE(server_->Listen(path_, &error)) << error;
            serving_ = std::thread([this] { server_->Run(); });
            port = std::make_unique<SocketPort>(path_, timing);
        } else {
            port = std::make_unique<SimPort>(unit);
        }
        link = std::make_unique<DeviceLink>(std::move(port), posts.MakeSink(), timing);
        ASSERT_TRUE(link->OpenHIDDevice());
    }
    void TearDown() override {
        if (link) link->CloseHIDDevice(false);
        link.reset();
        if (server_) {
            server_->Stop();
            if (serving_.joinable()) serving_.join();
        }
    }

    // A request the catalogue has no getter for, sent as the unit's tables
    // describe it, to read back what a setter stored.
    void RawGet(uint8_t subcmd, const Bytes& payload) {
        ASSERT_TRUE(link->SendCtrlCommand(CMD_DSP, subcmd, OP_GET, payload.data(),
                                          uint8_t(payload.size())));
        ASSERT_TRUE(link->ReadHIDData(link->rx_report(), uint32_t(timing.replyMs)));
    }
    intptr_t DspValue(uint8_t subcmd) {
        intptr_t v = -9999;
        EXPECT_TRUE(posts.Value(WM_READ_DSP_VALUE, subcmd, v)) << "subcmd " << int(subcmd);
        return v;
    }

    std::shared_ptr<SimUnit> unit;
    std::unique_ptr<DeviceLink> link;
    Posts posts;
    Timing timing;

  private:
    std::string path_;
    std::unique_ptr<SimSocketServer> server_;
    std::thread serving_;
};

TEST_P(RoundTrip, UnitSwitches) {
    ASSERT_TRUE(link->Source_Switch_Ctrl(0x53, true));
    ASSERT_TRUE(link->Main_Volume_Ctrl(36.7f, true));  // byte trunc(36.7) = 36 dB down
    ASSERT_TRUE(link->Mute_Ctrl(1, true));
    ASSERT_TRUE(link->Amp_Mute_Ctrl(1, true));
    ASSERT_TRUE(link->Rem_Out_Ctrl(1, 0, true));
    ASSERT_TRUE(link->Spk_Ohm_Ctrl(2, true));
    ASSERT_TRUE(link->Noise_Gate_Ctrl(1, true));
    ASSERT_TRUE(link->Input_Ch_Threshold_Ctrl(-45, true));
    unit->EditSwitches([](SimSwitches& s) {
        s.subVolume = 0xFB;
        s.speakerConfig = 0x15;
    });

    const SimSwitches s = unit->Switches();
    EXPECT_EQ(s.source, 0x53);
    EXPECT_EQ(s.volume, 0xE2);  // the unit keeps the level: 6 - 36 = -30 dB
    EXPECT_EQ(s.mute, 1);
    EXPECT_EQ(s.ampMute, 1);
    EXPECT_EQ(s.remOut1, 1);
    EXPECT_EQ(s.remOut2, 0);
    EXPECT_EQ(s.spkOhm, 2);
    EXPECT_EQ(s.noiseGate, 1);
    EXPECT_EQ(int8_t(s.inputThreshold), -45);

    ASSERT_TRUE(link->Get_Source());
    ASSERT_TRUE(link->Get_Main_Volume());
    ASSERT_TRUE(link->Get_Subwoofer_Volume());
    ASSERT_TRUE(link->Get_Mute());
    ASSERT_TRUE(link->Get_Amp_Mute());
    ASSERT_TRUE(link->Get_Rem_Out());
    ASSERT_TRUE(link->Get_Spk_Ohm());
    ASSERT_TRUE(link->Get_Noise_Gate());
    ASSERT_TRUE(link->Get_Speaker_Config());
    RawGet(0x26, {});

    EXPECT_EQ(DspValue(0x01), 0x53);
    EXPECT_EQ(DspValue(0x02), -30);
    EXPECT_EQ(DspValue(0x03), -5);
    EXPECT_EQ(DspValue(0x04), 1);
    EXPECT_EQ(DspValue(0x3F), 1);
    EXPECT_EQ(DspValue(0x4B), 2);
    EXPECT_EQ(DspValue(0x4E), 1);
    EXPECT_EQ(DspValue(0x26), -45);
    const auto& rem = posts.One<DspRemOut>(WM_READ_DSP_VALUE, 0x45);
    EXPECT_EQ(rem.out1, 1);
    EXPECT_EQ(rem.out2, 0);
    EXPECT_EQ(posts.One<DspSpkConfig>(WM_READ_DSP_VALUE, 0x35).config, 0x15);
}

TEST_P(RoundTrip, OutputChannelSettings) {
    const float delays[] = {2.5f, 70.25f, 0.001f};
    const float trims[] = {-6.7f, 3.2f};
    const uint8_t onOff[] = {1, 0, 1};
    const uint8_t types[] = {0x11, 0x22, 0x33};
    ASSERT_TRUE(link->Delay_Ctrl(0, 0, 0, 2, delays, true));
    ASSERT_TRUE(link->Trim_Ctrl(0, 0, 4, 5, trims, true));
    ASSERT_TRUE(link->Mute_Ch_Ctrl(0, 0, 5, 7, onOff, true));
    ASSERT_TRUE(link->Phase_Ctrl(0, 0, 0, 2, onOff, true));
    ASSERT_TRUE(link->CH_Type_Ctrl(0, 0, 1, 3, types, true));
    ASSERT_TRUE(link->PEQ_Bypass_Ctrl(0, 0, 2, 4, onOff, true));
    ASSERT_TRUE(link->Solo_Ctrl(0, 0, 3, 5, onOff, true));
    ASSERT_TRUE(link->Compressor_Ch_Ctrl(0, 0, 0, 2, onOff, true));
    // A stored scene's slot is addressed by its number.
    ASSERT_TRUE(link->Mute_Ch_Ctrl(4, 0, 0, 0, onOff, true));

    const SimScene sc = unit->Scene(0);
    EXPECT_EQ(Bytes(sc.out[1].delay, sc.out[1].delay + 3), (Bytes{0x46, 0x00, 0xFA}));
    EXPECT_EQ(sc.out[4].trim, 6);  // trunc(-6.7) taken as attenuation: gain +6
    EXPECT_EQ(sc.out[6].mute, 0);
    EXPECT_EQ(sc.out[7].mute, 1);
    EXPECT_EQ(sc.out[0].phase, 1);
    EXPECT_EQ(sc.out[3].type, 0x33);
    EXPECT_EQ(sc.out[2].eqBypass, 1);
    EXPECT_EQ(sc.out[4].solo, 0);
    EXPECT_EQ(sc.out[2].compressorOn, 1);
    EXPECT_EQ(unit->Scene(4).out[0].mute, 1);

    ASSERT_TRUE(link->Get_Delay(0, 0, 0, 2));
    ASSERT_TRUE(link->Get_Trim(0, 0, 4, 5));
    ASSERT_TRUE(link->Get_Mute_Ch(0, 0, 5, 7));
    ASSERT_TRUE(link->Get_Phase(0, 0, 0, 2));
    ASSERT_TRUE(link->Get_CH_Type(0, 0, 1, 3));
    ASSERT_TRUE(link->Get_PEQ_Bypass(0, 0, 2, 4));
    ASSERT_TRUE(link->Get_Ch_Solo(0, 0, 3, 5));
    RawGet(0x49, {0, 0, 0, 2});

    auto d = posts.All<DspChannelFloat>(WM_READ_DSP_VALUE, 0x07);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_FLOAT_EQ(d[0]->value, 2.5f);
    EXPECT_FLOAT_EQ(d[1]->value, 70.25f);
    EXPECT_FLOAT_EQ(d[2]->value, 0.001f);
    EXPECT_EQ(d[2]->channel, 2);
    auto t = posts.All<DspChannelFloat>(WM_READ_DSP_VALUE, 0x08);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0]->channel, 4);
    EXPECT_FLOAT_EQ(t[0]->value, 6.0f);  // reported as the gain
    EXPECT_FLOAT_EQ(t[1]->value, -3.0f);

    struct Expect {
        uint8_t subcmd;
        int first;
        std::vector<int> values;
    };
    const Expect expects[] = {{0x09, 5, {1, 0, 1}},          {0x0A, 0, {1, 0, 1}},
                              {0x0D, 1, {0x11, 0x22, 0x33}}, {0x12, 2, {1, 0, 1}},
                              {0x34, 3, {1, 0, 1}},          {0x49, 0, {1, 0, 1}}};
    for (const Expect& e : expects) {
        auto v = posts.All<DspChannelValue>(WM_READ_DSP_VALUE, e.subcmd);
        ASSERT_EQ(v.size(), e.values.size()) << "subcmd " << int(e.subcmd);
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_EQ(v[i]->scene, 0);
            EXPECT_EQ(v[i]->channel, e.first + int(i)) << "subcmd " << int(e.subcmd);
            EXPECT_EQ(v[i]->value, e.values[i]) << "subcmd " << int(e.subcmd);
        }
    }
}

TEST_P(RoundTrip, EqualizerAndCrossover) {
    const float gains[] = {-18.0f, -3.5f, 0.0f, 1.2f, 6.0f, 11.9f, 12.0f};
    const float qs[] = {0.404f, 1.414f, 0.7f, 4.321f, 10.0f, 28.5f, 2.0f};
    for (uint8_t b = 0; b < 7; ++b)
        ASSERT_TRUE(link->EQ_Ctrl(0, 0, 2, b, uint16_t(100 * (b + 1)), qs[b], gains[b], true));
    ASSERT_TRUE(link->Filter_Ctrl(0, 0, 3, 2, 80, 4, 1, true));    // high-pass
    ASSERT_TRUE(link->Filter_Ctrl(0, 0, 3, 1, 5000, 6, 2, true));  // low-pass

    const SimScene sc = unit->Scene(0);
    EXPECT_EQ(Bytes(sc.out[2].eq[1], sc.out[2].eq[1] + 7),
              (Bytes{0x00, 0xC8, 0x01, 0x01, 0x9E, 0x0E, 0x05}));
    EXPECT_EQ(Bytes(sc.out[3].filter, sc.out[3].filter + 8),
              (Bytes{1, 0x00, 0x50, 4, 2, 0x13, 0x88, 6}));

    ASSERT_TRUE(link->Get_EQ(0, 0, 2, 0, 6));
    ASSERT_TRUE(link->Get_Filter(0, 0, 3, 3));

    auto bands = posts.All<DspEqBand>(WM_READ_DSP_VALUE, 0x06);
    ASSERT_EQ(bands.size(), 7u);
    for (int b = 0; b < 7; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(bands[size_t(b)]->channel, 2);
        EXPECT_EQ(bands[size_t(b)]->band, b);
        EXPECT_EQ(bands[size_t(b)]->freq, 100 * (b + 1));
        EXPECT_NEAR(bands[size_t(b)]->q, qs[b], 0.0011);
        EXPECT_NEAR(bands[size_t(b)]->gain, gains[b], 0.051);
    }
    const auto& f = posts.One<DspFilterValue>(WM_READ_DSP_VALUE, 0x05);
    EXPECT_EQ(f.channel, 3);
    EXPECT_EQ(f.hp_type, 1);
    EXPECT_EQ(f.hp_freq, 80);
    EXPECT_EQ(f.hp_slope, 4);
    EXPECT_EQ(f.lp_type, 2);
    EXPECT_EQ(f.lp_freq, 5000);
    EXPECT_EQ(f.lp_slope, 6);

    // Reset flattens the channel's bands again.
    const uint8_t channels[] = {2};
    ASSERT_TRUE(link->PEQ_Reset_Ctrl(0, 0, 1, channels, true));
    const SimScene def = SimUnit::DefaultScene();
    EXPECT_EQ(std::memcmp(unit->Scene(0).out[2].eq, def.out[2].eq, sizeof def.out[2].eq), 0);
    posts.Clear();
    ASSERT_TRUE(link->Get_EQ(0, 0, 2, 1, 1));
    EXPECT_FLOAT_EQ(posts.One<DspEqBand>(WM_READ_DSP_VALUE, 0x06).gain, 0.0f);
}

TEST_P(RoundTrip, RoutingLinksAndBridges) {
    const uint8_t mix[] = {0x05, 0x3F};
    const int8_t mixTrims[] = {-5, 0, 10};
    const uint8_t inPhase[] = {1, 0};
    const LinkPair pairs[] = {{0, 1}, {2, 3}};
    const uint8_t bridges[] = {1, 0, 1, 0};
    ASSERT_TRUE(link->Mix_Ch_Ctrl(0, 4, 0, 1, mix, true));
    ASSERT_TRUE(link->Input_Mix_Trim_Ctrl(0, 2, 1, 0, 2, mixTrims, true));
    ASSERT_TRUE(link->Input_Phase_Ctrl(0, 2, 0, 1, inPhase, true));
    ASSERT_TRUE(link->Cross_Source_Mix_Ctrl(0, 1, 2, 83, 4, 40, true));
    ASSERT_TRUE(link->CH_Link_Ctrl(0, 1, 2, pairs, true));
    ASSERT_TRUE(link->CH_Lock_Ctrl(0, 1, true));
    ASSERT_TRUE(link->Output_Bridge_Ctrl(0, 0, 4, bridges, true));

    const SimScene sc = unit->Scene(0);
    EXPECT_EQ(sc.mix[4][0], 0x05);
    EXPECT_EQ(sc.mix[4][1], 0x3F);
    EXPECT_EQ(int8_t(sc.inputMixTrim[2][1][0]), -5);
    EXPECT_EQ(sc.inputMixTrim[2][1][2], 10);
    EXPECT_EQ(sc.inputPhase[2][0], 1);
    EXPECT_EQ(Bytes(sc.csm[1][2], sc.csm[1][2] + 3), (Bytes{83, 4, 40}));
    EXPECT_EQ(sc.link, 1);
    EXPECT_EQ(sc.lock, 1);
    EXPECT_EQ(Bytes(sc.bridge, sc.bridge + 4), (Bytes{1, 0, 1, 0}));

    ASSERT_TRUE(link->Get_Mix_Ch(0, 4, 0, 1));
    ASSERT_TRUE(link->Get_Input_Mix_CH_Trim(0, 2, 1, 0, 2));
    RawGet(0x22, {0, 2, 0, 1});
    ASSERT_TRUE(link->Get_Mix_Source2(0, 1, 2));
    ASSERT_TRUE(link->Get_CH_Link(0));
    ASSERT_TRUE(link->Get_CH_Lock(0));
    ASSERT_TRUE(link->Get_Ouput_Bridge(0, 0, 4));

    auto m = posts.All<DspMixValue>(WM_READ_DSP_VALUE, 0x0B);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0]->source, 4);
    EXPECT_EQ(m[0]->mask, 0x05);
    EXPECT_EQ(m[1]->channel, 1);
    EXPECT_EQ(m[1]->mask, 0x3F);
    const auto& mt = posts.One<DspInputMixTrim>(WM_READ_DSP_VALUE, 0x24);
    EXPECT_EQ(mt.source, 2);
    EXPECT_EQ(mt.input, 1);
    EXPECT_EQ(mt.out_first, 0);
    EXPECT_EQ(mt.out_last, 2);
    EXPECT_EQ(int8_t(mt.trims[0]), -5);
    EXPECT_EQ(mt.trims[2], 10);
    const auto& ip = posts.One<DspInputBytes>(WM_READ_DSP_VALUE, 0x22);
    EXPECT_EQ(ip.source, 2);
    EXPECT_EQ(ip.values[0], 1);
    EXPECT_EQ(ip.values[1], 0);
    const auto& csm = posts.One<DspCrossSourceMix>(WM_READ_DSP_VALUE, 0x47);
    EXPECT_EQ(csm.source, 1);
    EXPECT_EQ(csm.channel, 2);
    EXPECT_EQ(csm.second_source, 83);
    EXPECT_EQ(csm.second_channel, 4);
    EXPECT_EQ(csm.second_gain, 40);
    const auto& ln = posts.One<DspLinkInfo>(WM_READ_DSP_VALUE, 0x0E);
    EXPECT_EQ(ln.link, 1);
    EXPECT_EQ(Bytes(ln.links, ln.links + 4), Bytes(sc.linkPairs, sc.linkPairs + 4));
    EXPECT_EQ(posts.One<DspLockInfo>(WM_READ_DSP_VALUE, 0x0F).lock, 1);
    const auto& br = posts.One<DspBridge>(WM_READ_DSP_VALUE, 0x4C);
    EXPECT_EQ(br.count, 4);
    EXPECT_EQ(Bytes(br.bridge, br.bridge + 4), (Bytes{1, 0, 1, 0}));
}

TEST_P(RoundTrip, CompressorsNoiseDistortionAndMemory) {
    const CompressorSetting comps[] = {{-20.5f, 10, 1500}, {-0.5f, 300, 100}};
    ASSERT_TRUE(link->Compressor_Ctrl2(0, 0, 2, 3, comps, true));
    ASSERT_TRUE(link->Set_MemData(0x00001234u, 0xCAFEBABEu, true));
    EXPECT_EQ(unit->MemWord(0x1234), 0xCAFEBABEu);
    const SimScene sc = unit->Scene(0);
    EXPECT_EQ(Bytes(sc.out[2].compressor, sc.out[2].compressor + 6),
              (Bytes{0xEC, 0xFB, 0x00, 0x0A, 0x01, 0x05}));
    unit->SetInputNoise(0, 40, 5);
    unit->SetInputNoise(1, 100, 0);
    unit->SetInputDistort(1, 2, 1);
    unit->SetOutputDistort(1, 7, 1);

    RawGet(0x4A, {0, 0, 2, 3});
    ASSERT_TRUE(link->Get_MemData(0x00001234u));
    ASSERT_TRUE(link->Get_Input_Noise(0, 1, true));
    ASSERT_TRUE(link->Get_InDistort(0, 1, 0, 5));
    ASSERT_TRUE(link->Get_OutDistort(0, 1, 0, 7));

    auto c = posts.All<DspCompressor2>(WM_READ_DSP_VALUE, 0x4A);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_FLOAT_EQ(c[0]->threshold, -20.5f);
    EXPECT_EQ(c[0]->attack, 10);
    EXPECT_EQ(c[0]->release, 1500);
    EXPECT_EQ(c[1]->channel, 3);
    EXPECT_FLOAT_EQ(c[1]->threshold, -0.5f);
    EXPECT_EQ(c[1]->attack, 300);
    EXPECT_EQ(c[1]->release, 100);
    const auto& mem = posts.One<DspMemData>(WM_READ_MEM_VALUE, 0x42, Target::Memory);
    EXPECT_EQ(mem.address, 0x1234u);
    EXPECT_EQ(mem.data, 0xCAFEBABEu);
    const auto& noise = posts.One<DspInputNoise>(WM_READ_DSP_VALUE, 0x27, Target::Noise);
    EXPECT_EQ(noise.last, 1);
    EXPECT_FLOAT_EQ(noise.level[0], -59.5f);
    EXPECT_FLOAT_EQ(noise.level[1], 0.0f);
    const auto& in = posts.One<DspDistortValues>(WM_READ_DSP_VALUE, 0x40);
    EXPECT_EQ(in.source, 1);
    EXPECT_EQ(in.last, 5);
    EXPECT_EQ(in.values[2], 1);
    EXPECT_EQ(in.values[1], 0);
    const auto& out = posts.One<DspDistortValues>(WM_READ_DSP_VALUE, 0x41);
    EXPECT_EQ(out.values[7], 1);
}

TEST_P(RoundTrip, ScenesInFlash) {
    ASSERT_TRUE(link->SetSceneName(2, "Rock", 4));
    EXPECT_EQ(std::memcmp(unit->Flash().names[1], "Rock", 4), 0);
    const uint8_t on[] = {1};
    ASSERT_TRUE(link->Solo_Ctrl(0, 0, 6, 6, on, true));
    ASSERT_TRUE(link->SaveScene(2, 0));
    EXPECT_EQ(unit->Flash().scenes[1].out[6].solo, 1);
    EXPECT_EQ(posts.All<Record>(WM_READ_SENCE_VALUE, 2, Target::Scene).size(), 0u);
    intptr_t saved = -1;
    EXPECT_TRUE(posts.Value(WM_READ_SENCE_VALUE, 2, saved, Target::Scene));
    EXPECT_EQ(saved, 0);

    ASSERT_TRUE(link->Get_Scene_Name(2));
    ASSERT_TRUE(link->Get_Scene_Valid());
    ASSERT_TRUE(link->Get_Scene_Id());
    const auto& name = posts.One<SceneNameInfo>(WM_READ_SENCE_VALUE, 11);
    EXPECT_EQ(name.index, 1);
    EXPECT_EQ(std::memcmp(name.name, "Rock\0\0\0\0\0\0\0\0\0\0\0\0", 16), 0);
    EXPECT_EQ(posts.One<SceneValidMask>(WM_READ_SENCE_VALUE, 15).mask & 0x2, 0x2);
    intptr_t id = -1;
    EXPECT_TRUE(posts.Value(WM_SCENE_ID, 14, id, Target::Scene));
    EXPECT_EQ(id, 2);

    // Recall: a changed current configuration comes back from the flash.
    const uint8_t off[] = {0};
    ASSERT_TRUE(link->Solo_Ctrl(0, 0, 6, 6, off, true));
    EXPECT_EQ(unit->Scene(0).out[6].solo, 0);
    ASSERT_TRUE(link->ReadScene(2, 0));
    EXPECT_EQ(unit->Scene(0).out[6].solo, 1);

    // Deleting erases the slot; its name reads back empty.
    posts.Clear();
    ASSERT_TRUE(link->DeleteScene(2));
    intptr_t deleted = -1;
    EXPECT_TRUE(posts.Value(WM_SCENE_DELETED, 2, deleted, Target::Scene));
    EXPECT_EQ(unit->Flash().validMask & 0x2, 0);
    ASSERT_TRUE(link->Get_Scene_Name(2));
    ASSERT_TRUE(link->Get_Scene_Valid());
    const auto& erased = posts.One<SceneNameInfo>(WM_READ_SENCE_VALUE, 11);
    for (uint8_t b : erased.name) EXPECT_EQ(b, 0);
    EXPECT_EQ(posts.One<SceneValidMask>(WM_READ_SENCE_VALUE, 15).mask & 0x2, 0);
}

// Reports the unit sends of its own accord reach their decoders too.
TEST_P(RoundTrip, KaraokeAndPingReports) {
    unit->SetKaraoke(9, 0xFE);
    unit->SetKaraoke(5, 300);
    unit->SetKaraoke(2, 45);
    for (int item : {9, 5, 2}) {
        unit->SendKaraoke(item);
        ASSERT_TRUE(link->ReadHIDData(link->rx_report(), uint32_t(timing.replyMs)));
    }
    intptr_t v = 0;
    ASSERT_TRUE(posts.Value(WM_READ_KTV_VALUE, 9, v));
    EXPECT_EQ(v, -2);
    ASSERT_TRUE(posts.Value(WM_READ_KTV_VALUE, 5, v));
    EXPECT_EQ(v, 300);
    ASSERT_TRUE(posts.Value(WM_READ_KTV_VALUE, 2, v));
    EXPECT_EQ(v, 45);

    ASSERT_TRUE(link->Hand_Connect());
    EXPECT_EQ(link->mcu_is_normal_mode(), 1);
    unit->SendPing();
    ASSERT_TRUE(link->ReadHIDData(link->rx_report(), uint32_t(timing.replyMs)));
    EXPECT_TRUE(posts.Value(WM_READ_MCU_VALUE, 0x93, v));
    EXPECT_EQ(v, 0);
    EXPECT_EQ(link->mcu_is_normal_mode(), 0);
}

// The unit's answers to the upgrade commands move the upgrade state.
TEST_P(RoundTrip, UpgradeAcknowledgements) {
    const uint8_t head[4] = {1, 2, 3, 4};
    auto send = [&](uint8_t cmd, uint8_t subcmd, const uint8_t* payload, uint8_t n) {
        ASSERT_TRUE(link->SendCtrlCommand(cmd, subcmd, OP_SET, payload, n));
        ASSERT_TRUE(link->ReadHIDData(link->rx_report(), uint32_t(timing.replyMs)));
    };
    LinkStatus& st = link->status();
    st.sys_upg_status = UPG_ENTER;
    send(CMD_MCU, 0x01, nullptr, 0);
    EXPECT_EQ(st.sys_upg_status.load(), UPG_START);
    send(CMD_MCU, 0x02, head, 4);
    EXPECT_EQ(st.sys_upg_status.load(), UPG_READY);

    st.sys_upg_status = UPG_START;
    send(CMD_FLASH, 0x03, head, 4);
    EXPECT_EQ(st.sys_upg_status.load(), UPG_READY);

    unit->SetUpgradeAnswer(ACK_NOT_READY);
    st.sys_upg_status = UPG_START;
    send(CMD_MCU, 0xA1, head, 4);
    EXPECT_EQ(st.sys_upg_status.load(), UPG_FAIL);
    st.sys_upg_status = UPG_START;
    send(CMD_FLASH, 0x03, head, 4);
    EXPECT_EQ(st.sys_upg_status.load(), UPG_FAIL);
}

INSTANTIATE_TEST_SUITE_P(Transports, RoundTrip,
                         ::testing::Values(Transport::InProcess, Transport::Socket),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                             return info.param == Transport::Socket ? "Socket" : "InProcess";
                         });

}  // namespace

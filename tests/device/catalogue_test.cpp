// The command catalogue's wire encodings, captured as the simulated unit
// received them through the real link and framing.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/timing.h"
#include "device/catalogue.h"
#include "device/device_link.h"
#include "simulator/sim_unit.h"
#include "units/sim_port.h"

namespace {

using Bytes = std::vector<uint8_t>;

class CatalogueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Timing t;
        t.replyMs = 500;
        t.flashMs = 500;
        Open(t);
    }
    // A link with these waits on a fresh unit, what it sent on opening forgotten.
    void Open(const Timing& timing) {
        if (link) link->CloseHIDDevice(false);
        unit = std::make_shared<SimUnit>();
        link = std::make_unique<DeviceLink>(
            std::make_unique<SimPort>(unit), [](Posted) {}, timing);
        ASSERT_TRUE(link->OpenHIDDevice());
        unit->ClearReceived();
    }
    void TearDown() override {
        link->CloseHIDDevice(false);
        link.reset();
    }
    std::vector<SimReceived> Commands() const {
        std::vector<SimReceived> out;
        for (SimReceived& r : unit->Received())
            if (r.valid) out.push_back(std::move(r));
        return out;
    }

    std::shared_ptr<SimUnit> unit;
    std::unique_ptr<DeviceLink> link;
};

struct Encoding {
    const char* name;
    std::function<bool(DeviceLink&)> send;
    uint8_t cmd;
    uint8_t subcmd;
    uint8_t optype;
    Bytes payload;
};

TEST_F(CatalogueTest, EveryCommandIsEncodedAsTheWireTablesSay) {
    using L = DeviceLink;
    const float delays[] = {2.5f, 70.25f};
    // -0.1 dB added thirty times in single precision falls just short of -3.
    float drifted = 0.0f;
    for (int i = 0; i < 30; ++i) drifted -= 0.1f;
    const float trims[] = {-6.7f, 3.2f, drifted};
    const CompressorSetting comps[] = {{-20.5f, 10, 1500}, {-0.5f, 0, 100}};
    const int8_t mixTrims[] = {-5, 0, 10};
    const LinkPair pairs[] = {{0, 1}, {2, 3}};
    const uint8_t two[] = {1, 0};
    const uint8_t bridges[] = {1, 0, 1, 0};
    const uint8_t resetChannels[] = {1, 5};
    const uint8_t mix[] = {0x05};
    const uint8_t types[] = {0x11, 0x22, 0x33};

    // clang-format off
    const Encoding cases[] = {
        // EQ: 1 kHz, Q 1.414, -3.5 dB; the gain's range ends.
        {"EQ_Ctrl", [](L& l) { return l.EQ_Ctrl(0, 0, 2, 3, 1000, 1.414f, -3.5f, true); },
         CMD_DSP, 0x06, OP_SET, {0, 0, 2, 3, 0x03, 0xE8, 0x01, 0x01, 0x9E, 0x0E, 0x05}},
        {"EQ_Ctrl -18 dB", [](L& l) { return l.EQ_Ctrl(1, 0, 7, 30, 20, 0.404f, -18.0f, true); },
         CMD_DSP, 0x06, OP_SET, {1, 0, 7, 30, 0x00, 0x14, 0x00, 0x01, 0x94, 0x00, 0x00}},
        {"EQ_Ctrl +12 dB", [](L& l) { return l.EQ_Ctrl(0, 0, 0, 0, 20000, 2.5f, 12.0f, true); },
         CMD_DSP, 0x06, OP_SET, {0, 0, 0, 0, 0x4E, 0x20, 0x02, 0x01, 0xF4, 0x1E, 0x00}},
        // Values no model holds (a damaged profile) still give defined bytes.
        {"EQ_Ctrl NaN and huge", [](L& l) {
             return l.EQ_Ctrl(0, 0, 0, 0, 1000, std::nanf(""), 1e30f, true); },
         CMD_DSP, 0x06, OP_SET, {0, 0, 0, 0, 0x03, 0xE8, 0x00, 0x00, 0x00, 0xCC, 0x07}},
        // Single precision holds -15.8 as a hair less than 2.2 above the floor:
        // the unit still gets -15.8 dB, not -15.9. A gain between steps is cut.
        {"EQ_Ctrl -15.8 dB", [](L& l) { return l.EQ_Ctrl(0, 0, 1, 2, 125, 5.8f, -15.8f, true); },
         CMD_DSP, 0x06, OP_SET, {0, 0, 1, 2, 0x00, 0x7D, 0x05, 0x03, 0x20, 0x02, 0x02}},
        {"EQ_Ctrl between steps", [](L& l) {
             return l.EQ_Ctrl(0, 0, 1, 2, 125, 1.2345f, -0.947368f, true); },
         CMD_DSP, 0x06, OP_SET, {0, 0, 1, 2, 0x00, 0x7D, 0x01, 0x00, 0xEA, 0x11, 0x00}},
        {"Delay_Ctrl", [&](L& l) { return l.Delay_Ctrl(0, 0, 0, 1, delays, true); },
         CMD_DSP, 0x07, OP_SET, {0, 0, 0, 1, 0x02, 0x01, 0xF4, 0x46, 0x00, 0xFA}},
        {"Delay_Ctrl empty range", [&](L& l) { return l.Delay_Ctrl(0, 0, 3, 2, {}, true); },
         CMD_DSP, 0x07, OP_SET, {0, 0, 3, 2}},
        {"Trim_Ctrl", [&](L& l) { return l.Trim_Ctrl(0, 0, 4, 6, trims, true); },
         CMD_DSP, 0x08, OP_SET, {0, 0, 4, 6, 0xFA, 0x03, 0xFD}},
        {"Mix_Ch_Ctrl", [&](L& l) { return l.Mix_Ch_Ctrl(0, 0, 0, 0, mix, true); },
         CMD_DSP, 0x0B, OP_SET, {0, 0, 0, 0, 0x05}},
        {"Compressor_Ctrl2", [&](L& l) { return l.Compressor_Ctrl2(0, 0, 2, 3, comps, true); },
         CMD_DSP, 0x4A, OP_SET, {0, 0, 2, 3, 0xEC, 0xFB, 0x00, 0x0A, 0x01, 0x05,
                                 0x00, 0xFB, 0x00, 0x00, 0x00, 0x01}},
        {"Filter_Ctrl", [](L& l) { return l.Filter_Ctrl(0, 0, 3, 2, 80, 4, 1, true); },
         CMD_DSP, 0x05, OP_SET, {0, 0, 3, 2, 1, 0x00, 0x50, 4}},
        {"Main_Volume_Ctrl", [](L& l) { return l.Main_Volume_Ctrl(-12.7f, true); },
         CMD_DSP, 0x02, OP_SET, {0xF4}},
        {"Source_Switch_Ctrl", [](L& l) { return l.Source_Switch_Ctrl(0x52, true); },
         CMD_DSP, 0x01, OP_SET, {0x52}},
        {"Mute_Ctrl", [](L& l) { return l.Mute_Ctrl(1, true); }, CMD_DSP, 0x04, OP_SET, {1}},
        {"Mute_Ch_Ctrl", [&](L& l) { return l.Mute_Ch_Ctrl(0, 0, 6, 7, two, true); },
         CMD_DSP, 0x09, OP_SET, {0, 0, 6, 7, 1, 0}},
        {"Phase_Ctrl", [&](L& l) { return l.Phase_Ctrl(2, 0, 0, 1, two, true); },
         CMD_DSP, 0x0A, OP_SET, {2, 0, 0, 1, 1, 0}},
        {"CH_Type_Ctrl", [&](L& l) { return l.CH_Type_Ctrl(0, 0, 0, 2, types, true); },
         CMD_DSP, 0x0D, OP_SET, {0, 0, 0, 2, 0x11, 0x22, 0x33}},
        {"CH_Link_Ctrl", [&](L& l) { return l.CH_Link_Ctrl(0, 1, 2, pairs, true); },
         CMD_DSP, 0x0E, OP_SET, {0, 1, 2, 0, 1, 2, 3}},
        {"CH_Lock_Ctrl", [](L& l) { return l.CH_Lock_Ctrl(0, 1, true); },
         CMD_DSP, 0x0F, OP_SET, {0, 1}},
        {"PEQ_Reset_Ctrl", [&](L& l) { return l.PEQ_Reset_Ctrl(0, 0, 2, resetChannels, true); },
         CMD_DSP, 0x11, OP_SET, {0, 0, 2, 1, 5}},
        {"PEQ_Bypass_Ctrl", [&](L& l) { return l.PEQ_Bypass_Ctrl(0, 0, 3, 4, two, true); },
         CMD_DSP, 0x12, OP_SET, {0, 0, 3, 4, 1, 0}},
        {"Input_Phase_Ctrl", [&](L& l) { return l.Input_Phase_Ctrl(0, 2, 0, 1, two, true); },
         CMD_DSP, 0x22, OP_SET, {0, 2, 0, 1, 1, 0}},
        {"Input_Mix_Trim_Ctrl",
         [&](L& l) { return l.Input_Mix_Trim_Ctrl(0, 2, 1, 0, 2, mixTrims, true); },
         CMD_DSP, 0x24, OP_SET, {0, 2, 1, 0, 2, 0xFB, 0x00, 0x0A}},
        {"Input_Ch_Threshold_Ctrl", [](L& l) { return l.Input_Ch_Threshold_Ctrl(-60, true); },
         CMD_DSP, 0x26, OP_SET, {0xC4}},
        {"Solo_Ctrl", [&](L& l) { return l.Solo_Ctrl(0, 0, 1, 2, two, true); },
         CMD_DSP, 0x34, OP_SET, {0, 0, 1, 2, 1, 0}},
        {"Amp_Mute_Ctrl", [](L& l) { return l.Amp_Mute_Ctrl(1, true); },
         CMD_DSP, 0x3F, OP_SET, {1}},
        {"Set_MemData", [](L& l) { return l.Set_MemData(0x12345678u, 0xAABBCCDDu, true); },
         CMD_DSP, 0x42, OP_SET, {0x78, 0x56, 0x34, 0x12, 0xDD, 0xCC, 0xBB, 0xAA}},
        {"Rem_Out_Ctrl", [](L& l) { return l.Rem_Out_Ctrl(1, 0, true); },
         CMD_DSP, 0x45, OP_SET, {1, 0}},
        {"Cross_Source_Mix_Ctrl",
         [](L& l) { return l.Cross_Source_Mix_Ctrl(0, 1, 2, 83, 4, 40, true); },
         CMD_DSP, 0x47, OP_SET, {0, 1, 2, 83, 4, 40}},
        {"Compressor_Ch_Ctrl", [&](L& l) { return l.Compressor_Ch_Ctrl(0, 0, 0, 1, two, true); },
         CMD_DSP, 0x49, OP_SET, {0, 0, 0, 1, 1, 0}},
        {"Spk_Ohm_Ctrl", [](L& l) { return l.Spk_Ohm_Ctrl(2, true); },
         CMD_DSP, 0x4B, OP_SET, {2}},
        {"Output_Bridge_Ctrl", [&](L& l) { return l.Output_Bridge_Ctrl(0, 0, 4, bridges, true); },
         CMD_DSP, 0x4C, OP_SET, {0, 0, 4, 1, 0, 1, 0}},
        {"Noise_Gate_Ctrl", [](L& l) { return l.Noise_Gate_Ctrl(1, true); },
         CMD_DSP, 0x4E, OP_SET, {1}},

        {"Get_Source", [](L& l) { return l.Get_Source(); }, CMD_DSP, 0x01, OP_GET, {}},
        {"Get_Main_Volume", [](L& l) { return l.Get_Main_Volume(); }, CMD_DSP, 0x02, OP_GET, {}},
        {"Get_Subwoofer_Volume", [](L& l) { return l.Get_Subwoofer_Volume(); },
         CMD_DSP, 0x03, OP_GET, {}},
        {"Get_Mute", [](L& l) { return l.Get_Mute(); }, CMD_DSP, 0x04, OP_GET, {}},
        {"Get_Filter", [](L& l) { return l.Get_Filter(0, 0, 4, 7); },
         CMD_DSP, 0x05, OP_GET, {0, 0, 4, 7}},
        {"Get_EQ", [](L& l) { return l.Get_EQ(0, 0, 2, 0, 6); },
         CMD_DSP, 0x06, OP_GET, {0, 0, 2, 0, 6}},
        {"Get_Delay", [](L& l) { return l.Get_Delay(0, 0, 0, 7); },
         CMD_DSP, 0x07, OP_GET, {0, 0, 0, 7}},
        {"Get_Trim", [](L& l) { return l.Get_Trim(3, 0, 0, 7); },
         CMD_DSP, 0x08, OP_GET, {3, 0, 0, 7}},
        {"Get_Mute_Ch", [](L& l) { return l.Get_Mute_Ch(0, 0, 0, 7); },
         CMD_DSP, 0x09, OP_GET, {0, 0, 0, 7}},
        {"Get_Phase", [](L& l) { return l.Get_Phase(0, 0, 0, 7); },
         CMD_DSP, 0x0A, OP_GET, {0, 0, 0, 7}},
        {"Get_Mix_Ch", [](L& l) { return l.Get_Mix_Ch(0, 8, 0, 7); },
         CMD_DSP, 0x0B, OP_GET, {0, 8, 0, 7}},
        {"Get_CH_Type", [](L& l) { return l.Get_CH_Type(0, 0, 0, 7); },
         CMD_DSP, 0x0D, OP_GET, {0, 0, 0, 7}},
        {"Get_CH_Link", [](L& l) { return l.Get_CH_Link(0); }, CMD_DSP, 0x0E, OP_GET, {0}},
        {"Get_CH_Lock", [](L& l) { return l.Get_CH_Lock(2); }, CMD_DSP, 0x0F, OP_GET, {2}},
        {"Get_PEQ_Bypass", [](L& l) { return l.Get_PEQ_Bypass(0, 0, 0, 7); },
         CMD_DSP, 0x12, OP_GET, {0, 0, 0, 7}},
        {"Get_Input_Mix_CH_Trim", [](L& l) { return l.Get_Input_Mix_CH_Trim(0, 2, 1, 0, 7); },
         CMD_DSP, 0x24, OP_GET, {0, 2, 1, 0, 7}},
        {"Get_Input_Noise", [](L& l) { return l.Get_Input_Noise(0, 5, true); },
         CMD_DSP, 0x27, OP_GET, {0, 5}},
        {"Get_Ch_Solo", [](L& l) { return l.Get_Ch_Solo(0, 0, 0, 7); },
         CMD_DSP, 0x34, OP_GET, {0, 0, 0, 7}},
        {"Get_Speaker_Config", [](L& l) { return l.Get_Speaker_Config(); },
         CMD_DSP, 0x35, OP_GET, {}},
        {"Get_Amp_Mute", [](L& l) { return l.Get_Amp_Mute(); }, CMD_DSP, 0x3F, OP_GET, {}},
        {"Get_InDistort", [](L& l) { return l.Get_InDistort(0, 1, 0, 5); },
         CMD_DSP, 0x40, OP_GET, {0, 1, 0, 5}},
        {"Get_OutDistort", [](L& l) { return l.Get_OutDistort(0, 1, 0, 7); },
         CMD_DSP, 0x41, OP_GET, {0, 1, 0, 7}},
        {"Get_MemData", [](L& l) { return l.Get_MemData(0x00001234u); },
         CMD_DSP, 0x42, OP_GET, {0x34, 0x12, 0, 0, 0, 0, 0, 0}},
        {"Get_Mix_Source2", [](L& l) { return l.Get_Mix_Source2(0, 1, 2); },
         CMD_DSP, 0x47, OP_GET, {0, 1, 2, 0, 0, 0}},
        {"Get_Rem_Out", [](L& l) { return l.Get_Rem_Out(); }, CMD_DSP, 0x45, OP_GET, {}},
        {"Get_Spk_Ohm", [](L& l) { return l.Get_Spk_Ohm(); }, CMD_DSP, 0x4B, OP_GET, {}},
        {"Get_Ouput_Bridge", [](L& l) { return l.Get_Ouput_Bridge(0, 0, 4); },
         CMD_DSP, 0x4C, OP_GET, {0, 0, 4}},
        {"Get_Noise_Gate", [](L& l) { return l.Get_Noise_Gate(); }, CMD_DSP, 0x4E, OP_GET, {}},

        {"SaveScene", [](L& l) { return l.SaveScene(3, 1); }, CMD_FLASH, 0x08, OP_SET, {3, 1}},
        {"ReadScene", [](L& l) { return l.ReadScene(2, 0); }, CMD_FLASH, 0x09, OP_SET, {2, 0}},
        {"DeleteScene", [](L& l) { return l.DeleteScene(4); }, CMD_FLASH, 0x0A, OP_SET, {4}},
        {"SetSceneName", [](L& l) { return l.SetSceneName(2, "Rock", 4); },
         CMD_FLASH, 0x0B, OP_SET, {2, 4, 'R', 'o', 'c', 'k'}},
        {"Get_Scene_Name", [](L& l) { return l.Get_Scene_Name(4); },
         CMD_FLASH, 0x0B, OP_GET, {4}},
        {"Get_Scene_Id", [](L& l) { return l.Get_Scene_Id(); }, CMD_FLASH, 0x0E, OP_GET, {}},
        {"Get_Scene_Valid", [](L& l) { return l.Get_Scene_Valid(); },
         CMD_FLASH, 0x0F, OP_GET, {}},
    };
    // clang-format on

    for (const Encoding& c : cases) {
        SCOPED_TRACE(c.name);
        unit->ClearReceived();
        // Sent at once, each command brings the unit's report back.
        EXPECT_TRUE(c.send(*link));
        const auto got = Commands();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].cmd, c.cmd);
        EXPECT_EQ(got[0].subcmd, c.subcmd);
        EXPECT_EQ(got[0].optype, c.optype);
        EXPECT_EQ(got[0].payload, c.payload);
    }
}

TEST_F(CatalogueTest, GetEqFrameByteForByte) {
    ASSERT_TRUE(link->Get_EQ(0, 0, 2, 0, 6));
    const auto got = Commands();
    ASSERT_EQ(got.size(), 1u);
    Bytes expected = {0x00, 0xAA, 0x55, 0x08, 0x01, 0x06, 0x66, 0x00, 0x00, 0x02, 0x00, 0x06, 0x83};
    expected.resize(65, 0);
    EXPECT_EQ(got[0].report, expected);
}

// A range or count the frame cannot hold, or values the caller did not give,
// is refused before anything is written.
TEST_F(CatalogueTest, OversizedCommandsAreRefusedUnsent) {
    std::vector<float> f(60, 1.0f);
    std::vector<uint8_t> b(60, 1);
    std::vector<int8_t> s(60, 1);
    std::vector<CompressorSetting> c(9);
    std::vector<LinkPair> p(30);

    struct Case {
        const char* name;
        std::function<bool()> send;
        bool sent;
        size_t payloadBytes;
    };
    const Case cases[] = {
        {"Delay_Ctrl 0..17", [&] { return link->Delay_Ctrl(0, 0, 0, 17, f, true); }, false, 0},
        {"Delay_Ctrl 0..16", [&] { return link->Delay_Ctrl(0, 0, 0, 16, f, true); }, true, 55},
        {"Delay_Ctrl short array",
         [&] { return link->Delay_Ctrl(0, 0, 0, 3, std::span(f).first(2), true); }, false, 0},
        {"Compressor_Ctrl2 0..7", [&] { return link->Compressor_Ctrl2(0, 0, 0, 7, c, true); }, true,
         52},
        {"Compressor_Ctrl2 0..8", [&] { return link->Compressor_Ctrl2(0, 0, 0, 8, c, true); },
         false, 0},
        {"Mute_Ch_Ctrl 0..52", [&] { return link->Mute_Ch_Ctrl(0, 0, 0, 52, b, true); }, true, 57},
        {"Mute_Ch_Ctrl 0..53", [&] { return link->Mute_Ch_Ctrl(0, 0, 0, 53, b, true); }, false, 0},
        {"Trim_Ctrl 200..255", [&] { return link->Trim_Ctrl(0, 0, 200, 255, f, true); }, false, 0},
        {"Input_Mix_Trim_Ctrl 0..52",
         [&] { return link->Input_Mix_Trim_Ctrl(0, 0, 0, 0, 52, s, true); }, false, 0},
        {"CH_Link_Ctrl 27 pairs", [&] { return link->CH_Link_Ctrl(0, 1, 27, p, true); }, true, 57},
        {"CH_Link_Ctrl 28 pairs", [&] { return link->CH_Link_Ctrl(0, 1, 28, p, true); }, false, 0},
        {"CH_Link_Ctrl count above pairs",
         [&] { return link->CH_Link_Ctrl(0, 1, 3, std::span(p).first(2), true); }, false, 0},
        {"PEQ_Reset_Ctrl 55", [&] { return link->PEQ_Reset_Ctrl(0, 0, 55, b, true); }, false, 0},
        {"Output_Bridge_Ctrl 5 of 4",
         [&] { return link->Output_Bridge_Ctrl(0, 0, 5, std::span(b).first(4), true); }, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        unit->ClearReceived();
        const bool result = k.send();
        const auto got = Commands();
        if (!k.sent) {
            EXPECT_FALSE(result);
            EXPECT_TRUE(unit->Received().empty());
        } else {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].payload.size(), k.payloadBytes);
        }
    }
}

TEST_F(CatalogueTest, SceneNamesAreCutTo28Bytes) {
    const std::string name(40, 'n');
    ASSERT_TRUE(link->SetSceneName(1, name.data(), name.size()));
    ASSERT_TRUE(link->SetSceneName(2, nullptr, 5));
    const auto got = Commands();
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(got[0].payload.size(), 2u + kMaxSceneNameBytes);
    EXPECT_EQ(got[0].payload[1], kMaxSceneNameBytes);
    EXPECT_EQ(got[1].payload, (Bytes{2, 0}));
}

TEST_F(CatalogueTest, QueuedFormGoesThroughTheSendingThreadOrIsDropped) {
    const uint8_t on[] = {1};
    EXPECT_TRUE(link->Solo_Ctrl(0, 0, 5, 5, on, false));
    EXPECT_TRUE(link->Get_Input_Noise(0, 5, false));
    const long long end = TickMs() + 3000;
    while (Commands().size() < 2 && TickMs() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto got = Commands();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].subcmd, 0x34);
    EXPECT_EQ(got[0].payload, (Bytes{0, 0, 5, 5, 1}));
    EXPECT_EQ(got[1].subcmd, 0x27);

    while (!link->queue_idle() && TickMs() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    unit->ClearReceived();
    link->DisableQueue();
    EXPECT_FALSE(link->Mute_Ctrl(1, false));
    EXPECT_FALSE(link->EQ_Ctrl(0, 0, 0, 0, 1000, 1.0f, 0.0f, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(unit->Received().empty());
    link->EnableQueue();
}

// Scene save, read and delete wait the flash's long time for their answer;
// the other commands the reply time.
TEST_F(CatalogueTest, FlashCommandsWaitTheFlashTime) {
    Timing t;
    t.replyMs = 20;
    t.flashMs = 600;
    Open(t);

    unit->DropNextReply();
    long long start = TickMs();
    EXPECT_FALSE(link->DeleteScene(4));
    EXPECT_GE(TickMs() - start, 550);

    unit->DropNextReply();
    start = TickMs();
    EXPECT_FALSE(link->SetSceneName(4, "x", 1));
    EXPECT_LT(TickMs() - start, 400);

    unit->DropNextReply();
    start = TickMs();
    EXPECT_FALSE(link->Get_Scene_Valid());
    EXPECT_LT(TickMs() - start, 400);
}

TEST_F(CatalogueTest, LogLines) {
    const std::string path =
        ::testing::TempDir() + "corvel-catalogue-" + std::to_string(getpid()) + ".log";
    ASSERT_TRUE(LogOpen(path));
    const CompressorSetting comps[] = {{-20.5f, 10, 1500}};
    const float trims[] = {-6.7f};
    const int8_t mixTrims[] = {-5, 10};
    const uint8_t channels[] = {1, 5};
    link->EQ_Ctrl(0, 0, 2, 3, 1000, 1.414f, -3.5f, true);
    link->Compressor_Ctrl2(0, 0, 2, 2, comps, true);
    link->Trim_Ctrl(0, 0, 4, 4, trims, true);
    link->Input_Mix_Trim_Ctrl(0, 2, 1, 0, 1, mixTrims, true);
    link->PEQ_Reset_Ctrl(0, 0, 2, channels, true);
    link->SetSceneName(2, "Rock", 4);
    link->Set_MemData(0x12345678u, 0xAABBCCDDu, true);
    LogClose();
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path.c_str());
    const std::string log = text.str();
    for (const char* line : {
             "EQ_Ctrl: gain(-3.50) ,freqValue(1000) ,qValue(1.414000) @ band(3) @channel(2) "
             "@scene(0)\n",
             "Compressor_Ctrl2: scene(0), channel(2), threshold(-20.5) -20 -5, attack(10), "
             "release(1500)\n",
             "destch_x = 4, dest_chy = 4\n",
             "Trim_Ctrl: scene(0), channel(4), trim(-6.70)\n",
             "Input_Mix_Trim_Ctrl: scene(0), source(2), in_channel(1),out_channel(0 to 1), "
             "out_ch(0)=trim(-5), out_ch(1)=trim(10), \n",
             "PEQ_Reset_Ctrl: scene(0), ch_count(2), ch(1), ch(5), \n",
             "SetSceneName scene(2), len(4), (name)Rock\n",
             "Get_MemData: addr(0x12345678), data(0xaabbccdd)\n",
             "addr 78, 56, 34, 12\n",
             "data dd, cc, bb, aa\n",
         }) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

}  // namespace

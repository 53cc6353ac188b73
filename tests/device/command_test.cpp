// The encoders and the framing as plain functions: each command's header,
// payload and wait, and whole reports byte for byte. No link, no unit.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "device/command.h"

namespace {

using Bytes = std::vector<uint8_t>;
using W = CommandWait;

struct Encoding {
    const char* name;
    std::optional<DspCommand> command;
    uint8_t type;
    uint8_t subcmd;
    uint8_t op;
    Bytes payload;
    CommandWait wait;
};

TEST(Commands, EveryCommandIsEncodedAsTheWireTablesSay) {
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
    using namespace dspcmd;

    // clang-format off
    const Encoding cases[] = {
        // EQ: 1 kHz, Q 1.414, -3.5 dB; the gain's range ends.
        {"EQ_Ctrl", EQ_Ctrl(0, 0, 2, 3, 1000, 1.414f, -3.5f),
         CMD_DSP, 0x06, OP_SET, {0, 0, 2, 3, 0x03, 0xE8, 0x01, 0x01, 0x9E, 0x0E, 0x05}, W::Reply},
        {"EQ_Ctrl -18 dB", EQ_Ctrl(1, 0, 7, 30, 20, 0.404f, -18.0f),
         CMD_DSP, 0x06, OP_SET, {1, 0, 7, 30, 0x00, 0x14, 0x00, 0x01, 0x94, 0x00, 0x00}, W::Reply},
        {"EQ_Ctrl +12 dB", EQ_Ctrl(0, 0, 0, 0, 20000, 2.5f, 12.0f),
         CMD_DSP, 0x06, OP_SET, {0, 0, 0, 0, 0x4E, 0x20, 0x02, 0x01, 0xF4, 0x1E, 0x00}, W::Reply},
        // Values no model holds (a damaged profile) still give defined bytes.
        {"EQ_Ctrl NaN and huge", EQ_Ctrl(0, 0, 0, 0, 1000, std::nanf(""), 1e30f),
         CMD_DSP, 0x06, OP_SET, {0, 0, 0, 0, 0x03, 0xE8, 0x00, 0x00, 0x00, 0xCC, 0x07}, W::Reply},
        // Single precision holds -15.8 as a hair less than 2.2 above the floor:
        // the unit still gets -15.8 dB, not -15.9. A gain between steps is cut.
        {"EQ_Ctrl -15.8 dB", EQ_Ctrl(0, 0, 1, 2, 125, 5.8f, -15.8f),
         CMD_DSP, 0x06, OP_SET, {0, 0, 1, 2, 0x00, 0x7D, 0x05, 0x03, 0x20, 0x02, 0x02}, W::Reply},
        {"EQ_Ctrl between steps", EQ_Ctrl(0, 0, 1, 2, 125, 1.2345f, -0.947368f),
         CMD_DSP, 0x06, OP_SET, {0, 0, 1, 2, 0x00, 0x7D, 0x01, 0x00, 0xEA, 0x11, 0x00}, W::Reply},
        {"Delay_Ctrl", Delay_Ctrl(0, 0, 0, 1, delays),
         CMD_DSP, 0x07, OP_SET, {0, 0, 0, 1, 0x02, 0x01, 0xF4, 0x46, 0x00, 0xFA}, W::Reply},
        {"Delay_Ctrl empty range", Delay_Ctrl(0, 0, 3, 2, {}),
         CMD_DSP, 0x07, OP_SET, {0, 0, 3, 2}, W::Reply},
        {"Trim_Ctrl", Trim_Ctrl(0, 0, 4, 6, trims),
         CMD_DSP, 0x08, OP_SET, {0, 0, 4, 6, 0xFA, 0x03, 0xFD}, W::Reply},
        {"Mix_Ch_Ctrl", Mix_Ch_Ctrl(0, 0, 0, 0, mix),
         CMD_DSP, 0x0B, OP_SET, {0, 0, 0, 0, 0x05}, W::Reply},
        {"Compressor_Ctrl2", Compressor_Ctrl2(0, 0, 2, 3, comps),
         CMD_DSP, 0x4A, OP_SET, {0, 0, 2, 3, 0xEC, 0xFB, 0x00, 0x0A, 0x01, 0x05,
                                 0x00, 0xFB, 0x00, 0x00, 0x00, 0x01}, W::Reply},
        {"Filter_Ctrl", Filter_Ctrl(0, 0, 3, 2, 80, 4, 1),
         CMD_DSP, 0x05, OP_SET, {0, 0, 3, 2, 1, 0x00, 0x50, 4}, W::Reply},
        {"Main_Volume_Ctrl", Main_Volume_Ctrl(-12.7f), CMD_DSP, 0x02, OP_SET, {0xF4}, W::Reply},
        {"Source_Switch_Ctrl", Source_Switch_Ctrl(0x52), CMD_DSP, 0x01, OP_SET, {0x52}, W::Reply},
        {"Mute_Ctrl", Mute_Ctrl(1), CMD_DSP, 0x04, OP_SET, {1}, W::Reply},
        {"Mute_Ch_Ctrl", Mute_Ch_Ctrl(0, 0, 6, 7, two),
         CMD_DSP, 0x09, OP_SET, {0, 0, 6, 7, 1, 0}, W::Reply},
        {"Phase_Ctrl", Phase_Ctrl(2, 0, 0, 1, two),
         CMD_DSP, 0x0A, OP_SET, {2, 0, 0, 1, 1, 0}, W::Reply},
        {"CH_Type_Ctrl", CH_Type_Ctrl(0, 0, 0, 2, types),
         CMD_DSP, 0x0D, OP_SET, {0, 0, 0, 2, 0x11, 0x22, 0x33}, W::Reply},
        {"CH_Link_Ctrl", CH_Link_Ctrl(0, 1, 2, pairs),
         CMD_DSP, 0x0E, OP_SET, {0, 1, 2, 0, 1, 2, 3}, W::Reply},
        {"CH_Lock_Ctrl", CH_Lock_Ctrl(0, 1), CMD_DSP, 0x0F, OP_SET, {0, 1}, W::Reply},
        {"PEQ_Reset_Ctrl", PEQ_Reset_Ctrl(0, 0, 2, resetChannels),
         CMD_DSP, 0x11, OP_SET, {0, 0, 2, 1, 5}, W::Reply},
        {"PEQ_Bypass_Ctrl", PEQ_Bypass_Ctrl(0, 0, 3, 4, two),
         CMD_DSP, 0x12, OP_SET, {0, 0, 3, 4, 1, 0}, W::Reply},
        {"Input_Phase_Ctrl", Input_Phase_Ctrl(0, 2, 0, 1, two),
         CMD_DSP, 0x22, OP_SET, {0, 2, 0, 1, 1, 0}, W::Reply},
        {"Input_Mix_Trim_Ctrl", Input_Mix_Trim_Ctrl(0, 2, 1, 0, 2, mixTrims),
         CMD_DSP, 0x24, OP_SET, {0, 2, 1, 0, 2, 0xFB, 0x00, 0x0A}, W::Reply},
        {"Input_Ch_Threshold_Ctrl", Input_Ch_Threshold_Ctrl(-60),
         CMD_DSP, 0x26, OP_SET, {0xC4}, W::Reply},
        {"Solo_Ctrl", Solo_Ctrl(0, 0, 1, 2, two),
         CMD_DSP, 0x34, OP_SET, {0, 0, 1, 2, 1, 0}, W::Reply},
        {"Amp_Mute_Ctrl", Amp_Mute_Ctrl(1), CMD_DSP, 0x3F, OP_SET, {1}, W::Reply},
        {"Set_MemData", Set_MemData(0x12345678u, 0xAABBCCDDu),
         CMD_DSP, 0x42, OP_SET, {0x78, 0x56, 0x34, 0x12, 0xDD, 0xCC, 0xBB, 0xAA}, W::Reply},
        {"Rem_Out_Ctrl", Rem_Out_Ctrl(1, 0), CMD_DSP, 0x45, OP_SET, {1, 0}, W::Reply},
        {"Cross_Source_Mix_Ctrl", Cross_Source_Mix_Ctrl(0, 1, 2, 83, 4, 40),
         CMD_DSP, 0x47, OP_SET, {0, 1, 2, 83, 4, 40}, W::Reply},
        {"Compressor_Ch_Ctrl", Compressor_Ch_Ctrl(0, 0, 0, 1, two),
         CMD_DSP, 0x49, OP_SET, {0, 0, 0, 1, 1, 0}, W::Reply},
        {"Spk_Ohm_Ctrl", Spk_Ohm_Ctrl(2), CMD_DSP, 0x4B, OP_SET, {2}, W::Reply},
        {"Output_Bridge_Ctrl", Output_Bridge_Ctrl(0, 0, 4, bridges),
         CMD_DSP, 0x4C, OP_SET, {0, 0, 4, 1, 0, 1, 0}, W::Reply},
        {"Noise_Gate_Ctrl", Noise_Gate_Ctrl(1), CMD_DSP, 0x4E, OP_SET, {1}, W::Reply},

        {"Get_Source", Get_Source(), CMD_DSP, 0x01, OP_GET, {}, W::Reply},
        {"Get_Main_Volume", Get_Main_Volume(), CMD_DSP, 0x02, OP_GET, {}, W::Reply},
        {"Get_Subwoofer_Volume", Get_Subwoofer_Volume(), CMD_DSP, 0x03, OP_GET, {}, W::Reply},
        {"Get_Mute", Get_Mute(), CMD_DSP, 0x04, OP_GET, {}, W::Reply},
        {"Get_Filter", Get_Filter(0, 0, 4, 7), CMD_DSP, 0x05, OP_GET, {0, 0, 4, 7}, W::Reply},
        {"Get_EQ", Get_EQ(0, 0, 2, 0, 6), CMD_DSP, 0x06, OP_GET, {0, 0, 2, 0, 6}, W::Reply},
        {"Get_Delay", Get_Delay(0, 0, 0, 7), CMD_DSP, 0x07, OP_GET, {0, 0, 0, 7}, W::Reply},
        {"Get_Trim", Get_Trim(3, 0, 0, 7), CMD_DSP, 0x08, OP_GET, {3, 0, 0, 7}, W::Reply},
        {"Get_Mute_Ch", Get_Mute_Ch(0, 0, 0, 7), CMD_DSP, 0x09, OP_GET, {0, 0, 0, 7}, W::Reply},
        {"Get_Phase", Get_Phase(0, 0, 0, 7), CMD_DSP, 0x0A, OP_GET, {0, 0, 0, 7}, W::Reply},
        {"Get_Mix_Ch", Get_Mix_Ch(0, 8, 0, 7), CMD_DSP, 0x0B, OP_GET, {0, 8, 0, 7}, W::Reply},
        {"Get_CH_Type", Get_CH_Type(0, 0, 0, 7), CMD_DSP, 0x0D, OP_GET, {0, 0, 0, 7}, W::Reply},
        {"Get_CH_Link", Get_CH_Link(0), CMD_DSP, 0x0E, OP_GET, {0}, W::Reply},
        {"Get_CH_Lock", Get_CH_Lock(2), CMD_DSP, 0x0F, OP_GET, {2}, W::Reply},
        {"Get_PEQ_Bypass", Get_PEQ_Bypass(0, 0, 0, 7),
         CMD_DSP, 0x12, OP_GET, {0, 0, 0, 7}, W::Reply},
        {"Get_Input_Mix_CH_Trim", Get_Input_Mix_CH_Trim(0, 2, 1, 0, 7),
         CMD_DSP, 0x24, OP_GET, {0, 2, 1, 0, 7}, W::Reply},
        {"Get_Input_Noise", Get_Input_Noise(0, 5), CMD_DSP, 0x27, OP_GET, {0, 5}, W::Reply},
        {"Get_Ch_Solo", Get_Ch_Solo(0, 0, 0, 7), CMD_DSP, 0x34, OP_GET, {0, 0, 0, 7}, W::Reply},
        {"Get_Speaker_Config", Get_Speaker_Config(), CMD_DSP, 0x35, OP_GET, {}, W::Reply},
        {"Get_Amp_Mute", Get_Amp_Mute(), CMD_DSP, 0x3F, OP_GET, {}, W::Reply},
        {"Get_InDistort", Get_InDistort(0, 1, 0, 5),
         CMD_DSP, 0x40, OP_GET, {0, 1, 0, 5}, W::Reply},
        {"Get_OutDistort", Get_OutDistort(0, 1, 0, 7),
         CMD_DSP, 0x41, OP_GET, {0, 1, 0, 7}, W::Reply},
        {"Get_MemData", Get_MemData(0x00001234u),
         CMD_DSP, 0x42, OP_GET, {0x34, 0x12, 0, 0, 0, 0, 0, 0}, W::Reply},
        {"Get_Mix_Source2", Get_Mix_Source2(0, 1, 2),
         CMD_DSP, 0x47, OP_GET, {0, 1, 2, 0, 0, 0}, W::Reply},
        {"Get_Rem_Out", Get_Rem_Out(), CMD_DSP, 0x45, OP_GET, {}, W::Reply},
        {"Get_Spk_Ohm", Get_Spk_Ohm(), CMD_DSP, 0x4B, OP_GET, {}, W::Reply},
        {"Get_Ouput_Bridge", Get_Ouput_Bridge(0, 0, 4), CMD_DSP, 0x4C, OP_GET, {0, 0, 4}, W::Reply},
        {"Get_Noise_Gate", Get_Noise_Gate(), CMD_DSP, 0x4E, OP_GET, {}, W::Reply},

        // Save, recall and delete wait the flash's long time; the rest the reply time.
        {"SaveScene", SaveScene(3, 1), CMD_FLASH, 0x08, OP_SET, {3, 1}, W::Flash},
        {"ReadScene", ReadScene(2, 0), CMD_FLASH, 0x09, OP_SET, {2, 0}, W::Flash},
        {"DeleteScene", DeleteScene(4), CMD_FLASH, 0x0A, OP_SET, {4}, W::Flash},
        {"SetSceneName", SetSceneName(2, "Rock", 4),
         CMD_FLASH, 0x0B, OP_SET, {2, 4, 'R', 'o', 'c', 'k'}, W::Reply},
        {"Get_Scene_Name", Get_Scene_Name(4), CMD_FLASH, 0x0B, OP_GET, {4}, W::Reply},
        {"Get_Scene_Id", Get_Scene_Id(), CMD_FLASH, 0x0E, OP_GET, {}, W::Reply},
        {"Get_Scene_Valid", Get_Scene_Valid(), CMD_FLASH, 0x0F, OP_GET, {}, W::Reply},

        // PC_Connect is only written; the factory default waits its own time.
        {"PC_Connect", PC_Connect(1), CMD_MCU, 0x1F, OP_SET, {1}, W::None},
        {"Hand_Connect", Hand_Connect(), CMD_MCU, 0x08, OP_SET, {}, W::Reply},
        {"MCU_Factory_Default", MCU_Factory_Default(),
         CMD_MCU, 0x90, OP_SET, {}, W::FactoryDefault},
        {"Set_Acc", Set_Acc(0xFB), CMD_MCU, 0x92, OP_SET, {0xFB}, W::Reply},
        {"Get_Acc", Get_Acc(), CMD_MCU, 0x92, OP_GET, {}, W::Reply},
    };
    // clang-format on

    for (const Encoding& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.command.has_value());
        EXPECT_EQ(c.command->type, c.type);
        EXPECT_EQ(c.command->subcmd, c.subcmd);
        EXPECT_EQ(c.command->op, c.op);
        EXPECT_EQ(c.command->payload, c.payload);
        EXPECT_EQ(c.command->wait, c.wait);
    }
}

struct FrameCase {
    const char* name;
    DspCommand command;
    Bytes head;  // the report's first bytes; the rest must be zero
};

TEST(Commands, FramesByteForByte) {
    // clang-format off
    const FrameCase cases[] = {
        {"PC_Connect 1", dspcmd::PC_Connect(1),
         {0x00, 0xAA, 0x55, 0x04, 0x03, 0x1F, 0xBB, 0x01, 0x1E}},
        {"PC_Connect 0", dspcmd::PC_Connect(0),
         {0x00, 0xAA, 0x55, 0x04, 0x03, 0x1F, 0xBB, 0x00, 0x1F}},
        // An empty payload gives L = 3.
        {"Hand_Connect", dspcmd::Hand_Connect(), {0x00, 0xAA, 0x55, 0x03, 0x03, 0x08, 0xBB, 0x37}},
        {"Get_EQ channel 2 bands 0 to 6", dspcmd::Get_EQ(0, 0, 2, 0, 6),
         {0x00, 0xAA, 0x55, 0x08, 0x01, 0x06, 0x66, 0x00, 0x00, 0x02, 0x00, 0x06, 0x83}},
        {"Get_Acc", dspcmd::Get_Acc(), {0x00, 0xAA, 0x55, 0x03, 0x03, 0x92, 0x66, 0x02}},
        {"Set_Acc", dspcmd::Set_Acc(0xFB),
         {0x00, 0xAA, 0x55, 0x04, 0x03, 0x92, 0xBB, 0xFB, 0xB1}},
        {"MCU_Factory_Default", dspcmd::MCU_Factory_Default(),
         {0x00, 0xAA, 0x55, 0x03, 0x03, 0x90, 0xBB, 0xAF}},
    };
    // clang-format on
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto report = FrameCommand(c.command);
        ASSERT_TRUE(report.has_value());
        Bytes expected(kOutReportSize, 0);
        std::copy(c.head.begin(), c.head.end(), expected.begin());
        EXPECT_EQ(Bytes(report->begin(), report->end()), expected);
    }
}

// The longest payload a report holds is 57 bytes; its checksum is the last
// byte of the 65. One byte more has no frame rather than one written past
// the report.
TEST(Commands, FullPayloadFillsTheReportAndLongerHasNoFrame) {
    DspCommand command{CMD_DSP_DWRITE, 0x01, OP_SET, Bytes(57), CommandWait::None};
    for (size_t i = 0; i < command.payload.size(); ++i) command.payload[i] = uint8_t(i + 1);
    const auto r = FrameCommand(command);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ((*r)[3], 60);  // L = 57 + 3
    unsigned sum = 0;
    for (size_t i = 3; i < 65; ++i) sum += (*r)[i];
    EXPECT_EQ(sum % 256, 0u) << "bytes 3 to 64 must sum to zero";
    EXPECT_EQ(Bytes(r->begin() + 7, r->begin() + 64), command.payload);

    command.payload.assign(58, 0x11);
    EXPECT_FALSE(FrameCommand(command).has_value());
}

// A range or count the frame cannot hold, or values the caller did not give,
// builds no command.
TEST(Commands, OversizedCommandsAreRefused) {
    const std::vector<float> f(60, 1.0f);
    const std::vector<uint8_t> b(60, 1);
    const std::vector<int8_t> s(60, 1);
    const std::vector<CompressorSetting> c(9);
    const std::vector<LinkPair> p(30);
    using namespace dspcmd;

    struct Case {
        const char* name;
        std::optional<DspCommand> command;
        size_t payloadBytes;  // 0: refused
    };
    // clang-format off
    const Case cases[] = {
        {"Delay_Ctrl 0..17", Delay_Ctrl(0, 0, 0, 17, f), 0},
        {"Delay_Ctrl 0..16", Delay_Ctrl(0, 0, 0, 16, f), 55},
        {"Delay_Ctrl short array", Delay_Ctrl(0, 0, 0, 3, std::span(f).first(2)), 0},
        {"Compressor_Ctrl2 0..7", Compressor_Ctrl2(0, 0, 0, 7, c), 52},
        {"Compressor_Ctrl2 0..8", Compressor_Ctrl2(0, 0, 0, 8, c), 0},
        {"Mute_Ch_Ctrl 0..52", Mute_Ch_Ctrl(0, 0, 0, 52, b), 57},
        {"Mute_Ch_Ctrl 0..53", Mute_Ch_Ctrl(0, 0, 0, 53, b), 0},
        {"Trim_Ctrl 200..255", Trim_Ctrl(0, 0, 200, 255, f), 0},
        {"Input_Mix_Trim_Ctrl 0..52", Input_Mix_Trim_Ctrl(0, 0, 0, 0, 52, s), 0},
        {"CH_Link_Ctrl 27 pairs", CH_Link_Ctrl(0, 1, 27, p), 57},
        {"CH_Link_Ctrl 28 pairs", CH_Link_Ctrl(0, 1, 28, p), 0},
        {"CH_Link_Ctrl count above pairs", CH_Link_Ctrl(0, 1, 3, std::span(p).first(2)), 0},
        {"PEQ_Reset_Ctrl 55", PEQ_Reset_Ctrl(0, 0, 55, b), 0},
        {"Output_Bridge_Ctrl 5 of 4", Output_Bridge_Ctrl(0, 0, 5, std::span(b).first(4)), 0},
    };
    // clang-format on
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.payloadBytes == 0) {
            EXPECT_FALSE(k.command.has_value());
        } else {
            ASSERT_TRUE(k.command.has_value());
            EXPECT_EQ(k.command->payload.size(), k.payloadBytes);
        }
    }
}

TEST(Commands, SceneNamesAreCutTo28Bytes) {
    const std::string name(40, 'n');
    const DspCommand cut = dspcmd::SetSceneName(1, name.data(), name.size());
    ASSERT_EQ(cut.payload.size(), 2u + kMaxSceneNameBytes);
    EXPECT_EQ(cut.payload[1], kMaxSceneNameBytes);
    EXPECT_EQ(dspcmd::SetSceneName(2, nullptr, 5).payload, (Bytes{2, 0}));
}

TEST(Commands, LogLines) {
    const std::string path =
        ::testing::TempDir() + "corvel-commands-" + std::to_string(getpid()) + ".log";
    ASSERT_TRUE(LogOpen(path));
    const CompressorSetting comps[] = {{-20.5f, 10, 1500}};
    const float trims[] = {-6.7f};
    const float delays[] = {1.0f, 1.0f};
    const int8_t mixTrims[] = {-5, 10};
    const uint8_t channels[] = {1, 5};
    const LinkPair pairs[] = {{0, 1}, {2, 3}};
    dspcmd::EQ_Ctrl(0, 0, 2, 3, 1000, 1.414f, -3.5f);
    dspcmd::Compressor_Ctrl2(0, 0, 2, 2, comps);
    dspcmd::Trim_Ctrl(0, 0, 4, 4, trims);
    dspcmd::Input_Mix_Trim_Ctrl(0, 2, 1, 0, 1, mixTrims);
    dspcmd::PEQ_Reset_Ctrl(0, 0, 2, channels);
    dspcmd::SetSceneName(2, "Rock", 4);
    dspcmd::Set_MemData(0x12345678u, 0xAABBCCDDu);
    dspcmd::Delay_Ctrl(0, 0, 0, 3, delays);
    dspcmd::CH_Link_Ctrl(0, 1, 3, pairs);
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
             "Delay_Ctrl: channel(0) to channel(3) needs 4 values, 2 given, not sent\n",
             "CH_Link_Ctrl: count(3) but 2 items given, not sent\n",
         }) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

}  // namespace

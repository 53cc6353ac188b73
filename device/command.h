#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "device/protocol.h"

// How long a command sent at once waits for the unit's report. The link turns
// the kind into milliseconds from its Timing when it sends, so that building a
// command reads no clock and no settings.
enum class CommandWait : uint8_t {
    None,            // the write alone is the result
    Reply,           // Timing::replyMs
    Flash,           // Timing::flashMs: scene save, recall and delete
    FactoryDefault,  // Timing::factoryDefaultMs
};

// One command to the unit as a value: what the frame carries and how long its
// sender waits. Built by the dspcmd:: encoders, framed by FrameCommand, sent
// or queued by DeviceLink::Submit.
struct DspCommand {
    uint8_t type = 0;    // packet type: CMD_DSP, CMD_FLASH, CMD_MCU
    uint8_t subcmd = 0;  // subcommand within the type
    uint8_t op = 0;      // OP_SET or OP_GET
    std::vector<uint8_t> payload;
    CommandWait wait = CommandWait::Reply;

    bool operator==(const DspCommand&) const = default;
};

// One output report as written to the port: report id 0, sync AA 55, length
// L = payload + 3, type, subcommand, op, payload, then a checksum that makes
// bytes 3 up to it sum to zero; zero after that.
using OutReport = std::array<uint8_t, kOutReportSize>;

// The command's report, or nothing when its payload exceeds
// kMaxCommandPayload (such a frame would run past the report).
std::optional<OutReport> FrameCommand(const DspCommand& command);

// The encoders: one per catalogue operation and per MCU command of the link,
// named as the operation. Each builds the payload the unit expects and logs
// the operation's line; none sends. Range and count setters return nothing
// (with a log line) when the values given do not cover the range, or the
// range would not fit one frame; see DspCatalogue for the range rules.
namespace dspcmd {

// --- CMD_DSP setters ---
DspCommand Source_Switch_Ctrl(uint8_t source);
DspCommand Main_Volume_Ctrl(float volume);
DspCommand Mute_Ctrl(uint8_t mute);
DspCommand Filter_Ctrl(uint8_t scene, uint8_t source, uint8_t channel, uint8_t filter,
                       uint16_t freq, uint8_t slope, uint8_t type);
DspCommand EQ_Ctrl(uint8_t scene, uint8_t source, uint8_t channel, uint8_t band, uint16_t freq,
                   float q, float gain);
std::optional<DspCommand> Delay_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                                     std::span<const float> delaysMs);
std::optional<DspCommand> Trim_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                                    std::span<const float> trimsDb);
std::optional<DspCommand> Mute_Ch_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                                       std::span<const uint8_t> mutes);
std::optional<DspCommand> Phase_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                                     std::span<const uint8_t> phases);
std::optional<DspCommand> PEQ_Bypass_Ctrl(uint8_t scene, uint8_t source, uint8_t first,
                                          uint8_t last, std::span<const uint8_t> bypasses);
std::optional<DspCommand> Solo_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                                    std::span<const uint8_t> solos);
std::optional<DspCommand> Compressor_Ch_Ctrl(uint8_t scene, uint8_t source, uint8_t first,
                                             uint8_t last, std::span<const uint8_t> ons);
std::optional<DspCommand> Input_Phase_Ctrl(uint8_t scene, uint8_t source, uint8_t first,
                                           uint8_t last, std::span<const uint8_t> phases);
std::optional<DspCommand> Mix_Ch_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                                      std::span<const uint8_t> mixes);
std::optional<DspCommand> CH_Type_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                                       std::span<const uint8_t> types);
std::optional<DspCommand> CH_Link_Ctrl(uint8_t scene, uint8_t link, uint8_t count,
                                       std::span<const LinkPair> pairs);
DspCommand CH_Lock_Ctrl(uint8_t scene, uint8_t lock);
std::optional<DspCommand> PEQ_Reset_Ctrl(uint8_t scene, uint8_t source, uint8_t count,
                                         std::span<const uint8_t> channels);
std::optional<DspCommand> Input_Mix_Trim_Ctrl(uint8_t scene, uint8_t source, uint8_t input,
                                              uint8_t firstOut, uint8_t lastOut,
                                              std::span<const int8_t> trims);
DspCommand Input_Ch_Threshold_Ctrl(int8_t threshold);
DspCommand Amp_Mute_Ctrl(uint8_t mute);
DspCommand Set_MemData(uint32_t address, uint32_t data);
DspCommand Rem_Out_Ctrl(uint8_t remOut1, uint8_t remOut2);
DspCommand Cross_Source_Mix_Ctrl(uint8_t scene, uint8_t source, uint8_t channel,
                                 uint8_t secondSource, uint8_t secondChannel, uint8_t secondGain);
std::optional<DspCommand> Compressor_Ctrl2(uint8_t scene, uint8_t source, uint8_t first,
                                           uint8_t last,
                                           std::span<const CompressorSetting> settings);
DspCommand Spk_Ohm_Ctrl(uint8_t ohm);
std::optional<DspCommand> Output_Bridge_Ctrl(uint8_t scene, uint8_t source, uint8_t count,
                                             std::span<const uint8_t> bridges);
DspCommand Noise_Gate_Ctrl(uint8_t onoff);

// --- CMD_DSP getters ---
DspCommand Get_Source();
DspCommand Get_Main_Volume();
DspCommand Get_Subwoofer_Volume();
DspCommand Get_Mute();
DspCommand Get_Filter(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
DspCommand Get_EQ(uint8_t scene, uint8_t source, uint8_t channel, uint8_t firstBand,
                  uint8_t lastBand);
DspCommand Get_Delay(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
DspCommand Get_Trim(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
DspCommand Get_Mute_Ch(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
DspCommand Get_Phase(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
DspCommand Get_Mix_Ch(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
DspCommand Get_CH_Type(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
DspCommand Get_CH_Link(uint8_t scene);
DspCommand Get_CH_Lock(uint8_t scene);
DspCommand Get_PEQ_Bypass(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
DspCommand Get_Input_Mix_CH_Trim(uint8_t scene, uint8_t source, uint8_t input, uint8_t firstOut,
                                 uint8_t lastOut);
DspCommand Get_Input_Noise(uint8_t first, uint8_t last);
DspCommand Get_Ch_Solo(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
DspCommand Get_Speaker_Config();
DspCommand Get_Amp_Mute();
DspCommand Get_InDistort(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
DspCommand Get_OutDistort(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
DspCommand Get_MemData(uint32_t address);
DspCommand Get_Mix_Source2(uint8_t scene, uint8_t source, uint8_t channel);
DspCommand Get_Rem_Out();
DspCommand Get_Spk_Ohm();
DspCommand Get_Ouput_Bridge(uint8_t scene, uint8_t source, uint8_t count);
DspCommand Get_Noise_Gate();

// --- CMD_FLASH scene storage ---
DspCommand SaveScene(uint8_t scene, uint8_t immediately);
DspCommand ReadScene(uint8_t from, uint8_t to);
DspCommand DeleteScene(uint8_t scene);
// A name longer than kMaxSceneNameBytes is cut (with a log line); a null
// name is sent empty.
DspCommand SetSceneName(uint8_t scene, const char* name, size_t length);
DspCommand Get_Scene_Name(uint8_t scene);
DspCommand Get_Scene_Id();
DspCommand Get_Scene_Valid();

// --- CMD_MCU, sent by the link itself ---
DspCommand PC_Connect(uint8_t value);  // written without waiting
DspCommand Hand_Connect();
DspCommand MCU_Factory_Default();  // waits the factory default's time
DspCommand Set_Acc(uint8_t delay);
DspCommand Get_Acc();

}  // namespace dspcmd

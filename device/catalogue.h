#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/timing.h"

// Packet types (the cmd byte of a command, the type byte of a reply).
inline constexpr uint8_t CMD_DSP = 1;
inline constexpr uint8_t CMD_FLASH = 2;
inline constexpr uint8_t CMD_MCU = 3;
inline constexpr uint8_t CMD_DSP_DWRITE = 4;
inline constexpr uint8_t CMD_KTV = 7;

// Command optypes and reply ops.
inline constexpr uint8_t OP_SET = 0xBB;
inline constexpr uint8_t OP_GET = 0x66;
inline constexpr uint8_t OP_UPDATE = 0xDD;
inline constexpr uint8_t OP_ACK = 0xEE;

// Status byte of an OP_ACK.
inline constexpr uint8_t ACK_READY = 0x0A;
inline constexpr uint8_t ACK_NOT_READY = 0x60;

// The most payload bytes one command frame carries.
inline constexpr size_t kMaxCommandPayload = 57;

// The longest scene name SetSceneName sends.
inline constexpr size_t kMaxSceneNameBytes = 28;

// Scene-storage subcommands of CMD_FLASH.
inline constexpr uint8_t FLASH_UPG_START = 0x03;
inline constexpr uint8_t FLASH_SCENE_SAVE = 0x08;
inline constexpr uint8_t FLASH_SCENE_READ = 0x09;
inline constexpr uint8_t FLASH_SCENE_DELETE = 0x0A;
inline constexpr uint8_t FLASH_SCENE_NAME = 0x0B;
inline constexpr uint8_t FLASH_SCENE_ID = 0x0E;
inline constexpr uint8_t FLASH_SCENE_VALID = 0x0F;

// One compressor's threshold, attack and release as Compressor_Ctrl2 sends it.
struct CompressorSetting {
    float threshold = 0.0f;  // dB
    int attack = 0;          // ms
    unsigned release = 0;    // ms
};

// One channel link: `from` follows `to`.
struct LinkPair {
    uint8_t from = 0;
    uint8_t to = 0;
};

struct DspCommand;

// The unit's command vocabulary as operations on a link: one function per
// parameter setter (…_Ctrl), getter (Get_…) and scene-storage command. Each
// builds its command with the encoder of the same name in dspcmd::
// (device/command.h), which owns the wire encoding, and hands it to Submit(),
// which DeviceLink supplies.
//
// Setters take the send-now flag last: clear queues the command for the
// sending thread, set writes it at once and waits for a report. Getters send
// at once and wait. Every function returns Submit's result.
//
// Range setters carry the header scene, source, first, last and one value per
// channel from first to last, taken from values[0...]; last < first sends the
// header alone. A range that needs more values than given, or more bytes than
// one frame carries, is refused with a log line (false, nothing sent): a frame
// must never be built past its payload.
class DspCatalogue {
  public:
    // --- CMD_DSP setters ---
    bool Source_Switch_Ctrl(uint8_t source, bool sendNow);
    bool Main_Volume_Ctrl(float volume, bool sendNow);
    bool Mute_Ctrl(uint8_t mute, bool sendNow);
    bool Filter_Ctrl(uint8_t scene, uint8_t source, uint8_t channel, uint8_t filter, uint16_t freq,
                     uint8_t slope, uint8_t type, bool sendNow);
    bool EQ_Ctrl(uint8_t scene, uint8_t source, uint8_t channel, uint8_t band, uint16_t freq,
                 float q, float gain, bool sendNow);
    bool Delay_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                    std::span<const float> delaysMs, bool sendNow);
    bool Trim_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                   std::span<const float> trimsDb, bool sendNow);
    bool Mute_Ch_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                      std::span<const uint8_t> mutes, bool sendNow);
    bool Phase_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                    std::span<const uint8_t> phases, bool sendNow);
    bool PEQ_Bypass_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                         std::span<const uint8_t> bypasses, bool sendNow);
    bool Solo_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                   std::span<const uint8_t> solos, bool sendNow);
    bool Compressor_Ch_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                            std::span<const uint8_t> ons, bool sendNow);
    bool Input_Phase_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                          std::span<const uint8_t> phases, bool sendNow);
    bool Mix_Ch_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                     std::span<const uint8_t> mixes, bool sendNow);
    bool CH_Type_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                      std::span<const uint8_t> types, bool sendNow);
    bool CH_Link_Ctrl(uint8_t scene, uint8_t link, uint8_t count, std::span<const LinkPair> pairs,
                      bool sendNow);
    bool CH_Lock_Ctrl(uint8_t scene, uint8_t lock, bool sendNow);
    bool PEQ_Reset_Ctrl(uint8_t scene, uint8_t source, uint8_t count,
                        std::span<const uint8_t> channels, bool sendNow);
    bool Input_Mix_Trim_Ctrl(uint8_t scene, uint8_t source, uint8_t input, uint8_t firstOut,
                             uint8_t lastOut, std::span<const int8_t> trims, bool sendNow);
    bool Input_Ch_Threshold_Ctrl(int8_t threshold, bool sendNow);
    bool Amp_Mute_Ctrl(uint8_t mute, bool sendNow);
    bool Set_MemData(uint32_t address, uint32_t data, bool sendNow);
    bool Rem_Out_Ctrl(uint8_t remOut1, uint8_t remOut2, bool sendNow);
    bool Cross_Source_Mix_Ctrl(uint8_t scene, uint8_t source, uint8_t channel, uint8_t secondSource,
                               uint8_t secondChannel, uint8_t secondGain, bool sendNow);
    bool Compressor_Ctrl2(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                          std::span<const CompressorSetting> settings, bool sendNow);
    bool Spk_Ohm_Ctrl(uint8_t ohm, bool sendNow);
    bool Output_Bridge_Ctrl(uint8_t scene, uint8_t source, uint8_t count,
                            std::span<const uint8_t> bridges, bool sendNow);
    bool Noise_Gate_Ctrl(uint8_t onoff, bool sendNow);

    // --- CMD_DSP getters ---
    bool Get_Source();
    bool Get_Main_Volume();
    bool Get_Subwoofer_Volume();
    bool Get_Mute();
    bool Get_Filter(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
    bool Get_EQ(uint8_t scene, uint8_t source, uint8_t channel, uint8_t firstBand,
                uint8_t lastBand);
    bool Get_Delay(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
    bool Get_Trim(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
    bool Get_Mute_Ch(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
    bool Get_Phase(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
    bool Get_Mix_Ch(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
    bool Get_CH_Type(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
    bool Get_CH_Link(uint8_t scene);
    bool Get_CH_Lock(uint8_t scene);
    bool Get_PEQ_Bypass(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
    bool Get_Input_Mix_CH_Trim(uint8_t scene, uint8_t source, uint8_t input, uint8_t firstOut,
                               uint8_t lastOut);
    bool Get_Input_Noise(uint8_t first, uint8_t last, bool sendNow);
    bool Get_Ch_Solo(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
    bool Get_Speaker_Config();
    bool Get_Amp_Mute();
    bool Get_InDistort(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
    bool Get_OutDistort(uint8_t scene, uint8_t source, uint8_t first, uint8_t last);
    bool Get_MemData(uint32_t address);
    bool Get_Mix_Source2(uint8_t scene, uint8_t source, uint8_t channel);
    bool Get_Rem_Out();
    bool Get_Spk_Ohm();
    bool Get_Ouput_Bridge(uint8_t scene, uint8_t source, uint8_t count);
    bool Get_Noise_Gate();

    // --- CMD_FLASH scene storage (always sent at once) ---
    bool SaveScene(uint8_t scene, uint8_t immediately);
    bool ReadScene(uint8_t from, uint8_t to);
    bool DeleteScene(uint8_t scene);
    bool SetSceneName(uint8_t scene, const char* name, size_t length);
    bool Get_Scene_Name(uint8_t scene);
    bool Get_Scene_Id();
    bool Get_Scene_Valid();

    // The waits of this link.
    const Timing& timing() const { return timing_; }

  protected:
    explicit DspCatalogue(const Timing& timing) : timing_(timing) {}
    ~DspCatalogue() = default;

    // The waits of the link this catalogue belongs to.
    const Timing timing_;

    // The queued-or-immediate rule. sendNow: write the frame at once, then,
    // unless the command waits for nothing, wait its time for one report and
    // return whether one arrived (a write alone returns the write result).
    // !sendNow: queue the command for the sending thread, or drop it while the
    // queue is disabled (returns false when dropped).
    virtual bool Submit(DspCommand command, bool sendNow) = 0;
};

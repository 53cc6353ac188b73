#include "device/catalogue.h"

#include <utility>

#include "device/command.h"

// Every operation is its encoder's command handed to the link; the range and
// count setters return false without sending when their encoder refused.

bool DspCatalogue::Source_Switch_Ctrl(uint8_t source, bool sendNow) {
    return Submit(dspcmd::Source_Switch_Ctrl(source), sendNow);
}

bool DspCatalogue::Main_Volume_Ctrl(float volume, bool sendNow) {
    return Submit(dspcmd::Main_Volume_Ctrl(volume), sendNow);
}

bool DspCatalogue::Mute_Ctrl(uint8_t mute, bool sendNow) {
    return Submit(dspcmd::Mute_Ctrl(mute), sendNow);
}

bool DspCatalogue::Filter_Ctrl(uint8_t scene, uint8_t source, uint8_t channel, uint8_t filter,
                               uint16_t freq, uint8_t slope, uint8_t type, bool sendNow) {
    return Submit(dspcmd::Filter_Ctrl(scene, source, channel, filter, freq, slope, type), sendNow);
}

bool DspCatalogue::EQ_Ctrl(uint8_t scene, uint8_t source, uint8_t channel, uint8_t band,
                           uint16_t freq, float q, float gain, bool sendNow) {
    return Submit(dspcmd::EQ_Ctrl(scene, source, channel, band, freq, q, gain), sendNow);
}

bool DspCatalogue::Delay_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                              std::span<const float> delaysMs, bool sendNow) {
    auto command = dspcmd::Delay_Ctrl(scene, source, first, last, delaysMs);
    return command && Submit(std::move(*command), sendNow);
}

bool DspCatalogue::Trim_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                             std::span<const float> trimsDb, bool sendNow) {
    auto command = dspcmd::Trim_Ctrl(scene, source, first, last, trimsDb);
    return command && Submit(std::move(*command), sendNow);
}

bool DspCatalogue::Mute_Ch_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                                std::span<const uint8_t> mutes, bool sendNow) {
    auto command = dspcmd::Mute_Ch_Ctrl(scene, source, first, last, mutes);
    return command && Submit(std::move(*command), sendNow);
}

bool DspCatalogue::Phase_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                              std::span<const uint8_t> phases, bool sendNow) {
    auto command = dspcmd::Phase_Ctrl(scene, source, first, last, phases);
    return command && Submit(std::move(*command), sendNow);
}

bool DspCatalogue::PEQ_Bypass_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                                   std::span<const uint8_t> bypasses, bool sendNow) {
    auto command = dspcmd::PEQ_Bypass_Ctrl(scene, source, first, last, bypasses);
    return command && Submit(std::move(*command), sendNow);
}

bool DspCatalogue::Solo_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                             std::span<const uint8_t> solos, bool sendNow) {
    auto command = dspcmd::Solo_Ctrl(scene, source, first, last, solos);
    return command && Submit(std::move(*command), sendNow);
}

bool DspCatalogue::Compressor_Ch_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                                      std::span<const uint8_t> ons, bool sendNow) {
    auto command = dspcmd::Compressor_Ch_Ctrl(scene, source, first, last, ons);
    return command && Submit(std::move(*command), sendNow);
}

bool DspCatalogue::Input_Phase_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                                    std::span<const uint8_t> phases, bool sendNow) {
    auto command = dspcmd::Input_Phase_Ctrl(scene, source, first, last, phases);
    return command && Submit(std::move(*command), sendNow);
}

bool DspCatalogue::Mix_Ch_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                               std::span<const uint8_t> mixes, bool sendNow) {
    auto command = dspcmd::Mix_Ch_Ctrl(scene, source, first, last, mixes);
    return command && Submit(std::move(*command), sendNow);
}

bool DspCatalogue::CH_Type_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                                std::span<const uint8_t> types, bool sendNow) {
    auto command = dspcmd::CH_Type_Ctrl(scene, source, first, last, types);
    return command && Submit(std::move(*command), sendNow);
}

bool DspCatalogue::CH_Link_Ctrl(uint8_t scene, uint8_t link, uint8_t count,
                                std::span<const LinkPair> pairs, bool sendNow) {
    auto command = dspcmd::CH_Link_Ctrl(scene, link, count, pairs);
    return command && Submit(std::move(*command), sendNow);
}

bool DspCatalogue::CH_Lock_Ctrl(uint8_t scene, uint8_t lock, bool sendNow) {
    return Submit(dspcmd::CH_Lock_Ctrl(scene, lock), sendNow);
}

bool DspCatalogue::PEQ_Reset_Ctrl(uint8_t scene, uint8_t source, uint8_t count,
                                  std::span<const uint8_t> channels, bool sendNow) {
    auto command = dspcmd::PEQ_Reset_Ctrl(scene, source, count, channels);
    return command && Submit(std::move(*command), sendNow);
}

bool DspCatalogue::Input_Mix_Trim_Ctrl(uint8_t scene, uint8_t source, uint8_t input,
                                       uint8_t firstOut, uint8_t lastOut,
                                       std::span<const int8_t> trims, bool sendNow) {
    auto command = dspcmd::Input_Mix_Trim_Ctrl(scene, source, input, firstOut, lastOut, trims);
    return command && Submit(std::move(*command), sendNow);
}

bool DspCatalogue::Input_Ch_Threshold_Ctrl(int8_t threshold, bool sendNow) {
    return Submit(dspcmd::Input_Ch_Threshold_Ctrl(threshold), sendNow);
}

bool DspCatalogue::Amp_Mute_Ctrl(uint8_t mute, bool sendNow) {
    return Submit(dspcmd::Amp_Mute_Ctrl(mute), sendNow);
}

bool DspCatalogue::Set_MemData(uint32_t address, uint32_t data, bool sendNow) {
    return Submit(dspcmd::Set_MemData(address, data), sendNow);
}

bool DspCatalogue::Rem_Out_Ctrl(uint8_t remOut1, uint8_t remOut2, bool sendNow) {
    return Submit(dspcmd::Rem_Out_Ctrl(remOut1, remOut2), sendNow);
}

bool DspCatalogue::Cross_Source_Mix_Ctrl(uint8_t scene, uint8_t source, uint8_t channel,
                                         uint8_t secondSource, uint8_t secondChannel,
                                         uint8_t secondGain, bool sendNow) {
    return Submit(dspcmd::Cross_Source_Mix_Ctrl(scene, source, channel, secondSource, secondChannel,
                                                secondGain),
                  sendNow);
}

bool DspCatalogue::Compressor_Ctrl2(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                                    std::span<const CompressorSetting> settings, bool sendNow) {
    auto command = dspcmd::Compressor_Ctrl2(scene, source, first, last, settings);
    return command && Submit(std::move(*command), sendNow);
}

bool DspCatalogue::Spk_Ohm_Ctrl(uint8_t ohm, bool sendNow) {
    return Submit(dspcmd::Spk_Ohm_Ctrl(ohm), sendNow);
}

bool DspCatalogue::Output_Bridge_Ctrl(uint8_t scene, uint8_t source, uint8_t count,
                                      std::span<const uint8_t> bridges, bool sendNow) {
    auto command = dspcmd::Output_Bridge_Ctrl(scene, source, count, bridges);
    return command && Submit(std::move(*command), sendNow);
}

bool DspCatalogue::Noise_Gate_Ctrl(uint8_t onoff, bool sendNow) {
    return Submit(dspcmd::Noise_Gate_Ctrl(onoff), sendNow);
}

bool DspCatalogue::Get_Source() {
    return Submit(dspcmd::Get_Source(), true);
}

bool DspCatalogue::Get_Main_Volume() {
    return Submit(dspcmd::Get_Main_Volume(), true);
}

bool DspCatalogue::Get_Subwoofer_Volume() {
    return Submit(dspcmd::Get_Subwoofer_Volume(), true);
}

bool DspCatalogue::Get_Mute() {
    return Submit(dspcmd::Get_Mute(), true);
}

bool DspCatalogue::Get_Filter(uint8_t scene, uint8_t source, uint8_t first, uint8_t last) {
    return Submit(dspcmd::Get_Filter(scene, source, first, last), true);
}

bool DspCatalogue::Get_EQ(uint8_t scene, uint8_t source, uint8_t channel, uint8_t firstBand,
                          uint8_t lastBand) {
    return Submit(dspcmd::Get_EQ(scene, source, channel, firstBand, lastBand), true);
}

bool DspCatalogue::Get_Delay(uint8_t scene, uint8_t source, uint8_t first, uint8_t last) {
    return Submit(dspcmd::Get_Delay(scene, source, first, last), true);
}

bool DspCatalogue::Get_Trim(uint8_t scene, uint8_t source, uint8_t first, uint8_t last) {
    return Submit(dspcmd::Get_Trim(scene, source, first, last), true);
}

bool DspCatalogue::Get_Mute_Ch(uint8_t scene, uint8_t source, uint8_t first, uint8_t last) {
    return Submit(dspcmd::Get_Mute_Ch(scene, source, first, last), true);
}

bool DspCatalogue::Get_Phase(uint8_t scene, uint8_t source, uint8_t first, uint8_t last) {
    return Submit(dspcmd::Get_Phase(scene, source, first, last), true);
}

bool DspCatalogue::Get_Mix_Ch(uint8_t scene, uint8_t source, uint8_t first, uint8_t last) {
    return Submit(dspcmd::Get_Mix_Ch(scene, source, first, last), true);
}

bool DspCatalogue::Get_CH_Type(uint8_t scene, uint8_t source, uint8_t first, uint8_t last) {
    return Submit(dspcmd::Get_CH_Type(scene, source, first, last), true);
}

bool DspCatalogue::Get_CH_Link(uint8_t scene) {
    return Submit(dspcmd::Get_CH_Link(scene), true);
}

bool DspCatalogue::Get_CH_Lock(uint8_t scene) {
    return Submit(dspcmd::Get_CH_Lock(scene), true);
}

bool DspCatalogue::Get_PEQ_Bypass(uint8_t scene, uint8_t source, uint8_t first, uint8_t last) {
    return Submit(dspcmd::Get_PEQ_Bypass(scene, source, first, last), true);
}

bool DspCatalogue::Get_Input_Mix_CH_Trim(uint8_t scene, uint8_t source, uint8_t input,
                                         uint8_t firstOut, uint8_t lastOut) {
    return Submit(dspcmd::Get_Input_Mix_CH_Trim(scene, source, input, firstOut, lastOut), true);
}

bool DspCatalogue::Get_Input_Noise(uint8_t first, uint8_t last, bool sendNow) {
    return Submit(dspcmd::Get_Input_Noise(first, last), sendNow);
}

bool DspCatalogue::Get_Ch_Solo(uint8_t scene, uint8_t source, uint8_t first, uint8_t last) {
    return Submit(dspcmd::Get_Ch_Solo(scene, source, first, last), true);
}

bool DspCatalogue::Get_Speaker_Config() {
    return Submit(dspcmd::Get_Speaker_Config(), true);
}

bool DspCatalogue::Get_Amp_Mute() {
    return Submit(dspcmd::Get_Amp_Mute(), true);
}

bool DspCatalogue::Get_InDistort(uint8_t scene, uint8_t source, uint8_t first, uint8_t last) {
    return Submit(dspcmd::Get_InDistort(scene, source, first, last), true);
}

bool DspCatalogue::Get_OutDistort(uint8_t scene, uint8_t source, uint8_t first, uint8_t last) {
    return Submit(dspcmd::Get_OutDistort(scene, source, first, last), true);
}

bool DspCatalogue::Get_MemData(uint32_t address) {
    return Submit(dspcmd::Get_MemData(address), true);
}

bool DspCatalogue::Get_Mix_Source2(uint8_t scene, uint8_t source, uint8_t channel) {
    return Submit(dspcmd::Get_Mix_Source2(scene, source, channel), true);
}

bool DspCatalogue::Get_Rem_Out() {
    return Submit(dspcmd::Get_Rem_Out(), true);
}

bool DspCatalogue::Get_Spk_Ohm() {
    return Submit(dspcmd::Get_Spk_Ohm(), true);
}

bool DspCatalogue::Get_Ouput_Bridge(uint8_t scene, uint8_t source, uint8_t count) {
    return Submit(dspcmd::Get_Ouput_Bridge(scene, source, count), true);
}

bool DspCatalogue::Get_Noise_Gate() {
    return Submit(dspcmd::Get_Noise_Gate(), true);
}

bool DspCatalogue::SaveScene(uint8_t scene, uint8_t immediately) {
    return Submit(dspcmd::SaveScene(scene, immediately), true);
}

bool DspCatalogue::ReadScene(uint8_t from, uint8_t to) {
    return Submit(dspcmd::ReadScene(from, to), true);
}

bool DspCatalogue::DeleteScene(uint8_t scene) {
    return Submit(dspcmd::DeleteScene(scene), true);
}

bool DspCatalogue::SetSceneName(uint8_t scene, const char* name, size_t length) {
    return Submit(dspcmd::SetSceneName(scene, name, length), true);
}

bool DspCatalogue::Get_Scene_Name(uint8_t scene) {
    return Submit(dspcmd::Get_Scene_Name(scene), true);
}

bool DspCatalogue::Get_Scene_Id() {
    return Submit(dspcmd::Get_Scene_Id(), true);
}

bool DspCatalogue::Get_Scene_Valid() {
    return Submit(dspcmd::Get_Scene_Valid(), true);
}

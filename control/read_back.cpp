#include "control/read_back.h"

#include <algorithm>

#include "base/log.h"
#include "model/model.h"

namespace {
constexpr int kEqRun = 7;  // bands per Get_EQ request
}

int ReadBackRequests(DeviceLink& l, const std::array<int, kOutputChannels>& bandCounts,
                     int* requested) {
    int asked = 0, answered = 0;
    auto awaited = [&](bool gotReport) {
        ++asked;
        if (gotReport) ++answered;
    };
    awaited(l.Get_Source());
    awaited(l.Get_Main_Volume());
    awaited(l.Get_Acc());
    awaited(l.Get_Subwoofer_Volume());
    awaited(l.Get_Mute());
    awaited(l.Get_Amp_Mute());
    awaited(l.Get_Rem_Out());
    awaited(l.Get_Spk_Ohm());
    awaited(l.Get_Noise_Gate());
    awaited(l.Get_Speaker_Config());
    awaited(l.Get_Scene_Valid());
    awaited(l.Get_Delay(0, 0, 0, 7));
    awaited(l.Get_CH_Type(0, 0, 0, 7));
    awaited(l.Get_Ch_Solo(0, 0, 0, 7));
    awaited(l.Get_CH_Link(0));
    awaited(l.Get_CH_Lock(0));
    awaited(l.Get_Filter(0, 0, 0, 3));
    awaited(l.Get_Filter(0, 0, 4, 7));
    awaited(l.Get_PEQ_Bypass(0, 0, 0, 7));
    for (int ch = 0; ch < kOutputChannels; ++ch) {
        const int count = std::clamp(bandCounts[size_t(ch)], 0, kMaxBands);
        for (int first = 0; first < count; first += kEqRun) {
            const int last = std::min(first + kEqRun, count) - 1;
            awaited(l.Get_EQ(0, 0, uint8_t(ch), uint8_t(first), uint8_t(last)));
        }
    }
    awaited(l.Get_Trim(0, 0, 0, 7));
    awaited(l.Get_Mute_Ch(0, 0, 0, 7));
    awaited(l.Get_Phase(0, 0, 0, 7));
    awaited(l.Get_Ch_Solo(0, 0, 0, 7));
    for (int s = 0; s < kInputSources; ++s) awaited(l.Get_Mix_Ch(0, uint8_t(s), 0, 7));
    for (int s = 0; s < kInputSources; ++s)
        for (int in = 0; in < InputChannelCount(s); ++in)
            awaited(l.Get_Input_Mix_CH_Trim(0, uint8_t(s), uint8_t(in), 0, 7));
    for (int s = 0; s < kInputSources; ++s)
        for (int in = 0; in < InputChannelCount(s); ++in)
            awaited(l.Get_Mix_Source2(0, uint8_t(s), uint8_t(in)));
    for (int n = 1; n <= kStoredScenes; ++n) awaited(l.Get_Scene_Name(uint8_t(n)));
    awaited(l.Get_Ouput_Bridge(0, 0, kBridgePairs));
    if (requested) *requested = asked;
    return answered;
}

int PC_UI_Status_Init(DeviceLink& link, const std::array<int, kOutputChannels>& bandCounts) {
    LogPrint("PC_UI_Status_Init\n");
    link.PC_Connect(1);
    // The check below must judge this connection's handshake, not a reply
    // left from an earlier connection of the same link.
    link.status().model = -1;
    link.status().mcu_is_normal_mode = 0;
    if (!link.Hand_Connect()) return -1;
    if (!link.HandshakeAccepted()) return 0;
    ReadBackRequests(link, bandCounts);
    LogPrint("PC_UI_Status_Init done\n");
    return 0;
}

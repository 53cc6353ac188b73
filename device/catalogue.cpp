#include "device/catalogue.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "base/log.h"
#include "base/timing.h"
#include "device/subcommand_names.h"

namespace {

constexpr size_t kRangeHeaderBytes = 4;  // scene, source, first, last

// A value counted in steps of its field's resolution (0.1 dB, a thousandth
// of Q or of a millisecond, a whole dB), cut toward zero as the fields are.
// A value within a thousandth of a step of a whole number of steps is that
// number: -15.8 dB is 2.1999998 dB above the -18 dB floor in single
// precision, and cutting it would send -15.9 dB for a -15.8 dB the user set.
// Counted in double from the single-precision argument; values outside the
// 32-bit range (or NaN) would make the conversion undefined and saturate.
int32_t Steps(double v) {
    if (std::isnan(v)) return 0;
    const double whole = std::nearbyint(v);
    if (std::fabs(v - whole) < 1e-3) v = whole;
    if (v >= 2147483648.0) return std::numeric_limits<int32_t>::max();
    if (v < -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Negative values travel as their two's complement.
uint8_t Byte(int32_t v) {
    return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu);
}

void PutU16(std::vector<uint8_t>& p, int32_t v) {
    p.push_back(Byte(v >> 8));
    p.push_back(Byte(v));
}

void PutU32LowFirst(std::vector<uint8_t>& p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Number of channels in first..last, both included; 0 when last < first.
size_t RangeCount(uint8_t first, uint8_t last) {
    return last < first ? 0 : static_cast<size_t>(last - first) + 1;
}

// A range setter's frame holds header + count × stride bytes, and the caller
// must supply count values; anything else is refused before a byte is built.
bool RangeFits(const char* name, uint8_t first, uint8_t last, size_t header, size_t stride,
               size_t given) {
    const size_t count = RangeCount(first, last);
    if (count > given) {
        LogPrint("%s: channel(%d) to channel(%d) needs %zu values, %zu given, not sent\n", name,
                 first, last, count, given);
        return false;
    }
    if (header + count * stride > kMaxCommandPayload) {
        LogPrint("%s: channel(%d) to channel(%d) does not fit in one frame, not sent\n", name,
                 first, last);
        return false;
    }
    return true;
}

// The same for the setters that carry a count of items.
bool CountFits(const char* name, uint8_t count, size_t header, size_t stride, size_t given) {
    if (count > given) {
        LogPrint("%s: count(%d) but %zu items given, not sent\n", name, count, given);
        return false;
    }
    if (header + count * stride > kMaxCommandPayload) {
        LogPrint("%s: count(%d) does not fit in one frame, not sent\n", name, count);
        return false;
    }
    return true;
}

std::vector<uint8_t> RangeHeader(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                                 size_t stride) {
    std::vector<uint8_t> p{scene, source, first, last};
    p.reserve(kRangeHeaderBytes + RangeCount(first, last) * stride);
    return p;
}

}  // namespace

uint32_t DspCatalogue::ReplyMs() const {
    return static_cast<uint32_t>(timing_.replyMs);
}
uint32_t DspCatalogue::FlashMs() const {
    return static_cast<uint32_t>(timing_.flashMs);
}

// ---------------------------------------------------------------------------
// CMD_DSP setters

bool DspCatalogue::Source_Switch_Ctrl(uint8_t source, bool sendNow) {
    LogPrint("Source_Switch_Ctrl: source(0x%x)\n", source);
    return Submit(CMD_DSP, DSP_SOURCE_SWITCH, OP_SET, {source}, sendNow, ReplyMs());
}

bool DspCatalogue::Main_Volume_Ctrl(float volume, bool sendNow) {
    LogPrint("Main_Volume_Ctrl gain:(%.1f) \n", static_cast<double>(volume));
    return Submit(CMD_DSP, DSP_VOLUME, OP_SET, {Byte(Steps(double(volume)))}, sendNow, ReplyMs());
}

bool DspCatalogue::Mute_Ctrl(uint8_t mute, bool sendNow) {
    LogPrint("Mute_Ctrl %d\n", mute);
    return Submit(CMD_DSP, DSP_MUTE, OP_SET, {mute}, sendNow, ReplyMs());
}

bool DspCatalogue::Filter_Ctrl(uint8_t scene, uint8_t source, uint8_t channel, uint8_t filter,
                               uint16_t freq, uint8_t slope, uint8_t type, bool sendNow) {
    LogPrint(
        "Filter_Ctrl scene@(%d), source(%d), ch(%d), iFilter(%d), freq(%d), slope(%d), "
        "type(%d)\n",
        scene, source, channel, filter, freq, slope, type);
    std::vector<uint8_t> p{scene, source, channel, filter, type};
    PutU16(p, freq);
    p.push_back(slope);
    return Submit(CMD_DSP, DSP_FILTER_SET, OP_SET, std::move(p), sendNow, ReplyMs());
}

bool DspCatalogue::EQ_Ctrl(uint8_t scene, uint8_t source, uint8_t channel, uint8_t band,
                           uint16_t freq, float q, float gain, bool sendNow) {
    LogPrint("EQ_Ctrl: gain(%.2f) ,freqValue(%d) ,qValue(%f) @ band(%d) @channel(%d) @scene(%d)\n",
             static_cast<double>(gain), freq, static_cast<double>(q), band, channel, scene);
    // Q in thousandths, the gain in tenths of a dB above -18 dB; the whole and
    // the fractional byte come from the same count.
    const int32_t q1000 = Steps(double(q) * 1000.0);
    const int32_t gain10 = Steps((double(gain) + 18.0) * 10.0);
    std::vector<uint8_t> p{scene, source, channel, band};
    PutU16(p, freq);
    p.push_back(Byte(q1000 / 1000));
    PutU16(p, q1000 % 1000);
    p.push_back(Byte(gain10 / 10));
    p.push_back(Byte(gain10 % 10));
    return Submit(CMD_DSP, DSP_EQ_CH, OP_SET, std::move(p), sendNow, ReplyMs());
}

bool DspCatalogue::Delay_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                              std::span<const float> delaysMs, bool sendNow) {
    if (!RangeFits("Delay_Ctrl", first, last, kRangeHeaderBytes, 3, delaysMs.size())) return false;
    auto p = RangeHeader(scene, source, first, last, 3);
    for (size_t i = 0; i < RangeCount(first, last); ++i) {
        const float d = delaysMs[i];
        const int32_t d1000 = Steps(double(d) * 1000.0);  // microseconds
        p.push_back(Byte(d1000 / 1000));
        PutU16(p, d1000 % 1000);
        LogPrint("Delay_Ctrl: scene(%d), channel(%d), delay(%.3f)\n", scene, int(first + i),
                 static_cast<double>(d));
    }
    return Submit(CMD_DSP, DSP_DELAY_CH, OP_SET, std::move(p), sendNow, ReplyMs());
}

bool DspCatalogue::Trim_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                             std::span<const float> trimsDb, bool sendNow) {
    if (!RangeFits("Trim_Ctrl", first, last, kRangeHeaderBytes, 1, trimsDb.size())) return false;
    LogPrint("destch_x = %d, dest_chy = %d\n", first, last);
    auto p = RangeHeader(scene, source, first, last, 1);
    for (size_t i = 0; i < RangeCount(first, last); ++i) {
        p.push_back(Byte(Steps(double(trimsDb[i]))));
        LogPrint("Trim_Ctrl: scene(%d), channel(%d), trim(%.2f)\n", scene, int(first + i),
                 static_cast<double>(trimsDb[i]));
    }
    return Submit(CMD_DSP, DSP_TRIM_CH, OP_SET, std::move(p), sendNow, ReplyMs());
}

namespace {

// The payload of a setter whose per-channel value is one byte taken as it is;
// channelLine logs scene, channel and value. Empty when refused.
std::optional<std::vector<uint8_t>> ByteRangePayload(const char* name, const char* channelLine,
                                                     uint8_t scene, uint8_t source, uint8_t first,
                                                     uint8_t last,
                                                     std::span<const uint8_t> values) {
    if (!RangeFits(name, first, last, kRangeHeaderBytes, 1, values.size())) return std::nullopt;
    auto p = RangeHeader(scene, source, first, last, 1);
    for (size_t i = 0; i < RangeCount(first, last); ++i) {
        p.push_back(values[i]);
        LogPrint(channelLine, scene, int(first + i), values[i]);
    }
    return p;
}

}  // namespace

bool DspCatalogue::Mute_Ch_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                                std::span<const uint8_t> mutes, bool sendNow) {
    auto p = ByteRangePayload("Mute_Ch_Ctrl", "Mute_Ch_Ctrl: scene(%d), channel(%d), mute(%d)\n",
                              scene, source, first, last, mutes);
    return p && Submit(CMD_DSP, DSP_MUTE_CH, OP_SET, std::move(*p), sendNow, ReplyMs());
}

bool DspCatalogue::Phase_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                              std::span<const uint8_t> phases, bool sendNow) {
    auto p = ByteRangePayload("Phase_Ctrl", "Phase_Ctrl: scene(%d), channel(%d), phase(%d)\n",
                              scene, source, first, last, phases);
    return p && Submit(CMD_DSP, DSP_PHASE_CH, OP_SET, std::move(*p), sendNow, ReplyMs());
}

bool DspCatalogue::PEQ_Bypass_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                                   std::span<const uint8_t> bypasses, bool sendNow) {
    auto p =
        ByteRangePayload("PEQ_Bypass_Ctrl", "PEQ_Bypass_Ctrl: scene(%d), channel(%d), bypass(%d)\n",
                         scene, source, first, last, bypasses);
    return p && Submit(CMD_DSP, DSP_EQ_BYPASS, OP_SET, std::move(*p), sendNow, ReplyMs());
}

bool DspCatalogue::Solo_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                             std::span<const uint8_t> solos, bool sendNow) {
    auto p = ByteRangePayload("Solo_Ctrl", "Solo_Ctrl: scene(%d), channel(%d), solo(%d)\n", scene,
                              source, first, last, solos);
    return p && Submit(CMD_DSP, DSP_CH_SOLO, OP_SET, std::move(*p), sendNow, ReplyMs());
}

bool DspCatalogue::Compressor_Ch_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                                      std::span<const uint8_t> ons, bool sendNow) {
    auto p = ByteRangePayload("Compressor_Ch_Ctrl",
                              "Compressor_Ch_Ctrl: scene(%d), channel(%d), On(%d)\n", scene, source,
                              first, last, ons);
    return p && Submit(CMD_DSP, DSP_COMPRESSOR_ON_CH, OP_SET, std::move(*p), sendNow, ReplyMs());
}

bool DspCatalogue::Input_Phase_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                                    std::span<const uint8_t> phases, bool sendNow) {
    if (!RangeFits("Input_Phase_Ctrl", first, last, kRangeHeaderBytes, 1, phases.size()))
        return false;
    auto p = RangeHeader(scene, source, first, last, 1);
    for (size_t i = 0; i < RangeCount(first, last); ++i) {
        p.push_back(phases[i]);
        LogPrint("Input_Phase_Ctrl: scene(%d), source(%d), channel(%d), phase(%d)\n", scene, source,
                 int(first + i), phases[i]);
    }
    return Submit(CMD_DSP, DSP_INPUT_CH_PHASE, OP_SET, std::move(p), sendNow, ReplyMs());
}

bool DspCatalogue::Mix_Ch_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                               std::span<const uint8_t> mixes, bool sendNow) {
    if (!RangeFits("Mix_Ch_Ctrl", first, last, kRangeHeaderBytes, 1, mixes.size())) return false;
    auto p = RangeHeader(scene, source, first, last, 1);
    for (size_t i = 0; i < RangeCount(first, last); ++i) {
        p.push_back(mixes[i]);
        LogPrint("Mix_Ch_Ctrl: scene(%d), source(%d), output_channel(%d), input_ch(0x%x)\n", scene,
                 source, int(first + i), mixes[i]);
    }
    return Submit(CMD_DSP, DSP_MIX_CH, OP_SET, std::move(p), sendNow, ReplyMs());
}

bool DspCatalogue::CH_Type_Ctrl(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                                std::span<const uint8_t> types, bool sendNow) {
    if (!RangeFits("CH_Type_Ctrl", first, last, kRangeHeaderBytes, 1, types.size())) return false;
    LogPrint("CH_Type_Ctrl scene(%d), source(%d), ch_x(%d), ch_y(%d)\n", scene, source, first,
             last);
    auto p = RangeHeader(scene, source, first, last, 1);
    for (size_t i = 0; i < RangeCount(first, last); ++i) {
        p.push_back(types[i]);
        LogPrint("CH_Type_Ctrl channel(%d) -> t_ch_type(0x%x)\n", int(first + i), types[i]);
    }
    return Submit(CMD_DSP, DSP_CH_TYPE, OP_SET, std::move(p), sendNow, ReplyMs());
}

bool DspCatalogue::CH_Link_Ctrl(uint8_t scene, uint8_t link, uint8_t count,
                                std::span<const LinkPair> pairs, bool sendNow) {
    if (!CountFits("CH_Link_Ctrl", count, 3, 2, pairs.size())) return false;
    LogPrint("CH_Link_Ctrl scene(%d), link(%d), ch_count(%d)\n", scene, link, count);
    std::vector<uint8_t> p{scene, link, count};
    for (size_t i = 0; i < count; ++i) {
        p.push_back(pairs[i].from);
        p.push_back(pairs[i].to);
        LogPrint("from ch(%d) to ch(%d)\n", pairs[i].from, pairs[i].to);
    }
    return Submit(CMD_DSP, DSP_CH_LINK, OP_SET, std::move(p), sendNow, ReplyMs());
}

bool DspCatalogue::CH_Lock_Ctrl(uint8_t scene, uint8_t lock, bool sendNow) {
    return Submit(CMD_DSP, DSP_CH_LOCK, OP_SET, {scene, lock}, sendNow, ReplyMs());
}

bool DspCatalogue::PEQ_Reset_Ctrl(uint8_t scene, uint8_t source, uint8_t count,
                                  std::span<const uint8_t> channels, bool sendNow) {
    if (!CountFits("PEQ_Reset_Ctrl", count, 3, 1, channels.size())) return false;
    // One log line for the whole command.
    std::string line;
    char part[64];
    std::snprintf(part, sizeof part, "PEQ_Reset_Ctrl: scene(%d), ch_count(%d), ", scene, count);
    line += part;
    std::vector<uint8_t> p{scene, source, count};
    for (size_t i = 0; i < count; ++i) {
        p.push_back(channels[i]);
        std::snprintf(part, sizeof part, "ch(%d), ", channels[i]);
        line += part;
    }
    LogPrint("%s\n", line.c_str());
    return Submit(CMD_DSP, DSP_EQ_RESET, OP_SET, std::move(p), sendNow, ReplyMs());
}

bool DspCatalogue::Input_Mix_Trim_Ctrl(uint8_t scene, uint8_t source, uint8_t input,
                                       uint8_t firstOut, uint8_t lastOut,
                                       std::span<const int8_t> trims, bool sendNow) {
    if (!RangeFits("Input_Mix_Trim_Ctrl", firstOut, lastOut, 5, 1, trims.size())) return false;
    std::string line;
    char part[128];
    std::snprintf(part, sizeof part,
                  "Input_Mix_Trim_Ctrl: scene(%d), source(%d), in_channel(%d),out_channel(%d to "
                  "%d), ",
                  scene, source, input, firstOut, lastOut);
    line += part;
    std::vector<uint8_t> p{scene, source, input, firstOut, lastOut};
    for (size_t i = 0; i < RangeCount(firstOut, lastOut); ++i) {
        p.push_back(static_cast<uint8_t>(trims[i]));
        std::snprintf(part, sizeof part, "out_ch(%d)=trim(%d), ", int(firstOut + i), trims[i]);
        line += part;
    }
    LogPrint("%s\n", line.c_str());
    return Submit(CMD_DSP, DSP_INPUT_MIX_CH_TRIM, OP_SET, std::move(p), sendNow, ReplyMs());
}

bool DspCatalogue::Input_Ch_Threshold_Ctrl(int8_t threshold, bool sendNow) {
    LogPrint("Input_Ch_Threshold_Ctrl:threshold(%d)\n", threshold);
    return Submit(CMD_DSP, DSP_INPUT_THRESHOLD, OP_SET, {static_cast<uint8_t>(threshold)}, sendNow,
                  ReplyMs());
}

bool DspCatalogue::Amp_Mute_Ctrl(uint8_t mute, bool sendNow) {
    LogPrint("Amp_Mute_Ctrl t_mute(%d)\n", mute);
    return Submit(CMD_DSP, DSP_AMP_MUTE, OP_SET, {mute}, sendNow, ReplyMs());
}

namespace {

void LogMemWords(uint32_t address, uint32_t data, const std::vector<uint8_t>& p) {
    // The setter and the getter share these lines.
    LogPrint("Get_MemData: addr(0x%08x), data(0x%08x)\n", address, data);
    LogPrint("addr %02x, %02x, %02x, %02x\n", p[0], p[1], p[2], p[3]);
    LogPrint("data %02x, %02x, %02x, %02x\n", p[4], p[5], p[6], p[7]);
}

}  // namespace

bool DspCatalogue::Set_MemData(uint32_t address, uint32_t data, bool sendNow) {
    std::vector<uint8_t> p;
    PutU32LowFirst(p, address);
    PutU32LowFirst(p, data);
    LogMemWords(address, data, p);
    return Submit(CMD_DSP, DSP_MEM_DATA, OP_SET, std::move(p), sendNow, ReplyMs());
}

bool DspCatalogue::Rem_Out_Ctrl(uint8_t remOut1, uint8_t remOut2, bool sendNow) {
    LogPrint("Rem_Out_Ctrl remOut1(%d), remOut2(%d)\n", remOut1, remOut2);
    return Submit(CMD_DSP, DSP_REM_OUT, OP_SET, {remOut1, remOut2}, sendNow, ReplyMs());
}

bool DspCatalogue::Cross_Source_Mix_Ctrl(uint8_t scene, uint8_t source, uint8_t channel,
                                         uint8_t secondSource, uint8_t secondChannel,
                                         uint8_t secondGain, bool sendNow) {
    LogPrint(
        "Cross_Source_Mix_Ctrl: scene(0x%x), source(0x%x), ch(0x%x), vice_source(0x%x), "
        "vice_ch(0x%x), vice_gain(0x%x)\n",
        scene, source, channel, secondSource, secondChannel, secondGain);
    return Submit(CMD_DSP, DSP_CROSS_SOURCE_MIX, OP_SET,
                  {scene, source, channel, secondSource, secondChannel, secondGain}, sendNow,
                  ReplyMs());
}

bool DspCatalogue::Compressor_Ctrl2(uint8_t scene, uint8_t source, uint8_t first, uint8_t last,
                                    std::span<const CompressorSetting> settings, bool sendNow) {
    if (!RangeFits("Compressor_Ctrl2", first, last, kRangeHeaderBytes, 6, settings.size()))
        return false;
    auto p = RangeHeader(scene, source, first, last, 6);
    for (size_t i = 0; i < RangeCount(first, last); ++i) {
        const CompressorSetting& c = settings[i];
        const int32_t th10 = Steps(double(c.threshold) * 10.0);
        const int32_t thInt = th10 / 10;
        const int32_t thTenths = th10 - 10 * thInt;
        // The release travels as seconds with one decimal.
        const float s = static_cast<float>(static_cast<double>(c.release) * 0.001);
        const int32_t s10 = Steps(double(s) * 10.0);
        const int32_t sInt = s10 / 10;
        p.push_back(Byte(thInt));
        p.push_back(Byte(thTenths));
        PutU16(p, c.attack);
        p.push_back(Byte(sInt));
        p.push_back(Byte(s10 - 10 * sInt));
        LogPrint(
            "Compressor_Ctrl2: scene(%d), channel(%d), threshold(%g) %d %d, attack(%d), "
            "release(%g)\n",
            scene, int(first + i), static_cast<double>(c.threshold), thInt, thTenths, c.attack,
            static_cast<double>(c.release));
    }
    return Submit(CMD_DSP, DSP_COMPRESSOR_SETTING2, OP_SET, std::move(p), sendNow, ReplyMs());
}

bool DspCatalogue::Spk_Ohm_Ctrl(uint8_t ohm, bool sendNow) {
    LogPrint("Spk_Ohm_Ctrl ohm(%d)\n", ohm);
    return Submit(CMD_DSP, DSP_SPK_OHM, OP_SET, {ohm}, sendNow, ReplyMs());
}

bool DspCatalogue::Output_Bridge_Ctrl(uint8_t scene, uint8_t source, uint8_t count,
                                      std::span<const uint8_t> bridges, bool sendNow) {
    if (!CountFits("Output_Bridge_Ctrl", count, 3, 1, bridges.size())) return false;
    LogPrint("Output_Bridge_Ctrl scene(%d) source(%d) count(%d)\n", scene, source, count);
    std::vector<uint8_t> p{scene, source, count};
    for (size_t i = 0; i < count; ++i) {
        p.push_back(bridges[i]);
        LogPrint("bridge[%d] = %d\n", int(i), bridges[i]);
    }
    return Submit(CMD_DSP, DSP_OUPUT_BRIDGE, OP_SET, std::move(p), sendNow, ReplyMs());
}

bool DspCatalogue::Noise_Gate_Ctrl(uint8_t onoff, bool sendNow) {
    LogPrint("Noise_Gate_Ctrl onoff(%d)\n", onoff);
    return Submit(CMD_DSP, DSP_NOISE_GATE, OP_SET, {onoff}, sendNow, ReplyMs());
}

// ---------------------------------------------------------------------------
// CMD_DSP getters: sent at once, then one report is awaited.

bool DspCatalogue::Get_Source() {
    LogPrint("Get_Source\n");
    return Submit(CMD_DSP, DSP_SOURCE_SWITCH, OP_GET, {}, true, ReplyMs());
}

bool DspCatalogue::Get_Main_Volume() {
    LogPrint("Get_Main_Volume\n");
    return Submit(CMD_DSP, DSP_VOLUME, OP_GET, {}, true, ReplyMs());
}

bool DspCatalogue::Get_Subwoofer_Volume() {
    LogPrint("Get_Subwoofer_Volume\n");
    return Submit(CMD_DSP, DSP_SUBWOOFER_VOLUME, OP_GET, {}, true, ReplyMs());
}

bool DspCatalogue::Get_Mute() {
    LogPrint("Get_Mute\n");
    return Submit(CMD_DSP, DSP_MUTE, OP_GET, {}, true, ReplyMs());
}

bool DspCatalogue::Get_Filter(uint8_t scene, uint8_t source, uint8_t first, uint8_t last) {
    LogPrint("Get_Filter: channel(%d) to channel(%d) @source(%d), scene(%d)\n", first, last, source,
             scene);
    return Submit(CMD_DSP, DSP_FILTER_SET, OP_GET, {scene, source, first, last}, true, ReplyMs());
}

bool DspCatalogue::Get_EQ(uint8_t scene, uint8_t source, uint8_t channel, uint8_t firstBand,
                          uint8_t lastBand) {
    LogPrint("Get_EQ: band(%d) band_end(%d) @channel(%d) @source(%d), scene(%d)\n", firstBand,
             lastBand, channel, source, scene);
    return Submit(CMD_DSP, DSP_EQ_CH, OP_GET, {scene, source, channel, firstBand, lastBand}, true,
                  ReplyMs());
}

bool DspCatalogue::Get_Delay(uint8_t scene, uint8_t source, uint8_t first, uint8_t last) {
    LogPrint("Get_Delay: scene(%d), channel(%d)\n", scene, first);
    return Submit(CMD_DSP, DSP_DELAY_CH, OP_GET, {scene, source, first, last}, true, ReplyMs());
}

bool DspCatalogue::Get_Trim(uint8_t scene, uint8_t source, uint8_t first, uint8_t last) {
    LogPrint("Get_Trim: scene(%d), channel(%d)\n", scene, first);
    return Submit(CMD_DSP, DSP_TRIM_CH, OP_GET, {scene, source, first, last}, true, ReplyMs());
}

bool DspCatalogue::Get_Mute_Ch(uint8_t scene, uint8_t source, uint8_t first, uint8_t last) {
    LogPrint("Get_Mute_Ch: scene(%d), channel(%d)\n", scene, first);
    return Submit(CMD_DSP, DSP_MUTE_CH, OP_GET, {scene, source, first, last}, true, ReplyMs());
}

bool DspCatalogue::Get_Phase(uint8_t scene, uint8_t source, uint8_t first, uint8_t last) {
    LogPrint("Get_Phase: scene(%d), channel(%d)\n", scene, first);
    return Submit(CMD_DSP, DSP_PHASE_CH, OP_GET, {scene, source, first, last}, true, ReplyMs());
}

bool DspCatalogue::Get_Mix_Ch(uint8_t scene, uint8_t source, uint8_t first, uint8_t last) {
    LogPrint("Get_Mix_Ch: scene(%d), output_channel(%d)\n", scene, first);
    return Submit(CMD_DSP, DSP_MIX_CH, OP_GET, {scene, source, first, last}, true, ReplyMs());
}

bool DspCatalogue::Get_CH_Type(uint8_t scene, uint8_t source, uint8_t first, uint8_t last) {
    LogPrint("Get_CH_Type: scene(%d), channel(%d), channel_end(%d)\n", scene, first, last);
    return Submit(CMD_DSP, DSP_CH_TYPE, OP_GET, {scene, source, first, last}, true, ReplyMs());
}

bool DspCatalogue::Get_CH_Link(uint8_t scene) {
    LogPrint("Get_CH_Link: scene(%d)\n", scene);
    return Submit(CMD_DSP, DSP_CH_LINK, OP_GET, {scene}, true, ReplyMs());
}

bool DspCatalogue::Get_CH_Lock(uint8_t scene) {
    LogPrint("Get_CH_Lock: scene(%d)\n", scene);
    return Submit(CMD_DSP, DSP_CH_LOCK, OP_GET, {scene}, true, ReplyMs());
}

bool DspCatalogue::Get_PEQ_Bypass(uint8_t scene, uint8_t source, uint8_t first, uint8_t last) {
    LogPrint("Get_PEQ_Bypass: scene(%d), channel(%d)\n", scene, first);
    return Submit(CMD_DSP, DSP_EQ_BYPASS, OP_GET, {scene, source, first, last}, true, ReplyMs());
}

bool DspCatalogue::Get_Input_Mix_CH_Trim(uint8_t scene, uint8_t source, uint8_t input,
                                         uint8_t firstOut, uint8_t lastOut) {
    LogPrint("Get_Input_Mix_CH_Trim: scene(%d), in_channel(%d), out_ch_x(%d) to out_ch_y(%d)\n",
             scene, input, firstOut, lastOut);
    return Submit(CMD_DSP, DSP_INPUT_MIX_CH_TRIM, OP_GET, {scene, source, input, firstOut, lastOut},
                  true, ReplyMs());
}

bool DspCatalogue::Get_Input_Noise(uint8_t first, uint8_t last, bool sendNow) {
    LogPrint("Get_Input_Noise: ch_x(%d) to ch_y(%d)\n", first, last);
    return Submit(CMD_DSP, DSP_INPUT_NOISE, OP_GET, {first, last}, sendNow, ReplyMs());
}

bool DspCatalogue::Get_Ch_Solo(uint8_t scene, uint8_t source, uint8_t first, uint8_t last) {
    LogPrint("Get_Ch_Solo: scene(%d), channel(%d) to ch(%d)\n", scene, first, last);
    return Submit(CMD_DSP, DSP_CH_SOLO, OP_GET, {scene, source, first, last}, true, ReplyMs());
}

bool DspCatalogue::Get_Speaker_Config() {
    LogPrint("Get_Speaker_Config\n");
    return Submit(CMD_DSP, DSP_SPK_CH_CONFIG, OP_GET, {}, true, ReplyMs());
}

bool DspCatalogue::Get_Amp_Mute() {
    LogPrint("Get_Amp_Mute\n");
    return Submit(CMD_DSP, DSP_AMP_MUTE, OP_GET, {}, true, ReplyMs());
}

bool DspCatalogue::Get_InDistort(uint8_t scene, uint8_t source, uint8_t first, uint8_t last) {
    LogPrint("Get_InDistort: scene(%d), channel(%d)\n", scene, first);
    return Submit(CMD_DSP, DSP_INPUT_CH_DISTORT, OP_GET, {scene, source, first, last}, true,
                  ReplyMs());
}

bool DspCatalogue::Get_OutDistort(uint8_t scene, uint8_t source, uint8_t first, uint8_t last) {
    LogPrint("Get_OutDistort: scene(%d), channel(%d)\n", scene, first);
    return Submit(CMD_DSP, DSP_OUTPUT_CH_DISTORT, OP_GET, {scene, source, first, last}, true,
                  ReplyMs());
}

bool DspCatalogue::Get_MemData(uint32_t address) {
    std::vector<uint8_t> p;
    PutU32LowFirst(p, address);
    PutU32LowFirst(p, 0);
    LogMemWords(address, 0, p);
    return Submit(CMD_DSP, DSP_MEM_DATA, OP_GET, std::move(p), true, ReplyMs());
}

bool DspCatalogue::Get_Mix_Source2(uint8_t scene, uint8_t source, uint8_t channel) {
    LogPrint("Get_Mix_Source2\n");
    return Submit(CMD_DSP, DSP_CROSS_SOURCE_MIX, OP_GET, {scene, source, channel, 0, 0, 0}, true,
                  ReplyMs());
}

bool DspCatalogue::Get_Rem_Out() {
    LogPrint("Get_Rem_Out\n");
    return Submit(CMD_DSP, DSP_REM_OUT, OP_GET, {}, true, ReplyMs());
}

bool DspCatalogue::Get_Spk_Ohm() {
    LogPrint("Get_Spk_Ohm\n");
    return Submit(CMD_DSP, DSP_SPK_OHM, OP_GET, {}, true, ReplyMs());
}

bool DspCatalogue::Get_Ouput_Bridge(uint8_t scene, uint8_t source, uint8_t count) {
    LogPrint("Get_Ouput_Bridge\n");
    return Submit(CMD_DSP, DSP_OUPUT_BRIDGE, OP_GET, {scene, source, count}, true, ReplyMs());
}

bool DspCatalogue::Get_Noise_Gate() {
    LogPrint("Get_Noise_Gate\n");
    return Submit(CMD_DSP, DSP_NOISE_GATE, OP_GET, {}, true, ReplyMs());
}

// ---------------------------------------------------------------------------
// Scene storage in the unit's flash

bool DspCatalogue::SaveScene(uint8_t scene, uint8_t immediately) {
    LogPrint("SaveScene scene(%d) immediately=%d\n", scene, immediately);
    return Submit(CMD_FLASH, FLASH_SCENE_SAVE, OP_SET, {scene, immediately}, true, FlashMs());
}

bool DspCatalogue::ReadScene(uint8_t from, uint8_t to) {
    LogPrint("ReadScene from scene(%d) to scene(%d)\n", from, to);
    return Submit(CMD_FLASH, FLASH_SCENE_READ, OP_SET, {from, to}, true, FlashMs());
}

bool DspCatalogue::DeleteScene(uint8_t scene) {
    LogPrint("DeleteScene scene(%d)\n", scene);
    return Submit(CMD_FLASH, FLASH_SCENE_DELETE, OP_SET, {scene}, true, FlashMs());
}

bool DspCatalogue::SetSceneName(uint8_t scene, const char* name, size_t length) {
    if (name == nullptr) length = 0;
    if (length > kMaxSceneNameBytes) {
        LogPrint("SetSceneName scene(%d): name of %zu bytes cut to %zu\n", scene, length,
                 kMaxSceneNameBytes);
        length = kMaxSceneNameBytes;
    }
    LogPrint("SetSceneName scene(%d), len(%d), (name)%.*s\n", scene, int(length), int(length),
             length ? name : "");
    std::vector<uint8_t> p{scene, static_cast<uint8_t>(length)};
    p.insert(p.end(), name, name + length);
    return Submit(CMD_FLASH, FLASH_SCENE_NAME, OP_SET, std::move(p), true, ReplyMs());
}

bool DspCatalogue::Get_Scene_Name(uint8_t scene) {
    return Submit(CMD_FLASH, FLASH_SCENE_NAME, OP_GET, {scene}, true, ReplyMs());
}

bool DspCatalogue::Get_Scene_Id() {
    return Submit(CMD_FLASH, FLASH_SCENE_ID, OP_GET, {}, true, ReplyMs());
}

bool DspCatalogue::Get_Scene_Valid() {
    return Submit(CMD_FLASH, FLASH_SCENE_VALID, OP_GET, {}, true, ReplyMs());
}

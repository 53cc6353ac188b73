// Decoding of CMD_DSP replies: each value report becomes one or more records
// (or plain values) posted to the window that shows them.

#include <algorithm>
#include <atomic>
#include <memory>

#include "base/log.h"
#include "device/catalogue.h"
#include "device/decoders.h"
#include "device/records.h"
#include "device/subcommand_names.h"

namespace {

std::atomic<uint32_t> g_replyCount{0};

constexpr size_t kH = 4;  // scene, source, first, last

void PostDsp(const Sink& sink, uint8_t subcmd, std::unique_ptr<Record> record) {
    PostRecord(sink, Target::Main, WM_READ_DSP_VALUE, subcmd, std::move(record));
}

void PostDspValue(const Sink& sink, uint8_t subcmd, intptr_t value) {
    PostValue(sink, Target::Main, WM_READ_DSP_VALUE, subcmd, value);
}

// Channels first..last, both included; none when first > last.
size_t Count(int first, int last) {
    return first > last ? 0 : size_t(last - first) + 1;
}

// A range reply: header bytes, then `stride` bytes for each channel of
// first..last. False (logged) when the frame is shorter than the range claims.
bool RangeArrived(const ReplyView& r, size_t header, int first, int last, size_t stride,
                  const char* what) {
    return ReplyHasData(r, header + Count(first, last) * stride, what);
}

// Records with 16-element arrays indexed by the absolute channel: the range is
// cut to the array. False when no channel of it lies inside.
// An empty range (first > last) posts nothing, like every range reply.
bool ClampToRecord(int first, int& last, const char* what) {
    if (first > last) return false;
    if (first >= kRecordChannels) {
        LogPrint("%s: channels %d to %d lie outside the record, dropped\n", what, first, last);
        return false;
    }
    if (last >= kRecordChannels) {
        LogPrint("%s: channels %d to %d cut to %d\n", what, first, last, kRecordChannels - 1);
        last = kRecordChannels - 1;
    }
    return true;
}

// --- one function per reply layout ---

void Filter(const ReplyView& r, const Sink& sink) {
    const int scene = r.d(0), source = r.d(1), first = r.d(2), last = r.d(3);
    LogPrint("DSP_FILTER_GET OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to ch_end(%d)\n",
             r.op(), scene, source, first, last);
    if (!RangeArrived(r, kH, first, last, 8, "DSP_FILTER_SET")) return;
    for (size_t i = 0; i < Count(first, last); ++i) {
        const size_t at = kH + i * 8;
        auto rec = std::make_unique<DspFilterValue>();
        rec->scene = scene;
        rec->channel = first + int(i);
        rec->hp_type = r.d(at);
        rec->hp_freq = r.u16(at + 1);
        rec->hp_slope = int8_t(r.d(at + 3));  // a slope byte is signed: below 0 means off
        rec->lp_type = r.d(at + 4);
        rec->lp_freq = r.u16(at + 5);
        rec->lp_slope = int8_t(r.d(at + 7));
        LogPrint(
            "ch(%d): hp_type = %d, hp_freq = %d, hp_slope = %d, lp_type = %d, lp_freq = %d, "
            "lp_slope = %d\n",
            rec->channel, rec->hp_type, rec->hp_freq, rec->hp_slope, rec->lp_type, rec->lp_freq,
            rec->lp_slope);
        PostDsp(sink, DSP_FILTER_SET, std::move(rec));
    }
}

// Output EQ (7 bytes per band, Q in thousandths) and input EQ (6 bytes per
// band, Q in hundredths) share their header: scene, source, channel, bands.
void EqBands(const ReplyView& r, const Sink& sink, bool input) {
    const int scene = r.d(0), source = r.d(1), channel = r.d(2), first = r.d(3), last = r.d(4);
    if (input) {
        LogPrint("DSP_INPUT_EQ_CH OP=0x%x, scene =%d, \n", r.op(), scene);
        LogPrint(
            "DSP_INPUT_EQ_CH OP=0x%x, scene =%d, source = %d, ch= %d, band=%d, band_end = "
            "%d\n",
            r.op(), scene, source, channel, first, last);
    } else {
        LogPrint("DSP_EQ_CH OP=0x%x, scene =%d, source = %d, ch= %d, band=%d, band_end = %d\n",
                 r.op(), scene, source, channel, first, last);
    }
    const size_t stride = input ? 6 : 7;
    const uint8_t subcmd = input ? DSP_INPUT_EQ_CH : DSP_EQ_CH;
    if (!RangeArrived(r, 5, first, last, stride, input ? "DSP_INPUT_EQ_CH" : "DSP_EQ_CH")) return;
    for (size_t i = 0; i < Count(first, last); ++i) {
        const size_t at = 5 + i * stride;
        auto rec = std::make_unique<DspEqBand>();
        rec->scene = scene;
        rec->channel = channel;
        rec->band = first + int(i);
        rec->freq = r.u16(at);
        size_t g = at + 3;
        if (input) {
            rec->q = float(r.d(at + 2)) + float(r.d(at + 3)) / 100.0f;
            g = at + 4;
        } else {
            rec->q = float(r.d(at + 2)) + float(r.u16(at + 3)) / 1000.0f;
            g = at + 5;
        }
        rec->gain = float(r.d(g)) + float(r.d(g + 1)) / 10.0f - 18.0f;
        if (!input) {
            LogPrint("band(%d), freq(%d), Q(%1.2f), Gain(%.2f)\n", rec->band, rec->freq,
                     double(rec->q), double(rec->gain));
        }
        PostDsp(sink, subcmd, std::move(rec));
    }
}

void Delay(const ReplyView& r, const Sink& sink) {
    const int scene = r.d(0), source = r.d(1), first = r.d(2), last = r.d(3);
    LogPrint("DSP_DELAY_CH OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to ch_end(%d)\n", r.op(),
             scene, source, first, last);
    if (!RangeArrived(r, kH, first, last, 3, "DSP_DELAY_CH")) return;
    for (size_t i = 0; i < Count(first, last); ++i) {
        const size_t at = kH + i * 3;
        auto rec = std::make_unique<DspChannelFloat>();
        rec->scene = scene;
        rec->channel = first + int(i);
        rec->value = float(r.d(at)) + float(r.u16(at + 1)) / 1000.0f;
        LogPrint("ch(%d), delay(%.3f)\n", rec->channel, double(rec->value));
        PostDsp(sink, DSP_DELAY_CH, std::move(rec));
    }
}

void Trim(const ReplyView& r, const Sink& sink) {
    const int scene = r.d(0), source = r.d(1), first = r.d(2), last = r.d(3);
    LogPrint("DSP_TRIM_CH OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to ch_end(%d)\n", r.op(),
             scene, source, first, last);
    if (!RangeArrived(r, kH, first, last, 1, "DSP_TRIM_CH")) return;
    for (size_t i = 0; i < Count(first, last); ++i) {
        auto rec = std::make_unique<DspChannelFloat>();
        rec->scene = scene;
        rec->channel = first + int(i);
        rec->value = float(r.s(kH + i));
        LogPrint("ch(%d), trim(%.2f)\n", rec->channel, double(rec->value));
        PostDsp(sink, DSP_TRIM_CH, std::move(rec));
    }
}

// Mute, phase, channel type, EQ bypass, solo, compressor on: one byte each.
void ChannelValues(const ReplyView& r, const Sink& sink, const char* header, const char* line,
                   const char* what) {
    const int scene = r.d(0), source = r.d(1), first = r.d(2), last = r.d(3);
    if (header) LogPrint(header, r.op(), scene, source, first, last);
    if (!RangeArrived(r, kH, first, last, 1, what)) return;
    for (size_t i = 0; i < Count(first, last); ++i) {
        auto rec = std::make_unique<DspChannelValue>();
        rec->scene = scene;
        rec->channel = first + int(i);
        rec->value = r.d(kH + i);
        LogPrint(line, rec->channel, rec->value);
        PostDsp(sink, r.subcmd(), std::move(rec));
    }
}

void Mix(const ReplyView& r, const Sink& sink) {
    const int scene = r.d(0), source = r.d(1), first = r.d(2), last = r.d(3);
    LogPrint("DSP_MIX_CH OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to ch_end(%d)\n", r.op(),
             scene, source, first, last);
    if (!RangeArrived(r, kH, first, last, 1, "DSP_MIX_CH")) return;
    for (size_t i = 0; i < Count(first, last); ++i) {
        auto rec = std::make_unique<DspMixValue>();
        rec->scene = scene;
        rec->source = source;
        rec->channel = first + int(i);
        rec->mask = r.d(kH + i);
        LogPrint("source(%d) ch(%d), mix(%d)\n", source, rec->channel, rec->mask);
        PostDsp(sink, DSP_MIX_CH, std::move(rec));
    }
}

void Link(const ReplyView& r, const Sink& sink, const char* line, const char* what) {
    if (!ReplyHasData(r, 6, what)) return;
    auto rec = std::make_unique<DspLinkInfo>();
    rec->scene = r.d(0);
    rec->link = r.d(1);
    for (int i = 0; i < 4; ++i) rec->links[i] = r.d(2 + i);
    LogPrint(line, rec->scene, rec->link);
    PostDsp(sink, r.subcmd(), std::move(rec));
}

// Input trim, mute and phase: one record for the whole range.
void InputBytes(const ReplyView& r, const Sink& sink, const char* header, const char* what) {
    const int scene = r.d(0), source = r.d(1), first = r.d(2);
    int last = r.d(3);
    LogPrint(header, r.op(), scene, source, first, last);
    if (!RangeArrived(r, kH, first, last, 1, what)) return;
    if (!ClampToRecord(first, last, what)) return;
    auto rec = std::make_unique<DspInputBytes>();
    rec->scene = scene;
    rec->source = source;
    rec->first = first;
    rec->last = last;
    for (int c = first; c <= last; ++c) rec->values[c] = r.d(kH + size_t(c - first));
    PostDsp(sink, r.subcmd(), std::move(rec));
}

void InputMixTrim(const ReplyView& r, const Sink& sink) {
    const int scene = r.d(0), source = r.d(1), input = r.d(2), first = r.d(3);
    int last = r.d(4);
    LogPrint(
        "DSP_INPUT_MIX_CH_TRIM OP=0x%x, scene =%d, source = 0x%x, in_ch(%d) from out_ch(%d) "
        "to out_ch_end(%d)\n",
        r.op(), scene, source, input, first, last);
    if (!RangeArrived(r, 5, first, last, 1, "DSP_INPUT_MIX_CH_TRIM")) return;
    if (first > last) return;
    // trims are indexed from out_first: at most 16 outputs fit.
    if (Count(first, last) > size_t(kRecordChannels)) {
        LogPrint("DSP_INPUT_MIX_CH_TRIM: outputs %d to %d cut to %d\n", first, last,
                 first + kRecordChannels - 1);
        last = first + kRecordChannels - 1;
    }
    LogPrint("in_ch(%d) -> out_ch_x(%d) to out_ch_y(%d), \n", input, first, last);
    auto rec = std::make_unique<DspInputMixTrim>();
    rec->scene = scene;
    rec->source = source;
    rec->input = input;
    rec->out_first = first;
    rec->out_last = last;
    for (size_t i = 0; i < Count(first, last); ++i) {
        rec->trims[i] = r.d(5 + i);
        LogPrint("trim[%d]=(%d)\n", first + int(i), r.s(5 + i));
    }
    PostDsp(sink, DSP_INPUT_MIX_CH_TRIM, std::move(rec));
}

void InputNoise(const ReplyView& r, const Sink& sink) {
    const int first = r.d(0);
    int last = r.d(1);
    LogPrint("INPUT_NOISE OP=0x%x, ch_x=%d, ch_y = %d\n", r.op(), first, last);
    if (!RangeArrived(r, 2, first, last, 2, "DSP_INPUT_NOISE")) return;
    if (!ClampToRecord(first, last, "DSP_INPUT_NOISE")) return;
    auto rec = std::make_unique<DspInputNoise>();
    rec->first = first;
    rec->last = last;
    for (int c = first; c <= last; ++c) {
        const size_t at = 2 + size_t(c - first) * 2;
        rec->level[c] = float(int(r.d(at)) - 100) + float(r.d(at + 1)) / 10.0f;
        LogPrint("[%d]=(%f)\n", c, double(rec->level[c]));
    }
    PostRecord(sink, Target::Noise, WM_READ_DSP_VALUE, DSP_INPUT_NOISE, std::move(rec));
}

void MixType(const ReplyView& r, const Sink& sink) {
    if (!ReplyHasData(r, 3, "DSP_MIX_TYPE")) return;
    auto rec = std::make_unique<DspMixType>();
    rec->scene = r.d(0);
    rec->source = r.d(1);
    rec->type = r.d(2);
    if (r.subcmd() == DSP_MIX_TYPE2) {
        LogPrint("MIX_TYPE2 OP=0x%x, scene =%d, source = 0x%x, mix_type(%d)\n", r.op(), rec->scene,
                 rec->source, rec->type);
        LogPrint("mix_type2(%d)\n", rec->type);
    } else {
        LogPrint("MIX_TYPE OP=0x%x, scene =%d, source = 0x%x, mix_type(%d)\n", r.op(), rec->scene,
                 rec->source, rec->type);
        LogPrint("mix_type(%d)\n", rec->type);
    }
    PostDsp(sink, r.subcmd(), std::move(rec));
}

void QFactModes(const ReplyView& r, const Sink& sink) {
    const bool hp = r.subcmd() == DSP_HPF_Q_FACT_MODE;
    const char* what = hp ? "DSP_HPF_Q_FACT_MODE" : "DSP_LPF_Q_FACT_MODE";
    const int scene = r.d(0), source = r.d(1), first = r.d(2);
    int last = r.d(3);
    LogPrint("%s OP=0x%x, ch_x=%d, ch_y = %d\n", what, r.op(), first, last);
    if (!RangeArrived(r, kH, first, last, 1, what)) return;
    if (!ClampToRecord(first, last, what)) return;
    auto rec = std::make_unique<DspQFactModes>();
    rec->scene = uint8_t(scene);
    rec->source = uint8_t(source);
    rec->first = uint8_t(first);
    rec->last = uint8_t(last);
    for (int c = first; c <= last; ++c) {
        rec->modes[c] = r.d(kH + size_t(c - first));
        LogPrint("q_fact_mode[%d]=(%d)\n", c, rec->modes[c]);
    }
    PostDsp(sink, r.subcmd(), std::move(rec));
}

void Compressor(const ReplyView& r, const Sink& sink) {
    const int scene = r.d(0), source = r.d(1), first = r.d(2), last = r.d(3);
    LogPrint("DSP_COMPRESSOR_GET OP=0x%x, scene =%d, source =%d, from ch(%d) to ch_end(%d)\n",
             r.op(), scene, source, first, last);
    // One block of 11 bytes serves every channel of the range.
    if (!ReplyHasData(r, kH + 11, "DSP_COMPRESSOR_SETTING")) return;
    for (size_t i = 0; i < Count(first, last); ++i) {
        auto rec = std::make_unique<DspCompressor>();
        rec->scene = scene;
        rec->channel = first + int(i);
        rec->bypass = r.d(4);
        rec->noise = float(r.d(5)) + float(r.d(6)) / 10.0f - 100.0f;
        rec->ratio = float(r.d(7)) + float(r.d(8)) / 10.0f;
        rec->knee = float(r.d(9)) + float(r.d(10)) / 10.0f;
        rec->attack = r.u16(11);
        rec->release = r.u16(13);
        LogPrint(
            "ch(%d): bypass = %d, noise = (%f), ratio = (%f), soft_knee =(%f), attack_time = "
            "%d, release_time = %d\n",
            rec->channel, rec->bypass, double(rec->noise), double(rec->ratio), double(rec->knee),
            rec->attack, rec->release);
        PostDsp(sink, DSP_COMPRESSOR_SETTING, std::move(rec));
    }
}

void Distort(const ReplyView& r, const Sink& sink) {
    const bool input = r.subcmd() == DSP_INPUT_CH_DISTORT;
    const char* what = input ? "DSP_INPUT_CH_DISTORT" : "DSP_OUTPUT_CH_DISTORT";
    const int source = r.d(0), first = r.d(1);
    int last = r.d(2);
    LogPrint("%s OP=0x%x, source = 0x%x, from ch(%d) to ch_end(%d)\n", what, r.op(), source, first,
             last);
    if (!RangeArrived(r, 3, first, last, 1, what)) return;
    if (!ClampToRecord(first, last, what)) return;
    auto rec = std::make_unique<DspDistortValues>();
    rec->source = source;
    rec->first = first;
    rec->last = last;
    for (int c = first; c <= last; ++c) {
        rec->values[c] = r.d(3 + size_t(c - first));
        LogPrint("ch(%d), distort(%d)\n", c, rec->values[c]);
    }
    PostDsp(sink, r.subcmd(), std::move(rec));
}

void MemData(const ReplyView& r, const Sink& sink) {
    if (!ReplyHasData(r, 8, "DSP_MEM_DATA")) return;
    auto rec = std::make_unique<DspMemData>();
    for (int i = 3; i >= 0; --i) {
        rec->address = (rec->address << 8) | r.d(size_t(i));
        rec->data = (rec->data << 8) | r.d(4 + size_t(i));
    }
    LogPrint("DSP_MEM_DATA: addr(0x%08x), data(0x%08x)\n", rec->address, rec->data);
    LogPrint("addr %02x, %02x, %02x, %02x\n", r.d(0), r.d(1), r.d(2), r.d(3));
    LogPrint("data %02x, %02x, %02x, %02x\n", r.d(4), r.d(5), r.d(6), r.d(7));
    PostRecord(sink, Target::Memory, WM_READ_MEM_VALUE, DSP_MEM_DATA, std::move(rec));
}

void SpkDist(const ReplyView& r, const Sink& sink) {
    const int scene = r.d(0), source = r.d(1), first = r.d(2);
    int last = r.d(3);
    LogPrint("DSP_SPK_DIST OP=0x%x, ch_x=%d, ch_y = %d\n", r.op(), first, last);
    if (!RangeArrived(r, kH, first, last, 2, "DSP_SPK_DIST")) return;
    if (!ClampToRecord(first, last, "DSP_SPK_DIST")) return;
    auto rec = std::make_unique<DspSpkDist>();
    rec->scene = uint8_t(scene);
    rec->source = uint8_t(source);
    rec->first = uint8_t(first);
    rec->last = uint8_t(last);
    for (int c = first; c <= last; ++c) {
        rec->distance[c] = uint16_t(r.u16(kH + size_t(c - first) * 2));
        LogPrint("q_spk_dist[%d]=(%d/100)\n", c, rec->distance[c]);
    }
    PostDsp(sink, DSP_SPK_DIST, std::move(rec));
}

void CrossSourceMix(const ReplyView& r, const Sink& sink) {
    if (!ReplyHasData(r, 6, "DSP_CROSS_SOURCE_MIX")) return;
    auto rec = std::make_unique<DspCrossSourceMix>();
    rec->scene = r.d(0);
    rec->source = r.d(1);
    rec->channel = r.d(2);
    rec->second_source = r.d(3);
    rec->second_channel = r.d(4);
    rec->second_gain = r.d(5);
    LogPrint(
        "DSP_CROSS_SOURCE_MIX OP=0x%x, scene(0x%x), source(0x%x), ch(0x%x), "
        "vice_source(0x%x), vice_ch(0x%x), vice_gain(0x%x)\n",
        r.op(), rec->scene, rec->source, rec->channel, rec->second_source, rec->second_channel,
        rec->second_gain);
    PostDsp(sink, DSP_CROSS_SOURCE_MIX, std::move(rec));
}

void CrossSourceMixCs47048(const ReplyView& r, const Sink& sink) {
    if (!ReplyHasData(r, 5, "DSP_CROSS_SOURCE_MIX_CS47048")) return;
    auto rec = std::make_unique<DspCrossSourceMix>();
    rec->scene = r.d(0);
    rec->source = r.d(1);
    rec->second_source = r.d(2);
    rec->second_channel = r.d(3);
    rec->channel = r.d(4);
    LogPrint(
        "DSP_CROSS_SOURCE_MIX_CS47048 OP=0x%x, scene(0x%x), source(0x%x), vice_source(0x%x), "
        "vice_ch(0x%x), ch(0x%x)\n",
        r.op(), rec->scene, rec->source, rec->second_source, rec->second_channel, rec->channel);
    PostDsp(sink, DSP_CROSS_SOURCE_MIX_CS47048, std::move(rec));
}

void Compressor2(const ReplyView& r, const Sink& sink) {
    const int scene = r.d(0), source = r.d(1), first = r.d(2), last = r.d(3);
    LogPrint("DSP_COMPRESSOR_GET2 OP=0x%x, scene =%d, source =%d, from ch(%d) to ch_end(%d)\n",
             r.op(), scene, source, first, last);
    if (!RangeArrived(r, kH, first, last, 6, "DSP_COMPRESSOR_SETTING2")) return;
    for (size_t i = 0; i < Count(first, last); ++i) {
        const size_t at = kH + i * 6;
        auto rec = std::make_unique<DspCompressor2>();
        rec->scene = scene;
        rec->channel = first + int(i);
        const int thInt = r.s(at), thTenths = r.s(at + 1);
        rec->threshold = float(thInt) + float(thTenths) * 0.1f;
        rec->attack = r.u16(at + 2);
        rec->release = r.d(at + 4) * 1000 + r.d(at + 5) * 100;
        LogPrint("ch(%d):threshold = (%g) %d %d, attack_time = %d, release_time = %d\n",
                 rec->channel, double(rec->threshold), thInt, thTenths, rec->attack, rec->release);
        PostDsp(sink, DSP_COMPRESSOR_SETTING2, std::move(rec));
    }
}

void Bridge(const ReplyView& r, const Sink& sink) {
    if (!ReplyHasData(r, 3, "DSP_OUPUT_BRIDGE")) return;
    auto rec = std::make_unique<DspBridge>();
    rec->scene = r.d(0);
    rec->source = r.d(1);
    int count = r.d(2);
    LogPrint("DSP_OUPUT_BRIDGE OP=0x%x, scene =%d, source =%d, count(%d)\n", r.op(), rec->scene,
             rec->source, count);
    if (!ReplyHasData(r, 3 + size_t(count), "DSP_OUPUT_BRIDGE")) return;
    if (count > kRecordBridgeBytes) {
        LogPrint("DSP_OUPUT_BRIDGE: count(%d) cut to %d\n", count, kRecordBridgeBytes);
        count = kRecordBridgeBytes;
    }
    rec->count = count;
    for (int i = 0; i < count; ++i) {
        rec->bridge[i] = r.d(3 + size_t(i));
        LogPrint("bridge[%d] = %d\n", i, rec->bridge[i]);
    }
    PostDsp(sink, DSP_OUPUT_BRIDGE, std::move(rec));
}

// --- calibration replies: logged, never posted ---

const char* const kIrcStatusNames[] = {
    "IRC_RET_START_TEST",       "IRC_RET_SPK_STATUS_TEST",    "IRC_RET_LEVEL_TEST",
    "IRC_RET_DELAY_TEST",       "IRC_RET_TRIM_TEST",          "IRC_RET_EQ_TEST",
    "IRC_RET_SPEAKER_RTA_TEST", "IRC_RET_SPEAKER_RTA_UPDATE", "IRC_RET_EQ_DATA_UPDATE",
    "IRC_RET_TEST_DATA_UPDATE", "IRC_RET_TEST_DONE",
};
constexpr int kIrcTestFail = 11;
constexpr int kIrcTestExit = 12;
const char* const kIrcFailNames[] = {"IRC_FAIL_NO_VAR", "IRC_FAIL_NO_MIC", "IRC_FAIL_NO_SPEAKER",
                                     "IRC_FAIL_DELAY",  "IRC_FAIL_TRIM",   "IRC_FAIL_EQ"};

void IrcCtrl(const ReplyView& r) {
    if (!ReplyHasData(r, 5, "DSP_IRC_CTRL")) return;
    const int status = r.d(0), progress = r.d(3), fail = r.d(4);
    LogPrint("DSP_IRC_CTRL Update Status = 0x%x, progress = %d\n", status, progress);
    if (status < kIrcTestFail) {
        LogPrint("%s\n", kIrcStatusNames[status]);
    } else if (status == kIrcTestFail) {
        if (fail < int(std::size(kIrcFailNames)))
            LogPrint("IRC_RET_TEST_FAIL->%s\n", kIrcFailNames[fail]);
        else
            LogPrint("IRC_RET_TEST_FAIL->%d\n", fail);
    } else if (status == kIrcTestExit) {
        LogPrint("IRC_RET_TEST_EXIT\n");
    }
}

// The per-channel calibration lists: H, then `stride` bytes per channel.
void IrcChannels(const ReplyView& r, const char* header, const char* line, size_t stride,
                 const char* what) {
    const int first = r.d(2), last = r.d(3);
    LogPrint(header, first, last);
    if (!RangeArrived(r, kH, first, last, stride, what)) return;
    for (size_t i = 0; i < Count(first, last); ++i) {
        const size_t at = kH + i * stride;
        const int ch = first + int(i);
        if (r.subcmd() == DSP_IRC_DISTANCE) {
            LogPrint(line, ch, double(float(r.d(at)) + float(r.d(at + 1)) / 100.0f));
        } else if (line) {
            LogPrint(line, ch, r.d(at));
        }
    }
}

// EQ and spectrum: scene, source, channel, first band, last band, then bands.
void IrcBands(const ReplyView& r) {
    const int channel = r.d(2), first = r.d(3), last = r.d(4);
    if (r.subcmd() == DSP_IRC_EQ) {
        LogPrint("DSP_IRC_EQ Update from ch(%d) from band(%d) to band_end(%d) \n", channel, first,
                 last);
        RangeArrived(r, 5, first, last, 6, "DSP_IRC_EQ");
        return;
    }
    LogPrint("DSP_IRC_SPECTRUM Update from band(%d) to band_end(%d) @ ch(%d) \n", first, last,
             channel);
    if (!RangeArrived(r, 5, first, last, 5, "DSP_IRC_SPECTRUM")) return;
    for (size_t i = 0; i < Count(first, last); ++i) {
        const size_t at = 5 + i * 5;
        const float freq = float(r.u16(at)) + float(r.d(at + 2)) / 100.0f;
        const float gain = float(r.s(at + 3)) + float(r.s(at + 4)) / 100.0f;
        LogPrint("band(%d), freq(%f), Gain(%f)\n", first + int(i), double(freq), double(gain));
    }
}

void Calibration(const ReplyView& r) {
    switch (r.subcmd()) {
        case DSP_IRC_CTRL:
            IrcCtrl(r);
            break;
        case DSP_IRC_DISTANCE:
            IrcChannels(r, "DSP_IRC_DISTANCE Update from ch(%d) to ch_end(%d) \n",
                        "ch(%d), distance(%f)\n", 2, "DSP_IRC_DISTANCE");
            break;
        case DSP_IRC_TRIM:
            IrcChannels(r, "IRC_CH_TRIM Update from ch(%d) to ch_end(%d) \n", "ch(%d), trim(%d)\n",
                        1, "DSP_IRC_TRIM");
            break;
        case DSP_IRC_SPK_SIZE:
            IrcChannels(r, "Get DSP_IRC_SPK_SIZE Update from ch(%d) to ch_end(%d)\n",
                        "ch(%d), size(%d)\n", 1, "DSP_IRC_SPK_SIZE");
            break;
        case DSP_IRC_SPK_PHASE:
            IrcChannels(r, "Get DSP_IRC_SPK_PHASE Update from ch(%d) to ch_end(%d)\n", nullptr, 1,
                        "DSP_IRC_SPK_PHASE");
            break;
        case DSP_IRC_SPK_LEVEL:
            IrcChannels(r, "Get DSP_IRC_SPK_LEVEL Update from ch(%d) to ch_end(%d)\n",
                        "ch(%d), spk_level(%d)\n", 1, "DSP_IRC_SPK_LEVEL");
            break;
        case DSP_IRC_NOISE_LEVEL:
            IrcChannels(r, "Get DSP_IRC_NOISE_LEVEL Update from ch(%d) to ch_end(%d)\n",
                        "ch(%d), noise level(%d)\n", 1, "DSP_IRC_NOISE_LEVEL");
            break;
        case DSP_IRC_EQ:
        case DSP_IRC_SPECTRUM:
            IrcBands(r);
            break;
        default:
            break;
    }
}

// Replies that carry one value, posted as the message's lParam.
bool SingleValue(const ReplyView& r, const Sink& sink) {
    const uint8_t sub = r.subcmd();
    const char* name = DspSubcommandName(sub);
    switch (sub) {
        case DSP_SOURCE_SWITCH:
        case DSP_VOLUME:
        case DSP_SUBWOOFER_VOLUME:
        case DSP_MUTE:
        case DSP_INPUT_THRESHOLD:
        case DSP_FACTORY_PRESET:
        case DSP_SETUP_MODE:
        case DSP_AUTO_EFFECTION_ON_OFF_CONTROL:
        case DSP_AMP_MUTE:
        case DSP_MIX_SOURCE_SWITCH:
        case DSP_DSP_STATUS:
        case DSP_SPK_OHM:
        case DSP_NOISE_GATE:
            break;
        case DSP_SEL_REMOTE_CH:
            if (ReplyHasData(r, 2, name)) PostDspValue(sink, sub, r.u16(0));
            return true;
        default:
            return false;
    }
    if (!ReplyHasData(r, 1, name)) return true;
    const int u = r.d(0), s = r.s(0);
    int value = u;
    switch (sub) {
        case DSP_SOURCE_SWITCH:
            LogPrint("DSP_SOURCE_SWITCH OP=0x%x, source = 0x%x\n", r.op(), u);
            break;
        case DSP_VOLUME:
            value = s;
            LogPrint("DSP_VOLUME OP_UPDATE, MVol = %d\n", s);
            break;
        case DSP_SUBWOOFER_VOLUME:
            value = s;
            LogPrint("DSP_SUBWOOFER_VOLUME OP=0x%x, SUBW Vol = %d\n", r.op(), s);
            break;
        case DSP_MUTE:
            LogPrint("DSP_MUTE OP=0x%x, MUTE = %d\n", r.op(), u);
            break;
        case DSP_INPUT_THRESHOLD:
            value = s;
            LogPrint("input_threshold = %d\n", s);
            break;
        case DSP_FACTORY_PRESET:
            LogPrint("fac_preset mode = %d\n", u);
            break;
        case DSP_SETUP_MODE:
            LogPrint("setup_mode mode = %d\n", u);
            break;
        case DSP_AUTO_EFFECTION_ON_OFF_CONTROL:
            LogPrint("DSP_AUTO_EFFECTION_ON_OFF_CONTROL%d\n", u);
            break;
        case DSP_AMP_MUTE:
            LogPrint("DSP_AMP_MUTE OP=0x%x, MUTE = %d\n", r.op(), u);
            break;
        case DSP_MIX_SOURCE_SWITCH:
            LogPrint("DSP_MIX_SOURCE_SWITCH OP=0x%x, source = 0x%x\n", r.op(), u);
            break;
        case DSP_DSP_STATUS:
            LogPrint("DSP_DSP_STATUS OP=0x%x, on_off = 0x%x\n", r.op(), u);
            break;
        case DSP_SPK_OHM:
            LogPrint("DSP_SPK_OHM OP=0x%x, SPK_OHM = %d\n", r.op(), u);
            break;
        case DSP_NOISE_GATE:
            LogPrint("DSP_NOISE_GATE OP=0x%x, NOISE_GATE = %d\n", r.op(), u);
            break;
        default:
            break;
    }
    PostDspValue(sink, sub, value);
    return true;
}

}  // namespace

bool ReplyHasData(const ReplyView& reply, size_t count, const char* what) {
    if (reply.Has(count)) return true;
    LogPrint("%s: reply carries %zu data bytes, %zu expected, dropped\n", what ? what : "reply",
             reply.dataSize(), count);
    return false;
}

void dsp_ack_process(uint8_t length, const uint8_t* payload, LinkStatus& status, const Sink& sink) {
    (void)status;
    const ReplyView r(length, payload);
    if (r.size() < 2) {
        LogPrint("dsp_ack_process: frame of length %d has no op, dropped\n", length);
        return;
    }
    const uint8_t sub = r.subcmd(), op = r.op();
    const uint32_t count = ++g_replyCount;
    LogPrint("dsp_ack_process %d, cmd(0x%08x), OP(%02x), ", int(count), sub, op);
    LogSetTimestamp(false);
    if (const char* name = DspSubcommandName(sub))
        LogPrint("%s\n", name);
    else if (sub == DSP_MIX_TYPE2)
        LogPrint("DSP_MIX_TYPE2\n");
    else
        LogPrint("%d\n", sub);
    LogSetTimestamp(true);

    if (op != OP_UPDATE) {
        if (op == OP_ACK && sub == DSP_VOLUME) LogPrint("DSP_VOLUME OP_ACK\n");
        if (op == OP_ACK && sub == DSP_CH_TYPE) LogPrint("DSP_CH_TYPE OP_ACK\n");
        return;
    }
    if (SingleValue(r, sink)) return;

    switch (sub) {
        case DSP_SOURCE_CONFIG: {
            const int n = r.d(0);
            if (!ReplyHasData(r, 1 + size_t(n), "DSP_SOURCE_CONFIG")) return;
            LogPrint("DSP_SOURCE_CONFIG update total source=%d -->\n", n);
            for (int i = 0; i < n; ++i) LogPrint("source%d = %d\n", i, r.d(1 + size_t(i)));
            break;
        }
        case DSP_FILTER_SET:
            Filter(r, sink);
            break;
        case DSP_EQ_CH:
            EqBands(r, sink, false);
            break;
        case DSP_INPUT_EQ_CH:
            EqBands(r, sink, true);
            break;
        case DSP_DELAY_CH:
            Delay(r, sink);
            break;
        case DSP_TRIM_CH:
            Trim(r, sink);
            break;
        case DSP_MUTE_CH:
            ChannelValues(r, sink,
                          "DSP_MUTE_CH OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to "
                          "ch_end(%d)\n",
                          "ch(%d), mute(%d)\n", "DSP_MUTE_CH");
            break;
        case DSP_PHASE_CH:
            ChannelValues(r, sink,
                          "Get DSP_PHASE_CH OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to "
                          "ch_end(%d)\n",
                          "ch(%d), phase(%d)\n", "DSP_PHASE_CH");
            break;
        case DSP_CH_TYPE:
            ChannelValues(r, sink, nullptr, "ch(%d), ch_type(%d)\n", "DSP_CH_TYPE");
            break;
        case DSP_EQ_BYPASS:
            ChannelValues(r, sink,
                          "DSP_EQ_BYPASS OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to "
                          "ch_end(%d)\n",
                          "ch(%d), bypass(%d)\n", "DSP_EQ_BYPASS");
            break;
        case DSP_CH_SOLO:
            ChannelValues(r, sink,
                          "DSP_CH_SOLO OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to "
                          "ch_end(%d)\n",
                          "ch(%d), solo(%d)\n", "DSP_CH_SOLO");
            break;
        case DSP_COMPRESSOR_ON_CH:
            ChannelValues(r, sink,
                          "DSP_COMPRESSOR_ON_CH OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to "
                          "ch_end(%d)\n",
                          "ch(%d), on(%d)\n", "DSP_COMPRESSOR_ON_CH");
            break;
        case DSP_MIX_CH:
            Mix(r, sink);
            break;
        case DSP_CH_LINK:
            Link(r, sink, "scene(%d), link(%d)\n", "DSP_CH_LINK");
            break;
        case DSP_CH_TRIM_LINK:
            Link(r, sink, "scene(%d), trim_link(%d)\n", "DSP_CH_TRIM_LINK");
            break;
        case DSP_CH_DELAY_LINK:
            Link(r, sink, "scene(%d), delay_link(%d)\n", "DSP_CH_DELAY_LINK");
            break;
        case DSP_CH_LOCK: {
            if (!ReplyHasData(r, 2, "DSP_CH_LOCK")) return;
            auto rec = std::make_unique<DspLockInfo>();
            rec->scene = r.d(0);
            rec->lock = r.d(1);
            LogPrint("scene(%d), lock(%d)\n", rec->scene, rec->lock);
            PostDsp(sink, DSP_CH_LOCK, std::move(rec));
            break;
        }
        case DSP_EQ_RESET:
            if (ReplyHasData(r, 1, "DSP_EQ_RESET"))
                LogPrint("DSP_EQ_RESET OP=0x%x, scene =%d, \n", op, r.d(0));
            break;
        case DSP_IRC_CTRL:
        case DSP_IRC_DISTANCE:
        case DSP_IRC_TRIM:
        case DSP_IRC_EQ:
        case DSP_IRC_SPK_SIZE:
        case DSP_IRC_SPK_PHASE:
        case DSP_IRC_SPK_LEVEL:
        case DSP_IRC_SPECTRUM:
        case DSP_IRC_NOISE_LEVEL:
            Calibration(r);
            break;
        case DSP_INPUT_TRIM_CH:
            InputBytes(r, sink,
                       "DSP_INPUT_TRIM_CH OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to "
                       "ch_end(%d)\n",
                       "DSP_INPUT_TRIM_CH");
            break;
        case DSP_INPUT_CH_MUTE:
            InputBytes(r, sink,
                       "DSP_INPUT_CH_MUTE OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to "
                       "ch_end(%d)\n",
                       "DSP_INPUT_CH_MUTE");
            break;
        case DSP_INPUT_CH_PHASE:
            InputBytes(r, sink,
                       "Get INPUT_CH_PHASE OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to "
                       "ch_end(%d)\n",
                       "DSP_INPUT_CH_PHASE");
            break;
        case DSP_INPUT_MIX_CH_TRIM:
            InputMixTrim(r, sink);
            break;
        case DSP_INPUT_NOISE:
            InputNoise(r, sink);
            break;
        case DSP_SPK_CH_CONFIG: {
            if (!ReplyHasData(r, 1, "DSP_SPK_CH_CONFIG")) return;
            auto rec = std::make_unique<DspSpkConfig>();
            rec->config = r.d(0);
            LogPrint("DSP_SPK_CH_CONFIG spk_cfg(0x%02x)\n", rec->config);
            PostDsp(sink, DSP_SPK_CH_CONFIG, std::move(rec));
            break;
        }
        case DSP_MIX_TYPE:
        case DSP_MIX_TYPE2:
            MixType(r, sink);
            break;
        case DSP_HPF_Q_FACT_MODE:
        case DSP_LPF_Q_FACT_MODE:
            QFactModes(r, sink);
            break;
        case DSP_COMPRESSOR_SETTING:
            Compressor(r, sink);
            break;
        case DSP_INPUT_CH_DISTORT:
        case DSP_OUTPUT_CH_DISTORT:
            Distort(r, sink);
            break;
        case DSP_MEM_DATA:
            MemData(r, sink);
            break;
        case DSP_SPK_DIST:
            SpkDist(r, sink);
            break;
        case DSP_REM_OUT: {
            if (!ReplyHasData(r, 2, "DSP_REM_OUT")) return;
            auto rec = std::make_unique<DspRemOut>();
            rec->out1 = r.d(0);
            rec->out2 = r.d(1);
            LogPrint("DSP_REM_OUT OP=0x%x, REM_OUT1 = %d, REM_OUT2 = %d\n", op, rec->out1,
                     rec->out2);
            PostDsp(sink, DSP_REM_OUT, std::move(rec));
            break;
        }
        case DSP_CROSS_SOURCE_MIX:
            CrossSourceMix(r, sink);
            break;
        case DSP_COMPRESSOR_SETTING2:
            Compressor2(r, sink);
            break;
        case DSP_OUPUT_BRIDGE:
            Bridge(r, sink);
            break;
        case DSP_CROSS_SOURCE_MIX_CS47048:
            CrossSourceMixCs47048(r, sink);
            break;
        case DSP_REMAP_CH:
        case DSP_BYPASS:
        case DSP_IRC_RTA:
            break;  // known, carries nothing this program uses
        default:
            LogPrint("!!! NOT SUPPORT MSG\n");
            break;
    }
}

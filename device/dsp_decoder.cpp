// Decoding of CMD_DSP replies: each value report becomes one or more records
// (or plain values) posted to the window that shows them. One row of
// kReplies per subcommand names its decoder, layout and destination.

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>

#include "base/log.h"
#include "device/catalogue.h"
#include "device/decoders.h"
#include "device/dsp_replies.h"
#include "device/records.h"
#include "device/subcommand_names.h"

namespace {

std::atomic<uint32_t> g_replyCount{0};

// Channels first..last, both included; none when first > last.
size_t Count(int first, int last) {
    return first > last ? 0 : size_t(last - first) + 1;
}

void Post(const Sink& sink, const DspReply& d, std::unique_ptr<Record> record) {
    switch (d.post) {
        case ReplyPost::Main:
            PostRecord(sink, Target::Main, WM_READ_DSP_VALUE, d.code, std::move(record));
            break;
        case ReplyPost::Noise:
            PostRecord(sink, Target::Noise, WM_READ_DSP_VALUE, d.code, std::move(record));
            break;
        case ReplyPost::Memory:
            PostRecord(sink, Target::Memory, WM_READ_MEM_VALUE, d.code, std::move(record));
            break;
        case ReplyPost::None:
            break;
    }
}

void PostNumber(const Sink& sink, const DspReply& d, intptr_t value) {
    if (d.post == ReplyPost::Main) PostValue(sink, Target::Main, WM_READ_DSP_VALUE, d.code, value);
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

// One data byte (two for the remote channel), posted as the message's
// lParam. `Signed`: the byte is a signed number; `WithOp`: the line shows the
// op before the value.
template <bool Signed, bool WithOp>
void Value(const ReplyView& r, const DspReply& d, const Sink& sink) {
    if (!d.layout.Arrived(r, d.LoggedName())) return;
    const int value = Signed ? r.s(0) : r.d(0);
    if (WithOp)
        LogPrint(d.head, r.op(), value);
    else
        LogPrint(d.head, value);
    PostNumber(sink, d, value);
}
constexpr DspDecode kByte = Value<false, true>;
constexpr DspDecode kSignedByte = Value<true, true>;
constexpr DspDecode kBareByte = Value<false, false>;
constexpr DspDecode kBareSignedByte = Value<true, false>;

void Word(const ReplyView& r, const DspReply& d, const Sink& sink) {
    if (d.layout.Arrived(r, d.LoggedName())) PostNumber(sink, d, r.u16(0));
}

// Known, and carries nothing this program uses.
void Nothing(const ReplyView&, const DspReply&, const Sink&) {}

void SourceConfig(const ReplyView& r, const DspReply& d, const Sink&) {
    if (!d.layout.Arrived(r, d.name)) return;
    const int n = r.d(0);
    LogPrint("DSP_SOURCE_CONFIG update total source=%d -->\n", n);
    for (int i = 0; i < n; ++i) LogPrint("source%d = %d\n", i, r.d(1 + size_t(i)));
}

void Filter(const ReplyView& r, const DspReply& d, const Sink& sink) {
    const int scene = r.d(0), source = r.d(1), first = r.d(2), last = r.d(3);
    LogPrint("DSP_FILTER_GET OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to ch_end(%d)\n",
             r.op(), scene, source, first, last);
    if (!d.layout.Arrived(r, d.name)) return;
    const size_t h = d.layout.header, stride = d.layout.stride;
    for (size_t i = 0; i < Count(first, last); ++i) {
        const size_t at = h + i * stride;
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
        Post(sink, d, std::move(rec));
    }
}

// Output EQ (7 bytes per band, Q in thousandths) and input EQ (6 bytes per
// band, Q in hundredths) share their header: scene, source, channel, bands.
void EqBands(const ReplyView& r, const DspReply& d, const Sink& sink) {
    const bool input = d.code == DSP_INPUT_EQ_CH;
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
    if (!d.layout.Arrived(r, d.name)) return;
    const size_t h = d.layout.header, stride = d.layout.stride;
    for (size_t i = 0; i < Count(first, last); ++i) {
        const size_t at = h + i * stride;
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
        Post(sink, d, std::move(rec));
    }
}

void Delay(const ReplyView& r, const DspReply& d, const Sink& sink) {
    const int scene = r.d(0), source = r.d(1), first = r.d(2), last = r.d(3);
    LogPrint("DSP_DELAY_CH OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to ch_end(%d)\n", r.op(),
             scene, source, first, last);
    if (!d.layout.Arrived(r, d.name)) return;
    for (size_t i = 0; i < Count(first, last); ++i) {
        const size_t at = d.layout.header + i * d.layout.stride;
        auto rec = std::make_unique<DspChannelFloat>();
        rec->scene = scene;
        rec->channel = first + int(i);
        rec->value = float(r.d(at)) + float(r.u16(at + 1)) / 1000.0f;
        LogPrint("ch(%d), delay(%.3f)\n", rec->channel, double(rec->value));
        Post(sink, d, std::move(rec));
    }
}

void Trim(const ReplyView& r, const DspReply& d, const Sink& sink) {
    const int scene = r.d(0), source = r.d(1), first = r.d(2), last = r.d(3);
    LogPrint("DSP_TRIM_CH OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to ch_end(%d)\n", r.op(),
             scene, source, first, last);
    if (!d.layout.Arrived(r, d.name)) return;
    for (size_t i = 0; i < Count(first, last); ++i) {
        auto rec = std::make_unique<DspChannelFloat>();
        rec->scene = scene;
        rec->channel = first + int(i);
        rec->value = float(r.s(d.layout.header + i));
        LogPrint("ch(%d), trim(%.2f)\n", rec->channel, double(rec->value));
        Post(sink, d, std::move(rec));
    }
}

// Mute, phase, channel type, EQ bypass, solo, compressor on: one byte each.
void ChannelValues(const ReplyView& r, const DspReply& d, const Sink& sink) {
    const int scene = r.d(0), source = r.d(1), first = r.d(2), last = r.d(3);
    if (d.head) LogPrint(d.head, r.op(), scene, source, first, last);
    if (!d.layout.Arrived(r, d.name)) return;
    for (size_t i = 0; i < Count(first, last); ++i) {
        auto rec = std::make_unique<DspChannelValue>();
        rec->scene = scene;
        rec->channel = first + int(i);
        rec->value = r.d(d.layout.header + i);
        LogPrint(d.item, rec->channel, rec->value);
        Post(sink, d, std::move(rec));
    }
}

void Mix(const ReplyView& r, const DspReply& d, const Sink& sink) {
    const int scene = r.d(0), source = r.d(1), first = r.d(2), last = r.d(3);
    LogPrint("DSP_MIX_CH OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to ch_end(%d)\n", r.op(),
             scene, source, first, last);
    if (!d.layout.Arrived(r, d.name)) return;
    for (size_t i = 0; i < Count(first, last); ++i) {
        auto rec = std::make_unique<DspMixValue>();
        rec->scene = scene;
        rec->source = source;
        rec->channel = first + int(i);
        rec->mask = r.d(d.layout.header + i);
        LogPrint("source(%d) ch(%d), mix(%d)\n", source, rec->channel, rec->mask);
        Post(sink, d, std::move(rec));
    }
}

void Link(const ReplyView& r, const DspReply& d, const Sink& sink) {
    if (!d.layout.Arrived(r, d.name)) return;
    auto rec = std::make_unique<DspLinkInfo>();
    rec->scene = r.d(0);
    rec->link = r.d(1);
    for (int i = 0; i < 4; ++i) rec->links[i] = r.d(2 + i);
    LogPrint(d.item, rec->scene, rec->link);
    Post(sink, d, std::move(rec));
}

void Lock(const ReplyView& r, const DspReply& d, const Sink& sink) {
    if (!d.layout.Arrived(r, d.name)) return;
    auto rec = std::make_unique<DspLockInfo>();
    rec->scene = r.d(0);
    rec->lock = r.d(1);
    LogPrint("scene(%d), lock(%d)\n", rec->scene, rec->lock);
    Post(sink, d, std::move(rec));
}

void EqReset(const ReplyView& r, const DspReply& d, const Sink&) {
    if (d.layout.Arrived(r, d.name))
        LogPrint("DSP_EQ_RESET OP=0x%x, scene =%d, \n", r.op(), r.d(0));
}

// Input trim, mute and phase: one record for the whole range.
void InputBytes(const ReplyView& r, const DspReply& d, const Sink& sink) {
    const int scene = r.d(0), source = r.d(1), first = r.d(2);
    int last = r.d(3);
    LogPrint(d.head, r.op(), scene, source, first, last);
    if (!d.layout.Arrived(r, d.name)) return;
    if (!ClampToRecord(first, last, d.name)) return;
    auto rec = std::make_unique<DspInputBytes>();
    rec->scene = scene;
    rec->source = source;
    rec->first = first;
    rec->last = last;
    for (int c = first; c <= last; ++c) rec->values[c] = r.d(d.layout.header + size_t(c - first));
    Post(sink, d, std::move(rec));
}

void InputMixTrim(const ReplyView& r, const DspReply& d, const Sink& sink) {
    const int scene = r.d(0), source = r.d(1), input = r.d(2), first = r.d(3);
    int last = r.d(4);
    LogPrint(
        "DSP_INPUT_MIX_CH_TRIM OP=0x%x, scene =%d, source = 0x%x, in_ch(%d) from out_ch(%d) "
        "to out_ch_end(%d)\n",
        r.op(), scene, source, input, first, last);
    if (!d.layout.Arrived(r, d.name)) return;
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
        rec->trims[i] = r.d(d.layout.header + i);
        LogPrint("trim[%d]=(%d)\n", first + int(i), r.s(d.layout.header + i));
    }
    Post(sink, d, std::move(rec));
}

void InputNoise(const ReplyView& r, const DspReply& d, const Sink& sink) {
    const int first = r.d(0);
    int last = r.d(1);
    LogPrint("INPUT_NOISE OP=0x%x, ch_x=%d, ch_y = %d\n", r.op(), first, last);
    if (!d.layout.Arrived(r, d.name)) return;
    if (!ClampToRecord(first, last, d.name)) return;
    auto rec = std::make_unique<DspInputNoise>();
    rec->first = first;
    rec->last = last;
    for (int c = first; c <= last; ++c) {
        const size_t at = d.layout.header + size_t(c - first) * d.layout.stride;
        rec->level[c] = float(int(r.d(at)) - 100) + float(r.d(at + 1)) / 10.0f;
        LogPrint("[%d]=(%f)\n", c, double(rec->level[c]));
    }
    Post(sink, d, std::move(rec));
}

void SpkConfig(const ReplyView& r, const DspReply& d, const Sink& sink) {
    if (!d.layout.Arrived(r, d.name)) return;
    auto rec = std::make_unique<DspSpkConfig>();
    rec->config = r.d(0);
    LogPrint("DSP_SPK_CH_CONFIG spk_cfg(0x%02x)\n", rec->config);
    Post(sink, d, std::move(rec));
}

void MixType(const ReplyView& r, const DspReply& d, const Sink& sink) {
    // Both forms drop a short reply under the first one's name.
    if (!d.layout.Arrived(r, "DSP_MIX_TYPE")) return;
    auto rec = std::make_unique<DspMixType>();
    rec->scene = r.d(0);
    rec->source = r.d(1);
    rec->type = r.d(2);
    if (d.code == DSP_MIX_TYPE2) {
        LogPrint("MIX_TYPE2 OP=0x%x, scene =%d, source = 0x%x, mix_type(%d)\n", r.op(), rec->scene,
                 rec->source, rec->type);
        LogPrint("mix_type2(%d)\n", rec->type);
    } else {
        LogPrint("MIX_TYPE OP=0x%x, scene =%d, source = 0x%x, mix_type(%d)\n", r.op(), rec->scene,
                 rec->source, rec->type);
        LogPrint("mix_type(%d)\n", rec->type);
    }
    Post(sink, d, std::move(rec));
}

void QFactModes(const ReplyView& r, const DspReply& d, const Sink& sink) {
    const int scene = r.d(0), source = r.d(1), first = r.d(2);
    int last = r.d(3);
    LogPrint("%s OP=0x%x, ch_x=%d, ch_y = %d\n", d.name, r.op(), first, last);
    if (!d.layout.Arrived(r, d.name)) return;
    if (!ClampToRecord(first, last, d.name)) return;
    auto rec = std::make_unique<DspQFactModes>();
    rec->scene = uint8_t(scene);
    rec->source = uint8_t(source);
    rec->first = uint8_t(first);
    rec->last = uint8_t(last);
    for (int c = first; c <= last; ++c) {
        rec->modes[c] = r.d(d.layout.header + size_t(c - first));
        LogPrint("q_fact_mode[%d]=(%d)\n", c, rec->modes[c]);
    }
    Post(sink, d, std::move(rec));
}

void Compressor(const ReplyView& r, const DspReply& d, const Sink& sink) {
    const int scene = r.d(0), source = r.d(1), first = r.d(2), last = r.d(3);
    LogPrint("DSP_COMPRESSOR_GET OP=0x%x, scene =%d, source =%d, from ch(%d) to ch_end(%d)\n",
             r.op(), scene, source, first, last);
    // One block of 11 bytes serves every channel of the range.
    if (!d.layout.Arrived(r, d.name)) return;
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
        Post(sink, d, std::move(rec));
    }
}

void Distort(const ReplyView& r, const DspReply& d, const Sink& sink) {
    const int source = r.d(0), first = r.d(1);
    int last = r.d(2);
    LogPrint("%s OP=0x%x, source = 0x%x, from ch(%d) to ch_end(%d)\n", d.name, r.op(), source,
             first, last);
    if (!d.layout.Arrived(r, d.name)) return;
    if (!ClampToRecord(first, last, d.name)) return;
    auto rec = std::make_unique<DspDistortValues>();
    rec->source = source;
    rec->first = first;
    rec->last = last;
    for (int c = first; c <= last; ++c) {
        rec->values[c] = r.d(d.layout.header + size_t(c - first));
        LogPrint("ch(%d), distort(%d)\n", c, rec->values[c]);
    }
    Post(sink, d, std::move(rec));
}

void MemData(const ReplyView& r, const DspReply& d, const Sink& sink) {
    if (!d.layout.Arrived(r, d.name)) return;
    auto rec = std::make_unique<DspMemData>();
    for (int i = 3; i >= 0; --i) {
        rec->address = (rec->address << 8) | r.d(size_t(i));
        rec->data = (rec->data << 8) | r.d(4 + size_t(i));
    }
    LogPrint("DSP_MEM_DATA: addr(0x%08x), data(0x%08x)\n", rec->address, rec->data);
    LogPrint("addr %02x, %02x, %02x, %02x\n", r.d(0), r.d(1), r.d(2), r.d(3));
    LogPrint("data %02x, %02x, %02x, %02x\n", r.d(4), r.d(5), r.d(6), r.d(7));
    Post(sink, d, std::move(rec));
}

void SpkDist(const ReplyView& r, const DspReply& d, const Sink& sink) {
    const int scene = r.d(0), source = r.d(1), first = r.d(2);
    int last = r.d(3);
    LogPrint("DSP_SPK_DIST OP=0x%x, ch_x=%d, ch_y = %d\n", r.op(), first, last);
    if (!d.layout.Arrived(r, d.name)) return;
    if (!ClampToRecord(first, last, d.name)) return;
    auto rec = std::make_unique<DspSpkDist>();
    rec->scene = uint8_t(scene);
    rec->source = uint8_t(source);
    rec->first = uint8_t(first);
    rec->last = uint8_t(last);
    for (int c = first; c <= last; ++c) {
        rec->distance[c] = uint16_t(r.u16(d.layout.header + size_t(c - first) * d.layout.stride));
        LogPrint("q_spk_dist[%d]=(%d/100)\n", c, rec->distance[c]);
    }
    Post(sink, d, std::move(rec));
}

void RemOut(const ReplyView& r, const DspReply& d, const Sink& sink) {
    if (!d.layout.Arrived(r, d.name)) return;
    auto rec = std::make_unique<DspRemOut>();
    rec->out1 = r.d(0);
    rec->out2 = r.d(1);
    LogPrint("DSP_REM_OUT OP=0x%x, REM_OUT1 = %d, REM_OUT2 = %d\n", r.op(), rec->out1, rec->out2);
    Post(sink, d, std::move(rec));
}

void CrossSourceMix(const ReplyView& r, const DspReply& d, const Sink& sink) {
    if (!d.layout.Arrived(r, d.name)) return;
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
    Post(sink, d, std::move(rec));
}

void CrossSourceMixCs47048(const ReplyView& r, const DspReply& d, const Sink& sink) {
    if (!d.layout.Arrived(r, d.name)) return;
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
    Post(sink, d, std::move(rec));
}

void Compressor2(const ReplyView& r, const DspReply& d, const Sink& sink) {
    const int scene = r.d(0), source = r.d(1), first = r.d(2), last = r.d(3);
    LogPrint("DSP_COMPRESSOR_GET2 OP=0x%x, scene =%d, source =%d, from ch(%d) to ch_end(%d)\n",
             r.op(), scene, source, first, last);
    if (!d.layout.Arrived(r, d.name)) return;
    for (size_t i = 0; i < Count(first, last); ++i) {
        const size_t at = d.layout.header + i * d.layout.stride;
        auto rec = std::make_unique<DspCompressor2>();
        rec->scene = scene;
        rec->channel = first + int(i);
        const int thInt = r.s(at), thTenths = r.s(at + 1);
        rec->threshold = float(thInt) + float(thTenths) * 0.1f;
        rec->attack = r.u16(at + 2);
        rec->release = r.d(at + 4) * 1000 + r.d(at + 5) * 100;
        LogPrint("ch(%d):threshold = (%g) %d %d, attack_time = %d, release_time = %d\n",
                 rec->channel, double(rec->threshold), thInt, thTenths, rec->attack, rec->release);
        Post(sink, d, std::move(rec));
    }
}

void Bridge(const ReplyView& r, const DspReply& d, const Sink& sink) {
    if (!ReplyHasData(r, d.layout.header, d.name)) return;
    auto rec = std::make_unique<DspBridge>();
    rec->scene = r.d(0);
    rec->source = r.d(1);
    int count = r.d(d.layout.at);
    LogPrint("DSP_OUPUT_BRIDGE OP=0x%x, scene =%d, source =%d, count(%d)\n", r.op(), rec->scene,
             rec->source, count);
    if (!d.layout.Arrived(r, d.name)) return;
    if (count > kRecordBridgeBytes) {
        LogPrint("DSP_OUPUT_BRIDGE: count(%d) cut to %d\n", count, kRecordBridgeBytes);
        count = kRecordBridgeBytes;
    }
    rec->count = count;
    for (int i = 0; i < count; ++i) {
        rec->bridge[i] = r.d(d.layout.header + size_t(i));
        LogPrint("bridge[%d] = %d\n", i, rec->bridge[i]);
    }
    Post(sink, d, std::move(rec));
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

void IrcCtrl(const ReplyView& r, const DspReply& d, const Sink&) {
    if (!d.layout.Arrived(r, d.name)) return;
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

// The per-channel calibration lists: header, then `stride` bytes per channel.
void IrcChannels(const ReplyView& r, const DspReply& d, const Sink&) {
    const int first = r.d(2), last = r.d(3);
    LogPrint(d.head, first, last);
    if (!d.layout.Arrived(r, d.name)) return;
    for (size_t i = 0; i < Count(first, last); ++i) {
        const size_t at = d.layout.header + i * d.layout.stride;
        const int ch = first + int(i);
        if (d.code == DSP_IRC_DISTANCE) {
            LogPrint(d.item, ch, double(float(r.d(at)) + float(r.d(at + 1)) / 100.0f));
        } else if (d.item) {
            LogPrint(d.item, ch, r.d(at));
        }
    }
}

void IrcEq(const ReplyView& r, const DspReply& d, const Sink&) {
    LogPrint("DSP_IRC_EQ Update from ch(%d) from band(%d) to band_end(%d) \n", r.d(2), r.d(3),
             r.d(4));
    d.layout.Arrived(r, d.name);
}

// Scene, source, channel, first band, last band, then the bands.
void IrcSpectrum(const ReplyView& r, const DspReply& d, const Sink&) {
    const int channel = r.d(2), first = r.d(3), last = r.d(4);
    LogPrint("DSP_IRC_SPECTRUM Update from band(%d) to band_end(%d) @ ch(%d) \n", first, last,
             channel);
    if (!d.layout.Arrived(r, d.name)) return;
    for (size_t i = 0; i < Count(first, last); ++i) {
        const size_t at = d.layout.header + i * d.layout.stride;
        const float freq = float(r.u16(at)) + float(r.d(at + 2)) / 100.0f;
        const float gain = float(r.s(at + 3)) + float(r.s(at + 4)) / 100.0f;
        LogPrint("band(%d), freq(%f), Gain(%f)\n", first + int(i), double(freq), double(gain));
    }
}

// --- the table ---

using P = ReplyPost;
constexpr ReplyLayout kNone{};
// Scene, source, first channel, last channel, then the channels.
constexpr ReplyLayout ChannelRange(uint8_t stride) {
    return RangeLayout(4, 2, stride);
}

// Named only (no decoder): the unit may send them, this program does not
// read them. Codes 31 and 41 to 47 carry no name and are logged as numbers.
constexpr DspReply kReplies[] = {
    {DSP_SOURCE_CONFIG, "DSP_SOURCE_CONFIG", false, CountedLayout(1, 0, 1), SourceConfig},
    {DSP_SOURCE_SWITCH, "DSP_SOURCE_SWITCH", false, FixedLayout(1), kByte, P::Main,
     "DSP_SOURCE_SWITCH OP=0x%x, source = 0x%x\n"},
    {DSP_VOLUME, "DSP_VOLUME", false, FixedLayout(1), kBareSignedByte, P::Main,
     "DSP_VOLUME OP_UPDATE, MVol = %d\n", nullptr, true},
    {DSP_SUBWOOFER_VOLUME, "DSP_SUBWOOFER_VOLUME", false, FixedLayout(1), kSignedByte, P::Main,
     "DSP_SUBWOOFER_VOLUME OP=0x%x, SUBW Vol = %d\n"},
    {DSP_MUTE, "DSP_MUTE", false, FixedLayout(1), kByte, P::Main, "DSP_MUTE OP=0x%x, MUTE = %d\n"},
    {DSP_FILTER_SET, "DSP_FILTER_SET", false, ChannelRange(8), Filter, P::Main},
    {DSP_EQ_CH, "DSP_EQ_CH", false, RangeLayout(5, 3, 7), EqBands, P::Main},
    {DSP_DELAY_CH, "DSP_DELAY_CH", false, ChannelRange(3), Delay, P::Main},
    {DSP_TRIM_CH, "DSP_TRIM_CH", false, ChannelRange(1), Trim, P::Main},
    {DSP_MUTE_CH, "DSP_MUTE_CH", false, ChannelRange(1), ChannelValues, P::Main,
     "DSP_MUTE_CH OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to ch_end(%d)\n",
     "ch(%d), mute(%d)\n"},
    {DSP_PHASE_CH, "DSP_PHASE_CH", false, ChannelRange(1), ChannelValues, P::Main,
     "Get DSP_PHASE_CH OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to ch_end(%d)\n",
     "ch(%d), phase(%d)\n"},
    {DSP_MIX_CH, "DSP_MIX_CH", false, ChannelRange(1), Mix, P::Main},
    {DSP_REMAP_CH, "DSP_REMAP_CH", false, kNone, Nothing},
    {DSP_CH_TYPE, "DSP_CH_TYPE", false, ChannelRange(1), ChannelValues, P::Main, nullptr,
     "ch(%d), ch_type(%d)\n", true},
    {DSP_CH_LINK, "DSP_CH_LINK", false, FixedLayout(6), Link, P::Main, nullptr,
     "scene(%d), link(%d)\n"},
    {DSP_CH_LOCK, "DSP_CH_LOCK", false, FixedLayout(2), Lock, P::Main},
    {DSP_BYPASS, "DSP_BYPASS", false, kNone, Nothing},
    {DSP_EQ_RESET, "DSP_EQ_RESET", false, FixedLayout(1), EqReset},
    {DSP_EQ_BYPASS, "DSP_EQ_BYPASS", false, ChannelRange(1), ChannelValues, P::Main,
     "DSP_EQ_BYPASS OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to ch_end(%d)\n",
     "ch(%d), bypass(%d)\n"},
    {DSP_IRC_CTRL, "DSP_IRC_CTRL", false, FixedLayout(5), IrcCtrl},
    {DSP_IRC_DISTANCE, "DSP_IRC_DISTANCE", false, ChannelRange(2), IrcChannels, P::None,
     "DSP_IRC_DISTANCE Update from ch(%d) to ch_end(%d) \n", "ch(%d), distance(%f)\n"},
    {DSP_IRC_TRIM, "DSP_IRC_TRIM", false, ChannelRange(1), IrcChannels, P::None,
     "IRC_CH_TRIM Update from ch(%d) to ch_end(%d) \n", "ch(%d), trim(%d)\n"},
    {DSP_IRC_EQ, "DSP_IRC_EQ", false, RangeLayout(5, 3, 6), IrcEq},
    {DSP_IRC_SPK_SIZE, "DSP_IRC_SPK_SIZE", false, ChannelRange(1), IrcChannels, P::None,
     "Get DSP_IRC_SPK_SIZE Update from ch(%d) to ch_end(%d)\n", "ch(%d), size(%d)\n"},
    {DSP_IRC_SPK_PHASE, "DSP_IRC_SPK_PHASE", false, ChannelRange(1), IrcChannels, P::None,
     "Get DSP_IRC_SPK_PHASE Update from ch(%d) to ch_end(%d)\n"},
    {DSP_IRC_SPK_LEVEL, "DSP_IRC_SPK_LEVEL", false, ChannelRange(1), IrcChannels, P::None,
     "Get DSP_IRC_SPK_LEVEL Update from ch(%d) to ch_end(%d)\n", "ch(%d), spk_level(%d)\n"},
    {DSP_IRC_SPECTRUM, "DSP_IRC_SPECTRUM", false, RangeLayout(5, 3, 5), IrcSpectrum},
    {DSP_IRC_NOISE_LEVEL, "DSP_IRC_NOISE_LEVEL", false, ChannelRange(1), IrcChannels, P::None,
     "Get DSP_IRC_NOISE_LEVEL Update from ch(%d) to ch_end(%d)\n", "ch(%d), noise level(%d)\n"},
    {DSP_IRC_RTA, "DSP_IRC_RTA", false, kNone, Nothing},
    {DSP_IRC_TEST_MIC, "DSP_IRC_TEST_MIC"},
    {DSP_IRC_SEL_TEST_MODULE, "DSP_IRC_SEL_TEST_MODULE"},
    {DSP_INPUT_TRIM_CH, "DSP_INPUT_TRIM_CH", false, ChannelRange(1), InputBytes, P::Main,
     "DSP_INPUT_TRIM_CH OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to ch_end(%d)\n"},
    {DSP_INPUT_CH_MUTE, "DSP_INPUT_CH_MUTE", false, ChannelRange(1), InputBytes, P::Main,
     "DSP_INPUT_CH_MUTE OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to ch_end(%d)\n"},
    {DSP_INPUT_CH_PHASE, "DSP_INPUT_CH_PHASE", false, ChannelRange(1), InputBytes, P::Main,
     "Get INPUT_CH_PHASE OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to ch_end(%d)\n"},
    {DSP_INPUT_EQ_CH, "DSP_INPUT_EQ_CH", false, RangeLayout(5, 3, 6), EqBands, P::Main},
    // Scene, source, input, first output, last output, then the outputs.
    {DSP_INPUT_MIX_CH_TRIM, "DSP_INPUT_MIX_CH_TRIM", false, RangeLayout(5, 3, 1), InputMixTrim,
     P::Main},
    {DSP_INPUT_MIX_CH_PHASE, "DSP_INPUT_MIX_CH_PHASE"},
    {DSP_INPUT_THRESHOLD, "DSP_INPUT_THRESHOLD", false, FixedLayout(1), kBareSignedByte, P::Main,
     "input_threshold = %d\n"},
    // First channel, last channel, then two bytes per channel.
    {DSP_INPUT_NOISE, "DSP_INPUT_NOISE", false, RangeLayout(2, 0, 2), InputNoise, P::Noise},
    {DSP_INPUT_MIX_CH_TRIM2, "DSP_INPUT_MIX_CH_TRIM2"},
    {DSP_CH_TRIM_LINK, "DSP_CH_TRIM_LINK", false, FixedLayout(6), Link, P::Main, nullptr,
     "scene(%d), trim_link(%d)\n"},
    {DSP_CH_DELAY_LINK, "DSP_CH_DELAY_LINK", false, FixedLayout(6), Link, P::Main, nullptr,
     "scene(%d), delay_link(%d)\n"},
    {DSP_SEL_REMOTE_CH, "DSP_SEL_REMOTE_CH", false, FixedLayout(2), Word, P::Main},
    {DSP_REMOTE_CH_VOLUME, "DSP_REMOTE_CH_VOLUME"},
    {DSP_CH_SOLO, "DSP_CH_SOLO", false, ChannelRange(1), ChannelValues, P::Main,
     "DSP_CH_SOLO OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to ch_end(%d)\n",
     "ch(%d), solo(%d)\n"},
    {DSP_SPK_CH_CONFIG, "DSP_SPK_CH_CONFIG", false, FixedLayout(1), SpkConfig, P::Main},
    {DSP_MIX_TYPE, "DSP_MIX_TYPE", false, FixedLayout(3), MixType, P::Main},
    {DSP_HPF_Q_FACT_MODE, "DSP_HPF_Q_FACT_MODE", false, ChannelRange(1), QFactModes, P::Main},
    {DSP_LPF_Q_FACT_MODE, "DSP_LPF_Q_FACT_MODE", false, ChannelRange(1), QFactModes, P::Main},
    {DSP_FACTORY_PRESET, "DSP_FACTORY_PRESET", false, FixedLayout(1), kBareByte, P::Main,
     "fac_preset mode = %d\n"},
    {DSP_SETUP_MODE, "DSP_SETUP_MODE", false, FixedLayout(1), kBareByte, P::Main,
     "setup_mode mode = %d\n"},
    {DSP_AUTO_EFFECTION_ON_OFF_CONTROL, "DSP_AUTO_EFFECTION_ON_OFF_CONTROL", false, FixedLayout(1),
     kBareByte, P::Main, "DSP_AUTO_EFFECTION_ON_OFF_CONTROL%d\n"},
    {DSP_IRC_ACTIVE_BYPASS_CONTROL, "DSP_IRC_ACTIVE_BYPASS_CONTROL"},
    {DSP_CS_AUTO_SETTING, "DSP_CS_AUTO_SETTING"},
    // One block of 11 bytes after the range serves every channel of it.
    {DSP_COMPRESSOR_SETTING, "DSP_COMPRESSOR_SETTING", false, FixedLayout(15), Compressor, P::Main},
    {DSP_AMP_MUTE, "DSP_AMP_MUTE", false, FixedLayout(1), kByte, P::Main,
     "DSP_AMP_MUTE OP=0x%x, MUTE = %d\n"},
    // Source, first channel, last channel, then the channels.
    {DSP_INPUT_CH_DISTORT, "DSP_INPUT_CH_DISTORT", false, RangeLayout(3, 1, 1), Distort, P::Main},
    {DSP_OUTPUT_CH_DISTORT, "DSP_OUTPUT_CH_DISTORT", false, RangeLayout(3, 1, 1), Distort, P::Main},
    {DSP_MEM_DATA, "DSP_MEM_DATA", false, FixedLayout(8), MemData, P::Memory},
    {DSP_SPK_DIST, "DSP_SPK_DIST", false, ChannelRange(2), SpkDist, P::Main},
    {DSP_MIX_SOURCE_SWITCH, "DSP_MIX_SOURCE_SWITCH", false, FixedLayout(1), kByte, P::Main,
     "DSP_MIX_SOURCE_SWITCH OP=0x%x, source = 0x%x\n"},
    {DSP_REM_OUT, "DSP_REM_OUT", false, FixedLayout(2), RemOut, P::Main},
    {DSP_DSP_STATUS, "DSP_DSP_STATUS", false, FixedLayout(1), kByte, P::Main,
     "DSP_DSP_STATUS OP=0x%x, on_off = 0x%x\n"},
    {DSP_CROSS_SOURCE_MIX, "DSP_CROSS_SOURCE_MIX", false, FixedLayout(6), CrossSourceMix, P::Main},
    {0x48, "0x48"},  // the unit's table writes this one in hex
    {DSP_COMPRESSOR_ON_CH, "DSP_COMPRESSOR_ON_CH", false, ChannelRange(1), ChannelValues, P::Main,
     "DSP_COMPRESSOR_ON_CH OP=0x%x, scene =%d, source = 0x%x, from ch(%d) to ch_end(%d)\n",
     "ch(%d), on(%d)\n"},
    {DSP_COMPRESSOR_SETTING2, "DSP_COMPRESSOR_SETTING2", false, ChannelRange(6), Compressor2,
     P::Main},
    {DSP_SPK_OHM, "DSP_SPK_OHM", false, FixedLayout(1), kByte, P::Main,
     "DSP_SPK_OHM OP=0x%x, SPK_OHM = %d\n"},
    // Scene, source, count, then the bridge bytes.
    {DSP_OUPUT_BRIDGE, "DSP_OUPUT_BRIDGE", false, CountedLayout(3, 2, 1), Bridge, P::Main},
    {DSP_CROSS_SOURCE_MIX_CS47048, "DSP_CROSS_SOURCE_MIX_CS47048", false, FixedLayout(5),
     CrossSourceMixCs47048, P::Main},
    {DSP_NOISE_GATE, "DSP_NOISE_GATE", true, FixedLayout(1), kByte, P::Main,
     "DSP_NOISE_GATE OP=0x%x, NOISE_GATE = %d\n"},
    {DSP_MIX_TYPE2, "DSP_MIX_TYPE2", false, FixedLayout(3), MixType, P::Main},
};

constexpr bool AscendingCodes() {
    for (size_t i = 1; i < std::size(kReplies); ++i)
        if (kReplies[i - 1].code >= kReplies[i].code) return false;
    return true;
}
static_assert(AscendingCodes(), "one row per subcommand, by ascending code");

// Row index by code, -1 for none.
constexpr std::array<int16_t, 256> kRowOf = [] {
    std::array<int16_t, 256> rows{};
    rows.fill(-1);
    for (size_t i = 0; i < std::size(kReplies); ++i) rows[kReplies[i].code] = int16_t(i);
    return rows;
}();

}  // namespace

size_t ReplyLayout::Needed(const ReplyView& r) const {
    switch (kind) {
        case Kind::Fixed:
            return header;
        case Kind::Range:
            return header + Count(r.d(at), r.d(at + 1)) * stride;
        case Kind::Counted:
            return header + size_t(r.d(at)) * stride;
        case Kind::None:
            break;
    }
    return 0;
}

bool ReplyLayout::Arrived(const ReplyView& r, const char* what) const {
    return ReplyHasData(r, Needed(r), what);
}

std::span<const DspReply> DspReplies() {
    return kReplies;
}

const DspReply* FindDspReply(uint8_t code) {
    const int row = kRowOf[code];
    return row < 0 ? nullptr : &kReplies[row];
}

const char* DspSubcommandName(uint8_t code) {
    const DspReply* d = FindDspReply(code);
    return d ? d->LoggedName() : nullptr;
}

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
    const DspReply* d = FindDspReply(sub);
    const uint32_t count = ++g_replyCount;
    LogPrint("dsp_ack_process %d, cmd(0x%08x), OP(%02x), ", int(count), sub, op);
    LogSetTimestamp(false);
    if (const char* name = d ? d->LoggedName() : nullptr)
        LogPrint("%s\n", name);
    else
        LogPrint("%d\n", sub);
    LogSetTimestamp(true);

    if (op != OP_UPDATE) {
        if (op == OP_ACK && d && d->logsAck) LogPrint("%s OP_ACK\n", d->name);
        return;
    }
    if (d && d->decode)
        d->decode(r, *d, sink);
    else
        LogPrint("!!! NOT SUPPORT MSG\n");
}

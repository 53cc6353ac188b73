#include "control/report_apply.h"

#include <algorithm>
#include <cmath>

#include "base/identity.h"
#include "base/log.h"
#include "control/scene_names.h"
#include "device/catalogue.h"
#include "device/protocol.h"
#include "device/records.h"
#include "device/subcommand_names.h"
#include "model/model.h"

namespace {

bool ValidChannel(int c) {
    return c >= 0 && c < kOutputChannels;
}
bool ValidSource(int s) {
    return s >= 0 && s < kInputSources;
}

// The record of the expected type, or null (logged) when the report carries
// none or another kind.
template <typename T>
const T* As(const Record* rec, uint32_t subcmd) {
    const T* typed = dynamic_cast<const T*>(rec);
    if (typed == nullptr)
        LogPrint("report 0x%02x: no record of the expected kind, ignored\n", subcmd);
    return typed;
}

// The scene a record addresses; null (logged) for a number outside 0-10.
SceneConfig* SceneOf(ControllerModel& m, int scene, uint32_t subcmd) {
    SceneConfig* s = m.SceneFor(scene);
    if (s == nullptr) LogPrint("report 0x%02x: scene %d does not exist, ignored\n", subcmd, scene);
    return s;
}

// A crossover section as the unit reported it, made valid.
void ApplySection(FilterSection& section, int type, int freq, int slope) {
    section.fs = (freq >= kFreqMinHz && freq <= kFreqMaxHz) ? freq : kFreqMinHz;
    // Orders run 1-8; a larger byte cannot be shown or designed.
    section.slope = slope < 0 ? 0 : (slope > 8 ? 8 : slope);
    section.bypass = section.slope <= 0 ? 1 : 0;
    section.type = (type >= 1 && type <= 3) ? type : FILTER_BUTTERWORTH;
}

void LinkOff(SceneConfig& s) {
    s.linkMode = 0;
    std::fill(std::begin(s.linkOutputs), std::end(s.linkOutputs), -1);
}

// Current scene: refresh bits count only for scene 0.
void Shown(ApplyResult& r, uint32_t bits) {
    if (r.scene == 0) r.refresh |= bits;
}

// The scene of a per-channel record; null when the scene (logged) or the
// channel does not exist.
SceneConfig* ChannelSceneOf(ControllerModel& m, int scene, int channel, uint32_t subcmd) {
    SceneConfig* s = SceneOf(m, scene, subcmd);
    return s != nullptr && ValidChannel(channel) ? s : nullptr;
}

// A value of the current scene, or one the window shows as it came.
ApplyResult CurrentValue(int value, uint32_t refresh) {
    ApplyResult r;
    r.scene = 0;
    r.value = value;
    r.refresh = refresh;
    r.applied = true;
    return r;
}

// --- one function per subcommand; `v` is the report's plain value ---

ApplyResult SourceSwitch(ControllerModel& m, uint32_t, int v, const Record*) {
    m.current.currSource = ((v >= 81 && v <= 84) || (v >= 86 && v <= 89)) ? v - 81 : 4;
    return CurrentValue(m.current.currSource, kRefreshSource);
}

ApplyResult Volume(ControllerModel& m, uint32_t, int v, const Record*) {
    LogPrint("DSP_VOLUME %d \n", v);
    LogPrint("DSP_VOLUME %d \n", v + 60);
    m.current.mainVolume = v + 60;
    ApplyResult r = CurrentValue(m.current.mainVolume, kRefreshMainVolume);
    r.actions |= kActionStopMainVolumeTimer;
    return r;
}

ApplyResult Mute(ControllerModel& m, uint32_t, int v, const Record*) {
    m.current.mainVolumeMute = v;
    return CurrentValue(v, kRefreshMainMute);
}

// A record of one channel (type T, with scene and channel), written into its
// scene by `Write`; the result names the scene and the channel.
template <typename T, void (*Write)(SceneConfig&, const T&, ApplyResult&)>
ApplyResult ChannelRecord(ControllerModel& m, uint32_t subcmd, int, const Record* rec) {
    ApplyResult r;
    const auto* x = As<T>(rec, subcmd);
    if (!x) return r;
    SceneConfig* s = ChannelSceneOf(m, x->scene, x->channel, subcmd);
    if (!s) return r;
    r.scene = x->scene;
    r.channel = x->channel;
    r.applied = true;
    Write(*s, *x, r);
    return r;
}

void WriteFilter(SceneConfig& s, const DspFilterValue& f, ApplyResult& r) {
    Crossover& x = s.channels[f.channel].crossover;
    ApplySection(x.hp, f.hp_type, f.hp_freq, f.hp_slope);
    ApplySection(x.lp, f.lp_type, f.lp_freq, f.lp_slope);
    if (r.scene == 0 && f.channel == s.currOutChannel) r.refresh |= kRefreshCrossover;
}

ApplyResult EqBandReport(ControllerModel& m, uint32_t subcmd, int, const Record* rec) {
    ApplyResult r;
    const auto* b = As<DspEqBand>(rec, subcmd);
    if (!b) return r;
    SceneConfig* s = ChannelSceneOf(m, b->scene, b->channel, subcmd);
    if (!s) return r;
    const int count = std::clamp(int(s->channels[b->channel].eqSize), 0, kMaxBands);
    if (b->band < 0 || b->band >= count) {
        LogPrint("DSP_EQ_CH: band %d of channel %d beyond its %d bands, ignored\n", b->band,
                 b->channel, count);
        return r;
    }
    EqBand& band = ChannelBands(*s, b->channel)[size_t(b->band)];
    // Held to the editing ranges: a band beyond them could neither be shown
    // nor sent back, and a profile written from it would not load again.
    band.freq = std::clamp(b->freq, kFreqMinHz, kFreqMaxHz);
    band.Q = std::isnan(b->q) ? float(kQMin) : std::clamp(b->q, float(kQMin), float(kQMax));
    band.gain = std::isnan(b->gain) ? 0.0f : std::clamp(b->gain, kBandGainMinDb, kBandGainMaxDb);
    if (band.freq != b->freq || band.Q != b->q || band.gain != b->gain)
        LogPrint(
            "ch(%d) band %d reported as %d Hz, Q %.3f, %.1f dB: held at %d Hz, Q %.3f, %.1f dB\n",
            b->channel, b->band, b->freq, double(b->q), double(b->gain), band.freq, double(band.Q),
            double(band.gain));
    r.scene = b->scene;
    r.channel = b->channel;
    r.band = b->band;
    r.applied = true;
    if (r.scene == 0) {
        band.enable = 1;
        if (b->channel == s->currOutChannel) r.refresh |= kRefreshEqBand;
    }
    return r;
}

void WriteDelay(SceneConfig& s, const DspChannelFloat& f, ApplyResult& r) {
    // Held to the editing range: bridging and the delay links re-send it, and
    // the encoders' step rounding holds only there.
    float delay = f.value;
    if (!(delay >= 0.0f) || delay > kDelayMaxMs) {
        delay = delay > kDelayMaxMs ? kDelayMaxMs : 0.0f;
        LogPrint("ch(%d) delay %.3f ms reported beyond 0-%.0f ms: held at %.3f ms\n", f.channel,
                 double(f.value), double(kDelayMaxMs), double(delay));
    }
    s.channels[f.channel].delay = delay;
    if (r.scene == 0)
        LogPrint("update UI ch_delay->ch = %d, Delay %.3f\n", f.channel, double(f.value));
    Shown(r, kRefreshDelay);
}

void WriteTrim(SceneConfig& s, const DspChannelFloat& f, ApplyResult& r) {
    // The window may clamp the value through its slider and store slider / 10
    // back.
    float gain = f.value;
    if (!(gain >= float(kChannelGainMinDb) && gain <= float(kChannelGainMaxDb))) {
        gain = std::isnan(gain)
                   ? 0.0f
                   : std::clamp(gain, float(kChannelGainMinDb), float(kChannelGainMaxDb));
        LogPrint("ch(%d) gain %.1f dB reported beyond %d..%d dB: held at %.1f dB\n", f.channel,
                 double(f.value), kChannelGainMinDb, kChannelGainMaxDb, double(gain));
    }
    s.channels[f.channel].gain = gain;
    Shown(r, kRefreshTrim);
}

// Mute, phase, solo, channel type, EQ bypass, compressor on: one byte of one
// channel, written by `Write`.
template <void (*Write)(SceneConfig&, const DspChannelValue&, ApplyResult&)>
ApplyResult ChannelValue(ControllerModel& m, uint32_t subcmd, int, const Record* rec) {
    ApplyResult r;
    const auto* v = As<DspChannelValue>(rec, subcmd);
    if (!v) return r;
    SceneConfig* s = SceneOf(m, v->scene, subcmd);
    if (!s) return r;
    if (!ValidChannel(v->channel)) {
        LogPrint("report 0x%02x: channel %d does not exist, ignored\n", subcmd, v->channel);
        return r;
    }
    r.scene = v->scene;
    r.channel = v->channel;
    r.value = v->value;
    r.applied = true;
    Write(*s, *v, r);
    return r;
}

void WriteMute(SceneConfig& s, const DspChannelValue& v, ApplyResult& r) {
    s.channels[v.channel].mute = v.value;
    Shown(r, kRefreshChannelMute);
}

void WritePhase(SceneConfig& s, const DspChannelValue& v, ApplyResult& r) {
    s.channels[v.channel].phase = v.value;
    if (r.scene == 0) LogPrint("channel %d phase seleted %d\n", v.channel, v.value);
    Shown(r, kRefreshPhase);
}

void WriteSolo(SceneConfig& s, const DspChannelValue& v, ApplyResult& r) {
    s.channels[v.channel].solo = v.value;
    if (r.scene == 0) LogPrint("channel %d solo seleted %d\n", v.channel, v.value);
    Shown(r, kRefreshSolo);
}

void WriteType(SceneConfig& s, const DspChannelValue& v, ApplyResult& r) {
    int type = v.value;
    if (type < SPK_EMPTY || type >= SPK_TYPE_COUNT) {
        LogPrint("ch(%d) speaker type %d does not exist: taken as none\n", v.channel, type);
        type = SPK_EMPTY;
    }
    s.outputs[v.channel] = type;
    s.outputs_bk[v.channel] = type;
    if (r.scene == 0) LogPrint("DSP_CH_TYPE ch(%d), type(%d)\n", v.channel, v.value);
    Shown(r, kRefreshChannelTypes);
}

void WriteEqBypass(SceneConfig& s, const DspChannelValue& v, ApplyResult& r) {
    s.channels[v.channel].bypass = uint8_t(v.value);
    if (r.scene == 0 && v.channel == s.currOutChannel) r.refresh |= kRefreshEqBypass;
}

void WriteCompressorOn(SceneConfig& s, const DspChannelValue& v, ApplyResult& r) {
    s.channels[v.channel].compressorOn = v.value != 0 ? 1 : 0;
    Shown(r, kRefreshCompressor);
}

ApplyResult MixRouting(ControllerModel& m, uint32_t subcmd, int, const Record* rec) {
    ApplyResult r;
    const auto* x = As<DspMixValue>(rec, subcmd);
    if (!x) return r;
    LogPrint("set mix source = %d, ch = %d, mix_in = 0x%x\n", x->source, x->channel, x->mask);
    SceneConfig* s = SceneOf(m, x->scene, subcmd);
    if (!s || !ValidSource(x->source) || !ValidChannel(x->channel)) return r;
    s->inputs[x->source][x->channel] = x->mask;
    r.scene = x->scene;
    r.source = x->source;
    r.channel = x->channel;
    r.value = x->mask;
    r.applied = true;
    if (r.scene == 0 && x->source == s->currSource) r.refresh |= kRefreshMixOptions;
    return r;
}

ApplyResult Link(ControllerModel& m, uint32_t subcmd, int, const Record* rec) {
    ApplyResult r;
    const auto* l = As<DspLinkInfo>(rec, subcmd);
    if (!l) return r;
    SceneConfig* s = SceneOf(m, l->scene, subcmd);
    if (!s) return r;
    const bool on = l->link == 1;
    r.scene = l->scene;
    r.value = on ? 1 : 0;
    r.applied = true;
    if (r.scene != 0) {
        s->linkMode = on ? 1 : 0;
        return r;
    }
    if (on) {
        s->linkMode = 1;
        s->lockMode = 1;
        RecomputeLinkOutputs(*s);
        r.refresh |= kRefreshLink | kRefreshLock;
    } else {
        LinkOff(*s);
        r.refresh |= kRefreshLink;
    }
    return r;
}

ApplyResult Lock(ControllerModel& m, uint32_t subcmd, int, const Record* rec) {
    ApplyResult r;
    const auto* l = As<DspLockInfo>(rec, subcmd);
    if (!l) return r;
    SceneConfig* s = SceneOf(m, l->scene, subcmd);
    if (!s) return r;
    const bool on = l->lock == 1;
    r.scene = l->scene;
    r.value = on ? 1 : 0;
    r.applied = true;
    s->lockMode = on ? 1 : 0;
    if (r.scene != 0) return r;
    r.refresh |= kRefreshLock;
    if (!on && s->linkMode != 0) {
        LinkOff(*s);
        r.refresh |= kRefreshLink;
        r.actions |= kActionSendLinkOff;
    }
    return r;
}

ApplyResult InputMixTrim(ControllerModel& m, uint32_t subcmd, int, const Record* rec) {
    ApplyResult r;
    const auto* t = As<DspInputMixTrim>(rec, subcmd);
    if (!t) return r;
    LogPrint("DSP_INPUT_MIX_CH_TRIM source %d, in_ch %d out_ch_x %d, out_ch_y %d\n", t->source,
             t->input, t->out_first, t->out_last);
    SceneConfig* s = SceneOf(m, t->scene, subcmd);
    if (!s || !ValidSource(t->source) || t->input < 0 || t->input >= kMaxInputChannels) return r;
    for (int o = std::max(t->out_first, 0); o <= t->out_last; ++o) {
        const int at = o - t->out_first;
        if (o >= kOutputChannels || at >= kRecordChannels) break;
        int level = int8_t(t->trims[at]);
        if (level < 1 && (s->inputs[t->source][o] & (1 << t->input)) != 0) level = 100;
        s->inputMixVolume[t->source][t->input][o] = level;
        r.applied = true;
    }
    r.scene = t->scene;
    r.source = t->source;
    r.input = t->input;
    if (r.applied) Shown(r, kRefreshInputMix);
    return r;
}

ApplyResult InputThreshold(ControllerModel& m, uint32_t, int v, const Record*) {
    m.current.inputThreshold = v;
    return CurrentValue(v, kRefreshThreshold);
}

ApplyResult InputNoise(ControllerModel&, uint32_t subcmd, int, const Record* rec) {
    const auto* n = As<DspInputNoise>(rec, subcmd);
    if (n != nullptr) {
        for (int c = std::max(n->first, 0); c <= n->last && c < kRecordChannels; ++c)
            LogPrint("in_ch(%d): noise = %fdB\n", c, double(n->level[c]));
    }
    return {};
}

ApplyResult QFactModes(ControllerModel&, uint32_t subcmd, int, const Record* rec) {
    const auto* q = As<DspQFactModes>(rec, subcmd);
    if (q != nullptr) {
        const char* line = subcmd == DSP_HPF_Q_FACT_MODE ? "ch(%d): hpf_q_fact->mode = %d\n"
                                                         : "ch(%d): lpf_q_fact->mode = %d\n";
        for (int c = q->first; c <= q->last && c < kRecordChannels; ++c)
            LogPrint(line, c, q->modes[c]);
    }
    return {};
}

ApplyResult FactoryPreset(ControllerModel&, uint32_t, int v, const Record*) {
    LogPrint("factory preset mode = %d\n", v);
    return {};
}

ApplyResult SetupMode(ControllerModel&, uint32_t, int v, const Record*) {
    LogPrint("setup_mode mode = %d\n", v);
    return {};
}

void WriteCompressor(SceneConfig& s, const DspCompressor& c, ApplyResult& r) {
    s.compressorBypass[c.channel] = c.bypass;
    s.compressorNoise[c.channel] = c.noise;
    s.compressorRatio[c.channel] = c.ratio;
    s.compressorAttack[c.channel] = c.attack;
    s.compressorRelease[c.channel] = c.release;
    s.compressorSoftKnee[c.channel] = c.knee;
    Shown(r, kRefreshCompressor);
}

void WriteCompressor2(SceneConfig& s, const DspCompressor2& c, ApplyResult& r) {
    s.compressorNoise[c.channel] = c.threshold;
    s.compressorAttack[c.channel] = c.attack;
    s.compressorRelease[c.channel] = c.release;
    Shown(r, kRefreshCompressor);
}

ApplyResult AmpMute(ControllerModel&, uint32_t, int v, const Record*) {
    return CurrentValue(v, kRefreshAmpMute);
}

ApplyResult RemOut(ControllerModel&, uint32_t subcmd, int, const Record* rec) {
    const auto* o = As<DspRemOut>(rec, subcmd);
    if (!o) return {};
    LogPrint("DSP_REM_OUT rem_out1 = %d, rem_out1 = %d\n", o->out1, o->out2);
    ApplyResult r = CurrentValue(o->out1, kRefreshRemOut);
    r.value2 = o->out2;
    return r;
}

ApplyResult DspStatus(ControllerModel&, uint32_t, int v, const Record*) {
    LogPrint("DSP_DSP_STATUS on_off = %d\n", v);
    ApplyResult r;
    r.value = v;
    r.actions |= kActionDisconnect;
    if (v == 0) r.actions |= kActionShowDspIsOff;
    r.applied = true;
    return r;
}

ApplyResult SpkOhm(ControllerModel&, uint32_t, int v, const Record*) {
    LogPrint("DSP_SPK_OHM spk_ohm = %d\n", v);
    return CurrentValue(v, kRefreshSpkOhm);
}

ApplyResult NoiseGate(ControllerModel&, uint32_t, int v, const Record*) {
    LogPrint("DSP_NOISE_GATE noise_gate = %d\n", v);
    return CurrentValue(v, kRefreshNoiseGate);
}

// The read-back asks for the bridge flags; without this the model would keep
// its old flags while the unit bridges its outputs.
ApplyResult Bridge(ControllerModel& m, uint32_t subcmd, int, const Record* rec) {
    ApplyResult r;
    const auto* b = As<DspBridge>(rec, subcmd);
    if (!b) return r;
    SceneConfig* s = SceneOf(m, b->scene, subcmd);
    if (!s) return r;
    const int count = std::clamp(b->count, 0, std::min(kBridgePairs, kRecordBridgeBytes));
    for (int p = 0; p < count; ++p) s->bridgeOutputs[p] = b->bridge[p];
    r.scene = b->scene;
    r.value = count;
    r.applied = count > 0;
    if (r.applied) Shown(r, kRefreshBridge);
    return r;
}

ApplyResult CrossSourceMix(ControllerModel& m, uint32_t subcmd, int, const Record* rec) {
    ApplyResult r;
    const auto* x = As<DspCrossSourceMix>(rec, subcmd);
    if (!x) return r;
    LogPrint(subcmd == DSP_CROSS_SOURCE_MIX
                 ? "set cross source mix, source = %d, ch = %d, with source = %d, ch = %d, gain = "
                   "%d\n"
                 : "set cross source mix cs47048, source = %d, ch = %d, with source = %d, ch = "
                   "%d, gain = %d\n",
             x->source, x->channel, x->second_source, x->second_channel, x->second_gain);
    if (x->channel > 5) return r;  // only the six input rows carry a cross-source mix
    if (!ValidSource(x->source)) {
        LogPrint("report 0x%02x: source %d does not exist, ignored\n", subcmd, x->source);
        return r;
    }
    SceneConfig* s = SceneOf(m, x->scene, subcmd);
    if (!s) return r;
    int second = x->second_source;
    // This program sends the secondary source as an index 0-9 and the unit
    // hands it back as sent; a stored scene written by other software may hold
    // the unit's source code (81 + index) instead.
    if (x->scene != 0 && second >= 81) second -= 81;
    int secondChannel = x->second_channel;
    if (second < 0 || second > kNoSecondSource || secondChannel < 0 ||
        secondChannel >= kMaxInputChannels) {
        LogPrint("cross source mix of source %d, ch %d names source %d, ch %d: taken as none\n",
                 x->source, x->channel, second, secondChannel);
        second = kNoSecondSource;
        secondChannel = 0;
    }
    s->csmViceSource[x->source][x->channel] = second;
    s->csmViceCh[x->source][x->channel] = secondChannel;
    s->csmViceGain[x->source][x->channel] = int(x->second_gain) - 32;
    r.scene = x->scene;
    r.source = x->source;
    r.channel = x->channel;
    r.applied = true;
    Shown(r, kRefreshCrossSourceMix);
    return r;
}

// One row per subcommand the decoders post as WM_READ_DSP_VALUE (to the main
// or the noise window), by ascending code. A row without a function: the
// model holds nothing of that report yet.
constexpr DspApply kApply[] = {
    {DSP_SOURCE_SWITCH, SourceSwitch},
    {DSP_VOLUME, Volume},
    {DSP_SUBWOOFER_VOLUME, nullptr},
    {DSP_MUTE, Mute},
    {DSP_FILTER_SET, ChannelRecord<DspFilterValue, WriteFilter>},
    {DSP_EQ_CH, EqBandReport},
    {DSP_DELAY_CH, ChannelRecord<DspChannelFloat, WriteDelay>},
    {DSP_TRIM_CH, ChannelRecord<DspChannelFloat, WriteTrim>},
    {DSP_MUTE_CH, ChannelValue<WriteMute>},
    {DSP_PHASE_CH, ChannelValue<WritePhase>},
    {DSP_MIX_CH, MixRouting},
    {DSP_CH_TYPE, ChannelValue<WriteType>},
    {DSP_CH_LINK, Link},
    {DSP_CH_LOCK, Lock},
    {DSP_EQ_BYPASS, ChannelValue<WriteEqBypass>},
    {DSP_INPUT_TRIM_CH, nullptr},
    {DSP_INPUT_CH_MUTE, nullptr},
    {DSP_INPUT_CH_PHASE, nullptr},
    {DSP_INPUT_EQ_CH, nullptr},
    {DSP_INPUT_MIX_CH_TRIM, InputMixTrim},
    {DSP_INPUT_THRESHOLD, InputThreshold},
    {DSP_INPUT_NOISE, InputNoise},
    {DSP_CH_TRIM_LINK, nullptr},
    {DSP_CH_DELAY_LINK, nullptr},
    {DSP_SEL_REMOTE_CH, nullptr},
    {DSP_CH_SOLO, ChannelValue<WriteSolo>},
    {DSP_SPK_CH_CONFIG, nullptr},
    {DSP_MIX_TYPE, nullptr},
    {DSP_HPF_Q_FACT_MODE, QFactModes},
    {DSP_LPF_Q_FACT_MODE, QFactModes},
    {DSP_FACTORY_PRESET, FactoryPreset},
    {DSP_SETUP_MODE, SetupMode},
    {DSP_AUTO_EFFECTION_ON_OFF_CONTROL, nullptr},
    {DSP_COMPRESSOR_SETTING, ChannelRecord<DspCompressor, WriteCompressor>},
    {DSP_AMP_MUTE, AmpMute},
    {DSP_INPUT_CH_DISTORT, nullptr},
    {DSP_OUTPUT_CH_DISTORT, nullptr},
    {DSP_SPK_DIST, nullptr},
    {DSP_MIX_SOURCE_SWITCH, nullptr},
    {DSP_REM_OUT, RemOut},
    {DSP_DSP_STATUS, DspStatus},
    {DSP_CROSS_SOURCE_MIX, CrossSourceMix},
    {DSP_COMPRESSOR_ON_CH, ChannelValue<WriteCompressorOn>},
    {DSP_COMPRESSOR_SETTING2, ChannelRecord<DspCompressor2, WriteCompressor2>},
    {DSP_SPK_OHM, SpkOhm},
    {DSP_OUPUT_BRIDGE, Bridge},
    {DSP_CROSS_SOURCE_MIX_CS47048, CrossSourceMix},
    {DSP_NOISE_GATE, NoiseGate},
    {DSP_MIX_TYPE2, nullptr},
};

template <typename Row, size_t N>
constexpr bool AscendingCodes(const Row (&rows)[N]) {
    for (size_t i = 1; i < N; ++i)
        if (rows[i - 1].code >= rows[i].code) return false;
    return true;
}
static_assert(AscendingCodes(kApply), "one row per subcommand, by ascending code");

ApplyResult McuHandshake(ControllerModel& m, uint32_t subcmd, int, const Record* rec,
                         bool normalMode) {
    ApplyResult r;
    const auto* h = As<McuHandshakeInfo>(rec, subcmd);
    if (!h) return r;
    m.current.model = h->model;
    m.current.mainVersion = h->master_version;
    m.current.slaveVersion = h->slave_version;
    LogPrint(
        "UI MCU_HANDSHAKE model=%d, mainVersion=%d, slaveVersion=%d, "
        "mcu_is_normal_mode=%d\n",
        h->model, h->master_version, h->slave_version, normalMode ? 1 : 0);
    r.scene = 0;
    r.value = h->model;
    r.applied = true;
    if (h->model != kModelNumber && normalMode) r.actions |= kActionShowDeviceNotMatch;
    return r;
}

ApplyResult McuAcc(ControllerModel& m, uint32_t, int v, const Record*, bool) {
    m.current.acc = v;
    return CurrentValue(v, kRefreshAcc);
}

ApplyResult McuPing(ControllerModel&, uint32_t, int, const Record*, bool) {
    LogPrint("MCU_PING recved in ReadMcuValueCallback\n");
    return {};
}

// One row per subcommand the decoders post as WM_READ_MCU_VALUE, by
// ascending code. A row without a function: the model holds nothing of it.
constexpr McuApply kMcuApply[] = {
    {kMcuHandshake, McuHandshake},
    {0x0B, nullptr},  // flash version
    {0x0D, nullptr},  // password
    {0x41, nullptr},  // byte string
    {0x91, nullptr},  // power-off time
    {kMcuAcc, McuAcc},
    {0x93, McuPing},
};
static_assert(AscendingCodes(kMcuApply), "one row per subcommand, by ascending code");

ApplyResult SceneName(ControllerModel& m, uint32_t subcmd, const Record* rec,
                      const char* codepage) {
    ApplyResult r;
    const auto* n = As<SceneNameInfo>(rec, subcmd);
    if (!n) return r;
    if (n->index < 0 || n->index >= kStoredScenes) {
        LogPrint("scene name for slot %d ignored\n", n->index);
        return r;
    }
    SceneNameFromCodepage(n->name, sizeof(n->name), m.sceneNames[size_t(n->index)], codepage);
    r.scene = n->index + 1;
    r.refresh = kRefreshSceneNames;
    r.applied = true;
    return r;
}

ApplyResult SceneValid(ControllerModel& m, uint32_t subcmd, const Record* rec, const char*) {
    ApplyResult r;
    const auto* v = As<SceneValidMask>(rec, subcmd);
    if (!v) return r;
    LogPrint("FLASH_SCENE_VALID 0x%02x\n", v->mask);
    m.sceneValidMask = v->mask;
    r.value = v->mask;
    r.applied = true;
    return r;
}

// One row per subcommand the decoders post to the main window as
// WM_READ_SENCE_VALUE, by ascending code.
constexpr SceneApply kSceneApply[] = {
    {FLASH_SCENE_NAME, SceneName},
    {FLASH_SCENE_VALID, SceneValid},
};
static_assert(AscendingCodes(kSceneApply), "one row per subcommand, by ascending code");

}  // namespace

void RecomputeLinkOutputs(SceneConfig& scene) {
    for (int c = 0; c < kOutputChannels; ++c) {
        scene.linkOutputs[c] = -1;
        if (scene.outputs[c] <= 0) continue;  // no speaker type
        const int partner = LinkPartnerType(scene.outputs[c]);
        if (partner < 0) continue;
        for (int o = 0; o < kOutputChannels; ++o) {
            if (o != c && scene.outputs[o] == partner && Linkable(c, o)) {
                scene.linkOutputs[c] = o;
                break;
            }
        }
    }
}

std::span<const DspApply> DspApplyTable() {
    return kApply;
}

std::span<const McuApply> McuApplyTable() {
    return kMcuApply;
}

std::span<const SceneApply> SceneApplyTable() {
    return kSceneApply;
}

ApplyResult ApplyDspReport(ControllerModel& m, uint32_t subcmd, intptr_t value, const Record* rec) {
    LogPrint("ReadDspValueCallback 0x%02x\n", subcmd);
    const auto row = std::ranges::lower_bound(kApply, subcmd, {}, &DspApply::code);
    if (row == std::end(kApply) || row->code != subcmd || row->apply == nullptr) return {};
    return row->apply(m, subcmd, int(value), rec);
}

ApplyResult ApplyMcuReport(ControllerModel& m, uint32_t subcmd, intptr_t value, const Record* rec,
                           bool normalMode) {
    LogPrint("ReadMcuValueCallback 0x%02x\n", subcmd);
    const auto row = std::ranges::lower_bound(kMcuApply, subcmd, {}, &McuApply::code);
    if (row == std::end(kMcuApply) || row->code != subcmd || row->apply == nullptr) return {};
    return row->apply(m, subcmd, int(value), rec, normalMode);
}

ApplyResult ApplyKtvReport(ControllerModel& m, uint32_t item, intptr_t value) {
    LogPrint("ReadKtvValueCallback 0x%02x\n", item);
    ApplyResult r;
    SceneConfig& s = m.current;
    int32_t* const slots[kKaraokeItems] = {
        &s.micVol,      &s.musicVol,   &s.howling,      &s.echoLevel, &s.echoDelay,
        &s.reverbLevel, &s.reverbTime, &s.voiceChanger, &s.bassGain,  &s.trebleGain};
    if (item < 1 || item > uint32_t(kKaraokeItems)) return r;
    *slots[item - 1] = int32_t(value);
    r.scene = 0;
    r.value = int(value);
    r.value2 = int(item);
    r.refresh = kRefreshKaraoke;
    r.applied = true;
    return r;
}

ApplyResult ApplySceneReport(ControllerModel& m, uint32_t subcmd, const Record* rec,
                             const char* codepage) {
    LogPrint("ReadSenceValueCallback 0x%02x\n", subcmd);
    const auto row = std::ranges::lower_bound(kSceneApply, subcmd, {}, &SceneApply::code);
    if (row == std::end(kSceneApply) || row->code != subcmd || row->apply == nullptr) return {};
    return row->apply(m, subcmd, rec, codepage);
}

ApplyResult ApplyReport(ControllerModel& m, const Posted& p, bool normalMode,
                        const char* codepage) {
    if (p.target != Target::Main) return {};
    switch (p.msg) {
        case WM_READ_DSP_VALUE:
            return ApplyDspReport(m, uint32_t(p.wParam), p.lParam, p.record.get());
        case WM_READ_MCU_VALUE:
            return ApplyMcuReport(m, uint32_t(p.wParam), p.lParam, p.record.get(), normalMode);
        case WM_READ_KTV_VALUE:
            return ApplyKtvReport(m, uint32_t(p.wParam), p.lParam);
        case WM_READ_SENCE_VALUE:
            return ApplySceneReport(m, uint32_t(p.wParam), p.record.get(), codepage);
        default:
            return {};
    }
}

#include "control/eq_edits.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "model/model.h"

namespace eqedit {

namespace {

constexpr int kFreqSteps = 200;  // logarithmic steps from 20 Hz to 20 kHz

FilterSection& Section(SceneConfig& s, int channel, bool high) {
    return high ? s.channels[channel].crossover.hp : s.channels[channel].crossover.lp;
}

void SendBypass(const SceneConfig& s, int channel, EditResult& out) {
    out.SendIf(EqBypassCommand(s, channel));
}

}  // namespace

int CurrentChannel(const SceneConfig& s) {
    return std::clamp(s.currOutChannel, 0, kOutputChannels - 1);
}

int BandCount(const SceneConfig& s, int channel) {
    return std::clamp(s.channels[channel].eqSize, 0, kMaxBands);
}

EqFollowers Followers(const SceneConfig& s, int c) {
    EqFollowers f;
    if (c < 0 || c >= kOutputChannels) return f;
    if (s.linkMode == 1 && s.linkOutputs[c] != -1) {
        const int p = s.linkOutputs[c];
        if (p >= 0 && p < kOutputChannels && p != c) f.partner = p;  // a corrupt entry names none
    } else {
        f.partner = BridgePartner(s, c);
    }
    if (s.linkSel[c] > 0 && c < kTrimLinkOutputs)
        for (int m = 0; m < kTrimLinkOutputs; ++m)
            if (s.linkSel[m] == s.linkSel[c]) f.group[f.groupCount++] = m;
    return f;
}

DspCommand BandCommand(const SceneConfig& s, int channel, int band, float gain) {
    const EqBand& b = ChannelBands(s, channel)[size_t(band)];
    return dspcmd::EQ_Ctrl(uint8_t(s.sceneId), 0, uint8_t(channel), uint8_t(band),
                           uint16_t(std::clamp(b.freq, 0, 0xFFFF)), b.Q, gain);
}

DspCommand FilterCommand(const SceneConfig& s, int channel, bool high) {
    const FilterSection& x =
        high ? s.channels[channel].crossover.hp : s.channels[channel].crossover.lp;
    return dspcmd::Filter_Ctrl(
        uint8_t(s.sceneId), 0, uint8_t(channel), high ? kFilterHighPass : kFilterLowPass,
        uint16_t(std::clamp(x.fs, 0, 0xFFFF)), uint8_t(x.slope), uint8_t(x.type));
}

std::optional<DspCommand> EqBypassCommand(const SceneConfig& s, int channel) {
    const uint8_t flag = uint8_t(s.channels[channel].bypass);
    return dspcmd::PEQ_Bypass_Ctrl(uint8_t(s.sceneId), 0, uint8_t(channel), uint8_t(channel),
                                   std::span<const uint8_t>(&flag, 1));
}

bool DragThrottle::Take(long long nowMs, bool release) {
    if (!release && nowMs - lastSendMs <= intervalMs) return false;
    lastSendMs = nowMs;
    return true;
}

// --- bands ------------------------------------------------------------------------------

void LeaveBypass(SceneConfig& s, int c, const EqFollowers& f, EditResult& out) {
    auto zero = [&](int ch) {
        auto bands = ChannelBands(s, ch);
        for (int i = 0; i < BandCount(s, ch); ++i) {
            EqBand& b = bands[size_t(i)];
            if (std::fabs(b.gain) <= 0.001f) continue;
            b.gain = 0.0f;
            b.enable = 1;
            out.Send(BandCommand(s, ch, i, 0.0f));
            out.Mark(kRefreshNone, ch);
        }
    };
    zero(c);
    for (int i = 0; i < f.groupCount; ++i)
        if (f.group[i] != c && s.channels[f.group[i]].bypass == 1) zero(f.group[i]);
    if (f.partner >= 0) zero(f.partner);
}

bool FlatAfterCommit(const SceneConfig& s, int band, BandPath path) {
    const int c = CurrentChannel(s);
    if (band < 0 || band >= BandCount(s, c)) return false;
    const auto bands = ChannelBands(s, c);
    if (bands[size_t(band)].gain != 0.0f) return false;
    if (path == BandPath::Slider) {
        double sum = 0.0;
        for (int i = 0; i < BandCount(s, c); ++i) sum += std::fabs(double(bands[size_t(i)].gain));
        return sum < 0.01;
    }
    // Whole decibels: a channel whose bands all lie within +-1 dB is flat.
    int sum = 0;
    for (int i = 0; i < BandCount(s, c); ++i)
        sum = int(float(sum) + std::fabs(bands[size_t(i)].gain));
    return sum == 0;
}

EditResult CommitBand(ControllerModel& model, const BandEdit& e, DragThrottle& throttle,
                      long long nowMs) {
    EditResult out;
    SceneConfig& s = model.current;
    const int c = CurrentChannel(s);
    const int j = e.band;
    const float g = e.gain;
    if (j < 0 || j >= BandCount(s, c)) return out;
    const EqFollowers fol = Followers(s, c);
    OutputChannel& ch = s.channels[c];
    const bool curve = e.path == BandPath::Curve;

    if (!curve && ch.bypass == 1) LeaveBypass(s, c, fol, out);
    if ((curve && !e.release) || e.path == BandPath::Text) {
        const EqBand& old = ChannelBands(s, c)[size_t(j)];
        const bool sameGain = std::fabs(double(g) - double(old.gain)) < 0.01 ||
                              (curve && ch.bypass == 1 && std::fabs(g) < 0.001f);
        if (e.freq == old.freq && std::fabs(double(e.q) - double(old.Q)) + 0.001 < 0.002 &&
            old.enable != 0 && sameGain)
            return out;
    }
    if (curve && ch.bypass == 1 && std::fabs(g) > 0.001f) LeaveBypass(s, c, fol, out);

    EqBand& b = ChannelBands(s, c)[size_t(j)];
    const int df = e.freq - b.freq;
    const float dq = e.q - b.Q;
    const float dg = g - b.gain;
    b = EqBand{g, e.q, e.freq, 1};
    out.Mark(kRefreshEqBand, c, j);

    // Trim-link members follow by the differences, each within its limits;
    // a member with fewer bands has no band j and is left alone.
    for (int i = 0; i < fol.groupCount; ++i) {
        const int m = fol.group[i];
        if (m == c || j >= BandCount(s, m)) continue;
        EqBand& mb = ChannelBands(s, m)[size_t(j)];
        mb.Q = float(std::clamp(double(mb.Q + dq), kMinQ, kMaxQ));
        mb.freq = std::clamp(mb.freq + df, kMinFreq, kMaxFreq);
        mb.gain = std::clamp(mb.gain + dg, kMinGain, kMaxGain);
        mb.enable = 1;
        out.Send(BandCommand(s, m, j, mb.gain));
        out.Mark(kRefreshNone, m);
    }
    const int p = fol.partner;
    const bool partnerBand = p >= 0 && j < BandCount(s, p);
    if (partnerBand) {
        ChannelBands(s, p)[size_t(j)] = EqBand{g, e.q, e.freq, 1};
        out.Mark(kRefreshNone, p);
    }

    const uint8_t flag = FlatAfterCommit(s, j, e.path) ? 1 : 0;
    auto setBypass = [&](int channel, uint8_t value) {
        s.channels[channel].bypass = value;
        SendBypass(s, channel, out);
        out.Mark(kRefreshNone, channel);
    };
    auto syncFlags = [&](bool withPartner) {
        if (ch.bypass != flag) setBypass(c, flag);
        for (int i = 0; i < fol.groupCount; ++i) {
            const int m = fol.group[i];
            if (m != c && s.channels[m].bypass != ch.bypass) setBypass(m, uint8_t(ch.bypass));
        }
        if (withPartner && p >= 0 && s.channels[p].bypass != ch.bypass)
            setBypass(p, uint8_t(ch.bypass));
    };

    if (curve) {
        if (throttle.Take(nowMs, e.release)) {
            out.Send(BandCommand(s, c, j, g));
            syncFlags(false);
            if (p >= 0) {
                if (partnerBand) out.Send(BandCommand(s, p, j, g));
                if (s.channels[p].bypass != ch.bypass) setBypass(p, uint8_t(ch.bypass));
            }
        }
    } else {
        syncFlags(true);
        out.Send(BandCommand(s, c, j, g));
        if (partnerBand) out.Send(BandCommand(s, p, j, g));
    }
    return out;
}

EditResult OnEqEnable(ControllerModel& model, int n, int shownTenths) {
    EditResult out;
    SceneConfig& s = model.current;
    const int c = CurrentChannel(s);
    if (n < 0 || n >= BandCount(s, c)) return out;
    EqBand& b = ChannelBands(s, c)[size_t(n)];
    if (b.enable != 0 && shownTenths != 0) {
        // Off: the unit gets gain 0; the model keeps the gain for switching on.
        b.enable = 0;
        out.Send(BandCommand(s, c, n, 0.0f));
        out.Mark(kRefreshEqBand, c, n);
    } else if (b.enable == 0 && std::fabs(double(b.gain) - double(shownTenths) / 10.0) > 0.001) {
        b.enable = 1;
        out.Send(BandCommand(s, c, n, b.gain));
        out.Mark(kRefreshEqBand, c, n);
    }
    const EqFollowers fol = Followers(s, c);
    auto follow = [&](int ch) {
        if (n >= BandCount(s, ch)) return;  // no band n on that channel
        EqBand& mb = ChannelBands(s, ch)[size_t(n)];
        mb.enable = b.enable;
        out.Send(BandCommand(s, ch, n, mb.enable != 0 ? mb.gain : 0.0f));
        out.Mark(kRefreshNone, ch);
    };
    for (int i = 0; i < fol.groupCount; ++i) follow(fol.group[i]);
    if (fol.partner >= 0) follow(fol.partner);
    return out;
}

std::optional<int> FreqStep(int f, bool up) {
    f = std::clamp(f, kMinFreq, kMaxFreq);
    if ((up && f >= kMaxFreq) || (!up && f <= kMinFreq)) return std::nullopt;
    const double lo = std::log10(double(kMinFreq));
    const double span = std::log10(double(kMaxFreq)) - lo;
    const int step = int(kFreqSteps * (std::log10(double(f)) - lo) / span);
    auto at = [&](int k) {
        k = std::clamp(k, 0, kFreqSteps);
        return int(std::lround(std::pow(10.0, lo + span * k / kFreqSteps)));
    };
    const int dir = up ? 1 : -1;
    int next = at(step + dir);
    if (next == f) next = at(step + 2 * dir);
    return next;
}

std::optional<double> QStep(double q, bool up) {
    if ((up && std::fabs(q - kMaxQ) < 0.001) || (!up && std::fabs(q - kMinQ) < 0.001))
        return std::nullopt;
    return std::clamp(q + (up ? kQStep : -kQStep), kMinQ, kMaxQ);
}

// --- crossover --------------------------------------------------------------------------

EditResult ApplyCrossoverEdit(ControllerModel& model, bool high,
                              const std::function<void(FilterSection&)>& edit) {
    EditResult out;
    SceneConfig& s = model.current;
    const int c = CurrentChannel(s);
    const EqFollowers fol = Followers(s, c);
    edit(Section(s, c, high));
    out.Mark(kRefreshCrossover, c);
    for (int i = 0; i < fol.groupCount; ++i) {
        edit(Section(s, fol.group[i], high));
        out.Send(FilterCommand(s, fol.group[i], high));
        out.Mark(kRefreshNone, fol.group[i]);
    }
    if (fol.partner >= 0) {
        edit(Section(s, fol.partner, high));
        out.Mark(kRefreshNone, fol.partner);
    }
    out.Send(FilterCommand(s, c, high));
    if (fol.partner >= 0) out.Send(FilterCommand(s, fol.partner, high));
    return out;
}

EditResult CommitCornerFromCurve(ControllerModel& model, bool high, int freq, bool release,
                                 DragThrottle& throttle, long long nowMs) {
    EditResult out;
    if (freq < kMinFreq || freq > kMaxFreq) return out;  // a hidden marker holds no frequency
    SceneConfig& s = model.current;
    const int c = CurrentChannel(s);
    Section(s, c, high).fs = freq;
    out.Mark(kRefreshCrossover, c);
    if (!throttle.Take(nowMs, release)) return out;
    const EqFollowers fol = Followers(s, c);
    out.Send(FilterCommand(s, c, high));
    auto follow = [&](int ch) {
        Section(s, ch, high).fs = freq;
        out.Send(FilterCommand(s, ch, high));
        out.Mark(kRefreshNone, ch);
    };
    for (int i = 0; i < fol.groupCount; ++i) follow(fol.group[i]);
    if (fol.partner >= 0) follow(fol.partner);
    return out;
}

EditResult CommitCornerFreq(ControllerModel& model, bool high, int v) {
    const Crossover& x = model.current.channels[CurrentChannel(model.current)].crossover;
    // The high-pass never rises above the low-pass corner, nor the low-pass
    // below the high-pass.
    if (high)
        v = v > x.lp.fs ? x.lp.fs : std::clamp(v, kMinFreq, kMaxFreq);
    else
        v = v < x.hp.fs ? x.hp.fs : std::clamp(v, kMinFreq, kMaxFreq);
    return ApplyCrossoverEdit(model, high, [v](FilterSection& f) { f.fs = v; });
}

EditResult StepCornerFreq(ControllerModel& model, bool high, int steppedFreq) {
    const Crossover& x = model.current.channels[CurrentChannel(model.current)].crossover;
    const int next = high ? std::min(steppedFreq, x.lp.fs) : std::max(steppedFreq, x.hp.fs);
    return CommitCornerFreq(model, high, next);
}

EditResult ChangeSlope(ControllerModel& model, bool high, int slope) {
    SceneConfig& s = model.current;
    if (slope < 0 || slope == Section(s, CurrentChannel(s), high).slope) return {};
    return ApplyCrossoverEdit(model, high, [slope](FilterSection& f) {
        f.slope = slope;
        f.bypass = slope == 0 ? 1 : 0;  // a section is off exactly at slope 0
    });
}

EditResult ChangeType(ControllerModel& model, bool high, int type) {
    SceneConfig& s = model.current;
    if (type < 0 || type == Section(s, CurrentChannel(s), high).type) return {};
    const int stored =
        type >= FILTER_BUTTERWORTH && type <= FILTER_BESSEL ? type : FILTER_BUTTERWORTH;
    return ApplyCrossoverEdit(model, high, [stored](FilterSection& f) { f.type = stored; });
}

// --- the EQ buttons ---------------------------------------------------------------------

BypassChoice BypassQuestion(const SceneConfig& s, int shownTenths) {
    const int c = CurrentChannel(s);
    const auto bands = ChannelBands(s, c);
    int stored = 0;  // whole dB of the stored gains
    // Magnitudes: gains of opposite sign must not cancel into "nothing to restore".
    for (int i = 0; i < BandCount(s, c); ++i)
        stored = int(float(stored) + std::fabs(bands[size_t(i)].gain));
    if (shownTenths != 0) return BypassChoice::Bypass;
    if (stored != 0) return BypassChoice::Restore;
    return BypassChoice::Keep;
}

EditResult SetOutputBypass(ControllerModel& model, BypassChoice choice) {
    EditResult out;
    SceneConfig& s = model.current;
    const int c = CurrentChannel(s);
    OutputChannel& ch = s.channels[c];
    if (choice != BypassChoice::Keep) {
        ch.bypass = choice == BypassChoice::Bypass ? 1 : 0;
        out.Mark(kRefreshEqBypass);
    }
    out.Mark(kRefreshEqBand, c);
    SendBypass(s, c, out);
    const EqFollowers fol = Followers(s, c);
    auto follow = [&](int m) {
        s.channels[m].bypass = ch.bypass;
        SendBypass(s, m, out);
        out.Mark(kRefreshNone, m);
    };
    for (int i = 0; i < fol.groupCount; ++i) follow(fol.group[i]);
    if (fol.partner >= 0) follow(fol.partner);
    return out;
}

EditResult SetOutputEqReset(ControllerModel& model) {
    EditResult out;
    SceneConfig& s = model.current;
    const int c = CurrentChannel(s);
    auto reset = [&](int ch) {
        const int count = BandCount(s, ch);
        auto bands = ChannelBands(s, ch);
        for (int i = 0; i < count; ++i)
            bands[size_t(i)] = EqBand{0.0f, 5.8f, DefaultBandFrequency(count, i), 1};
        out.Mark(kRefreshNone, ch);
    };
    const EqFollowers fol = Followers(s, c);
    reset(c);
    out.Mark(kRefreshEqBand, c);
    for (int i = 0; i < fol.groupCount; ++i) {
        const int m = fol.group[i];
        reset(m);
        for (int b = 0; b < BandCount(s, m); ++b) out.Send(BandCommand(s, m, b, 0.0f));
    }
    if (fol.partner >= 0) reset(fol.partner);  // the reset command below covers its unit side
    const uint8_t list[2] = {uint8_t(c), uint8_t(fol.partner)};
    const uint8_t count = fol.partner >= 0 ? 2 : 1;
    out.SendIf(dspcmd::PEQ_Reset_Ctrl(uint8_t(s.sceneId), 0, count,
                                      std::span<const uint8_t>(list, count)));
    return out;
}

}  // namespace eqedit

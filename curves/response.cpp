#include "curves/response.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/model.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// An evaluation at or below this power (-80 dB) is replaced by kFloorPower.
constexpr double kFloorThreshold = 1e-8;
constexpr double kFloorPower = 1e-40;

// The crossover designer's own rate, order limit and frequency range
// (0.0025 Hz ... 22000 Hz as digital frequencies).
constexpr double kCrossoverRate = 48000.0;
constexpr int kMaxOrder = 8;
constexpr double kMinOmega = 2.0 * kPi * 5.208333333333333e-8;
constexpr double kMaxOmega = 2.0 * kPi * 0.4583333333333333;

// Bessel second-order damping d, by order (row) and section index (column).
constexpr double kBesselDamping[kMaxOrder + 1][kCrossoverSections] = {
    {},
    {},
    {1.7320508076},
    {1.4470803599},
    {1.9159489237, 1.2414059301},
    {1.7745107195, 1.0911344114},
    {1.9595631418, 1.6361402521, 0.9772172032},
    {1.8784433114, 1.5132682086, 0.8878963849},
    {1.9763194659, 1.7869614419, 1.4067624418, 0.8158806765},
};

// Bessel frequency factor of each second-order section.
constexpr double kBesselSectionFreq[kMaxOrder + 1][kCrossoverSections] = {
    {},
    {},
    {1.7320508076},
    {2.5415414011},
    {3.0232649388, 3.3893657927},
    {3.7778936609, 4.2610228013},
    {4.3360270513, 4.5664891522, 5.1491771521},
    {5.0662061498, 5.3792700335, 6.0495276805},
    {5.6548408694, 5.8253532155, 6.2104149036, 6.9593116508},
};

// Bessel frequency factor of the first-order section, by the index it falls at.
constexpr double kBesselFirstOrderFreq[kCrossoverSections] = {1.0, 2.3221853546, 3.6467385953,
                                                              4.9717868586};

// Overall Bessel frequency normalisation, by order.
constexpr double kBesselNorm[kMaxOrder + 1] = {0.0,          1.0,          0.5773502692,
                                               0.4030076571, 0.3086066999, 0.2496411504,
                                               0.2093977333, 0.1802208568, 0.1581178777};

// Linkwitz-Riley damping by order / 2 (even orders only).
constexpr double kLinkwitzRileyDamping[kMaxOrder / 2 + 1][kCrossoverSections] = {
    {},
    {2.0},
    {1.4142135624, 1.4142135624},
    {2.0, 1.0, 1.0},
    {1.847759065, 0.7653668647, 1.847759065, 0.7653668647},
};

double ClampOmega(double w) {
    return std::clamp(w, kMinOmega, kMaxOmega);
}

// Frequency scaling towards the pass band: up for a low-pass, down for a
// high-pass.
double Scale(double w, double factor, bool lowPass) {
    return lowPass ? w * factor : w / factor;
}

bool IsFlat(const Biquad& q) {
    return q.b0 == 1.0 && q.b1 == q.a1 && q.b2 == q.a2;
}

// ---- Fast path: the fixed 512-point grid -------------------------------------

// z = e^{j theta} and z^2 at every point of the fixed grid, computed once exactly
// as the evaluator computes them.
struct GridTables {
    double freq[kCurvePoints];
    double c1[kCurvePoints];
    double s1[kCurvePoints];
    double c2[kCurvePoints];
    double s2[kCurvePoints];
};

const GridTables& FixedGrid() {
    static const GridTables tables = [] {
        GridTables t;
        MakeLogGrid(kCurveSampleRate, kCurvePoints, t.freq);
        const double rate = 2.0 * t.freq[kCurvePoints - 2];
        for (int i = 0; i < kCurvePoints; ++i) {
            const double theta = -2.0 * kPi * t.freq[i] / rate;
            const double zr = std::cos(theta);
            const double zi = std::sin(theta);
            t.c1[i] = zr;
            t.s1[i] = zi;
            t.c2[i] = zr * zr - zi * zi;
            t.s2[i] = zr * zi + zi * zr;
        }
        return t;
    }();
    return tables;
}

// One section to accumulate, with an upper bound of log10 of its power response
// so that products of several sections stay inside the range of a double.
struct Stage {
    Biquad q;
    double maxLog10;
};

constexpr int kMaxStages = 2 * kCrossoverSections + kMaxBands;
// Each kept factor exceeds 1e-8, so 32 of them stay above 1e-256.
constexpr int kMaxStagesPerProduct = 32;
constexpr double kMaxProductLog10 = 280.0;

// Adds sum over stages of 10*log10(|H_s|^2) (each floored on its own) to db.
// Powers are multiplied in groups and the logarithm taken once per group and
// point; floored evaluations are counted and added as multiples of FloorDb().
void AccumulateStages(const Stage* stages, int count, double* db) {
    const GridTables& g = FixedGrid();
    alignas(64) double prod[kCurvePoints];
    alignas(64) double floors[kCurvePoints];
    std::fill(prod, prod + kCurvePoints, 1.0);
    std::fill(floors, floors + kCurvePoints, 0.0);

    int s = 0;
    while (s < count) {
        int end = s;
        double budget = 0.0;
        while (end < count && end - s < kMaxStagesPerProduct &&
               (end == s || budget + stages[end].maxLog10 <= kMaxProductLog10)) {
            budget += stages[end].maxLog10;
            ++end;
        }
        for (; s < end; ++s) {
            const Biquad q = stages[s].q;
            for (int i = 0; i < kCurvePoints; ++i) {
                const double nr = q.b0 + q.b1 * g.c1[i] + q.b2 * g.c2[i];
                const double ni = q.b1 * g.s1[i] + q.b2 * g.s2[i];
                const double dr = 1.0 + q.a1 * g.c1[i] + q.a2 * g.c2[i];
                const double di = q.a1 * g.s1[i] + q.a2 * g.s2[i];
                const double p = (nr * nr + ni * ni) / (dr * dr + di * di);
                // NaN fails the comparison and is floored, as in the evaluator.
                // Two plain selects keep the loop vectorisable.
                const double factor = p > kFloorThreshold ? p : 1.0;
                const double floored = p > kFloorThreshold ? 0.0 : 1.0;
                prod[i] *= factor;
                floors[i] += floored;
            }
        }
        for (int i = 0; i < kCurvePoints; ++i) {
            db[i] += 10.0 * std::log10(prod[i]);
            prod[i] = 1.0;
        }
    }
    const double floorDb = FloorDb();
    for (int i = 0; i < kCurvePoints; ++i) db[i] += floors[i] * floorDb;
}

// Crossover sections never ring far above 0 dB (damping >= 0.39); 1e2 is a
// generous bound on their power response.
constexpr double kCrossoverMaxLog10 = 2.0;

int AddCrossoverStages(const FilterSection& f, bool lowPass, Stage* out) {
    if (f.bypass == 1) return 0;
    const CrossoverSections sections = DesignCrossoverSections(lowPass, f.fs, f.slope, f.type);
    int count = 0;
    for (const CrossoverSection& s : sections) {
        if (s.kind < 0) continue;
        out[count++] = Stage{SectionCoefficients(s, lowPass), kCrossoverMaxLog10};
    }
    return count;
}

int UsableBandCount(const OutputChannel& channel, std::span<const EqBand> bands) {
    // eqSize comes from the unit or a profile file; never read past the slots.
    const int available = static_cast<int>(std::min<size_t>(bands.size(), kMaxBands));
    return std::clamp(channel.eqSize, 0, available);
}

double BandGain(const OutputChannel& channel, const EqBand& band) {
    if (channel.bypass == 1) return 0.0;
    return band.enable == 1 ? static_cast<double>(band.gain) : 0.0;
}

}  // namespace

void MakeLogGrid(double fs, int n, double* out) {
    if (n <= 0) return;
    if (n == 1) {
        out[0] = fs;
        return;
    }
    const double nyquist = fs / 2.0;
    const double step = std::log10(nyquist) / (n - 1);
    for (int i = 0; i < n - 2; ++i) out[i] = std::pow(10.0, (i + 1) * step);
    out[n - 2] = nyquist;
    out[n - 1] = fs;
}

Biquad DesignPeaking(double fs, double f0, double gainDb, double q) {
    const double G = std::pow(10.0, gainDb / 20.0);
    const double w0 = 2.0 * kPi * f0 / fs;
    const double S0 = std::sin(w0);
    const double C0 = std::cos(w0);
    // Lower edge of a band whose edges lie geometrically around f0, f0/q apart.
    const double w1 = w0 * (std::sqrt(4.0 * q * q + 1.0) - 1.0) / (2.0 * q);
    double T = std::sin(w1) * S0 / (2.0 * (std::cos(w1) - C0));
    if (G < 1.0) T = T * G;  // a cut is the exact inverse of the same boost
    const double D = 2.0 * T + S0;
    Biquad r;
    r.a1 = -4.0 * T * C0 / D;
    r.a2 = (2.0 * T - S0) / D;
    r.b0 = (2.0 * T + G * S0) / D;
    r.b1 = r.a1;
    r.b2 = (2.0 * T - G * S0) / D;
    if (!std::isfinite(r.b0) || !std::isfinite(r.b1) || !std::isfinite(r.b2) ||
        !std::isfinite(r.a1) || !std::isfinite(r.a2)) {
        return Biquad{};
    }
    return r;
}

void PeakingResponse(double fs, double f0, double gainDb, double q, const double* grid, int n,
                     double* outDb) {
    const Biquad s = DesignPeaking(fs, f0, gainDb, q);
    const double b[3] = {s.b0, s.b1, s.b2};
    const double a[2] = {s.a1, s.a2};
    EvaluateSections(b, a, 1, grid, n, outDb, nullptr);
}

CrossoverSections DesignCrossoverSections(bool lowPass, double fc, int order, int type) {
    if (type == FILTER_FIXED_2ND) {
        order = 2;
    } else if (type == FILTER_LINKWITZ_RILEY && order % 2 != 0 && order < kMaxOrder) {
        order += 1;  // Linkwitz-Riley exists in even orders only
    }
    order = std::clamp(order, 1, kMaxOrder);
    const bool bessel = type == FILTER_BESSEL;
    const double w = ClampOmega(2.0 * kPi * fc / kCrossoverRate);

    CrossoverSections out{};
    int remaining = order;
    for (int i = 0; i < kCrossoverSections; ++i) {
        double wi = w;
        if (bessel) wi = Scale(wi, kBesselNorm[order], lowPass);
        CrossoverSection& s = out[i];
        if (remaining == 0) {
            s = CrossoverSection{0.0, std::cos(wi), -1};
        } else if (remaining == 1) {
            if (bessel) wi = Scale(wi, kBesselFirstOrderFreq[i], lowPass);
            wi = ClampOmega(wi);
            const double c = std::cos(wi);
            const double sn = std::sin(wi);
            s = CrossoverSection{(c + sn - 1.0) / (c - sn - 1.0), c, 0};
            remaining -= 1;
        } else {
            double d;
            if (type == FILTER_FIXED_2ND) {
                d = 1.0;
            } else if (type == FILTER_LINKWITZ_RILEY) {
                d = kLinkwitzRileyDamping[order / 2][i];
            } else if (bessel) {
                d = kBesselDamping[order][i];
                wi = Scale(wi, kBesselSectionFreq[order][i], lowPass);
            } else {
                d = 2.0 * std::sin((2.0 * (order / 2 - 1 - i) + 1.0) * kPi / (2.0 * order));
            }
            wi = ClampOmega(wi);
            const double sn = std::sin(wi);
            s = CrossoverSection{(2.0 - d * sn) / (2.0 + d * sn), std::cos(wi), 1};
            remaining -= 2;
        }
    }
    return out;
}

Biquad SectionCoefficients(const CrossoverSection& section, bool lowPass) {
    const double k = section.k;
    const double c = section.cosw;
    Biquad r;
    if (section.kind == 0) {
        const double e = lowPass ? (1.0 + k) / 2.0 : (1.0 - k) / 2.0;
        r.b0 = e;
        r.b1 = lowPass ? e : -e;
        r.b2 = 0.0;
        r.a1 = k;
        r.a2 = 0.0;
    } else if (section.kind == 1) {
        const double e = lowPass ? (1.0 + k) * (1.0 - c) / 4.0 : (1.0 + k) * (1.0 + c) / 4.0;
        r.b0 = e;
        r.b1 = lowPass ? 2.0 * e : -2.0 * e;
        r.b2 = e;
        r.a1 = -(1.0 + k) * c;
        r.a2 = k;
    }
    return r;
}

void CrossoverResponse(int which, double fc, int slope, int type, int n, const double* grid,
                       double* outDb) {
    if (n <= 0) return;
    const bool lowPass = which == 1;
    std::fill(outDb, outDb + n, 0.0);
    std::vector<double> section(n);
    for (const CrossoverSection& s : DesignCrossoverSections(lowPass, fc, slope, type)) {
        if (s.kind < 0) continue;
        const Biquad q = SectionCoefficients(s, lowPass);
        const double b[3] = {q.b0, q.b1, q.b2};
        const double a[2] = {q.a1, q.a2};
        EvaluateSections(b, a, 1, grid, n, section.data(), nullptr);
        for (int i = 0; i < n; ++i) outDb[i] += section[i];
    }
}

void EvaluateSections(const double* b, const double* a, int sectionCount, const double* grid, int n,
                      double* outDb, double* outPhase) {
    if (n < 2) return;
    const double rate = 2.0 * grid[n - 2];
    for (int i = 0; i < n; ++i) {
        const double theta = -2.0 * kPi * grid[i] / rate;
        const double zr = std::cos(theta);
        const double zi = std::sin(theta);
        const double z2r = zr * zr - zi * zi;
        const double z2i = zr * zi + zi * zr;
        double hr = 1.0;
        double hi = 0.0;
        for (int s = 0; s < sectionCount; ++s) {
            const double* bs = b + 3 * s;
            const double* as = a + 2 * s;
            const double nr = bs[0] + bs[1] * zr + bs[2] * z2r;
            const double ni = bs[1] * zi + bs[2] * z2i;
            const double dr = 1.0 + as[0] * zr + as[1] * z2r;
            const double di = as[0] * zi + as[1] * z2i;
            const double den = dr * dr + di * di;
            const double qr = (nr * dr + ni * di) / den;
            const double qi = (ni * dr - nr * di) / den;
            const double r = hr * qr - hi * qi;
            hi = hr * qi + hi * qr;
            hr = r;
        }
        double p = hr * hr + hi * hi;
        double phase = 0.0;
        if (std::fabs(p) > kFloorThreshold) {
            phase = std::atan2(hi, hr);
        } else {
            p = kFloorPower;
        }
        outDb[i] = 10.0 * std::log10(p);
        if (outPhase) outPhase[i] = phase;
    }
}

double FloorDb() {
    return 10.0 * std::log10(kFloorPower);
}

void ComputeChannelCurve(const OutputChannel& channel, std::span<const EqBand> bands, double* freq,
                         double* db) {
    Stage stages[kMaxStages];
    int count = AddCrossoverStages(channel.crossover.hp, false, stages);
    count += AddCrossoverStages(channel.crossover.lp, true, stages + count);
    const int eqSize = UsableBandCount(channel, bands);
    for (int j = 0; j < eqSize; ++j) {
        const EqBand& band = bands[j];
        const double gain = BandGain(channel, band);
        const Biquad q = DesignPeaking(kCurveSampleRate, band.freq, gain, band.Q);
        // A flat section multiplies by exactly 1 at every point: skip it.
        if (IsFlat(q)) continue;
        // A peaking band's power response lies between 1 and G^2.
        stages[count++] = Stage{q, std::max(gain, 0.0) / 10.0 + 1.0};
    }

    const GridTables& g = FixedGrid();
    std::copy(g.freq, g.freq + kCurvePoints, freq);
    std::fill(db, db + kCurvePoints, 0.0);
    AccumulateStages(stages, count, db);
}

void ComputeChannelCurve(const SceneConfig& scene, int channel, double* freq, double* db) {
    if (channel < 0 || channel >= kOutputChannels) return;
    ComputeChannelCurve(scene.channels[channel], ChannelBands(scene, channel), freq, db);
}

void ComputeChannelCurveDirect(const OutputChannel& channel, std::span<const EqBand> bands,
                               double* freq, double* db) {
    const int n = kCurvePoints;
    std::vector<double> grid(n);
    std::vector<double> band(n);
    std::vector<double> hp(n, 0.0);
    std::vector<double> lp(n, 0.0);
    MakeLogGrid(kCurveSampleRate, n, grid.data());

    const FilterSection& h = channel.crossover.hp;
    const FilterSection& l = channel.crossover.lp;
    if (h.bypass != 1) CrossoverResponse(2, h.fs, h.slope, h.type, n, grid.data(), hp.data());
    if (l.bypass != 1) CrossoverResponse(1, l.fs, l.slope, l.type, n, grid.data(), lp.data());

    // The rows start with the crossover, also for a channel without bands.
    for (int i = 0; i < n; ++i) {
        freq[i] = grid[i];
        db[i] = hp[i] + lp[i];
    }
    const int eqSize = UsableBandCount(channel, bands);
    for (int j = 0; j < eqSize; ++j) {
        const EqBand& b = bands[j];
        PeakingResponse(kCurveSampleRate, b.freq, BandGain(channel, b), b.Q, grid.data(), n,
                        band.data());
        for (int i = 0; i < n; ++i) db[i] += band[i];
    }
}

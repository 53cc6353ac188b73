#include "curves/response.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "model/model.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A grid for the evaluators: the given points, then the (fs/2, fs) pair every
// grid ends with.
std::vector<double> GridAt(std::initializer_list<double> points) {
    std::vector<double> g(points);
    g.push_back(24000.0);
    g.push_back(48000.0);
    return g;
}

std::vector<double> Crossover(int which, double fc, int slope, int type,
                              const std::vector<double>& grid) {
    std::vector<double> db(grid.size());
    CrossoverResponse(which, fc, slope, type, static_cast<int>(grid.size()), grid.data(),
                      db.data());
    return db;
}

std::vector<double> Peaking(double f0, double gain, double q, const std::vector<double>& grid) {
    std::vector<double> db(grid.size());
    PeakingResponse(48000.0, f0, gain, q, grid.data(), static_cast<int>(grid.size()), db.data());
    return db;
}

std::vector<double> FullGrid() {
    std::vector<double> g(kCurvePoints);
    MakeLogGrid(48000.0, kCurvePoints, g.data());
    return g;
}

struct Curve {
    std::array<double, kCurvePoints> freq{};
    std::array<double, kCurvePoints> db{};
};

Curve Fast(const OutputChannel& ch, std::span<const EqBand> bands) {
    Curve c;
    ComputeChannelCurve(ch, bands, c.freq.data(), c.db.data());
    return c;
}

Curve Direct(const OutputChannel& ch, std::span<const EqBand> bands) {
    Curve c;
    ComputeChannelCurveDirect(ch, bands, c.freq.data(), c.db.data());
    return c;
}

FilterSection Section(int fs, int type, int slope) {
    return FilterSection{fs, type, slope, slope == 0 ? 1 : 0};
}

// ------------------------------------------------------------------------- grid

TEST(LogGrid, EndsWithNyquistAndRateAndRisesLogarithmically) {
    const std::vector<double> g = FullGrid();
    EXPECT_DOUBLE_EQ(g[0], std::pow(10.0, std::log10(24000.0) / 511.0));
    EXPECT_NEAR(g[0], 1.0199, 1e-4);
    EXPECT_DOUBLE_EQ(g[255], std::pow(10.0, 256.0 * std::log10(24000.0) / 511.0));
    EXPECT_EQ(g[510], 24000.0);
    EXPECT_EQ(g[511], 48000.0);
    for (int i = 1; i < kCurvePoints; ++i) ASSERT_LT(g[i - 1], g[i]) << i;
}

// --------------------------------------------------------------------- crossover

struct CrossoverCase {
    int type;
    int order;
    double fc;
    double at;
    double db;
};

// A low-pass at fc evaluated at `at`. The high-pass mirrors it around fc on the
// warped axis of the digital sections: tan(pi f/fs) maps to tan^2(pi fc/fs)/tan(pi f/fs).
const CrossoverCase kCrossoverCases[] = {
    {FILTER_BUTTERWORTH, 2, 1000, 1000, -3.01},    {FILTER_LINKWITZ_RILEY, 2, 1000, 1000, -6.02},
    {FILTER_BESSEL, 2, 1000, 1000, -4.77},         {FILTER_BUTTERWORTH, 4, 1000, 1000, -3.01},
    {FILTER_LINKWITZ_RILEY, 4, 1000, 1000, -6.02}, {FILTER_BESSEL, 4, 1000, 1000, -7.78},
    {FILTER_BUTTERWORTH, 8, 1000, 2000, -48.46},   {FILTER_LINKWITZ_RILEY, 8, 1000, 2000, -48.50},
    {FILTER_BESSEL, 8, 1000, 2000, -51.74},
};

TEST(CrossoverResponse, LowPassValuesAndHighPassMirror) {
    for (const CrossoverCase& c : kCrossoverCases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " order " << c.order);
        const auto warp = [](double f) { return std::tan(kPi * f / 48000.0); };
        const double mirror = std::atan(warp(c.fc) * warp(c.fc) / warp(c.at)) * 48000.0 / kPi;
        const std::vector<double> grid = GridAt({c.at, mirror});
        const std::vector<double> lp = Crossover(1, c.fc, c.order, c.type, grid);
        const std::vector<double> hp = Crossover(2, c.fc, c.order, c.type, grid);
        EXPECT_NEAR(lp[0], c.db, 0.005);
        EXPECT_NEAR(hp[1], c.db, 0.01);
        // The last grid point carries 0 Hz: pass band for the low-pass, deep stop
        // band (floored per section) for the high-pass.
        EXPECT_NEAR(lp[3], 0.0, 1e-9);
        EXPECT_LE(hp[3], FloorDb() + 1e-9);
    }
}

TEST(CrossoverResponse, FixedSecondOrderIgnoresTheSlope) {
    const std::vector<double> grid = FullGrid();
    const std::vector<double> ref = Crossover(1, 1000, 2, FILTER_FIXED_2ND, grid);
    for (int slope : {1, 3, 8}) EXPECT_EQ(Crossover(1, 1000, slope, FILTER_FIXED_2ND, grid), ref);
    // Damping 1 is Q 1: 0 dB at the corner.
    const std::vector<double> at = Crossover(1, 1000, 2, FILTER_FIXED_2ND, GridAt({1000}));
    EXPECT_NEAR(at[0], 0.0, 0.01);
}

TEST(CrossoverResponse, LinkwitzRileyOddOrdersRoundUp) {
    const std::vector<double> grid = FullGrid();
    for (int odd : {1, 3, 5, 7}) {
        SCOPED_TRACE(odd);
        EXPECT_EQ(Crossover(1, 500, odd, FILTER_LINKWITZ_RILEY, grid),
                  Crossover(1, 500, odd + 1, FILTER_LINKWITZ_RILEY, grid));
        EXPECT_EQ(Crossover(2, 500, odd, FILTER_LINKWITZ_RILEY, grid),
                  Crossover(2, 500, odd + 1, FILTER_LINKWITZ_RILEY, grid));
    }
    // Butterworth keeps odd orders: a first-order section at the end.
    const CrossoverSections s = DesignCrossoverSections(true, 500, 5, FILTER_BUTTERWORTH);
    EXPECT_EQ(s[0].kind, 1);
    EXPECT_EQ(s[1].kind, 1);
    EXPECT_EQ(s[2].kind, 0);
    EXPECT_EQ(s[3].kind, -1);
}

TEST(CrossoverDesign, OrderIsClampedToOneToEight) {
    const std::vector<double> grid = FullGrid();
    EXPECT_EQ(Crossover(1, 800, 0, FILTER_BUTTERWORTH, grid),
              Crossover(1, 800, 1, FILTER_BUTTERWORTH, grid));
    EXPECT_EQ(Crossover(1, 800, 12, FILTER_BESSEL, grid),
              Crossover(1, 800, 8, FILTER_BESSEL, grid));
    EXPECT_EQ(Crossover(2, 800, 9, FILTER_LINKWITZ_RILEY, grid),
              Crossover(2, 800, 8, FILTER_LINKWITZ_RILEY, grid));
}

TEST(CrossoverDesign, CornerAbove22kHzIsHeldThere) {
    const std::vector<double> grid = FullGrid();
    for (int type : {FILTER_BUTTERWORTH, FILTER_LINKWITZ_RILEY, FILTER_BESSEL}) {
        for (int which : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " which " << which);
            const std::vector<double> at22k = Crossover(which, 22000, 4, type, grid);
            EXPECT_EQ(Crossover(which, 23000, 4, type, grid), at22k);
            EXPECT_EQ(Crossover(which, 48000, 4, type, grid), at22k);
            EXPECT_NE(Crossover(which, 21000, 4, type, grid), at22k);
        }
    }
    // The lower end: 0 Hz is held at 0.0025 Hz.
    EXPECT_EQ(DesignCrossoverSections(true, 0, 2, FILTER_BUTTERWORTH)[0].cosw,
              std::cos(2.0 * kPi * 5.208333333333333e-8));
}

TEST(CrossoverDesign, BesselScaledSectionsAreHeldAt22kHz) {
    const double maxCos = std::cos(2.0 * kPi * 0.4583333333333333);
    // Low-pass order 8 at 20 kHz: the last section is scaled by B5*B3 = 1.1004
    // (22008 Hz, held); the first by 0.894 stays below.
    const CrossoverSections lp = DesignCrossoverSections(true, 20000, 8, FILTER_BESSEL);
    EXPECT_EQ(lp[3].cosw, maxCos);
    EXPECT_NEAR(lp[0].cosw, std::cos(2.0 * kPi * 20000 * 0.1581178777 * 5.6548408694 / 48000),
                1e-12);
    // High-pass order 8 at 20 kHz: the first section is scaled by 1/0.894 (held),
    // the last by 1/1.1004 stays below.
    const CrossoverSections hp = DesignCrossoverSections(false, 20000, 8, FILTER_BESSEL);
    EXPECT_EQ(hp[0].cosw, maxCos);
    EXPECT_NEAR(hp[3].cosw, std::cos(2.0 * kPi * 20000 / (0.1581178777 * 6.9593116508) / 48000),
                1e-12);
    // The first-order Bessel section (order 7, index 3) is held too: scaled by
    // B5*B4 = 0.896, a high-pass at 20 kHz puts it at 22320 Hz.
    const CrossoverSections hp7 = DesignCrossoverSections(false, 20000, 7, FILTER_BESSEL);
    EXPECT_EQ(hp7[3].kind, 0);
    EXPECT_EQ(hp7[3].cosw, maxCos);
    const CrossoverSections lp7 = DesignCrossoverSections(true, 20000, 7, FILTER_BESSEL);
    EXPECT_LT(lp7[3].cosw, 0.0);
    EXPECT_GT(lp7[3].cosw, maxCos);
}

TEST(CrossoverResponse, EachSectionIsFlooredOnItsOwn) {
    // A low-pass order 8 at 100 Hz: at 20 kHz each of its four sections is far
    // below -80 dB and contributes -400 dB; the true response is about -368 dB.
    const std::vector<double> db = Crossover(1, 100, 8, FILTER_BUTTERWORTH, GridAt({20000}));
    EXPECT_NEAR(db[0], 4 * FloorDb(), 1e-9);
    EXPECT_NEAR(FloorDb(), -400.0, 1e-9);
}

TEST(EvaluateSections, ChainsSectionsAndReportsPhase) {
    // A first-order low-pass at 1 kHz: -3.01 dB and -45 degrees at its corner;
    // two of them in one evaluation multiply: -6.02 dB and -90 degrees.
    const CrossoverSections s = DesignCrossoverSections(true, 1000, 1, FILTER_BUTTERWORTH);
    ASSERT_EQ(s[0].kind, 0);
    const Biquad q = SectionCoefficients(s[0], true);
    const double b[6] = {q.b0, q.b1, q.b2, q.b0, q.b1, q.b2};
    const double a[4] = {q.a1, q.a2, q.a1, q.a2};
    const std::vector<double> grid = GridAt({1000});
    std::vector<double> db(grid.size());
    std::vector<double> phase(grid.size());
    EvaluateSections(b, a, 1, grid.data(), 3, db.data(), phase.data());
    EXPECT_NEAR(db[0], -10.0 * std::log10(2.0), 1e-9);
    EXPECT_NEAR(phase[0], -kPi / 4, 1e-9);
    EXPECT_NEAR(db[2], 0.0, 1e-12);       // 0 Hz
    EXPECT_NEAR(db[1], FloorDb(), 1e-9);  // the zero at Nyquist: floored, phase 0
    EXPECT_EQ(phase[1], 0.0);
    EvaluateSections(b, a, 2, grid.data(), 3, db.data(), phase.data());
    EXPECT_NEAR(db[0], -20.0 * std::log10(2.0), 1e-9);
    EXPECT_NEAR(phase[0], -kPi / 2, 1e-9);
}

// ----------------------------------------------------------------------- peaking

TEST(Peaking, SixDbBandAtOneKilohertz) {
    const std::vector<double> grid = GridAt({1000, 618, 1618, 100, 10000});
    const std::vector<double> boost = Peaking(1000, 6.0, 1.0, grid);
    EXPECT_NEAR(boost[0], 6.0, 1e-9);
    EXPECT_NEAR(boost[1], 3.96, 0.01);
    EXPECT_NEAR(boost[2], 3.96, 0.01);
    const std::vector<double> cut = Peaking(1000, -6.0, 1.0, grid);
    for (size_t i = 0; i < grid.size(); ++i) EXPECT_NEAR(cut[i], -boost[i], 1e-9) << i;
}

TEST(Peaking, ZeroGainIsExactlyFlat) {
    const std::vector<double> grid = FullGrid();
    for (double q : {0.404, 5.8, 28.852}) {
        for (double f0 : {20.0, 1000.0, 20000.0}) {
            const Biquad s = DesignPeaking(48000, f0, 0.0, q);
            EXPECT_EQ(s.b0, 1.0);
            EXPECT_EQ(s.b1, s.a1);
            EXPECT_EQ(s.b2, s.a2);
            for (double v : Peaking(f0, 0.0, q, grid)) ASSERT_EQ(v, 0.0);
        }
    }
}

TEST(Peaking, DeepCutFallsToTheFloorBelowMinus80Db) {
    const std::vector<double> grid = GridAt({1000});
    EXPECT_NEAR(Peaking(1000, -79.5, 1.0, grid)[0], -79.5, 1e-6);
    EXPECT_NEAR(Peaking(1000, -80.5, 1.0, grid)[0], FloorDb(), 1e-9);
}

TEST(Peaking, DegenerateBandIsFlatInsteadOfFloored) {
    // Frequency 0 or Q 0 leave the design without finite coefficients; such a band
    // (from the unit or a profile file) must not drag the whole curve to -400 dB.
    const std::vector<double> grid = FullGrid();
    for (auto [f0, q] : {std::pair{0.0, 1.0}, std::pair{1000.0, 0.0}}) {
        for (double gain : {0.0, 6.0}) {
            const Biquad s = DesignPeaking(48000, f0, gain, q);
            EXPECT_EQ(s.b0, 1.0);
            EXPECT_EQ(s.b1, s.a1);
            EXPECT_EQ(s.b2, s.a2);
            for (double v : Peaking(f0, gain, q, grid)) ASSERT_EQ(v, 0.0);
        }
    }
}

// ------------------------------------------------------------------ channel curve

struct ChannelFixture {
    OutputChannel ch;
    std::array<EqBand, kMaxBands> bands{};

    ChannelFixture() {
        ch.bypass = 0;
        const std::span<const int> freqs = BandFrequencyTable(kMaxBands);
        for (int j = 0; j < kMaxBands; ++j) {
            bands[j].freq = freqs[j];
            bands[j].Q = 2.0f;
            bands[j].gain = static_cast<float>((j % 7) - 3);
            bands[j].enable = 1;
        }
        ch.crossover.hp = Section(80, FILTER_LINKWITZ_RILEY, 4);
        ch.crossover.lp = Section(12000, FILTER_BESSEL, 3);
    }
};

TEST(ChannelCurve, FlatChannelIsExactlyZero) {
    ChannelFixture f;
    f.ch.crossover.hp = Section(20, FILTER_BUTTERWORTH, 0);
    f.ch.crossover.lp = Section(20000, FILTER_BUTTERWORTH, 0);
    const std::vector<double> grid = FullGrid();

    OutputChannel bypassed = f.ch;
    bypassed.bypass = 1;  // gains kept in the model, shown as 0
    OutputChannel disabled = f.ch;
    std::array<EqBand, kMaxBands> off = f.bands;
    for (EqBand& b : off) b.enable = 0;
    std::array<EqBand, kMaxBands> zero = f.bands;
    for (EqBand& b : zero) b.gain = 0.0f;

    const std::pair<const OutputChannel*, const std::array<EqBand, kMaxBands>*> cases[] = {
        {&bypassed, &f.bands}, {&disabled, &off}, {&f.ch, &zero}};
    for (auto [ch, bands] : cases) {
        for (const Curve& c : {Fast(*ch, *bands), Direct(*ch, *bands)}) {
            for (int i = 0; i < kCurvePoints; ++i) {
                ASSERT_EQ(c.db[i], 0.0) << i;
                ASSERT_EQ(c.freq[i], grid[i]) << i;
            }
        }
    }
}

TEST(ChannelCurve, IsTheSumOfCrossoverAndBands) {
    ChannelFixture f;
    f.ch.eqSize = 3;
    const std::vector<double> grid = FullGrid();
    const std::vector<double> hp = Crossover(2, 80, 4, FILTER_LINKWITZ_RILEY, grid);
    const std::vector<double> lp = Crossover(1, 12000, 3, FILTER_BESSEL, grid);
    std::vector<double> sum(kCurvePoints);
    for (int i = 0; i < kCurvePoints; ++i) sum[i] = hp[i] + lp[i];
    for (int j = 0; j < 3; ++j) {
        const EqBand& b = f.bands[j];
        const std::vector<double> band = Peaking(b.freq, b.gain, b.Q, grid);
        for (int i = 0; i < kCurvePoints; ++i) sum[i] += band[i];
    }
    const Curve c = Fast(f.ch, f.bands);
    for (int i = 0; i < kCurvePoints; ++i) ASSERT_NEAR(c.db[i], sum[i], 1e-9) << i;
}

TEST(ChannelCurve, BypassFlagsSelectWhatCounts) {
    ChannelFixture f;
    const std::vector<double> grid = FullGrid();
    const std::vector<double> hp = Crossover(2, 80, 4, FILTER_LINKWITZ_RILEY, grid);
    const std::vector<double> lp = Crossover(1, 12000, 3, FILTER_BESSEL, grid);

    // EQ bypassed: the crossover alone.
    OutputChannel eqOff = f.ch;
    eqOff.bypass = 1;
    Curve c = Fast(eqOff, f.bands);
    for (int i = 0; i < kCurvePoints; ++i) ASSERT_NEAR(c.db[i], hp[i] + lp[i], 1e-9) << i;

    // A bypassed section adds nothing even with a slope set; the flag decides.
    OutputChannel hpOff = eqOff;
    hpOff.crossover.hp.bypass = 1;
    c = Fast(hpOff, f.bands);
    for (int i = 0; i < kCurvePoints; ++i) ASSERT_NEAR(c.db[i], lp[i], 1e-9) << i;

    // A disabled band counts as 0 dB while its neighbours count.
    OutputChannel one = f.ch;
    one.eqSize = 2;
    one.crossover.hp.bypass = 1;
    one.crossover.lp.bypass = 1;
    std::array<EqBand, kMaxBands> bands = f.bands;
    bands[0].gain = 6.0f;
    bands[1].gain = 6.0f;
    bands[1].enable = 0;
    c = Fast(one, bands);
    const std::vector<double> only0 = Peaking(bands[0].freq, 6.0, bands[0].Q, grid);
    for (int i = 0; i < kCurvePoints; ++i) ASSERT_NEAR(c.db[i], only0[i], 1e-9) << i;
}

TEST(ChannelCurve, BandCountLimits) {
    ChannelFixture f;
    const std::vector<double> grid = FullGrid();

    // No bands in use: the crossover alone, rows still written.
    OutputChannel none = f.ch;
    none.eqSize = 0;
    Curve c = Fast(none, f.bands);
    OutputChannel eqOff = f.ch;
    eqOff.bypass = 1;
    const Curve xover = Fast(eqOff, f.bands);
    EXPECT_EQ(c.db, xover.db);
    EXPECT_EQ(c.freq[511], 48000.0);
    none.eqSize = -4;
    EXPECT_EQ(Fast(none, f.bands).db, xover.db);

    // A band count above the slots (a corrupt profile) reads only the 31 slots,
    // and only the slots the caller has.
    OutputChannel many = f.ch;
    many.eqSize = 1000;
    EXPECT_EQ(Fast(many, f.bands).db, Fast(f.ch, f.bands).db);
    OutputChannel three = f.ch;
    three.eqSize = 3;
    EXPECT_EQ(Fast(many, std::span<const EqBand>(f.bands.data(), 3)).db, Fast(three, f.bands).db);
}

TEST(ChannelCurve, SceneOverloadUsesTheChannelsOwnBands) {
    SceneConfig scene;
    scene.channels[5].bypass = 0;
    scene.channels[4] = scene.channels[5];  // same record, default bands
    std::span<EqBand> b5 = ChannelBands(scene, 5);
    b5[10].gain = 9.0f;
    b5[10].Q = 1.0f;
    Curve viaScene;
    ComputeChannelCurve(scene, 5, viaScene.freq.data(), viaScene.db.data());
    EXPECT_EQ(viaScene.db, Fast(scene.channels[5], ChannelBands(scene, 5)).db);
    Curve other;
    ComputeChannelCurve(scene, 4, other.freq.data(), other.db.data());
    EXPECT_EQ(other.db, Fast(scene.channels[5], ChannelBands(scene, 4)).db);
    EXPECT_NE(other.db, viaScene.db);
    // A channel outside 0-7 leaves the rows alone.
    Curve untouched;
    untouched.db.fill(7.0);
    ComputeChannelCurve(scene, 8, untouched.freq.data(), untouched.db.data());
    ComputeChannelCurve(scene, -1, untouched.freq.data(), untouched.db.data());
    EXPECT_EQ(untouched.db[0], 7.0);
}

// Random channels across every type, order, extreme Q, gain and frequency: the
// production path agrees with the straightforward evaluation everywhere.
TEST(ChannelCurve, FastPathAgreesWithDirectEvaluation) {
    std::mt19937 rng(20261213);
    auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<>(lo, hi)(rng); };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<>(lo, hi)(rng); };
    auto logFreq = [&](double lo, double hi) {
        return static_cast<int>(std::lround(std::pow(10.0, uni(std::log10(lo), std::log10(hi)))));
    };

    double worst = 0.0;
    int floored = 0;
    for (int n = 0; n < 400; ++n) {
        OutputChannel ch;
        std::array<EqBand, kMaxBands> bands{};
        ch.bypass = pick(0, 5) == 0 ? 1 : 0;
        ch.eqSize = pick(0, 9) == 0 ? pick(0, 31) : 31;
        for (FilterSection* s : {&ch.crossover.hp, &ch.crossover.lp}) {
            s->type = pick(0, 3);
            s->slope = pick(0, 3) == 0 ? 8 : pick(0, 8);
            s->fs = pick(0, 7) == 0 ? pick(0, 30000) : logFreq(20, 20000);
            s->bypass = pick(0, 4) == 0 ? 1 : 0;
        }
        for (EqBand& b : bands) {
            b.freq = pick(0, 9) == 0 ? pick(1, 24000) : logFreq(20, 20000);
            const int qk = pick(0, 9);
            b.Q = static_cast<float>(qk == 0 ? 0.404 : qk == 1 ? 28.852 : uni(0.404, 28.852));
            const int gk = pick(0, 19);
            b.gain = static_cast<float>(gk == 0   ? uni(-100.0, -60.0)
                                        : gk == 1 ? uni(12.0, 40.0)
                                        : gk == 2 ? 0.0
                                                  : std::round(uni(-18.0, 12.0) * 10) / 10);
            b.enable = pick(0, 9) == 0 ? 0 : 1;
        }
        const Curve fast = Fast(ch, bands);
        const Curve direct = Direct(ch, bands);
        for (int i = 0; i < kCurvePoints; ++i) {
            ASSERT_EQ(fast.freq[i], direct.freq[i]);
            const double diff = std::fabs(fast.db[i] - direct.db[i]);
            worst = std::max(worst, diff);
            ASSERT_LE(diff, 1e-6) << "channel " << n << " point " << i << " fast " << fast.db[i]
                                  << " direct " << direct.db[i];
            if (direct.db[i] <= FloorDb()) ++floored;
        }
    }
    // The sample must reach the floor and the stop bands, or it proves little.
    EXPECT_GT(floored, 1000);
    RecordProperty("worst_difference_db", std::to_string(worst));
}

}  // namespace

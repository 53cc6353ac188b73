#pragma once

#include <array>
#include <span>

#include "model/scene_config.h"

// Magnitude responses of an output channel's EQ bands and crossover filters, in
// dB, on the fixed logarithmic grid at the unit's sample rate. Plain functions
// over arrays of doubles: no state, no device access, no allocation on the
// production path (ComputeChannelCurve), so they may run on the UI thread while
// the user drags a band.

inline constexpr double kCurveSampleRate = 48000.0;
inline constexpr int kCurvePoints = 512;

// One second-order (or first-order, b2 = a2 = 0) section; a0 = 1 implied.
struct Biquad {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

// One designed crossover section. kind: -1 empty, 0 first order, 1 second order.
struct CrossoverSection {
    double k = 0.0;
    double cosw = 1.0;
    int kind = -1;
};

inline constexpr int kCrossoverSections = 4;  // order 8 at most, two per section
using CrossoverSections = std::array<CrossoverSection, kCrossoverSections>;

// Entries 0..n-2 rise logarithmically from fs/2^(1/(n-1)) to fs/2 (entry n-2 is
// exactly fs/2); entry n-1 is fs itself. The evaluators take the Nyquist
// frequency from entry n-2, so every grid ends with the pair (fs/2, fs).
void MakeLogGrid(double fs, int n, double* out);

// Peaking band: reaches exactly gainDb at f0, a cut is the exact inverse of the
// boost of the same size, a gain of 0 gives b == a. Parameters for which the
// design has no finite coefficients (f0 = 0, q = 0, absurd gains) give the flat
// section, so a broken band never wipes out the whole curve.
Biquad DesignPeaking(double fs, double f0, double gainDb, double q);

// dB response of one band at every grid point.
void PeakingResponse(double fs, double f0, double gainDb, double q, const double* grid, int n,
                     double* outDb);

// Four sections of a crossover filter at 48 kHz: second-order sections first, an
// odd order ends with one first-order section, the rest are empty. type: 0 fixed
// second order, 1 Butterworth, 2 Linkwitz-Riley (odd orders rounded up), 3 Bessel;
// any other code is designed as Butterworth.
CrossoverSections DesignCrossoverSections(bool lowPass, double fc, int order, int type);

// Coefficients of one designed section; an empty section is the flat one.
Biquad SectionCoefficients(const CrossoverSection& section, bool lowPass);

// which: 1 low-pass, 2 high-pass (the Filter_Ctrl selector codes). outDb is
// overwritten with the sum of the sections' dB responses, each section evaluated
// (and floored) on its own.
void CrossoverResponse(int which, double fc, int slope, int type, int n, const double* grid,
                       double* outDb);

// The common evaluator: the product of the sections' N(z)/D(z) with z = e^{-j w}
// at every grid point, in dB. A response of -80 dB or lower reads -400 dB (and
// phase 0). outPhase may be null. Needs n >= 2 (the grid's Nyquist entry);
// smaller n writes nothing.
void EvaluateSections(const double* b, const double* a, int sectionCount, const double* grid, int n,
                      double* outDb, double* outPhase);

// Each evaluation at or below -80 dB contributes this instead (10*log10(1e-40)).
double FloorDb();

// The curve of one output channel on the 512-point grid: freq receives the grid,
// db the sum of the high-pass and low-pass components (0 dB for a bypassed
// section) and of every band 0..eqSize-1 (at 0 dB gain when the channel's EQ is
// bypassed or the band is disabled). A channel without bands shows its crossover
// alone. eqSize is limited to the bands actually given. This is what the curve
// editor draws.
void ComputeChannelCurve(const OutputChannel& channel, std::span<const EqBand> bands, double* freq,
                         double* db);
void ComputeChannelCurve(const SceneConfig& scene, int channel, double* freq, double* db);

// The same curve computed the straightforward way: a fresh grid and scratch
// buffers per call and a sine and cosine per point per evaluation. Kept as the
// reference the fast path is checked against.
void ComputeChannelCurveDirect(const OutputChannel& channel, std::span<const EqBand> bands,
                               double* freq, double* db);

// The film-density tone curve of an analysed colour negative: one channel's
// ChannelToneParams become a table from raw negative levels to output levels.
// A power-law film characteristic in a density code is scaled so that the
// grey reference lands on the grey target, encoded with a gamma of 2.2 and a
// linear toe, corrected by a white ratio, and smoothed at its saturated and
// zero ends. The three channels of a frame are built in the order G, R, B:
// the G call leaves a white ratio and a reference white in the context that
// the R and B calls read.
#pragma once

#include <cstdint>

#include "FrameAnalysisRecords.h"
#include "Spline.h"
#include "TVXTypes.h"

namespace tvx::analysis {

enum ToneChannel : int { kRed = 0, kGreen = 1, kBlue = 2 };

// What the G call of a frame leaves for its R and B calls.
struct DensityCurveContext {
  double whiteRatio = 1.0;      // R
  double referenceWhite = 0.0;  // Q
};

// The film exponent γ of a scanner model (0.65 for this scanner); models
// without one of their own take this scanner's.
double FilmExponent(int32_t modelCode);

// x^(−γ) for x > 0, 1 for x ≤ 0.
double DensityTransmittance(double x, double gamma);

// The white ratio of one call by curve kind, with P the channel's highlight
// value and Wt its white level (both on the output scale) and σ the strength;
// the G call of kinds 0, 1 and 4 sets the context the R and B calls read.
double DensityWhiteRatio(uint8_t curveKind, int channel, double highlight, double white,
                         double strength, DensityCurveContext* context);

// Encodes a linear output v (0 .. mO): 5·R·v below the toe at 0.02·mO, else
// ((v/mO − C)^(1/2.2))·mO·R with C = 0.02 − 0.1^2.2, so the two pieces meet.
double DensityToneOutput(double v, double maxOutput, double whiteRatio);

// Everything of one channel's curve but the table itself: the film
// characteristic through the input levels, its normalisation and the white
// ratio.
struct DensityCurvePlan {
  SplineCurve characteristic;  // input level → linear output
  double normalisation = 0.0;  // Fn
  double whiteRatio = 1.0;     // R
  uint32_t maxInput = 0;
  uint32_t maxOutput = 0;
};

// Steps up to the white ratio; reads and (for G) writes the context. -1 for
// an unknown depth code.
int PlanDensityToneCurve(int32_t inputDepth, int32_t outputDepth, const ChannelToneParams& params,
                         int channel, int32_t modelCode, DensityCurveContext* context,
                         DensityCurvePlan* plan);

// Table entry i of a planned curve before the end smoothing (which keeps
// entry 0 as it is), through the library's pow: the reference form.
uint32_t DensityCurveEntry(const DensityCurvePlan& plan, uint32_t i);

// Every entry of the table (the plan's depths) before the end smoothing: the
// same levels as DensityCurveEntry, with the gamma encoding's root taken by
// Newton steps from the previous entry's. -1 for a table that does not fit
// the plan.
int DensityCurveLevels(const DensityCurvePlan& plan, const ToneTableRef& table);

// DensityCurveLevels, then the end smoothing.
int FillDensityToneCurve(const DensityCurvePlan& plan, const ToneTableRef& table);

// The end smoothing: from the entry before the table first drops below its
// saturated value (the output maximum), samples every 20 and 40 entries (5000
// and 10000 for 16-bit entries) up to the first zero, a spline through them,
// saturated before and zero after. Entries stay within 0 .. mO. -1 for a
// missing table.
int SmoothDensityEnds(const ToneTableRef& table);

// One channel's curve: plan, fill and smoothing. -1 for a missing table or an
// unknown depth code.
int BuildDensityToneCurve(const ToneTableRef& table, const ChannelToneParams& params, int channel,
                          int32_t modelCode, DensityCurveContext* context);

}  // namespace tvx::analysis

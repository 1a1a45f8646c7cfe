#include "FrameTones.h"

#include "ByteOrder.h"
#include "RowConversions.h"
#include "ScanDecisions.h"
#include "ScanOptions.h"
#include "ToneCurves.h"
#include "ToneTables.h"

namespace tvx::scanlib {
namespace {

using analysis::kDepth16;
using analysis::kDepth8;

constexpr double kInfraredGain = 0.9;

// Folds a stretch into a 16-bit table: entry v becomes the old entry at
// min(trunc(v × m + 0.5), 65535), the old entries first copied to `scratch`.
void FoldStretch(uint16_t* table, uint16_t* scratch, double m) {
  for (uint32_t v = 0; v < analysis::kTableEntries16; ++v) scratch[v] = table[v];
  for (uint32_t v = 0; v < analysis::kTableEntries16; ++v) {
    const double i = v * m + 0.5;
    table[v] = scratch[i >= 65535.0 ? 65535u : uint32_t(i)];
  }
}

// The infrared entry of both gain sets.
void InfraredGains(const TVXScanParams& p, const ScannerExtInfo& ext, double* a, double* b) {
  if (IsUniversalOrMediumVariant(p.filmFormatBit, p.filmKind)) {
    *a = *b = ext.referenceFactor[3];
  } else if (p.filmKind != kFilmGlassChart && p.filmKind != TVX_FILM_COLOUR_EXTENDED &&
             p.filmKind != TVX_FILM_MONO_EXTENDED) {
    *a = *b = kInfraredGain;
  } else {
    *a = 1.0;
    if (!IsMediumFormat(p.filmFormatBit)) *b = 1.0;
  }
}

// The divisor of the restoration cases: the frame's restoration gain, the
// value the restored rows were read with. V stands in for a gain the frame
// has none of.
double RestorationGain(const FrameToneFacts& f, int c) {
  if (f.restorationGains[c] > 0.0) return f.restorationGains[c];
  return f.exposureValues[c] > 0.0 ? f.exposureValues[c] : 1.0;
}

double StoredValue(const FrameToneFacts& f, int c) {
  return f.storedValues[c] > 0.0 ? f.storedValues[c] : f.exposureValues[c];
}

// The gain grain reduction folds into the film curve: an unadjusted
// frame's defaults with its exposure gains, an adjusted frame's stored
// values (its exposure analysis) with them; over the restoration gain the
// restored rows carry. The curve then sees the samples a plain scan hands
// it. A negative's curve, built from the analysis' tone parameters, expects
// the analysis' gains in its samples as much as a slide's: without them the
// film base stays far below full scale and the inverted picture comes out
// washed out and cyan.
double GrainGain(const FrameToneFacts& f, const TVXScanParams& p, const double d[3], const double g[3], int c) {
  const double gain = ExposureOn(p) ? g[c] * StoredValue(f, c) : d[c] * g[c];
  return gain / RestorationGain(f, c);
}

// `folded` = `curve` at min(trunc(v × gain + 0.5), 65535) for every v.
void FoldGain(const uint16_t* curve, uint16_t* folded, double gain) {
  for (uint32_t x = 0; x < analysis::kTableEntries16; ++x) {
    const double i = x * gain + 0.5;
    folded[x] = curve[i >= 65535.0 ? 65535u : uint32_t(i)];
  }
}

// A gain ramp: entry v = min(trunc(v x gain + 0.5), 65535).
void GainRamp(uint16_t* table, double gain) {
  for (uint32_t v = 0; v < analysis::kTableEntries16; ++v) {
    const double i = v * gain + 0.5;
    table[v] = i >= 65535.0 ? 65535 : uint16_t(i);
  }
}

analysis::ToneOptions CurveOptions(const TVXScanParams& p, const FrameToneFacts& f, const double d[3],
                                   const double g[3]) {
  analysis::ToneOptions options;
  options.filmKind = p.filmKind & ~TVX_FILM_NO_GLASS;
  options.noAnalysis = ExposureOn(p) ? 0 : 1;
  for (int c = 0; c < 3; ++c) options.exposure[c] = d[c] * g[c];
  options.modelCode = f.modelCode;
  return options;
}

// Set N after shadow/highlight: the program's tables on 8-bit codes, or
// none.
int32_t ProgramTablesAfterShadow(const TVXScanParams& p, const FrameToneStorage& storage, int n, FrameTones* t) {
  for (int c = 0; c < 3; ++c) t->setN[c] = ToneTableRef{c < n ? storage.setN[c] : nullptr, kDepth8, kDepth8};
  for (int c = 0; c < n; ++c) {
    const ToneTableRef& program = p.toneTable[c];
    if (!program.table) t->setN[c].table = nullptr;
    else if (analysis::ResampleTable(program, t->setN[c]) != 0) return TVX_ERR_UNKNOWN;
  }
  return 0;
}

// Grain reduction with shadow/highlight: the film curve with the gain
// folded in goes into set S, which turns the restored rows into the 8-bit
// samples the shadow/highlight run works on; the program's tables follow
// that run in set N.
int32_t GrainShadowTones(const FrameToneFacts& f, const FrameToneStorage& storage, const double d[3],
                         const double g[3], int n, FrameTones* t) {
  const TVXScanParams& p = *ScanParamsOf(*f.action);
  const double* v = f.exposureValues;
  ToneTableRef curve[3];
  for (int c = 0; c < 3; ++c) curve[c] = ToneTableRef{storage.setN[c], kDepth16, kDepth16};
  const analysis::FrameToneScan scan{false, IsNegativeKind(p.filmKind), n == 1};
  if (analysis::BuildFrameToneTables(scan, CurveOptions(p, f, d, g), f.analysis, storage.workTable,
                                     storage.threeTables, curve) != 0)
    return TVX_ERR_UNKNOWN;
  for (int c = 0; c < n; ++c) {
    const auto* from = static_cast<const uint16_t*>(curve[c].table);
    auto* folded = static_cast<uint16_t*>(storage.setS[c]);
    if (!from || !folded) return TVX_ERR_UNKNOWN;
    t->setS[c] = ToneTableRef{folded, kDepth16, kDepth16};
    FoldGain(from, folded, GrainGain(f, p, d, g, c));
    t->gainA[c] = v[c];
  }
  return ProgramTablesAfterShadow(p, storage, n, t);
}

// Shadow/highlight without restoration: the film curve in set S (applied
// before the run; by the device in an 8-bit final scan), the program's
// tables in set N on 8-bit codes (applied after it).
int32_t ShadowTones(const FrameToneFacts& f, const FrameToneStorage& storage, const double d[3], const double g[3],
                    int n, FrameTones* t) {
  const TVXActionRecord& action = *f.action;
  const TVXScanParams& p = *ScanParamsOf(action);
  const double* v = f.exposureValues;
  const int32_t sCode = f.eightBitFinalScan ? kDepth8 : kDepth16;
  for (int c = 0; c < 3; ++c) t->setS[c] = ToneTableRef{storage.setS[c], sCode, sCode};
  const analysis::FrameToneScan scan{ColourMatchingOn(p), IsNegativeKind(p.filmKind), n == 1};
  if (analysis::BuildFrameToneTables(scan, CurveOptions(p, f, d, g), f.analysis, storage.workTable,
                                     storage.threeTables, t->setS) != 0)
    return TVX_ERR_UNKNOWN;
  const bool unadjustedNegative = IsNegativeKind(p.filmKind) && !ExposureOn(p) && IsFinalScan(action);
  for (int c = 0; c < n; ++c) t->gainA[c] = unadjustedNegative ? v[c] * g[c] : v[c];
  if (n == 1) t->setS[1] = t->setS[2] = ToneTableRef{nullptr, sCode, sCode};
  return ProgramTablesAfterShadow(p, storage, n, t);
}

// Faded-colour restoration and grain reduction: the restoration library
// works on the linear samples, so the film curve stays out of the read.
// The ramps and folded curves divide by the frame's restoration gain, with
// which the frame was read for its restoration statistics.
int32_t RestorationTones(const FrameToneFacts& f, const FrameToneStorage& storage, bool programTables,
                         const double d[3], const double g[3], int n, FrameTones* t) {
  const TVXActionRecord& action = *f.action;
  const TVXScanParams& p = *ScanParamsOf(action);
  const double* v = f.exposureValues;
  const ToneTableRef empty{nullptr, kDepth16, kDepth16};
  const bool faded = FadedColourOn(p);
  const bool exposure = ExposureOn(p);
  if (!programTables || p.filmKind == kFilmGlassChart) {
    for (int c = 0; c < 3; ++c) t->setS[c] = t->setN[c] = empty;
    if (!faded && !IsNegativeKind(p.filmKind)) {
      for (int c = 0; c < n; ++c) {
        t->setN[c] = ToneTableRef{storage.setN[c], kDepth16, kDepth16};
        if (!t->setN[c].table) return TVX_ERR_UNKNOWN;
        GainRamp(static_cast<uint16_t*>(t->setN[c].table), (exposure ? v[c] : d[c]) * g[c] / RestorationGain(f, c));
        t->gainA[c] = v[c];
      }
    } else {
      for (int c = 0; c < n; ++c) t->gainA[c] = v[c] * g[c];
    }
    return 0;
  }
  if (faded) {
    for (int c = 0; c < 3; ++c) t->setS[c] = empty;
    // The frame is read with its restoration values also when
    // shadow/highlight follows: the whole frame the run keeps is taken by
    // later scans of the frame as read with them.
    for (int c = 0; c < n; ++c) t->gainA[c] = v[c];
    // After shadow/highlight the program's tables work on 8-bit codes.
    if (ShadowHighlightOn(p)) return ProgramTablesAfterShadow(p, storage, n, t);
    for (int c = 0; c < n; ++c) {
      const ToneTableRef& program = p.toneTable[c];
      if (!program.table) t->setN[c].table = nullptr;
      else if (analysis::ResampleTable(program, t->setN[c]) != 0) return TVX_ERR_UNKNOWN;
    }
    return 0;
  }
  // Grain reduction with the program's tables.
  if (ShadowHighlightOn(p)) return GrainShadowTones(f, storage, d, g, n, t);
  const bool matching = ColourMatchingOn(p);
  const bool negative = IsNegativeKind(p.filmKind);
  // The film curve: in set S where it stays (without colour matching set S
  // is scratch afterwards; a slide matched keeps it there), else in set N,
  // whose storage takes the program's tables afterwards.
  const bool curveInS = !matching || !negative;
  ToneTableRef curve[3];
  for (int c = 0; c < 3; ++c)
    curve[c] = ToneTableRef{curveInS ? storage.setS[c] : storage.setN[c], kDepth16, kDepth16};
  // Matched, the curve is the one the scanner's profile expects.
  const analysis::FrameToneScan scan{matching, negative, n == 1};
  if (analysis::BuildFrameToneTables(scan, CurveOptions(p, f, d, g), f.analysis, storage.workTable,
                                     storage.threeTables, curve) != 0)
    return TVX_ERR_UNKNOWN;
  for (int c = 0; c < n; ++c) {
    const auto* from = static_cast<const uint16_t*>(curve[c].table);
    auto* other = static_cast<uint16_t*>(curveInS ? storage.setN[c] : storage.setS[c]);
    if (!from || !other) return TVX_ERR_UNKNOWN;
    const double gain = GrainGain(f, p, d, g, c);
    const ToneTableRef& program = p.toneTable[c];
    t->gainA[c] = v[c];
    if (matching) {
      // The matched rows go through set S: a slide's curve with the gain
      // given to the colour matching, a negative's with the gain folded in.
      if (negative) {
        FoldGain(from, other, gain);
        t->setS[c] = ToneTableRef{other, kDepth16, kDepth16};
      } else {
        t->setS[c] = curve[c];
        t->factors[c] = gain;
      }
      if (!program.table) t->setN[c].table = nullptr;
      else if (analysis::ResampleTable(program, t->setN[c]) != 0) return TVX_ERR_UNKNOWN;
      continue;
    }
    // The curve with the gain folded in, then the program's table
    // stretched over it (set S as scratch), folded into set N.
    if (t->setN[c].outputDepth != kDepth16) return TVX_ERR_UNKNOWN;
    FoldGain(from, other, gain);
    if (program.table) {
      double m = 1.0;
      auto* buffers = reinterpret_cast<analysis::StretchBuffers*>(storage.threeTables);
      if (analysis::StretchTable(t->setN[c], &program, curve[c], &m, buffers) != 0) return TVX_ERR_UNKNOWN;
      FoldGain(from, other, m);
    }
  }
  if (!matching)
    for (int c = 0; c < 3; ++c) t->setS[c] = empty;
  if (n == 1) t->setS[1] = t->setS[2] = t->setN[1] = t->setN[2] = empty;
  return 0;
}

}  // namespace

void ScanExposureGains(const TVXActionRecord& action, double gains[3]) {
  const TVXScanParams& p = *ScanParamsOf(action);
  if (StoreAllowed(p) || action.code == TVX_ACTION_INDEX_SCAN) {
    gains[0] = gains[1] = gains[2] = 1.0;
    return;
  }
  ExposureGains(p.filmKind, p.exposureAdjust, p.exposureAdjust[3], ExposureOn(p), gains);
}

void StoredToneValues(const ScannerPrefsBlock& prefs, const TVXScanParams& p, FrameToneFacts* f) {
  const bool colour = IsColourKind(p.filmKind);
  // The first three doubles of an analysis entry are its gains; monochrome
  // film has the first alone.
  auto gains = [colour](const uint8_t* entry, double out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = entry ? LoadLEDouble(entry + 8 * (colour ? c : 0)) : 0.0;
  };
  const int frame = p.frameNumber;
  // A restored frame, adjusted or not, is read with its restoration values.
  const uint8_t* restoration = IsStoredFrame(frame) ? prefs.recordA.frameAnalysis[frame] : nullptr;
  gains(EntryMeasured(restoration) ? restoration : nullptr, f->restorationGains);
  const int kind = FilmIndexesOf(p.filmFormatBit, p.filmKind).kind;
  const bool reference = ExposureOn(p) && p.exposureLock;
  const uint8_t* stored = reference ? AnalysisEntry(prefs, AnalysisTable::kReference, kind, p.exposureLockFrame)
                                    : AnalysisEntry(prefs, AnalysisTable::kPrescan, kind, frame);
  gains(EntryMeasured(stored) ? stored : nullptr, f->storedValues);
}

int32_t PrepareFrameTones(const FrameToneFacts& f, const FrameToneStorage& storage,
                          FrameTones* t) {
  const TVXActionRecord& action = *f.action;
  const TVXScanParams& p = *ScanParamsOf(action);
  *t = FrameTones{};
  const int n = IsColourKind(p.filmKind) ? 3 : 1;
  const bool matching = ColourMatchingOn(p);
  const double* v = f.exposureValues;
  double d[3], g[3];
  DefaultExposureValues(p.filmFormatBit, p.filmKind, f.ext, d);
  ScanExposureGains(action, g);

  analysis::ToneOptions options;
  options.filmKind = p.filmKind & ~TVX_FILM_NO_GLASS;
  options.noAnalysis = ExposureOn(p) ? 0 : 1;
  for (int c = 0; c < 3; ++c) options.exposure[c] = d[c] * g[c];
  options.modelCode = f.modelCode;

  const int32_t nCode = f.eightBitFinalScan ? kDepth8 : kDepth16;
  for (int c = 0; c < 3; ++c) {
    t->setS[c] = ToneTableRef{storage.setS[c], kDepth16, kDepth16};
    t->setN[c] = ToneTableRef{storage.setN[c], nCode, nCode};
  }
  const bool programTables = (p.optionFlags & TVX_OPTION_TONE_TABLES) != 0;
  const ToneTableRef empty{nullptr, kDepth16, kDepth16};

  if (RestorationOn(action)) {
    if (const int32_t e = RestorationTones(f, storage, programTables, d, g, n, t)) return e;
  } else if (ShadowHighlightOn(p)) {
    if (const int32_t e = ShadowTones(f, storage, d, g, n, t)) return e;
  } else if (!programTables || p.filmKind == kFilmGlassChart) {
    for (int c = 0; c < 3; ++c) t->setS[c] = t->setN[c] = empty;
    for (int c = 0; c < n; ++c) t->gainA[c] = v[c] * g[c];
  } else {
    const analysis::FrameToneScan scan{matching, IsNegativeKind(p.filmKind), n == 1};
    if (analysis::BuildFrameToneTables(scan, options, f.analysis, storage.workTable,
                                       storage.threeTables, t->setS) != 0)
      return TVX_ERR_UNKNOWN;
    for (int c = 0; c < n; ++c) {
      const ToneTableRef& program = p.toneTable[c];
      if (matching) {
        if (!program.table) t->setN[c].table = nullptr;
        else if (analysis::ResampleTable(program, t->setN[c]) != 0) return TVX_ERR_UNKNOWN;
        t->gainA[c] = v[c] * g[c];
        continue;
      }
      double m = 1.0;
      if (program.table) {
        auto* buffers = reinterpret_cast<analysis::StretchBuffers*>(storage.threeTables);
        if (analysis::StretchTable(t->setS[c], &program, t->setN[c], &m, buffers) != 0)
          return TVX_ERR_UNKNOWN;
      } else if (analysis::ResampleTable(t->setS[c], t->setN[c]) != 0) {
        return TVX_ERR_UNKNOWN;
      }
      // Stored raw data carry no gains: the stretch goes into the table.
      if (StoreAllowed(p) && m != 1.0 && nCode == kDepth16) {
        FoldStretch(static_cast<uint16_t*>(t->setN[c].table), static_cast<uint16_t*>(t->setS[c].table), m);
        m = 1.0;
      }
      t->stretch[c] = m;
      t->gainA[c] = v[c] * g[c] * m;
    }
    if (n == 1) t->setN[1] = t->setN[2] = t->setS[1] = t->setS[2] = empty;
  }

  const bool userArea = ExposureOn(p) && p.exposureAreaFlag == 1 && !p.exposureLock;
  for (int c = 0; c < n; ++c)
    t->gainB[c] = userArea && f.wholeFrameGains ? f.wholeFrameGains[c] : v[c];
  InfraredGains(p, f.ext, &t->gainA[3], &t->gainB[3]);
  return 0;
}

}  // namespace tvx::scanlib

/*
 * Recalculates a scan's crop, pixel counts, sizes and resolutions after one of them changes, and
 * converts crops to scanner coordinates. ComputeScanGeometry picks a rule from the changed field
 * (the mode), the unit and the locks, looks up the scanner's native frame, and has a Recalculation
 * edit the request in place. The rules are chains of shared steps whose order matters, since later
 * steps read fields that earlier ones wrote. A nonzero result tells that a limit was met. The
 * conversions further down use the same native table and reduction factor.
 */
#include "FilmGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "FilmCodes.h"

namespace {

// ---------------------------------------------------------------------------
// Native geometry
// ---------------------------------------------------------------------------

enum class TypeMatch {
  Exact,         // the row's scanner type only
  Class2820,     // every type but 8, 11, 12 and 13
  Class2820Not4  // the same without type 4
};

// Frame sizes are pixels at the native resolution, preview sizes pixels at the preview resolution.
// The two describe the same area: for type 13, 5328 / 5400 and 666 / 675 are the same width in
// inches.
struct NativeRow {
  TypeMatch match;
  uint32_t type;
  int32_t formatBits;  // the formats the row covers
  uint16_t resolution;
  uint32_t frameX, frameY;
  uint32_t largestFactor;
  uint16_t previewX, previewY, previewResolution;
};

// First match wins. Types 13 and 11 know only 35 mm film, type 12 35 mm and
// APS; other formats on them have no row.
constexpr NativeRow kNativeRows[] = {
    {TypeMatch::Exact, 13, 1, 5400, 5328, 7920, 16, 666, 990, 675},
    {TypeMatch::Exact, 11, 1, 5400, 5232, 7800, 16, 654, 975, 675},
    {TypeMatch::Exact, 12, 1, 3200, 3120, 4680, 16, 780, 1170, 800},
    {TypeMatch::Exact, 12, 64, 3200, 2184, 3792, 16, 546, 948, 800},
    {TypeMatch::Exact, 8, 1, 4800, 4728, 7008, 16, 591, 876, 600},
    {TypeMatch::Exact, 8, 2, 4800, 10692, 8064, 24, 891, 672, 400},
    {TypeMatch::Exact, 8, 4, 4800, 10692, 10692, 24, 891, 891, 400},
    {TypeMatch::Exact, 8, 8, 4800, 10692, 13248, 24, 891, 1104, 400},
    {TypeMatch::Exact, 8, 16, 4800, 10692, 14580, 24, 891, 1215, 400},
    {TypeMatch::Exact, 8, 32 | 128, 4800, 10692, 15840, 24, 891, 1320, 400},
    {TypeMatch::Exact, 8, 256, 4800, 4728, 15840, 16, 591, 1980, 600},
    {TypeMatch::Class2820, 0, 1, 2820, 2688, 4032, 16, 336, 504, 352},
    {TypeMatch::Class2820, 0, 64, 2820, 1920, 3328, 16, 240, 416, 352},
    {TypeMatch::Class2820, 0, 256, 2820, 2688, 9280, 16, 336, 1160, 352},
    {TypeMatch::Exact, 4, 2, 2820, 6240, 4640, 40, 312, 232, 141},
    {TypeMatch::Exact, 4, 4, 2820, 6240, 6240, 40, 312, 312, 141},
    {TypeMatch::Exact, 4, 8, 2820, 6240, 7760, 40, 312, 388, 141},
    {TypeMatch::Exact, 4, 16, 2820, 6240, 8680, 40, 312, 434, 141},
    {TypeMatch::Exact, 4, 32 | 128, 2820, 6240, 9280, 40, 312, 464, 141},
    {TypeMatch::Class2820Not4, 0, 2, 1128, 2496, 1856, 16, 312, 232, 141},
    {TypeMatch::Class2820Not4, 0, 4, 1128, 2496, 2496, 16, 312, 312, 141},
    {TypeMatch::Class2820Not4, 0, 8, 1128, 2496, 3104, 16, 312, 388, 141},
    {TypeMatch::Class2820Not4, 0, 16, 1128, 2496, 3472, 16, 312, 434, 141},
    {TypeMatch::Class2820Not4, 0, 32 | 128, 1128, 2496, 3712, 16, 312, 464, 141},
};

bool IsHighResType(uint32_t type) { return type == 8 || type == 11 || type == 12 || type == 13; }

// The class matches go by exclusion, so a type number that appears nowhere in the table is still
// treated as the 2820 class.
bool Matches(const NativeRow& row, uint32_t type) {
  switch (row.match) {
    case TypeMatch::Exact: return type == row.type;
    case TypeMatch::Class2820: return !IsHighResType(type);
    case TypeMatch::Class2820Not4: return !IsHighResType(type) && type != 4;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Conversions to integers: truncation toward zero, held inside the field
// (a negative or not-a-number value gives 0).
// ---------------------------------------------------------------------------

constexpr uint32_t kMaxCount = 4294967295u;

// The range tests come before the cast because converting an out-of-range double to an integer is
// undefined. Writing the first as !(v > 0.0) also catches not-a-number.
uint32_t TruncCount(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= double(kMaxCount)) return kMaxCount;
  return uint32_t(v);
}

uint16_t TruncWord(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 65535.0) return 65535;
  return uint16_t(v);
}

int32_t TruncSigned(double v) {
  // Not-a-number fails the comparison too; the v < 0 test then separates it (0) from a value that
  // is too low (INT32_MIN).
  if (!(v > -2147483648.0)) return v < 0 ? INT32_MIN : 0;
  if (v >= 2147483647.0) return INT32_MAX;
  return int32_t(v);
}

// Truncate, then add 1 when a fraction remained.
uint16_t CeilWord(double v) {
  // For example 2820 / 16 = 176.25 gives 177. At 65535 nothing is added, since the word would wrap
  // to 0.
  const uint16_t t = TruncWord(v);
  return v > double(t) && t < 65535 ? uint16_t(t + 1) : t;
}

// Sizes below 0.01 of a unit are raised to 0.0101.
constexpr double kSmallestSize = 0.01;
// Lies just above the threshold, so a raised size passes the next test against kSmallestSize.
constexpr double kRaisedSize = 0.0101;
constexpr double kMmPerInch = 25.4;
// B2 and B4 repeat these limits as the factors 0.36 and 40.0 (36 / 100 and 4000 / 100), and B2
// tests against 35, so a change here has to be made there too.
constexpr uint16_t kLowestOutputResolution = 36;
constexpr uint16_t kHighestOutputResolution = 4000;

// Which of the rules below a (family, mode) pair runs.
enum class Rule { None, P1, P2, P3, P4, L2, L4, U1, U2, U4, U8, U16, U64, U256, O2, O4, O8, O16, O256, I64, B2, B4 };

// The values index the rows of kRules, so the order must stay that of the table; kFamilies is the
// row count.
enum Family { kPixel, kPixelLocked, kPhysical, kPhysicalLocked, kInputLocked, kBothLocked, kFamilies };

// Columns: modes 1, 2, 4, 8, 16/32, 64/128, 256/512/768.
constexpr Rule kRules[kFamilies][7] = {
    /* pixel unit */ {Rule::P1, Rule::P2, Rule::None, Rule::None, Rule::None, Rule::P3, Rule::P4},
    /* pixel unit, output lock */
    {Rule::P1, Rule::L2, Rule::None, Rule::None, Rule::None, Rule::None, Rule::L4},
    /* physical, no lock */ {Rule::U1, Rule::U2, Rule::U4, Rule::U8, Rule::U16, Rule::U64, Rule::U256},
    /* physical, output lock */
    {Rule::U1, Rule::O2, Rule::O4, Rule::O8, Rule::O16, Rule::None, Rule::O256},
    /* input lock */ {Rule::U1, Rule::U2, Rule::U4, Rule::U8, Rule::None, Rule::I64, Rule::None},
    /* both locks */ {Rule::U1, Rule::B2, Rule::B4, Rule::None, Rule::None, Rule::None, Rule::None},
};

// Takes the mode without its flags. The two size indexes share a column because Run reads the
// index from the mode again; -1 makes the caller leave the request as it is.
int ModeColumn(uint16_t mode) {
  switch (mode) {
    case kModeUnit: return 0;
    case kModeInputResolution: return 1;
    case kModeOutputResolution: return 2;
    case kModeMagnification: return 3;
    case kModeInputSize0: case kModeInputSize1: return 4;
    case kModeOutputSize0: case kModeOutputSize1: return 5;
    case kModeCrop0: case kModeCrop1: case kModeCropBoth: return 6;
    default: return -1;
  }
}

Family FamilyOf(const GeometryRequest& r) {
  // In the pixel unit the input lock plays no part.
  if (r.unit == kUnitPixel) return r.outputLock ? kPixelLocked : kPixel;
  if (r.inputLock && r.outputLock) return kBothLocked;
  if (r.inputLock) return kInputLocked;
  return r.outputLock ? kPhysicalLocked : kPhysical;
}

// One recalculation of one request. The step names follow the common steps
// of the size arithmetic: S1 pixels from crop, S2 output size from count, S3
// input size from output size, S4 count from output size, S5 crop from
// count, S6 factor from crop, S7 input resolution from factor, S8 and S9 the
// resolution limits, S10 magnification, S11 millimetres.
class Recalculation {
 public:
  // Keeps a reference to the request and edits it directly. Preview resolution, unit and axis
  // order are read once here, so a rule must not change those fields. An input resolution of 0
  // starts with the largest factor.
  Recalculation(GeometryRequest& r, const NativeGeometry& g)
      : r_(r),
        n_(g.resolution),
        fmax_(g.largestFactor),
        fx_(g.frameX),
        fy_(g.frameY),
        p_(PreviewResolutionValue(r.previewResolution)),
        k_(UnitFactor(r.unit)),
        xi_(r.axisSwap ? 1 : 0),
        factor_(ComputeReductionFactor(r.inputResolution, g.resolution, 1, g.largestFactor)) {}

 private:
  // --- indexes -------------------------------------------------------------
  uint32_t& Count(int i) { return i == xi_ ? r_.pixelWidth : r_.pixelHeight; }
  // Index xi_ is the device's x axis and belongs to the width, the other index to the height. With
  // axisSwap set, xi_ is 1, so cropSize[1] goes with pixelWidth.
  uint32_t Full(int i) const { return i == xi_ ? fx_ : fy_; }
  double Crop(int i) const { return PreviewExtentValue(r_.cropSize[i]); }
  double Extent(int i) const { return PreviewExtentValue(r_.previewExtent[i]); }
  // Divisors are never 0: an empty field of a request divides as 1.
  double OutRes() const { return std::max<double>(r_.outputResolution, 1); }
  double InRes() const { return std::max<double>(r_.inputResolution, 1); }
  double Mag() const { return std::max<double>(r_.magnification, 1); }
  static double Nonzero(uint32_t count) { return std::max<double>(count, 1); }
  // The smallest sizes in a coarse unit cover less than a pixel; an image
  // keeps at least one.
  static uint32_t AtLeastOne(uint32_t count) { return std::max<uint32_t>(count, 1); }
  // Truncates where InputResolutionFromFactor rounds up: 2820 / 16 gives 176 here and 177 there.
  // Both stay within the largest factor, as 2820 / 176 is held at 16.
  uint16_t LowestInputResolution() const { return uint16_t(n_ / fmax_); }

  // --- common steps --------------------------------------------------------
  // S1 with factor f; true when the count came out 0 (and was made 1).
  bool PixelsFromCrop(int i, double f) {
    // A crop of 666 at preview resolution 675 and native 5400 covers 5400 x 666 / 675 = 5328
    // native pixels; a factor of 2 leaves 2664.
    uint32_t count = TruncCount(n_ * Crop(i) / p_ / f);
    const bool zero = count == 0;
    Count(i) = zero ? 1 : count;
    return zero;
  }
  // S1 for a changed crop: a count of 0 becomes 1 and the crop what one
  // pixel covers.
  void PixelsFromChangedCrop(int i) {
    // At factor 16, preview 675 and native 5400 one pixel covers 16 x 675 / 5400 = 2 preview
    // pixels.
    if (PixelsFromCrop(i, factor_)) r_.cropSize[i] = TruncWord(factor_ * p_ / n_);
  }
  // S2 (S2+ with plus: a raised size also sets the count). True when raised.
  bool OutputFromCount(int i, bool plus) {
    // In millimetres, 1200 pixels at 300 per inch give 1200 / 300 x 25.4 = 101.6.
    r_.outputSize[i] = Count(i) / OutRes() * k_;
    if (r_.outputSize[i] >= kSmallestSize) return false;
    r_.outputSize[i] = kRaisedSize;
    // Keeps the count in step with the raised size: at 4000 per inch, 0.0101 inch is 40 pixels.
    // Without plus the count stays, for rules that must not alter it.
    if (plus) Count(i) = AtLeastOne(TruncCount(OutRes() * kRaisedSize / k_));
    return true;
  }
  // S3 (S3+ with plus). True when raised.
  bool InputFromOutput(int i, bool plus) {
    r_.inputSize[i] = r_.outputSize[i] * 100.0 / Mag() + 0.0001;
    if (r_.inputSize[i] >= kSmallestSize) return false;
    r_.inputSize[i] = kRaisedSize;
    if (plus) {
      // This is the raised input size scaled by the magnification, 0.0101 x Mag / 100: at 200
      // percent the output becomes 0.0202.
      r_.outputSize[i] = Mag() * 0.000101;
      Count(i) = AtLeastOne(TruncCount(r_.outputSize[i] * OutRes() / k_));
    }
    return true;
  }
  // S4. True when the minimum was raised.
  bool CountFromOutput(int i) {
    const uint32_t count = TruncCount(OutRes() * r_.outputSize[i] / k_);
    if (count != 0) {
      Count(i) = count;
      return false;
    }
    Count(i) = 1;
    // The size is first set to that of one pixel. At 300 per inch this is 0.0033 inch, below the
    // minimum, so it becomes 0.0101 and the count 3.
    r_.outputSize[i] = k_ / OutRes();
    if (r_.outputSize[i] < kSmallestSize) {
      r_.outputSize[i] = kRaisedSize;
      Count(i) = AtLeastOne(TruncCount(OutRes() * kRaisedSize / k_));
    }
    // The output size was changed, so the input size has to follow; a raise there may set the
    // output size and count once more.
    InputFromOutput(i, true);
    return true;
  }
  // S5 with factor f. The output-lock rules test and take the crop without
  // the lower bound of one preview pixel. True on overflow (the crop is then
  // the preview extent).
  bool CropFromCount(int i, double f, bool outputLocked) {
    // The inverse of S1: 5328 pixels at factor 1 give 675 x 5328 / 5400 = 666 preview pixels.
    const double c = p_ * Count(i) * f / n_;
    const double onePixel = f * p_ / n_;
    const bool fits = (outputLocked ? c : std::max(c, 1.0)) <= Extent(i);
    if (!fits) {
      // The raw extent is stored, not the decoded one compared above, so a 445 still reads as
      // 445.5 later.
      r_.cropSize[i] = r_.previewExtent[i];
      return true;
    }
    r_.cropSize[i] = TruncWord(outputLocked ? std::max(c, onePixel) : std::max({c, 1.0, onePixel}));
    return false;
  }
  // S6, not yet held.
  double FactorFromCrop(int i) { return n_ * Crop(i) / p_ / Nonzero(Count(i)); }
  double HeldFactor(double f) const { return std::clamp(f, 1.0, double(fmax_)); }
  // S7.
  void InputResolutionFromFactor(double f) {
    // Rounding the resolution up keeps the new factor at or below f, so a count taken from the
    // crop doesn't fall short. The factor is then derived again, because the whole-number
    // resolution seldom gives back f itself.
    r_.inputResolution = CeilWord(n_ / f);
    factor_ = ComputeReductionFactor(r_.inputResolution, n_, 1, fmax_);
  }
  // S8. True when a limit was met.
  bool LimitOutputResolution() {
    // As in most rules, -1 reports the lower limit and 1 the upper. A later step may overwrite the
    // result, so the last limit met is the one returned.
    if (r_.outputResolution < kLowestOutputResolution) {
      r_.outputResolution = kLowestOutputResolution;
      result_ = -1;
      return true;
    }
    if (r_.outputResolution > kHighestOutputResolution) {
      r_.outputResolution = kHighestOutputResolution;
      result_ = 1;
      return true;
    }
    return false;
  }
  // S9, then the factor of the (held) input resolution. True when limited.
  bool LimitInputResolution() {
    bool limited = false;
    if (r_.inputResolution < LowestInputResolution()) {
      r_.inputResolution = LowestInputResolution();
      result_ = -1;
      limited = true;
    } else if (r_.inputResolution > n_) {
      r_.inputResolution = n_;
      result_ = 1;
      limited = true;
    }
    // Runs whether or not a limit was met: callers rely on factor_ matching the input resolution
    // after this call.
    factor_ = ComputeReductionFactor(r_.inputResolution, n_, 1, fmax_);
    return limited;
  }
  // S10.
  void Magnification() { r_.magnification = TruncWord(r_.inputResolution * 100.0 / OutRes()); }
  // S11.
  void Millimetres(int i) {
    // In the pixel unit this reads the input resolution, otherwise the input size, so it must come
    // after the steps that settle them.
    r_.sizeMm[i] = r_.unit == kUnitPixel ? Count(i) / InRes() * kMmPerInch
                                         : kMmPerInch * r_.inputSize[i] / k_;
  }
  void MillimetresBoth() {
    Millimetres(0);
    Millimetres(1);
  }
  void PixelSizesFromCounts(int i) {
    // The added 0.001 keeps the stored size just above the whole number, so truncating 5328.001
    // gives 5328 back.
    r_.outputSize[i] = Count(i) + 0.001;
    r_.inputSize[i] = r_.outputSize[i];
  }

  // The device's x axis comes first, which decides which crop leads when a loop stops at the first
  // overflow.
  std::array<int, 2> Order() const { return {xi_, 1 - xi_}; }

  // Both crops from their counts, the device's x index first, under the
  // output lock. An overflow takes the factor from that crop (S6, S7) and
  // the other crop follows. True on overflow.
  bool FitCropsOutputLocked(double f, int16_t overflowResult) {
    for (int i : Order()) {
      if (!CropFromCount(i, f, true)) continue;
      // With 2000 pixels at factor 4, native 5400 and preview 675, the crop would be 1000. Held at
      // an extent of 666, it gives the factor 5328 / 2000 = 2.664 and the input resolution 2028.
      InputResolutionFromFactor(HeldFactor(FactorFromCrop(i)));
      result_ = overflowResult;
      CropFromCount(1 - i, factor_, true);
      return true;
    }
    return false;
  }

  // L4 and O256: the changed crop t sets the factor on unchanged counts and
  // the other crop follows. Returns the factor.
  double CropSetsFactor(int t, bool centred) {
    bool held = false;
    // A crop beyond the preview is cut first, so that the factor is worked out from a crop that
    // exists.
    if (r_.cropSize[t] > r_.previewExtent[t]) {
      r_.cropSize[t] = r_.previewExtent[t];
      held = true;
    }
    double f = FactorFromCrop(t);
    if (f > fmax_) {
      // The count is fixed, so the crop gives way. With 300 pixels, a crop of 666 asks for factor
      // 17.76; held at 16, the crop becomes 16 x 675 x 300 / 5400 = 600.
      r_.cropSize[t] = TruncWord(fmax_ * p_ * Count(t) / n_);
      f = fmax_;
      result_ = 1;
    } else if (f < 1.0) {
      // In the other direction, 2400 pixels on a crop of 100 ask for factor 1/3; at factor 1 the
      // crop grows to 675 x 2400 / 5400 = 300.
      r_.cropSize[t] = TruncWord(p_ * Count(t) / n_);
      f = 1.0;
      result_ = -1;
    } else if (held) {
      result_ = 1;
    }
    const int o = 1 - t;
    if (centred) {
      // A centred crop only ever shrinks, so that it stays centred.
      const double c = p_ * Count(o) * f / n_;
      const uint16_t follow = TruncWord(std::max(c, f * p_ / n_));
      if (follow < r_.cropSize[o]) r_.cropSize[o] = follow;
    } else if (CropFromCount(o, f, true)) {
      // The other crop didn't fit and now stands at its extent. It takes over the factor, and the
      // changed crop is fitted again below to keep both axes at one scale.
      f = FactorFromCrop(o);
      result_ = 1;
      if (f < 1.0) {
        f = 1.0;
        result_ = -1;
      }
      CropFromCount(t, f, true);
    }
    return f;
  }

  GeometryRequest& r_;
  const double n_;          // native resolution N
  const uint32_t fmax_;     // largest reduction factor
  const uint32_t fx_, fy_;  // the native frame, limited to the preview
  const double p_;          // preview resolution, decoded
  const double k_;          // units per inch
  const int xi_;            // the index of the device's x axis
  double factor_;           // reduction factor of the input resolution
  // The return value of Run: 0 when no limit was met, otherwise the sign set by the last limit.
  int16_t result_ = 0;

  // --- rules ---------------------------------------------------------------
  void P1() {
    PixelSizesFromCounts(0);
    PixelSizesFromCounts(1);
  }
  void P2() {
    // Comes first, since the counts below use the factor it derives and the magnification the
    // resolution it may hold.
    LimitInputResolution();
    for (int i : Order()) {
      PixelsFromCrop(i, factor_);
      PixelSizesFromCounts(i);
    }
    MillimetresBoth();
    Magnification();
  }
  void P3(int t) {
    if (r_.outputSize[t] > 32767.0) r_.outputSize[t] = 32767.0;
    // The 0.001 lets a size stored slightly under a whole number count in full: 99.9995 gives 100,
    // not 99.
    Count(t) = TruncCount(r_.outputSize[t] + 0.001);
    if (Count(t) == 0) {
      Count(t) = 1;
      r_.outputSize[t] = 1.001;
      result_ = -1;
    } else if (Count(t) > Full(t)) {
      // A preview of no extent covers no frame; the image keeps a pixel.
      Count(t) = AtLeastOne(Full(t));
      r_.outputSize[t] = Count(t) + 0.001;
      result_ = 1;
    }
    r_.inputSize[t] = r_.outputSize[t];
    if (CropFromCount(t, factor_, false)) {
      // The typed count stays and the crop stands at its extent, so the factor shrinks to match.
      // The other axis keeps its crop and gets a new count at that factor.
      InputResolutionFromFactor(HeldFactor(FactorFromCrop(t)));
      PixelsFromCrop(1 - t, factor_);
      PixelSizesFromCounts(1 - t);
    }
    MillimetresBoth();
    Magnification();
  }
  void P4(const int* changed, int n) {
    for (int k = 0; k < n; ++k) {
      const int i = changed[k];
      if (r_.cropSize[i] > r_.previewExtent[i]) {
        r_.cropSize[i] = r_.previewExtent[i];
        result_ = 1;
      }
      // The resolution stays in this rule; a changed crop alters the count, and the pixel sizes
      // follow from the count.
      PixelsFromChangedCrop(i);
      PixelSizesFromCounts(i);
    }
    MillimetresBoth();
  }
  void L2() {
    LimitInputResolution();
    // The locked counts stay, so the crops are refitted. An overflow may change the input
    // resolution again, which is why the magnification waits until afterwards.
    FitCropsOutputLocked(factor_, -1);
    Magnification();
    MillimetresBoth();
  }
  void L4(int t) {
    // The centred flag is read from the request, as the mode passed to Run has been masked.
    const double f = CropSetsFactor(t, (r_.mode & kModeCentred) != 0);
    r_.inputResolution = CeilWord(n_ / f);
    Magnification();
    MillimetresBoth();
  }
  void U1() {
    for (int i : Order()) {
      // The counts are unchanged and only re-expressed in the unit. The output size goes first
      // because the input size is derived from it.
      OutputFromCount(i, false);
      InputFromOutput(i, false);
    }
  }
  void U2() {
    LimitInputResolution();
    for (int i : Order()) {
      PixelsFromCrop(i, factor_);
      OutputFromCount(i, false);
    }
    Magnification();
  }
  void U4() {
    // A new output resolution leaves counts and crops alone; the same pixels just print larger or
    // smaller, so the limit has to be applied before the sizes.
    LimitOutputResolution();
    for (int i : Order()) OutputFromCount(i, false);
    Magnification();
  }
  void U8() {
    // At least 1, since the next line divides by it. An output resolution of 300 at 200 percent
    // needs an input resolution of 600.
    r_.inputResolution = std::max<uint16_t>(TruncWord(r_.outputResolution * double(r_.magnification) * 0.01), 1);
    double f = n_ / r_.inputResolution;
    if (f < 1.0 || f > fmax_) {
      // A factor below 1 asks for more than the native resolution. With 5400 native, 4000 at 200
      // percent asks for 8000; the input is held at 5400 and the magnification falls to 135.
      result_ = f < 1.0 ? 1 : -1;
      f = HeldFactor(f);
      r_.inputResolution = TruncWord(n_ / f);
      Magnification();
    }
    for (int i : Order()) {
      PixelsFromCrop(i, f);
      r_.outputSize[i] = r_.inputSize[i] * r_.magnification * 0.01;
      if (r_.outputSize[i] < kSmallestSize) r_.outputSize[i] = kRaisedSize;
    }
  }
  void U16(int t) {
    r_.outputSize[t] = r_.magnification * r_.inputSize[t] * 0.01;
    if (CountFromOutput(t)) result_ = -1;
    // The crop can't cover the typed size. It stays at its extent, and the count and both sizes
    // are taken back from it at the unchanged factor.
    if (CropFromCount(t, factor_, false)) {
      PixelsFromCrop(t, factor_);
      OutputFromCount(t, false);
      InputFromOutput(t, false);
      result_ = 1;
    }
  }
  void U64(int t) {
    bool raised = CountFromOutput(t);
    // The call stands left of || so that it runs even when the first raise already happened; the
    // input size must be set either way.
    raised = InputFromOutput(t, true) || raised;
    if (raised) result_ = -1;
    // When the crop fits, the factor stands and the other axis needs no change.
    if (!CropFromCount(t, factor_, false)) return;
    double f = FactorFromCrop(t);
    const bool held = f < 1.0 || f > fmax_;
    if (held) result_ = f < 1.0 ? 1 : -1;
    InputResolutionFromFactor(HeldFactor(f));
    // With the factor held, the typed count no longer agrees with the crop and is replaced by what
    // the crop gives.
    if (held) {
      PixelsFromCrop(t, factor_);
      OutputFromCount(t, false);
    }
    Magnification();
    InputFromOutput(t, false);
    // The factor has changed for both axes, so the other one keeps its crop and gets a new count
    // and size.
    PixelsFromCrop(1 - t, factor_);
    OutputFromCount(1 - t, false);
  }
  void U256(const int* changed, int n) {
    for (int k = 0; k < n; ++k) {
      const int i = changed[k];
      if (r_.cropSize[i] > r_.previewExtent[i]) {
        r_.cropSize[i] = r_.previewExtent[i];
        result_ = 1;
      }
      PixelsFromChangedCrop(i);
      // A raised size may set the count here, since a crop change without locks leaves the counts
      // free.
      OutputFromCount(i, true);
      InputFromOutput(i, true);
      Millimetres(i);
    }
  }
  void O2() {
    LimitInputResolution();
    FitCropsOutputLocked(factor_, -1);
    Magnification();
    for (int i : Order()) {
      // Follows Magnification, by which the input size divides.
      InputFromOutput(i, false);
      Millimetres(i);
    }
  }
  void O4() {
    LimitOutputResolution();
    // The locked output sizes stay, so a new resolution changes the counts, and the crops must
    // then be fitted to them.
    for (int i : Order()) CountFromOutput(i);
    for (int i : Order()) {
      if (!CropFromCount(i, factor_, true)) continue;
      // The crop cannot grow: the count follows from it, the output
      // resolution from the count, and the other count from that.
      PixelsFromCrop(i, factor_);
      // An output of 10 inches at 600 asks for 6000 pixels. If the preview's crop covers only 5328
      // at factor 1, the resolution falls to 5328 / 10 = 532.
      if (r_.outputSize[i] > 0.0)
        r_.outputResolution = TruncWord(Count(i) * k_ / r_.outputSize[i]);
      r_.outputResolution = std::clamp(r_.outputResolution, kLowestOutputResolution,
                                       kHighestOutputResolution);
      CountFromOutput(1 - i);
      CropFromCount(1 - i, factor_, true);
      result_ = 1;
      // Both axes have been settled by now; going on would start from the other axis again.
      break;
    }
    Magnification();
    for (int i : Order()) {
      InputFromOutput(i, false);
      Millimetres(i);
    }
  }
  void O8() {
    r_.inputResolution = std::max<uint16_t>(TruncWord(r_.outputResolution * double(r_.magnification) * 0.01), 1);
    double f = n_ / r_.inputResolution;
    if (f < 1.0) {
      r_.inputResolution = uint16_t(n_);
      f = 1.0;
      result_ = 1;
      Magnification();
    } else if (f > fmax_) {
      r_.inputResolution = LowestInputResolution();
      f = fmax_;
      result_ = -1;
      Magnification();
    }
    // The local f is passed because factor_ still belongs to the input resolution from before this
    // rule.
    FitCropsOutputLocked(f, -1);
    for (int i : Order()) {
      InputFromOutput(i, false);
      Millimetres(i);
    }
  }
  void O16(int t) {
    if (r_.inputSize[t] < kSmallestSize) r_.inputSize[t] = kRaisedSize;
    // The output size is locked, so a typed input size sets the magnification: output 10 from
    // input 2 is 500 percent.
    r_.magnification = TruncWord(r_.outputSize[t] * 100.0 / r_.inputSize[t]);
    if (r_.magnification == 0) {
      // A small output against a large input would make the magnification 0,
      // by which the next step divides.
      r_.magnification = 1;
      result_ = 1;
    }
    const int o = 1 - t;
    // One magnification serves both axes, so the other input size is derived from its locked
    // output size.
    r_.inputSize[o] = std::max(r_.outputSize[o] * 100.0 / r_.magnification + 0.0001, kRaisedSize);
    r_.inputResolution = TruncWord(r_.outputResolution * double(r_.magnification) * 0.01);
    bool held = false;
    if (r_.inputResolution < LowestInputResolution()) {
      // A large typed input size leads to a low resolution, so the lower limit reports 1 here and
      // the upper one -1, the reverse of LimitInputResolution.
      r_.inputResolution = LowestInputResolution();
      result_ = 1;
      held = true;
    } else if (r_.inputResolution > n_) {
      r_.inputResolution = uint16_t(n_);
      result_ = -1;
      held = true;
    }
    if (held) {
      // The held resolution no longer matches the typed size, so the magnification and then both
      // input sizes are worked out from it.
      Magnification();
      InputFromOutput(0, false);
      InputFromOutput(1, false);
    }
    factor_ = ComputeReductionFactor(r_.inputResolution, n_, 1, fmax_);
    // An overflow changes the input resolution once more, and the same two follow-up steps are
    // repeated.
    if (FitCropsOutputLocked(factor_, 1)) {
      Magnification();
      InputFromOutput(0, false);
      InputFromOutput(1, false);
    }
    MillimetresBoth();
  }
  void O256(int t) {
    // The returned factor is turned into a whole resolution first, as the magnification and input
    // sizes below depend on it.
    InputResolutionFromFactor(CropSetsFactor(t, false));
    Magnification();
    for (int i : Order()) {
      InputFromOutput(i, false);
      Millimetres(i);
    }
  }
  void I64(int t) {
    if (CountFromOutput(t)) result_ = -1;
    const double covered = n_ * Crop(t) / p_;
    // The crop is fixed, so the typed count sets the factor. A crop covering 5328 native pixels
    // with 6000 typed gives 0.888: the count falls to 5328. With 200 typed it gives 26.64: at
    // factor 16 the count rises to 333.
    double f = covered / Nonzero(Count(t));
    if (f < 1.0) {
      Count(t) = AtLeastOne(TruncCount(covered));
      OutputFromCount(t, false);
      f = 1.0;
      result_ = 1;
    } else if (f > fmax_) {
      Count(t) = AtLeastOne(TruncCount(covered / fmax_));
      OutputFromCount(t, true);
      f = fmax_;
      result_ = -1;
    }
    InputResolutionFromFactor(f);
    // The other crop is fixed as well, so its count follows from the new factor.
    PixelsFromCrop(1 - t, factor_);
    OutputFromCount(1 - t, true);
    if (r_.inputSize[xi_] > 0.0)
      r_.magnification = std::max<uint16_t>(TruncWord(r_.outputSize[xi_] * 100.0 / r_.inputSize[xi_]), 1);
  }
  void B2() {
    const double m = Mag();
    // Both locks hold the magnification, so the output resolution is tied to the input. At 200
    // percent, input 60 would give 30; it is held at 36, and the input becomes 72.
    r_.outputResolution = TruncWord(r_.inputResolution * 100.0 / m);
    if (r_.outputResolution <= 35) {
      r_.outputResolution = kLowestOutputResolution;
      r_.inputResolution = TruncWord(m * 0.36);
      result_ = -1;
    } else if (r_.outputResolution > kHighestOutputResolution) {
      r_.outputResolution = kHighestOutputResolution;
      r_.inputResolution = TruncWord(m * 40.0);
      result_ = 1;
    }
    // The scanner's own limits come last and win. In that example a lowest input of 337 replaces
    // the 72 and gives output 168. The call also renews the factor for the counts below.
    if (LimitInputResolution()) r_.outputResolution = TruncWord(r_.inputResolution * 100.0 / m);
    for (int i : Order()) PixelsFromCrop(i, factor_);
  }
  void B4() {
    const double m = Mag();
    r_.inputResolution = TruncWord(m * r_.outputResolution * 0.01);
    if (LimitInputResolution()) r_.outputResolution = TruncWord(r_.inputResolution * 100.0 / m);
    if (LimitOutputResolution()) {
      r_.inputResolution = TruncWord(r_.outputResolution == kLowestOutputResolution ? m * 0.36 : m * 40.0);
      // The input resolution was changed after LimitInputResolution set the factor, so the factor
      // has to be derived again before the counts.
      factor_ = ComputeReductionFactor(r_.inputResolution, n_, 1, fmax_);
    }
    for (int i : Order()) PixelsFromCrop(i, factor_);
  }

 public:
  int16_t Run(Rule rule, uint16_t mode) {
    // The typed index of the size modes, and the changed crops.
    const int typed = (mode == kModeInputSize1 || mode == kModeOutputSize1 || mode == kModeCrop1) ? 1 : 0;
    // The second entry is read only when both crops changed, with changedCount at 2.
    int changed[2] = {typed, 0};
    int changedCount = 1;
    if (mode == kModeCropBoth) {
      changed[0] = xi_;
      changed[1] = 1 - xi_;
      changedCount = 2;
    }
    // Both crops changed under the output lock: the device's x crop leads.
    const int leader = mode == kModeCropBoth ? xi_ : typed;
    switch (rule) {
      case Rule::None: return 0;
      case Rule::P1: P1(); break;
      case Rule::P2: P2(); break;
      case Rule::P3: P3(typed); break;
      case Rule::P4: P4(changed, changedCount); break;
      case Rule::L2: L2(); break;
      case Rule::L4: L4(leader); break;
      case Rule::U1: U1(); break;
      case Rule::U2: U2(); break;
      case Rule::U4: U4(); break;
      case Rule::U8: U8(); break;
      case Rule::U16: U16(typed); break;
      case Rule::U64: U64(typed); break;
      case Rule::U256: U256(changed, changedCount); break;
      case Rule::O2: O2(); break;
      case Rule::O4: O4(); break;
      case Rule::O8: O8(); break;
      case Rule::O16: O16(typed); break;
      case Rule::O256: O256(leader); break;
      case Rule::I64: I64(typed); break;
      case Rule::B2: B2(); break;
      case Rule::B4: B4(); break;
    }
    // Runs after every rule, since most of them may have altered the counts.
    ComputeDataSize(r_);
    return result_;
  }
};

// One exception to the plain scaling of ScaleCrop: the crop value from becomes to when scanner
// class, direction, axis and format all agree.
struct HalfSizeSpecial {
  bool highRes;       // types 8, 11, 12, 13; else the 2820 class
  bool typesAbove8;   // types 11 to 13 only
  bool toHalf;        // half-size flag set
  bool xAxis;         // the device's x crop; else the y crop
  int32_t formatBits; // 0: any format
  uint16_t from, to;
};

// Crop values whose scaled, truncated value would not come back to the
// preview's own size.
constexpr HalfSizeSpecial kHalfSizeSpecials[] = {
    {true, false, false, true, 1 | 256, 295, 591},
    {true, false, false, true, 2 | 4 | 8 | 16 | 32 | 128, 445, 891},
    {true, false, false, false, 4, 445, 891},
    {true, false, false, false, 16, 607, 1215},
    {true, true, false, false, 0, 487, 975},
    {false, false, true, false, 8, 517, 388},
    {false, false, true, false, 16, 578, 434},
    {false, false, false, false, 2, 232, 310},
    {false, false, false, false, 32 | 128, 464, 619},
    {false, false, false, false, 64, 416, 555},
};

uint16_t ScaleCrop(const GeometryRequest& r, bool xAxis, uint16_t value, double b) {
  const bool highRes = IsHighResType(r.scannerType);
  for (const HalfSizeSpecial& s : kHalfSizeSpecials) {
    if (s.highRes != highRes || s.toHalf != (r.halfSizePreview != 0) || s.xAxis != xAxis ||
        s.from != value)
      continue;
    if (s.typesAbove8 && r.scannerType == 8) continue;
    if (s.formatBits != 0 && !(s.formatBits & r.filmFormatBit)) continue;
    return s.to;
  }
  // Without a table entry the value is scaled and truncated. The entries above differ where it
  // matters: 232 x 4 / 3 truncates to 309, while the table gives 310.
  return TruncWord(PreviewExtentValue(value) * b);
}

}  // namespace

bool GetNativeGeometry(uint32_t scannerType, int32_t formatBit, bool halfSize,
                       NativeGeometry* native) {
  // On failure native is left unwritten, so a caller must not use it after false.
  for (const NativeRow& row : kNativeRows) {
    if (!Matches(row, scannerType) || !(row.formatBits & formatBit)) continue;
    NativeGeometry g{row.resolution, row.frameX,   row.frameY,  1,
                     row.largestFactor, row.previewX, row.previewY, row.previewResolution};
    // Whole division drops the half: 675 becomes 337 and 591 becomes 295. PreviewResolutionValue
    // and PreviewExtentValue put it back. The 2820 class isn't halved.
    if (halfSize && IsHighResType(scannerType)) {
      g.previewX /= 2;
      g.previewY /= 2;
      g.previewResolution /= 2;
    }
    *native = g;
    return true;
  }
  return false;
}

double PreviewResolutionValue(uint16_t resolution) {
  // The true values are 352.5 (2820 / 8) and 337.5 (675 / 2), which a 16-bit field can't hold.
  return resolution == 352 || resolution == 337 ? resolution + 0.5 : resolution;
}

double PreviewExtentValue(uint16_t extent) {
  switch (extent) {
    // Halves of the odd preview sizes 591, 891, 975 and 1215, stored without their .5.
    case 295: case 445: case 487: case 607: return extent + 0.5;
    default: return extent;
  }
}

// Units in one inch; inches and pixels both come out as 1.
double UnitFactor(uint16_t unit) {
  switch (unit) {
    case kUnitMillimetre: return 25.4;
    case kUnitCentimetre: return 2.54;
    case kUnitPica: return 6.0;
    case kUnitPoint: return 72.0;
    default: return 1.0;
  }
}

double ComputeReductionFactor(uint32_t inputResolution, uint32_t nativeResolution,
                              uint32_t smallest, uint32_t largest) {
  if (inputResolution == 0) return largest;
  // The quotient in extended precision, as the stored geometry was made;
  // whole 256ths are exact in every precision.
  const long double x = static_cast<long double>(nativeResolution) / inputResolution;
  if (x < smallest) return smallest;
  if (x > largest) return largest;
  const long double whole = std::trunc(x);
  // The fraction is cut to whole 256ths: 5400 / 3500 = 1.542857 has 138.97 of them, so the factor
  // is 1 + 138 / 256 = 1.5390625.
  return static_cast<double>(whole + std::trunc((x - whole) * 256.0L) / 256.0L);
}

int16_t ComputeScanGeometry(GeometryRequest& request) {
  const uint16_t mode = request.mode & kModeMask;
  if (mode == kModeHalfSizeConversion) {
    ComputeResolutionGeometry(request);
    return 0;
  }
  const int column = ModeColumn(mode);
  // An unknown mode, an empty rule and a missing native row all return 0 with the request
  // unchanged, the same value as a calculation that met no limit.
  if (column < 0) return 0;
  const Rule rule = kRules[FamilyOf(request)][column];
  NativeGeometry g;
  if (rule == Rule::None || request.previewResolution == 0 ||
      !GetNativeGeometry(request.scannerType, request.filmFormatBit, request.halfSizePreview != 0, &g))
    return 0;
  // A preview that is not the table's (a zoomed prescan) limits the frame to
  // what the preview covers.
  const int xi = request.axisSwap ? 1 : 0;
  if (request.previewExtent[xi] != g.previewX || request.previewExtent[1 - xi] != g.previewY ||
      request.previewResolution != g.previewResolution) {
    const uint64_t n = g.resolution;
    // A preview 300 wide at resolution 675 covers 5400 x 300 / 675 = 2400 native pixels, which
    // then replaces the full width. The table's frame stays the upper bound.
    g.frameX = uint32_t(std::min<uint64_t>(g.frameX, n * request.previewExtent[xi] / request.previewResolution));
    g.frameY = uint32_t(std::min<uint64_t>(g.frameY, n * request.previewExtent[1 - xi] / request.previewResolution));
  }
  return Recalculation(request, g).Run(rule, mode);
}

void ComputeResolutionGeometry(GeometryRequest& request) {
  const bool half = request.halfSizePreview != 0;
  // The half-size flag names the size to convert to, so it must be set before the call.
  // High-resolution types change by 2, the others by 4 / 3.
  const double b = IsHighResType(request.scannerType) ? (half ? 0.5 : 2.0) : (half ? 0.75 : 4.0 / 3.0);
  const int xi = request.axisSwap ? 1 : 0;
  for (int i = 0; i < 2; ++i) {
    request.cropSize[i] = ScaleCrop(request, i == xi, request.cropSize[i], b);
    request.cropOrigin[i] = TruncWord(request.cropOrigin[i] * b);
  }
}

void ComputeDataSize(GeometryRequest& request) {
  const uint64_t bytes = uint64_t(request.pixelWidth) * request.pixelHeight *
                         (IsColorFilmKind(request.filmKind) ? 3 : 1);
  // One byte per channel: 5328 x 7920 in colour is 126593280. A size past 32 bits is held at the
  // largest value instead of wrapping.
  request.dataSize = uint32_t(std::min<uint64_t>(bytes, kMaxCount));
}

bool ConvertAreaToDevice(AreaToDeviceRequest& request) {
  NativeGeometry g;
  if (request.previewResolution == 0 || request.cropSize[0] == 0 || request.cropSize[1] == 0 ||
      !GetNativeGeometry(request.scannerType, request.filmFormatBit, false, &g))
    return false;
  const double p = PreviewResolutionValue(request.previewResolution);
  const double crop0 = PreviewExtentValue(request.cropSize[0]);
  const double crop1 = PreviewExtentValue(request.cropSize[1]);
  // Index 1 is the device's x here and index 0 its y. The smaller ratio is taken, so the enlarged
  // crop fits the native preview both ways; the zero crops refused above would divide by 0.
  double s = std::min(g.previewX / crop1, g.previewY / crop0);
  uint32_t resolution = TruncCount(p * s);
  if (resolution > g.resolution) {
    resolution = g.resolution;
    // The scale is lowered with the resolution, otherwise the sizes below would belong to a
    // resolution the scanner doesn't reach.
    s = g.resolution / p;
  }
  const double factor = ComputeReductionFactor(resolution, g.resolution, 1, g.largestFactor);
  request.sizeX = TruncCount(s * crop1);
  request.sizeY = TruncCount(s * crop0);
  const double limitX = g.frameX / factor;
  const double limitY = g.frameY / factor;
  request.originX = TruncSigned(s * (double(request.cropOrigin[1]) + request.offset[1]));
  // An area past the frame's edge is moved back, not cut. With a limit of 1332 and a size of 666,
  // an origin of 800 becomes 666; it stops at 0 when the area is wider than the frame.
  if (request.originX + double(request.sizeX) > limitX)
    request.originX = std::max(0, TruncSigned(limitX - request.sizeX));
  request.originY = TruncSigned(s * (double(request.cropOrigin[0]) + request.offset[0]));
  if (request.originY + double(request.sizeY) > limitY)
    request.originY = std::max(0, TruncSigned(limitY - request.sizeY));
  request.resolution = uint16_t(resolution);
  request.nativeResolution = g.resolution;
  request.frameX = g.frameX;
  request.frameY = g.frameY;
  return true;
}

bool ConvertOutputGeometry(OutputOriginRequest& request) {
  NativeGeometry g;
  if (request.previewResolution == 0 ||
      !GetNativeGeometry(request.scannerType, request.filmFormatBit, false, &g))
    return false;
  const double p = PreviewResolutionValue(request.previewResolution);
  const double factor = ComputeReductionFactor(request.inputResolution, g.resolution, 1, g.largestFactor);
  // The frame in pixels of the requested resolution, the unit of the origin and counts compared
  // with it.
  const double limitX = g.frameX / factor;
  const double limitY = g.frameY / factor;
  // Here the resolution and counts are given and only the origin is worked out, moved back from
  // the frame's edge as in ConvertAreaToDevice.
  int32_t x = TruncSigned((double(request.cropOrigin[1]) + request.offsetX) * request.inputResolution / p);
  if (x + double(request.pixelWidth) > limitX) x = std::max(0, TruncSigned(limitX - request.pixelWidth));
  int32_t y = TruncSigned((double(request.cropOrigin[0]) + request.offsetY) * request.inputResolution / p);
  if (y + double(request.pixelHeight) > limitY) y = std::max(0, TruncSigned(limitY - request.pixelHeight));
  request.originX = x;
  request.originY = y;
  return true;
}

int32_t HalveForHighResType(uint32_t scannerType, int32_t value) {
  return IsHighResType(scannerType) ? value / 2 : value;
}

int32_t DoubleForHighResType(uint32_t scannerType, int32_t value) {
  if (!IsHighResType(scannerType)) return value;
  // Restores the 1 that halving dropped from known preview sizes: 591 halves to 295 and comes back
  // as 591. Other odd values lose it, so 301 returns as 300.
  const bool odd = scannerType == 8 ? (value == 295 || value == 445 || value == 607)
                                    : (value == 337 || value == 487);
  return 2 * value + (odd ? 1 : 0);
}

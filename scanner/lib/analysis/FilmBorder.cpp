/*
 * Measures how many lines at each side of a scanned frame belong to the film border, and how far
 * that width changes along the side. A line is judged by its mean level or, for a masked holder,
 * by the dark runs at its two ends; counting goes inward until three picture lines in a row.
 * BorderWidths does this for all four sides, and ComputeStatisticsRegion turns the widths into a
 * measuring rectangle. The slope functions repeat the count in two narrow bands, placed by whole
 * widths the caller has already filled in.
 */
#include "FilmBorder.h"

#include <algorithm>

#include <cmath>
#include <cstring>

#include "ByteOrder.h"
#include "ByteOrder.h"
#include "PlaneSamples.h"

namespace tvx::analysis {
namespace {

// Three picture lines in a row end a border.
constexpr int kPictureRun = 3;
// The masked method: three bright samples in a row end an end's count, and a
// line is border when the counts reach 30 % of its length per channel.
constexpr int kBrightRun = 3;
constexpr uint32_t kMaskedSharePercent = 30;
// Both opposite borders together below 90 % of the length, else both are 0.
constexpr double kBorderShare = 0.9;
// Slope bands: 20 pixels wide, and at least 40 pixels left between the
// opposite borders.
constexpr uint32_t kBandWidth = 20;
// Twice the band width, so the near and the far band can touch but never overlap.
constexpr uint32_t kSlopeRoom = 40;
constexpr uint8_t kShrinking = 255;
// Equal widths in both bands also get this value, with a slope of 0; a direction of 0 marks a side
// that was not measured in bands.
constexpr uint8_t kGrowing = 1;

constexpr int kInfraredPlane = 3;

// The planes a mode measures and the threshold of each.
struct ChosenPlanes {
  const ImagePlane* plane[3];
  uint8_t threshold[3];
  int count;
  bool infrared;
};

// Colour mode pairs each plane with its own threshold. The other modes measure a single plane,
// infrared or the first, against the middle threshold. A plane without samples or of another size
// makes the choice fail.
bool Choose(const ImagePlane planes[4], const uint8_t thresholds[3], int32_t mode,
            ChosenPlanes* out) {
  out->infrared = mode == kBorderInfrared;
  if (mode == kBorderColour) {
    out->count = 3;
    for (int c = 0; c < 3; ++c) {
      out->plane[c] = &planes[c];
      out->threshold[c] = thresholds[c];
    }
  } else {
    out->count = 1;
    out->plane[0] = &planes[out->infrared ? kInfraredPlane : 0];
    out->threshold[0] = thresholds[1];
  }
  // The measured planes are channels of one image: the same lines.
  const ImagePlane& first = *out->plane[0];
  for (int c = 0; c < out->count; ++c) {
    const ImagePlane& p = *out->plane[c];
    if (p.samples == nullptr || p.width != first.width || p.height != first.height) return false;
  }
  return true;
}

// The samples of line `k` from `side`, as 8-bit levels.
class SideLines {
 public:
  SideLines(const ImagePlane& plane, int side) : p_(plane), side_(side) {}

  bool rows() const { return side_ == kSideTop || side_ == kSideBottom; }
  uint32_t lineCount() const { return rows() ? p_.height : p_.width; }
  uint32_t length() const { return rows() ? p_.width : p_.height; }

  // k must be below lineCount() and i below length(): the subtractions are unsigned and would
  // wrap. Two-byte samples are cut to their high byte, so the thresholds hold for both depths.
  uint32_t Level(uint32_t k, uint32_t i) const {
    uint32_t x, y;
    switch (side_) {
      case kSideTop: x = i, y = k; break;
      case kSideBottom: x = i, y = p_.height - 1 - k; break;
      case kSideLeft: x = k, y = i; break;
      default: x = p_.width - 1 - k, y = i; break;
    }
    const uint32_t s = SampleAt(p_, x, y);
    return p_.bytesPerSample == 1 ? s : s >> 8;
  }

 private:
  const ImagePlane& p_;
  int side_;
};

bool LineIsBorder(const ChosenPlanes& chosen, int side, uint32_t k) {
  for (int c = 0; c < chosen.count; ++c) {
    const SideLines line(*chosen.plane[c], side);
    const uint32_t n = line.length();
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += line.Level(k, i);
    // The line must not be empty; CountBorderLines has ruled that out before it asks.
    const uint32_t mean = uint32_t(sum / n);
    const uint32_t t = chosen.threshold[c];
    // Without infrared a very bright line is border as well: a threshold of 10 accepts means up to
    // 10 and from 245. Every measured channel has to pass, though one may do so as dark and
    // another as bright.
    const bool border = mean <= t || (!chosen.infrared && mean >= 255 - t);
    if (!border) return false;
  }
  return true;
}

// Counted from one end over `half` samples: the samples before the first
// three bright ones in a row, plus one for those three.
uint32_t EndCount(const SideLines& line, uint32_t k, uint32_t half, bool fromEnd, uint32_t t) {
  const uint32_t n = line.length();
  int run = 0;
  for (uint32_t j = 0; j < half; ++j) {
    const uint32_t level = line.Level(k, fromEnd ? n - 1 - j : j);
    // A sample at or below the threshold restarts the run, so one or two bright specks do not end
    // the count. Bright samples at 7, 8 and 9 return 8.
    run = level > t ? run + 1 : 0;
    if (run == kBrightRun) return j + 1 - (kBrightRun - 1);
  }
  return half;
}

bool LineIsMaskedBorder(const ChosenPlanes& chosen, int side, uint32_t k) {
  uint64_t counted = 0;
  uint32_t n = 0;
  for (int c = 0; c < chosen.count; ++c) {
    const SideLines line(*chosen.plane[c], side);
    n = line.length();
    const uint32_t half = n / 2;
    counted += EndCount(line, k, half, false, chosen.threshold[c]);
    counted += EndCount(line, k, half, true, chosen.threshold[c]);
  }
  // The channels' counts are pooled, so a dark channel can make up for a brighter one. Three
  // channels of 1000 samples need 900 of a possible 3000.
  return counted >= uint64_t(chosen.count) * (uint64_t(n) * kMaskedSharePercent / 100);
}

template <class IsBorder>
int32_t CountBorderLines(const ChosenPlanes& chosen, int side, IsBorder isBorder) {
  const SideLines lines(*chosen.plane[0], side);
  const uint32_t count = lines.lineCount();
  if (lines.length() == 0) return 0;
  int picture = 0;
  for (uint32_t k = 0; k < count; ++k) {
    picture = isBorder(chosen, side, k) ? 0 : picture + 1;
    if (picture == kPictureRun) return int32_t(k + 1 - kPictureRun);
  }
  // Without three picture lines in a row, the whole plane counts as border.
  return int32_t(count);
}

// The planes narrowed to a band of lines (rows from `first` on, or columns).
void Band(const ImagePlane planes[4], bool columns, uint32_t first, ImagePlane out[4]) {
  for (int c = 0; c < 4; ++c) {
    out[c] = planes[c];
    if (planes[c].samples == nullptr) continue;
    // The band points into the same samples, nothing is copied. The caller has to make sure that
    // kBandWidth lines from first on lie within the plane.
    out[c].samples = SampleAddress(planes[c], columns ? first : 0, columns ? 0 : first);
    (columns ? out[c].width : out[c].height) = kBandWidth;
  }
}

// Slopes of the two sides `a` and `b` measured across bands inside the
// opposite sides `lowSide` (where bands start) and `highSide`.
int MeasureSlopes(const ImagePlane planes[4], FilmBorderSide sides[4], const uint8_t thresholds[3],
                  int32_t mode, int32_t holderState, bool columns, int a, int b, int lowSide,
                  int highSide) {
  ChosenPlanes chosen;
  if (!Choose(planes, thresholds, mode, &chosen)) return -1;
  const uint32_t length = columns ? chosen.plane[0]->width : chosen.plane[0]->height;
  const uint64_t low = sides[lowSide].wholeWidth, high = sides[highSide].wholeWidth;
  // With a masked holder, or with no room for two bands between the opposite borders, the whole
  // widths stand in and the sides count as straight. The sum is taken in 64 bits so that large
  // widths cannot wrap.
  if (holderState == kMaskedHolderState || uint64_t(length) < kSlopeRoom + low + high) {
    for (int s : {a, b}) {
      sides[s].nearWidth = sides[s].wholeWidth;
      sides[s].slope = 0.0;
      sides[s].direction = 0;
    }
    return 0;
  }
  ImagePlane nearBand[4], farBand[4];
  Band(planes, columns, uint32_t(low), nearBand);
  // The far band ends where the high side's border begins. For a length of 1000 with borders of 20
  // and 30, the bands cover 20 .. 39 and 950 .. 969.
  Band(planes, columns, uint32_t(length - high - kBandWidth), farBand);
  const double span = double(length - low - high);
  for (int s : {a, b}) {
    const int32_t w1 = SideBorder(nearBand, s, thresholds, mode);
    const int32_t w2 = SideBorder(farBand, s, thresholds, mode);
    if (w1 < 0 || w2 < 0) return -1;
    sides[s].nearWidth = uint32_t(w1);
    // Lines of width change per pixel of the span between the opposite borders. Widths of 12 and
    // 50 over a span of 950 give 0.04; the sign is kept apart, in direction.
    sides[s].slope = std::fabs(double(w2) - double(w1)) / span;
    sides[s].direction = w2 < w1 ? kShrinking : kGrowing;
  }
  return 0;
}

}  // namespace

// Reads four side records in a row, so bytes must hold four times sizeof(FilmBorderSide). Fields
// are loaded one by one as little-endian, whatever the host's byte order.
FilmBorderRecord LoadFilmBorderRecord(const uint8_t* bytes) {
  FilmBorderRecord r;
  for (int s = 0; s < 4; ++s) {
    const uint8_t* p = bytes + sizeof(FilmBorderSide) * s;
    r.side[s].wholeWidth = LoadLE32(p);
    r.side[s].nearWidth = LoadLE32(p + 4);
    r.side[s].slope = LoadLEDouble(p + 8);
    r.side[s].direction = p[16];
    std::memcpy(r.side[s].unused17, p + 17, sizeof r.side[s].unused17);
  }
  return r;
}

void StoreFilmBorderRecord(const FilmBorderRecord& r, uint8_t* bytes) {
  for (int s = 0; s < 4; ++s) {
    uint8_t* p = bytes + sizeof(FilmBorderSide) * s;
    StoreLE32(p, r.side[s].wholeWidth);
    StoreLE32(p + 4, r.side[s].nearWidth);
    StoreLEDouble(p + 8, r.side[s].slope);
    p[16] = r.side[s].direction;
    // The trailing bytes are carried along, so a loaded record is stored again unchanged.
    std::memcpy(p + 17, r.side[s].unused17, sizeof r.side[s].unused17);
  }
}

int32_t SideBorder(const ImagePlane planes[4], int side, const uint8_t thresholds[3], int32_t mode) {
  ChosenPlanes chosen;
  if (!Choose(planes, thresholds, mode, &chosen)) return -1;
  return CountBorderLines(chosen, side, LineIsBorder);
}

int32_t SideBorderMasked(const ImagePlane planes[4], int side, const uint8_t thresholds[3],
                         int32_t mode) {
  ChosenPlanes chosen;
  if (!Choose(planes, thresholds, mode, &chosen)) return -1;
  return CountBorderLines(chosen, side, LineIsMaskedBorder);
}

int BorderWidths(const ImagePlane planes[4], uint32_t widths[4], const uint8_t thresholds[3],
                 int32_t mode, int32_t holderState) {
  ChosenPlanes chosen;
  if (!Choose(planes, thresholds, mode, &chosen)) return -1;
  const auto measure = holderState == kMaskedHolderState ? SideBorderMasked : SideBorder;
  for (int side = 0; side < 4; ++side) {
    const int32_t w = measure(planes, side, thresholds, mode);
    if (w < 0) return -1;
    widths[side] = uint32_t(w);
  }
  const ImagePlane& p = *chosen.plane[0];
  // A side that never meets picture counts every line, so an all-dark frame gives twice the height
  // here. Such a pair says nothing about a border and is dropped together; left and right are
  // judged on their own.
  if (uint64_t(widths[kSideTop]) + widths[kSideBottom] >= uint32_t(p.height * kBorderShare))
    widths[kSideTop] = widths[kSideBottom] = 0;
  if (uint64_t(widths[kSideLeft]) + widths[kSideRight] >= uint32_t(p.width * kBorderShare))
    widths[kSideLeft] = widths[kSideRight] = 0;
  return 0;
}

int ComputeStatisticsRegion(const ImagePlane planes[4], int32_t holderState, const double values[3], int32_t region[4]) {
  uint8_t thresholds[3];
  for (int c = 0; c < 3; ++c) {
    // The threshold falls as the channel's value rises: 2 gives 5. Values of 0 or less take 255,
    // and the cap keeps small values such as 0.02, which would give 500, within a byte.
    const double t = values[c] > 0.0 ? 10.0 / values[c] : 255.0;
    thresholds[c] = uint8_t(std::min(t, 255.0));
  }
  uint32_t widths[4];
  if (BorderWidths(planes, widths, thresholds, kBorderColour, holderState) != 0) return -1;
  const uint32_t w = planes[0].width, h = planes[0].height;
  // A border this wide is a measuring fault rather than film edge.
  auto limit = [](uint32_t border, uint32_t size) { return border + 5 > size / 4 ? size / 10 : border + 5; };
  const uint32_t right = limit(widths[kSideRight], w), left = limit(widths[kSideLeft], w);
  const uint32_t bottom = limit(widths[kSideBottom], h), top = limit(widths[kSideTop], h);
  // The order is right, left, top, bottom, each as a position in the image and not as a width.
  // With a width of 1000 and borders of 12 on the right and 20 on the left, the first two are 983
  // and 25.
  region[0] = int32_t(w - right);
  region[1] = int32_t(left);
  region[2] = int32_t(top);
  region[3] = int32_t(h - bottom);
  return 0;
}

// Top and bottom are measured in column bands between the left and right borders, so wholeWidth
// must be set for all four sides before the call.
int BorderSlopesVertical(const ImagePlane planes[4], FilmBorderSide sides[4],
                         const uint8_t thresholds[3], int32_t mode, int32_t holderState) {
  return MeasureSlopes(planes, sides, thresholds, mode, holderState, true, kSideTop, kSideBottom,
                       kSideLeft, kSideRight);
}

// The same measurement turned by 90 degrees: row bands between the top and bottom borders, under
// the same condition.
int BorderSlopesHorizontal(const ImagePlane planes[4], FilmBorderSide sides[4],
                           const uint8_t thresholds[3], int32_t mode, int32_t holderState) {
  return MeasureSlopes(planes, sides, thresholds, mode, holderState, false, kSideLeft,
                       kSideRight, kSideTop, kSideBottom);
}

}  // namespace tvx::analysis

/*
 * Rewrites sample buffers in place and works out the per-channel factors those rewrites use. Gains
 * are rounded and clamped by one helper, so on one or three channels a gain pass followed by a
 * table pass gives the same samples as the combined pass. Exposure values are divided by the
 * film's reference factors to become gains; the default values are built from the same scanner
 * references and mask factors, which then cancel out. No state is kept between calls.
 */
#include "RowConversions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "ScanOptions.h"

namespace tvx::scanlib {
namespace {

struct ColourErrorRow {
  int32_t status;
  int32_t result;
};
// Anything else is an unknown failure (1).
constexpr ColourErrorRow kColourErrors[] = {
    {2, TVX_ERR_MEMORY},           {3, TVX_ERR_COLOUR_MATCHING},
    {16, TVX_ERR_PROFILE},         {17, TVX_ERR_PROFILE_NOT_FOUND},
    {18, TVX_ERR_PROFILE_OPEN},    {19, TVX_ERR_PROFILE_CORRUPT},
    {20, TVX_ERR_PROFILE_INCOMPLETE}, {21, TVX_ERR_PROFILE_WRONG_DEVICE},
};

// The colour negative's orange mask takes these factors on red, green and
// blue.
constexpr double kNegativeMask[3] = {1.5384615384615383, 3.3333333333333335, 5.0};
constexpr double kPositiveDefault = 1.4285714285714286;
constexpr double kGlassChartDefault = 0.9;

bool HasAllTables(const uint16_t* const tables[3], int channels) {
  // A single channel looks at the first table only; the other two may be null.
  if (channels == 1) return tables[0] != nullptr;
  return tables[0] && tables[1] && tables[2];
}

inline uint16_t GainIndex(uint16_t s, double gain) {
  const double v = s * gain + 0.5;
  // The negated test also catches NaN, which a gain of 0 divided by 0 would give; a plain v <= 0.0
  // would let it through to the cast.
  if (!(v > 0.0)) return 0;  // no gain (or none given) leaves nothing
  // The limit comes before the cast, since converting a double outside the range of uint16_t is
  // undefined. A sample of 40000 with gain 2.0 gives 80000.5 and so 65535; 101 with gain 0.5 gives
  // 51.
  return v >= 65535.0 ? 65535 : uint16_t(v);
}

bool UsesMaskFactors(int32_t kind) { return IsColourKind(kind) && IsNegativeKind(kind); }

}  // namespace

int32_t MapColorError(int32_t code) {
  const auto row = std::find_if(std::begin(kColourErrors), std::end(kColourErrors),
                                [code](const ColourErrorRow& r) { return r.status == code; });
  // Status 0 has no row either and comes back as TVX_ERR_UNKNOWN, so callers must sort out success
  // before they map a status.
  return row == std::end(kColourErrors) ? TVX_ERR_UNKNOWN : row->result;
}

void ApplyGains(uint16_t* pixels, size_t pixelCount, int channels, const double* gains) {
  for (size_t p = 0; p < pixelCount; ++p)
    for (int c = 0; c < channels; ++c, ++pixels) *pixels = GainIndex(*pixels, gains[c]);
}

bool LutRows(void* pixels, const uint16_t* const tables[3], size_t pixelCount, int channels,
             bool toEightBits) {
  if (channels != 1 && channels != 3) return true;
  const bool use = HasAllTables(tables, channels);
  auto* s = static_cast<uint16_t*>(pixels);
  auto* out = static_cast<uint8_t*>(pixels);
  const size_t n = pixelCount * size_t(channels);
  if (!use && !toEightBits) return true;
  // The loop must run upwards: byte i belongs to sample i / 2, which has been read by then. Byte 3
  // overwrites half of sample 1 while sample 3 is handled; running downwards would destroy samples
  // still to be read.
  for (size_t i = 0; i < n; ++i) {
    const int c = int(i % size_t(channels));
    const uint16_t v = use ? tables[c][s[i]] : s[i];
    // The byte lands at or before the sample just read.
    if (toEightBits) out[i] = uint8_t(v >> 8);
    else s[i] = v;
  }
  return true;
}

void Lut8Rows(uint8_t* pixels, const uint8_t* const tables[3], size_t pixelCount, int channels) {
  if (channels != 1 && channels != 3) return;
  if (channels == 1 ? !tables[0] : !(tables[0] && tables[1] && tables[2])) return;
  const size_t n = pixelCount * size_t(channels);
  for (size_t i = 0; i < n; ++i) pixels[i] = tables[i % size_t(channels)][pixels[i]];
}

bool GainLutRows(void* pixels, const uint16_t* const tables[3], size_t pixelCount, int channels,
                 bool toEightBits, const double* gains) {
  if (channels != 1 && channels != 3) return true;
  const bool use = HasAllTables(tables, channels);
  auto* s = static_cast<uint16_t*>(pixels);
  auto* out = static_cast<uint8_t*>(pixels);
  const size_t n = pixelCount * size_t(channels);
  for (size_t i = 0; i < n; ++i) {
    const int c = int(i % size_t(channels));
    // The clamped index never exceeds 65535, so it stays inside a table of 65,536 entries whatever
    // the gain.
    const uint16_t index = GainIndex(s[i], gains[c]);
    const uint16_t v = use ? tables[c][index] : index;
    if (toEightBits) out[i] = uint8_t(v >> 8);
    else s[i] = v;
  }
  return true;
}

void ApplyExposureValues(const TVXScanParams& p, const ScannerExtInfo& ext, const double values[4],
                         uint16_t* pixels, size_t pixelCount) {
  double factors[4];
  FilmReferenceFactors(p.filmFormatBit, p.filmKind, ext, factors);
  double gains[4];
  int channels = 1;
  if (IsColourKind(p.filmKind)) {
    // The count must match how the samples are interleaved: a buffer with infrared handled as
    // three channels would shift every gain by one sample per pixel.
    channels = DefectRemovalOn(p) ? 4 : 3;
    for (int c = 0; c < channels; ++c) gains[c] = values[c] / factors[c];
  } else {
    gains[0] = values[0] / factors[1];
  }
  ApplyGains(pixels, pixelCount, channels, gains);
}

void FlipRows(uint32_t width, uint32_t height, uint32_t bytesPerPixel, void* pixels) {
  auto* bytes = static_cast<uint8_t*>(pixels);
  const size_t row = size_t(width) * bytesPerPixel;
  // Room for one pixel of four 16-bit samples; a larger bytesPerPixel would overrun it.
  uint8_t pixel[8];
  // The middle row of an odd height stays put: with 5 rows, 0 and 4 then 1 and 3 are swapped.
  // Height 0 sets both ends to 0, so the loop never starts and height - 1 cannot wrap around.
  for (uint32_t top = 0, bottom = height ? height - 1 : 0; top < bottom; ++top, --bottom) {
    uint8_t* a = bytes + top * row;
    uint8_t* b = bytes + bottom * row;
    for (uint32_t x = 0; x < width; ++x, a += bytesPerPixel, b += bytesPerPixel) {
      std::memcpy(pixel, a, bytesPerPixel);
      std::memcpy(a, b, bytesPerPixel);
      std::memcpy(b, pixel, bytesPerPixel);
    }
  }
}

void ExposureGains(int32_t kind, const double offsets[3], double master, bool exposureAdjust,
                   double gains[3]) {
  const bool negative = IsNegativeKind(kind);
  // On negatives and extended monochrome film a higher EV lowers the gain; on other film it raises
  // it. A colour positive with master 1 and no offset gets 2.0, a colour negative with exposure
  // adjustment 0.5.
  const double sign = negative || kind == TVX_FILM_MONO_EXTENDED ? -1.0 : 1.0;
  // This scanner's contrast (K) and offset (A) of an unadjusted negative.
  double k = 1.0, a = 0.0;
  if (IsColourKind(kind)) {
    // Without adjustment a colour negative at EV 0 gets 2^(0.75 × 3.33), about 5.65, and at EV 1
    // about 3.36.
    if (negative && !exposureAdjust) {
      k = 0.75;
      a = 3.33;
    }
    for (int c = 0; c < 3; ++c) gains[c] = std::pow(2.0, k * (a + sign * (master + offsets[c])));
    return;
  }
  if (negative) {
    // Monochrome negatives keep this contrast with or without adjustment; only the offset depends
    // on the flag. Unadjusted at EV 0 the gain is 2^2.4, about 5.28. The colour offsets are not
    // used.
    k = 0.6;
    if (!exposureAdjust) a = 4.0;
  }
  const double gain = std::pow(2.0, k * (a + sign * master));
  gains[0] = gains[1] = gains[2] = gain;
}

void FilmReferenceFactors(int32_t format, int32_t kind, const ScannerExtInfo& ext,
                          double factors[4]) {
  for (int c = 0; c < 4; ++c)
    factors[c] = IsUniversalOrMediumVariant(format, kind) ? ext.referenceFactor[c] : 1.0;
  // The fourth factor, infrared, stays without a mask factor.
  if (UsesMaskFactors(kind))
    for (int c = 0; c < 3; ++c) factors[c] *= kNegativeMask[c];
}

void DefaultExposureValues(int32_t format, int32_t kind, const ScannerExtInfo& ext,
                           double values[3]) {
  for (int c = 0; c < 3; ++c)
    values[c] = IsUniversalOrMediumVariant(format, kind) ? ext.referenceFactor[c] : 1.0;
  double scale[3] = {1.0, 1.0, 1.0};
  // For a colour negative the results equal the first three FilmReferenceFactors, so
  // ApplyExposureValues turns them into gains of 1.0 as long as no factor is 0. Monochrome
  // negatives match neither branch and keep a scale of 1.0.
  if (UsesMaskFactors(kind)) {
    std::copy(std::begin(kNegativeMask), std::end(kNegativeMask), scale);
  } else if (!IsNegativeKind(kind)) {
    double s = kPositiveDefault;
    if (kind == kFilmGlassChart) s = kGlassChartDefault;
    else if (kind == TVX_FILM_COLOUR_EXTENDED || kind == TVX_FILM_MONO_EXTENDED) s = 1.0;
    scale[0] = scale[1] = scale[2] = s;
  }
  for (int c = 0; c < 3; ++c) values[c] *= scale[c];
}

}  // namespace tvx::scanlib

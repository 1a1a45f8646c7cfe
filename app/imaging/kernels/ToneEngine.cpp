/*
 * Builds 256-entry tone tables from correction settings and runs pixels through them, and derives
 * settings from an image or its histograms. BuildBccLut turns balance, contrast and brightness
 * into tables by way of the slope table, and BuildCorrectionLut adds the tone curves. The tables
 * are then applied to 24-bit buffers through ByteLut, or to image records through ApplyLutToImage,
 * where 16-bit samples are interpolated between entries. AutoLevels and AutoContrast work the
 * other way, from pixel statistics to settings. The levels functions map single values forward and
 * back.
 */
#include "ToneEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "ByteOrder.h"
#include "IntegerClamp.h"

namespace {

using SlopeTableArray = std::array<int32_t, 401>;

// Entry i is 256 times the tangent of i / 400 of a quarter turn: 106 at 100, 256 (a gain of 1) at
// 200, 618 at 300.
const SlopeTableArray& Slopes() {
  static const SlopeTableArray table = [] {
    SlopeTableArray t{};
    // The constants are the ones the stored gains were made with: pi to
    // nine places, so that entry 200 still truncates to 256.
    for (int i = 0; i < 400; ++i) t[i] = int32_t(std::trunc(std::tan(i * 3.141592654 * 0.00125) * 256.0));
    // The tangent has no finite value at a quarter turn, so the last entry is set by hand. It
    // stays above entry 399, which keeps the table rising.
    t[400] = 65536;
    return t;
  }();
  return table;
}

int32_t Saturate32(int64_t v) { return ClampTo(v, INT32_MIN, INT32_MAX); }

// A table's entries as output bytes (clamped into 0..255).
void ByteTable(const int32_t* table, uint8_t* out) {
  for (int i = 0; i < 256; ++i) out[i] = uint8_t(ClampTo(table[i], 0, 255));
}

// A table for Interpolate16 with its last entry repeated, so that the
// neighbour of the top entry needs no test.
void InterpolationTable(const int32_t* table, int32_t* out) {
  // Clamping here is what lets Interpolate return its result in 16 bits.
  for (int i = 0; i < 256; ++i) out[i] = ClampTo(table[i], 0, 255);
  out[256] = out[255];
}

// The high byte picks the entry and the low byte moves toward the next one. With entries equal to
// their index, 0x1234 gives 18 x 256 + 52, which is 0x1234 again. From 65280 up the repeated entry
// makes the step zero, so the result is entry 255 x 256.
inline uint16_t Interpolate(uint32_t v, const int32_t* t) {
  const uint32_t x = v >> 8, f = v & 0xFF;
  return uint16_t(t[x] * 256 + (t[x + 1] - t[x]) * int32_t(f));
}

void MapRow8(const uint8_t* in, uint8_t* out, size_t samples, const uint8_t* t0) {
  for (size_t i = 0; i < samples; ++i) out[i] = t0[in[i]];
}

// All three samples are read before the first is written, so a row can be mapped onto itself.
void MapRow8x3(const uint8_t* in, uint8_t* out, int32_t pixels, const uint8_t* t0, const uint8_t* t1,
               const uint8_t* t2) {
  for (int32_t i = 0; i < pixels; ++i, in += 3, out += 3) {
    const uint8_t a = t0[in[0]], b = t1[in[1]], c = t2[in[2]];
    out[0] = a;
    out[1] = b;
    out[2] = c;
  }
}

void MapRow16(const uint8_t* in, uint8_t* out, size_t samples, const int32_t* t0) {
  for (size_t i = 0; i < samples; ++i) tvx::StoreLE16(out + 2 * i, Interpolate(tvx::LoadLE16(in + 2 * i), t0));
}

void MapRow16x3(const uint8_t* in, uint8_t* out, int32_t pixels, const int32_t* t0, const int32_t* t1,
                const int32_t* t2) {
  for (int32_t i = 0; i < pixels; ++i, in += 6, out += 6) {
    const uint16_t a = Interpolate(tvx::LoadLE16(in), t0);
    const uint16_t b = Interpolate(tvx::LoadLE16(in + 2), t1);
    const uint16_t c = Interpolate(tvx::LoadLE16(in + 4), t2);
    tvx::StoreLE16(out, a);
    tvx::StoreLE16(out + 2, b);
    tvx::StoreLE16(out + 4, c);
  }
}

}  // namespace

// Forces the table to be built ahead of its first use; further calls change nothing.
void BuildSlopeTable() { Slopes(); }

int32_t SlopeTableEntry(int32_t index) { return Slopes()[size_t(ClampTo(index, 0, 400))]; }

// Shifts a setting of -200..200 onto the table: 0 gives 256, 100 gives 618, -200 gives 0. Settings
// beyond the range take the nearest end.
int32_t SlopeGain(int32_t setting) { return SlopeTableEntry(ClampTo(int64_t(setting) + 200, 0, 400)); }

// Contrast turns the line about the pivot, then the balance gain scales the result, then
// brightness is added. With contrast 50, pivot 128, balance 0 and brightness 10, level 160 goes to
// 128 + 32 x 618 / 256 = 205, then 215. Entries may leave 0..255 and are held only to 32 bits.
void BuildBccLut(ToneLut& lut, int32_t balanceRed, int32_t balanceGreen, int32_t balanceBlue,
                 int32_t contrast, int32_t brightness, int32_t pivot) {
  lut.SetIdentity();
  // Doubling lets contrast -100..100 cover the whole slope table.
  const int64_t k = SlopeGain(Saturate32(2 * int64_t(contrast)));
  const int32_t balance[3] = {balanceRed, balanceGreen, balanceBlue};
  for (int c = 0; c < 3; ++c) {
    const int64_t gain = SlopeGain(balance[c]);
    for (int64_t i = 0; i < 256; ++i) {
      const int64_t level = contrast != 0 ? pivot + (i - pivot) * k / 256 : i;
      lut.table[c][i] = Saturate32(brightness + level * gain / 256);
    }
  }
}

void BuildCorrectionLut(bool colour, ToneLut& lut, int32_t pivot, const CorrectionSettings& correction) {
  // Works on a copy, so the caller keeps its colour settings when a grey table is built.
  CorrectionSettings c = correction;
  if (!colour) c.ResetColorParts();
  BuildBccLut(lut, c.m_balanceRed, c.m_balanceGreen, c.m_balanceBlue, c.m_contrast, c.m_brightness, pivot);
  // Has to come before the curves: the entries are used as indices next, and BuildBccLut can leave
  // them negative or above 255.
  lut.Clamp();
  // The tone curves: every entry, now 0..255, picks the level of set A.
  for (int ch = 0; ch < 4; ++ch)
    for (int i = 0; i < 256; ++i) lut.table[ch][i] = c.m_toneA.table[ch][lut.table[ch][i]];
  if (colour) lut.ComposeMaster(false);
}

// Entries are used unclamped here, hence the 64-bit steps and the saturation. With entries 1 and 2
// at 10 and 20, v = 384 lies halfway and gives 3840, or 15 x 256. From 65280 up there is no next
// entry to read, so entry 255 stands in for it.
int32_t Interpolate16(uint32_t v, const int32_t* table) {
  const uint32_t x = (v >> 8) & 0xFF, f = v & 0xFF;
  const int64_t next = v >= 65280 ? table[255] : table[x + 1];
  return Saturate32(int64_t(table[x]) * 256 + (next - table[x]) * int64_t(f));
}

// Folds the master table into a copy, then stores the channels in byte order, blue first.
ByteLut::ByteLut(const ToneLut& lut, bool marking) {
  ToneLut prepared = lut;
  prepared.ComposeMaster(marking);
  const int channelOfByte[3] = {kToneBlue, kToneGreen, kToneRed};
  for (int b = 0; b < 3; ++b)
    for (int v = 0; v < 256; ++v) {
      const int32_t e = prepared.table[channelOfByte[b]][v];
      // A marked entry shows the input inverted, so 250 comes out as 5. Other entries keep their
      // low eight bits and so need to be in 0..255 by now.
      m_table[b][v] = e == ToneLut::kClipMarker ? uint8_t(~v) : uint8_t(e);
    }
}

void ByteLut::Row(const uint8_t* source, uint8_t* destination, int32_t pixels) const {
  MapRow8x3(source, destination, pixels, m_table[0], m_table[1], m_table[2]);
}

// Buffers that are empty or differ in size leave the destination untouched, with no error
// reported.
void ApplyLutToBgr24(const PixelBuffer& source, const PixelBuffer& destination, const ToneLut& lut,
                     bool marking) {
  if (source.IsEmpty() || !source.SameSize(destination) || !destination.pixels) return;
  const ByteLut table(lut, marking);
  for (int32_t y = 0; y < source.height; ++y) table.Row(source.Row(y), destination.Row(y), source.width);
}

void ApplyBccToBgr24(const PixelBuffer& source, const PixelBuffer& destination, int32_t balanceRed,
                     int32_t balanceGreen, int32_t balanceBlue, int32_t contrast, int32_t brightness,
                     int32_t pivot, bool marking) {
  ToneLut lut;
  BuildBccLut(lut, balanceRed, balanceGreen, balanceBlue, contrast, brightness, pivot);
  ApplyLutToBgr24(source, destination, lut, marking);
}

// Types other than 8- and 16-bit grey and colour return true with the destination unchanged. The
// sample order is taken from the source alone, since SameGeometry does not compare types.
bool ApplyLutToImage(const ImageRef& source, const ImageRef& destination, const ToneLut& lut) {
  if (!source.IsValid() || !destination.IsValid() || !source.SameGeometry(destination)) return false;
  const ImageLayout& l = source.layout;
  const bool grey = l.type == kImageGray8 || l.type == kImageGray16;
  const bool colour = l.type == kImageBgr8 || l.type == kImageRgb8 || l.type == kImageBgr16 ||
                      l.type == kImageRgb16;
  if (!grey && !colour) return true;
  ToneLut prepared = lut;
  // Grey records use the master table, so the other tables are folded into it first; colour
  // records have the master worked into their channels.
  if (grey) prepared.FoldToGray();
  else prepared.ComposeMaster(false);
  // Channel tables in the order the samples are stored.
  int order[3] = {kToneMaster, kToneMaster, kToneMaster};
  if (colour) {
    const bool blueFirst = IsBlueFirstType(l.type);
    order[0] = blueFirst ? kToneBlue : kToneRed;
    order[1] = kToneGreen;
    order[2] = blueFirst ? kToneRed : kToneBlue;
  }
  uint8_t bytes[3][256];
  int32_t words[3][257];
  for (int i = 0; i < 3; ++i) {
    ByteTable(prepared.table[order[i]], bytes[i]);
    InterpolationTable(prepared.table[order[i]], words[i]);
  }
  const auto map = [&](const uint8_t* in, uint8_t* out) {
    switch (l.type) {
      case kImageGray8: MapRow8(in, out, size_t(l.width), bytes[0]); break;
      case kImageGray16: MapRow16(in, out, size_t(l.width), words[0]); break;
      case kImageBgr8:
      case kImageRgb8: MapRow8x3(in, out, l.width, bytes[0], bytes[1], bytes[2]); break;
      // The early return above leaves just the two 16-bit colour types for this case.
      default: MapRow16x3(in, out, l.width, words[0], words[1], words[2]); break;
    }
  };
  // When both records share a store, the rows are mapped in place.
  return source.ForEachRowInto(destination, map);
}

// The mean is truncated, and an empty buffer gives 0. The 32-bit row sum has room for 16,843,009
// white pixels.
int32_t AverageLuminance(const PixelBuffer& bgr24) {
  if (bgr24.IsEmpty()) return 0;
  uint64_t sum = 0;
  for (int32_t y = 0; y < bgr24.height; ++y) {
    const uint8_t* p = bgr24.Row(y);
    uint32_t rowSum = 0;
    for (int32_t x = 0; x < bgr24.width; ++x, p += 3) rowSum += uint32_t(Luminance8(p[2], p[1], p[0]));
    sum += rowSum;
  }
  return int32_t(sum / (uint64_t(bgr24.width) * uint64_t(bgr24.height)));
}

namespace {

// Looks for the first single level whose own count reaches clip; counts are not accumulated. If
// none does, the result is 0, and HighPoint likewise gives 255, which leaves the full range.
int32_t LowPoint(const uint32_t* h, uint32_t clip) {
  for (int i = 0; i < 256; ++i)
    if (h[i] >= clip) return i;
  return 0;
}

int32_t HighPoint(const uint32_t* h, uint32_t clip) {
  for (int i = 255; i >= 0; --i)
    if (h[i] >= clip) return i;
  return 255;
}

bool Agree(const int32_t (&p)[3]) {
  return std::abs(p[0] - p[1]) <= 5 && std::abs(p[1] - p[2]) <= 5 && std::abs(p[2] - p[0]) <= 5;
}

}  // namespace

// Finds black and white points per channel and from the averaged histogram. Lows of 10, 12 and 14
// agree within 5, so the channels share the averaged black point and the colour balance is not
// shifted there; with 10, 12 and 16 each keeps its own. Highs are judged separately in the same
// way. Without colour only the master channel is set.
void AutoLevels(bool colour, const uint32_t* red, const uint32_t* green, const uint32_t* blue,
                CorrectionLevels& levels, uint32_t clipCount) {
  uint32_t grey[256];
  for (int i = 0; i < 256; ++i) grey[i] = uint32_t((uint64_t(red[i]) + green[i] + blue[i]) / 3);
  levels.Reset();
  const int32_t greyLow = LowPoint(grey, clipCount), greyHigh = HighPoint(grey, clipCount);
  if (!colour) {
    levels.channel[kToneMaster].inputBlack = greyLow;
    levels.channel[kToneMaster].inputWhite = greyHigh;
    return;
  }
  const uint32_t* h[3] = {red, green, blue};
  int32_t low[3], high[3];
  for (int c = 0; c < 3; ++c) {
    low[c] = LowPoint(h[c], clipCount);
    high[c] = HighPoint(h[c], clipCount);
  }
  const bool lowsAgree = Agree(low), highsAgree = Agree(high);
  for (int c = 0; c < 3; ++c) {
    levels.channel[c].inputBlack = lowsAgree ? greyLow : low[c];
    levels.channel[c].inputWhite = highsAgree ? greyHigh : high[c];
  }
  levels.channel[kToneMaster].inputWhite = 255;
}

// Picks the contrast whose slope stretches the luminance range to 255, then the brightness that
// brings the darkest level to about 0. For levels 50 to 200 and pivot 128 the contrast is 32, the
// gain 432 and the brightness 131 - 128 = 3; BuildBccLut then sends 50 to 0 and 200 to 252.
void AutoContrast(const PixelBuffer& bgr24, int32_t pivot, CorrectionSettings& correction) {
  correction.m_contrast = 0;
  correction.m_brightness = 0;
  if (bgr24.IsEmpty()) return;
  int32_t lo = 255, hi = 0;
  for (int32_t y = 0; y < bgr24.height; ++y) {
    const uint8_t* p = bgr24.Row(y);
    for (int32_t x = 0; x < bgr24.width; ++x, p += 3) {
      const int32_t l = Luminance8(p[2], p[1], p[0]);
      lo = std::min(lo, l);
      hi = std::max(hi, l);
    }
  }
  // A flat image keeps both settings at 0; going on would divide by zero.
  if (hi == lo) return;
  constexpr double kQuarterTurn = 0.7853981635;
  const int32_t contrast =
      int32_t(std::trunc((std::atan2(255.0 / (hi - lo), 1.0) - kQuarterTurn) * 100.0 / kQuarterTurn));
  // Doubled as in BuildBccLut, so the brightness is worked out for the gain that will be applied.
  const int64_t k = SlopeGain(2 * contrast);
  // floor(-(K x (Ymin - p)) / 256): the stored settings were made with an
  // arithmetic shift, which rounds toward minus infinity.
  const int64_t scaled = -(k * (lo - pivot));
  // Division truncates toward zero, so negatives are rounded by hand: -300 gives -(555 / 256) =
  // -2.
  const int64_t floorDiv = scaled >= 0 ? scaled / 256 : -((-scaled + 255) / 256);
  correction.m_contrast = ClampTo(contrast, -100, 100);
  correction.m_brightness = ClampTo(floorDiv - pivot, -100, 100);
}

namespace {

// Gamma is held in hundredths. The lower bound of 1 keeps the ratio above zero for the division in
// MapLevelsInput.
double GammaRatio(const LevelsChannel& l) { return ClampTo(l.gamma, 1, 999) / 100.0; }

}  // namespace

// The two early returns also guarantee that white lies above black at the division. With black 20,
// white 220 and gamma 200, 120 becomes 127 and then 179. Gamma 100 skips the floating-point step.
int32_t MapLevelsInput(int32_t v, const LevelsChannel& l) {
  if (v <= l.inputBlack) return 0;
  if (v >= l.inputWhite) return 255;
  const int64_t e = (int64_t(v) - l.inputBlack) * 255 / (int64_t(l.inputWhite) - l.inputBlack);
  if (ClampTo(l.gamma, 1, 999) == 100) return int32_t(e);
  return int32_t(std::trunc(255.0 * std::pow(double(e) / 255.0, 1.0 / GammaRatio(l))));
}

// Undoes the gamma first, then the stretch. Truncation makes it approximate: for the same settings
// 179 goes to 125 and then 118, not 120. The input is clamped only when a gamma applies, to keep a
// negative base out of pow; otherwise values outside 0..255 extend the line.
int32_t UnmapLevelsInput(int32_t v, const LevelsChannel& l) {
  int64_t mapped = v;
  if (ClampTo(l.gamma, 1, 999) != 100) {
    const double g = GammaRatio(l);
    const double level = std::min(std::max(v, 0), 255);
    mapped = int64_t(std::trunc(std::pow(level, g) / std::pow(255.0, g - 1.0)));
  }
  return Saturate32(l.inputBlack + (int64_t(l.inputWhite) - l.inputBlack) * mapped / 255);
}

// The ends return the output points exactly. With black 30 and white 230, 128 gives 130; a black
// above white reverses the scale.
int32_t MapLevelsOutput(int32_t v, const LevelsChannel& l) {
  if (v <= 0) return l.outputBlack;
  if (v > 254) return l.outputWhite;
  return Saturate32(l.outputBlack + (int64_t(l.outputWhite) - l.outputBlack) * v / 255);
}

int32_t UnmapLevelsOutput(int32_t v, const LevelsChannel& l) {
  const int64_t span = int64_t(l.outputWhite) - l.outputBlack;
  // Equal output points have no slope to invert, so the value is split at that level instead.
  if (span == 0) return v <= l.outputBlack ? 0 : 255;
  return ClampTo((int64_t(v) - l.outputBlack) * 255 / span, 0, 255);
}

/*
 * Changes pixel colours in two ways: by turning and scaling them in a polar form of angle, radius
 * and luminance, and by moving red, green and blue where a channel is the largest or smallest. For
 * 8-bit hue work and for selective colour the settings are first turned into prepared state, which
 * the row methods then only read; the 16-bit hue row works from the settings directly. The buffer
 * and image functions check their arguments, choose the channel order and drive the rows. The
 * automatic saturation measures a tone-corrected copy in the same polar form and writes its result
 * into the settings.
 */
#include "ColorCorrection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "IntegerClamp.h"
#include "PolarColor.h"
#include "ToneEngine.h"

namespace {

// Whole 256ths of a turn of a hue in degrees.
int32_t HueSteps(int32_t hue) { return int32_t(int64_t(hue) * 256 / 360); }

}  // namespace

// The remainder is taken twice because C++ keeps the sign of a negative number: hue -90 gives -64
// steps, which become 192, so m_shift stays in 0..255. The bounds on the lift keep its later sum
// with the luminance far inside 32 bits.
HueSaturation8::HueSaturation8(int32_t hue, int32_t saturation, int32_t lightness, bool marking)
    : m_shift((HueSteps(hue) % 256 + 256) % 256), m_lift(ClampTo(2 * int64_t(lightness), -1024, 1024)) {
  const int64_t gain = int64_t(saturation) + 100;
  for (int i = 0; i < 256; ++i) {
    // Saturation 50 makes the gain 150: radius 100 becomes 150, and radius 200 becomes 300, stored
    // as 255 or, with marking, as -1. A saturation below -100 makes the gain negative and the
    // radius 0.
    const int64_t r = gain * i / 100;
    m_radius[i] = int16_t(r > 255 ? (marking ? -1 : 255) : r < 0 ? 0 : r);
  }
}

// Each pixel is read whole before its three bytes are written, so in and out may be the same row.
void HueSaturation8::Row(const uint8_t* in, uint8_t* out, size_t pixels, ChannelOrder o) const {
  const PolarTables& t = BuildPolarTables();
  for (size_t x = 0; x < pixels; ++x, in += 3, out += 3) {
    const Polar8 p = ToPolarPixel8(t, in[o.red], in[o.green], in[o.blue]);
    // The mask wraps the sum around the turn: angle 200 with shift 100 gives 300, which becomes
    // 44.
    const int32_t k = (p.angle + m_shift) & 255;
    const int32_t r = m_radius[p.radius];
    uint8_t red, green, blue;
    if (r < 0) FromPolarPixel8(t, k, 0, 255, red, green, blue);
    else FromPolarPixel8(t, k, r, std::min(std::max(p.luminance + m_lift, 0), 255), red, green, blue);
    out[o.red] = red;
    out[o.green] = green;
    out[o.blue] = blue;
  }
}

void HueSaturationRow8(const uint8_t* in, uint8_t* out, size_t rowBytes, ChannelOrder o, int32_t hue,
                       int32_t saturation, int32_t lightness, bool marking) {
  // The radius table is rebuilt on each call, so a loop over many rows does better to keep one
  // HueSaturation8.
  HueSaturation8(hue, saturation, lightness, marking).Row(in, out, rowBytes / 3, o);
}

void HueSaturationRow16(const uint8_t* in, uint8_t* out, size_t rowBytes, ChannelOrder o, int32_t hue,
                        int32_t saturation, int32_t lightness, bool marking) {
  // The hue is cut to whole 256ths before it is scaled to a turn of 65536, so both depths turn by
  // the same angle: hue 1 gives 0 steps and no turn, hue 2 gives one step, here 256.
  const int64_t shift = int64_t(HueSteps(hue)) * 256;
  // A gain of 32767 times a radius of 65535 is 2147385345, which still fits a signed 32-bit
  // product; a larger or a negative gain takes the 64-bit branch below.
  const int64_t gain = int64_t(saturation) + 100;
  const int64_t lift = 512 * int64_t(lightness);
  const size_t pixels = rowBytes / 6;
  for (size_t x = 0; x < pixels; ++x, in += 6, out += 6) {
    const Polar16 p = ToPolarPixel16(tvx::LoadLE16(in + 2 * o.red), tvx::LoadLE16(in + 2 * o.green),
                                     tvx::LoadLE16(in + 2 * o.blue));
    const int32_t angle = int32_t(((p.angle + shift) % 65536 + 65536) % 65536);
    // Within 32 bits for every saturation the palettes set.
    int64_t r = gain >= 0 && gain <= 32767 ? int32_t(gain) * int32_t(p.radius) / 100 : gain * p.radius / 100;
    int32_t y;
    // Only a radius past the end marks the pixel; a luminance that the lift pushes out of range is
    // clamped instead.
    if (r > 65535 && marking) {
      r = 0;
      y = 65535;
    } else {
      r = std::min<int64_t>(std::max<int64_t>(r, 0), 65535);
      y = ClampTo(p.luminance + lift, 0, 65535);
    }
    uint16_t red, green, blue;
    FromPolarPixel16(angle, int32_t(r), y, red, green, blue);
    tvx::StoreLE16(out + 2 * o.red, red);
    tvx::StoreLE16(out + 2 * o.green, green);
    tvx::StoreLE16(out + 2 * o.blue, blue);
  }
}

void ApplyHueSaturationToBgr24(const PixelBuffer& source, const PixelBuffer& destination, int32_t hue,
                               int32_t saturation, int32_t lightness, bool marking) {
  if (source.IsEmpty() || !source.SameSize(destination) || !destination.pixels) return;
  const size_t rowBytes = size_t(source.width) * 3;
  const HueSaturation8 adjust(hue, saturation, lightness, marking);
  for (int32_t y = 0; y < source.height; ++y) {
    if (hue == 0 && saturation == 0 && lightness == 0) {
      // Equal row addresses mean the picture is adjusted in place, so neutral settings leave
      // nothing to copy.
      if (source.Row(y) != destination.Row(y)) std::memmove(destination.Row(y), source.Row(y), rowBytes);
    } else {
      adjust.Row(source.Row(y), destination.Row(y), size_t(source.width), kBlueFirst);
    }
  }
}

bool ApplyHueSaturationToImage(const ImageRef& source, const ImageRef& destination, int32_t hue,
                               int32_t saturation, int32_t lightness, bool marking) {
  if (!source.IsValid() || !destination.IsValid() || !source.SameGeometry(destination)) return false;
  // Neutral settings, like unsupported types below, count as success without a write to the
  // destination, whereas the 24-bit function copies its source.
  if (hue == 0 && saturation == 0 && lightness == 0) return true;
  const ImageLayout& l = source.layout;
  const bool eight = l.type == kImageBgr8 || l.type == kImageRgb8;
  const bool sixteen = l.type == kImageBgr16 || l.type == kImageRgb16;
  if (!eight && !sixteen) return true;
  const ChannelOrder order = IsBlueFirstType(l.type) ? kBlueFirst : kRedFirst;
  const size_t rowBytes = l.PixelBytes();
  const HueSaturation8 adjust8(hue, saturation, lightness, marking);
  const auto adjust = [&](const uint8_t* in, uint8_t* out) {
    if (eight) adjust8.Row(in, out, size_t(l.width), order);
    else HueSaturationRow16(in, out, rowBytes, order, hue, saturation, lightness, marking);
  };
  return source.ForEachRowInto(destination, adjust);
}

void AutoSaturation(const PixelBuffer& bgr24, int32_t pivot, CorrectionSettings& correction) {
  // Cleared before the early return, so an empty picture also ends with all three at 0.
  correction.m_hue = 0;
  correction.m_lightness = 0;
  correction.m_saturation = 0;
  if (bgr24.IsEmpty()) return;
  const int32_t w = bgr24.width, h = bgr24.height;
  // The picture as the correction shows it, then its chroma radii.
  std::vector<uint8_t> corrected(size_t(w) * 3 * h);
  const PixelBuffer copy{corrected.data(), w, h, ptrdiff_t(w) * 3};
  ToneLut lut;
  BuildCorrectionLut(true, lut, pivot, correction);
  ApplyLutToBgr24(bgr24, copy, lut, false);
  const PolarTables& t = BuildPolarTables();
  std::vector<uint8_t> radius(size_t(w) * h);
  int32_t peak = 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* p = copy.Row(y);
    for (int32_t x = 0; x < w; ++x, p += 3) {
      const uint8_t r = ToPolarPixel8(t, p[2], p[1], p[0]).radius;
      radius[size_t(y) * w + x] = r;
      peak = std::max<int32_t>(peak, r);
    }
  }
  // The peak of the 3 x 3 mean (neighbours outside the picture count 0).
  int32_t smoothedPeak = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int32_t sum = 0;
      for (int32_t yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy)
        for (int32_t xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx)
          sum += radius[size_t(yy) * w + xx];
      // The divisor stays 9 at the borders, where fewer values are added: in an even area of
      // radius 90 a corner sums four values to 360 and gets about 40.
      const int32_t mean = ClampTo(int64_t(sum * (1.0 / 9.0)), 0, 255);
      smoothedPeak = std::max(smoothedPeak, mean);
    }
  // This also guards the division below. A lone pixel of radius 8 among greys has a mean of 8 / 9,
  // cut to 0, and so leaves the saturation at 0.
  if (smoothedPeak == 0) return;
  // A peak of 120 over a smoothed peak of 80 gives 150 - 100 = 50. The mean cannot exceed the
  // peak, so the result is never negative.
  correction.m_saturation = ClampTo(int64_t(peak) * 100 / smoothedPeak - 100, -100, 100);
}

// Black goes into cyan, magenta and yellow; the primary groups act
// against their colour, hence the sign.
SelectiveColor::SelectiveColor(const CorrectionSettings& correction) {
  for (int g = 0; g < kGroupCount; ++g) {
    const SelectiveColorGroup& s = correction.m_selective[g];
    const double sign = g < kGroupCyan ? -1.0 : 1.0;
    // Red group cyan 20 with black 10 gives m_c = -30 and, with no magenta, m_m = -10. Black can
    // also cancel an ink; a group whose three sums are all 0 gets no mask bit.
    m_c[g] = sign * (double(s.cyan) + s.black);
    m_m[g] = sign * (double(s.magenta) + s.black);
    m_y[g] = sign * (double(s.yellow) + s.black);
    if (m_c[g] != 0 || m_m[g] != 0 || m_y[g] != 0) m_mask |= 1u << g;
  }
}

// One pixel; the channel values are 0..full. A pixel no active group aims
// at is left at once.
inline void SelectiveColor::Adjust(double full, int32_t& r, int32_t& gr, int32_t& b) const {
  // Ties set several bits. A grey pixel matches all six groups, but its weights below come out as
  // 0, so it does not change.
  const int32_t top = std::max(r, std::max(gr, b)), bottom = std::min(r, std::min(gr, b));
  const unsigned aimed = ((r == top ? 1u : 0u) | (gr == top ? 2u : 0u) | (b == top ? 4u : 0u) |
                          (r == bottom ? 8u : 0u) | (gr == bottom ? 16u : 0u) | (b == bottom ? 32u : 0u)) &
                         m_mask;
  if (!aimed) return;
  const double R = r, G = gr, B = b;
  double dR = 0, dG = 0, dB = 0;
  const double value[3] = {R, G, B};
  for (int i = 0; i < 3; ++i) {
    if (!(aimed & (1u << i))) continue;
    // The weight is the lead of the largest channel over the mean of the other two. For (200, 100,
    // 50) at full 255 it is 125 / 255 = 0.49; red group cyan 20 then gives dR = -19.6, and red
    // ends at 181.
    const double a = (value[i] - (value[(i + 1) % 3] + value[(i + 2) % 3]) / 2) / full;
    dR += m_c[i] * a * 0.01 * R;
    dG += m_m[i] * a * 0.01 * G;
    dB += m_y[i] * a * 0.01 * B;
  }
  // The complements' largest is the channels' smallest.
  const double C = full - R, M = full - G, Yc = full - B;
  const double comp[3] = {C, M, Yc};
  for (int i = 0; i < 3; ++i) {
    const int grp = kGroupCyan + i;
    if (!(aimed & (1u << grp))) continue;
    const double a = (comp[i] - (comp[(i + 1) % 3] + comp[(i + 2) % 3]) / 2) / full;
    // The change scales with the ink already there, so a channel at full does not move. For (50,
    // 100, 200) with cyan group cyan 20, C is 205, the weight 100 / 255 and dR about -16.1, so red
    // ends at 34.
    dR -= m_c[grp] * a * 0.01 * C;
    dG -= m_m[grp] * a * 0.01 * M;
    dB -= m_y[grp] * a * 0.01 * Yc;
  }
  // All groups worked from the original R, G and B and only summed their changes, so their order
  // does not affect the result beyond rounding.
  const int64_t f = int64_t(full);
  // The adjustments stay far inside 64 bits: converting truncates toward
  // zero as trunc does.
  r = ClampTo(r + int64_t(dR), 0, f);
  gr = ClampTo(gr + int64_t(dG), 0, f);
  b = ClampTo(b + int64_t(dB), 0, f);
}

// A depth other than 8 or 16 leaves the row untouched.
void SelectiveColor::Row(uint8_t* p, ChannelOrder o, int32_t width, int32_t bits) const {
  if (IsEmpty()) return;
  if (bits == 8) {
    for (int32_t x = 0; x < width; ++x, p += 3) {
      int32_t r = p[o.red], g = p[o.green], b = p[o.blue];
      Adjust(255.0, r, g, b);
      p[o.red] = uint8_t(r);
      p[o.green] = uint8_t(g);
      p[o.blue] = uint8_t(b);
    }
  } else if (bits == 16) {
    for (int32_t x = 0; x < width; ++x, p += 6) {
      int32_t r = tvx::LoadLE16(p + 2 * o.red), g = tvx::LoadLE16(p + 2 * o.green),
              b = tvx::LoadLE16(p + 2 * o.blue);
      Adjust(65535.0, r, g, b);
      tvx::StoreLE16(p + 2 * o.red, uint16_t(r));
      tvx::StoreLE16(p + 2 * o.green, uint16_t(g));
      tvx::StoreLE16(p + 2 * o.blue, uint16_t(b));
    }
  }
}

void SelectiveColorRows(uint8_t* pixels, bool redFirst, int32_t width, int32_t rows, int32_t bits,
                        ptrdiff_t stride, const CorrectionSettings& correction) {
  const SelectiveColor adjust(correction);
  if (adjust.IsEmpty() || !pixels) return;
  const ChannelOrder order = redFirst ? kRedFirst : kBlueFirst;
  // The stride is signed: pixels points at row 0, and a negative stride walks towards lower
  // addresses.
  for (int32_t y = 0; y < rows; ++y) adjust.Row(pixels + y * stride, order, width, bits);
}

bool ApplySelectiveColorToImage(const ImageRef& image, const CorrectionSettings& correction) {
  if (!image.IsValid()) return false;
  const ImageLayout& l = image.layout;
  if (correction.AllSelectiveColorZero() || l.channels != 3 || (l.bitsPerSample != 8 && l.bitsPerSample != 16))
    return true;
  const SelectiveColor adjust(correction);
  const ChannelOrder order = IsBlueFirstType(l.type) ? kBlueFirst : kRedFirst;
  // Each pixel depends on itself alone, so the rows can be taken in whatever order they are
  // stored.
  return image.ForEachStoredRow([&](uint8_t* row) { adjust.Row(row, order, l.width, l.bitsPerSample); });
}

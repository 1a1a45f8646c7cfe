// The colour side of the correction engine: hue, saturation and lightness
// in the polar form, the automatic saturation, and selective colour (cyan,
// magenta, yellow and black aimed at pixels dominated by one primary or
// secondary colour); on 24-bit buffers and on records of 8 or 16 bits per
// channel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CorrectionSettings.h"
#include "ImageRows.h"
#include "PixelBuffer.h"

// Channel positions of red, green and blue within a pixel.
struct ChannelOrder {
  int32_t red, green, blue;
};
constexpr ChannelOrder kBlueFirst = {2, 1, 0};
constexpr ChannelOrder kRedFirst = {0, 1, 2};

// Hue, saturation and lightness made ready once for many rows of 8-bit
// pixels (the hue as a turn of the angle, the saturation as a table of new
// radii).
class HueSaturation8 {
public:
  HueSaturation8(int32_t hue, int32_t saturation, int32_t lightness, bool marking);
  void Row(const uint8_t* source, uint8_t* destination, size_t pixels, ChannelOrder order) const;

private:
  int32_t m_shift;
  int32_t m_lift;
  int16_t m_radius[256];  // -1: the pixel is marked white
};

// Selective colour made ready once for many rows.
class SelectiveColor {
public:
  explicit SelectiveColor(const CorrectionSettings& correction);
  bool IsEmpty() const { return m_mask == 0; }
  // width pixels of 3 samples of 8 or 16 bits, in place.
  void Row(uint8_t* pixels, ChannelOrder order, int32_t width, int32_t bits) const;

private:
  void Adjust(double full, int32_t& r, int32_t& g, int32_t& b) const;

  double m_c[kGroupCount], m_m[kGroupCount], m_y[kGroupCount];
  // Bit i for primary group i (acting where channel i is the largest), bit
  // 3 + i for secondary group i (where channel i is the smallest).
  unsigned m_mask = 0;
};

// rowBytes / 3 pixels of 8 bits. With marking a pixel whose saturation
// would clip turns white.
void HueSaturationRow8(const uint8_t* source, uint8_t* destination, size_t rowBytes, ChannelOrder order,
                       int32_t hue, int32_t saturation, int32_t lightness, bool marking);
// rowBytes / 6 pixels of little-endian 16-bit samples.
void HueSaturationRow16(const uint8_t* source, uint8_t* destination, size_t rowBytes, ChannelOrder order,
                        int32_t hue, int32_t saturation, int32_t lightness, bool marking);

// 24-bit buffers of the same size (blue first); with all three settings 0
// the source is copied unchanged.
void ApplyHueSaturationToBgr24(const PixelBuffer& source, const PixelBuffer& destination, int32_t hue,
                               int32_t saturation, int32_t lightness, bool marking);
// Records of types 11 and 16 (8 bits) and 13 and 18 (16 bits); other types
// and all-zero settings are left as they are. False when a record is
// invalid, the geometries differ or a row cannot be reached.
bool ApplyHueSaturationToImage(const ImageRef& source, const ImageRef& destination, int32_t hue,
                               int32_t saturation, int32_t lightness, bool marking);

// Sets the correction's saturation from how far the corrected buffer's
// most saturated pixel stands above its 3 x 3 smoothed neighbourhood, and
// clears hue and lightness. A grey picture leaves the saturation at 0.
void AutoSaturation(const PixelBuffer& bgr24, int32_t pivot, CorrectionSettings& correction);

// Adjusts rows of 3-channel pixels in place (8 or 16 bits per sample,
// red first or blue first); nothing when all six groups are zero.
void SelectiveColorRows(uint8_t* pixels, bool redFirst, int32_t width, int32_t rows, int32_t bits,
                        ptrdiff_t stride, const CorrectionSettings& correction);
// The same on a colour record in its own channel order; grey and palette
// records are left as they are.
bool ApplySelectiveColorToImage(const ImageRef& image, const CorrectionSettings& correction);

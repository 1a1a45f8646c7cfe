// The tone side of the correction engine: the look-up table built from
// colour balance, contrast, brightness and the tone tables, its
// application to 24-bit bitmaps and to image records of every scanned type,
// the levels mapping of the curve control, clip marking, and the automatic
// levels and contrast.
#pragma once

#include <cstdint>

#include "CorrectionSettings.h"
#include "ImageRows.h"
#include "PixelBuffer.h"

// The slope table: 401 gains in 1/256, entry i = trunc(tan(i x pi / 800) x
// 256), entry 400 = 65536, entry 200 = 256 (gain 1). Built once, on first
// use; read-only afterwards.
void BuildSlopeTable();
int32_t SlopeTableEntry(int32_t index);
// The gain of a signed setting: entry 200 + setting (held inside the table).
int32_t SlopeGain(int32_t setting);

// The colour-balance, contrast and brightness curve, from identity; the
// master table stays identity and nothing is clamped.
void BuildBccLut(ToneLut& lut, int32_t balanceRed, int32_t balanceGreen, int32_t balanceBlue,
                 int32_t contrast, int32_t brightness, int32_t pivot);
// The look-up table of a whole correction: balance, contrast and
// brightness, clamped, then through tone table set A; composed for colour
// images. A monochrome image (colour false) ignores the colour parts.
void BuildCorrectionLut(bool colour, ToneLut& lut, int32_t pivot, const CorrectionSettings& correction);

// A 16-bit sample through a 256-entry table, interpolating on the low byte.
int32_t Interpolate16(uint32_t v, const int32_t* table);

// A table made ready for 24-bit rows (blue, green, red bytes): composed,
// and with marking a marked entry giving the input byte inverted.
class ByteLut {
public:
  ByteLut(const ToneLut& lut, bool marking);
  void Row(const uint8_t* source, uint8_t* destination, int32_t pixels) const;

private:
  uint8_t m_table[3][256];  // by byte position in the pixel
};

// Every pixel of a 24-bit source through the table into a destination of
// the same size (blue through the blue table, and so on). With marking a
// marked entry outputs the inverted input byte, so clipped areas show.
// Source and destination may be the same.
void ApplyLutToBgr24(const PixelBuffer& source, const PixelBuffer& destination, const ToneLut& lut,
                     bool marking);
// BuildBccLut from identity, unclamped, then ApplyLutToBgr24: the
// brightness, contrast and variation previews, where marking shows what the
// settings push off the scale.
void ApplyBccToBgr24(const PixelBuffer& source, const PixelBuffer& destination, int32_t balanceRed,
                     int32_t balanceGreen, int32_t balanceBlue, int32_t contrast, int32_t brightness,
                     int32_t pivot, bool marking);
// The table on a record of any scanned type (8- and 16-bit grey and
// colour, either channel order), row by row; other types are left as they
// are. Source and destination may be the same record. False when either
// is invalid, they differ in geometry, or a row cannot be reached.
bool ApplyLutToImage(const ImageRef& source, const ImageRef& destination, const ToneLut& lut);

// Integer mean luminance of a 24-bit buffer, 0 when empty.
int32_t AverageLuminance(const PixelBuffer& bgr24);

// Levels from three 256-bin histograms: the first bin from either end
// holding at least clipCount, black and white points shared when the
// channels agree within 5.
void AutoLevels(bool colour, const uint32_t* red, const uint32_t* green, const uint32_t* blue,
                CorrectionLevels& levels, uint32_t clipCount);
// Contrast and brightness that stretch the buffer's luminance range to the
// full scale about the pivot.
void AutoContrast(const PixelBuffer& bgr24, int32_t pivot, CorrectionSettings& correction);

// The levels mapping of one level value. Equal ends give a step (0 at or
// below, 255 above); a gamma outside 1..999 is taken as the nearest bound.
int32_t MapLevelsInput(int32_t v, const LevelsChannel& levels);
int32_t UnmapLevelsInput(int32_t v, const LevelsChannel& levels);
int32_t MapLevelsOutput(int32_t v, const LevelsChannel& levels);
int32_t UnmapLevelsOutput(int32_t v, const LevelsChannel& levels);

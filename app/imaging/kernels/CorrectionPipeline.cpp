#include "CorrectionPipeline.h"

#include <algorithm>

#include "ColorCorrection.h"
#include "ToneEngine.h"
#include "UnsharpMask.h"

int32_t PreviewUnsharpRadius(const CorrectionSettings& c) {
  if (c.m_previewReferenceWidth <= 0 || c.m_outputReferenceWidth <= 0) return c.m_unsharpRadius;
  const int64_t scaled = int64_t(c.m_unsharpRadius) * c.m_previewReferenceWidth / c.m_outputReferenceWidth;
  // A small preview keeps a trace of the sharpening the saved image has.
  return int32_t(c.m_unsharpRadius >= 1 ? std::max<int64_t>(scaled, 1) : scaled);
}

void ApplyCorrectionToBgr24(bool colour, const PixelBuffer& source, const PixelBuffer& destination,
                            int32_t pivot, const CorrectionSettings& c) {
  if (source.IsEmpty() || !source.SameSize(destination) || !destination.pixels) return;
  ToneLut lut;
  BuildCorrectionLut(colour, lut, pivot, c);
  // Tone, hue and saturation, selective colour: one row at a time through
  // all three while it is in the cache.
  const ByteLut table(lut, false);
  const bool hueSaturation = c.m_hue || c.m_saturation || c.m_lightness;
  const HueSaturation8 adjust(c.m_hue, c.m_saturation, c.m_lightness, false);
  const SelectiveColor selective(c);
  for (int32_t y = 0; y < destination.height; ++y) {
    uint8_t* row = destination.Row(y);
    table.Row(source.Row(y), row, destination.width);
    if (hueSaturation) adjust.Row(row, row, size_t(destination.width), kBlueFirst);
    selective.Row(row, kBlueFirst, destination.width, 8);
  }
  if (c.m_unsharpAmount >= 1) {
    // The mask works on rows in memory order; its blur is the same either
    // way up.
    const bool upward = destination.stride < 0;
    uint8_t* first = upward ? destination.Row(destination.height - 1) : destination.pixels;
    const size_t stride = size_t(upward ? -destination.stride : destination.stride);
    UnsharpMaskBuffer({c.m_unsharpAmount, PreviewUnsharpRadius(c), c.m_unsharpThreshold, c.m_unsharpMinimumLevel},
                      first, destination.width, destination.height, stride, 3, 8);
  }
}

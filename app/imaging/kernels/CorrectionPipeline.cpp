#include "CorrectionPipeline.h"

#include "ColorCorrection.h"
#include "ToneEngine.h"
#include "UnsharpMask.h"

int32_t PreviewUnsharpRadius(const CorrectionSettings& c) {
  if (c.m_previewReferenceWidth <= 0) return c.m_unsharpRadius;
  return int32_t(int64_t(c.m_unsharpRadius) * c.m_outputReferenceWidth / c.m_previewReferenceWidth);
}

void ApplyCorrectionToBgr24(bool colour, const PixelBuffer& source, const PixelBuffer& destination,
                            int32_t pivot, const CorrectionSettings& c) {
  if (source.IsEmpty() || !source.SameSize(destination) || !destination.pixels) return;
  ToneLut lut;
  BuildCorrectionLut(colour, lut, pivot, c);
  ApplyLutToBgr24(source, destination, lut, false);
  if (c.m_hue || c.m_saturation || c.m_lightness)
    ApplyHueSaturationToBgr24(destination, destination, c.m_hue, c.m_saturation, c.m_lightness, false);
  SelectiveColorRows(destination.pixels, false, destination.width, destination.height, 8, destination.stride, c);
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

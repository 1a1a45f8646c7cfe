// The preview pipeline: a whole correction on a 24-bit picture, in the
// order the previews have always shown it (tone table, hue and saturation,
// selective colour, unsharp mask with the radius scaled to the preview).
#pragma once

#include <cstdint>

#include "CorrectionSettings.h"
#include "PixelBuffer.h"

// source and destination are 24-bit and of the same size (they may be the
// same buffer); colour false is a monochrome picture.
void ApplyCorrectionToBgr24(bool colour, const PixelBuffer& source, const PixelBuffer& destination,
                            int32_t pivot, const CorrectionSettings& correction);

// The unsharp radius for a preview: radius x preview width / output width
// (whole tenths), so that the halo covers the same share of the picture as
// in the saved image; at least 1 where the radius is, and the radius itself
// while either width is not set.
int32_t PreviewUnsharpRadius(const CorrectionSettings& correction);

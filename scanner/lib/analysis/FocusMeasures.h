// Two measures of a focus strip: the sharpness the focus search compares and
// the display gain that brightens the strip for the program. Each reads three
// one-line planes (sample address, sample count in the width, bytes per
// sample, pixel step).
#pragma once

#include <cstdint>

#include "FrameAnalysisRecords.h"

namespace tvx::analysis {

// Per plane the sum of |2·s[k] − s[k−1] − s[k+1]| over the inner samples;
// (3·sum R + 6·sum G + sum B) / 10, divided by 256 when the first plane is
// 16-bit, and its truncated square root. Pixel steps in bytes. -1 when a
// plane has no sample address.
int SharpnessMeasure(const ImagePlane planes[3], uint32_t* measure);

// full × 0.5019607843137255 / the largest sample of the three planes (at least
// 1), at most 7.0; full is 255 or 65535 by the first plane's sample size.
// The pixel step counts bytes for 8-bit samples and samples for 16-bit ones.
// -1 when a plane has no sample address.
int DisplayGain(const ImagePlane planes[3], double* gain);

}  // namespace tvx::analysis

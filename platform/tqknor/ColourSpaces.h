// The output colour spaces behind the colour-space codes 17 to 25, and the
// scanner's own input profiles, as matrix/TRC profiles.
#pragma once

#include <cstdint>
#include <vector>

#include "IccWriter.h"

namespace tqknor {

// The profile parameters of a colour-space code; false for a code without a space.
bool ColourSpaceParams(int32_t code, RgbProfileParams* params);

// The profile bytes of a colour-space code; empty for a code without a space.
std::vector<uint8_t> BuildColourSpaceProfile(int32_t code);

// The scanner's input profiles. Negative film reaches colour matching after
// the negative tone curve, already display-encoded: its profile is sRGB-like.
// Positive film reaches it as linear scanner data: its curve is the positive
// film tone curve followed by the sRGB decoding, so that a grey wedge keeps
// the tone it gets without colour matching when matched into sRGB.
enum class FilmProfile { kNegative, kPositive };
RgbProfileParams ScannerProfileParams(FilmProfile film);
std::vector<uint8_t> BuildScannerProfile(FilmProfile film);

// The positive film tone curve on a 0..1 scale (linear scanner value to
// delivered value), as the scanner library samples it.
double PositiveFilmTone(double linear);

}  // namespace tqknor

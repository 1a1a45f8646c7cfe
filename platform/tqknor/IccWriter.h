// Writes matrix/TRC RGB profiles (ICC version 2.1): the nine output colour
// spaces that the library hands out and the scanner's own input profiles.
// Portable (no Windows header), so that the build-time profile tool on the
// build host and the library produce the same bytes for the same space.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tqknor {

// Device-class signatures of the ICC header.
constexpr uint32_t kClassInput = 0x73636E72;    // 'scnr'
constexpr uint32_t kClassDisplay = 0x6D6E7472;  // 'mntr'

struct Chromaticity {
  double x;
  double y;
};

// A tone response: a pure gamma when `table` is empty, else a sampled curve
// (device value i / (n - 1) -> linear value table[i] / 65535).
struct ToneResponse {
  double gamma = 1.0;
  std::vector<uint16_t> table;
};

struct RgbProfileParams {
  uint32_t deviceClass = kClassDisplay;
  std::string description;
  Chromaticity white;
  Chromaticity red;
  Chromaticity green;
  Chromaticity blue;
  ToneResponse tone;
};

// The profile's bytes. Deterministic: the header date is fixed and no field
// depends on the time or the machine, so every call gives the same bytes.
std::vector<uint8_t> BuildRgbProfile(const RgbProfileParams& params);

// The PCS colorants (columns red, green, blue of the RGB -> XYZ matrix,
// adapted to D50 with the Bradford transform), in s15Fixed16 steps, rounded
// so that the three columns add up to the D50 white exactly and grey stays
// neutral through the PCS.
struct FixedColorants {
  int32_t column[3][3];  // [channel][X, Y, Z]
};
FixedColorants ComputeColorants(const RgbProfileParams& params);

// The sRGB transfer curve, sampled (the standard 1024-entry form).
std::vector<uint16_t> SrgbToneTable(int entries = 1024);
double SrgbDecode(double v);

}  // namespace tqknor

/*
 * Turns a colour-space code, or a kind of film, into the parameters of a matrix/TRC profile and,
 * through BuildRgbProfile, into its bytes. Codes are looked up in a constant table of primaries,
 * white and gamma. The scanner's profiles start from the sRGB row and differ in device class,
 * description and, for positive film, the tone curve. That curve is a spline through fixed knots
 * followed by the sRGB decoding. Nothing here is kept between calls.
 */
#include "ColourSpaces.h"

#include <algorithm>
#include <cmath>

namespace tqknor {
namespace {

constexpr Chromaticity kD65 = {0.3127, 0.3290};
constexpr Chromaticity kD50 = {0.3457, 0.3585};
constexpr Chromaticity kIlluminantC = {0.3101, 0.3162};
constexpr Chromaticity kIlluminantE = {1.0 / 3.0, 1.0 / 3.0};

// Gammas as the published profiles store them (u8Fixed8).
constexpr double kGamma22 = 563.0 / 256.0;
// Whole 256ths, so the writer's rounding of gamma * 256 gives back exactly 461 here and 563 above.
constexpr double kGamma18 = 461.0 / 256.0;
constexpr double kSrgbCurve = 0.0;  // marks the sampled sRGB curve

// Rows are filled by position, white before the primaries. The name becomes the profile's
// description, so changing it changes the profile's bytes.
struct SpaceRow {
  int32_t code;
  const char* name;
  Chromaticity white, red, green, blue;
  double gamma;
};

// Published primaries, white points and gammas of the output spaces.
constexpr SpaceRow kSpaces[] = {
    {17, "AdobeRGB", kD65, {0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}, kGamma22},
    {18, "AppleRGB", kD65, {0.625, 0.34}, {0.28, 0.595}, {0.155, 0.07}, kGamma18},
    {19, "CIE RGB", kIlluminantE, {0.735, 0.265}, {0.274, 0.717}, {0.167, 0.009}, kGamma22},
    {20, "ColorMatchRGB", kD50, {0.63, 0.34}, {0.295, 0.605}, {0.15, 0.075}, kGamma18},
    {21, "NTSC", kIlluminantC, {0.67, 0.33}, {0.21, 0.71}, {0.14, 0.08}, kGamma22},
    {22, "PAL/SECAM", kD65, {0.64, 0.33}, {0.29, 0.60}, {0.15, 0.06}, kGamma22},
    {23, "SMPTE-C", kD65, {0.63, 0.34}, {0.31, 0.595}, {0.155, 0.07}, kGamma22},
    {24, "sRGB", kD65, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, kSrgbCurve},
    {25, "Wide Gamut RGB", kD50, {0.7347, 0.2653}, {0.1152, 0.8264}, {0.1566, 0.0177}, kGamma22},
};

// Knots of the positive film tone curve on a 4095 scale.
constexpr double kToneX[] = {0, 1, 2, 3, 4, 5, 6, 7, 10, 20, 30, 70, 140, 300, 500, 820, 1500, 2400, 3300, 4095};
// Pairs with kToneX by index, and the knot count comes from kToneX alone: both need the same
// length.
constexpr double kToneY[] = {0,   10,  20,  30,   40,   50,   57,   65,   90,   150,
                             200, 350, 550, 1000, 1450, 2000, 2700, 3380, 3850, 4095};
constexpr int kToneKnots = int(sizeof(kToneX) / sizeof(kToneX[0]));

// Piecewise cubic Hermite through the knots, with the slopes the scanner
// library uses: end slopes from the end intervals, inner slopes from the
// neighbouring knots.
double HermiteSpline(double t, const double* x, const double* y, int n) {
  // Besides holding the end values, these two returns keep the interval search below inside the
  // array.
  if (t <= x[0]) return y[0];
  if (t >= x[n - 1]) return y[n - 1];
  // Inner example: at knot 820 the slope is (2700 - 1450) / (1500 - 500) = 1.25.
  auto slope = [&](int i) {
    if (i == 0) return (y[1] - y[0]) / (x[1] - x[0]);
    if (i == n - 1) return (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]);
    return (y[i + 1] - y[i - 1]) / (x[i + 1] - x[i - 1]);
  };
  int i = 0;
  while (t > x[i + 1]) ++i;
  const double h = x[i + 1] - x[i];
  const double s = (y[i + 1] - y[i]) / h;
  const double m0 = slope(i), m1 = slope(i + 1);
  const double d = t - x[i];
  // With c and e the cubic reaches y[i + 1] with slope m1 at d = h; neighbouring intervals share
  // that slope, so the curve has no kink at a knot.
  const double c = (3 * s - 2 * m0 - m1) / h;
  const double e = (m0 + m1 - 2 * s) / (h * h);
  return y[i] + m0 * d + c * d * d + e * d * d * d;
}

RgbProfileParams ParamsOf(const SpaceRow& row) {
  RgbProfileParams params;
  params.deviceClass = kClassDisplay;
  params.description = row.name;
  params.white = row.white;
  params.red = row.red;
  params.green = row.green;
  params.blue = row.blue;
  // The exact comparison works because the marker is copied, never computed. A filled table makes
  // the writer ignore gamma.
  if (row.gamma == kSrgbCurve) params.tone.table = SrgbToneTable();
  else params.tone.gamma = row.gamma;
  return params;
}

}  // namespace

bool ColourSpaceParams(int32_t code, RgbProfileParams* params) {
  for (const SpaceRow& row : kSpaces) {
    if (row.code == code) {
      *params = ParamsOf(row);
      return true;
    }
  }
  // An unknown code leaves *params untouched.
  return false;
}

std::vector<uint8_t> BuildColourSpaceProfile(int32_t code) {
  RgbProfileParams params;
  if (!ColourSpaceParams(code, &params)) return {};
  return BuildRgbProfile(params);
}

double PositiveFilmTone(double linear) {
  const double v = HermiteSpline(linear * 4095.0, kToneX, kToneY, kToneKnots) / 4095.0;
  // A cubic can swing past its knots, hence the clamp.
  return std::clamp(v, 0.0, 1.0);
}

RgbProfileParams ScannerProfileParams(FilmProfile film) {
  RgbProfileParams params;
  // The result is not tested, so row 24 must stay in kSpaces.
  ColourSpaceParams(24, &params);
  params.deviceClass = kClassInput;
  if (film == FilmProfile::kNegative) {
    params.description = "QNTV88_2 negative film";
    return params;
  }
  params.description = "QNTV88_2 positive film";
  // One entry per step of the knots' 4095 scale: entry 820 has tone 2000 / 4095 = 0.488, which
  // decodes to about 0.203.
  constexpr int kEntries = 4096;
  params.tone.table.assign(kEntries, 0);
  uint16_t last = 0;
  for (int i = 0; i < kEntries; ++i) {
    const double linear = SrgbDecode(PositiveFilmTone(double(i) / (kEntries - 1)));
    // A tone curve must not fall back: keep the table monotonic.
    last = std::max(last, uint16_t(std::lround(linear * 65535.0)));
    params.tone.table[size_t(i)] = last;
  }
  return params;
}

std::vector<uint8_t> BuildScannerProfile(FilmProfile film) {
  return BuildRgbProfile(ScannerProfileParams(film));
}

}  // namespace tqknor

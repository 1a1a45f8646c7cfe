#include "MatrixShaper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tqknor {
namespace {

// The output table covers linear values from 2^-kOctaves to 1 with
// 2^kStepBits entries per octave (a step of 1/1024 of the value). Below it
// the encoded value is that of 0: a pure 2.2 gamma puts 2^-40 at a quarter of
// a 16-bit level.
constexpr int kOctaves = 40;
constexpr int kStepBits = 10;
constexpr int kEntries = (kOctaves << kStepBits) + 1;
constexpr int kShift = 23 - kStepBits;                    // float mantissa bits below a step
constexpr uint32_t kBaseBits = uint32_t(127 - kOctaves) << 23;  // bits of 2^-kOctaves

uint32_t FloatBits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

float FloatOf(uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

struct CurveFree {
  void operator()(cmsToneCurve* c) const { cmsFreeToneCurve(c); }
};
using CurveHandle = std::unique_ptr<cmsToneCurve, CurveFree>;

constexpr cmsTagSignature kColorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
constexpr cmsTagSignature kCurves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};

bool PlainMatrixShaper(cmsHPROFILE h, int direction) {
  return cmsGetColorSpace(h) == cmsSigRgbData && cmsGetPCS(h) == cmsSigXYZData && cmsIsMatrixShaper(h) &&
         !cmsIsCLUT(h, INTENT_RELATIVE_COLORIMETRIC, direction);
}

// Columns red, green, blue of a profile's RGB -> XYZ matrix.
bool ColorantMatrix(cmsHPROFILE h, double m[3][3]) {
  for (int c = 0; c < 3; ++c) {
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, kColorants[c]));
    if (!xyz) return false;
    m[0][c] = xyz->X;
    m[1][c] = xyz->Y;
    m[2][c] = xyz->Z;
  }
  return true;
}

bool Invert(const double m[3][3], double r[3][3]) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (std::fabs(det) < 1e-9) return false;
  r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  return true;
}

}  // namespace

std::unique_ptr<MatrixShaper> MatrixShaper::Create(cmsHPROFILE source, cmsHPROFILE destination, int bits) {
  if (!PlainMatrixShaper(source, LCMS_USED_AS_INPUT) || !PlainMatrixShaper(destination, LCMS_USED_AS_OUTPUT))
    return nullptr;
  double src[3][3], dst[3][3], inverse[3][3];
  if (!ColorantMatrix(source, src) || !ColorantMatrix(destination, dst) || !Invert(dst, inverse)) return nullptr;

  std::unique_ptr<MatrixShaper> shaper(new MatrixShaper);
  shaper->bits_ = bits;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double v = 0.0;
      for (int k = 0; k < 3; ++k) v += inverse[i][k] * src[k][j];
      shaper->matrix_[i][j] = float(v);
    }

  const int levels = 1 << bits;
  const cmsToneCurve* firstIn = nullptr;
  const cmsToneCurve* firstOut = nullptr;
  for (int c = 0; c < 3; ++c) {
    const auto* in = static_cast<const cmsToneCurve*>(cmsReadTag(source, kCurves[c]));
    const auto* out = static_cast<const cmsToneCurve*>(cmsReadTag(destination, kCurves[c]));
    if (!in || !out) return nullptr;
    if (c == 0) {
      firstIn = in;
      firstOut = out;
    } else if (in == firstIn && out == firstOut) {
      // Channels that share their curves (LittleCMS hands out one object for
      // linked tags) share the tables too: an index scan opens a conversion
      // per frame.
      shaper->input_[c] = shaper->input_[0];
      shaper->encode_[c] = shaper->encode_[0];
      shaper->zero_[c] = shaper->zero_[0];
      continue;
    }
    CurveHandle reversed(cmsReverseToneCurve(out));
    if (!reversed) return nullptr;
    shaper->input_[c].resize(size_t(levels));
    for (int v = 0; v < levels; ++v)
      shaper->input_[c][size_t(v)] = cmsEvalToneCurveFloat(in, cmsFloat32Number(double(v) / (levels - 1)));
    shaper->encode_[c].resize(kEntries);
    for (int i = 0; i < kEntries; ++i)
      shaper->encode_[c][size_t(i)] =
          cmsEvalToneCurveFloat(reversed.get(), FloatOf(kBaseBits + (uint32_t(i) << kShift)));
    shaper->zero_[c] = cmsEvalToneCurveFloat(reversed.get(), 0.0f);
  }
  return shaper;
}

float MatrixShaper::Encode(int channel, float linear) const {
  const std::vector<float>& table = encode_[channel];
  if (linear >= 1.0f) return table[kEntries - 1];
  const uint32_t bits = FloatBits(linear);
  // Negative values, NaN and values below the table take the value of 0.
  if (!(linear > 0.0f) || bits < kBaseBits) return zero_[channel];
  // Within one octave the mantissa is linear in the value, so interpolating
  // between neighbouring entries by the low bits is linear in the value.
  const uint32_t offset = bits - kBaseBits;
  const size_t i = offset >> kShift;
  const float f = float(offset & ((1u << kShift) - 1)) * (1.0f / float(1u << kShift));
  return table[i] + f * (table[i + 1] - table[i]);
}

void MatrixShaper::Convert(const void* in, void* out, int32_t width) const {
  const float top = float((1 << bits_) - 1);
  for (int32_t x = 0; x < width; ++x) {
    float rgb[3];
    for (int c = 0; c < 3; ++c) {
      const size_t level = bits_ == 16 ? static_cast<const uint16_t*>(in)[3 * x + c]
                                       : static_cast<const uint8_t*>(in)[3 * x + c];
      rgb[c] = input_[c][level];
    }
    for (int c = 0; c < 3; ++c) {
      const float linear = matrix_[c][0] * rgb[0] + matrix_[c][1] * rgb[1] + matrix_[c][2] * rgb[2];
      const float encoded = std::clamp(Encode(c, linear), 0.0f, 1.0f);
      const int value = int(encoded * top + 0.5f);
      if (bits_ == 16) static_cast<uint16_t*>(out)[3 * x + c] = uint16_t(value);
      else static_cast<uint8_t*>(out)[3 * x + c] = uint8_t(value);
    }
  }
}

}  // namespace tqknor

// A fast, exact conversion between two matrix/TRC RGB profiles, which all
// the library's own profiles are. LittleCMS's precalculated forms of such a
// pair are several levels off in the deep shadows of pure-gamma spaces, and
// its full pipeline is slow for whole frames; this evaluates the same maths
// (input curves, colorant matrices, inverted output curves) through tables:
// one entry per input level, and an output table indexed by the linear
// value's floating-point bits, so that its steps are a fixed fraction of the
// value and the deepest shadows, where inverted gamma curves are steepest,
// are as exact as the highlights.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tqknor {

class MatrixShaper {
 public:
  // Null when either profile is not a plain matrix/TRC RGB profile (the
  // caller then lets LittleCMS convert).
  static std::unique_ptr<MatrixShaper> Create(cmsHPROFILE source, cmsHPROFILE destination, int bits);

  // Converts `width` interleaved RGB pixels of the bit depth given to Create.
  void Convert(const void* in, void* out, int32_t width) const;

 private:
  MatrixShaper() = default;
  float Encode(int channel, float linear) const;

  int bits_ = 16;
  std::vector<float> input_[3];   // level -> linear, per channel
  float matrix_[3][3] = {};       // source linear RGB -> destination linear RGB
  std::vector<float> encode_[3];  // linear (by its float bits) -> encoded 0..1
  float zero_[3] = {};            // encoded value of linear 0
};

}  // namespace tqknor

/*
 * Halves and doubles planes, and divides an image by a doubled half-size mask. Halving and linear
 * doubling work along rows into the caller's scratch plane, then down its columns into the output;
 * the spline doubling instead builds a bordered copy of its input and weighs both directions
 * together. Filtered halving centres output k on input 2k and doubling puts sample k back at 2k,
 * so going down and up does not shift the picture. Buffer sizes are checked before the first
 * write, plane dimensions are not.
 */
#include "Resampling.h"

#include <cstddef>
#include <cstring>

namespace morv {
namespace shadow {

namespace {

constexpr char kNoTemporary[] = "Not enough temporary memory passed in";
constexpr float kThird = 1.0f / 3.0f;

// Widens to 64 bits before multiplying, since 40000 rows of 20000 floats already need 3200000000
// bytes, more than int32_t holds.
inline int64_t Bytes(int64_t a, int64_t b) { return a * b * 4; }

// The 1-2-1 halving of one run of n samples (read through x) into a = n/2
// outputs stride apart. An odd n takes the 3-tap edge form at the end.
template <class Read>
void HalveRun(Read x, int32_t n, float* out, int32_t stride) {
  const int32_t a = n / 2;
  // There is no sample to the left of the first one, so the remaining weights 2 and 1 are divided
  // by 3 and a flat run keeps its level.
  out[0] = (2.0f * x(0) + x(1)) * kThird;
  for (int32_t k = 1; k + 1 < a; ++k) {
    out[static_cast<size_t>(k) * stride] = (x(2 * k - 1) + 2.0f * x(2 * k) + x(2 * k + 1)) / 4.0f;
  }
  // For n = 8, a is 4 and the last output is (x5 + 2 x6 + x7) / 4. With n of 2 or 3, a is 1 and
  // x(2a - 3) would read index -1, hence the minimum of 4 samples.
  const size_t last = static_cast<size_t>(a - 1) * stride;
  if (n & 1) {
    out[last] = (x(2 * a - 3) + 2.0f * x(2 * a - 2)) * kThird;
  } else {
    out[last] = (x(2 * a - 3) + 2.0f * x(2 * a - 2) + x(2 * a - 1)) / 4.0f;
  }
}

// Rows (sample read through pixel(row, column)) into scratch, then columns.
template <class Pixel>
void HalvePlane(Pixel pixel, int32_t width, int32_t height, float* out, float* scratch) {
  const int32_t a = width / 2;
  for (int32_t r = 0; r < height; ++r) {
    HalveRun([&](int32_t k) { return pixel(r, k); }, width, scratch + static_cast<size_t>(r) * a,
             1);
  }
  for (int32_t c = 0; c < a; ++c) {
    HalveRun([&](int32_t k) { return scratch[static_cast<size_t>(k) * a + c]; }, height, out + c,
             a);
  }
}

// Shared body of the float, 16-bit and 8-bit halvings. Integer samples are converted without
// scaling, so a flat plane of 255 gives 255.0. An exact fit passes: 8 x 8 needs 8 * 4 * 4 = 128
// bytes.
template <class T>
int32_t DownSampleTyped(const T* in, int32_t width, int32_t height, float* out, float* scratch,
                        int32_t scratchBytes, const char* name) {
  if (scratchBytes < Bytes(height, width / 2)) {
    return ReportError(kUlwNoMemory, name, kNoTemporary);
  }
  HalvePlane(
      [&](int32_t r, int32_t c) { return static_cast<float>(in[static_cast<size_t>(r) * width + c]); },
      width, height, out, scratch);
  return kUlwOk;
}

// The cubic B-spline at i/2 - 2 for i = 0 .. 8.
void BSplineTable(float table[9]) {
  static const float kSixth = 1.0f / 6.0f;
  // Truncated power: a term joins the sum only once x has passed its knot, so one formula covers
  // all pieces of the spline. The table becomes 0, 1/48, 1/6, 23/48, 2/3 and the same values
  // mirrored.
  auto cube = [](double y) { return y > 0.0 ? y * y * y : 0.0; };
  for (int i = 0; i < 9; ++i) {
    const double x = i / 2.0 - 2.0;
    const double b = cube(x + 2) - 4 * cube(x + 1) + 6 * cube(x) - 4 * cube(x - 1);
    table[i] = static_cast<float>(b * kSixth);
  }
}

// The input with its border samples repeated twice on every side.
void PaddedCopy(const float* in, int32_t w, int32_t h, float* padded) {
  const int32_t pw = w + 4;
  for (int32_t r = 0; r < h; ++r) {
    const float* src = in + static_cast<size_t>(r) * w;
    float* dst = padded + static_cast<size_t>(r + 2) * pw;
    dst[0] = dst[1] = src[0];
    std::memcpy(dst + 2, src, static_cast<size_t>(w) * sizeof(float));
    dst[w + 2] = dst[w + 3] = src[w - 1];
  }
  // These rows are copied with their side borders already in place, which fills the corners too,
  // so this has to follow the loop above.
  for (int k = 0; k < 2; ++k) {
    std::memcpy(padded + static_cast<size_t>(k) * pw, padded + 2 * static_cast<size_t>(pw),
                pw * sizeof(float));
    std::memcpy(padded + static_cast<size_t>(h + 2 + k) * pw,
                padded + static_cast<size_t>(h + 1) * pw, pw * sizeof(float));
  }
}

// Calls visit(j, k, value) with the B-spline doubling at every output sample.
template <class Visit>
void ForEachBSplineSample(const float* in, int32_t inWidth, int32_t inHeight, int32_t outWidth,
                          int32_t outHeight, float* work, Visit visit) {
  float t[9];
  BSplineTable(t);
  // Even outputs lie on an input sample and get weights 1/6, 2/3, 1/6, 0; odd ones lie halfway
  // between two and get 1/48, 23/48, 23/48, 1/48. Both sets sum to 1, so a flat plane keeps its
  // level.
  const float even[4] = {t[2], t[4], t[6], t[8]};
  const float odd[4] = {t[1], t[3], t[5], t[7]};
  PaddedCopy(in, inWidth, inHeight, work);
  const int32_t pw = inWidth + 4;
  for (int32_t j = 0; j < outHeight; ++j) {
    const float* v = (j & 1) ? odd : even;
    // Dropping that tap also keeps reads inside the padding: for outHeight = 2h + 1 the last j is
    // 2h, which uses padded rows h + 1 to h + 3, and h + 3 is the last row.
    const int32_t rows = (j & 1) ? 4 : 3;  // the fourth even tap weighs 0 and is not read
    const float* base = work + static_cast<size_t>(j / 2 + 1) * pw;  // input row i - 1
    for (int32_t k = 0; k < outWidth; ++k) {
      const float* hw = (k & 1) ? odd : even;
      const int32_t cols = (k & 1) ? 4 : 3;
      const float* p = base + (k / 2 + 1);  // input column q - 1
      float sum = 0.0f;
      for (int32_t r = 0; r < rows; ++r) {
        const float* row = p + static_cast<size_t>(r) * pw;
        for (int32_t c = 0; c < cols; ++c) sum += v[r] * hw[c] * row[c];
      }
      visit(j, k, sum);
    }
  }
}

// Doubles one run linearly into n outputs (2n or 2n + 1).
template <class Read, class Write>
void DoubleRun(Read x, int32_t n, int32_t outCount, Write put) {
  for (int32_t i = 0; i + 1 < n; ++i) {
    put(2 * i, x(i));
    put(2 * i + 1, (x(i) + x(i + 1)) / 2.0f);
  }
  // The last sample is repeated to the end, which absorbs an odd extra output: n = 3 with outCount
  // = 7 fills 4, 5 and 6 here. n must be at least 1, or k would start below 0.
  for (int32_t k = 2 * (n - 1); k < outCount; ++k) put(k, x(n - 1));
}

}  // namespace

int32_t DownSampleBy2Decimate(const float* in, int32_t width, int32_t height, float* out,
                              float* scratch, int32_t scratchBytes) {
  const int32_t a = width / 2;
  // The comparison is strict, so an exact fit is refused: 8 x 8 needs more than 128 bytes.
  if (!(Bytes(height, a) < scratchBytes)) {
    return ReportError(kUlwNoMemory, "DownSampleBy2", kNoTemporary);
  }
  for (int32_t r = 0; r < height; ++r) {
    const float* src = in + static_cast<size_t>(r) * width;
    float* dst = scratch + static_cast<size_t>(r) * a;
    for (int32_t c = 0; c < a; ++c) dst[c] = src[2 * c];
  }
  for (int32_t r = 0; r < height / 2; ++r) {
    std::memcpy(out + static_cast<size_t>(r) * a, scratch + static_cast<size_t>(2 * r) * a,
                static_cast<size_t>(a) * sizeof(float));
  }
  return kUlwOk;
}

int32_t DownSampleBy2(const float* in, int32_t width, int32_t height, float* out, float* scratch,
                      int32_t scratchBytes) {
  return DownSampleTyped(in, width, height, out, scratch, scratchBytes, "DownSampleBy2");
}

int32_t DownSampleBy2_UStoF(const uint16_t* in, int32_t width, int32_t height, float* out,
                            float* scratch, int32_t scratchBytes) {
  return DownSampleTyped(in, width, height, out, scratch, scratchBytes, "DownSampleBy2_UStoF");
}

int32_t DownSampleBy2_UCtoF(const uint8_t* in, int32_t width, int32_t height, float* out,
                            float* scratch, int32_t scratchBytes) {
  return DownSampleTyped(in, width, height, out, scratch, scratchBytes, "DownSampleBy2_UCtoF");
}

int32_t MonoDownSampleBy2(const float* red, const float* green, const float* blue,
                          const UlwParams& params, int32_t width, int32_t height, float* out,
                          float* scratch, int32_t scratchBytes) {
  if (params.maskValue == nullptr) {
    return ReportError(kUlwBadParameter, "MonoDownSampleBy2",
                       "No monochrome function set in parameters");
  }
  if (!(Bytes(height, width / 2) < scratchBytes)) {
    return ReportError(kUlwNoMemory, "DownSampleBy2", kNoTemporary);
  }
  const UlwMaskValueFn f = params.maskValue;
  // Averages the results of f, not the colours. Neighbouring outputs share odd columns, so f can
  // run twice on one pixel (column 3 serves outputs 1 and 2) and must return the same value both
  // times.
  HalvePlane(
      [&](int32_t r, int32_t c) {
        const size_t i = static_cast<size_t>(r) * width + c;
        return f(red[i], green[i], blue[i]);
      },
      width, height, out, scratch);
  return kUlwOk;
}

// The spline smooths rather than interpolates: a lone 1 among zeros comes out as 2/3 * 2/3 = 4/9
// at its own position.
int32_t BicubicUpsample(const float* in, int32_t inWidth, int32_t inHeight, float* out,
                        int32_t outWidth, int32_t outHeight, float* work, int32_t workBytes) {
  if (workBytes < Bytes(inWidth + 4, inHeight + 4)) {
    return ReportError(kUlwNoMemory, "BicubicUpsample", kNoTemporary);
  }
  ForEachBSplineSample(in, inWidth, inHeight, outWidth, outHeight, work,
                       [&](int32_t j, int32_t k, float value) {
                         out[static_cast<size_t>(j) * outWidth + k] = value;
                       });
  return kUlwOk;
}

int32_t UpSampleBy2(const float* in, int32_t inWidth, int32_t inHeight, float* out,
                    int32_t outWidth, int32_t outHeight, float* scratch, int32_t scratchBytes) {
  if (scratchBytes < Bytes(inHeight, outWidth)) {
    return ReportError(kUlwNoMemory, "UpSampleBy2", kNoTemporary);
  }
  for (int32_t r = 0; r < inHeight; ++r) {
    const float* src = in + static_cast<size_t>(r) * inWidth;
    float* dst = scratch + static_cast<size_t>(r) * outWidth;
    DoubleRun([&](int32_t i) { return src[i]; }, inWidth, outWidth,
              [&](int32_t k, float v) { dst[k] = v; });
  }
  for (int32_t c = 0; c < outWidth; ++c) {
    DoubleRun([&](int32_t i) { return scratch[static_cast<size_t>(i) * outWidth + c]; }, inHeight,
              outHeight,
              [&](int32_t k, float v) { out[static_cast<size_t>(k) * outWidth + c] = v; });
  }
  return kUlwOk;
}

int32_t UpsampleAndApplyMask(const float* mask, int32_t inWidth, int32_t inHeight, float* image,
                             int32_t outWidth, int32_t outHeight, float* work, int32_t workBytes) {
  if (workBytes < Bytes(inWidth + 4, inHeight + 4)) {
    return ReportError(kUlwNoMemory, "UpsampleAndApplyMask", kNoTemporary);
  }
  ForEachBSplineSample(mask, inWidth, inHeight, outWidth, outHeight, work,
                       [&](int32_t j, int32_t k, float m) {
                         // The test avoids a division by zero. Other values divide without a
                         // clamp, so 0.5 over a mask value of 0.01 becomes 50.
                         if (m != 0.0f) image[static_cast<size_t>(j) * outWidth + k] /= m;
                       });
  return kUlwOk;
}

}  // namespace shadow
}  // namespace morv

/*
 * Builds a smoothed mask by recursing through ever smaller half-size planes. A level smooths its
 * plane, halves the result, lets the next level replace that half plane with the change the
 * coarser levels make, and doubles the change back up. Level 1 adds it to its smoothed plane to
 * give the mask; deeper levels return smoothed minus original plus change. One work area serves
 * the whole recursion: a level cuts its planes off the front and lends out the rest, so the sizing
 * functions must mirror the layout of the form they belong to.
 */
#include "MaskPyramid.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "Resampling.h"
#include "SandBlaster.h"

namespace morv {
namespace shadow {

namespace {

// The sizing functions and createMaskPyramid both read this limit, so raising it between asking
// for a work size and running can leave the buffer too short. createMaskPyramid3 takes its limit
// as an argument instead.
int32_t g_depthLimit = 5;

int32_t NoMemoryForLevel(const char* name, int32_t level) {
  char message[64];
  std::snprintf(message, sizeof message, "Not enough memory passed in for level %i", level);
  return ReportError(kUlwNoMemory, name, message);
}

inline int64_t FloatBytes(int64_t n) { return n * 4; }

// Too small for the smoother's window: treated as the deepest level.
inline bool TooSmall(int32_t width, int32_t height) { return width < 4 || height < 4; }

}  // namespace

void SetMaskPyramidDepth(int32_t depth) { g_depthLimit = depth; }
int32_t MaskPyramidDepth() { return g_depthLimit; }

// With levelParameter 4 and base 0.2, level 1 gives 0.2, level 4 gives 0.2 * sqrt(1 / 4) = 0.1 and
// level 5 gives 0. The negated comparisons also send NaN to 0 and keep the division away from a
// zero parameter.
float pyramidThreshold(const UlwParams& params, int32_t level) {
  const float remaining = params.levelParameter + 1.0f - static_cast<float>(level);
  if (!(remaining > 0.0f) || !(params.levelParameter > 0.0f)) return 0.0f;
  return params.thresholdBase * std::sqrt(remaining / params.levelParameter);
}

void planeSub(const float* a, const float* b, float* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = a[i] - b[i];
}
void planeAdd(const float* a, const float* b, float* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = a[i] + b[i];
}
void planeSubAdd(const float* a, const float* b, const float* c, float* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = a[i] - b[i] + c[i];
}
void planeScaleAdd(const float* a, float x, const float* b, float* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = a[i] * x + b[i];
}
void planeSubScale(const float* a, const float* b, float x, float* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = (a[i] - b[i]) * x;
}
void planeSubScaleAdd(const float* a, const float* b, float x, const float* c, float* out,
                      int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = (a[i] - b[i]) * x + c[i];
}

namespace {

inline int64_t Max3(int64_t a, int64_t b, int64_t c) {
  const int64_t ab = a > b ? a : b;
  return ab > c ? ab : c;
}

// What the levels below one of (w, h) take from the rest of the work area:
// the decimation's scratch (strictly more), the next level, the doubling.
int64_t BelowBytes(int32_t width, int32_t height, int64_t nextLevel) {
  const int32_t hw = width / 2, hh = height / 2;
  return Max3(FloatBytes(int64_t(height) * hw) + 1, nextLevel,
              FloatBytes(int64_t(hw + 4) * (hh + 4)));
}

}  // namespace

int64_t MaskPyramidWorkBytes(int32_t width, int32_t height, int32_t level) {
  const int64_t need =
      FloatBytes(2 * int64_t(width) * height + int64_t(width / 2) * (height / 2));
  // The extra byte matches the check in createMaskPyramid, which refuses a work area of exactly
  // the needed size.
  if (level >= g_depthLimit || TooSmall(width, height)) return need + 1;
  // For 8 x 8 with two more levels allowed, this level takes 4 * (2 * 64 + 16) = 576 bytes. Below
  // it the 4 x 4 level asks for 288, more than 129 for the halving or 256 for the doubling, so the
  // total is 864.
  return need + BelowBytes(width, height, MaskPyramidWorkBytes(width / 2, height / 2, level + 1));
}

int64_t MaskPyramidTopWorkBytes(int32_t width, int32_t height, int32_t startLevel) {
  // Only the half-size plane counts here, as the caller supplies the two full-size ones as output
  // and second.
  const int64_t need = FloatBytes(int64_t(width / 2) * (height / 2));
  if (startLevel >= g_depthLimit || TooSmall(width, height)) return need + 1;
  return need +
         BelowBytes(width, height, MaskPyramidWorkBytes(width / 2, height / 2, startLevel + 1));
}

int64_t MaskPyramid3WorkBytes(int32_t width, int32_t height, int32_t level, int32_t depthLimit) {
  const int64_t need = FloatBytes(int64_t(width) * height + int64_t(width / 2) * (height / 2));
  // No extra byte: createMaskPyramid3 accepts a work area that is exactly full.
  if (level >= depthLimit || TooSmall(width, height)) return need;
  return need + BelowBytes(width, height,
                           MaskPyramid3WorkBytes(width / 2, height / 2, level + 1, depthLimit));
}

int32_t createMaskPyramid(float* input, float* output, float* second, int32_t width,
                          int32_t height, const UlwParams& params, float* work, int32_t workBytes,
                          int32_t startLevel) {
  const int32_t n = width * height;
  const int32_t half = (width / 2) * (height / 2);
  if (workBytes - FloatBytes(half) <= 0) return NoMemoryForLevel("createMaskPyramid", startLevel);
  sandBlaster(input, width, height, output, pyramidThreshold(params, startLevel),
              params.asymmetry);
  if (startLevel >= g_depthLimit || TooSmall(width, height)) {
    planeSub(output, input, input, n);
    return kUlwOk;
  }
  float* d = work;
  float* rest = work + half;
  const int32_t restBytes = workBytes - static_cast<int32_t>(FloatBytes(half));
  int32_t result = DownSampleBy2Decimate(output, width, height, d, rest, restBytes);
  if (result != kUlwOk) return result;
  // This call leaves a correction in d, no longer an image, ready for doubling. Once it returns,
  // rest is free to be used again as scratch.
  result = createMaskPyramid(d, width / 2, height / 2, params, rest, restBytes, startLevel + 1);
  if (result != kUlwOk) return result;
  result = BicubicUpsample(d, width / 2, height / 2, second, width, height, rest, restBytes);
  if (result != kUlwOk) return result;
  // At level 1 output becomes the mask. With a higher startLevel the correction goes into input,
  // and output keeps just the smoothed plane.
  if (startLevel <= 1) {
    planeAdd(output, second, output, n);
  } else {
    planeSubAdd(output, input, second, input, n);
  }
  return kUlwOk;
}

int32_t createMaskPyramid(float* plane, int32_t width, int32_t height, const UlwParams& params,
                          float* work, int32_t workBytes, int32_t level) {
  const int32_t n = width * height;
  const int32_t half = (width / 2) * (height / 2);
  const int64_t need = FloatBytes(2 * int64_t(n) + half);
  if (workBytes - need <= 0) return NoMemoryForLevel("createMaskPyramid", level);
  // Front to back: smoothed plane, doubled correction, half-size plane, then the area lent to the
  // helpers and the next level. A change to this layout needs the same change in
  // MaskPyramidWorkBytes.
  float* s = work;
  float* u = work + n;
  float* d = work + 2 * static_cast<size_t>(n);
  float* rest = d + half;
  const int32_t restBytes = static_cast<int32_t>(workBytes - need);
  sandBlaster(plane, width, height, s, pyramidThreshold(params, level), params.asymmetry);
  if (TooSmall(width, height) && level <= 1) {
    return kUlwOk;  // the smoother copied: the mask is the plane itself
  }
  if (level >= g_depthLimit || TooSmall(width, height)) {
    planeSub(s, plane, plane, n);
    return kUlwOk;
  }
  int32_t result = DownSampleBy2Decimate(s, width, height, d, rest, restBytes);
  if (result != kUlwOk) return result;
  result = createMaskPyramid(d, width / 2, height / 2, params, rest, restBytes, level + 1);
  if (result != kUlwOk) return result;
  result = BicubicUpsample(d, width / 2, height / 2, u, width, height, rest, restBytes);
  if (result != kUlwOk) return result;
  // A sample of 10 smoothed to 12, with a coarser correction of -1, gives 12 - 1 = 11 as the mask
  // at level 1, but 12 - 10 - 1 = 1 as the correction of a deeper level.
  if (level <= 1) {
    planeAdd(s, u, plane, n);
  } else {
    planeSubAdd(s, plane, u, plane, n);
  }
  return kUlwOk;
}

// Does without the second full-size plane of the level form by reusing plane and s as soon as
// their contents are spent; the order of the steps depends on that.
int32_t createMaskPyramid3(float* plane, int32_t width, int32_t height, const UlwParams& params,
                           float* work, int32_t workBytes, int32_t level, int32_t depthLimit,
                           int32_t top) {
  const int32_t n = width * height;
  const int32_t half = (width / 2) * (height / 2);
  const int64_t need = FloatBytes(int64_t(n) + half);
  if (workBytes - need < 0) return NoMemoryForLevel("createMaskPyramid3", level);
  float* s = work;
  float* d = work + n;
  float* rest = d + half;
  const int32_t restBytes = static_cast<int32_t>(workBytes - need);
  sandBlaster(plane, width, height, s, pyramidThreshold(params, level), params.asymmetry);
  const bool deepest = level >= depthLimit || TooSmall(width, height);
  if (top) {
    if (deepest) {
      std::memcpy(plane, s, static_cast<size_t>(n) * sizeof(float));
      return kUlwOk;
    }
  } else {
    // The difference is taken before going down, while s still holds the smoothed plane; the
    // doubling overwrites s later.
    planeSub(s, plane, plane, n);
    if (deepest) return kUlwOk;
  }
  int32_t result = DownSampleBy2Decimate(s, width, height, d, rest, restBytes);
  if (result != kUlwOk) return result;
  result = createMaskPyramid3(d, width / 2, height / 2, params, rest, restBytes, level + 1,
                              depthLimit, 0);
  if (result != kUlwOk) return result;
  if (top) {
    // The top result does not contain the original samples, so the doubled correction can go
    // straight over plane before s is added.
    result = BicubicUpsample(d, width / 2, height / 2, plane, width, height, rest, restBytes);
    if (result == kUlwOk) planeAdd(s, plane, plane, n);
  } else {
    // S is no longer needed below the top: the doubling takes its place.
    result = BicubicUpsample(d, width / 2, height / 2, s, width, height, rest, restBytes);
    if (result == kUlwOk) planeAdd(plane, s, plane, n);
  }
  return result;
}

int32_t createMonoMask(const float* image, float* out, int32_t width, int32_t height,
                       const UlwParams& params, int32_t upsample, float* work,
                       int32_t workBytes) {
  const int32_t half = (width / 2) * (height / 2);
  if (!(workBytes > FloatBytes(half))) {
    return ReportError(kUlwNoMemory, "createMonoMask", "Not enough temporary memory passed in");
  }
  float* h = work;
  float* rest = work + half;
  const int32_t restBytes = workBytes - static_cast<int32_t>(FloatBytes(half));
  int32_t result = DownSampleBy2(image, width, height, h, rest, restBytes);
  if (result != kUlwOk) return result;
  // Starting at level 1 makes h the mask itself and not a correction. An error here does not skip
  // the output step below, but it is returned ahead of any error from the doubling.
  result = createMaskPyramid(h, width / 2, height / 2, params, rest, restBytes, 1);
  if (upsample) {
    const int32_t up = BicubicUpsample(h, width / 2, height / 2, out, width, height, rest,
                                       restBytes);
    return result != kUlwOk ? result : up;
  }
  std::memcpy(out, h, static_cast<size_t>(half) * sizeof(float));
  return result;
}

int32_t createMonoMask(const float* red, const float* green, const float* blue, float* out,
                       int32_t width, int32_t height, const UlwParams& params, float* work,
                       int32_t workBytes) {
  const int32_t n = width * height;
  // This asks for one plane only; createMaskPyramid checks for its own larger share, and by then
  // out already holds the unsmoothed mask values.
  if (workBytes < FloatBytes(n)) {
    return ReportError(kUlwNoMemory, "createMonoMask", "Not enough temporary memory passed in");
  }
  if (params.maskValue == nullptr) {
    return ReportError(kUlwBadParameter, "createMonoMask",
                       "No monochrome function set in parameters");
  }
  for (int32_t i = 0; i < n; ++i) out[i] = params.maskValue(red[i], green[i], blue[i]);
  return createMaskPyramid(out, width, height, params, work, workBytes, 1);
}

}  // namespace shadow
}  // namespace morv

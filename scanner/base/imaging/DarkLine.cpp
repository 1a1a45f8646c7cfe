/*
 * Reduces captured reference lines to one level per sample and smooths a dark line against its own
 * running mean. The parsed line description is checked separately, before its sizes are relied on.
 * No state survives a call: callers own the buffers, and only the smoothing allocates.
 */
#include "DarkLine.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "ByteOrder.h"

namespace tvx::base {

ReferenceLineFormat ParseReferenceLineFormat(const uint8_t* b) {
  ReferenceLineFormat f;
  f.pixels = LoadBE16(b);
  f.bytesPerSample = b[2];
  f.linesAsRead = b[3];
  f.calibrationState = b[4];
  f.flags = b[5];
  return f;
}

int32_t CheckReferenceLineFormat(const ReferenceLineFormat& f) {
  if (f.pixels == 0 || f.pixels > kCcdPixels) return kCodeBadLineDescription;
  if (f.bytesPerSample != 1 && f.bytesPerSample != 2) return kCodeBadLineDescription;
  if (f.linesAsRead < 3) return kCodeBadLineDescription;
  return 0;
}

void TrimmedMeans(const uint16_t* data, size_t samples, size_t lines, uint16_t* out,
                  uint16_t* scratch) {
  // With 12 lines the 4 lowest values are dropped and 8 averaged; with 1 or 2 lines nothing is
  // dropped.
  const size_t drop = lines == 5 ? 0 : lines / 3;
  for (size_t j = 0; j < samples; ++j) {
    for (size_t l = 0; l < lines; ++l) scratch[l] = data[l * samples + j];
    if (drop > 0) std::nth_element(scratch, scratch + drop, scratch + lines);
    uint64_t sum = 0;
    for (size_t l = drop; l < lines; ++l) sum += scratch[l];
    out[j] = lines > drop ? uint16_t(sum / (lines - drop)) : 0;
  }
}

bool ProcessDarkLine(uint16_t* samples, size_t sampleCount, bool infrared,
                     const BlackSettings& settings) {
  const size_t spp = infrared ? 4 : 3;
  const size_t pixels = sampleCount / spp;
  if (pixels == 0) return true;
  std::vector<uint16_t> means;
  try {
    means.resize(pixels * spp);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (size_t i = 0; i < pixels * spp; ++i)
    samples[i] = samples[i] > 16 ? uint16_t(samples[i] - 16) : 0;
  // Window k − 150 .. k + 149, clipped to the line; a sliding sum per channel.
  for (size_t c = 0; c < spp; ++c) {
    uint64_t sum = 0;
    size_t lo = 0, hi = 0;  // the window is [lo, hi)
    for (size_t k = 0; k < pixels; ++k) {
      const size_t wantLo = k >= 150 ? k - 150 : 0;
      const size_t wantHi = std::min(pixels, k + 150);
      while (hi < wantHi) sum += samples[hi++ * spp + c];
      while (lo < wantLo) sum -= samples[lo++ * spp + c];
      // The window contains k itself, so the divisor is at least 1.
      means[k * spp + c] = uint16_t(sum / (hi - lo));
    }
  }
  // This is a second pass because the sliding sums above must see samples that are not yet
  // smoothed.
  for (size_t k = 0; k < pixels; ++k) {
    for (size_t c = 0; c < spp; ++c) {
      const int32_t threshold = settings.threshold[c == 3 ? 0 : c];
      int32_t v = samples[k * spp + c];
      const int32_t mean = means[k * spp + c];
      // With threshold 150 and mean 300, a sample of 420 becomes 300 and ends as 236 after an
      // offset of 64, while 450 differs by exactly 150, stays and ends as 386.
      if (std::abs(mean - v) < threshold) v = mean;
      v = v > settings.blkOffset ? v - settings.blkOffset : 0;
      // A negative offset from the ini file must not wrap a sample around.
      samples[k * spp + c] = uint16_t(std::min<int32_t>(v, 0xFFFF));
    }
  }
  return true;
}

}  // namespace tvx::base

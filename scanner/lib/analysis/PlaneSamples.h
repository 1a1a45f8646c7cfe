// Sample access over an ImagePlane: the one place that turns a plane's steps
// into addresses. 16-bit samples are the machine's own order (they come from
// the scan buffers, never from a file).
#pragma once

#include <cstdint>
#include <cstring>

#include "FrameAnalysisRecords.h"

namespace tvx::analysis {

inline const uint8_t* SampleAddress(const ImagePlane& p, uint32_t x, uint32_t y) {
  return static_cast<const uint8_t*>(p.samples) + intptr_t(y) * p.rowStep +
         intptr_t(x) * p.pixelStep;
}

inline uint32_t LoadSample(const uint8_t* at, bool eightBit) {
  if (eightBit) return *at;
  uint16_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

inline uint32_t SampleAt(const ImagePlane& p, uint32_t x, uint32_t y) {
  return LoadSample(SampleAddress(p, x, y), p.bytesPerSample == 1);
}

}  // namespace tvx::analysis

// Area-averaging reductions of scanned lines: horizontally from the device's
// pixels to the requested pixels, and vertically from the device's lines to
// the requested lines. Both work in fixed point, one input unit weighing S
// (1,000,000 for 8-bit samples, 10,000 for 16-bit samples); the first pixel of
// a line and the first line of a read pass through unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvx::base {

constexpr uint32_t kResampleScale8 = 1000000;
constexpr uint32_t kResampleScale16 = 10000;

// The 8-bit form never reads more of a CCD line than its usable 5328 pixels.
constexpr uint32_t kUsableCcdPixels = 5328;
constexpr uint32_t kUsableCcdTest = 5340;

// The source pixels the 8-bit form takes from a device line of d pixels.
inline uint32_t UsableSourcePixels8(uint32_t d, uint32_t ccdFactor) {
  return ccdFactor != 0 && uint64_t(d) * ccdFactor > kUsableCcdTest ? kUsableCcdPixels / ccdFactor : d;
}

// Reduces `lines` lines of d pixels (samplesPerPixel interleaved samples each)
// to n pixels. ccdFactor is 5400 / device x resolution; when d × ccdFactor
// exceeds 5340 the line is taken as 5328 / ccdFactor pixels long. n must not
// exceed d (the device always scans at least the requested resolution);
// returns false and writes nothing otherwise.
bool ResampleLine8(uint8_t* dst, const uint8_t* src, int samplesPerPixel, int lines,
                   uint32_t n, uint32_t d, uint32_t ccdFactor);
bool ResampleLine16(uint16_t* dst, const uint16_t* src, int samplesPerPixel, int lines,
                    uint32_t n, uint32_t d);

// The vertical step. Start() prepares a read (allocating the accumulators
// once); Step*() takes one device line of samplesPerLine samples and returns
// true when it wrote an output line.
class VerticalResampler {
 public:
  // scale is kResampleScale8 or kResampleScale16.
  void Start(uint32_t scale, uint32_t requestedLines, uint32_t deviceLines,
             size_t samplesPerLine);
  bool Step8(const uint8_t* line, uint8_t* out);
  bool Step16(const uint16_t* line, uint16_t* out);

  uint32_t step() const { return step_; }

 private:
  template <typename T>
  bool StepT(const T* line, T* out);

  uint32_t scale_ = kResampleScale16;
  uint32_t step_ = kResampleScale16;
  uint64_t position_ = 0;
  uint64_t weight_ = 0;
  std::vector<uint64_t> acc_;
};

}  // namespace tvx::base

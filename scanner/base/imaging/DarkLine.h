// Reference-line arithmetic shared by the dark measurement and the
// calibration run: checking the line description the device reports, the
// trimmed means over captured lines, and the dark-line smoothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvx::base {

constexpr uint32_t kCcdPixels = 5400;
// The device described calibration lines this library cannot hold.
constexpr int32_t kCodeBadLineDescription = 123;
constexpr int32_t kCodeNoMemory = 127;

// The exposure data block's calibration line description (bytes 0-5).
struct ReferenceLineFormat {
  uint32_t pixels = 0;         // samples per calibration line (pixels)
  uint32_t bytesPerSample = 0;
  uint32_t linesAsRead = 0;    // three per colour line
  uint8_t calibrationState = 0;
  uint8_t flags = 0;           // 0x04 dark reference available
};

ReferenceLineFormat ParseReferenceLineFormat(const uint8_t* block42);

// The device's sizes are checked before they size a buffer or a plane: at
// most 5400 pixels (the planes' length), 1 or 2 bytes per sample and at least
// one colour line. Returns 0 or kCodeBadLineDescription.
int32_t CheckReferenceLineFormat(const ReferenceLineFormat& f);

// Per-sample trimmed means over `lines` lines of `samples` samples: unless
// there are 5 lines, the smallest lines / 3 values are dropped; the mean of
// the rest is truncated (0 when nothing remains). Allocates nothing.
void TrimmedMeans(const uint16_t* data, size_t samples, size_t lines, uint16_t* out,
                  uint16_t* scratch /* lines values */);

struct BlackSettings {
  int32_t blkOffset = 64;
  int32_t threshold[3] = {150, 150, 150};  // red (also infrared), green, blue
};

// Smooths a dark line of interleaved samples (4 per pixel with infrared,
// else 3) in place: minus 16, running mean over a 300-pixel window,
// samples near the mean replaced by it, then the black offset removed.
// Returns false (device code 127) when its work space cannot be had.
bool ProcessDarkLine(uint16_t* samples, size_t sampleCount, bool infrared,
                     const BlackSettings& settings);

}  // namespace tvx::base

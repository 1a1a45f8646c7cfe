// The device model's reference operations: pixel correction against dark and
// gain rows, and the calibration reference lines cut, averaged and resampled
// to a scan window. Portable, so they are tested natively.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvx::base {

// Dark values and gains of the four channels (rows in the order red, green,
// blue, infrared, `count` values each); a gain of 16,384 is 1.0.
struct PixelReference {
  int32_t count;
  const uint16_t* dark;   // 4 x count
  const uint16_t* gain;   // 4 x count
};

// Dark subtraction (floored at 0) and gain (clamped to 16 bits) of `count`
// pixels of four samples.
void CorrectPixels(uint16_t* pixels, const PixelReference& reference);
// Integer mean of each group of `group` samples; returns the samples made.
int AverageSamples(const uint16_t* in, int count, int group, uint16_t* out);
// Brings four channel lines of `sourceCount` samples (lines that far apart)
// to `targetCount` samples (target lines that far apart) by area weighting,
// shorter or longer.
void ResampleLine(const uint16_t* source, int sourceCount, int targetCount, uint16_t* target);

// Where the calibration lines of the four channels sit: the red line, with
// green and blue following it `lineSamples` apart, and the infrared line on
// its own; the same for the white (shading) lines. Every line holds
// `lineSamples` samples, one per CCD pixel.
struct ReferenceStore {
  const uint16_t* darkColour = nullptr;
  const uint16_t* darkInfrared = nullptr;
  const uint16_t* whiteColour = nullptr;
  const uint16_t* whiteInfrared = nullptr;
  uint32_t lineSamples = 0;
};

// The window the reference lines are cut for: its start and width in pixels
// of its own resolution, and its scan kind (kind 1 windows average groups of
// 8 CCD pixels even at the CCD's resolution).
struct ReferenceWindow {
  uint32_t x = 0;
  uint32_t width = 0;
  uint32_t resolution = 0;
  int32_t kind = 0;
};

// The CCD the lines come from: its resolution and the width of the largest
// frame (a start past it is taken as the line's start).
struct ReferenceSensor {
  uint32_t resolution = 0;
  uint32_t largestFrameWidth = 0;
};

// Samples of scratch CopyReferenceLines needs for a window (four channels).
size_t ReferenceScratchSamples(const ReferenceWindow& window, const ReferenceSensor& sensor);

// Cuts the dark and white lines of the four channels for the window into
// `darkOut` and `whiteOut` (each four channel lines of window-width samples,
// red, green, blue, infrared, one after the other). False for a window
// without width or resolution, or a store without lines; the outputs are
// then left alone.
bool CopyReferenceLines(const ReferenceWindow& window, const ReferenceStore& store, const ReferenceSensor& sensor,
                        uint16_t* darkOut, uint16_t* whiteOut, uint16_t* scratch);

}  // namespace tvx::base

// Strips cut from a kept whole-frame work image, so that a processing pass
// over a frame scanned before needs no scan: the KAP/PYX run's image holds
// the frame at the device's full resolution and is brought to the scan's
// area and resolution (a crop, a 2 x 2 box mean, or fixed-point
// interpolation with or without smoothing); the ZEL run's image has the
// scan's resolution already and only the area is cut out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvx::scanlib {

// What the cut depends on besides the request.
struct WorkImageFacts {
  int32_t actionCode = 0;
  uint32_t fullWidth = 0;       // first size pair of the format's image ability
  uint32_t fullHeight = 0;
  uint16_t fullResolution = 0;
  uint16_t resolution = 0;      // the scan's resolution code
  bool bottomUp = false;        // the device reads the film bottom row first
  // The ZEL run: the whole-frame image's row width and bytes per sample.
  uint32_t zelWidth = 0;
  uint8_t zelBytes = 2;
};

// One strip request, filled by the processing stage for each strip.
struct WorkImageStripRequest {
  uint8_t* output = nullptr;
  uint8_t* rowBuffer = nullptr;   // room for four full-resolution rows of 16-bit RGB
  size_t rowBufferSize = 0;
  uint8_t* map = nullptr;         // column and row map of the interpolating methods
  size_t mapSize = 0;
  uint32_t rowsPerStrip = 0;
  uint32_t firstRow = 0;          // 0 starts a scan
  int channels = 3;
  uint32_t x = 0, y = 0, width = 0, height = 0;   // the scan area, output pixels
};

// The resampling ratio of the KAP/PYX run: full resolution / the scan's,
// as an integer part, a fraction in 256ths and a step. False when the
// ratio is out of range (below 1, or 41 and more in a final scan).
struct WorkImageRatio {
  uint32_t whole = 1;
  uint32_t fraction = 0;
  uint32_t step = 1;
  double value() const { return whole + fraction / 256.0; }
  bool exact() const { return fraction == 0; }
};
bool WorkImageRatioOf(const WorkImageFacts& facts, WorkImageRatio* ratio);

enum class WorkImageMethod { kCopy, kBox, kInterpolate, kSmoothed, kZel };
WorkImageMethod WorkImageMethodOf(const WorkImageFacts& facts, const WorkImageRatio& ratio, int32_t mode);

// The work-image position of the area's top-left corner.
struct WorkImagePoint {
  uint32_t x = 0, y = 0;
};
WorkImagePoint WorkImageOrigin(const WorkImageFacts& facts, const WorkImageRatio& ratio, uint32_t x, uint32_t y,
                               uint32_t width, uint32_t height);

// Reduces a row of 16-bit RGB pixels: pixel j becomes the integer mean of
// pixels j x step and (j + 1) x step (the last one repeats at the edge),
// compacted to the row's start. Returns the reduced pixel count.
uint32_t HalveRowPairs(uint16_t* row, uint32_t pixels, uint32_t step);

// The next strip: 0, 1 (no image ability), 2 (ratio out of range) or 21
// (the work file could not be read). Mode 0 reads "Entire.raw" (kind 0),
// mode 1 the ZEL image (kind 1); both slots must be open.
int32_t StripFromWorkImage(const WorkImageFacts& facts, WorkImageStripRequest& request, int32_t mode);

}  // namespace tvx::scanlib

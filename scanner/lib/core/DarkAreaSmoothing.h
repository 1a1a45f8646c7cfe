// Dark-area smoothing of final scans. In the deep shadows of a scan the
// sensor's noise is as strong as the picture; where every sample of a pixel
// and of its three neighbours on either side lies at or below a threshold,
// the pixel becomes a weighted mean of those seven pixels (same channel),
// the weights chosen by the scan's resolution. Pixels within three of a
// row's ends stay as they are, and every mean reads the row as it was
// before smoothing.
//
// SmoothDarkRowReference follows that rule literally and is the reference;
// SmoothDarkRows is the delivery's form, with sliding channel sums and a
// sliding count of samples above the threshold, and must match it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvx::scanlib {

// Weights of the pixels at offsets -3 to +3 and their sum.
struct SmoothingTaps {
  uint8_t weight[7];
  uint8_t sum;
};
// The taps of a resolution code (dots per inch).
const SmoothingTaps& SmoothingTapsFor(uint16_t resolution);

// Thresholds of 8-bit and 16-bit samples.
constexpr uint32_t kDarkThreshold8 = 30;
constexpr uint32_t kDarkThreshold16 = 2560;
// Narrower rows are not smoothed.
constexpr uint32_t kSmoothingMinimumWidth = 7;

// One row in place; `copy` holds the row as it was (width × channels
// samples). Rows narrower than 7 pixels are left alone.
template <typename T>
void SmoothDarkRowReference(T* row, const T* copy, uint32_t width, int channels, uint32_t threshold,
                            const SmoothingTaps& taps);

// `rows` rows in place (samples of `bytesPerSample` bytes, 1 or 2);
// `line` is a buffer of one row. Channels 1 or 3.
void SmoothDarkRows(void* pixels, void* line, uint32_t width, uint32_t rows, int channels,
                    int bytesPerSample, uint32_t threshold, const SmoothingTaps& taps);

}  // namespace tvx::scanlib

// A small interleaved image made in a test, with its channels as
// ImagePlanes. The buffer is exactly width × height pixels, so a read past it
// shows under AddressSanitizer.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "FrameAnalysisRecords.h"

namespace tvx::analysis::testing {

class TestImage {
 public:
  TestImage(uint32_t width, uint32_t height, int channels, int bytesPerSample)
      : width_(width),
        height_(height),
        channels_(channels),
        bytes_(bytesPerSample),
        data_(size_t(width) * height * channels * bytesPerSample) {}

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

  void Set(uint32_t x, uint32_t y, int c, uint32_t v) {
    uint8_t* at = data_.data() + ((size_t(y) * width_ + x) * channels_ + c) * bytes_;
    if (bytes_ == 1) {
      *at = uint8_t(v);
    } else {
      const uint16_t s = uint16_t(v);
      std::memcpy(at, &s, 2);
    }
  }
  // Every channel of the rectangle [x0, x1) × [y0, y1).
  void Fill(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t v) {
    for (int c = 0; c < channels_; ++c) FillChannel(c, x0, y0, x1, y1, v);
  }
  void FillChannel(int c, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t v) {
    for (uint32_t y = y0; y < y1; ++y)
      for (uint32_t x = x0; x < x1; ++x) Set(x, y, c, v);
  }
  void FillAll(uint32_t v) { Fill(0, 0, width_, height_, v); }

  ImagePlane Plane(int c) const {
    ImagePlane p;
    p.samples = data_.data() + size_t(c) * bytes_;
    p.width = width_;
    p.height = height_;
    p.bytesPerSample = uint8_t(bytes_);
    p.pixelStep = channels_ * bytes_;
    p.rowStep = int32_t(width_) * channels_ * bytes_;
    return p;
  }
  AnalysisFrame Frame() const {
    AnalysisFrame f;
    for (int c = 0; c < 3; ++c) f.planes[c] = Plane(c < channels_ ? c : 0);
    f.region = AnalysisRegion{0, 0, width_, height_};
    return f;
  }

 private:
  uint32_t width_, height_;
  int channels_, bytes_;
  std::vector<uint8_t> data_;
};

}  // namespace tvx::analysis::testing

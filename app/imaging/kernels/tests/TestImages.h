// Test fixtures for the pixel kernels: deterministic pictures, and a
// windowed store that behaves as the temporary-file store does (one
// window, copied in and written back on every move), so that a kernel
// which keeps a pointer across two accesses reads stale bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ImageRows.h"
#include "PixelStorage.h"

namespace test {

// Deterministic bytes: a small linear congruential generator.
class Noise {
public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  void Fill(std::vector<uint8_t>& bytes) {
    for (auto& b : bytes) b = uint8_t(Next());
  }

private:
  uint32_t state_;
};

// A picture with smooth areas, edges and noise, so that every tool has
// something to change: gradients, a bright square and random grain.
inline std::vector<uint8_t> Picture(int32_t width, int32_t height, int32_t bytesPerPixel, size_t stride,
                                    uint32_t seed) {
  std::vector<uint8_t> bytes(stride * height, 0);
  Noise noise(seed);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int32_t c = 0; c < bytesPerPixel; ++c) {
        int32_t v = (x * 255 / std::max(width - 1, 1) + c * 60 + y * 7) % 256;
        if (x > width / 3 && x < width / 2 && y > height / 3 && y < height / 2) v = 250 - c * 30;
        v += int32_t(noise.Next() % 21) - 10;
        bytes[size_t(y) * stride + size_t(x) * bytesPerPixel + c] = uint8_t(std::min(std::max(v, 0), 255));
      }
  return bytes;
}

class WindowedStore : public CPixelStorage {
public:
  WindowedStore(std::vector<uint8_t> bytes, size_t block = 4096) : backing_(std::move(bytes)), block_(block) {}
  ~WindowedStore() override { WriteBack(); }

  uint8_t* GetPointer(size_t offset, size_t length) override {
    if (!RangeInside(offset, length, backing_.size())) return nullptr;
    const size_t start = offset - offset % block_;
    const size_t span = std::min((offset % block_ + length + block_ - 1) / block_ * block_, backing_.size() - start);
    if (start != start_ || span != window_.size()) {
      WriteBack();
      // A fresh buffer each time: a pointer kept from an earlier window
      // then points at freed memory, which the sanitizers report.
      window_.assign(backing_.begin() + ptrdiff_t(start), backing_.begin() + ptrdiff_t(start + span));
      window_.shrink_to_fit();
      start_ = start;
      ++moves_;
    }
    return window_.data() + (offset - start);
  }
  size_t GetSize() const override { return backing_.size(); }

  const std::vector<uint8_t>& Bytes() {
    WriteBack();
    return backing_;
  }
  int moves() const { return moves_; }

private:
  void WriteBack() {
    if (!window_.empty()) std::copy(window_.begin(), window_.end(), backing_.begin() + ptrdiff_t(start_));
  }
  std::vector<uint8_t> backing_;
  std::vector<uint8_t> window_;
  size_t block_;
  size_t start_ = SIZE_MAX;
  int moves_ = 0;
};

// A record of the type and size in a heap store and the same bytes in a
// windowed store.
struct RecordPair {
  RecordPair(int32_t type, int32_t width, int32_t height, bool bottomUp, uint32_t seed)
      : layout(ImageLayout::Make(type, width, height, bottomUp, false)),
        bytes(Picture(int32_t(layout.PixelBytes()), height, 1, layout.rowLength, seed)),
        heap(bytes.size()),
        windowed(bytes, 4096) {
    std::memcpy(heap.Data(), bytes.data(), bytes.size());
  }
  ImageRef Heap() { return {&heap, layout}; }
  ImageRef Windowed() { return {&windowed, layout}; }
  std::vector<uint8_t> HeapBytes() const { return {heap.Data(), heap.Data() + bytes.size()}; }

  ImageLayout layout;
  std::vector<uint8_t> bytes;
  CHeapBuffer heap;
  WindowedStore windowed;
};

}  // namespace test

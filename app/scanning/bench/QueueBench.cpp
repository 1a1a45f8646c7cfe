// A full-frame final scan (5,328 x 7,920 16-bit RGB, 253 MB) pushed through
// the scan-data block queue as the scanner library delivers it: blocks of
// whole scanner lines, turned by 270 degrees and flipped into the upright
// image, copied by the callback and written by the queue's thread. Prints
// MB/s and the queue's peak memory per store and block size.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ImageData.h"
#include "ImageTypes.h"
#include "ScanBlockQueue.h"

namespace {

constexpr int32_t kLineWidth = 5328;  // pixels of one scanner line
constexpr int32_t kLines = 7920;      // lines of the frame
constexpr int32_t kPixelBytes = 6;    // 16-bit R, G, B
constexpr int32_t kQueueLimit = 5;    // the final-scan dialog's

struct Result {
  double seconds;
  uint64_t peakBytes;
  size_t peakBlocks;
  bool ok;
};

Result Run(int32_t mode, int32_t linesPerBlock) {
  CImageData image;
  if (!image.Create(mode, SIZE{kLines, kLineWidth}, kImageRgb16, FALSE, nullptr, nullptr, 4000, 4000, 100, FALSE))
    return Result{0, 0, 0, false};
  const size_t lineBytes = size_t(kLineWidth) * kPixelBytes;
  std::vector<uint8_t> block(lineBytes * size_t(linesPerBlock));
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 13);

  CScanBlockLayout firstLayout;
  const auto start = std::chrono::steady_clock::now();
  CScanBlockQueue queue(&image, TRUE, kQueueLimit);
  for (int32_t first = 0; first < kLines; first += linesPerBlock) {
    const int32_t lines = std::min(linesPerBlock, kLines - first);
    const PlaneDescriptor planes[3] = {{0, kPixelBytes, int32_t(lineBytes)},
                                       {2, kPixelBytes, int32_t(lineBytes)},
                                       {4, kPixelBytes, int32_t(lineBytes)}};
    CScanBlockLayout layout;
    layout.Set(0, first, SIZE{kLineWidth, lines}, planes, SIZE{kLineWidth, kLines});
    layout.Rotate(270);
    layout.Flip(FALSE, TRUE);
    if (first == 0) firstLayout = layout;
    if (queue.Push(layout, block.data(), uint32_t(lineBytes * size_t(lines)), TRUE) != 0)
      return Result{0, 0, 0, false};
  }
  queue.SetNoMoreInput();
  const bool ended = queue.WaitForThread(600000) == WAIT_OBJECT_0;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The first block's top-left pixel, read back as a check that the copy
  // happened.
  const uint8_t* pixel = image.GetPixelAddress(firstLayout.firstColumn, firstLayout.firstLine, 1);
  bool copied = pixel != nullptr;
  for (int c = 0; c < 3 && copied; ++c)
    copied = std::memcmp(pixel + 2 * c, block.data() + firstLayout.planes[c].offset, 2) == 0;
  return Result{seconds, queue.PeakBytes(), queue.PeakBlocks(), ended && copied && ScanWriteErrorFlag() == 0};
}

}  // namespace

int main() {
  const double megabytes = double(kLines) * kLineWidth * kPixelBytes / 1e6;
  std::printf("final scan %d x %d, 16-bit RGB, %.0f MB; queue limit %d\n", kLineWidth, kLines, megabytes,
              kQueueLimit);
  const struct {
    int32_t mode;
    const char* name;
  } stores[] = {{CImageData::kHeap, "heap"}, {CImageData::kMapped, "mapped"}, {CImageData::kTemporaryFile, "file"}};
  for (int32_t lines : {8, 32, 128}) {
    const double blockMb = double(lines) * kLineWidth * kPixelBytes / (1024.0 * 1024.0);
    for (const auto& store : stores) {
      const Result r = Run(store.mode, lines);
      std::printf("%-6s blocks of %3d lines (%5.2f MiB): %7.1f MB/s, peak queue %6.1f MiB in %zu blocks%s\n",
                  store.name, lines, blockMb, r.seconds > 0 ? megabytes / r.seconds : 0.0,
                  double(r.peakBytes) / (1024.0 * 1024.0), r.peakBlocks, r.ok ? "" : "  FAILED");
    }
  }
  return 0;
}

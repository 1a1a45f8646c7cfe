// The scan-data block queue: plane copies, layouts, the writer thread,
// merging for file-backed images, stopping, and a failed allocation.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "ImageData.h"
#include "ImageTypes.h"
#include "ScanBlockQueue.h"

namespace {

// A block of width x lines pixels, three planes interleaved, whose samples
// tell their image position: channel c of pixel (x, y) is (x + 3y + 50c).
struct TestBlock {
  CScanBlockLayout layout;
  std::vector<uint8_t> bytes;
};

uint8_t Sample(int32_t x, int32_t y, int c) { return uint8_t(x + 3 * y + 50 * c); }

TestBlock MakeBlock(int32_t column, int32_t width, int32_t line, int32_t lines, SIZE total) {
  TestBlock b;
  const PlaneDescriptor planes[3] = {{0, 3, 3 * width}, {1, 3, 3 * width}, {2, 3, 3 * width}};
  b.layout.Set(column, line, SIZE{width, lines}, planes, total);
  b.bytes.resize(size_t(3 * width * lines));
  for (int32_t y = 0; y < lines; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) b.bytes[size_t(3 * (y * width + x) + c)] = Sample(column + x, line + y, c);
  return b;
}

bool ImageHolds(CImageData& image, int32_t fromColumn = 0) {
  for (int32_t y = 0; y < image.GetHeight(); ++y) {
    const uint8_t* row = image.GetPixelAddress(0, y, image.GetWidth());
    for (int32_t x = fromColumn; x < image.GetWidth(); ++x)
      for (int c = 0; c < 3; ++c)
        if (row[3 * x + c] != Sample(x, y, c)) return false;
  }
  return true;
}

void Create(CImageData& image, int32_t mode, SIZE size, int32_t type = kImageRgb8) {
  ASSERT_TRUE(image.Create(mode, size, type, FALSE, nullptr, nullptr, 96, 96, 100, FALSE));
}

TEST(ScanBlockCopy, ChannelsLandWhereTheImageTypeWantsThem) {
  struct Case {
    int32_t type;
    int32_t bytesPerPixel;
    int expected[3];  // sample at each byte of the first pixel
  } cases[] = {
      {kImageRgb8, 3, {0, 50, 100}},
      {kImageBgr8, 3, {100, 50, 0}},
      {kImageGray8, 1, {50, -1, -1}},
  };
  const TestBlock block = MakeBlock(0, 4, 0, 2, SIZE{4, 2});
  for (const Case& c : cases) {
    std::vector<uint8_t> pixels(size_t(4 * 2 * c.bytesPerPixel), 0xEE);
    CopyBlockToBuffer(block.bytes.data(), block.layout, pixels.data(), SIZE{4, 2}, 4 * c.bytesPerPixel, c.type);
    for (int i = 0; i < c.bytesPerPixel; ++i) EXPECT_EQ(pixels[size_t(i)], c.expected[i]) << c.type << " " << i;
  }
}

TEST(ScanBlockCopy, TheFastLineCopyMatchesTheSampleBySampleForm) {
  // Planar, interleaved, mirrored and 16-bit layouts.
  const int32_t width = 7, lines = 3;
  std::vector<uint8_t> data(size_t(width * lines * 6 * 3));
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);
  struct Case {
    int32_t type;
    PlaneDescriptor planes[3];
  } cases[] = {
      {kImageRgb8, {{0, 3, 3 * width}, {1, 3, 3 * width}, {2, 3, 3 * width}}},
      {kImageBgr8, {{0, 3, 3 * width}, {1, 3, 3 * width}, {2, 3, 3 * width}}},
      {kImageRgb8, {{0, 1, width}, {width * lines, 1, width}, {2 * width * lines, 1, width}}},
      {kImageRgb8, {{3 * (width - 1), -3, 3 * width}, {3 * (width - 1) + 1, -3, 3 * width}, {3 * (width - 1) + 2, -3, 3 * width}}},
      {kImageRgb16, {{0, 6, 6 * width}, {2, 6, 6 * width}, {4, 6, 6 * width}}},
      {kImageGray16, {{0, 6, 6 * width}, {2, 6, 6 * width}, {4, 6, 6 * width}}},
  };
  for (const Case& c : cases) {
    CScanBlockLayout layout;
    layout.Set(0, 0, SIZE{width, lines}, c.planes, SIZE{width, lines});
    const int32_t p = GetImageTypeInfo(c.type).channels * GetImageTypeInfo(c.type).bitsPerSample / 8;
    std::vector<uint8_t> fast(size_t(p * width * lines)), reference(fast.size());
    CopyBlockToBuffer(data.data(), layout, fast.data(), SIZE{width, lines}, p * width, c.type);
    for (int32_t y = 0; y < lines; ++y)
      CopyBlockLineReference(data.data(), layout, y, reference.data() + size_t(y * p * width), c.type);
    EXPECT_EQ(fast, reference) << c.type << " " << c.planes[0].xStep;
  }
}

TEST(ScanBlockLayoutTurns, HalfTurnsAndFlipsUndoThemselves) {
  const TestBlock block = MakeBlock(2, 3, 1, 2, SIZE{8, 4});
  for (int kind = 0; kind < 3; ++kind) {
    CScanBlockLayout l = block.layout;
    for (int twice = 0; twice < 2; ++twice) {
      if (kind == 0) l.Rotate(180);
      if (kind == 1) l.Flip(TRUE, FALSE);
      if (kind == 2) l.Flip(FALSE, TRUE);
    }
    EXPECT_EQ(0, std::memcmp(&l, &block.layout, sizeof l)) << kind;
  }
  CScanBlockLayout unchanged = block.layout;
  unchanged.Rotate(45);
  EXPECT_EQ(0, std::memcmp(&unchanged, &block.layout, sizeof unchanged));
}

TEST(ScanBlockLayoutTurns, AVerticalFlipWritesTheBlockUpsideDown) {
  const TestBlock block = MakeBlock(0, 2, 0, 3, SIZE{2, 3});
  CScanBlockLayout l = block.layout;
  l.Flip(FALSE, TRUE);
  std::vector<uint8_t> pixels(2 * 3 * 3);
  CopyBlockToBuffer(block.bytes.data(), l, pixels.data(), SIZE{2, 3}, 6, kImageRgb8);
  // The image's top line holds the block's last line.
  EXPECT_EQ(pixels[0], Sample(0, 2, 0));
  EXPECT_EQ(pixels[12], Sample(0, 0, 0));
}

TEST(ScanBlockLayoutTurns, AQuarterTurnMovesTheBlockAcrossTheImage) {
  // A 3 x 2 image turned by 90 degrees is 2 x 3; the block's pixel (x, y)
  // lands at (lines - 1 - y, x).
  const TestBlock block = MakeBlock(0, 3, 0, 2, SIZE{3, 2});
  CScanBlockLayout l = block.layout;
  l.Rotate(90);
  EXPECT_EQ(l.totalWidth, 2);
  EXPECT_EQ(l.totalHeight, 3);
  std::vector<uint8_t> pixels(2 * 3 * 3);
  CopyBlockToBuffer(block.bytes.data(), l, pixels.data(), SIZE{2, 3}, 6, kImageRgb8);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(pixels[size_t(3 * (x * 2 + (1 - y)))], Sample(x, y, 0)) << x << y;
}

TEST(ScanBlockCopy, TurnedBlocksReachAnImageAsTheyReachABuffer) {
  // Scanner lines of 70 pixels, 67 lines, turned upright into a 67 x 70
  // block at column 3 of an image 80 wide (a frame turned a further
  // quarter and mirrored as well): the image copy (whole pixels in tiles
  // where the samples allow, sample by sample where not) against the line
  // copy. The sizes cross the copy's 64-pixel tiles both ways.
  const int32_t lineWidth = 70, lines = 67, total = 80;
  for (int32_t type : {kImageRgb16, kImageRgb8, kImageBgr8, kImageGray8, kImageGray16}) {
    for (bool turnedFrame : {false, true}) {
      const ImageTypeInfo info = GetImageTypeInfo(type);
      const int32_t s = info.bitsPerSample / 8, p = 3 * s;  // delivered: three planes
      std::vector<uint8_t> data(size_t(lineWidth * lines * p));
      for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 31 + 7);
      const PlaneDescriptor planes[3] = {{0, p, p * lineWidth}, {s, p, p * lineWidth}, {2 * s, p, p * lineWidth}};
      CScanBlockLayout layout;
      layout.Set(0, 3, SIZE{lineWidth, lines}, planes, SIZE{lineWidth, total});
      layout.Rotate(270);
      layout.Flip(FALSE, TRUE);
      if (turnedFrame) {
        layout.Flip(TRUE, FALSE);
        layout.Rotate(90);
      }
      const SIZE size{layout.totalWidth, layout.totalHeight};
      CImageData image;
      Create(image, CImageData::kHeap, size, type);
      std::memset(image.GetBits(), 0, image.GetImageSize());
      ASSERT_EQ(CopyBlockToImage(data.data(), layout, image, type), 1);
      const int32_t dp = info.channels * s;
      std::vector<uint8_t> buffer(size_t(size.cx * dp * size.cy), 0);
      CopyBlockToBuffer(data.data(), layout, buffer.data(), size, size.cx * dp, type);
      for (int32_t y = 0; y < size.cy; ++y)
        ASSERT_EQ(0, std::memcmp(image.GetPixelAddress(0, y, size.cx), &buffer[size_t(y * size.cx * dp)],
                                 size_t(size.cx * dp)))
            << type << (turnedFrame ? " turned" : "") << " row " << y;
    }
  }
}

class ScanQueue : public testing::Test {
protected:
  static constexpr SIZE kSize{64, 16};
};

TEST_F(ScanQueue, AFastDestinationFillsWithoutWaiting) {
  CImageData image;
  Create(image, CImageData::kHeap, kSize);
  CScanBlockQueue queue(&image, TRUE, 5);
  const auto start = std::chrono::steady_clock::now();
  for (int32_t line = 0; line < kSize.cy; line += 2) {
    const TestBlock b = MakeBlock(0, kSize.cx, line, 2, kSize);
    ASSERT_EQ(queue.Push(b.layout, b.bytes.data(), uint32_t(b.bytes.size()), TRUE), 0);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  queue.SetNoMoreInput();
  EXPECT_EQ(queue.WaitForThread(5000), DWORD(WAIT_OBJECT_0));
  EXPECT_EQ(ScanWriteErrorFlag().load(), 0);
  EXPECT_TRUE(ImageHolds(image));
}

TEST_F(ScanQueue, TheNextScanWritesThroughTheBuffersTheLastOneLeft) {
  // Two scans in a row, as a batch runs them: the second queue starts with
  // the spare buffers of the first (no more than two, the largest), and
  // both images hold exactly their own blocks.
  CScanBlockQueue::ReleaseKeptBuffers();
  const int32_t widths[2] = {4, 8};
  for (int scan = 0; scan < 2; ++scan) {
    CImageData image;
    Create(image, CImageData::kHeap, kSize);
    {
      CScanBlockQueue queue(&image, TRUE, 5);
      if (scan == 1) {
        EXPECT_EQ(CScanBlockQueue::KeptBufferBytes(), 0u);  // taken over by this queue
      }
      for (int32_t column = 0; column < kSize.cx; column += widths[scan]) {
        const TestBlock b = MakeBlock(column, widths[scan], 0, kSize.cy, kSize);
        ASSERT_EQ(queue.Push(b.layout, b.bytes.data(), uint32_t(b.bytes.size()), TRUE), 0);
      }
      queue.SetNoMoreInput();
      ASSERT_EQ(queue.WaitForThread(5000), DWORD(WAIT_OBJECT_0));
    }
    EXPECT_TRUE(ImageHolds(image)) << scan;
    const size_t block = size_t(3 * widths[scan] * kSize.cy);
    EXPECT_GT(CScanBlockQueue::KeptBufferBytes(), 0u) << scan;
    EXPECT_LE(CScanBlockQueue::KeptBufferBytes(), CScanBlockQueue::kKeptBuffers * block) << scan;
  }
  CScanBlockQueue::ReleaseKeptBuffers();
  EXPECT_EQ(CScanBlockQueue::KeptBufferBytes(), 0u);
}

TEST_F(ScanQueue, AFileBackedDestinationMergesAdjacentBlocksBehindSixBlocks) {
  CImageData image;
  Create(image, CImageData::kTemporaryFile, kSize);
  CScanBlockQueue queue(&image, FALSE, 5);  // a writer that has not started: the slowest
  // Columns arrive right to left, as turned rows do.
  for (int32_t column = kSize.cx - 4; column >= 0; column -= 4) {
    const TestBlock b = MakeBlock(column, 4, 0, kSize.cy, kSize);
    ASSERT_EQ(queue.Push(b.layout, b.bytes.data(), uint32_t(b.bytes.size()), TRUE), 0);
    EXPECT_LE(queue.GetCount(), 6);
  }
  EXPECT_EQ(queue.GetCount(), 6);
  EXPECT_EQ(queue.PeakBlocks(), 6u);
  // A block that is not the last one's left neighbour waits instead.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    queue.SetNoMoreInput();
    queue.StartThread();
  });
  const TestBlock apart = MakeBlock(0, 4, 0, 8, kSize);
  ASSERT_EQ(queue.Push(apart.layout, apart.bytes.data(), uint32_t(apart.bytes.size()), TRUE), 0);
  stopper.join();
  EXPECT_EQ(queue.WaitForThread(5000), DWORD(WAIT_OBJECT_0));
  EXPECT_EQ(ScanWriteErrorFlag().load(), 0);
  EXPECT_TRUE(ImageHolds(image));
}

TEST_F(ScanQueue, MergedBlocksStayWithin32MiB) {
  const SIZE size{4096, 4096};  // 12 MiB a 1024-column block of 8-bit RGB
  CImageData image;
  Create(image, CImageData::kTemporaryFile, size);
  CScanBlockQueue queue(&image, FALSE, 1);
  std::vector<uint8_t> bytes(size_t(3 * 1024 * 4096), 7);
  const PlaneDescriptor planes[3] = {{0, 3, 3 * 1024}, {1, 3, 3 * 1024}, {2, 3, 3 * 1024}};
  for (int32_t column : {3072, 2048, 1024}) {
    CScanBlockLayout layout;
    layout.Set(column, 0, SIZE{1024, 4096}, planes, size);
    ASSERT_EQ(queue.Push(layout, bytes.data(), uint32_t(bytes.size()), TRUE), 0);
  }
  EXPECT_EQ(queue.GetCount(), 2);  // the third merged into the second
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    queue.StopAndWait();
  });
  CScanBlockLayout layout;
  layout.Set(0, 0, SIZE{1024, 4096}, planes, size);
  EXPECT_EQ(queue.Push(layout, bytes.data(), uint32_t(bytes.size()), TRUE), 0);  // 36 MiB: waits
  stopper.join();
  EXPECT_EQ(queue.GetCount(), 2);
  EXPECT_EQ(queue.PeakBytes(), uint64_t(36) * 1024 * 1024);
}

TEST_F(ScanQueue, StoppingDeletesQueuedBlocksWithoutCopying) {
  CImageData image;
  Create(image, CImageData::kHeap, kSize);
  std::memset(image.GetBits(), 0, image.GetImageSize());
  {
    CScanBlockQueue queue(&image, FALSE, 5);
    for (int32_t line = 0; line < 6; line += 2) {
      const TestBlock b = MakeBlock(0, kSize.cx, line, 2, kSize);
      queue.Push(b.layout, b.bytes.data(), uint32_t(b.bytes.size()), TRUE);
    }
    // Stopped before its writer has run (a writer already running could
    // take every block first, however soon the stop comes): the writer
    // takes none, and the queued blocks stay until the queue goes.
    EXPECT_EQ(queue.StopAndWait(), 0u);
    queue.StartThread();
    EXPECT_EQ(queue.StopAndWait(), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(queue.GetCount(), 3);
  }
  int lines = 0;
  for (int32_t y = 0; y < kSize.cy; ++y) lines += image.GetPixelAddress(0, y, 1)[1] != 0;
  EXPECT_EQ(lines, 0);
}

class FailingQueue : public CScanBlockQueue {
public:
  using CScanBlockQueue::CScanBlockQueue;

protected:
  std::unique_ptr<CScanBlock> MakeBlock(const CScanBlockLayout&, const uint8_t*, uint32_t, BOOL) override {
    throw std::bad_alloc();
  }
};

TEST_F(ScanQueue, AFailedAllocationCancelsTheScanWithTheWriteError) {
  CImageData image;
  Create(image, CImageData::kHeap, kSize);
  FailingQueue queue(&image, TRUE, 5);
  EXPECT_EQ(ScanWriteErrorFlag().load(), 0);
  const TestBlock b = ::MakeBlock(0, kSize.cx, 0, 2, kSize);
  EXPECT_EQ(queue.Push(b.layout, b.bytes.data(), uint32_t(b.bytes.size()), TRUE), 8);
  EXPECT_EQ(ScanWriteErrorFlag().load(), 1);
  EXPECT_EQ(queue.GetCount(), 0);
}

}  // namespace

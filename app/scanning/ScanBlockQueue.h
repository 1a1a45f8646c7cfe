// Scan-data blocks from the scanner library's callback into an output
// image. The library hands rows only for the length of a callback; a final
// scan's destination may sit on disk and be slower than the scanner. The
// callback copies each block into the queue; the queue's writer thread
// copies queued blocks into the image. When the writer falls behind the
// producer waits, and for a file-backed image merges neighbouring blocks
// into larger ones (at most 32 MiB) instead.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "CObject.h"
#include "Handles.h"
#include "CWinThread.h"
#include "SyncObjects.h"
#include "TVXTypes.h"

class CDib;
class CImageData;

// Where a block's samples lie: per colour plane the offset of the first
// sample and the steps to the next pixel and the next line (bytes, may be
// negative), and where the block sits in the image.
struct PlaneDescriptor {
  int32_t offset;
  int32_t xStep;
  int32_t yStep;
};

class CScanBlockLayout {
public:
  void Set(int32_t firstColumn, int32_t firstLine, SIZE block, const PlaneDescriptor planes[3], SIZE total);
  // First column, width, first line, lines, then the three descriptors.
  void Init(int32_t firstColumn, int32_t width, int32_t firstLine, int32_t lines, const PlaneDescriptor planes[3]);
  void CopyFrom(const CScanBlockLayout& other) { *this = other; }
  // 90, 180 or 270 degrees; any other angle changes nothing.
  void Rotate(int32_t degrees);
  void Flip(BOOL horizontal, BOOL vertical);

  int32_t totalWidth = 0;
  int32_t totalHeight = 0;
  PlaneDescriptor planes[3] = {};
  int32_t firstColumn = 0;
  int32_t firstLine = 0;
  int32_t lines = 0;
  int32_t width = 0;
};
static_assert(sizeof(CScanBlockLayout) == 60, "the block layout is fifteen 32-bit words");

// Where a delivered block's samples go: three planes (one channel: every
// plane at 0), turned upright (the scanner delivers the picture turned by a
// quarter) for a destination of `destination` pixels.
void MakeDeliveredBlockLayout(const TVXStatusRecord& record, SIZE destination, CScanBlockLayout& layout);

class CScanBlock {
public:
  // With own the bytes are copied into a block of its own (std::bad_alloc
  // when that cannot be had); otherwise the caller's pointer is kept.
  CScanBlock(const CScanBlockLayout& layout, const uint8_t* data, uint32_t bytes, BOOL own);
  virtual ~CScanBlock() = default;
  CScanBlock(const CScanBlock&) = delete;
  CScanBlock& operator=(const CScanBlock&) = delete;

  // The same into a buffer handed over (of at least `bytes`).
  CScanBlock(const CScanBlockLayout& layout, const uint8_t* data, uint32_t bytes, std::unique_ptr<uint8_t[]> buffer,
             size_t capacity);

  const uint8_t* Data() const { return m_data; }
  // The block's own buffer and its size, for another block to reuse; the
  // block then holds nothing.
  std::unique_ptr<uint8_t[]> TakeBuffer(size_t& capacity);
  uint32_t Bytes() const { return m_bytes; }
  // Takes over a buffer of its own.
  void Replace(const CScanBlockLayout& layout, std::unique_ptr<uint8_t[]> data, uint32_t bytes);

  CScanBlockLayout layout;

private:
  std::unique_ptr<uint8_t[]> m_owned;
  size_t m_capacity = 0;
  const uint8_t* m_data;
  uint32_t m_bytes;
};

// Set when a queued block could not be copied into the image or could
// not be queued; cleared when a writer thread starts.
std::atomic<int32_t>& ScanWriteErrorFlag();

class CScanBlockQueue {
public:
  static constexpr uint32_t kMergeLimitBytes = 32u * 1024 * 1024;
  static constexpr DWORD kProducerPollMs = 100;
  static constexpr DWORD kWriterPollMs = 200;

  CScanBlockQueue(CImageData* destination, BOOL startNow, int32_t limit);
  virtual ~CScanBlockQueue();
  CScanBlockQueue(const CScanBlockQueue&) = delete;
  CScanBlockQueue& operator=(const CScanBlockQueue&) = delete;

  BOOL StartThread();
  // On the library's callback thread: 0 when the block was queued or
  // merged; 8 (the callback's cancel) when it could not be copied for lack
  // of memory, with the write-error flag set. Returns at once once the
  // queue is stopped.
  int32_t Push(const CScanBlockLayout& layout, const uint8_t* data, uint32_t bytes, BOOL own);
  int GetCount() const;
  std::unique_ptr<CScanBlock> PopFront();
  void SetNoMoreInput();
  // Stops the writer (queued blocks stay until the destructor deletes
  // them) and waits for it; the last wait result.
  DWORD StopAndWait();
  // The wait result, 0 without a thread.
  DWORD WaitForThread(DWORD milliseconds);

  // Most blocks held at once, and most bytes; for the benchmark.
  size_t PeakBlocks() const { return m_peakBlocks; }
  uint64_t PeakBytes() const { return m_peakBytes; }

  // A queue leaves its spare buffers (at most kKeptBuffers) to the next
  // queue: a batch scans frame after frame, and a buffer in use costs no
  // page faults where a new one takes one every 4 KB. This lets them go.
  static constexpr size_t kKeptBuffers = 2;
  static void ReleaseKeptBuffers();
  // Bytes of the buffers kept now; for tests.
  static size_t KeptBufferBytes();

protected:
  // The copy of a delivered block; tests replace it to see a failed
  // allocation.
  virtual std::unique_ptr<CScanBlock> MakeBlock(const CScanBlockLayout& layout, const uint8_t* data,
                                                uint32_t bytes, BOOL own);

private:
  static UINT WriterProc(LPVOID self);
  void RunWriter();
  bool MergeIntoLast(const CScanBlockLayout& layout, const uint8_t* data, uint32_t bytes);
  // A written block's buffer is kept for the next block while the queue
  // and the kept buffers together stay within limit + 1 blocks: fresh
  // large allocations cost a page fault every 4 KB.
  void Recycle(std::unique_ptr<CScanBlock> block);
  // While the writer has nothing to write: a buffer of the last block's
  // size made ready (its pages touched) for the next block, within the
  // same bound. True when one was added.
  bool PrepareSpare();
  void NoteSize();

  std::deque<std::unique_ptr<CScanBlock>> m_blocks;
  CImageData* m_destination;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_noMoreInput{false};
  mutable CCriticalSection m_lock;
  // Wake the writer when a block comes and the producer when one is
  // taken, so that neither sits out a whole poll while the other works;
  // the polls stay as the upper bound of every wait.
  UniqueKernelHandle m_blockQueued;
  UniqueKernelHandle m_blockTaken;
  std::unique_ptr<CWinThread> m_thread;
  int32_t m_limit;
  struct SpareBuffer {
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity;
  };
  static std::vector<SpareBuffer> TakeKeptBuffers();
  static void KeepBuffers(std::vector<SpareBuffer> buffers);
  std::vector<SpareBuffer> m_spares;
  std::atomic<uint32_t> m_lastBlockBytes{0};
  uint64_t m_queuedBytes = 0;
  size_t m_peakBlocks = 0;
  uint64_t m_peakBytes = 0;
};

// The block's samples into the image at the block's position; 1, or 0 when
// the image refuses a row. A one-channel image takes the middle plane; a
// B, G, R image receives the first plane in its last sample.
int CopyBlockToImage(const uint8_t* data, const CScanBlockLayout& layout, CImageData& image, int32_t imageType);
// The same into a caller's pixels of `destination` pixels with the given
// row bytes; 1, or 0 with nothing written when the block does not lie
// inside the destination.
int CopyBlockToBuffer(const uint8_t* data, const CScanBlockLayout& layout, uint8_t* pixels, SIZE destination,
                      int32_t rowBytes, int32_t imageType);
// The block into a 24-bit (or 8-bit) bottom-up bitmap, its lines counted
// from the picture's top; FALSE with nothing written when the bitmap has no
// pixels, there is no data or the block does not lie inside the bitmap.
// Runs on the scanner library's callback thread: nothing is thrown.
BOOL CopyBlockToDib(const CScanBlockLayout& layout, const uint8_t* data, CDib& bitmap);
// The sample-by-sample form of one line, the reference for the fast copy.
void CopyBlockLineReference(const uint8_t* data, const CScanBlockLayout& layout, int32_t line, uint8_t* to,
                            int32_t imageType);

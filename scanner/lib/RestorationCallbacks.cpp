#include "RestorationCallbacks.h"

#include <algorithm>
#include <cstring>

#include "WorkFiles.h"

namespace tvx::scanlib {
namespace {

// A stage waits this long at a time for an item or a buffer, then looks at
// its worker's stop request.
constexpr DWORD kCallbackWaitMs = 500;

template <typename T>
bool TakeUnlessStopped(GuardedQueue<T>* queue, CWorkerThread* worker, T* value) {
  if (!queue) return false;
  for (;;) {
    if (queue->Take(kCallbackWaitMs, value)) return true;
    if (!worker || worker->IsStopped()) return false;
  }
}

inline uint16_t SampleAt(const uint8_t* data, size_t index, uint8_t bytes) {
  if (bytes == 1) return data[index];
  uint16_t v;
  std::memcpy(&v, data + index * 2, 2);
  return v;
}

inline void StoreSample(uint8_t* data, size_t index, uint8_t bytes, uint16_t value) {
  if (bytes == 1) data[index] = uint8_t(value);
  else std::memcpy(data + index * 2, &value, 2);
}

// Splits `pixels` interleaved pixels, every `every`-th from `from`, into
// row `row` of the planar buffer of `rows` x `out` samples a channel.
void Deinterleave(const uint8_t* from, uint32_t pixels, uint32_t every, const MorvImageHandle& h, uint16_t* samples,
                  uint32_t row, uint32_t rows) {
  if (h.bytes == 2 && h.channels == 3) {
    // The whole-frame image of the KAP/PYX runs: one walk along the row.
    const size_t plane = size_t(rows) * pixels;
    uint16_t* out = samples + size_t(row) * pixels;
    const size_t step = size_t(every) * 6;
    for (uint32_t x = 0; x < pixels; ++x, from += step) {
      uint16_t v[3];
      std::memcpy(v, from, 6);
      out[x] = v[0];
      out[plane + x] = v[1];
      out[2 * plane + x] = v[2];
    }
    return;
  }
  for (uint32_t c = 0; c < h.channels; ++c) {
    uint16_t* plane = samples + (size_t(c) * rows + row) * pixels;
    for (uint32_t x = 0; x < pixels; ++x) plane[x] = SampleAt(from, size_t(x) * every * h.channels + c, h.bytes);
  }
}

// Rows `row` .. `row` + `count` - 1 of the planar buffer from the
// interleaved spans of as many file rows, `stride` bytes apart.
struct SpanRows {
  const MorvImageHandle* h;
  uint32_t pixels, every;
  uint16_t* samples;
  uint32_t row, rows;
  uint32_t count;
  size_t stride;
};

void SplitSpans(const uint8_t* bytes, void* context) {
  const SpanRows& s = *static_cast<const SpanRows*>(context);
  for (uint32_t k = 0; k < s.count; ++k) {
    Deinterleave(bytes + k * s.stride, s.pixels, s.every, *s.h, s.samples, s.row + k, s.rows);
  }
}

// Statistics input: the whole-frame image read while pass 1 still writes
// it; row y of the statistics image is full-resolution row y x g.
int32_t ReadStatisticsInput(const MORVRect& r, uint16_t* samples, MorvImageHandle& h) {
  const uint32_t g = uint32_t(std::max(h.subsampling, 1));
  const uint32_t pixels = uint32_t(r.right - r.left), rows = uint32_t(r.bottom - r.top);
  const uint32_t pixelBytes = uint32_t(h.channels) * h.bytes;
  const uint64_t fullWidth = uint64_t(g) * uint32_t(h.width);
  const uint32_t span = pixels ? ((pixels - 1) * g + 1) * pixelBytes : 0;
  if (span > h.rowBufferSize) return kMorvReadFailed;
  // The rows lie `stride` bytes apart in the file: as many as the row
  // buffer holds go in one transfer, with the file rows between them when
  // g > 1 (a large transfer moves them beside the file's view, faster than
  // the view shows its pages anew).
  const uint64_t stride = g * fullWidth * pixelBytes;
  const uint32_t perTransfer =
      span ? uint32_t(std::min<uint64_t>((h.rowBufferSize - span) / stride + 1, rows)) : 1;
  for (uint32_t i = 0; i < rows;) {
    const uint32_t count = std::min(perTransfer, rows - i);
    const uint64_t y = uint64_t(r.top) + i;
    while (!h.allWritten && h.rowsWritten / g <= y + count - 1) {
      MorvRowItem note;
      if (!TakeUnlessStopped(h.queues ? h.queues->items : nullptr, h.worker, &note)) return kMorvStopped;
      h.rowsWritten += note.rows;
      h.allWritten = note.last;
    }
    const int64_t offset = int64_t((y * g * fullWidth + uint64_t(r.left) * g) * pixelBytes);
    // A single row is split straight out of the file's view: a copy of the
    // whole span first would move g times the bytes used, and the
    // statistics phases ask for every row several times.
    SpanRows spans{&h, pixels, g, samples, i, rows, count, size_t(stride)};
    const uint64_t length = (count - 1) * stride + span;
    if (span && UseWorkFileBytes(h.kind, uint32_t(length), offset, h.rowBuffer, SplitSpans, &spans)) {
      return kMorvReadFailed;
    }
    i += count;
  }
  return kMorvRowsOk;
}

// Processing input: the scan's strips (or strips cut from the kept image)
// in order; the region's last 48 rows are kept as they pass.
int32_t ReadScannedInput(const MORVRect& r, uint16_t* samples, MorvImageHandle& h) {
  const uint32_t pixels = uint32_t(r.right - r.left), rows = uint32_t(r.bottom - r.top);
  const uint32_t regionWidth = uint32_t(h.region[0] - h.region[1]);
  const uint32_t regionRows = uint32_t(h.region[3] - h.region[2]);
  const uint32_t rowBytes = regionWidth * h.channels * h.bytes;
  const uint32_t keptFrom = regionRows > kKeptInputRows ? regionRows - kKeptInputRows : 0;
  const bool canKeep = uint64_t(rowBytes) * kKeptInputRows <= h.rowBufferSize;
  const uint32_t column = uint32_t(r.left - h.region[1]);
  if (r.left < h.region[1] || uint32_t(r.right - h.region[1]) > regionWidth) return kMorvRowsGone;
  for (uint32_t i = 0; i < rows; ++i) {
    const int64_t relative = int64_t(r.top) + i - h.region[2];
    if (relative < 0) return kMorvRowsGone;
    const uint32_t y = uint32_t(relative);
    if (h.hasItem && y < h.item.firstRow) {
      if (y < keptFrom || !canKeep) return kMorvRowsGone;
      const uint8_t* kept = h.rowBuffer + size_t(y - keptFrom) * rowBytes;
      Deinterleave(kept + size_t(column) * h.channels * h.bytes, pixels, 1, h, samples, i, rows);
      continue;
    }
    while (!h.hasItem || y >= h.item.firstRow + h.item.rows) {
      if (h.hasItem && h.queues && h.queues->freeInput) h.queues->freeInput->Push(h.item.buffer);
      h.hasItem = false;
      MorvRowItem next;
      if (!TakeUnlessStopped(h.queues ? h.queues->items : nullptr, h.worker, &next)) return kMorvStopped;
      h.item = next;
      h.hasItem = true;
      if (y < h.item.firstRow) return kMorvRowsGone;
    }
    const uint8_t* row = h.item.buffer + size_t(y - h.item.firstRow) * h.item.pixels * h.channels * h.bytes;
    if (y >= keptFrom && canKeep) std::memcpy(h.rowBuffer + size_t(y - keptFrom) * rowBytes, row, rowBytes);
    Deinterleave(row + size_t(column) * h.channels * h.bytes, pixels, 1, h, samples, i, rows);
  }
  return kMorvRowsOk;
}

// Planar files: plane c starts at sample c x width x height.
int64_t PlanarOffset(const MorvImageHandle& h, uint32_t c, uint64_t y, uint32_t x) {
  return int64_t((uint64_t(c) * uint32_t(h.width) * uint32_t(h.height) + y * uint32_t(h.width) + x) * h.bytes);
}

int32_t ReadWorkFileRows(const MORVRect& r, uint16_t* samples, MorvImageHandle& h) {
  const uint32_t pixels = uint32_t(r.right - r.left), rows = uint32_t(r.bottom - r.top);
  if (h.bytes == 1 && pixels > h.rowBufferSize) return kMorvReadFailed;
  for (uint32_t c = 0; c < h.channels; ++c) {
    for (uint32_t i = 0; i < rows; ++i) {
      uint16_t* out = samples + (size_t(c) * rows + i) * pixels;
      const int64_t offset = PlanarOffset(h, c, uint64_t(r.top) + i, uint32_t(r.left));
      if (h.bytes == 2) {
        // Whole rows at once when the rectangle spans the image's width.
        if (pixels == uint32_t(h.width)) {
          if (ReadWorkFile(h.kind, out, pixels * rows * 2, offset, kFromStart)) return kMorvReadFailed;
          break;
        }
        if (ReadWorkFile(h.kind, out, pixels * 2, offset, kFromStart)) return kMorvReadFailed;
      } else {
        if (ReadWorkFile(h.kind, h.rowBuffer, pixels, offset, kFromStart)) return kMorvReadFailed;
        for (uint32_t x = 0; x < pixels; ++x) out[x] = h.rowBuffer[x];
      }
    }
  }
  return kMorvRowsOk;
}

int32_t WriteWorkFileRows(const MORVRect& r, const uint16_t* samples, MorvImageHandle& h) {
  const uint32_t pixels = uint32_t(r.right - r.left), rows = uint32_t(r.bottom - r.top);
  const size_t staging = size_t(kPaddedStagingRow) * uint32_t(h.width) * h.bytes;
  if (h.bytes == 1 && staging + pixels > h.rowBufferSize) return kMorvWriteFailed;
  for (uint32_t c = 0; c < h.channels; ++c) {
    for (uint32_t i = 0; i < rows; ++i) {
      const uint16_t* in = samples + (size_t(c) * rows + i) * pixels;
      const int64_t offset = PlanarOffset(h, c, uint64_t(r.top) + i, uint32_t(r.left));
      if (h.bytes == 2) {
        if (pixels == uint32_t(h.width)) {
          if (WriteWorkFile(h.kind, in, pixels * rows * 2, offset, kFromStart)) return kMorvWriteFailed;
          break;
        }
        if (WriteWorkFile(h.kind, in, pixels * 2, offset, kFromStart)) return kMorvWriteFailed;
      } else {
        uint8_t* stage = h.rowBuffer + staging;
        for (uint32_t x = 0; x < pixels; ++x) stage[x] = uint8_t(in[x]);
        if (WriteWorkFile(h.kind, stage, pixels, offset, kFromStart)) return kMorvWriteFailed;
      }
    }
  }
  return kMorvRowsOk;
}

// Statistics images are written in whole rows.
int32_t WriteStatisticsRows(const MORVRect& r, const uint16_t* samples, MorvImageHandle& h) {
  MORVRect whole = r;
  whole.left = 0;
  whole.right = h.width;
  if (r.right - r.left != h.width) return kMorvWriteFailed;
  return WriteWorkFileRows(whole, samples, h);
}

int32_t WriteOutputRows(const MORVRect& r, const uint16_t* samples, MorvImageHandle& h) {
  const uint32_t pixels = uint32_t(r.right - r.left), rows = uint32_t(r.bottom - r.top);
  if (!pixels || !rows) return kMorvRowsOk;
  const uint32_t rowBytes = pixels * h.channels * h.bytes;
  for (uint32_t i = 0; i < rows; ++i) {
    if (!h.outBuffer) {
      if (!TakeUnlessStopped(h.queues ? h.queues->freeOutput : nullptr, h.worker, &h.outBuffer)) {
        h.outBuffer = nullptr;
        return kMorvStopped;
      }
      h.outRows = 0;
    }
    uint8_t* row = h.outBuffer + size_t(h.outRows) * rowBytes;
    if (h.bytes == 2 && h.channels == 3) {
      // The restored frame of the KAP/PYX runs: one walk along the row.
      const size_t plane = size_t(rows) * pixels;
      const uint16_t* in = samples + size_t(i) * pixels;
      for (uint32_t x = 0; x < pixels; ++x, row += 6) {
        const uint16_t v[3] = {in[x], in[plane + x], in[2 * plane + x]};
        std::memcpy(row, v, 6);
      }
    } else {
      for (uint32_t c = 0; c < h.channels; ++c) {
        const uint16_t* plane = samples + (size_t(c) * rows + i) * pixels;
        for (uint32_t x = 0; x < pixels; ++x) StoreSample(row, size_t(x) * h.channels + c, h.bytes, plane[x]);
      }
    }
    ++h.outRows;
    if (h.outRows >= h.rowsPerBlock || i + 1 == rows) {
      h.queues->filledOutput->Push(MorvOutputBlock{pixels, h.outRows, h.outBuffer});
      h.outBuffer = nullptr;
      h.outRows = 0;
    }
  }
  return kMorvRowsOk;
}

struct MemoryTable {
  SRWLOCK lock = SRWLOCK_INIT;
  TVXMemoryRequest entry[kMemoryTableEntries] = {};
  TVXAllocateProc allocate = nullptr;
  TVXReleaseProc release = nullptr;
};
MemoryTable g_memory;

}  // namespace

int32_t TVX_CDECL ReadRows(const MORVRect* rect, uint16_t* samples, void* handle) {
  auto& h = *static_cast<MorvImageHandle*>(handle);
  if (rect->right < rect->left || rect->bottom < rect->top) return kMorvReadFailed;
  switch (h.kind) {
    case kWorkEntire:
    case kWorkEntireZel: return ReadStatisticsInput(*rect, samples, h);
    case kMorvScannedInput: return ReadScannedInput(*rect, samples, h);
    default: return ReadWorkFileRows(*rect, samples, h);
  }
}

int32_t TVX_CDECL WriteRows(const MORVRect* rect, const uint16_t* samples, void* handle) {
  auto& h = *static_cast<MorvImageHandle*>(handle);
  if (rect->right < rect->left || rect->bottom < rect->top) return kMorvWriteFailed;
  switch (h.kind) {
    case kWorkStatistics:
    case kWorkStatisticsZel: return WriteStatisticsRows(*rect, samples, h);
    case kMorvOutput: return WriteOutputRows(*rect, samples, h);
    default: return WriteWorkFileRows(*rect, samples, h);
  }
}

int32_t TVX_CDECL AllocateBlock(void** block, uint32_t size) {
  AcquireSRWLockExclusive(&g_memory.lock);
  int32_t result = 1;
  for (TVXMemoryRequest& e : g_memory.entry) {
    if (e.block) continue;
    e = TVXMemoryRequest{nullptr, size, 0};
    if (g_memory.allocate && g_memory.allocate(&e) == 0 && e.block) {
      *block = e.block;
      result = 0;
    } else {
      e = TVXMemoryRequest{};
    }
    break;
  }
  ReleaseSRWLockExclusive(&g_memory.lock);
  return result;
}

int32_t TVX_CDECL FreeBlock(void* block) {
  if (!block) return 0;
  AcquireSRWLockExclusive(&g_memory.lock);
  for (TVXMemoryRequest& e : g_memory.entry) {
    if (e.block != block) continue;
    if (g_memory.release) g_memory.release(&e);
    e = TVXMemoryRequest{};
    break;
  }
  ReleaseSRWLockExclusive(&g_memory.lock);
  return 0;
}

int32_t TVX_CDECL GrantBandMemory(uint32_t, uint32_t preferred, uint32_t, uint32_t* granted) {
  *granted = preferred;
  return 0;
}

void ResetMemoryTable(TVXAllocateProc allocate, TVXReleaseProc release) {
  AcquireSRWLockExclusive(&g_memory.lock);
  for (TVXMemoryRequest& e : g_memory.entry) e = TVXMemoryRequest{};
  g_memory.allocate = allocate;
  g_memory.release = release;
  ReleaseSRWLockExclusive(&g_memory.lock);
}

void FreeMemoryTable() {
  AcquireSRWLockExclusive(&g_memory.lock);
  for (TVXMemoryRequest& e : g_memory.entry) {
    if (e.block && g_memory.release) g_memory.release(&e);
    e = TVXMemoryRequest{};
  }
  ReleaseSRWLockExclusive(&g_memory.lock);
}

int MemoryTableBlocks() {
  AcquireSRWLockShared(&g_memory.lock);
  const int n = int(std::count_if(std::begin(g_memory.entry), std::end(g_memory.entry),
                                  [](const TVXMemoryRequest& e) { return e.block != nullptr; }));
  ReleaseSRWLockShared(&g_memory.lock);
  return n;
}

}  // namespace tvx::scanlib

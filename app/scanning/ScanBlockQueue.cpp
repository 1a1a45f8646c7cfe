/*
 * Carries image blocks from the thread that receives them to a writer thread that copies them into
 * the destination image. A layout locates samples by an offset and two steps for each of three
 * planes, so turning or flipping changes these numbers and moves no pixels. Push copies or borrows
 * a block and queues it under m_lock; RunWriter pops it, passes it to CopyBlockToImage and lets
 * Recycle keep its buffer as a spare. With a positive limit, a full queue makes Push wait or
 * merge. Failed copies and allocations are noted in ScanWriteErrorFlag.
 */
#include "ScanBlockQueue.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "Dib.h"
#include "ImageData.h"
#include "ImageTypes.h"

void MakeDeliveredBlockLayout(const TVXStatusRecord& record, SIZE destination, CScanBlockLayout& layout) {
  const int32_t bytes = record.bytesPerSample;
  const int32_t pixelStep = int32_t(record.channels) * bytes;
  const int32_t rowStep = record.pixelsPerLine * pixelStep;
  PlaneDescriptor planes[3];
  // Unless there are three channels the planes coincide, so the middle plane that a grey image
  // reads holds the same data as the first.
  for (int k = 0; k < 3; ++k) planes[k] = {record.channels == 3 ? k * bytes : 0, pixelStep, rowStep};
  // The scanner's lines run down the picture: its total is the destination
  // turned by a quarter.
  layout.Set(0, record.firstLine, SIZE{record.pixelsPerLine, record.lineCount}, planes,
             SIZE{destination.cy, destination.cx});
  layout.Rotate(270);
  layout.Flip(FALSE, TRUE);
}

namespace {

// The destination pixel as the copy loops need it. With blue first and three channels of two
// bytes, channel 0 lies at byte (3 - 1 - 0) * 2 = 4 and channel 2 at byte 0.
struct SampleFormat {
  int32_t s;  // bytes a sample
  int32_t n;  // channels
  bool blueFirst;
  int32_t p() const { return s * n; }
  // The delivered plane of a channel: a grey image takes the middle one.
  int Plane(int channel) const { return n == 1 ? 1 : channel; }
  // Where a channel's sample sits inside a destination pixel.
  int32_t Position(int channel) const { return (blueFirst ? n - 1 - channel : channel) * s; }
};

// Both figures are held to at least 1, so a type with fewer than 8 bits a sample counts as one
// byte and a pixel is never zero bytes wide.
SampleFormat FormatOf(int32_t imageType) {
  const ImageTypeInfo info = GetImageTypeInfo(imageType);
  return SampleFormat{info.bitsPerSample / 8 > 0 ? info.bitsPerSample / 8 : 1, info.channels > 0 ? info.channels : 1,
                      IsBlueFirstType(imageType)};
}

// yStep may be negative after a turn or flip. The product is taken in ptrdiff_t, so a far line
// does not overflow 32 bits.
const uint8_t* PlaneLine(const uint8_t* data, const PlaneDescriptor& plane, int32_t line) {
  return data + plane.offset + ptrdiff_t(line) * plane.yStep;
}

// The delivered samples of a line are already the destination's pixels
// (one memcpy a line) when every channel's plane steps by a whole pixel
// from one common start; the start of line 0 when they are, else null.
const uint8_t* ContiguousStart(const uint8_t* data, const CScanBlockLayout& layout, const SampleFormat& f,
                               int32_t dp) {
  // When the image's pixels are wider than their samples, a whole-line copy would put the samples
  // in the wrong places.
  if (dp != f.p()) return nullptr;
  const uint8_t* base = nullptr;
  for (int i = 0; i < f.n; ++i) {
    const PlaneDescriptor& plane = layout.planes[f.Plane(i)];
    // Where pixel 0 would begin if this channel sat at its destination place. Planes at offsets 0,
    // 1, 2 agree on data for the channel order 0, 1, 2. For a blue-first image they give data - 2,
    // data and data + 2, so the line is copied channel by channel.
    const uint8_t* start = data + plane.offset - f.Position(i);
    if (plane.xStep != f.p() || plane.yStep != layout.planes[f.Plane(0)].yStep || (base && start != base))
      return nullptr;
    base = start;
  }
  return base;
}

template <int S>
inline void CopySample(uint8_t* to, const uint8_t* from) {
  std::memcpy(to, from, S);
}

// One line of the block into `to` (the destination pixel of the block's
// first column), pixels dp bytes apart.
void CopyLine(const uint8_t* data, const CScanBlockLayout& layout, int32_t line, uint8_t* to, const SampleFormat& f,
              int32_t dp) {
  if (const uint8_t* base = ContiguousStart(data, layout, f, dp)) {
    std::memcpy(to, base + ptrdiff_t(line) * layout.planes[f.Plane(0)].yStep, size_t(layout.width) * size_t(f.p()));
    return;
  }
  for (int i = 0; i < f.n; ++i) {
    const PlaneDescriptor& plane = layout.planes[f.Plane(i)];
    const uint8_t* from = PlaneLine(data, plane, line);
    uint8_t* out = to + f.Position(i);
    const ptrdiff_t step = plane.xStep;
    // Samples of one and two bytes get loops with a fixed copy size; other sizes take the general
    // memcpy below.
    if (f.s == 1) {
      for (int32_t x = 0; x < layout.width; ++x) out[ptrdiff_t(x) * dp] = from[ptrdiff_t(x) * step];
    } else if (f.s == 2) {
      for (int32_t x = 0; x < layout.width; ++x) CopySample<2>(out + ptrdiff_t(x) * dp, from + ptrdiff_t(x) * step);
    } else {
      for (int32_t x = 0; x < layout.width; ++x)
        std::memcpy(out + ptrdiff_t(x) * dp, from + ptrdiff_t(x) * step, size_t(f.s));
    }
  }
}

// A turned block (its columns are the scanner's lines) into an image whose
// rows are all addressable: bands of rows, the block's columns one by one
// inside a band, so that the source is read along its lines and the
// destination rows of a band stay in the caches.
template <int S>
void CopyTurnedBlock(const uint8_t* data, const CScanBlockLayout& layout, uint8_t* const* rows, const SampleFormat& f,
                     int32_t dp, int32_t band0, int32_t band1) {
  for (int i = 0; i < f.n; ++i) {
    const PlaneDescriptor& plane = layout.planes[f.Plane(i)];
    const int32_t position = f.Position(i);
    for (int32_t x = 0; x < layout.width; ++x) {
      // Starts at row band0 of the block's column x and then moves down by yStep. The rows array
      // begins at the band, hence the index y - band0 in the loop.
      const uint8_t* from = data + plane.offset + ptrdiff_t(x) * plane.xStep + ptrdiff_t(band0) * plane.yStep;
      const ptrdiff_t column = ptrdiff_t(x) * dp + position;
      for (int32_t y = band0; y < band1; ++y, from += plane.yStep) CopySample<S>(rows[y - band0] + column, from);
    }
  }
}

constexpr int32_t kBandRows = 64;

// The start of pixel (0, 0) when the block's samples are the destination's
// pixels as they are (each channel's plane at its place inside one pixel,
// all planes with the same steps), however the block is turned; else null.
const uint8_t* WholePixelStart(const uint8_t* data, const CScanBlockLayout& layout, const SampleFormat& f,
                               int32_t dp) {
  if (dp != f.p()) return nullptr;
  const PlaneDescriptor& first = layout.planes[f.Plane(0)];
  const uint8_t* base = data + first.offset - f.Position(0);
  // ContiguousStart demands packed pixels in a row; here the steps need only agree among the
  // planes, so a turned block passes. A grey image has a single plane and skips this loop.
  for (int i = 1; i < f.n; ++i) {
    const PlaneDescriptor& plane = layout.planes[f.Plane(i)];
    if (plane.xStep != first.xStep || plane.yStep != first.yStep || data + plane.offset - f.Position(i) != base)
      return nullptr;
  }
  return base;
}

// Such a block whole pixels at a time, in tiles of kBandRows x kBandRows
// pixels: a tile's source lines and destination rows stay in the caches
// and the address translation buffers whichever way the block is turned.
template <int P>
void CopyTurnedPixels(const uint8_t* base, const PlaneDescriptor& steps, int32_t width, uint8_t* const* rows,
                      int32_t band0, int32_t band1) {
  const ptrdiff_t xStep = steps.xStep, yStep = steps.yStep;
  for (int32_t x0 = 0; x0 < width; x0 += kBandRows) {
    // The last tile may be narrower: a width of 100 gives columns 0 to 63 and 64 to 99.
    const int32_t x1 = std::min(width, x0 + kBandRows);
    for (int32_t y = band0; y < band1; ++y) {
      const uint8_t* from = base + ptrdiff_t(y) * yStep + ptrdiff_t(x0) * xStep;
      uint8_t* to = rows[y - band0] + ptrdiff_t(x0) * P;
      for (int32_t x = x0; x < x1; ++x, from += xStep, to += P) std::memcpy(to, from, P);
    }
  }
}

// Moves the start of the planes by byX pixels and byY lines, reckoned with the present steps. Flip
// therefore calls it before it negates a step.
void ShiftPlanes(CScanBlockLayout& l, int64_t byX, int64_t byY) {
  for (PlaneDescriptor& p : l.planes) p.offset += int32_t(byX * p.xStep + byY * p.yStep);
}

}  // namespace

// ---- Layout ----------------------------------------------------------------

void CScanBlockLayout::Set(int32_t column, int32_t line, SIZE block, const PlaneDescriptor descriptors[3],
                           SIZE total) {
  firstColumn = column;
  firstLine = line;
  width = block.cx;
  lines = block.cy;
  for (int i = 0; i < 3; ++i) planes[i] = descriptors[i];
  totalWidth = total.cx;
  totalHeight = total.cy;
}

// Leaves totalWidth and totalHeight as they were. Rotate and Flip reckon with them, so the totals
// have to be set before either is used.
void CScanBlockLayout::Init(int32_t column, int32_t blockWidth, int32_t line, int32_t blockLines,
                            const PlaneDescriptor descriptors[3]) {
  firstColumn = column;
  width = blockWidth;
  firstLine = line;
  lines = blockLines;
  for (int i = 0; i < 3; ++i) planes[i] = descriptors[i];
}

// Turns the description, not the data. For the quarter turns the plane offsets are worked out from
// the old width and lines, so these two are swapped after the planes. Angles other than 90, 180
// and 270 change nothing.
void CScanBlockLayout::Rotate(int32_t degrees) {
  switch (degrees) {
    case 90:
      for (PlaneDescriptor& p : planes) {
        p.offset += (lines - 1) * p.yStep;
        const int32_t x = p.xStep;
        p.xStep = -p.yStep;
        p.yStep = x;
      }
      std::swap(totalWidth, totalHeight);
      std::swap(width, lines);
      std::swap(firstColumn, firstLine);
      break;
    case 180:
      for (PlaneDescriptor& p : planes) {
        p.offset += (width - 1) * p.xStep + (totalHeight - 1) * p.yStep;
        p.xStep = -p.xStep;
        p.yStep = -p.yStep;
      }
      firstColumn = totalWidth - width - firstColumn;
      break;
    case 270: {
      std::swap(totalWidth, totalHeight);
      for (PlaneDescriptor& p : planes) {
        p.offset += (width - 1) * p.xStep;
        const int32_t x = p.xStep;
        p.xStep = p.yStep;
        p.yStep = -x;
      }
      const int32_t oldWidth = width, oldColumn = firstColumn;
      std::swap(width, lines);
      firstColumn = firstLine;
      firstLine = totalHeight - oldWidth - oldColumn;
      break;
    }
    default:
      break;
  }
}

void CScanBlockLayout::Flip(BOOL horizontal, BOOL vertical) {
  if (horizontal) {
    // The start moves to the last column before the step is negated, so column 0 now reads what
    // was column width - 1.
    ShiftPlanes(*this, width - 1, 0);
    for (PlaneDescriptor& p : planes) p.xStep = -p.xStep;
    firstColumn = totalWidth - width - firstColumn;
  }
  if (vertical) {
    ShiftPlanes(*this, 0, totalHeight - 1);
    for (PlaneDescriptor& p : planes) p.yStep = -p.yStep;
    firstLine = totalHeight - lines - firstLine;
  }
}

// ---- Blocks ----------------------------------------------------------------

CScanBlock::CScanBlock(const CScanBlockLayout& l, const uint8_t* data, uint32_t bytes, BOOL own)
    : layout(l), m_data(data), m_bytes(bytes) {
  // Without own the block points at the caller's memory, which must stay valid until the writer
  // has copied it. The allocation may throw std::bad_alloc, which Push catches.
  if (own) {
    m_owned.reset(new uint8_t[bytes]);
    m_capacity = bytes;
    if (bytes) std::memcpy(m_owned.get(), data, bytes);
    m_data = m_owned.get();
  }
}

// Reuses a buffer that is already allocated; capacity must be at least bytes. m_data is taken from
// m_owned because the buffer parameter is empty once moved from. Capacity is kept apart from
// bytes, so a large buffer that holds a small block can serve a large one later.
CScanBlock::CScanBlock(const CScanBlockLayout& l, const uint8_t* data, uint32_t bytes,
                       std::unique_ptr<uint8_t[]> buffer, size_t capacity)
    : layout(l), m_owned(std::move(buffer)), m_capacity(capacity), m_data(m_owned.get()), m_bytes(bytes) {
  if (bytes) std::memcpy(m_owned.get(), data, bytes);
}

// Leaves the block without data, so its samples must have been used before. A borrowed block gives
// null and capacity 0, which tells Recycle that there is nothing to keep.
std::unique_ptr<uint8_t[]> CScanBlock::TakeBuffer(size_t& capacity) {
  capacity = m_owned ? m_capacity : 0;
  m_data = nullptr;
  m_bytes = 0;
  return std::move(m_owned);
}

// Frees the former buffer, so whatever is needed from it has to be copied out first, as
// MergeIntoLast does.
void CScanBlock::Replace(const CScanBlockLayout& l, std::unique_ptr<uint8_t[]> data, uint32_t bytes) {
  layout = l;
  m_owned = std::move(data);
  m_capacity = bytes;
  m_data = m_owned.get();
  m_bytes = bytes;
}

// One flag for the whole process. StartThread clears it; a failed copy in the writer or a failed
// allocation in Push sets it to 1.
std::atomic<int32_t>& ScanWriteErrorFlag() {
  static std::atomic<int32_t> flag{0};
  return flag;
}

// ---- Copies ----------------------------------------------------------------

void CopyBlockLineReference(const uint8_t* data, const CScanBlockLayout& layout, int32_t line, uint8_t* to,
                            int32_t imageType) {
  // Works out the address of each sample on its own, without the whole-line shortcut of CopyLine,
  // and writes pixels packed at f.p() bytes.
  const SampleFormat f = FormatOf(imageType);
  for (int i = 0; i < f.n; ++i) {
    const PlaneDescriptor& plane = layout.planes[f.Plane(i)];
    for (int32_t x = 0; x < layout.width; ++x)
      std::memcpy(to + ptrdiff_t(x) * f.p() + f.Position(i),
                  data + plane.offset + ptrdiff_t(line) * plane.yStep + ptrdiff_t(x) * plane.xStep, size_t(f.s));
  }
}

// Takes one of three ways: through a line buffer into a file store, in bands where the samples in
// memory are not already rows of destination pixels, or line by line. A result of 0 can leave
// earlier lines written.
int CopyBlockToImage(const uint8_t* data, const CScanBlockLayout& layout, CImageData& image, int32_t imageType) {
  const SampleFormat f = FormatOf(imageType);
  if (image.GetStorageMode() == CImageData::kTemporaryFile) {
    // The whole line at once: the file store writes through one window.
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[size_t(layout.width) * size_t(f.p())]);
    if (!line) return 0;
    for (int32_t y = 0; y < layout.lines; ++y) {
      CopyLine(data, layout, y, line.get(), f, f.p());
      if (!image.WritePixels(layout.firstColumn, layout.firstLine + y, line.get(), size_t(layout.width) * f.p()))
        return 0;
    }
    return 1;
  }
  // An image may use more bytes a pixel than its samples fill. The channels are then placed dp
  // bytes apart and the surplus bytes stay as they were.
  const int32_t dp = image.GetBytesPerPixel() > 0 ? image.GetBytesPerPixel() : f.p();
  uint8_t* bits = image.GetBits();
  if (bits && (f.s == 1 || f.s == 2) && !ContiguousStart(data, layout, f, dp)) {
    // The rows are addressed directly below, without GetPixelAddress, so the block is first held
    // against the image's edges.
    if (layout.firstColumn < 0 || layout.firstLine < 0 || layout.firstColumn + layout.width > image.GetWidth() ||
        layout.firstLine + layout.lines > image.GetHeight())
      return 0;
    const ImageLayout& il = image.Layout();
    const uint8_t* pixels = WholePixelStart(data, layout, f, dp);
    const PlaneDescriptor& steps = layout.planes[f.Plane(0)];
    uint8_t* rows[kBandRows];
    for (int32_t band0 = 0; band0 < layout.lines; band0 += kBandRows) {
      const int32_t band1 = std::min(layout.lines, band0 + kBandRows);
      for (int32_t y = band0; y < band1; ++y)
        rows[y - band0] = bits + il.RowOffset(layout.firstLine + y) + size_t(layout.firstColumn) * size_t(dp);
      // Sizes 1, 2, 3 and 6 stand for one or three channels of one or two bytes. When the planes
      // do not share a pixel start, 0 leads to the copy by channel, as for channels delivered in
      // the order 0, 1, 2 into a blue-first image.
      switch (pixels ? dp : 0) {
        case 1: CopyTurnedPixels<1>(pixels, steps, layout.width, rows, band0, band1); break;
        case 2: CopyTurnedPixels<2>(pixels, steps, layout.width, rows, band0, band1); break;
        case 3: CopyTurnedPixels<3>(pixels, steps, layout.width, rows, band0, band1); break;
        case 6: CopyTurnedPixels<6>(pixels, steps, layout.width, rows, band0, band1); break;
        default:
          if (f.s == 1)
            CopyTurnedBlock<1>(data, layout, rows, f, dp, band0, band1);
          else
            CopyTurnedBlock<2>(data, layout, rows, f, dp, band0, band1);
      }
    }
    return 1;
  }
  for (int32_t y = 0; y < layout.lines; ++y) {
    uint8_t* row = image.GetPixelAddress(layout.firstColumn, layout.firstLine + y, layout.width);
    if (!row) return 0;
    CopyLine(data, layout, y, row, f, dp);
  }
  return 1;
}

int CopyBlockToBuffer(const uint8_t* data, const CScanBlockLayout& layout, uint8_t* pixels, SIZE destination,
                      int32_t rowBytes, int32_t imageType) {
  // A block the library places beyond the picture would write past the
  // caller's pixels.
  if (!data || !pixels || layout.firstColumn < 0 || layout.firstLine < 0 || layout.width < 0 || layout.lines < 0 ||
      int64_t(layout.firstColumn) + layout.width > destination.cx ||
      int64_t(layout.firstLine) + layout.lines > destination.cy)
    return 0;
  // Pixels are packed at f.p() bytes here, while rowBytes may be larger where rows are padded.
  const SampleFormat f = FormatOf(imageType);
  for (int32_t y = 0; y < layout.lines; ++y)
    CopyLine(data, layout, y,
             pixels + ptrdiff_t(layout.firstLine + y) * rowBytes + ptrdiff_t(layout.firstColumn) * f.p(), f, f.p());
  return 1;
}

BOOL CopyBlockToDib(const CScanBlockLayout& layout, const uint8_t* data, CDib& bitmap) {
  if (!bitmap.IsDibSection() || !data) return FALSE;
  const SIZE size = bitmap.GetSize();
  if (layout.firstColumn < 0 || layout.firstLine < 0 || layout.firstColumn + layout.width > size.cx ||
      layout.firstLine + layout.lines > size.cy)
    return FALSE;
  try {
    // The bitmap's rows run bottom-up.
    CScanBlockLayout upsideDown = layout;
    upsideDown.Flip(FALSE, TRUE);
    return CopyBlockToBuffer(data, upsideDown, bitmap.GetBits(), size, bitmap.GetStride(), bitmap.GetImageType())
               ? TRUE
               : FALSE;
  } catch (...) {
    // Nothing may leave for the library's callback thread.
    return FALSE;
  }
}

// ---- Queue -----------------------------------------------------------------

namespace {

// Buffers that outlive their queue and wait for the next one in this process. The lock is there
// because queues may begin and end on different threads.
struct KeptBuffers {
  std::mutex lock;
  std::vector<std::pair<std::unique_ptr<uint8_t[]>, size_t>> buffers;
};

// Never destroyed: the process's end returns the memory.
KeptBuffers& Kept() {
  static KeptBuffers* kept = new KeptBuffers;
  return *kept;
}

}  // namespace

// Empties the store, so a second queue alive at the same time does not get the same buffers.
std::vector<CScanBlockQueue::SpareBuffer> CScanBlockQueue::TakeKeptBuffers() {
  KeptBuffers& kept = Kept();
  std::lock_guard<std::mutex> hold(kept.lock);
  std::vector<SpareBuffer> taken;
  for (auto& buffer : kept.buffers) taken.push_back(SpareBuffer{std::move(buffer.first), buffer.second});
  kept.buffers.clear();
  return taken;
}

void CScanBlockQueue::KeepBuffers(std::vector<SpareBuffer> buffers) {
  // The largest stay: a smaller buffer serves no block of a larger scan.
  std::sort(buffers.begin(), buffers.end(),
            [](const SpareBuffer& a, const SpareBuffer& b) { return a.capacity > b.capacity; });
  if (buffers.size() > kKeptBuffers) buffers.resize(kKeptBuffers);
  KeptBuffers& kept = Kept();
  // Declared outside the locked block, so the former buffers are freed after the lock is released.
  // The new list replaces them and is not added to them.
  std::vector<std::pair<std::unique_ptr<uint8_t[]>, size_t>> previous;
  {
    std::lock_guard<std::mutex> hold(kept.lock);
    std::swap(previous, kept.buffers);
    for (SpareBuffer& buffer : buffers) kept.buffers.emplace_back(std::move(buffer.bytes), buffer.capacity);
  }
}

// An empty list pushes the former buffers out and so frees them. Spares held by a living queue are
// not touched.
void CScanBlockQueue::ReleaseKeptBuffers() { KeepBuffers({}); }

size_t CScanBlockQueue::KeptBufferBytes() {
  KeptBuffers& kept = Kept();
  std::lock_guard<std::mutex> hold(kept.lock);
  size_t bytes = 0;
  for (const auto& buffer : kept.buffers) bytes += buffer.second;
  return bytes;
}

// A limit of 0 or less gives an unbounded queue that keeps no spares. The events reset themselves
// when a wait ends, and a signal given before the other side waits is held, so none is lost
// between testing the queue and waiting. The thread starts last because the writer uses the
// spares.
CScanBlockQueue::CScanBlockQueue(CImageData* destination, BOOL startNow, int32_t limit)
    : m_destination(destination),
      m_blockQueued(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
      m_blockTaken(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
      m_limit(limit) {
  if (m_limit > 0) {
    m_spares = TakeKeptBuffers();
    // One more than the limit is the number of blocks a single pushing thread can have queued. The
    // kept buffers come largest first, so the small ones are dropped.
    if (m_spares.size() > size_t(m_limit) + 1) m_spares.resize(size_t(m_limit) + 1);
  }
  if (startNow) StartThread();
}

// Blocks still queued are not written. No event is set here, so an idle writer notices m_stop when
// its poll runs out. The spares are handed on without the lock, which holds because the writer has
// ended by then.
CScanBlockQueue::~CScanBlockQueue() {
  m_stop = true;
  m_thread.reset();  // joins
  if (m_limit > 0) KeepBuffers(std::move(m_spares));
}

BOOL CScanBlockQueue::StartThread() {
  if (m_thread) return TRUE;
  // Cleared before the thread exists, so that an error of the new writer cannot be wiped out.
  ScanWriteErrorFlag() = 0;
  m_thread = AfxBeginThread(&CScanBlockQueue::WriterProc, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  if (!m_thread) return FALSE;
  m_thread->ResumeThread();
  return TRUE;
}

UINT CScanBlockQueue::WriterProc(LPVOID self) {
  static_cast<CScanBlockQueue*>(self)->RunWriter();
  return 0;
}

void CScanBlockQueue::RunWriter() {
  // A kept section is cleared now, while the scanner still prepares, and
  // not when the first block waits for it.
  if (m_destination && m_destination->GetStorageMode() == CImageData::kMapped)
    m_destination->MappedStore().EnsureCleared();
  while (!m_stop) {
    std::unique_ptr<CScanBlock> block = PopFront();
    if (block) {
      // A failed block is noted and the loop goes on, so later blocks are still tried and a
      // waiting Push still gets room.
      if (!m_destination ||
          !CopyBlockToImage(block->Data(), block->layout, *m_destination, m_destination->GetType()))
        ScanWriteErrorFlag() = 1;
      Recycle(std::move(block));
      continue;
    }
    if (m_noMoreInput) break;
    // Preparing a spare takes time, so after it the queue is looked at again before the writer
    // waits.
    if (PrepareSpare()) continue;
    WaitForSingleObject(m_blockQueued.get(), kWriterPollMs);
  }
}

bool CScanBlockQueue::PrepareSpare() {
  // The size of the latest copied block is the guess for the next one. While it is 0 there is
  // nothing to go by.
  const uint32_t bytes = m_lastBlockBytes.load();
  {
    CSingleLock lock(&m_lock, TRUE);
    if (bytes == 0 || m_noMoreInput || m_stop || !m_spares.empty() || !m_blocks.empty() || m_limit <= 0) return false;
  }
  // Every page written once here, on the writer's idle time, so that the
  // callback's copy into it costs no page faults.
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bytes]);
  if (!buffer) return false;
  std::memset(buffer.get(), 0, bytes);
  CSingleLock lock(&m_lock, TRUE);
  // Tested again because the lock was open during the clearing and Push may have queued blocks
  // meanwhile. With a limit of 4, blocks and spares together may come to 5. A buffer that finds no
  // place is freed.
  if (!m_spares.empty() || m_blocks.size() + m_spares.size() >= size_t(m_limit) + 1) return false;
  m_spares.push_back(SpareBuffer{std::move(buffer), bytes});
  return true;
}

int CScanBlockQueue::GetCount() const {
  CSingleLock lock(&m_lock, TRUE);
  return int(m_blocks.size());
}

// Hands the block over to the caller, so the copy into the image runs without the lock. The signal
// wakes a Push that waits for room.
std::unique_ptr<CScanBlock> CScanBlockQueue::PopFront() {
  CSingleLock lock(&m_lock, TRUE);
  if (m_blocks.empty()) return nullptr;
  std::unique_ptr<CScanBlock> block = std::move(m_blocks.front());
  m_blocks.pop_front();
  m_queuedBytes -= block->Bytes();
  SetEvent(m_blockTaken.get());
  return block;
}

// Takes the first spare that is large enough and unlocks before the samples are copied, so the
// writer is not held up. Without a fitting spare, or for a borrowed block, a new one is made;
// std::bad_alloc then passes to Push.
std::unique_ptr<CScanBlock> CScanBlockQueue::MakeBlock(const CScanBlockLayout& layout, const uint8_t* data,
                                                       uint32_t bytes, BOOL own) {
  if (own) {
    CSingleLock lock(&m_lock, TRUE);
    for (size_t i = 0; i < m_spares.size(); ++i)
      if (m_spares[i].capacity >= bytes) {
        SpareBuffer spare = std::move(m_spares[i]);
        m_spares.erase(m_spares.begin() + ptrdiff_t(i));
        lock.Unlock();
        return std::make_unique<CScanBlock>(layout, data, bytes, std::move(spare.bytes), spare.capacity);
      }
  }
  return std::make_unique<CScanBlock>(layout, data, bytes, own);
}

// Call it after the copy, as it takes the samples away from the block. A buffer that finds no
// place is freed on return, after the unlocking, because buffer is declared before lock.
void CScanBlockQueue::Recycle(std::unique_ptr<CScanBlock> block) {
  size_t capacity = 0;
  std::unique_ptr<uint8_t[]> buffer = block->TakeBuffer(capacity);
  CSingleLock lock(&m_lock, TRUE);
  if (buffer && m_limit > 0 && m_blocks.size() + m_spares.size() < size_t(m_limit) + 1)
    m_spares.push_back(SpareBuffer{std::move(buffer), capacity});
}

// The caller must hold m_lock.
void CScanBlockQueue::NoteSize() {
  m_peakBlocks = std::max(m_peakBlocks, m_blocks.size());
  m_peakBytes = std::max(m_peakBytes, m_queuedBytes);
}

// Returns 0 to go on and 8 when memory ran out. With a limit of 2 a third block is still queued,
// and a fourth waits until the writer takes one. If m_stop is set during that wait, the block is
// dropped and the result is 0.
int32_t CScanBlockQueue::Push(const CScanBlockLayout& layout, const uint8_t* data, uint32_t bytes, BOOL own) {
  const bool fileBacked = m_destination && m_destination->GetStorageMode() == CImageData::kTemporaryFile;
  while (m_limit > 0 && GetCount() > m_limit) {
    if (m_stop) return 0;
    // For a file-backed image the block may join the last one queued instead of waiting, so the
    // count does not grow. Its data is copied there even when own is FALSE.
    if (fileBacked && MergeIntoLast(layout, data, bytes)) return 0;
    WaitForSingleObject(m_blockTaken.get(), kProducerPollMs);
  }
  // Lets PrepareSpare make a buffer of this size while the writer is idle.
  if (own) m_lastBlockBytes = bytes;
  // No exception may reach the library's thread: a block that cannot be
  // copied ends the scan as cancelled, with the write error noted.
  try {
    // Made before the lock is taken below, since MakeBlock locks for itself and copies the samples
    // unlocked.
    std::unique_ptr<CScanBlock> block = MakeBlock(layout, data, bytes, own);
    CSingleLock lock(&m_lock, TRUE);
    m_queuedBytes += block->Bytes();
    m_blocks.push_back(std::move(block));
    NoteSize();
    SetEvent(m_blockQueued.get());
  } catch (const std::bad_alloc&) {
    ScanWriteErrorFlag() = 1;
    return 8;
  }
  return 0;
}

// Joins a block to the left side of the last queued one. The lock is held throughout, since
// otherwise the writer could pop and recycle that block during the copy. A false result leaves the
// queue as it was, and Push goes on waiting.
bool CScanBlockQueue::MergeIntoLast(const CScanBlockLayout& layout, const uint8_t* data, uint32_t bytes) {
  CSingleLock lock(&m_lock, TRUE);
  if (m_blocks.empty() || !m_destination) return false;
  CScanBlock& last = *m_blocks.back();
  const CScanBlockLayout& old = last.layout;
  // The new block must end where the last one begins and cover the same lines: columns 100 to 119
  // fit a last block that starts at column 120. The sizes are added in 64 bits, so the sum cannot
  // wrap and slip under the limit.
  if (layout.firstColumn + layout.width != old.firstColumn || layout.firstLine != old.firstLine ||
      layout.lines != old.lines || uint64_t(bytes) + last.Bytes() > kMergeLimitBytes)
    return false;
  const uint32_t combined = bytes + last.Bytes();
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[combined]);
  if (!buffer) return false;
  const SampleFormat f = FormatOf(m_destination->GetType());
  const int32_t s = f.s, p = f.p(), w = layout.width + old.width;
  // Interleaved in delivered plane order (a grey image keeps only its
  // middle plane, at the pixel's start).
  for (int i = 0; i < f.n; ++i) {
    const int plane = f.Plane(i);
    const int32_t at = f.n == 1 ? 0 : i * s;
    for (int32_t y = 0; y < layout.lines; ++y) {
      uint8_t* out = buffer.get() + ptrdiff_t(y) * p * w + at;
      const PlaneDescriptor& a = layout.planes[plane];
      for (int32_t x = 0; x < layout.width; ++x, out += p)
        std::memcpy(out, data + a.offset + ptrdiff_t(y) * a.yStep + ptrdiff_t(x) * a.xStep, size_t(s));
      const PlaneDescriptor& b = old.planes[plane];
      // out runs on from the loop above and stands at column layout.width, so the old pixels
      // follow the new ones in the same row.
      for (int32_t x = 0; x < old.width; ++x, out += p)
        std::memcpy(out, last.Data() + b.offset + ptrdiff_t(y) * b.yStep + ptrdiff_t(x) * b.xStep, size_t(s));
    }
  }
  // The line count and the totals carry over from the old layout; position, width and planes are
  // replaced below.
  CScanBlockLayout packed = old;
  packed.firstColumn = layout.firstColumn;
  packed.firstLine = layout.firstLine;
  packed.width = w;
  // The merged data is packed row by row, however the two blocks were turned. Three one-byte
  // channels and w = 40 give offsets 0, 1, 2, a pixel step of 3 and a row step of 120.
  for (int j = 0; j < 3; ++j) packed.planes[j] = PlaneDescriptor{f.n == 1 ? 0 : j * s, p, p * w};
  // Adds the new bytes alone, because those of the last block are counted already. PopFront later
  // subtracts the combined size.
  m_queuedBytes += bytes;
  last.Replace(packed, std::move(buffer), combined);
  NoteSize();
  return true;
}

// Call it after the last Push. The flag is set before the event, so a writer woken by it finds the
// flag.
void CScanBlockQueue::SetNoMoreInput() {
  m_noMoreInput = true;
  SetEvent(m_blockQueued.get());
}

// Lets the writer finish the block in hand and waits for its end without a time limit; blocks
// still queued stay unwritten. Without a thread it gives 0, the same value as WAIT_OBJECT_0.
DWORD CScanBlockQueue::StopAndWait() {
  m_stop = true;
  SetEvent(m_blockQueued.get());
  if (!m_thread) return 0;
  DWORD result;
  // A wait that times out goes round again; the thread's end or a failed wait leaves the loop.
  while ((result = m_thread->Join(kProducerPollMs)) != WAIT_OBJECT_0 && result != WAIT_FAILED)
    Sleep(kProducerPollMs);
  return result;
}

// Does not ask the writer to stop, so without an earlier SetNoMoreInput the wait may simply time
// out. Without a thread it gives 0, as for one that has ended.
DWORD CScanBlockQueue::WaitForThread(DWORD milliseconds) {
  if (!m_thread) return 0;
  return m_thread->Join(milliseconds);
}

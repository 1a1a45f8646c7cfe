/*
 * Moves a window of image rows down a region, using one memory block split into two halves that
 * take turns, or a single half when the whole region fits. Setup allocates the block, Advance with
 * 0 rows primes it, and later calls move the position; passing the end of a half swaps the halves
 * and services the one left behind, by reading new rows or by writing out and clearing old ones.
 * In streamed mode that service is queued and done in pieces by ServiceSome. Flush writes what is
 * still dirty, and Release returns the block. The atomics ready_ and finished_ carry progress
 * between the servicing thread and the moving one.
 */
#include "MorvBand.h"


#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "MarginMirror.h"
#include "PassTiming.h"

namespace morv {

namespace {
// Tiles of the rounded-up grids may reach up to 16 samples past the last
// row of a plane; the slack keeps those reads inside the block.
constexpr size_t kSlackBytes = 16 * sizeof(uint16_t);
}  // namespace

// The host's result from freeing the block is dropped here; a caller that needs it has to call
// Release first.
CMorvBand::~CMorvBand() { Release(); }

int32_t CMorvBand::Setup(const MORVImageDesc& image, int32_t bandRows, bool wholeImage,
                         bool inputRole, const MORVSettings& settings) {
  Release();
  if (wholeImage) {
    left_ = 0;
    right_ = image.width;
    top_ = 0;
    bottom_ = image.height;
  } else {
    right_ = image.right;
    left_ = image.left;
    top_ = image.top;
    bottom_ = image.bottom;
  }
  regionRows_ = bottom_ - top_;
  regionColumns_ = right_ - left_;
  // Rounds down to a multiple of 32 with a floor of 96, so each half is a multiple of 16 rows and
  // at least 48: 200 rows become 192 with halves of 96, and 50 become 96 with halves of 48.
  bandRows_ = std::max(bandRows / 32 * 32, 96);
  // The unrounded request is compared, so a band asked for at least the region's height holds the
  // region exactly, in one half.
  if (bandRows < regionRows_) {
    halfRows_ = bandRows_ / 2;
    fits_ = false;
  } else {
    bandRows_ = halfRows_ = regionRows_;
    fits_ = true;
  }
  image_ = image;
  settings_ = settings;
  inputRole_ = inputRole;
  // Streamed mode and the rows taken are reset here, so they must be set after Setup. The gate and
  // the output target are kept.
  streamed_ = false;
  takenPeriod_ = takenSpan_ = takenLastFrom_ = 0;
  channels_ = std::min<int32_t>(std::max<int32_t>(image.samplesPerPixel, 1), 3);
  position_ = 0;
  currentHalf_ = 0;
  primed_ = false;
  dirty_[0] = dirty_[1] = false;
  written_[0] = written_[1] = 0;
  finished_.store(0);
  finalMoves_ = false;
  windows_[0] = windows_[1] = Window{top_, top_};

  planeSamples_ = static_cast<size_t>(halfRows_) * regionColumns_;
  halfSamples_ = planeSamples_ * channels_;
  blockBytes_ = static_cast<size_t>(regionColumns_) * bandRows_ * channels_ * 2 + kSlackBytes;
  void* block = nullptr;
  const int32_t result = settings_.allocProc(&block, static_cast<uint32_t>(blockBytes_));
  // On failure allocated_ stays false, as Release left it, so Advance and Flush then do nothing
  // and return 0.
  if (result != 0) return result;
  block_ = static_cast<uint16_t*>(block);
  allocated_ = true;
  return 0;
}

uint16_t* CMorvBand::HalfBase(int half) const { return block_ + half * halfSamples_; }

CMorvBand::Window CMorvBand::NextWindow(int32_t from) const {
  // The window is cut at the region's end and may be empty: 100 rows with halves of 48 give 0-48,
  // 48-96, 96-100 and then 100-100.
  return Window{from, std::min(from + halfRows_, bottom_)};
}

int32_t CMorvBand::ReadRows(const MORVRect& rect, uint16_t* into) {
  bool served = false;
  if (const int32_t gated = Gate(rect, into, &served)) return gated;
  if (served) return 0;
  // The host gets a pointer to a copy, so the caller's rectangle stays as it was.
  MORVRect asked = rect;
  PassTimer timer(kTimeBandRead);
  return settings_.readRowsProc(&asked, into, image_.hostImage);
}

int32_t CMorvBand::ReadWindow(int half) {
  const Window w = windows_[half];
  const int32_t n = w.rows();
  if (n == 0) return 0;
  // A band that holds its whole region reads it once for every phase.
  if (takenPeriod_ > 0 && !fits_) {
    // Only the runs of rows the tiles take, each in one read.
    for (int32_t first = 0; first < n;) {
      while (first < n && !RowTaken(w.top - top_ + first)) ++first;
      // Rows are tested by their place in the region, not in the window. With period 32, span 16
      // and a far-off lastFrom, a window over region rows 48 to 95 needs one read, of rows 64 to
      // 79.
      int32_t end = first;
      while (end < n && RowTaken(w.top - top_ + end)) ++end;
      if (end > first) {
        if (const int32_t result = ReadWindowRows(half, w, first, end)) return result;
      }
      first = end;
    }
    return 0;
  }
  uint16_t* base = HalfBase(half);
  const int32_t result = ReadRows(MORVRect{right_, left_, w.top, w.bottom}, base);
  if (result != 0) return result;
  // The host packs the channels of a short window closer together than the
  // half's planes: move them out to their places, last channel first.
  const size_t rowSamples = static_cast<size_t>(regionColumns_);
  // With halves of 48 rows and a window of 40, channel 1 moves from row 40 to 48 and would
  // overwrite the start of channel 2, still packed at row 80; hence the last channel goes first.
  // Source and target of one channel may overlap too, hence memmove.
  if (n < halfRows_) {
    for (int32_t c = channels_ - 1; c >= 1; --c) {
      std::memmove(base + c * planeSamples_, base + c * n * rowSamples,
                   n * rowSamples * sizeof(uint16_t));
    }
  }
  return 0;
}

// The final write of a half's rows not yet written.
int32_t CMorvBand::WriteToTarget(int half) {
  return WriteWindowRows(half, windows_[half], written_[half], windows_[half].rows());
}

// The buffer only grows, and growing discards its contents, so rows must not be kept in it across
// calls. If the allocation throws, the old buffer and its size stay valid.
uint16_t* CMorvBand::ServiceRows(int32_t rows) {
  const size_t samples = static_cast<size_t>(std::max(rows, 1)) * regionColumns_ * channels_;
  if (serviceSamples_ < samples) {
    serviceRows_.reset(new uint16_t[samples]);
    serviceSamples_ = samples;
  }
  return serviceRows_.get();
}

uint8_t* CMorvBand::ReserveServiceRows(int32_t rows, size_t* bytes) {
  uint16_t* buffer = nullptr;
  try {
    // The size reported is that of the whole buffer, which can exceed the rows asked for; on
    // failure `bytes` is left unwritten.
    buffer = ServiceRows(rows);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  *bytes = serviceSamples_ * sizeof(uint16_t);
  return reinterpret_cast<uint8_t*>(buffer);
}

int32_t CMorvBand::WriteWindowRows(int half, const Window& window, int32_t from, int32_t to) {
  uint16_t* const into = ServiceRows(std::min(to - from, kWriteRows));
  for (int32_t first = from; first < to;) {
    // Pieces end at multiples of kWriteRows counted from the window's top, wherever the write
    // starts: rows 130 to 300 go out as 130-256 and 256-300.
    const int32_t end = std::min(to, (first / kWriteRows + 1) * kWriteRows);
    if (const int32_t result =
            WriteRowsToTarget(half, window, window.top + first, window.top + end, into)) {
      return result;
    }
    first = end;
  }
  return 0;
}

// The rows inside the output rectangle, without the margins when the band
// carries them, inverted when asked, compacted into `into`.
int32_t CMorvBand::WriteRowsToTarget(int half, const Window& window, int32_t from, int32_t to,
                                     uint16_t* into) {
  const int32_t off = margin_ ? kMarginWidth : 0;
  const int32_t first = std::max(from, top_ + off);
  const int32_t end = std::min(to, bottom_ - off);
  const int32_t columns = regionColumns_ - 2 * off;
  // Rows that lie wholly in the margin count as written, without a call to the host.
  if (end <= first || columns <= 0) return 0;
  const uint16_t* base = HalfBase(half);
  size_t k = 0;
  for (int32_t c = 0; c < channels_; ++c) {
    for (int32_t y = first; y < end; ++y) {
      const uint16_t* row =
          base + c * planeSamples_ + static_cast<size_t>(y - window.top) * regionColumns_;
      if (invert_) {
        for (int32_t x = off; x < off + columns; ++x) {
          into[k++] = static_cast<uint16_t>(maxLevel_ - row[x]);
        }
      } else {
        std::memcpy(into + k, row + off, static_cast<size_t>(columns) * sizeof(uint16_t));
        k += static_cast<size_t>(columns);
      }
    }
  }
  // Target rows are counted from the first row inside the margin: with top_ 0 and a margin of 24,
  // band row 152 lands 128 rows below the target's top.
  const int32_t targetTop = target_.top + (first - top_ - off);
  // The rectangle's members are filled in the order right, left, top, bottom.
  MORVRect rect{target_.left + columns, target_.left, targetTop, targetTop + (end - first)};
  PassTimer timer(kTimeBandWrite);
  return settings_.writeRowsProc(&rect, into, target_.hostImage);
}

// An intermediate write back into the band's own image, with its margins
// mirrored so that the next phase reads a consistent margin image.
int32_t CMorvBand::WriteBack(int half) {
  const Window w = windows_[half];
  const int32_t n = w.rows();
  uint16_t* base = HalfBase(half);
  const size_t rowSamples = static_cast<size_t>(regionColumns_);
  // The reverse of the spreading in ReadWindow: planes move down, so the first channel goes first.
  // A short half is left packed afterwards, and its planes are no longer at their usual places.
  if (n < halfRows_) {
    for (int32_t c = 1; c < channels_; ++c) {
      std::memmove(base + c * n * rowSamples, base + c * planeSamples_,
                   n * rowSamples * sizeof(uint16_t));
    }
  }
  if (margin_) {
    // The strip is passed with n rows per plane, which matches the memory only because the planes
    // were packed above.
    MirrorStripMargins(base, regionColumns_, n, channels_, kMarginWidth, w.top == top_,
                       w.bottom == bottom_);
  }
  MORVRect rect{right_, left_, w.top, w.bottom};
  if (const int32_t gated = Gate(rect, nullptr, nullptr)) return gated;
  PassTimer timer(kTimeBandWrite);
  return settings_.writeRowsProc(&rect, base, image_.hostImage);
}

// The bottom margin mirrors rows that may have been written from the other
// half: read the last 48 rows back, mirror and write them again.
int32_t CMorvBand::MirrorBottomOfImage() {
  const int32_t rows = 2 * kMarginWidth;
  if (regionRows_ < rows || halfRows_ < rows) return 0;
  // Half 0 serves as scratch space and loses its rows, so this may run only after both halves have
  // been written.
  uint16_t* base = HalfBase(0);
  MORVRect rect{right_, left_, bottom_ - rows, bottom_};
  int32_t result = ReadRows(rect, base);
  if (result != 0) return result;
  if (const int32_t gated = Gate(rect, nullptr, nullptr)) return gated;
  MirrorStripMargins(base, regionColumns_, rows, channels_, kMarginWidth, false, true);
  return settings_.writeRowsProc(&rect, base, image_.hostImage);
}

void CMorvBand::BuildRowPointers(bool oddRow) {
  // Odd tile rows start 4 samples further right.
  const int32_t shift = oddRow ? 4 : 0;
  for (int32_t c = 0; c < 3; ++c) {
    for (int32_t i = 0; i < 16; ++i) {
      uint16_t* p = nullptr;
      if (c < channels_ && allocated_) {
        const int32_t index = position_ + i;
        int32_t half = currentHalf_;
        int32_t row = index;
        // With halves of 48 and position 40, pointer 10 has index 50 and falls on row 2 of the
        // other half. A band in one half has no other, so indexes past its end repeat the last
        // row.
        if (index >= halfRows_) {
          if (!fits_) {
            half = 1 - currentHalf_;
            row = index - halfRows_;
          }
          row = std::min(row, halfRows_ - 1);
        }
        p = HalfBase(half) + c * planeSamples_ + static_cast<size_t>(row) * regionColumns_ + shift;
      }
      inputRows_[c * 16 + i] = p;
      outputRows_[c * 16 + i] = inputRole_ ? nullptr : p;
    }
  }
}

int32_t CMorvBand::ServiceLeftHalf(int left, bool output, bool final) {
  // Streamed: only the final writes go out in pieces; an intermediate write
  // back mirrors its margins over the whole half at once.
  if (streamed_ && (inputRole_ || final)) {
    // The window moves on at once although the work is still to be done, so the entry keeps what
    // it needs: the old window for an output half to write, the new one for an input half to read.
    Pending pending;
    pending.half = left;
    pending.window = windows_[left];
    pending.write = !inputRole_ && dirty_[left] && windows_[left].rows() > 0;
    pending.clear = !inputRole_ && output;
    pending.written = written_[left];
    if (!inputRole_) dirty_[left] = false;
    windows_[left] = NextWindow(windows_[currentHalf_].bottom);
    written_[left] = 0;
    if (inputRole_) pending.window = windows_[left];
    AddPending(pending);
    return 0;
  }
  // The caller has already swapped the halves, so currentHalf_ is the one just entered, and the
  // half left behind takes the rows that follow it.
  const Window next = NextWindow(windows_[currentHalf_].bottom);
  if (inputRole_) {
    windows_[left] = next;
    return ReadWindow(left);
  }
  if (dirty_[left] && windows_[left].rows() > 0) {
    const int32_t result = final ? WriteToTarget(left) : WriteBack(left);
    if (result != 0) return result;
  }
  dirty_[left] = false;
  if (output) ClearHalf(left);
  windows_[left] = next;
  written_[left] = 0;
  return 0;
}

int32_t CMorvBand::ReadWindowRows(int half, const Window& w, int32_t first, int32_t end) {
  const size_t rowSamples = static_cast<size_t>(regionColumns_);
  const int32_t n = end - first;
  uint16_t* const rows = ServiceRows(n);
  // The host packs each channel into n rows, so channel c starts at c * n rows in the buffer and
  // is copied out to its plane.
  const int32_t result = ReadRows(MORVRect{right_, left_, w.top + first, w.top + end}, rows);
  if (result != 0) return result;
  uint16_t* base = HalfBase(half);
  for (int32_t c = 0; c < channels_; ++c) {
    std::memcpy(base + c * planeSamples_ + static_cast<size_t>(first) * rowSamples,
                rows + static_cast<size_t>(c) * n * rowSamples,
                static_cast<size_t>(n) * rowSamples * sizeof(uint16_t));
  }
  return 0;
}

int32_t CMorvBand::ServiceSome(int32_t rows) {
  if (pendingCount_ == 0) return 0;
  Pending& p = pending_[0];
  const int32_t total = PendingRows(p);
  const int32_t first = p.done;
  int32_t end = first + std::max(rows, 1);
  // An output half's rows go out in the pieces of its writes.
  if (!inputRole_) end = (end + kWriteRows - 1) / kWriteRows * kWriteRows;
  end = std::min(total, end);
  const size_t rowSamples = static_cast<size_t>(regionColumns_);
  uint16_t* base = HalfBase(p.half);
  int32_t result = 0;
  if (end > first) {
    const int32_t n = end - first;
    if (inputRole_) {
      result = ReadWindowRows(p.half, p.window, first, end);
    } else {
      // A half at the region's end is cleared over all its rows but written only as far as its
      // window goes, and rows that WriteFinishedRows has already sent are skipped.
      const int32_t writeEnd = std::min(end, p.window.rows());
      const int32_t writeFrom = std::max(first, p.written);
      if (p.write && writeEnd > writeFrom) {
        result = WriteWindowRows(p.half, p.window, writeFrom, writeEnd);
      }
      // Clearing comes after the write, since it wipes the very samples the write sends.
      if (result == 0 && p.clear) {
        for (int32_t c = 0; c < channels_; ++c) {
          std::memset(base + c * planeSamples_ + static_cast<size_t>(first) * rowSamples, 0,
                      static_cast<size_t>(n) * rowSamples * sizeof(uint16_t));
        }
      }
    }
  }
  if (result != 0) return result;
  // Progress is recorded only on success, so after a host failure the same rows are still in line.
  p.done = end;
  if (p.done >= total) {
    pending_[0] = pending_[1];
    --pendingCount_;
  }
  UpdateReady();
  return 0;
}

void CMorvBand::UpdateReady() {
  int32_t ready = halfRows_;
  for (int i = 0; i < pendingCount_; ++i) {
    if (pending_[i].half == currentHalf_) ready = std::min(ready, pending_[i].done);
  }
  // The release store pairs with the acquire load in StaysInHalf: a thread that sees the new count
  // also sees the rows serviced before it.
  ready_.store(ready, std::memory_order_release);
}

int CMorvBand::SpansInLine(int32_t keepRows, Span* spans) const {
  int count = 0;
  if (!allocated_ || fits_) return 0;
  const size_t rowSamples = static_cast<size_t>(regionColumns_);
  for (int i = 0; i < pendingCount_; ++i) {
    const Pending& p = pending_[i];
    const int32_t total = PendingRows(p);
    const int32_t from = std::max(p.done, p.half == currentHalf_ ? keepRows : 0);
    if (from >= total) continue;
    for (int32_t c = 0; c < channels_; ++c) {
      spans[count++] = Span{HalfBase(p.half) + c * planeSamples_ + static_cast<size_t>(from) * rowSamples,
                            static_cast<size_t>(total - from) * rowSamples};
    }
  }
  return count;
}

int32_t CMorvBand::ServiceAll() {
  // This ends even for an empty window, because ServiceSome takes an entry with no rows left out
  // of the line.
  while (pendingCount_ > 0) {
    if (const int32_t result = ServiceSome(kWriteRows)) return result;
  }
  return 0;
}

int32_t CMorvBand::ServiceReached() {
  for (;;) {
    // The last half in line whose rows the pointers reach further than it
    // is serviced: the halves before it are done first.
    int reached = -1;
    int32_t reach = 0;
    for (int i = pendingCount_ - 1; i >= 0 && reached < 0; --i) {
      // With halves of 48 and position 40, the 16 pointers reach 56 rows, so the first 8 rows of
      // the other half are needed; at position 16 the result is negative and none are.
      reach = pending_[i].half == currentHalf_ ? position_ + 16 : position_ + 16 - halfRows_;
      if (reach > pending_[i].done) reached = i;
    }
    if (reached < 0) return 0;
    // If the half needed is second in line, the first is serviced whole and the loop looks again;
    // otherwise just the missing rows are asked for.
    const int32_t rows = reached == 0 ? reach - pending_[0].done : std::max(halfRows_, 1);
    if (const int32_t result = ServiceSome(rows)) return result;
  }
}

int32_t CMorvBand::Advance(int32_t rows, bool oddRow, bool output, bool final) {
  if (!allocated_) return 0;
  if (output) finalMoves_ = final;
  // One half at a time is left to service: it is done before a priming or
  // the next move past a half's end.
  if (pendingCount_ > 0 && (rows == 0 || position_ + rows >= halfRows_)) {
    // Emptying the line here also keeps it within its two slots, since a priming adds two entries
    // and a move past a half's end adds one.
    if (const int32_t result = ServiceAll()) return result;
  }
  if (rows == 0) {
    // A band that already holds its whole region is not read again when primed for another phase;
    // an output band is only cleared.
    if (!(fits_ && primed_)) {
      windows_[0] = NextWindow(top_);
      windows_[1] = fits_ ? Window{bottom_, bottom_} : NextWindow(windows_[0].bottom);
      for (int h = 0; h < (fits_ ? 1 : 2); ++h) {
        if (streamed_ && !fits_ && (inputRole_ || output)) {
          Pending pending;
          pending.half = h;
          pending.window = windows_[h];
          pending.clear = !inputRole_;
          AddPending(pending);
        } else if (inputRole_) {
          const int32_t result = ReadWindow(h);
          if (result != 0) return result;
        } else if (output) {
          ClearHalf(h);
        }
      }
    } else if (!inputRole_ && output) {
      ClearHalf(0);
    }
    position_ = 0;
    currentHalf_ = 0;
    primed_ = true;
    // Dirty marks are dropped, so halves not yet written must be flushed before the band is primed
    // again.
    dirty_[0] = dirty_[1] = false;
    written_[0] = written_[1] = 0;
  } else {
    position_ += rows;
    if (!fits_ && position_ >= halfRows_) {
      // Only one half is subtracted, so a single move must not pass the end of both: position 40
      // plus 16 with halves of 48 gives position 8 in the other half.
      position_ -= halfRows_;
      const int left = currentHalf_;
      currentHalf_ = 1 - currentHalf_;
      // A half is marked dirty on being entered. Half 0 after a priming is not marked here and
      // needs MarkDirty.
      if (!inputRole_) dirty_[currentHalf_] = true;
      if (const int32_t result = ServiceLeftHalf(left, output, final)) return result;
    }
  }
  // The rows under the new position have to be in place before the pointers to them are handed
  // out.
  if (const int32_t result = ServiceReached()) return result;
  UpdateReady();
  BuildRowPointers(oddRow);
  PublishFinished();
  return 0;
}

int32_t CMorvBand::FinishedRowsWaiting() const {
  // Rows of an older half still in line must reach the host first, so nothing is offered until the
  // line is empty.
  if (!WritesFinishedRows() || pendingCount_ > 0) return 0;
  const int32_t finished =
      std::min(finished_.load(std::memory_order_acquire), windows_[currentHalf_].rows());
  return std::max(finished - written_[currentHalf_], 0);
}

int32_t CMorvBand::WriteFinishedRows(int32_t rows) {
  // Whole pieces only: the rest goes with the half.
  const int32_t n = std::min(rows, FinishedRowsWaiting()) / kWriteRows * kWriteRows;
  if (n <= 0) return 0;
  const int half = currentHalf_;
  const int32_t from = written_[half];
  if (const int32_t result = WriteWindowRows(half, windows_[half], from, from + n)) return result;
  // The later write of the half starts from this count, so these rows are not sent twice.
  written_[half] += n;
  return 0;
}

int32_t CMorvBand::SetOutputTarget(const MORVImageDesc& target, bool invert, uint16_t maxLevel,
                                   bool margin) {
  target_ = target;
  invert_ = invert;
  maxLevel_ = maxLevel;
  margin_ = margin;
  return 0;
}

int32_t CMorvBand::Flush(bool final, bool /*last*/) {
  if (inputRole_ || !allocated_) return 0;
  if (const int32_t result = ServiceAll()) return result;
  bool wroteBack = false;
  for (int h = 0; h < 2; ++h) {
    if (!dirty_[h] || windows_[h].rows() == 0) continue;
    const int32_t result = final ? WriteToTarget(h) : WriteBack(h);
    if (result != 0) return result;
    // With the mark cleared, a second Flush does not write the half again.
    dirty_[h] = false;
    wroteBack = !final;
  }
  // In a band of two halves the last window may be shorter than the 48 rows that mirroring the
  // bottom needs, so WriteBack alone can leave that margin unfilled.
  if (wroteBack && margin_ && !fits_) return MirrorBottomOfImage();
  return 0;
}

int32_t CMorvBand::Release() {
  // Work still in line is dropped, not written, so Flush has to come before Release when the
  // output matters.
  pendingCount_ = 0;
  UpdateReady();
  if (!allocated_) return 0;
  const int32_t result = settings_.freeProc(block_);
  // The block is forgotten even if the host reports a failure, so it is not freed a second time;
  // the result is still passed on.
  block_ = nullptr;
  allocated_ = false;
  for (auto& p : inputRows_) p = nullptr;
  for (auto& p : outputRows_) p = nullptr;
  return result;
}

void CMorvBand::ClearHalf(int half) {
  if (allocated_) std::memset(HalfBase(half), 0, halfSamples_ * sizeof(uint16_t));
}

void CMorvBand::MarkDirty() { dirty_[currentHalf_] = true; }

void CMorvBand::ExchangeMemory(CMorvBand& other) {
  // Only the memory changes hands: windows, positions and dirty marks stay with their bands, and
  // each later frees the block it received through its own settings. The pointers are rebuilt
  // without the odd-row shift.
  std::swap(block_, other.block_);
  std::swap(blockBytes_, other.blockBytes_);
  std::swap(allocated_, other.allocated_);
  BuildRowPointers(false);
  other.BuildRowPointers(false);
}

}  // namespace morv

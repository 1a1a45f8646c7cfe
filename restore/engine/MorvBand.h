// A row band: a double-buffered window of image rows in planar 16-bit form.
// An input band fetches rows from a host image through ReadRowsProc; an
// output band writes finished rows through WriteRowsProc. Each hands the
// pass drivers the 16 row pointers per channel of the current tile row.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

#include "MORVLib.h"

namespace morv {

class CMorvBand {
 public:
  static constexpr int kRowPointers = 48;
  // The final output goes to the host in pieces of this many rows of a
  // half's window (the last piece shorter), however the pass is worked:
  // the host sees the same calls with one thread or many.
  static constexpr int32_t kWriteRows = 128;

  CMorvBand() = default;
  CMorvBand(const CMorvBand&) = delete;
  CMorvBand& operator=(const CMorvBand&) = delete;
  // Returns the memory block to the host when it is still held.
  virtual ~CMorvBand();

  // Takes the rectangle (or the whole image), sizes the halves from the band
  // rows and allocates one block; the host's result on failure.
  virtual int32_t Setup(const MORVImageDesc& image, int32_t bandRows, bool wholeImage,
                        bool inputRole, const MORVSettings& settings);
  // rows 0 primes the band; otherwise moves down by that many rows, servicing
  // the half it leaves. The host's result on failure.
  virtual int32_t Advance(int32_t rows, bool oddRow, bool output, bool final);
  virtual int32_t SetOutputTarget(const MORVImageDesc& target, bool invert, uint16_t maxLevel,
                                  bool margin);
  virtual int32_t Flush(bool final, bool last);
  virtual int32_t Release();
  virtual void ClearHalf(int half);
  virtual void MarkDirty();

  // Streamed mode, for a pass whose tile rows run on worker threads: a move
  // past the end of a half leaves the half it left to be serviced (read,
  // or written out and cleared) a few rows at a time by ServiceSome, which
  // the pass's thread calls while the workers work tile rows that do not
  // touch that half. Any rows the row pointers reach are serviced first,
  // and the rest before the next move past a half's end and by Flush. A
  // priming leaves both halves so, beyond the rows of the first tile row.
  // Rows reach the host in the same order and with the same samples as
  // without the mode, in more and smaller calls.
  void SetStreamed(bool streamed) { streamed_ = streamed; }
  // For a pass whose tiles take only some tile rows: of the region's rows
  // (counted from its top) an input band then reads only those whose
  // position within `period` is below `span`, and those from `lastFrom`
  // on; the others are left as they were. A period of 0 reads every row,
  // as does a band just set up, and a band that holds its whole region
  // (read once, for every phase after).
  void SetRowsTaken(int32_t period, int32_t span, int32_t lastFrom) {
    takenPeriod_ = period;
    takenSpan_ = span;
    takenLastFrom_ = lastFrom;
  }
  // Services up to `rows` rows of the half left behind; the host's result.
  int32_t ServiceSome(int32_t rows);
  int32_t ServiceAll();
  bool ServicePending() const { return pendingCount_ > 0; }
  // The half in line first is the current one (after a priming): the row
  // pointers wait for its rows.
  bool CurrentHalfPending() const { return pendingCount_ > 0 && pending_[0].half == currentHalf_; }
  // Memory of the halves in line for service that nothing reads or writes
  // before it is serviced: each channel plane of those halves from its
  // rows not yet serviced on, leaving out the current half's first
  // `keepRows` rows. At most kMostSpans.
  struct Span {
    uint16_t* first;
    size_t samples;
  };
  static constexpr int kMostSpans = 6;
  int SpansInLine(int32_t keepRows, Span* spans) const;
  // The buffer of the host transfers, for at least `rows` rows (its size in
  // `bytes`), for its first touch; null without memory.
  uint8_t* ReserveServiceRows(int32_t rows, size_t* bytes);
  // Rows of the current half, from its top, serviced so far.
  int32_t ReadyRows() const { return ready_.load(std::memory_order_acquire); }
  // True when a move by `rows` keeps the row pointers inside the current
  // half: no half is serviced and the host is not called, so another
  // thread may make the move with MoveWithinHalf while this one services
  // the half left behind.
  bool StaysInHalf(int32_t rows) const {
    return allocated_ &&
           (fits_ || position_ + rows + 16 <= std::min(halfRows_, ready_.load(std::memory_order_acquire)));
  }
  // True when such a move would reach past the current half's end (rather
  // than only past its rows serviced so far).
  bool LeavesHalf(int32_t rows) const {
    return !allocated_ || (!fits_ && position_ + rows + 16 > halfRows_);
  }
  void MoveWithinHalf(int32_t rows, bool oddRow) {
    position_ += rows;
    BuildRowPointers(oddRow);
    PublishFinished();
  }
  // A streamed band that writes the pass's output: the rows of its current
  // half above the row pointers, which no tile row writes again, may go
  // out before the band leaves the half, while the next rows are worked.
  bool WritesFinishedRows() const {
    return streamed_ && !inputRole_ && !fits_ && allocated_ && finalMoves_;
  }
  // Those rows not yet written, once no half left behind waits to be
  // (the rows reach the host in order); 0 otherwise.
  int32_t FinishedRowsWaiting() const;
  // Writes up to `rows` of them; the host's result.
  int32_t WriteFinishedRows(int32_t rows);

  // Called before the band reads (into `into`, in the host's layout) or
  // writes (`into` null) the rows `rect` of its own image, with the image's
  // handle: the session makes an image it makes itself that far first, and
  // may hand rows it still holds as the host would (`served`). The host's
  // result, or 0.
  using RowsGate = int32_t (*)(void* context, void* hostImage, const MORVRect& rect,
                               uint16_t* into, bool* served);
  void SetRowsGate(RowsGate gate, void* context) {
    gate_ = gate;
    gateContext_ = context;
  }

  uint16_t** InputRows() { return inputRows_; }
  uint16_t** OutputRows() { return outputRows_; }
  bool FitsOneHalf() const { return fits_; }
  bool allocated() const { return allocated_; }
  int32_t left() const { return left_; }
  int32_t top() const { return top_; }
  int32_t regionRows() const { return regionRows_; }
  int32_t regionColumns() const { return regionColumns_; }
  int32_t bandRows() const { return bandRows_; }
  int32_t halfRows() const { return halfRows_; }
  // Hands this band's rows to the other band (both hold their whole region
  // in one half and have the same geometry).
  void ExchangeMemory(CMorvBand& other);

 private:
  struct Window {
    int32_t top;
    int32_t bottom;  // exclusive
    int32_t rows() const { return bottom > top ? bottom - top : 0; }
  };

  uint16_t* HalfBase(int half) const;
  Window NextWindow(int32_t from) const;
  int32_t ReadWindow(int half);
  // The rows [first, end) of window `w`, held in `half` (counted from the
  // window's top), into their places, read through serviceRows_.
  int32_t ReadWindowRows(int half, const Window& w, int32_t first, int32_t end);
  bool RowTaken(int32_t row) const {
    return takenPeriod_ <= 0 || row >= takenLastFrom_ || row % takenPeriod_ < takenSpan_;
  }
  int32_t WriteToTarget(int half);
  // Rows [from, to) of `window` (held in `half`, counted from the window's
  // top) to the target, in the pieces of kWriteRows.
  int32_t WriteWindowRows(int half, const Window& window, int32_t from, int32_t to);
  // The service buffer, for at least `rows` rows.
  uint16_t* ServiceRows(int32_t rows);
  // Rows [first, end) of `window` (held in `half`) to the output target,
  // compacted into `to`.
  int32_t WriteRowsToTarget(int half, const Window& window, int32_t first, int32_t end,
                            uint16_t* to);
  // What a move past a half's end leaves to do with the half it left.
  int32_t ServiceLeftHalf(int left, bool output, bool final);
  // Services the half left behind as far as the row pointers reach into it.
  int32_t ServiceReached();
  // The rows `rect` of the band's image into `into` (the host's layout):
  // through the gate, or from the host.
  int32_t ReadRows(const MORVRect& rect, uint16_t* into);
  int32_t Gate(const MORVRect& rect, uint16_t* into, bool* served) const {
    return gate_ ? gate_(gateContext_, image_.hostImage, rect, into, served) : 0;
  }
  int32_t WriteBack(int half);
  int32_t MirrorBottomOfImage();
  void BuildRowPointers(bool oddRow);
  // The rows above the row pointers, for the thread that writes them.
  void PublishFinished() {
    if (!inputRole_) finished_.store(position_, std::memory_order_release);
  }

  uint16_t* inputRows_[kRowPointers] = {};
  uint16_t* outputRows_[kRowPointers] = {};
  MORVImageDesc image_{};
  MORVImageDesc target_{};
  int32_t right_ = 0, left_ = 0, top_ = 0, bottom_ = 0;
  int32_t regionRows_ = 0, regionColumns_ = 0;
  int32_t bandRows_ = 0, halfRows_ = 0;
  int32_t channels_ = 0;
  int32_t currentHalf_ = 0;
  int32_t position_ = 0;
  bool primed_ = false;
  bool fits_ = false;
  Window windows_[2] = {};
  uint16_t* block_ = nullptr;
  size_t blockBytes_ = 0;
  size_t planeSamples_ = 0;  // one channel of one half
  size_t halfSamples_ = 0;
  bool inputRole_ = true;
  MORVSettings settings_{};
  bool dirty_[2] = {};
  bool invert_ = false;
  uint16_t maxLevel_ = 0;
  bool margin_ = false;
  bool allocated_ = false;
  // A half left to service in streamed mode: its window (an output band's
  // window before it moved on), the rows serviced so far, and whether its
  // rows are written out (a dirty output half) and cleared. At most two,
  // serviced in order (both halves after a priming).
  struct Pending {
    int half = 0;
    Window window{};
    int32_t done = 0;
    bool write = false;
    bool clear = false;
    // Rows of the window written before the band left the half.
    int32_t written = 0;
  };
  void AddPending(const Pending& pending) { pending_[pendingCount_++] = pending; }
  // The rows a half in line is serviced through: an input half is done once
  // its window is read; an output half once all its rows are cleared (those
  // of its window written first).
  int32_t PendingRows(const Pending& p) const {
    return inputRole_ || !p.clear ? p.window.rows() : halfRows_;
  }
  // Rows of the current half, from its top, that the row pointers may
  // reach: those serviced when the half is still being serviced. Written by
  // the thread that services, read by the one that makes the moves within.
  void UpdateReady();
  bool streamed_ = false;
  Pending pending_[2];
  int pendingCount_ = 0;
  std::atomic<int32_t> ready_{0};
  // Rows of each half's window already written to the target, and the rows
  // of the current half that no tile row writes again (its row pointers'
  // position, written by the thread that makes the moves).
  int32_t written_[2] = {};
  std::atomic<int32_t> finished_{0};
  // The moves write the pass's final output.
  bool finalMoves_ = false;
  // Rows in transit to or from the host; made without clearing.
  std::unique_ptr<uint16_t[]> serviceRows_;
  size_t serviceSamples_ = 0;
  int32_t takenPeriod_ = 0, takenSpan_ = 0, takenLastFrom_ = 0;
  RowsGate gate_ = nullptr;
  void* gateContext_ = nullptr;
};

}  // namespace morv

// How the lines of a read become strips, and how a short strip is
// collected into a plain buffer. The base library calls back once per line;
// every line is checked against what was planned before a byte of it is
// copied: a device answer that is short or malformed upstream must never
// write past a strip or a strip buffer. A line that does not fit ends the
// read with 2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "TVXTypes.h"

namespace tvx::scanlib {

// A strip of lines on its way from the reader to the post-processing.
struct StripItem {
  int32_t reserved = 0;
  TVXStatusRecord record{};  // the base library's record of the strip's last line
  uint32_t firstLine = 0;    // the smallest line index of the strip
  uint32_t lines = 0;
  uint8_t reversed = 0;      // the image's first line came with a non-zero index
  uint8_t* buffer = nullptr;
};

struct StripLayout {
  uint32_t width = 0;          // pixels per line
  int channels = 3;
  int bytesPerSample = 2;
  uint32_t windowLines = 0;    // lines the read delivers
  uint32_t linesPerStrip = 0;  // at most the strip buffer's room
  bool keepReversed = false;   // the scan's processing reads the reversed flag
  uint32_t rowBytes() const { return width * uint32_t(channels) * uint32_t(bytesPerSample); }
};

// The row callback's bookkeeping: which strip a line goes to and when a
// strip is complete.
class StripAssembler {
 public:
  explicit StripAssembler(const StripLayout& layout);

  // A strip buffer is wanted before the next line.
  bool AtStripStart() const { return buffer_ == nullptr; }
  void StartStrip(uint8_t* buffer, const TVXStatusRecord& line);
  // Copies the line into the strip: 0, or 2 when it is not a line of the
  // plan (another size, an index outside the window, more lines than the
  // window holds, no pixels).
  int32_t AddLine(const TVXStatusRecord& line);
  // After AddLine: the strip is full, or the line was the image's last.
  bool StripComplete(const TVXStatusRecord& line) const;
  // Ends the strip: its item, and the assembler waits for a new buffer.
  StripItem FinishStrip(const TVXStatusRecord& line);

  uint32_t linesReceived() const { return received_; }

 private:
  StripLayout layout_;
  uint32_t linesToCome_;
  uint32_t linesPerStrip_;
  uint32_t linesInStrip_ = 0;
  uint32_t received_ = 0;
  uint32_t stripFirst_ = 0;
  bool first_ = true;
  bool reversed_ = false;
  uint8_t* buffer_ = nullptr;
};

// A short strip read into a plain buffer (focus and exposure strips, a
// statistics prescan): 16-bit lines kept whole, or reduced to their high
// bytes; 8-bit lines kept.
class LineCollector {
 public:
  LineCollector(uint8_t* buffer, size_t capacity, uint32_t maxLines, bool eightBit)
      : buffer_(buffer), capacity_(capacity), maxLines_(maxLines), eightBit_(eightBit) {}
  // 0, or 2 when the line would not fit the buffer or the lines asked for.
  int32_t AddLine(const TVXStatusRecord& line);
  uint32_t lines() const { return lines_; }
  size_t bytes() const { return used_; }

 private:
  uint8_t* buffer_;
  size_t capacity_;
  uint32_t maxLines_;
  bool eightBit_;
  uint32_t lines_ = 0;
  size_t used_ = 0;
};

}  // namespace tvx::scanlib

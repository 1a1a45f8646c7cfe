/*
 * Cuts a read that arrives one line at a time into strips, and separately packs a short read into
 * one flat buffer. For each strip the calls run StartStrip, AddLine per line, then FinishStrip
 * once StripComplete is true; FinishStrip drops the buffer, so AddLine refuses lines until the
 * next StartStrip. The counts of lines received and still to come carry over from strip to strip.
 */
#include "StripAssembly.h"

#include <algorithm>
#include <cstring>

namespace tvx::scanlib {

StripAssembler::StripAssembler(const StripLayout& layout)
    : layout_(layout),
      linesToCome_(layout.windowLines),
      linesPerStrip_(std::min(layout.linesPerStrip, layout.windowLines)) {}

void StripAssembler::StartStrip(uint8_t* buffer, const TVXStatusRecord& line) {
  buffer_ = buffer;
  linesInStrip_ = 0;
  stripFirst_ = uint32_t(line.firstLine);
  if (first_) {
    first_ = false;
    reversed_ = line.firstLine != 0;
  }
}

int32_t StripAssembler::AddLine(const TVXStatusRecord& line) {
  const uint64_t bytes = uint64_t(uint32_t(line.pixelsPerLine)) * line.channels * line.bytesPerSample;
  if (!buffer_ || !line.pixels || line.pixelsPerLine < 0 || line.lineCount != 1 ||
      bytes != layout_.rowBytes() || line.firstLine < 0 ||
      uint32_t(line.firstLine) >= layout_.windowLines || received_ >= layout_.windowLines ||
      linesInStrip_ >= linesPerStrip_)
    return TVX_ERR_PARAMETER;
  std::memcpy(buffer_ + size_t(linesInStrip_) * layout_.rowBytes(), line.pixels, size_t(bytes));
  ++linesInStrip_;
  ++received_;
  return 0;
}

bool StripAssembler::StripComplete(const TVXStatusRecord& line) const {
  return linesInStrip_ == linesPerStrip_ || line.lastBlock != 0;
}

StripItem StripAssembler::FinishStrip(const TVXStatusRecord& line) {
  StripItem item;
  item.record = line;
  // Lines may come in descending order, in which case the last one, not the first, holds the
  // strip's smallest index.
  item.firstLine = std::min(stripFirst_, uint32_t(line.firstLine));
  item.lines = linesInStrip_;
  item.reversed = reversed_ && layout_.keepReversed ? 1 : 0;
  item.buffer = buffer_;
  linesToCome_ -= std::min(linesToCome_, linesInStrip_);
  // Shortens the last strip: 300 lines in strips of 131 leave 38 after two, so StripComplete turns
  // true at 38. At 0 AddLine refuses every further line.
  if (linesToCome_ < linesPerStrip_) linesPerStrip_ = linesToCome_;
  linesInStrip_ = 0;
  buffer_ = nullptr;
  return item;
}

int32_t LineCollector::AddLine(const TVXStatusRecord& line) {
  const uint32_t samples = uint32_t(std::max(line.pixelsPerLine, 0)) * line.channels;
  const bool narrow = line.bytesPerSample == 1;
  if (!line.pixels || line.pixelsPerLine < 0 || line.lineCount != 1 ||
      (line.bytesPerSample != 1 && line.bytesPerSample != 2) || (narrow && !eightBit_))
    return TVX_ERR_PARAMETER;
  const size_t bytes = size_t(samples) * (eightBit_ ? 1 : 2);
  // Compared by subtraction: used_ never passes capacity_, so the difference cannot wrap as a sum
  // could.
  if (lines_ >= maxLines_ || bytes > capacity_ - used_) return TVX_ERR_PARAMETER;
  uint8_t* out = buffer_ + used_;
  if (narrow || !eightBit_) {
    std::memcpy(out, line.pixels, bytes);
  } else {
    const auto* s = static_cast<const uint16_t*>(line.pixels);
    for (uint32_t i = 0; i < samples; ++i) out[i] = uint8_t(s[i] >> 8);
  }
  used_ += bytes;
  ++lines_;
  return 0;
}

}  // namespace tvx::scanlib

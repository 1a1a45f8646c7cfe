// The defect-removal output of a quarter-resolution read, resampled to the
// resolution the program asked for, strip by strip as the library hands
// its line buffers on. The step is the ratio of the two resolutions in
// 8.8 fixed point; each output sample is the bilinear mix of the four
// neighbouring source samples with 8-bit weights (columns past the last
// source column repeat it). The position in the source and the count of
// output rows carry over from strip to strip; an output row whose second
// source row is in the next strip waits for it.
#pragma once

#include <cstdint>
#include <vector>

namespace tvx::scanlib {

class DefectResampler {
 public:
  // Three 16-bit channels per pixel. Sets up the column map (once a scan).
  void Begin(uint32_t sourceWidth, uint32_t sourceLines, uint16_t sourceResolution, uint32_t width,
             uint32_t lines, uint16_t resolution);
  // Takes the next `rows` source rows; writes the output rows they complete
  // into `out` (room for rows + 1 of them) and returns their number.
  uint32_t Feed(const uint16_t* source, uint32_t rows, uint16_t* out);
  uint32_t outputRows() const { return produced_; }
  uint32_t step() const { return step_; }

 private:
  static constexpr int kChannels = 3;
  uint32_t sourceWidth_ = 0, sourceLines_ = 0, width_ = 0, lines_ = 0;
  uint32_t step_ = 256;          // 8.8 fixed point
  uint32_t produced_ = 0;
  uint32_t received_ = 0;        // source rows fed so far
  std::vector<uint32_t> column_; // per output column: source column << 8 | weight
  std::vector<uint16_t> carry_;  // the last source row of the previous strip
  void Row(const uint16_t* a, const uint16_t* b, uint32_t m, uint16_t* out) const;
};

}  // namespace tvx::scanlib

// The delivery's tone conversion at one table lookup a sample. A final scan
// delivers about 127 million samples; each would otherwise take a gain
// product, a rounding, a limit and a table lookup. The gains and the tone
// tables of a scan are folded once per scan into one 65,536-entry table per
// channel (entry s = LUT[min(trunc(s × g + 0.5), 65535)], the high byte for
// 8-bit output), which gives exactly what GainLutRows and LutRows give.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvx::scanlib {

class FoldedTones {
 public:
  // Bytes of storage the tables of `channels` channels take.
  static constexpr size_t kEntries = 65536;
  static size_t StorageBytes(int channels) { return kEntries * sizeof(uint16_t) * size_t(channels); }

  // Folds the tables and gains of a conversion into `storage`
  // (StorageBytes(channels), the caller's, outliving this object). The
  // tables and the three-channel rule are those of GainLutRows; without
  // gains (null) the conversion is LutRows's. Channel counts other than 1
  // and 3 convert nothing, as the reference forms do.
  void Build(void* storage, const uint16_t* const tables[3], int channels, const double* gains,
             bool toEightBits);
  // True when the conversion leaves 16-bit samples as they are.
  bool identity() const { return identity_; }
  bool toEightBits() const { return toEightBits_; }
  // Converts in place: 16-bit samples to 16-bit ones, or to 8-bit ones
  // written compactly from the start of the buffer.
  void Apply(void* pixels, size_t pixelCount) const;

 private:
  int channels_ = 0;
  bool toEightBits_ = false;
  bool identity_ = true;
  const uint16_t* wide_[3] = {};
  const uint8_t* narrow_[3] = {};
};

}  // namespace tvx::scanlib

// Tone tables (LUTs) and their conversions: access by depth code, resampling
// from one depth to another, and the stretch of a table whose input range is
// only partly used. A table is a ToneTableRef: its input code gives the
// number of entries, its output code the value range and the entry width
// (bytes for code 0, else 16-bit).
#pragma once

#include <cstdint>

#include "TVXTypes.h"

namespace tvx::analysis {

// Depth codes 0 to 4: 8, 10, 12, 14 and 16 bits.
constexpr int32_t kDepth8 = 0;
constexpr int32_t kDepth16 = 4;
constexpr uint32_t kTableEntries16 = 65536;

// 255, 1023, 4095, 16383 or 65535; 0 for a code outside 0..4.
uint32_t DepthMaximum(int32_t code);

// Entry access of a table by its codes. Valid only when the table address is
// set and both codes are 0..4 (see IsUsable).
class ToneTableView {
 public:
  explicit ToneTableView(const ToneTableRef& ref)
      : table_(ref.table),
        maxInput_(DepthMaximum(ref.inputDepth)),
        maxOutput_(DepthMaximum(ref.outputDepth)),
        wide_(ref.outputDepth != kDepth8) {}

  bool IsUsable() const { return table_ != nullptr && maxInput_ != 0 && maxOutput_ != 0; }
  uint32_t maxInput() const { return maxInput_; }
  uint32_t maxOutput() const { return maxOutput_; }
  bool wide() const { return wide_; }

  uint32_t operator[](uint32_t i) const {
    return wide_ ? static_cast<const uint16_t*>(table_)[i] : static_cast<const uint8_t*>(table_)[i];
  }
  void Set(uint32_t i, uint32_t v) const {
    if (wide_)
      static_cast<uint16_t*>(table_)[i] = uint16_t(v);
    else
      static_cast<uint8_t*>(table_)[i] = uint8_t(v);
  }

 private:
  void* table_;
  uint32_t maxInput_;
  uint32_t maxOutput_;
  bool wide_;
};

// Converts a table to the destination's codes. With a = the destination's and
// b = the source's input maximum, destination entry i interpolates linearly
// between source entries trunc(i·b/a) and the next, scaled by the ratio of the
// output maxima, truncated and limited to the destination's range. A source
// with byte entries widened to 16-bit entries is walked by runs instead, so
// that the steps of an 8-bit table become ramps. -1 for a missing table or an
// unknown code.
int ResampleTable(const ToneTableRef& source, const ToneTableRef& destination);

// The index where the final run of entries equal to the last entry begins;
// the last index when the last two entries differ or when every entry equals
// the last. -1 for a missing table.
int32_t PlateauStart(const ToneTableRef& table);

// 0 when the table has at least (output maximum + 1) / 35 distinct values,
// else -1 (also for a missing table).
int HasEnoughLevels(const ToneTableRef& table);

// The 16-bit work tables of a stretch: the first table and the second made
// 16-bit, and their composition. 384 KiB; one per caller, reused.
struct StretchBuffers {
  uint16_t first[kTableEntries16];
  uint16_t second[kTableEntries16];
  uint16_t composed[kTableEntries16];
};

// Makes a tone table (composed with a second one, when given) use the whole
// input range: where the composition saturates before the first table alone
// did, it is stretched along the input by m = 65535 / (65535 − (P0 − g)),
// at most 10, with P0 and g the plateau starts of the first table and of the
// composition, and written to the destination through a spline. factor
// receives m, or 1.0 when the table is only resampled (too few levels, m ≤ 1,
// or a curve too uneven for 255 knots). second may be null or name no table.
// -1 for a missing table or an unknown code.
int StretchTable(const ToneTableRef& table, const ToneTableRef* second,
                 const ToneTableRef& destination, double* factor, StretchBuffers* buffers);

}  // namespace tvx::analysis

// Symmetric extension of an image rectangle into its 24-sample margins: the
// k-th sample outside an edge takes the (k - 1)-th sample inside it, so the
// edge sample is repeated once.
#pragma once

#include <cstdint>

namespace morv {

constexpr int32_t kMarginWidth = 24;

// Position i of a run of n samples extended by m on both sides (0 <= i <
// n + 2m) to the index of the sample it mirrors (0 <= index < n). Needs n >= m.
inline int32_t MirroredIndex(int32_t i, int32_t n, int32_t m) {
  if (i < m) return m - 1 - i;
  if (i < m + n) return i - m;
  return 2 * n + m - 1 - i;
}

// Fills, in place, the left and right margins of every row of a planar strip
// (channels planes of rows x stride samples), and the top or bottom margin
// rows when asked. The strip must be at least 2m samples wide, and 2m rows
// high for a top or bottom margin.
void MirrorStripMargins(uint16_t* strip, int32_t stride, int32_t rows, int32_t channels,
                        int32_t margin, bool top, bool bottom);

}  // namespace morv

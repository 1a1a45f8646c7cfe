// Scalar forms of the data-movement kernels. Elements are copied as 32-bit
// items; no arithmetic touches them.
#include <cmath>
#include <cstring>

#include "General/DataMovement.h"
#include "LumoChecks.h"

using lumo::Enter;

namespace {

// Copies n elements so that overlapping ranges give what a copy through a
// separate buffer would: downwards when the source lies below the destination.
inline void MoveElements(const float* from, float* to, int32_t n) {
  if (from < to) {
    for (int32_t i = n - 1; i >= 0; --i) to[i] = from[i];
  } else {
    for (int32_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

}  // namespace

void LumoFillScalar(float* d, float value, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(General, Fill), {{d, "d"}});
  for (int32_t i = 0; i < n; ++i) d[i] = value;
}

void LumoClearScalar(float* d, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(General, Clear), {{d, "d"}});
  if (n > 0) std::memset(d, 0, sizeof(float) * static_cast<size_t>(n));
}

void LumoMoveScalar(const float* p, float* d, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(General, Move), {{p, "p"}, {d, "d"}});
  MoveElements(p, d, n);
}

void LumoShiftMove(const float* p, int32_t poff, int32_t doff, float* d, int32_t n,
                   uint32_t flags) {
  // Only the base addresses are checked, not the offset starts.
  Enter(flags, LUMO_SOURCE(General, ShiftMove), {{p, "p"}, {d, "d"}});
  MoveElements(p + poff, d + doff, n);
}

void LumoReverse(float* d, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(General, Reverse), {{d, "d"}});
  for (int32_t i = 0, j = n - 1; i < j; ++i, --j) {
    const float t = d[i];
    d[i] = d[j];
    d[j] = t;
  }
}

void LumoByteSwap(const void* p, void* d, int32_t n, int32_t size, uint32_t flags) {
  const char* source = LUMO_SOURCE(General, ByteSwap);
  const auto* from = static_cast<const uint8_t*>(p);
  auto* to = static_cast<uint8_t*>(d);
  if (size == 2 || size == 4) {
    Enter(flags, source, {{p, "p"}, {d, "d"}});
  }
  if (size < 2) return;
  // Each pair of bytes is read before either is written, so p may be d.
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* in = from + static_cast<size_t>(i) * size;
    uint8_t* out = to + static_cast<size_t>(i) * size;
    for (int32_t j = 0; j < size / 2; ++j) {
      const uint8_t low = in[j];
      const uint8_t high = in[size - 1 - j];
      out[j] = high;
      out[size - 1 - j] = low;
    }
    if (size % 2 == 1) out[size / 2] = in[size / 2];
  }
}

void LumoLookUpScalar(const float* p, float* d, int32_t n, float scale, const float* r,
                      int32_t length, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(General, LookUp), {{p, "p"}, {d, "d"}});
  // An empty table has no entry to give; indexes beyond the table read its
  // nearest end.
  if (length <= 0) return;
  for (int32_t i = 0; i < n; ++i) {
    d[i] = r[LumoLookUpIndex(double(scale) * p[i], length)];
  }
}

int32_t LumoMakePairs(const float* a, const float* b, float* d, int32_t n) {
  if (n <= 0) return 0;
  for (int32_t i = 0; i < n; ++i) {
    d[2 * i] = a[i];
    d[2 * i + 1] = b[i];
  }
  return n;
}

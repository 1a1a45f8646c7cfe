// Conditional kernels: plain comparisons, so a NaN fails every condition.
#include "Conditional/Conditional.h"
#include "LumoChecks.h"

using lumo::Enter;

namespace {

// Picks each output element by a comparison, in one forward pass made after Enter has taken the
// flags and the named arrays. Element i is read in full before d[i] is written, so d may be an
// input array of the same type. With n zero or negative, nothing is written.
template <class Condition>
void Select(const float* p, const float* q, float onTrue, float onFalse, float* d, int32_t n,
            Condition holds) {
  for (int32_t i = 0; i < n; ++i) d[i] = holds(p[i], q[i]) ? onTrue : onFalse;
}

}  // namespace

void LumoVcCompare(const float* p, const float* q, float onTrue, float onFalse, int32_t mode,
                   float* d, int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Conditional, VcCompare), {{p, "p"}, {q, "q"}, {d, "d"}});
  // The mode is resolved once, outside the loop, and each comparison gets its own instance of
  // Select. Where p and q are both 3, mode 0 stores onFalse while modes 1 and 2 store onTrue.
  switch (mode) {
    case 0:
      Select(p, q, onTrue, onFalse, d, n, [](float a, float b) { return a < b; });
      break;
    case 1:
      Select(p, q, onTrue, onFalse, d, n, [](float a, float b) { return a <= b; });
      break;
    case 2:
      Select(p, q, onTrue, onFalse, d, n, [](float a, float b) { return a == b; });
      break;
    default:  // no other comparison: nothing is written
      break;
  }
}

void LumoVcSelectGT(const float* v1, const float* v2, const float* T, float threshold, float* d,
                    int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Conditional, VcSelectGT),
        {{v1, "v1"}, {v2, "v2"}, {T, "T"}, {d, "d"}});
  // A T[i] equal to the threshold takes v2, and so does a NaN.
  for (int32_t i = 0; i < n; ++i) d[i] = T[i] > threshold ? v1[i] : v2[i];
}

int32_t LumoScCompare(const float* p, float threshold, float value, float* d, int32_t n,
                      uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Conditional, ScCompare), {{p, "p"}, {d, "d"}});
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    const bool reached = p[i] >= threshold;
    // With threshold 0.5 and value 2, the inputs 0.5, 0.4 and NaN store 2, -2 and -2, and the
    // count returned is 1.
    d[i] = reached ? value : -value;
    count += reached ? 1 : 0;
  }
  return count;
}

int32_t LumoScCompareInt(const int32_t* p, int32_t threshold, int32_t value, int32_t* d,
                         int32_t n, uint32_t flags) {
  Enter(flags, LUMO_SOURCE(Conditional, ScCompareInt), {{p, "p"}, {d, "d"}});
  // Negated in unsigned arithmetic: the most negative value stays itself
  // rather than overflowing.
  const int32_t negated = static_cast<int32_t>(0u - static_cast<uint32_t>(value));
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    const bool reached = p[i] >= threshold;
    d[i] = reached ? value : negated;
    count += reached ? 1 : 0;
  }
  return count;
}

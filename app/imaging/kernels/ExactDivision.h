// Division by a divisor fixed for a whole picture, as a multiplication:
// the blur divides every pixel by its kernel's weight sum, and a hardware
// division per pixel would cost more than the rest of the pass.
#pragma once

#include <cstdint>

// floor(n / d), exactly, for d from 1 to 4096 and n a weighted sum of
// 16-bit values whose weights add up to d (so n <= 65535 d < 2^28): with
// m = ceil(2^40 / d) the error of n x m / 2^40 is below n / 2^40 < 2^-12,
// less than the 1 / d that separates n / d from the next whole number, and
// n x m stays below 2^57.
class ExactDivider {
public:
  static constexpr uint32_t kLargestDivisor = 4096;
  static constexpr uint32_t LargestDividend(uint32_t d) { return 65535 * d; }

  explicit ExactDivider(uint32_t d) : m_multiplier(((uint64_t(1) << 40) + d - 1) / d) {}
  uint32_t operator()(uint32_t n) const { return uint32_t((uint64_t(n) * m_multiplier) >> 40); }

private:
  uint64_t m_multiplier;
};

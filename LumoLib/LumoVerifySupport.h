// What the self-verification routines share: a random generator of our own
// (values 0 to 32767 on every platform, unlike the C library's), the time
// seed, and the comparison that reports the first disagreement.
#pragma once

#include <cstdint>

namespace lumo::verify {

// Process-wide generator, reseeded by the routines that use it.
void Seed(uint32_t seed);
int32_t Random();  // 0 .. 32767

// The 64 fixed values of the statistics routines, also an 8 x 8 image (rows of
// eight) for the integral-image routines.
extern const float kSeries64[64];

// The current time in whole seconds, the seed most routines print on failure
// so that a failing run can be repeated.
int32_t TimeSeed();

// Seeds the generator with the time and returns the seed.
inline int32_t SeedFromTime() {
  const int32_t seed = TimeSeed();
  Seed(static_cast<uint32_t>(seed));
  return seed;
}

// rand() x 20 / 32767 - 10: a float spread over [-10, 10].
inline float Uniform() { return static_cast<float>(Random() * 20.0 / 32767.0 - 10.0); }
// rand() mod 10 minus offset, as a float.
inline float SmallInt(int offset) { return static_cast<float>(Random() % 10 - offset); }

}  // namespace lumo::verify

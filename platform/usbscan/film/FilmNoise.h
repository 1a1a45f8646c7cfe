// Counter-based noise: every value is a pure function of its coordinates, so
// any row of any frame can be made in any order and always comes out the
// same, and each multi-sample gets noise of its own.
#pragma once

#include <cstdint>

namespace tvx::film {

inline uint64_t Mix64(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}

inline uint64_t Hash(uint64_t a, uint64_t b, uint64_t c = 0, uint64_t d = 0) {
  return Mix64(a * 0x9E3779B97F4A7C15ull ^ Mix64(b + 0x632BE59BD9B4E019ull) ^
               Mix64(c * 0xD6E8FEB86659FD93ull + d));
}

// Triangular noise in (-1, 1) from two bytes of a hash.
inline float Triangular(uint64_t h, int lane) {
  const int a = int(h >> (16 * lane)) & 0xFF;
  const int b = int(h >> (16 * lane + 8)) & 0xFF;
  // One conversion: the sum is exact in either form.
  return float(a + b - 255) * (1.0f / 256.0f);
}

// A small sequential generator for laying out a frame's scene and defects.
class SceneRandom {
 public:
  explicit SceneRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next() { return Mix64(state_ += 0x9E3779B97F4A7C15ull); }
  // Uniform in [lo, hi).
  double Uniform(double lo, double hi) {
    return lo + (hi - lo) * double(Next() >> 11) * (1.0 / 9007199254740992.0);
  }
  int Int(int lo, int hi) { return lo + int(Next() % uint64_t(hi - lo + 1)); }

 private:
  uint64_t state_;
};

}  // namespace tvx::film

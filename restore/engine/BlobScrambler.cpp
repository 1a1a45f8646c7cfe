#include "BlobScrambler.h"

#include <utility>

namespace morv {
namespace {

constexpr uint32_t kSubstitutionSeed = 0x5A3Cu;
constexpr uint32_t kKeystreamSeed = 0x1F27u;
constexpr uint32_t kKeystreamLength = 4093;
constexpr uint32_t kChainStart = 1234;
static_assert(kChainStart < kKeystreamLength, "the chain starts inside the keystream");

struct Tables {
  uint8_t forward[256];
  uint8_t inverse[256];
  uint8_t keystream[kKeystreamLength];
};

// The ANSI C rand generator; the byte drawn is bits 16 to 23 of the new state.
class RandGenerator {
 public:
  explicit RandGenerator(uint32_t seed) : state_(seed) {}
  uint8_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<uint8_t>(state_ >> 16);
  }

 private:
  uint32_t state_;
};

Tables BuildTables() {
  Tables t{};
  RandGenerator substitution(kSubstitutionSeed);
  bool placed[256] = {};
  for (int i = 0; i < 256;) {
    const uint8_t b = substitution.Next();
    if (placed[b]) continue;
    placed[b] = true;
    t.forward[i] = b;
    t.inverse[b] = static_cast<uint8_t>(i);
    ++i;
  }
  RandGenerator keystream(kKeystreamSeed);
  for (uint32_t i = 0; i < kKeystreamLength; ++i) t.keystream[i] = keystream.Next();
  return t;
}

// Built when the library is loaded, not on first use: a first-use guard
// would make the library's own copy of the thread runtime keep a record (an
// event and a thread handle) of the calling thread after the library is
// freed, once each time a program loads and frees it.
const Tables kTables = BuildTables();

const Tables& TablesOnce() { return kTables; }

// What c - b - 1 folds to when it wraps around below zero: (2^32 - d) mod
// the keystream length, for d = b + 1 - c from 1 to 256. A table, because
// a division per byte would be most of the chain's time.
struct WrapTable {
  uint16_t value[257];
};
constexpr WrapTable BuildWrapTable() {
  WrapTable t{};
  for (uint32_t d = 0; d < 257; ++d)
    t.value[d] = static_cast<uint16_t>((0x100000000ull - d) % kKeystreamLength);
  return t;
}
constexpr WrapTable kWrapped = BuildWrapTable();

// Chaining index c: c - b - 1 with unsigned wrap-around, folded into the
// keystream.
uint32_t NextChain(uint32_t c, uint8_t b) {
  const uint32_t d = uint32_t(b) + 1;
  return c >= d ? c - d : kWrapped.value[d - c];
}

}  // namespace

void ResetBlobScrambler() {
  // Every call starts from fixed chaining values, so only the tables persist.
  (void)TablesOnce();
}

void ScrambleBlob(uint8_t* data, size_t length) {
  if (length < 2 || length % 2 != 0) return;
  const Tables& t = TablesOnce();
  uint32_t c = kChainStart;
  uint32_t k = 0;
  for (size_t i = 0; i < length; ++i) {
    if (i % 2 == 0) {
      if (t.keystream[k] & 1u) std::swap(data[i], data[i + 1]);
      if (++k == kKeystreamLength) k = 0;
    }
    const uint8_t b = data[i];
    data[i] = t.forward[t.keystream[c] ^ b];
    c = NextChain(c, b);
  }
}

void UnscrambleBlob(uint8_t* data, size_t length) {
  if (length < 2 || length % 2 != 0) return;
  const Tables& t = TablesOnce();
  uint32_t c = kChainStart;
  uint32_t k = 0;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t x = static_cast<uint8_t>(t.inverse[data[i]] ^ t.keystream[c]);
    data[i] = x;
    c = NextChain(c, x);
    if (i % 2 == 1) {
      if (t.keystream[k] & 1u) std::swap(data[i - 1], data[i]);
      if (++k == kKeystreamLength) k = 0;
    }
  }
}

}  // namespace morv

#include "StateFileCheck.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tvx::base {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kStore = kStateBytes - 1;

// A store as the library keeps it: saturation times at its start, the
// maximum exposure time at its end, zeros between.
Bytes Store() {
  Bytes store(kStore, 0);
  for (int i = 0; i < 8; ++i) store[i] = uint8_t(0x10 + i);
  store[kStore - 2] = 0x30;
  store[kStore - 1] = 0x75;
  return store;
}

TEST(StateFileCheck, AWrittenFileCarriesItsCheckAfterTheKnownLayout) {
  const Bytes store = Store();
  const Bytes file = EncodeStateFile(store.data(), 1);
  ASSERT_EQ(file.size(), kCheckedStateBytes);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + kStore), store) << "the store byte for byte";
  EXPECT_EQ(file[kStore], 1) << "then the film-changed byte";
  EXPECT_EQ(Bytes(file.begin() + kStateBytes, file.begin() + kStateBytes + 4), (Bytes{'Q', 'S', 'c', 'k'}));
  EXPECT_TRUE(StateFileAcceptable(file.data(), file.size()));
  EXPECT_EQ(StateCrc32(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u) << "the usual CRC-32";
}

// One row per damage: what a full disk, a crash or a stray write leaves.
TEST(StateFileCheck, DamagedFilesAreRefused) {
  const Bytes good = EncodeStateFile(Store().data(), 0);
  std::mt19937 random(75);
  Bytes noise(kCheckedStateBytes);
  for (uint8_t& b : noise) b = uint8_t(random());
  noise[kStore] = 0;  // even with a plausible flag

  struct Row {
    const char* name;
    Bytes file;
  };
  std::vector<Row> rows;
  rows.push_back({"empty", {}});
  rows.push_back({"cut in the store", Bytes(good.begin(), good.begin() + 1000)});
  rows.push_back({"cut before the flag", Bytes(good.begin(), good.begin() + kStore)});
  rows.push_back({"random bytes of the checked length", noise});
  rows.push_back({"random bytes of the old length", Bytes(noise.begin(), noise.begin() + kStateBytes)});
  rows.push_back({"0xFF fill", Bytes(kCheckedStateBytes, 0xFF)});
  rows.push_back({"0x7F fill of the old length", Bytes(kStateBytes, 0x7F)});
  Bytes flipped = good;
  flipped[100000] ^= 0x04;
  rows.push_back({"one bit changed under the check", flipped});
  Bytes badFlag = good;
  badFlag[kStore] = 7;
  rows.push_back({"a film-changed byte of 7", badFlag});
  for (const Row& row : rows)
    EXPECT_FALSE(StateFileAcceptable(row.file.data(), row.file.size())) << row.name;
}

TEST(StateFileCheck, AnOlderFileWithoutTheCheckReadsWhenItHoldsWhatTheLibraryWrites) {
  Bytes old = Store();
  old.push_back(1);
  EXPECT_TRUE(StateFileAcceptable(old.data(), old.size()));
  // Record 1 is never measured but kept from the file.
  old[9] = 0x44;
  EXPECT_TRUE(StateFileAcceptable(old.data(), old.size()));
  // Bytes the library never writes mark a file it did not write.
  old[5000] = 1;
  EXPECT_FALSE(StateFileAcceptable(old.data(), old.size()));
  old[5000] = 0;
  // A longer file with a tail of another kind: the first bytes count.
  old.insert(old.end(), 12, 0x22);
  EXPECT_TRUE(StateFileAcceptable(old.data(), old.size()));
}

}  // namespace
}  // namespace tvx::base

#include "StateFileCheck.h"

#include <algorithm>

#include "ByteOrder.h"
#include "Crc32.h"

namespace tvx::base {
namespace {

constexpr uint8_t kTag[4] = {'Q', 'S', 'c', 'k'};
// What this library writes into the store: record 0 and record 1 (four
// 16-bit saturation times each) at its start, the maximum exposure time in
// its last two bytes.
constexpr size_t kStoreBytes = kStateBytes - 1;
constexpr size_t kWrittenHead = 16;
constexpr size_t kWrittenTail = 2;

}  // namespace

uint32_t StateCrc32(const uint8_t* bytes, size_t size) { return Crc32(bytes, size); }

std::vector<uint8_t> EncodeStateFile(const uint8_t* store, uint8_t filmChanged) {
  std::vector<uint8_t> file(kCheckedStateBytes);
  std::copy(store, store + kStoreBytes, file.begin());
  file[kStoreBytes] = filmChanged;
  std::copy(kTag, kTag + 4, file.begin() + kStateBytes);
  StoreLE32(file.data() + kStateBytes + 4, StateCrc32(file.data(), kStateBytes));
  return file;
}

bool StateFileAcceptable(const uint8_t* bytes, size_t size) {
  if (!bytes || size < kStateBytes) return false;
  if (bytes[kStoreBytes] > 1) return false;
  const bool checked = size >= kCheckedStateBytes && std::equal(kTag, kTag + 4, bytes + kStateBytes);
  if (checked) return LoadLE32(bytes + kStateBytes + 4) == StateCrc32(bytes, kStateBytes);
  for (size_t i = kWrittenHead; i < kStoreBytes - kWrittenTail; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

}  // namespace tvx::base

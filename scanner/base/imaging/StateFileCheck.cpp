#include "StateFileCheck.h"

#include <algorithm>
#include <array>

#include "ByteOrder.h"

namespace tvx::base {
namespace {

constexpr uint8_t kTag[4] = {'Q', 'S', 'c', 'k'};
// What this library writes into the store: record 0 and record 1 (four
// 16-bit saturation times each) at its start, the maximum exposure time in
// its last two bytes.
constexpr size_t kStoreBytes = kStateBytes - 1;
constexpr size_t kWrittenHead = 16;
constexpr size_t kWrittenTail = 2;

std::array<uint32_t, 256> CrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

}  // namespace

uint32_t StateCrc32(const uint8_t* bytes, size_t size) {
  static const std::array<uint32_t, 256> table = CrcTable();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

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

// A parameter block written field by field at the offsets of its layout
// (TVXLib.h; the 32-bit build pins them), every other byte zero: what a
// builder's block must equal byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "TVXLib.h"

template <typename Block>
class ExpectedBlock {
public:
  ExpectedBlock() : m_bytes(sizeof(Block), 0) {}

  template <typename T>
  ExpectedBlock& Put(size_t offset, T value) {
    std::memcpy(m_bytes.data() + offset, &value, sizeof value);
    return *this;
  }

  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
  std::vector<uint8_t> m_bytes;
};

template <typename Block>
std::vector<uint8_t> BytesOf(const Block& block) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&block);
  return std::vector<uint8_t>(p, p + sizeof block);
}

// Offsets by field name.
#define SCAN_AT(field) offsetof(TVXScanParams, field)
#define FOCUS_AT(field) offsetof(TVXFocusRunParams, field)

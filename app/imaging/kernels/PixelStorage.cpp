/*
 * Implements the heap store, which hands out pointers into one block after a range check.
 */
#include "PixelStorage.h"

#include <new>

CHeapBuffer::CHeapBuffer(size_t size, uint8_t* existing) : m_size(size), m_bytes(existing) {
  if (!existing) {
    // A size of 0 still gets a block, so null means failure.
    m_owned.reset(new (std::nothrow) uint8_t[size ? size : 1]);
    m_bytes = m_owned.get();
  }
}

CHeapBuffer::~CHeapBuffer() = default;

uint8_t* CHeapBuffer::GetPointer(size_t offset, size_t length) {
  if (!m_bytes || !RangeInside(offset, length, m_size)) return nullptr;
  return m_bytes + offset;
}

// A byte store addressed by byte offset: the one interface of the three
// stores that hold an image record's pixels (heap, mapped section,
// temporary file), which the correction engine and the unsharp mask read
// and write row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CPixelStorage {
public:
  CPixelStorage() = default;
  CPixelStorage(const CPixelStorage&) = delete;
  CPixelStorage& operator=(const CPixelStorage&) = delete;
  virtual ~CPixelStorage() = default;

  // length bytes from offset, readable and writable, or null. A windowed
  // store keeps one window: the pointer is valid only until the next
  // GetPointer on the same store, and writes through it reach the store.
  // A range that does not lie inside the store gives null.
  virtual uint8_t* GetPointer(size_t offset, size_t length) = 0;
  // The same range for reading only: a windowed store need not write such
  // a window back when it moves on.
  virtual const uint8_t* GetReadPointer(size_t offset, size_t length) { return GetPointer(offset, length); }
  virtual size_t GetSize() const = 0;
};

// A plain memory block, allocated by the buffer or lent by the caller.
class CHeapBuffer : public CPixelStorage {
public:
  // Wraps existing (not owned) when given; otherwise allocates size bytes,
  // uninitialised; a failed allocation leaves the buffer without a block.
  explicit CHeapBuffer(size_t size, uint8_t* existing = nullptr);
  ~CHeapBuffer() override;

  uint8_t* GetPointer(size_t offset, size_t length) override;
  size_t GetSize() const override { return m_bytes ? m_size : 0; }
  uint8_t* Data() const { return m_bytes; }

private:
  size_t m_size;
  uint8_t* m_bytes;
  std::unique_ptr<uint8_t[]> m_owned;
};

// True when [offset, offset + length) lies within size bytes.
inline bool RangeInside(size_t offset, size_t length, size_t size) {
  return offset <= size && length <= size - offset;
}

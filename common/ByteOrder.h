// Little- and big-endian field helpers. Every stored file and fixed-layout
// record is read and written through these, never by copying a struct, so
// that the bytes on disk are the same whatever the compiler's layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tvx {

inline uint16_t LoadLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t LoadBE16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t LoadBE32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline uint64_t LoadLE64(const uint8_t* p) { return uint64_t(LoadLE32(p)) | uint64_t(LoadLE32(p + 4)) << 32; }
// An IEEE double stored as its 64-bit pattern, least significant byte first.
inline double LoadLEDouble(const uint8_t* p) {
  const uint64_t bits = LoadLE64(p);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}
inline void StoreLE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void StoreLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void StoreLE64(uint8_t* p, uint64_t v) {
  StoreLE32(p, uint32_t(v));
  StoreLE32(p + 4, uint32_t(v >> 32));
}
inline void StoreLEDouble(uint8_t* p, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  StoreLE64(p, bits);
}
inline void StoreBE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void StoreBE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}
// Fields wider than the device's 3-byte lengths (SCSI transfer lengths).
inline uint32_t LoadBE24(const uint8_t* p) {
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
}
inline void StoreBE24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 16);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v);
}

// Reads fields in sequence from a byte range. A read past the end yields zero
// and marks the reader failed, so a parser can read a whole record and check
// once, before it changes anything of its caller's.
class ByteReader {
 public:
  ByteReader(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}

  uint8_t U8() { return Take(1) ? data_[pos_ - 1] : 0; }
  uint16_t LE16() { return Take(2) ? LoadLE16(data_ + pos_ - 2) : 0; }
  uint32_t LE32() { return Take(4) ? LoadLE32(data_ + pos_ - 4) : 0; }
  uint16_t BE16() { return Take(2) ? LoadBE16(data_ + pos_ - 2) : 0; }
  uint32_t BE32() { return Take(4) ? LoadBE32(data_ + pos_ - 4) : 0; }
  uint64_t LE64() { return Take(8) ? LoadLE64(data_ + pos_ - 8) : 0; }
  double LEDouble() { return Take(8) ? LoadLEDouble(data_ + pos_ - 8) : 0.0; }
  int16_t LE16s() { return int16_t(LE16()); }
  int32_t LE32s() { return int32_t(LE32()); }
  void Bytes(void* out, size_t n) {
    if (Take(n)) std::memcpy(out, data_ + pos_ - n, n);
    else std::memset(out, 0, n);
  }
  void Skip(size_t n) { Take(n); }

  bool ok() const { return ok_; }
  size_t position() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }

 private:
  bool Take(size_t n) {
    if (!ok_ || n > size_ - pos_) {
      ok_ = false;
      return false;
    }
    pos_ += n;
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Appends fields in sequence to a byte vector.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}

  void U8(uint8_t v) { out_.push_back(v); }
  void LE16(uint16_t v) { StoreLE16(Grow(2), v); }
  void LE32(uint32_t v) { StoreLE32(Grow(4), v); }
  void LE64(uint64_t v) { StoreLE64(Grow(8), v); }
  void LEDouble(double v) { StoreLEDouble(Grow(8), v); }
  void BE16(uint16_t v) { StoreBE16(Grow(2), v); }
  void BE32(uint32_t v) { StoreBE32(Grow(4), v); }
  void Bytes(const void* data, size_t n) {
    if (n) std::memcpy(Grow(n), data, n);
  }
  void Zeros(size_t n) { out_.resize(out_.size() + n, 0); }

 private:
  uint8_t* Grow(size_t n) {
    out_.resize(out_.size() + n);
    return out_.data() + out_.size() - n;
  }

  std::vector<uint8_t>& out_;
};

}  // namespace tvx

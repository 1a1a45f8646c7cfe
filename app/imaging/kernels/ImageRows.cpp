/*
 * Works out where an image record's rows lie in its store and hands out pointers to them. Make
 * fixes the row length, and a size it cannot hold leaves that length 0, which IsValid refuses. The
 * row accessors check their coordinates, turn them into a byte offset through the layout, and
 * leave the range check to the store.
 */
#include "ImageRows.h"

ImageLayout ImageLayout::Make(int32_t type, int32_t width, int32_t height, bool bottomUp,
                              bool packed) {
  const ImageTypeInfo info = GetImageTypeInfo(type);
  ImageLayout l;
  l.type = type;
  l.width = width;
  l.height = height;
  l.channels = info.channels;
  l.bitsPerSample = info.bitsPerSample;
  l.bytesPerPixel = info.channels * info.bitsPerSample / 8;
  l.rowLength = ImageRowLength(width, info.channels * info.bitsPerSample, packed);
  l.bottomUp = bottomUp;
  // Needs height and rowLength already set, since ImageBytes reads both.
  if (l.ImageBytes() == 0) l.rowLength = 0;
  return l;
}

uint64_t ImageLayout::ImageBytes() const {
  if (height <= 0) return 0;
  const uint64_t bytes = uint64_t(rowLength) * uint64_t(height);
  return bytes > UINT32_MAX ? 0 : bytes;
}

bool ImageRef::IsValid() const {
  return storage && layout.rowLength && layout.channels && layout.bitsPerSample &&
         layout.width > 0 && layout.height > 0 && storage->GetSize() >= layout.ImageBytes();
}

uint8_t* ImageRef::Row(int32_t y) const {
  if (!storage || y < 0 || y >= layout.height) return nullptr;
  return storage->GetPointer(layout.RowOffset(y), layout.rowLength);
}

const uint8_t* ImageRef::ReadRow(int32_t y) const {
  if (!storage || y < 0 || y >= layout.height) return nullptr;
  return storage->GetReadPointer(layout.RowOffset(y), layout.rowLength);
}

// Takes the position in the store as it is, without the flip for bottom-up records that Row
// applies.
uint8_t* ImageRef::StoredRow(int32_t row) const {
  if (!storage || row < 0 || row >= layout.height) return nullptr;
  return storage->GetPointer(size_t(row) * layout.rowLength, layout.rowLength);
}

uint8_t* ImageRef::Pixels(int32_t x, int32_t y, int32_t count) const {
  // The sum is made in 64 bits, so a large x plus count cannot wrap past the width test.
  if (!storage || y < 0 || y >= layout.height || x < 0 || count < 0 || x + int64_t(count) > layout.width)
    return nullptr;
  return storage->GetPointer(layout.RowOffset(y) + size_t(x) * layout.bytesPerPixel,
                             size_t(count) * layout.bytesPerPixel);
}

// Type, row order and padding are not compared: a blue-first and a red-first 24-bit record match.
bool ImageRef::SameGeometry(const ImageRef& other) const {
  return layout.width == other.layout.width && layout.height == other.layout.height &&
         layout.channels == other.layout.channels && layout.bitsPerSample == other.layout.bitsPerSample;
}

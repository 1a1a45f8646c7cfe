/*
 * Keeps an image's pixels in one of three stores (a heap block, a mapped section or a temporary
 * file), picked by m_mode, with m_layout describing how the rows lie in it. Create sets the layout
 * first and lets Allocate size the store from it; Free must run before the mode changes, as it
 * closes the store the mode names. Pixel work goes row by row through ImageRef, since a windowed
 * store holds a row at a time, while GetBits gives the whole block where there is one. Bitmap
 * output, cutting and the 24-bit conversion build on those rows; resampling needs whole blocks.
 */
#include "ImageData.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "ByteOrder.h"
#include "Exceptions.h"

CImageData::CImageData() { m_layout.bottomUp = true; }

CImageData::~CImageData() {
  // Free closes just the store that m_mode names, so the mapping and the temporary file are closed
  // here whatever the mode.
  Free();
  m_mapped.Close();
  m_large.Close(true);
}

BOOL CImageData::Create(int32_t mode, SIZE size, int32_t type, BOOL bottomUp, const void* pixels,
                        const RGBQUAD* palette, float xResolution, float yResolution, int32_t quality,
                        BOOL packed) {
  // This comes before m_mode is overwritten, because Free chooses the store to close by the old
  // mode. Even a refused type therefore leaves the record emptied.
  Free();
  // Complemented colour (12, 17): nothing makes such records, and a BMP of
  // them would step four bytes per pixel where the rows hold three.
  if (type == kImageBgrx8 || type == kImageRgbx8) return FALSE;
  m_mode = mode;
  m_packed = packed;
  m_layout = ImageLayout::Make(type, size.cx, size.cy, bottomUp != FALSE, packed != FALSE);
  m_xResolution = xResolution;
  m_yResolution = yResolution;
  m_quality = quality;
  if (m_layout.rowLength == 0 || size.cy <= 0 || !Allocate(pixels, palette)) {
    Free();  // whatever part was made; the row length becomes 0
    return FALSE;
  }
  return TRUE;
}

// Makes the store and the palette for the layout Create has just set. A FALSE return may leave
// some of them in place; Create then calls Free to drop them. Pixels passed in must fill
// ImageBytes() and already have this layout's row length and row order, since they are copied as
// they stand.
BOOL CImageData::Allocate(const void* pixels, const RGBQUAD* palette) {
  const size_t bytes = size_t(m_layout.ImageBytes());
  if (bytes == 0) return FALSE;
  try {
    switch (m_mode) {
      case kHeap:
        m_heap = std::make_unique<CHeapBuffer>(bytes);
        // A CHeapBuffer can exist without its memory. HasStore tests only the pointer, so the
        // empty object is dropped to keep that test truthful.
        if (!m_heap->Data()) {
          m_heap.reset();
          return FALSE;
        }
        break;
      case kMapped:
        if (!m_mapped.Create(bytes)) return FALSE;
        break;
      case kTemporaryFile:
        if (!m_large.Open(bytes)) return FALSE;
        break;
      default:
        return FALSE;
    }
    const int32_t entries = GetPaletteCount();
    if (entries) {
      m_palette.reset(new RGBQUAD[size_t(entries)]);
      // The caller's palette must hold at least GetPaletteCount() entries; without one the table
      // starts out black.
      if (palette) std::memcpy(m_palette.get(), palette, size_t(entries) * sizeof(RGBQUAD));
      else std::memset(m_palette.get(), 0, size_t(entries) * sizeof(RGBQUAD));
    }
    // A new section of the paging file and a new temporary file come
    // zeroed from the system, and a kept section is cleared at its first
    // use (by the thread that fills it); writing zeros over them here would
    // touch every page of a large scan for nothing. Only a heap block
    // arrives uninitialised.
    uint8_t* block = pixels || m_mode == kHeap ? GetBits() : nullptr;
    if (block) {
      if (pixels) std::memcpy(block, pixels, bytes);
      else std::memset(block, 0, bytes);
    } else if (pixels) {
      // Row by row in storage order: a windowed store holds a row at a time.
      const ImageRef ref = Ref();
      for (int32_t row = 0; row < m_layout.height; ++row) {
        uint8_t* to = ref.StoredRow(row);
        if (!to) return FALSE;
        std::memcpy(to, static_cast<const uint8_t*>(pixels) + size_t(row) * m_layout.rowLength,
                    m_layout.rowLength);
      }
    }
  } catch (const std::bad_alloc&) {
    return FALSE;
  } catch (const CException&) {
    return FALSE;
  }
  return TRUE;
}

// Returns the record to an empty state that can be filled again. The type and the orientation
// survive, as do m_mode and m_packed, while the size and row fields go back to their defaults.
void CImageData::Free() {
  switch (m_mode) {
    case kHeap: m_heap.reset(); break;
    case kMapped: m_mapped.Close(); break;
    case kTemporaryFile: m_large.Close(true); break;
    default: break;
  }
  // Repeated outside the switch so that no heap block stays behind under another mode.
  m_heap.reset();
  m_palette.reset();
  const ImageLayout kept = m_layout;
  m_layout = ImageLayout{};
  m_layout.type = kept.type;
  m_layout.bottomUp = kept.bottomUp;
  m_xResolution = m_yResolution = 96.0f;
  m_quality = 100;
}

bool CImageData::HasStore() const {
  switch (m_mode) {
    case kHeap: return m_heap != nullptr;
    case kMapped: return m_mapped.IsOpen();
    case kTemporaryFile: return m_large.IsOpen();
    default: return false;
  }
}

// The default branch can only mean the temporary file: HasStore has already turned away an unknown
// mode.
CPixelStorage* CImageData::Storage() {
  if (!HasStore()) return nullptr;
  switch (m_mode) {
    case kHeap: return m_heap.get();
    case kMapped: return &m_mapped;
    default: return &m_large;
  }
}

BOOL CImageData::IsValid() const {
  return HasStore() && m_layout.bitsPerSample && m_layout.channels && m_layout.rowLength && m_layout.width > 0 &&
         m_layout.height > 0;
}

// The view borrows the store, so it must not be used after Free, Create or TakeOver has replaced
// that store.
ImageRef CImageData::Ref() { return {Storage(), m_layout}; }

uint8_t* CImageData::GetRowAddress(int32_t y) { return Ref().Row(y); }

uint8_t* CImageData::GetPixelAddress(int32_t x, int32_t y, int32_t count) { return Ref().Pixels(x, y, count); }

// Copies bytes into the store starting at pixel x of row y. With 3 bytes per pixel, x = 10 starts
// 30 bytes after the row's offset. The length is checked against the end of the image, not the end
// of the row.
BOOL CImageData::WritePixels(int32_t x, int32_t y, const void* source, size_t bytes) {
  if (!HasStore() || y < 0 || y >= m_layout.height || x < 0 || x >= m_layout.width) return FALSE;
  const size_t offset = m_layout.RowOffset(y) + size_t(x) * m_layout.bytesPerPixel;
  if (!RangeInside(offset, bytes, GetImageSize())) return FALSE;
  // The temporary file takes the bytes directly at their offset, without a pointer into it.
  if (m_mode == kTemporaryFile) return m_large.WriteAt(offset, source, bytes);
  uint8_t* to = Storage()->GetPointer(offset, bytes);
  if (!to) return FALSE;
  std::memcpy(to, source, bytes);
  return TRUE;
}

// Null is a normal answer for a temporary file, not just for an empty record, so callers need a
// path by rows or must treat it as failure.
uint8_t* CImageData::GetBits() {
  if (!HasStore()) return nullptr;
  if (m_mode == kHeap) return m_heap->Data();
  if (m_mode == kMapped) return m_mapped.GetWholeBlock();
  return nullptr;
}

// Both records must exist already with the same geometry; nothing is allocated. A row that cannot
// be reached ends the copy with FALSE, leaving the rows already written in the destination.
BOOL CImageData::CopyPixelsTo(CImageData& other) {
  if (&other == this) return TRUE;
  if (!IsValid() || !other.IsValid()) return FALSE;
  const ImageRef from = Ref(), to = other.Ref();
  if (!from.SameGeometry(to)) return FALSE;
  // Equal row length and orientation mean equal storage order, so one copy moves everything,
  // padding included. If either side has no whole block, the row loop below does the work.
  if (m_layout.rowLength == other.m_layout.rowLength && m_layout.bottomUp == other.m_layout.bottomUp) {
    uint8_t* a = GetBits();
    uint8_t* b = a ? other.GetBits() : nullptr;
    if (a && b) {
      std::memcpy(b, a, GetImageSize());
      return TRUE;
    }
  }
  // Only the pixel bytes of each row are copied, as the two row lengths may differ in their
  // padding.
  const size_t rowBytes = m_layout.PixelBytes();
  for (int32_t y = 0; y < m_layout.height; ++y) {
    const uint8_t* a = from.ReadRow(y);
    uint8_t* b = to.Row(y);
    if (!a || !b) return FALSE;
    std::memcpy(b, a, rowBytes);
  }
  return TRUE;
}

// Copies the smaller of count and the record's own number of entries; destination entries past
// that are left untouched.
BOOL CImageData::GetPalette(RGBQUAD* destination, int32_t count) const {
  if (!m_palette || count <= 0) return FALSE;
  std::memcpy(destination, m_palette.get(), size_t(std::min(count, GetPaletteCount())) * sizeof(RGBQUAD));
  return TRUE;
}

namespace {

// One record row into one bitmap row of the packed bitmap's depth.
void ConvertRowForDib(int32_t type, const uint8_t* in, uint8_t* out, int32_t width, size_t rawBytes) {
  switch (type) {
    case kImageGray16:
      // Samples are stored low byte first, so the odd byte is the high one: 0xABCD lies as CD AB
      // and gives AB.
      for (int32_t x = 0; x < width; ++x) out[x] = in[2 * x + 1];
      break;
    case kImageBgr16:
      for (int32_t x = 0; x < 3 * width; ++x) out[x] = in[2 * x + 1];
      break;
    case kImageRgb16:
      for (int32_t x = 0; x < width; ++x, in += 6, out += 3) {
        // A pixel's six bytes are red, green and blue, low byte first; bytes 5, 3 and 1 are thus
        // the high bytes in the blue, green, red order a bitmap wants.
        out[0] = in[5];
        out[1] = in[3];
        out[2] = in[1];
      }
      break;
    case kImageRgb8:
      for (int32_t x = 0; x < width; ++x, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
      break;
    default:
      // Types already in bitmap form go through unchanged; the callers cap rawBytes at the stride
      // so that out is not overrun.
      std::memcpy(out, in, rawBytes);
      break;
  }
}

}  // namespace

// Fills the 40-byte BITMAPINFOHEADER and the colour table after it, so p needs 40 + 4 * dibColors
// bytes.
void CImageData::WriteDibHeader(uint8_t* p, uint32_t stride) const {
  const ImageTypeInfo info = GetImageTypeInfo(m_layout.type);
  // This product is 32 bits wide; both callers below check the total size in 64 bits before they
  // come here.
  const uint32_t imageBytes = stride * uint32_t(m_layout.height);
  tvx::StoreLE32(p, 40);
  tvx::StoreLE32(p + 4, uint32_t(m_layout.width));
  // A positive height declares the rows bottom-up, which is why both callers store the picture's
  // last row first.
  tvx::StoreLE32(p + 8, uint32_t(m_layout.height));
  tvx::StoreLE16(p + 12, 1);
  tvx::StoreLE16(p + 14, uint16_t(info.dibBitCount));
  tvx::StoreLE32(p + 16, 0);
  tvx::StoreLE32(p + 20, imageBytes);
  tvx::StoreLE32(p + 24, uint32_t(PixelsPerMetre(m_xResolution)));
  tvx::StoreLE32(p + 28, uint32_t(PixelsPerMetre(m_yResolution)));
  // Zero colours used means the full table for the bit depth.
  tvx::StoreLE32(p + 32, 0);
  tvx::StoreLE32(p + 36, 0);
  uint8_t* table = p + 40;
  for (int32_t i = 0; i < info.dibColors; ++i) {
    uint8_t* e = table + 4 * i;
    e[0] = e[1] = e[2] = e[3] = 0;
    if (m_palette) {
      // Entries beyond the record's own table stay zero.
      if (i < info.paletteEntries) {
        e[0] = m_palette[i].rgbBlue;
        e[1] = m_palette[i].rgbGreen;
        e[2] = m_palette[i].rgbRed;
      }
    } else {
      e[0] = e[1] = e[2] = uint8_t(i);  // a grey ramp
    }
  }
}

// Builds header, colour table and rows in one global block, which the caller owns and must free.
// Null means the record is invalid, the size does not fit or a row could not be read.
HGLOBAL CImageData::CreatePackedDib() {
  if (!IsValid()) return nullptr;
  const ImageTypeInfo info = GetImageTypeInfo(m_layout.type);
  const int32_t width = m_layout.width, height = m_layout.height;
  const uint32_t stride = DibStride(width, info.dibBitCount);
  // Computed in 64 bits so that the limit test sees the true size. At 24 bits, 101 pixels take 303
  // bytes, padded to a stride of 304; 100 rows give 30400, and 30440 with the header and no colour
  // table.
  const uint64_t imageBytes = uint64_t(stride) * uint64_t(height);
  const uint64_t total = 40 + 4 * uint64_t(info.dibColors) + imageBytes;
  if (stride == 0 || total > UINT32_MAX) return nullptr;
  UniqueGlobalBlock block(GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, SIZE_T(total)));
  if (!block) return nullptr;
  {
    // The inner scope unlocks the block before it is released to the caller, or before it is freed
    // on an early return.
    CGlobalLock lock(static_cast<HGLOBAL>(block.get()));
    uint8_t* p = lock.Bytes();
    if (!p) return nullptr;
    std::memset(p, 0, SIZE_T(total));
    WriteDibHeader(p, stride);
    uint8_t* table = p + 40;
    uint8_t* rows = table + 4 * info.dibColors;
    const size_t rawBytes = std::min<size_t>(m_layout.PixelBytes(), stride);
    const ImageRef ref = Ref();
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* in = ref.ReadRow(y);
      if (!in) return nullptr;
      // Record row 0 is the top of the picture: the last row of a
      // bottom-up bitmap.
      ConvertRowForDib(m_layout.type, in, rows + size_t(height - 1 - y) * stride, width, rawBytes);
    }
  }
  return static_cast<HGLOBAL>(block.release());
}

// Writes a complete BMP at the file's current position. A failure midway returns FALSE with the
// part already written left in the file.
BOOL WriteImageBmp(CImageData& record, CFile& file) {
  if (!record.IsValid()) return FALSE;
  const ImageLayout& l = record.Layout();
  const ImageTypeInfo info = GetImageTypeInfo(l.type);
  const uint32_t stride = DibStride(l.width, info.dibBitCount);
  const uint64_t imageBytes = uint64_t(stride) * uint64_t(l.height);
  // 54 is the 14-byte file header plus the 40-byte info header; with 256 colours the pixels start
  // at 54 + 1024 = 1078.
  const uint32_t headers = 54 + 4 * uint32_t(info.dibColors);
  // The file header stores the total size in 32 bits, so a larger image is refused before anything
  // is written.
  if (stride == 0 || headers + imageBytes > UINT32_MAX) return FALSE;
  try {
    std::vector<uint8_t> head(headers);
    head[0] = 'B';
    head[1] = 'M';
    tvx::StoreLE32(head.data() + 2, uint32_t(headers + imageBytes));
    tvx::StoreLE32(head.data() + 6, 0);
    tvx::StoreLE32(head.data() + 10, headers);
    record.WriteDibHeader(head.data() + 14, stride);
    file.Write(head.data(), UINT(head.size()));
    // Padding bytes stay zero: each row is converted into the same buffer.
    std::vector<uint8_t> row(stride, 0);
    const size_t rawBytes = std::min<size_t>(l.PixelBytes(), stride);
    // Row 0 is the top of the picture and a BMP starts with the bottom row, so the rows are read
    // backwards.
    for (int32_t y = l.height - 1; y >= 0; --y) {
      const uint8_t* in = record.ReadRow(y);
      if (!in) return FALSE;
      ConvertRowForDib(l.type, in, row.data(), l.width, rawBytes);
      file.Write(row.data(), UINT(stride));
    }
  } catch (const std::bad_alloc&) {
    return FALSE;
  } catch (const CException&) {
    return FALSE;
  }
  return TRUE;
}

// Cuts the rectangle out into a new store of the source's mode and type; right and bottom are
// exclusive. The source may not be this record, because Create would free its pixels before they
// were read.
BOOL CImageData::CreateFromRect(CImageData& source, const RECT& rect) {
  if (&source == this || !source.IsValid()) return FALSE;
  const ImageLayout& from = source.m_layout;
  // A rectangle reaching outside the source would read past its rows.
  if (rect.left < 0 || rect.top < 0 || rect.right > from.width || rect.bottom > from.height ||
      rect.right <= rect.left || rect.bottom <= rect.top)
    return FALSE;
  if (!Create(source.m_mode, {rect.right - rect.left, rect.bottom - rect.top}, from.type, from.bottomUp, nullptr,
              nullptr, 96.0f, 96.0f, 100, FALSE))
    return FALSE;
  // Byte offset of the left edge within a row: left = 10 with 3 channels of 16 bits gives 10 * 3 *
  // 16 / 8 = 60.
  const size_t offset = size_t(rect.left) * size_t(from.channels) * size_t(from.bitsPerSample) / 8;
  const size_t bytes = m_layout.PixelBytes();
  for (int32_t i = 0; i < m_layout.height; ++i) {
    // Both sides are addressed by picture row, so the store's row order does not matter here.
    const uint8_t* in = source.ReadRow(rect.top + i);
    uint8_t* out = GetRowAddress(i);
    if (!in || !out) return FALSE;
    std::memcpy(out, in + offset, bytes);
  }
  return TRUE;
}

// Moves the store and palette over without copying pixels; whatever this record held is freed
// first. The other record keeps its mode and layout values, but a heap record no longer counts as
// valid once its buffer has moved.
void CImageData::TakeOver(CImageData& other) {
  if (&other == this) return;
  Free();
  m_mode = other.m_mode;
  switch (m_mode) {
    case kHeap: m_heap = std::move(other.m_heap); break;
    case kMapped: m_mapped.TakeOver(other.m_mapped); break;
    case kTemporaryFile: m_large.TakeOver(other.m_large); break;
    default: break;
  }
  m_palette = std::move(other.m_palette);
  m_layout = other.m_layout;
  m_xResolution = other.m_xResolution;
  m_yResolution = other.m_yResolution;
  m_quality = other.m_quality;
  m_packed = other.m_packed;
}

namespace {

// Which 24-bit type a deeper or narrower type becomes, and how a row of it
// converts.
int32_t TwentyFourBitTypeOf(int32_t type) {
  // The result keeps the channel order that ConvertRowTo24 writes; 0 means the type has no
  // conversion.
  switch (type) {
    case kImagePalette8:
    case kImageGray16:
    case kImageRgb16: return kImageRgb8;
    case kImageBgr16:
    case kImageGray8: return kImageBgr8;
    default: return 0;
  }
}

void ConvertRowTo24(int32_t type, const uint8_t* in, uint8_t* out, int32_t width, const RGBQUAD* palette) {
  switch (type) {
    case kImagePalette8:
      for (int32_t x = 0; x < width; ++x, out += 3) {
        const uint8_t m = in[x];
        if (palette) {
          // Red goes first because TwentyFourBitTypeOf turns palette images into kImageRgb8.
          out[0] = palette[m].rgbRed;
          out[1] = palette[m].rgbGreen;
          out[2] = palette[m].rgbBlue;
        } else {
          out[0] = out[1] = out[2] = m;
        }
      }
      break;
    case kImageGray16:
      for (int32_t x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = in[2 * x + 1];
      break;
    case kImageBgr16:
    case kImageRgb16:
      // Each colour type keeps its channel order in its 8-bit counterpart, so one loop over the 3
      // * width samples serves both and takes just the high bytes.
      for (int32_t i = 0; i < 3 * width; ++i) out[i] = in[2 * i + 1];
      break;
    case kImageGray8:
      for (int32_t x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = in[x];
      break;
    default: break;
  }
}

}  // namespace

// Produces 24 bits per pixel and nothing else, though a record already at the requested depth
// succeeds untouched. The new pixels are built in a separate record, so a failure on the way
// leaves this one as it was.
BOOL CImageData::ConvertToBitCount(int32_t bitsPerPixel) {
  if (!IsValid()) return FALSE;
  if (m_layout.channels * m_layout.bitsPerSample == bitsPerPixel) return TRUE;
  const int32_t type = bitsPerPixel == 24 ? TwentyFourBitTypeOf(m_layout.type) : 0;
  if (!type) return FALSE;
  CImageData converted;
  if (!converted.Create(m_mode, {m_layout.width, m_layout.height}, type, m_layout.bottomUp, nullptr, nullptr,
                        m_xResolution, m_yResolution, m_quality, FALSE))
    return FALSE;
  // Through a row copy: both records may be windowed stores.
  std::vector<uint8_t> row(m_layout.PixelBytes());
  for (int32_t y = 0; y < m_layout.height; ++y) {
    const uint8_t* in = ReadRow(y);
    if (!in) return FALSE;
    std::memcpy(row.data(), in, row.size());
    uint8_t* out = converted.GetRowAddress(y);
    if (!out) return FALSE;
    ConvertRowTo24(m_layout.type, row.data(), out, m_layout.width, m_palette.get());
  }
  // Row addresses and views taken earlier end here, as the old store is freed.
  TakeOver(converted);
  return TRUE;
}

// Scales the whole image to the size the destination was created with: mode 0 is bilinear, mode 1
// bicubic, and other values do nothing. The sample format passed on is this record's, so the
// destination must have the same channels and depth.
void CImageData::Resample(CImageData& destination, int32_t mode) {
  if (mode != 0 && mode != 1) return;
  const uint8_t* in = GetBits();
  uint8_t* out = in ? destination.GetBits() : nullptr;
  // The resampler needs both images as whole blocks, so a record in a temporary file ends up here
  // too, not only one without a store.
  if (!in || !out) AfxThrowMemoryException();
  const ImageLayout& d = destination.m_layout;
  const ResampleSize from{m_layout.width, m_layout.height}, to{d.width, d.height};
  const PixelRect whole{0, 0, from.width, from.height}, target{0, 0, to.width, to.height};
  if (mode == 1) {
    if (!m_resampler.ResampleBicubic(in, out, from, to, whole, target, int32_t(m_layout.rowLength),
                                     int32_t(d.rowLength), m_layout.channels, m_layout.bitsPerSample))
      AfxThrowMemoryException();
  } else {
    // Only this call is given the two orientations, and its outcome is not tested; the bicubic one
    // reports failure through its result.
    m_resampler.ResampleBilinear(in, out, m_layout.bottomUp, d.bottomUp, from, to, whole, target,
                                 int32_t(m_layout.rowLength), int32_t(d.rowLength), m_layout.channels,
                                 m_layout.bitsPerSample);
  }
}

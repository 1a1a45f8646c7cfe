#include "JpegGlue.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "DibInternal.h"
#include "Handles.h"
#include "ImageTypes.h"

namespace {

// The destination grows the block by this much at a time; the source reads
// this much at a time.
constexpr size_t kGrowStep = 0x100000;
constexpr size_t kReadChunk = 4096;

// The header's resolution: 144 dpi, as the index files have always said.
constexpr int32_t kHeaderPixelsPerMetre = 5668;

constexpr char kIccMarkerName[] = "ICC_PROFILE";  // with its zero byte: 12 bytes
constexpr size_t kIccBlockHeader = 14;            // name, zero, chunk number, chunk count

// ---------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------

// A library error jumps back to the glue function that started the work,
// which destroys the library object and throws. A C++ exception must not
// unwind through libjpeg's frames: the C library is built without unwind
// tables on the 32-bit target, where that would end the program. Between
// the jump and its target lie only the library's frames and the callbacks
// below, which hold nothing that needs destroying.
struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void JumpOnError(j_common_ptr cinfo) { longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }
void NoOutput(j_common_ptr) {}
void NoEmit(j_common_ptr, int) {}
void NoFormat(j_common_ptr, char* buffer) { buffer[0] = 0; }
void ResetErrors(j_common_ptr cinfo) {
  cinfo->err->num_warnings = 0;
  cinfo->err->msg_code = 0;
}

void InstallErrors(ErrorManager& errors) {
  jpeg_std_error(&errors.pub);
  errors.pub.error_exit = JumpOnError;
  errors.pub.output_message = NoOutput;
  errors.pub.emit_message = NoEmit;
  errors.pub.format_message = NoFormat;
  errors.pub.reset_error_mgr = ResetErrors;
  errors.pub.trace_level = 0;
}

// ---------------------------------------------------------------------------
// Memory destination: a work buffer appended to the block whenever it fills
// ---------------------------------------------------------------------------

struct BlockDestination {
  jpeg_destination_mgr pub;
  HGLOBAL block;
  JOCTET* buffer;  // kGrowStep bytes from the library's image pool
  uint32_t* count;
};

// Appends bytes to the block, which grows by exactly that much.
bool AppendToBlock(HGLOBAL block, const JOCTET* bytes, size_t count) {
  const SIZE_T old = GlobalSize(block);
  if (!GlobalReAlloc(block, old + count, GMEM_MOVEABLE | GMEM_ZEROINIT)) return false;
  CGlobalLock lock(block);
  if (!lock.Bytes()) return false;
  std::memcpy(lock.Bytes() + old, bytes, count);
  return true;
}

void InitDestination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<BlockDestination*>(cinfo->dest);
  d->buffer = static_cast<JOCTET*>(
      (*cinfo->mem->alloc_large)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kGrowStep));
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kGrowStep;
}

boolean EmptyDestination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<BlockDestination*>(cinfo->dest);
  if (!AppendToBlock(d->block, d->buffer, kGrowStep)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
  *d->count += uint32_t(kGrowStep);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kGrowStep;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<BlockDestination*>(cinfo->dest);
  const size_t used = kGrowStep - d->pub.free_in_buffer;
  if (used == 0) return;
  if (!AppendToBlock(d->block, d->buffer, used)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
  *d->count += uint32_t(used);
}

// ---------------------------------------------------------------------------
// Memory source: the block read in chunks
// ---------------------------------------------------------------------------

struct BlockSource {
  jpeg_source_mgr pub;
  HGLOBAL block;
  size_t read;  // bytes of the block already in the buffer or consumed
  JOCTET buffer[kReadChunk];
  bool atStart;
};

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr cinfo) { reinterpret_cast<BlockSource*>(cinfo->src)->atStart = true; }

boolean FillSource(j_decompress_ptr cinfo) {
  auto* s = reinterpret_cast<BlockSource*>(cinfo->src);
  const SIZE_T size = GlobalSize(s->block);
  const size_t count = size > s->read ? std::min(kReadChunk, size_t(size - s->read)) : 0;
  if (count > 0) {
    CGlobalLock lock(s->block);
    if (!lock.Bytes()) ERREXIT(cinfo, JERR_FILE_READ);
    std::memcpy(s->buffer, lock.Bytes() + s->read, count);
    s->read += count;
    s->pub.next_input_byte = s->buffer;
    s->pub.bytes_in_buffer = count;
  } else {
    if (s->atStart) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    // Data cut short: the library pads what is missing.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    s->pub.next_input_byte = kEndOfImage;
    s->pub.bytes_in_buffer = sizeof kEndOfImage;
  }
  s->atStart = false;
  return TRUE;
}

void SkipSource(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  while (size_t(count) > src->bytes_in_buffer) {
    count -= long(src->bytes_in_buffer);
    (*src->fill_input_buffer)(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) {}

// ---------------------------------------------------------------------------
// Decompression set-up shared by the readers
// ---------------------------------------------------------------------------

// A decompression object over the block. The caller owns both records and
// calls Destroy on every way out; every step that may fail runs under the
// caller's setjmp.
struct Decoder {
  jpeg_decompress_struct cinfo;
  ErrorManager errors;
  // Read after a jump: kept in memory.
  volatile bool created = false;

  void Destroy() {
    if (created) jpeg_destroy_decompress(&cinfo);
    created = false;
  }
};

void CreateDecoder(Decoder& d, HGLOBAL block) {
  InstallErrors(d.errors);
  d.cinfo.err = &d.errors.pub;
  jpeg_create_decompress(&d.cinfo);
  d.created = true;
  auto* src = static_cast<BlockSource*>((*d.cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&d.cinfo),
                                                                     JPOOL_PERMANENT, sizeof(BlockSource)));
  src->block = block;
  src->read = 0;
  src->atStart = true;
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillSource;
  src->pub.skip_input_data = SkipSource;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = TermSource;
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
  d.cinfo.src = &src->pub;
  jpeg_read_header(&d.cinfo, TRUE);
  // Refused before anything is sized from the header.
  if (d.cinfo.image_width > uint32_t(kJpegMaxSide) || d.cinfo.image_height > uint32_t(kJpegMaxSide))
    ERREXIT1(&d.cinfo, JERR_IMAGE_TOO_BIG, kJpegMaxSide);
}

// 8 or 24 for what the data decode to, 0 for neither grey nor colour.
int32_t DecodedBitCount(const jpeg_decompress_struct& cinfo) {
  if (cinfo.out_color_space == JCS_GRAYSCALE || cinfo.quantize_colors) return 8;
  if (cinfo.out_color_space == JCS_RGB) return 24;
  return 0;
}

void FillHeader(const jpeg_decompress_struct& cinfo, int32_t bits, BITMAPINFOHEADER* header) {
  *header = BITMAPINFOHEADER{};
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = LONG(cinfo.image_width);
  header->biHeight = LONG(cinfo.image_height);
  header->biPlanes = 1;
  header->biBitCount = WORD(bits);
  header->biCompression = BI_RGB;
  header->biXPelsPerMeter = kHeaderPixelsPerMetre;
  header->biYPelsPerMeter = kHeaderPixelsPerMetre;
}

void FillGreyRamp(RGBQUAD* table) {
  for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
}

// Reads the header; false for data neither grey nor colour.
bool HeaderOf(HGLOBAL block, BITMAPINFOHEADER* header) {
  Decoder d;
  if (setjmp(d.errors.jump)) {
    d.Destroy();
    throw kJpegError;
  }
  CreateDecoder(d, block);
  const int32_t bits = DecodedBitCount(d.cinfo);
  if (bits) FillHeader(d.cinfo, bits, header);
  d.Destroy();
  return bits != 0;
}

// Rows of the whole picture into a bottom-up bitmap; false when the picture
// is neither grey nor colour or does not fit in bufferBytes. The line
// buffer comes from the library's image pool, freed with the object.
bool DecodeInto(Decoder& d, uint8_t* pixels, size_t bufferBytes) {
  const int32_t bits = DecodedBitCount(d.cinfo);
  if (!bits) return false;
  const uint32_t stride = DibStride(int32_t(d.cinfo.image_width), bits);
  if (uint64_t(stride) * d.cinfo.image_height > bufferBytes) return false;
  jpeg_start_decompress(&d.cinfo);
  const size_t lineBytes = size_t(d.cinfo.output_width) * size_t(d.cinfo.output_components);
  JSAMPARRAY line = (*d.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d.cinfo), JPOOL_IMAGE,
                                                  JDIMENSION(lineBytes), 1);
  const uint32_t height = d.cinfo.output_height;
  while (d.cinfo.output_scanline < height) {
    jpeg_read_scanlines(&d.cinfo, line, 1);
    // The first line read is the top row: the last one of a bottom-up bitmap.
    uint8_t* row = pixels + size_t(height - d.cinfo.output_scanline) * stride;
    if (bits == 24) {
      const uint8_t* in = line[0];
      for (uint32_t x = 0; x < d.cinfo.output_width; ++x, in += 3, row += 3) {
        row[0] = in[2];
        row[1] = in[1];
        row[2] = in[0];
      }
    } else {
      std::memcpy(row, line[0], lineBytes);
    }
  }
  jpeg_finish_decompress(&d.cinfo);
  return true;
}

// ---------------------------------------------------------------------------
// Compression
// ---------------------------------------------------------------------------

struct RowSource {
  const uint8_t* pixels;
  int32_t width;
  int32_t height;
  uint32_t stride;
  bool bottomUp;
  bool reverse;  // B, G, R rows made R, G, B
  JSAMPROW sample;  // one row, from the library's image pool
};

// APP2 data that are the 14-byte-headed block of a whole profile.
bool IsIccProfileBlock(const uint8_t* data, uint32_t size) {
  return size > kIccBlockHeader && std::memcmp(data, kIccMarkerName, sizeof kIccMarkerName) == 0 &&
         data[12] == 1 && data[13] == 1;
}

void Compress(jpeg_compress_struct& cinfo, BlockDestination& dest, RowSource& rows, int32_t imageType,
              int32_t quality, int32_t xDensity, int32_t yDensity, BOOL jfif, const uint8_t* app1,
              uint32_t app1Size, const uint8_t* app2, uint32_t app2Size) {
  const bool grey = imageType == kImageGray8;
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  cinfo.write_JFIF_header = jfif ? TRUE : FALSE;
  cinfo.density_unit = 1;  // dots per inch
  cinfo.X_density = UINT16(std::clamp(xDensity, 1, 65535));
  cinfo.Y_density = UINT16(std::clamp(yDensity, 1, 65535));
  cinfo.image_width = JDIMENSION(rows.width);
  cinfo.image_height = JDIMENSION(rows.height);
  jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
  cinfo.dest = &dest.pub;
  rows.sample = static_cast<JSAMPROW>((*cinfo.mem->alloc_large)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                                 JPOOL_IMAGE, size_t(rows.width) * 3));
  jpeg_start_compress(&cinfo, TRUE);
  if (app1) jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1, app1Size);
  if (app2) {
    // One marker holds at most 65,533 bytes: a profile is split into as
    // many numbered segments as it needs, each with its own header.
    if (IsIccProfileBlock(app2, app2Size))
      jpeg_write_icc_profile(&cinfo, app2 + kIccBlockHeader, app2Size - kIccBlockHeader);
    else
      jpeg_write_marker(&cinfo, JPEG_APP0 + 2, app2, app2Size);
  }
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint32_t n = cinfo.next_scanline;
    const uint8_t* in = rows.pixels + size_t(rows.bottomUp ? uint32_t(rows.height) - 1 - n : n) * rows.stride;
    JSAMPROW row = const_cast<JSAMPROW>(in);
    if (rows.reverse) {
      for (int32_t x = 0; x < rows.width; ++x) {
        rows.sample[3 * x] = in[3 * x + 2];
        rows.sample[3 * x + 1] = in[3 * x + 1];
        rows.sample[3 * x + 2] = in[3 * x];
      }
      row = rows.sample;
    }
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
}

}  // namespace

uint32_t WriteJpeg(const void* pixels, int32_t imageType, BOOL bottomUp, int32_t width, int32_t height,
                   int32_t quality, int32_t xDensity, int32_t yDensity, BOOL jfif, const void* app1,
                   uint32_t app1Size, const void* app2, uint32_t app2Size, HGLOBAL block, uint32_t* byteCount) {
  if (!pixels || !block || !byteCount || width <= 0 || height <= 0 ||
      (imageType != kImageBgr8 && imageType != kImageRgb8 && imageType != kImageGray8))
    throw kJpegError;
  *byteCount = 0;
  RowSource rows{static_cast<const uint8_t*>(pixels),
                 width,
                 height,
                 DibStride(width, imageType == kImageGray8 ? 8 : 24),
                 bottomUp != FALSE,
                 imageType == kImageBgr8,
                 nullptr};
  jpeg_compress_struct cinfo;
  ErrorManager errors;
  InstallErrors(errors);
  cinfo.err = &errors.pub;
  BlockDestination dest{};
  dest.block = block;
  dest.count = byteCount;
  dest.pub.init_destination = InitDestination;
  dest.pub.empty_output_buffer = EmptyDestination;
  dest.pub.term_destination = TermDestination;
  volatile bool created = false;  // read after a jump: kept in memory
  if (setjmp(errors.jump)) {
    if (created) jpeg_destroy_compress(&cinfo);
    throw kJpegError;
  }
  jpeg_create_compress(&cinfo);
  created = true;
  Compress(cinfo, dest, rows, imageType, quality, xDensity, yDensity, jfif, static_cast<const uint8_t*>(app1),
           app1Size, static_cast<const uint8_t*>(app2), app2Size);
  jpeg_destroy_compress(&cinfo);
  return 0;
}

bool ReadJpegHeader(HGLOBAL block, BITMAPINFOHEADER* header) {
  if (!block || !header) throw kJpegError;
  return HeaderOf(block, header);
}

int32_t DecodeJpegRows(HGLOBAL block, void* pixels, size_t bufferBytes, RGBQUAD* colorTable) {
  if (!block || !pixels) throw kJpegError;
  Decoder d;
  if (setjmp(d.errors.jump)) {
    d.Destroy();
    throw kJpegError;
  }
  CreateDecoder(d, block);
  const bool grey = DecodedBitCount(d.cinfo) == 8;
  const bool decoded = DecodeInto(d, static_cast<uint8_t*>(pixels), bufferBytes);
  d.Destroy();
  if (!decoded) throw kJpegError;
  if (grey && colorTable) FillGreyRamp(colorTable);
  return 1;
}

HBITMAP ReadJpegToDibSection(HDC dc, HGLOBAL block) {
  BitmapInfo256 info{};
  if (!ReadJpegHeader(block, &info.header)) return nullptr;
  if (info.header.biBitCount == 8) FillGreyRamp(info.colors);
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(dc, info.Get(), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!section || !bits) {
    if (section) DeleteObject(section);
    return nullptr;
  }
  // The rows go straight into the section: no second copy of the picture.
  const size_t bytes = size_t(DibStride(info.header.biWidth, info.header.biBitCount)) * size_t(info.header.biHeight);
  try {
    DecodeJpegRows(block, bits, bytes, nullptr);
  } catch (...) {
    DeleteObject(section);
    throw;
  }
  return section;
}

#include "EnhanceBridge.h"

#include <cstring>

#include "CWinApp.h"
#include "MappedBuffer.h"

namespace {

// Resolution of a bitmap handed to the library, which does not weigh it.
constexpr double kBitmapResolution = 72.0;

// The library's layout kinds: 5 for rows whose pixels are R, G, B or a
// bitmap's, 6 for a record's B, G, R rows.
constexpr int32_t kLayoutBitmap = 5;
constexpr int32_t kLayoutBlueFirstRecord = 6;

// Full strength for every preset group.
constexpr int32_t kPresetStrength = 3;

// A preset group of the flag word: `count` bits from `firstBit`, giving the
// presets firstPreset, firstPreset + 1, ...
struct PresetGroup {
  uint32_t firstBit;
  int32_t count;
  int32_t firstPreset;
};
constexpr PresetGroup kColourGroup = {0x1, 3, BQ_COLOUR_SLIGHT_CAST};
constexpr PresetGroup kToneGroup = {0x8, 4, BQ_TONE_BACKLIT};
constexpr PresetGroup kSceneGroup = {0x80, 6, BQ_SCENE_PERSON};

int32_t PresetOf(uint32_t word, const PresetGroup& group) {
  for (int32_t i = group.count - 1; i >= 0; --i)
    if (word & (group.firstBit << i)) return group.firstPreset + i;
  return 0;
}

// The library started for one enhancement and ended on every way out.
class LibraryBracket {
public:
  explicit LibraryBracket(const EnhancementCalls& calls) : m_calls(calls) { m_calls.init(); }
  ~LibraryBracket() { m_calls.deinit(); }
  LibraryBracket(const LibraryBracket&) = delete;
  LibraryBracket& operator=(const LibraryBracket&) = delete;

private:
  const EnhancementCalls& m_calls;
};

// A library image, deleted with the object.
class LibraryImage {
public:
  explicit LibraryImage(const EnhancementCalls& calls) : m_calls(calls) {}
  ~LibraryImage() {
    if (m_image) m_calls.deleteImage(m_image);
  }
  LibraryImage(const LibraryImage&) = delete;
  LibraryImage& operator=(const LibraryImage&) = delete;

  // Wraps 3 x 8-bit pixels; false when the library made no image.
  bool Create(int32_t width, int32_t height, int32_t rowBytes, double xResolution, double yResolution,
              int32_t layout, const void* pixels) {
    m_calls.createImage(width, height, 3, 8, rowBytes, xResolution, yResolution, 0, layout, 0, pixels, &m_image);
    return m_image != nullptr;
  }
  BqImage get() const { return m_image; }

  // True when the library's image is still width x height of 3 x 8 bits
  // with rows rowBytes apart: only then may its pixels be copied into a
  // block of that layout. A library image with other padding would run
  // past the block's end.
  bool HasLayout(int32_t width, int32_t height, int32_t rowBytes) const {
    int32_t w = 0, h = 0, channels = 0, bits = 0, row = 0, r1 = 0, r2 = 0, r3 = 0;
    double x = 0, y = 0;
    if (m_calls.getImageInfo(m_image, &w, &h, &channels, &bits, &row, &x, &y, &r1, &r2, &r3) != BQ_OK) return false;
    return w == width && h == height && channels == 3 && bits == 8 && row == rowBytes;
  }
  // The library copies whole or not at all.
  bool CopyTo(void* pixels) const { return m_calls.getImageBits(m_image, pixels) == BQ_OK; }

private:
  const EnhancementCalls& m_calls;
  BqImage m_image = nullptr;
};

bool IsEnhanceableRecordType(int32_t type) {
  return type == kImageBgr8 || type == kImageBgr16 || type == kImageRgb8 || type == kImageRgb16;
}

// A record's pixels in storage order into a contiguous block, or back.
bool CopyStoredRows(CImageData& record, uint8_t* block, bool intoRecord) {
  const uint32_t rowLength = record.GetRowLength();
  uint8_t* at = block;
  return record.Ref().ForEachStoredRow([&](uint8_t* row) {
    if (intoRecord)
      std::memcpy(row, at, rowLength);
    else
      std::memcpy(at, row, rowLength);
    at += rowLength;
  });
}

// A contiguous block of the record's size in the paging file.
uint8_t* MakeScratch(CMappedBuffer& scratch, size_t bytes) {
  if (scratch.GetSize() != bytes && !scratch.Create(bytes)) return nullptr;
  return scratch.GetWholeBlock();
}

}  // namespace

const EnhancementCalls& EnhancementLibraryCalls() {
  static const EnhancementCalls calls = {BqInit,         BqDeinit,       BqCreateImage,  BqEnhance,
                                         BqEnhancePresetSceneParam, BqGetImageInfo, BqGetImageBits, BqDeleteImage};
  return calls;
}

void ApplyEnhanceFlags(BqImage image, uint32_t word, const EnhancementCalls& calls) {
  if (word == kEnhanceAutomatic) {
    calls.enhance(image, 0, 0);
    return;
  }
  calls.enhancePreset(image, PresetOf(word, kColourGroup), kPresetStrength, PresetOf(word, kToneGroup),
                      kPresetStrength, PresetOf(word, kSceneGroup), kPresetStrength, 0, 0);
}

BOOL EnhanceDib(const CDib& source, CDib& destination, uint32_t word, const EnhancementCalls& calls) {
  if (word == 0) return TRUE;
  LibraryBracket bracket(calls);
  if (source.GetBitCount() != 24 || !source.GetBits()) return FALSE;
  const SIZE size = source.GetSize();
  LibraryImage image(calls);
  if (!image.Create(size.cx, size.cy, source.GetStride(), kBitmapResolution, kBitmapResolution, kLayoutBitmap,
                    source.GetBits()))
    return FALSE;
  ApplyEnhanceFlags(image.get(), word, calls);
  if (destination.GetBitCount() != 24 || !destination.GetBits()) return FALSE;
  const SIZE target = destination.GetSize();
  if (!image.HasLayout(target.cx, target.cy, destination.GetStride())) return FALSE;
  return image.CopyTo(destination.GetBits()) ? TRUE : FALSE;
}

BOOL EnhanceImage(CImageData& source, CImageData& destination, uint32_t word, const EnhancementCalls& calls) {
  if (word == 0) return TRUE;
  if (source.GetChannels() != 3 || source.GetBitsPerSample() != 8) return FALSE;
  CWaitCursor wait;
  LibraryBracket bracket(calls);
  if (!source.IsValid() || !IsEnhanceableRecordType(source.GetType())) return FALSE;
  // The library reads one block: a store that has none lends the pixels
  // through a mapped copy, which then also takes the result for a
  // destination without one. The library keeps its own copy of the pixels
  // from creation on, so the one scratch block serves both ways.
  CMappedBuffer scratch;
  const size_t bytes = source.GetImageSize();
  uint8_t* pixels = source.GetBits();
  if (!pixels) {
    pixels = MakeScratch(scratch, bytes);
    if (!pixels || !CopyStoredRows(source, pixels, false)) return FALSE;
  }
  float xResolution = 0, yResolution = 0;
  source.GetResolution(xResolution, yResolution);
  const int32_t layout = IsBlueFirstType(source.GetType()) ? kLayoutBlueFirstRecord : kLayoutBitmap;
  LibraryImage image(calls);
  if (!image.Create(source.GetWidth(), source.GetHeight(), int32_t(source.GetRowLength()), xResolution, yResolution,
                    layout, pixels))
    return FALSE;
  ApplyEnhanceFlags(image.get(), word, calls);

  // Copied back in storage order: the destination must store its rows the
  // same way up, or the picture would come back upside down.
  if (!destination.IsValid() || destination.GetChannels() != 3 || destination.IsBottomUp() != source.IsBottomUp())
    return FALSE;
  if (!image.HasLayout(destination.GetWidth(), destination.GetHeight(), int32_t(destination.GetRowLength())))
    return FALSE;
  if (uint8_t* target = destination.GetBits()) return image.CopyTo(target) ? TRUE : FALSE;
  uint8_t* block = MakeScratch(scratch, destination.GetImageSize());
  if (!block || !image.CopyTo(block)) return FALSE;
  return CopyStoredRows(destination, block, true) ? TRUE : FALSE;
}

// The statistics blob: what the statistics pass measured, with the engine's
// parameter record, as one little-endian byte block that the processing pass
// loads back.
#include <cstring>

#include "EngineState.h"
#include "MorvCore.h"
#include "phases/PhaseWiring.h"
#include "ByteOrder.h"

namespace morv {
namespace {

// One 17 by 17 array of floats is 1156 bytes, so three of them from offset 84 end at 84 + 3468 =
// 3552.
constexpr uint32_t kGrainArrayBytes = 17 * 17 * 4;
// Follows the six leakage floats, which start at 60 and take 24 bytes.
constexpr uint32_t kGrainArraysOffset = 84;

// Copying the bytes keeps the exact bit pattern and avoids reading a float through an integer
// pointer, which the language does not allow.
uint32_t FloatBits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return bits;
}

float BitsFloat(uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// Goes through the little-endian helpers, so the stored byte order does not depend on the host.
float LoadFloat(const uint8_t* p) { return BitsFloat(tvx::LoadLE32(p)); }
void StoreFloat(uint8_t* p, float v) { tvx::StoreLE32(p, FloatBits(v)); }

// How the variable part of a kind is laid out: per-channel tables of
// level-count words, then either the downsized image (floats, every channel)
// or the 16-bit mask.
struct VariableLayout {
  bool tables;
  bool downsized;
  bool mask;
};

// Writer, reader and size calculation all take the layout from here, which keeps them in step. The
// processing types map to the layout of the blob they read, not to one they write.
VariableLayout LayoutOfKind(uint32_t kind) {
  switch (kind) {
    case 0: case 10:
    case 4: case 5: case 6: case 7: case 9:  // processing types read a kind-0 blob
      return {true, true, false};
    case 1:
      return {true, false, false};
    case 2:
      return {false, true, false};
    case 3: case 8:  // the shadow/highlight processing reads a kind-3 blob
      return {false, false, true};
    // An unknown kind has no variable part, so its blob is the fixed part alone.
    default:
      return {false, false, false};
  }
}

// The 64-bit arguments keep the products from wrapping. Three channels of 65,536 levels and a
// downsized image of 200 by 100 take 786,432 + 240,000 = 1,026,432 bytes; a mask of that size
// takes 40,000.
uint64_t VariableSize(const VariableLayout& layout, uint64_t channels, uint64_t levels,
                      uint64_t width, uint64_t height) {
  uint64_t size = 0;
  if (layout.tables) size += channels * levels * 4;
  if (layout.downsized) size += width * height * channels * 4;
  if (layout.mask) size += width * height * 2;
  return size;
}

bool IsLegalBits(uint32_t bits) { return bits >= 1 && bits <= 16; }

}  // namespace

// Only drops the pointers and frees nothing: the tables and images may lie inside a blob that
// belongs to the caller.
void ForgetStatisticsData() {
  ForgetBlobTables();
  ImageBlock& image = Core().image;
  for (float*& table : image.levelTables) table = nullptr;
  image.downsized = nullptr;
  image.mask = nullptr;
}

}  // namespace morv

using morv::Core;

extern "C" {

uint32_t TVX_CDECL SizeofNormalizeStatistics(uint32_t kind, int32_t fixedOnly) {
  if (fixedOnly) return kMorvBlobFixedSize;
  const morv::ImageBlock& image = Core().image;
  // Statistics kinds only: the processing types write no blob.
  if (kind > 3 && kind != 10) return kMorvBlobFixedSize;
  return static_cast<uint32_t>(
      kMorvBlobFixedSize + morv::VariableSize(morv::LayoutOfKind(kind), image.channels,
                                              image.levelCount, image.downWidth,
                                              image.downHeight));
}

// The destination must hold at least the bytes SizeofNormalizeStatistics gives for the same kind
// and fixedOnly, with the image block unchanged in between. No length is passed, so it cannot be
// checked here.
int32_t TVX_CDECL GetNormalizeStatistics(void* destination, uint32_t kind, int32_t fixedOnly) {
  const morv::CoreState& core = Core();
  const morv::ImageBlock& image = core.image;
  uint8_t* out = static_cast<uint8_t*>(destination);
  // Bytes that no field covers, such as 6, 7, 26 and 27, are thus written as zero, as are the
  // grain arrays of absent channels.
  std::memset(out, 0, kMorvBlobFixedSize);
  // The format marker. The reader takes 1.0 as well as 3.0.
  morv::StoreFloat(out + 0, 3.0f);
  out[4] = image.channels;
  out[5] = image.bitsPerSample;
  tvx::StoreLE32(out + 8, image.levelCount);
  tvx::StoreLE32(out + 12, image.maxLevel);
  tvx::StoreLE16(out + 16, image.statisticsResolution);
  tvx::StoreLE16(out + 18, image.interiorWidth);
  tvx::StoreLE16(out + 20, image.interiorHeight);
  tvx::StoreLE16(out + 22, image.downWidth);
  tvx::StoreLE16(out + 24, image.downHeight);
  morv::StoreFloat(out + 28, image.measure28);
  morv::StoreFloat(out + 32, image.measure32);
  for (int c = 0; c < 3; ++c) {
    morv::StoreFloat(out + 36 + 4 * c, image.inputFactors[c]);
    morv::StoreFloat(out + 48 + 4 * c, image.gains[c]);
  }
  for (int i = 0; i < 6; ++i) morv::StoreFloat(out + 60 + 4 * i, image.leakage[i]);
  // The fixed part has room for three grain arrays, whatever the channel count says.
  const int channels = image.channels < 3 ? image.channels : 3;
  for (int c = 0; c < channels; ++c) {
    uint8_t* array = out + morv::kGrainArraysOffset + c * morv::kGrainArrayBytes;
    for (int i = 0; i < 17 * 17; ++i) morv::StoreFloat(array + 4 * i, image.grainArrays[c][i]);
  }
  morv::StoreParameterRecord(core.params, out + kMorvBlobParameterOffset);
  // The same kinds as in SizeofNormalizeStatistics; a difference would write more or less than the
  // size announced.
  if (fixedOnly || (kind > 3 && kind != 10)) return 0;

  const morv::VariableLayout layout = morv::LayoutOfKind(kind);
  uint8_t* at = out + kMorvBlobFixedSize;
  const size_t area = static_cast<size_t>(image.downWidth) * image.downHeight;
  if (layout.tables) {
    for (int c = 0; c < image.channels; ++c) {
      // A missing table is written as zeros instead of being left out, because the parts after it
      // are found by position alone.
      const float* table = c < 3 ? image.levelTables[c] : nullptr;
      for (uint32_t l = 0; l < image.levelCount; ++l, at += 4) {
        morv::StoreFloat(at, table ? table[l] : 0.0f);
      }
    }
  }
  if (layout.downsized) {
    const size_t count = area * image.channels;
    for (size_t i = 0; i < count; ++i, at += 4) {
      // As with the tables, a missing image still fills its full area with zeros.
      morv::StoreFloat(at, image.downsized ? image.downsized[i] : 0.0f);
    }
  }
  if (layout.mask) {
    for (size_t i = 0; i < area; ++i, at += 2) {
      tvx::StoreLE16(at, image.mask ? image.mask[i] : 0);
    }
  }
  return 0;
}

// The caller gives no length, so the largest 32-bit value stands in for it, and the caller must
// make sure that the blob is complete.
int32_t TVX_CDECL SetNormalizeStatistics(const void* blob, int32_t kind, int32_t fixedOnly) {
  return SetNormalizeStatisticsChecked(blob, 0xFFFFFFFFu, kind, fixedOnly);
}

// Resets the image block and the parameter record, apart from a few parameters that survive.
int32_t TVX_CDECL ClearNormalizeStatistics(void) {
  morv::CoreState& core = Core();
  morv::ImageBlock& image = core.image;
  image.channels = 0;
  image.bitsPerSample = 0;
  image.levelCount = 0;
  image.maxLevel = 0;
  image.statisticsResolution = 0;
  image.interiorWidth = image.interiorHeight = 0;
  image.downWidth = image.downHeight = 0;
  image.measure28 = image.measure32 = 0.0f;
  std::memset(image.inputFactors, 0, sizeof image.inputFactors);
  std::memset(image.gains, 0, sizeof image.gains);
  std::memset(image.leakage, 0, sizeof image.leakage);
  std::memset(image.grainArrays, 0, sizeof image.grainArrays);
  // Pointers into a blob of an earlier pass must not outlive it.
  morv::ForgetStatisticsData();

  morv::ParameterRecord& p = core.params;
  // The record is set back to its defaults as a whole, so whatever has to survive is copied first
  // and put back afterwards. A new parameter that must survive needs a line here.
  const morv::ParameterRecord kept = p;
  p = morv::ParameterRecord{};
  std::memcpy(p.grayGains, kept.grayGains, sizeof p.grayGains);
  p.zelPreview = kept.zelPreview;
  p.maskToImageStep = kept.maskToImageStep;
  p.originX = kept.originX;
  p.originY = kept.originY;
  return 0;
}

}  // extern "C"

// Every check comes before the first write to the core state, so a refused blob leaves the earlier
// statistics in place.
int32_t SetNormalizeStatisticsChecked(const void* blob, uint32_t length, int32_t kind,
                                      int32_t fixedOnly) {
  const uint8_t* in = static_cast<const uint8_t*>(blob);
  // Comes first, since all the reads up to the size check below lie within the fixed part.
  if (length < kMorvBlobFixedSize) return kMorvBlobInconsistent;
  const float marker = morv::LoadFloat(in);
  // A NaN marker differs from both values and is refused too.
  if (marker != 1.0f && marker != 3.0f) return kMorvBlobBadMarker;

  const uint8_t channels = in[4];
  const uint8_t bits = in[5];
  const uint32_t levels = tvx::LoadLE32(in + 8);
  const uint32_t maxLevel = tvx::LoadLE32(in + 12);
  const uint16_t resolution = tvx::LoadLE16(in + 16);
  const uint16_t interiorWidth = tvx::LoadLE16(in + 18);
  const uint16_t interiorHeight = tvx::LoadLE16(in + 20);
  const uint16_t downWidth = tvx::LoadLE16(in + 22);
  const uint16_t downHeight = tvx::LoadLE16(in + 24);

  if (kind != 4 && kind != 8) {
    // A resolution of 4000 needs an interior of at least 58 by 58, one of 3999 needs 116 by 116.
    // Kinds 4 and 8 have no minimum.
    const uint16_t minimum = resolution > 3999 ? 58 : 116;
    if (interiorWidth < minimum || interiorHeight < minimum) return kMorvBlobDownsizedTooSmall;
  }
  // The fields come from a file the host kept between the passes: check them
  // against each other and against the buffer before anything is taken.
  if (channels > 3 || !morv::IsLegalBits(bits) || levels != (1u << bits) ||
      maxLevel != levels - 1 || interiorWidth > downWidth || interiorHeight > downHeight) {
    return kMorvBlobInconsistent;
  }
  // With fixedOnly the buffer need not reach beyond the fixed part. A negative kind turns into a
  // large unsigned one and so has no variable part either.
  const morv::VariableLayout layout =
      fixedOnly ? morv::VariableLayout{false, false, false}
                : morv::LayoutOfKind(static_cast<uint32_t>(kind));
  const uint64_t needed =
      kMorvBlobFixedSize + morv::VariableSize(layout, channels, levels, downWidth, downHeight);
  if (needed > length) return kMorvBlobInconsistent;

  morv::CoreState& core = Core();
  morv::ImageBlock& image = core.image;
  image.channels = channels;
  image.bitsPerSample = bits;
  image.levelCount = levels;
  image.maxLevel = maxLevel;
  image.statisticsResolution = resolution;
  image.interiorWidth = interiorWidth;
  image.interiorHeight = interiorHeight;
  image.downWidth = downWidth;
  image.downHeight = downHeight;
  image.measure28 = morv::LoadFloat(in + 28);
  image.measure32 = morv::LoadFloat(in + 32);
  for (int c = 0; c < 3; ++c) {
    image.inputFactors[c] = morv::LoadFloat(in + 36 + 4 * c);
    image.gains[c] = morv::LoadFloat(in + 48 + 4 * c);
  }
  for (int i = 0; i < 6; ++i) image.leakage[i] = morv::LoadFloat(in + 60 + 4 * i);
  // The channel count was limited to 3 above, which keeps this inside the arrays. Arrays of
  // channels beyond the count keep their earlier values.
  for (int c = 0; c < channels; ++c) {
    const uint8_t* array = in + morv::kGrainArraysOffset + c * morv::kGrainArrayBytes;
    for (int i = 0; i < 17 * 17; ++i) image.grainArrays[c][i] = morv::LoadFloat(array + 4 * i);
  }
  morv::LoadParameterRecord(in + kMorvBlobParameterOffset, core.params);

  if (!fixedOnly) {
    // The pass reads the tables and images in place: the blob stays
    // allocated while it runs.
    uint8_t* at = const_cast<uint8_t*>(in) + kMorvBlobFixedSize;
    // Pointers that this layout does not set become null instead of still pointing into an earlier
    // blob. A fixedOnly load does not come here and leaves them as they are.
    morv::ForgetStatisticsData();
    if (layout.tables) {
      for (int c = 0; c < channels; ++c) {
        // Steps through the blob in the order GetNormalizeStatistics wrote it. The words are used
        // without conversion, so this relies on a little-endian host.
        image.levelTables[c] = reinterpret_cast<float*>(at);
        at += static_cast<size_t>(levels) * 4;
      }
    }
    // By now `at` is past the tables, if there are any. No layout has both a downsized image and a
    // mask, so both can start at the same place.
    if (layout.downsized) image.downsized = reinterpret_cast<float*>(at);
    if (layout.mask) image.mask = reinterpret_cast<uint16_t*>(at);
  }
  return 0;
}

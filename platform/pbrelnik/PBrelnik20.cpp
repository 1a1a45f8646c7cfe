// The exported functions: image records, the init bracket and the lock.
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "Enhancer.h"
#include "PBrelnik20.h"

// Keeps copies of callers' pictures in one process-wide list and enhances them in place, handing
// out each record's address as its handle. BqInit opens the list, BqCreateImage packs the caller's
// rows into a record, the enhancement functions rewrite its pixels, and BqGetImageBits spreads
// them back to the caller's row distance. Each exported function holds the one lock for its work
// on the list. A record's rowBytes describes the caller's rows, not its own, which have no
// padding.
struct BqImageRecord {
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowBytes = 0;
  double xResolution = 0.0;
  double yResolution = 0.0;
  std::vector<uint8_t> pixels;  // compact rows of width x 3 bytes
};

namespace pbrelnik {
namespace {

// The list owns records through pointers, so a record keeps its address, and thus its handle, when
// the vector grows or another image is erased.
struct Library {
  std::mutex lock;
  bool initialised = false;
  // Every live image; a handle not found here is refused, so a stale or
  // foreign handle never reaches memory.
  std::vector<std::unique_ptr<BqImageRecord>> images;

  // Compares addresses without dereferencing the handle; a null handle matches nothing. Callers
  // hold the lock for as long as they use the result, since a deletion on another thread would
  // free it.
  BqImageRecord* Find(BqImage handle) {
    for (auto& image : images)
      if (image.get() == handle) return image.get();
    return nullptr;
  }
};

Library& TheLibrary() {
  static Library library;
  return library;
}

}  // namespace
}  // namespace pbrelnik

using namespace pbrelnik;

BQ_API int32_t TVX_CDECL BqInit(void) {
  Library& lib = TheLibrary();
  std::lock_guard<std::mutex> guard(lib.lock);
  // A flag, not a count: after several BqInit calls, one BqDeinit still ends the bracket.
  lib.initialised = true;
  return BQ_OK;
}

BQ_API int32_t TVX_CDECL BqDeinit(void) {
  Library& lib = TheLibrary();
  std::lock_guard<std::mutex> guard(lib.lock);
  lib.images.clear();
  lib.initialised = false;
  return BQ_OK;
}

BQ_API int32_t TVX_CDECL BqCreateImage(int32_t width, int32_t height, int32_t channels, int32_t bits,
                                       int32_t rowBytes, double xResolution, double yResolution, int32_t,
                                       int32_t, int32_t, const void* pixels, BqImage* image) {
  // Comes before every check, so each refusal below leaves the caller with a null handle.
  if (image) *image = nullptr;
  Library& lib = TheLibrary();
  std::lock_guard<std::mutex> guard(lib.lock);
  if (!lib.initialised) return BQ_NOT_INITIALISED;
  // The signs are checked before the casts to size_t below, where a negative value would become a
  // huge one.
  if (!image || !pixels || channels != 3 || bits != 8 || width <= 0 || height <= 0) return BQ_BAD_ARGUMENT;
  // On 32-bit targets the sizes must not wrap.
  if (size_t(width) > std::numeric_limits<size_t>::max() / 3) return BQ_NO_MEMORY;
  const size_t rowLength = size_t(width) * 3;
  // Width 8 needs 24 bytes, so a rowBytes of 23 is refused and 24 accepted.
  if (rowBytes < 0 || size_t(rowBytes) < rowLength) return BQ_BAD_ARGUMENT;
  if (size_t(height) > std::numeric_limits<size_t>::max() / rowLength) return BQ_NO_MEMORY;
  // Until push_back succeeds the local pointer owns the record, so a failed allocation frees it
  // and leaves the list as it was.
  try {
    auto record = std::make_unique<BqImageRecord>();
    record->width = width;
    record->height = height;
    record->rowBytes = rowBytes;
    record->xResolution = xResolution;
    record->yResolution = yResolution;
    record->pixels.resize(rowLength * size_t(height));
    const uint8_t* src = static_cast<const uint8_t*>(pixels);
    // Drops the row padding: at width 61 and rowBytes 184, 183 bytes are copied and one skipped.
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(record->pixels.data() + size_t(y) * rowLength, src + size_t(y) * size_t(rowBytes), rowLength);
    lib.images.push_back(std::move(record));
    *image = lib.images.back().get();
    return BQ_OK;
  } catch (const std::bad_alloc&) {
    return BQ_NO_MEMORY;
  }
}

BQ_API int32_t TVX_CDECL BqEnhance(BqImage handle, int32_t, int32_t) {
  Library& lib = TheLibrary();
  std::lock_guard<std::mutex> guard(lib.lock);
  BqImageRecord* image = lib.Find(handle);
  // Needs no check of the initialised flag, because BqDeinit empties the list and no handle is
  // found afterwards.
  if (!image) return BQ_BAD_ARGUMENT;
  // Works on the stored pixels, so a second call starts from the first one's result.
  Enhance(image->pixels.data(), image->pixels.size() / 3, AutoRecipe());
  return BQ_OK;
}

BQ_API int32_t TVX_CDECL BqEnhancePresetSceneParam(BqImage handle, int32_t colour, int32_t colourStrength,
                                                   int32_t brightness, int32_t brightnessStrength,
                                                   int32_t scene, int32_t sceneStrength, int32_t, int32_t) {
  Library& lib = TheLibrary();
  std::lock_guard<std::mutex> guard(lib.lock);
  BqImageRecord* image = lib.Find(handle);
  // An unknown preset returns before Enhance runs, leaving the pixels unchanged.
  EnhanceRecipe recipe;
  if (!image || !PresetRecipe(colour, colourStrength, brightness, brightnessStrength, scene, sceneStrength,
                              &recipe))
    return BQ_BAD_ARGUMENT;
  Enhance(image->pixels.data(), image->pixels.size() / 3, recipe);
  return BQ_OK;
}

BQ_API int32_t TVX_CDECL BqGetImageInfo(BqImage handle, int32_t* width, int32_t* height, int32_t* channels,
                                        int32_t* bits, int32_t* rowBytes, double* xResolution,
                                        double* yResolution, int32_t* reserved1, int32_t* reserved2,
                                        int32_t* reserved3) {
  Library& lib = TheLibrary();
  std::lock_guard<std::mutex> guard(lib.lock);
  const BqImageRecord* image = lib.Find(handle);
  if (!image) return BQ_BAD_ARGUMENT;
  // Each output is optional; a null pointer skips that value.
  if (width) *width = image->width;
  if (height) *height = image->height;
  if (channels) *channels = 3;
  if (bits) *bits = 8;
  if (rowBytes) *rowBytes = image->rowBytes;
  if (xResolution) *xResolution = image->xResolution;
  if (yResolution) *yResolution = image->yResolution;
  if (reserved1) *reserved1 = 0;
  if (reserved2) *reserved2 = 0;
  if (reserved3) *reserved3 = 0;
  return BQ_OK;
}

BQ_API int32_t TVX_CDECL BqGetImageBits(BqImage handle, void* pixels) {
  Library& lib = TheLibrary();
  std::lock_guard<std::mutex> guard(lib.lock);
  const BqImageRecord* image = lib.Find(handle);
  if (!image || !pixels) return BQ_BAD_ARGUMENT;
  const size_t rowLength = size_t(image->width) * 3;
  uint8_t* dst = static_cast<uint8_t*>(pixels);
  // The last row ends without padding: for 61 x 37 pixels at 184 bytes a row, writing stops after
  // 36 x 184 + 183 = 6807 bytes.
  for (int32_t y = 0; y < image->height; ++y)
    std::memcpy(dst + size_t(y) * size_t(image->rowBytes), image->pixels.data() + size_t(y) * rowLength,
                rowLength);
  return BQ_OK;
}

BQ_API int32_t TVX_CDECL BqDeleteImage(BqImage handle) {
  Library& lib = TheLibrary();
  std::lock_guard<std::mutex> guard(lib.lock);
  for (auto it = lib.images.begin(); it != lib.images.end(); ++it) {
    if (it->get() == handle) {
      // Frees the record and invalidates the iterator, hence the immediate return.
      lib.images.erase(it);
      return BQ_OK;
    }
  }
  return BQ_BAD_ARGUMENT;
}

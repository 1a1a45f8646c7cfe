// The entry points every export plug-in offers: information, name,
// extensions and the four export forms, so that each host finds the one it
// prefers. Compiled into each plug-in, which supplies the `plugin` functions.
#include <cstring>
#include <type_traits>

#include "ExportRequest.h"

using namespace tvx::exporters;

namespace {

// The export forms all end here through ImageExportMapProc. An exception unwinds plugin::Write
// before the handler returns, so an OutputFile local there deletes its temporary file on the way
// out.
uint32_t Run(ExportRequest& request) {
  // No exception may cross into the host.
  try {
    return plugin::Write(request);
  } catch (...) {
    // The handler catches every C++ exception, not just a failed allocation, and the host sees
    // this one non-zero code for each of them.
    return kExportNoMemory;
  }
}

}  // namespace

extern "C" {

// This only reports what the plug-in offers; the export forms do not consult it. BMP answers 1 for
// type 14 and 0 for type 10, yet it still writes a type 10 image that is handed over.
int32_t __cdecl ExportInfoProc(int32_t imageType) { return plugin::AcceptsType(imageType); }

int32_t __cdecl ExportNameProc(char* name) {
  if (!name) return 0;
  // strncpy fills the rest of the 255 bytes with zeros but adds no terminator to a longer name, so
  // the line below sets the last byte. The host's buffer must have the full 256 bytes, however
  // short the name.
  std::strncpy(name, plugin::DisplayName(), kExportNameBufferSize - 1);
  name[kExportNameBufferSize - 1] = 0;
  return 1;
}

int32_t __cdecl ExportExtProc(char* extensions) {
  if (!extensions) return 0;
  // Clearing the whole buffer first gives each slot its terminator: the copy below writes at most
  // 7 of a slot's 8 bytes and never touches the eighth.
  std::memset(extensions, 0, kExportExtBufferSize);
  int32_t count = 0;
  // The loop ends at the null entry or after 32 slots (256 / 8), so it stays inside the buffer.
  // For BMP it fills slot 0 with "BMP" and returns 1.
  for (const char* const* e = plugin::Extensions(); *e && count < kExportExtMaxSlots; ++e, ++count)
    std::strncpy(extensions + count * kExportExtSlotSize, *e, kExportExtSlotSize - 1);
  return count;
}

// The widest form, to which the other three forward. It keeps the host's pointers without copying
// what they point to, so path, pixels, palette and profile must stay valid until the call returns.
// The unnamed parameters are the option words and the reserved value, which are dropped here.
uint32_t __cdecl ImageExportMapProc(const char* path, int32_t imageType, const void* pixels,
                                    HANDLE mapping, HANDLE tempFile, uint32_t mappingSize,
                                    int32_t bottomUp, const RGBQUAD* palette, int32_t width,
                                    int32_t height, float xDpi, float yDpi, int32_t rowBytes,
                                    int32_t channels, int32_t bitsPerSample, int32_t quality,
                                    int32_t, int32_t, const void* icc, uint32_t iccSize, int32_t,
                                    int32_t, int32_t, ExportProgressProc progress, int32_t) {
  ExportRequest r;
  r.path = path;
  r.imageType = imageType;
  r.pixels = pixels;
  r.mapping = mapping;
  r.tempFile = tempFile;
  r.mappingSize = mappingSize;
  // Any non-zero value counts as bottom-up, so 1 and -1 mean the same.
  r.bottomUp = bottomUp != 0;
  r.palette = palette;
  r.width = width;
  r.height = height;
  r.xDpi = xDpi;
  r.yDpi = yDpi;
  r.rowBytes = rowBytes;
  r.channels = channels;
  r.bitsPerSample = bitsPerSample;
  r.quality = quality;
  r.icc = icc;
  r.iccSize = iccSize;
  r.progress = progress;
  return Run(r);
}

uint32_t __cdecl ImageExportWithDataProc(const char* path, int32_t imageType, const void* pixels,
                                         int32_t bottomUp, const RGBQUAD* palette, int32_t width,
                                         int32_t height, float xDpi, float yDpi, int32_t rowBytes,
                                         int32_t channels, int32_t bitsPerSample, int32_t quality,
                                         int32_t, int32_t, const void* icc, uint32_t iccSize,
                                         int32_t, int32_t, int32_t, ExportProgressProc progress,
                                         int32_t) {
  // With no mapping, no temporary file and a mapping size of 0, the pixel pointer is the only
  // pixel source in the request.
  return ImageExportMapProc(path, imageType, pixels, nullptr, nullptr, 0, bottomUp, palette, width,
                            height, xDpi, yDpi, rowBytes, channels, bitsPerSample, quality, 0, 0,
                            icc, iccSize, 0, 0, 0, progress, 0);
}

uint32_t __cdecl ImageExportExProc(const char* path, int32_t imageType, const void* pixels,
                                   int32_t bottomUp, const RGBQUAD* palette, int32_t width,
                                   int32_t height, float xDpi, float yDpi, int32_t rowBytes,
                                   int32_t channels, int32_t bitsPerSample, int32_t quality,
                                   ExportProgressProc progress, int32_t) {
  // This form has no profile parameters, so a null profile of size 0 goes on in their place.
  return ImageExportMapProc(path, imageType, pixels, nullptr, nullptr, 0, bottomUp, palette, width,
                            height, xDpi, yDpi, rowBytes, channels, bitsPerSample, quality, 0, 0,
                            nullptr, 0, 0, 0, 0, progress, 0);
}

uint32_t __cdecl ImageExportProc(const char* path, const void* pixels, const RGBQUAD* palette,
                                 int32_t width, int32_t height, float xDpi, float yDpi,
                                 int32_t rowBytes, int32_t channels, int32_t bitsPerSample,
                                 int32_t quality, ExportProgressProc progress, int32_t imageType) {
  // The argument order changes here: the type code moves from last to second, and the 0 after the
  // mapping size is the bottom-up flag, which marks the rows as top-down.
  return ImageExportMapProc(path, imageType, pixels, nullptr, nullptr, 0, 0, palette, width,
                            height, xDpi, yDpi, rowBytes, channels, bitsPerSample, quality, 0, 0,
                            nullptr, 0, 0, 0, 0, progress, 0);
}

}  // extern "C"

// The definitions above must keep the interface header's prototypes.
static_assert(std::is_same_v<decltype(&ExportInfoProc), ExportInfoProcFn>);
static_assert(std::is_same_v<decltype(&ExportNameProc), ExportNameProcFn>);
static_assert(std::is_same_v<decltype(&ExportExtProc), ExportExtProcFn>);
// These checks compare types only. Swapping two int32_t neighbours such as width and height would
// still compile, so compare the parameter order with the header by eye after a change.
static_assert(std::is_same_v<decltype(&ImageExportMapProc), ImageExportMapProcFn>);
static_assert(std::is_same_v<decltype(&ImageExportWithDataProc), ImageExportWithDataProcFn>);
static_assert(std::is_same_v<decltype(&ImageExportExProc), ImageExportExProcFn>);
static_assert(std::is_same_v<decltype(&ImageExportProc), ImageExportProcFn>);

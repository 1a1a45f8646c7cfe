// BMP.GIM: the bitmap reader the easy-mode printing loads. The print view
// hands StretchDIBits only the 40-byte header, without a colour table, so
// every picture is delivered as 24-bit rows whatever the file holds; the
// header carries the file's true size and resolution, by which printing
// places the picture on the sheet.
#include <windows.h>

#include <algorithm>
#include <type_traits>

#include "BmpReader.h"
#include "ExportPlugin.h"
#include "Progress.h"

using namespace tvx::exporters;

namespace {

// The file, mapped read-only for the length of one call.
class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  bool Open(const char* path) {
    if (!path || !*path) return false;
    file_ = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file_, &size) || size.QuadPart <= 0 ||
        uint64_t(size.QuadPart) > SIZE_MAX)
      return false;
    size_ = size_t(size.QuadPart);
    mapping_ = CreateFileMappingA(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping_) return false;
    view_ = static_cast<const uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0));
    return view_ != nullptr;
  }
  const uint8_t* data() const { return view_; }
  size_t size() const { return size_; }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  const uint8_t* view_ = nullptr;
  size_t size_ = 0;
};

uint32_t RowBytes24(uint32_t width) { return (width * 24 + 31) / 32 * 4; }

// No exception may cross into the program (a run-length picture is expanded
// in memory, which can fail).
template <typename Body>
uint32_t Guarded(Body body) {
  try {
    return body();
  } catch (...) {
    return kExportNoMemory;
  }
}

uint32_t ReadInfo(const char* path, BITMAPINFOHEADER* header) {
  if (!header) return kExportBadArguments;
  MappedFile file;
  BmpImage image;
  if (!file.Open(path) || !image.Parse(file.data(), file.size())) return kImportCannotOpen;
  BITMAPINFOHEADER h{};
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = LONG(image.width());
  h.biHeight = LONG(image.height());
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = BI_RGB;
  h.biSizeImage = RowBytes24(image.width()) * image.height();
  h.biXPelsPerMeter = image.xPelsPerMeter();
  h.biYPelsPerMeter = image.yPelsPerMeter();
  *header = h;
  return kExportOk;
}

uint32_t ReadPixels(const char* path, const RECT* region, void* pixels,
                    ExportProgressProc progress) {
  if (!pixels) return kExportBadArguments;
  MappedFile file;
  BmpImage image;
  if (!file.Open(path) || !image.Parse(file.data(), file.size())) return kImportCannotOpen;
  // The region, cut to the picture; none means the whole picture.
  LONG left = 0, top = 0, right = LONG(image.width()), bottom = LONG(image.height());
  if (region) {
    left = std::max<LONG>(region->left, 0);
    top = std::max<LONG>(region->top, 0);
    right = std::min<LONG>(region->right, right);
    bottom = std::min<LONG>(region->bottom, bottom);
  }
  if (right <= left || bottom <= top) return kExportBadArguments;
  const uint32_t width = uint32_t(right - left), height = uint32_t(bottom - top);
  const uint32_t stride = RowBytes24(width);
  uint8_t* out = static_cast<uint8_t*>(pixels);
  Progress report(progress, height);
  for (uint32_t k = 0; k < height; ++k) {
    uint8_t* row = out + size_t(k) * stride;
    // Bottom-up: the first row delivered is the region's last.
    image.RowBgr(uint32_t(bottom) - 1 - k, uint32_t(left), width, row);
    std::fill(row + size_t(width) * 3, row + stride, 0);
    if (!report.Step(k + 1)) return kExportCancelled;
  }
  return kExportOk;
}

}  // namespace

extern "C" {

// The region of the first call is the program's (2560 x 1920); the header
// always describes the whole picture.
uint32_t __cdecl ImageDIBInfoExProc(const char* path, const RECT*, BITMAPINFOHEADER* header,
                                    int32_t) {
  return Guarded([&] { return ReadInfo(path, header); });
}

// The three work records are the program's, passed zero-filled and unused.
uint32_t __cdecl ImageDIBDataExProc(const char* path, const RECT* region, void* pixels, int32_t,
                                    void*, void*, void*, ExportProgressProc progress, int32_t,
                                    int32_t, int32_t, int32_t) {
  return Guarded([&] { return ReadPixels(path, region, pixels, progress); });
}

}  // extern "C"

static_assert(std::is_same_v<decltype(&ImageDIBInfoExProc), ImageDIBInfoExProcFn>);
static_assert(std::is_same_v<decltype(&ImageDIBDataExProc), ImageDIBDataExProcFn>);

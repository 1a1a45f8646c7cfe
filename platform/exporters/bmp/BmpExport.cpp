// BMP.gex: Windows bitmaps as the programs' own BMP writer makes them, so
// that the files match the index sheets and print bitmaps: 24 bits for
// colour, 8 bits with a grey colour table for grey, 8 bits with the image's
// colour table for palette images; bottom-up rows padded to 4 bytes; the
// resolution as pixels per metre, dpi x 39.37007874015748 truncated.
// 16-bit samples keep their high byte, as in that writer.
#include <cmath>
#include <vector>

#include "ByteOrder.h"
#include "ExportRequest.h"
#include "OutputFile.h"
#include "PixelSource.h"
#include "Progress.h"

namespace tvx::exporters {
namespace {

constexpr const char* kExtensions[] = {"BMP", nullptr};
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr double kInchesPerMetre = 39.37007874015748;

int32_t PixelsPerMetre(float dpi) {
  double ppm = double(dpi) * kInchesPerMetre;
  if (!std::isfinite(ppm) || ppm <= 0 || ppm > 2147483647.0) return 0;
  return int32_t(ppm);  // truncated toward zero
}

uint32_t WriteBmp(const ExportRequest& request) {
  PixelSource source;
  if (uint32_t result = source.Open(request)) return result;
  const PixelFormat& f = source.format();
  const uint32_t width = source.width(), height = source.height();
  const bool colour = f.layout != PixelLayout::kPalette && f.layout != PixelLayout::kGrey;
  const uint32_t bitCount = colour ? 24 : 8;
  const uint32_t tableEntries = colour ? 0 : 256;
  const uint64_t rowBytes = (uint64_t(width) * bitCount + 31) / 32 * 4;
  const uint64_t imageSize = rowBytes * height;
  const uint64_t offBits = kFileHeaderSize + kInfoHeaderSize + 4 * tableEntries;
  // BMP sizes are 32-bit (and signed in readers' eyes).
  if (offBits + imageSize > 0x7FFFFFFF || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
    return kExportBadArguments;
  if (!request.path || !*request.path) return kExportBadArguments;

  PaletteTable palette;
  BuildPaletteTable(f, request.palette, &palette);
  std::vector<uint8_t> header;
  header.reserve(size_t(offBits));
  ByteWriter w(header);
  w.U8('B');
  w.U8('M');
  w.LE32(uint32_t(offBits + imageSize));
  w.LE16(0);
  w.LE16(0);
  w.LE32(uint32_t(offBits));
  w.LE32(kInfoHeaderSize);
  w.LE32(width);
  w.LE32(height);  // positive: rows bottom-up
  w.LE16(1);
  w.LE16(uint16_t(bitCount));
  w.LE32(0);  // BI_RGB
  w.LE32(uint32_t(imageSize));
  w.LE32(uint32_t(PixelsPerMetre(request.xDpi)));
  w.LE32(uint32_t(PixelsPerMetre(request.yDpi)));
  w.LE32(0);
  w.LE32(0);
  for (uint32_t i = 0; i < tableEntries; ++i) {
    bool indexed = f.layout == PixelLayout::kPalette;
    bool present = !indexed || int(i) < palette.entries;
    w.U8(indexed ? (present ? palette.blue[i] : 0) : uint8_t(i));
    w.U8(indexed ? (present ? palette.green[i] : 0) : uint8_t(i));
    w.U8(indexed ? (present ? palette.red[i] : 0) : uint8_t(i));
    w.U8(0);
  }

  OutputFile file;
  if (!file.Create(request.path)) return kExportCannotCreate;
  if (!file.Write(header.data(), header.size())) return kExportWriteFailed;
  std::vector<uint8_t> row(size_t(rowBytes), 0);  // padding stays zero
  Progress progress(request.progress, height);
  for (uint32_t k = 0; k < height; ++k) {
    const uint8_t* in = source.Row(height - 1 - k);
    if (!in) return kExportPixelsUnreadable;
    if (colour)
      RowToBgr8(f, palette, in, width, row.data());
    else if (f.layout == PixelLayout::kGrey)
      RowToGrey8(f, in, width, row.data());
    else
      RowToIndices8(f, in, width, row.data());
    if (!file.Write(row.data(), row.size())) return kExportWriteFailed;
    if (!progress.Step(k + 1)) return kExportCancelled;
  }
  return file.Commit() ? kExportOk : kExportWriteFailed;
}

}  // namespace

namespace plugin {

// 16-bit scans are not offered BMP (it would drop their low bytes); the hosts
// save those as TIFF. A 16-bit image handed over all the same is written
// with its high bytes.
int32_t AcceptsType(int32_t imageType) {
  const PixelFormat* f = FindPixelFormat(imageType);
  return f && f->bitsPerSample <= 8 ? 1 : 0;
}
const char* DisplayName() { return "BMP"; }
const char* const* Extensions() { return kExtensions; }
uint32_t Write(const ExportRequest& request) { return WriteBmp(request); }

}  // namespace plugin
}  // namespace tvx::exporters

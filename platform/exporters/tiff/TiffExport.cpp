// TIFF.gex: baseline TIFF through libtiff, uncompressed chunky strips, so
// that every image program opens the scans: grey and RGB at 8 or 16 bits,
// palette images with their colour map, the resolution in dots per inch and
// the output profile as the standard ICC tag.
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ExportRequest.h"
#include "IccProfile.h"
#include "OutputFile.h"
#include "PixelSource.h"
#include "Progress.h"

namespace tvx::exporters {
namespace {

constexpr const char* kExtensions[] = {"TIF", "TIFF", nullptr};

// Strips of about this many bytes: what readers handle best.
constexpr uint32_t kStripBytes = 64 * 1024;
// Past this a classic TIFF's 32-bit offsets run out; BigTIFF takes over.
constexpr uint64_t kClassicTiffLimit = 0xF0000000u;

// libtiff's I/O on our provisional output file.
tmsize_t ReadProc(thandle_t h, void* data, tmsize_t size) {
  size_t got = 0;
  return static_cast<OutputFile*>(h)->Read(data, size_t(size), &got) ? tmsize_t(got) : -1;
}
tmsize_t WriteProc(thandle_t h, void* data, tmsize_t size) {
  return static_cast<OutputFile*>(h)->Write(data, size_t(size)) ? size : -1;
}
toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
  OutputFile* file = static_cast<OutputFile*>(h);
  uint64_t base = whence == SEEK_CUR ? file->Position() : whence == SEEK_END ? file->Size() : 0;
  uint64_t to = base + offset;
  return file->Seek(to) ? to : toff_t(-1);
}
int CloseProc(thandle_t) { return 0; }  // the OutputFile owns the handle
toff_t SizeProc(thandle_t h) { return static_cast<OutputFile*>(h)->Size(); }
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

bool ValidDpi(float dpi) { return std::isfinite(dpi) && dpi > 0; }

// How the rows go out: the tag values and the per-row conversion.
struct TiffLayout {
  uint16_t photometric;
  uint16_t samples;
  uint16_t bits;
};

TiffLayout LayoutFor(const PixelFormat& f) {
  switch (f.layout) {
    case PixelLayout::kPalette:
      // Baseline readers know palette images of 4 and 8 bits (and bilevel as
      // 1 bit); other index widths are widened.
      return {PHOTOMETRIC_PALETTE, 1, uint16_t(f.bitsPerSample == 1 ? 1
                                               : f.bitsPerSample <= 4 ? 4 : 8)};
    case PixelLayout::kGrey:
      return {PHOTOMETRIC_MINISBLACK, 1, uint16_t(f.bitsPerSample)};
    case PixelLayout::kColor15:
      return {PHOTOMETRIC_RGB, 3, 8};
    case PixelLayout::kRgb:
    case PixelLayout::kBgr:
      return {PHOTOMETRIC_RGB, 3, uint16_t(f.bitsPerSample)};
  }
  return {};
}

// Repacks palette indices at `bits` per pixel, most significant first.
void PackIndices(const uint8_t* indices, uint32_t width, int bits, uint8_t* out) {
  size_t bytes = (size_t(width) * unsigned(bits) + 7) / 8;
  std::fill(out, out + bytes, 0);
  for (uint32_t x = 0; x < width; ++x) {
    size_t bit = size_t(x) * unsigned(bits);
    out[bit / 8] |= uint8_t(indices[x] << (8 - bits - bit % 8));
  }
}

class TiffOwner {
 public:
  explicit TiffOwner(TIFF* tif) : tif_(tif) {}
  ~TiffOwner() {
    if (tif_) TIFFClose(tif_);
  }
  TIFF* get() const { return tif_; }
  // Flushes and closes; false when libtiff could not write everything.
  bool Close() {
    bool ok = TIFFFlush(tif_) == 1;
    TIFFClose(tif_);
    tif_ = nullptr;
    return ok;
  }

 private:
  TIFF* tif_;
};

uint32_t WriteTiff(const ExportRequest& request) {
  PixelSource source;
  if (uint32_t result = source.Open(request)) return result;
  const PixelFormat& f = source.format();
  const uint32_t width = source.width(), height = source.height();
  const TiffLayout layout = LayoutFor(f);
  const uint64_t outRowBytes = (uint64_t(width) * layout.samples * layout.bits + 7) / 8;

  if (!request.path || !*request.path) return kExportBadArguments;
  OutputFile file;
  if (!file.Create(request.path)) return kExportCannotCreate;

  // libtiff reports through global handlers; a plug-in has no console.
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  const char* mode = outRowBytes * height > kClassicTiffLimit ? "w8" : "w";
  TiffOwner tif(TIFFClientOpen(request.path, mode, &file, ReadProc, WriteProc, SeekProc,
                               CloseProc, SizeProc, MapProc, UnmapProc));
  if (!tif.get()) return kExportWriteFailed;
  TIFF* t = tif.get();

  uint32_t rowsPerStrip = uint32_t(std::max<uint64_t>(1, kStripBytes / std::max<uint64_t>(1, outRowBytes)));
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, layout.bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, layout.photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::min(rowsPerStrip, height));
  if (ValidDpi(request.xDpi) && ValidDpi(request.yDpi)) {
    TIFFSetField(t, TIFFTAG_XRESOLUTION, double(request.xDpi));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, double(request.yDpi));
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }

  PaletteTable palette;
  BuildPaletteTable(f, request.palette, &palette);
  if (layout.photometric == PHOTOMETRIC_PALETTE) {
    // The colour map has 2^bits 16-bit entries per channel.
    std::vector<uint16_t> map(3u << layout.bits, 0);
    uint16_t* r = map.data();
    uint16_t* g = r + (1u << layout.bits);
    uint16_t* b = g + (1u << layout.bits);
    for (int i = 0; i < palette.entries; ++i) {
      r[i] = uint16_t(palette.red[i] * 257);
      g[i] = uint16_t(palette.green[i] * 257);
      b[i] = uint16_t(palette.blue[i] * 257);
    }
    TIFFSetField(t, TIFFTAG_COLORMAP, r, g, b);
  }

  IccProfileView icc = UnwrapIccBlock(request.icc, request.iccSize);
  bool colour = f.layout != PixelLayout::kGrey;
  if (IccMatchesImage(icc, colour))
    TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(icc.size), icc.data);

  std::vector<uint8_t> row(size_t(outRowBytes) + 8);
  std::vector<uint8_t> indices(f.layout == PixelLayout::kPalette ? width : 0);
  Progress progress(request.progress, height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* in = source.Row(y);
    if (!in) return kExportPixelsUnreadable;
    switch (f.layout) {
      case PixelLayout::kPalette:
        RowToIndices8(f, in, width, indices.data());
        if (layout.bits == 8)
          std::copy(indices.begin(), indices.end(), row.begin());
        else
          PackIndices(indices.data(), width, layout.bits, row.data());
        break;
      case PixelLayout::kGrey:
        std::copy(in, in + outRowBytes, row.begin());
        break;
      case PixelLayout::kRgb:
      case PixelLayout::kBgr:
        if (f.bitsPerSample == 16)
          RowToRgb16(f, in, width, row.data());
        else
          RowToRgb8(f, palette, in, width, row.data());
        break;
      case PixelLayout::kColor15:
        RowToRgb8(f, palette, in, width, row.data());
        break;
    }
    if (TIFFWriteScanline(t, row.data(), y, 0) != 1 || file.failed()) return kExportWriteFailed;
    if (!progress.Step(y + 1)) return kExportCancelled;
  }
  if (!tif.Close() || file.failed()) return kExportWriteFailed;
  return file.Commit() ? kExportOk : kExportWriteFailed;
}

}  // namespace

namespace plugin {

int32_t AcceptsType(int32_t imageType) { return FindPixelFormat(imageType) ? 1 : 0; }
const char* DisplayName() { return "TIFF"; }
const char* const* Extensions() { return kExtensions; }
uint32_t Write(const ExportRequest& request) { return WriteTiff(request); }

}  // namespace plugin
}  // namespace tvx::exporters

// Writes files through one plug-in for the outside readers (tiffinfo, djpeg,
// exiftool, ImageMagick) that check_readers.sh runs on Linux: every pixel
// type the plug-in writes, in both row orders and all three ways of passing
// pixels, each beside a PNM of the pixels a reader must find, and a manifest.
// With GIM it reads instead: each bitmap named in FOLDER\list.txt through
// BMP.GIM, written as NAME.gim.ppm with its header's size and bit count in
// FOLDER\result.txt, for check_gim_readers.sh to compare with ImageMagick's
// own reading.
// Usage: exporter_reader_files TIFF|JPEG|BMP|GIM FOLDER
#include <cstdio>
#include <cstring>
#include <string>

#include "ExportTestSupport.h"

using namespace tvx::exporters;
using namespace tvx::exporters::test;

namespace {

int ReadThroughGim(const std::string& folder) {
  PluginModule gim("Exporter", "BMP.GIM");
  auto info = gim.Get<ImageDIBInfoExProcFn>(kImageDIBInfoExProcName);
  auto data = gim.Get<ImageDIBDataExProcFn>(kImageDIBDataExProcName);
  if (!info || !data) {
    std::fprintf(stderr, "cannot load BMP.GIM\n");
    return 1;
  }
  FILE* list = std::fopen((folder + "\\list.txt").c_str(), "rb");
  FILE* result = std::fopen((folder + "\\result.txt").c_str(), "wb");
  if (!list || !result) return 1;
  char name[MAX_PATH];
  int failures = 0;
  while (std::fscanf(list, "%259s", name) == 1) {
    std::string path = folder + "\\" + name;
    RECT region{0, 0, 2560, 1920};
    BITMAPINFOHEADER h{};
    if (info(path.c_str(), &region, &h, 0) & 0xFFFF) {
      std::fprintf(result, "%s|failed\n", name);
      ++failures;
      continue;
    }
    std::vector<uint8_t> pixels(h.biSizeImage);
    region = RECT{0, 0, h.biWidth, h.biHeight};
    uint8_t w16[16] = {}, w8a[8] = {}, w8b[8] = {};
    if (data(path.c_str(), &region, pixels.data(), 0, w16, w8a, w8b, nullptr, 0, 0, 0, 0) & 0xFFFF) {
      std::fprintf(result, "%s|failed\n", name);
      ++failures;
      continue;
    }
    std::vector<uint8_t> ppm;
    char header[64];
    int n = std::snprintf(header, sizeof(header), "P6\n%ld %ld\n255\n", long(h.biWidth),
                          long(h.biHeight));
    ppm.insert(ppm.end(), header, header + n);
    size_t stride = (size_t(h.biWidth) * 24 + 31) / 32 * 4;
    for (long y = 0; y < h.biHeight; ++y) {
      const uint8_t* row = pixels.data() + size_t(h.biHeight - 1 - y) * stride;
      for (long x = 0; x < h.biWidth; ++x) {
        ppm.push_back(row[3 * x + 2]);
        ppm.push_back(row[3 * x + 1]);
        ppm.push_back(row[3 * x]);
      }
    }
    WriteWholeFile(path + ".gim.ppm", ppm);
    std::fprintf(result, "%s|%ld %ld|%d|%lu\n", name, long(h.biWidth), long(h.biHeight),
                 int(h.biBitCount), static_cast<unsigned long>(h.biSizeImage));
  }
  std::fclose(list);
  std::fclose(result);
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TIFF|JPEG|BMP|GIM FOLDER\n", argv[0]);
    return 2;
  }
  const std::string format = argv[1], folder = argv[2];
  if (format == "GIM") return ReadThroughGim(folder);
  const bool tiff = format == "TIFF", jpeg = format == "JPEG";
  const char* extension = tiff ? "tif" : jpeg ? "jpg" : "bmp";
  PluginModule plugin("Exporter", format + ".gex");
  if (!plugin.get()) {
    std::fprintf(stderr, "cannot load %s.gex\n", format.c_str());
    return 1;
  }
  FILE* manifest = std::fopen((folder + "\\manifest.txt").c_str(), "wb");
  if (!manifest) return 1;
  const std::vector<uint8_t> rgbProfile = MakeIccProfile("RGB ", jpeg ? 70000 : 3000);
  const std::vector<uint8_t> greyProfile = MakeIccProfile("GRAY", 2000);
  const std::vector<uint8_t> jpegBlock = WrapForJpeg(rgbProfile);
  int failures = 0, n = 0;
  // One file per type; the row order, the way of passing pixels and the size
  // (odd small widths, one larger image) rotate over the types, so that each
  // appears several times in every format.
  struct Variant {
    Handover handover;
    bool bottomUp;
    int32_t width, height;
  };
  const Variant variants[] = {{Handover::kPointer, false, 1, 4},
                              {Handover::kMapping, true, 3, 4},
                              {Handover::kTempFile, false, 37, 23},
                              {Handover::kPointer, true, 2, 5}};
  int index = 0;
  for (int32_t type : WrittenTypes()) {
    if (jpeg && (type == 10 || type == 13 || type == 18)) continue;
    const int variant = index++ % 4;
    const Variant& v = variants[variant];
    TestImage image(type, v.width, v.height, v.bottomUp);
    ExportCall call;
    call.handover = v.handover;
    call.xDpi = 300;
    call.yDpi = 200;
    call.quality = 98;
    const std::vector<uint8_t>* profile = nullptr;
    if (!jpeg || !image.grey()) {
      profile = image.grey() ? &greyProfile : jpeg ? &jpegBlock : &rgbProfile;
      if (format == "BMP") profile = nullptr;  // bitmaps carry no profile
    }
    if (profile) {
      call.icc = profile->data();
      call.iccSize = uint32_t(profile->size());
    }
    char stem[64];
    std::snprintf(stem, sizeof(stem), "t%02d_%d", int(type), variant);
    std::string file = std::string(stem) + "." + extension;
    std::string expected = std::string(stem) + (image.grey() ? ".pgm" : ".ppm");
    uint32_t result = Export(plugin, folder + "\\" + file, image, call);
    const bool sixteenOut = tiff && image.sixteen();
    if (result != 0 || !WriteExpectedPnm(folder + "\\" + expected, image, sixteenOut)) {
      std::fprintf(stderr, "%s: export failed with %u\n", file.c_str(), unsigned(result));
      ++failures;
      continue;
    }
    // Bits per sample and photometric as tiffinfo names them.
    const char* photometric = image.palette() ? "palette" : image.grey() ? "min-is-black" : "RGB";
    int bits = tiff ? (image.palette() ? (type == 1 ? 1 : type <= 4 ? 4 : 8)
                                       : image.sixteen() ? 16 : 8)
                    : 8;
    size_t iccBytes = profile ? (profile == &jpegBlock ? rgbProfile.size() : profile->size()) : 0;
    unsigned segments = iccBytes ? unsigned((iccBytes + 65518) / 65519) : 0;
    std::fprintf(manifest, "%s|%s|%d|%s|%zu|%u\n", file.c_str(), expected.c_str(), bits,
                 photometric, iccBytes, segments);
    ++n;
  }
  std::fclose(manifest);
  std::printf("%d files written, %d failed\n", n, failures);
  return failures ? 1 : 0;
}

// Writes BMP files through the image record's own writer (WriteImageBmp)
// for ImageMagick to read on Linux (check_image_bmp.sh): grey and colour
// records of 8 and 16 bits per sample from each store, at 300 x 200 dpi,
// with beside each a PNM of the pixels a reader must find. The manifest
// lists "file|expected pixels|width|height" per line.
// Usage: image_bmp_files FOLDER
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "CFile.h"
#include "ImageData.h"
#include "ImageTypes.h"

namespace {

struct Picture {
  const char* name;
  int32_t type;
  int32_t store;
  int32_t width, height;
};

// Sample c (0 red, 1 green, 2 blue) of pixel (x, y) as 8 bits: a reader
// that swaps red and blue or turns the picture over is far off.
uint8_t Level(int32_t x, int32_t y, int c) { return uint8_t(x * 3 + y * 5 + c * 70); }

bool Write(const std::string& folder, const Picture& p, FILE* manifest) {
  CImageData image;
  if (!image.Create(p.store, {p.width, p.height}, p.type, TRUE, nullptr, nullptr, 300, 200, 100, FALSE)) return false;
  const int32_t channels = image.GetChannels(), bytes = image.GetBitsPerSample() / 8;
  const bool blueFirst = p.type == kImageBgr8 || p.type == kImageBgr16;
  std::string pnm = std::string(channels == 1 ? "P5" : "P6") + "\n" + std::to_string(p.width) + " " +
                    std::to_string(p.height) + "\n255\n";
  std::vector<uint8_t> row(image.GetRowLength());
  for (int32_t y = 0; y < p.height; ++y) {
    for (int32_t x = 0; x < p.width; ++x)
      for (int c = 0; c < channels; ++c) {
        const uint8_t v = Level(x, y, c);
        const int at = blueFirst ? channels - 1 - c : c;
        uint8_t* sample = row.data() + (size_t(x) * channels + size_t(at)) * size_t(bytes);
        // 16 bits: the level in the high byte, noise below it that a
        // writer must drop.
        if (bytes == 2) sample[0] = uint8_t(x * 17 + y);
        sample[bytes - 1] = v;
        pnm += char(v);
      }
    if (!image.WritePixels(0, y, row.data(), row.size())) return false;
  }
  const std::string bmp = folder + "\\" + p.name + ".bmp", expected = folder + "\\" + p.name + ".pnm";
  {
    CFile file;
    if (!file.Open(bmp.c_str(), CFile::modeCreate | CFile::modeWrite)) return false;
    if (!WriteImageBmp(image, file)) return false;
  }
  FILE* out = std::fopen(expected.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(pnm.data(), 1, pnm.size(), out) == pnm.size();
  std::fclose(out);
  std::fprintf(manifest, "%s.bmp|%s.pnm|%d|%d\n", p.name, p.name, int(p.width), int(p.height));
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string folder = argv[1];
  const Picture pictures[] = {
      {"grey8", kImageGray8, CImageData::kHeap, 3, 2},
      {"grey16", kImageGray16, CImageData::kMapped, 101, 37},
      {"rgb8", kImageRgb8, CImageData::kTemporaryFile, 333, 41},
      {"rgb16", kImageRgb16, CImageData::kHeap, 65, 30},
      {"bgr8", kImageBgr8, CImageData::kMapped, 70, 20},
      {"bgr16", kImageBgr16, CImageData::kTemporaryFile, 31, 9},
  };
  FILE* manifest = std::fopen((folder + "\\manifest.txt").c_str(), "wb");
  if (!manifest) return 1;
  int failed = 0;
  for (const Picture& p : pictures)
    if (!Write(folder, p, manifest)) {
      std::fprintf(stderr, "could not write %s\n", p.name);
      ++failed;
    }
  std::fclose(manifest);
  return failed ? 1 : 0;
}

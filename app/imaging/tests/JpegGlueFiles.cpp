// Writes JPEG files through the program's own JPEG glue for djpeg to read
// on Linux (check_jpeg_glue.sh): grey and colour, both row orders, one over
// a megabyte and one carrying a 70,000-byte profile; beside each a PNM of
// the pixels a reader must find, and the profile as it went in. The
// manifest lists "file|expected pixels|profile" per line.
// Usage: jpeg_glue_files FOLDER
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ExportTestFiles.h"
#include "ImageTypes.h"
#include "JpegGlue.h"

namespace {

struct Picture {
  const char* name;
  int32_t type;  // kImageGray8, kImageBgr8 or kImageRgb8
  bool bottomUp;
  int32_t width, height;
  bool noise;           // fine texture, so that the data pass a megabyte
  size_t profileBytes;  // 0: no profile
};

uint8_t Sample(const Picture& p, int32_t x, int32_t y, int channel) {
  if (p.noise) return uint8_t((x * 7919 + y * 104729 + channel * 31) * 2654435761u >> 24);
  // Smooth ramps, a different level in each channel: a reader that swaps
  // red and blue is 100 levels off.
  return uint8_t(x * 100 / std::max(1, p.width - 1) + channel * 50 + y * 50 / std::max(1, p.height - 1));
}

bool Write(const std::string& folder, const Picture& p, FILE* manifest) {
  const int channels = p.type == kImageGray8 ? 1 : 3;
  const size_t stride = (size_t(p.width) * channels + 3) & ~size_t(3);
  std::vector<uint8_t> rows(stride * size_t(p.height));
  // The PNM: top row first, R, G, B.
  std::string pnm = std::string(channels == 1 ? "P5" : "P6") + "\n" + std::to_string(p.width) + " " +
                    std::to_string(p.height) + "\n255\n";
  for (int32_t y = 0; y < p.height; ++y) {
    uint8_t* row = rows.data() + size_t(p.bottomUp ? p.height - 1 - y : y) * stride;
    for (int32_t x = 0; x < p.width; ++x) {
      for (int c = 0; c < channels; ++c) {
        const uint8_t v = Sample(p, x, y, c);  // c: 0 red, 1 green, 2 blue
        const int at = p.type == kImageBgr8 ? 2 - c : c;
        row[size_t(x) * channels + at] = v;
        pnm += char(v);
      }
    }
  }
  std::vector<uint8_t> profile, app2;
  if (p.profileBytes) {
    profile = test::DisplayProfile(p.profileBytes);
    app2.assign({'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1});
    app2.insert(app2.end(), profile.begin(), profile.end());
  }
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 0);
  uint32_t count = 0;
  try {
    WriteJpeg(rows.data(), p.type, p.bottomUp, p.width, p.height, 100, 300, 300, TRUE, nullptr, 0,
              app2.empty() ? nullptr : app2.data(), uint32_t(app2.size()), block, &count);
  } catch (int) {
    GlobalFree(block);
    std::fprintf(stderr, "%s: the glue threw\n", p.name);
    return false;
  }
  std::vector<uint8_t> jpeg = test::BytesOf(block);
  GlobalFree(block);
  if (jpeg.size() != count) {
    std::fprintf(stderr, "%s: %zu bytes in the block, %u reported\n", p.name, jpeg.size(), count);
    return false;
  }
  const std::string base = folder + "\\" + p.name;
  test::WriteWholeFile(base + ".jpg", jpeg);
  test::WriteWholeFile(base + ".pnm", std::vector<uint8_t>(pnm.begin(), pnm.end()));
  if (!profile.empty()) test::WriteWholeFile(base + ".icc", profile);
  std::fprintf(manifest, "%s.jpg|%s.pnm|%s\n", p.name, p.name, profile.empty() ? "" : (std::string(p.name) + ".icc").c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: jpeg_glue_files FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const Picture pictures[] = {
      {"grey1x1", kImageGray8, true, 1, 1, false, 0},
      {"grey", kImageGray8, true, 37, 29, false, 0},
      {"bgr_bottomup", kImageBgr8, true, 64, 48, false, 0},
      {"rgb_topdown", kImageRgb8, false, 63, 47, false, 0},
      {"large", kImageRgb8, false, 1000, 600, true, 0},
      {"profile", kImageBgr8, true, 32, 24, false, 70000},
  };
  FILE* manifest = std::fopen((folder + "\\manifest.txt").c_str(), "wb");
  if (!manifest) return 1;
  int failures = 0;
  for (const Picture& p : pictures) failures += Write(folder, p, manifest) ? 0 : 1;
  std::fclose(manifest);
  return failures ? 1 : 0;
}

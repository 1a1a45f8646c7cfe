// film_dump PREFIX [frame] [resolution] [negative|positive|mono] [seed] [clean]
// Writes PREFIX_rgb.ppm and PREFIX_ir.pgm (16-bit, noiseless transmittance)
// of one synthetic frame.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SyntheticFilm.h"

using namespace tvx::film;

namespace {

bool WritePnm(const std::string& path, const char* magic, uint32_t w, uint32_t h, int spp,
              const std::vector<uint16_t>& rows, int channels, int first) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "%s\n%u %u\n65535\n", magic, w, h);
  std::vector<unsigned char> line(size_t(w) * spp * 2);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x)
      for (int s = 0; s < spp; ++s) {
        const uint16_t v = rows[(size_t(y) * w + x) * channels + first + s];
        line[(size_t(x) * spp + s) * 2] = uint8_t(v >> 8);  // PNM is big-endian
        line[(size_t(x) * spp + s) * 2 + 1] = uint8_t(v);
      }
    std::fwrite(line.data(), 1, line.size(), f);
  }
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: film_dump PREFIX [frame] [dpi] [negative|positive|mono] [seed] [clean]\n");
    return 2;
  }
  const std::string prefix = argv[1];
  const int frame = argc > 2 ? std::atoi(argv[2]) : 1;
  const uint32_t dpi = argc > 3 ? uint32_t(std::atoi(argv[3])) : 1350;
  FilmSpec spec;
  if (argc > 4 && std::strcmp(argv[4], "positive") == 0) spec.type = FilmType::Positive;
  if (argc > 4 && std::strcmp(argv[4], "mono") == 0) spec.type = FilmType::Monochrome;
  if (argc > 5) spec.seed = std::strtoull(argv[5], nullptr, 10);
  RowOptions options;
  options.sensor = false;
  options.defects = !(argc > 6 && std::strcmp(argv[6], "clean") == 0);

  SyntheticFilm film(spec);
  FilmWindow window(film, {dpi, 0, 0, 4});
  const uint32_t w = window.width(), h = film.FrameSizeAt(dpi).height;
  std::vector<uint16_t> rows(size_t(w) * h * 4);
  window.Rows(frame, 0, h, options, rows.data());
  const bool ok = WritePnm(prefix + "_rgb.ppm", "P6", w, h, 3, rows, 4, 0) &&
                  WritePnm(prefix + "_ir.pgm", "P5", w, h, 1, rows, 4, 3);
  std::printf("%s: %u x %u\n", ok ? "written" : "failed", w, h);
  return ok ? 0 : 1;
}

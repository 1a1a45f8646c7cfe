// Generates whole 5400 dpi frames with infrared, raw sensor data and
// defects, and prints the time per frame and the rate in MB/s of 16-bit
// RGBI data.
#include <chrono>
#include <cstdio>
#include <vector>

#include "SyntheticFilm.h"

using namespace tvx::film;

int main() {
  SyntheticFilm film(FilmSpec{});
  FilmWindow window(film, {5400, 0, 0, 4});
  const uint32_t h = film.FrameSizeAt(5400).height;
  const uint32_t band = 64;
  std::vector<uint16_t> rows(size_t(window.width()) * 4 * band);
  for (int frame = 1; frame <= 2; ++frame) {
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t y = 0; y < h; y += band)
      window.Rows(frame, y, std::min(h, y + band), RowOptions{}, rows.data());
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double mb = double(window.width()) * h * 4 * 2 / 1e6;
    std::printf("frame %d: %u x %u RGBI 16-bit, %.0f MB in %.2f s = %.0f MB/s\n", frame,
                window.width(), h, mb, s, mb / s);
  }
  return 0;
}

// Generates whole 5400 dpi frames with infrared, raw sensor data and
// defects, and prints for each its scene, the time (wall and processor) and
// the rate in MB/s of 16-bit RGBI data.
//   film_bench [chart|photos|mixed] [frames]     (default: mixed, 2 frames)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "SyntheticFilm.h"

using namespace tvx::film;

int main(int argc, char** argv) {
  FilmSpec spec;
  struct Choice {
    const char* name;
    SceneChoice scenes;
  };
  static const Choice kChoices[] = {{"chart", SceneChoice::Chart},
                                    {"photos", SceneChoice::Photos},
                                    {"mixed", SceneChoice::Mixed}};
  bool known = argc < 2;
  for (const Choice& c : kChoices)
    if (argc > 1 && std::strcmp(argv[1], c.name) == 0) spec.scenes = c.scenes, known = true;
  const int frames = argc > 2 ? std::atoi(argv[2]) : 2;
  if (!known || frames < 1) {
    std::fprintf(stderr, "usage: film_bench [chart|photos|mixed] [frames]\n");
    return 2;
  }
  SyntheticFilm film(spec);
  if (spec.scenes != SceneChoice::Chart && film.photos().empty())
    std::printf("no photographs in %s: every frame shows the chart\n",
                InstalledSceneFolder().c_str());
  FilmWindow window(film, {5400, 0, 0, 4});
  const uint32_t h = film.FrameSizeAt(5400).height;
  const uint32_t band = 64;
  std::vector<uint16_t> rows(size_t(window.width()) * 4 * band);
  for (int frame = 1; frame <= std::min(frames, film.frameCount()); ++frame) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    for (uint32_t y = 0; y < h; y += band)
      window.Rows(frame, y, std::min(h, y + band), RowOptions{}, rows.data());
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Processor time of this process: less disturbed by other work on a
    // shared machine (on Windows the runtime's clock counts wall time).
    const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const int photo = film.PhotoOf(frame);
    const double mb = double(window.width()) * h * 4 * 2 / 1e6;
    std::printf("frame %d (%s): %u x %u RGBI 16-bit, %.0f MB in %.2f s = %.0f MB/s "
                "(processor time %.2f s)\n",
                frame, photo < 0 ? "chart" : film.photos()[size_t(photo)].name.c_str(),
                window.width(), h, mb, s, mb / s, cpu);
  }
  return 0;
}

// Whole frames of synthetic film held in memory, for the benchmarks of the
// processing libraries, so that they measure their quality on the test
// chart and on photographs alike: the frame as the scanner sees it
// (noiseless transmittance with grain, fading, dust and hairs), the same
// frame without dust and hairs, and the ground truth (no grain, fading, dust
// or hairs), each as R, G, B, infrared per pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SyntheticFilm.h"

namespace tvx::film {

struct FilmFrame {
  std::string scene;             // "chart" or the photograph's name
  uint32_t width = 0, height = 0;
  std::vector<uint16_t> film;    // as scanned
  std::vector<uint16_t> clean;   // without dust and hairs
  std::vector<uint16_t> truth;   // ground truth (empty unless asked for)
  std::vector<uint8_t> defect;   // 1 where dust or a hair takes light away
};

// Every row of a frame at `dpi` in one block, `channels` (3 or 4) samples
// per pixel.
std::vector<uint16_t> FrameRows(const SyntheticFilm& film, uint32_t dpi, int frame,
                                const RowOptions& options, int channels = 4);

// A whole frame of `spec`'s film at `dpi` showing `scene`: "chart", "photo"
// (the first photograph) or a photograph's name ("astronaut", "rocket",
// "motorcycle_left", "hubble_deep_field"). False, with the reason in
// `error`, when the scene is unknown or the photographs are not installed.
bool MakeFilmFrame(const std::string& scene, FilmSpec spec, uint32_t dpi, bool withTruth,
                   FilmFrame* out, std::string* error);

}  // namespace tvx::film

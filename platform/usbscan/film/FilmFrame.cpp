/*
 * Renders one frame of synthetic film to memory in several versions that differ pixel for pixel
 * only by what was switched off. The scene name picks a frame number, and each version is then
 * rendered from that same frame.
 */
#include "FilmFrame.h"

#include <algorithm>

namespace tvx::film {
std::vector<uint16_t> FrameRows(const SyntheticFilm& film, uint32_t dpi, int frame,
                                const RowOptions& options, int channels) {
  FilmWindow window(film, {dpi, 0, 0, channels});
  const uint32_t height = film.FrameSizeAt(dpi).height;
  std::vector<uint16_t> rows(size_t(window.width()) * height * window.channels());
  window.Rows(frame, 0, height, options, rows.data());
  return rows;
}

bool MakeFilmFrame(const std::string& scene, FilmSpec spec, uint32_t dpi, bool withTruth,
                   FilmFrame* out, std::string* error) {
  // Must precede building the film: Photos leaves no frame to the chart, Chart loads no
  // photographs.
  spec.scenes = scene == "chart" ? SceneChoice::Chart : SceneChoice::Photos;
  const SyntheticFilm film(spec);
  int frame = 0;
  // Frames count from 1, so 0 means not found; "photo" takes frame 1, whose picture depends on the
  // seed.
  for (int f = 1; f <= film.frameCount() && frame == 0; ++f) {
    const int photo = film.PhotoOf(f);
    if (photo < 0 ? scene == "chart" : scene == "photo" || film.photos()[size_t(photo)].name == scene)
      frame = f;
  }
  if (frame == 0) {
    *error = film.photos().empty() && scene != "chart"
                 ? "no photographs in " + InstalledSceneFolder() + " (scripts/setup.sh makes them)"
                 : "no scene \"" + scene + "\": chart, photo, or a photograph's name";
    return false;
  }
  const int photo = film.PhotoOf(frame);
  out->scene = photo < 0 ? "chart" : film.photos()[size_t(photo)].name;
  const FrameSize size = film.FrameSizeAt(dpi);
  out->width = size.width;
  out->height = size.height;
  RowOptions options;
  options.sensor = false;
  out->film = FrameRows(film, dpi, frame, options);
  options.defects = false;
  out->clean = FrameRows(film, dpi, frame, options);
  out->truth.clear();
  // Seed and scenes are unchanged, so the same frame number shows the same picture.
  if (withTruth) out->truth = FrameRows(SyntheticFilm(GroundTruthOf(spec)), dpi, frame, options);
  const size_t pixels = size_t(size.width) * size.height;
  out->defect.assign(pixels, 0);
  // Grain repeats exactly, so any difference is a defect; dust over a slide mount, already 0,
  // stays unmarked.
  for (size_t i = 0; i < pixels; ++i)
    out->defect[i] = !std::equal(&out->film[i * 4], &out->film[i * 4] + 4, &out->clean[i * 4]);
  return true;
}

}  // namespace tvx::film

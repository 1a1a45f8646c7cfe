// Writes synthetic film to look at.
//   film_dump frame PREFIX [options]  PREFIX_rgb.ppm and PREFIX_ir.pgm: one
//       frame's noiseless transmittance, 16-bit (with --scanned: PREFIX.ppm,
//       the plain conversion, 8-bit)
//   film_dump sheet PREFIX [options]  PREFIX.ppm: a contact sheet of the
//       strip, its frames side by side, reduced, in three rows: the film as
//       the lamp shows it, its infrared, and the plain conversion
// Options: --film negative|positive|mono, --scenes chart|photos|mixed,
// --holder strip|slides|aps, --frame N (frame), --frames N (sheet: how many
// from the first; 6), --dpi N (frame 1350, sheet 338), --seed N,
// --fading PERCENT, --clean (no dust or hairs), --scanned (frame).
//
// The plain conversion is what a scanner's host does with no corrections
// asked for: a negative's densities above the film base turned back into
// scene light from the frame's own white point, a positive's light taken as
// it is; both gamma-encoded for a screen.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "FilmFrame.h"
#include "SyntheticFilm.h"

using namespace tvx::film;

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// A binary PNM file: 8-bit samples, or 16-bit ones most significant byte
// first.
bool WritePnm(const std::string& path, int channels, uint32_t w, uint32_t h,
              const std::vector<uint16_t>& samples, bool sixteen) {
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
  if (!f) return false;
  std::fprintf(f.get(), "%s\n%u %u\n%u\n", channels == 3 ? "P6" : "P5", w, h,
               sixteen ? 65535u : 255u);
  std::vector<uint8_t> bytes(samples.size() * (sixteen ? 2 : 1));
  for (size_t i = 0; i < samples.size(); ++i) {
    if (sixteen) tvx::StoreBE16(&bytes[2 * i], samples[i]);
    else bytes[i] = uint8_t(samples[i]);
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
  return std::fclose(f.release()) == 0 && written;
}

uint16_t Encode8(double linear) {
  return uint16_t(std::lround(255.0 * std::pow(std::clamp(linear, 0.0, 1.0), 1 / 2.2)));
}

// One frame's rows: 16-bit transmittance, R, G, B, infrared.
struct Frame {
  uint32_t width = 0, height = 0;
  std::vector<uint16_t> rgbi;
};

Frame MakeFrame(const SyntheticFilm& film, int frame, uint32_t dpi, bool defects) {
  RowOptions options;
  options.sensor = false;
  options.defects = defects;
  const FrameSize size = film.FrameSizeAt(dpi);
  return {size.width, size.height, FrameRows(film, dpi, frame, options)};
}

// The plain conversion to 8-bit RGB. The white point of a negative is the
// densest 0.5 % of the middle of the frame, per channel, as a host's
// analysis would leave it with nothing else to go on.
std::vector<uint16_t> Convert(const SyntheticFilm& film, const Frame& f) {
  float base[4];
  film.BaseTransmittance(base);
  const size_t pixels = size_t(f.width) * f.height;
  std::vector<uint16_t> out(pixels * 3);
  if (film.spec().type == FilmType::Positive) {
    for (size_t i = 0; i < pixels; ++i)
      for (int c = 0; c < 3; ++c) out[i * 3 + c] = Encode8(f.rgbi[i * 4 + c] / 65535.0 / base[c]);
    return out;
  }
  // Densities above the base; the scene's light goes as 10^(d / gamma).
  constexpr double kGamma = 0.6;
  std::vector<float> density(pixels * 3);
  for (size_t i = 0; i < pixels; ++i)
    for (int c = 0; c < 3; ++c)
      density[i * 3 + c] = float(std::log10(
          std::max(double(base[c]), 1e-6) / std::max(f.rgbi[i * 4 + c] / 65535.0, 1e-6)));
  double white[3];
  for (int c = 0; c < 3; ++c) {
    std::vector<float> middle;
    for (uint32_t y = f.height / 10; y < f.height - f.height / 10; ++y)
      for (uint32_t x = f.width / 10; x < f.width - f.width / 10; ++x)
        middle.push_back(density[(size_t(y) * f.width + x) * 3 + c]);
    if (middle.empty()) middle.push_back(1);
    const size_t k = middle.size() - 1 - middle.size() / 200;
    std::nth_element(middle.begin(), middle.begin() + long(k), middle.end());
    white[c] = middle[k];
  }
  for (size_t i = 0; i < pixels; ++i)
    for (int c = 0; c < 3; ++c)
      out[i * 3 + c] = Encode8(std::pow(10.0, (density[i * 3 + c] - white[c]) / kGamma));
  return out;
}

struct Options {
  FilmSpec spec;
  int frame = 1;
  int frames = 6;
  uint32_t dpi = 0;
  bool defects = true;
  bool scanned = false;
};

template <typename T>
struct Named {
  const char* name;
  T value;
};
constexpr Named<FilmType> kFilms[] = {{"negative", FilmType::ColourNegative},
                                      {"positive", FilmType::Positive},
                                      {"mono", FilmType::Monochrome}};
constexpr Named<SceneChoice> kScenes[] = {{"chart", SceneChoice::Chart},
                                          {"photos", SceneChoice::Photos},
                                          {"mixed", SceneChoice::Mixed}};
constexpr Named<HolderKind> kHolders[] = {{"strip", HolderKind::Strip35},
                                          {"slides", HolderKind::MountedSlides},
                                          {"aps", HolderKind::Aps}};

template <typename T, size_t N>
bool Lookup(const Named<T> (&table)[N], const char* name, T* value) {
  for (const Named<T>& e : table)
    if (std::strcmp(e.name, name) == 0) {
      *value = e.value;
      return true;
    }
  return false;
}

bool Parse(int argc, char** argv, Options* o) {
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--clean") o->defects = false;
    else if (a == "--scanned") o->scanned = true;
    else if (next == nullptr) return false;
    else if (a == "--film" && Lookup(kFilms, next, &o->spec.type)) ++i;
    else if (a == "--scenes" && Lookup(kScenes, next, &o->spec.scenes)) ++i;
    else if (a == "--holder" && Lookup(kHolders, next, &o->spec.holder)) ++i;
    else if (a == "--frame") o->frame = std::atoi(argv[++i]);
    else if (a == "--frames") o->frames = std::atoi(argv[++i]);
    else if (a == "--dpi") o->dpi = uint32_t(std::atoi(argv[++i]));
    else if (a == "--seed") o->spec.seed = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--fading") o->spec.fading = float(std::atof(argv[++i]) / 100);
    else return false;
  }
  return o->frame >= 1 && o->frames >= 1 && (o->dpi == 0 || (o->dpi >= 50 && o->dpi <= 5400));
}

// The strip's frames side by side in three rows, on a dark ground.
bool WriteSheet(const SyntheticFilm& film, const Options& o, const std::string& path) {
  constexpr uint32_t kGap = 8;
  const uint32_t dpi = o.dpi ? o.dpi : 338;
  const int count = std::min(o.frames, film.frameCount());
  const FrameSize size = film.FrameSizeAt(dpi);
  const uint32_t w = count * size.width + (count + 1) * kGap;
  const uint32_t h = 3 * size.height + 4 * kGap;
  std::vector<uint16_t> sheet(size_t(w) * h * 3, 24);
  for (int i = 0; i < count; ++i) {
    const Frame f = MakeFrame(film, i + 1, dpi, o.defects);
    const std::vector<uint16_t> scanned = Convert(film, f);
    const uint32_t left = kGap + i * (size.width + kGap);
    for (uint32_t y = 0; y < f.height; ++y)
      for (uint32_t x = 0; x < f.width; ++x) {
        const size_t p = size_t(y) * f.width + x;
        for (int row = 0; row < 3; ++row) {
          uint16_t* s = &sheet[(size_t(kGap + row * (size.height + kGap) + y) * w + left + x) * 3];
          for (int c = 0; c < 3; ++c) {
            if (row == 0) s[c] = Encode8(f.rgbi[p * 4 + c] / 65535.0);
            else if (row == 1) s[c] = Encode8(f.rgbi[p * 4 + 3] / 65535.0);
            else s[c] = scanned[p * 3 + c];
          }
        }
      }
    const int photo = film.PhotoOf(i + 1);
    std::printf("frame %d: %s\n", i + 1, photo < 0 ? "chart" : film.photos()[size_t(photo)].name.c_str());
  }
  return WritePnm(path, 3, w, h, sheet, false);
}

bool WriteFrame(const SyntheticFilm& film, const Options& o, const std::string& prefix) {
  const Frame f = MakeFrame(film, o.frame, o.dpi ? o.dpi : 1350, o.defects);
  if (o.scanned) return WritePnm(prefix + ".ppm", 3, f.width, f.height, Convert(film, f), false);
  const size_t pixels = size_t(f.width) * f.height;
  std::vector<uint16_t> rgb(pixels * 3), ir(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = f.rgbi[i * 4 + c];
    ir[i] = f.rgbi[i * 4 + 3];
  }
  return WritePnm(prefix + "_rgb.ppm", 3, f.width, f.height, rgb, true) &&
         WritePnm(prefix + "_ir.pgm", 1, f.width, f.height, ir, true);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const std::string what = argc > 1 ? argv[1] : "";
  if (argc < 3 || (what != "frame" && what != "sheet") || !Parse(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: film_dump frame|sheet PREFIX [--film negative|positive|mono]\n"
                 "         [--scenes chart|photos|mixed] [--holder strip|slides|aps]\n"
                 "         [--frame N] [--frames N] [--dpi N] [--seed N] [--fading PERCENT]\n"
                 "         [--clean] [--scanned]\n");
    return 2;
  }
  SyntheticFilm film(o.spec);
  if (o.spec.scenes != SceneChoice::Chart && film.photos().empty())
    std::printf("no photographs in %s: every frame shows the chart\n",
                InstalledSceneFolder().c_str());
  const bool ok = what == "sheet" ? WriteSheet(film, o, std::string(argv[2]) + ".ppm")
                                  : WriteFrame(film, o, argv[2]);
  std::printf("%s\n", ok ? "written" : "failed");
  return ok ? 0 : 1;
}

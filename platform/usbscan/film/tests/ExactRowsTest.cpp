// The exact samples of a few rows of each kind of film, window and option,
// as hashes. The scanner library's and the programs' stored results come
// from these samples, so any change to how a row is made, even in the last
// bit of one sample, shows here first, with the case that changed.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SyntheticFilm.h"

namespace tvx::film {
namespace {

uint64_t Fnv(const std::vector<uint16_t>& samples) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (uint16_t s : samples) {
    h = (h ^ (s & 0xFF)) * 0x100000001B3ull;
    h = (h ^ (s >> 8)) * 0x100000001B3ull;
  }
  return h;
}

// A photograph with detail at every scale the fit sees: a colour ramp, a
// fine checker and a disc, so that a change in the filter's taps or in how
// kept rows combine moves the samples.
std::shared_ptr<const PhotoSet> TexturedPhoto() {
  Photo p;
  p.name = "textured";
  p.width = 96;
  p.height = 64;
  p.rgb.resize(size_t(p.width) * p.height * 3);
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      uint16_t* px = &p.rgb[(size_t(y) * p.width + x) * 3];
      const bool check = ((x / 3) ^ (y / 2)) & 1;
      const int dx = int(x) - 60, dy = int(y) - 30;
      const bool disc = dx * dx + dy * dy < 150;
      px[0] = uint16_t(x * 680);
      px[1] = uint16_t(check ? 52000 : 9000);
      px[2] = uint16_t(disc ? 1200 : 30000 + y * 500);
    }
  std::vector<Photo> photos;
  photos.push_back(std::move(p));
  return std::make_shared<const PhotoSet>(std::move(photos));
}

// One case: a plain colour negative with the chart, raw sensor data with
// dust and hairs, unless it says otherwise.
struct Case {
  Case(const char* name, const WindowSpec& window) : name(name), window(window) {}
  Case& Film(FilmType t, HolderKind h = HolderKind::Strip35) { return type = t, holder = h, *this; }
  Case& Photos() { return scenes = SceneChoice::Photos, *this; }
  Case& Rows(int f, uint32_t from, uint32_t to) { return frame = f, y0 = from, y1 = to, *this; }
  // Rows at positions along frame f from `first` on, 97 CCD units apart and
  // on past the frame's end, as an index read steps (RowAt).
  Case& AtPitch(int f, float first) { return frame = f, v = first, *this; }
  Case& Transmittance() { return options.sensor = false, *this; }
  Case& Clean() { return options.sensor = options.defects = false, *this; }
  Case& Sample(uint32_t n) { return options.sampleIndex = n, *this; }
  Case& Blur(float b) { return options.blur = b, *this; }
  Case& Exposure(float r, float g, float b, float ir) {
    options.exposure[0] = r, options.exposure[1] = g, options.exposure[2] = b, options.exposure[3] = ir;
    return *this;
  }
  Case& Grain(float g) { return grain = g, *this; }
  Case& Aged(float fade, float ev0, float red, float base) {
    return fading = fade, ev = ev0, castRed = red, baseDensity = base, *this;
  }
  // Windows builds (both targets alike), then the native build: the film's
  // curves, exposure and photograph filter call the C runtime's pow, log10,
  // exp2 and sin, whose last bits differ between the two runtimes.
  Case& Hashes(uint64_t windows, uint64_t native) { return windowsHash = windows, nativeHash = native, *this; }

  const char* name;
  WindowSpec window;
  FilmType type = FilmType::ColourNegative;
  HolderKind holder = HolderKind::Strip35;
  SceneChoice scenes = SceneChoice::Chart;
  int frame = 1;
  uint32_t y0 = 0, y1 = 0;
  float v = 0;
  RowOptions options;
  float grain = 1, fading = 0, ev = 0, castRed = 0, baseDensity = 0;
  uint64_t windowsHash = 0, nativeHash = 0;
};

TEST(FilmExactRows, SamplesStayTheSame) {
  const auto photo = TexturedPhoto();
  const Case cases[] = {
      Case("negative, raw, infrared", {1350, 100, 700, 4}).Rows(3, 900, 916)
          .Hashes(0x2076068C07DA3F01ull, 0x0874C1951BEBD3E7ull),
      Case("negative, raw, RGB, third sample", {1350, 100, 701, 3}).Rows(3, 900, 916).Sample(2)
          .Hashes(0xE6EF8E54BBC78693ull, 0xE6EF8E54BBC78693ull),
      Case("positive, 5400 dpi, dust", {5400, 2000, 600, 4}).Film(FilmType::Positive)
          .Rows(1, 3000, 3024).Transmittance()
          .Hashes(0x2FD7B95DCF526E27ull, 0x2FD7B95DCF526E27ull),
      Case("monochrome APS, clean", {2700, 0, 0, 4, 0, 552})
          .Film(FilmType::Monochrome, HolderKind::Aps).Rows(5, 1500, 1510).Clean()
          .Hashes(0x575FE4915D277FFDull, 0x575FE4915D277FFDull),
      Case("monochrome, raw, RGB", {2000, 300, 900, 3}).Film(FilmType::Monochrome)
          .Rows(2, 700, 712).Sample(1).Hashes(0xD10EEA74D597B438ull, 0xD10EEA74D597B438ull),
      Case("slides, mount and exposure", {675, 0, 0, 4})
          .Film(FilmType::Positive, HolderKind::MountedSlides).Rows(2, 0, 60)
          .Exposure(0.6f, 0.8f, 1.0f, 0.5f).Hashes(0xF5A5DF3DC6357DF3ull, 0x7BCB6480CC31EBEFull),
      Case("faded, cast, dense base, blurred", {1800, 0, 0, 4, 1200}).Rows(2, 1000, 1012)
          .Blur(1.5f).Aged(0.4f, -1.0f, 0.3f, 0.3f)
          .Hashes(0x91ED0300E2431EFDull, 0xB8BFB7D38505C9F7ull),
      Case("5400 dpi, blurred by a fraction", {5400, 1000, 1500, 4}).Rows(1, 4000, 4006).Blur(4.3f)
          .Hashes(0x6832BCE475FFB26Bull, 0x0480D53F01A059AFull),
      Case("over-exposed negative", {900, 0, 0, 3}).Rows(4, 400, 420).Transmittance()
          .Aged(0, 1.5f, 0, 0).Hashes(0xE1A9077BD2E34298ull, 0x63A2268A51051683ull),
      Case("no grain", {4000, 500, 1200, 4}).Rows(6, 2100, 2110).Grain(0)
          .Hashes(0x5BD5BFEF2CADEA78ull, 0x5BD5BFEF2CADEA78ull),
      Case("rows past the frame", {2700, 0, 0, 4}).Rows(1, 3880, 3896)
          .Hashes(0x4DFD515F1DD50897ull, 0x4DFD515F1DD50897ull),
      Case("chart's mark, positive, clean", {1350, 0, 700, 4}).Film(FilmType::Positive).Rows(1, 1700, 1862)
          .Clean().Hashes(0x89B60C5F750582A8ull, 0x5D25A458BFD55D83ull),
      Case("photograph, 5400 dpi", {5400, 1500, 1200, 4}).Photos().Rows(1, 3500, 3520)
          .Hashes(0x6537581BCE2DD003ull, 0x99CC5CAA945837F6ull),
      Case("photograph, small and squat", {338, 0, 0, 4, 675}).Film(FilmType::Positive).Photos()
          .Rows(2, 100, 140).Transmittance().Hashes(0xF5B3BD7671AE724Bull, 0xEBC56D8382E1CDD4ull),
      Case("photograph, blurred, monochrome", {2700, 0, 0, 3}).Film(FilmType::Monochrome).Photos()
          .Rows(3, 2000, 2008).Sample(1).Blur(2.5f)
          .Hashes(0x968CC073CD875A2Bull, 0x0C3207C53416CD24ull),
      Case("rows at a pitch", {675, 0, 0, 4, 675}).Photos().AtPitch(2, 3.5f)
          .Hashes(0xF756B24C05F12131ull, 0x7E35DDFC603C12B1ull),
  };
  bool failed = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilmSpec spec;
    spec.type = c.type;
    spec.holder = c.holder;
    spec.scenes = c.scenes;
    spec.seed = 11;
    spec.grain = c.grain;
    spec.fading = c.fading;
    spec.exposure[(c.frame - 1) % kExposurePattern].ev = c.ev;
    spec.exposure[(c.frame - 1) % kExposurePattern].cast[0] = c.castRed;
    spec.baseDensity = c.baseDensity;
    if (c.scenes == SceneChoice::Photos) spec.photos = photo;
    const SyntheticFilm film(spec);
    FilmWindow window(film, c.window);
    const RowOptions& o = c.options;
    const size_t row = size_t(window.width()) * window.channels();
    std::vector<uint16_t> samples;
    if (c.y0 < c.y1) {
      samples.resize(row * (c.y1 - c.y0));
      window.Rows(c.frame, c.y0, c.y1, o, samples.data());
    } else {
      const float end = float(film.frameHeight5400()) + 200.0f;
      std::vector<uint16_t> one(row);
      uint32_t line = 0;
      for (float v = c.v; v < end; v += 97.0f, ++line) {
        window.RowAt(c.frame, v, line, o, one.data());
        samples.insert(samples.end(), one.begin(), one.end());
      }
    }
#if defined(_WIN32)
    const uint64_t expected = c.windowsHash;
#else
    const uint64_t expected = c.nativeHash;
#endif
    const uint64_t hash = Fnv(samples);
    EXPECT_EQ(hash, expected);
    if (hash != expected) {
      failed = true;
      std::printf("  %s: 0x%016" PRIX64 "ull\n", c.name, hash);
    }
  }
  EXPECT_FALSE(failed) << "the hashes printed above are what the rows give now";
}

}  // namespace
}  // namespace tvx::film

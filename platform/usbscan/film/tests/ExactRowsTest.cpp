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

struct Case {
  const char* name;
  FilmType type;
  HolderKind holder;
  SceneChoice scenes;
  WindowSpec window;
  int frame;
  uint32_t y0, y1;  // rows; y0 == y1: rows at `v` (RowAt) instead
  float v;          // with RowAt: the first row's position, then 97 CCD units apart
  bool defects, sensor;
  uint32_t sample;
  float blur;
  float exposure[4];
  float grain, fading, ev, castRed, baseDensity;
  // Windows builds (both targets alike), then the native build: the film's
  // curves, exposure and photograph filter call the C runtime's pow, log10,
  // exp2 and sin, whose last bits differ between the two runtimes.
  uint64_t windowsHash, nativeHash;
};

TEST(FilmExactRows, SamplesStayTheSame) {
  const auto photo = TexturedPhoto();
  const Case cases[] = {
      {"negative, raw, infrared", FilmType::ColourNegative, HolderKind::Strip35, SceneChoice::Chart,
       {1350, 100, 700, 4}, 3, 900, 916, 0, true, true, 0, 0, {1, 1, 1, 1}, 1, 0, 0, 0, 0,
       0x433B0A4A51D02729ull, 0x433B0A4A51D02729ull},
      {"negative, raw, RGB, third sample", FilmType::ColourNegative, HolderKind::Strip35,
       SceneChoice::Chart, {1350, 100, 701, 3}, 3, 900, 916, 0, true, true, 2, 0,
       {1, 1, 1, 1}, 1, 0, 0, 0, 0, 0xC9570E27416FF219ull, 0xA75772AAC6789F48ull},
      {"positive, 5400 dpi, dust", FilmType::Positive, HolderKind::Strip35, SceneChoice::Chart,
       {5400, 2000, 600, 4}, 1, 3000, 3024, 0, true, false, 0, 0, {1, 1, 1, 1}, 1, 0, 0, 0, 0,
       0x2FD7B95DCF526E27ull, 0x2FD7B95DCF526E27ull},
      {"monochrome APS, clean", FilmType::Monochrome, HolderKind::Aps, SceneChoice::Chart,
       {2700, 0, 0, 4, 0, 552}, 5, 1500, 1510, 0, false, false, 0, 0, {1, 1, 1, 1}, 1, 0, 0, 0,
       0, 0x575FE4915D277FFDull, 0x575FE4915D277FFDull},
      {"monochrome, raw, RGB", FilmType::Monochrome, HolderKind::Strip35, SceneChoice::Chart,
       {2000, 300, 900, 3}, 2, 700, 712, 0, true, true, 1, 0, {1, 1, 1, 1}, 1, 0, 0, 0, 0,
       0xFA4F4E3CE741336Dull, 0xFA4F4E3CE741336Dull},
      {"slides, mount and exposure", FilmType::Positive, HolderKind::MountedSlides,
       SceneChoice::Chart, {675, 0, 0, 4}, 2, 0, 60, 0, true, true, 0, 0,
       {0.6f, 0.8f, 1.0f, 0.5f}, 1, 0, 0, 0, 0, 0xA6C303BC94591FEDull, 0x69E8F71F96CF25BBull},
      {"faded, cast, dense base, blurred", FilmType::ColourNegative, HolderKind::Strip35,
       SceneChoice::Chart, {1800, 0, 0, 4, 1200}, 2, 1000, 1012, 0, true, true, 0, 1.5f,
       {1, 1, 1, 1}, 1, 0.4f, -1.0f, 0.3f, 0.3f, 0xE4A2647A55E25EE5ull, 0xE4A2647A55E25EE5ull},
      {"5400 dpi, blurred by a fraction", FilmType::ColourNegative, HolderKind::Strip35,
       SceneChoice::Chart, {5400, 1000, 1500, 4}, 1, 4000, 4006, 0, true, true, 0, 4.3f,
       {1, 1, 1, 1}, 1, 0, 0, 0, 0, 0xEFB444F7E019950Eull, 0xEFB444F7E019950Eull},
      {"over-exposed negative", FilmType::ColourNegative, HolderKind::Strip35,
       SceneChoice::Chart, {900, 0, 0, 3}, 4, 400, 420, 0, true, false, 0, 0, {1, 1, 1, 1},
       1, 0, 1.5f, 0, 0, 0xE1A9077BD2E34298ull, 0x63A2268A51051683ull},
      {"no grain", FilmType::ColourNegative, HolderKind::Strip35, SceneChoice::Chart,
       {4000, 500, 1200, 4}, 6, 2100, 2110, 0, true, true, 0, 0, {1, 1, 1, 1}, 0, 0, 0, 0, 0,
       0x2C7B748BE0FAD04Cull, 0x2C7B748BE0FAD04Cull},
      {"rows past the frame", FilmType::ColourNegative, HolderKind::Strip35, SceneChoice::Chart,
       {2700, 0, 0, 4}, 1, 3880, 3896, 0, true, true, 0, 0, {1, 1, 1, 1}, 1, 0, 0, 0, 0,
       0x59D0129C4D29FF21ull, 0x59D0129C4D29FF21ull},
      {"photograph, 5400 dpi", FilmType::ColourNegative, HolderKind::Strip35, SceneChoice::Photos,
       {5400, 1500, 1200, 4}, 1, 3500, 3520, 0, true, true, 0, 0, {1, 1, 1, 1}, 1, 0, 0, 0, 0,
       0x00DAED5718CE8CD7ull, 0x2D452E65FB23649Full},
      {"photograph, small and squat", FilmType::Positive, HolderKind::Strip35,
       SceneChoice::Photos, {338, 0, 0, 4, 675}, 2, 100, 140, 0, true, false, 0, 0,
       {1, 1, 1, 1}, 1, 0, 0, 0, 0, 0x049F0D0495069380ull, 0x424C5365FD460379ull},
      {"photograph, blurred, monochrome", FilmType::Monochrome, HolderKind::Strip35,
       SceneChoice::Photos, {2700, 0, 0, 3}, 3, 2000, 2008, 0, true, true, 1, 2.5f,
       {1, 1, 1, 1}, 1, 0, 0, 0, 0, 0xE7935F85E606974Aull, 0xCAF7AA3024ECDD7Eull},
      {"rows at a pitch", FilmType::ColourNegative, HolderKind::Strip35, SceneChoice::Photos,
       {675, 0, 0, 4, 675}, 2, 0, 0, 3.5f, true, true, 0, 0, {1, 1, 1, 1}, 1, 0, 0, 0, 0,
       0xE5D6A6E9DF2FE525ull, 0x75D052CE9E30CBD6ull},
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
    RowOptions o;
    o.defects = c.defects;
    o.sensor = c.sensor;
    o.sampleIndex = c.sample;
    o.blur = c.blur;
    for (int k = 0; k < 4; ++k) o.exposure[k] = c.exposure[k];
    const size_t row = size_t(window.width()) * window.channels();
    std::vector<uint16_t> samples;
    if (c.y0 < c.y1) {
      samples.resize(row * (c.y1 - c.y0));
      window.Rows(c.frame, c.y0, c.y1, o, samples.data());
    } else {
      // Along the whole frame and past its end, as an index read steps.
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

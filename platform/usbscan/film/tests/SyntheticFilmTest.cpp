#include "SyntheticFilm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "FilmRows.h"

namespace tvx::film {
namespace {

FilmSpec Spec(FilmType type, HolderKind holder = HolderKind::Strip35, uint64_t seed = 7) {
  FilmSpec s;
  s.type = type;
  s.holder = holder;
  s.seed = seed;
  return s;
}

TEST(SyntheticFilm, FrameSizesByHolderAndResolution) {
  const struct {
    HolderKind holder;
    uint32_t dpi, width, height;
    int frames;
  } cases[] = {{HolderKind::Strip35, 5400, 5184, 7776, 6},
               {HolderKind::Strip35, 2700, 2592, 3888, 6},
               {HolderKind::MountedSlides, 675, 648, 972, 4},
               {HolderKind::Aps, 5400, 3564, 6426, 40}};
  for (const auto& c : cases) {
    SyntheticFilm film(Spec(FilmType::Positive, c.holder));
    const FrameSize s = film.FrameSizeAt(c.dpi);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
    EXPECT_EQ(film.frameCount(), c.frames);
    EXPECT_EQ(FilmWindow(film, {c.dpi, 0, 0, 4}).width(), c.width);
  }
}

// Rows come out the same whatever order and grouping they are asked in, and
// from separate film objects of the same seed.
TEST(SyntheticFilm, RowsAreDeterministicInAnyOrder) {
  SyntheticFilm a(Spec(FilmType::ColourNegative)), b(Spec(FilmType::ColourNegative));
  FilmWindow wa(a, {1350, 100, 700, 4}), wb(b, {1350, 100, 700, 4});
  const size_t row = 700 * 4;
  std::vector<uint16_t> whole(row * 60), pieces(row * 60);
  wa.Rows(3, 900, 960, RowOptions{}, whole.data());
  wb.Rows(3, 930, 960, RowOptions{}, pieces.data() + row * 30);
  wb.Rows(3, 900, 930, RowOptions{}, pieces.data());
  EXPECT_EQ(whole, pieces);

  // Another sample of the same rows has fresh sensor noise only.
  RowOptions second;
  second.sampleIndex = 1;
  std::vector<uint16_t> again(row * 60);
  wa.Rows(3, 900, 960, second, again.data());
  size_t differ = 0;
  int maxDiff = 0;
  for (size_t i = 0; i < whole.size(); ++i) {
    differ += whole[i] != again[i];
    maxDiff = std::max(maxDiff, std::abs(int(whole[i]) - int(again[i])));
  }
  EXPECT_GT(differ, whole.size() / 2);
  EXPECT_LT(maxDiff, 2000);
}

TEST(SyntheticFilm, FramesAndSeedsDiffer) {
  SyntheticFilm a(Spec(FilmType::Positive, HolderKind::Strip35, 1));
  SyntheticFilm b(Spec(FilmType::Positive, HolderKind::Strip35, 2));
  const auto a1 = Frame(a, 338, 1, Clean()), a2 = Frame(a, 338, 2, Clean());
  const auto b1 = Frame(b, 338, 1, Clean());
  EXPECT_NE(a1, a2);
  EXPECT_NE(a1, b1);
}

// The unexposed film between frames: the orange mask of a negative, the
// black of a positive (clear to infrared), neutral silver-free base of a
// monochrome negative, and the opaque mount of a slide.
TEST(SyntheticFilm, FilmBaseOfEachType) {
  struct Case {
    FilmType type;
    HolderKind holder;
    void (*check)(const uint16_t* px);
  };
  const Case cases[] = {
      {FilmType::ColourNegative, HolderKind::Strip35,
       [](const uint16_t* p) {
         EXPECT_GT(p[0], p[1] + 10000);
         EXPECT_GT(p[1], p[2] + 5000);
         EXPECT_GT(p[3], 50000);
       }},
      {FilmType::Positive, HolderKind::Strip35,
       [](const uint16_t* p) {
         for (int c = 0; c < 3; ++c) EXPECT_LT(p[c], 100);
         EXPECT_GT(p[3], 20000);
       }},
      {FilmType::Monochrome, HolderKind::Strip35,
       [](const uint16_t* p) {
         EXPECT_EQ(p[0], p[1]);
         EXPECT_EQ(p[1], p[2]);
         EXPECT_EQ(p[3], p[0]);
       }},
      {FilmType::Positive, HolderKind::MountedSlides,
       [](const uint16_t* p) {
         for (int c = 0; c < 4; ++c) EXPECT_EQ(p[c], 0);
       }},
  };
  for (const Case& c : cases) {
    FilmSpec spec = Spec(c.type, c.holder);
    spec.grain = 0;
    SyntheticFilm film(spec);
    FilmWindow w(film, {675, 0, 0, 4});
    std::vector<uint16_t> row(size_t(w.width()) * 4);
    w.Rows(1, 0, 1, Clean(), row.data());  // the first row is outside the picture
    c.check(&row[size_t(w.width() / 2) * 4]);
  }
}

TEST(SyntheticFilm, PictureHasEdgesSaturatedPatchesAndDetail) {
  SyntheticFilm film(Spec(FilmType::Positive));
  const uint32_t dpi = 1350;
  const auto rows = Frame(film, dpi, 1, Clean());
  const uint32_t w = film.FrameSizeAt(dpi).width;
  size_t saturated[3] = {}, edges = 0;
  for (size_t i = 0; i + 1 < rows.size() / 4; ++i) {
    const uint16_t* p = &rows[i * 4];
    for (int c = 0; c < 3; ++c) {
      const int o1 = (c + 1) % 3, o2 = (c + 2) % 3;
      if (p[c] > 20 * std::max<int>(1, p[o1]) && p[c] > 20 * std::max<int>(1, p[o2]))
        ++saturated[c];
    }
    if ((i + 1) % w != 0 && std::abs(int(p[1]) - int(p[5])) > 8000) ++edges;
  }
  for (int c = 0; c < 3; ++c) EXPECT_GT(saturated[c], 1000u) << c;
  EXPECT_GT(edges, 2000u);
}

// Infrared sees through the dyes: near the base level everywhere in the
// picture, a little lower where the red-absorbing dye is dense.
TEST(SyntheticFilm, InfraredStaysNearBaseWithRedLeakage) {
  for (FilmType type : {FilmType::ColourNegative, FilmType::Positive}) {
    FilmSpec spec = Spec(type);
    spec.grain = 0;
    SyntheticFilm film(spec);
    float base[4];
    film.BaseTransmittance(base);
    const auto rows = Frame(film, 338, 2, Clean());
    double sumDense = 0, sumClear = 0;
    size_t nDense = 0, nClear = 0, far = 0, picture = 0;
    for (size_t i = 0; i < rows.size(); i += 4) {
      const double red = rows[i] / 65535.0, ir = rows[i + 3] / 65535.0;
      if (red * 65535 < 2) continue;  // unexposed positive border
      ++picture;
      if (ir < 0.7 * base[3] || ir > 1.02 * base[3]) ++far;
      if (red < 0.1 * base[0]) sumDense += ir, ++nDense;
      else if (red > 0.5 * base[0]) sumClear += ir, ++nClear;
    }
    ASSERT_GT(nDense, 100u);
    ASSERT_GT(nClear, 100u);
    EXPECT_LT(far, picture / 1000) << int(type);
    EXPECT_LT(sumDense / nDense, sumClear / nClear) << int(type);
  }
}

// Defects only take light away, in all four channels together, and the
// clean picture is the same frame without them.
TEST(SyntheticFilm, DefectsBlockAllFourChannels) {
  SyntheticFilm film(Spec(FilmType::ColourNegative, HolderKind::Strip35, 11));
  ASSERT_FALSE(film.Defects(1).empty());
  const auto clean = Frame(film, 1350, 1, Clean());
  const auto dirty = Frame(film, 1350, 1, Transmittance());
  size_t blocked = 0;
  for (size_t i = 0; i < clean.size(); i += 4) {
    for (int c = 0; c < 4; ++c) ASSERT_LE(dirty[i + c], clean[i + c]) << i;
    if (dirty[i] < clean[i] / 2) {
      ++blocked;
      for (int c = 1; c < 4; ++c) EXPECT_LT(dirty[i + c], clean[i + c] / 2 + 1) << i;
    }
  }
  EXPECT_GT(blocked, 50u);

  FilmSpec none = Spec(FilmType::ColourNegative, HolderKind::Strip35, 11);
  none.defects = false;
  SyntheticFilm spotless(none);
  EXPECT_TRUE(spotless.Defects(1).empty());
  EXPECT_EQ(Frame(spotless, 1350, 1, Transmittance()), clean);
}

// Dust specks are the size of dust on film, some 10 to 100 um across (a
// CCD pixel at 5400 dpi is 4.7 um), with large ones among them; hairs are
// thin fibres.
TEST(SyntheticFilm, DustIsTheSizeOfDust) {
  constexpr double kMicronsPerPixel = 25400.0 / 5400.0;
  double smallest = 1e9, largest = 0, thickest = 0;
  size_t specks = 0, large = 0;
  for (uint64_t seed : {1u, 11u, 12345u}) {
    SyntheticFilm film(Spec(FilmType::ColourNegative, HolderKind::Strip35, seed));
    for (int frame = 1; frame <= 6; ++frame)
      for (const Defect& d : film.Defects(frame)) {
        const double across = 2.0 * d.radius * kMicronsPerPixel;
        if (d.kind == Defect::Hair) {
          thickest = std::max(thickest, across);
          continue;
        }
        ++specks;
        large += across > 70.0;
        smallest = std::min(smallest, across);
        largest = std::max(largest, across);
      }
  }
  ASSERT_GT(specks, 100u);
  EXPECT_GE(smallest, 10.0);
  EXPECT_LE(largest, 100.0);
  EXPECT_GT(large, specks / 40) << "large specks among them";
  EXPECT_LE(thickest, 25.0);
}

// Grain is a property of the film: fine at full resolution, averaged away
// as pixels grow.
TEST(SyntheticFilm, GrainShrinksWithResolution) {
  auto spread = [](uint32_t dpi) {
    FilmSpec with = Spec(FilmType::ColourNegative), without = with;
    without.grain = 0;
    SyntheticFilm a(with), b(without);
    FilmWindow wa(a, {dpi, 0, 0, 3}), wb(b, {dpi, 0, 0, 3});
    const uint32_t y = a.FrameSizeAt(dpi).height / 2;
    std::vector<uint16_t> ra(size_t(wa.width()) * 3 * 8), rb(ra.size());
    wa.Rows(1, y, y + 8, Clean(), ra.data());
    wb.Rows(1, y, y + 8, Clean(), rb.data());
    double sum2 = 0;
    size_t n = 0;
    for (size_t i = 0; i < ra.size(); ++i) {
      if (rb[i] < 1000) continue;
      const double r = double(ra[i]) / rb[i] - 1.0;
      sum2 += r * r;
      ++n;
    }
    return std::sqrt(sum2 / n);
  };
  const double fine = spread(5400), coarse = spread(1350);
  EXPECT_GT(fine, 0.01);
  EXPECT_LT(fine, 0.03);
  EXPECT_GT(fine, 3 * coarse);
}

// Colour dyes are nearly transparent to infrared: a colour negative's
// infrared grain is the cyan dye's grain through the leak (the same clouds
// as the red channel's, at a fraction of their strength), which defect
// removal takes out with the red image; black-and-white film's silver
// shows its grain in the infrared in full.
TEST(SyntheticFilm, InfraredGrainIsTheRedGrainThroughTheLeak) {
  const struct {
    FilmType type;
    double lo, hi;  // infrared spread over red spread
  } cases[] = {{FilmType::ColourNegative, 0.06, 0.10}, {FilmType::Monochrome, 0.9, 1.1}};
  for (const auto& c : cases) {
    FilmSpec with = Spec(c.type), without = with;
    without.grain = 0;
    SyntheticFilm a(with), b(without);
    FilmWindow wa(a, {5400, 0, 0, 4}), wb(b, {5400, 0, 0, 4});
    const uint32_t y = a.FrameSizeAt(5400).height / 2;
    std::vector<uint16_t> ra(size_t(wa.width()) * 4 * 8), rb(ra.size());
    wa.Rows(1, y, y + 8, Clean(), ra.data());
    wb.Rows(1, y, y + 8, Clean(), rb.data());
    double red2 = 0, ir2 = 0, cross = 0;
    for (size_t i = 0; i + 3 < ra.size(); i += 4) {
      if (rb[i] < 1000 || rb[i + 3] < 1000) continue;
      const double r = double(ra[i]) / rb[i] - 1.0, ir = double(ra[i + 3]) / rb[i + 3] - 1.0;
      red2 += r * r;
      ir2 += ir * ir;
      cross += r * ir;
    }
    ASSERT_GT(red2, 0.0);
    const double ratio = std::sqrt(ir2 / red2);
    EXPECT_GT(ratio, c.lo) << int(c.type);
    EXPECT_LT(ratio, c.hi) << int(c.type);
    // The same clouds: the two fluctuations move together.
    EXPECT_GT(cross / std::sqrt(red2 * ir2), 0.8) << int(c.type);
  }
}

// Faded dyes are thinner, the cyan (red channel) most.
TEST(SyntheticFilm, FadingThinsTheDyesCyanFirst) {
  FilmSpec fresh = Spec(FilmType::Positive);
  fresh.grain = 0;
  fresh.defects = false;
  FilmSpec faded = fresh;
  faded.fading = 0.6f;
  const auto a = Frame(SyntheticFilm(fresh), 338, 1, Clean());
  const auto b = Frame(SyntheticFilm(faded), 338, 1, Clean());
  double lost[3] = {};
  for (size_t i = 0; i < a.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      if (a[i + c] > 0 && b[i + c] > 0) lost[c] += std::log10(double(b[i + c]) / a[i + c]);
  EXPECT_GT(lost[0], lost[2]);
  EXPECT_GT(lost[2], lost[1]);
  EXPECT_GT(lost[1], 0);
}

// A y resolution of its own: rows step along the film at it while pixels
// keep the x resolution. Rows at half the y resolution lie half-way between
// every other row of the square window.
TEST(SyntheticFilm, RowsStepAtTheYResolution) {
  FilmSpec spec = Spec(FilmType::Positive);
  spec.grain = 0;
  SyntheticFilm film(spec);
  WindowSpec square{2700, 0, 0, 3};
  WindowSpec squat = square;
  squat.yResolution = 1350;
  FilmWindow a(film, square), b(film, squat);
  ASSERT_EQ(a.width(), b.width());
  const size_t row = size_t(a.width()) * 3;
  std::vector<uint16_t> tall(row * 2), half(row), other(row);
  size_t between = 0, outside = 0, checked = 0;
  for (uint32_t y = 100; y < 1900; y += 45) {
    a.Rows(1, 2 * y, 2 * y + 2, Clean(), tall.data());
    b.Rows(1, y, y + 1, Clean(), half.data());
    a.Rows(1, y, y + 1, Clean(), other.data());
    for (size_t i = 0; i < row; ++i, ++checked) {
      const uint16_t lo = std::min(tall[i], tall[row + i]), hi = std::max(tall[i], tall[row + i]);
      between += half[i] >= lo && half[i] <= hi;
      outside += half[i] != other[i];
    }
  }
  EXPECT_GT(between, checked * 99 / 100);
  EXPECT_GT(outside, checked / 10) << "not simply the square window's row y";
  // Without a y resolution of its own, the rows are the square ones.
  WindowSpec same = square;
  same.yResolution = 2700;
  FilmWindow c(film, same);
  std::vector<uint16_t> r1(row), r2(row);
  a.Rows(2, 777, 778, RowOptions{}, r1.data());
  c.Rows(2, 777, 778, RowOptions{}, r2.data());
  EXPECT_EQ(r1, r2);
}

// Defocus: a blurred row keeps its mean and loses sharpness the more the
// larger the blur; a step edge spreads over the blur's width.
TEST(SyntheticFilm, BlurSoftensWithoutChangingTheLight) {
  FilmSpec spec = Spec(FilmType::Positive);
  spec.grain = 0;
  SyntheticFilm film(spec);
  FilmWindow w(film, {2700, 0, 0, 4});
  const uint32_t y = film.FrameSizeAt(2700).height / 2;
  const size_t n = w.width();
  auto row = [&](float blur) {
    RowOptions o = Clean();
    o.blur = blur;
    std::vector<uint16_t> r(n * 4);
    w.Rows(1, y, y + 1, o, r.data());
    return r;
  };
  auto laplacian = [&](const std::vector<uint16_t>& r) {
    double s = 0;
    for (size_t x = 1; x + 1 < n; ++x)
      for (int c = 0; c < 4; ++c)
        s += std::fabs(2.0 * r[x * 4 + c] - r[(x - 1) * 4 + c] - r[(x + 1) * 4 + c]);
    return s;
  };
  auto mean = [&](const std::vector<uint16_t>& r, int c) {
    double s = 0;
    for (size_t x = 0; x < n; ++x) s += r[x * 4 + c];
    return s / n;
  };
  const auto sharp = row(0);
  double previous = laplacian(sharp);
  for (float blur : {0.5f, 1.5f, 3.0f, 6.0f, 12.0f}) {
    SCOPED_TRACE(blur);
    const auto soft = row(blur);
    const double l = laplacian(soft);
    EXPECT_LT(l, previous);
    previous = l;
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(mean(soft, c), mean(sharp, c), 0.002 * mean(sharp, c) + 2);
  }

  // The film's left edge (mount to picture on a slide): sharp, it jumps
  // within a pixel or two; blurred by 16 CCD pixels (8 pixels at 2700), the
  // ramp takes several pixels.
  SyntheticFilm slides(Spec(FilmType::Positive, HolderKind::MountedSlides));
  FilmWindow s(slides, {2700, 0, 0, 4});
  auto ramp = [&](float blur) {
    RowOptions o = Clean();
    o.blur = blur;
    std::vector<uint16_t> r(size_t(s.width()) * 4);
    s.Rows(1, y, y + 1, o, r.data());
    // Infrared: within a quarter of its level anywhere in the picture, so
    // what lies between a twentieth and a half of it is the edge's ramp.
    const uint16_t top = r[size_t(200) * 4 + 3];
    int partial = 0;
    for (uint32_t x = 0; x < 200; ++x)
      partial += r[size_t(x) * 4 + 3] > top / 20 && r[size_t(x) * 4 + 3] < top / 2;
    return partial;
  };
  EXPECT_LE(ramp(0), 2);
  EXPECT_GE(ramp(16), 6);
}

}  // namespace
}  // namespace tvx::film

namespace tvx::film {
namespace {

// Exposure is set per frame and repeats every six frames; a cast moves only
// its own channel; the film-base density darkens the unexposed film.
TEST(SyntheticFilm, FrameExposureCastAndBaseDensity) {
  FilmSpec nominal;
  nominal.type = FilmType::Positive;
  nominal.scenes = SceneChoice::Chart;
  nominal.grain = 0;
  nominal.defects = false;
  nominal.seed = 7;
  FilmSpec spec = nominal;
  spec.exposure[1].ev = 1.0f;          // frame 2 (and 8): one stop over
  spec.exposure[2].cast[0] = -0.5f;    // frame 3: less red light
  EXPECT_TRUE(SameFilmSpec(nominal, nominal));
  EXPECT_FALSE(SameFilmSpec(nominal, spec));
  const SyntheticFilm a(nominal), b(spec);
  struct Case {
    int frame;
    int brighter[3];  // per channel: 1 brighter, 0 equal, -1 darker than nominal
  } cases[] = {{1, {0, 0, 0}}, {2, {1, 1, 1}}, {8, {1, 1, 1}}, {3, {-1, 0, 0}}};
  for (const Case& c : cases) {
    const auto x = Frame(a, 169, c.frame, Clean(), 3), y = Frame(b, 169, c.frame, Clean(), 3);
    for (int ch = 0; ch < 3; ++ch) {
      double sx = 0, sy = 0;
      bool monotone = true;
      for (size_t i = ch; i < x.size(); i += 3) {
        sx += x[i], sy += y[i];
        monotone &= c.brighter[ch] >= 0 ? y[i] >= x[i] : y[i] <= x[i];
      }
      EXPECT_TRUE(monotone) << c.frame << " channel " << ch;
      if (c.brighter[ch] == 0) EXPECT_EQ(sx, sy) << c.frame << " channel " << ch;
      else EXPECT_EQ(sy > sx, c.brighter[ch] > 0) << c.frame << " channel " << ch;
    }
  }

  FilmSpec negative;
  negative.grain = 0;
  FilmSpec dense = negative;
  dense.baseDensity = 0.5f;
  uint16_t base[2][3];
  int k = 0;
  for (const FilmSpec& s : {negative, dense}) {
    const SyntheticFilm film(s);
    FilmWindow w(film, {675, 0, 0, 3});
    std::vector<uint16_t> row(size_t(w.width()) * 3);
    w.Rows(1, 0, 1, Clean(), row.data());  // outside the picture: film base
    for (int ch = 0; ch < 3; ++ch) base[k][ch] = row[size_t(w.width() / 2) * 3 + ch];
    ++k;
  }
  for (int ch = 0; ch < 3; ++ch)
    EXPECT_NEAR(double(base[1][ch]) / base[0][ch], std::pow(10.0, -0.5), 0.002) << ch;
}

// A colour negative as a scanner sees it: behind the host's negative factors
// (the mask's red, green and blue transmittances taken as 0.65, 0.3 and 0.2)
// the orange mask lands below full scale in every channel, with room to
// spare; along the scene the three dye layers build density at nearly one
// rate (negative film is made so, or a grey scale exposed under or over
// would not print grey); and a frame exposed two stops over is denser than
// one a stop over everywhere the scene left more than film base, up to the
// scene's white.
TEST(SyntheticFilm, ColourNegativeMaskLayersAndLatitude) {
  FilmSpec nominal;
  nominal.type = FilmType::ColourNegative;
  nominal.scenes = SceneChoice::Chart;
  nominal.grain = 0;
  nominal.defects = false;
  const SyntheticFilm film(nominal);
  float base[4];
  film.BaseTransmittance(base);
  const double factors[3] = {1 / 0.65, 1 / 0.3, 1 / 0.2};
  for (int c = 0; c < 3; ++c) {
    EXPECT_LT(base[c] * factors[c], 0.9) << "channel " << c;
    EXPECT_GT(base[c] * factors[c], 0.6) << "channel " << c;
  }

  FilmSpec over = nominal, further = nominal;
  for (FrameExposure& e : over.exposure) e.ev = 1.0f;
  for (FrameExposure& e : further.exposure) e.ev = 2.0f;
  const SyntheticFilm oneStop(over), twoStops(further);
  const auto x = Frame(oneStop, 169, 1, Clean(), 3), y = Frame(twoStops, 169, 1, Clean(), 3);
  size_t picture = 0, denser = 0;
  double rate[3] = {};
  size_t rated = 0;
  for (size_t i = 0; i + 2 < x.size(); i += 3) {
    bool offBase = true, pictured = false;
    for (int c = 0; c < 3; ++c) {
      offBase &= x[i + c] < 0.8 * base[c] * 65535;
      pictured |= x[i + c] < 0.999 * base[c] * 65535;
    }
    if (!pictured) continue;
    ++picture;
    bool all = true;
    for (int c = 0; c < 3; ++c) all &= y[i + c] < x[i + c] || x[i + c] >= 0.999 * base[c] * 65535;
    denser += all;
    if (!offBase) continue;
    ++rated;
    for (int c = 0; c < 3; ++c) rate[c] += std::log10(double(x[i + c]) / y[i + c]);
  }
  ASSERT_GT(rated, 1000u);
  EXPECT_EQ(denser, picture) << "every pixel off the film base is denser a stop further over";
  for (int c : {0, 2}) {
    const double ratio = rate[c] / rate[1];
    EXPECT_GT(ratio, 0.92) << "channel " << c;
    EXPECT_LT(ratio, 1.08) << "channel " << c;
  }
}

}  // namespace
}  // namespace tvx::film

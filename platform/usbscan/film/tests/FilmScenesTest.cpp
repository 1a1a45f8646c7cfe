// Photographs as the frames' scenes: the scene files, the choice of scene
// per frame, and the fit of a photograph to a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "FilmFrame.h"
#include "FilmRows.h"
#include "SyntheticFilm.h"

namespace tvx::film {
namespace {

// A photograph made in memory: `paint` gives the linear light of pixel
// (x, y) in 0..1 per channel.
Photo MakePhoto(uint32_t w, uint32_t h,
                const std::function<void(uint32_t, uint32_t, float*)>& paint) {
  Photo p;
  p.name = "made";
  p.width = w;
  p.height = h;
  p.rgb.resize(size_t(w) * h * 3);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      float rgb[3];
      paint(x, y, rgb);
      for (int c = 0; c < 3; ++c)
        p.rgb[(size_t(y) * w + x) * 3 + c] = uint16_t(std::lround(rgb[c] * 65535.0f));
    }
  return p;
}

std::shared_ptr<const PhotoSet> SetOf(std::vector<Photo> photos) {
  return std::make_shared<const PhotoSet>(std::move(photos));
}

// Four plain photographs of different colours.
std::shared_ptr<const PhotoSet> FourPlainPhotos() {
  std::vector<Photo> photos;
  for (int i = 0; i < 4; ++i)
    photos.push_back(MakePhoto(30, 20, [i](uint32_t, uint32_t, float* rgb) {
      rgb[0] = 0.1f + 0.2f * i;
      rgb[1] = 0.5f;
      rgb[2] = 0.7f - 0.15f * i;
    }));
  return SetOf(std::move(photos));
}

FilmSpec Spec(FilmType type, SceneChoice scenes, std::shared_ptr<const PhotoSet> photos,
              uint64_t seed = 7) {
  FilmSpec s;
  s.type = type;
  s.scenes = scenes;
  s.photos = std::move(photos);
  s.seed = seed;
  return s;
}

std::string TempPath(const char* name) { return testing::TempDir() + name; }

// A scene file's bytes: header text, then 16-bit samples.
void WriteFile(const std::string& path, const std::string& header,
               const std::vector<uint16_t>& samples, size_t keepBytes = size_t(-1)) {
  std::vector<uint8_t> bytes(header.begin(), header.end());
  for (uint16_t v : samples) {
    bytes.push_back(0);
    bytes.push_back(0);
    StoreBE16(&bytes[bytes.size() - 2], v);
  }
  bytes.resize(std::min(bytes.size(), keepBytes));
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

TEST(ScenePhotos, ReadsSixteenBitFilesAndRefusesDamagedOnes) {
  const std::vector<uint16_t> two = {1, 258, 65535, 0, 4660, 43981};  // 2 x 1 pixels
  const std::string path = TempPath("scene-read.ppm");
  WriteFile(path, "P6\n# made by a test\n2 1\n65535\n", two);
  Photo photo;
  ASSERT_EQ(ReadPhoto(path, &photo), PhotoRead::Ok);
  EXPECT_EQ(photo.name, "scene-read");
  EXPECT_EQ(photo.width, 2u);
  EXPECT_EQ(photo.height, 1u);
  EXPECT_EQ(photo.rgb, two);
  // A comment longer than the first 4,096 bytes the header is looked for
  // in, or one that puts that part's end in the largest value or right
  // after the height.
  for (const size_t comment : {size_t(5000), size_t(4084), size_t(4088)}) {
    SCOPED_TRACE(comment);
    WriteFile(path, "P6\n#" + std::string(comment, 'x') + "\n2 1\n65535\n", two);
    Photo longHeader;
    ASSERT_EQ(ReadPhoto(path, &longHeader), PhotoRead::Ok);
    EXPECT_EQ(longHeader.rgb, two);
  }

  const struct {
    const char* what;
    const char* header;
    size_t keep;
  } damaged[] = {
      {"another kind of file", "P5\n2 1\n65535\n", size_t(-1)},
      {"8-bit samples", "P6\n2 1\n255\n", size_t(-1)},
      {"samples cut short", "P6\n2 1\n65535\n", 13 + 11},
      {"no pixels", "P6\n0 1\n65535\n", size_t(-1)},
      {"absurd width", "P6\n900000 1\n65535\n", size_t(-1)},
      {"header cut short", "P6\n2 1\n", size_t(-1)},
      {"no space before the width", "P62 1\n65535\n", size_t(-1)},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.what);
    WriteFile(path, d.header, two, d.keep);
    Photo kept = photo;
    EXPECT_EQ(ReadPhoto(path, &kept), PhotoRead::Damaged);
    EXPECT_EQ(kept.rgb, two);  // untouched
  }
  std::remove(path.c_str());
  EXPECT_EQ(ReadPhoto(path, &photo), PhotoRead::Missing);
}

TEST(ScenePhotos, LoadKeepsTheSceneOrderAndLeavesOutBadFiles) {
  const std::string folder = testing::TempDir() + "scene-set";
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  WriteFile(folder + "/hubble_deep_field.ppm", "P6 1 1 65535\n", {1, 2, 3});
  WriteFile(folder + "/astronaut.ppm", "P6 1 1 255\n", {1, 2, 3});
  WriteFile(folder + "/rocket.ppm", "P6 1 1 65535\n", {4, 5, 6});
  const PhotoSet set = PhotoSet::Load(folder);
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(set[0].name, "rocket");
  EXPECT_EQ(set[1].name, "hubble_deep_field");
  EXPECT_TRUE(PhotoSet::Load(folder + "/none").empty());
  std::filesystem::remove_all(folder);
}

// Mixed scenes keep the chart in frame 1 exactly, raw sensor data, dust and
// all; the later frames, and every frame with photographs only, show
// photographs. Without photographs every frame is the chart.
TEST(FilmScenes, TheChoiceDecidesWhichFramesShowPhotographs) {
  const auto photos = FourPlainPhotos();
  for (FilmType type : {FilmType::ColourNegative, FilmType::Positive, FilmType::Monochrome}) {
    SCOPED_TRACE(int(type));
    const SyntheticFilm chart(Spec(type, SceneChoice::Chart, photos));
    const SyntheticFilm mixed(Spec(type, SceneChoice::Mixed, photos));
    const SyntheticFilm only(Spec(type, SceneChoice::Photos, photos));
    const SyntheticFilm none(Spec(type, SceneChoice::Photos, SetOf({})));
    EXPECT_EQ(Frame(mixed, 338, 1, RowOptions{}), Frame(chart, 338, 1, RowOptions{}));
    EXPECT_NE(Frame(mixed, 338, 2, RowOptions{}), Frame(chart, 338, 2, RowOptions{}));
    EXPECT_EQ(Frame(none, 338, 2, RowOptions{}), Frame(chart, 338, 2, RowOptions{}));
    EXPECT_EQ(mixed.PhotoOf(1), -1);
    for (int f = 1; f <= 6; ++f) {
      EXPECT_EQ(chart.PhotoOf(f), -1);
      EXPECT_EQ(none.PhotoOf(f), -1);
      EXPECT_GE(only.PhotoOf(f), 0);
      EXPECT_EQ(mixed.PhotoOf(f) >= 0, f > 1);
    }
    // The dust is the film's, whatever the frame shows.
    ASSERT_EQ(mixed.Defects(2).size(), chart.Defects(2).size());
    EXPECT_EQ(mixed.Defects(2)[0].points, chart.Defects(2)[0].points);
  }
}

// Consecutive frames take the photographs in a fixed order; where the order
// starts follows the seed.
TEST(FilmScenes, PhotographsComeInAFixedOrderFromASeededStart) {
  const auto photos = FourPlainPhotos();
  std::set<int> starts;
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    const SyntheticFilm a(Spec(FilmType::ColourNegative, SceneChoice::Mixed, photos, seed));
    const SyntheticFilm b(Spec(FilmType::ColourNegative, SceneChoice::Mixed, photos, seed));
    const int first = a.PhotoOf(2);
    starts.insert(first);
    for (int f = 2; f <= 6; ++f) {
      EXPECT_EQ(a.PhotoOf(f), (first + f - 2) % 4) << seed;
      EXPECT_EQ(b.PhotoOf(f), a.PhotoOf(f));
    }
    const SyntheticFilm c(Spec(FilmType::ColourNegative, SceneChoice::Photos, photos, seed));
    for (int f = 1; f <= 6; ++f) EXPECT_EQ(c.PhotoOf(f), (c.PhotoOf(1) + f - 1) % 4);
  }
  EXPECT_GT(starts.size(), 1u);
}

// A landscape photograph on a 35 mm frame lies along the film: its rows
// run across the film (the window's pixels) and its columns along it (the
// window's rows), its top at the frame's first pixel and its left at the
// frame's top, so that exchanging the axes, as the programs do with the
// scanner's lines, shows it as taken. It is cropped about its centre to the
// picture's aspect: the green and blue bands at its far left and right are
// cut off.
TEST(FilmScenes, PhotographLiesAlongTheFilmCroppedAndUnmirrored) {
  const Photo photo = MakePhoto(72, 40, [](uint32_t x, uint32_t y, float* rgb) {
    static const float kColours[6][3] = {{0.8f, 0.02f, 0.02f},   // top left: red
                                         {0.8f, 0.8f, 0.8f},     // top right: white
                                         {0.2f, 0.2f, 0.2f},     // bottom left: grey
                                         {0.02f, 0.02f, 0.02f},  // bottom right: dark
                                         {0.02f, 0.9f, 0.02f},   // left side: green
                                         {0.02f, 0.02f, 0.9f}};  // right side: blue
    const int i = x < 5 ? 4 : x >= 67 ? 5 : (y >= 20) * 2 + (x >= 36);
    for (int c = 0; c < 3; ++c) rgb[c] = kColours[i][c];
  });
  for (HolderKind holder : {HolderKind::Strip35, HolderKind::MountedSlides}) {
    FilmSpec spec = Spec(FilmType::Positive, SceneChoice::Photos, SetOf({photo}));
    spec.holder = holder;
    spec.grain = 0;
    const SyntheticFilm film(spec);
    const uint32_t dpi = 675;
    const auto rows = Frame(film, dpi, 1, Clean());
    const FrameSize size = film.FrameSizeAt(dpi);
    // (fx, fy): the photograph's fractions, left to right and top to bottom.
    auto at = [&](double fx, double fy, int c) {
      const uint32_t x = uint32_t(fy * size.width), y = uint32_t(fx * size.height);
      return rows[(size_t(y) * size.width + x) * 4 + c] / 65535.0;
    };
    // Quadrant centres on positive film: light in, light through.
    EXPECT_GT(at(0.25, 0.25, 0), 10 * at(0.25, 0.25, 1));  // red
    EXPECT_GT(at(0.75, 0.25, 1), 0.5);                     // white
    EXPECT_NEAR(at(0.75, 0.25, 0), at(0.75, 0.25, 2), 0.01);
    EXPECT_GT(at(0.25, 0.75, 1), 20 * at(0.75, 0.75, 1));  // grey over dark
    EXPECT_LT(at(0.25, 0.75, 1), at(0.75, 0.25, 1) / 5);
    // Nothing of the bands cut off shows at the picture's left and right.
    // (Away from the quadrants' own edges, where the filter rings a little.)
    for (double fy : {0.1, 0.25, 0.35, 0.65, 0.75, 0.9})
      for (double fx : {0.06, 0.94}) {
        EXPECT_LT(at(fx, fy, 1), at(fx, fy, 0) + 0.02) << fx << " " << fy;
        EXPECT_LT(at(fx, fy, 2), at(fx, fy, 0) + 0.02) << fx << " " << fy;
      }
  }
}

// The chart's mark, seen the way the programs show the frame (the film's
// axes exchanged), is an upright, unmirrored "F": white cells where the
// letter has them on a black plate, on strips and on slides. No turn or
// mirror of the letter is the letter.
TEST(FilmScenes, TheChartsMarkReadsAsAnUprightF) {
  static const char* const kF[7] = {"#####", "#....", "#....", "####.", "#....", "#....", "#...."};
  for (HolderKind holder : {HolderKind::Strip35, HolderKind::MountedSlides, HolderKind::Aps}) {
    FilmSpec spec = Spec(FilmType::Positive, SceneChoice::Chart, nullptr);
    spec.holder = holder;
    const SyntheticFilm film(spec);
    RowOptions scene;
    scene.scene = true;
    const uint32_t dpi = 1350;
    const auto rows = Frame(film, dpi, 1, scene);
    const FrameSize size = film.FrameSizeAt(dpi);
    const float W = float(film.frameWidth5400()), H = float(film.frameHeight5400());
    const float cell = 0.0115f * H, u0 = 0.1f * W, v0 = 0.876f * H;
    // The light at the centre of cell (column, row) of the plate, columns
    // left to right as seen (along the film), rows top to bottom (across).
    auto light = [&](int column, int row) {
      const float u = u0 + (row + 0.5f) * cell, v = v0 + (column + 0.5f) * cell;
      const uint32_t x = uint32_t(u * dpi / 5400), y = uint32_t(v * dpi / 5400);
      return rows[(size_t(y) * size.width + x) * 4 + 1] / 65535.0;
    };
    std::string seen;
    for (int row = 0; row < 9; ++row) {
      for (int column = 0; column < 7; ++column) {
        const double l = light(column, row);
        EXPECT_TRUE(l < 0.02 || l > 0.85) << column << " " << row << ": " << l;
        seen += l > 0.5 ? '#' : '.';
      }
      seen += '\n';
    }
    std::string expected = ".......\n";
    for (const char* line : kF) expected += std::string(".") + line + ".\n";
    expected += ".......\n";
    EXPECT_EQ(seen, expected) << int(holder);
  }
  // The letter against its seven turns and mirrors.
  std::vector<std::string> cells(7);
  for (int r = 0; r < 7; ++r) cells[size_t(r)] = kF[r];
  auto mirrored = [](std::vector<std::string> g) {
    for (std::string& line : g) std::reverse(line.begin(), line.end());
    return g;
  };
  auto turned = [](const std::vector<std::string>& g) {  // a quarter to the right
    std::vector<std::string> t(g[0].size(), std::string(g.size(), ' '));
    for (size_t r = 0; r < g.size(); ++r)
      for (size_t c = 0; c < g[0].size(); ++c) t[c][g.size() - 1 - r] = g[r][c];
    return t;
  };
  std::vector<std::string> g = cells;
  for (int k = 0; k < 8; ++k) {
    if (k == 4) g = mirrored(cells);
    if (k != 0) {
      EXPECT_NE(g, cells) << k;
    }
    g = turned(g);
  }
}

// The filter keeps flat light flat up to the photograph's edges at any
// resolution, shows fine detail when it enlarges and averages it away where
// a pixel covers several photograph pixels instead of aliasing.
TEST(FilmScenes, FitKeepsFlatLightAndDoesNotAlias) {
  for (double stretch : {1.0, 1.7, 6.0})
    for (double centre : {0.2, 0.5, 9.37, 19.9}) {
      int32_t first = -1;
      std::vector<float> w(size_t(LanczosTapCount(stretch, 20)));
      LanczosTaps(centre, stretch, 20, int(w.size()), &first, w.data());
      double sum = 0;
      for (float v : w) sum += v;
      EXPECT_NEAR(sum, 1.0, 1e-5) << stretch << " " << centre;
      EXPECT_GE(first, 0);
      EXPECT_LE(first + int(w.size()), 20);
    }

  const Photo flat = MakePhoto(40, 60, [](uint32_t, uint32_t, float* rgb) {
    rgb[0] = rgb[1] = rgb[2] = 0.3f;
  });
  // A checkerboard of single photograph pixels, 600 × 900 (about the
  // picture's aspect).
  const Photo fine = MakePhoto(600, 900, [](uint32_t x, uint32_t y, float* rgb) {
    rgb[0] = rgb[1] = rgb[2] = (x + y) % 2 ? 0.9f : 0.1f;
  });
  FilmSpec spec = Spec(FilmType::Positive, SceneChoice::Photos, SetOf({flat, fine}), 3);
  spec.grain = 0;
  const SyntheticFilm film(spec);
  const int flatFrame = film.PhotoOf(1) == 0 ? 1 : 2, fineFrame = 3 - flatFrame;
  auto spread = [&](int frame, uint32_t dpi, double* mean) {
    const FrameSize size = film.FrameSizeAt(dpi);
    const auto rows = Frame(film, dpi, frame, Clean());
    std::vector<double> v;
    // The picture without the unexposed film around it.
    for (uint32_t y = size.height / 20; y < size.height - size.height / 20; ++y)
      for (uint32_t x = size.width / 20; x < size.width - size.width / 20; ++x)
        v.push_back(rows[(size_t(y) * size.width + x) * 4 + 1]);
    double s = 0, s2 = 0;
    for (double x : v) s += x, s2 += x * x;
    *mean = s / v.size();
    return std::sqrt(std::max(0.0, s2 / v.size() - *mean * *mean));
  };
  double mean = 0;
  for (uint32_t dpi : {100u, 338u, 1350u}) EXPECT_LT(spread(flatFrame, dpi, &mean), 1.0) << dpi;
  // Enlarged (a photograph pixel is some 8 CCD pixels, two pixels at
  // 1350 dpi), the squares show; at 100 dpi a pixel spans six of them and
  // the film is an even grey.
  double sharpMean = 0, smallMean = 0;
  const double sharp = spread(fineFrame, 1350, &sharpMean);
  const double small = spread(fineFrame, 100, &smallMean);
  EXPECT_GT(sharp, 0.25 * sharpMean);
  EXPECT_LT(small, 0.1 * sharp);
}

// Rows of a photograph frame come out the same in any order, from any
// window, interleaved with other frames: the kept rows never go stale.
TEST(FilmScenes, PhotographRowsAreTheSameInAnyOrder) {
  // Detailed photographs, each its own: plain ones would hide a stale row.
  std::vector<Photo> photos;
  for (uint32_t k = 0; k < 3; ++k)
    photos.push_back(MakePhoto(50, 70, [k](uint32_t x, uint32_t y, float* rgb) {
      rgb[0] = float((x * 7 + y * 3 + k) % 11) / 11;
      rgb[1] = float((x * 5 + y * 9 + 2 * k) % 13) / 13;
      rgb[2] = float((x + y * 2 + k) % 5) / 5;
    }));
  const SyntheticFilm film(Spec(FilmType::ColourNegative, SceneChoice::Mixed, SetOf(photos)));
  ASSERT_NE(film.PhotoOf(2), film.PhotoOf(3));
  const WindowSpec spec{2700, 300, 900, 4};
  FilmWindow whole(film, spec), pieces(film, spec), fresh(film, spec);
  const size_t row = 900 * 4;
  std::vector<uint16_t> a(row * 80), b(row * 80), far(row), farAlone(row), one(row);
  whole.Rows(3, 1000, 1080, RowOptions{}, a.data());
  pieces.Rows(2, 1000, 1040, RowOptions{}, b.data());  // another photograph
  pieces.Rows(3, 3000, 3001, RowOptions{}, far.data());
  pieces.Rows(3, 1040, 1080, RowOptions{}, b.data() + row * 40);
  pieces.Rows(1, 1000, 1001, RowOptions{}, one.data());  // the chart
  pieces.Rows(3, 1000, 1040, RowOptions{}, b.data());
  fresh.Rows(3, 3000, 3001, RowOptions{}, farAlone.data());
  EXPECT_EQ(a, b);
  EXPECT_EQ(far, farAlone);
  // A row asked for at its position along the film is the same row.
  pieces.RowAt(3, (1050 + 0.5f) * 2, 1050, RowOptions{}, one.data());
  EXPECT_TRUE(std::equal(one.begin(), one.end(), a.begin() + row * 50));
}

// The same scene on the three films: where a positive lets more light
// through, a negative lets less; monochrome follows the light's brightness.
TEST(FilmScenes, TheFilmsShowTheSameSceneWithTheirOwnTones) {
  const Photo photo = MakePhoto(60, 40, [](uint32_t x, uint32_t y, float* rgb) {
    rgb[0] = 0.02f + 0.9f * x / 60;
    rgb[1] = 0.02f + 0.9f * y / 40;
    rgb[2] = 0.02f + 0.45f * (x + y) / 100;
  });
  std::vector<uint16_t> frames[3];
  const FilmType types[3] = {FilmType::Positive, FilmType::ColourNegative, FilmType::Monochrome};
  size_t width = 0;
  for (int t = 0; t < 3; ++t) {
    FilmSpec spec = Spec(types[t], SceneChoice::Photos, SetOf({photo}));
    spec.grain = 0;
    const SyntheticFilm film(spec);
    frames[t] = Frame(film, 338, 1, Clean());
    width = film.FrameSizeAt(338).width;
  }
  const auto& pos = frames[0];
  const auto& neg = frames[1];
  const auto& mono = frames[2];
  size_t compared = 0, agreeing = 0;
  for (size_t i = 4 * (width * 20 + 20); i + 4 * (width * 20 + 20) < pos.size(); i += 4 * 37) {
    for (size_t j : {i + 4, i + 4 * width}) {
      for (int c = 0; c < 3; ++c) {
        if (pos[i + c] == pos[j + c]) continue;
        ++compared;
        agreeing += (pos[i + c] < pos[j + c]) == (neg[i + c] > neg[j + c]);
      }
      const double li = pos[i] * 0.3 + pos[i + 1] * 0.59 + pos[i + 2] * 0.11;
      const double lj = pos[j] * 0.3 + pos[j + 1] * 0.59 + pos[j + 2] * 0.11;
      if (std::fabs(li - lj) < 50) continue;
      ++compared;
      agreeing += (li < lj) == (mono[i + 1] > mono[j + 1]);
    }
  }
  ASSERT_GT(compared, 1000u);
  EXPECT_GT(agreeing, compared * 98 / 100);
}

// The ground truth shows the same scene, photographs included, without
// grain, fading or dust.
TEST(FilmScenes, GroundTruthIsTheSameSceneClean) {
  FilmSpec spec = Spec(FilmType::ColourNegative, SceneChoice::Mixed, FourPlainPhotos());
  spec.fading = 0.3f;
  const SyntheticFilm film(spec), truth(GroundTruthOf(spec));
  EXPECT_TRUE(truth.Defects(2).empty());
  FilmSpec plain = spec;
  plain.grain = 0;
  plain.fading = 0;
  const SyntheticFilm unfaded(plain);
  for (int f = 1; f <= 6; ++f) EXPECT_EQ(truth.PhotoOf(f), film.PhotoOf(f));
  for (int f = 1; f <= 2; ++f)
    EXPECT_EQ(Frame(truth, 338, f, Transmittance()), Frame(unfaded, 338, f, Clean()));
}

// Whole frames for the benchmarks: the scene asked for, by kind or name,
// with its dust marked and its ground truth.
TEST(FilmScenes, BenchmarkFramesShowTheSceneAskedFor) {
  std::vector<Photo> photos;
  for (const char* name : {"first", "second"}) {
    photos.push_back(MakePhoto(20, 30, [](uint32_t x, uint32_t y, float* rgb) {
      rgb[0] = rgb[1] = rgb[2] = 0.05f + 0.03f * float((x + y) % 20);
    }));
    photos.back().name = name;
  }
  FilmSpec spec = Spec(FilmType::ColourNegative, SceneChoice::Mixed, SetOf(photos));
  std::string error;
  for (const char* scene : {"chart", "photo", "second"}) {
    SCOPED_TRACE(scene);
    FilmFrame f;
    ASSERT_TRUE(MakeFilmFrame(scene, spec, 338, true, &f, &error)) << error;
    if (std::string(scene) != "photo") EXPECT_EQ(f.scene, scene);
    else EXPECT_TRUE(f.scene == "first" || f.scene == "second");
    const size_t pixels = size_t(f.width) * f.height;
    ASSERT_EQ(f.film.size(), pixels * 4);
    size_t marked = 0;
    for (size_t i = 0; i < pixels; ++i) {
      marked += f.defect[i];
      const bool differs = !std::equal(&f.film[i * 4], &f.film[i * 4 + 4], &f.clean[i * 4]);
      ASSERT_EQ(differs, f.defect[i] != 0) << i;
    }
    EXPECT_GT(marked, 100u);
    EXPECT_NE(f.truth, f.clean);  // the grain is gone
  }
  FilmFrame f;
  EXPECT_FALSE(MakeFilmFrame("sunset", spec, 338, false, &f, &error));
  EXPECT_NE(error.find("sunset"), std::string::npos);
  spec.photos = SetOf({});
  EXPECT_FALSE(MakeFilmFrame("photo", spec, 338, false, &f, &error));
  EXPECT_NE(error.find("setup"), std::string::npos);
}

// The photographs set-up installs, when this machine has them: four of
// them, in linear light (their mean level well below the 0.45 or so the
// same pictures average in their screen encoding).
TEST(FilmScenes, InstalledPhotographsAreLinearAndInOrder) {
  const auto installed = InstalledPhotos();
  if (installed->empty())
    GTEST_SKIP() << "no scene files in " << InstalledSceneFolder()
                 << ": scripts/setup.sh makes them";
  ASSERT_EQ(installed->size(), 4u);
  const struct {
    const char* name;
    uint32_t width, height;
  } expected[] = {{"astronaut", 512, 512},
                  {"rocket", 640, 427},
                  {"motorcycle_left", 741, 500},
                  {"hubble_deep_field", 1000, 872}};
  for (size_t i = 0; i < 4; ++i) {
    const Photo& p = (*installed)[i];
    EXPECT_EQ(p.name, expected[i].name);
    EXPECT_EQ(p.width, expected[i].width);
    EXPECT_EQ(p.height, expected[i].height);
  }
  double sum = 0;
  for (uint16_t v : (*installed)[0].rgb) sum += v / 65535.0;
  const double mean = sum / double((*installed)[0].rgb.size());
  EXPECT_GT(mean, 0.2);
  EXPECT_LT(mean, 0.35);
  // A film that names no photographs of its own shows these.
  const SyntheticFilm film(FilmSpec{});
  EXPECT_EQ(film.photos().size(), 4u);
  EXPECT_EQ(film.PhotoOf(1), -1);
  EXPECT_GE(film.PhotoOf(2), 0);
}

}  // namespace
}  // namespace tvx::film

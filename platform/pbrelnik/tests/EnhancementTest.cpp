// PBrelnik20 driven as the programs' enhancement bridge drives it: BqInit,
// BqCreateImage on the caller's pixels, BqEnhance or the presets, the info
// and bits copied back, BqDeleteImage, BqDeinit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "PBrelnik20.h"

namespace {

// A picture in the caller's memory: rows `stride` bytes apart, 3 bytes a pixel.
struct Picture {
  int width = 0, height = 0, stride = 0;
  std::vector<uint8_t> bytes;
  uint8_t* At(int x, int y) { return bytes.data() + size_t(y) * size_t(stride) + size_t(x) * 3; }
  const uint8_t* At(int x, int y) const { return bytes.data() + size_t(y) * size_t(stride) + size_t(x) * 3; }
};

constexpr uint8_t kPad = 0xCD;

Picture Make(int width, int height, const std::function<void(int, int, uint8_t*)>& paint) {
  Picture p;
  p.width = width;
  p.height = height;
  p.stride = (width * 3 + 3) & ~3;  // bitmap rows end on 4 bytes
  p.bytes.assign(size_t(p.stride) * size_t(height), kPad);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) paint(x, y, p.At(x, y));
  return p;
}

uint8_t Clamp(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// A varied picture: gradients in every channel, a grey step wedge across the
// bottom rows, colour patches.
Picture Scene(int low = 0, int high = 255, int cast = 0) {
  return Make(61, 37, [=](int x, int y, uint8_t* p) {
    int r, g, b;
    if (y >= 30) {
      r = g = b = x * 255 / 60;
    } else {
      r = (x * 255 / 60 + y * 3) % 256;
      g = (y * 255 / 29 + x) % 256;
      b = ((60 - x) * 200 / 60 + y * 2) % 256;
      if ((x / 10 + y / 10) % 3 == 0) r = g = b = (r + g + b) / 3;
    }
    auto squeeze = [&](int v) { return low + v * (high - low) / 255; };
    p[0] = Clamp(squeeze(r) + cast);
    p[1] = Clamp(squeeze(g));
    p[2] = Clamp(squeeze(b) - cast);
  });
}

Picture SwapOuterChannels(Picture p) {
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) std::swap(p.At(x, y)[0], p.At(x, y)[2]);
  return p;
}

Picture FlipRows(Picture p) {
  for (int y = 0; y < p.height / 2; ++y)
    std::swap_ranges(p.At(0, y), p.At(0, y) + p.stride, p.At(0, p.height - 1 - y));
  return p;
}

struct Presets {
  int32_t colour, brightness, scene;
};
constexpr Presets kAuto = {-1, -1, -1};

// The bridge's sequence; returns the picture as copied back.
Picture Enhance(const Picture& source, Presets presets, int32_t layout = 5) {
  Picture out = source;
  EXPECT_EQ(BqInit(), 0);
  BqImage image = nullptr;
  EXPECT_EQ(BqCreateImage(source.width, source.height, 3, 8, source.stride, 72.0, 72.0, 0, layout, 0,
                          source.bytes.data(), &image),
            0);
  EXPECT_NE(image, nullptr);
  if (presets.colour < 0) {
    EXPECT_EQ(BqEnhance(image, 0, 0), 0);
  } else {
    EXPECT_EQ(BqEnhancePresetSceneParam(image, presets.colour, 3, presets.brightness, 3, presets.scene, 3, 0, 0), 0);
  }
  int32_t width = 0, height = 0, channels = 0, bits = 0, rowBytes = 0, r1 = -1, r2 = -1, r3 = -1;
  double xres = 0, yres = 0;
  EXPECT_EQ(BqGetImageInfo(image, &width, &height, &channels, &bits, &rowBytes, &xres, &yres, &r1, &r2, &r3), 0);
  EXPECT_EQ(width, source.width);
  EXPECT_EQ(height, source.height);
  EXPECT_EQ(channels, 3);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(rowBytes, source.stride);
  EXPECT_EQ(xres, 72.0);
  EXPECT_EQ(yres, 72.0);
  // Into a destination whose row padding must stay as it is.
  std::fill(out.bytes.begin(), out.bytes.end(), kPad);
  EXPECT_EQ(BqGetImageBits(image, out.bytes.data()), 0);
  for (int y = 0; y < out.height; ++y)
    for (int i = out.width * 3; i < out.stride; ++i) EXPECT_EQ(out.bytes[size_t(y * out.stride + i)], kPad);
  EXPECT_EQ(BqDeleteImage(image), 0);
  EXPECT_EQ(BqDeinit(), 0);
  return out;
}

// Statistics of a picture, optionally only over pixels that `select` takes
// (judged on the reference picture `by`).
struct Stats {
  double mean[3] = {0, 0, 0};
  double grey = 0, spread = 0, chroma = 0;
  int count = 0;
};

Stats Measure(const Picture& p, const std::function<bool(const uint8_t*)>& select = nullptr,
              const Picture* by = nullptr) {
  Stats s;
  double sumSq = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      if (select && !select((by ? by : &p)->At(x, y))) continue;
      const uint8_t* q = p.At(x, y);
      const double g = (q[0] + q[1] + q[2]) / 3.0;
      for (int c = 0; c < 3; ++c) s.mean[c] += q[c];
      s.grey += g;
      sumSq += g * g;
      s.chroma += std::max({q[0], q[1], q[2]}) - std::min({q[0], q[1], q[2]});
      ++s.count;
    }
  for (double& m : s.mean) m /= s.count;
  s.grey /= s.count;
  s.chroma /= s.count;
  s.spread = std::sqrt(sumSq / s.count - s.grey * s.grey);
  return s;
}

double Cast(const Stats& s) { return std::fabs(s.mean[0] - s.mean[2]) + std::fabs(s.mean[0] + s.mean[2] - 2 * s.mean[1]) / 2; }

double MeanDifference(const Picture& a, const Picture& b) {
  double sum = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width * 3; ++x) sum += std::abs(int(a.At(0, y)[x]) - int(b.At(0, y)[x]));
  return sum / (a.width * 3.0 * a.height);
}

bool Dark(const uint8_t* p) { return p[0] + p[1] + p[2] < 3 * 70; }
bool Bright(const uint8_t* p) { return p[0] + p[1] + p[2] > 3 * 190; }
bool GreenDominant(const uint8_t* p) { return p[1] > p[0] + 20 && p[1] > p[2] + 20; }

// Every kind of enhancement the bridge can ask for.
const Presets kEveryEnhancement[] = {
    kAuto,     {1, 0, 0},  {2, 0, 0},  {3, 0, 0},  {0, 5, 0},  {0, 6, 0},  {0, 7, 0},  {0, 8, 0},
    {0, 0, 10}, {0, 0, 11}, {0, 0, 12}, {0, 0, 13}, {0, 0, 14}, {0, 0, 15}, {2, 8, 15}, {1, 5, 11},
};

TEST(Enhancement, ChannelAndRowOrderDoNotChangeTheResult) {
  // Bitmaps come B, G, R bottom-up, image records R, G, B top-down, and the
  // library is not told which: both orders must give the same picture.
  const Picture source = Scene(20, 220, 25);
  for (const Presets& p : kEveryEnhancement) {
    SCOPED_TRACE(testing::Message() << p.colour << "/" << p.brightness << "/" << p.scene);
    const Picture plain = Enhance(source, p, 5);
    EXPECT_EQ(SwapOuterChannels(Enhance(SwapOuterChannels(source), p, 6)).bytes, plain.bytes);
    EXPECT_EQ(FlipRows(Enhance(FlipRows(source), p, 5)).bytes, plain.bytes);
    EXPECT_NE(plain.bytes, source.bytes) << "each enhancement changes this picture";
  }
}

TEST(Enhancement, AutomaticSpreadsALowContrastPictureAndLeavesAGoodOneAlmostAlone) {
  const Picture flat = Scene(90, 165);
  const Stats before = Measure(flat), after = Measure(Enhance(flat, kAuto));
  EXPECT_GT(after.spread, before.spread * 1.8);
  const Picture good = Scene();
  EXPECT_LT(MeanDifference(Enhance(good, kAuto), good), 2.0);
}

TEST(Enhancement, AutomaticLeavesACastToTheColourPresets) {
  // The automatic enhancement treats the channels alike: it neither makes
  // nor takes out a cast; the colour presets do that on request.
  const Picture tinted = Scene(0, 255, 30);
  const double before = Cast(Measure(tinted));
  EXPECT_NEAR(Cast(Measure(Enhance(tinted, kAuto))), before, 2.0);
  EXPECT_LT(Cast(Measure(Enhance(tinted, {2, 0, 0}))), before * 0.6);
}

// A chart whose colours do not average to grey: large warm patches (orange,
// yellow, red, skin) beside a few cool ones, and a neutral grey wedge with a
// mid grey field, on a neutral mid-grey surround.
Picture WarmChart(int cast = 0) {
  return Make(80, 60, [=](int x, int y, uint8_t* p) {
    int r = 118, g = 118, b = 118;
    if (y >= 50) {
      r = g = b = 10 + (x / 10) * 34;  // the wedge, 10 to 248
    } else if (x >= 60 && y >= 20) {
      r = g = b = 92;  // the chart's mid grey field
    } else if (y < 40 && x < 60) {
      static const int kPatches[6][3] = {{230, 120, 30}, {240, 210, 40}, {200, 40, 30},
                                         {225, 170, 140}, {60, 90, 200}, {250, 150, 60}};
      const int* c = kPatches[(x / 20) + 3 * (y / 20)];
      r = c[0], g = c[1], b = c[2];
    }
    p[0] = Clamp(b - cast);  // bitmap order: blue first
    p[1] = Clamp(g);
    p[2] = Clamp(r + cast);
  });
}

TEST(Enhancement, AutomaticKeepsTheGreysOfAColourfulPictureNeutral) {
  // The warm patches are the picture's colours, not a cast: every grey of
  // the wedge and the mid grey field stays grey, and the picture stays
  // close to what it was.
  const Picture chart = WarmChart();
  for (const Presets& p : {kAuto, Presets{1, 0, 0}, Presets{2, 0, 0}, Presets{3, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << p.colour << "/" << p.brightness << "/" << p.scene);
    const Picture out = Enhance(chart, p);
    int widest = 0;
    for (int y = 20; y < 60; ++y)
      for (int x = 0; x < 80; ++x) {
        const uint8_t* q = chart.At(x, y);
        if (q[0] != q[1] || q[1] != q[2]) continue;
        const uint8_t* o = out.At(x, y);
        widest = std::max(widest, std::max({o[0], o[1], o[2]}) - std::min({o[0], o[1], o[2]}));
      }
    EXPECT_LE(widest, 3) << "a grey took a cast";
    const uint8_t* mid = out.At(70, 30);
    std::printf("mid grey 92 -> %d,%d,%d\n", mid[2], mid[1], mid[0]);
    EXPECT_LT(MeanDifference(out, chart), 12.0);
  }
}

TEST(Enhancement, AColourPresetTakesTheCastOutOfTheGreysOfAColourfulPicture) {
  // The same chart through a cast: its greys show it, and the strong-cast
  // preset brings them most of the way back to grey.
  const Picture tinted = WarmChart(24);
  auto greyCast = [](const Picture& p) {
    const uint8_t* q = p.At(70, 30);
    return std::abs(int(q[2]) - int(q[0]));
  };
  const Picture out = Enhance(tinted, {2, 0, 0});
  EXPECT_EQ(greyCast(tinted), 48);
  EXPECT_LT(greyCast(out), 48 / 2);
}

TEST(Enhancement, ColourPresetsShrinkTheCastTheMoreTheStrongerTheyAre) {
  const Picture tinted = Scene(0, 255, 30);
  const double before = Cast(Measure(tinted));
  const double slight = Cast(Measure(Enhance(tinted, {1, 0, 0})));
  const double strong = Cast(Measure(Enhance(tinted, {2, 0, 0})));
  const double full = Cast(Measure(Enhance(tinted, {3, 0, 0})));
  EXPECT_LT(slight, before * 0.9);
  EXPECT_LT(strong, slight * 0.8);
  EXPECT_LE(full, strong);
  EXPECT_LT(full, before * 0.25);
}

TEST(Enhancement, EachBrightnessAndScenePresetMovesThePictureAsItsNameSays) {
  const Picture source = Scene(10, 230);
  const Stats all = Measure(source), dark = Measure(source, Dark), bright = Measure(source, Bright);
  const Stats greens = Measure(source, GreenDominant);
  auto after = [&](Presets p, const std::function<bool(const uint8_t*)>& select = nullptr) {
    const Picture out = Enhance(source, p);
    return Measure(out, select, &source);
  };
  {
    SCOPED_TRACE("backlit: shadows open, highlights kept");
    const double darkGain = after({0, 5, 0}, Dark).grey - dark.grey;
    const double brightGain = after({0, 5, 0}, Bright).grey - bright.grey;
    EXPECT_GT(darkGain, 12.0);
    EXPECT_LT(brightGain, darkGain / 3);
  }
  EXPECT_GT(after({0, 6, 0}).grey, all.grey + 15) << "underexposed: brighter";
  EXPECT_LT(after({0, 7, 0}).grey, all.grey - 15) << "overexposed: darker";
  EXPECT_GT(after({0, 8, 0}).spread, all.spread * 1.15) << "low contrast: spread";
  {
    SCOPED_TRACE("person: gentle, a little more contrast and colour");
    const Picture out = Enhance(source, {0, 0, 10});
    EXPECT_LT(MeanDifference(out, source), 8.0);
    EXPECT_GT(Measure(out).spread, all.spread);
    EXPECT_GT(Measure(out).chroma, all.chroma);
  }
  {
    SCOPED_TRACE("fair complexion: lighter and softer in colour");
    const Stats s = after({0, 0, 11});
    EXPECT_GT(s.grey, all.grey + 3);
    EXPECT_LT(s.chroma, all.chroma);
  }
  EXPECT_GT(after({0, 0, 12}, Dark).grey, dark.grey + 5) << "dark complexion: darker tones opened";
  {
    SCOPED_TRACE("night scene: the dark stays dark, more contrast");
    EXPECT_LE(after({0, 0, 13}, Dark).grey, dark.grey);
    EXPECT_GT(after({0, 0, 13}).spread, all.spread);
  }
  {
    SCOPED_TRACE("trees and flowers: richer colour, greens most");
    const double overall = after({0, 0, 14}).chroma / all.chroma;
    const double green = after({0, 0, 14}, GreenDominant).chroma / greens.chroma;
    EXPECT_GT(overall, 1.1);
    EXPECT_GT(green, overall);
  }
  {
    SCOPED_TRACE("sea and sky: richer colour, deeper light tones");
    EXPECT_GT(after({0, 0, 15}).chroma, all.chroma * 1.1);
    EXPECT_LT(after({0, 0, 15}, Bright).grey, bright.grey);
  }
}

TEST(Enhancement, RefusesWhatItCannotEnhanceAndLeavesThePictureAlone) {
  const Picture source = Scene();
  BqImage image = reinterpret_cast<BqImage>(1);
  EXPECT_EQ(BqCreateImage(8, 8, 3, 8, 24, 72, 72, 0, 5, 0, source.bytes.data(), &image), BQ_NOT_INITIALISED);
  EXPECT_EQ(image, nullptr);

  ASSERT_EQ(BqInit(), 0);
  struct Bad {
    const char* what;
    int32_t width, height, channels, bits, rowBytes;
    const void* pixels;
  } bad[] = {
      {"16-bit", 8, 8, 3, 16, 48, source.bytes.data()},
      {"four channels", 8, 8, 4, 8, 32, source.bytes.data()},
      {"rows shorter than the width", 8, 8, 3, 8, 23, source.bytes.data()},
      {"no width", 0, 8, 3, 8, 24, source.bytes.data()},
      {"negative height", 8, -1, 3, 8, 24, source.bytes.data()},
      {"no pixels", 8, 8, 3, 8, 24, nullptr},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    image = reinterpret_cast<BqImage>(1);
    EXPECT_EQ(BqCreateImage(b.width, b.height, b.channels, b.bits, b.rowBytes, 72, 72, 0, 5, 0, b.pixels, &image),
              BQ_BAD_ARGUMENT);
    EXPECT_EQ(image, nullptr);
  }

  ASSERT_EQ(BqCreateImage(source.width, source.height, 3, 8, source.stride, 300, 300, 0, 5, 0,
                          source.bytes.data(), &image),
            0);
  // Unknown presets change nothing.
  EXPECT_EQ(BqEnhancePresetSceneParam(image, 4, 3, 0, 3, 0, 3, 0, 0), BQ_BAD_ARGUMENT);
  EXPECT_EQ(BqEnhancePresetSceneParam(image, 0, 3, 9, 3, 0, 3, 0, 0), BQ_BAD_ARGUMENT);
  EXPECT_EQ(BqEnhancePresetSceneParam(image, 0, 3, 0, 3, 16, 3, 0, 0), BQ_BAD_ARGUMENT);
  Picture copy = source;
  EXPECT_EQ(BqGetImageBits(image, copy.bytes.data()), 0);
  EXPECT_EQ(copy.bytes, source.bytes);
  EXPECT_EQ(BqGetImageBits(image, nullptr), BQ_BAD_ARGUMENT);
  // No preset at all: the picture stays.
  EXPECT_EQ(BqEnhancePresetSceneParam(image, 0, 3, 0, 3, 0, 3, 0, 0), 0);
  EXPECT_EQ(BqGetImageBits(image, copy.bytes.data()), 0);
  EXPECT_EQ(copy.bytes, source.bytes);

  // A deleted image, and images left over at BqDeinit, are gone for good.
  BqImage kept = nullptr;
  ASSERT_EQ(BqCreateImage(4, 4, 3, 8, 12, 72, 72, 0, 5, 0, source.bytes.data(), &kept), 0);
  EXPECT_EQ(BqDeleteImage(image), 0);
  EXPECT_EQ(BqDeleteImage(image), BQ_BAD_ARGUMENT);
  EXPECT_EQ(BqEnhance(image, 0, 0), BQ_BAD_ARGUMENT);
  EXPECT_EQ(BqDeinit(), 0);
  EXPECT_EQ(BqGetImageInfo(kept, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr),
            BQ_BAD_ARGUMENT);
  EXPECT_EQ(BqDeleteImage(kept), BQ_BAD_ARGUMENT);
}

TEST(Enhancement, AFlatPictureSurvivesEveryEnhancement) {
  // Nothing to stretch or balance: no division by zero, no wild result.
  const Picture black = Make(9, 5, [](int, int, uint8_t* p) { p[0] = p[1] = p[2] = 0; });
  const Picture grey = Make(9, 5, [](int, int, uint8_t* p) { p[0] = p[1] = p[2] = 128; });
  for (const Presets& p : kEveryEnhancement) {
    SCOPED_TRACE(testing::Message() << p.colour << "/" << p.brightness << "/" << p.scene);
    EXPECT_EQ(Enhance(black, p).bytes, black.bytes);
    const Stats s = Measure(Enhance(grey, p));
    EXPECT_EQ(s.chroma, 0.0) << "grey stays grey";
    EXPECT_GT(s.grey, 64);
    EXPECT_LT(s.grey, 192);
  }
}

}  // namespace

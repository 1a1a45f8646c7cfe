/*
 * Checks the border mirror, edge gain, median filter, range normalisation and crop on small planes
 * whose right result is known beforehand. The functions under test write in place, so a copy taken
 * before the call, or a value worked out by hand, serves as the reference. The median is covered
 * in two stages: MedianOf25 is compared with a full sort, then the plane filter with MedianOf25
 * window by window. The filter's own border is expected to match FixupEdgeBuffers, which has its
 * tests first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "PlaneFilters.h"
#include "SyntheticImages.h"

namespace morv::colour {
namespace {

// Sample (x, y) of plane p holds p * w * h + y * w + x, so a copied value tells where it came
// from. Floats hold such small integers exactly, which allows EXPECT_EQ.
std::vector<float> Numbered(int w, int h, int planes) {
  std::vector<float> v(static_cast<size_t>(w) * h * planes);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i);
  return v;
}

TEST(PlaneFilters, MirrorsWithoutRepeatingTheEdgeSample) {
  const int w = 20, h = 24, b = 6;
  std::vector<float> planes = Numbered(w, h, 2);
  const std::vector<float> before = planes;
  FixupEdgeBuffers(planes.data(), w, h, b, 2);
  const auto at = [&](const std::vector<float>& v, int p, int x, int y) { return v[p * w * h + y * w + x]; };
  for (int p = 0; p < 2; ++p) {
    // With border 6 the left mirror line lies between columns 5 and 6: column x takes 11 - x, so 5
    // takes 6 and 0 takes 11. On the right, column x takes 2 * (20 - 6) - 1 - x = 27 - x, so 19
    // takes 8.
    EXPECT_EQ(at(planes, p, 5, 7), at(before, p, 6, 7));
    EXPECT_EQ(at(planes, p, 0, 7), at(before, p, 11, 7));
    EXPECT_EQ(at(planes, p, 14, 9), at(before, p, 13, 9));
    EXPECT_EQ(at(planes, p, 19, 9), at(before, p, 8, 9));
    // Rows above and below, corners included.
    EXPECT_EQ(at(planes, p, 0, 0), at(before, p, 11, 11));
    // Both directions apply in a corner: column 19 takes 8, and row 23 takes 35 - 23 = 12.
    EXPECT_EQ(at(planes, p, 19, 23), at(before, p, 8, 12));
    // The interior is kept.
    EXPECT_EQ(at(planes, p, 6, 6), at(before, p, 6, 6));
    EXPECT_EQ(at(planes, p, 13, 9), at(before, p, 13, 9));
  }
}

TEST(PlaneFilters, SixteenBitMirrorMatchesTheFloatOne) {
  const int w = 15, h = 14, b = 3;
  std::vector<float> f = Numbered(w, h, 1);
  // The largest value is 15 * 14 - 1 = 209, so the conversion to 16 bits loses nothing.
  std::vector<uint16_t> s(f.begin(), f.end());
  FixupEdgeBuffers(f.data(), w, h, b, 1);
  FixupEdgeBuffers_int(s.data(), w, h, b, 1);
  for (size_t i = 0; i < f.size(); ++i) EXPECT_EQ(static_cast<float>(s[i]), f[i]);
}

TEST(PlaneFilters, PlanesWithoutRoomForTheBorderAreLeftUnchanged) {
  // Sized exactly, so that AddressSanitizer sees any read outside.
  for (auto [w, h] : {std::pair{12, 40}, std::pair{40, 12}, std::pair{5, 5}, std::pair{3, 30}}) {
    // Two borders of 6 use up 12 samples, so a side of 12 leaves no interior to mirror from.
    std::vector<float> planes = Numbered(w, h, 3);
    const std::vector<float> before = planes;
    std::vector<float> scratch(static_cast<size_t>(w) * h);
    FixupEdgeBuffers(planes.data(), w, h, 6, 3);
    medianFilterPlanes(planes.data(), scratch.data(), w, h, 3);
    EXPECT_EQ(planes, before) << w << "x" << h;
  }
}

TEST(PlaneFilters, TopAndLeftEdgesTakeTheFixedGain) {
  std::vector<float> plane(6 * 5, 1.0f);
  FixupTopAndLeftEdges(plane.data(), 6, 5);
  // The corner lies on both edges and takes the gain twice: 1.3333 * 1.3333 = 1.77769.
  EXPECT_NEAR(plane[0], 1.77769f, 1e-5f);
  EXPECT_FLOAT_EQ(plane[3], 1.3333f);
  EXPECT_FLOAT_EQ(plane[6 * 4], 1.3333f);
  EXPECT_EQ(plane[6 + 1], 1.0f);
}

TEST(PlaneFilters, MedianOf25IsThe13thSmallest) {
  testing::Noise noise(7);
  for (int round = 0; round < 200; ++round) {
    float v[25];
    // Every third round draws from 0 .. 3, which fills the window with ties; the others draw from
    // 0 .. 999.
    for (float& x : v) x = static_cast<float>(std::floor(noise.Uniform() * (round % 3 == 0 ? 4 : 1000)));
    std::vector<float> sorted(v, v + 25);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(MedianOf25(v), sorted[12]);
  }
}

// The filter takes four samples at a time where it can; every result must
// be the one the selection gives for that window, bit for bit (the sign of
// a zero and a plane with a NaN included), the last samples of a row too.
TEST(PlaneFilters, MedianFilterGivesTheSelectionsResultAtEverySample) {
  // Windows fit at 37 - 4 = 33 columns, which is eight groups of four and one sample left over.
  const int w = 37, h = 29;
  const size_t size = static_cast<size_t>(w) * h;
  testing::Noise noise(11);
  std::vector<float> planes(size * 3);
  const float ties[] = {-1.0f, -0.0f, 0.0f, 1.0f, 2.0f};
  for (size_t i = 0; i < size; ++i) {
    planes[i] = ties[static_cast<int>(noise.Uniform() * 4.999)];
    planes[size + i] = static_cast<float>(noise.Gaussian() * 100.0);
    planes[2 * size + i] = static_cast<float>(noise.Uniform() * 50.0);
  }
  planes[2 * size + 9 * w + 14] = std::nanf("");

  std::vector<float> expected(planes.size());
  std::vector<float> scratch(size);
  for (int p = 0; p < 3; ++p) {
    const float* plane = planes.data() + p * size;
    float* out = expected.data() + p * size;
    for (int y = 2; y < h - 2; ++y) {
      for (int x = 2; x < w - 2; ++x) {
        float window[25];
        int n = 0;
        for (int dy = -2; dy <= 2; ++dy) {
          // The window is filled row by row. With a NaN or zeros of both signs the selection can
          // depend on this order, so it is part of the expected result.
          for (int dx = -2; dx <= 2; ++dx) window[n++] = plane[(y + dy) * w + x + dx];
        }
        out[y * w + x] = MedianOf25(window);
      }
    }
    // The loops above leave the outer two samples at 0; the mirror overwrites them together with
    // the rest of the border.
    FixupEdgeBuffers(out, w, h, kDownsizedBorder, 1);
  }
  medianFilterPlanes(planes.data(), scratch.data(), w, h, 3);
  for (size_t i = 0; i < planes.size(); ++i) {
    // -0.0 == 0.0 holds, so the comparison of values below would not notice a changed sign.
    ASSERT_EQ(std::signbit(planes[i]), std::signbit(expected[i])) << i;
    if (std::isnan(expected[i])) {
      ASSERT_TRUE(std::isnan(planes[i])) << i;
    } else {
      ASSERT_EQ(planes[i], expected[i]) << "plane " << i / size << ", sample " << i % size;
    }
  }
}

TEST(PlaneFilters, MedianKeepsAConstantPlaneAndRemovesImpulses) {
  const int w = 24, h = 20;
  std::vector<float> planes(static_cast<size_t>(w) * h * 2, 3.5f);
  std::vector<float> scratch(static_cast<size_t>(w) * h);
  // Plane 1: a ramp with two single-sample spikes.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) planes[w * h + y * w + x] = static_cast<float>(x);
  }
  // The window here holds 8, 9, 10, 11 and 12 five times each, with one 10 replaced by the spike.
  // Sorted, the four remaining 10s take places 11 to 14, so the 13th is still 10.
  planes[w * h + 10 * w + 10] = 1000.0f;
  planes[w * h + 12 * w + 15] = -1000.0f;
  medianFilterPlanes(planes.data(), scratch.data(), w, h, 2);
  for (int i = 0; i < w * h; ++i) ASSERT_EQ(planes[i], 3.5f);
  EXPECT_EQ(planes[w * h + 10 * w + 10], 10.0f);
  EXPECT_EQ(planes[w * h + 12 * w + 15], 15.0f);
  // The border is the mirror of the filtered interior.
  EXPECT_EQ(planes[w * h + 8 * w + 0], planes[w * h + 8 * w + 11]);
}

TEST(PlaneFilters, NormalisationToAGivenOrFoundRange) {
  std::vector<float> planes = {2.0f, 4.0f, 6.0f, 10.0f, 3.0f, 8.0f};
  float lo = 0.0f, hi = 0.0f;  // find the range
  // Equal limits ask for a search, which runs over both planes together: 2 is in the first, 10 in
  // the second. The limits found come back through lo and hi, and 4 becomes (4 - 2) / 8 = 0.25.
  normalizePlanesToRange(planes.data(), 3, 1, 2, lo, hi);
  EXPECT_EQ(lo, 2.0f);
  EXPECT_EQ(hi, 10.0f);
  EXPECT_FLOAT_EQ(planes[1], 0.25f);
  EXPECT_FLOAT_EQ(planes[3], 1.0f);
  std::vector<float> given = {5.0f, 7.0f};
  float glo = 4.0f, ghi = 8.0f;
  normalizePlanesToRange(given.data(), 2, 1, 1, glo, ghi);
  EXPECT_FLOAT_EQ(given[0], 0.25f);
  EXPECT_FLOAT_EQ(given[1], 0.75f);
  // One single value: left as it is, no infinities.
  std::vector<float> flat(4, 3.0f);
  float flo = 0.0f, fhi = 0.0f;
  normalizePlanesToRange(flat.data(), 2, 2, 1, flo, fhi);
  for (float v : flat) EXPECT_EQ(v, 3.0f);
}

TEST(PlaneFilters, CropMovesTheInteriorToThePlaneStart) {
  const int w = 3, h = 2, b = 2, s = w + 2 * b;
  std::vector<float> planes = Numbered(s, h + 2 * b, 2);
  const std::vector<float> before = planes;
  // The row stride stays 7 after the crop and is returned. Sample (0, 0) comes from index 2 * 7 +
  // 2 = 16, and the second plane still starts at 7 * 6 = 42.
  EXPECT_EQ(cropPlanesInPlace(planes.data(), 2, w, h, b), s);
  const size_t plane = static_cast<size_t>(s) * (h + 2 * b);
  for (int p = 0; p < 2; ++p) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        EXPECT_EQ(planes[p * plane + y * s + x], before[p * plane + (y + b) * s + b + x]);
      }
    }
  }
}

}  // namespace
}  // namespace morv::colour

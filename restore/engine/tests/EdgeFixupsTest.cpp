/*
 * Checks the in-place border helpers on small planes, mostly filled with their own indices so that
 * a value tells where it was copied from.
 */
#include <gtest/gtest.h>

#include <vector>

#include "MorvCore.h"

namespace {

TEST(EdgeFixups, MirrorsTheBorderWithoutRepeatingTheEdge) {
  const int w = 20, h = 16;
  std::vector<float> planes(2 * w * h);
  for (size_t i = 0; i < planes.size(); ++i) planes[i] = static_cast<float>(i);
  const std::vector<float> before = planes;
  FixupEdgeBuffers(planes.data(), w, h, 6, 2);
  for (int p = 0; p < 2; ++p) {
    const float* plane = planes.data() + p * w * h;
    const float* original = before.data() + p * w * h;
    const int y = 7;
    // With a border of 6, left column x takes column 11 - x and right column x takes 27 - x, so 14
    // takes 13.
    EXPECT_EQ(plane[y * w + 5], original[y * w + 6]);
    EXPECT_EQ(plane[y * w + 0], original[y * w + 11]);
    EXPECT_EQ(plane[y * w + 14], original[y * w + 13]);
    EXPECT_EQ(plane[y * w + 19], original[y * w + 8]);
    EXPECT_EQ(plane[y * w + 10], original[y * w + 10]);  // interior untouched
    // Rows mirror whole rows, corners included.
    for (int x = 0; x < w; ++x) {
      // Rows 11 and 4 are border rows themselves (the interior is 6 to 9), so both sides are read
      // from the result.
      EXPECT_EQ(plane[0 * w + x], plane[11 * w + x]);
      EXPECT_EQ(plane[15 * w + x], plane[4 * w + x]);
    }
  }
  // Planes of twice the border or less are left alone.
  std::vector<uint16_t> small(12 * 12, 7);
  // Mirroring would replace this 1 with a 7.
  small[0] = 1;
  FixupEdgeBuffers_int(small.data(), 12, 12, 6, 1);
  EXPECT_EQ(small[0], 1);
  std::vector<uint16_t> ints(20 * 16);
  for (size_t i = 0; i < ints.size(); ++i) ints[i] = static_cast<uint16_t>(i);
  FixupEdgeBuffers_int(ints.data(), 20, 16, 6, 1);
  EXPECT_EQ(ints[7 * 20 + 0], 7 * 20 + 11);
}

TEST(EdgeFixups, TopAndLeftGain) {
  std::vector<float> plane(5 * 4, 1.0f);
  FixupTopAndLeftEdges(plane.data(), 5, 4);
  // The corner gets both gains, about 1.7777.
  EXPECT_NEAR(plane[0], 1.3333 * 1.3333, 1e-6);
  EXPECT_FLOAT_EQ(plane[3], 1.3333f);
  EXPECT_FLOAT_EQ(plane[2 * 5], 1.3333f);
  EXPECT_FLOAT_EQ(plane[2 * 5 + 1], 1.0f);
}

}  // namespace

#include "Rotation.h"

#include <gtest/gtest.h>

namespace {

TEST(Rotation, SineTableQuarterTurns) {
  EXPECT_EQ(SineTable(0), 0);
  EXPECT_EQ(SineTable(64), 256);
  EXPECT_EQ(SineTable(128), 0);
  EXPECT_EQ(SineTable(192), -256);
  EXPECT_EQ(CosineTable(0), 256);
  EXPECT_EQ(CosineTable(64), 0);
  EXPECT_EQ(SineTable(32), 181);   // 256 / sqrt(2), truncated
  EXPECT_EQ(SineTable(-32), -181);
  EXPECT_EQ(SineTable(300), SineTable(44));
  for (int a = 0; a < 256; ++a) EXPECT_EQ(CosineTable(a), SineTable(a + 64)) << a;
}

TEST(Rotation, RotatePointTurnsByWholeDegrees) {
  const IntPoint c{50, 40};
  struct Case {
    IntPoint in;
    int32_t degrees;
    IntPoint out;
  };
  const Case cases[] = {
      {{60, 40}, 90, {50, 50}},  {{60, 40}, 180, {40, 40}},  {{60, 40}, 270, {50, 30}},
      {{60, 40}, 360, {60, 40}}, {{60, 40}, -90, {50, 30}},  {{50, 40}, 37, {50, 40}},
      // 45 degrees: 10 x 181 / 256 = 7.07, truncated toward zero on both sides.
      {{60, 40}, 45, {57, 47}},  {{40, 40}, 45, {43, 33}},
  };
  for (const Case& k : cases) {
    const IntPoint p = RotatePoint(k.in, c, k.degrees);
    EXPECT_EQ(p.x, k.out.x) << k.degrees;
    EXPECT_EQ(p.y, k.out.y) << k.degrees;
  }
}

}  // namespace

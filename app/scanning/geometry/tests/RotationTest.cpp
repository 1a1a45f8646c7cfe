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

namespace {

void ExpectRect(const IntRect& r, int32_t l, int32_t t, int32_t rt, int32_t b) {
  EXPECT_EQ(r.left, l);
  EXPECT_EQ(r.top, t);
  EXPECT_EQ(r.right, rt);
  EXPECT_EQ(r.bottom, b);
}

TEST(Rects, RotateRectTurnsBothCornersAndNormalises) {
  ExpectRect(RotateRect({60, 40, 70, 45}, {50, 40}, 90), 45, 50, 50, 60);
  ExpectRect(RotateRect({60, 40, 70, 45}, {50, 40}, 180), 30, 35, 40, 40);
}

TEST(Rects, CentreOrScaleIntoATarget) {
  // Fits: only moved to the middle.
  ExpectRect(CenterRectInside({0, 0, 100, 80}, {5, 5, 45, 25}), 30, 30, 70, 50);
  // Wider than the target's ratio: full width, centred vertically.
  ExpectRect(CenterRectInside({0, 0, 100, 80}, {0, 0, 400, 100}), 0, 27, 100, 52);
  // Taller: full height, centred horizontally (halves truncated).
  ExpectRect(CenterRectInside({10, 10, 110, 90}, {0, 0, 50, 200}), 50, 10, 70, 90);
  // Scaling always fills one side, also when the source would fit.
  ExpectRect(ScaleRectToFit({0, 0, 100, 80}, {5, 5, 45, 25}), 0, 15, 100, 65);
  // Rectangles given the wrong way round are normalised; empty gives empty.
  ExpectRect(CenterRectInside({100, 80, 0, 0}, {45, 25, 5, 5}), 30, 30, 70, 50);
  ExpectRect(CenterRectInside({0, 0, 100, 80}, {5, 5, 5, 25}), 0, 0, 0, 0);
  ExpectRect(ScaleRectToFit({0, 0, 0, 80}, {5, 5, 45, 25}), 0, 0, 0, 0);
}

}  // namespace

/*
 * Checks two measures taken from a one-line, three-channel strip: a sharpness figure built from
 * second differences and a display gain derived from the brightest sample. Each test paints a
 * strip, takes its three planes and calls the measure, which returns 0 with the result in the out
 * parameter, or -1 when a plane has no samples. The expected values are exact, so scaling and
 * truncation are part of what is fixed.
 */
#include "FocusMeasures.h"

#include <gtest/gtest.h>

#include <cmath>

#include "TestImage.h"

namespace tvx::analysis {
namespace {

using testing::TestImage;

struct Strip {
  Strip(uint32_t samples, int bytes) : image(samples, 1, 3, bytes) {}
  // The planes point into the image's samples, so a later Set shows through them without another
  // call. The strip must outlive them.
  void Planes(ImagePlane out[3]) const {
    for (int c = 0; c < 3; ++c) out[c] = image.Plane(c);
  }
  TestImage image;
};

TEST(SharpnessMeasure, SecondDifferencesWeightedThreeSixOne) {
  // R: 0 10 0 10 0 → 20 + 20 + 20 = 60; G and B: flat.
  Strip s(5, 1);
  s.image.FillAll(40);
  for (uint32_t x = 0; x < 5; ++x) s.image.Set(x, 0, 0, x % 2 ? 10 : 0);
  ImagePlane planes[3];
  s.Planes(planes);
  uint32_t measure = 99;
  ASSERT_EQ(SharpnessMeasure(planes, &measure), 0);
  EXPECT_EQ(measure, 4u);  // sqrt(3 × 60 / 10 = 18)
  for (uint32_t x = 0; x < 5; ++x) s.image.Set(x, 0, 1, x % 2 ? 10 : 0);
  ASSERT_EQ(SharpnessMeasure(planes, &measure), 0);
  EXPECT_EQ(measure, 7u);  // sqrt((180 + 360) / 10 = 54)
}

TEST(SharpnessMeasure, SixteenBitSamplesAreScaledDown) {
  Strip s(256, 2);
  for (uint32_t x = 0; x < 256; ++x) s.image.Fill(x, 0, x + 1, 1, x % 2 ? 60000 : 1000);
  ImagePlane planes[3];
  s.Planes(planes);
  uint32_t measure = 0;
  ASSERT_EQ(SharpnessMeasure(planes, &measure), 0);
  // 254 inner samples of |2·59000| each, all three planes: × 10 / 10 / 256.
  EXPECT_EQ(measure, uint32_t(std::sqrt(254.0 * 118000 / 256)));
}

TEST(SharpnessMeasure, FlatAndTinyStripsMeasureZero) {
  for (uint32_t n : {1u, 2u, 256u}) {
    Strip s(n, 1);
    s.image.FillAll(n == 256 ? 77 : 200);
    // One or two samples leave no inner sample with two neighbours, so even an uneven strip must
    // give 0.
    if (n < 256) s.image.Set(0, 0, 0, 3);
    ImagePlane planes[3];
    s.Planes(planes);
    uint32_t measure = 99;
    ASSERT_EQ(SharpnessMeasure(planes, &measure), 0);
    EXPECT_EQ(measure, 0u) << n;
    planes[1].samples = nullptr;
    EXPECT_EQ(SharpnessMeasure(planes, &measure), -1);
  }
}

TEST(DisplayGain, HalfScaleOverTheBrightestSampleAtMostSeven) {
  // The factor is 128 / 255: a brightest 8-bit sample of 64 gives 128 / 64 = 2, while 18 would
  // give 7.11 and is held to 7. A black strip takes that limit too, so a zero maximum needs no
  // special result.
  const struct {
    int bytes;
    uint32_t brightest;
    double gain;
  } cases[] = {{1, 0, 7.0},
               {1, 255, 0.5019607843137255},
               {1, 64, 255 * 0.5019607843137255 / 64},
               {1, 18, 7.0},
               {2, 65535, 0.5019607843137255},
               {2, 0, 7.0},
               {2, 16384, 65535 * 0.5019607843137255 / 16384}};
  for (const auto& c : cases) {
    Strip s(256, c.bytes);
    s.image.FillAll(0);
    s.image.Set(200, 0, 2, c.brightest);
    ImagePlane planes[3];
    s.Planes(planes);
    if (c.bytes == 2)
      for (ImagePlane& p : planes) p.pixelStep = 3;  // counted in samples
    double gain = 0;
    ASSERT_EQ(DisplayGain(planes, &gain), 0);
    EXPECT_EQ(gain, c.gain) << c.bytes << " " << c.brightest;
  }
  Strip s(8, 1);
  ImagePlane planes[3];
  s.Planes(planes);
  planes[0].samples = nullptr;
  double gain = 0;
  EXPECT_EQ(DisplayGain(planes, &gain), -1);
}

}  // namespace
}  // namespace tvx::analysis

/*
 * Runs the whole-image shadow drivers over small synthetic 16-bit planes and checks lifting,
 * refusals and error reports. Five of the drivers share one signature, so a table of function
 * pointers lets the same loop feed each of them a frame, slider values and a caller-owned work
 * area. The drivers change the planes in place, so a loop builds new planes for every driver.
 * LastError() is a record shared by all calls, so it has to be read before another driver runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "UlwCommon.h"
#include "WholeImageDrivers.h"

namespace morv {
namespace shadow {
namespace {

using Plane = std::vector<float>;
using Driver = int32_t (*)(float*, float*, float*, int32_t, int32_t, UlwParams&, void*, int32_t);

constexpr int kW = 64, kH = 48;

// A backlit 16-bit frame: bright surround, dark centre block.
struct Frame {
  Plane r, g, b;
  // The dark block covers columns 17 to 47 from row 17 down. Its level climbs by 400 a column from
  // 2400, with a texture of 0 to 600 on top, so it peaks at 15000 at most, far below the
  // surround's 52000.
  Frame() : r(kW * kH), g(kW * kH), b(kW * kH) {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const int i = y * kW + x;
        const bool dark = x > 16 && x < 48 && y > 16;
        const float v = dark ? 2000.0f + 400.0f * (x - 16) + 60.0f * ((x * 7 + y * 3) % 11)
                            : 52000.0f;
        r[i] = v;
        g[i] = v * 0.97f;
        b[i] = v * 0.94f;
      }
  }
  // Averages green alone over 22 x 24 pixels, kept at least three pixels inside the dark block so
  // that its borders and the bright surround do not weigh on the mean.
  float DarkMean() const {
    double s = 0.0;
    int n = 0;
    for (int y = 20; y < kH - 4; ++y)
      for (int x = 22; x < 44; ++x, ++n) s += g[y * kW + x];
    return static_cast<float>(s / n);
  }
};

UlwParams Sliders(float sb) {
  UlwParams p;
  p.maxLevel = 65535;
  // The same 1024 stands as n in Drivers(), where three of the size formulas count table bytes
  // with it; change both together.
  p.tableSize = 1024;
  p.sbLumaGain = sb;
  p.gtValue = 0.5f;
  p.dhStrength = 1.0f;
  p.dhGamma = 0.0f;
  p.chromaGain = 0.5f;
  p.asymmetry = 0.1f;
  p.thresholdBase = 0.2f;
  return p;
}

struct DriverCase {
  const char* name;  // the name in the last-error record
  Driver run;
  int64_t minimum;   // the driver's own work-size check, in bytes
  int64_t enough;    // a size with which it finishes
};

// Sizes are in bytes. For the 64 x 48 frame a is 768 and area 3072, so the first driver's minimum
// is 12 * 768 = 9216. The minimum only gets a driver past its own check; a step inside may need
// more, which is why enough is kept separately.
std::vector<DriverCase> Drivers() {
  const int64_t a = (kW / 2) * (kH / 2), area = kW * kH, n = 1024;
  return {
      {"DoNewUlw", DoNewUlw, 12 * a, DoNewUlwWorkBytes(kW, kH)},
      {"DoNewUlw", DoNewUlw2, 10 * a + 4 * n, DoNewUlw2WorkBytes(kW, kH, n)},
      {"DoDSCUlw", DoDSCUlw, (3 * area + kH * (kW / 2)) * 4, DoDSCUlwWorkBytes(kW, kH)},
      {"DoDSCUlw", DoDSCUlw2, (3 * area + kH * (kW / 2) + 2 * n) * 4,
       DoDSCUlw2WorkBytes(kW, kH, n)},
      {"DoNewUlw_noDS", DoNewUlw_noDS, 10 * area + 4 * n, DoNewUlw_noDSWorkBytes(kW, kH, n)},
  };
}

TEST(WholeImageDrivers, EachLiftsTheShadowsOfABacklitFrame) {
  for (const DriverCase& c : Drivers()) {
    Frame f;
    const float before = f.DarkMean();
    UlwParams p = Sliders(0.6f);
    // Drivers are told apart by pointer, since two pairs of table entries share a reported name.
    if (c.run == DoDSCUlw2) p.dhGamma = 0.5f;
    // The extra float covers the remainder of the division, so the storage is never smaller than
    // the size handed over.
    std::vector<float> work(c.enough / 4 + 1);
    testing::internal::CaptureStdout();
    const int32_t result =
        c.run(f.r.data(), f.g.data(), f.b.data(), kW, kH, p, work.data(),
              static_cast<int32_t>(c.enough));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0) << c.name << ": " << LastError().message << " in "
                         << LastError().function;
    // Failing steps print their error, so empty output shows that none of them complained on the
    // way.
    EXPECT_EQ(printed, "") << c.name;
    EXPECT_GT(f.DarkMean(), before * 1.05f) << c.name;
    EXPECT_NE(p.levelParameter, 0.0f) << c.name;
    EXPECT_NE(p.maskValue, nullptr) << c.name;
  }
}

TEST(WholeImageDrivers, WorkOneByteShortIsRefusedWithTheirMessage) {
  for (const DriverCase& c : Drivers()) {
    Frame f;
    // A copy of red is the witness that a refused call leaves the image alone.
    const Plane r0 = f.r;
    UlwParams p = Sliders(0.6f);
    std::vector<float> work(c.minimum / 4 + 1);
    EXPECT_EQ(c.run(f.r.data(), f.g.data(), f.b.data(), kW, kH, p, work.data(),
                    static_cast<int32_t>(c.minimum - 1)),
              kUlwNoMemory)
        << c.name;
    EXPECT_STREQ(LastError().function, c.name);
    EXPECT_STREQ(LastError().message, "Not enough working memory passed in");
    EXPECT_EQ(f.r, r0) << c.name;
  }
  // The per-channel driver refuses silently.
  Frame f;
  UlwParams p = Sliders(0.6f);
  // Plants a known record: if the driver reported anything itself, "earlier" would be overwritten.
  ReportError(kUlwBadData, "earlier", "earlier failure");
  std::vector<float> work(9 * kW * kH / 4 + 1);
  EXPECT_EQ(perChannelMaskDriver(f.r.data(), f.g.data(), f.b.data(), kW, kH, p, work.data(),
                                 9 * kW * kH - 1),
            kUlwNoMemory);
  EXPECT_STREQ(LastError().function, "earlier");
}

TEST(WholeImageDrivers, ZeroStrengthReturnsAtOnceWithoutTouchingTheWorkArea) {
  Frame f;
  const Plane g0 = f.g;
  UlwParams p = Sliders(0.0f);
  // The fill value marks the work area, so a single write shows up below. The size is ample, which
  // rules out a memory refusal as the cause of an early return.
  std::vector<float> work(DoNewUlwWorkBytes(kW, kH) / 4 + 1, -3.0f);
  EXPECT_EQ(DoNewUlw(f.r.data(), f.g.data(), f.b.data(), kW, kH, p, work.data(),
                     static_cast<int32_t>(work.size() * 4)),
            0);
  EXPECT_EQ(f.g, g0);
  for (float v : work) ASSERT_EQ(v, -3.0f);
}

TEST(WholeImageDrivers, ConstantImageHasNoMaskRange) {
  // The stretching drivers would divide by a zero range.
  for (const DriverCase& c : Drivers()) {
    if (c.run == DoNewUlw || c.run == DoDSCUlw2) continue;  // no stretch, no range check
    // Every sample is 30000, so maximum equals minimum and the range is 0.
    Plane r(kW * kH, 30000.0f), g = r, b = r;
    UlwParams p = Sliders(0.5f);
    std::vector<float> work(c.enough / 4 + 1);
    EXPECT_EQ(c.run(r.data(), g.data(), b.data(), kW, kH, p, work.data(),
                    static_cast<int32_t>(c.enough)),
              kUlwBadData)
        << c.name;
    EXPECT_STREQ(LastError().message, "Image max is <= image min");
    EXPECT_STREQ(LastError().function, c.name);
    // A division by that zero range would leave infinities or NaNs in the plane.
    for (float v : r) ASSERT_TRUE(std::isfinite(v)) << c.name;
  }
}

TEST(WholeImageDrivers, OutOfRangeStrengthIsRefused) {
  Frame f;
  UlwParams p = Sliders(1.5f);
  std::vector<float> work(DoDSCUlwWorkBytes(kW, kH) / 4 + 1);
  EXPECT_EQ(DoDSCUlw(f.r.data(), f.g.data(), f.b.data(), kW, kH, p, work.data(),
                     static_cast<int32_t>(work.size() * 4)),
            kUlwBadParameter);
  EXPECT_STREQ(LastError().message, "Luma gain is outside the range of 0 to 1");
}

TEST(WholeImageDrivers, ErrorsOfTheStepsArePrintedAndReturned) {
  // The first driver's own minimum does not hold the halving's scratch as
  // well: the halving's refusal is printed and passed on.
  Frame f;
  UlwParams p = Sliders(0.5f);
  // 12 * 32 * 24 = 9216 bytes, exactly what the driver's own check accepts, so the failure has to
  // come from a later step.
  const int32_t minimum = 12 * (kW / 2) * (kH / 2);
  std::vector<float> work(minimum / 4 + 1);
  testing::internal::CaptureStdout();
  const int32_t result =
      DoNewUlw(f.r.data(), f.g.data(), f.b.data(), kW, kH, p, work.data(), minimum);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, kUlwNoMemory);
  // The record names the step that failed, not the driver that called it.
  EXPECT_STREQ(LastError().function, "DownSampleBy2");
  EXPECT_EQ(printed, "\n ERROR: Not enough temporary memory passed in in DownSampleBy2");
}

TEST(PerChannelMaskDriver, LeavesTheHalvedChannelsInTheWorkArea) {
  Frame f;
  UlwParams p = Sliders(0.5f);
  const int64_t bytes = PerChannelMaskDriverWorkBytes(kW, kH);
  std::vector<float> work(bytes / 4 + 1);
  ASSERT_EQ(perChannelMaskDriver(f.r.data(), f.g.data(), f.b.data(), kW, kH, p, work.data(),
                                 static_cast<int32_t>(bytes)),
            0);
  // Each channel was divided by its own mask: the bright surround comes out
  // near 1 in all three halved planes.
  const int a = (kW / 2) * (kH / 2);
  // The halved planes lie back to back, 768 floats each, so the samples read are 1, 769 and 1537:
  // first row, second column of each plane, well inside the surround.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(work[c * a + 1], 1.0f, 0.25f) << c;
}

}  // namespace
}  // namespace shadow
}  // namespace morv

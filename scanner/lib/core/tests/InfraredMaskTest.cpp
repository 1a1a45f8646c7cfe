// The infrared masking outside the film: the border measured on a prescan,
// scaled to a scan, turned into edges inside the scan window and applied to
// strips; the edge ramp of holders that need one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "InfraredMask.h"

namespace tvx::scanlib {
namespace {

using analysis::kSideBottom;
using analysis::kSideLeft;
using analysis::kSideRight;
using analysis::kSideTop;

// An interleaved R, G, B, IR image, every sample `value`.
std::vector<uint16_t> Image(uint32_t width, uint32_t lines, uint16_t value = 40000) {
  return std::vector<uint16_t>(size_t(width) * lines * 4, value);
}

uint16_t Ir(const std::vector<uint16_t>& img, uint32_t width, uint32_t x, uint32_t y) {
  return img[(size_t(y) * width + x) * 4 + 3];
}

MaskWindow Window(uint32_t W, uint32_t H, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
  MaskWindow m;
  m.areaWidth = W;
  m.areaHeight = H;
  m.x0 = x0;
  m.y0 = y0;
  m.width = w;
  m.height = h;
  return m;
}

TEST(MaskInfrared, AllZeroBorderKeepsEverySample) {
  FilmBorderRecord none;
  FilmEdges edges;
  const MaskWindow w = Window(200, 300, 17, 23, 64, 48);
  DeriveFilmEdges(ScaleBorderRecord(none, 2.0, false, 1.0), w, &edges);
  auto img = Image(w.width, w.height);
  const auto before = img;
  MaskInfrared(img.data(), w.width, 0, w.height, edges);
  EXPECT_EQ(img, before);
}

TEST(MaskInfrared, LeftNearWidthBeyondTheWindowOrigin) {
  // Scaled near width 30, slope 0: the picture starts at full-area column
  // 30, which is window column 20 for a window at x0 = 10.
  FilmBorderRecord b;
  b.side[kSideLeft].wholeWidth = 30;
  b.side[kSideLeft].nearWidth = 30;
  FilmEdges edges;
  const MaskWindow w = Window(400, 300, 10, 5, 80, 40);
  DeriveFilmEdges(b, w, &edges);
  auto img = Image(w.width, w.height);
  MaskInfrared(img.data(), w.width, 0, w.height, edges);
  for (uint32_t y = 0; y < w.height; ++y)
    for (uint32_t x = 0; x < w.width; ++x) {
      ASSERT_EQ(Ir(img, w.width, x, y), x < 20 ? 0 : 40000) << x << "," << y;
      // The colour samples are never touched.
      ASSERT_EQ(img[(size_t(y) * w.width + x) * 4], 40000);
    }
}

TEST(MaskInfrared, StripsMaskAsTheWholeImageDoes) {
  // An askew border on every side; masking strip by strip (the last one
  // short) gives what masking the whole image at once gives.
  FilmBorderRecord b;
  b.side[kSideTop] = {6, 4, 0.05, 1, {}};
  b.side[kSideBottom] = {5, 5, 0.03, 255, {}};
  b.side[kSideLeft] = {8, 7, 0.1, 1, {}};
  b.side[kSideRight] = {9, 12, 0.08, 255, {}};
  const MaskWindow w = Window(120, 90, 0, 0, 120, 90);
  FilmEdges edges;
  DeriveFilmEdges(b, w, &edges);
  auto whole = Image(w.width, w.height);
  MaskInfrared(whole.data(), w.width, 0, w.height, edges);
  auto strips = Image(w.width, w.height);
  for (uint32_t y = 0; y < w.height; y += 7) {
    const uint32_t lines = std::min<uint32_t>(7, w.height - y);
    MaskInfrared(strips.data() + size_t(y) * w.width * 4, w.width, y, lines, edges);
  }
  EXPECT_EQ(strips, whole);
  // The top edge grows along the side: trunc(4 + 0.05 × (X − 8)).
  EXPECT_EQ(Ir(whole, w.width, 50, 5), 0);     // top edge at column 50: 6
  EXPECT_EQ(Ir(whole, w.width, 50, 6), 40000);
  EXPECT_EQ(Ir(whole, w.width, 9, 3), 0);      // column 9: top 4
  EXPECT_EQ(Ir(whole, w.width, 9, 4), 40000);
}

TEST(DeriveFilmEdges, SlopesAndWindowOrigin) {
  FilmBorderRecord b;
  b.side[kSideTop] = {10, 10, 0.1, 1, {}};     // grows along the side
  b.side[kSideBottom] = {20, 20, 0.0, 0, {}};
  b.side[kSideLeft] = {5, 12, 0.2, 255, {}};   // shrinks along the side
  b.side[kSideRight] = {0, 0, 0.0, 0, {}};
  FilmEdges e;
  DeriveFilmEdges(b, Window(1000, 800, 100, 4, 50, 30), &e);
  // Column 0 is X = 100: u = 95, top = trunc(10 + 9.5) = 19, less y0 = 15.
  EXPECT_EQ(e.top[0], 15u);
  EXPECT_EQ(e.bottom[0], 800u - 20 - 4);
  // Line 0 is Y = 4: v = 0 (limited), left = 12 → below x0: 0.
  EXPECT_EQ(e.left[0], 0u);
  EXPECT_EQ(e.right[0], 1000u - 100);
  // Columns before the left border count u from 0.
  FilmEdges e2;
  DeriveFilmEdges(b, Window(1000, 800, 0, 0, 4, 4), &e2);
  EXPECT_EQ(e2.top[0], 10u);
  EXPECT_EQ(e2.top[3], 10u);
}

TEST(DeriveFilmEdges, MirroredImagesCountTheOriginFromTheEnd) {
  FilmBorderRecord b;
  b.side[kSideTop] = {40, 40, 0.0, 0, {}};
  FilmEdges e;
  MaskWindow w = Window(100, 200, 0, 150, 100, 50);
  w.mirrored = true;  // y0 becomes 200 − 150 − 50 = 0
  DeriveFilmEdges(b, w, &e);
  EXPECT_EQ(e.top[0], 40u);
  w.mirrored = false;
  DeriveFilmEdges(b, w, &e);
  EXPECT_EQ(e.top[0], 0u);
}

TEST(ScaleBorderRecord, WidthsToTheScan) {
  FilmBorderRecord b;
  b.side[kSideRight] = {10, 5, 0.25, 255, {}};
  b.side[kSideLeft] = {7, 0, 0.0, 0, {}};
  const FilmBorderRecord full = ScaleBorderRecord(b, 1.0, false, 1.0);
  EXPECT_EQ(full.side[kSideRight].wholeWidth, 80u);
  EXPECT_EQ(full.side[kSideRight].nearWidth, 56u);   // (5 + 2) × 8
  EXPECT_EQ(full.side[kSideRight].slope, 0.25);
  EXPECT_EQ(full.side[kSideRight].direction, 255);
  EXPECT_EQ(full.side[kSideLeft].nearWidth, 0u);     // not measured stays 0
  const FilmBorderRecord step = ScaleBorderRecord(b, 4.5, false, 1.0);
  EXPECT_EQ(step.side[kSideRight].wholeWidth, 17u);  // trunc(80 / 4.5)
  EXPECT_EQ(step.side[kSideRight].nearWidth, 12u);   // trunc(56 / 4.5)
  const FilmBorderRecord medium = ScaleBorderRecord(b, 2.0, true, 1.5);
  EXPECT_EQ(medium.side[kSideRight].wholeWidth, 60u);  // 10 × 12 / 2
}

TEST(MeasureStripBorder, DarkInfraredBorderOfAPrescan) {
  // A 200 × 150 prescan whose infrared is dark (below 20 in the high byte)
  // in the first 10 columns and the first 6 rows; the picture elsewhere.
  const uint32_t W = 200, H = 150;
  auto img = Image(W, H);
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x)
      if (x < 10 || y < 6) img[(size_t(y) * W + x) * 4 + 3] = 0x0500;
  FilmBorderRecord r;
  std::memset(r.side[kSideTop].unused17, 0xA5, 7);
  ASSERT_EQ(MeasureStripBorder(img.data(), W, H, 0, &r), 0);
  EXPECT_EQ(r.side[kSideLeft].wholeWidth, 12u);   // 10 and the margin of 2
  EXPECT_EQ(r.side[kSideTop].wholeWidth, 8u);
  EXPECT_EQ(r.side[kSideRight].wholeWidth, 0u);
  EXPECT_EQ(r.side[kSideBottom].wholeWidth, 0u);
  EXPECT_EQ(r.side[kSideLeft].nearWidth, 10u);    // measured in the band, no margin
  EXPECT_EQ(r.side[kSideLeft].slope, 0.0);
  EXPECT_EQ(r.side[kSideTop].unused17[0], 0xA5);  // bytes not set stay
  // Held by a masking holder: no slopes, near widths equal whole widths.
  ASSERT_EQ(MeasureStripBorder(img.data(), W, H, 1, &r), 0);
  EXPECT_EQ(r.side[kSideLeft].nearWidth, r.side[kSideLeft].wholeWidth);
  EXPECT_EQ(r.side[kSideLeft].direction, 0);
}

ScannerExtInfo RampExt(uint32_t formats, uint16_t width35, uint16_t widthMedium) {
  ScannerExtInfo ext{};
  ext.edgeRampFormats = formats;
  ext.saturationTime[3] = width35;
  ext.reserved12[3] = widthMedium;
  return ext;
}

TEST(EdgeRamp, OnlyForFlaggedFormats) {
  FilmBorderRecord b;
  EXPECT_EQ(EdgeRampFor(RampExt(0, 332, 0), TVX_FORMAT_35MM, 1.0, 1.0, b).zone, 0);
  EXPECT_EQ(EdgeRampFor(RampExt(TVX_FORMAT_APS, 332, 0), TVX_FORMAT_35MM, 1.0, 1.0, b).zone, 0);
}

TEST(EdgeRamp, RightEdgeOfApsFilm) {
  FilmBorderRecord b;
  const EdgeRamp ramp = EdgeRampFor(RampExt(TVX_FORMAT_APS, 100, 0), TVX_FORMAT_APS, 1.0, 1.0, b);
  ASSERT_TRUE(ramp.rightEdge);
  ASSERT_EQ(ramp.zone, 80);  // trunc(100 × 0.8027)
  const MaskWindow w = Window(120, 4, 0, 0, 120, 4);
  FilmEdges edges;
  DeriveFilmEdges(b, w, &edges);
  auto img = Image(w.width, w.height, 30000);
  img[(size_t(1) * w.width + 119) * 4 + 3] = 65000;
  ApplyEdgeRamp(img.data(), w.width, 0, w.height, 0, edges, ramp);
  EXPECT_EQ(Ir(img, w.width, 39, 0), 30000);  // before the zone
  EXPECT_EQ(Ir(img, w.width, 40, 0), 30000);  // j = 0: divisor 1
  EXPECT_EQ(Ir(img, w.width, 119, 0), uint16_t(std::trunc(30000 / (1 - 79 * 0.064 / 80))));
  EXPECT_EQ(Ir(img, w.width, 119, 1), 65535);  // clipped
  EXPECT_EQ(img[(size_t(0) * w.width + 119) * 4], 30000);  // colour untouched
}

TEST(EdgeRamp, LeftEdgePlateauThenRamp) {
  // q = 333: the plateau reaches full-area column 1200 / 8 = 150, the zone
  // trunc(1350 / 8) = 168 less the 50 columns by which 150 passes the
  // left border of 100: 118.
  FilmBorderRecord b;
  b.side[kSideLeft] = {100, 100, 0.0, 0, {}};
  const EdgeRamp ramp = EdgeRampFor(RampExt(TVX_FORMAT_35MM, 332, 0), TVX_FORMAT_35MM, 8.0, 1.0, b);
  ASSERT_FALSE(ramp.rightEdge);
  EXPECT_DOUBLE_EQ(ramp.k, 0.06);
  EXPECT_EQ(ramp.plateauEnd, 150);
  ASSERT_EQ(ramp.zone, 118);
  // A window from full-area column 90 on.
  const MaskWindow w = Window(400, 10, 90, 0, 200, 2);
  FilmEdges edges;
  DeriveFilmEdges(b, w, &edges);
  auto img = Image(w.width, w.height, 30000);
  ApplyEdgeRamp(img.data(), w.width, 0, w.height, w.x0, edges, ramp);
  EXPECT_EQ(Ir(img, w.width, 9, 0), 30000);                                    // X 99
  EXPECT_EQ(Ir(img, w.width, 10, 0), uint16_t(std::trunc(30000 / 0.94)));      // X 100
  EXPECT_EQ(Ir(img, w.width, 59, 0), uint16_t(std::trunc(30000 / 0.94)));      // X 149
  EXPECT_EQ(Ir(img, w.width, 60, 0), uint16_t(std::trunc(30000 / 0.94)));      // X 150, j 0
  EXPECT_EQ(Ir(img, w.width, 127, 0),
            uint16_t(std::trunc(30000 / (0.94 + 67 * 0.06 / 118))));           // X 217, j 67
  EXPECT_EQ(Ir(img, w.width, 128, 0), 30000);                                  // X 218: past the zone
}

TEST(EdgeRamp, MediumFormatRatioFollowsTheLeftBorder) {
  struct Case {
    uint32_t leftWidth;
    double k;
  };
  // Step 1: thresholds 300, 1000, 2000.
  const Case cases[] = {{0, 0.015}, {150, 0.0225}, {300, 0.03}, {650, 0.04},
                        {1500, 0.06}, {2000, 0.07}, {2500, 0.07}};
  for (const Case& c : cases) {
    FilmBorderRecord b;
    b.side[kSideLeft].wholeWidth = c.leftWidth;
    const EdgeRamp ramp =
        EdgeRampFor(RampExt(TVX_FORMAT_B645, 0, 99), TVX_FORMAT_B645, 1.0, 1.0, b);
    EXPECT_NEAR(ramp.k, c.k, 1e-12) << c.leftWidth;
  }
}

}  // namespace
}  // namespace tvx::scanlib

#include "FilmBorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TestImage.h"

namespace tvx::analysis {
namespace {

using testing::TestImage;

constexpr uint8_t kThresholds[3] = {20, 20, 20};
constexpr uint32_t kPicture = 128;
constexpr uint32_t kDark = 10;

// A prescan strip as the defect removal hands it over: R, G, B and infrared
// interleaved, 8-bit here unless said otherwise.
struct Frame {
  Frame(uint32_t w, uint32_t h, int bytes = 1) : image(w, h, 4, bytes), scale(bytes == 1 ? 1 : 256) {
    image.FillAll(kPicture * scale);
  }
  void Dark(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t v = kDark) {
    image.Fill(x0, y0, x1, y1, v * scale);
  }
  const ImagePlane* Planes() {
    for (int c = 0; c < 4; ++c) planes[c] = image.Plane(c);
    return planes;
  }
  std::vector<uint32_t> Widths(int32_t mode, int32_t holderState = 4,
                               const uint8_t* thresholds = kThresholds) {
    uint32_t w[4] = {99, 99, 99, 99};
    EXPECT_EQ(BorderWidths(Planes(), w, thresholds, mode, holderState), 0);
    return {w[0], w[1], w[2], w[3]};
  }
  TestImage image;
  uint32_t scale;
  ImagePlane planes[4];
};

using Widths = std::vector<uint32_t>;  // right, left, bottom, top

TEST(BorderWidths, APictureWithoutDarkLinesHasNoBorder) {
  Frame f(120, 100);
  EXPECT_EQ(f.Widths(kBorderColour), (Widths{0, 0, 0, 0}));
  EXPECT_EQ(f.Widths(kBorderInfrared), (Widths{0, 0, 0, 0}));
}

TEST(BorderWidths, EachSideCountsItsDarkLinesInEveryMode) {
  for (int bytes : {1, 2}) {
    Frame f(120, 100, bytes);
    f.Dark(0, 0, 120, 12);   // top
    f.Dark(0, 93, 120, 100); // bottom
    f.Dark(0, 0, 5, 100);    // left
    for (int32_t mode : {int32_t(kBorderColour), int32_t(kBorderInfrared), 7})
      EXPECT_EQ(f.Widths(mode), (Widths{0, 5, 7, 12})) << bytes << " " << mode;
  }
}

TEST(BorderWidths, OppositeBordersCoveringNinetyPercentAreDropped) {
  const struct {
    uint32_t top, bottom;
    Widths want;
  } cases[] = {{50, 45, {0, 0, 0, 0}}, {60, 30, {0, 0, 0, 0}}, {60, 29, {0, 0, 29, 60}}};
  for (const auto& c : cases) {
    Frame f(120, 100);
    f.Dark(0, 0, 120, c.top);
    f.Dark(0, 100 - c.bottom, 120, 100);
    EXPECT_EQ(f.Widths(kBorderInfrared), c.want) << c.top << " + " << c.bottom;
  }
  // Across: a frame dark over its whole width keeps no side border either.
  Frame f(120, 100);
  f.Dark(0, 0, 120, 100);
  EXPECT_EQ(f.Widths(kBorderColour), (Widths{0, 0, 0, 0}));
}

TEST(SideBorder, ALineAtTheThresholdIsBorderAndBrightLinesCountOutsideInfrared) {
  const struct {
    uint32_t level;
    int32_t mode;
    int32_t top;
  } cases[] = {{20, kBorderInfrared, 6}, {21, kBorderInfrared, 0}, {20, kBorderColour, 6},
               {235, kBorderColour, 6},  {234, kBorderColour, 0},   {235, kBorderInfrared, 0},
               {255, 7, 6}};
  for (const auto& c : cases) {
    Frame f(64, 48);
    f.Dark(0, 0, 64, 6, c.level);
    EXPECT_EQ(SideBorder(f.Planes(), kSideTop, kThresholds, c.mode), c.top)
        << c.level << " mode " << c.mode;
  }
}

TEST(SideBorder, ThreeColourPlanesEachHoldTheirOwnThreshold) {
  const uint8_t thresholds[3] = {30, 10, 20};
  const struct {
    uint32_t r, g, b;
    int32_t top;
  } cases[] = {{30, 10, 20, 4}, {25, 11, 15, 0}, {31, 5, 5, 0}, {5, 5, 21, 0}, {240, 250, 240, 4}};
  for (const auto& c : cases) {
    Frame f(64, 48);
    f.image.FillChannel(0, 0, 0, 64, 4, c.r);
    f.image.FillChannel(1, 0, 0, 64, 4, c.g);
    f.image.FillChannel(2, 0, 0, 64, 4, c.b);
    EXPECT_EQ(SideBorder(f.Planes(), kSideTop, thresholds, kBorderColour), c.top)
        << c.r << " " << c.g << " " << c.b;
  }
  // One plane: the second threshold byte.
  Frame f(64, 48);
  f.image.FillChannel(0, 0, 0, 64, 4, 15);
  EXPECT_EQ(SideBorder(f.Planes(), kSideTop, thresholds, 7), 0);
  f.image.FillChannel(0, 0, 0, 64, 4, 10);
  EXPECT_EQ(SideBorder(f.Planes(), kSideTop, thresholds, 7), 4);
}

TEST(SideBorder, TheBorderEndsAtTheFirstThreePictureLinesInARow) {
  // From the right: border, picture, picture, border, then picture.
  Frame f(40, 30);
  f.Dark(39, 0, 40, 30);
  f.Dark(36, 0, 37, 30);
  EXPECT_EQ(SideBorder(f.Planes(), kSideRight, kThresholds, kBorderInfrared), 4);
  // No three picture lines at all: the whole side.
  Frame g(40, 30);
  g.Dark(0, 0, 40, 30);
  g.Dark(10, 0, 12, 30, kPicture);
  EXPECT_EQ(SideBorder(g.Planes(), kSideLeft, kThresholds, kBorderInfrared), 40);
}

TEST(SideBorderMasked, LinesDarkTowardsBothEndsAreBorder) {
  // Rows of 100: dark at both ends over 20 samples count 21 + 21 = 42 ≥ 30;
  // over 10 samples 11 + 11 = 22 < 30.
  Frame f(100, 60);
  f.Dark(0, 0, 20, 8);
  f.Dark(80, 0, 100, 8);
  f.Dark(0, 8, 10, 60);
  f.Dark(90, 8, 100, 60);
  EXPECT_EQ(SideBorderMasked(f.Planes(), kSideTop, kThresholds, kBorderInfrared), 8);
  EXPECT_EQ(SideBorder(f.Planes(), kSideTop, kThresholds, kBorderInfrared), 0);
  // Holder state 1 takes this method for the widths.
  EXPECT_EQ(f.Widths(kBorderInfrared, kMaskedHolderState)[kSideTop], 8u);
  // A bright sample pair inside the dark end does not stop the count; three
  // in a row do.
  Frame g(100, 60);
  g.Dark(0, 0, 100, 60);
  g.Dark(30, 0, 70, 60, kPicture);
  g.Dark(5, 0, 7, 60, kPicture);
  EXPECT_EQ(SideBorderMasked(g.Planes(), kSideTop, kThresholds, kBorderInfrared), 60);
  g.Dark(5, 0, 8, 60, kPicture);  // left end counts 6, right end 31: 37
  EXPECT_EQ(SideBorderMasked(g.Planes(), kSideTop, kThresholds, kBorderInfrared), 60);
  g.Dark(65, 0, 70, 60, kDark);
  g.Dark(74, 0, 77, 60, kPicture);  // right end counts 24: 30 → border
  EXPECT_EQ(SideBorderMasked(g.Planes(), kSideTop, kThresholds, kBorderInfrared), 60);
  g.Dark(75, 0, 78, 60, kPicture);  // right end counts 22: 28 → picture
  EXPECT_EQ(SideBorderMasked(g.Planes(), kSideTop, kThresholds, kBorderInfrared), 0);
}

// A frame whose top border grows by one row every 10 columns from 20 rows
// at the left (or shrinks from 44), with dark left and right borders of 8 and
// 12 columns.
Frame SkewedFrame(bool growing) {
  Frame f(240, 200);
  for (uint32_t x = 0; x < 240; ++x) {
    const uint32_t rows = growing ? 20 + x / 10 : 44 - x / 10;
    f.Dark(x, 0, x + 1, rows);
  }
  f.Dark(0, 0, 8, 200);
  f.Dark(228, 0, 240, 200);
  return f;
}

TEST(BorderSlopes, ASkewedTopBorderGivesTheSlopeItWasDrawnWith) {
  for (bool growing : {true, false}) {
    Frame f = SkewedFrame(growing);
    FilmBorderRecord r;
    uint32_t w[4];
    ASSERT_EQ(BorderWidths(f.Planes(), w, kThresholds, kBorderInfrared, 4), 0);
    for (int s = 0; s < 4; ++s) r.side[s].wholeWidth = w[s];
    EXPECT_EQ(w[kSideLeft], 8u);
    EXPECT_EQ(w[kSideRight], 12u);
    ASSERT_EQ(BorderSlopesVertical(f.Planes(), r.side, kThresholds, kBorderInfrared, 4), 0);
    // Bands 8..27 and 208..227: a row is border only where (nearly) all of
    // the band is dark, so the band's thinnest part counts.
    const uint32_t nearRows = growing ? 20 : 42, farRows = growing ? 40 : 22;
    const FilmBorderSide& top = r.side[kSideTop];
    EXPECT_EQ(top.wholeWidth, w[kSideTop]);
    EXPECT_EQ(top.nearWidth, nearRows);
    EXPECT_DOUBLE_EQ(top.slope, std::abs(double(farRows) - nearRows) / (240 - 8 - 12));
    EXPECT_EQ(top.direction, growing ? 1 : 255);
    // The bottom has no border: no slope, growing by convention.
    EXPECT_EQ(r.side[kSideBottom].nearWidth, 0u);
    EXPECT_EQ(r.side[kSideBottom].slope, 0.0);
    EXPECT_EQ(r.side[kSideBottom].direction, 1);
  }
}

TEST(BorderSlopes, NoneInTheMaskingHolderOrOnAPlaneTooSmall) {
  Frame f = SkewedFrame(true);
  FilmBorderRecord r;
  for (int s = 0; s < 4; ++s) r.side[s].wholeWidth = 10 + s;
  ASSERT_EQ(BorderSlopesVertical(f.Planes(), r.side, kThresholds, kBorderInfrared,
                                 kMaskedHolderState),
            0);
  ASSERT_EQ(BorderSlopesHorizontal(f.Planes(), r.side, kThresholds, kBorderInfrared,
                                   kMaskedHolderState),
            0);
  for (const FilmBorderSide& s : r.side) {
    EXPECT_EQ(s.nearWidth, s.wholeWidth);
    EXPECT_EQ(s.slope, 0.0);
    EXPECT_EQ(s.direction, 0);
  }
  // Left and right: 200 lines less 40 is below top + bottom = 100 + 61.
  r.side[kSideTop].wholeWidth = 100;
  r.side[kSideBottom].wholeWidth = 61;
  r.side[kSideLeft].nearWidth = 77;
  ASSERT_EQ(BorderSlopesHorizontal(f.Planes(), r.side, kThresholds, kBorderInfrared, 4), 0);
  EXPECT_EQ(r.side[kSideLeft].nearWidth, r.side[kSideLeft].wholeWidth);
  EXPECT_EQ(r.side[kSideLeft].direction, 0);
  r.side[kSideBottom].wholeWidth = 60;  // exactly enough room
  ASSERT_EQ(BorderSlopesHorizontal(f.Planes(), r.side, kThresholds, kBorderInfrared, 4), 0);
  EXPECT_EQ(r.side[kSideLeft].nearWidth, 8u);
  EXPECT_EQ(r.side[kSideLeft].direction, 1);
}

TEST(BorderWidths, APlaneWithoutSamplesFails) {
  Frame f(64, 48);
  ImagePlane planes[4];
  std::memcpy(planes, f.Planes(), sizeof planes);
  planes[3].samples = nullptr;
  uint32_t w[4];
  EXPECT_EQ(BorderWidths(planes, w, kThresholds, kBorderInfrared, 4), -1);
  EXPECT_EQ(BorderWidths(planes, w, kThresholds, kBorderColour, 4), 0);
  planes[1].samples = nullptr;
  EXPECT_EQ(BorderWidths(planes, w, kThresholds, kBorderColour, 4), -1);
  EXPECT_EQ(SideBorderMasked(planes, kSideTop, kThresholds, kBorderColour), -1);
  FilmBorderSide sides[4];
  EXPECT_EQ(BorderSlopesVertical(planes, sides, kThresholds, kBorderColour, 4), -1);
}

TEST(FilmBorderRecord, StoredSidesLittleEndianInTheirOrder) {
  FilmBorderRecord r;
  r.side[kSideLeft].wholeWidth = 0x01020304;
  r.side[kSideLeft].nearWidth = 9;
  r.side[kSideTop].slope = 0.5;
  r.side[kSideTop].direction = 255;
  uint8_t b[kFilmBorderRecordBytes];
  std::memset(b, 0x5A, sizeof b);
  StoreFilmBorderRecord(r, b);
  EXPECT_EQ(b[24], 0x04);
  EXPECT_EQ(b[27], 0x01);
  EXPECT_EQ(b[28], 9);
  const uint8_t half[8] = {0, 0, 0, 0, 0, 0, 0xE0, 0x3F};
  EXPECT_EQ(std::memcmp(b + 72 + 8, half, 8), 0);
  EXPECT_EQ(b[72 + 16], 255);
  EXPECT_EQ(b[72 + 17], 0);  // the unset bytes are the record's own
  const FilmBorderRecord back = LoadFilmBorderRecord(b);
  EXPECT_EQ(back.side[kSideLeft].wholeWidth, 0x01020304u);
  EXPECT_EQ(back.side[kSideTop].slope, 0.5);
  uint8_t again[kFilmBorderRecordBytes];
  StoreFilmBorderRecord(back, again);
  EXPECT_EQ(std::memcmp(again, b, sizeof b), 0);
}

// The restoration statistics region: inside the borders with 5 pixels to
// spare; a border over a quarter of the frame counts as a tenth.
TEST(ComputeStatisticsRegion, InsideTheBordersWithAMargin) {
  Frame f(200, 100);
  f.Dark(0, 0, 10, 100);     // left
  f.Dark(180, 0, 200, 100);  // right
  f.Dark(0, 0, 200, 5);      // top
  const double gains[3] = {1.0, 1.0, 1.0};  // thresholds of 10
  int32_t region[4] = {};
  ASSERT_EQ(ComputeStatisticsRegion(f.Planes(), 2, gains, region), 0);
  EXPECT_EQ(std::vector<int32_t>(region, region + 4), (std::vector<int32_t>{175, 15, 10, 95}));
  Frame g(200, 100);
  g.Dark(0, 0, 60, 100);     // a left border over a quarter of the width
  ASSERT_EQ(ComputeStatisticsRegion(g.Planes(), 2, gains, region), 0);
  EXPECT_EQ(region[1], 20);
  // Smaller gains raise the thresholds: lines at 15 count as border.
  Frame h(200, 100);
  h.Dark(0, 0, 12, 100, 15);
  const double low[3] = {0.5, 0.5, 0.5};
  ASSERT_EQ(ComputeStatisticsRegion(h.Planes(), 2, gains, region), 0);
  EXPECT_EQ(region[1], 5);
  ASSERT_EQ(ComputeStatisticsRegion(h.Planes(), 2, low, region), 0);
  EXPECT_EQ(region[1], 17);
}

}  // namespace
}  // namespace tvx::analysis

#include "FrameBorderSearch.h"

#include <gtest/gtest.h>

#include "SyntheticPreview.h"

namespace {

constexpr int32_t kPositive = 5;  // colour positive
constexpr int32_t kNegative = 6;  // colour negative
constexpr int32_t kMonoPositive = 9;

FrameMargins Search(const BorderSearchRecord& r, bool dark, bool bright) {
  return {SearchFrameBorder(r, kEdgeLeft, dark, bright), SearchFrameBorder(r, kEdgeTop, dark, bright),
          SearchFrameBorder(r, kEdgeRight, dark, bright), SearchFrameBorder(r, kEdgeBottom, dark, bright)};
}

void ExpectMargins(const FrameMargins& m, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  EXPECT_EQ(m.left, left);
  EXPECT_EQ(m.top, top);
  EXPECT_EQ(m.right, right);
  EXPECT_EQ(m.bottom, bottom);
}

TEST(FrameBorderSearch, BlackEverywhereIsBorderToTheLastTwoLines) {
  SyntheticPreview p(100, 60, 0);
  const BorderSearchRecord r = p.Record(kPositive, false);
  ExpectMargins(Search(r, true, false), 98, 58, 98, 58);
  // No frame has a border that wide: a twentieth of the image is taken.
  ExpectMargins(ComputeFrameMargins(r), 5, 3, 5, 3);
}

TEST(FrameBorderSearch, PictureAtTheEdgeGivesNoMargin) {
  SyntheticPreview p(100, 60);
  ExpectMargins(ComputeFrameMargins(p.Record(kPositive, false)), 0, 0, 0, 0);
  // A zoomed preview keeps two lines whatever it finds.
  ExpectMargins(ComputeFrameMargins(p.Record(kPositive, true)), 2, 2, 2, 2);
}

TEST(FrameBorderSearch, MountBandsOnEachEdge) {
  SyntheticPreview p(200, 120);
  p.Columns(0, 9, 10);      // left: dark mount, 9 columns
  p.Columns(196, 200, 25);  // right: 4 columns
  p.Rows(0, 7, 0);          // top: 7 rows
  p.Rows(113, 120, 30);     // bottom: 7 rows at the dark limit
  // Each margin is the band less the two lines the search leaves.
  ExpectMargins(ComputeFrameMargins(p.Record(kPositive, false)), 7, 5, 2, 5);
  BorderSearchRecord r = p.Record(kPositive, false);
  AdjustCropMargins(r);
  EXPECT_EQ(r.left, 7);
  EXPECT_EQ(r.top, 5);
  EXPECT_EQ(r.right, 198);
  EXPECT_EQ(r.bottom, 115);
}

TEST(FrameBorderSearch, ShortInterruptionsStayInsideTheBorder) {
  struct Case {
    int gap;  // grey columns inside a 12-column black band, from column 4
    int32_t margin;
  };
  // Two grey columns are counted as border; three end it at column 4 (and
  // the walk, having counted them, takes them off again).
  const Case cases[] = {{0, 10}, {1, 10}, {2, 10}, {3, 2}};
  for (const Case& c : cases) {
    SyntheticPreview p(100, 60);
    p.Columns(0, 12, 0);
    p.Columns(4, 4 + c.gap, 128);
    EXPECT_EQ(SearchFrameBorder(p.Record(kPositive, false), kEdgeLeft, true, false), c.margin) << c.gap;
  }
}

TEST(FrameBorderSearch, NegativeFilmBaseIsBrightAndItsDarkEdgesCountOnlyWhenZoomed) {
  SyntheticPreview p(100, 60);
  p.Columns(0, 8, 240);    // clear film base on the left
  p.Columns(92, 100, 5);   // a dark edge on the right
  ExpectMargins(ComputeFrameMargins(p.Record(kNegative, false)), 6, 0, 0, 0);
  // Zoomed, the dark edge is border as well; the margins of the unzoomed
  // rules are the lower bound.
  BorderSearchRecord r = p.Record(kNegative, true);
  AdjustCropMargins(r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right, 90);
  EXPECT_EQ(r.top, 2);

  // A dark band too wide for a border (more than a tenth) is searched again
  // without the dark test.
  SyntheticPreview wide(100, 60);
  wide.Columns(0, 15, 5);
  ExpectMargins(ComputeFrameMargins(wide.Record(kNegative, true)), 2, 2, 2, 2);
}

TEST(FrameBorderSearch, PlaneDescriptorsAddressBottomUpRows) {
  SyntheticPreview p(80, 100);
  p.Rows(0, 8, 0);  // memory rows 0 to 7: the image's last rows when bottom-up
  ExpectMargins(ComputeFrameMargins(p.Record(kPositive, false, true)), 0, 0, 0, 6);
  ExpectMargins(ComputeFrameMargins(p.Record(kPositive, false, false)), 0, 6, 0, 0);
}

TEST(FrameBorderSearch, MonochromeFilmReadsTheFirstPlaneOnly) {
  SyntheticPreview p(80, 50);
  p.Columns(0, 6, 0);
  BorderSearchRecord r = p.Record(kMonoPositive, false);
  // The other planes read one picture sample everywhere: a colour search
  // sees no border at all.
  for (int c = 1; c < 3; ++c) r.planes[c] = BorderSearchPlane{(25 * 80 + 40) * 3, 0, 0};
  EXPECT_EQ(ComputeFrameMargins(r).left, 4);
  r.filmKind = kPositive;
  EXPECT_EQ(ComputeFrameMargins(r).left, 0);
}

TEST(FrameBorderSearch, BordersAroundATenthOfTheImage) {
  struct Case {
    uint32_t band;
    int32_t margin;
  };
  // 100 columns: a margin of 10 is kept, 11 is too wide and becomes 5.
  const Case cases[] = {{11, 9}, {12, 10}, {13, 5}, {40, 5}};
  for (const Case& c : cases) {
    SyntheticPreview p(100, 60);
    p.Columns(0, c.band, 0);
    EXPECT_EQ(ComputeFrameMargins(p.Record(kPositive, false)).left, c.margin) << c.band;
  }
}

// The margins as the plain searches give them, walked to their ends.
FrameMargins ReferenceMargins(const BorderSearchRecord& r) {
  const bool negative = r.filmKind == kNegative;
  const bool zoomed = r.zoomed != 0;
  const int32_t tenthX = int32_t(r.width / 10), tenthY = int32_t(r.height / 10);
  FrameMargins m = Search(r, !negative || zoomed, negative);
  if (negative && zoomed &&
      (m.left > tenthX || m.right > tenthX || m.top > tenthY || m.bottom > tenthY))
    m = Search(r, false, true);
  for (int32_t* side : {&m.left, &m.right})
    if (*side > tenthX) *side = int32_t(r.width / 20);
  for (int32_t* side : {&m.top, &m.bottom})
    if (*side > tenthY) *side = int32_t(r.height / 20);
  return m;
}

TEST(FrameBorderSearch, StoppingAtATenthGivesTheFullWalksMargins) {
  uint32_t seed = 7;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const uint8_t values[] = {0, 20, 35, 128, 240, 250};
  for (int image = 0; image < 200; ++image) {
    SyntheticPreview p(40 + next(80), 30 + next(60));
    for (int band = 0; band < 6; ++band) {
      const uint32_t width = 1 + next(p.width / 3), at = next(p.width - width);
      p.Columns(at, at + width, values[next(6)]);
      const uint32_t height = 1 + next(p.height / 3), top = next(p.height - height);
      p.Rows(top, top + height, values[next(6)]);
    }
    for (int32_t kind : {kPositive, kNegative})
      for (bool zoomed : {false, true}) {
        const BorderSearchRecord r = p.Record(kind, zoomed);
        const FrameMargins got = ComputeFrameMargins(r), want = ReferenceMargins(r);
        ASSERT_EQ(got.left, want.left) << image;
        ASSERT_EQ(got.top, want.top) << image;
        ASSERT_EQ(got.right, want.right) << image;
        ASSERT_EQ(got.bottom, want.bottom) << image;
      }
  }
}

TEST(FrameBorderSearch, EmptyAndOneLineImages) {
  SyntheticPreview empty(0, 0);
  ExpectMargins(ComputeFrameMargins(empty.Record(kPositive, false)), 0, 0, 0, 0);
  SyntheticPreview line(1, 40, 0);
  const FrameMargins m = ComputeFrameMargins(line.Record(kPositive, false));
  EXPECT_LE(m.left, 1);
  EXPECT_LE(m.top, 40);
}

}  // namespace

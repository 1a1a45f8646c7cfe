// Where a picture lands on the printer page, its bands, the paper of each
// print output size and the check of a printer's printable area.
#include <gtest/gtest.h>

#include "EasyScan_res.h"
#include "PrintLayout.h"

namespace easy {
namespace {

TEST(PrintPlacement, PictureKeepsItsPhysicalSizeOrIsReducedToFitAndIsCentredInThePrintableArea) {
  struct Case {
    int32_t horzRes, vertRes, dpiX, dpiY, imageDpi, width, height;
    PrintRect expected;
  };
  const Case cases[] = {
      // 300-dpi 1200 x 1800 (4 x 6 in) on a 600-dpi printer: 2400 x 3600.
      {4800, 6600, 600, 600, 300, 1200, 1800, {1200, 1500, 3600, 5100}},
      // Other resolutions across and down.
      {2000, 3000, 300, 600, 200, 400, 300, {700, 1050, 1300, 1950}},
      // Larger than the printable area (2000 x 1200): reduced to fit, whole.
      {1000, 1000, 600, 600, 300, 1000, 600, {0, 200, 1000, 800}},
      // Too high only: reduced to the height.
      {4800, 6600, 600, 600, 300, 1200, 3600, {1300, 0, 3500, 6600}},
      // Without a resolution: one pixel per dot, still centred.
      {1000, 800, 600, 600, 0, 200, 100, {400, 350, 600, 450}},
  };
  for (const Case& c : cases) {
    const PrintRect r = PlacePrintedPicture(c.horzRes, c.vertRes, c.dpiX, c.dpiY, c.imageDpi, c.width, c.height);
    EXPECT_EQ(c.expected.left, r.left) << c.width << " x " << c.height;
    EXPECT_EQ(c.expected.top, r.top) << c.width << " x " << c.height;
    EXPECT_EQ(c.expected.right, r.right) << c.width << " x " << c.height;
    EXPECT_EQ(c.expected.bottom, r.bottom) << c.width << " x " << c.height;
  }
}

// Bands run from the top of the page down, each carrying source rows in
// the bottom-up buffer that meet without gap or overlap, and their heights
// add up on both sides.
void ExpectBandsCover(int32_t destTop, int32_t destHeight, int32_t width, int32_t height, size_t expectedCount) {
  const std::vector<PrintBand> bands = PlanPrintBands(destTop, destHeight, 0, width, height);
  ASSERT_EQ(expectedCount, bands.size()) << width << " x " << height;
  int32_t nextDest = destTop;
  int32_t sourceAbove = height;  // rows above this one (counted from the bottom) are sent
  int32_t destSum = 0, sourceSum = 0;
  for (const PrintBand& band : bands) {
    EXPECT_EQ(nextDest, band.destTop);
    EXPECT_GT(band.destHeight, 0);
    EXPECT_GT(band.sourceHeight, 0);
    // The top band of the page is the top rows of the picture, which are
    // the last rows of the bottom-up buffer.
    EXPECT_EQ(sourceAbove - band.sourceHeight, band.sourceRowFromBottom);
    nextDest += band.destHeight;
    sourceAbove -= band.sourceHeight;
    destSum += band.destHeight;
    sourceSum += band.sourceHeight;
  }
  EXPECT_EQ(destHeight, destSum);
  EXPECT_EQ(height, sourceSum);
  EXPECT_EQ(0, bands.back().sourceRowFromBottom);
}

TEST(PrintBands, PicturesAboveTheLimitGoInBandsWhoseHeightsAddUp) {
  ExpectBandsCover(1500, 3600, 1200, 1800, 1);           // 2.16 million pixels: one band
  ExpectBandsCover(0, 4915, 2560, 1920, 1);              // exactly the limit: still one
  ExpectBandsCover(100, 7001, 3000, 2001, 2);            // 6 million: two, odd heights
  ExpectBandsCover(-40, 9999, 4000, 5000, 5);            // 20 million: five
}

TEST(PaperTable, OutputSizesChooseTheirPaperAndName) {
  struct Case {
    int32_t size;
    bool japanese;
    int16_t paper;
    uint32_t name;
  };
  const Case cases[] = {
      {0, false, kPaperA3, IDS_EASY_PAPER_13X19},
      {1, false, kPaperA3, IDS_EASY_PAPER_A3},
      {2, false, kPaperB4, IDS_EASY_PAPER_B4},
      {3, false, kPaperA4, IDS_EASY_PAPER_A4},
      {4, false, kPaperB5, IDS_EASY_PAPER_B5},
      {5, false, kPaperA5, IDS_EASY_PAPER_A5},
      {6, false, kPaperA4, IDS_EASY_PAPER_11X17},  // A4 is sent while the caption reads 11"x17"
      {6, true, kPaperA4, IDS_EASY_PAPER_A4},
      {7, false, kPaperA4, IDS_EASY_PAPER_A4},
      {8, false, kPaperLetter, IDS_EASY_PAPER_LETTER},
      {8, true, kPaperJapanesePostcard, IDS_EASY_PAPER_POSTCARD},
      {9, false, kPaperLetter, IDS_EASY_PAPER_LETTER},
      {9, true, kPaperA4, IDS_EASY_PAPER_A4},
  };
  for (const Case& c : cases) {
    const PaperChoice choice = PaperForOutputSize(c.size, c.japanese);
    EXPECT_TRUE(choice.known) << c.size;
    EXPECT_EQ(c.paper, choice.paperSize) << c.size << (c.japanese ? " JP" : "");
    EXPECT_EQ(c.name, choice.nameId) << c.size << (c.japanese ? " JP" : "");
  }
  EXPECT_FALSE(PaperForOutputSize(10, false).known);
  EXPECT_FALSE(PaperForOutputSize(-1, true).known);
}

TEST(PaperChoice, TheOutputSizesPaperWhenThePrinterOffersItElseThePrintersOwn) {
  struct Case {
    const char* what;
    int16_t outputPaper;
    std::vector<int16_t> offered;
    int16_t printerPaper;
    int16_t printed;
  };
  const Case cases[] = {
      {"A3 on a printer that offers A3", kPaperA3, {kPaperA4, kPaperA3}, kPaperA4, kPaperA3},
      {"A3 on a printer without it", kPaperA3, {kPaperLetter, kPaperA4}, kPaperA4, kPaperA4},
      {"Letter on a printer set to A4", kPaperLetter, {kPaperLetter, kPaperA4}, kPaperA4, kPaperLetter},
      {"a driver that lists no papers", kPaperA3, {}, kPaperLetter, kPaperLetter},
      {"a size without a paper", 0, {kPaperA4, kPaperA3}, kPaperA4, kPaperA4},
  };
  for (const Case& c : cases) EXPECT_EQ(c.printed, ChoosePrintPaper(c.outputPaper, c.offered, c.printerPaper)) << c.what;
}

TEST(PaperCheck, PrintableAreaMustLieJustBelowTheOutputSize) {
  struct Case {
    double printableW, printableH, outputW, outputH;
    bool mismatch;
  };
  const Case cases[] = {
      {200, 287, 210, 297, false},  // A4 on an A4 printer: 95 and 97 per cent
      {287, 410, 210, 297, true},   // a printer that keeps a larger paper
      {170, 250, 210, 297, true},   // 81 and 84 per cent
      {210, 287, 210, 297, true},   // exactly 100 across
      {179, 287, 210, 297, false},  // 85.2 per cent across: inside
      {178, 287, 210, 297, true},   // 84.8 per cent across: outside
      {200, 287, 0, 0, true},       // no output size
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.mismatch, IsPaperMismatch(c.printableW, c.printableH, c.outputW, c.outputH))
        << c.printableW << " x " << c.printableH << " for " << c.outputW << " x " << c.outputH;
  }
}

}  // namespace
}  // namespace easy

namespace easy {
namespace {

// The preview page: a 4 x 6 inch picture (1200 x 1800 at 300 dpi, shown
// from a bitmap four times smaller) on an A4 sheet with 5 mm margins.
TEST(PreviewPage, SheetPrintableAreaAndPictureKeepTheirProportions) {
  const PrintRect area = {0, 0, 330, 330};
  const PreviewPageLayout layout = LayoutPreviewPage(area, 5, 5, 210, 297, 200, 287, 300, 450, 4.0, 300);
  ASSERT_TRUE(layout.valid);
  // The sheet fills the height inside the 5-pixel border, centred across.
  EXPECT_EQ(5, layout.sheet.top);
  EXPECT_EQ(325, layout.sheet.bottom);
  EXPECT_NEAR(320.0 * 210 / 297, layout.sheet.Width(), 1.0);
  EXPECT_NEAR(330 - layout.sheet.right, layout.sheet.left, 1);
  // The printable area 5 mm in, 200 x 287 mm of the sheet's 210 x 297.
  const double perMm = layout.sheet.Width() / 210.0;
  EXPECT_NEAR(layout.sheet.left + 5 * perMm, layout.printable.left, 1.0);
  EXPECT_NEAR(200 * perMm, layout.printable.Width(), 1.0);
  EXPECT_NEAR(287 * perMm, layout.printable.Height(), 1.0);
  // The picture at 101.6 x 152.4 mm, centred on the printable area.
  EXPECT_NEAR(101.6 * perMm, layout.image.Width(), 2.0);
  EXPECT_NEAR(152.4 * perMm, layout.image.Height(), 2.0);
  EXPECT_NEAR(layout.printable.left + layout.printable.Width() / 2.0, (layout.image.left + layout.image.right) / 2.0,
              1.0);
  EXPECT_NEAR(layout.printable.top + layout.printable.Height() / 2.0, (layout.image.top + layout.image.bottom) / 2.0,
              1.0);
}

// A picture larger than the printable area is shown as it is printed:
// reduced to fit it whole, and marked so.
TEST(PreviewPage, APictureLargerThanThePrintableAreaIsShownReducedToFit) {
  const PrintRect area = {0, 0, 330, 330};
  // A3 across (4960 x 3507 at 300 dpi, previewed eight times smaller) on an
  // A4 sheet turned across, printable 284 x 197 mm.
  const PreviewPageLayout layout = LayoutPreviewPage(area, 6, 6, 297, 210, 284, 197, 620, 438, 8.0, 300);
  ASSERT_TRUE(layout.valid);
  EXPECT_TRUE(layout.reduced);
  EXPECT_GE(layout.image.left, layout.printable.left);
  EXPECT_GE(layout.image.top, layout.printable.top);
  EXPECT_LE(layout.image.right, layout.printable.right);
  EXPECT_LE(layout.image.bottom, layout.printable.bottom);
  EXPECT_NEAR(4960.0 / 3507, double(layout.image.Width()) / layout.image.Height(), 0.02);
  // The 4 x 6 inch picture fits: not reduced.
  EXPECT_FALSE(LayoutPreviewPage(area, 5, 5, 210, 297, 200, 287, 300, 450, 4.0, 300).reduced);
}

TEST(PreviewPage, WithoutASheetSizeOrResolutionNothingIsPlaced) {
  const PrintRect area = {0, 0, 330, 330};
  EXPECT_FALSE(LayoutPreviewPage(area, 5, 5, 0, 0, 200, 287, 300, 450, 4.0, 300).valid);
  const PreviewPageLayout noResolution = LayoutPreviewPage(area, 5, 5, 210, 297, 200, 287, 300, 450, 4.0, 0);
  EXPECT_TRUE(noResolution.valid);
  EXPECT_EQ(0, noResolution.image.Width());
}

}  // namespace
}  // namespace easy

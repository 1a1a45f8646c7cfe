/*
 * Works in plain integers and doubles with no state kept between calls, so each result depends on
 * the arguments alone. FitInside is the common step: PlacePrintedPicture applies it to the printer
 * page and LayoutPreviewPage to the page on screen, so both reduce an oversized picture by the
 * same rule and report it in a flag. PlanPrintBands cuts a destination and source height into
 * matching strips, while the paper functions only look up or compare. Fractions are cut toward
 * zero when sizes become whole pixels.
 */
#include "PrintLayout.h"

#include <algorithm>

#include "EasyScan_res.h"
#include "Rotation.h"

namespace easy {

bool FitInside(int32_t roomWidth, int32_t roomHeight, int32_t* width, int32_t* height) {
  if (*width <= roomWidth && *height <= roomHeight) return false;
  // Guards the divisions below; the sizes are left as they came.
  if (roomWidth <= 0 || roomHeight <= 0 || *width <= 0 || *height <= 0) return false;
  // The tighter side sets the scale for both: 3000 x 2000 in a room of 2400 x 3000 gives 0.8 and
  // 1.5, so the result is 2400 x 1600.
  const double scale = std::min(double(roomWidth) / *width, double(roomHeight) / *height);
  *width = std::min(roomWidth, int32_t(*width * scale));
  *height = std::min(roomHeight, int32_t(*height * scale));
  return true;
}

PrintRect PlacePrintedPicture(int32_t horzRes, int32_t vertRes, int32_t logPixelsX, int32_t logPixelsY,
                              int32_t imageDpi, int32_t pictureWidth, int32_t pictureHeight, bool* reduced) {
  int32_t width = pictureWidth;
  int32_t height = pictureHeight;
  if (imageDpi > 0) {
    // Each axis uses its own printer resolution, so a printer with unequal ones keeps the
    // picture's physical shape. At 300 dpi, 3000 pixels become 6000 dots on a 600 dpi axis.
    width = int32_t(double(logPixelsX) / double(imageDpi) * double(pictureWidth));
    height = int32_t(double(logPixelsY) / double(imageDpi) * double(pictureHeight));
  }
  const bool fitted = FitInside(horzRes, vertRes, &width, &height);
  if (reduced) *reduced = fitted;
  PrintRect rect;
  rect.left = int32_t(double(horzRes - width) * 0.5);
  rect.top = int32_t(double(vertRes - height) * 0.5);
  // Derived from the truncated left edge, so rounding can shift the picture by a fraction of a dot
  // but never changes its size.
  rect.right = rect.left + width;
  rect.bottom = rect.top + height;
  return rect;
}

std::vector<PrintBand> PlanPrintBands(int32_t destTop, int32_t destHeight, int32_t sourceTop, int32_t sourceWidth,
                                      int32_t sourceHeight) {
  // Widened before multiplying, since the product of two 32-bit sizes can overflow 32 bits.
  const int64_t pixels = int64_t(sourceWidth) * int64_t(sourceHeight);
  int32_t count = 1;
  // 3000 x 4000 is 12,000,000 pixels, which gives 2 + 1 = 3 bands; a picture exactly at the limit
  // still goes as one.
  if (pixels > kPrintBandPixels) count = int32_t(pixels / kPrintBandPixels + 1);
  // Never more bands than source rows: each band carries at least one row.
  if (count > sourceHeight && sourceHeight > 0) count = sourceHeight;
  const int32_t destBand = destHeight / count;
  const int32_t sourceBand = sourceHeight / count;
  std::vector<PrintBand> bands;
  for (int32_t k = 1; k < count; ++k) {
    PrintBand band;
    band.destTop = destTop + (k - 1) * destBand;
    band.destHeight = destBand;
    // The page runs down while source rows count up from the bottom, so the first band takes the
    // highest rows. With 4000 rows in 3 bands from row 0, the bands start at rows 2667 and 1334,
    // and the last takes rows 0 to 1333.
    band.sourceRowFromBottom = sourceTop + sourceHeight - k * sourceBand;
    band.sourceHeight = sourceBand;
    bands.push_back(band);
  }
  PrintBand last;
  last.destTop = destTop + (count - 1) * destBand;
  last.destHeight = destTop + destHeight - last.destTop;
  last.sourceRowFromBottom = sourceTop;
  last.sourceHeight = sourceHeight - (count - 1) * sourceBand;
  bands.push_back(last);
  return bands;
}

PaperChoice PaperForOutputSize(int32_t outputSize, bool japanese) {
  // The cases are positions in the output-size table, so the two orders must change together.
  switch (outputSize) {
    case 0: return {true, kPaperA3, IDS_EASY_PAPER_13X19};
    case 1: return {true, kPaperA3, IDS_EASY_PAPER_A3};
    case 2: return {true, kPaperB4, IDS_EASY_PAPER_B4};
    case 3: return {true, kPaperA4, IDS_EASY_PAPER_A4};
    case 4: return {true, kPaperB5, IDS_EASY_PAPER_B5};
    case 5: return {true, kPaperA5, IDS_EASY_PAPER_A5};
    case 6: return {true, kPaperA4, japanese ? uint32_t(IDS_EASY_PAPER_A4) : uint32_t(IDS_EASY_PAPER_11X17)};
    case 7: return {true, kPaperA4, IDS_EASY_PAPER_A4};
    case 8:
      return japanese ? PaperChoice{true, kPaperJapanesePostcard, IDS_EASY_PAPER_POSTCARD}
                      : PaperChoice{true, kPaperLetter, IDS_EASY_PAPER_LETTER};
    case 9:
      return japanese ? PaperChoice{true, kPaperA4, IDS_EASY_PAPER_A4}
                      : PaperChoice{true, kPaperLetter, IDS_EASY_PAPER_LETTER};
    default: return {};
  }
}

int16_t ChoosePrintPaper(int16_t outputPaper, const std::vector<int16_t>& offered, int16_t printerPaper) {
  if (outputPaper > 0 && std::find(offered.begin(), offered.end(), outputPaper) != offered.end()) return outputPaper;
  return printerPaper;
}

bool IsPaperMismatch(double printableWidth, double printableHeight, double outputWidth, double outputHeight) {
  if (outputWidth <= 0 || outputHeight <= 0) return true;
  const double w = printableWidth / outputWidth * 100.0;
  const double h = printableHeight / outputHeight * 100.0;
  // Both limits are exclusive: a printable area equal to the full size gives 100 and is flagged.
  // Width is compared with width, so both sizes must have the same orientation.
  return !(w > 85 && w < 100 && h > 85 && h < 100);
}

PreviewPageLayout LayoutPreviewPage(const PrintRect& area, int32_t offsetX, int32_t offsetY, int32_t sheetWidth,
                                    int32_t sheetHeight, int32_t printableWidth, int32_t printableHeight,
                                    int32_t pageWidth, int32_t pageHeight, double previewScale,
                                    int32_t resolution) {
  PreviewPageLayout layout;
  if (sheetWidth <= 0 || sheetHeight <= 0) return layout;
  layout.valid = true;
  // In tenths of a millimetre.
  const IntRect inner = {area.left + 5, area.top + 5, area.right - 5, area.bottom - 5};
  const IntRect fitted = CenterRectInside(inner, IntRect{0, 0, 10 * sheetWidth, 10 * sheetHeight});
  layout.sheet = {fitted.left, fitted.top, fitted.right, fitted.bottom};
  // Preview pixels per tenth of a millimetre, taken from the width and used for heights too. A 210
  // mm sheet shown 420 pixels wide gives 0.2, so a 5 mm offset is 10 pixels.
  const double d = double(layout.sheet.Width()) / (10.0 * sheetWidth);
  layout.printable.left = layout.sheet.left + int32_t(d * 10 * offsetX);
  layout.printable.top = layout.sheet.top + int32_t(d * 10 * offsetY);
  layout.printable.right = layout.printable.left + int32_t(d * 10 * printableWidth);
  layout.printable.bottom = layout.printable.top + int32_t(d * 10 * printableHeight);
  // The sheet and printable area are still valid here; only the image stays empty.
  if (resolution <= 0) return layout;
  const int32_t w = int32_t(pageWidth * previewScale);
  const int32_t h = int32_t(pageHeight * previewScale);
  // Preview pixels per pixel of the printed picture: the sheet is
  // sheetWidth x resolution / 25.4 picture pixels wide.
  const double u = double(layout.sheet.Width()) / (sheetWidth * resolution / 25.4);
  int32_t v = int32_t(w * u);
  int32_t vh = int32_t(h * u);
  layout.reduced = FitInside(layout.printable.Width(), layout.printable.Height(), &v, &vh);
  const int32_t cx = (layout.printable.left + layout.printable.right) / 2;
  const int32_t cy = (layout.printable.top + layout.printable.bottom) / 2;
  // Halving drops an odd pixel: a width of 203 is drawn as 101 on each side, 202 in all.
  layout.image = {cx - v / 2, cy - vh / 2, cx + v / 2, cy + vh / 2};
  return layout;
}

}  // namespace easy

// The arithmetic of the easy-mode printing, apart from any device: where a
// picture lands on the printer page, the bands it is sent in, the paper
// that belongs to each print output size and whether a printer's printable
// area suits that size.
#pragma once

#include <cstdint>
#include <vector>

namespace easy {

struct PrintRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

// The picture at its own physical size (its pixels at `imageDpi`) in device
// pixels of a printer of `logPixelsX` x `logPixelsY` dots per inch, centred
// in the printable area of `horzRes` x `vertRes` device pixels. A picture
// larger than the printable area is reduced, keeping its proportions, until
// it fits whole (`reduced` then says so): the printer would cut it. A
// picture without a resolution (0 or below) is printed one pixel per dot.
PrintRect PlacePrintedPicture(int32_t horzRes, int32_t vertRes, int32_t logPixelsX, int32_t logPixelsY,
                              int32_t imageDpi, int32_t pictureWidth, int32_t pictureHeight,
                              bool* reduced = nullptr);

// A width and height scaled down, keeping their proportions, to fit within
// the room; unchanged (and false) when they fit already.
bool FitInside(int32_t roomWidth, int32_t roomHeight, int32_t* width, int32_t* height);

// The page orientation of a picture: portrait when it is narrower than it
// is high, else landscape (the system's codes 1 and 2).
inline constexpr int16_t kOrientPortrait = 1;
inline constexpr int16_t kOrientLandscape = 2;
inline int16_t OrientationOfPicture(int32_t width, int32_t height) {
  return width < height ? kOrientPortrait : kOrientLandscape;
}

// Pictures above this many pixels go to the printer in several bands.
inline constexpr int64_t kPrintBandPixels = 4915200;

// One band: its destination rows on the page, and its source rows as the
// first row (counted from the bottom of the bottom-up buffer) and the count.
struct PrintBand {
  int32_t destTop = 0;
  int32_t destHeight = 0;
  int32_t sourceRowFromBottom = 0;
  int32_t sourceHeight = 0;
};

// Bands from the top of the page down; the last takes what the equal
// bands leave of both the destination and the source.
std::vector<PrintBand> PlanPrintBands(int32_t destTop, int32_t destHeight, int32_t sourceTop, int32_t sourceWidth,
                                      int32_t sourceHeight);

// The system's paper sizes the print output sizes use.
inline constexpr int16_t kPaperLetter = 1;
inline constexpr int16_t kPaperA3 = 8;
inline constexpr int16_t kPaperA4 = 9;
inline constexpr int16_t kPaperA5 = 11;
inline constexpr int16_t kPaperB4 = 12;
inline constexpr int16_t kPaperB5 = 13;
inline constexpr int16_t kPaperJapanesePostcard = 43;

// The paper of a print output size (0 to 9) and the string that names it;
// `known` is false for every other size, whose paper stays as it was.
struct PaperChoice {
  bool known = false;
  int16_t paperSize = 0;
  uint32_t nameId = 0;
};
PaperChoice PaperForOutputSize(int32_t outputSize, bool japanese);

// The paper a print goes out on: the output size's own (`outputPaper`, 0
// for none) when the printer offers it, else the paper the printer is set
// to. A printer whose driver lists no papers may lack the output size's:
// it keeps its own.
int16_t ChoosePrintPaper(int16_t outputPaper, const std::vector<int16_t>& offered, int16_t printerPaper);

// True when the printable area (millimetres) does not suit the output size
// (millimetres): it must lie between 85 and 100 per cent of the size both
// ways, so a larger printable area is flagged as well as a much smaller
// one. An unknown size (0 or below) is always flagged.
bool IsPaperMismatch(double printableWidth, double printableHeight, double outputWidth, double outputHeight);

// The print preview's page: the sheet fitted into the page area (5 pixels
// in from each side), the printable area on it and the picture at its
// printed size (reduced to fit it when larger) centred on the printable area, from the printer's offset,
// sheet and printable sizes in millimetres, the page bitmap's size, the
// factor by which the printed picture is larger, and the output
// resolution. `valid` is false when the printer gives no sheet size; the
// image is empty without a resolution.
struct PreviewPageLayout {
  bool valid = false;
  // The picture is larger than the printable area and shown reduced to
  // fit, as it is printed.
  bool reduced = false;
  PrintRect sheet, printable, image;
};
PreviewPageLayout LayoutPreviewPage(const PrintRect& area, int32_t offsetX, int32_t offsetY, int32_t sheetWidth,
                                    int32_t sheetHeight, int32_t printableWidth, int32_t printableHeight,
                                    int32_t pageWidth, int32_t pageHeight, double previewScale,
                                    int32_t resolution);

}  // namespace easy

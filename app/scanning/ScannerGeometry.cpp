// The scanner object's geometry questions: the preview geometry of a film
// format, a frame's scan, output and preview geometry, the model's image
// sizes, and the automatic crop of a preview. The arithmetic is the film
// geometry's (FilmGeometry.h); the model's part is its capabilities and the
// library's image ability.
#include "Scanner.h"

#include <algorithm>

#include "FilmGeometry.h"
#include "FrameBorderSearch.h"
#include "FrameSetting.h"
#include "ModelCapabilities.h"
#include "Preferences.h"

namespace {

constexpr uint16_t kPreviewOutputResolution = 300;
constexpr SIZE kApsThumbnail = {105, 60};
constexpr SIZE kThumbnail = {420, 280};

// The upright size of an ability triple: along the film across, the lines
// of the scanner down.
SIZE UprightSize(const TVXAbilityTriple& triple) { return SIZE{triple.lines, triple.pixelsPerLine}; }

// Saturates instead of wrapping: 70000 becomes 65535, where a plain cast would give 4464, and a
// negative value becomes 0.
uint16_t Word16(int64_t v) { return uint16_t(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }

}  // namespace

// Fills the area's geometry for a preview of the whole format. The pixel size is the ability's
// first triple scaled to the preview's input resolution; the crop starts at the origin and covers
// the full preview extent.
int32_t CScanner::GetPreviewGeometry(FilmFormatCode format, CScanArea& area) {
  const TVXImageAbility ability = GetImageAbility(GetFilmFormatBit(format));
  const TVXAbilityTriple& full = ability.triple[0];
  GeometryRequest& g = area.Geometry();
  const bool halfSize = IsHalfSizePreview();
  g.inputLock = 0;
  g.outputLock = 0;
  g.halfSizePreview = halfSize ? 1 : 0;
  g.axisSwap = 1;
  g.mode = 0;
  g.unit = kUnitPixel;
  g.cropOrigin[0] = g.cropOrigin[1] = 0;
  // A format without a preview resolution leaves the area's earlier inputResolution in force, and
  // the sizes below are then computed from that.
  if (const uint16_t base = PreviewInputResolution(format)) g.inputResolution = base;
  // Guards the division; with a resolution of 0 the area keeps its earlier pixel sizes. Otherwise
  // 4800 pixels per line at 4000, read at 1000, give 1000 * 4800 / 4000 = 1200. The product is
  // formed in 64 bits so that it cannot overflow before the division.
  if (full.resolution > 0) {
    g.pixelWidth = uint32_t(int64_t(g.inputResolution) * full.pixelsPerLine / full.resolution);
    g.pixelHeight = uint32_t(int64_t(g.inputResolution) * full.lines / full.resolution);
  }
  // Extent and previewResolution both come from the second triple and are halved under the same
  // setting, so they stay in step.
  const SIZE extent = GetMaxImageSizeScaled(format, halfSize);
  g.previewExtent[0] = g.cropSize[0] = Word16(extent.cx);
  g.previewExtent[1] = g.cropSize[1] = Word16(extent.cy);
  g.previewResolution = Word16(GetMaxResolution(format));
  g.outputResolution = kPreviewOutputResolution;
  // A percentage, rounded down: an input resolution of 1200 against 300 gives 400.
  g.magnification = uint16_t(g.inputResolution * 100 / kPreviewOutputResolution);
  // Index 1 is the device's x axis.
  g.inputSize[0] = g.outputSize[0] = g.pixelHeight;
  g.inputSize[1] = g.outputSize[1] = g.pixelWidth;
  g.sizeMm[0] = g.sizeMm[1] = 0.0;
  g.dataSize = g.pixelWidth * g.pixelHeight * 3;
  return 0;
}

// The order matters: the scanner type must be set before the scan geometry is computed, centring
// then uses the crop size, and ComputeOutputGeometry reads the final crop origin. The returned
// code is that of the scan geometry alone; the later steps run whatever it is.
int16_t CScanner::ComputeFrameGeometry(CFrameSetting& frame) {
  GeometryRequest& g = frame.m_area.Geometry();
  g.scannerType = GetScannerType();
  const int16_t result = frame.m_area.ComputeScanGeometry();
  if (frame.m_centring == 1) {
    const RECT& r = frame.m_centringRect;
    // Puts the middle of the crop on the middle of the rectangle: left 100, right 300 and a crop
    // of 120 give 100 + 100 - 60 = 140.
    g.cropOrigin[0] = Word16(std::max<int64_t>(0, r.left + (r.right - r.left) / 2 - g.cropSize[0] / 2));
    g.cropOrigin[1] = Word16(std::max<int64_t>(0, r.top + (r.bottom - r.top) / 2 - g.cropSize[1] / 2));
  }
  ComputeOutputGeometry(frame);
  return result;
}

void CScanner::ComputeOutputGeometry(CFrameSetting& frame) {
  const GeometryRequest& g = frame.m_area.Geometry();
  OutputOriginRequest request{};
  request.scannerType = GetScannerType();
  request.filmFormatBit = g.filmFormatBit;
  request.inputResolution = g.inputResolution;
  request.previewResolution = g.previewResolution;
  request.cropOrigin[0] = g.cropOrigin[0];
  request.cropOrigin[1] = g.cropOrigin[1];
  request.offsetX = frame.m_zoomX;
  request.offsetY = frame.m_zoomY;
  request.pixelWidth = g.pixelWidth;
  request.pixelHeight = g.pixelHeight;
  // On failure the frame keeps its previous scan origin.
  if (!ConvertOutputGeometry(request)) return;
  frame.m_scanOriginX = Word16(request.originX);
  frame.m_scanOriginY = Word16(request.originY);
}

// Recomputes the scan geometry in the conversion mode, then brings the preview-scale values to the
// current preview size. The direction follows the setting alone, not the scale the values are in:
// on a model that scales, a second call without a change of setting would scale the zoom offsets
// again.
void CScanner::ComputePreviewGeometry(CFrameSetting& frame) {
  GeometryRequest& g = frame.m_area.Geometry();
  const bool halfSize = IsHalfSizePreview();
  const uint32_t type = GetScannerType();
  g.halfSizePreview = halfSize ? 1 : 0;
  g.mode = kModeHalfSizeConversion;
  g.scannerType = type;
  frame.m_area.ComputeScanGeometry();
  auto convert = [&](int32_t value) {
    return halfSize ? HalveForModel(value) : DoubleForModel(value);
  };
  g.previewExtent[0] = Word16(convert(g.previewExtent[0]));
  g.previewExtent[1] = Word16(convert(g.previewExtent[1]));
  g.previewResolution = Word16(convert(g.previewResolution));
  frame.m_zoomX = convert(frame.m_zoomX);
  frame.m_zoomY = convert(frame.m_zoomY);
  CScanArea& area = frame.m_area;
  // The measuring area is in preview pixels too, so it must be converted with the extent and
  // offsets to stay on the same part of the image.
  for (int16_t* word : {&area.m_measureX, &area.m_measureY, &area.m_measureWidth, &area.m_measureHeight})
    *word = int16_t(convert(*word));
}

SIZE CScanner::GetThumbnailSize(FilmFormatCode format) {
  return format == kFormatAps || format == kFormatApss ? kApsThumbnail : kThumbnail;
}

SIZE CScanner::GetMaxImageSizeC(FilmFormatCode format) {
  return UprightSize(GetImageAbility(GetFilmFormatBit(format)).triple[2]);
}

SIZE CScanner::GetMaxImageSizeB(FilmFormatCode format) {
  return UprightSize(GetImageAbility(GetFilmFormatBit(format)).triple[1]);
}

int32_t CScanner::GetMaxResolution(FilmFormatCode format) {
  const int32_t resolution = GetImageAbility(GetFilmFormatBit(format)).triple[1].resolution;
  // Halved together with the preview, so that it matches the halved image size.
  return IsHalfSizePreview() ? HalveForModel(resolution) : resolution;
}

SIZE CScanner::GetMaxImageSizeScaled(FilmFormatCode format, BOOL halve) {
  const SIZE size = GetMaxImageSizeB(format);
  // The caller decides on halving here, while GetMaxResolution reads the setting itself. A caller
  // that needs both to agree passes IsHalfSizePreview's answer, as GetPreviewGeometry does.
  return halve ? HalvePair(size) : size;
}

SIZE CScanner::GetRecordSizePair(const CFrameSetting& frame) {
  const GeometryRequest& g = frame.m_area.Geometry();
  // The upright width is the device's line count, so pixelHeight goes into cx and pixelWidth into
  // cy.
  return SIZE{LONG(g.pixelHeight), LONG(g.pixelWidth)};
}

SIZE CScanner::HalvePair(SIZE pair) {
  return SIZE{HalveForModel(pair.cx), HalveForModel(pair.cy)};
}

// Converts the crop chosen on the preview into a scan area for the device and writes the result
// back over the frame's own values. Afterwards the frame holds converted sizes, offsets and
// resolutions, so another call would start from those and not from the original selection.
void CScanner::ComputeAreaGeometry(CFrameSetting& frame) {
  GeometryRequest& g = frame.m_area.Geometry();
  AreaToDeviceRequest request{};
  request.scannerType = GetScannerType();
  request.filmFormatBit = g.filmFormatBit;
  request.previewResolution = g.previewResolution;
  request.cropSize[0] = g.cropSize[0];
  request.cropSize[1] = g.cropSize[1];
  request.cropOrigin[0] = g.cropOrigin[0];
  request.cropOrigin[1] = g.cropOrigin[1];
  // The offsets go with the crop origin of the same index: y, then x.
  request.offset[0] = frame.m_zoomY;
  request.offset[1] = frame.m_zoomX;
  // Nothing in the frame has been written yet, so a failed conversion leaves it unchanged.
  if (!ConvertAreaToDevice(request)) return;
  frame.m_scanOriginX = Word16(request.originX);
  frame.m_scanOriginY = Word16(request.originY);
  g.pixelWidth = request.sizeX;
  g.pixelHeight = request.sizeY;
  g.inputResolution = request.resolution;
  // The request's offsets serve as input and output; they return in the same y, x order.
  frame.m_zoomY = request.offset[0];
  frame.m_zoomX = request.offset[1];
  g.previewResolution = request.nativeResolution;
  g.previewExtent[0] = Word16(request.frameY);
  g.previewExtent[1] = Word16(request.frameX);
}

BOOL CScanner::GetTableDescriptors(const BitmapView& bitmap, BorderSearchPlane planes[3]) {
  const bool grey = bitmap.bitsPerPixel == 8;
  if (!grey && bitmap.bitsPerPixel != 24) return FALSE;
  // Bottom-up rows: the image's top row is the last in memory. A grey
  // bitmap's planes step one byte, so that no plane reads past its row.
  const int32_t top = bitmap.rowBytes * (bitmap.height - 1);
  const int32_t step = grey ? 1 : 3;
  // Each plane is a start offset, a pixel step and a row step. For 24 bits, 300 bytes per row and
  // 50 rows, top is 14700; planes 0, 1 and 2 start at 14702, 14701 and 14700, which is red, green,
  // blue from B, G, R memory. The negative row step walks down the image. A grey bitmap gives all
  // three planes the same bytes.
  for (int c = 0; c < 3; ++c) planes[c] = BorderSearchPlane{top + (grey ? 0 : 2 - c), step, -bitmap.rowBytes};
  return TRUE;
}

BOOL CScanner::DetectCropArea(const CFrameSetting& frame, const BitmapView& bitmap, RECT* crop,
                              BOOL zoomed) {
  *crop = RECT{0, 0, 0, 0};
  // The crop is already zeroed, so each FALSE return leaves an empty rectangle and not the
  // caller's old one.
  if (!bitmap.bits || bitmap.width <= 0 || bitmap.height <= 0) return FALSE;
  BorderSearchRecord search{};
  if (!GetTableDescriptors(bitmap, search.planes)) return FALSE;
  // Done before the film type is read, because the detected type is then asked for without a
  // refresh.
  RefreshState();
  FilmTypeCode type = frame.m_area.GetFilmType();
  if (type == kFilmAuto) type = GetDetectedFilmType(FALSE);
  // The search starts from the whole bitmap; AdjustCropMargins works on these four edges in place,
  // and they are read back as the crop. The record borrows the pixels, so the bitmap must stay
  // alive during the call.
  search.left = 0;
  search.top = 0;
  search.right = bitmap.width;
  search.bottom = bitmap.height;
  search.pixels = bitmap.bits;
  search.filmFormatBit = frame.m_area.Geometry().filmFormatBit;
  search.filmKind = FilmKindOf(frame.m_area.GetFilmFormat(), frame.m_area.GetGlassOption(), type);
  search.width = uint32_t(bitmap.width);
  search.height = uint32_t(bitmap.height);
  search.zoomed = zoomed ? 1 : 0;
  AdjustCropMargins(search);
  *crop = RECT{search.left, search.top, search.right, search.bottom};
  return TRUE;
}

/*
 * Holds one frame's geometry request together with a measurement rectangle, and moves both to and
 * from a fixed-size record. Construction sets the scanner type, then Init lets the geometry host
 * supply the preview geometry for the format and derives the measurement rectangle from the crop.
 * The computing methods pass the request to free functions that work on it in place. Read and
 * Write go through Decode and Encode, which exchange the stored fields as one ScanAreaFields
 * value.
 */
#include "ScanArea.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "RecordFile.h"
#include "ScanGeometryHost.h"

namespace {

// One change kind with its mode word for either state of the swap flag. Rows with two equal words
// are not affected by the swap, and SetGeometryMode tells the two sorts apart by that.
struct ModeWordRow {
  int mode;
  uint16_t word;         // with swap 0
  uint16_t swappedWord;  // with swap 1
};

// Change kinds of the size panel and the frame; any other kind is a unit
// change.
constexpr ModeWordRow kModeWords[] = {
    {1, kModeInputResolution, kModeInputResolution},
    {2, kModeOutputResolution, kModeOutputResolution},
    {3, kModeInputSize0, kModeInputSize1},
    {4, kModeInputSize1, kModeInputSize0},
    {5, kModeMagnification, kModeMagnification},
    {6, kModeOutputSize0, kModeOutputSize1},
    {7, kModeOutputSize1, kModeOutputSize0},
    {8, kModeCrop0, kModeCrop1},
    {12, kModeCrop0, kModeCrop1},
    {14, kModeCrop0, kModeCrop1},
    {9, kModeCrop1, kModeCrop0},
    {13, kModeCrop1, kModeCrop0},
    {15, kModeCrop1, kModeCrop0},
    {10, kModeCropBoth, kModeCropBoth},
    {16, kModeCropBoth, kModeCropBoth},
    {17, kModeCropBoth, kModeCropBoth},
    {18, kModeCropBoth, kModeCropBoth},
    {19, kModeCropBoth, kModeCropBoth},
};

// Margin on each side of the crop: a crop of 1000 x 800 gives a measurement rectangle at (32, 32)
// of 936 x 736.
constexpr int16_t kMeasureInset = 32;

// The crop's fields into a rectangle's 16-bit fields (held in range).
uint16_t Word16(LONG v) { return uint16_t(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }
// Values outside the range stop at its ends, so 40000 becomes 32767 instead of wrapping to a
// negative number.
int16_t Signed16(LONG v) { return int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

}  // namespace

CScanArea::CScanArea(FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  // Set before Init, so that the area handed to the host's GetPreviewGeometry already has its
  // scanner type.
  m_geometry.scannerType = GetScanGeometryHost().GetScannerType();
  Init(format, glassOption, type);
}

int CScanArea::SetGeometryMode(int mode, int swap) {
  m_geometry.axisSwap = 1;
  for (const ModeWordRow& row : kModeWords) {
    if (row.mode != mode) continue;
    m_geometry.mode = swap ? row.swappedWord : row.word;
    // Kind 3 with swap 1 stores and returns kModeInputSize1. Kind 1 has no swapped pair, so it
    // stores kModeInputResolution and returns 0 with swap 1, or 1 with swap 0.
    return row.word != row.swappedWord ? m_geometry.mode : !swap;
  }
  m_geometry.mode = kModeUnit;
  return !swap;
}

// The leading :: picks the free function; without it the method would be found instead.
void CScanArea::ComputeResolutionGeometry() { ::ComputeResolutionGeometry(m_geometry); }

int16_t CScanArea::ComputeScanGeometry() { return ::ComputeScanGeometry(m_geometry); }

void CScanArea::Init(FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  SetFormatWithPreviewGeometry(format, glassOption, type);
  // The preview geometry has to be requested before this point, because both ways of setting the
  // measurement rectangle read the crop. Here the crop's own origin is taken over as well.
  if (GetScanGeometryHost().MeasuresWholeCrop()) return SetMeasureRect(GetCropRect());
  m_measureX = kMeasureInset;
  m_measureY = kMeasureInset;
  m_measureWidth = int16_t(m_geometry.cropSize[0] - 2 * kMeasureInset);
  m_measureHeight = int16_t(m_geometry.cropSize[1] - 2 * kMeasureInset);
}

void CScanArea::SetFormatWithPreviewGeometry(FilmFormatCode format, int32_t glassOption,
                                             FilmTypeCode type) {
  SetFormatAndFilmType(format, glassOption, type);
  GetScanGeometryHost().GetPreviewGeometry(format, *this);
}

// These two fields are what GetFilmFormat, GetGlassOption and GetFilmType decode again, so the
// codes themselves are not kept.
void CScanArea::SetFormatAndFilmType(FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  m_geometry.filmFormatBit = ScanAreaFormatBit(format);
  m_geometry.filmKind = FilmKindOf(format, glassOption, type);
}

RECT CScanArea::GetCropRect() const {
  const GeometryRequest& g = m_geometry;
  // The edges are summed as LONG because they may exceed 16 bits: origin 60000 and size 10000 give
  // 70000.
  return RECT{g.cropOrigin[0], g.cropOrigin[1], LONG(g.cropOrigin[0]) + g.cropSize[0],
              LONG(g.cropOrigin[1]) + g.cropSize[1]};
}

// Origin and size are held in range separately. A rectangle from -10 to 100 is stored as origin 0
// and size 110, so GetCropRect gives 0 to 110.
void CScanArea::SetCropRect(const RECT& rect) {
  m_geometry.cropOrigin[0] = Word16(rect.left);
  m_geometry.cropOrigin[1] = Word16(rect.top);
  m_geometry.cropSize[0] = Word16(rect.right - rect.left);
  m_geometry.cropSize[1] = Word16(rect.bottom - rect.top);
}

RECT CScanArea::GetMeasureRect() const {
  return RECT{m_measureX, m_measureY, LONG(m_measureX) + m_measureWidth, LONG(m_measureY) + m_measureHeight};
}

// Unlike the crop, this keeps negative origins, down to -32768.
void CScanArea::SetMeasureRect(const RECT& rect) {
  m_measureX = Signed16(rect.left);
  m_measureY = Signed16(rect.top);
  m_measureWidth = Signed16(rect.right - rect.left);
  m_measureHeight = Signed16(rect.bottom - rect.top);
}

void CScanArea::GetSizeBlockA(double size[2]) const {
  size[0] = m_geometry.inputSize[0];
  size[1] = m_geometry.inputSize[1];
}

void CScanArea::SetSizeBlockA(const double size[2]) {
  m_geometry.inputSize[0] = size[0];
  m_geometry.inputSize[1] = size[1];
}

void CScanArea::GetSizeBlockB(double size[2]) const {
  size[0] = m_geometry.outputSize[0];
  size[1] = m_geometry.outputSize[1];
}

void CScanArea::SetSizeBlockB(const double size[2]) {
  m_geometry.outputSize[0] = size[0];
  m_geometry.outputSize[1] = size[1];
}

// Copied field by field because a plain assignment would also replace the fields this area has to
// keep. Afterwards GetFilmType follows the other area, while GetFilmFormat still gives this one's
// own format.
void CScanArea::CopyFrom(const CScanArea& other) {
  GeometryRequest& g = m_geometry;
  const GeometryRequest& o = other.m_geometry;
  g.inputLock = o.inputLock;
  g.outputLock = o.outputLock;
  g.halfSizePreview = o.halfSizePreview;
  g.axisSwap = o.axisSwap;
  g.filmKind = o.filmKind;
  g.pixelWidth = o.pixelWidth;
  g.pixelHeight = o.pixelHeight;
  g.mode = o.mode;
  g.unit = o.unit;
  g.inputResolution = o.inputResolution;
  g.outputResolution = o.outputResolution;
  g.magnification = o.magnification;
  for (int i = 0; i < 2; ++i) {
    g.cropSize[i] = o.cropSize[i];
    g.cropOrigin[i] = o.cropOrigin[i];
    g.inputSize[i] = o.inputSize[i];
    g.outputSize[i] = o.outputSize[i];
    g.sizeMm[i] = 0.0;
  }
  g.dataSize = o.dataSize;
}

// The order x, y, width, height in measure must match TakeStoredFields.
ScanAreaFields CScanArea::StoredFields() const {
  ScanAreaFields f;
  f.geometry = m_geometry;
  f.measure[0] = m_measureX;
  f.measure[1] = m_measureY;
  f.measure[2] = m_measureWidth;
  f.measure[3] = m_measureHeight;
  return f;
}

void CScanArea::TakeStoredFields(const ScanAreaFields& f) {
  // Put aside first, since the assignment below overwrites the whole request.
  const uint32_t scannerType = m_geometry.scannerType, reserved = m_geometry.reserved;
  m_geometry = f.geometry;
  m_geometry.scannerType = scannerType;
  m_geometry.reserved = reserved;
  m_measureX = f.measure[0];
  m_measureY = f.measure[1];
  m_measureWidth = f.measure[2];
  m_measureHeight = f.measure[3];
}

void CScanArea::Encode(uint8_t record[kRecordBytes]) const { EncodeScanAreaRecord(StoredFields(), record); }

void CScanArea::Decode(const uint8_t record[kRecordBytes]) {
  // Starts from the present fields, so a field that the decoder does not set keeps its value. The
  // result is not tested here; a caller that doubts the record asks Plausible afterwards.
  ScanAreaFields fields = StoredFields();
  DecodeScanAreaRecord(record, &fields);
  TakeStoredFields(fields);
}

bool CScanArea::Plausible() const { return ScanAreaPlausible(m_geometry); }

BOOL CScanArea::Read(CFile& file) {
  uint8_t record[kRecordBytes];
  if (!ReadRecord(file, record, kRecordBytes)) return FALSE;
  Decode(record);
  return TRUE;
}

BOOL CScanArea::Write(CFile& file) const {
  uint8_t record[kRecordBytes];
  Encode(record);
  return WriteRecord(file, record, kRecordBytes) ? TRUE : FALSE;
}

// A colour area of 2000 x 3000 pixels with kind 16 has 2000 * 3000 * 3 * 2 = 36000000 bytes, shown
// as "34.3MB". In monochrome with kind 1, 800 x 600 pixels come to 60000 bytes, shown as "59KB".
CString CScanArea::FormatDataSize(int kind) const {
  FilmTypeCode type = GetFilmType();
  // Resolved for this text alone; the area itself stays on Auto.
  if (type == kFilmAuto) type = GetScanGeometryHost().GetDetectedFilmType();
  const bool colour = type == kFilmColourNegative || type == kFilmColourPositive ||
                      type == kFilmColourExtended;
  // Multiplied as double, so large pixel counts do not overflow an integer.
  double bytes = double(m_geometry.pixelWidth) * double(m_geometry.pixelHeight);
  if (colour) bytes *= 3.0;
  if (kind == 1) bytes *= 0.125;
  if (kind == 16) bytes *= 2.0;
  const char* unit = "B";
  // Exactly 1024 bytes still shows as "1024B". There is no unit above MB.
  if (bytes > 1024.0) {
    bytes /= 1024.0;
    unit = "KB";
    if (bytes > 1024.0) {
      bytes /= 1024.0;
      unit = "MB";
    }
  }
  CString text;
  text.Format(unit[0] == 'M' ? "%.1f%s" : "%.0f%s", bytes, unit);
  return text;
}

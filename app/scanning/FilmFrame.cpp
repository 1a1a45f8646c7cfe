/*
 * Keeps the editable state of one film frame: scan area and exposure, orientation, correction with
 * undo history and snapshots, and the conditions its images were scanned under. Rectangles are
 * held in upright image coordinates, and ImageToPreview and PreviewToImage convert them through
 * the flips and the rotation. A correction edit runs from check-out through change to commit, with
 * m_historyIndex naming the history entry in force. Scan conditions are looked up in the holder
 * table's frame of the same number, so a working copy is compared with that frame's record.
 * Reading a stored record changes the frame only after the whole record has decoded.
 */
#include "FilmFrame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ByteOrder.h"
#include "FilmHolderTable.h"
#include "FrameCache.h"
#include "Preferences.h"
#include "RecordFile.h"
#include "ScanParams.h"
#include "Rotation.h"
#include "ScanJobStore.h"
#include "Scanner.h"
#include "ScannerBase.h"
#include "ScannerDiscovery.h"

namespace {

IntRect ToInt(const RECT& r) { return IntRect{r.left, r.top, r.right, r.bottom}; }
RECT ToRect(const IntRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// Edges in the wrong order count as empty too, not just a zero width or height.
bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

IntRect Translate(IntRect r, int32_t dx, int32_t dy) {
  return IntRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// For multiples of 90: 90, 270 and -90 leave a remainder and exchange width and height, 0 and 180
// do not.
bool IsQuarterTurn(int32_t rotation) { return rotation % 180 != 0; }

// Crop-page edit codes.
enum CropEdit : int {
  // Each code names the edge or corner that was moved; ApplyCropRectFromPreview passes it on as
  // the geometry mode and then holds the opposite edge or corner still.
  kEditLeft = 12,
  kEditTop = 13,
  kEditRight = 14,
  kEditBottom = 15,
  kEditTopLeft = 16,
  kEditTopRight = 17,
  kEditBottomLeft = 18,
  kEditBottomRight = 19,
};
// With this code SetPointRect does not try to hold the right or bottom edge when it limits the
// size.
constexpr int kPointRectMove = 0x1111;
constexpr int kGeometryModeNewCrop = 10;
constexpr int kGeometryModeWidth = 6;
constexpr int kGeometryModeHeight = 7;
// A grain sample scan stays small: at most this many output pixels a side.
constexpr double kSampleSideLimit = 1024.0;
constexpr int32_t kPointRectSide = 64;

}  // namespace

// The stored record: correction block, frame setting, flips and rotation,
// name, name category, exposure block, enhancement word, mean luminance;
// then the two scan-condition entries.
static_assert(CCorrection::kBlockBytes + CFrameSetting::kRecordBytes + 3 * 4 + 1 + CFilmFrame::kNameMaximum + 4 +
                      48 + 4 + 1 ==
                  CFilmFrame::kRecordBytesWithoutConditions,
              "frame record without conditions");
static_assert(CFilmFrame::kRecordBytesWithoutConditions + 2 * FrameScanConditions::kRecordBytes ==
                  CFilmFrame::kRecordBytes,
              "frame record");
static_assert(FrameScanConditions::kRecordBytes == 118 + FrameScanConditions::kProfilePathBytes,
              "scan-condition entry");

// ---- Scan conditions -------------------------------------------------------

void FrameScanConditions::Record(FilmTypeCode type, const CFrameSetting& setting) {
  // Copies the values that DiffersFromCurrent later compares, so a new field needs a line in both,
  // and in Encode and Decode if it is to be stored. conditionMark is not touched here.
  const CPreferences& p = GetPreferences();
  defectRemoval = p.Word(kPrefDefectRemoval);
  fadedColour = p.Word(kPrefFadedColour);
  shadowHighlight = p.Word(kPrefShadowHighlight);
  colourMatching = p.Word(kPrefColourMatching);
  userProfile = p.Word(kPrefUseProfileFile);
  autoExposureA = p.Word(kPrefNegativeExposureManual);
  autoExposureB = p.Word(kPrefAutoExposureSlides);
  outputColourSpace = p.Word(kPrefOutputColourSpace);
  std::memset(profilePath, 0, sizeof profilePath);
  // strncpy writes no terminator when the path fills the count, so the last byte is left out of
  // the copy and keeps the zero from the memset.
  std::strncpy(profilePath, p.Text(kPrefProfilePath), sizeof profilePath - 1);
  filmType = type;
  const CExposureAdjust& e = setting.m_exposure;
  exposure[0] = e.m_red;
  exposure[1] = e.m_green;
  exposure[2] = e.m_blue;
  exposure[3] = e.m_master;
  grainLevel = setting.m_grainLevel;
  fadedColourLevel = setting.m_fadedColourLevel;
  highlight = setting.m_highlightLevel;
  shadow = setting.m_shadowLevel;
  threshold = setting.m_shadowHighlightThreshold;
  exposureLock = p.Word(kPrefExposureLock);
  referenceFrame = int16_t(p.Word(kPrefExposureLockReference));
  exposureAreaSwitch = setting.m_exposureAreaCheck;
  const CScanArea& a = setting.m_area;
  // The order is Y, X, width, height. DiffersFromCurrent compares by these indices and Encode
  // stores them in this order.
  exposureArea[0] = a.m_measureY;
  exposureArea[1] = a.m_measureX;
  exposureArea[2] = a.m_measureWidth;
  exposureArea[3] = a.m_measureHeight;
  autofocusAtScan = p.Word(kPrefAutofocusAtScan);
  // The entry now describes the present settings; a pending mark left at 1 would keep
  // DiffersFromCurrent reporting a difference while any of the three processing preferences is on.
  pending = 0;
}

int FrameScanConditions::DiffersFromCurrent(FilmTypeCode type, int page, const CFrameSetting& setting,
                                            bool hasCachedPreview) const {
  // Without a cached image nothing can be out of date, so no preference is compared.
  if (!hasCachedPreview) return 0;
  const CPreferences& p = GetPreferences();
  // The preference lies one below the frame number: a value of 4 means frame 5, which is exempt
  // from the exposure lock comparison.
  const int32_t reference = int16_t(p.Word(kPrefExposureLockReference)) + 1;
  if (setting.m_frameNumber != reference && exposureLock != p.Word(kPrefExposureLock)) return 1;
  // A pending mark counts only while at least one of the three processing preferences is on.
  if (pending == 1 && (p.Word(kPrefDefectRemoval) || p.Word(kPrefFadedColour) ||
                       p.Word(kPrefShadowHighlight)))
    return 1;
  // Both tests resolve an automatic film type through the current scanner, while the filmType
  // comparison further down uses the code as given.
  const bool colour = IsColorFilm(type);
  const bool positive = IsPositiveFilm(type);
  if (colour) {
    // These preferences count for colour film only; changing them leaves a monochrome frame's
    // record valid.
    if (defectRemoval != p.Word(kPrefDefectRemoval) || fadedColour != p.Word(kPrefFadedColour) ||
        shadowHighlight != p.Word(kPrefShadowHighlight) ||
        colourMatching != p.Word(kPrefColourMatching) || userProfile != p.Word(kPrefUseProfileFile) ||
        outputColourSpace != p.Word(kPrefOutputColourSpace) ||
        std::strcmp(profilePath, p.Text(kPrefProfilePath)) != 0)
      return 1;
  }
  // Film that is not positive compares autoExposureA, colour positives compare autoExposureB, and
  // monochrome positives compare neither.
  if (!positive && autoExposureA != p.Word(kPrefNegativeExposureManual)) return 1;
  if (positive && colour && autoExposureB != p.Word(kPrefAutoExposureSlides)) return 1;
  const CExposureAdjust& e = setting.m_exposure;
  // A conditionMark of 0 counts as a difference even when all values agree. The exposures can be
  // compared exactly because they are plain copies, never recalculated.
  if (filmType != type || conditionMark == 0 || exposure[0] != e.m_red || exposure[1] != e.m_green ||
      exposure[2] != e.m_blue || exposure[3] != e.m_master)
    return 1;
  // The grain level matters on page 2 alone; on other pages a changed level is passed over.
  if (page == 2 && grainLevel != setting.m_grainLevel) return 1;
  if (fadedColourLevel != setting.m_fadedColourLevel || highlight != setting.m_highlightLevel ||
      shadow != setting.m_shadowLevel || threshold != setting.m_shadowHighlightThreshold)
    return 1;
  if (exposureAreaSwitch != setting.m_exposureAreaCheck) return 1;
  // The switches are equal at this point, so testing the recorded one is enough. With the switch
  // at another value the coordinates are ignored.
  if (exposureAreaSwitch == 1) {
    const CScanArea& a = setting.m_area;
    if (exposureArea[0] != a.m_measureY || exposureArea[1] != a.m_measureX ||
        exposureArea[2] != a.m_measureWidth || exposureArea[3] != a.m_measureHeight)
      return 1;
  }
  // This works in one direction: recorded off and now on is a difference, recorded on and now off
  // is not.
  if (autofocusAtScan == 0 && p.Word(kPrefAutofocusAtScan)) return 1;
  return 0;
}

// Writes the fields in little-endian order: 40 bytes of words, 32 of exposures, 24 of levels, 2
// for the reference frame, 4 for the switch, 8 for the area and 8 for the last two words, 118 in
// all, then the path. The final memcpy relies on that total being kRecordBytes.
void FrameScanConditions::Encode(uint8_t* out) const {
  std::vector<uint8_t> bytes;
  bytes.reserve(kRecordBytes);
  tvx::ByteWriter w(bytes);
  for (int32_t v : {defectRemoval, fadedColour, shadowHighlight, colourMatching, userProfile,
                    autoExposureA, autoExposureB, conditionMark, outputColourSpace})
    w.LE32(uint32_t(v));
  w.LE32(filmType);
  for (double d : exposure) w.LEDouble(d);
  for (int32_t v : {grainLevel, fadedColourLevel, highlight, shadow, threshold, exposureLock})
    w.LE32(uint32_t(v));
  w.LE16(uint16_t(referenceFrame));
  w.LE32(uint32_t(exposureAreaSwitch));
  for (int16_t v : exposureArea) w.LE16(uint16_t(v));
  w.LE32(uint32_t(autofocusAtScan));
  w.LE32(uint32_t(pending));
  // The text up to its terminator, zeros after it.
  const size_t length = strnlen(profilePath, kProfilePathBytes - 1);
  w.Bytes(profilePath, length);
  // The length stops one short of the field, so at least one zero always follows the text.
  w.Zeros(kProfilePathBytes - length);
  std::memcpy(out, bytes.data(), kRecordBytes);
}

// Reads in exactly Encode's order; a field added to only one of the two would shift everything
// behind it.
void FrameScanConditions::Decode(const uint8_t* in) {
  tvx::ByteReader r(in, kRecordBytes);
  for (int32_t* v : {&defectRemoval, &fadedColour, &shadowHighlight, &colourMatching, &userProfile,
                     &autoExposureA, &autoExposureB, &conditionMark, &outputColourSpace})
    *v = r.LE32s();
  filmType = r.LE32();
  for (double& d : exposure) d = r.LEDouble();
  for (int32_t* v : {&grainLevel, &fadedColourLevel, &highlight, &shadow, &threshold, &exposureLock})
    *v = r.LE32s();
  referenceFrame = r.LE16s();
  exposureAreaSwitch = r.LE32s();
  for (int16_t& v : exposureArea) v = r.LE16s();
  autofocusAtScan = r.LE32s();
  pending = r.LE32s();
  r.Bytes(profilePath, kProfilePathBytes);
  // A stored path may fill its field; the text always ends inside it.
  profilePath[kProfilePathBytes - 1] = '\0';
}

// ---- Construction ----------------------------------------------------------

CFilmFrame::CFilmFrame(int32_t frameNumber, FilmFormatCode format, int32_t glassOption, FilmTypeCode type,
                       const FramePreferenceWords& program)
    : m_format(format),
      m_glassOption(glassOption),
      m_filmType(type),
      m_setting(format, glassOption, type, frameNumber),
      m_program(&program) {
  if (format == kFormatAps && m_program->RotatesApsFrames()) m_rotation = 180;
  // Needs m_setting and m_program in place, since it sizes the point rectangle from the preview
  // extent and records the scan conditions. It also creates the first history entry.
  ResetCorrection();
}

// The copy takes the correction in force and the history index, but starts with an empty history
// and no snapshots. A check-out on it therefore finds no entry at the index and keeps the copied
// correction.
CFilmFrame::CFilmFrame(const CFilmFrame& other)
    : CObject(),
      m_format(other.m_format),
      m_glassOption(other.m_glassOption),
      m_filmType(other.m_filmType),
      m_name(other.m_name),
      m_nameCategory(other.m_nameCategory),
      m_setting(other.m_setting),
      m_correction(other.m_correction),
      m_imageWidth(other.m_imageWidth),
      m_imageHeight(other.m_imageHeight),
      m_flipH(other.m_flipH),
      m_flipV(other.m_flipV),
      m_rotation(other.m_rotation),
      m_checkedOut(other.m_checkedOut),
      m_changed(other.m_changed),
      m_paletteCode(other.m_paletteCode),
      m_historyIndex(other.m_historyIndex),
      m_snapshotCounter(0),
      m_pointRect(other.m_pointRect),
      m_enhancement(other.m_enhancement),
      m_meanLuminance(other.m_meanLuminance),
      m_program(other.m_program) {
  m_conditions[0] = other.m_conditions[0];
  m_conditions[1] = other.m_conditions[1];
}

CFilmFrame::~CFilmFrame() = default;

// The three codes are held both in the frame and in its scan area, and have to change together;
// DecodeRecord later takes them back from the area.
void CFilmFrame::SetFormatGlassAndFilmType(FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  m_format = format;
  m_glassOption = glassOption;
  m_filmType = type;
  m_setting.m_area.SetFormatAndFilmType(format, glassOption, type);
}

CString CFilmFrame::FormatFrameNumber() const {
  CString text;
  // A single digit gets a leading space, so 7 gives " 7" and 12 gives "12", both two characters
  // wide.
  text.Format(GetFrameNumber() > 9 ? "%d" : " %d", GetFrameNumber());
  return text;
}

void CFilmFrame::SetZoomFromCrop(const CFrameSetting& other) {
  m_setting.SetZoomFromCrop(other, m_program->HalvesPreviewValues() ? TRUE : FALSE);
}

// Takes over the geometry field by field instead of assigning the whole area, so this frame keeps
// its own film codes and measuring area.
void CFilmFrame::SetScanGeometry(const CFrameSetting& panel) {
  m_setting.m_scanOriginX = panel.m_scanOriginX;
  m_setting.m_scanOriginY = panel.m_scanOriginY;
  m_setting.m_reserved = panel.m_reserved;
  const GeometryRequest& from = panel.m_area.Geometry();
  GeometryRequest& to = m_setting.m_area.Geometry();
  to.inputLock = from.inputLock;
  to.outputLock = from.outputLock;
  to.pixelWidth = from.pixelWidth;
  to.pixelHeight = from.pixelHeight;
  to.mode = from.mode;
  to.unit = from.unit;
  to.inputResolution = from.inputResolution;
  to.outputResolution = from.outputResolution;
  to.magnification = from.magnification;
  for (int i = 0; i < 2; ++i) {
    to.cropSize[i] = from.cropSize[i];
    to.cropOrigin[i] = from.cropOrigin[i];
    to.inputSize[i] = from.inputSize[i];
    to.outputSize[i] = from.outputSize[i];
    to.sizeMm[i] = from.sizeMm[i];
    to.previewExtent[i] = from.previewExtent[i];
  }
  to.dataSize = from.dataSize;
  to.previewResolution = from.previewResolution;
  // Runs after all the inputs have been copied, because the output geometry is derived from them.
  m_setting.ComputeOutputGeometry();
  SetExposureAdjust(panel.m_exposure);
}

void CFilmFrame::RefreshAreaFromScanner() { RefreshAreaFromScanner(GetJobCategoryFolderName(m_nameCategory)); }

void CFilmFrame::RefreshAreaFromScanner(const char* categoryFolder) {
  // When no job could be applied, the area is set up afresh from the format, glass option and film
  // type. Both ways end with new output geometry and automatic cropping off.
  if (!ApplyJobToScanArea(m_format, categoryFolder, GetName(), m_setting.m_area, *m_program))
    m_setting.m_area.Init(m_format, m_glassOption, m_filmType);
  m_setting.ComputeOutputGeometry();
  m_setting.m_autoCropMode = 0;
}

void CFilmFrame::GetExposureAdjust(CExposureAdjust& record) const {
  const CExposureAdjust& e = m_setting.m_exposure;
  record.m_red = e.m_red;
  record.m_green = e.m_green;
  record.m_blue = e.m_blue;
  record.m_master = e.m_master;
  record.m_flag = e.m_flag;
  record.m_previewAdjust = e.m_previewAdjust;
}

void CFilmFrame::SetExposureAdjust(const CExposureAdjust& record) {
  CExposureAdjust& e = m_setting.m_exposure;
  e.m_red = record.m_red;
  e.m_green = record.m_green;
  e.m_blue = record.m_blue;
  e.m_master = record.m_master;
  e.m_flag = record.m_flag;
  e.m_previewAdjust = record.m_previewAdjust;
}

// ---- Orientation -----------------------------------------------------------

void CFilmFrame::GetOrientation(int32_t& rotation, int32_t& flipH, int32_t& flipV) const {
  rotation = m_rotation;
  flipH = m_flipH;
  flipV = m_flipV;
}

void CFilmFrame::SetOrientation(int32_t rotation, int32_t flipH, int32_t flipV) {
  const int32_t old = m_rotation;
  m_flipH = flipH;
  m_flipV = flipV;
  m_rotation = rotation % 360;
  // The image size is exchanged only for an odd number of quarter turns between old and new: 90 to
  // 270 is two and keeps it, 0 to 270 is three and swaps it.
  if ((std::abs(old - rotation) / 90) % 2 == 1) std::swap(m_imageWidth, m_imageHeight);
}

void CFilmFrame::Rotate(int32_t angle) {
  // The remainder keeps its sign, so turning 0 by -90 stores -90 and not 270; IsQuarterTurn
  // accepts either.
  m_rotation = (m_rotation + angle) % 360;
  const IntRect turned = RotateRect(IntRect{0, 0, m_imageWidth, m_imageHeight}, IntPoint{0, 0}, angle);
  m_imageWidth = turned.right - turned.left;
  m_imageHeight = turned.bottom - turned.top;
}

void CFilmFrame::ToggleFlip(int32_t horizontal, int32_t vertical) {
  // The arguments are in the axes seen on the preview, the flips are stored in image axes and
  // applied before the rotation. At a quarter turn a horizontal flip on the preview is thus a
  // vertical one of the image.
  if (IsQuarterTurn(m_rotation)) std::swap(horizontal, vertical);
  if (horizontal) m_flipH ^= 1;
  if (vertical) m_flipV ^= 1;
}

// ---- Rectangles ------------------------------------------------------------

SIZE CFilmFrame::PreviewExtent() const {
  // The extent is that of the upright image, whatever the rotation; callers exchange the sides
  // themselves at a quarter turn.
  const GeometryRequest& g = m_setting.m_area.Geometry();
  return SIZE{g.previewExtent[0], g.previewExtent[1]};
}

RECT CFilmFrame::ImageToPreview(const RECT& image) const {
  const SIZE e = PreviewExtent();
  IntRect r = ToInt(image);
  // Mirroring exchanges left and right, so the edges are put back in order: in a width of 300, the
  // span 10 to 40 becomes 290 to 260 and then 260 to 290.
  if (m_flipH) r = NormalizeRect(IntRect{e.cx - r.left, r.top, e.cx - r.right, r.bottom});
  if (m_flipV) r = NormalizeRect(IntRect{r.left, e.cy - r.top, r.right, e.cy - r.bottom});
  // Turning about the centre moves the corner of an image that is not square. With an extent of
  // 300 by 200 and a quarter turn about (150, 100), the full image spans 50 to 250 across and -50
  // to 250 down; shifting by -50 and +50 brings it, and r with it, to the origin.
  const IntPoint centre{e.cx / 2, e.cy / 2};
  const IntRect full = RotateRect(IntRect{0, 0, e.cx, e.cy}, centre, m_rotation);
  r = RotateRect(r, centre, m_rotation);
  return ToRect(Translate(r, -full.left, -full.top));
}

RECT CFilmFrame::PreviewToImage(const RECT& preview, bool emptyIsFull) const {
  const SIZE e = PreviewExtent();
  // An empty selection can stand for the whole image. Callers that convert a point must pass
  // false, because their rectangle is empty by nature.
  if (emptyIsFull && IsEmptyRect(preview)) return RECT{0, 0, e.cx, e.cy};
  const bool quarter = IsQuarterTurn(m_rotation);
  // Width and height as the preview shows them: an image of 300 by 200 has pw 200 and ph 300 at a
  // quarter turn.
  const int32_t pw = quarter ? e.cy : e.cx;
  const int32_t ph = quarter ? e.cx : e.cy;
  IntRect r = ToInt(preview);
  // The flips in preview axes: at a quarter turn the image's vertical flip
  // mirrors the preview's x.
  const bool mirrorX = quarter ? m_flipV != 0 : m_flipH != 0;
  const bool mirrorY = quarter ? m_flipH != 0 : m_flipV != 0;
  if (!quarter) {
    if (mirrorX) r = NormalizeRect(IntRect{e.cx - r.left, r.top, e.cx - r.right, r.bottom});
    if (mirrorY) r = NormalizeRect(IntRect{r.left, e.cy - r.top, r.right, e.cy - r.bottom});
  } else {
    // Across the preview now lies the image's height, so x is mirrored within e.cy and y within
    // e.cx.
    if (mirrorX) r = NormalizeRect(IntRect{e.cy - r.left, r.top, e.cy - r.right, r.bottom});
    if (mirrorY) r = NormalizeRect(IntRect{r.left, e.cx - r.top, r.right, e.cx - r.bottom});
  }
  // The inverse of ImageToPreview takes the steps in reverse: the flips have been undone first,
  // then the turn goes back about the preview's centre, and the shift returns the image corner to
  // the origin.
  const IntPoint centre{pw / 2, ph / 2};
  const IntRect full = RotateRect(IntRect{0, 0, pw, ph}, centre, -m_rotation);
  r = RotateRect(r, centre, -m_rotation);
  return ToRect(Translate(r, -full.left, -full.top));
}

RECT CFilmFrame::GetCropRect() const { return ImageToPreview(m_setting.m_area.GetCropRect()); }
// In image coordinates, unlike GetCropRect, which gives the same crop as the preview shows it.
RECT CFilmFrame::GetAreaRect() const { return m_setting.m_area.GetCropRect(); }
RECT CFilmFrame::GetFullImageRect() const {
  const SIZE e = PreviewExtent();
  return RECT{0, 0, e.cx, e.cy};
}
RECT CFilmFrame::GetMeasureRect() const { return ImageToPreview(m_setting.m_area.GetMeasureRect()); }
RECT CFilmFrame::GetPointRect() const { return ImageToPreview(m_pointRect); }

POINT CFilmFrame::PreviewToImagePoint(int32_t x, int32_t y) const {
  // The point travels as a rectangle without size; with emptyIsFull set, any point would come back
  // as (0, 0).
  const RECT r = PreviewToImage(RECT{x, y, x, y}, false);
  return POINT{r.left, r.top};
}

void CFilmFrame::SetAreaRect(const RECT& image) {
  // The old crop has to be read before it is replaced, as the size comparison decides whether this
  // was a mere move.
  const RECT old = m_setting.m_area.GetCropRect();
  m_setting.m_area.SetCropRect(image);
  if (image.right - image.left == old.right - old.left && image.bottom - image.top == old.bottom - old.top)
    m_setting.ComputeOutputGeometry();
  else
    m_setting.SetGeometryMode(kGeometryModeNewCrop, 0);
}

void CFilmFrame::SetMeasureRect(const RECT& preview) {
  // An empty rectangle makes the whole image the measuring area.
  m_setting.m_area.SetMeasureRect(PreviewToImage(preview, true));
}

void CFilmFrame::ApplyCropRectFromPreview(int code, const RECT& p) {
  // Taken before the new crop is set, in preview coordinates like p, so the two sizes can be
  // compared directly.
  const RECT before = GetCropRect();
  m_setting.m_area.SetCropRect(PreviewToImage(p, true));
  // An unchanged size means that the crop was only moved, so the geometry is recalculated without
  // a change of mode.
  if (p.right - p.left == before.right - before.left && p.bottom - p.top == before.bottom - before.top)
    m_setting.ComputeOutputGeometry();
  else
    m_setting.SetGeometryMode(code, IsQuarterTurn(m_rotation) ? 1 : 0);
  // With no output lock the crop stays as SetGeometryMode left it, and no edge has to be put back.
  if (m_setting.m_area.Geometry().outputLock == 0) return;

  // The locked output size may have changed the crop's size: keep the edge
  // the user did not move where it was, and centre the other direction.
  const RECT now = GetCropRect();
  const LONG w = now.right - now.left;
  const LONG h = now.bottom - now.top;
  // Centres the resulting size on the requested one: a request from 100 to 300 with a resulting
  // width of 160 starts at 120.
  const LONG cx = p.left + ((p.right - p.left) - w) / 2;
  const LONG cy = p.top + ((p.bottom - p.top) - h) / 2;
  RECT a;
  switch (code) {
    // The edge opposite the moved one is the anchor: with p.right at 300 and a width of 160, the
    // crop runs from 140 to 300.
    case kEditLeft: a = RECT{p.right - w, cy, p.right, cy + h}; break;
    case kEditTop: a = RECT{cx, p.bottom - h, cx + w, p.bottom}; break;
    case kEditRight: a = RECT{p.left, cy, p.left + w, cy + h}; break;
    case kEditBottom: a = RECT{cx, p.top, cx + w, p.top + h}; break;
    case kEditTopLeft: a = RECT{p.right - w, p.bottom - h, p.right, p.bottom}; break;
    case kEditTopRight: a = RECT{p.left, p.bottom - h, p.left + w, p.bottom}; break;
    case kEditBottomLeft: a = RECT{p.right - w, p.top, p.right, p.top + h}; break;
    case kEditBottomRight: a = RECT{p.left, p.top, p.left + w, p.top + h}; break;
    // Any other code has no anchor, so the crop set above stands.
    default: return;
  }
  const SIZE e = PreviewExtent();
  const LONG pw = IsQuarterTurn(m_rotation) ? e.cy : e.cx;
  const LONG ph = IsQuarterTurn(m_rotation) ? e.cx : e.cy;
  auto shift = [&](LONG dx, LONG dy) {
    a.left += dx;
    a.right += dx;
    a.top += dy;
    a.bottom += dy;
  };
  // Each shift moves both edges, so the size fixed by the lock survives: a box from -10 to 150
  // becomes 0 to 160.
  if (a.left < 0) shift(-a.left, 0);
  if (a.top < 0) shift(0, -a.top);
  if (a.right > pw) shift(pw - a.right, 0);
  if (a.bottom > ph) shift(0, ph - a.bottom);
  // Only the position changes here, so the output geometry is recalculated without another
  // SetGeometryMode, which could alter the size again.
  m_setting.m_area.SetCropRect(PreviewToImage(a, true));
  m_setting.ComputeOutputGeometry();
}

void CFilmFrame::SetPointRect(const RECT& preview, int code) {
  // All the trial geometry happens on a copy; the frame's own crop, locks and unit stay as they
  // are, and only the resulting rectangle is taken over at the end.
  CFrameSetting copy(m_setting);
  // A reference into the copy, so after each SetGeometryMode call it shows the recalculated sizes.
  GeometryRequest& g = copy.m_area.Geometry();
  g.inputLock = 0;
  g.outputLock = 0;
  const int swap = IsQuarterTurn(m_rotation) ? 1 : 0;
  // Kept apart from the copy's crop, which the limit may shorten, because the edge tests below
  // need the rectangle as it was asked for.
  const RECT requested = PreviewToImage(preview, true);
  copy.m_area.SetCropRect(requested);
  copy.SetGeometryMode(kGeometryModeNewCrop, swap);
  const uint16_t unit = g.unit;
  // The limit counts output pixels, so the output size must be in pixels while it is tested; the
  // former unit is put back afterwards.
  const bool unitChanged = unit != kUnitPixel;
  if (unitChanged) {
    g.unit = kUnitPixel;
    g.mode = 1;
    copy.SetGeometryMode(kGeometryModeNewCrop, swap);
  }
  // The limit shortens the area from its right (bottom) edge. When the user
  // pulled the left (top) edge of the sample area, the right (bottom) one,
  // which stayed where the point rectangle has it, stays. A box drawn anew
  // shares no edge with the old point rectangle: anchored there, every new
  // box larger than the limit jumped beside the old one (at first the
  // default box in the middle of the frame), and the sample scan showed
  // that place instead of the one drawn.
  if (g.outputSize[0] > kSampleSideLimit) {
    g.outputSize[0] = kSampleSideLimit;
    // At a quarter turn the width and height modes trade places, in step with the swap argument.
    copy.SetGeometryMode(swap ? kGeometryModeHeight : kGeometryModeWidth, swap);
    // The right edge is held only if the left one moved and the right one did not. With the right
    // edge at 900 and a limited width of 500, the origin becomes 400.
    if (code != kPointRectMove && g.cropOrigin[0] != m_pointRect.left && requested.right == m_pointRect.right)
      g.cropOrigin[0] = uint16_t(m_pointRect.right - g.cropSize[0]);
  }
  if (g.outputSize[1] > kSampleSideLimit) {
    g.outputSize[1] = kSampleSideLimit;
    copy.SetGeometryMode(swap ? kGeometryModeWidth : kGeometryModeHeight, swap);
    if (code != kPointRectMove && g.cropOrigin[1] != m_pointRect.top && requested.bottom == m_pointRect.bottom)
      g.cropOrigin[1] = uint16_t(m_pointRect.bottom - g.cropSize[1]);
  }
  if (unitChanged) {
    g.unit = unit;
    g.mode = 1;
    copy.SetGeometryMode(kGeometryModeNewCrop, swap);
  }
  // Read last, after both limits, any shift of the origin and the return to the former unit.
  m_pointRect = copy.m_area.GetCropRect();
}

void CFilmFrame::ResetPointRect() {
  int32_t side = kPointRectSide;
  if (m_program->HalvesPreviewValues()) side = HalveForHighResModel(side);
  const SIZE e = PreviewExtent();
  // The box never exceeds the preview: a side of 64 in an extent of 300 by 40 gives 64 by 40,
  // centred.
  const int32_t w = std::min<int32_t>(side, e.cx);
  const int32_t h = std::min<int32_t>(side, e.cy);
  m_pointRect = ToRect(CenterRectInside(IntRect{0, 0, e.cx, e.cy}, IntRect{0, 0, w, h}));
}

// ---- Scan conditions of the frame ------------------------------------------

CFilmFrame& CFilmFrame::ConditionFrame() {
  // The lock spans both the search and the fetch, so the index still fits when it is used. A frame
  // whose number is not in the table falls back to its own entries.
  FilmHolderLock lock;
  const int index = FindFrameIndexByNumber(m_format, GetFrameNumber());
  if (index < 0) return *this;
  return *GetFilmFrame(m_format, index);
}

const CFilmFrame& CFilmFrame::ConditionFrame() const {
  // Shares the one lookup; the cast is harmless to the frame because the lookup changes nothing in
  // it.
  return const_cast<CFilmFrame*>(this)->ConditionFrame();
}

void CFilmFrame::RecordScanConditions() {
  // A program whose frames keep no such record leaves the entries as they are.
  if (m_program->recordsScanConditions) CurrentConditions().Record(m_filmType, m_setting);
}

void CFilmFrame::RecordBothScanConditions() {
  // The zoom state is switched only for the two recordings and then restored, so the caller sees
  // no change in the setting.
  const int32_t zoom = m_setting.m_zoomPreview;
  m_setting.m_zoomPreview = 1;
  RecordScanConditions();
  m_setting.m_zoomPreview = 0;
  RecordScanConditions();
  m_setting.m_zoomPreview = zoom;
}

int CFilmFrame::NeedsRescan(int page) const {
  // The record comes from the table's frame, but the film type and setting compared with it are
  // this object's own, so edits in a working copy show up as differences.
  const CFilmFrame& frame = ConditionFrame();
  const bool small = m_program->HalfSizePreviews();
  // Either image is enough to make the comparison worthwhile; with neither, the answer is 0.
  const bool cached = CacheBitmapExists(GetPrescanCacheName(frame, small)) ||
                      CacheBitmapExists(GetCropViewCacheName(frame, small));
  return frame.m_conditions[frame.ConditionEntry()].DiffersFromCurrent(m_filmType, page, m_setting, cached);
}

void CFilmFrame::SetConditionMark(int32_t value) { ConditionFrame().CurrentConditions().conditionMark = value; }

int32_t CFilmFrame::GetConditionMark() const {
  const CFilmFrame& frame = ConditionFrame();
  return frame.m_conditions[frame.ConditionEntry()].conditionMark;
}

void CFilmFrame::SetConditionPending(int32_t value, int frameIndex) {
  // Addresses a frame by its table index instead of by number. The result is used directly, so
  // frameIndex must name an existing frame of this format.
  GetFilmFrame(m_format, frameIndex)->CurrentConditions().pending = value;
}

int32_t CFilmFrame::GetConditionPending() const {
  const CFilmFrame& frame = ConditionFrame();
  return frame.m_conditions[frame.ConditionEntry()].pending;
}

void CFilmFrame::SetConditionProcessingFlags(int32_t value, int frameIndex) {
  FrameScanConditions& c = GetFilmFrame(m_format, frameIndex)->CurrentConditions();
  // Changes the recorded values and leaves the preferences alone; on colour film
  // DiffersFromCurrent then reports each of the three that does not equal its preference.
  c.defectRemoval = value;
  c.fadedColour = value;
  c.shadowHighlight = value;
}

// ---- Record ----------------------------------------------------------------

static_assert(FrameScanConditions::kRecordBytes == kScanConditionsBytes);
// These tie the sizes declared by the frame to the layouts used for encoding, so a change on one
// side alone stops the build.
static_assert(CFilmFrame::kRecordBytes == FrameRecordLayoutBytes(kMainFrameRecord));
static_assert(CFilmFrame::kRecordBytesWithoutConditions == FrameRecordLayoutBytes(kMainFrameRecordWithoutConditions));
static_assert(CFilmFrame::kNameMaximum == kFrameNameMaximum);

std::vector<uint8_t> CFilmFrame::Encode(BOOL withoutConditions) const {
  return EncodeRecord(withoutConditions ? kMainFrameRecordWithoutConditions : kMainFrameRecord);
}

FrameRecordFields CFilmFrame::StoredRecord() const {
  FrameRecordFields f;
  f.correction = m_correction;
  f.setting = m_setting.StoredFields();
  f.flipH = m_flipH;
  f.flipV = m_flipV;
  f.rotation = m_rotation;
  f.name = static_cast<const char*>(m_name.Get());
  f.nameCategory = m_nameCategory;
  const CExposureAdjust& e = m_setting.m_exposure;
  const double exposure[4] = {e.m_red, e.m_green, e.m_blue, e.m_master};
  std::copy(std::begin(exposure), std::end(exposure), f.exposure);
  f.exposureFlag = e.m_flag;
  f.previewAdjust = e.m_previewAdjust;
  f.enhancement = m_enhancement.m_flags;
  f.luminance = m_meanLuminance;
  for (int i = 0; i < 2; ++i) m_conditions[i].Encode(f.conditions[i]);
  return f;
}

std::vector<uint8_t> CFilmFrame::EncodeRecord(const FrameRecordLayout& layout, const char* secondName) const {
  FrameRecordFields f = StoredRecord();
  f.secondName = secondName;
  return EncodeFrameRecord(f, layout);
}

int CFilmFrame::Write(CFile& file, BOOL withoutConditions) const {
  const std::vector<uint8_t> record = Encode(withoutConditions);
  return WriteRecord(file, record.data(), UINT(record.size())) ? 1 : 0;
}

int CFilmFrame::Read(CFile& file, BOOL withoutConditions) {
  std::vector<uint8_t> record(withoutConditions ? kRecordBytesWithoutConditions : kRecordBytes);
  // The bytes are gathered in a buffer first, so a failed read leaves the frame unchanged.
  if (!ReadRecord(file, record.data(), UINT(record.size()))) return 0;
  return Decode(record.data(), record.size(), withoutConditions);
}

int CFilmFrame::Decode(const uint8_t* record, size_t size, BOOL withoutConditions) {
  const FrameRecordLayout& layout = withoutConditions ? kMainFrameRecordWithoutConditions : kMainFrameRecord;
  // The record's own bytes of a longer buffer.
  if (size < FrameRecordLayoutBytes(layout)) return 0;
  return DecodeRecord(record, FrameRecordLayoutBytes(layout), layout);
}

int CFilmFrame::DecodeRecord(const uint8_t* record, size_t size, const FrameRecordLayout& layout,
                             std::string* secondName) {
  // Starts from the present values, so a field the layout does not fill carries what the frame
  // already has.
  FrameRecordFields f = StoredRecord();
  if (!DecodeFrameRecord(record, size, layout, &f)) return 0;
  // The stored fields go into a copy of the setting, which brings along the members that are not
  // stored, and the copy then replaces the original in one assignment.
  CFrameSetting setting(m_setting);
  setting.TakeStoredFields(f.setting);
  CExposureAdjust& e = setting.m_exposure;
  e.m_red = f.exposure[0];
  e.m_green = f.exposure[1];
  e.m_blue = f.exposure[2];
  e.m_master = f.exposure[3];
  e.m_flag = f.exposureFlag;
  e.m_previewAdjust = f.previewAdjust;

  // Assigns only the CorrectionSettings part; whatever CCorrection holds beyond it is kept.
  static_cast<CorrectionSettings&>(m_correction) = f.correction;
  m_setting = setting;
  m_flipH = f.flipH;
  m_flipV = f.flipV;
  // The stored size is that of the upright thumbnail, so a quarter turn
  // exchanges it.
  m_rotation = f.rotation;
  if (IsQuarterTurn(m_rotation)) std::swap(m_imageWidth, m_imageHeight);
  m_name.Set(f.name.c_str());
  m_nameCategory = f.nameCategory;
  m_enhancement.m_flags = f.enhancement;
  m_meanLuminance = f.luminance;
  for (int i = 0; i < 2; ++i) m_conditions[i].Decode(f.conditions[i]);
  if (secondName) *secondName = f.secondName;
  // The frame's own codes follow the decoded scan area, so the two sets agree again.
  m_format = m_setting.m_area.GetFilmFormat();
  m_glassOption = m_setting.m_area.GetGlassOption();
  m_filmType = m_setting.m_area.GetFilmType();
  return 1;
}

// ---- Correction editing ----------------------------------------------------

bool CFilmFrame::CheckOutCorrection() {
  // A second check-out returns false and leaves the edits in progress alone; true means that this
  // call opened it.
  if (m_checkedOut) return false;
  m_checkedOut = 1;
  // The index is -1 after ClearCorrectionHistory and may exceed the history of a copied frame. In
  // both cases m_correction stays as it is.
  if (m_historyIndex >= 0 && size_t(m_historyIndex) < m_history.size())
    m_correction = *m_history[size_t(m_historyIndex)];
  return true;
}

void CFilmFrame::CommitCorrection() {
  if (!m_checkedOut) return;
  // Cuts off the entries that redo could have reached. With five entries and index 2, entries 0 to
  // 2 remain, the correction is appended as entry 3 and the index becomes 3.
  m_history.resize(size_t(m_historyIndex + 1));
  m_checkedOut = 0;
  m_history.push_back(std::make_unique<CCorrection>(m_correction));
  ++m_historyIndex;
  m_changed = 0;
}

void CFilmFrame::MarkCorrectionChanged(int32_t paletteCode, BOOL commitFirst) {
  // Closing the open check-out first makes the earlier edits an undo step of their own. It has to
  // precede the next line, because a commit clears m_changed.
  if (commitFirst) CommitCorrection();
  m_changed = 1;
  m_paletteCode = paletteCode;
}

bool CFilmFrame::UndoCorrection() {
  if (!CanUndo()) return false;
  // Open edits are saved as an entry before stepping back, so redo can bring them back: at index 2
  // the commit makes entry 3, and the step returns to 2.
  CommitCorrection();
  --m_historyIndex;
  m_correction = *m_history[size_t(m_historyIndex)];
  return true;
}

bool CFilmFrame::RedoCorrection() {
  if (!CanRedo()) return false;
  CommitCorrection();
  // Committing an open check-out has just cut off the later entries, so there may be nothing left
  // to redo.
  if (!CanRedo()) return false;
  ++m_historyIndex;
  m_correction = *m_history[size_t(m_historyIndex)];
  return true;
}

void CFilmFrame::ClearCorrectionHistory() {
  m_history.clear();
  m_checkedOut = 0;
  m_changed = 0;
  // With -1, the next commit keeps nothing and its entry lands at index 0. The correction itself
  // is not reset here.
  m_historyIndex = -1;
}

void CFilmFrame::ResetCorrection() {
  m_checkedOut = 0;
  m_changed = 0;
  m_history.clear();
  m_snapshots.clear();
  m_captions.clear();
  // The history starts with one reset entry, equal to the reset m_correction; it is the state that
  // undo can finally return to.
  m_historyIndex = 0;
  m_history.push_back(std::make_unique<CCorrection>());
  m_history.back()->Reset();
  m_correction.Reset();
  ResetPointRect();
  CExposureAdjust& e = m_setting.m_exposure;
  e.m_red = e.m_green = e.m_blue = e.m_master = 0.0;
  // Comes last so that the recorded conditions contain the zeroed exposure.
  RecordBothScanConditions();
}

void CFilmFrame::StoreCorrectionAsLastHistoryEntry() {
  // Replaces the last entry without adding an undo step; only an empty history gets a new entry,
  // and the index is then set to it.
  if (m_history.empty()) {
    m_history.push_back(std::make_unique<CCorrection>(m_correction));
    m_historyIndex = 0;
    return;
  }
  *m_history.back() = m_correction;
}

CCorrection* CFilmFrame::GetSnapshot(int index, CString* caption) const {
  if (index < 0 || index >= GetSnapshotCount()) return nullptr;
  if (caption) *caption = m_captions[size_t(index)];
  // The frame keeps ownership, so the pointer is good only until the snapshot is deleted or the
  // correction is reset.
  return m_snapshots[size_t(index)].get();
}

void CFilmFrame::AddSnapshot(std::unique_ptr<CCorrection> record, const char* caption) {
  if (!record) return;
  // Snapshots and captions are parallel lists joined by index; every addition and removal must
  // touch both.
  m_snapshots.push_back(std::move(record));
  m_captions.emplace_back(caption);
}

void CFilmFrame::SetSnapshotCaption(int index, const char* text) {
  if (index >= 0 && index < GetSnapshotCount()) m_captions[size_t(index)] = text;
}

void CFilmFrame::DeleteSnapshot(int index) {
  // GetSnapshot serves as the range check; null records are never added, so null here means a bad
  // index.
  if (!GetSnapshot(index, nullptr)) return;
  m_snapshots.erase(m_snapshots.begin() + index);
  m_captions.erase(m_captions.begin() + index);
}

// ---- Film codes ------------------------------------------------------------

namespace {

FilmTypeCode ResolveAuto(FilmTypeCode type) {
  if (type != kFilmAuto) return type;
  CScanner* scanner = GetCurrentScanner();
  // With no current scanner the type stays automatic, and callers must cope with that code.
  return scanner ? scanner->GetDetectedFilmType(FALSE) : kFilmAuto;
}

}  // namespace

bool IsColorFilm(FilmTypeCode type) { return IsColorFilmType(ResolveAuto(type)); }

bool IsPositiveFilm(FilmTypeCode type) {
  // An automatic type that cannot be resolved matches none of the four codes and so counts as not
  // positive.
  type = ResolveAuto(type);
  return type == kFilmColourPositive || type == kFilmMonoPositive || type == kFilmMonoExtended ||
         type == kFilmColourExtended;
}

bool IsApsFormat(FilmFormatCode format) { return format == kFormatAps || format == kFormatApss; }
bool IsSdfFormat(FilmFormatCode format) { return format == kFormatSlideFeeder; }

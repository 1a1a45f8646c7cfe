#include "EasyScanner.h"

#include "Dib.h"
#include "EasyPreferences.h"
#include "EasyScan_res.h"
#include "Exceptions.h"
#include "FilmSelection.h"
#include "FrameSetting.h"
#include "ModelCapabilities.h"
#include "ScanBlockQueue.h"
#include "ScannerDiscovery.h"
#include "ScannerMessages.h"

// The easy-mode scans' names for the fields of the 32-bit parameter block:
// the measurement point travels in the main program's focus fields, the
// frame's two exposure option bytes in the lock and area-flag bytes, and the
// use of the stored exposure in the measured byte.
TVX_ASSERT_SIZE_32(TVXScanParams, 200);
TVX_ASSERT_OFFSET_32(TVXScanParams, reserved32, 32);
TVX_ASSERT_OFFSET_32(TVXScanParams, prescanFlag, 72);                // pass kind
TVX_ASSERT_OFFSET_32(TVXScanParams, exposureSecondFlag, 73);         // adjustment flag
TVX_ASSERT_OFFSET_32(TVXScanParams, exposureLockFrame, 100);         // reserved 16-bit word
TVX_ASSERT_OFFSET_32(TVXScanParams, exposureLock, 102);              // exposure option A
TVX_ASSERT_OFFSET_32(TVXScanParams, exposureMeasured, 103);          // use stored exposure
TVX_ASSERT_OFFSET_32(TVXScanParams, exposureAreaFlag, 104);          // exposure option B
TVX_ASSERT_OFFSET_32(TVXScanParams, focusX, 108);                    // measurement point
TVX_ASSERT_OFFSET_32(TVXScanParams, focusY, 112);
TVX_ASSERT_OFFSET_32(TVXScanParams, focusDone, 116);                 // point mode
TVX_ASSERT_OFFSET_32(TVXScanParams, manualFocus, 117);               // point option
TVX_ASSERT_OFFSET_32(TVXScanParams, scanAfterFocus, 118);            // point set
TVX_ASSERT_OFFSET_32(TVXScanParams, toneTable, 120);
TVX_ASSERT_OFFSET_32(TVXScanParams, sampleCount, 168);
TVX_ASSERT_OFFSET_32(TVXScanParams, profilePath, 172);
TVX_ASSERT_OFFSET_32(TVXScanParams, colourSpace, 176);
TVX_ASSERT_OFFSET_32(TVXScanParams, defectRemovalLevel, 180);
TVX_ASSERT_OFFSET_32(TVXScanParams, fadedColourAmount, 184);         // restoration level
TVX_ASSERT_OFFSET_32(TVXScanParams, grainLevel, 188);
TVX_ASSERT_OFFSET_32(TVXScanParams, shadowLevel, 192);
TVX_ASSERT_OFFSET_32(TVXScanParams, highlightLevel, 193);
TVX_ASSERT_OFFSET_32(TVXScanParams, shadowHighlightThreshold, 194);
TVX_ASSERT_OFFSET_32(TVXScanParams, sampleMode, 195);

namespace easy {

namespace {

// Opening failures the user can put right (a door, a holder) and retry.
constexpr int32_t kRetryableOpenCodes[] = {TVX_ERR_DOOR_OPEN, TVX_ERR_APS_DOOR_OPEN, TVX_ERR_REMOVE_HOLDER,
                                           TVX_ERR_CLOSE_FRONT_DOOR};

constexpr uint32_t kHalfSizeModel = 8;

struct ModelNameRow {
  uint32_t scannerType;
  UINT textId;
};

// The family's model codes and the strings of their names.
constexpr ModelNameRow kModelNames[] = {
    {3, 208}, {4, 208}, {6, 203}, {7, 204}, {8, 202}, {9, 201},
    {10, 207}, {11, 209}, {12, 210}, {13, IDS_EASY_MODEL_NAME},
};

// Preview resolutions by the model's first three preview class words.
constexpr uint16_t kSmallFormatPreview[3] = {705, 1200, 705};
constexpr uint16_t kMediumFormatPreview[3] = {282, 800, 282};

constexpr SIZE kApsThumbnail = {105, 60};
constexpr SIZE kThumbnail = {132, 88};

// The margins the pages keep inside the found frame edges.
constexpr LONG k35mmCropInset = 15;
constexpr LONG kApsHighResLeftShift = 10;
constexpr uint16_t kApsHighResResolution = 3200;

}  // namespace

bool HalvesPreviews(uint32_t scannerType) { return scannerType == kHalfSizeModel; }

int32_t HalveForHighResModel(int32_t value) {
  return HalvesPreviews(GetCurrentScannerType()) ? value / 2 : value;
}

int32_t DoubleForHighResModel(int32_t value) {
  return HalvesPreviews(GetCurrentScannerType()) ? value * 2 : value;
}

CEasyScanner::CEasyScanner(int16_t index, const TVXScannerInfo& info)
    : CScanner(index, info, kRetryableOpenCodes, int(sizeof kRetryableOpenCodes / sizeof kRetryableOpenCodes[0])) {}

BOOL CEasyScanner::IsSetUpNeeded() { return QueryState() == TVX_SETUP_NEEDED ? TRUE : FALSE; }

CString CEasyScanner::GetStatusText(const TVXStatusRecord& record, int32_t actionCode) {
  return FormatScannerStatusText(record, actionCode, GetCurrentFilmFormat());
}

BOOL CEasyScanner::ComputePreviewCropRect(const CFrameSetting& frame, const BitmapView& preview, RECT* crop,
                                          BOOL zoomed) {
  try {
    if (!DetectCropArea(frame, preview, crop, zoomed)) return FALSE;
    const FilmFormatCode format = frame.m_area.GetFilmFormat();
    if (format == kFormat35mm) {
      InflateRect(crop, -k35mmCropInset, -k35mmCropInset);
    } else if (format == kFormatAps && frame.m_area.Geometry().inputResolution == kApsHighResResolution) {
      crop->left += kApsHighResLeftShift;
    }
    return TRUE;
  } catch (const CException&) {
    *crop = RECT{0, 0, 0, 0};
    return FALSE;
  }
}

SIZE CEasyScanner::GetThumbnailSize(FilmFormatCode format) {
  return format == kFormatAps || format == kFormatApss ? kApsThumbnail : kThumbnail;
}

ScanOptions CEasyScanner::GetScanOptions() { return EasyScanOptions(easy::GetPreferences(), GetScannerType()); }

uint16_t CEasyScanner::PreviewInputResolution(FilmFormatCode format) {
  // The first set class word chooses; the third gives the first's values.
  const int32_t* classes = GetModelCapabilities().words.resolutionClass;
  const int chosen = classes[0] == 1 ? 0 : classes[1] == 1 ? 1 : classes[2] == 1 ? 2 : -1;
  if (chosen < 0) return 0;
  const bool small = format == kFormat35mm || format == kFormatAps || format == kFormatSlideFeeder ||
                     format == kFormatUniA;
  const bool medium = format == kFormatB645 || format == kFormatB660 || format == kFormatB670 ||
                      format == kFormatB680 || format == kFormatB690 || format == kFormatUniB;
  if (small) return kSmallFormatPreview[chosen];
  if (medium) return kMediumFormatPreview[chosen];
  return 0;
}

bool CEasyScanner::IsHalfSizePreview() { return easy::GetPreferences().Word(kPrefHalfSizePreview) != 0; }

int32_t CEasyScanner::HalveForModel(int32_t value) {
  return HalvesPreviews(GetScannerType()) ? value / 2 : value;
}

int32_t CEasyScanner::DoubleForModel(int32_t value) {
  return HalvesPreviews(GetScannerType()) ? value * 2 : value;
}

CString GetScannerModelName() {
  const uint32_t type = GetCurrentScannerType();
  CString name;
  for (const ModelNameRow& row : kModelNames)
    if (row.scannerType == type) name.LoadString(row.textId);
  return name;
}

int32_t CEasyScanner::GetHolderStatus() {
  if (!IsBusy()) RefreshStateQuiet();
  const int32_t holder = GetStateRecord().holderState;
  return holder >= 1 && holder <= 5 ? holder : 0;
}

BOOL CEasyScanner::CopyBlockToBitmap(const CScanBlockLayout& layout, const uint8_t* data, CDib& bitmap) {
  return CopyBlockToDib(layout, data, bitmap);
}

CScanner* CreateEasyScanner(int16_t index, const TVXScannerInfo& info) { return new CEasyScanner(index, info); }

}  // namespace easy

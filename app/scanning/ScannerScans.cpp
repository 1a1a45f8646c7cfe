// The scanner object's scans and focus runs: each builds its parameter block
// (ScanParams.h) from the frame and the program's state of the moment, then
// runs the action.
#include "Scanner.h"

#include "Exceptions.h"
#include "FilmSelection.h"
#include "FrameSetting.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "QS_Varo88_2_res.h"
#include "ScannerLibrary.h"
#include "ScannerMessages.h"

namespace {

// The slide feeder's holder state.
constexpr int32_t kSlideFeederHolder = 5;

}  // namespace

// The record starts zeroed and the call's own result is not looked at, so an all-zero record is
// how a caller learns that the format has no ability. The entry point is null until
// LoadScannerLibrary has bound it, so the library must be loaded first.
TVXImageAbility CScanner::GetImageAbility(int32_t filmFormatBit) {
  // The library writes nothing for a format it has no ability for.
  TVXImageAbility ability{};
  ScannerLibrary().getImageAbility(m_index, filmFormatBit, &ability);
  return ability;
}

// Gathers the program's state into one value at the moment of the call, asking the library for the
// current format's ability each time. A run that needs the state twice should keep one context,
// since a second call may see other settings.
ScanParamContext CScanner::MakeScanContext() {
  ScanParamContext context{};
  context.options = GetScanOptions();
  context.format = GetCurrentFilmFormat();
  context.glassOption = GetCurrentGlassOption();
  context.filmType = GetCurrentFilmType();
  context.detectedType = GetDetectedFilmType(FALSE);
  context.ability = GetImageAbility(GetFilmFormatBit(context.format));
  context.scannerType = GetScannerType();
  context.scanFunctions = m_scanFunctions;
  context.extendedColourSpace = GetModelCapabilities().words.extendedColourSpace;
  context.scanMode = m_scanMode;
  return context;
}

int32_t CScanner::GetCurrentFormatBit() { return GetFilmFormatBit(GetCurrentFilmFormat()); }

int32_t CScanner::GetFilmTypeConstant(FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  return FilmKindOf(format, glassOption, type);
}

int32_t CScanner::GetCurrentFilmTypeConstant() {
  return GetFilmTypeConstant(GetCurrentFilmFormat(), GetCurrentGlassOption(), GetEffectiveFilmType());
}

FilmTypeCode CScanner::GetEffectiveFilmType() {
  const FilmTypeCode type = GetCurrentFilmType();
  return type == kFilmAuto ? GetDetectedFilmType(FALSE) : type;
}

// The leading :: picks the free function; without it the name would find this member, which takes
// no context.
BOOL CScanner::IsAutoExposureActive(const CFrameSetting& frame) {
  return ::IsAutoExposureActive(MakeScanContext(), frame) ? TRUE : FALSE;
}

BOOL CScanner::IsAutoFocusAtScan() { return ::IsAutoFocusAtScan(MakeScanContext()) ? TRUE : FALSE; }

// The ability is looked up by the frame's own format bit, not by the current format as in
// MakeScanContext.
POINT CScanner::PreviewPointToDevice(int32_t x, int32_t y, const CFrameSetting& frame) {
  return PreviewPointToDevicePoint(GetScannerType(), GetImageAbility(frame.m_area.Geometry().filmFormatBit),
                                   frame, x, y);
}

// True when both sides agree: holder state 5 with the slide feeder format, or another state with
// another format. State 5 with any other format gives FALSE.
BOOL CScanner::HolderMatchesFormat() {
  const bool slideFeederHolder = GetHolderStatus() == kSlideFeederHolder;
  return slideFeederHolder == (GetCurrentFilmFormat() == kFormatSlideFeeder);
}

// Unlike the prescan and the final scan, this runs without comparing holder and format first.
BOOL CScanner::IndexScan(CFrameSetting& frame, TVXActionCallback callback, BOOL pair2) {
  try {
    TVXScanParams params;
    BuildIndexScanParams(MakeScanContext(), frame, pair2 != FALSE, params);
    return ReportScan(RunAction({TVX_ACTION_INDEX_SCAN, &params, callback, 0}));
  } catch (const CException&) {
    return FALSE;
  }
}

BOOL CScanner::Prescan(CFrameSetting& frame, const ScanFocusRequest& focus, TVXActionCallback callback) {
  try {
    if (!HolderMatchesFormat()) return Report(TVX_ERR_HOLDER_FORMAT);
    const ScanParamContext context = MakeScanContext();
    TVXScanParams params;
    BuildPrescanParams(context, frame, focus, params);
    if (!ReportScan(RunAction({TVX_ACTION_PRESCAN, &params, callback, 0}))) return FALSE;
    // Reached only after a successful run, and given the context the parameters were built from,
    // so what is noted matches what was scanned even if settings changed meanwhile.
    NoteSuccessfulPrescan(context, focus, frame);
    return TRUE;
  } catch (const CException&) {
    return FALSE;
  }
}

BOOL CScanner::FinalScan(CFrameSetting& frame, const ScanFocusRequest& focus, TVXActionCallback callback) {
  try {
    if (!HolderMatchesFormat()) return Report(TVX_ERR_HOLDER_FORMAT);
    // Comes before BuildFinalScanParams, which reads the same frame. In scan mode 2 the frame goes
    // on as it stands.
    if (m_scanMode != 2) ComputeOutputGeometry(frame);
    const ScanParamContext context = MakeScanContext();
    TVXScanParams params;
    BuildFinalScanParams(context, frame, focus, params);
    if (!ReportScan(RunAction({TVX_ACTION_FINAL_SCAN, &params, callback, 0}))) return FALSE;
    NoteSuccessfulFinalScan(context, frame);
    return TRUE;
  } catch (const CMemoryException&) {
    // This handler has to precede the CException one, which would otherwise take the memory
    // exception too and return FALSE without a message.
    ShowProgramMessage(IDS_INSUFFICIENT_MEMORY);
    return FALSE;
  } catch (const CException&) {
    return FALSE;
  }
}

BOOL CScanner::ManualFocus(const CFrameSetting& frame, int32_t x, int32_t y, TVXActionCallback callback,
                           intptr_t userValue) {
  try {
    TVXFocusRunParams params;
    BuildFocusRunParams(MakeScanContext(), frame, x, y, params);
    // The caller's userValue travels with the action, where the scans pass 0, and the result goes
    // through Report instead of ReportScan.
    return Report(RunAction({TVX_ACTION_FOCUS_RUN, &params, callback, userValue}));
  } catch (const CException&) {
    return FALSE;
  }
}

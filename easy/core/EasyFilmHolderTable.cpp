/*
 * Implements the easy-mode program's operations on its lists of frames, one list for each film
 * format, held in the table that Frames() returns. Most functions pass a format and a list index
 * or frame number on to that table; those that remove or rebuild frames also deal with the cached
 * pictures through FrameListHooks. An index counts from 0, while a new frame's number is its index
 * plus 1, so the two must not be mixed up. The lists are written to disk by the ScanInfo functions
 * at the end, which store one format at a time.
 */
#include "EasyFilmHolderTable.h"

#include "ByteOrder.h"
#include "CFile.h"
#include "CacheFolder.h"
#include "EasyFolders.h"
#include "EasyPreferences.h"
#include "EasyScan_res.h"
#include "RecordFile.h"
#include "ScanInfoCache.h"
#include "ScanJobStore.h"
#include "Scanner.h"
#include "SettingsNotice.h"
#include "ScannerDiscovery.h"

namespace easy {

#include "ProgramFrameTable.inc"

namespace {

CString LoadString(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

}  // namespace

// ---- Frame -----------------------------------------------------------------

CFilmFrame::CFilmFrame(int32_t frameNumber, FilmFormatCode format, int32_t glassOption, FilmTypeCode type)
    : ::CFilmFrame(frameNumber, format, glassOption, type, EasyFramePreferenceWords()) {}

std::vector<uint8_t> CFilmFrame::Encode() const { return EncodeRecord(kPlainFrameRecord); }

// ---- Table -----------------------------------------------------------------

CCorrection& GetFrameCorrection(FilmFormatCode format, int index) {
  return Frames().AtOrCurrent(format, index)->GetCorrection();
}
CAutoEnhanceSetting& GetFrameAutoEnhanceRecord(FilmFormatCode format, int index) {
  return Frames().AtOrCurrent(format, index)->GetEnhancement();
}
uint8_t GetFrameAverageLuminance(FilmFormatCode format, int index) {
  return GetFilmFrame(format, index)->GetMeanLuminance();
}
SIZE GetFrameImageSize(FilmFormatCode format, int index) { return Frames().ImageSize(format, index); }

// The index serves to make the frame number, for example index 0 gives frame 1; the frame itself
// goes to the end of the list. A caller therefore passes the current frame count as index, as
// AdjustFrameListCount does, or number and position no longer agree.
CFilmFrame* CreateFilmFrame(int index, FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  auto frame = std::make_unique<CFilmFrame>(index + 1, format, glassOption, type);
  // The default job's name is used if that job exists for the format in the default category;
  // otherwise the frame gets the untitled name.
  const CString defaultJob = LoadString(IDS_EASY_DEFAULT_JOB_NAME);
  const CString defaultCategory = LoadString(IDS_EASY_DEFAULT_JOB_CATEGORY);
  const CString name =
      FindJobByName(format, defaultCategory, defaultJob) ? defaultJob : LoadString(IDS_EASY_UNTITLED_FRAME);
  // For an untitled frame the name itself is looked up as the category, since it belongs to no
  // job.
  frame->SetNameAndFlag(FindJobCategory(name == defaultJob ? defaultCategory : name), name);
  frame->SetImageSize(ThumbnailSize(format));
  // Ownership moves into the list here; the caller gets a plain pointer and must not delete it.
  return Frames().Append(format, std::move(frame));
}

void ResizeFrameListKeepNames(FilmFormatCode format, int32_t glassOption, FilmTypeCode type, int count,
                              CacheBitmaps bitmaps) {
  Frames().ResizeKeepNames<FrameListHooks>(format, glassOption, type, count, bitmaps);
}

void RebuildFrameListKeepingPictures(FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  Frames().Rebuild<FrameListHooks>(format, glassOption, type, -1, CacheBitmaps::kKept);
}

void DeleteFrameCachePictures(FilmFormatCode format, int index) {
  FrameListHooks::DeleteCacheBitmaps(format, index);
}

void DeletePicturesNotRenewed(FilmFormatCode format, const std::vector<uint8_t>& renewed) {
  Frames().DeleteBitmapsNotRenewed<FrameListHooks>(format, renewed);
}

void AdjustFrameListCount(FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  // The holder decides the length. Going from 6 frames to 4 removes index 5, then 4; going from 4
  // to 6 adds indexes 4 and 5 as frames 5 and 6. Working at the end leaves the other frames'
  // indexes and settings alone.
  const int wanted = GetHolderFrameCount(format);
  if (!GetFrameList(format)) return;
  while (GetFrameCount(format) > wanted) RemoveFrame(format, GetFrameCount(format) - 1);
  for (int i = GetFrameCount(format); i < wanted; ++i) CreateFilmFrame(i, format, glassOption, type);
}

void RemoveFrame(FilmFormatCode format, int index) {
  // An index outside the list is ignored without a message.
  if (index < 0 || index >= GetFrameCount(format)) return;
  // The pictures go first, while the index still stands for this frame; after Erase it may stand
  // for the one that followed.
  FrameListHooks::DeleteCacheBitmaps(format, index);
  Frames().Erase(format, index);
}

void SetFormatGlassAndFilmType(FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  Frames().ForEach(format, [&](CFilmFrame& f) { f.SetFormatGlassAndFilmType(format, glassOption, type); });
  // Selects the index that is already current, so the position in the list does not move.
  SelectCurrentFrame(format, Frames().CurrentIndex());
}

void MarkFrameExposureLocked(FilmFormatCode format, int32_t frameNumber) {
  // The frame is found by its number, not its index, and the member pointer tells the table which
  // flag to set; the focus functions share the same code with m_focusDone.
  Frames().MarkMeasured(format, frameNumber, &CFrameSetting::m_exposureMeasured);
}

void MarkFrameFocusLocked(FilmFormatCode format, int32_t frameNumber) {
  Frames().MarkMeasured(format, frameNumber, &CFrameSetting::m_focusDone);
}

void ClearExposureLocks(FilmFormatCode format) {
  Frames().ClearMeasured(format, &CFrameSetting::m_exposureMeasured);
}

void ClearFocusAndExposureLocks(FilmFormatCode format) {
  // Clears the focus flag here and leaves the exposure flag to ClearExposureLocks, which on its
  // own does not touch focus.
  Frames().ClearMeasured(format, &CFrameSetting::m_focusDone);
  ClearExposureLocks(format);
}

int AnyFrameExposureLocked(FilmFormatCode format) {
  return Frames().AnyMeasured(format, &CFrameSetting::m_exposureMeasured);
}

int AnyFrameHasExposureOptionA(FilmFormatCode format) {
  int any = 0;
  // Turns any nonzero option into 1, so the result is 1 or 0, and 0 for a list without frames.
  Frames().ForEach(format, [&](CFilmFrame& f) { any |= f.GetFrameSetting().m_exposureOptionA ? 1 : 0; });
  return any;
}

void ResetCorrectionsOfFormat(FilmFormatCode format) {
  Frames().ForEach(format, [](CFilmFrame& f) { f.ResetCorrection(); });
}

void DeletePrescanCacheByNumber(FilmFormatCode format, int32_t frameNumber) {
  // The cache files are addressed by index, so the number is looked up first; a number that no
  // frame has deletes nothing.
  const int index = FindFrameIndexByNumber(format, frameNumber);
  if (index >= 0) DeletePrescanCacheFiles(format, index);
}
// Takes a list index and uses it as it is, unlike DeletePrescanCacheByNumber, which looks up a
// frame number.
void DeleteIndexThumbnailByNumber(FilmFormatCode format, int index) {
  // A negative index would mean every frame to DeleteIndexCacheFiles.
  if (index >= 0) DeleteIndexCacheFiles(format, index);
}

// ---- ScanInfo files --------------------------------------------------------

void SaveScanInfoCache(FilmFormatCode format) {
  // The path pattern is the main program's; this program's string 9223 is
  // "EasyScan", which puts the file under Prefs\EasyScan.
  StoreFrameListFile(format, GetScanInfoCachePath(format));
}

void SaveAllScanInfoCaches() {
  for (int slot = 0; slot < kFormatSlotCount; ++slot) {
    // A slot without a film format gives kFormatNone and is passed over; the others each get a
    // file at their own format's path.
    const FilmFormatCode format = CScannerBase::GetSlotFormatCode(slot);
    if (format != kFormatNone) SaveScanInfoCache(format);
  }
}

}  // namespace easy

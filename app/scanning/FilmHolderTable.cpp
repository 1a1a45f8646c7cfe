/*
 * Keeps one process-wide table of film frames, grouped in a list per film format, together with
 * the main window link, and offers free functions over it. Functions that look up or change frames
 * mostly take the recursive FilmHolderLock and pass the work to the table template, so they can
 * call each other while holding it. Frames are created with a number, a default name and the
 * scanner's thumbnail size, then appended to their format's list. How many frames a list should
 * hold comes from the scanner when it reports a matching holder, otherwise from counts kept in the
 * preferences.
 */
#include "FilmHolderTable.h"

#include <algorithm>
#include <array>

#include "FrameCache.h"
#include "FrameListTable.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "ScanInfoCache.h"
#include "ScanJobStore.h"
#include "Scanner.h"
#include "ScannerDiscovery.h"
#include "ScanningStrings.h"
#include "SyncObjects.h"

namespace {

// Holder reports of the scanner.
constexpr int32_t kHolderStrip1 = 1;
constexpr int32_t kHolderStrip2 = 2;
// Statuses are compared by equality, not tested as bits, so a status of 5 would count as neither a
// strip nor an APS holder.
constexpr int32_t kHolderAps = 4;

// The lock guards the frame lists and the current selection. The window link is a plain pointer
// that is stored and cleared here but not deleted.
struct HolderTable {
  CCriticalSection lock;  // recursive: the owning thread may take it again
  FrameListTable<CFilmFrame> frames;
  CMainWindowLink* mainWindow = nullptr;
};

// The table is built on first use, so it exists as soon as the first caller takes the lock,
// whatever the order of static initialisation.
HolderTable& Table() {
  static HolderTable table;
  return table;
}

int32_t& PrefWord(int word) { return GetPreferences().Word(word); }

bool IsStripHolder(int32_t status) { return status == kHolderStrip1 || status == kHolderStrip2; }

FrameListTable<CFilmFrame>& Frames() { return Table().frames; }

// Without a scanner the size is 0 by 0, and new or reset frames then carry that as their image
// size.
SIZE ThumbnailSize(FilmFormatCode format) {
  CScanner* scanner = GetCurrentScanner();
  return scanner ? scanner->GetThumbnailSize(format) : SIZE{0, 0};
}

template <class Fn>
void ForEachFrame(FilmFormatCode format, Fn fn) {
  // The lock is held for the whole walk. Because it is recursive, the callback may itself call
  // functions that take it.
  FilmHolderLock lock;
  Frames().ForEach(format, fn);
}

// The rebuilds' calls to this program's frame functions.
using FrameListHooks = FrameListFunctions<GetHolderFrameCount, DeleteIndexCacheFiles, DeletePrescanCacheFiles,
                                          DeleteCropViewCacheFiles, CreateFilmFrame, DeleteCacheBitmapsOfNumber>;

}  // namespace

FrameListTable<CFilmFrame>& GetFrameListTable() { return Frames(); }

FilmHolderLock::FilmHolderLock() { Table().lock.Lock(); }
FilmHolderLock::~FilmHolderLock() { Table().lock.Unlock(); }

// ---- Lifetime --------------------------------------------------------------

void CreateDefaultFilmFrame(CMainWindowLink* mainWindow) {
  FilmHolderLock lock;
  HolderTable& t = Table();
  t.mainWindow = mainWindow;
  t.frames.CreateDefault();
  SelectCurrentFrame(kFormat35mm, 0);
}

void ReleaseFilmHolderTable() {
  // Saving comes before the release because the frames are gone from the table afterwards.
  SaveAllScanInfoCaches();
  FilmHolderLock lock;
  HolderTable& t = Table();
  t.frames.Release();
  t.mainWindow = nullptr;
}

CMainWindowLink* GetFilmHolderMainWindow() { return Table().mainWindow; }

// ---- Slots -----------------------------------------------------------------

int FindFilmFormatSlot(FilmFormatCode format) { return FindFormatSlotOfScanner(format); }

FilmFormatCode GetSlotFilmFormat(int slot) { return CScannerBase::GetSlotFormatCode(slot); }
FilmTypeCode GetSlotFilmType(int slot, int position) { return CScannerBase::GetSlotFilmTypeCode(slot, position); }
// Goes from format to slot first, since film type positions are counted within a slot.
int GetFilmTypeComboIndex(FilmFormatCode format, FilmTypeCode type) {
  return CScannerBase::FindFilmTypePosition(FindFilmFormatSlot(format), type);
}

// Takes no lock and can give null, so a caller that walks the list holds FilmHolderLock around the
// whole use and checks the pointer, as AdjustFrameListCount does.
FilmFrameList* GetFrameList(FilmFormatCode format) { return Frames().GetList(format); }

int GetFrameCount(FilmFormatCode format) {
  FilmHolderLock lock;
  return Frames().GetCount(format);
}

BOOL FormatHasFrameStrip(FilmFormatCode format) {
  CScanner* s = GetCurrentScanner();
  return s ? s->FormatHasFrameStrip(format) : FALSE;
}
BOOL CurrentFormatHasFrameStrip() {
  CScanner* s = GetCurrentScanner();
  return s ? s->CurrentFormatHasFrameStrip() : FALSE;
}
BOOL CurrentFormatHasFrameList() {
  CScanner* s = GetCurrentScanner();
  return s ? s->CurrentFormatHasFrameList() : FALSE;
}
// Falls back to 8 bits when there is no current scanner.
int32_t GetScannerBitsPerChannel() {
  CScanner* s = GetCurrentScanner();
  return s ? s->GetBitsPerChannel() : 8;
}

// ---- Current frame ---------------------------------------------------------

void SelectCurrentFrame(FilmFormatCode format, int index) {
  FilmHolderLock lock;
  Frames().Select(format, index);
}

int GetCurrentFrameIndex() {
  FilmHolderLock lock;
  return Frames().CurrentIndex();
}

CFilmFrame* GetCurrentFilmFrame() {
  FilmHolderLock lock;
  return Frames().Current();
}

CFilmFrame* GetDefaultFilmFrame() {
  FilmHolderLock lock;
  return Frames().DefaultFrame();
}

// The lock covers the lookup alone. The table keeps ownership, so a pointer is good only until the
// frame is erased or its list rebuilt; hold FilmHolderLock across longer use.
CFilmFrame* GetFilmFrame(FilmFormatCode format, int index) {
  FilmHolderLock lock;
  return Frames().Get(format, index);
}

int FindFrameIndexByNumber(FilmFormatCode format, int32_t frameNumber) {
  FilmHolderLock lock;
  return Frames().FindIndexByNumber(format, frameNumber);
}

void ReverseFrameList(FilmFormatCode format) {
  FilmHolderLock lock;
  Frames().Reverse(format);
}

int IsFrameListReversed(FilmFormatCode format) {
  FilmHolderLock lock;
  return Frames().IsReversed(format);
}

// ---- Per-frame accessors ---------------------------------------------------

CCorrection& GetFrameCorrection(FilmFormatCode format, int index) {
  FilmHolderLock lock;
  return Frames().AtOrCurrent(format, index)->GetCorrection();
}

CAutoEnhanceSetting& GetFrameAutoEnhanceRecord(FilmFormatCode format, int index) {
  FilmHolderLock lock;
  return Frames().AtOrCurrent(format, index)->GetEnhancement();
}

uint8_t GetFrameAverageLuminance(FilmFormatCode format, int index) {
  FilmHolderLock lock;
  return GetFilmFrame(format, index)->GetMeanLuminance();
}

SIZE GetFrameImageSize(FilmFormatCode format, int index) {
  FilmHolderLock lock;
  return Frames().ImageSize(format, index);
}

// ---- Creating and rebuilding -----------------------------------------------

void GetDefaultFrameName(FilmFormatCode format, CString& name, int32_t& category) {
  CString defaultJob, defaultCategory;
  defaultJob.LoadString(IDS_JOB_DEFAULT_NAME);
  defaultCategory.LoadString(IDS_JOB_DEFAULT_CATEGORY);
  // The choice depends on whether the default Job exists for this format: if so the name is the
  // "select usage" text, otherwise the "untitled" text. The category is then looked up from the
  // chosen name, not from the default category string.
  if (FindJobByName(format, defaultCategory, defaultJob))
    name.LoadString(IDS_JOB_SELECT_USAGE);
  else
    name.LoadString(IDS_FRAME_UNTITLED);
  category = FindJobCategory(name);
}

// The index counts from 0 and the frame number from 1, so index 4 makes frame 5. The frame is
// always appended, so the caller passes the list's present size to keep number and position in
// step. The list takes ownership and the returned pointer is borrowed.
CFilmFrame* CreateFilmFrame(int index, FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  auto frame = std::make_unique<CFilmFrame>(index + 1, format, glassOption, type);
  CString name;
  int32_t category = 0;
  GetDefaultFrameName(format, name, category);
  frame->SetNameAndFlag(category, name);
  frame->SetImageSize(ThumbnailSize(format));
  FilmHolderLock lock;
  return Frames().Append(format, std::move(frame));
}

void RebuildFrameList(FilmFormatCode format, int32_t glassOption, FilmTypeCode type, int count) {
  FilmHolderLock lock;
  Frames().Rebuild<FrameListHooks>(format, glassOption, type, count);
}

void ResizeFrameListKeepNames(FilmFormatCode format, int32_t glassOption, FilmTypeCode type, int count,
                              CacheBitmaps bitmaps) {
  FilmHolderLock lock;
  Frames().ResizeKeepNames<FrameListHooks>(format, glassOption, type, count, bitmaps);
}

void DeleteFrameCachePictures(FilmFormatCode format, int index) {
  FilmHolderLock lock;
  FrameListHooks::DeleteCacheBitmaps(format, index);
}

void DeletePicturesNotRenewed(FilmFormatCode format, const std::vector<uint8_t>& renewed) {
  FilmHolderLock lock;
  Frames().DeleteBitmapsNotRenewed<FrameListHooks>(format, renewed);
}

void AdjustFrameListCount(FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  // The count is fetched before this function takes the lock, so the scanner is queried without
  // this function holding the table.
  const int wanted = GetHolderFrameCount(format);
  FilmHolderLock lock;
  FilmFrameList* list = GetFrameList(format);
  if (!list) return;
  while (int(list->size()) > wanted) RemoveFrame(format, int(list->size()) - 1);
  // Frames are dropped from or added at the end, so the ones that stay keep their index. With 4
  // frames and 6 wanted, indexes 4 and 5 are created as frames 5 and 6; with 6 and 4 wanted,
  // indexes 5 and then 4 are removed.
  for (int i = int(list->size()); i < wanted; ++i) CreateFilmFrame(i, format, glassOption, type);
}

void RemoveFrame(FilmFormatCode format, int index) {
  FilmHolderLock lock;
  if (index < 0 || index >= GetFrameCount(format)) return;
  // The pictures go first, while the index still refers to this frame; after the erase it would
  // mean the next frame or none.
  FrameListHooks::DeleteCacheBitmaps(format, index);
  Frames().Erase(format, index);
}

void ResetFramesToDefaults(FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  FilmHolderLock lock;
  FilmFrameList* list = GetFrameList(format);
  if (!list) return;
  for (size_t i = 0; i < list->size(); ++i) {
    // Each frame is made current before it is reset, so after the loop the last frame of the list
    // is the selected one.
    SelectCurrentFrame(format, int(i));
    CFilmFrame& frame = *(*list)[i];
    frame.SetOrientation(0, 0, 0);
    frame.CheckOutCorrection();
    frame.ResetCorrection();
    CString name;
    int32_t category = 0;
    GetDefaultFrameName(format, name, category);
    frame.SetNameAndFlag(category, name);
    CFrameSetting fresh(format, glassOption, type, int32_t(i) + 1);
    fresh.m_area.Init(format, glassOption, type);
    frame.SetImageSize(ThumbnailSize(format));
    frame.RefreshAreaFromScanner();
    frame.GetFrameSetting() = fresh;
  }
}

// ---- Holder frame counts ---------------------------------------------------

int GetHolderFrameCount(FilmFormatCode format) {
  return GetHolderFrameCountOr(format, PrefWord(kPrefStripFrameCount), PrefWord(kPrefApsFrameCount));
}

// The scanner's own count wins only if the inserted holder fits the format. For 35mm, status 1 or
// 2 gives the scanner's count and status 4 gives stripCount; for APS it is the other way round
// with apsCount. Any other format has one frame. With no scanner the status is 0, which matches no
// holder, so the null pointer is not used.
int GetHolderFrameCountOr(FilmFormatCode format, int32_t stripCount, int32_t apsCount) {
  CScanner* scanner = GetCurrentScanner();
  const int32_t status = scanner ? scanner->GetHolderStatus() : 0;
  if (format == kFormat35mm) return IsStripHolder(status) ? scanner->GetHolderFrameCount() : stripCount;
  if (format == kFormatAps) return status == kHolderAps ? scanner->GetHolderFrameCount() : apsCount;
  return 1;
}

int UpdateHolderFrameCounts() {
  // A pending mark is used up here and the fixed counts 6 and 40 are stored without asking the
  // scanner. This reports a change even if the stored counts were the same already.
  if (PrefWord(kPrefFrameCountsPending) == 1) {
    PrefWord(kPrefFrameCountsPending) = 0;
    PrefWord(kPrefStripFrameCount) = 6;
    PrefWord(kPrefApsFrameCount) = 40;
    return 1;
  }
  CScanner* scanner = GetCurrentScanner();
  if (!scanner) return 0;
  // The scanner must be idle before its holder status and count are read.
  scanner->WaitWhileBusy(TRUE);
  const int32_t status = scanner->GetHolderStatus();
  int stored = 0;
  if (IsStripHolder(status))
    stored = kPrefStripFrameCount;
  else if (status == kHolderAps)
    stored = kPrefApsFrameCount;
  else
    return 0;
  // Here `stored` is the preference word for the holder in place. The result is 1 only when its
  // value really changes, so a strip count of 6 read again as 6 gives 0.
  const int32_t count = scanner->GetHolderFrameCount();
  if (count == PrefWord(stored)) return 0;
  PrefWord(stored) = count;
  return 1;
}

void TakeHolderFrameCountsAfterReset() {
  // The default settings mark the counts pending: the first update takes
  // the stored defaults, the second the holder's count. The new film each
  // reports is none.
  UpdateHolderFrameCounts();
  UpdateHolderFrameCounts();
}

// ---- Operations on all frames ----------------------------------------------

void SetFormatGlassAndFilmType(FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  FilmHolderLock lock;
  ForEachFrame(format, [&](CFilmFrame& f) { f.SetFormatGlassAndFilmType(format, glassOption, type); });
  // Selects the same index in this format's list, so if index 3 was current in another format,
  // index 3 of this one is selected. The outer lock keeps the index from changing in between.
  SelectCurrentFrame(format, Frames().CurrentIndex());
}

void ApplyFormatSlotSelection(int slot, int glassIndex, int filmTypeIndex) {
  // Any nonzero glass index becomes option 1.
  SetFormatGlassAndFilmType(GetSlotFilmFormat(slot), glassIndex ? 1 : 0, GetSlotFilmType(slot, filmTypeIndex));
}

void RecomputeGeometryOfFormat(FilmFormatCode format) {
  ForEachFrame(format, [](CFilmFrame& f) { f.RecomputeGeometry(); });
}

void RecomputeAllFrameGeometry() {
  for (int slot = 0; slot < kFormatSlotCount; ++slot)
    if (GetSlotFilmFormat(slot) != kFormatNone) RecomputeGeometryOfFormat(GetSlotFilmFormat(slot));
}

void ConvertPointRectsForResolution() {
  // The preference must already hold the new prescan size, because it decides the direction. The
  // converted values replace the old ones, so a second call would convert them again; call it once
  // per switch.
  const bool halve = GetPreferences().Word(kPrefSmallPrescan) != 0;
  auto convert = [&](LONG v) {
    return LONG(halve ? HalveForHighResModel(v) : CScannerBase::DoubleForHighResModel(v));
  };
  FilmHolderLock lock;
  Frames().ForEachInAllLists([&](CFilmFrame& frame) {
    RECT r = frame.GetPointRectImage();
    r = RECT{convert(r.left), convert(r.top), convert(r.right), convert(r.bottom)};
    frame.SetPointRectImage(r);
    frame.GetFrameSetting().ComputePreviewGeometry();
  });
}

// Finds the frame by its number, not its list index, so the mark reaches the right frame in a
// reversed list too.
void MarkFrameExposureLocked(FilmFormatCode format, int32_t frameNumber) {
  FilmHolderLock lock;
  Frames().MarkMeasured(format, frameNumber, &CFrameSetting::m_exposureMeasured);
}

void MarkFrameFocusLocked(FilmFormatCode format, int32_t frameNumber) {
  FilmHolderLock lock;
  Frames().MarkMeasured(format, frameNumber, &CFrameSetting::m_focusDone);
}

void ClearExposureLocks(FilmFormatCode format) {
  FilmHolderLock lock;
  Frames().ClearMeasured(format, &CFrameSetting::m_exposureMeasured);
}

// Takes the lock again through ClearExposureLocks, so both sets of flags are cleared under one
// hold.
void ClearFocusAndExposureLocks(FilmFormatCode format) {
  FilmHolderLock lock;
  Frames().ClearMeasured(format, &CFrameSetting::m_focusDone);
  ClearExposureLocks(format);
}

int AnyFrameExposureLocked(FilmFormatCode format) {
  FilmHolderLock lock;
  return Frames().AnyMeasured(format, &CFrameSetting::m_exposureMeasured);
}

void SetExposureLockPreference(FilmFormatCode format, int flag) {
  if (GetFrameCount(format) == 0) return;
  // The word becomes 1 only if some frame of the format is measured and the flag is set. An empty
  // list has already returned, leaving the word as it was.
  PrefWord(kPrefExposureLock) = AnyFrameExposureLocked(format) && flag ? 1 : 0;
}

int IsExposureLockSet(FilmFormatCode format) {
  // The word is shared by all formats, so a format without frames answers 0 even while it is set.
  return GetFrameCount(format) > 0 && PrefWord(kPrefExposureLock) ? 1 : 0;
}

// Returns how many frames the format has, 0 when its list is empty.
int ResetCorrectionsOfFormat(FilmFormatCode format) {
  FilmHolderLock lock;
  ForEachFrame(format, [](CFilmFrame& f) { f.ResetCorrection(); });
  return GetFrameCount(format);
}

int ResetApsCorrections() { return ResetCorrectionsOfFormat(kFormatAps); }

#include "FilmHolderTable.h"

#include <algorithm>
#include <array>

#include "FrameCache.h"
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
constexpr int32_t kHolderAps = 4;

struct HolderTable {
  CCriticalSection lock;  // recursive: the owning thread may take it again
  std::array<FilmFrameList, kFormatSlotCount> lists;
  std::unique_ptr<CFilmFrame> defaultFrame;
  int currentIndex = 0;
  CFilmFrame* current = nullptr;
  CMainWindowLink* mainWindow = nullptr;
};

HolderTable& Table() {
  static HolderTable table;
  return table;
}

int32_t& PrefWord(int word) { return GetPreferences().Word(word); }

bool IsStripHolder(int32_t status) { return status == kHolderStrip1 || status == kHolderStrip2; }

// The frame the current pointer may fall back on; made on first use so
// that callers always get a usable frame.
CFilmFrame* DefaultFrame() {
  HolderTable& t = Table();
  if (!t.defaultFrame) t.defaultFrame = std::make_unique<CFilmFrame>(0, kFormat35mm, 1, kFilmMonoPositive);
  return t.defaultFrame.get();
}

bool IsInList(const FilmFrameList& list, const CFilmFrame* frame) {
  return std::any_of(list.begin(), list.end(), [&](const auto& f) { return f.get() == frame; });
}

SIZE ThumbnailSize(FilmFormatCode format) {
  CScanner* scanner = GetCurrentScanner();
  return scanner ? scanner->GetThumbnailSize(format) : SIZE{0, 0};
}

template <class Fn>
void ForEachFrame(FilmFormatCode format, Fn fn) {
  FilmHolderLock lock;
  if (FilmFrameList* list = GetFrameList(format))
    for (auto& frame : *list) fn(*frame);
}

}  // namespace

FilmHolderLock::FilmHolderLock() { Table().lock.Lock(); }
FilmHolderLock::~FilmHolderLock() { Table().lock.Unlock(); }

// ---- Lifetime --------------------------------------------------------------

void CreateDefaultFilmFrame(CMainWindowLink* mainWindow) {
  FilmHolderLock lock;
  HolderTable& t = Table();
  t.mainWindow = mainWindow;
  t.defaultFrame = std::make_unique<CFilmFrame>(0, kFormat35mm, 1, kFilmMonoPositive);
  t.current = t.defaultFrame.get();
  SelectCurrentFrame(kFormat35mm, 0);
}

void ReleaseFilmHolderTable() {
  SaveAllScanInfoCaches();
  FilmHolderLock lock;
  HolderTable& t = Table();
  t.current = nullptr;
  for (FilmFrameList& list : t.lists) list.clear();
  t.defaultFrame.reset();
  t.mainWindow = nullptr;
}

CMainWindowLink* GetFilmHolderMainWindow() { return Table().mainWindow; }

// ---- Slots -----------------------------------------------------------------

int FindFilmFormatSlot(FilmFormatCode format) {
  if (format == kFormatNone) return -1;
  for (int slot = 0; slot < kFormatSlotCount; ++slot)
    if (CScannerBase::GetSlotFormatCode(slot) == format) return slot;
  return -1;
}

FilmFormatCode GetSlotFilmFormat(int slot) { return CScannerBase::GetSlotFormatCode(slot); }
FilmTypeCode GetSlotFilmType(int slot, int position) { return CScannerBase::GetSlotFilmTypeCode(slot, position); }
int GetFilmTypeComboIndex(FilmFormatCode format, FilmTypeCode type) {
  return CScannerBase::FindFilmTypePosition(FindFilmFormatSlot(format), type);
}

FilmFrameList* GetFrameList(FilmFormatCode format) {
  const int slot = FindFilmFormatSlot(format);
  return slot < 0 ? nullptr : &Table().lists[size_t(slot)];
}

int GetFrameCount(FilmFormatCode format) {
  FilmHolderLock lock;
  const FilmFrameList* list = GetFrameList(format);
  return list ? int(list->size()) : 0;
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
int32_t GetScannerBitsPerChannel() {
  CScanner* s = GetCurrentScanner();
  return s ? s->GetBitsPerChannel() : 8;
}

// ---- Current frame ---------------------------------------------------------

void SelectCurrentFrame(FilmFormatCode format, int index) {
  FilmHolderLock lock;
  HolderTable& t = Table();
  FilmFrameList* list = GetFrameList(format);
  if (!list) return;
  t.currentIndex = index;
  if (index < 0) {
    t.current = DefaultFrame();
  } else if (size_t(index) < list->size()) {
    t.current = (*list)[size_t(index)].get();
  } else if (!list->empty()) {
    t.currentIndex = 0;
    t.current = list->front().get();
  } else {
    t.current = DefaultFrame();
  }
}

int GetCurrentFrameIndex() {
  FilmHolderLock lock;
  return Table().currentIndex;
}

CFilmFrame* GetCurrentFilmFrame() {
  FilmHolderLock lock;
  HolderTable& t = Table();
  return t.current ? t.current : DefaultFrame();
}

CFilmFrame* GetDefaultFilmFrame() {
  FilmHolderLock lock;
  return DefaultFrame();
}

CFilmFrame* GetFilmFrame(FilmFormatCode format, int index) {
  FilmHolderLock lock;
  FilmFrameList* list = GetFrameList(format);
  if (!list) return DefaultFrame();
  if (index == -1) {
    CFilmFrame* current = GetCurrentFilmFrame();
    if (current->GetFilmFormat() == format && IsInList(*list, current)) return current;
    index = 0;
  }
  if (index < 0 || size_t(index) >= list->size()) return DefaultFrame();
  return (*list)[size_t(index)].get();
}

int FindFrameIndexByNumber(FilmFormatCode format, int32_t frameNumber) {
  FilmHolderLock lock;
  const FilmFrameList* list = GetFrameList(format);
  if (!list) return -1;
  for (size_t i = 0; i < list->size(); ++i)
    if ((*list)[i]->GetFrameNumber() == frameNumber) return int(i);
  return -1;
}

void ReverseFrameList(FilmFormatCode format) {
  FilmHolderLock lock;
  if (FilmFrameList* list = GetFrameList(format)) std::reverse(list->begin(), list->end());
}

int IsFrameListReversed(FilmFormatCode format) {
  FilmHolderLock lock;
  const FilmFrameList* list = GetFrameList(format);
  return list && !list->empty() && list->front()->GetFrameNumber() != 1 ? 1 : 0;
}

// ---- Per-frame accessors ---------------------------------------------------

namespace {

CFilmFrame* FrameOrCurrent(FilmFormatCode format, int index) {
  const FilmFrameList* list = GetFrameList(format);
  if (!list || index < 0 || size_t(index) >= list->size()) return GetCurrentFilmFrame();
  return (*list)[size_t(index)].get();
}

}  // namespace

CCorrection& GetFrameCorrection(FilmFormatCode format, int index) {
  FilmHolderLock lock;
  return FrameOrCurrent(format, index)->GetCorrection();
}

CAutoEnhanceSetting& GetFrameAutoEnhanceRecord(FilmFormatCode format, int index) {
  FilmHolderLock lock;
  return FrameOrCurrent(format, index)->GetEnhancement();
}

uint8_t GetFrameAverageLuminance(FilmFormatCode format, int index) {
  FilmHolderLock lock;
  return GetFilmFrame(format, index)->GetMeanLuminance();
}

SIZE GetFrameImageSize(FilmFormatCode format, int index) {
  FilmHolderLock lock;
  const FilmFrameList* list = GetFrameList(format);
  if (!list || index < 0 || size_t(index) >= list->size()) return SIZE{0, 0};
  return (*list)[size_t(index)]->GetImageSize();
}

// ---- Creating and rebuilding -----------------------------------------------

void GetDefaultFrameName(FilmFormatCode format, CString& name, int32_t& category) {
  CString defaultJob, defaultCategory;
  defaultJob.LoadString(IDS_JOB_DEFAULT_NAME);
  defaultCategory.LoadString(IDS_JOB_DEFAULT_CATEGORY);
  if (FindJobByName(format, defaultCategory, defaultJob))
    name.LoadString(IDS_JOB_SELECT_USAGE);
  else
    name.LoadString(IDS_FRAME_UNTITLED);
  category = FindJobCategory(name);
}

CFilmFrame* CreateFilmFrame(int index, FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  auto frame = std::make_unique<CFilmFrame>(index + 1, format, glassOption, type);
  CString name;
  int32_t category = 0;
  GetDefaultFrameName(format, name, category);
  frame->SetNameAndFlag(category, name);
  frame->SetImageSize(ThumbnailSize(format));
  FilmHolderLock lock;
  FilmFrameList* list = GetFrameList(format);
  if (!list) return nullptr;
  list->push_back(std::move(frame));
  return list->back().get();
}

void RebuildFrameList(FilmFormatCode format, int32_t glassOption, FilmTypeCode type, int count) {
  FilmHolderLock lock;
  HolderTable& t = Table();
  t.current = DefaultFrame();
  if (count == -1) count = GetHolderFrameCount(format);
  FilmFrameList* list = GetFrameList(format);
  if (!list) return;
  DeleteIndexCacheFiles(format, -1);
  DeletePrescanCacheFiles(format, -1);
  DeleteCropViewCacheFiles(format, -1);
  list->clear();
  for (int i = 0; i < count; ++i) CreateFilmFrame(i, format, glassOption, type);
}

void ResizeFrameListKeepNames(FilmFormatCode format, int32_t glassOption, FilmTypeCode type, int count) {
  FilmHolderLock lock;
  std::vector<std::pair<CString, int32_t>> names;
  if (const FilmFrameList* list = GetFrameList(format))
    for (const auto& frame : *list) names.emplace_back(frame->GetName(), frame->GetNameFlag());
  RebuildFrameList(format, glassOption, type, count);
  FilmFrameList* list = GetFrameList(format);
  if (!list) return;
  for (size_t i = 0; i < list->size() && i < names.size(); ++i) {
    CFilmFrame& frame = *(*list)[i];
    frame.SetNameAndFlag(names[i].second, names[i].first);
    frame.RefreshAreaFromScanner();
  }
}

void AdjustFrameListCount(FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  const int wanted = GetHolderFrameCount(format);
  FilmHolderLock lock;
  FilmFrameList* list = GetFrameList(format);
  if (!list) return;
  while (int(list->size()) > wanted) RemoveFrame(format, int(list->size()) - 1);
  for (int i = int(list->size()); i < wanted; ++i) CreateFilmFrame(i, format, glassOption, type);
}

void RemoveFrame(FilmFormatCode format, int index) {
  FilmHolderLock lock;
  HolderTable& t = Table();
  FilmFrameList* list = GetFrameList(format);
  if (!list || index < 0 || size_t(index) >= list->size()) return;
  DeleteIndexCacheFiles(format, index);
  DeletePrescanCacheFiles(format, index);
  DeleteCropViewCacheFiles(format, index);
  // The current pointer must never outlive its frame.
  if (t.current == (*list)[size_t(index)].get()) t.current = DefaultFrame();
  list->erase(list->begin() + index);
}

void ResetFramesToDefaults(FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  FilmHolderLock lock;
  FilmFrameList* list = GetFrameList(format);
  if (!list) return;
  for (size_t i = 0; i < list->size(); ++i) {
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
  CScanner* scanner = GetCurrentScanner();
  const int32_t status = scanner ? scanner->GetHolderStatus() : 0;
  if (format == kFormat35mm)
    return IsStripHolder(status) ? scanner->GetHolderFrameCount() : PrefWord(kPrefStripFrameCount);
  if (format == kFormatAps)
    return status == kHolderAps ? scanner->GetHolderFrameCount() : PrefWord(kPrefApsFrameCount);
  return 1;
}

int UpdateHolderFrameCounts() {
  if (PrefWord(kPrefFrameCountsPending) == 1) {
    PrefWord(kPrefFrameCountsPending) = 0;
    PrefWord(kPrefStripFrameCount) = 6;
    PrefWord(kPrefApsFrameCount) = 40;
    return 1;
  }
  CScanner* scanner = GetCurrentScanner();
  if (!scanner) return 0;
  scanner->WaitWhileBusy(TRUE);
  const int32_t status = scanner->GetHolderStatus();
  int stored = 0;
  if (IsStripHolder(status))
    stored = kPrefStripFrameCount;
  else if (status == kHolderAps)
    stored = kPrefApsFrameCount;
  else
    return 0;
  const int32_t count = scanner->GetHolderFrameCount();
  if (count == PrefWord(stored)) return 0;
  PrefWord(stored) = count;
  return 1;
}

// ---- Operations on all frames ----------------------------------------------

void SetFormatGlassAndFilmType(FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  FilmHolderLock lock;
  ForEachFrame(format, [&](CFilmFrame& f) { f.SetFormatGlassAndFilmType(format, glassOption, type); });
  SelectCurrentFrame(format, Table().currentIndex);
}

void ApplyFormatSlotSelection(int slot, int glassIndex, int filmTypeIndex) {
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
  const bool halve = GetPreferences().Word(kPrefSmallPrescan) != 0;
  auto convert = [&](LONG v) {
    return LONG(halve ? HalveForHighResModel(v) : CScannerBase::DoubleForHighResModel(v));
  };
  FilmHolderLock lock;
  for (FilmFrameList& list : Table().lists)
    for (auto& frame : list) {
      RECT r = frame->GetPointRectImage();
      r = RECT{convert(r.left), convert(r.top), convert(r.right), convert(r.bottom)};
      frame->SetPointRectImage(r);
      frame->GetFrameSetting().ComputePreviewGeometry();
    }
}

void MarkFrameExposureLocked(FilmFormatCode format, int32_t frameNumber) {
  if (frameNumber < 0) return;
  ForEachFrame(format, [&](CFilmFrame& f) {
    if (f.GetFrameNumber() == frameNumber) f.GetFrameSetting().m_exposureMeasured = 1;
  });
}

void MarkFrameFocusLocked(FilmFormatCode format, int32_t frameNumber) {
  if (frameNumber < 0) return;
  ForEachFrame(format, [&](CFilmFrame& f) {
    if (f.GetFrameNumber() == frameNumber) f.GetFrameSetting().m_focusDone = 1;
  });
}

void ClearExposureLocks(FilmFormatCode format) {
  ForEachFrame(format, [](CFilmFrame& f) { f.GetFrameSetting().m_exposureMeasured = 0; });
}

void ClearFocusAndExposureLocks(FilmFormatCode format) {
  ForEachFrame(format, [](CFilmFrame& f) { f.GetFrameSetting().m_focusDone = 0; });
  ClearExposureLocks(format);
}

int AnyFrameExposureLocked(FilmFormatCode format) {
  int any = 0;
  ForEachFrame(format, [&](CFilmFrame& f) { any |= f.GetFrameSetting().m_exposureMeasured ? 1 : 0; });
  return any;
}

void SetExposureLockPreference(FilmFormatCode format, int flag) {
  if (GetFrameCount(format) == 0) return;
  PrefWord(kPrefExposureLock) = AnyFrameExposureLocked(format) && flag ? 1 : 0;
}

int IsExposureLockSet(FilmFormatCode format) {
  return GetFrameCount(format) > 0 && PrefWord(kPrefExposureLock) ? 1 : 0;
}

int ResetCorrectionsOfFormat(FilmFormatCode format) {
  FilmHolderLock lock;
  ForEachFrame(format, [](CFilmFrame& f) { f.ResetCorrection(); });
  return GetFrameCount(format);
}

int ResetApsCorrections() { return ResetCorrectionsOfFormat(kFormatAps); }

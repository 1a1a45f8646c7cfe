#include "WorkFiles.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "MappedView.h"
#include "PrefsFile.h"
#include "ScanOptions.h"
#include "SimpleSemaphore.h"
#include "Ticks.h"
#include "WorkerThread.h"

namespace tvx::scanlib {
namespace {

// A mapped file is seen through one window of at most this many bytes at a
// time, moved along the file as transfers need it, so that no whole frame
// is ever resident for a work file.
constexpr uint64_t kWindowBytes = 16ull << 20;
// Views start at multiples of the allocation granularity.
constexpr uint64_t kViewAlignment = 64ull << 10;
// Transfers of at least this many bytes to or from a mapped file go to the
// file itself at the cursor: the system's cache takes or gives them in one
// copy, where a copy through the view faults once for every page the
// window shows anew (on Wine over a Linux file system, several times
// slower). Smaller transfers use the view, which costs less for them; the
// view and the file see the same bytes.
constexpr uint32_t kDirectBytes = 64u << 10;

// A slot is open when it has a mapping or a handle, never both. A mapped
// slot keeps its file open beside the mapping, for large transfers only.
struct WorkFileSlot {
  CSimpleSemaphore lock{1};
  HANDLE mapping = nullptr;
  HANDLE beside = nullptr;    // the mapped file, for large transfers beside the view
  uint64_t viewSize = 0;      // the mapped file's size
  uint64_t cursor = 0;        // offset into the mapped file
  uint8_t* window = nullptr;  // the current view: file bytes [windowStart, windowStart + windowLength)
  uint64_t windowStart = 0, windowLength = 0;
  HANDLE file = nullptr;
  bool open() const { return mapping != nullptr || file != nullptr; }
  void DropWindow() {
    if (window) UnmapViewOfFile(window);
    window = nullptr;
    windowStart = windowLength = 0;
  }
  // Makes file bytes [at, at + length) visible: their address, or null
  // when the view cannot be made.
  uint8_t* Window(uint64_t at, uint64_t length) {
    if (window && at >= windowStart && at + length <= windowStart + windowLength) return window + (at - windowStart);
    DropWindow();
    const uint64_t start = at - at % kViewAlignment;
    const uint64_t span = std::min(viewSize - start, std::max(kWindowBytes, at + length - start));
    if (span > SIZE_MAX) return nullptr;
    void* view = MapPlacedView(mapping, FILE_MAP_WRITE, start, SIZE_T(span));
    if (!view) return nullptr;
    window = static_cast<uint8_t*>(view);
    windowStart = start;
    windowLength = span;
    return window + (at - start);
  }
  void Close() {
    DropWindow();
    if (mapping) CloseHandle(mapping);
    if (beside) CloseHandle(beside);
    if (file) CloseHandle(file);
    mapping = nullptr;
    beside = nullptr;
    file = nullptr;
    viewSize = cursor = 0;
  }
};

WorkFileSlot* Slots() {
  static WorkFileSlot slots[kWorkFileSlots];
  return slots;
}

std::atomic<bool> g_refuseMapping{false};

bool MappingRefused() {
  if (g_refuseMapping.load()) return true;
  char value[8];
  const DWORD n = GetEnvironmentVariableA("TVX_WORKFILE_NO_MAPPING", value, sizeof value);
  return n > 0 && n < sizeof value && value[0] != '0';
}

bool ValidKind(int32_t kind) { return kind >= 0 && kind < kWorkFileSlots; }

// A slot's wait step, and how long a thread that is no worker waits.
constexpr uint32_t kWaitTicks = 6;
constexpr DWORD kLoneWaitMs = 30000;

// Takes the slot's lock once it is open: true, or false when the calling
// worker was asked to stop first (the lock is then not held).
bool WaitUntilOpen(WorkFileSlot& slot) {
  CWorkerThread* worker = CurrentWorker();
  const DWORD started = GetTickCount();
  for (;;) {
    slot.lock.Wait(INFINITE);
    if (slot.open()) return true;
    slot.lock.Release();
    if (worker ? worker->IsStopped() : GetTickCount() - started >= kLoneWaitMs) return false;
    SleepTicks(kWaitTicks);
  }
}

// The cursor move of a mapped slot: false when it would leave the view.
bool MoveCursor(WorkFileSlot& slot, int64_t offset, int32_t origin, uint64_t length) {
  const int64_t base = origin == kFromStart ? 0 : int64_t(slot.cursor);
  const int64_t at = base + offset;
  if (at < 0 || uint64_t(at) > slot.viewSize || length > slot.viewSize - uint64_t(at)) return false;
  slot.cursor = uint64_t(at);
  return true;
}

bool MoveFilePointer(HANDLE file, int64_t offset, int32_t origin) {
  LARGE_INTEGER move;
  move.QuadPart = offset;
  return SetFilePointerEx(file, move, nullptr, origin == kFromStart ? FILE_BEGIN : FILE_CURRENT) != 0;
}

template <typename Copy>
int32_t Transfer(int32_t kind, uint32_t length, int64_t offset, int32_t origin, Copy copy) {
  if (!ValidKind(kind)) return -1;
  WorkFileSlot& slot = Slots()[kind];
  if (!WaitUntilOpen(slot)) return -1;
  int32_t result = -1;
  if (slot.mapping) {
    if (MoveCursor(slot, offset, origin, length)) {
      if (uint8_t* at = slot.Window(slot.cursor, length)) {
        copy(at, nullptr);
        slot.cursor += length;
        result = 0;
      }
    }
  } else if (MoveFilePointer(slot.file, offset, origin)) {
    result = copy(nullptr, slot.file) ? 0 : -1;
  }
  slot.lock.Release();
  return result;
}

bool DeleteIfThere(const std::string& path) {
  if (!FileExists(path)) return false;
  DeleteFileA(path.c_str());
  return true;
}

void ClearFrameStatistics(RestorationStatistics* r, int frame, bool analysis) {
  if (!IsStoredFrame(frame)) return;
  r->frameKind[frame] = 0;
  if (analysis) std::memset(r->frameAnalysis[frame], 0, sizeof r->frameAnalysis[frame]);
}

// What the kept shadow/highlight images were colour matched into. The
// stored conditions say only whether they were matched, not into which
// space or profile, so the library remembers it for the images it made
// itself; matched images it did not make in this process (or made before
// the space changed) are made again rather than delivered in the wrong
// colours.
class ZelMatchTarget {
public:
  bool Matches(const TVXScanParams& p) {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_known && m_space == p.colourSpace && m_profile == ProfileOf(p);
  }
  void Remember(const TVXScanParams& p) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_known = ColourMatchingOn(p);
    m_space = p.colourSpace;
    m_profile = ProfileOf(p);
  }

private:
  static std::string ProfileOf(const TVXScanParams& p) { return p.profilePath ? p.profilePath : ""; }
  std::mutex m_lock;
  bool m_known = false;
  uint8_t m_space = 0;
  std::string m_profile;
};

ZelMatchTarget& ZelMatched() {
  static ZelMatchTarget target;
  return target;
}

}  // namespace

int32_t WorkFolder(std::string* path) {
  std::string folder;
  if (!PrefsFolder(&folder)) return 1;
  folder += "\\MORV";
  if (!MakeFolder(folder)) return 1;
  *path = folder + "\\";
  return 0;
}

int32_t WorkFileName(int32_t frame, int32_t kind, int32_t actionCode, std::string* path) {
  const bool prescan = actionCode == TVX_ACTION_PRESCAN;
  const int f = frame & 0xFF;
  char name[32];
  switch (kind) {
    case kWorkEntire: std::snprintf(name, sizeof name, "Entire.raw"); break;
    case kWorkEntireZel: std::snprintf(name, sizeof name, prescan ? "PreEntireZEL.raw" : "EntireZEL.raw"); break;
    case kWorkStatistics: std::snprintf(name, sizeof name, "Stat%02d.raw", f); break;
    case kWorkStatisticsZel: std::snprintf(name, sizeof name, prescan ? "PreStatZEL%02d.raw" : "StatZEL%02d.raw", f); break;
    case kWorkPadded: std::snprintf(name, sizeof name, "WorkImage.raw"); break;
    default: return 1;
  }
  std::string folder;
  if (WorkFolder(&folder)) return 1;
  *path = folder + name;
  return 0;
}

void ResetWorkFileSlots() {
  for (int k = 0; k < kWorkFileSlots; ++k) {
    WorkFileSlot& slot = Slots()[k];
    SemaphoreLock hold(slot.lock);
    slot.Close();
  }
}

void CloseWorkFileSlots() { ResetWorkFileSlots(); }

int32_t OpenWorkFile(int32_t frame, int32_t kind, int32_t actionCode, uint64_t size) {
  if (!ValidKind(kind)) return -1;
  WorkFileSlot& slot = Slots()[kind];
  SemaphoreLock hold(slot.lock);
  if (slot.open()) return 0;
  std::string path;
  if (WorkFileName(frame, kind, actionCode, &path)) return -1;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  uint64_t length = size;
  if (!length) {
    LARGE_INTEGER existing;
    if (!GetFileSizeEx(file, &existing)) {
      CloseHandle(file);
      return -1;
    }
    length = uint64_t(existing.QuadPart);
  }
  if (!MappingRefused() && length > 0 && length <= SIZE_MAX) {
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, DWORD(length >> 32), DWORD(length), nullptr);
    if (mapping) {
      slot.mapping = mapping;
      slot.viewSize = length;
      slot.cursor = 0;
      // The first window shows at once whether views can be made here.
      if (slot.Window(0, 0)) {
        slot.beside = file;
        return 0;
      }
      slot.mapping = nullptr;
      slot.viewSize = 0;
      CloseHandle(mapping);
    }
  }
  // Positioned I/O: the handle stays in the slot even when sizing fails,
  // until the slots are closed.
  slot.file = file;
  if (size) {
    LARGE_INTEGER end;
    end.QuadPart = int64_t(size);
    if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) return -1;
    end.QuadPart = 0;
    if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN)) return -1;
  }
  return 0;
}

namespace {

// A large transfer to a mapped slot (from `from`) or from it (into
// `into`): the bytes go to or come from the file at the cursor
// (positioned, so the handle's own position does not matter). -1 when the
// transfer fails or leaves the mapped size, 1 when the slot is not for it.
int32_t TransferBesideView(int32_t kind, const void* from, void* into, uint32_t length, int64_t offset,
                           int32_t origin) {
  if (length < kDirectBytes || !ValidKind(kind)) return 1;
  WorkFileSlot& slot = Slots()[kind];
  if (!WaitUntilOpen(slot)) return -1;
  int32_t result = 1;
  if (slot.mapping && slot.beside) {
    result = -1;
    if (MoveCursor(slot, offset, origin, length)) {
      OVERLAPPED at{};
      at.Offset = DWORD(slot.cursor);
      at.OffsetHigh = DWORD(slot.cursor >> 32);
      DWORD done = 0;
      const BOOL moved = from ? WriteFile(slot.beside, from, length, &done, &at)
                              : ReadFile(slot.beside, into, length, &done, &at);
      if (moved && done == length) {
        slot.cursor += length;
        result = 0;
      }
    }
  }
  slot.lock.Release();
  return result;
}

}  // namespace

int32_t WriteWorkFile(int32_t kind, const void* buffer, uint32_t length, int64_t offset, int32_t origin) {
  const int32_t direct = TransferBesideView(kind, buffer, nullptr, length, offset, origin);
  if (direct <= 0) return direct;
  return Transfer(kind, length, offset, origin, [&](uint8_t* at, HANDLE file) {
    if (at) {
      std::memcpy(at, buffer, length);
      return true;
    }
    DWORD done = 0;
    return WriteFile(file, buffer, length, &done, nullptr) && done == length;
  });
}

int32_t ReadWorkFile(int32_t kind, void* buffer, uint32_t length, int64_t offset, int32_t origin) {
  const int32_t direct = TransferBesideView(kind, nullptr, buffer, length, offset, origin);
  if (direct <= 0) return direct;
  return Transfer(kind, length, offset, origin, [&](uint8_t* at, HANDLE file) {
    if (at) {
      std::memcpy(buffer, at, length);
      return true;
    }
    DWORD done = 0;
    return ReadFile(file, buffer, length, &done, nullptr) && done == length;
  });
}

int32_t UseWorkFileBytes(int32_t kind, uint32_t length, int64_t offset, uint8_t* staging, WorkFileBytesUse use,
                         void* context) {
  const int32_t direct = TransferBesideView(kind, nullptr, staging, length, offset, kFromStart);
  if (direct == 0) use(staging, context);
  if (direct <= 0) return direct;
  return Transfer(kind, length, offset, kFromStart, [&](uint8_t* at, HANDLE file) {
    if (at) {
      use(at, context);
      return true;
    }
    DWORD done = 0;
    if (!ReadFile(file, staging, length, &done, nullptr) || done != length) return false;
    use(staging, context);
    return true;
  });
}

int32_t SeekWorkFile(int32_t kind, int64_t offset, int32_t origin) {
  if (!ValidKind(kind)) return -1;
  WorkFileSlot& slot = Slots()[kind];
  SemaphoreLock hold(slot.lock);
  if (slot.mapping) return MoveCursor(slot, offset, origin, 0) ? 0 : -1;
  if (slot.file) return MoveFilePointer(slot.file, offset, origin) ? 0 : -1;
  return -1;
}

bool WorkFileMapped(int32_t kind) {
  if (!ValidKind(kind)) return false;
  WorkFileSlot& slot = Slots()[kind];
  SemaphoreLock hold(slot.lock);
  return slot.mapping != nullptr;
}

void RefuseWorkFileMapping(bool refuse) { g_refuseMapping = refuse; }

bool FileExists(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(path.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return true;
}

void DeleteWorkImage() {
  std::string path;
  if (WorkFileName(0, kWorkPadded, 0, &path) == 0) DeleteIfThere(path);
}

void DeleteKapWorkFiles(RestorationStatistics* a, int32_t frame, int32_t scope) {
  std::string path;
  if (WorkFileName(frame, kWorkEntire, 0, &path) == 0) DeleteIfThere(path);
  a->filmKind = 0;
  const int first = scope == 1 ? frame : 1;
  const int last = scope == 1 ? frame : 6;
  for (int f = first; f <= last; ++f) {
    if (WorkFileName(f, kWorkStatistics, 0, &path) == 0) DeleteIfThere(path);
    ClearFrameStatistics(a, f, true);
  }
}

int32_t DeleteZelWorkFiles(RestorationStatistics* b, int32_t actionCode) {
  std::string path;
  int32_t result = WorkFileName(0, kWorkEntireZel, actionCode, &path);
  if (result == 0) DeleteIfThere(path);
  b->filmKind = 0;
  for (int f = 1; f <= 6; ++f) {
    const int32_t named = WorkFileName(f, kWorkStatisticsZel, actionCode, &path);
    if (named == 0) DeleteIfThere(path);
    else if (result == 0) result = named;
    ClearFrameStatistics(b, f, false);
  }
  return result;
}

int32_t CheckWorkFiles(ScannerPrefsBlock* prefs, const TVXActionRecord& action, const AreaRecord& area,
                       bool mirrored) {
  const TVXScanParams* p = ScanParamsOf(action);
  if (!p) return 0;
  const int32_t frame = p->frameNumber;
  RestorationStatistics& a = prefs->recordA;
  RestorationStatistics& b = prefs->recordB;
  const int16_t focus = ScanFocusCondition(*prefs, *p, frame);
  const uint8_t sampling = SamplingCode(*p);
  const uint8_t defect = DefectRemovalOn(*p) ? 1 : 0;
  std::string path;

  // A focus searched anew makes every kept image stale.
  if ((p->optionFlags & TVX_OPTION_FOCUS) && p->focusDone == 0) {
    DeleteKapWorkFiles(&a, frame, 1);
    if (const int32_t e = DeleteZelWorkFiles(&b, TVX_ACTION_PRESCAN)) return e;
    if (const int32_t e = DeleteZelWorkFiles(&b, TVX_ACTION_FINAL_SCAN)) return e;
    DeleteWorkImage();
    return 0;
  }

  if (RestorationOn(action)) {
    if (const int32_t e = WorkFileName(frame, kWorkEntire, action.code, &path)) return e;
    bool kept = FileExists(path);
    if (kept && (a.filmFormat != p->filmFormatBit || a.filmKind != p->filmKind || uint16_t(a.frame) != uint16_t(frame) ||
                 a.focusPosition != focus || a.defectRemoval != defect || a.samplingCode != sampling)) {
      DeleteFileA(path.c_str());
      kept = false;
    }
    if (!kept) {
      a.filmKind = 0;
      std::memset(a.statisticsRegion, 0, sizeof a.statisticsRegion);
    }
    if (const int32_t e = WorkFileName(frame, kWorkStatistics, action.code, &path)) return e;
    bool statistics = FileExists(path);
    if (statistics && IsStoredFrame(frame) &&
        (a.frameKind[frame] != p->filmKind || a.frameFocus[frame] != focus ||
         a.frameDefectRemoval[frame] != defect || a.frameSampling[frame] != sampling)) {
      DeleteFileA(path.c_str());
      statistics = false;
    }
    if (!statistics) ClearFrameStatistics(&a, frame, a.filmKind != p->filmKind);
  }

  if (ShadowHighlightOn(*p)) {
    const bool exposureKept = StoredExposureMatches(*p, b.exposureFlag, b.exposure, area, mirrored);
    const bool keep = b.filmFormat == p->filmFormatBit && b.filmKind == p->filmKind &&
                      uint16_t(b.frame) == uint16_t(frame) && b.focusPosition == focus &&
                      b.defectRemoval == defect && b.fadedColour == 0 && !FadedColourOn(*p) &&
                      b.colourMatching == (ColourMatchingOn(*p) ? 1 : 0) && exposureKept &&
                      (!ColourMatchingOn(*p) || ZelMatched().Matches(*p));
    bool recordKept = keep;
    if (!keep) {
      // The images are made again under this scan's conditions.
      ZelMatched().Remember(*p);
      if (const int32_t e = DeleteZelWorkFiles(&b, TVX_ACTION_PRESCAN)) return e;
      if (const int32_t e = DeleteZelWorkFiles(&b, TVX_ACTION_FINAL_SCAN)) return e;
    } else if (IsFinalScan(action) &&
               (b.samplingCode != sampling || b.resolution != int16_t(p->resolution) || b.grainReduction != 0 ||
                GrainReductionOn(action))) {
      if (const int32_t e = DeleteZelWorkFiles(&b, TVX_ACTION_FINAL_SCAN)) return e;
      recordKept = false;
    }
    if (recordKept) {
      if (const int32_t e = WorkFileName(frame, kWorkEntireZel, action.code, &path)) return e;
      if (!FileExists(path)) {
        if (WorkFileName(frame, kWorkStatisticsZel, action.code, &path) == 0) DeleteIfThere(path);
        b.filmKind = 0;
        ClearFrameStatistics(&b, frame, false);
      }
    }
  }
  DeleteWorkImage();
  return 0;
}

}  // namespace tvx::scanlib

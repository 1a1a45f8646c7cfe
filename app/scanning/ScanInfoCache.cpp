#include "ScanInfoCache.h"

#include <vector>

#include "ByteOrder.h"
#include "CFile.h"
#include "FileFields.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "ModelCapabilities.h"
#include "Preferences.h"
#include "RecordFile.h"
#include "ScanningStrings.h"
#include "SettingsNotice.h"

namespace {

constexpr UINT kHeaderBytes = 12;

// Whether the strip and cartridge lists were shown reversed when last
// saved; kept while the program runs.
bool g_stripReversed = false;
bool g_cartridgeReversed = false;

bool* RememberedReversal(FilmFormatCode format) {
  if (format == kFormat35mm) return &g_stripReversed;
  if (format == kFormatAps) return &g_cartridgeReversed;
  return nullptr;
}

void ReverseWhenRemembered(FilmFormatCode format) {
  const bool* reversed = RememberedReversal(format);
  if (reversed && *reversed) ReverseFrameList(format);
}

// The two words, and the count when the format has a list (a format
// without one stores no count).
bool WriteHeader(CFile& file, FilmFormatCode format, const int32_t* count) {
  uint8_t header[kHeaderBytes];
  tvx::StoreLE32(header, uint32_t(AnyFrameExposureLocked(format)));
  tvx::StoreLE32(header + 4, uint32_t(IsExposureLockSet(format)));
  if (count) tvx::StoreLE32(header + 8, uint32_t(*count));
  return WriteRecord(file, header, count ? kHeaderBytes : kHeaderBytes - 4);
}

bool WriteScanInfoCache(FilmFormatCode format, const char* path);

// The stored frame count; -1 for a file too short to hold the header.
int32_t ReadHeader(CFile& file) {
  uint8_t header[kHeaderBytes];
  if (!ReadRecord(file, header, kHeaderBytes)) return -1;
  return int32_t(tvx::LoadLE32(header + 8));
}

}  // namespace

CString GetScanInfoCachePath(FilmFormatCode format) {
  CString home, prefs, standard, scanInfo, path;
  GetHomeFolder(home);
  prefs.LoadString(IDS_PREFS_FOLDER);
  standard.LoadString(IDS_STANDARD_FOLDER);
  scanInfo.LoadString(IDS_SCANINFO_NAME);
  const char* shortName = GetFilmFormatShortName(format);
  if (standard.IsEmpty())
    path.Format("%s%s\\%s%s.cache", static_cast<const char*>(home), static_cast<const char*>(prefs),
                static_cast<const char*>(scanInfo), shortName);
  else
    path.Format("%s%s\\%s\\%s%s.cache", static_cast<const char*>(home), static_cast<const char*>(prefs),
                static_cast<const char*>(standard), static_cast<const char*>(scanInfo), shortName);
  return path;
}

CString GetScanInfoSettingsPath(const char* folder, FilmFormatCode format) {
  CString path;
  path.Format("%s\\%s", folder, static_cast<const char*>(BuildScanInfoCacheName(format)));
  return path;
}

CString BuildScanInfoCacheName(FilmFormatCode format) {
  CString scanInfo;
  scanInfo.LoadString(IDS_SCANINFO_NAME);
  return scanInfo + GetFilmFormatShortName(format) + ".cache";
}

// A setting holds the cache of the film format that was current when it
// was saved, and "Delete" takes the cache of the format in use now. Both
// programs keep this one rule: a setting saved under another format loses
// its preference file but keeps that format's frames and its folder, so it
// stays listed until it is deleted again with its own format chosen; the
// frames it carries are never thrown away under a format that cannot show
// them.
void DeleteUserSettingFolder(const char* folder, FilmFormatCode format) {
  ::DeleteFileA(PreferenceFileIn(folder));
  ::DeleteFileA(GetScanInfoSettingsPath(folder, format));
  ::RemoveDirectoryA(folder);
}

void SaveAllScanInfoCaches() {
  for (int slot = 0; slot < kFormatSlotCount; ++slot)
    if (GetSlotFilmFormat(slot) != kFormatNone) SaveScanInfoCache(GetSlotFilmFormat(slot));
}

void LoadAllScanInfoCaches(const int* glassIndexes, const int* filmTypeIndexes) {
  for (int slot = 0; slot < kFormatSlotCount; ++slot) {
    const FilmFormatCode format = GetSlotFilmFormat(slot);
    if (format == kFormatNone) continue;
    LoadScanInfoCache(format, glassIndexes[slot] ? 1 : 0, GetSlotFilmType(slot, filmTypeIndexes[slot]));
  }
}

bool StoreScanInfoFile(const char* path, const std::function<bool(CFile&)>& write) {
  if (SaveFileReplacing(path, write)) return true;
  TellSettingsNotStored(path);
  return false;
}

void SaveScanInfoCache(FilmFormatCode format) { WriteScanInfoCache(format, GetScanInfoCachePath(format)); }

namespace {

// The frames of the format into the file; false when it could not be
// stored whole (the file then keeps what it held, and the user is told).
bool WriteScanInfoCache(FilmFormatCode format, const char* path) {
  FilmHolderLock lock;
  const bool reversed = IsFrameListReversed(format) != 0;
  if (bool* remembered = RememberedReversal(format)) *remembered = reversed;
  FilmFrameList* list = GetFrameList(format);
  const int32_t count = list ? int32_t(list->size()) : 0;
  return StoreScanInfoFile(path, [&](CFile& file) {
    if (!WriteHeader(file, format, list ? &count : nullptr)) return false;
    if (!list) return true;
    // Always in holder order.
    bool whole = true;
    GetFrameListTable().WriteInHolderOrder(format, [&](const CFilmFrame& frame) {
      const bool written = frame.Write(file, FALSE) != 0;
      whole = whole && written;
      return written;
    });
    return whole;
  });
}

}  // namespace

void LoadScanInfoCache(FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  FilmHolderLock lock;
  FilmFrameList* list = GetFrameList(format);
  if (!list) return;
  RebuildFrameList(format, glassOption, type, -1);
  CFile file;
  if (!file.Open(GetScanInfoCachePath(format), CFile::modeRead | CFile::shareDenyWrite)) {
    ReverseWhenRemembered(format);
    return;
  }
  const int32_t stored = ReadHeader(file);
  if (stored < 0) return;
  // Records have a fixed length: a damaged one (values the program cannot
  // set) leaves its frame at the defaults and the next record is read; a
  // short one ends the loading.
  std::vector<uint8_t> record(CFilmFrame::kRecordBytes);
  const bool whole = GetFrameListTable().ReadInListOrder(format, stored, [&](CFilmFrame& frame) {
    if (!ReadRecord(file, record.data(), UINT(record.size()))) return false;
    frame.Decode(record.data(), record.size(), FALSE);
    return true;
  });
  if (whole) ReverseWhenRemembered(format);
}

void SaveScanInfoCacheFile(FilmFormatCode format, const char* folder, int frameIndex) {
  FilmHolderLock lock;
  const int32_t one = 1;
  const bool listed = GetFrameList(format) != nullptr;
  SaveFileReplacing(GetScanInfoSettingsPath(folder, format), [&](CFile& file) {
    if (!WriteHeader(file, format, listed ? &one : nullptr)) return false;
    if (!listed) return true;
    const CFilmFrame* frame = GetFilmFrame(format, frameIndex);
    return frame && frame->Write(file, TRUE) != 0;
  });
}

void LoadScanInfoCacheFile(FilmFormatCode format, int32_t /*glassOption*/, FilmTypeCode /*type*/,
                           const char* folder, int /*frameIndex*/) {
  FilmHolderLock lock;
  if (!GetFrameList(format)) return;
  CFile file;
  if (!file.Open(GetScanInfoSettingsPath(folder, format), CFile::modeRead | CFile::shareDenyWrite)) return;
  if (ReadHeader(file) < 0) return;
  CFilmFrame& frame = *GetCurrentFilmFrame();
  frame.SetOrientation(0, 0, 0);
  frame.CheckOutCorrection();
  frame.GetCorrection().Reset();
  if (frame.Read(file, TRUE)) frame.StoreCorrectionAsLastHistoryEntry();
}

/*
 * Keeps the launcher's frames for each film format and moves them between the frame table, the
 * ScanInfo files and the cache bitmaps. A ScanInfo file is a 12-byte header followed by fixed-size
 * frame records. Loading rebuilds the list, fills it from the records, and only then puts back a
 * remembered reversal and the exposure lock. The table and the preference block are shared state,
 * so the results depend on what both hold at the time of the call.
 */
#include "LauncherFilmFrame.h"

#include <algorithm>
#include <cstring>

#include "ByteOrder.h"
#include "CacheFolder.h"
#include "FilmHolderTable.h"
#include "LauncherPreferences.h"
#include "LauncherScanner.h"
#include "ModelCapabilities.h"
#include "QS_Varo88_2_Launcher_res.h"
#include "RecordFile.h"
#include "ScanInfoCache.h"
#include "ScanJobStore.h"
#include "Scanner.h"
#include "ScannerDiscovery.h"

namespace launcher {

#include "ProgramFrameTable.inc"

namespace {

// Three little-endian 32-bit words: the exposure-measured word at offset 0, the lock at 4 and the
// frame count at 8.
constexpr UINT kHeaderBytes = 12;

CString LoadText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

int32_t& LauncherWord(int word) { return GetPreferences().Word(word); }

// The preference that remembers whether the format's list was held
// reversed; null for the formats without one.
int32_t* RememberedReversal(FilmFormatCode format) {
  if (format == kFormat35mm) return &LauncherWord(kReversedOrder35mm);
  if (format == kFormatAps) return &LauncherWord(kReversedOrderAps);
  return nullptr;
}

void ReverseWhenRemembered(FilmFormatCode format) {
  const int32_t* reversed = RememberedReversal(format);
  if (reversed && *reversed) ReverseFrameList(format);
}

int AnyExposureMeasured(FilmFormatCode format) {
  return Frames().AnyMeasured(format, &CFrameSetting::m_exposureMeasured);
}

// The stored count and the exposure-lock word; a count of -1 for a file
// too short to hold the header.
int32_t ReadHeader(CFile& file, int32_t& lock) {
  // The first word is read but not used, since the measured flags come back with the frame
  // records.
  uint8_t header[kHeaderBytes];
  if (!ReadRecord(file, header, kHeaderBytes)) return -1;
  lock = int32_t(tvx::LoadLE32(header + 4));
  return int32_t(tvx::LoadLE32(header + 8));
}

}  // namespace

// ---- Frame -----------------------------------------------------------------

CFilmFrame::CFilmFrame(int32_t frameNumber, FilmFormatCode format, int32_t glassOption, FilmTypeCode type)
    : ::CFilmFrame(frameNumber, format, glassOption, type, LauncherFramePreferenceWords()) {}

void CFilmFrame::RefreshAreaFromScanner() {
  // The launcher's categories: -1 is the easy-mode program's "EasyScan".
  ::CFilmFrame::RefreshAreaFromScanner(GetJobCategoryFolderName(GetNameFlag()));
  // With the second name empty, the size panel goes back to showing the scan Job's name.
  m_secondName.Set("");
}

void CFilmFrame::ResetCorrection() {
  // The shared reset also clears the exposure adjustments, so they are copied out first and put
  // back afterwards.
  const CExposureAdjust kept = GetFrameSetting().m_exposure;
  ::CFilmFrame::ResetCorrection();
  GetFrameSetting().m_exposure = kept;
}

std::vector<uint8_t> CFilmFrame::Encode() const { return EncodeRecord(kLauncherFrameRecord, m_secondName.Get()); }

int CFilmFrame::Read(CFile& file) {
  // The record goes into a buffer first, so a file that ends early leaves the frame unchanged.
  std::vector<uint8_t> record(kRecordBytes);
  if (!ReadRecord(file, record.data(), UINT(record.size()))) return 0;
  return Decode(record.data(), record.size());
}

int CFilmFrame::Decode(const uint8_t* record, size_t size) {
  // The record's own bytes of a longer buffer; its checks (the scan area's
  // format bit and film kind among them) are the shared record's.
  if (size < kRecordBytes) return 0;
  // Decoded into a local and stored only after the record was accepted; a refused record must not
  // change the second name.
  std::string secondName;
  if (!DecodeRecord(record, kRecordBytes, kLauncherFrameRecord, &secondName)) return 0;
  m_secondName.Set(secondName.c_str());
  return 1;
}

// ---- Table -----------------------------------------------------------------

int GetHolderFrameCount(FilmFormatCode format) {
  return GetHolderFrameCountOr(format, LauncherWord(kStripFrameCount), LauncherWord(kApsFrameCount));
}

CFilmFrame* CreateFilmFrame(int index, FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  // Frame numbers start at 1 and indexes at 0: index 5 makes frame 6. The table takes ownership,
  // and the caller gets a plain pointer that it must not delete.
  auto frame = std::make_unique<CFilmFrame>(index + 1, format, glassOption, type);
  frame->SetImageSize(ThumbnailSize(format));
  return Frames().Append(format, std::move(frame));
}

void AdjustFrameListCount(FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  // A rebuild replaces the frames and their settings, so a list that already has the holder's
  // count is left alone.
  if (!GetFrameList(format) || GetFrameCount(format) == GetHolderFrameCount(format)) return;
  RebuildFrameList(format, glassOption, type, -1);
}

void SetExposureLock(FilmFormatCode format, int32_t flag) {
  // A request to lock is turned down while no frame of the format has been measured. Any nonzero
  // flag is stored as 1, and the same value goes to every frame.
  const int32_t lock = flag && AnyExposureMeasured(format) ? 1 : 0;
  Frames().ForEach(format, [&](CFilmFrame& f) { f.SetExposureLock(lock); });
}

// ---- Cache bitmaps ---------------------------------------------------------

// The launcher's string 9040 names the main program's cache folder, made
// with every level.
CString GetCacheFolder() { return MakeCacheFolder(""); }

namespace {

bool SmallPreviews() { return LauncherWord(kSmallPrescan) != 0; }
// A frame's preview is enhanced by its own Clarivet choice while Clarivet
// is on, as the batch's saved images are.
bool ClarivetPreviews() { return LauncherWord(kClarivetSwitch) != 0; }

BOOL DetectedCrop(CScanner& scanner, const CFrameSetting& setting, const BitmapView& bitmap, RECT* crop) {
  return scanner.DetectCropArea(setting, bitmap, crop, TRUE);
}

// GetFilmFrame never returns null, so a bad index has to be caught here for the callers to notice
// it.
CFilmFrame* FrameAt(FilmFormatCode format, int index) {
  return index >= 0 && index < GetFrameCount(format) ? GetFilmFrame(format, index) : nullptr;
}

}  // namespace

const FrameCacheStyle& LauncherFrameCacheStyle() {
  // The two preview choices are passed as functions, not as values: the style is built only once,
  // and stored values would keep the preferences of that first call.
  static const FrameCacheStyle style = {GetFrameCacheBitmapName, false, SmallPreviews, ClarivetPreviews, 0, DetectedCrop, true};
  return style;
}

void MarkFrameMeasured(FilmFormatCode format, const CFrameSetting& setting) {
  // Flags are only ever set here; a setting without them does not clear what an earlier scan
  // marked. The frame is found by number, so a reversed list makes no difference.
  if (setting.m_exposureMeasured)
    Frames().MarkMeasured(format, setting.m_frameNumber, &CFrameSetting::m_exposureMeasured);
  if (setting.m_focusDone) Frames().MarkMeasured(format, setting.m_frameNumber, &CFrameSetting::m_focusDone);
}

int SavePrescanToCache(FilmFormatCode format, int32_t frameNumber, const CDib& prescan) {
  // A negative number skips the search. It and an unknown number both end as index -1, for which
  // FrameAt gives null.
  const int index = frameNumber < 0 ? -1 : FindFrameIndexByNumber(format, frameNumber);
  CFilmFrame* frame = FrameAt(format, index);
  CScanner* scanner = GetCurrentScanner();
  if (!frame || !scanner) return -1;
  return SaveFramePrescan(*frame, format, *scanner, prescan, LauncherFrameCacheStyle()) ? index : -1;
}

void DeletePrescanCacheByNumber(FilmFormatCode format, int32_t frameNumber) {
  DeleteFrameCacheBitmaps(FrameCacheBitmap::Prescan, format, frameNumber);
}

int LoadFramePreview(FilmFormatCode format, int index, CDib& dib, int flags) {
  const CFilmFrame* frame = FrameAt(format, index);
  return frame ? LoadFramePreviewOf(*frame, dib, flags, LauncherFrameCacheStyle()) : 0;
}

// ---- ScanInfo files --------------------------------------------------------

void SaveScanInfoCache(FilmFormatCode format) {
  FilmFrameList* list = GetFrameList(format);
  const bool reversed = IsFrameListReversed(format) != 0;
  // The file holds its records in frame-number order even for a reversed list, so the preference
  // is the only place where the direction is kept. It is updated even when the format has no list.
  if (int32_t* remembered = RememberedReversal(format)) *remembered = reversed ? 1 : 0;
  if (!list) return;
  EnsureBatchPrefsFolders();
  // The launcher's string 9223 is "batch": the shared path is then
  // <home>Prefs\batch\ScanInfo<short name>.cache.
  StoreFrameListFile(format, GetScanInfoCachePath(format));
}

void LoadScanInfoCache(FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  FilmFrameList* list = GetFrameList(format);
  if (!list) return;
  // The rebuilt list runs in frame-number order, as the records do. Reversing it before reading
  // would give frame 1's record to the last frame.
  RebuildFrameList(format, glassOption, type, -1);
  CFile file;
  if (!file.Open(GetScanInfoCachePath(format), CFile::modeRead | CFile::shareDenyWrite)) {
    ReverseWhenRemembered(format);
    return;
  }
  int32_t lock = 0;
  const int32_t stored = ReadHeader(file, lock);
  if (stored < 0) return;
  const bool whole = Frames().ReadInListOrder(
      format, stored, [&](CFilmFrame& frame) { return frame.Read(file) != 0; });
  // After a record that fails, the list stays in frame-number order; the frames before it keep
  // what was read.
  if (whole) ReverseWhenRemembered(format);
  // The lock follows the measured flags the records brought back; applied
  // before them it would always find fresh, unmeasured frames.
  SetExposureLock(format, lock);
}

// Reads no ScanInfo file: the frames are set back to defaults in place, and the last one is left
// as the current frame.
void ReloadFrameListFromCache(FilmFormatCode format, int32_t glassOption, FilmTypeCode type) {
  const CString maxSize = LoadText(IDS_LAUNCHER_MAX_SIZE_JOB);
  const CString easyCategory = LoadText(IDS_LAUNCHER_EASY_CATEGORY);
  for (int i = 0; i < GetFrameCount(format); ++i) {
    SelectCurrentFrame(format, i);
    CFilmFrame& frame = *GetFilmFrame(format, i);
    frame.ResetCorrection();
    const bool found = FindJobByName(format, easyCategory, maxSize) != 0;
    const CString name = found ? maxSize : LoadText(IDS_LAUNCHER_UNTITLED);
    frame.SetNameAndFlag(FindJobCategory(found ? easyCategory : name), name);
    // The fresh setting replaces the whole old one, including the exposure that ResetCorrection
    // kept. The frame number is carried over because searches and cache names depend on it.
    CFrameSetting fresh(format, glassOption, type, frame.GetFrameNumber());
    frame.SetImageSize(ThumbnailSize(format));
    fresh.RecomputeGeometry();
    frame.GetFrameSetting() = fresh;
  }
}

void SaveAllScanInfoCaches() {
  for (int slot = 0; slot < kFormatSlotCount; ++slot) {
    const FilmFormatCode format = CScannerBase::GetSlotFormatCode(slot);
    if (format != kFormatNone) SaveScanInfoCache(format);
  }
}

void LoadAllScanInfoCaches(const int32_t* glassBySlot, const int32_t* filmTypeBySlot) {
  for (int slot = 0; slot < kFormatSlotCount; ++slot) {
    const FilmFormatCode format = CScannerBase::GetSlotFormatCode(slot);
    if (format == kFormatNone) continue;
    // The glass option is reduced to 0 or 1, and the slot's position in its film-type list is
    // turned into a type code. Both arrays need kFormatSlotCount entries.
    LoadScanInfoCache(format, glassBySlot[slot] ? 1 : 0,
                      CScannerBase::GetSlotFilmTypeCode(slot, filmTypeBySlot[slot]));
  }
}

void SaveScanInfoCacheFile(FilmFormatCode format, const char* folder) {
  // Whole or not at all, as the main program keeps a setting's copy.
  if (GetFrameList(format))
    SaveFileReplacing(GetScanInfoSettingsPath(folder, format), [&](CFile& file) {
      // The header's count is 1, to match the single record. If either write fails, the callback
      // reports failure for the whole file.
      return WriteScanInfoHeader(file, format, 1) && GetFilmFrame(format, 0)->Write(file) != 0;
    });
  SelectCurrentFrame(format, 0);
}

void LoadScanInfoCacheFile(FilmFormatCode format, int32_t /*glassOption*/, FilmTypeCode /*type*/,
                           const char* folder) {
  CFile file;
  if (!file.Open(GetScanInfoSettingsPath(folder, format), CFile::modeRead | CFile::shareDenyWrite)) {
    SelectCurrentFrame(format, 0);
    return;
  }
  int32_t lock = 0;
  // The count only shows that the header was complete; one record is read whatever it says.
  if (ReadHeader(file, lock) < 0 || !GetFrameList(format) || GetFrameCount(format) == 0) return;
  CFilmFrame& frame = *GetFilmFrame(format, 0);
  frame.ResetCorrection();
  if (frame.Read(file)) {
    // The reset above started a new history, so the correction just read is entered there as well.
    frame.StoreCorrectionAsLastHistoryEntry();
    SelectCurrentFrame(format, 0);
  }
  // Applies to every frame of the format, not just the first, and comes after the read so that the
  // record's measured flag counts.
  SetExposureLock(format, lock);
}

}  // namespace launcher

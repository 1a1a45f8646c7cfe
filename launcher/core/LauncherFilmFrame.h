// The launcher's film frames: its own frame class over the main program's,
// with a second name text and the record of its own ScanInfo files, its
// table of frame lists (the list mechanics are the main program's
// FrameListTable), those ScanInfo files in "Prefs\batch" and the copy of
// the first frame that a Master Setup setting keeps, and the cache bitmaps
// it shares with the main program in "Prefs\Standard\Cache". The launcher
// window, the batch settings and the batch run reach the frames from the
// user-interface thread only, so the table takes no lock.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "CFile.h"
#include "CString.h"
#include "FilmCodes.h"
#include "FilmFrame.h"
#include "FrameCache.h"
#include "FrameListTable.h"

namespace launcher {

class CFilmFrame : public ::CFilmFrame {
public:
  // Correction, 162-byte frame setting, flips and rotation, two names,
  // the name's category, exposure block and enhancement word.
  static constexpr size_t kRecordBytes = FrameRecordLayoutBytes(kLauncherFrameRecord);

  // An 'APS ' frame starts turned by 180 degrees when the launcher's
  // rotateApsFrames is set; every other frame at 0.
  CFilmFrame(int32_t frameNumber, FilmFormatCode format, int32_t glassOption, FilmTypeCode type);

  // The name the size panel shows in place of the scan Job's when it is
  // not empty.
  const CString& GetSecondName() const { return m_secondName.Get(); }
  void SetSecondName(const char* text) { m_secondName.Set(text); }

  // The exposure-lock word the scan parameters send; not stored with the
  // frame setting.
  int32_t GetExposureLock() const { return GetFrameSetting().m_exposureOptionA; }
  void SetExposureLock(int32_t lock) { GetFrameSetting().m_exposureOptionA = lock; }

  // The Job's scan area as the main program applies it, and the second
  // name cleared.
  void RefreshAreaFromScanner();
  // A fresh history and working correction; unlike the main program's
  // reset the exposure adjustments stay.
  void ResetCorrection();

  std::vector<uint8_t> Encode() const;
  // 1 when the whole record was written.
  int Write(CFile& file) const;
  // 1 when a whole record of this form was read into the frame. A short
  // record, or one whose scan area holds no film-format bit and film kind
  // of this system (a record of another form read out of step), gives 0
  // and leaves the frame as it was.
  int Read(CFile& file);
  int Decode(const uint8_t* record, size_t size);

private:
  CFixedString m_secondName{kNameMaximum};
};

using FilmFrameList = FrameListTable<CFilmFrame>::List;

// Lifetime: the default frame becomes current and index 0 of '35mm' is
// selected; the release writes every format's ScanInfo file, then frees
// every frame and the default frame.
void CreateDefaultFilmFrame();
void ReleaseFilmHolderTable();

FilmFrameList* GetFrameList(FilmFormatCode format);
int GetFrameCount(FilmFormatCode format);
void SelectCurrentFrame(FilmFormatCode format, int index);
int GetCurrentFrameIndex();
CFilmFrame* GetCurrentFilmFrame();
// Never null; see FrameListTable::Get.
CFilmFrame* GetFilmFrame(FilmFormatCode format, int index);
void ReverseFrameList(FilmFormatCode format);
int IsFrameListReversed(FilmFormatCode format);

// The frames the loaded holder has: the scanner's count for a strip holder
// or APS cartridge, else the launcher's remembered stripFrameCount or
// apsFrameCount; 1 for other formats.
int GetHolderFrameCount(FilmFormatCode format);
// A new frame numbered index + 1 with the scanner's thumbnail size,
// appended to the format's list; null when the format has no list.
CFilmFrame* CreateFilmFrame(int index, FilmFormatCode format, int32_t glassOption, FilmTypeCode type);
// Count -1: the holder's frame count. The list's cache bitmaps go with it.
void RebuildFrameList(FilmFormatCode format, int32_t glassOption, FilmTypeCode type, int count);

// The list made to the holder's frame count when it has another count.
void AdjustFrameListCount(FilmFormatCode format, int32_t glassOption, FilmTypeCode type);

// Sets every frame's exposure-lock word to 1 when the flag is set and any
// frame of the format has been exposure-measured, else to 0.
void SetExposureLock(FilmFormatCode format, int32_t flag);

// -1 when no frame of the format has the number.
int FindFrameIndexByNumber(FilmFormatCode format, int32_t frameNumber);
// Marks the frame of the number as exposure-measured or focused.
void MarkFrameMeasured(FilmFormatCode format, const CFrameSetting& setting);

// <home>Prefs\Standard\Cache with every missing level created.
CString GetCacheFolder();
// How the launcher keeps its frames' cache bitmaps: the names of
// CacheFolder.h in the main program's cache folder, the full and the
// half-resolution prescan both written, the form of smallPrescan read.
const FrameCacheStyle& LauncherFrameCacheStyle();
// The prescan of the frame with the number written; its index, -1 when it
// could not be written (the user has been told) or no frame has it.
int SavePrescanToCache(FilmFormatCode format, int32_t frameNumber, const CDib& prescan);
void DeletePrescanCacheByNumber(FilmFormatCode format, int32_t frameNumber);
// The frame's cached preview with the FramePreviewFlags applied; 1 when
// loaded.
int LoadFramePreview(FilmFormatCode format, int index, CDib& dib, int flags);
// Both index cache bitmaps (IDX and IDX_S), the prescan and the crop-view
// bitmaps of one frame (index) or of every frame (-1).
void DeleteIndexCacheFiles(FilmFormatCode format, int index);
void DeletePrescanCacheFiles(FilmFormatCode format, int index);
void DeleteCropViewCacheFiles(FilmFormatCode format, int index);

// <home>Prefs\batch\ScanInfo<short name>.cache: the exposure-measured and
// exposure-lock words, the count, then the records in frame-number order
// also when the list is held reversed. Saving remembers in the launcher's
// preferences whether the 35mm and APS lists were held reversed; loading
// rebuilds the list, reads the records into its frames in order (stopping
// at the first that fails) and puts back the remembered order.
void SaveScanInfoCache(FilmFormatCode format);
void LoadScanInfoCache(FilmFormatCode format, int32_t glassOption, FilmTypeCode type);
void SaveAllScanInfoCaches();
// For every slot of the model: its format with the slot's glass option and
// film-type position.
void LoadAllScanInfoCaches(const int32_t* glassBySlot, const int32_t* filmTypeBySlot);
// Master Setup "Reset": every frame of the format made current in turn,
// its correction reset, named after the Job "MaxSize" of the "EasyScan"
// category when the format has it (else "Untitled") with the category
// index FindJobCategory gives (the last, "Default": "EasyScan" is not in
// the launcher's list), and given a fresh frame setting and the scanner's
// thumbnail size.
void ReloadFrameListFromCache(FilmFormatCode format, int32_t glassOption, FilmTypeCode type);
// A Master Setup setting's copy: <folder>\ScanInfo<short name>.cache with
// the format's first frame only; frame 0 becomes current afterwards.
void SaveScanInfoCacheFile(FilmFormatCode format, const char* folder);
void LoadScanInfoCacheFile(FilmFormatCode format, int32_t glassOption, FilmTypeCode type, const char* folder);

}  // namespace launcher

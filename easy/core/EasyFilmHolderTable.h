// The easy-mode program's film frames: its own frame class over the main
// program's, with the 10,966-byte record of its ScanInfo files, and its
// table of frame lists (the list mechanics are the main program's
// FrameListTable). The wizard window, its pages and the modal progress
// windows reach the frames only through these functions, one thread at a
// time, so the table takes no lock.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "CFile.h"
#include "CString.h"
#include "FilmCodes.h"
#include "FilmFrame.h"
#include "FrameListTable.h"

namespace easy {

class CFilmFrame : public ::CFilmFrame {
public:
  static constexpr size_t kRecordBytes = 10966;

  // An 'APS ' frame starts turned by 180 degrees when the program's
  // preference word 89 is set; every other frame at 0.
  CFilmFrame(int32_t frameNumber, FilmFormatCode format, int32_t glassOption, FilmTypeCode type);

  // The ScanInfo record: correction, 162-byte frame setting, orientation,
  // name, name flag, exposure block and enhancement word. 1 when the whole
  // record was written.
  int Write(CFile& file) const;
  std::vector<uint8_t> Encode() const;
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
int FindFrameIndexByNumber(FilmFormatCode format, int32_t frameNumber);
void ReverseFrameList(FilmFormatCode format);
int IsFrameListReversed(FilmFormatCode format);

// Index < 0 or outside the list: the current frame's.
CCorrection& GetFrameCorrection(FilmFormatCode format, int index);
CAutoEnhanceSetting& GetFrameAutoEnhanceRecord(FilmFormatCode format, int index);
// The frame as GetFilmFrame chooses it.
uint8_t GetFrameAverageLuminance(FilmFormatCode format, int index);
SIZE GetFrameImageSize(FilmFormatCode format, int index);

// A new frame numbered index + 1, named "Default" (category "EasyScan")
// when that Job exists for the format, else "Untitled", with the scanner's
// thumbnail size; null when the format has no list.
CFilmFrame* CreateFilmFrame(int index, FilmFormatCode format, int32_t glassOption, FilmTypeCode type);
// Count -1: the holder's frame count. The list's cache bitmaps go with it.
void RebuildFrameList(FilmFormatCode format, int32_t glassOption, FilmTypeCode type, int count);
// Rebuilds and gives the frames back their names position by position.
void ResizeFrameListKeepNames(FilmFormatCode format, int32_t glassOption, FilmTypeCode type, int count,
                              CacheBitmaps bitmaps = CacheBitmaps::kDeleted);
// The holder's frames made afresh for an index scan, their cache bitmaps
// kept until the scan reads them anew.
void RebuildFrameListKeepingPictures(FilmFormatCode format, int32_t glassOption, FilmTypeCode type);
// The cache bitmaps of the frame at index (-1: of every frame).
void DeleteFrameCachePictures(FilmFormatCode format, int index);
// After an index scan on a list rebuilt with its pictures kept
// (FrameListTable::DeleteBitmapsNotRenewed).
void DeletePicturesNotRenewed(FilmFormatCode format, const std::vector<uint8_t>& renewed);
// Removes frames from the end or appends new ones up to the holder's count.
void AdjustFrameListCount(FilmFormatCode format, int32_t glassOption, FilmTypeCode type);
void RemoveFrame(FilmFormatCode format, int index);

void SetFormatGlassAndFilmType(FilmFormatCode format, int32_t glassOption, FilmTypeCode type);
void MarkFrameExposureLocked(FilmFormatCode format, int32_t frameNumber);
void MarkFrameFocusLocked(FilmFormatCode format, int32_t frameNumber);
void ClearExposureLocks(FilmFormatCode format);
void ClearFocusAndExposureLocks(FilmFormatCode format);
int AnyFrameExposureLocked(FilmFormatCode format);
int AnyFrameHasExposureOptionA(FilmFormatCode format);
void ResetCorrectionsOfFormat(FilmFormatCode format);

// Cache bitmaps of one frame (index) or of all frames (-1).
void DeleteIndexCacheFiles(FilmFormatCode format, int index);
void DeletePrescanCacheFiles(FilmFormatCode format, int index);
void DeleteCropViewCacheFiles(FilmFormatCode format, int index);
// The prescan bitmaps of the first frame with the number (a cancelled
// prescan's), and the index bitmaps of the frame at the index (a cancelled
// index scan's frame under way); nothing when there is no such frame.
void DeletePrescanCacheByNumber(FilmFormatCode format, int32_t frameNumber);
void DeleteIndexThumbnailByNumber(FilmFormatCode format, int index);

// <home>Prefs\EasyScan\ScanInfo<short name>.cache: two flag words, the
// count, then the records in frame-number order also when the list is held
// reversed. Nothing is written for a format without a list or a file that
// cannot be created; a record that fails ends the file.
void SaveScanInfoCache(FilmFormatCode format);
void SaveAllScanInfoCaches();

}  // namespace easy

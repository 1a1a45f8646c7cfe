// The program's one store of film frames: a frame list per format slot of
// the current scanner, the default frame that stands in where no real frame
// applies, and the current frame the correction tools work on. Free
// functions on process-wide state, called from the user-interface thread,
// the palettes' refresh threads and the progress dialogs' worker and
// callback threads: one recursive lock guards list changes, current-frame
// changes and walks (FilmHolderLock, for callers that walk or keep a frame
// across several calls).
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "FilmCodes.h"
#include "FilmFrame.h"
#include "FrameListTable.h"
#include "MainWindowLink.h"

using FilmFrameList = std::vector<std::unique_ptr<CFilmFrame>>;
// The lists themselves, for the walks of the ScanInfo files; hold the lock.
FrameListTable<CFilmFrame>& GetFrameListTable();

// Holds the table's lock for a scope.
class FilmHolderLock {
public:
  FilmHolderLock();
  ~FilmHolderLock();
  FilmHolderLock(const FilmHolderLock&) = delete;
  FilmHolderLock& operator=(const FilmHolderLock&) = delete;
};

// Lifetime. The main window registers itself (it hears of check-outs) and
// the default frame ("35mm", glass option 1, "MPos", number 0) becomes
// current.
void CreateDefaultFilmFrame(CMainWindowLink* mainWindow);
// Saves every list into its ScanInfo file, then frees every frame.
void ReleaseFilmHolderTable();
CMainWindowLink* GetFilmHolderMainWindow();

// Slots and formats of the current scanner's model.
int FindFilmFormatSlot(FilmFormatCode format);
FilmFormatCode GetSlotFilmFormat(int slot);
FilmTypeCode GetSlotFilmType(int slot, int position);
int GetFilmTypeComboIndex(FilmFormatCode format, FilmTypeCode type);
// Null when the model has no slot for the format. Hold the lock while
// using it.
FilmFrameList* GetFrameList(FilmFormatCode format);
int GetFrameCount(FilmFormatCode format);
BOOL FormatHasFrameStrip(FilmFormatCode format);
BOOL CurrentFormatHasFrameStrip();
BOOL CurrentFormatHasFrameList();
int32_t GetScannerBitsPerChannel();

// Current frame.
void SelectCurrentFrame(FilmFormatCode format, int index);
int GetCurrentFrameIndex();
CFilmFrame* GetCurrentFilmFrame();
CFilmFrame* GetDefaultFilmFrame();
// Never null: index -1 is the current frame when it belongs to the format,
// else frame 0; a missing list or an index outside it gives the default
// frame.
CFilmFrame* GetFilmFrame(FilmFormatCode format, int index);
int FindFrameIndexByNumber(FilmFormatCode format, int32_t frameNumber);
void ReverseFrameList(FilmFormatCode format);
int IsFrameListReversed(FilmFormatCode format);

// Per-frame accessors; index < 0 or outside the list: the current frame's.
CCorrection& GetFrameCorrection(FilmFormatCode format, int index);
CAutoEnhanceSetting& GetFrameAutoEnhanceRecord(FilmFormatCode format, int index);
uint8_t GetFrameAverageLuminance(FilmFormatCode format, int index);
// (0, 0) outside the list.
SIZE GetFrameImageSize(FilmFormatCode format, int index);

// Creating and rebuilding lists.
CFilmFrame* CreateFilmFrame(int index, FilmFormatCode format, int32_t glassOption, FilmTypeCode type);
// The default name of a new frame and its category.
void GetDefaultFrameName(FilmFormatCode format, CString& name, int32_t& category);
void RebuildFrameList(FilmFormatCode format, int32_t glassOption, FilmTypeCode type, int count);
void ResizeFrameListKeepNames(FilmFormatCode format, int32_t glassOption, FilmTypeCode type, int count,
                              CacheBitmaps bitmaps = CacheBitmaps::kDeleted);
// The cache bitmaps of the frame at index (-1: of every frame).
void DeleteFrameCachePictures(FilmFormatCode format, int index);
// After an index scan on a list rebuilt with its pictures kept
// (FrameListTable::DeleteBitmapsNotRenewed).
void DeletePicturesNotRenewed(FilmFormatCode format, const std::vector<uint8_t>& renewed);
void AdjustFrameListCount(FilmFormatCode format, int32_t glassOption, FilmTypeCode type);
// Deletes the frame and its cache bitmaps; when it was current, the
// default frame becomes current.
void RemoveFrame(FilmFormatCode format, int index);
void ResetFramesToDefaults(FilmFormatCode format, int32_t glassOption, FilmTypeCode type);

// Holder frame counts.
int GetHolderFrameCount(FilmFormatCode format);
// The same with a program's own remembered counts of a strip holder and an
// APS cartridge, used while the scanner reports no such holder.
int GetHolderFrameCountOr(FilmFormatCode format, int32_t stripCount, int32_t apsCount);
int UpdateHolderFrameCounts();
// After settings that could not be read (their defaults leave the stored
// counts unknown, which the first UpdateHolderFrameCounts takes for a new
// film): the counts are taken from the holder as it is now, so that the
// film in it, whose frames and pictures the caches keep, is the same film
// as it is with the settings whole.
void TakeHolderFrameCountsAfterReset();

// Operations on all frames of a format.
void SetFormatGlassAndFilmType(FilmFormatCode format, int32_t glassOption, FilmTypeCode type);
void ApplyFormatSlotSelection(int slot, int glassIndex, int filmTypeIndex);
void RecomputeGeometryOfFormat(FilmFormatCode format);
void RecomputeAllFrameGeometry();
void ConvertPointRectsForResolution();
void MarkFrameExposureLocked(FilmFormatCode format, int32_t frameNumber);
void MarkFrameFocusLocked(FilmFormatCode format, int32_t frameNumber);
void ClearExposureLocks(FilmFormatCode format);
void ClearFocusAndExposureLocks(FilmFormatCode format);
int AnyFrameExposureLocked(FilmFormatCode format);
void SetExposureLockPreference(FilmFormatCode format, int flag);
int IsExposureLockSet(FilmFormatCode format);
int ResetCorrectionsOfFormat(FilmFormatCode format);
int ResetApsCorrections();

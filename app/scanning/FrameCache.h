// The cache bitmaps of the frames (index thumbnail, prescan and zoomed crop
// view, each normal and small) in the cache folder, their loaders and
// writers, the placeholder thumbnails, and the whole-format outputs: the
// index sheet (BMP or JPEG) and the index image file (*.IDX).
#pragma once

#include <windows.h>

#include <cstdint>

#include "CFile.h"
#include "CString.h"
#include "FilmCodes.h"

class CCorrection;
class CDib;
class CFilmFrame;
class CFrameSetting;
class CScanner;
struct BitmapView;

// The data folder's "Prefs\Standard\Cache", its last level created when
// missing; no trailing separator. When a file stands in its place, a
// folder "QS_Varo88_2 Cache" in the temporary folder for this run.
CString GetCacheFolder();

// Cache names of a frame (its format, its frame number in two digits).
CString GetPrescanCacheName(const CFilmFrame& frame, bool small);
CString GetCropViewCacheName(const CFilmFrame& frame, bool small);
CString GetIndexCacheName(const CFilmFrame& frame);
CString GetSmallIndexCacheName(const CFilmFrame& frame);

BOOL FileExists(const char* path);
// Deletes the file, and the copy kept of a cache bitmap of that name.
void DeleteFileIfExists(const char* path);
// Whether a cache bitmap is there for this run: its file, or the copy kept
// in memory when its file could not be written (a folder or a read-only
// file in its place).
BOOL CacheBitmapExists(const char* path);

// 1 when the file exists; 0 for an index outside the list.
int PrescanCacheExists(FilmFormatCode format, int index);
int CropViewCacheExists(FilmFormatCode format, int index);
int IndexThumbnailCacheExists(FilmFormatCode format, int index);
int AllIndexThumbnailsExist(FilmFormatCode format);

// Index -1: every frame of the list.
void DeleteIndexCacheFiles(FilmFormatCode format, int index);
void DeletePrescanCacheFiles(FilmFormatCode format, int index);
void DeleteCropViewCacheFiles(FilmFormatCode format, int index);
void DeleteApsPrescanAndCropCaches();
void DeletePrescanCacheByNumber(FilmFormatCode format, int32_t frameNumber);
// Every cache bitmap of a frame number, whether or not a frame has it (the
// frames a film of fewer frames no longer has).
void DeleteCacheBitmapsOfNumber(FilmFormatCode format, int32_t frameNumber);
void DeleteIndexThumbnailByNumber(FilmFormatCode format, int index);

// The grey placeholder thumbnail of a format: 105 x 60 for the APS
// formats, 105 x 70 for the others, 24 bits.
BOOL LoadPlaceholderThumbnail(FilmFormatCode format, CDib& dib);

// Loaders: 1 on success; the DIB loses its previous bitmap first.
int LoadPrescanCacheBitmap(FilmFormatCode format, int index, CDib& dib);
int LoadCropViewCacheBitmap(FilmFormatCode format, int index, CDib& dib);
int LoadIndexCacheBitmap(FilmFormatCode format, int index, CDib& dib, BOOL noPlaceholder);
int LoadIndexThumbnail(FilmFormatCode format, int index, CDib& dib, BOOL noPlaceholder);
enum FramePreviewFlags : int {
  kPreviewCropView = 1,
  kPreviewCrop = 2,
  kPreviewRotate = 4,
  kPreviewFlip = 8,
  kPreviewEnhance = 0x20,
  kPreviewCorrect = 0x40,
};
int LoadFramePreview(FilmFormatCode format, int index, CDib& dib, int flags);
// The correction as a preview of the frame applies it: the unsharp radius
// scaled by the preview's size over the saved image's, so that the halo
// covers the same share of the picture in both. previewSide: the long side,
// in the preview's pixels, of the part of the frame the saved image shows
// (its crop). Nothing changes while either size is unknown.
void ScaleUnsharpForPreview(CCorrection& correction, const CFilmFrame& frame, int32_t previewSide);

// Writers.
int SavePrescanToCache(FilmFormatCode format, int32_t frameNumber, const CDib& dib);
void StoreIndexThumbnail(FilmFormatCode format, int index, const CDib& dib, BOOL crop);

// ---- The cache bitmaps of one frame, as both programs keep them ------------
//
// The table functions above find the main program's frame and run these;
// the easy-mode program finds its own frames and runs them in its style.

enum class FrameCacheBitmap { Prescan, CropView, Index };

// A frame's cache bitmap in a folder, the same in every program: "PRE",
// "TRIM" or "IDX", the half-size form with "_S", then the frame number in
// two digits and the format's short name (<folder>\PRE_S_03_135.bmp).
CString CacheBitmapNameIn(const char* folder, FrameCacheBitmap kind, FilmFormatCode format,
                          int32_t frameNumber, bool halfSize);
// Every cache bitmap of a frame number in a folder, both sizes of each kind,
// with the copies kept of them (DeleteFileIfExists).
void DeleteCacheBitmapsOfNumberIn(const char* folder, FilmFormatCode format, int32_t frameNumber);

// How a program keeps its frames' cache bitmaps.
struct FrameCacheStyle {
  // The file of a frame's bitmap, full or half-resolution form.
  CString (*name)(FrameCacheBitmap kind, const CFilmFrame& frame, bool halfSize);
  // Only the half-resolution prescan is written, from the scanner's halved
  // size (the easy-mode program); otherwise the full and the small form,
  // and the crop view of a zoomed frame (the main program).
  bool halfResolutionOnly;
  // The form the prescan and crop-view loaders read.
  bool (*halfSizePreviews)();
  // Whether flag kPreviewEnhance enhances (the program's preference).
  bool (*enhancePreviews)();
  // Thumbnails this many pixels wide, as high as the picture's shape
  // gives; 0: the scanner's thumbnail size of the format.
  int32_t thumbnailWidth;
  // The crop of an index picture with the crop flag.
  BOOL (*thumbnailCrop)(CScanner& scanner, const CFrameSetting& setting, const BitmapView& bitmap, RECT* crop);
  // Whether kPreviewCorrect sharpens with the correction's unsharp mask.
  bool sharpenPreviews;
  // The picture that stands in for a frame without an index image.
  BOOL (*placeholder)(FilmFormatCode format, CDib& dib) = LoadPlaceholderThumbnail;
};
const FrameCacheStyle& MainFrameCacheStyle();

// The thumbnail of a w x h picture for a fixed width: trunc(h x width / w)
// high (at least 1).
SIZE FixedWidthThumbnailSize(SIZE picture, int32_t width);

// Writes the prescan bitmap of the frame; false when the disk is full (the
// user has been told: not enough disk space). A file that cannot be
// written for another reason is kept in memory for this run instead. Sets
// the frame's mean luminance.
bool SaveFramePrescan(CFilmFrame& frame, FilmFormatCode format, CScanner& scanner, const CDib& dib,
                      const FrameCacheStyle& style);
// Writes the frame's index thumbnail from an index picture, grey widened to
// 24 bits, cropped when asked; sets the frame's image size. Failures are
// silent; a file that cannot be written is kept in memory for this run.
void StoreFrameThumbnail(CFilmFrame& frame, FilmFormatCode format, CScanner& scanner, const CDib& dib, BOOL crop,
                         const FrameCacheStyle& style);
// The bitmap's file into the DIB (which loses its bitmap first); 1 when it
// loaded.
int LoadFrameCacheBitmap(const CFilmFrame& frame, FrameCacheBitmap kind, bool halfSize, CDib& dib,
                         const FrameCacheStyle& style);
// The frame's index picture in the form asked, else (unless noPlaceholder)
// the format's placeholder; a null frame has only the placeholder.
int LoadFrameIndexBitmap(const CFilmFrame* frame, FilmFormatCode format, bool halfSize, CDib& dib,
                         BOOL noPlaceholder, const FrameCacheStyle& style);
// The frame's prescan (or crop view) with the FramePreviewFlags applied:
// flips, rotation, crop, enhancement, correction, in that order.
int LoadFramePreviewOf(const CFilmFrame& frame, CDib& dib, int flags, const FrameCacheStyle& style);

// 24 bits to 8-bit grey ((B + G + R) / 3) and back; other depths stay.
void ConvertDibToGray8(CDib& dib);
void ConvertDibGray8To24(CDib& dib);

// Index sheet geometry: columns min(count, 6), rows to hold count.
struct IndexSheetLayout {
  int columns;
  int rows;
  SIZE sheet;
};
IndexSheetLayout ComputeIndexSheetLayout(int count, SIZE cell);

// "BMP": the index sheet at 300 dpi; "JPG": the sheet as JPEG (quality
// 100, 300 dpi); anything else: an index image file. Outputs are in holder
// order. 1 on success, 0 when nothing or not all could be written.
int SaveIndexImages(FilmFormatCode format, FilmTypeCode type, int count, CFile& file, const char* extension);
// 1 when every entry was written; 0 on an encode or file failure.
int WriteIndexFile(FilmFormatCode format, FilmTypeCode type, int count, CFile& file);
// Reads a whole index image file into the frames' thumbnails and
// orientation. The file is taken apart and checked before anything
// changes: a damaged file gives 0 and leaves caches and frames as they
// were.
int ReadIndexFile(FilmFormatCode format, int32_t glassOption, FilmTypeCode type, CFile& file);
int OpenIndexFile(FilmFormatCode format, int32_t glassOption, FilmTypeCode type, CFile& file);

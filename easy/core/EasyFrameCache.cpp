/*
 * Connects the shared frame cache functions to this program's frame table and current scanner.
 * Each call finds its frame by list index, or first by frame number for a prescan, and hands it on
 * with the one style object that holds this program's choices. Storing needs both a frame and a
 * scanner, while loading needs no scanner. The list owns the frames, so the pointers found here
 * are used within the call and not kept.
 */
#include "EasyFrameCache.h"

#include "CacheFolder.h"
#include "Dib.h"
#include "EasyFilmHolderTable.h"
#include "EasyPreferences.h"
#include "EasyScan_res.h"
#include "EasyScanner.h"
#include "ScannerDiscovery.h"

namespace easy {

namespace {

// The style holds this function and the next one as pointers, so a changed preference word counts
// at the next call although the style itself is built once.
bool HalfSizePreviews() { return GetPreferences().Word(kPrefHalfSizePreview) != 0; }
bool EnhancePreviews() { return GetPreferences().Word(kPrefPostScanCorrection) != 0; }

// The crop the pages show, at zoom 1.
BOOL ThumbnailCrop(CScanner& scanner, const CFrameSetting& setting, const BitmapView& bitmap, RECT* crop) {
  // The cast gives null for any other scanner class, which then uses its own crop detection.
  if (auto* easyScanner = dynamic_cast<CEasyScanner*>(&scanner))
    return easyScanner->ComputePreviewCropRectAlt(setting, bitmap, crop, TRUE);
  return scanner.DetectCropArea(setting, bitmap, crop, TRUE);
}

// The frame at the index of the format's list; null outside it.
CFilmFrame* FrameAt(FilmFormatCode format, int index) {
  FilmFrameList* list = GetFrameList(format);
  // This check also catches an index of -1 from a failed search by number, so callers pass such a
  // result on untested.
  if (!list || index < 0 || size_t(index) >= list->size()) return nullptr;
  return (*list)[size_t(index)].get();
}

// The program's own placeholder pictures, for APS film and for the rest.
BOOL LoadPlaceholderPicture(FilmFormatCode format, CDib& dib) {
  return dib.LoadFromResource(IsApsFormat(format) ? IDB_EASY_APS_PLACEHOLDER : IDB_EASY_FRAME_PLACEHOLDER);
}

}  // namespace

const FrameCacheStyle& EasyFrameCacheStyle() {
  // The values are matched to the members by position, so their order must follow FrameCacheStyle.
  static const FrameCacheStyle style = {GetFrameCacheBitmapName, true,  HalfSizePreviews,      EnhancePreviews,
                                        kIndexThumbnailWidth,    ThumbnailCrop, false, LoadPlaceholderPicture};
  return style;
}

int SavePrescanToCache(FilmFormatCode format, int32_t frameNumber, const CDib& prescan) {
  if (frameNumber < 0) return -1;
  // Number and index are not interchangeable: in a reversed list of six, frame number 2 stands at
  // index 4. The caller gets the index back.
  const int index = FindFrameIndexByNumber(format, frameNumber);
  CFilmFrame* frame = FrameAt(format, index);
  CScanner* scanner = GetCurrentScanner();
  if (!frame || !scanner) return -1;
  return SaveFramePrescan(*frame, format, *scanner, prescan, EasyFrameCacheStyle()) ? index : -1;
}

void StoreIndexThumbnail(FilmFormatCode format, int index, const CDib& picture, BOOL crop) {
  CFilmFrame* frame = FrameAt(format, index);
  CScanner* scanner = GetCurrentScanner();
  if (!frame || !scanner || !picture.IsValid()) return;
  StoreFrameThumbnail(*frame, format, *scanner, picture, crop, EasyFrameCacheStyle());
}

int LoadPrescanCacheBitmap(FilmFormatCode format, int index, CDib& bitmap) {
  const CFilmFrame* frame = FrameAt(format, index);
  // Emptied before the frame is tested, so that an index outside the list cannot leave the
  // previous picture in the bitmap.
  bitmap.DeleteObject();
  return frame ? LoadFrameCacheBitmap(*frame, FrameCacheBitmap::Prescan, HalfSizePreviews(), bitmap,
                                      EasyFrameCacheStyle())
               : 0;
}

int LoadCropViewCacheBitmap(FilmFormatCode format, int index, CDib& bitmap) {
  const CFilmFrame* frame = FrameAt(format, index);
  bitmap.DeleteObject();
  return frame ? LoadFrameCacheBitmap(*frame, FrameCacheBitmap::CropView, HalfSizePreviews(), bitmap,
                                      EasyFrameCacheStyle())
               : 0;
}

int LoadIndexImage(FilmFormatCode format, int index, CDib& bitmap, BOOL noPlaceholder) {
  // The frame may be null here, so the format is passed beside it for choosing the placeholder.
  return LoadFrameIndexBitmap(FrameAt(format, index), format, false, bitmap, noPlaceholder, EasyFrameCacheStyle());
}

int LoadIndexCacheBitmap(FilmFormatCode format, int index, CDib& bitmap, BOOL noPlaceholder) {
  return LoadFrameIndexBitmap(FrameAt(format, index), format, true, bitmap, noPlaceholder, EasyFrameCacheStyle());
}

int LoadIndexThumbnail(FilmFormatCode format, int index, CDib& bitmap, BOOL fullForm, BOOL noPlaceholder) {
  // The easy:: prefix switches off argument-dependent lookup, so a global function of the same
  // name taking a CDib cannot compete.
  const int loaded = fullForm ? easy::LoadIndexImage(format, index, bitmap, noPlaceholder)
                              : easy::LoadIndexCacheBitmap(format, index, bitmap, noPlaceholder);
  if (!loaded) return 0;
  if (const CFilmFrame* frame = FrameAt(format, index)) {
    // Flips come before the rotation, and the order matters: a horizontal flip followed by a
    // quarter turn gives a different picture from the turn followed by the flip. An index outside
    // the list leaves the picture as loaded.
    bitmap.Flip(frame->GetFlipH(), frame->GetFlipV());
    if (frame->GetRotation()) bitmap.Rotate(frame->GetRotation());
  }
  return 1;
}

int LoadFramePreview(FilmFormatCode format, int index, CDib& bitmap, int flags) {
  const CFilmFrame* frame = FrameAt(format, index);
  // Unlike the two cache loaders above, this does not empty the bitmap for an index outside the
  // list; the result 0 is the only sign.
  return frame ? LoadFramePreviewOf(*frame, bitmap, flags, EasyFrameCacheStyle()) : 0;
}

}  // namespace easy

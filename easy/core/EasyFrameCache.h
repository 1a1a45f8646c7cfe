// The easy-mode program's cache bitmaps of its frames: the main program's
// frame cache run on this program's frame table in its own style. Only the
// half-resolution prescan and index thumbnail are written, into
// "Prefs\EasyScan\Cache"; thumbnails are 132 pixels wide; the loaders read
// the form of the half-size preference (word 90), enhance by word 12 and
// correct without the unsharp mask.
#pragma once

#include <windows.h>

#include <cstdint>

#include "FilmCodes.h"
#include "FrameCache.h"

class CDib;

namespace easy {

inline constexpr int32_t kIndexThumbnailWidth = 132;

const FrameCacheStyle& EasyFrameCacheStyle();

// The frame's index (-1 for a negative number or no such frame, or when
// the file could not be written: the user has then been told).
int SavePrescanToCache(FilmFormatCode format, int32_t frameNumber, const CDib& prescan);
// Nothing for an index outside the list or an empty bitmap.
void StoreIndexThumbnail(FilmFormatCode format, int index, const CDib& picture, BOOL crop);

// 1 when loaded; the bitmap loses what it held first.
int LoadPrescanCacheBitmap(FilmFormatCode format, int index, CDib& bitmap);
int LoadCropViewCacheBitmap(FilmFormatCode format, int index, CDib& bitmap);
// The full (IDX) and the half-resolution (IDX_S) index picture, else the
// format's placeholder unless noPlaceholder is set.
int LoadIndexImage(FilmFormatCode format, int index, CDib& bitmap, BOOL noPlaceholder);
int LoadIndexCacheBitmap(FilmFormatCode format, int index, CDib& bitmap, BOOL noPlaceholder);
// Either form, then the frame's flips and rotation.
int LoadIndexThumbnail(FilmFormatCode format, int index, CDib& bitmap, BOOL fullForm, BOOL noPlaceholder);
// The frame's prescan (or crop view) with the FramePreviewFlags applied.
int LoadFramePreview(FilmFormatCode format, int index, CDib& bitmap, int flags);

}  // namespace easy

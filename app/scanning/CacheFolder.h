// The cache folder of the easy-mode program and the launcher, and the names
// of a frame's cache bitmaps in it. Each program names the folder in its
// own string 9040 (the easy-mode program "Prefs\EasyScan\Cache", the
// launcher the main program's "Prefs\Standard\Cache"); the bitmaps carry
// the same names in both.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CString.h"
#include "FilmCodes.h"
#include "FrameCache.h"

// The data folder joined with the prefix and the folder of string 9040
// ("Cache" when it is empty), every missing level created.
CString MakeCacheFolder(const char* prefix);
// The cache bitmap of a frame in that folder (CacheBitmapNameIn).
CString GetCacheBitmapName(FrameCacheBitmap kind, FilmFormatCode format, int32_t frameNumber, bool halfSize);
// The same for the frame's format and number: the name function of a
// FrameCacheStyle.
CString GetFrameCacheBitmapName(FrameCacheBitmap kind, const CFilmFrame& frame, bool halfSize);
// Deletes both sizes of a frame's cache bitmap of the kind that exist.
void DeleteFrameCacheBitmaps(FrameCacheBitmap kind, FilmFormatCode format, int32_t frameNumber);
// The same for every kind.
void DeleteAllFrameCacheBitmaps(FilmFormatCode format, int32_t frameNumber);

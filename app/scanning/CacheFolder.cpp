#include "CacheFolder.h"

#include <string>

#include "FilmFrame.h"
#include "FilmSelection.h"
#include "PathUtilities.h"
#include "ScanningStrings.h"

namespace {

constexpr char kDefaultCacheFolder[] = "Cache";

// Creates every missing level of `relative` below the data folder `home`
// (which ends with a backslash), not the data folder itself: that is made
// at start only, and one gone since (a network folder away) is told at the
// failure it brings rather than made anew, empty, without the installed
// files the scanner library reads from it.
void CreateFolderLevels(const CString& home, const CString& relative) {
  const std::string& text = relative.Str();
  for (size_t at = text.find('\\'); at != std::string::npos; at = text.find('\\', at + 1))
    CreateDirectoryA((home + text.substr(0, at).c_str()).c_str(), nullptr);
  CreateDirectoryA((home + relative).c_str(), nullptr);
}

}  // namespace

CString MakeCacheFolder(const char* prefix) {
  CString relative;
  relative.LoadString(IDS_CACHE_FOLDER);
  if (relative.IsEmpty()) relative = kDefaultCacheFolder;
  CString home;
  GetHomeFolder(home);
  const CString folder = JoinPath(home, CString(prefix) + relative);
  CreateFolderLevels(home, CString(prefix) + relative);
  return folder;
}

CString GetCacheBitmapName(FrameCacheBitmap kind, FilmFormatCode format, int32_t frameNumber, bool halfSize) {
  return CacheBitmapNameIn(MakeCacheFolder("").c_str(), kind, format, frameNumber, halfSize);
}

CString GetFrameCacheBitmapName(FrameCacheBitmap kind, const CFilmFrame& frame, bool halfSize) {
  return GetCacheBitmapName(kind, frame.GetFilmFormat(), frame.GetFrameNumber(), halfSize);
}

void DeleteFrameCacheBitmaps(FrameCacheBitmap kind, FilmFormatCode format, int32_t frameNumber) {
  for (bool half : {false, true}) {
    const CString path = GetCacheBitmapName(kind, format, frameNumber, half);
    if (!path.IsEmpty() && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) DeleteFileA(path);
  }
}

void DeleteAllFrameCacheBitmaps(FilmFormatCode format, int32_t frameNumber) {
  DeleteCacheBitmapsOfNumberIn(MakeCacheFolder("").c_str(), format, frameNumber);
}

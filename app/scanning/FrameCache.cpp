/*
 * Keeps the prescan, crop view and index thumbnail of film frames as bitmap files, and builds
 * previews, index sheets and index files from them. A picture is found by a name made from its
 * kind, size, frame number and format, so the files outlast the frame objects. Stores go through
 * StoreCacheBitmap, which keeps a copy in memory when the file cannot be written; loads go through
 * LoadFrameCacheBitmap, which asks the copies in memory before the disk. Functions that take a
 * format and an index hold the recursive FilmHolderLock while they use the frame; those that take
 * a CFilmFrame leave the locking to their caller.
 */
#include "FrameCache.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "CorrectionEngine.h"
#include "Dib.h"
#include "EnhanceBridge.h"
#include "FileFields.h"
#include "FilmHolderTable.h"
#include "FilmSelection.h"
#include "Handles.h"
#include "ImageTypes.h"
#include "JpegGlue.h"
#include "PathUtilities.h"
#include "Preferences.h"
#include "QS_Varo88_2_res.h"
#include "Rotation.h"
#include "ScannerDiscovery.h"
#include "ScannerMessages.h"
#include "Scanner.h"
#include "ScanningStrings.h"

namespace {

// Resolution handed to the writers of cache bitmaps and of the JPEG thumbnails in index files; the
// pixel sizes do not depend on it.
constexpr float kCacheDotsPerInch = 96.0f;
constexpr float kSheetDotsPerInch = 300.0f;
constexpr int32_t kIndexJpegQuality = 100;
constexpr int kSheetMaxColumns = 6;
// Margin, gaps and footer belong together. A cell takes its width plus 100, so behind the last
// column 100 - 50 = 50 pixels stay free, as much as on the left. Below the last row 70 - 50 = 20
// stay free, and the footer of 30 makes that 50 too. Changing one of them alone puts the sheet off
// centre.
constexpr int kSheetMargin = 50;
constexpr int kSheetCellGapX = 100;
constexpr int kSheetCellGapY = 70;
constexpr int kSheetFooter = 30;
constexpr char kIndexFileTag[] = "Windows";
// Length of both header texts of an index file. WriteIndexFile and ParseIndexFile must use the
// same value, and files already saved can no longer be read after a change.
constexpr uint16_t kIndexHeaderText = 15;

// Read anew at each call, so a changed preference counts from the next load; SaveFramePrescan in
// the main style has both sizes ready for it.
bool SmallPreviews() { return GetPreferences().Word(kPrefSmallPrescan) != 0; }

// The name of the frame's bitmap in the main program's cache folder.
CString CacheName(FrameCacheBitmap kind, const CFilmFrame& frame, bool halfSize) {
  // The folder is worked out again for each name, so a changed home folder or a blocked cache
  // folder is noticed at once. The number in the name is the frame's own and not its list index,
  // so reversing the list leaves the files valid.
  return CacheBitmapNameIn(GetCacheFolder(), kind, frame.GetFilmFormat(), frame.GetFrameNumber(), halfSize);
}

// The frame at the index of the format's list, null outside it. Callers
// hold the table's lock while they use it.
CFilmFrame* FrameAt(FilmFormatCode format, int index) {
  // Index -1 gives null here; the meaning "all frames" exists only in ForIndexOrAll.
  FilmFrameList* list = GetFrameList(format);
  if (!list || index < 0 || size_t(index) >= list->size()) return nullptr;
  return (*list)[size_t(index)].get();
}

// Calls fn for one frame, or with index -1 for the whole list; other indexes outside the list and
// formats without a list do nothing. The lock is held during the calls, so fn may use the table
// again on the same thread but must not change the list being walked.
template <class Fn>
void ForIndexOrAll(FilmFormatCode format, int index, Fn fn) {
  FilmHolderLock lock;
  FilmFrameList* list = GetFrameList(format);
  if (!list) return;
  if (index == -1) {
    for (auto& frame : *list) fn(*frame);
  } else if (CFilmFrame* frame = FrameAt(format, index)) {
    fn(*frame);
  }
}

// Replaces the DIB's bitmap by the other's.
void TakeBitmap(CDib& into, CDib& from) { into.Attach(static_cast<HBITMAP>(from.Detach())); }

// ERROR_SUCCESS, or the system's error for a file that could not be
// created or written; a file written in part is removed.
DWORD SaveDibFile(const CDib& dib, const char* path, float dotsPerInch) {
  CFile file;
  CFileException opened;
  // modeCreate empties a file that is already there, so from here on the former picture is lost
  // even when the write fails.
  if (!file.Open(path, CFile::modeCreate | CFile::modeWrite, &opened))
    return opened.m_lOsError ? DWORD(opened.m_lOsError) : DWORD(ERROR_CANNOT_MAKE);
  // The first error is the one returned. It is read straight after the write, because Close can
  // change the thread's last error, and a failure without a code becomes ERROR_WRITE_FAULT so that
  // it cannot pass for success.
  DWORD error = ERROR_SUCCESS;
  if (!dib.WriteBmp(file, dotsPerInch)) error = GetLastError() ? GetLastError() : DWORD(ERROR_WRITE_FAULT);
  try {
    file.Close();
  } catch (const CFileException& e) {
    if (error == ERROR_SUCCESS) error = e.m_lOsError ? DWORD(e.m_lOsError) : DWORD(ERROR_WRITE_FAULT);
  }
  // Comes after Close, since Windows does not delete a file that is still open without delete
  // sharing.
  if (error != ERROR_SUCCESS) DeleteFileA(path);
  return error;
}

// Cache bitmaps whose files could not be written (a folder or a read-only
// file in their place, a cache folder that cannot take files), kept in
// memory for this run so that thumbnails and previews still show and the
// scan goes on; a later file written or deleted under the same name ends
// the copy. A few bitmaps a frame at most: the names are the frames'.
class KeptBitmaps {
public:
  void Keep(const char* path, const CDib& dib) {
    // The pixels are copied before the lock is taken, so other threads do not wait for it. When
    // the copy fails, the older entry of that name is dropped as well, because it would show a
    // picture that is out of date.
    auto copy = std::make_unique<CDib>(dib);
    std::lock_guard<std::mutex> hold(m_lock);
    if (copy->IsValid())
      m_kept[path] = std::move(copy);
    else
      m_kept.erase(path);
  }
  void Forget(const char* path) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_kept.erase(path);
  }
  bool Has(const char* path) {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_kept.count(path) != 0;
  }
  bool Recall(const char* path, CDib& dib) {
    // The copy is made under the lock, since Keep or Forget on another thread could free the kept
    // bitmap meanwhile. The caller's DIB is replaced only after the copy proved valid, so on false
    // it is as it was.
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_kept.find(path);
    if (found == m_kept.end()) return false;
    CDib copy(*found->second);
    if (!copy.IsValid()) return false;
    TakeBitmap(dib, copy);
    return true;
  }

private:
  std::mutex m_lock;
  std::map<std::string, std::unique_ptr<CDib>> m_kept;
};

// Created at the first call, which C++ makes safe between threads, and shared by the whole
// process.
KeptBitmaps& Kept() {
  static KeptBitmaps kept;
  return kept;
}

// Windows has two codes for a full disk, and either can come back from a write.
bool DiskFull(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

// Writes a cache bitmap; one whose file cannot be written is kept in memory
// instead. False only for a full disk, which the user is to be told of.
bool StoreCacheBitmap(const CDib& dib, const char* path) {
  const DWORD error = SaveDibFile(dib, path, kCacheDotsPerInch);
  if (error == ERROR_SUCCESS) {
    // The file is now the newer picture. A copy left in memory would win over it, because
    // LoadFrameCacheBitmap asks Kept() before the disk.
    Kept().Forget(path);
    return true;
  }
  // Also done for a full disk: the picture still shows in this run although the result is false.
  Kept().Keep(path, dib);
  return !DiskFull(error);
}

// A cache bitmap through the reader that checks its headers against the
// file's length: a file cut short by a full disk or a crash is refused and
// the frame counts as not cached (the system's bitmap loader would read
// past the end of such a file).
bool ReadCacheBitmap(const char* path, CDib& dib) {
  CFile file;
  // Denying write sharing makes the open fail while another handle is writing the file, so a
  // picture that is half written counts as not cached.
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return false;
  return dib.Read(file) != FALSE;
}

// A 24-bit copy of an 8-bit DIB (other depths: a plain copy).
void Widen(CDib& dib) {
  if (dib.GetBitCount() == 8) ConvertDibGray8To24(dib);
}

// Null while there is no current scanner; the storing functions then return without doing
// anything.
CScanner* Scanner() { return GetCurrentScanner(); }

}  // namespace

// ---- Folder and names ------------------------------------------------------

CString GetCacheFolder() {
  CString home, folder;
  GetHomeFolder(home);
  folder.LoadString(IDS_CACHE_FOLDER);
  // Stands in when the string resource cannot be loaded; an empty name would put the bitmaps
  // straight into the home folder.
  if (folder.IsEmpty()) folder = "Cache";
  // The home folder ends in a backslash and the result does not; CacheBitmapNameIn adds the
  // separator.
  const CString path = home + folder;
  if (!PathEntryExists(path)) CreateDirectoryA(path, nullptr);
  const DWORD attributes = GetFileAttributesA(path);
  // A folder that could not be created is returned all the same: writes into it fail, and
  // StoreCacheBitmap then keeps the bitmaps in memory.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return path;
  // A file in the cache folder's place is left as it is (it may be the
  // user's); this run keeps its caches in the temporary folder instead, so
  // that thumbnails and previews still show. They are not found again by
  // the next run, which scans anew.
  char temporary[MAX_PATH];
  const DWORD length = GetTempPathA(sizeof temporary, temporary);
  // GetTempPathA returns 0 on failure and the size it needs when the buffer is too small; in both
  // cases the buffer holds no usable path.
  if (length == 0 || length >= sizeof temporary) return path;
  const CString substitute = CString(temporary) + "QS_Varo88_2 Cache";
  if (!PathEntryExists(substitute)) CreateDirectoryA(substitute, nullptr);
  return substitute;
}

// Builds the file name for a kind, size, format and frame number. Frame 7 as a full-size prescan
// gives PRE07_ and the format's short name, at half size PRE_S_07_; numbers above 99 simply take
// more digits. A kind without a row gives an empty name, which the loading and deleting functions
// take as no file. Caches on disk are found by these patterns, so changing one orphans the
// existing files.
CString CacheBitmapNameIn(const char* folder, FrameCacheBitmap kind, FilmFormatCode format,
                          int32_t frameNumber, bool halfSize) {
  struct Patterns {
    FrameCacheBitmap kind;
    const char* full;
    const char* halfSize;
  };
  static constexpr Patterns kPatterns[] = {
      {FrameCacheBitmap::Prescan, "%s\\PRE%2.2d_%s.bmp", "%s\\PRE_S_%2.2d_%s.bmp"},
      {FrameCacheBitmap::CropView, "%s\\TRIM%2.2d_%s.bmp", "%s\\TRIM_S_%2.2d_%s.bmp"},
      {FrameCacheBitmap::Index, "%s\\IDX%2.2d_%s.bmp", "%s\\IDX_S_%2.2d_%s.bmp"},
  };
  CString name;
  for (const Patterns& row : kPatterns)
    if (row.kind == kind)
      name.Format(halfSize ? row.halfSize : row.full, folder, int(frameNumber), GetFilmFormatShortName(format));
  return name;
}

CString GetPrescanCacheName(const CFilmFrame& frame, bool small) {
  return CacheName(FrameCacheBitmap::Prescan, frame, small);
}
CString GetCropViewCacheName(const CFilmFrame& frame, bool small) {
  return CacheName(FrameCacheBitmap::CropView, frame, small);
}
CString GetIndexCacheName(const CFilmFrame& frame) { return CacheName(FrameCacheBitmap::Index, frame, false); }
CString GetSmallIndexCacheName(const CFilmFrame& frame) { return CacheName(FrameCacheBitmap::Index, frame, true); }

// A null or empty path and a folder of that name all count as no file.
BOOL FileExists(const char* path) {
  if (!path || !*path) return FALSE;
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) ? TRUE : FALSE;
}

void DeleteFileIfExists(const char* path) {
  if (!path || !*path) return;
  // Done before looking for the file, because a copy is kept exactly when its file could not be
  // written. The copies in WrittenPrescans need no call: they are dropped once the file's size or
  // time no longer fits.
  Kept().Forget(path);
  if (FileExists(path)) DeleteFileA(path);
}

// Tells that something is stored, not that it can be read: a bitmap file cut short exists here,
// yet LoadFrameCacheBitmap returns 0 for it.
BOOL CacheBitmapExists(const char* path) {
  return path && *path && (FileExists(path) || Kept().Has(path)) ? TRUE : FALSE;
}

namespace {

// Shared by the three queries below, which differ in the name they look for. An index outside the
// list, -1 included, gives 0.
int CacheExists(FilmFormatCode format, int index, CString (*name)(const CFilmFrame&)) {
  FilmHolderLock lock;
  const CFilmFrame* frame = FrameAt(format, index);
  return frame && CacheBitmapExists(name(*frame)) ? 1 : 0;
}

}  // namespace

int PrescanCacheExists(FilmFormatCode format, int index) {
  // Looks for the size the preference selects now; the other size may exist while this gives 0.
  return CacheExists(format, index, [](const CFilmFrame& f) { return GetPrescanCacheName(f, SmallPreviews()); });
}
int CropViewCacheExists(FilmFormatCode format, int index) {
  return CacheExists(format, index, [](const CFilmFrame& f) { return GetCropViewCacheName(f, SmallPreviews()); });
}
int IndexThumbnailCacheExists(FilmFormatCode format, int index) {
  return CacheExists(format, index, [](const CFilmFrame& f) { return GetSmallIndexCacheName(f); });
}

int AllIndexThumbnailsExist(FilmFormatCode format) {
  FilmHolderLock lock;
  const FilmFrameList* list = GetFrameList(format);
  // An empty list gives 0, so a format without frames does not count as fully scanned.
  if (!list || list->empty()) return 0;
  for (const auto& frame : *list)
    if (!CacheBitmapExists(GetSmallIndexCacheName(*frame))) return 0;
  return 1;
}

// ---- Deleting --------------------------------------------------------------

void DeleteIndexCacheFiles(FilmFormatCode format, int index) {
  // Removes the small thumbnail alone, the one StoreFrameThumbnail writes; the full-size index
  // name is covered by DeleteCacheBitmapsOfNumberIn.
  ForIndexOrAll(format, index, [](CFilmFrame& f) { DeleteFileIfExists(GetSmallIndexCacheName(f)); });
}

void DeletePrescanCacheFiles(FilmFormatCode format, int index) {
  ForIndexOrAll(format, index, [](CFilmFrame& f) {
    // Both sizes go, whatever the preference says now; otherwise switching it later would bring an
    // outdated picture back.
    DeleteFileIfExists(GetPrescanCacheName(f, true));
    DeleteFileIfExists(GetPrescanCacheName(f, false));
  });
}

void DeleteCropViewCacheFiles(FilmFormatCode format, int index) {
  ForIndexOrAll(format, index, [](CFilmFrame& f) {
    DeleteFileIfExists(GetCropViewCacheName(f, false));
    DeleteFileIfExists(GetCropViewCacheName(f, true));
  });
}

void DeleteApsPrescanAndCropCaches() {
  DeletePrescanCacheFiles(kFormatAps, -1);
  DeleteCropViewCacheFiles(kFormatAps, -1);
}

void DeletePrescanCacheByNumber(FilmFormatCode format, int32_t frameNumber) {
  FilmHolderLock lock;
  const int index = FindFrameIndexByNumber(format, frameNumber);
  // The test is needed because DeletePrescanCacheFiles takes -1 for every frame: an unknown number
  // would otherwise clear the prescans of the whole format.
  if (index >= 0) DeletePrescanCacheFiles(format, index);
}

// The value is a list index and goes on unchanged, without a search by frame number; -1 therefore
// means every frame.
void DeleteIndexThumbnailByNumber(FilmFormatCode format, int index) { DeleteIndexCacheFiles(format, index); }

// Works from the number alone, so it can clear up after a frame that is no longer in any list.
// Three kinds in two sizes make six names for each number.
void DeleteCacheBitmapsOfNumberIn(const char* folder, FilmFormatCode format, int32_t frameNumber) {
  for (FrameCacheBitmap kind : {FrameCacheBitmap::Prescan, FrameCacheBitmap::CropView, FrameCacheBitmap::Index})
    for (bool half : {false, true}) DeleteFileIfExists(CacheBitmapNameIn(folder, kind, format, frameNumber, half));
}

void DeleteCacheBitmapsOfNumber(FilmFormatCode format, int32_t frameNumber) {
  DeleteCacheBitmapsOfNumberIn(GetCacheFolder(), format, frameNumber);
}

// ---- Placeholders ----------------------------------------------------------

BOOL LoadPlaceholderThumbnail(FilmFormatCode format, CDib& dib) {
  const SIZE size{105, IsApsFormat(format) ? 60 : 70};
  // A plain grey shading, lighter towards the top.
  std::vector<uint8_t> bits(size_t(((size.cx * 3 + 3) & ~3) * size.cy));
  // Rows of a DIB are padded to a multiple of four bytes: 105 pixels take 315 bytes and so a
  // stride of 316.
  const size_t stride = size_t((size.cx * 3 + 3) & ~3);
  for (LONG y = 0; y < size.cy; ++y) {  // bottom-up rows
    // Row 0 is the bottom one and gets 160; the top row, 69 of 70, gets 160 + 48 = 208.
    const uint8_t grey = uint8_t(160 + 48 * y / (size.cy - 1));
    std::memset(bits.data() + size_t(y) * stride, grey, size_t(size.cx) * 3);
  }
  return dib.Create(size, 24, bits.data(), nullptr, RGB(255, 255, 255));
}

// ---- Styles ----------------------------------------------------------------

namespace {

// The prescan files last written (the normal and the small one), kept in
// memory: while a prescan grows the crop page reloads its preview after
// every store, and reading back and parsing a file just written costs more
// than writing it. A kept copy stands for its file only while the file is
// still the one written (same size and time of last write); a file deleted
// or written by anyone else is read from disk again.
class WrittenPrescans {
public:
  void Remember(const char* path, const CDib& dib) {
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    // Reads size and time from the disk, so it must run after the file has been written and
    // closed. A file that is gone is not remembered.
    if (!dib.IsValid() || !GetFileAttributesExA(path, GetFileExInfoStandard, &attributes)) return;
    std::lock_guard<std::mutex> hold(m_lock);
    // The copy goes into the bitmap of the older copy of the same file
    // where there is one, else into the entry written longest ago: a new
    // bitmap of a prescan's size costs a page fault every 4 KB, a few
    // milliseconds on some systems, where a copy into one in use does not.
    Entry* entry = nullptr;
    for (Entry& e : m_entries)
      if (e.path == path) entry = &e;
    if (!entry) {
      entry = &m_entries[m_next];
      // The entries are replaced in turn, which lets the normal and the small prescan of one store
      // stand side by side.
      m_next = (m_next + 1) % kEntries;
    }
    // Cleared before the pixels change and set again at the end, so an entry whose copy failed
    // matches no path.
    entry->path.clear();
    if (!CopyInto(entry->dib, dib)) return;
    entry->path = path;
    entry->attributes = attributes;
  }
  bool Recall(const char* path, CDib& dib) {
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    // Asked from the disk at every call; this is what uncovers a file that was deleted or
    // rewritten elsewhere.
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &attributes)) return false;
    std::lock_guard<std::mutex> hold(m_lock);
    for (Entry& e : m_entries) {
      if (!e.dib || e.path != path) continue;
      const WIN32_FILE_ATTRIBUTE_DATA& a = e.attributes;
      // A mismatch ends the search, and the caller goes on to read the file itself. A rewrite of
      // equal length is still told apart by its time.
      if (a.nFileSizeLow != attributes.nFileSizeLow || a.nFileSizeHigh != attributes.nFileSizeHigh ||
          CompareFileTime(&a.ftLastWriteTime, &attributes.ftLastWriteTime) != 0)
        return false;
      // Tries the caller's own bitmap first and makes a new one only when size or depth differ.
      // When false is returned, the caller's DIB has not been touched.
      if (CopyPixelsInto(dib, *e.dib)) return true;
      CDib copy(*e.dib);
      if (!copy.IsValid()) return false;
      TakeBitmap(dib, copy);
      return true;
    }
    return false;
  }

private:
  // The pixels into a bitmap of the same size and depth (without a colour
  // table), which stays; false, with `to` untouched, for any other.
  static bool CopyPixelsInto(CDib& to, const CDib& from) {
    const SIZE size = from.GetSize();
    // With equal strides one memcpy takes all rows including their padding. At 8 bits or less the
    // pixels are indexes into a colour table, which would not be copied with them.
    if (!to.IsDibSection() || !from.IsDibSection() || to.GetSize().cx != size.cx || to.GetSize().cy != size.cy ||
        to.GetBitCount() != from.GetBitCount() || to.GetStride() != from.GetStride() || from.GetBitCount() <= 8)
      return false;
    std::memcpy(to.GetBits(), from.GetBits(), size_t(from.GetStride()) * size_t(size.cy));
    return true;
  }

  // The bitmap into `to`, reusing its bitmap where the size and depth allow.
  static bool CopyInto(std::unique_ptr<CDib>& to, const CDib& from) {
    if (to && CopyPixelsInto(*to, from)) return true;
    to = std::make_unique<CDib>(from);
    if (to->IsValid()) return true;
    // Leaves null instead of an invalid bitmap, which Recall relies on when it skips entries
    // without one.
    to.reset();
    return false;
  }

  // One entry for each of the two files SaveFramePrescan writes; with a single one the small
  // prescan would push out the normal one at every store.
  static constexpr int kEntries = 2;
  struct Entry {
    std::string path;
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    std::unique_ptr<CDib> dib;
  };
  std::mutex m_lock;
  Entry m_entries[kEntries];
  int m_next = 0;
};

WrittenPrescans& Written() {
  static WrittenPrescans written;
  return written;
}

CString MainCacheName(FrameCacheBitmap kind, const CFilmFrame& frame, bool halfSize) {
  switch (kind) {
    case FrameCacheBitmap::Prescan: return GetPrescanCacheName(frame, halfSize);
    case FrameCacheBitmap::CropView: return GetCropViewCacheName(frame, halfSize);
    // Leaves the switch so that the index names below also serve as the way out for any other
    // value.
    case FrameCacheBitmap::Index: break;
  }
  return halfSize ? GetSmallIndexCacheName(frame) : GetIndexCacheName(frame);
}

bool MainEnhancePreviews() { return GetPreferences().Word(kPrefAutoEnhance) != 0; }

BOOL MainThumbnailCrop(CScanner& scanner, const CFrameSetting& setting, const BitmapView& bitmap, RECT* crop) {
  return scanner.DetectCropArea(setting, bitmap, crop, FALSE);
}

}  // namespace

const FrameCacheStyle& MainFrameCacheStyle() {
  // The values go by position and must follow the order of the members of FrameCacheStyle. The
  // preference functions are stored and not their results, so each load sees the current setting;
  // the width 0 selects the scanner's own thumbnail size.
  static const FrameCacheStyle style = {MainCacheName,     false, SmallPreviews, MainEnhancePreviews, 0,
                                        MainThumbnailCrop, true};
  return style;
}

SIZE FixedWidthThumbnailSize(SIZE picture, int32_t width) {
  if (picture.cx <= 0 || picture.cy <= 0 || width <= 0) return {0, 0};
  // Keeps the proportions and rounds down: 3000 by 2000 at width 105 gives 70. A strip of 1000 by
  // 3 would give 0 and is raised to 1, since a bitmap needs at least one row. The product is
  // formed in double because it could overflow 32 bits.
  const auto height = int32_t(double(picture.cy) * double(width) / double(picture.cx));
  return {width, std::max(height, 1)};
}

// ---- Loading ---------------------------------------------------------------

int LoadFrameCacheBitmap(const CFilmFrame& frame, FrameCacheBitmap kind, bool halfSize, CDib& dib,
                         const FrameCacheStyle& style) {
  // Three sources are asked in turn: the prescans just written, the bitmaps kept in memory, then
  // the file.
  const CString path = style.name(kind, frame, halfSize);
  // A prescan just written goes into the caller's bitmap when that has its
  // size already (a page that reloads its preview keeps one): no new bitmap
  // to be faulted in.
  if (!path.IsEmpty() && kind == FrameCacheBitmap::Prescan && Written().Recall(path, dib)) return 1;
  // Comes before the file, because a file under this name may be an old one that could not be
  // replaced.
  if (!path.IsEmpty() && Kept().Recall(path, dib)) return 1;
  // Not earlier, since the recall above may reuse the caller's bitmap. From here on a failed load
  // leaves no former picture behind.
  dib.DeleteObject();
  if (path.IsEmpty()) return 0;
  return ReadCacheBitmap(path, dib) ? 1 : 0;
}

int LoadFrameIndexBitmap(const CFilmFrame* frame, FilmFormatCode format, bool halfSize, CDib& dib,
                         BOOL noPlaceholder, const FrameCacheStyle& style) {
  dib.DeleteObject();
  if (frame && LoadFrameCacheBitmap(*frame, FrameCacheBitmap::Index, halfSize, dib, style)) return 1;
  if (noPlaceholder) return 0;
  // A placeholder also returns 1, so a caller that must tell it from a real thumbnail has to pass
  // noPlaceholder. A null frame comes straight here.
  return style.placeholder(format, dib) ? 1 : 0;
}

int LoadFramePreviewOf(const CFilmFrame& frame, CDib& dib, int flags, const FrameCacheStyle& style) {
  // The crop view is taken only while the frame is in its zoom preview; otherwise the flag is
  // ignored and the prescan is loaded.
  const bool cropView = (flags & kPreviewCropView) && frame.IsZoomPreview();
  if (!LoadFrameCacheBitmap(frame, cropView ? FrameCacheBitmap::CropView : FrameCacheBitmap::Prescan,
                            style.halfSizePreviews(), dib, style))
    return 0;
  // Flip comes before rotation, as in LoadIndexThumbnail, and both before the crop, whose
  // rectangle is applied to the picture as turned. Another order would show a different part or
  // orientation.
  if (flags & kPreviewFlip) dib.Flip(frame.GetFlipH(), frame.GetFlipV());
  if ((flags & kPreviewRotate) && frame.GetRotation()) dib.Rotate(frame.GetRotation());
  if (flags & kPreviewCrop) {
    const RECT crop = frame.GetCropRect();
    const SIZE size = dib.GetSize();
    // A rectangle that covers the whole picture needs no copy, and an empty one means no crop.
    // When the copy fails, the preview stays uncropped.
    const bool whole = crop.left <= 0 && crop.top <= 0 && crop.right >= size.cx && crop.bottom >= size.cy;
    if (crop.right > crop.left && crop.bottom > crop.top && !whole) {
      CDib part;
      const RECT target{0, 0, crop.right - crop.left, crop.bottom - crop.top};
      if (part.CopyFromRect(dib, target, crop, 0, TRUE)) TakeBitmap(dib, part);
    }
  }
  // Both steps work in place: the bitmap is its own destination.
  if ((flags & kPreviewEnhance) && style.enhancePreviews()) EnhanceDib(dib, dib, frame.GetEnhancement().m_flags);
  if (flags & kPreviewCorrect) {
    // A local copy, so the sharpening changes made for the preview do not reach the frame's own
    // settings.
    CCorrection correction;
    correction = frame.GetCorrection();
    if (!style.sharpenPreviews) correction.m_unsharpAmount = 0;
    const SIZE shown = dib.GetSize();
    const RECT crop = frame.GetCropRect();
    // The output covers just the crop, so its long side is the one to compare. A picture already
    // cropped, or a frame without a crop, gives its own long side. If 600 by 400 is shown in full
    // with a crop of 300 by 200, the side is 300 and not 600.
    const bool cropped = (flags & kPreviewCrop) || crop.right <= crop.left || crop.bottom <= crop.top;
    ScaleUnsharpForPreview(correction, frame,
                           cropped ? std::max(shown.cx, shown.cy)
                                   : std::max(crop.right - crop.left, crop.bottom - crop.top));
    ApplyCorrectionToDib(IsColorFilm(frame.GetFilmType()) ? TRUE : FALSE, dib, dib, frame.GetMeanLuminance(),
                         correction);
  }
  return 1;
}

void ScaleUnsharpForPreview(CCorrection& correction, const CFilmFrame& frame, int32_t previewSide) {
  const GeometryRequest& g = frame.GetFrameSetting().m_area.Geometry();
  const uint32_t finalSide = std::max(g.pixelWidth, g.pixelHeight);
  // Without a usable size the correction keeps the references it came with. The upper limit is
  // there because a larger value would turn negative in the conversion to int32_t.
  if (previewSide <= 0 || finalSide == 0 || finalSide > uint32_t(INT32_MAX)) return;
  correction.m_previewReferenceWidth = previewSide;
  correction.m_outputReferenceWidth = int32_t(finalSide);
}

int LoadPrescanCacheBitmap(FilmFormatCode format, int index, CDib& dib) {
  FilmHolderLock lock;
  const CFilmFrame* frame = FrameAt(format, index);
  if (!frame) {
    dib.DeleteObject();
    return 0;
  }
  // The DIB goes on with its bitmap still in it, so that a prescan just written can be copied into
  // it in place.
  return LoadFrameCacheBitmap(*frame, FrameCacheBitmap::Prescan, SmallPreviews(), dib, MainFrameCacheStyle());
}

int LoadCropViewCacheBitmap(FilmFormatCode format, int index, CDib& dib) {
  FilmHolderLock lock;
  const CFilmFrame* frame = FrameAt(format, index);
  dib.DeleteObject();
  return frame ? LoadFrameCacheBitmap(*frame, FrameCacheBitmap::CropView, SmallPreviews(), dib,
                                      MainFrameCacheStyle())
               : 0;
}

int LoadIndexCacheBitmap(FilmFormatCode format, int index, CDib& dib, BOOL noPlaceholder) {
  FilmHolderLock lock;
  // Outside the list the frame is null, which yields the format's placeholder unless noPlaceholder
  // is set.
  return LoadFrameIndexBitmap(FrameAt(format, index), format, true, dib, noPlaceholder, MainFrameCacheStyle());
}

int LoadIndexThumbnail(FilmFormatCode format, int index, CDib& dib, BOOL noPlaceholder) {
  FilmHolderLock lock;
  const CFilmFrame* frame = FrameAt(format, index);
  // Unlike LoadIndexCacheBitmap, an index outside the list gives no placeholder here, and the DIB
  // is left as it was.
  if (!frame) return 0;
  if (!LoadIndexCacheBitmap(format, index, dib, noPlaceholder)) return 0;
  // StoreFrameThumbnail applies no orientation, so it is applied at each load and turning a frame
  // needs no new thumbnail. A placeholder is turned in the same way.
  dib.Flip(frame->GetFlipH(), frame->GetFlipV());
  if (frame->GetRotation()) dib.Rotate(frame->GetRotation());
  return 1;
}

int LoadFramePreview(FilmFormatCode format, int index, CDib& dib, int flags) {
  FilmHolderLock lock;
  const CFilmFrame* frame = FrameAt(format, index);
  return frame ? LoadFramePreviewOf(*frame, dib, flags, MainFrameCacheStyle()) : 0;
}

// ---- Writing ---------------------------------------------------------------

bool SaveFramePrescan(CFilmFrame& frame, FilmFormatCode format, CScanner& scanner, const CDib& dib,
                      const FrameCacheStyle& style) {
  if (style.halfResolutionOnly) {
    const CString small = style.name(FrameCacheBitmap::Prescan, frame, true);
    if (!small.IsEmpty()) {
      // The old picture goes before the new one is made, so a failed conversion leaves the frame
      // uncached instead of showing the previous scan.
      DeleteFileIfExists(small);
      CDib reduced;
      // A picture that cannot be drawn is not cached; the scan goes on.
      if (scanner.ConvertBitmapRect(dib, reduced, scanner.HalvePair(dib.GetSize())) &&
          !StoreCacheBitmap(reduced, small)) {
        ShowProgramMessage(IDS_DISK_SPACE);
        return false;
      }
    }
    // Measured on the full picture, not on the reduced one; LoadFramePreviewOf hands the value to
    // the correction.
    frame.SetMeanLuminance(uint8_t(AverageLuminance(dib)));
    return true;
  }
  bool luminanceSet = false;
  // A zoom preview is stored under the crop view's names and leaves the prescan of the whole frame
  // in place, so that it can be shown again afterwards.
  if (frame.IsZoomPreview()) {
    const CString normal = style.name(FrameCacheBitmap::CropView, frame, false);
    DeleteFileIfExists(normal);
    // Crop views are stored with 24 bits. The widened copy also serves for the luminance, and the
    // flag then keeps the last step from measuring a second time.
    if (dib.GetBitCount() != 24) {
      CDib wide(dib);
      Widen(wide);
      frame.SetMeanLuminance(uint8_t(AverageLuminance(wide)));
      luminanceSet = true;
      StoreCacheBitmap(wide, normal);
    } else {
      StoreCacheBitmap(dib, normal);
    }
    const CString small = style.name(FrameCacheBitmap::CropView, frame, true);
    DeleteFileIfExists(small);
    CDib reduced;
    if (scanner.ConvertBitmapRect(dib, reduced, scanner.HalvePair(dib.GetSize())))
      StoreCacheBitmap(reduced, small);
  } else {
    const CString normal = style.name(FrameCacheBitmap::Prescan, frame, false);
    DeleteFileIfExists(normal);
    // False means a full disk. The store ends here, before the small prescan and the frame's
    // luminance are renewed.
    if (!StoreCacheBitmap(dib, normal)) {
      ShowProgramMessage(IDS_DISK_SPACE);
      return false;
    }
    // A kept copy means the file was not written, so whatever lies under that name is not this
    // picture and must not be remembered as its file.
    if (!Kept().Has(normal)) Written().Remember(normal, dib);
    const CString small = style.name(FrameCacheBitmap::Prescan, frame, true);
    DeleteFileIfExists(small);
    CDib reduced;
    // The small prescan takes its size from the scanner's scaled maximum for the format, whereas
    // the small crop view above is half of the picture itself.
    if (scanner.ConvertBitmapRect(dib, reduced, scanner.GetMaxImageSizeScaled(format, TRUE))) {
      if (!StoreCacheBitmap(reduced, small)) {
        ShowProgramMessage(IDS_DISK_SPACE);
        return false;
      }
      if (!Kept().Has(small)) Written().Remember(small, reduced);
    }
  }
  if (!luminanceSet) frame.SetMeanLuminance(uint8_t(AverageLuminance(dib)));
  return true;
}

int SavePrescanToCache(FilmFormatCode format, int32_t frameNumber, const CDib& dib) {
  if (frameNumber < 0) return -1;
  FilmHolderLock lock;
  // An unknown number needs no test of its own: FrameAt gives null for a negative index, and the
  // result is then -1, as for a missing scanner or a failed store.
  const int index = FindFrameIndexByNumber(format, frameNumber);
  CFilmFrame* frame = FrameAt(format, index);
  CScanner* scanner = Scanner();
  if (!frame || !scanner) return -1;
  return SaveFramePrescan(*frame, format, *scanner, dib, MainFrameCacheStyle()) ? index : -1;
}

void StoreFrameThumbnail(CFilmFrame& frame, FilmFormatCode format, CScanner& scanner, const CDib& dib, BOOL crop,
                         const FrameCacheStyle& style) {
  if (!dib.IsValid()) return;
  // Widening and cropping work on a copy, because the caller's picture is const and may still be
  // needed whole.
  CDib copy(dib);
  Widen(copy);
  if (crop) {
    // Points into the copy's pixels, so it must not be used after TakeBitmap has replaced them.
    const BitmapView view{copy.GetBits(), copy.GetSize().cx, copy.GetSize().cy, copy.GetBitCount(),
                          copy.GetStride()};
    RECT area{};
    // If no area is found, or an empty one, the thumbnail shows the whole picture.
    if (style.thumbnailCrop(scanner, frame.GetFrameSetting(), view, &area) && area.right > area.left &&
        area.bottom > area.top) {
      CDib part;
      if (part.CopyFromRect(copy, RECT{0, 0, area.right - area.left, area.bottom - area.top}, area, 24, TRUE))
        TakeBitmap(copy, part);
    }
  }
  const SIZE size = style.thumbnailWidth > 0 ? FixedWidthThumbnailSize(copy.GetSize(), style.thumbnailWidth)
                                             : scanner.GetThumbnailSize(format);
  const CString name = style.name(FrameCacheBitmap::Index, frame, true);
  if (name.IsEmpty()) return;
  CDib thumbnail;
  // Leaves before the old file is deleted, so a picture that cannot be converted keeps the former
  // thumbnail; the prescans are handled the other way round.
  if (!scanner.ConvertBitmapRect(copy, thumbnail, size)) return;
  DeleteFileIfExists(name);
  // The size recorded is that of the thumbnail, not of the picture it came from, and it is set
  // whether the bitmap lands in a file or in memory.
  frame.SetImageSize(thumbnail.GetSize());
  StoreCacheBitmap(thumbnail, name);
}

void StoreIndexThumbnail(FilmFormatCode format, int index, const CDib& dib, BOOL crop) {
  if (index < 0 || !dib.IsValid()) return;
  FilmHolderLock lock;
  CFilmFrame* frame = FrameAt(format, index);
  CScanner* scanner = Scanner();
  if (!frame || !scanner) return;
  StoreFrameThumbnail(*frame, format, *scanner, dib, crop, MainFrameCacheStyle());
}

// ---- Grey conversions ------------------------------------------------------

void ConvertDibToGray8(CDib& dib) {
  if (dib.GetBitCount() != 24) return;
  const SIZE size = dib.GetSize();
  RGBQUAD ramp[256];
  // Each index stands for the grey of the same value, so the pixel bytes can be read as brightness
  // directly.
  for (int i = 0; i < 256; ++i) ramp[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  CDib grey;
  // On failure the DIB keeps its 24 bits; WriteIndexFile therefore asks for the depth again before
  // it chooses the JPEG format.
  if (!grey.Create(size, 8, nullptr, ramp, RGB(255, 255, 255))) return;
  const uint8_t* from = dib.GetBits();
  uint8_t* to = grey.GetBits();
  for (LONG y = 0; y < size.cy; ++y) {
    // The strides differ, so each row is addressed by itself: 105 pixels take 316 bytes at 24 bits
    // and 108 at 8.
    const uint8_t* s = from + size_t(y) * size_t(dib.GetStride());
    uint8_t* d = to + size_t(y) * size_t(grey.GetStride());
    // The plain mean of the three channels, rounded down. The sum is formed in int and reaches 765
    // at most, so it does not overflow a byte: 255, 255 and 254 give 254.
    for (LONG x = 0; x < size.cx; ++x) d[x] = uint8_t((s[3 * x] + s[3 * x + 1] + s[3 * x + 2]) / 3);
  }
  TakeBitmap(dib, grey);
}

void ConvertDibGray8To24(CDib& dib) {
  if (dib.GetBitCount() != 8) return;
  const SIZE size = dib.GetSize();
  CDib wide;
  if (!wide.Create(size, 24, nullptr, nullptr, RGB(255, 255, 255))) return;
  const uint8_t* from = dib.GetBits();
  uint8_t* to = wide.GetBits();
  for (LONG y = 0; y < size.cy; ++y) {
    const uint8_t* s = from + size_t(y) * size_t(dib.GetStride());
    uint8_t* d = to + size_t(y) * size_t(wide.GetStride());
    // Takes the pixel value itself as the grey and does not consult the colour table, which suits
    // a plain grey ramp like the one in ConvertDibToGray8.
    for (LONG x = 0; x < size.cx; ++x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = s[x];
  }
  TakeBitmap(dib, wide);
}

// ---- Index sheet -----------------------------------------------------------

IndexSheetLayout ComputeIndexSheetLayout(int count, SIZE cell) {
  IndexSheetLayout layout{};
  // A count of 0 or less leaves everything zero; this also keeps the division below from having
  // zero columns.
  if (count <= 0) return layout;
  layout.columns = std::min(count, kSheetMaxColumns);
  // Rounds up. Eight thumbnails of 105 by 70 give 6 columns and (8 + 5) / 6 = 2 rows, so a sheet
  // of 6 * 205 = 1230 by 2 * 140 + 30 = 310. Fewer than six make the sheet narrower.
  layout.rows = (count + layout.columns - 1) / layout.columns;
  layout.sheet = SIZE{layout.columns * (cell.cx + kSheetCellGapX),
                      layout.rows * (cell.cy + kSheetCellGapY) + kSheetFooter};
  return layout;
}

namespace {

int WriteIndexSheet(FilmFormatCode format, int count, CFile& file, bool jpeg) {
  if (count <= 0) return 0;
  CDib first;
  // The first thumbnail, or the placeholder, sets the cell size for the whole sheet; the others
  // are fitted into it.
  LoadIndexCacheBitmap(format, 0, first, FALSE);
  const SIZE cell = first.GetSize();
  const IndexSheetLayout layout = ComputeIndexSheetLayout(count, cell);
  CDib sheet;
  if (!sheet.Create(layout.sheet, 24, nullptr, nullptr, RGB(255, 255, 255))) return 0;
  for (int i = 0; i < count; ++i) {
    CDib thumbnail;
    // A frame that cannot be loaded leaves its cell empty, and those after it keep their places
    // because the position comes from i.
    if (!LoadIndexCacheBitmap(format, i, thumbnail, FALSE)) continue;
    Widen(thumbnail);
    const SIZE size = thumbnail.GetSize();
    const IntRect fitted = CenterRectInside(IntRect{0, 0, cell.cx, cell.cy}, IntRect{0, 0, size.cx, size.cy});
    const LONG w = fitted.right - fitted.left, h = fitted.bottom - fitted.top;
    if (w <= 0 || h <= 0) continue;
    if (w != size.cx || h != size.cy) {
      CDib shrunk;
      if (!shrunk.CreateResampled(thumbnail, RECT{0, 0, w, h}, RECT{0, 0, size.cx, size.cy})) continue;
      TakeBitmap(thumbnail, shrunk);
    }
    // The offset in fitted centres the thumbnail in its cell. With cells of 105 by 70, number 7
    // falls in column 1 and row 1, so its cell starts at 50 + 205 = 255 and 50 + 140 = 190.
    const LONG left = kSheetMargin + (i % layout.columns) * (cell.cx + kSheetCellGapX) + fitted.left;
    const LONG top = kSheetMargin + (i / layout.columns) * (cell.cy + kSheetCellGapY) + fitted.top;
    sheet.CopyRectFrom(thumbnail, RECT{left, top, left + w, top + h});
  }
  if (!jpeg) return sheet.WriteBmp(file, kSheetDotsPerInch) ? 1 : 0;
  // Starts with no bytes; WriteJpeg fills it and reports the length. A moveable block can grow
  // while its handle stays the same.
  UniqueGlobalBlock block(GlobalAlloc(GMEM_MOVEABLE, 0));
  if (!block) return 0;
  uint32_t bytes = 0;
  try {
    WriteJpeg(sheet.GetBits(), kImageBgr8, TRUE, layout.sheet.cx, layout.sheet.cy, kIndexJpegQuality,
              int32_t(kSheetDotsPerInch), int32_t(kSheetDotsPerInch), TRUE, nullptr, 0, nullptr, 0,
              static_cast<HGLOBAL>(block.get()), &bytes);
  } catch (int) {
    return 0;
  }
  // Locked only after WriteJpeg, since growing the block can move it. Being declared after the
  // block, it is also unlocked before the block is freed.
  CGlobalLock data(static_cast<HGLOBAL>(block.get()));
  try {
    file.Write(data.Bytes(), bytes);
  } catch (const CFileException&) {
    return 0;
  }
  return 1;
}

// Holder order for the outputs: a reversed list is turned for the
// duration.
class HolderOrder {
public:
  // The state is read once and remembered, because asking again after the list was turned could
  // give a different answer and it would not be turned back.
  explicit HolderOrder(FilmFormatCode format) : m_format(format), m_reversed(IsFrameListReversed(format) != 0) {
    if (m_reversed) ReverseFrameList(m_format);
  }
  ~HolderOrder() {
    if (m_reversed) ReverseFrameList(m_format);
  }
  HolderOrder(const HolderOrder&) = delete;
  HolderOrder& operator=(const HolderOrder&) = delete;

private:
  FilmFormatCode m_format;
  bool m_reversed;
};

}  // namespace

int SaveIndexImages(FilmFormatCode format, FilmTypeCode type, int count, CFile& file, const char* extension) {
  FilmHolderLock lock;
  // Declared after the lock and so destroyed before it: the list is back in its own order before
  // another thread can see it. The early returns below are covered too.
  HolderOrder order(format);
  const CString ext(extension);
  if (ext.CompareNoCase("BMP") == 0) return WriteIndexSheet(format, count, file, false);
  if (ext.CompareNoCase("JPG") == 0) return WriteIndexSheet(format, count, file, true);
  // Any extension other than BMP and JPG, compared without regard to case, gives the index file
  // with its separate thumbnails.
  return WriteIndexFile(format, type, count, file);
}

// ---- Index image files -----------------------------------------------------

int WriteIndexFile(FilmFormatCode format, FilmTypeCode type, int count, CFile& file) {
  // Writes two texts of fixed length, the count, and for each frame its rotation, both flips, the
  // JPEG's length and the JPEG itself. Numbers are big-endian. ParseIndexFile reads the same
  // sequence, so both must be changed together.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  CString date;
  // Month and day are padded with a space and not a zero, which makes ten characters and fits the
  // fixed length.
  date.Format("%4d.%2d.%2d", now.wYear, now.wMonth, now.wDay);
  if (!CFixedString(kIndexHeaderText, kIndexFileTag).Write(file) ||
      !CFixedString(kIndexHeaderText, date).Write(file) || !CBigEndianInt(count).Write(file))
    return 0;
  const bool grey = !IsColorFilm(type);
  int result = 1;
  FilmHolderLock lock;
  for (int i = 0; i < count; ++i) {
    // Not null even beyond the list, where the default frame stands in, so the file holds as many
    // entries as its header says.
    const CFilmFrame* frame = GetFilmFrame(format, i);
    // The small thumbnail: the index window and the index scan keep only
    // that one.
    CDib thumbnail;
    LoadIndexCacheBitmap(format, i, thumbnail, FALSE);
    if (grey) ConvertDibToGray8(thumbnail);
    UniqueGlobalBlock block(GlobalAlloc(GMEM_MOVEABLE, 0));
    uint32_t bytes = 0;
    if (block && thumbnail.IsValid()) {
      const SIZE size = thumbnail.GetSize();
      try {
        WriteJpeg(thumbnail.GetBits(), thumbnail.GetBitCount() == 8 ? kImageGray8 : kImageBgr8, TRUE,
                  size.cx, size.cy, kIndexJpegQuality, int32_t(kCacheDotsPerInch), int32_t(kCacheDotsPerInch),
                  TRUE, nullptr, 0, nullptr, 0, static_cast<HGLOBAL>(block.get()), &bytes);
      } catch (int) {
        // A length may have been set before the error came up; zero marks the entry as one without
        // a thumbnail.
        bytes = 0;
      }
    }
    if (bytes == 0) result = 0;  // written as an entry without a thumbnail
    // The length goes before the data because the reader needs it to find the next entry.
    if (!CBigEndianInt(frame->GetRotation()).Write(file) || !CBigEndianInt(frame->GetFlipH()).Write(file) ||
        !CBigEndianInt(frame->GetFlipV()).Write(file) || !CBigEndianInt(int32_t(bytes)).Write(file))
      return 0;
    if (bytes) {
      CGlobalLock data(static_cast<HGLOBAL>(block.get()));
      try {
        file.Write(data.Bytes(), bytes);
      } catch (const CFileException&) {
        return 0;
      }
    }
  }
  // Gives 0 also when the file is complete but a thumbnail in it had to be left out.
  return result;
}

namespace {

struct IndexEntry {
  int32_t rotation = 0;
  int32_t flipH = 0;
  int32_t flipV = 0;
  std::unique_ptr<CDib> thumbnail;  // null when the entry holds none
};

// The entries the list has room for, each complete and decoded; false
// when the file is short, a length runs past its end, or a thumbnail does
// not decode.
bool ParseIndexFile(CFile& file, int frames, std::vector<IndexEntry>& entries) {
  try {
    const ULONGLONG length = file.GetLength();
    CFixedString tag(kIndexHeaderText), date(kIndexHeaderText);
    CBigEndianInt count;
    if (!tag.Read(file) || !date.Read(file) || !count.Read(file)) return false;
    // Entries beyond the frame list are not read. A negative count runs no loop and gives an empty
    // result that still counts as read.
    const int n = std::min(count.Get(), frames);
    for (int i = 0; i < n; ++i) {
      IndexEntry entry;
      CBigEndianInt rotation, flipH, flipV, bytes;
      if (!rotation.Read(file) || !flipH.Read(file) || !flipV.Read(file) || !bytes.Read(file)) return false;
      entry.rotation = rotation.Get();
      entry.flipH = flipH.Get();
      entry.flipV = flipV.Get();
      // The length is checked against the rest of the file before memory is requested, so a
      // damaged value cannot cause a huge allocation.
      if (bytes.Get() < 0 || ULONGLONG(bytes.Get()) > length - file.GetPosition()) return false;
      if (bytes.Get() > 0) {
        UniqueGlobalBlock block(GlobalAlloc(GMEM_MOVEABLE, SIZE_T(bytes.Get())));
        if (!block) return false;
        {
          // Has a scope of its own, so the block is unlocked again before the decoder receives its
          // handle.
          CGlobalLock data(static_cast<HGLOBAL>(block.get()));
          UINT got = 0;
          while (got < UINT(bytes.Get())) {
            // A read may deliver fewer bytes than asked for, hence the loop; zero bytes mean the
            // end of the file and so an incomplete entry.
            const UINT r = file.Read(data.Bytes() + got, UINT(bytes.Get()) - got);
            if (r == 0) return false;
            got += r;
          }
        }
        HBITMAP section = nullptr;
        try {
          // Failure can show as a thrown int or as a null bitmap, and either one rejects the whole
          // file.
          section = ReadJpegToDibSection(nullptr, static_cast<HGLOBAL>(block.get()));
        } catch (int) {
          return false;
        }
        if (!section) return false;
        entry.thumbnail = std::make_unique<CDib>();
        entry.thumbnail->Attach(section);
      }
      entries.push_back(std::move(entry));
    }
  } catch (const CFileException&) {
    return false;
  }
  return true;
}

}  // namespace

int ReadIndexFile(FilmFormatCode format, int32_t /*glassOption*/, FilmTypeCode /*type*/, CFile& file) {
  FilmHolderLock lock;
  std::vector<IndexEntry> entries;
  // The entries number no more than the list's frames, and the lock keeps the list unchanged, so
  // each index below reaches a real frame and not the default one.
  if (!ParseIndexFile(file, GetFrameCount(format), entries)) return 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    CFilmFrame* frame = GetFilmFrame(format, int(i));
    // The file holds thumbnail and orientation separately. The thumbnail is stored while the frame
    // is unturned, and the entry's orientation is set last so that it is the one that remains.
    frame->SetOrientation(0, 0, 0);
    // An entry without a thumbnail changes just the orientation; a thumbnail already cached stays
    // unless the caller deleted it, as OpenIndexFile does.
    if (entries[i].thumbnail) StoreIndexThumbnail(format, int(i), *entries[i].thumbnail, FALSE);
    frame->SetOrientation(entries[i].rotation, entries[i].flipH, entries[i].flipV);
  }
  return 1;
}

int OpenIndexFile(FilmFormatCode format, int32_t glassOption, FilmTypeCode type, CFile& file) {
  FilmHolderLock lock;
  // Checked whole before anything is deleted: a damaged file changes
  // nothing.
  std::vector<IndexEntry> entries;
  ULONGLONG start = 0;
  try {
    // Parsing moves the file position, and the index need not begin at the start of the file, so
    // the position is kept for the second pass.
    start = file.GetPosition();
  } catch (const CFileException&) {
    return 0;
  }
  if (!ParseIndexFile(file, GetFrameCount(format), entries)) return 0;
  // The prescans and crop views go with the thumbnails, since they would show other pictures than
  // the index now being opened.
  DeleteIndexCacheFiles(format, -1);
  DeletePrescanCacheFiles(format, -1);
  DeleteCropViewCacheFiles(format, -1);
  // SaveIndexImages writes in holder order, so entry i belongs to frame i of the unreversed list.
  // The list is turned before the entries are assigned and turned back on return.
  HolderOrder order(format);
  try {
    file.Seek(LONGLONG(start), CFile::begin);
  } catch (const CFileException&) {
    return 0;
  }
  // Parses the file a second time from the same position; the thumbnails decoded for the check are
  // not reused.
  return ReadIndexFile(format, glassOption, type, file);
}

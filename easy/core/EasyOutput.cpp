/*
 * Names the files of an output run, asks before one is replaced, and writes and removes the
 * bitmaps used for printing and its preview. A print image goes through WriteBitmapFile, and its
 * preview is made by taking a factor from GetPreviewReductionFactor and passing it to
 * MakePreviewImage. Failures come back as return values, and exceptions thrown while writing or
 * resampling are caught here. The only state is the replaceable BMP writer, which affects every
 * later write.
 */
#include "EasyOutput.h"

#include <shlobj.h>

#include <string>

#include "BatchQueue.h"
#include "CFile.h"
#include "EasyBatch.h"
#include "EasyScan_res.h"
#include "Exceptions.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "ImageData.h"
#include "PathUtilities.h"
#include "ScannerMessages.h"
#include "CWinApp.h"

namespace easy {

namespace {

// Together with the next constant this splits the sizes: 0 to 9 are printed and saved as TIF, 10
// to 17 are only saved as TIF, and from 18 on they are saved as JPG.
constexpr int32_t kFirstFileSize = 10;
constexpr int32_t kFirstJpegSize = 18;
constexpr int32_t kPreviewSide = 400;
constexpr DWORD kFileShowStepMs = 100;
constexpr int kResampleBicubic = 1;

BitmapWriter g_writer = nullptr;

bool FolderExists(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  // A missing path returns a value with all bits set, which would pass the directory test alone,
  // so it is excluded first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

CString ShellFolder(int id) {
  char path[MAX_PATH] = "";
  if (SHGetFolderPathA(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return CString();
  return CString(path);
}

}  // namespace

const char* GetOutputFileType(int32_t outputSize) { return outputSize >= kFirstJpegSize ? "JPG" : "TIF"; }

bool IsPrintOutputSize(int32_t outputSize) { return outputSize >= 0 && outputSize < kFirstFileSize; }

CString GetPictureFolder() {
  CString folder = ShellFolder(CSIDL_MYPICTURES);
  if (folder.IsEmpty()) folder = ShellFolder(CSIDL_PERSONAL);
  return folder;
}

CString GetStartSavePath(const CString& folder, const CString& name) {
  if (!folder.IsEmpty() && FolderExists(folder.c_str())) return JoinPath(folder.c_str(), name.c_str());
  CString base;
  base.LoadString(IDS_EASY_SAVE_BASE_NAME);
  return JoinPath(GetPictureFolder().c_str(), base.c_str());
}

void BuildNumberedOutputNames(const char* base, const char* fileType, int count, CStringArray& names) {
  int counter = 1;
  // The counter rises with every try, but `made` only with a free name. For three names with base
  // "scan" and an existing scan0002.tif, the result is scan0001, scan0003 and scan0004. Names are
  // appended to whatever the array already holds.
  for (int made = 0; made < count; ++counter) {
    CString candidate;
    candidate.Format("%s%4.4d", base, counter);
    CString file;
    file.Format("%s.%s", candidate.c_str(), fileType);
    if (FileExists(file.c_str())) continue;
    names.Add(candidate);
    ++made;
  }
}

CString GetWrittenFileName(const char* name, const char* fileType, bool sixteenBits) {
  return BatchOutputName(name, fileType, 0, false, false, sixteenBits);
}

bool ConfirmOverwrite(HWND owner, const char* name, const char* fileType, bool sixteenBits) {
  // The question must concern the file the queue will really write: a 16-bit image is checked as
  // ".tif" even when the type given is "JPG".
  const CString file = GetWrittenFileName(name, fileType, sixteenBits);
  if (!FileExists(file.c_str())) return true;
  CString question, text;
  question.LoadString(IDS_EASY_REPLACE_EXISTING);
  text.Format("\"%s\" %s", file.c_str(), question.c_str());
  const char* caption = AfxGetApp() ? AfxGetApp()->m_pszAppName : "";
  return GetMessageSink().Show(owner, text.c_str(), caption, MB_OKCANCEL) != IDCANCEL;
}

int32_t GetPreviewReductionFactor(int32_t width, int32_t height) {
  const int32_t longer = width > height ? width : height;
  // Whole-number division, so the preview's longer side can exceed 400: 1000 x 700 gives factor 2
  // and a preview of 500 x 350, and 799 pixels stay at factor 1.
  const int32_t factor = longer / kPreviewSide;
  return factor < 1 ? 1 : factor;
}

CString GetPrintBitmapPath(const char* cacheFolder, int number) {
  CString path;
  path.Format("%s\\PRN_%2.2d.bmp", cacheFolder, number);
  return path;
}

CString GetPreviewBitmapPath(const char* cacheFolder, int number) {
  CString path;
  path.Format("%s\\TMP_%2.2d.bmp", cacheFolder, number);
  return path;
}

void SetBitmapWriter(BitmapWriter writer) { g_writer = writer; }

BitmapWrite WriteBitmapFile(CImageData& image, const char* path, DWORD waitMs) {
  BOOL written = FALSE;
  {
    // The inner block closes the file before it is deleted or looked for below; Windows would
    // refuse to delete it while this handle is open.
    CFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return BitmapWrite::kNotCreated;
    try {
      written = g_writer ? g_writer(image, file) : WriteImageBmp(image, file);
    } catch (...) {
      // An exception from the writer counts as a failed write, so the partial file is removed as
      // well.
      written = FALSE;
    }
  }
  if (!written) {
    DeleteFileA(path);
    return BitmapWrite::kWriteFailed;
  }
  // A network folder may show a written file only a little later.
  for (DWORD waited = 0; !FileExists(path); waited += kFileShowStepMs) {
    // The file is looked for before each wait, so a limit of 0 still checks once. The limit is met
    // in whole steps: 250 ms gives up after 300.
    if (waited >= waitMs) return BitmapWrite::kNotSeen;
    Sleep(kFileShowStepMs);
  }
  return BitmapWrite::kWritten;
}

bool MakePreviewImage(CImageData& image, int32_t factor, CImageData& preview) {
  if (factor < 1) factor = 1;
  const RECT rect = {0, 0, image.GetWidth() / factor, image.GetHeight() / factor};
  // A side shorter than the factor shrinks to nothing: 2000 x 3 at factor 5 would be 400 x 0.
  if (rect.right < 1 || rect.bottom < 1) return false;
  try {
    if (!preview.CreateFromRect(image, rect)) return false;
    image.Resample(preview, kResampleBicubic);
  } catch (...) {
    return false;
  }
  return true;
}

void DeleteAllPrintBitmaps(const char* cacheFolder) {
  for (const char* pattern : {"PRN_*.bmp", "TMP_*.bmp"}) {
    WIN32_FIND_DATAA found;
    const CString search = JoinPath(cacheFolder, pattern);
    HANDLE find = FindFirstFileA(search.c_str(), &found);
    // No match for one pattern must not end the loop, since the other may still have files.
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      // The search returns bare names, so the folder is joined on again before deleting.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        DeleteFileA(JoinPath(cacheFolder, found.cFileName).c_str());
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
}

}  // namespace easy

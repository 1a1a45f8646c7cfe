/*
 * Turns an output size into scan settings and tells how many frames the loaded holder has. A size
 * index becomes a name, the name is looked up as a Job title in the "EasyScan" category, and the
 * file found is read into the caller's scan area. The frame count comes from the current scanner's
 * holder status, with fixed counts when no scanner or no fitting holder reports one. Nothing is
 * kept between calls, so each one lists the Job files or asks the scanner anew.
 */
#include "EasyFolders.h"

#include "CacheFolder.h"
#include "EasyScan_res.h"
#include "FilmSelection.h"
#include "EasyPreferences.h"
#include "EasyScanner.h"
#include "FileFields.h"
#include "PathUtilities.h"
#include "ScanJobFile.h"
#include "ScanJobStore.h"
#include "Scanner.h"
#include "ScannerDiscovery.h"

namespace easy {

namespace {

struct OutputSizeName {
  const char* name;
  const char* japaneseName;
};

// The position is the output size number, and the name doubles as the Job title to search for, so
// a changed spelling or order loads another Job or none. Size 8 gives "hagaki" under the country
// code "JP" and "Photo4x6" otherwise.
constexpr OutputSizeName kOutputSizes[kOutputSizeCount] = {
    {"SuperB", "SuperB"},       {"A3Full", "A3Full"},     {"B4Full", "B4Full"},
    {"A4Full", "A4Full"},       {"B5Full", "B5Full"},     {"A5Full", "A5Full"},
    {"11x17", "A6Full"},        {"2L", "2L"},             {"Photo4x6", "hagaki"},
    {"LetterFull", "L"},        {"MaxSize", "MaxSize"},   {"8MegaPix", "8MegaPix"},
    {"6MegaPix", "6MegaPix"},   {"5MegaPix", "5MegaPix"}, {"3MegaPix", "3MegaPix"},
    {"2MegaPix", "2MegaPix"},   {"1024x768", "1024x768"}, {"800x600", "800x600"},
    {"640x480", "640x480"},     {"A4Quarter", "A4Quarter"},
};

constexpr char kOutputSizeCategory[] = "EasyScan";
constexpr int kJobCategoryCount = 10;
constexpr int kPrintBitmapCount = 6;

// These must agree with GetPrintBitmapPath and GetPreviewBitmapPath in EasyOutput.cpp, or the
// bitmaps written there stay behind.
constexpr const char* kPrintBitmapPatterns[] = {"%s\\PRN_%2.2d.bmp", "%s\\TMP_%2.2d.bmp"};

// Holder states of the scanner's state record.
constexpr int32_t kStripHolderStates[] = {1, 2};
constexpr int32_t kApsCartridgeState = 4;
constexpr int kStripFramesDefault = 6;
constexpr int kApsFramesDefault = 40;

CString LoadText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

}  // namespace

CString GetOutputSizeName(int index) {
  if (index < 0 || index >= kOutputSizeCount) return CString();
  const bool japanese = LoadText(IDS_EASY_COUNTRY_CODE) == CString("JP");
  return CString(japanese ? kOutputSizes[index].japaneseName : kOutputSizes[index].name);
}

// The leading :: reaches the global function; without it the name would find this one, which takes
// no arguments.
void BuildJobCategoryLists() {
  ::BuildJobCategoryLists({IDS_EASY_JOB_CATEGORY_FOLDER_BASE, IDS_EASY_JOB_CATEGORY_NAME_BASE,
                           kJobCategoryCount},
                          false);
}

CString FindJobFile(FilmFormatCode format, const char* categoryFolder, const char* title) {
  CStringArray paths;
  ListJobFiles(format, categoryFolder, paths);
  for (const CString& path : paths) {
    CString name;
    SplitPathFolderAndName(path, name, FALSE);
    // The whole title must be equal, and the first match in the order of ListJobFiles wins.
    if (name == CString(title)) return path;
  }
  return CString();
}

bool ApplyJobFileToScanArea(FilmFormatCode format, const char* categoryFolder, const char* title,
                            CScanArea& area) {
  const CString path = FindJobFile(format, categoryFolder, title);
  if (path.IsEmpty()) return false;
  CFile file;
  // Other readers may share the Job file, but no one can write to it while it is being read.
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return false;
  return ReadWholeJobFile(area, file, EasyFramePreferenceWords()) != 0;
}

bool LoadOutputSizeJob(FilmFormatCode format, int index, CScanArea& area) {
  // An index outside 0 to 19 arrives here as an empty title. The temporary CString lives until the
  // call returns, so its text stays valid throughout.
  return ApplyJobFileToScanArea(format, kOutputSizeCategory, GetOutputSizeName(index), area);
}

CString GetSkinRootFolder() {
  CString home;
  GetHomeFolderForFiles(home);
  return JoinPath(home, LoadText(IDS_EASY_SKIN_FOLDER));
}

void DeletePrintTempFiles() {
  const CString folder = MakeCacheFolder("");
  for (const char* pattern : kPrintBitmapPatterns)
    for (int i = 0; i < kPrintBitmapCount; ++i) {
      CString path;
      path.Format(pattern, folder.c_str(), i);
      if (PathEntryExists(path)) DeleteFileA(path);
    }
}

int GetHolderFrameCount(FilmFormatCode format) {
  CScanner* scanner = GetCurrentScanner();
  if (format == kFormat35mm) {
    // Without a scanner the status is 0, which is neither strip state, so the pointer is used
    // below only when it is not null. The APS branch relies on the same 0; do not add 0 to the
    // holder states.
    const int32_t status = scanner ? scanner->GetHolderStatus() : 0;
    for (int32_t strip : kStripHolderStates)
      if (status == strip) return scanner->GetHolderFrameCount();
    return kStripFramesDefault;
  }
  if (format == kFormatAps) {
    const int32_t status = scanner ? scanner->GetHolderStatus() : 0;
    return status == kApsCartridgeState ? scanner->GetHolderFrameCount() : kApsFramesDefault;
  }
  return 1;
}

}  // namespace easy

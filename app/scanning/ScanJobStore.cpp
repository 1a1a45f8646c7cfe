/*
 * Keeps scan jobs as files in one folder per category and finds them by the name stored inside,
 * not by the file name. The category lists are one shared object that starts empty, so
 * CreateJobFolders or BuildJobCategoryLists has to run before a lookup by index or display name
 * finds anything. Loading, saving and deleting go from format, category folder and job name to a
 * path through BuildJobFilePath, which reads the listed files one after the other until a stored
 * name matches. CJobFileReader and CJobFileWriter handle the text itself and are told from the
 * program's preference words whether the crops are at half size.
 */
#include "ScanJobStore.h"

#include "CFile.h"
#include "FilmSelection.h"
#include "PathUtilities.h"
#include "Preferences.h"
#include "RecordFile.h"
#include "ScanJobFile.h"
#include "ScanningStrings.h"

namespace {

constexpr int kCategoryCount = 11;
constexpr int kMaxNameSuffix = 998;

// Several formats share an extension, and a listing goes by extension alone. A job saved for
// "Prep" therefore also appears under kFormat35mm, both being "135".
struct JobExtension {
  FilmFormatCode format;
  const char* extension;
};
const JobExtension kJobExtensions[] = {
    {MakeFourCharCode("16mm"), "016"}, {kFormat35mm, "135"},        {MakeFourCharCode("Prep"), "135"},
    {kFormatSlideFeeder, "135"},       {kFormatAps, "APS"},         {kFormatApss, "APS"},
    {kFormatB645, "645"},              {kFormatB660, "660"},        {kFormatB670, "670"},
    {kFormatB680, "680"},              {kFormatB690, "690"},        {MakeFourCharCode("Mcro"), "690"},
    {kFormatUniB, "690"},              {kFormatUniA, "UNA"},
};

CString JobRoot() {
  CString home, job;
  GetHomeFolder(home);
  job.LoadString(IDS_JOB_FOLDER);
  return home + job;
}

CString CategoryFolder(const char* categoryFolder) { return JobRoot() + "\\" + categoryFolder; }

void CreateFolderIfMissing(const char* path) {
  if (!PathEntryExists(path)) CreateDirectoryA(path, nullptr);
}

// Joins the two 32-bit halves into one number, so that file times compare with a plain "<". On
// failure `time` keeps the caller's value; LoadJobList passes 0, which sorts such a file as the
// oldest.
bool FileTime(const char* path, ULONGLONG& time) {
  CFileStatus status;
  if (!CFile::GetStatus(path, status)) return false;
  time = ULONGLONG(status.m_mtime.dwHighDateTime) << 32 | status.m_mtime.dwLowDateTime;
  return true;
}

}  // namespace

CJobCategoryLists& GetJobCategoryLists() {
  static CJobCategoryLists lists;
  return lists;
}

void BuildJobCategoryLists(const JobCategoryStrings& strings, bool createFolders) {
  // CreateDirectoryA makes only the last level of a path, so the root has to exist before the
  // category folders.
  if (createFolders) CreateFolderIfMissing(JobRoot());
  CJobCategoryLists& lists = GetJobCategoryLists();
  for (int i = 0; i < strings.count; ++i) {
    CString folder, display;
    folder.LoadString(strings.folderBase + UINT(i));
    display.LoadString(strings.nameBase + UINT(i));
    // A skipped category is left out of both lists, which keeps an index valid across them. It
    // also shifts the later ones: when string 2 is empty, string 3 gets index 2.
    if (folder.IsEmpty() || (strings.skippedFolder && folder == CString(strings.skippedFolder))) continue;
    lists.folderNames.Add(folder);
    lists.displayNames.Add(display);
    if (createFolders) CreateFolderIfMissing(CategoryFolder(folder));
  }
}

void CreateJobFolders() {
  BuildJobCategoryLists({IDS_JOB_CATEGORY_FOLDER_BASE, IDS_JOB_CATEGORY_NAME_BASE, kCategoryCount}, true);
}

void GetJobCategoryDisplayNames(CStringArray& names) { names = GetJobCategoryLists().displayNames; }
void GetJobCategoryFolderNames(CStringArray& names) { names = GetJobCategoryLists().folderNames; }

CString GetJobCategoryDisplayName(int index) {
  const CStringArray& names = GetJobCategoryLists().displayNames;
  return index >= 0 && index < names.GetSize() ? names[index] : CString();
}

CString GetJobCategoryFolderName(int index) {
  const CStringArray& names = GetJobCategoryLists().folderNames;
  return index >= 0 && index < names.GetSize() ? names[index] : CString();
}

int FindJobCategory(const char* displayName) {
  const CStringArray& names = GetJobCategoryLists().displayNames;
  for (int i = 0; i < names.GetSize(); ++i)
    if (names[i] == displayName) return i;
  return names.GetSize() - 1;
}

void SetJobListOrderByDate() {
  // The two flags change together. LoadJobList accepts a match on either one, so with both set the
  // two orders would mix.
  GetJobCategoryLists().byDate = 1;
  GetJobCategoryLists().byName = 0;
}

void SetJobListOrderByName() {
  GetJobCategoryLists().byDate = 0;
  GetJobCategoryLists().byName = 1;
}

const char* GetJobFormatExtension(FilmFormatCode format) {
  for (const JobExtension& entry : kJobExtensions)
    if (entry.format == format) return entry.extension;
  return "";
}

int ListJobFiles(FilmFormatCode format, const char* categoryFolder, CStringArray& paths) {
  paths.RemoveAll();
  const CString folder = CategoryFolder(categoryFolder);
  CFileSearch search(folder + "\\*." + GetJobFormatExtension(format));
  WIN32_FIND_DATAA entry;
  while (search.Next(entry))
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) paths.Add(folder + "\\" + entry.cFileName);
  return paths.GetSize() > 0 ? 1 : 0;
}

CString ReadJobName(const char* path) {
  CFile file;
  // A file that cannot be opened gives the same empty name as one without a name, and LoadJobList
  // leaves both out.
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return CString();
  return CJobFileReader::ReadName(file);
}

int LoadJobList(FilmFormatCode format, const char* categoryFolder, CStringArray& names, BOOL sort) {
  names.RemoveAll();
  CStringArray paths;
  if (!ListJobFiles(format, categoryFolder, paths)) return 0;
  const CJobCategoryLists& order = GetJobCategoryLists();
  std::vector<ULONGLONG> times;  // beside the names, for the date order
  for (int p = 0; p < paths.GetSize(); ++p) {
    const CString name = ReadJobName(paths[p]);
    if (name.IsEmpty()) continue;
    ULONGLONG time = 0;
    FileTime(paths[p], time);
    int at = 0;
    if (sort) {
      // Starts at the end and moves to the first entry that must come after the new one. By date,
      // with times 50 and 30 listed, a file of time 40 goes to index 1. Both tests are strict, so
      // equal names or times stay in listing order.
      at = names.GetSize();
      for (int i = 0; i < names.GetSize(); ++i)
        if ((order.byName && name.Compare(names[i]) < 0) || (order.byDate && times[size_t(i)] < time)) {
          at = i;
          break;
        }
    }
    names.InsertAt(at, name);
    // times[i] must remain the time of names[i], because the next pass compares through the same
    // index.
    times.insert(times.begin() + at, time);
  }
  // 1 says that files were found; the list can still be empty when none of them gave a name.
  return 1;
}

int FindJobByName(FilmFormatCode format, const char* categoryFolder, const char* name) {
  CStringArray names;
  LoadJobList(format, categoryFolder, names, FALSE);
  for (int i = 0; i < names.GetSize(); ++i)
    if (names[i] == name) return 1;
  return 0;
}

CString BuildJobFilePath(FilmFormatCode format, const char* categoryFolder, const char* name) {
  CStringArray paths;
  ListJobFiles(format, categoryFolder, paths);
  // A file that already holds the job wins, whatever its file name, so saving under a known name
  // replaces that file instead of adding a second one.
  for (int p = 0; p < paths.GetSize(); ++p)
    if (ReadJobName(paths[p]) == name) return paths[p];
  const CString base = CategoryFolder(categoryFolder) + "\\" + name;
  const char* extension = GetJobFormatExtension(format);
  CString path = base + "." + extension;
  // Each turn tests the path made by the turn before. If "Portrait.135" is taken, n = 1 makes
  // "Portrait_1.135"; if "Portrait_998.135" is taken too, n is 999 and the search gives up.
  for (int n = 1; PathEntryExists(path); ++n) {
    if (n > kMaxNameSuffix) return CString();
    path.Format("%s_%d.%s", static_cast<const char*>(base), n, extension);
  }
  return path;
}

int ReadJobFile(CScanArea& area, CFile& file, const FramePreferenceWords& program) {
  CString name;
  return CJobFileReader::ReadFile(area, file, name, program.HalvesPreviewValues() ? TRUE : FALSE);
}

int ReadWholeJobFile(CScanArea& area, CFile& file, const FramePreferenceWords& program) {
  CString name;
  return CJobFileReader::ReadCompleteFile(area, file, name, program.HalvesPreviewValues() ? TRUE : FALSE);
}

int WriteJobFile(const CScanArea& area, CFile& file, const char* name, const FramePreferenceWords& program) {
  return CJobFileWriter::WriteFile(area, file, name, program.HalvesPreviewValues() ? TRUE : FALSE);
}

int ApplyJobToScanArea(FilmFormatCode format, const char* categoryFolder, const char* name, CScanArea& area,
                       const FramePreferenceWords& program) {
  // The name is checked first because BuildJobFilePath answers an unknown name with a free new
  // path, not with a failure.
  if (!FindJobByName(format, categoryFolder, name)) return 0;
  CFile file;
  if (!file.Open(BuildJobFilePath(format, categoryFolder, name), CFile::modeRead | CFile::shareDenyWrite))
    return 0;
  return ReadJobFile(area, file, program);
}

int SaveScanJob(FilmFormatCode format, const char* categoryFolder, const char* name, const CScanArea& area,
                int /*flag*/, const FramePreferenceWords& program) {
  const CString path = BuildJobFilePath(format, categoryFolder, name);
  if (path.IsEmpty()) return 0;
  CScanArea copy(area);
  // WriteJobFile reports a file error as 0 and not by raising, so the result has to be handed on
  // as false for the save to count as failed.
  return SaveFileReplacing(path, [&](CFile& file) { return WriteJobFile(copy, file, name, program) != 0; }) ? 1 : 0;
}

int DeleteScanJob(FilmFormatCode format, const char* categoryFolder, const char* name) {
  const CString path = BuildJobFilePath(format, categoryFolder, name);
  if (path.IsEmpty()) return 0;
  try {
    // For an unknown name the path is a free one with no file behind it; Remove then raises, and
    // the result is 0.
    CFile::Remove(path);
  } catch (const CFileException&) {
    return 0;
  }
  return 1;
}

int GetJobFileTime(FilmFormatCode format, const char* categoryFolder, const char* name, CString& date,
                   CString& time) {
  // Emptied before the lookup, so both texts are empty whenever 0 is returned.
  date.Empty();
  time.Empty();
  CFileStatus status;
  SYSTEMTIME local{};
  if (!CFile::GetStatus(BuildJobFilePath(format, categoryFolder, name), status) ||
      !status.GetLocalModifiedTime(local))
    return 0;
  date.Format("%d/%02d/%02d", local.wYear, local.wMonth, local.wDay);
  // The hour is padded with a space and not a zero: " 9:07:02".
  time.Format("%2d:%02d:%02d", local.wHour, local.wMinute, local.wSecond);
  return 1;
}

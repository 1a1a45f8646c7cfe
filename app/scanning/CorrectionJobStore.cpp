/*
 * Stores correction records as one file each and turns every request into file system calls. The
 * methods that take a name build the path afresh through BuildCorrectionJobPath, so the folder on
 * disk is the only state they share. Load, rename and delete turn a CFileException into the result
 * 0. No method here creates the folder on its own, so a caller that wants to save into a new data
 * folder runs CreateCorrectionJobFolder first.
 */
#include "CorrectionJobStore.h"

#include <cstring>

#include "FilmSelection.h"
#include "PathUtilities.h"
#include "RecordFile.h"
#include "ScanningStrings.h"

namespace {

constexpr char kJobExtension[] = "icj";
constexpr char kSavingSuffix[] = ".saving";

}  // namespace

CCorrectionJobStore& GetCorrectionJobStore() {
  static CCorrectionJobStore store;
  return store;
}

CString CCorrectionJobStore::Folder() const {
  CString home, folder;
  GetHomeFolder(home);
  folder.LoadString(IDS_CORRECTION_JOB_FOLDER);
  return home + folder;
}

void CCorrectionJobStore::CreateCorrectionJobFolder() {
  const CString folder = Folder();
  // The path has no wildcard, so the search looks for the folder's own entry and not for what is
  // in it.
  CFileSearch search(folder);
  WIN32_FIND_DATAA entry;
  if (!search.Next(entry)) CreateDirectoryA(folder, nullptr);
}

void CCorrectionJobStore::BuildCorrectionJobPath(const char* name, CString& path, const char* extension) const {
  // The name goes in as given: "Sky" ends in "\Sky.icj", while "*" with extension "*" makes the
  // pattern "\*.*" that the listing uses.
  path = Folder() + "\\" + name + "." + (extension ? extension : kJobExtension);
}

int CCorrectionJobStore::ListCorrectionJobs(CStringArray& names) const {
  names.RemoveAll();
  CString pattern;
  BuildCorrectionJobPath("*", pattern, "*");
  CFileSearch search(pattern);
  WIN32_FIND_DATAA entry;
  bool found = false;
  while (search.Next(entry)) {
    // Set before "." and ".." are skipped, so a folder without Jobs still counts as found and
    // gives 1 with an empty list.
    found = true;
    if (!std::strcmp(entry.cFileName, ".") || !std::strcmp(entry.cFileName, "..") ||
        (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      continue;
    CString name = GetLastPathComponent(entry.cFileName);
    // Only the last extension is cut: "Sky.v2.icj" is listed as "Sky.v2".
    const int dot = name.ReverseFind('.');
    if (dot >= 0) name = name.Left(dot);
    // Insertion sort: the name goes before the first greater one, or at the end. With "A" and "C"
    // listed, "B" stops at index 1; an equal name lands after its twin.
    int at = names.GetSize();
    for (int i = 0; i < names.GetSize(); ++i)
      if (names[i].Compare(name) > 0) {
        at = i;
        break;
      }
    names.InsertAt(at, name);
  }
  if (!found && !PathEntryExists(Folder())) return 0;
  return 1;
}

int CCorrectionJobStore::LoadCorrectionJob(const char* name, CCorrection& record) const {
  CString path;
  BuildCorrectionJobPath(name, path);
  CFile file;
  // Other programs may read the file during the load but not write to it.
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return 0;
  // A short or damaged Job changes nothing: the record reads into a copy
  // and is taken only whole.
  CCorrection loaded(record);
  try {
    if (!loaded.Read(file)) return 0;
  } catch (const CFileException&) {
    return 0;
  }
  record = loaded;
  return 1;
}

int CCorrectionJobStore::SaveCorrectionJob(const char* name, const CCorrection& record) const {
  CString path;
  BuildCorrectionJobPath(name, path);
  return SaveFileReplacing(path, [&](CFile& file) { return record.Write(file) != FALSE; }, kSavingSuffix) ? 1 : 0;
}

int CCorrectionJobStore::RenameCorrectionJob(const char* oldName, const char* newName) const {
  CString from, to;
  BuildCorrectionJobPath(oldName, from);
  BuildCorrectionJobPath(newName, to);
  try {
    CFile::Rename(from, to);
  } catch (const CFileException&) {
    return 0;
  }
  return 1;
}

int CCorrectionJobStore::DeleteCorrectionJob(const char* name) const {
  CString path;
  BuildCorrectionJobPath(name, path);
  try {
    CFile::Remove(path);
  } catch (const CFileException&) {
    return 0;
  }
  return 1;
}

int CCorrectionJobStore::CorrectionJobExists(const char* name) const {
  CString path;
  BuildCorrectionJobPath(name, path);
  CFileSearch search(path);
  WIN32_FIND_DATAA entry;
  return search.Next(entry) ? 1 : 0;
}

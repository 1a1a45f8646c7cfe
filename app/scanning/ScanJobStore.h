// Where scan Jobs live: one folder per category under "Job" in the data
// folder, one file per Job with an extension per group of film formats
// ("Portrait.135"). The Job's name is the one stored in the file for the
// user-interface language; the file name only starts from it.
#pragma once

#include <windows.h>

#include "CString.h"
#include "Collections.h"
#include "FilmCodes.h"
#include "Preferences.h"
#include "ScanArea.h"

// Categories (display and folder names, string pairs 9600 + i and
// 9700 + i) and the order of Job lists.
class CJobCategoryLists {
public:
  virtual ~CJobCategoryLists() = default;
  CStringArray displayNames;
  CStringArray folderNames;
  int byDate = 1;
  int byName = 0;
};
CJobCategoryLists& GetJobCategoryLists();

// Where a program's string table keeps its categories: folder name
// folderBase + i and display name nameBase + i for i below count; a
// category whose folder-name string is empty is not listed.
struct JobCategoryStrings {
  UINT folderBase;
  UINT nameBase;
  int count;
  // A folder name that the program neither lists nor creates (another
  // program's category); null for none.
  const char* skippedFolder = nullptr;
};

// Appends the program's categories to the lists; with createFolders the
// "Job" folder and every category folder are created when missing.
void BuildJobCategoryLists(const JobCategoryStrings& strings, bool createFolders);
// The main program's categories, their folders created.
void CreateJobFolders();
void GetJobCategoryDisplayNames(CStringArray& names);
void GetJobCategoryFolderNames(CStringArray& names);
CString GetJobCategoryDisplayName(int index);
CString GetJobCategoryFolderName(int index);
// The first equal display name's index; else the last (the default
// category); -1 without categories.
int FindJobCategory(const char* displayName);
void SetJobListOrderByDate();
void SetJobListOrderByName();

// "135" for "35mm", "Prep" and "SDF ", and the rest of the table; empty for
// any other format.
const char* GetJobFormatExtension(FilmFormatCode format);

// Full paths of the format's Job files of the category; 0 when none.
int ListJobFiles(FilmFormatCode format, const char* categoryFolder, CStringArray& paths);
CString ReadJobName(const char* path);
// The Job names; unsorted: reverse listing order; sorted by the order
// flags (by name ascending byte-wise, by date newest first).
int LoadJobList(FilmFormatCode format, const char* categoryFolder, CStringArray& names, BOOL sort);
int FindJobByName(FilmFormatCode format, const char* categoryFolder, const char* name);
// The file holding the Job of that name, or a free new name ("name.ext",
// then "name_1.ext" ... "name_998.ext"); empty when none is free.
CString BuildJobFilePath(FilmFormatCode format, const char* categoryFolder, const char* name);
// Stored crops are halved when the program's half-size preview word is set
// and the model holds half-size previews.
int ReadJobFile(CScanArea& area, CFile& file, const FramePreferenceWords& program = MainFramePreferenceWords());
// The same for a Job that must carry every value (the installed Jobs the
// program takes whole): 0, the area unchanged, for one that does not.
int ReadWholeJobFile(CScanArea& area, CFile& file, const FramePreferenceWords& program);
int WriteJobFile(const CScanArea& area, CFile& file, const char* name,
                 const FramePreferenceWords& program = MainFramePreferenceWords());
int ApplyJobToScanArea(FilmFormatCode format, const char* categoryFolder, const char* name, CScanArea& area,
                       const FramePreferenceWords& program = MainFramePreferenceWords());
int SaveScanJob(FilmFormatCode format, const char* categoryFolder, const char* name, const CScanArea& area,
                int flag, const FramePreferenceWords& program = MainFramePreferenceWords());
int DeleteScanJob(FilmFormatCode format, const char* categoryFolder, const char* name);
int GetJobFileTime(FilmFormatCode format, const char* categoryFolder, const char* name, CString& date,
                   CString& time);

// Paths and file names: the program's folder, splitting and joining, listing
// files by extension, and the characters a saved name may not contain.
// Backslashes are found as whole characters, never as the second byte of a
// double-byte character.
#pragma once

#include <windows.h>

#include "CString.h"
#include "Collections.h"

// The folder of the program file, ending with a backslash.
CString GetProgramFolder();

// The part after the last backslash (the whole path when there is none).
CString GetLastPathComponent(const char* path);

// Non-zero when the name is non-empty: the part after the last backslash,
// without its extension (and dot) unless keepExtension is set.
BOOL SplitPathFolderAndName(const char* path, CString& name, BOOL keepExtension);

// TRUE when the path has an extension: the part after the last dot, when
// that dot comes after the last backslash; with withDot the dot too.
// Otherwise FALSE and an empty extension.
BOOL SplitFileNameExtension(const char* path, CString& extension, BOOL withDot);

// folder\name; folder + name when the folder already ends with a
// backslash; the name alone when the folder is empty.
CString JoinPath(const char* folder, const char* name);

// Empties titles, then adds the title (name without extension) of every
// file in the folder whose extension, compared without case, is the given
// one; returns how many. A missing folder is created (one level) when
// create is set, and gives 0.
int ListFilesWithExtension(const char* folder, const char* extension, CStringArray& titles,
                           BOOL create);

// The eleven characters that saved settings, jobs and correction jobs may
// not have in their names, and the way the refusal messages list them.
extern const char kInvalidFileNameChars[];
extern const char kInvalidFileNameCharsShown[];

// TRUE when the name contains one of kInvalidFileNameChars.
BOOL HasInvalidFileNameChar(const char* name);

// TRUE when something (file or folder) of exactly that path exists; a path
// with wildcards exists only as itself, never as what it matches.
BOOL PathEntryExists(const char* path);

// The entries of a find-first search, one at a time; the search handle is
// closed with the object.
class CFileSearch {
public:
  explicit CFileSearch(const char* pattern);
  CFileSearch(const CFileSearch&) = delete;
  CFileSearch& operator=(const CFileSearch&) = delete;
  ~CFileSearch();
  // The next entry; false when there is none (or the search found nothing).
  bool Next(WIN32_FIND_DATAA& entry);

private:
  HANDLE m_handle;
  WIN32_FIND_DATAA m_first;
  bool m_haveFirst;
};

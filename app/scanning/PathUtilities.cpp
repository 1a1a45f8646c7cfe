/*
 * Splits and joins Windows paths, finds the running program's folder and reads directories. The
 * splitting functions build on each other: a name is cut at the last backslash first and then, if
 * wanted, at its last dot. Directory reading goes through CFileSearch, which owns the search
 * handle and hands out the entry found by its constructor before it asks Windows for more.
 */
#include "PathUtilities.h"

#include <string>

const char kInvalidFileNameChars[] = "\\/:,;*?\"<>|";
const char kInvalidFileNameCharsShown[] = "\\ /  : , ; * ? \"\" < > |";

namespace {

// The part after the last whole-character backslash.
CString AfterLastBackslash(const CString& path) {
  const int slash = path.ReverseFind('\\');
  return slash < 0 ? path : path.Mid(slash + 1);
}

}  // namespace

CString GetProgramFolder() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = GetModuleFileNameA(nullptr, &path[0], DWORD(path.size()));
    if (n == 0) return CString();
    // GetModuleFileNameA returns the buffer size when the path was cut off, so only a smaller n is
    // a whole path. Otherwise the buffer doubles, from 260 to 520 and so on, and the call is
    // repeated.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const CString full(path);
  const int slash = full.ReverseFind('\\');
  return slash < 0 ? CString() : full.Left(slash + 1);
}

CString GetLastPathComponent(const char* path) { return AfterLastBackslash(CString(path)); }

BOOL SplitPathFolderAndName(const char* path, CString& name, BOOL keepExtension) {
  name = AfterLastBackslash(CString(path));
  if (!keepExtension) {
    CString extension;
    // The dot is counted in the extension's length: "scan.tif" gives ".tif", and taking off 4
    // characters leaves "scan". A name that is only ".tif" becomes empty, and the result is FALSE.
    if (SplitFileNameExtension(name, extension, TRUE))
      name = name.Left(name.GetLength() - extension.GetLength());
  }
  return name.IsEmpty() ? FALSE : TRUE;
}

BOOL SplitFileNameExtension(const char* path, CString& extension, BOOL withDot) {
  const CString text(path);
  const int dot = text.ReverseFind('.');
  // In "a.b\c" the dot at 1 lies before the backslash at 3 and belongs to the folder. Without a
  // backslash the search gives -1, so a dot at any position counts.
  if (dot < 0 || dot < text.ReverseFind('\\')) {
    extension.Empty();
    return FALSE;
  }
  extension = text.Mid(withDot ? dot : dot + 1);
  return TRUE;
}

CString JoinPath(const char* folder, const char* name) {
  const CString base(folder);
  if (base.IsEmpty()) return CString(name);
  CString joined;
  const bool endsWithBackslash = base.ReverseFind('\\') == base.GetLength() - 1;
  joined.Format(endsWithBackslash ? "%s%s" : "%s\\%s", base.c_str(), name);
  return joined;
}

int ListFilesWithExtension(const char* folder, const char* extension, CStringArray& titles,
                           BOOL create) {
  titles.RemoveAll();
  const DWORD attributes = GetFileAttributesA(folder);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (create) CreateDirectoryA(folder, nullptr);
    return 0;
  }
  // The caller gives the extension without its dot, "tif" and not ".tif", because the files' own
  // are taken that way below.
  CString wanted(extension);
  wanted.MakeLower();
  // Extensions are compared in the loop, not in the pattern: Windows also matches patterns against
  // short 8.3 names, so "*.tif" could bring up a ".tiff" file.
  CFileSearch search(JoinPath(folder, "*"));
  WIN32_FIND_DATAA found;
  while (search.Next(found)) {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    CString own;
    if (!SplitFileNameExtension(found.cFileName, own, FALSE)) continue;
    own.MakeLower();
    if (own != wanted) continue;
    CString title;
    SplitPathFolderAndName(found.cFileName, title, FALSE);
    titles.Add(title);
  }
  return titles.GetSize();
}

BOOL HasInvalidFileNameChar(const char* name) {
  const CString text(name);
  for (const char* c = kInvalidFileNameChars; *c; ++c)
    if (text.Find(*c) >= 0) return TRUE;
  return FALSE;
}

BOOL PathEntryExists(const char* path) {
  const CString text(path);
  // FindFirstFileA would expand wildcards and report some other file, so they are refused first.
  if (text.IsEmpty() || text.Find('*') >= 0 || text.Find('?') >= 0) return FALSE;
  WIN32_FIND_DATAA found;
  return CFileSearch(path).Next(found) ? TRUE : FALSE;
}

// The order of the members matters: m_handle is set before m_haveFirst reads it. m_first comes
// after m_handle, so an initializer for it would wipe the entry FindFirstFileA has just stored.
CFileSearch::CFileSearch(const char* pattern)
    : m_handle(FindFirstFileA(pattern, &m_first)), m_haveFirst(m_handle != INVALID_HANDLE_VALUE) {}

CFileSearch::~CFileSearch() {
  if (m_handle != INVALID_HANDLE_VALUE) FindClose(m_handle);
}

bool CFileSearch::Next(WIN32_FIND_DATAA& entry) {
  if (m_handle == INVALID_HANDLE_VALUE) return false;
  if (m_haveFirst) {
    m_haveFirst = false;
    entry = m_first;
    return true;
  }
  return FindNextFileA(m_handle, &entry) != FALSE;
}

/*
 * Reads the version resource of the running program's own file and formats its first three numbers
 * after a given name. A failed lookup leaves all four numbers at 0, so the text then ends in
 * "0.0.0".
 */
#include "ProgramVersion.h"

#include <vector>

namespace {

BOOL GetFileVersionNumbers(const char* path, WORD version[4]) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  if (size == 0) return FALSE;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoA(path, 0, size, block.data())) return FALSE;
  // VerQueryValueA points this into block, so the numbers are copied out before the vector goes.
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &length) || !info ||
      length < sizeof *info)
    return FALSE;
  // Each 32-bit half holds two numbers: 0x00040002 gives 4 and 2.
  version[0] = HIWORD(info->dwFileVersionMS);
  version[1] = LOWORD(info->dwFileVersionMS);
  version[2] = HIWORD(info->dwFileVersionLS);
  version[3] = LOWORD(info->dwFileVersionLS);
  return TRUE;
}

}  // namespace

BOOL GetProgramFileVersion(WORD version[4]) {
  for (int i = 0; i < 4; ++i) version[i] = 0;
  char path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // A result that fills the buffer means the path was cut off.
  if (n == 0 || n >= sizeof path) return FALSE;
  if (GetFileVersionNumbers(path, version)) return TRUE;
  for (int i = 0; i < 4; ++i) version[i] = 0;
  return FALSE;
}

CString FormatProgramVersion(const char* programName) {
  WORD version[4];
  GetProgramFileVersion(version);
  CString text;
  text.Format("%s %d.%d.%d", programName, version[0], version[1], version[2]);
  return text;
}

// Helpers shared by the framework tests.
#pragma once

#include "Framework.h"
#include "Mbcs.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>

// Readable values in test failures.
inline void PrintTo(const CRect& r, std::ostream* out) {
  *out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
inline void PrintTo(const CPoint& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const CSize& s, std::ostream* out) { *out << s.cx << " x " << s.cy; }

// Command-line switch that makes the test executable the semaphore holder.
constexpr const char kHoldSemaphoreSwitch[] = "--hold-semaphore";

// A fresh folder under the temporary folder, removed with its files.
class TempFolder {
public:
  TempFolder() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    static LONG counter = 0;
    CString name;
    name.Format("%sfwtest_%lu_%ld", base, GetCurrentProcessId(), InterlockedIncrement(&counter));
    m_path = name;
    CreateDirectoryA(m_path.c_str(), nullptr);
  }
  ~TempFolder() {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((m_path + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
          DeleteFileA((m_path + "\\" + data.cFileName).c_str());
        }
      } while (FindNextFileA(find, &data));
      FindClose(find);
    }
    RemoveDirectoryA(m_path.c_str());
  }
  CString File(const char* name) const { return m_path + "\\" + name; }

private:
  CString m_path;
};

// Writes bytes to a new file with the plain system calls.
inline void WriteWholeFile(const char* path, const std::string& bytes) {
  HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

inline bool FileExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// Fixture that switches the string operations to the Japanese code page,
// whose second bytes include the codes of letters, the backslash and '|'.
class JapaneseCodePage : public testing::Test {
protected:
  void SetUp() override {
    if (!IsValidCodePage(932)) GTEST_SKIP() << "code page 932 not installed";
    m_saved = GetFrameworkCodePage();
    SetFrameworkCodePage(932);
  }
  void TearDown() override {
    if (m_saved) SetFrameworkCodePage(m_saved);
  }
  UINT m_saved = 0;
};

// A program's data folder at its start: a name the code page cannot hold,
// a folder HomePath names that is not made yet, and the installed files a
// data folder of its own takes from beside the program.
#include "DataFolderStart.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "FilmSelection.h"
#include "HomePath.h"
#include "PathUtilities.h"
#include "ReplaceFile.h"
#include "TestHome.h"

namespace {

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void SetWideHomePath(const std::wstring& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, tvx::kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, L"HomePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 DWORD((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

// "データ": no Western code page holds it, and every path of the suite is
// an ANSI path, so the folder could be neither made nor found ("Error = 21
// File cannot be opened." at the scanner's opening). A name the code page
// holds, and no HomePath at all, are usable.
TEST(DataFolderStart, ANameTheCodePageCannotHoldIsUnusable) {
  TestHome home;
  const std::wstring katakana = L"C:\\\u30C7\u30FC\u30BF";
  std::string ansi;
  if (tvx::HomePathInCodePage(katakana.c_str(), GetACP(), &ansi))
    GTEST_SKIP() << "this machine's code page " << GetACP() << " holds katakana";
  SetWideHomePath(katakana);
  CString shown;
  EXPECT_FALSE(HomePathNameUsable(&shown));
  EXPECT_EQ(std::string(shown).rfind("C:\\", 0), 0u) << shown.c_str();

  SetWideHomePath(L"C:\\Scans and more");
  EXPECT_TRUE(HomePathNameUsable(&shown));
  home.HomePath().Remove();
  EXPECT_TRUE(HomePathNameUsable(&shown));
}

// The conversion as Windows checks its arguments: for UTF-8 it takes no
// flags but WC_ERR_INVALID_CHARS and no used-default flag, and fails with
// either. Wine converts regardless, so without this check a call that
// fails on every Windows machine set to UTF-8 would pass here.
int WINAPI ConvertCheckedAsWindows(UINT codePage, DWORD flags, LPCWCH wide, int wideLength, LPSTR text,
                                   int textLength, LPCCH defaultChar, LPBOOL usedDefault) {
  if (codePage == CP_UTF8 && ((flags & ~DWORD(WC_ERR_INVALID_CHARS)) || defaultChar || usedDefault)) {
    SetLastError(flags ? ERROR_INVALID_FLAGS : ERROR_INVALID_PARAMETER);
    return 0;
  }
  return WideCharToMultiByte(codePage, flags, wide, wideLength, text, textLength, defaultChar, usedDefault);
}

// The same decision for each code page the system may run with. With
// "Use Unicode UTF-8 for worldwide language support" the ANSI code page is
// UTF-8, which holds every name: the folder's name is its UTF-8 bytes. A
// legacy code page holds only its own characters; a look-alike (a
// full-width letter the conversion would turn into a plain one) names
// another folder and is refused as well.
TEST(DataFolderStart, WhetherANameIsUsableDependsOnTheCodePage) {
  const struct {
    const wchar_t* name;
    UINT codePage;
    bool usable;
    const char* ansi;  // checked when usable
  } cases[] = {
      {L"C:\\\u30C7\u30FC\u30BF", CP_UTF8, true, "C:\\\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF"},
      {L"C:\\Donn\u00E9es", CP_UTF8, true, "C:\\Donn\xC3\xA9" "es"},
      {L"C:\\Scans", CP_UTF8, true, "C:\\Scans"},
      {L"C:\\\u30C7\u30FC\u30BF", 1252, false, nullptr},
      {L"C:\\\uFF21", 1252, false, nullptr},
      {L"C:\\Donn\u00E9es", 1252, true, "C:\\Donn\xE9" "es"},
      {L"C:\\\u30C7\u30FC\u30BF", 932, true, "C:\\\x83\x66\x81\x5B\x83\x5E"},
  };
  for (const auto& c : cases) {
    std::string ansi;
    EXPECT_EQ(tvx::HomePathInCodePage(c.name, c.codePage, &ansi, ConvertCheckedAsWindows), c.usable)
        << c.codePage << " " << ansi;
    if (c.usable) {
      EXPECT_EQ(ansi, c.ansi) << c.codePage;
    }
  }
}

// A HomePath naming a folder not made yet: the folder is made and takes
// the colour profiles and export plug-ins from beside the program, which
// then count as present; a file already there is never replaced; a file
// missing from both places is named with the data folder's sub-folder.
TEST(DataFolderStart, ANewDataFolderIsMadeWithTheInstalledFiles) {
  TestHome home;
  const std::string program(GetProgramFolder());
  for (const InstalledFile* f = kScanningFiles; f != kScanningFiles + kScanningFileCount; ++f)
    if (!IsFile(program + f->folder + "\\" + f->name))
      GTEST_SKIP() << "the test's folder lacks " << f->folder << "\\" << f->name;
  const std::string data = home.Path("new data folder");
  home.HomePath().Set(data);
  ASSERT_EQ(GetFileAttributesA(data.c_str()), INVALID_FILE_ATTRIBUTES);

  // One file the user has put there already stays as it is.
  PrepareDataFolder(false);
  ASSERT_TRUE(IsFile(data + "\\Profile\\QNTV88_2N.icc"));
  WriteFileBytes(data + "\\Profile\\QNTV88_2N.icc", Bytes{1, 2, 3});
  DeleteFileA((data + "\\Exporter\\JPEG.gex").c_str());
  PrepareDataFolder(false);
  EXPECT_EQ(ReadFileBytes(data + "\\Profile\\QNTV88_2N.icc"), (Bytes{1, 2, 3}));
  EXPECT_TRUE(IsFile(data + "\\Exporter\\JPEG.gex")) << "a missing one is taken again";
  EXPECT_EQ(GetFileAttributesA((data + "\\EasyScan").c_str()), INVALID_FILE_ATTRIBUTES)
      << "the skins only for the easy-mode program";

  CStringArray missing, folders;
  EXPECT_EQ(ListMissingInstalledFiles(kScanningFiles, kScanningFileCount, missing, folders), 0);
  const InstalledFile extra[] = {{"Profile", "QNTV88_2X.icc"}};
  ASSERT_EQ(ListMissingInstalledFiles(extra, 1, missing, folders), 1);
  EXPECT_STREQ(missing[0], "QNTV88_2X.icc");
  EXPECT_EQ(std::string(folders[0]), data + "\\Profile");
}

// A source that breaks off midway, as a file on a network drive lost while
// it is read: a pipe whose writer goes after the first `sent` bytes.
class BreakingSource {
public:
  BreakingSource(const Bytes& content, size_t sent)
      : m_name("\\\\.\\pipe\\tvx-breaking-source-" + std::to_string(GetCurrentProcessId())),
        m_pipe(CreateNamedPipeA(m_name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0x10000, 0, 0,
                                nullptr)),
        m_writer([this, &content, sent] {
          if (!ConnectNamedPipe(m_pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
          DWORD written = 0;
          WriteFile(m_pipe, content.data(), DWORD(sent), &written, nullptr);
          FlushFileBuffers(m_pipe);
          DisconnectNamedPipe(m_pipe);
        }) {}
  ~BreakingSource() {
    // A writer still waiting for its reader (the copy did not open the
    // source) is let go.
    HANDLE reader = CreateFileA(m_name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    m_writer.join();
    CloseHandle(m_pipe);
  }
  const std::string& Path() const { return m_name; }

private:
  std::string m_name;
  HANDLE m_pipe;
  std::thread m_writer;
};

// A copy cut short leaves nothing under the installed file's name, so that
// no later start takes a cut file for the installed one: a source that
// breaks off midway gives neither the file nor anything beside it, and a
// copy that a start killed midway left beside the name is replaced by the
// next start's whole copy. A file already under the name is never
// replaced.
TEST(DataFolderStart, ACopyCutShortLeavesNothingUnderTheInstalledName) {
  TestHome home;
  const std::string source = home.Path("source.gex"), target = home.Path("target.gex");
  Bytes content(200000);
  for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 7 + i / 251);
  {
    BreakingSource breaking(content, 100000);
    EXPECT_FALSE(tvx::CopyFileWhole(breaking.Path().c_str(), target.c_str()));
  }
  EXPECT_EQ(GetFileAttributesA(target.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA((target + tvx::kCopyingSuffix).c_str()), INVALID_FILE_ATTRIBUTES);
  WriteFileBytes(source, content);
  EXPECT_TRUE(tvx::CopyFileWhole(source.c_str(), target.c_str()));
  EXPECT_EQ(ReadFileBytes(target), content);
  WriteFileBytes(source, Bytes{1, 2, 3});
  EXPECT_FALSE(tvx::CopyFileWhole(source.c_str(), target.c_str()));
  EXPECT_EQ(ReadFileBytes(target), content);

  const std::string program(GetProgramFolder());
  const std::string installed = program + "Exporter\\JPEG.gex";
  if (!IsFile(installed)) GTEST_SKIP() << "the test's folder lacks " << installed;
  const std::string data = home.Path("new data folder");
  home.HomePath().Set(data);
  PrepareDataFolder(false);
  const std::string copied = data + "\\Exporter\\JPEG.gex";
  const Bytes whole = ReadFileBytes(installed);
  ASSERT_EQ(ReadFileBytes(copied), whole);
  ASSERT_TRUE(DeleteFileA(copied.c_str()));
  WriteFileBytes(copied + tvx::kCopyingSuffix, Bytes(whole.begin(), whole.begin() + whole.size() / 2));
  CStringArray missing, folders;
  EXPECT_EQ(ListMissingInstalledFiles(kScanningFiles, kScanningFileCount, missing, folders), 1)
      << "a copy left beside its name is no installed file";
  PrepareDataFolder(false);
  EXPECT_EQ(ReadFileBytes(copied), whole);
  EXPECT_EQ(GetFileAttributesA((copied + tvx::kCopyingSuffix).c_str()), INVALID_FILE_ATTRIBUTES);
}

// A HomePath below a file: nothing can be made, and it stays the data
// folder, as the libraries take it, told as one that cannot be reached;
// the program's own folder does not stand in for it.
TEST(DataFolderStart, AFolderThatCannotBeMadeStaysTheDataFolder) {
  TestHome home;
  WriteFileBytes(home.Path("a file"), Bytes{1});
  const std::string data = home.Path("a file\\data");
  home.HomePath().Set(data);
  PrepareDataFolder(false);
  EXPECT_EQ(GetFileAttributesA(data.c_str()), INVALID_FILE_ATTRIBUTES);
  CString folder;
  GetHomeFolder(folder);
  EXPECT_EQ(std::string(folder), data + "\\");
  EXPECT_EQ(std::string(UnreachableDataFolder()), data);
}

}  // namespace

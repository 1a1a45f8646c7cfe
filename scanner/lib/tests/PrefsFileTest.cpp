// The library's files in the data folder: the HomePath lookup, the ini
// switches and the preferences file read and written field by field.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "DataFolder.h"  // the base library tests' data folder and HomePath override
#include "PrefsFile.h"

namespace tvx::scanlib {
namespace {

using Bytes = std::vector<uint8_t>;
using tvx::base::testing::ReadBytes;
using tvx::base::testing::WriteBytes;

// The file of the defaults as the library writes it: zeros and the check.
Bytes DefaultsFile() {
  Bytes bytes(kPrefsBlockSize, 0);
  SealPrefsFile(&bytes);
  return bytes;
}

class ScannerDataFolder : public ::testing::Test {
 protected:
  void TearDown() override {
    DeleteFileA(Prefs().c_str());
  }
  std::string Prefs() const { return folder_.Home() + "\\Prefs\\QS_Varo88_2.dat"; }
  std::string Ini() const { return folder_.Home() + "\\QS_Varo88_2.ini"; }
  tvx::base::testing::DataFolder folder_;
};

// Without HomePath the library keeps its files beside the program, as the
// programs do, and not in whatever folder the program was started from.
// A HomePath naming a folder that is not there (not made yet, or a network
// folder briefly away) stays the data folder: its files fail to open
// there, and none go beside the program. One too long to read is no
// folder at all, and not the program's either.
TEST_F(ScannerDataFolder, HomeFromTheRegistryOrWithoutItTheProgramFolder) {
  char program[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, program, MAX_PATH);
  ASSERT_GT(n, 0u);
  std::string programFolder(program, n);
  programFolder.resize(programFolder.find_last_of('\\'));
  char home[kHomeFolderSize + 1];
  EXPECT_TRUE(HomeFolder(home));
  EXPECT_EQ(std::string(home), folder_.Home());
  folder_.SetHome("");
  EXPECT_FALSE(HomeFolder(home));
  EXPECT_EQ(std::string(home), programFolder);
  const std::string away = folder_.Home() + "\\away";
  folder_.SetHome(away);
  EXPECT_TRUE(HomeFolder(home));
  EXPECT_EQ(std::string(home), away);
  std::string path;
  EXPECT_FALSE(PrefsFilePath(13, &path)) << path;
  EXPECT_EQ(GetFileAttributesA(away.c_str()), INVALID_FILE_ATTRIBUTES) << "the programs make it";
  folder_.SetHome("C:\\" + std::string(kHomeFolderSize, 'h'));
  EXPECT_TRUE(HomeFolder(home));
  EXPECT_STREQ(home, "");
  EXPECT_FALSE(PrefsFilePath(13, &path)) << path;
}

TEST_F(ScannerDataFolder, IniSwitchesOnlyWithAHomePath) {
  WritePrivateProfileStringA("TVXLib", "GlassChart", "1", Ini().c_str());
  ReadIniSwitches();
  EXPECT_TRUE(IniSwitch(kSwitchGlassChart));
  EXPECT_FALSE(IniSwitch(kSwitchRgbdRaw));
  WritePrivateProfileStringA("TVXLib", "RGBDRaw", "7", Ini().c_str());
  ReadIniSwitches();
  EXPECT_TRUE(IniSwitch(kSwitchRgbdRaw));
  folder_.SetHome("");
  ReadIniSwitches();
  EXPECT_FALSE(IniSwitch(kSwitchGlassChart));
  EXPECT_FALSE(IniSwitch(kSwitchRgbdRaw));
}

TEST_F(ScannerDataFolder, PrefsFileNamedByTheModel) {
  std::string path;
  ASSERT_TRUE(PrefsFilePath(13, &path));
  EXPECT_EQ(path, Prefs());
  EXPECT_NE(GetFileAttributesA((folder_.Home() + "\\Prefs").c_str()), INVALID_FILE_ATTRIBUTES)
      << "the folder is made";
  EXPECT_FALSE(PrefsFilePath(7, &path)) << "a model without a name";
  folder_.BlockFolder();
  EXPECT_FALSE(PrefsFilePath(13, &path)) << "no Prefs folder can be made";
}

TEST_F(ScannerDataFolder, AMissingFileGetsTheDefaultsWrittenAtOnce) {
  std::string path;
  ASSERT_TRUE(PrefsFilePath(13, &path));
  auto block = std::make_unique<ScannerPrefsBlock>();
  std::memset(block.get(), 0xA5, sizeof *block);
  EXPECT_EQ(LoadPrefsFile(path, block.get()), 0);
  EXPECT_EQ(ReadBytes(path), DefaultsFile());
  EXPECT_EQ(EncodePrefsBlock(*block), Bytes(kPrefsBlockSize, 0));
}

// Random bytes of the file's length were taken as measured prescan
// analysis and film-base levels, and colour negatives came out with a
// cast: the file is refused, the scanner opens with the defaults, and they
// are written in its place. What the library writes reads back whole.
TEST_F(ScannerDataFolder, ARandomFileOfTheRightLengthCountsAsAbsent) {
  std::string path;
  ASSERT_TRUE(PrefsFilePath(13, &path));
  Bytes random(kPrefsBlockSize);
  uint32_t seed = 99;
  for (uint8_t& b : random) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  WriteBytes(path, random);
  auto block = std::make_unique<ScannerPrefsBlock>();
  std::memset(block.get(), 0xA5, sizeof *block);
  EXPECT_EQ(LoadPrefsFile(path, block.get()), 0);
  EXPECT_EQ(EncodePrefsBlock(*block), Bytes(kPrefsBlockSize, 0));
  EXPECT_EQ(ReadBytes(path), DefaultsFile());

  block->focusMeasured[2] = 1;
  block->filmBase[1] = 30000;
  ASSERT_EQ(StorePrefsFile(path, *block), 0);
  auto again = std::make_unique<ScannerPrefsBlock>();
  ASSERT_EQ(LoadPrefsFile(path, again.get()), 0);
  EXPECT_EQ(again->focusMeasured[2], 1);
  EXPECT_EQ(again->filmBase[1], 30000);
}

TEST_F(ScannerDataFolder, ShortEmptyAndUnwritableFiles) {
  std::string path;
  ASSERT_TRUE(PrefsFilePath(13, &path));
  auto block = std::make_unique<ScannerPrefsBlock>();
  std::memset(block.get(), 0xA5, sizeof *block);
  // The start of a file (its focus-measured flags 0 or 1, as written).
  Bytes start(100, 0x11);
  std::fill(start.begin() + 14, start.begin() + 21, 1);
  WriteBytes(path, start);
  ASSERT_EQ(LoadPrefsFile(path, block.get()), 0);
  const Bytes stored = EncodePrefsBlock(*block);
  EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 100), start);
  EXPECT_EQ(Bytes(stored.begin() + 100, stored.end()), Bytes(kPrefsBlockSize - 100, 0));

  // An empty file (a crash while it was written) counts as absent: the
  // scanner opens with the defaults.
  WriteBytes(path, Bytes{});
  std::memset(block.get(), 0xA5, sizeof *block);
  EXPECT_EQ(LoadPrefsFile(path, block.get()), 0);
  EXPECT_EQ(EncodePrefsBlock(*block), Bytes(kPrefsBlockSize, 0));
  EXPECT_EQ(ReadBytes(path), DefaultsFile()) << "the defaults are written at once";

  block->lastFocus = 12;
  ASSERT_EQ(StorePrefsFile(path, *block), 0);
  const Bytes written = ReadBytes(path);
  ASSERT_EQ(written.size(), kPrefsBlockSize);
  EXPECT_EQ(written[21138], 12);
  const std::string folder = folder_.Home() + "\\Prefs\\folder.dat";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  EXPECT_EQ(StorePrefsFile(folder, *block), TVX_ERR_FILE_OPEN) << "no file can be made there";
  // A folder in the file's place: the defaults, and the folder is left.
  std::memset(block.get(), 0xA5, sizeof *block);
  EXPECT_EQ(LoadPrefsFile(folder, block.get()), 0);
  EXPECT_EQ(EncodePrefsBlock(*block), Bytes(kPrefsBlockSize, 0));
  EXPECT_EQ(GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesA((folder + ".new").c_str()), INVALID_FILE_ATTRIBUTES) << "nothing left beside it";
  RemoveDirectoryA(folder.c_str());
}

TEST_F(ScannerDataFolder, WritingKeepsTheOldFileUntilTheNewOneIsWhole) {
  std::string path;
  ASSERT_TRUE(PrefsFilePath(13, &path));
  auto block = std::make_unique<ScannerPrefsBlock>();
  ResetPrefsBlock(block.get());
  // A longer file of another build keeps its tail.
  Bytes longer(kPrefsBlockSize + 16, 0x33);
  WriteBytes(path, longer);
  block->lastFocus = 7;
  ASSERT_EQ(StorePrefsFile(path, *block), 0);
  Bytes written = ReadBytes(path);
  ASSERT_EQ(written.size(), kPrefsBlockSize + 16);
  EXPECT_EQ(written[21138], 7);
  EXPECT_EQ(Bytes(written.end() - 16, written.end()), Bytes(16, 0x33));
  EXPECT_EQ(GetFileAttributesA((path + ".new").c_str()), INVALID_FILE_ATTRIBUTES);
  // The new file cannot be written beside the old one (a full disk, here
  // a folder of its name): the old file keeps what it held.
  ASSERT_TRUE(CreateDirectoryA((path + ".new").c_str(), nullptr));
  block->lastFocus = 9;
  EXPECT_EQ(StorePrefsFile(path, *block), TVX_ERR_FILE_OPEN);
  RemoveDirectoryA((path + ".new").c_str());
  written = ReadBytes(path);
  ASSERT_EQ(written.size(), kPrefsBlockSize + 16);
  EXPECT_EQ(written[21138], 7);
}

}  // namespace
}  // namespace tvx::scanlib

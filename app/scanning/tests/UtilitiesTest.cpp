#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "Mbcs.h"
#include "PathUtilities.h"
#include "ProgramVersion.h"
#include "ScopeGuards.h"
#include "SuiteFiles.h"
#include "TestHome.h"
#include "TextUtilities.h"

namespace {

TEST(Paths, JoinPath) {
  struct Case {
    const char *folder, *name, *joined;
  };
  const Case cases[] = {
      {"C:\\", "x", "C:\\x"},
      {"C:\\data", "x", "C:\\data\\x"},
      {"", "x", "x"},
      {"data\\", "sub\\x.bmp", "data\\sub\\x.bmp"},
  };
  for (const Case& c : cases) EXPECT_STREQ(JoinPath(c.folder, c.name), c.joined) << c.folder;
}

TEST(Paths, BackslashAsSecondByteOfADoubleByteCharacterIsNoSeparator) {
  const UINT saved = GetFrameworkCodePage();
  SetFrameworkCodePage(932);
  // 0x95 0x5C is one Japanese character whose second byte looks like a
  // backslash.
  EXPECT_STREQ(JoinPath("C:\\\x95\x5C", "x"), "C:\\\x95\x5C\\x");
  EXPECT_STREQ(GetLastPathComponent("C:\\a\\\x95\x5C" "b"), "\x95\x5C" "b");
  EXPECT_FALSE(HasInvalidFileNameChar("\x95\x5C"));
  SetFrameworkCodePage(saved);
}

TEST(Paths, ExtensionsAndNames) {
  struct Case {
    const char* path;
    BOOL found;
    const char *extension, *withDot, *name, *nameWithExtension;
  };
  const Case cases[] = {
      {"C:\\a.b\\file", FALSE, "", "", "file", "file"},
      {"file.tif", TRUE, "tif", ".tif", "file", "file.tif"},
      {"C:\\x\\scan.0001.jpg", TRUE, "jpg", ".jpg", "scan.0001", "scan.0001.jpg"},
      {"C:\\x\\", FALSE, "", "", "", ""},
      {"noext", FALSE, "", "", "noext", "noext"},
  };
  for (const Case& c : cases) {
    CString extension("old");
    EXPECT_EQ(SplitFileNameExtension(c.path, extension, FALSE), c.found) << c.path;
    EXPECT_STREQ(extension, c.extension) << c.path;
    SplitFileNameExtension(c.path, extension, TRUE);
    EXPECT_STREQ(extension, c.withDot) << c.path;
    CString name;
    EXPECT_EQ(SplitPathFolderAndName(c.path, name, FALSE) != FALSE, *c.name != 0) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
    SplitPathFolderAndName(c.path, name, TRUE);
    EXPECT_STREQ(name, c.nameWithExtension) << c.path;
  }
  EXPECT_STREQ(GetLastPathComponent("C:\\data\\users\\Mine"), "Mine");
  EXPECT_STREQ(GetLastPathComponent("Mine"), "Mine");
}

TEST(Paths, InvalidFileNameCharacters) {
  EXPECT_FALSE(HasInvalidFileNameChar("My setting 2"));
  for (const char* c = kInvalidFileNameChars; *c; ++c) {
    const char name[] = {'a', *c, 'b', 0};
    EXPECT_TRUE(HasInvalidFileNameChar(name)) << name;
  }
  EXPECT_EQ(std::string(kInvalidFileNameChars).size(), 11u);
  EXPECT_STREQ(kInvalidFileNameCharsShown, "\\ /  : , ; * ? \"\" < > |");
}

TEST(Paths, ListFilesWithExtension) {
  TestHome home;
  const std::string folder = home.Path("jobs");
  CStringArray titles;
  titles.Add("stale");
  EXPECT_EQ(ListFilesWithExtension(folder.c_str(), "icj", titles, FALSE), 0);
  EXPECT_EQ(titles.GetSize(), 0);
  EXPECT_FALSE(PathEntryExists(folder.c_str()));
  EXPECT_EQ(ListFilesWithExtension(folder.c_str(), "icj", titles, TRUE), 0);
  EXPECT_TRUE(PathEntryExists(folder.c_str()));
  for (const char* name : {"warm.icj", "Cold.ICJ", "notes.txt", "x.icj.bak"})
    WriteFileBytes(folder + "\\" + name, Bytes{1});
  CreateDirectoryA((folder + "\\dir.icj").c_str(), nullptr);
  EXPECT_EQ(ListFilesWithExtension(folder.c_str(), "icj", titles, FALSE), 2);
  std::vector<std::string> got;
  for (const CString& t : titles) got.push_back(t.Str());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"Cold", "warm"}));
}

TEST(Text, SplitStringList) {
  CStringArray pieces;
  pieces.Add("stale");
  SplitStringList("|a||b|", pieces, '|', FALSE);
  ASSERT_EQ(pieces.GetSize(), 4);
  EXPECT_STREQ(pieces[0], "");
  EXPECT_STREQ(pieces[1], "a");
  EXPECT_STREQ(pieces[2], "");
  EXPECT_STREQ(pieces[3], "b");  // no empty last piece
  SplitStringList("|a||b|", pieces, '|', TRUE);
  ASSERT_EQ(pieces.GetSize(), 2);
  SplitStringList("TIFF (*.tif)|*.tif;*.tiff", pieces, '|', TRUE);
  ASSERT_EQ(pieces.GetSize(), 2);
  EXPECT_STREQ(pieces[1], "*.tif;*.tiff");
}

TEST(Text, OneDecimalAndExposureValues) {
  struct Format {
    double value;
    const char* text;
  };
  const Format formats[] = {{1.0, "1"}, {-0.5, "-0.5"}, {0.0, "0"}, {2.34, "2.3"}, {-2.0, "-2"}, {0.05, "0"}};
  for (const Format& f : formats) {
    CString text;
    FormatOneDecimal(f.value, text);
    EXPECT_STREQ(text, f.text) << f.value;
  }
  struct Clamp {
    double value, held;
  };
  const Clamp clamps[] = {{2.7, 2.0}, {-0.35, -0.3}, {-5.0, -2.0}, {1.99, 1.9}, {0.0, 0.0}};
  for (const Clamp& c : clamps) EXPECT_DOUBLE_EQ(ClampExposureValue(c.value), c.held) << c.value;
}

TEST(Text, ReverseIntArray) {
  CDWordArray values;
  for (DWORD v : {1, 2, 3, 4}) values.Add(v);
  ReverseIntArray(values);
  EXPECT_EQ(values[0], 4u);
  EXPECT_EQ(values[3], 1u);
}

TEST(Text, TagsAndElements) {
  const CString text("<!-- TVXJOB Win Version 1.0 -->\n<inputRes> 2700 </inputRes><unit>mm</unit>"
                     "<JobName><English>Print <b>A4</b></English></JobName><cut");
  CString tag;
  int at = ReadTag(text, 0, tag);
  EXPECT_STREQ(tag, "<!-- TVXJOB Win Version 1.0 -->");
  tag.Empty();
  at = ReadTag(text, text.Find('<', at), tag);
  EXPECT_STREQ(tag, "<inputRes>");
  CString content;
  at = ReadElementText(text, at, "</inputRes>", content);
  EXPECT_STREQ(content, "2700");
  EXPECT_EQ(text.Mid(at, 6), "<unit>");
  // Tags other than the closing one stay in the content.
  const int name = text.Find("<English>") + 9;
  content.Empty();
  ReadElementText(text, name, "</English>", content);
  EXPECT_STREQ(content, "Print <b>A4</b>");
  // A tag cut off by the text's end, and a negative position.
  tag.Empty();
  EXPECT_EQ(ReadTag(text, text.Find("<cut"), tag), -1);
  content.Empty();
  EXPECT_EQ(ReadElementText(text, text.Find("<cut"), "</x>", content), -1);
  EXPECT_EQ(ReadElementText(text, -1, "</x>", content), -1);
  content.Empty();
  EXPECT_EQ(ReadElementText(CString("tail only"), 0, "</x>", content), 9);
  EXPECT_STREQ(content, "tail only");
}

TEST(ScopeGuards, MinimumDelaySleepsTheRest) {
  const auto start = std::chrono::steady_clock::now();
  {
    CMinimumDelay delay(60);
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
  // Once the time has passed, Wait returns at once.
  CMinimumDelay delay(0);
  delay.Wait();
}

TEST(ScopeGuards, ScopedLockHoldsForItsScope) {
  CCriticalSection section;
  auto takenElsewhere = [&section] {
    bool taken = false;
    std::thread other([&] {
      CSingleLock lock(&section);
      taken = lock.Lock(0) != FALSE;
    });
    other.join();
    return taken;
  };
  {
    CScopedLock lock(&section, 100);
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_FALSE(takenElsewhere());
  }
  EXPECT_TRUE(takenElsewhere());
  // Held elsewhere: the time-out runs out and nothing is released after.
  CSingleLock holder(&section, TRUE);
  std::thread other([&] {
    CScopedLock lock(&section, 20);
    EXPECT_FALSE(lock.IsLocked());
  });
  other.join();
  EXPECT_TRUE(holder.IsLocked());
}

TEST(ProgramVersion, ReadsTheFileVersion) {
  WORD version[4];
  ASSERT_TRUE(GetProgramFileVersion(version));
  EXPECT_EQ(version[0], 1);
  EXPECT_EQ(version[1], 0);
  EXPECT_EQ(version[2], 3);
  EXPECT_EQ(version[3], 7);
  EXPECT_STREQ(FormatProgramVersion("QS_Varo88_2"), "QS_Varo88_2 1.0.3");
}

}  // namespace

// The test helper that links artwork into a test's folder: placing the tree
// again over the links, or over files of its own, never touches the
// originals.
TEST(TestHomeTrees, ALinkedTreePlacedAgainLeavesTheOriginalsAsTheyWere) {
  TestHome home;
  const std::string source = home.Path("source"), target = home.Path("target");
  CreateDirectoryA(source.c_str(), nullptr);
  CreateDirectoryA((source + "\\inner").c_str(), nullptr);
  const Bytes first = {1, 2, 3, 4}, second = {9, 8, 7};
  WriteFileBytes(source + "\\a.bmp", first);
  WriteFileBytes(source + "\\inner\\b.bmp", second);
  CreateDirectoryA(target.c_str(), nullptr);
  WriteFileBytes(target + "\\a.bmp", Bytes{5});  // a file of the target's own
  for (int round = 0; round < 2; ++round) {
    LinkTree(source, target);
    EXPECT_EQ(first, ReadFileBytes(source + "\\a.bmp")) << round;
    EXPECT_EQ(second, ReadFileBytes(source + "\\inner\\b.bmp")) << round;
    EXPECT_EQ(first, ReadFileBytes(target + "\\a.bmp")) << round;
    EXPECT_EQ(second, ReadFileBytes(target + "\\inner\\b.bmp")) << round;
  }
  CopyTree(source, target);
  EXPECT_EQ(first, ReadFileBytes(source + "\\a.bmp"));
  EXPECT_EQ(first, ReadFileBytes(target + "\\a.bmp"));
}

// A data folder made from an installed suite whose folder the programs have
// used as their data folder: it gets the suite's own files (the programs
// and libraries as links, the Jobs as copies), none of what the programs
// and the user wrote into the suite, and it keeps its own settings; a
// second placement after a rebuild brings the changed program only.
TEST(SuiteFiles, AFolderMadeFromAUsedSuiteGetsOnlyTheSuitesOwnFiles) {
  TestHome home;
  const std::string suite = home.Path("suite"), folder = home.Path("data");
  for (const char* sub : {"", "\\EasyScan", "\\EasyScan\\Page0", "\\Exporter", "\\Profile", "\\Job",
                          "\\Job\\EasyScan", "\\Job\\Mine", "\\prefs", "\\prefs\\standard",
                          "\\Firmware"})
    CreateDirectoryA((suite + sub).c_str(), nullptr);
  struct Entry {
    const char* path;
    bool suites;  // installed by the suite's rules, not written by a program
  };
  const Entry entries[] = {
      {"QS_Varo88_2.exe", true},           {"TVXLib6813.dll", true},
      {"EasyScan\\Page0\\L.BASE.bmp", true}, {"Exporter\\BMP.GIM", true},
      {"Profile\\QNTV88_2P.icc", true},    {"Job\\EasyScan\\MaxSize.135", true},
      {"prefs\\standard\\preference.dat", false}, {"prefs\\QS_Varo88_2.dat", false},
      {"Job\\Mine\\Portrait.135", false}, {"Firmware\\QS_Varo88_2.BIN", false},
      {"debug.log", false},
  };
  for (const Entry& e : entries) WriteFileBytes(suite + "\\" + e.path, Bytes{1, 2, 3});
  CreateDirectoryA(folder.c_str(), nullptr);
  CreateDirectoryA((folder + "\\prefs").c_str(), nullptr);
  CreateDirectoryA((folder + "\\prefs\\standard").c_str(), nullptr);
  const Bytes own = {7, 7};
  WriteFileBytes(folder + "\\prefs\\standard\\preference.dat", own);

  std::string failed;
  ASSERT_TRUE(tvx_files::PlaceSuite(suite, folder, &failed)) << failed;
  for (const Entry& e : entries) {
    if (std::string(e.path) == "prefs\\standard\\preference.dat") continue;
    EXPECT_EQ(e.suites, PathEntryExists((folder + "\\" + e.path).c_str()) != FALSE) << e.path;
  }
  EXPECT_EQ(own, ReadFileBytes(folder + "\\prefs\\standard\\preference.dat"));
  // A Job changed in the data folder leaves the suite's as it was.
  WriteFileBytes(folder + "\\Job\\EasyScan\\MaxSize.135", Bytes{9});
  EXPECT_EQ((Bytes{1, 2, 3}), ReadFileBytes(suite + "\\Job\\EasyScan\\MaxSize.135"));

  // A rebuild replaces the program in the suite (a new file, as the
  // install rules write it); the next placement brings it.
  DeleteFileA((suite + "\\QS_Varo88_2.exe").c_str());
  WriteFileBytes(suite + "\\QS_Varo88_2.exe", Bytes{4, 5, 6, 7});
  ASSERT_TRUE(tvx_files::PlaceSuite(suite, folder, &failed)) << failed;
  EXPECT_EQ((Bytes{4, 5, 6, 7}), ReadFileBytes(folder + "\\QS_Varo88_2.exe"));
  EXPECT_EQ(own, ReadFileBytes(folder + "\\prefs\\standard\\preference.dat"));
}

// A home passed on comes back as the next home of its kind with only the
// folders it was kept with, each empty; one whose kept folder went missing
// is removed, and the next home of the kind starts fresh.
TEST(TestHomeTrees, APassedOnHomeKeepsOnlyItsFolders) {
  std::string kept;
  {
    TestHome home("passing on");
    CreateDirectoryA(home.Path("Job").c_str(), nullptr);
    CreateDirectoryA(home.Path("Job\\Custom").c_str(), nullptr);
    home.KeepFolders();
    WriteFileBytes(home.Path("Job\\Custom\\Portrait.135"), Bytes{1});
    WriteFileBytes(home.Path("Image.jpg"), Bytes{2});
    CreateDirectoryA(home.Path("Job\\New").c_str(), nullptr);
    WriteFileBytes(home.Path("Job\\New\\inside.txt"), Bytes{3});
    kept = home.Folder();
  }
  {
    TestHome home("passing on");
    EXPECT_EQ(home.Folder(), kept);
    EXPECT_TRUE(PathEntryExists(home.Path("Job\\Custom").c_str()));
    for (const char* gone : {"Job\\Custom\\Portrait.135", "Image.jpg", "Job\\New"})
      EXPECT_FALSE(PathEntryExists(home.Path(gone).c_str())) << gone;
    home.KeepFolders();
    RemoveDirectoryA(home.Path("Job\\Custom").c_str());
  }
  EXPECT_FALSE(PathEntryExists(kept.c_str()));
  TestHome fresh("passing on");
  EXPECT_NE(fresh.Folder(), kept);
  EXPECT_FALSE(PathEntryExists(fresh.Path("Job").c_str()));
}

// The output profile block: what is asked of the colour-management library
// (a recording stand-in, and the real TQKNOR), when a saved image gets a
// block and in which form.
#include "OutputProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CMemFile.h"
#include "ExportTestFiles.h"
#include "FilmSelection.h"
#include "Preferences.h"

namespace {

// A library that hands out a profile and records each exchange's request.
struct FakeLibrary {
  std::vector<uint8_t> profile;
  bool nullData = false;
  uint32_t reportedSize[2] = {0, 0};  // per exchange, 0: the profile's size
  int32_t endResult = 0;
  int exchanges = 0;
  ColorMatchSetup request{};
  std::string destinationPath;
};
FakeLibrary g_fake;

// The lambdas capture nothing and keep their state in g_fake. The first two always return 0, so a
// failure can be simulated only through the result of the third.
const OutputProfileCalls kFakeCalls = {
    [](const ColorMatchSetup* setup) {
      g_fake.request = *setup;
      // Copies the text, since the caller's pointer need not stay valid after the call. A null
      // path becomes "(null)" to tell it from an empty one.
      g_fake.destinationPath = setup->destinationPath ? setup->destinationPath : "(null)";
      return int32_t(0);
    },
    [](uint32_t* size, const void** data, int32_t) {
      // exchanges grows only when an exchange ends, so index 0 serves the first exchange and index
      // 1 every later one.
      const uint32_t reported = g_fake.reportedSize[std::min(g_fake.exchanges, 1)];
      *size = reported ? reported : uint32_t(g_fake.profile.size());
      *data = g_fake.nullData ? nullptr : g_fake.profile.data();
      return int32_t(0);
    },
    [] {
      ++g_fake.exchanges;
      return g_fake.endResult;
    },
};

class OutputProfileTest : public testing::Test {
protected:
  void SetUp() override {
    Reset();
    g_fake.profile = test::DisplayProfile(70000);
  }
  void TearDown() override { Reset(); }
  // The fake, the preferences and the film selection are shared by the whole process, so they are
  // reset both before and after each test.
  static void Reset() {
    g_fake = FakeLibrary{};
    GetPreferences().SetDefaults();
    SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourPositive);
  }
  // Colour matching on into the space; the rest as defaults.
  static void Matching(int32_t space, const char* profilePath = "") {
    GetPreferences().Word(kPrefColourMatching) = 1;
    GetPreferences().Word(kPrefOutputColourSpace) = space;
    GetPreferences().SetText(kPrefProfilePath, profilePath);
  }
  static std::vector<uint8_t> Contents(CMemFile& file) {
    // Writing leaves the position at the end, so without the rewind the read would return nothing.
    file.SeekToBegin();
    std::vector<uint8_t> bytes(size_t(file.GetLength()));
    if (!bytes.empty()) file.Read(bytes.data(), UINT(bytes.size()));
    return bytes;
  }
  test::ScratchFolder folder;
};

TEST_F(OutputProfileTest, TheRequestNamesTheOutputSpaceOfThePreferences) {
  const std::string monitor = folder.File("monitor.icc");
  test::WriteWholeFile(monitor, test::DisplayProfile(1000));
  // Indexed by the preference value 0 to 10. The last two both ask for destination 1, the only one
  // that is given the monitor profile's path, although the path is set in the preferences for all
  // of them.
  const int32_t expected[] = {24, 18, 23, 22, 20, 17, 25, 21, 19, 1, 1};
  for (int32_t space = 0; space <= 10; ++space) {
    SCOPED_TRACE(space);
    Matching(space, monitor.c_str());
    g_fake.exchanges = 0;
    uint32_t size = 0;
    ASSERT_EQ(GetOutputProfileSize(size, kFakeCalls), 0);
    EXPECT_EQ(size, 70000u);
    const ColorMatchSetup& r = g_fake.request;
    EXPECT_EQ(r.source, 24);
    EXPECT_EQ(r.destination, expected[space]);
    EXPECT_EQ(r.sourcePath, nullptr);
    EXPECT_EQ(g_fake.destinationPath, expected[space] == 1 ? monitor : "(null)");
    EXPECT_EQ(r.mode, 2);
    EXPECT_EQ(r.bits, 8);
    EXPECT_EQ(r.reserved24, 1);
    EXPECT_EQ(r.width, 100);
    EXPECT_EQ(r.height, 10);
    EXPECT_EQ(r.preview, 0);
    EXPECT_EQ(r.reserved40, 0);
    EXPECT_EQ(g_fake.exchanges, 1);
  }
}

TEST_F(OutputProfileTest, OnlyTheEndWordJudgesTheExchange) {
  Matching(0);
  struct Case {
    int32_t end;
    int32_t result;
  };
  // The end results 0, 2 and 3 come back unchanged; the other values tried, 17 and -1, become 1.
  // Asking for the size and fetching the data follow the same rule.
  for (const Case c : {Case{0, 0}, Case{2, 2}, Case{3, 3}, Case{17, 1}, Case{-1, 1}}) {
    SCOPED_TRACE(c.end);
    g_fake.endResult = c.end;
    uint32_t size = 0;
    EXPECT_EQ(GetOutputProfileSize(size, kFakeCalls), c.result);
    std::vector<uint8_t> copy(70000);
    EXPECT_EQ(GetOutputProfile(copy.data(), 70000, kFakeCalls), c.result);
  }
}

TEST_F(OutputProfileTest, ABlockTheLibraryDidNotReallyHandOutGivesNoProfile) {
  Matching(0);
  struct Case {
    const char* what;
    bool nullData;
    uint32_t first, second;
  };
  // The numbers are the sizes reported in the first and second exchange, where 0 means the true
  // 70,000. A size equal to kMaxOutputProfileBytes is already refused, and 70,001 no longer
  // matches the buffer sized by the first exchange.
  const Case cases[] = {{"no data", true, 0, 0},
                        {"16 MB", false, kMaxOutputProfileBytes, 0},
                        {"empty", false, 0xFFFFFFFFu, 0},
                        {"grew between the exchanges", false, 0, 70001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_fake = FakeLibrary{};
    g_fake.profile = test::DisplayProfile(70000);
    g_fake.nullData = c.nullData;
    // 0 already means "the profile's size", so the empty case is marked by 0xFFFFFFFF and made by
    // clearing the profile instead.
    g_fake.reportedSize[0] = c.first == 0xFFFFFFFFu ? 0 : c.first;
    if (c.first == 0xFFFFFFFFu) g_fake.profile.clear();
    g_fake.reportedSize[1] = c.second;
    CMemFile file;
    // The file starts with content so that a stray header or a partly written profile would show
    // as a length other than 4.
    file.Write("head", 4);
    EXPECT_EQ(AppendIccBlock(file, "a.tif", kFakeCalls), 0u);
    EXPECT_EQ(file.GetLength(), 4u);
  }
}

TEST_F(OutputProfileTest, JpegFilesGetTheApp2PayloadAndOtherFilesTheProfile) {
  Matching(0);
  struct Case {
    const char* path;
    bool jpegForm;
  };
  // Only ".JPG" and ".jpg" get the JPEG form here; mixed case and ".JPEG" get the bare profile.
  // The JPEG form is 14 header bytes plus 70,000, so 70,014.
  for (const Case c : {Case{"a.JPG", true}, Case{"b.jpg", true}, Case{"c.JPEG", false}, Case{"d.Jpg", false},
                       Case{"e.tif", false}, Case{"f", false}}) {
    SCOPED_TRACE(c.path);
    CMemFile file;
    const uint32_t written = AppendIccBlock(file, c.path, kFakeCalls);
    const std::vector<uint8_t> bytes = Contents(file);
    ASSERT_EQ(written, bytes.size());
    if (c.jpegForm) {
      // One payload, never split: the plug-in makes the segments.
      ASSERT_EQ(written, 70014u);
      EXPECT_EQ(std::memcmp(bytes.data(), "ICC_PROFILE\0\1\1", 14), 0);
      EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 14, bytes.end()), g_fake.profile);
    } else {
      EXPECT_EQ(bytes, g_fake.profile);
    }
  }
}

TEST_F(OutputProfileTest, ASavedImageCarriesAProfileOnlyWhenItsConditionsHold) {
  struct Case {
    const char* what;
    const char* path;
    int word;  // a preference word set to `value`, 0 for none
    int32_t value;
    FilmTypeCode film;
    bool block;
  };
  const Case cases[] = {
      {"colour positive", "a.tif", 0, 0, kFilmColourPositive, true},
      {"colour negative", "a.jpg", 0, 0, kFilmColourNegative, true},
      {"BMP", "a.BMP", 0, 0, kFilmColourPositive, false},
      {"bmp", "a.bmp", 0, 0, kFilmColourPositive, false},
      {"matching off", "a.tif", kPrefColourMatching, 0, kFilmColourPositive, false},
      {"monochrome film", "a.tif", 0, 0, kFilmMonoNegative, false},
      {"monochrome positive", "a.tif", 0, 0, kFilmMonoPositive, false},
      {"restoration", "a.tif", kPrefFadedColour, 1, kFilmColourPositive, false},
      {"shadow/highlight", "a.tif", kPrefShadowHighlight, 1, kFilmColourPositive, false},
      // "Auto" is what the scanner detected; without a scanner, nothing.
      {"auto without scanner", "a.tif", 0, 0, kFilmAuto, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from settings that do give a block and then changes one condition. The
    // preference word must be set after Matching, which would otherwise switch colour matching
    // back on in the "matching off" case.
    Matching(0);
    if (c.word) GetPreferences().Word(c.word) = c.value;
    SetCurrentFilmSelection(kFormat35mm, 1, c.film);
    g_fake.exchanges = 0;
    CMemFile file;
    const uint32_t written = WriteExportIccBlock(file, c.path, kFakeCalls);
    EXPECT_EQ(written != 0, c.block);
    EXPECT_EQ(file.GetLength(), written);
    if (!c.block) {
      // The conditions are checked before the library is asked, so a refused image costs no
      // exchange.
      EXPECT_EQ(g_fake.exchanges, 0);
    }
  }
}

TEST_F(OutputProfileTest, MonitorRgbNeedsAMonitorProfile) {
  const std::string printer = folder.File("printer.icc");
  test::WriteWholeFile(printer, test::DisplayProfile(1000, 0x70727472));  // 'prtr'
  // One file exists but is of the printer class, the other does not exist; both must end the same
  // way.
  for (const std::string& path : {printer, folder.File("missing.icc")}) {
    SCOPED_TRACE(path);
    Matching(9, path.c_str());
    // Starts at 1 so that the 0 below proves the function wrote it. A missing monitor profile is
    // no error: the result is 0 and only the size says there is none.
    uint32_t size = 1;
    EXPECT_EQ(GetOutputProfileSize(size, kFakeCalls), 0);
    EXPECT_EQ(size, 0u);
    CMemFile file;
    EXPECT_EQ(WriteExportIccBlock(file, "a.jpg", kFakeCalls), 0u);
    EXPECT_EQ(g_fake.exchanges, 0);
  }
}

TEST_F(OutputProfileTest, TheColourLibraryHandsOutTheSameProfileInBothExchanges) {
  Matching(5);  // AdobeRGB
  uint32_t size = 0;
  // Without the calls argument the real library is used.
  ASSERT_EQ(GetOutputProfileSize(size), 0);
  // An ICC profile begins with a header of 128 bytes, so a real one must be longer.
  ASSERT_GT(size, 128u);
  std::vector<uint8_t> first(size), second(size);
  ASSERT_EQ(GetOutputProfile(first.data(), size), 0);
  ASSERT_EQ(GetOutputProfile(second.data(), size), 0);
  EXPECT_EQ(first, second);
  // The ICC header carries the signature "acsp" at byte 36 and the profile's total size, high byte
  // first, in its first four bytes. A size of 70,000 would be stored as 00 01 11 70.
  EXPECT_EQ(std::memcmp(first.data() + 36, "acsp", 4), 0);
  EXPECT_EQ(first[0] << 24 | first[1] << 16 | first[2] << 8 | first[3], int(size));
  // A monitor profile of the user's comes back byte for byte.
  const std::string monitor = folder.File("monitor.icc");
  const std::vector<uint8_t> profile = test::DisplayProfile(70000);
  test::WriteWholeFile(monitor, profile);
  Matching(9, monitor.c_str());
  CMemFile file;
  ASSERT_EQ(WriteExportIccBlock(file, "big.JPG"), 70014u);
  const std::vector<uint8_t> bytes = Contents(file);
  // Skips the 14 header bytes of the JPEG form before comparing with the user's file.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 14, bytes.end()), profile);
}

}  // namespace

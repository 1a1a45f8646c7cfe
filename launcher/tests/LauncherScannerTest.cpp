// The launcher's scanner object and binding: halving and doubling, the
// thumbnails, every model-13 scanner opened, and the Job categories.
#include "LauncherScanner.h"

#include <gtest/gtest.h>

#include "LauncherTestSupport.h"
#include "ScanJobStore.h"
#include "ScannerDiscovery.h"
#include "ScannerLibrary.h"

using tvx::fakelib::Call;

namespace launcher {
namespace {

constexpr char kNoScanner[] = "Error = 4\nCould not confirm scanner connection. Please check scanner connection.";

// Halving drops the remainder and rounds toward zero, so 487 gives 243 and -7 gives -3, where an
// arithmetic shift would give -4. Doubling does not restore an odd value: 337 halves to 168, which
// doubles to 336. Types 9 and 12 pass through both ways unchanged.
TEST(LauncherHalving, HighResolutionTypesHalveAndDoubleWithoutOddCorrection) {
  struct Case {
    uint32_t type;
    int32_t value, halved, doubled;
  } const cases[] = {
      {13, 337, 168, 674}, {13, 487, 243, 974}, {13, 675, 337, 1350}, {11, 337, 168, 674},
      {8, 295, 147, 590},  {9, 337, 337, 337},  {12, 337, 337, 337},  {13, -7, -3, -14},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HalveForHighResType(c.type, c.value), c.halved) << c.type << " " << c.value;
    EXPECT_EQ(DoubleForHighResType(c.type, c.value), c.doubled) << c.type << " " << c.value;
  }
}

class LauncherBinding : public testing::Test {
protected:
  LauncherBinding() { ClearScannerLibraryBusy(); }
  // This body runs before the members are destroyed, so the scanners are deleted while the fake
  // library still exists. Keep the clean-up here, and keep globals declared first so that it is
  // reset last.
  ~LauncherBinding() override { DeleteScannersAndUnloadLibrary(); }

  LauncherGlobals globals;
  FakeScannerLibrary fake;
  RecordingMessageSink sink;
};

TEST_F(LauncherBinding, EveryScannerOfThisModelOpensAndTheFirstIsCurrent) {
  fake.SetScannerCount(3);
  fake.SetScanner(1, 9, "Other model");
  fake.SetScanner(2, 13, "Second");
  // The result 1 means success and is no count, since two scanners are opened here.
  ASSERT_EQ(OpenScannersOfThisModel(), 1);
  EXPECT_TRUE(sink.boxes.empty());
  ASSERT_EQ(ScannerList.GetSize(), 2);
  auto* current = dynamic_cast<CLauncherScanner*>(GetCurrentScanner());
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->GetIndex(), 0);
  // A list position is not a library index: the type-9 scanner at index 1 is passed over, so
  // position 1 holds index 2.
  EXPECT_EQ(static_cast<CScanner*>(ScannerList[1])->GetIndex(), 2);
  EXPECT_EQ(fake.CountCalls(Call::NewScanner), 2);

  // On the opened type-13 scanner.
  EXPECT_EQ(CLauncherScanner::DoubleForHighResModel(337), 674);
  EXPECT_EQ(HalveForHighResModel(675), 337);
  EXPECT_EQ(current->GetThumbnailSize(kFormat35mm).cx, 105);
  EXPECT_EQ(current->GetThumbnailSize(kFormat35mm).cy, 70);
  EXPECT_EQ(current->GetThumbnailSize(kFormatAps).cy, 60);
  EXPECT_EQ(current->GetThumbnailSize(kFormatApss).cy, 60);

  // The fixture's destructor makes this call again, so it has to work on an already empty list.
  DeleteScannersAndUnloadLibrary();
  EXPECT_EQ(ScannerList.GetSize(), 0);
  EXPECT_EQ(fake.CountCalls(Call::DeleteScanner), 2);
}

TEST_F(LauncherBinding, WithoutAScannerOfThisModelTheBoxAsksUntilCancel) {
  fake.SetScanner(0, 9, "Other model");
  // OK searches again and Cancel gives up, hence two boxes for two answers.
  sink.answers = {IDOK, IDCANCEL};
  EXPECT_EQ(OpenScannersOfThisModel(), 0);
  ASSERT_EQ(sink.boxes.size(), 2u);
  EXPECT_EQ(sink.boxes[0].text, kNoScanner);
  EXPECT_EQ(sink.boxes[0].caption, "QS_Varo88_2_Launcher");
  EXPECT_EQ(sink.boxes[0].flags & MB_OKCANCEL, UINT(MB_OKCANCEL));
  EXPECT_EQ(ScannerList.GetSize(), 0);
}

TEST_F(LauncherBinding, AScannerThatComesAfterOkIsOpened) {
  sink.answers = {IDOK};
  // The first count is scripted as 0, which brings up one box; the search after OK then finds the
  // fake's scanner.
  FakeScannerLibrary::Script(fake.State().totalScanners, {0});
  EXPECT_EQ(OpenScannersOfThisModel(), 1);
  EXPECT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(ScannerList.GetSize(), 1);
}

class LauncherJobCategories : public testing::Test {
protected:
  LauncherGlobals globals;
  TestHome home;
};

TEST_F(LauncherJobCategories, ElevenCategoriesAndEasyScanOutsideTheList) {
  CreateJobFolders();
  CStringArray folders;
  GetJobCategoryFolderNames(folders);
  ASSERT_EQ(folders.GetSize(), 11);
  EXPECT_EQ(std::string(folders[10]), "Default");
  // Index 11 lies just past the listed folders, and -1 gives the same EasyScan name.
  const struct {
    int index;
    const char* folder;
  } cases[] = {{0, "Custom"}, {3, "Ink-Jet&Dye-SubPrinter"}, {10, "Default"}, {11, "EasyScan"}, {-1, "EasyScan"}};
  for (const auto& c : cases) EXPECT_EQ(std::string(GetJobCategoryFolderName(c.index)), c.folder) << c.index;
  EXPECT_TRUE(Exists(home.Path("Job\\Custom")));
  EXPECT_TRUE(Exists(home.Path("Job\\Default")));
  EXPECT_FALSE(Exists(home.Path("Job\\EasyScan")));
  // A name outside the list yields 10, the index of Default, not EasyScan's own 11.
  EXPECT_EQ(FindJobCategory("EasyScan"), 10);
}

}  // namespace
}  // namespace launcher

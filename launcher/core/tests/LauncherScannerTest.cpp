// The launcher's scanner object and binding: halving and doubling, the
// thumbnails, every model-13 scanner opened, and the Job categories.
#include "LauncherScanner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "LauncherFilmFrame.h"
#include "LauncherPreferences.h"
#include "LauncherTestSupport.h"
#include "ScanParams.h"
#include "ScanJobStore.h"
#include "ScannerDiscovery.h"
#include "ScannerLibrary.h"

using tvx::fakelib::Call;

namespace launcher {
namespace {

// Compared whole with the box's text further down, so a changed word or line break fails that
// test.
constexpr char kNoScanner[] = "Error = 4\nCould not confirm scanner connection. Please check scanner connection.";

// Odd values are cut toward zero, not rounded: 337 gives 168 and -7 gives -3, where a right shift
// would give -4. A trip down and up can therefore lose one, 675 to 337 to 674. Types 9 and 12 come
// back unchanged both ways.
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
  // The body runs before the members are destroyed, so the scanners are deleted while the fake
  // library can still take the calls.
  ~LauncherBinding() override { DeleteScannersAndUnloadLibrary(); }

  LauncherGlobals globals;
  FakeScannerLibrary fake;
  RecordingMessageSink sink;
};

TEST_F(LauncherBinding, EveryScannerOfThisModelOpensAndTheFirstIsCurrent) {
  // Scanner 0 keeps the fake's own model, which is opened as one of this model; only scanner 1 is
  // made a different one.
  fake.SetScannerCount(3);
  fake.SetScanner(1, 9, "Other model");
  fake.SetScanner(2, 13, "Second");
  // The 1 means success and is no count: two scanners are opened here.
  ASSERT_EQ(OpenScannersOfThisModel(), 1);
  EXPECT_TRUE(sink.boxes.empty());
  ASSERT_EQ(ScannerList.GetSize(), 2);
  auto* current = dynamic_cast<CLauncherScanner*>(GetCurrentScanner());
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->GetIndex(), 0);
  // A list position is not a device index: with scanner 1 left out, position 1 holds the scanner
  // of index 2.
  EXPECT_EQ(static_cast<CScanner*>(ScannerList[1])->GetIndex(), 2);
  EXPECT_EQ(fake.CountCalls(Call::NewScanner), 2);

  // On the opened type-13 scanner.
  EXPECT_EQ(CLauncherScanner::DoubleForHighResModel(337), 674);
  EXPECT_EQ(HalveForHighResModel(675), 337);
  EXPECT_EQ(current->GetThumbnailSize(kFormat35mm).cx, 105);
  EXPECT_EQ(current->GetThumbnailSize(kFormat35mm).cy, 70);
  EXPECT_EQ(current->GetThumbnailSize(kFormatAps).cy, 60);
  EXPECT_EQ(current->GetThumbnailSize(kFormatApss).cy, 60);

  // Called here so that the deletions can be counted; the fixture's destructor calls it again, by
  // then on an empty list.
  DeleteScannersAndUnloadLibrary();
  EXPECT_EQ(ScannerList.GetSize(), 0);
  EXPECT_EQ(fake.CountCalls(Call::DeleteScanner), 2);
}

// A Job holds its crop at full scale; the launcher's frames read it at the
// scale of the launcher's own previews, by the launcher's preference file,
// whatever the main program's says: on the type-13 scanner a crop is read
// as stored while the launcher's half-size previews are off, and halved
// while they are on. Frames turn APS film by the launcher's word too.
TEST_F(LauncherBinding, FramesReadJobCropsAndTurnApsFilmByTheLaunchersOwnWords) {
  TestHome home;
  FakeGeometryHost geometry;
  ASSERT_EQ(OpenScannersOfThisModel(), 1);
  CreateJobFolders();
  const RECT stored{100, 200, 3100, 2200};
  {
    // Switched off while saving, so the crop goes into the Job as given, without being taken for
    // half-size coordinates.
    GetPreferences().Word(kSmallPrescan) = 0;
    CScanArea area(kFormat35mm, 1, kFilmColourNegative);
    area.SetCropRect(stored);
    ASSERT_TRUE(SaveScanJob(kFormat35mm, GetJobCategoryFolderName(0), "Crop", area, 0,
                            LauncherFramePreferenceWords()));
  }
  struct Case {
    int32_t launcherHalfSize, mainHalfSize;
    RECT read;
  } const cases[] = {{0, 1, stored}, {1, 0, RECT{50, 100, 1550, 1100}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.launcherHalfSize);
    // Inside this namespace the plain name is the launcher's block and the one with :: is the main
    // program's. They are set to opposite values, so a frame that read the wrong block would give
    // the other rectangle: 3100 in place of 1550 for the right edge.
    GetPreferences().Word(kSmallPrescan) = c.launcherHalfSize;
    ::GetPreferences().Word(kPrefSmallPrescan) = c.mainHalfSize;
    CFilmFrame frame(1, kFormat35mm, 1, kFilmColourNegative);
    // The name ties the frame to the Job saved above, so it is set before the refresh that reads
    // the crop.
    frame.SetNameAndFlag(0, "Crop");
    frame.RefreshAreaFromScanner();
    const RECT crop = frame.GetFrameSetting().m_area.GetCropRect();
    EXPECT_EQ(crop.left, c.read.left);
    EXPECT_EQ(crop.top, c.read.top);
    EXPECT_EQ(crop.right, c.read.right);
    EXPECT_EQ(crop.bottom, c.read.bottom);
  }
  // Opposite values again: with the launcher's word at 1 and the main program's at 0, only a frame
  // that follows the launcher is turned by 180.
  for (const int32_t launcherTurns : {0, 1}) {
    GetPreferences().Word(kRotateApsFrames) = launcherTurns;
    ::GetPreferences().Word(kPrefRotateApsFrames) = 1 - launcherTurns;
    EXPECT_EQ(CFilmFrame(1, kFormatAps, 1, kFilmColourNegative).GetRotation(), launcherTurns ? 180 : 0);
  }
  ::GetPreferences().SetDefaults();
}

TEST_F(LauncherBinding, WithoutAScannerOfThisModelTheBoxAsksUntilCancel) {
  fake.SetScanner(0, 9, "Other model");
  // One answer is used up per box: OK makes it look again and fail again, Cancel ends the loop
  // with 0. Hence two boxes.
  sink.answers = {IDOK, IDCANCEL};
  EXPECT_EQ(OpenScannersOfThisModel(), 0);
  ASSERT_EQ(sink.boxes.size(), 2u);
  EXPECT_EQ(sink.boxes[0].text, kNoScanner);
  EXPECT_EQ(sink.boxes[0].caption, "QS_Varo88_2Launcher");
  // The mask looks at the button bits alone and leaves the box free to carry others, such as an
  // icon.
  EXPECT_EQ(sink.boxes[0].flags & MB_OKCANCEL, UINT(MB_OKCANCEL));
  EXPECT_EQ(ScannerList.GetSize(), 0);
}

TEST_F(LauncherBinding, AScannerThatComesAfterOkIsOpened) {
  sink.answers = {IDOK};
  // Only the first query of the scanner count is scripted to give 0; after the box is answered the
  // fake reports its scanner again.
  FakeScannerLibrary::Script(fake.State().totalScanners, {0});
  EXPECT_EQ(OpenScannersOfThisModel(), 1);
  EXPECT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(ScannerList.GetSize(), 1);
}

// The callback handed to FinalScan; it returns 0 each time, and the scan runs to its end.
int32_t TVX_CDECL Continue(int32_t, void*, intptr_t) { return 0; }

TEST_F(LauncherBinding, ScansTakeTheLevelsOfThePreferencesAndTheFramesLockWord) {
  ASSERT_EQ(OpenScannersOfThisModel(), 1);
  CScanner* scanner = GetCurrentScanner();
  scanner->SetTiming(FastTiming());
  // A reference to the live block, so the words set below are the ones the scan reads.
  CPreferences& p = GetPreferences();
  p.Word(kVexSwitch) = 1;
  p.Word(kKapSwitch) = 1;
  p.Word(kKapLevel) = 3;
  p.Word(kPyxSwitch) = 1;
  p.Word(kPyxLevel) = 70;
  p.Word(kZelSwitch) = 1;
  p.Word(kZelShadows) = 55;
  p.Word(kZelHighlights) = 12;
  // Above the 0 to 255 that a stored record may hold. Written straight into the block it passes no
  // record check, and the scan still sends 0xFF.
  p.Word(kZelThreshold) = 0x1FF;
  // With half-size previews on, the frame's measurement region counts in preview pixels and has to
  // be doubled for the scanner.
  p.Word(kSmallPrescan) = 1;
  CFrameSetting frame(kFormat35mm, 1, kFilmColourNegative, 3);
  // Fills the whole frame, so it has to come before the three fields set by hand below.
  FillEveryScanField(frame);
  frame.m_exposureOptionA = 1;         // the exposure-lock word
  frame.m_exposureAreaCheck = 0x0203;  // the frame-number word
  frame.m_sampleMode = 5;              // not a launcher value
  ASSERT_TRUE(scanner->FinalScan(frame, ScanFocusRequest(), Continue));

  const std::vector<uint8_t> bytes = fake.LastParams();
  // Must hold before the copy, which reads a full structure's length from these bytes.
  ASSERT_EQ(bytes.size(), sizeof(TVXScanParams));
  TVXScanParams sent;
  std::memcpy(&sent, bytes.data(), sizeof sent);
  EXPECT_EQ(sent.exposureLockFrame, 0);
  EXPECT_EQ(sent.exposureLock, 1);
  // Only the low byte of 0x0203 arrives.
  EXPECT_EQ(sent.exposureAreaFlag, 3);
  // The measurement region (32, 40, 337, 500) doubled exactly: y, x,
  // height, width.
  EXPECT_EQ(sent.exposureRegion[0], 80);
  EXPECT_EQ(sent.exposureRegion[1], 64);
  EXPECT_EQ(sent.exposureRegion[2], 1000);
  EXPECT_EQ(sent.exposureRegion[3], 674);
  EXPECT_EQ(sent.defectRemovalLevel, 10);
  // Level 3 of the preference's 0 to 5 is sent as 60, while the grain level, 70, goes out as it
  // is.
  EXPECT_EQ(sent.fadedColourAmount, 60);
  EXPECT_EQ(sent.grainLevel, 70);
  EXPECT_EQ(sent.shadowLevel, 71);  // 55 x 1.3, truncated
  EXPECT_EQ(sent.highlightLevel, 12);
  EXPECT_EQ(sent.shadowHighlightThreshold, 0xFF);
  // The frame's 5 lies past the last multi-sample choice, 4, and is sent as 0, which is off.
  EXPECT_EQ(sent.sampleMode, 0);
  EXPECT_EQ(sent.manualFocus, 0);
  EXPECT_EQ(sent.scanAfterFocus, 1);
  // No point: the preview's point 0, 0 converted.
  const POINT device = PreviewPointToDevicePoint(13, scanner->GetImageAbility(1), frame, 0, 0);
  EXPECT_EQ(sent.focusX, device.x);
  EXPECT_EQ(sent.focusY, device.y);
}

TEST_F(LauncherBinding, AWaitRunsTheSetUpFirstWhenTheScannerNeedsIt) {
  using tvx::fakelib::StateAnswer;
  ASSERT_EQ(OpenScannersOfThisModel(), 1);
  CScanner* scanner = GetCurrentScanner();
  scanner->SetTiming(FastTiming());
  // Handed to no call below: it takes its place by being constructed, so it must exist before the
  // wait.
  RecordingSetUpHandler setUp;
  TVXStateRecord busy{};
  busy.deviceState = 8;
  // The first answer sets off the set-up, the second lets the wait end with 0.
  fake.ScriptStates({StateAnswer{TVX_SETUP_NEEDED, {}}, StateAnswer{TVX_SUCCESS, busy}});
  EXPECT_EQ(scanner->WaitWhileBusy(TRUE), 0);
  EXPECT_EQ(setUp.runs, 1);
  // Without the wait flag: one query, no set-up.
  fake.ScriptStates({StateAnswer{TVX_SETUP_NEEDED, {}}});
  scanner->WaitWhileBusy(FALSE);
  // The count runs on from the first wait, so a 1 here means that no further set-up ran.
  EXPECT_EQ(setUp.runs, 1);
}

TEST_F(LauncherBinding, TheFilmTypeTableStartsAtColourNegativeFilm) {
  // LauncherGlobals filled the table from the model for the launcher.
  EXPECT_EQ(GetPreferences().Word(kFilmTypeTableUnset), 0);
  // The word holds a position in the slot's list of film types, not a film code, so it is
  // translated before comparing.
  EXPECT_EQ(CScannerBase::GetSlotFilmTypeCode(0, GetPreferences().Word(kFilmTypeBySlot)), kFilmColourNegative);
  // The main program's table keeps colour positive film.
  CPreferences main;
  ::SetUpModelCapabilities(13, main);
  EXPECT_EQ(CScannerBase::GetSlotFilmTypeCode(0, CScannerBase::GetDefaultFilmTypePosition(0)), kFilmColourPositive);
}

TEST_F(LauncherBinding, AFreshScanAreaMeasuresItsWholeCrop) {
  ASSERT_EQ(OpenScannersOfThisModel(), 1);
  const CScanArea area(kFormat35mm, 1, kFilmColourNegative);
  const RECT crop = area.GetCropRect();
  const RECT measured = area.GetMeasureRect();
  EXPECT_EQ(measured.left, crop.left);
  EXPECT_EQ(measured.top, crop.top);
  EXPECT_EQ(measured.right, crop.right);
  EXPECT_EQ(measured.bottom, crop.bottom);
  // Guards the four comparisons above, which two empty rectangles would also pass.
  EXPECT_GT(crop.right - crop.left, 64);
}

// Categories need no scanner library, only the globals and a home folder. LauncherGlobals empties
// the category lists when it goes, so names read in one test do not reach the next.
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
  const struct {
    int index;
    const char* folder;
  } cases[] = {{0, "Custom"}, {3, "Ink-Jet&Dye-SubPrinter"}, {10, "Default"}, {11, "EasyScan"}, {-1, "EasyScan"}};
  // The list ends at index 10; an index past either end, 11 or -1, gives the EasyScan folder.
  for (const auto& c : cases) EXPECT_EQ(std::string(GetJobCategoryFolderName(c.index)), c.folder) << c.index;
  EXPECT_TRUE(Exists(home.Path("Job\\Custom")));
  EXPECT_TRUE(Exists(home.Path("Job\\Default")));
  EXPECT_FALSE(Exists(home.Path("Job\\EasyScan")));
  // Name and index are not inverse here: index 11 gives "EasyScan", but the name gives 10, the
  // position of "Default".
  EXPECT_EQ(FindJobCategory("EasyScan"), 10);
}

}  // namespace
}  // namespace launcher

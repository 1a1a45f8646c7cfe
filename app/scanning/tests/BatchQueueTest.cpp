// The final-scan batch: naming and numbering, the overwrite questions, the
// slide feeder's repeated entry, and the user interface around a batch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BatchQueue.h"
#include "FilmDataTestSupport.h"
#include "FilmSelection.h"
#include "ImageTypes.h"
#include "Preferences.h"
#include "ScannerDiscovery.h"
#include "ToneEngine.h"

namespace {

// Runs the final-scan batch without user or scanner: a scripted set of dialogs stands in for the
// save dialog, the questions, the scan and the export, and writes down what it was asked. A test
// queues entries, sets the answers and the saving choice, puts files in the way where a name
// should clash, and starts the batch. It then compares the exported paths, the questions, the
// entries still queued and the scanner's numbering state with what the run should leave. The
// fixture registers the dialogs and the window by address, so they must be taken back before it is
// destroyed.
class RecordingBatchDialogs : public CBatchDialogs {
public:
  bool RunSaveDialog(const CString&, const CString& startName, const CString&, int32_t,
                     BatchSaveChoice& out) override {
    // Noted before the cancel check, so a dialog the user cancels still counts as opened.
    starts.emplace_back(startName);
    if (cancelSave) return false;
    out = choice;
    return true;
  }
  int Ask(const CString& text) override {
    questions.emplace_back(text);
    // With no answer scripted every question gets IDOK; a test that expects no question must
    // therefore check that `questions` is empty.
    const int answer = answers.empty() ? IDOK : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return answer;
  }
  int RunFinalScan(CBatchEntry&, CImageData& image) override {
    // The count is tested before it is lowered: scansLeft = 1 lets one scan through and cancels
    // the second. A cancelled call does not add to `scans`.
    if (scansLeft-- <= 0) return IDCANCEL;
    ++scans;
    image.Create(CImageData::kHeap, SIZE{8, 4}, sixteenBits ? kImageRgb16 : kImageRgb8, FALSE, nullptr, nullptr,
                 300, 300, 100, FALSE);
    return IDOK;
  }
  int RunExport(const CString& path, CImageData& image) override {
    exports.emplace_back(path);
    // Read from the image, not from the save choice, so it shows the quality the batch had put on
    // the image by the time of the export.
    qualities.push_back(image.GetQuality());
    return IDOK;
  }
  void ShowMessage(UINT id) override { messages.push_back(id); }
  CString BuildSaveFilter(const char*, const char*, int32_t hostType) override {
    hostTypes.push_back(hostType);
    return CString("JPEG|*.jpg||");
  }

  BatchSaveChoice choice;
  bool cancelSave = false;
  bool sixteenBits = false;
  // High enough that no scan fails unless a test lowers it.
  int scansLeft = 1000;
  int scans = 0;
  // Used up from the front, one for each question.
  std::vector<int> answers;
  std::vector<std::string> starts, questions, exports;
  std::vector<int32_t> qualities, hostTypes;
  std::vector<UINT> messages;
};

// Gives each test a fresh queue, a strip of six frames and a save choice of "Image" as jpg with
// quality 85. Tests change only the parts they are about.
class Batch : public FilmDataTest {
protected:
  void SetUp() override {
    FilmDataTest::SetUp();
    CreateBatchQueue();
    SetBatchDialogs(&dialogs);
    SetBatchMainWindow(&window);
    Strip(6);
    base = home.Path("Image");
    dialogs.choice.path = base.c_str();
    dialogs.choice.extension = "jpg";
    dialogs.choice.saveFormat = 85;
  }
  // The dialogs and the window are unregistered first, while the queue still exists, so that no
  // pointer to this fixture's members outlasts the test.
  void TearDown() override {
    SetBatchDialogs(nullptr);
    SetBatchMainWindow(nullptr);
    DeleteBatchQueue();
    FilmDataTest::TearDown();
  }
  // Queues frames 0 to count - 1, so count may be at most the strip's 6. A failed ASSERT here
  // leaves only this helper; the test itself goes on.
  void Queue(int count) {
    for (int i = 0; i < count; ++i) ASSERT_EQ(AddBatchEntryForFrame(i, GetPreferences()), 1);
  }
  std::string Named(const char* suffix) const { return base + suffix; }

  RecordingBatchDialogs dialogs;
  std::string base;
};

// Three entries from 9998 take 9998, 9999 and 0000, which leaves 1 as the next number.
TEST_F(Batch, NumbersWrapAfter9999) {
  dialogs.choice.startNumber = 9998;
  dialogs.choice.addNumber = TRUE;
  Queue(3);
  ASSERT_EQ(ScanAndSaveBatch(), 1);
  EXPECT_EQ(dialogs.exports,
            (std::vector<std::string>{Named("9998.jpg"), Named("9999.jpg"), Named("0000.jpg")}));
  EXPECT_EQ(GetCurrentScanner()->GetNextFileNumber(), 1);
  EXPECT_EQ(GetBatchEntryCount(), 0);
  EXPECT_EQ(dialogs.qualities, (std::vector<int32_t>{85, 85, 85}));
  EXPECT_EQ(GetPreferences().Word(kPrefJpegQuality), 85);
  EXPECT_FALSE(WasLastBatchCancelled());
  EXPECT_EQ(window.commands, (std::vector<UINT>{kCommandUiDisable, kCommandUiEnable}));
}

TEST_F(Batch, SeveralEntriesWithoutNumberingStillGetTheirOwnNames) {
  dialogs.choice.startNumber = 5;
  dialogs.choice.addNumber = FALSE;
  Queue(3);
  ASSERT_EQ(ScanAndSaveBatch(), 1);
  ASSERT_EQ(dialogs.exports.size(), 3u);
  EXPECT_NE(dialogs.exports[0], dialogs.exports[1]);
  EXPECT_NE(dialogs.exports[1], dialogs.exports[2]);
  // Numbering is off, yet the first name carries the start number 5 in four digits; the others
  // need only differ from their neighbours.
  EXPECT_EQ(dialogs.exports[0], Named("0005.jpg"));
}

// The Save dialog shows its numbering box ticked and fixed for several
// scans; that tick is not the user's, and the next single scan must not
// find it kept.
TEST_F(Batch, ABatchOfSeveralLeavesTheSingleScansNumberingAsTheUserSetIt) {
  // The user's own setting is off while the dialog reports the tick as on, so a batch that stored
  // the dialog's value would show up below.
  GetCurrentScanner()->SetAddNumber(FALSE);
  dialogs.choice.addNumber = TRUE;
  dialogs.choice.startNumber = 1;
  Queue(3);
  ASSERT_EQ(ScanAndSaveBatch(), 1);
  EXPECT_FALSE(GetCurrentScanner()->GetAddNumber());
  // The next single scan's dialog opens with the kept choice.
  dialogs.exports.clear();
  dialogs.choice.addNumber = GetCurrentScanner()->GetAddNumber();
  Queue(1);
  ASSERT_EQ(ScanAndSaveBatch(), 1);
  EXPECT_EQ(dialogs.exports, (std::vector<std::string>{Named(".jpg")}));
  // A single scan's own tick is kept for the next.
  dialogs.choice.addNumber = TRUE;
  Queue(1);
  ASSERT_EQ(ScanAndSaveBatch(), 1);
  EXPECT_TRUE(GetCurrentScanner()->GetAddNumber());
}

TEST_F(Batch, OneEntryWithoutNumberingKeepsThePlainName) {
  dialogs.choice.addNumber = FALSE;
  Queue(1);
  ASSERT_EQ(ScanAndSaveBatch(), 1);
  EXPECT_EQ(dialogs.exports, (std::vector<std::string>{Named(".jpg")}));
}

TEST_F(Batch, ASixteenBitScanIsWrittenAndCheckedAsTif) {
  // The preference decides the name before anything is scanned; `sixteenBits` makes the scripted
  // scan deliver an image that agrees with it.
  GetPreferences().Word(kPrefColourDepth) = 1;
  dialogs.sixteenBits = true;
  dialogs.choice.addNumber = FALSE;
  WriteFileBytes(Named(".tif"), Bytes{1});
  WriteFileBytes(Named(".jpg"), Bytes{1});  // not what will be written
  Queue(1);
  dialogs.answers = {IDCANCEL};
  EXPECT_EQ(ScanAndSaveBatch(), 0);
  // Exactly one question, about the tif: the jpg of the same base name is also there but must not
  // be asked about.
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0],
            "\"" + Named(".tif") + "\" File with the same name already exists. Replace?");
  EXPECT_EQ(dialogs.scans, 0);
  EXPECT_TRUE(WasLastBatchCancelled());
  EXPECT_EQ(dialogs.hostTypes, (std::vector<int32_t>{18}));

  // The refused run left its entry queued, so the batch runs again without another Queue call.
  dialogs.answers = {IDOK};
  ASSERT_EQ(ScanAndSaveBatch(), 1);
  EXPECT_EQ(dialogs.exports, (std::vector<std::string>{Named(".tif")}));
}

TEST_F(Batch, RefusingTheSecondExistingNameStopsBeforeAnyScan) {
  dialogs.choice.startNumber = 1;
  dialogs.choice.addNumber = TRUE;
  WriteFileBytes(Named("0001.jpg"), Bytes{1});
  WriteFileBytes(Named("0003.jpg"), Bytes{1});
  Queue(3);
  // 0001 exists and is accepted, 0002 is free and raises no question, 0003 exists and is refused.
  // No scan has run by then, so the names are all checked ahead of the first scan.
  dialogs.answers = {IDOK, IDCANCEL};
  EXPECT_EQ(ScanAndSaveBatch(), 0);
  ASSERT_EQ(dialogs.questions.size(), 2u);
  EXPECT_EQ(dialogs.questions[1], "\"" + Named("0003.jpg") + "\"\nFile with the same name already exists. Replace?");
  EXPECT_EQ(dialogs.scans, 0);
  EXPECT_EQ(GetBatchEntryCount(), 3);
  // UIEnable comes also without UIDisable.
  EXPECT_EQ(window.commands, (std::vector<UINT>{kCommandUiEnable}));
}

TEST_F(Batch, ACancelledSaveDialogScansNothing) {
  dialogs.cancelSave = true;
  Queue(2);
  EXPECT_EQ(ScanAndSaveBatch(), 0);
  EXPECT_EQ(dialogs.scans, 0);
  EXPECT_EQ(GetBatchEntryCount(), 2);
  EXPECT_EQ(dialogs.starts, (std::vector<std::string>{"Image"}));
  ClearBatchQueue();
  EXPECT_EQ(ScanAndSaveBatch(), 1);  // nothing queued: nothing asked
  EXPECT_EQ(dialogs.starts.size(), 1u);
}

TEST_F(Batch, AFailedScanLeavesItsEntryQueued) {
  dialogs.choice.addNumber = TRUE;
  // The first entry is scanned, exported and removed; the second scan is cancelled, so it and the
  // third stay, which gives the 2 below.
  dialogs.scansLeft = 1;
  Queue(3);
  EXPECT_EQ(ScanAndSaveBatch(), 0);
  EXPECT_EQ(dialogs.exports.size(), 1u);
  EXPECT_EQ(GetBatchEntryCount(), 2);
  EXPECT_TRUE(WasLastBatchCancelled());
}

TEST_F(Batch, TheSlideFeederScansSlideAfterSlideWithOneEntry) {
  SetCurrentFilmSelection(kFormatSlideFeeder, 1, kFilmColourPositive);
  // Put straight into the queue, not through AddBatchEntryForFrame, so this entry is tied to no
  // frame of the strip.
  GetBatchQueue()->m_entries.push_back(std::make_unique<CBatchEntry>());
  dialogs.choice.startNumber = 7;
  WriteFileBytes(Named("0008.jpg"), Bytes{1});  // skipped
  // Three scans take 7, 9 and 10, and the fourth is cancelled. That is how a feeder run ends, so
  // the result is 0 and the single entry stays queued.
  dialogs.scansLeft = 3;
  EXPECT_EQ(ScanAndSaveBatch(), 0);  // ends when a scan does not end with IDOK
  EXPECT_EQ(dialogs.exports,
            (std::vector<std::string>{Named("0007.jpg"), Named("0009.jpg"), Named("0010.jpg")}));
  EXPECT_TRUE(dialogs.questions.empty());
  EXPECT_EQ(GetBatchEntryCount(), 1);
}

// A custom wizard's batch asks no one about its names: a picture already
// under the next number is passed over, never written over.
TEST_F(Batch, TheWizardsNumberedBatchPassesOverPicturesThatExist) {
  // From 4, the first run finds 0004 taken and writes 0005; the second starts at 6, finds it taken
  // and writes 0007, leaving 8 as the next number.
  GetCurrentScanner()->SetAddNumber(TRUE);
  GetCurrentScanner()->SetNextFileNumber(4);
  WriteFileBytes(Named("0004.jpg"), Bytes{1, 2, 3});
  WriteFileBytes(Named("0006.jpg"), Bytes{4});
  Queue(1);
  ASSERT_EQ(RunBatchWithUiDisabled(base.c_str(), "jpg", 85, TRUE), 1);
  Queue(1);
  ASSERT_EQ(RunBatchWithUiDisabled(base.c_str(), "jpg", 85, TRUE), 1);
  EXPECT_EQ(dialogs.exports, (std::vector<std::string>{Named("0005.jpg"), Named("0007.jpg")}));
  EXPECT_TRUE(dialogs.questions.empty());
  EXPECT_EQ(GetCurrentScanner()->GetNextFileNumber(), 8);
  EXPECT_EQ(ReadFileBytes(Named("0004.jpg")), (Bytes{1, 2, 3}));
}

TEST_F(Batch, EntriesCarryIdentityTablesWhenEnhancementFollowsTheScan) {
  SetCurrentFilmSelection(kFormat35mm, 1, kFilmColourNegative);
  CPreferences preferences;
  // A copy, so the changes below reach the entries only through the argument and leave the global
  // preferences as they were.
  preferences.CopyFrom(GetPreferences());
  preferences.Word(kPrefAutoEnhance) = 1;
  preferences.Word(kPrefColourDepth) = 0;
  GetFilmFrame(kFormat35mm, 0)->GetCorrection().m_brightness = 40;
  ASSERT_EQ(AddBatchEntryForFrame(0, preferences), 1);
  const CBatchEntry& identity = *PeekFirstBatchEntry();
  EXPECT_TRUE(identity.UsesIdentityTables());
  // The frame's brightness is 40, yet 100 still maps to 100: the correction is held back from the
  // scanner's table. With the preference off, the second entry maps 100 higher.
  EXPECT_EQ(identity.m_setting.ToneTable(0)[100], 100);
  preferences.Word(kPrefAutoEnhance) = 0;
  ASSERT_EQ(AddBatchEntryForFrame(0, preferences), 1);
  EXPECT_GT(GetBatchQueue()->m_entries[1]->m_setting.ToneTable(0)[100], 100);  // brightened
  // Valid frames of the six-frame strip are 0 to 5; the index on either side is refused with 0.
  EXPECT_EQ(AddBatchEntryForFrame(-1, preferences), 0);
  EXPECT_EQ(AddBatchEntryForFrame(6, preferences), 0);
}

TEST_F(Batch, AMonochromeEntryCarriesItsCorrectionToTheScanner) {
  // A monochrome scan goes through the scanner's first table, the only
  // place its correction is applied: the folded master curve, with or
  // without the post-scan correction preference (that path is for colour
  // film only).
  SetCurrentFilmSelection(kFormat35mm, 1, kFilmMonoNegative);
  CPreferences preferences;
  preferences.CopyFrom(GetPreferences());
  preferences.Word(kPrefColourDepth) = 0;
  CCorrection& correction = GetFilmFrame(kFormat35mm, 0)->GetCorrection();
  correction.m_brightness = 40;
  correction.m_contrast = 20;
  for (int32_t autoEnhance : {0, 1}) {
    SCOPED_TRACE(autoEnhance);
    preferences.Word(kPrefAutoEnhance) = autoEnhance;
    // Without this the second pass would peek at the first pass's entry and never test its own
    // preference value.
    ClearBatchQueue();
    ASSERT_EQ(AddBatchEntryForFrame(0, preferences), 1);
    const CBatchEntry& entry = *PeekFirstBatchEntry();
    EXPECT_FALSE(entry.UsesIdentityTables());
    // The expected curve is built here from the frame's mean luminance and correction, folded to
    // gray before it is clamped, and all three of the entry's tables must equal its master curve.
    ToneLut expected;
    BuildCorrectionLut(false, expected, GetFilmFrame(kFormat35mm, 0)->GetMeanLuminance(), correction);
    expected.FoldToGray();
    expected.Clamp();
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 256; ++i) ASSERT_EQ(entry.m_setting.ToneTable(c)[i], expected.table[kToneMaster][i]) << c << " " << i;
    // Guards the comparison above, which would also hold if the correction had no effect on either
    // side.
    EXPECT_GT(entry.m_setting.ToneTable(0)[100], 100);  // brightened
  }
}

}  // namespace

// The easy-mode program's frame lists, its frame record and its ScanInfo
// files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ByteOrder.h"
#include "CacheFolder.h"
#include "EasyFilmHolderTable.h"
#include "EasyFolders.h"
#include "EasyPreferences.h"
#include "EasyTestSupport.h"
#include "ScannerDiscovery.h"
#include "Preferences.h"
#include "EasyScannerBinding.h"
#include "CFile.h"
#include "PathUtilities.h"
#include "StoreFailures.h"
#include "TestHome.h"

namespace {

// The frame lists and the default frame live outside the fixture and are reached through free
// functions. Each test therefore starts by opening a scanner with a six-frame holder and making
// the default frame, and ends by releasing the table.
class EasyFrames : public testing::Test {
protected:
  EasyFrames() {
    UseProgramRegistryKey();
    EXPECT_NE(OpenEasyScanner(), nullptr);
    fake.IdleState().holderState = 2;
    fake.IdleState().frameCount = 6;
    easy::CreateDefaultFilmFrame();
  }
  ~EasyFrames() override {
    // Nothing may be left for the next test; the files go with the folder.
    easy::ReleaseFilmHolderTable();
  }
  std::string ScanInfoFile() const { return home.Path("Prefs\\EasyScan\\ScanInfo135.cache"); }
  // A count of -1 takes the number of frames from the holder, here six. Each frame is named after
  // its number, F1 to F6, so a test can still tell the frames apart once the list is reversed or
  // resized.
  void Strip() {
    easy::RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, -1);
    for (int i = 0; i < easy::GetFrameCount(kFormat35mm); ++i)
      easy::GetFilmFrame(kFormat35mm, i)->SetName(("F" + std::to_string(i + 1)).c_str());
  }
  // Reads a name straight from the file's bytes: a 12-byte header, then records of equal size,
  // each with a length byte at 10654 followed by the characters. With records of 10966 bytes,
  // record 2 has its length byte at 12 + 21932 + 10654 = 32598.
  static std::string NameOfRecord(const Bytes& file, int record) {
    const size_t at = 12 + size_t(record) * easy::CFilmFrame::kRecordBytes + 10654;
    return std::string(reinterpret_cast<const char*>(&file[at + 1]), file[at]);
  }

  EasyGlobals globals;
  FakeScannerLibrary fake;
  RecordingMessageSink sink;
  TestHome home;
};

TEST_F(EasyFrames, AFrameRecordHoldsThePlainSettingAndNoLuminanceByte) {
  easy::CFilmFrame frame(3, kFormat35mm, 1, kFilmColourNegative);
  frame.SetNameAndFlag(4, "Photo4x6");
  frame.SetOrientation(90, 1, 0);
  frame.GetFrameSetting().m_exposure.m_master = -1.5;
  frame.GetEnhancement().m_flags = 0x01020304;
  // Set to a value that is easy to spot, although the record has no place for it: the size checked
  // below leaves no room after the enhancement flags.
  frame.SetMeanLuminance(77);
  const auto record = frame.Encode();
  ASSERT_EQ(record.size(), 10966u);

  // The buffer has room for the longest form, but only the first kPlainRecordBytes are compared,
  // so nothing past the plain form is relied on.
  uint8_t setting[CFrameSetting::kRecordBytes];
  frame.GetFrameSetting().Encode(setting, FrameRecordForm::Plain);
  EXPECT_EQ(0, memcmp(&record[10480], setting, CFrameSetting::kPlainRecordBytes));
  EXPECT_EQ(tvx::LoadLE32(&record[10642]), 1u);   // flip horizontal
  EXPECT_EQ(tvx::LoadLE32(&record[10646]), 0u);   // flip vertical
  EXPECT_EQ(tvx::LoadLE32(&record[10650]), 90u);  // rotation
  // The length byte comes first and the text starts at 10655. The flag word follows at 10910,
  // which leaves 256 bytes for the length and the characters together.
  EXPECT_EQ(record[10654], 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[10655]), 8), "Photo4x6");
  EXPECT_EQ(tvx::LoadLE32(&record[10910]), 4u);
  // The flag word ends at 10914 and the master exposure lies 32 bytes further on, at 10946, as a
  // little-endian double.
  EXPECT_EQ(tvx::LoadLEDouble(&record[10914 + 8 + 24]), -1.5);
  // These four bytes end at 10966, exactly the size of the record.
  EXPECT_EQ(tvx::LoadLE32(&record[10962]), 0x01020304u);  // the last word: no luminance byte follows
}

TEST_F(EasyFrames, ApsFramesStartTurnedOnlyWhenTheProgramAsksForIt) {
  // The word is set before the frames are constructed, since they take their starting rotation
  // from it. Only the APS frame is turned; the 35 mm frame stays at 0 with the same word set.
  easy::GetPreferences().Word(easy::kPrefRotateApsFrames) = 1;
  EXPECT_EQ(easy::CFilmFrame(1, kFormatAps, 1, kFilmColourNegative).GetRotation(), 180);
  EXPECT_EQ(easy::CFilmFrame(1, kFormat35mm, 1, kFilmColourNegative).GetRotation(), 0);
  easy::GetPreferences().Word(easy::kPrefRotateApsFrames) = 0;
  EXPECT_EQ(easy::CFilmFrame(1, kFormatAps, 1, kFilmColourNegative).GetRotation(), 0);
}

// The frames halve the crop they take from a stored Job and their measuring
// point's square by this program's half-size word and its own rule (only a
// model that holds its previews at half size, type 8), whatever the main
// program's block says: this program's model 13 never halves them.
TEST(EasyFramePreferences, FramesHalveByTheProgramsOwnHalfSizeWord) {
  struct Case {
    const char* name;
    int32_t model;
    int32_t easyWord, mainWord;
    LONG cropWidth, cropHeight, pointSide;
  };
  // The Job asks for 600 by 400. Halving gives 300 by 200 and shrinks the measuring square from 64
  // to 32. In the two type 8 cases the main program's word is the opposite of this program's, so
  // reading the wrong block would swap the results.
  const Case cases[] = {
      {"type 8, half-size previews", 8, 1, 0, 300, 200, 32},
      {"type 8, full-size previews", 8, 0, 1, 600, 400, 64},
      {"model 13, half-size previews", TVX_MODEL_CODE_PTZ8, 1, 1, 600, 400, 64},
  };
  // The main program's block outlives the rounds of the loop, so its word is kept here and put
  // back after the last one.
  const int32_t mainWord = GetPreferences().Word(kPrefSmallPrescan);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew in each round, because every case needs its own scanner model; this is also why
    // the test does not use the EasyFrames fixture.
    EasyGlobals globals;
    FakeScannerLibrary fake;
    RecordingMessageSink sink;
    TestHome home;
    UseProgramRegistryKey();
    fake.SetScanner(0, c.model, "film scanner");
    fake.IdleState().holderState = 2;
    fake.IdleState().frameCount = 6;
    // The accepted list holds the case's own model, since the usual list of 13 alone would turn
    // the type 8 scanner away.
    const int32_t accepted[] = {c.model};
    ASSERT_TRUE(easy::ChooseAndCreateScanner(accepted, 1));
    easy::BuildJobCategoryLists();
    // CreateDirectoryA makes one level at a time, so the parent folder has to come first.
    CreateDirectoryA(home.Path("Job").c_str(), nullptr);
    CreateDirectoryA(home.Path("Job\\EasyScan").c_str(), nullptr);
    {
      // The inner scope ends the CFile before the frame list is rebuilt and the Job is read.
      CFile job;
      ASSERT_TRUE(job.Open(home.Path("Job\\EasyScan\\Probe.135").c_str(), CFile::modeCreate | CFile::modeWrite));
      const std::string text =
          "<!-- TVXJOB Win Version 1.0 -->\n<JobName>\n<English>Probe</English>\n</JobName>\n<ScanSetting>\n"
          "<trimmingSizeW>600</trimmingSizeW>\n<trimmingSizeH>400</trimmingSizeH>\n</ScanSetting>\n";
      job.Write(text.data(), UINT(text.size()));
    }
    // Both words are in place before any frame is made, so the frames are built under the case's
    // settings.
    easy::GetPreferences().Word(easy::kPrefHalfSizePreview) = c.easyWord;
    GetPreferences().Word(kPrefSmallPrescan) = c.mainWord;
    easy::CreateDefaultFilmFrame();
    easy::RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, 2);
    ASSERT_EQ(2, easy::GetFrameCount(kFormat35mm));
    // The frame takes the Job's area when the list is rebuilt keeping names.
    easy::GetFilmFrame(kFormat35mm, 0)->SetNameAndFlag(0, "Probe");
    easy::ResizeFrameListKeepNames(kFormat35mm, 1, kFilmColourNegative, 2);
    const easy::CFilmFrame* frame = easy::GetFilmFrame(kFormat35mm, 0);
    ASSERT_EQ(std::string(frame->GetName()), "Probe");
    const CRect crop = frame->GetFrameSetting().m_area.GetCropRect();
    EXPECT_EQ(c.cropWidth, crop.Width());
    EXPECT_EQ(c.cropHeight, crop.Height());
    // The second frame was not given the Job's name, so its square shows the halving rule without
    // a Job being involved.
    const RECT point = easy::GetFilmFrame(kFormat35mm, 1)->GetPointRectImage();
    EXPECT_EQ(c.pointSide, point.right - point.left);
    // Undone in every round: the next one opens a different model behind the same global frame
    // table and scanner.
    easy::ReleaseFilmHolderTable();
    DeleteScannersAndUnloadLibrary();
  }
  GetPreferences().Word(kPrefSmallPrescan) = mainWord;
}

TEST_F(EasyFrames, ASixFrameStripIsSavedInFrameNumberOrderAlsoWhenReversed) {
  MakeCacheFolder("");  // makes Prefs\EasyScan
  Strip();
  ASSERT_EQ(easy::GetFrameCount(kFormat35mm), 6);
  // Locks one frame only, which is enough to set the first header word of the file to 1.
  easy::MarkFrameExposureLocked(kFormat35mm, 5);
  // The list in memory now begins with frame 6, while the file must still begin with F1.
  easy::ReverseFrameList(kFormat35mm);
  ASSERT_EQ(easy::IsFrameListReversed(kFormat35mm), 1);

  easy::SaveScanInfoCache(kFormat35mm);
  const Bytes file = ReadFileBytes(ScanInfoFile());
  // 12 header bytes and six records of 10966 bytes: 12 + 65796 = 65808.
  ASSERT_EQ(file.size(), 65808u);
  EXPECT_EQ(tvx::LoadLE32(&file[0]), 1u);  // a frame is exposure-locked
  // This word stays 0 although the list is reversed, so the file's header does not show the
  // reversal here.
  EXPECT_EQ(tvx::LoadLE32(&file[4]), 0u);
  EXPECT_EQ(tvx::LoadLE32(&file[8]), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(NameOfRecord(file, i), "F" + std::to_string(i + 1));
  // The list is held as it was.
  EXPECT_EQ(easy::GetFilmFrame(kFormat35mm, 0)->GetFrameNumber(), 6);
}

// A ScanInfo file that cannot be stored over keeps the frames saved before
// whole, and the user is told once in the run, naming it; once the trouble
// is gone the next save stores the frames as they are now.
TEST_F(EasyFrames, AScanInfoFileThatCannotBeStoredKeepsTheOldOneWholeAndIsTold) {
  MakeCacheFolder("");
  Strip();
  easy::SaveScanInfoCache(kFormat35mm);
  // The whole file is kept for comparison, so even a partial overwrite in the loop below would
  // show up.
  const Bytes before = ReadFileBytes(ScanInfoFile());
  ASSERT_EQ(before.size(), 65808u);
  easy::GetFilmFrame(kFormat35mm, 2)->SetName("Changed");
  for (const StoreFailure::Kind kind : StoreFailure::kAll) {
    SCOPED_TRACE(StoreFailure::Name(kind));
    {
      // The trouble lasts until the end of this inner block, so the file is read back only after
      // it has been lifted.
      StoreFailure failure(kind, ScanInfoFile());
      ASSERT_TRUE(failure.Made());
      easy::SaveScanInfoCache(kFormat35mm);
    }
    EXPECT_EQ(ReadFileBytes(ScanInfoFile()), before);
    // No half-made .new file may stay behind beside the old one.
    EXPECT_FALSE(PathEntryExists((ScanInfoFile() + ".new").c_str()));
  }
  // Counts the boxes that name the file. The sink is shared by all rounds of the loop, so one box
  // in total means that the later failures stayed silent.
  size_t told = 0;
  for (const RecordingMessageSink::Box& box : sink.boxes) told += box.text.find(ScanInfoFile()) != std::string::npos;
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(told, 1u) << sink.boxes[0].text;

  // Nothing stands in the way now. Index 2 is saved as record 2, so the new name must be found
  // there.
  easy::SaveScanInfoCache(kFormat35mm);
  EXPECT_EQ(NameOfRecord(ReadFileBytes(ScanInfoFile()), 2), "Changed");
}

TEST_F(EasyFrames, AFormatWithoutASlotWritesNothing) {
  MakeCacheFolder("");
  // This format has no frame list of its own: saving does nothing, and creating a frame for it
  // returns null.
  easy::SaveScanInfoCache(kFormatB645);
  EXPECT_FALSE(PathEntryExists(home.Path("Prefs\\EasyScan\\ScanInfo645.cache").c_str()));
  EXPECT_EQ(easy::CreateFilmFrame(0, kFormatB645, 1, kFilmColourNegative), nullptr);
}

TEST_F(EasyFrames, RequestsOutsideTheListGetTheDefaultFrame) {
  Strip();
  // Index 6 is one past the end of the six frames. Such requests get the shared default frame,
  // numbered 0, instead of null, and so does a format without a list.
  easy::CFilmFrame* fallback = easy::GetFilmFrame(kFormat35mm, 6);
  EXPECT_EQ(fallback->GetFrameNumber(), 0);
  EXPECT_EQ(fallback->GetFilmType(), kFilmMonoPositive);
  EXPECT_EQ(easy::GetFilmFrame(kFormatB645, 0), fallback);

  easy::SelectCurrentFrame(kFormat35mm, 3);
  // An index of -1 means the current frame, here index 3 with number 4.
  EXPECT_EQ(easy::GetFilmFrame(kFormat35mm, -1)->GetFrameNumber(), 4);
  EXPECT_EQ(easy::FindFrameIndexByNumber(kFormat35mm, 4), 3);
  EXPECT_EQ(easy::FindFrameIndexByNumber(kFormat35mm, 9), -1);
  // Removing the current frame leaves the default frame current, never a
  // freed one.
  easy::RemoveFrame(kFormat35mm, 3);
  EXPECT_EQ(easy::GetCurrentFilmFrame(), fallback);
  EXPECT_EQ(easy::GetFrameCount(kFormat35mm), 5);
  EXPECT_EQ(easy::GetFrameImageSize(kFormat35mm, 0).cx, 132);
  // Five frames are left, so index 5 is past the end. The size is then 0 and is not taken from the
  // default frame.
  EXPECT_EQ(easy::GetFrameImageSize(kFormat35mm, 5).cx, 0);
}

TEST_F(EasyFrames, NewFramesAreUntitledAndResizingKeepsNames) {
  Strip();
  EXPECT_EQ(std::string(easy::GetFilmFrame(kFormat35mm, 1)->GetName()), "F2");
  // Growing from six to eight leaves the first six as they are and appends frames 7 and 8 with the
  // default name.
  easy::ResizeFrameListKeepNames(kFormat35mm, 1, kFilmColourNegative, 8);
  ASSERT_EQ(easy::GetFrameCount(kFormat35mm), 8);
  EXPECT_EQ(std::string(easy::GetFilmFrame(kFormat35mm, 5)->GetName()), "F6");
  EXPECT_EQ(std::string(easy::GetFilmFrame(kFormat35mm, 7)->GetName()), "Untitled");
  EXPECT_EQ(easy::GetFilmFrame(kFormat35mm, 7)->GetFrameNumber(), 8);
  // Back to the holder's six, from the end.
  easy::AdjustFrameListCount(kFormat35mm, 1, kFilmColourNegative);
  ASSERT_EQ(easy::GetFrameCount(kFormat35mm), 6);
  EXPECT_EQ(std::string(easy::GetFilmFrame(kFormat35mm, 5)->GetName()), "F6");
}

TEST_F(EasyFrames, RebuildingDeletesTheListsCacheBitmaps) {
  Strip();
  const std::string prescan = GetCacheBitmapName(FrameCacheBitmap::Prescan, kFormat35mm, 2, true).Str();
  const std::string index = GetCacheBitmapName(FrameCacheBitmap::Index, kFormat35mm, 2, false).Str();
  // One byte is enough, because only the presence of the files is checked.
  WriteFileBytes(prescan, Bytes{1});
  WriteFileBytes(index, Bytes{1});
  // Format, film kind and count are unchanged, and the bitmaps still go: any rebuild makes the
  // stored pictures stale.
  easy::RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, 6);
  EXPECT_FALSE(PathEntryExists(prescan.c_str()));
  EXPECT_FALSE(PathEntryExists(index.c_str()));
}

TEST_F(EasyFrames, CancelledScansDeleteTheBitmapsOfOneFrame) {
  Strip();
  easy::ReverseFrameList(kFormat35mm);  // index 0 holds frame 6: numbers and indexes differ
  // Gives both files of one picture, for the two values of the name's last argument, so each check
  // below covers the pair.
  auto bitmaps = [](FrameCacheBitmap kind, int32_t number) {
    return std::vector<std::string>{GetCacheBitmapName(kind, kFormat35mm, number, false).Str(),
                                    GetCacheBitmapName(kind, kFormat35mm, number, true).Str()};
  };
  for (int32_t number : {2, 6})
    for (FrameCacheBitmap kind : {FrameCacheBitmap::Prescan, FrameCacheBitmap::Index})
      for (const std::string& path : bitmaps(kind, number)) WriteFileBytes(path, Bytes{1});

  // The two functions count differently in spite of their names. This one takes a frame number, so
  // 2 means frame 2; DeleteIndexThumbnailByNumber takes a list index, so 0 means frame 6 in the
  // reversed list.
  easy::DeletePrescanCacheByNumber(kFormat35mm, 2);
  easy::DeleteIndexThumbnailByNumber(kFormat35mm, 0);
  easy::DeleteIndexThumbnailByNumber(kFormat35mm, -1);  // no frame: not every frame
  // No frame has number 9, so nothing more may disappear.
  easy::DeletePrescanCacheByNumber(kFormat35mm, 9);
  struct Expect {
    FrameCacheBitmap kind;
    int32_t number;
    bool kept;
  };
  // In each kind one frame's files are gone and the other's are kept, so a mix-up of index and
  // number, or a deletion that reaches too far, would fail here.
  const Expect expects[] = {{FrameCacheBitmap::Prescan, 2, false},
                            {FrameCacheBitmap::Prescan, 6, true},
                            {FrameCacheBitmap::Index, 6, false},
                            {FrameCacheBitmap::Index, 2, true}};
  for (const Expect& e : expects)
    for (const std::string& path : bitmaps(e.kind, e.number))
      EXPECT_EQ(PathEntryExists(path.c_str()) != FALSE, e.kept) << path;
}

}  // namespace

// The holder table against the fake scanner: frame lists, the default and
// current frames, holder counts, and the ScanInfo files.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "ByteOrder.h"
#include "CorrectionProtocol.h"
#include "FilmDataTestSupport.h"
#include "FilmSelection.h"
#include "FrameCache.h"
#include "Preferences.h"
#include "ScanInfoCache.h"
#include "ScanJobStore.h"
#include "ScannerDiscovery.h"

using tvx::fakelib::StateAnswer;

namespace {

using FilmHolder = FilmDataTest;

TEST_F(FilmHolder, AFormatWithoutSlotGivesTheDefaultFrame) {
  Strip(6);
  const FilmFormatCode notOffered = MakeFourCharCode("B690");
  ASSERT_EQ(GetFrameList(notOffered), nullptr);
  EXPECT_EQ(GetFilmFrame(notOffered, 0), GetDefaultFilmFrame());
  EXPECT_EQ(GetFilmFrame(kFormat35mm, 6), GetDefaultFilmFrame());
  EXPECT_EQ(GetFilmFrame(kFormat35mm, 2)->GetFrameNumber(), 3);
}

TEST_F(FilmHolder, MinusOneIsTheCurrentFrameOnlyOfItsOwnFormat) {
  UseModelWithApsSlot();
  FilmFrameList& strip = Strip(6);
  RebuildFrameList(kFormatAps, 1, kFilmColourNegative, 3);
  SelectCurrentFrame(kFormatAps, 2);
  EXPECT_EQ(GetFilmFrame(kFormatAps, -1), GetFrameList(kFormatAps)->at(2).get());
  EXPECT_EQ(GetFilmFrame(kFormat35mm, -1), strip[0].get());
}

TEST_F(FilmHolder, SelectingPastTheEndTakesTheFirstFrame) {
  FilmFrameList& strip = Strip(6);
  SelectCurrentFrame(kFormat35mm, 7);
  EXPECT_EQ(GetCurrentFilmFrame(), strip[0].get());
  EXPECT_EQ(GetCurrentFrameIndex(), 0);
  Strip(0);
  SelectCurrentFrame(kFormat35mm, 3);
  EXPECT_EQ(GetCurrentFilmFrame(), GetDefaultFilmFrame());
}

TEST_F(FilmHolder, RemovingTheCurrentFrameLeavesTheDefaultFrameCurrent) {
  Strip(6);
  SelectCurrentFrame(kFormat35mm, 5);
  RemoveFrame(kFormat35mm, 5);
  EXPECT_EQ(GetFrameCount(kFormat35mm), 5);
  EXPECT_EQ(GetCurrentFilmFrame(), GetDefaultFilmFrame());
  CheckOutCurrentCorrection();  // would touch the freed frame before
}

TEST_F(FilmHolder, HolderCountsComeFromTheScannerOrTheStoredCounts) {
  // The first call only initialises the stored counts.
  fake.IdleState() = TVXStateRecord{0, 0, 0, 0, 0};
  EXPECT_EQ(UpdateHolderFrameCounts(), 1);
  EXPECT_EQ(GetHolderFrameCount(kFormat35mm), 6);
  EXPECT_EQ(GetHolderFrameCount(kFormatAps), 40);
  EXPECT_EQ(GetHolderFrameCount(kFormatSlideFeeder), 1);
  EXPECT_EQ(UpdateHolderFrameCounts(), 0);  // no holder
  fake.IdleState() = TVXStateRecord{0, 0, 1, 4, 0};
  EXPECT_EQ(UpdateHolderFrameCounts(), 1);
  EXPECT_EQ(UpdateHolderFrameCounts(), 0);
  EXPECT_EQ(GetHolderFrameCount(kFormat35mm), 4);
  RebuildFrameList(kFormat35mm, 1, kFilmColourNegative, -1);
  EXPECT_EQ(GetFrameCount(kFormat35mm), 4);
  fake.IdleState() = TVXStateRecord{0, 0, 1, 6, 0};
  AdjustFrameListCount(kFormat35mm, 1, kFilmColourNegative);
  EXPECT_EQ(GetFrameCount(kFormat35mm), 6);
  EXPECT_EQ(GetFilmFrame(kFormat35mm, 5)->GetFrameNumber(), 6);
}

TEST_F(FilmHolder, NewFramesAreUntitledUnlessADefaultJobExists) {
  UseModelWithApsSlot();
  EXPECT_EQ(Strip(2)[0]->GetName(), "Untitled");
  EXPECT_EQ(Strip(2)[0]->GetNameFlag(), 10);
  CScanArea area(kFormat35mm, 1, kFilmColourNegative);
  ASSERT_EQ(SaveScanJob(kFormat35mm, "Default", "Default", area, 0), 1);
  EXPECT_EQ(Strip(2)[1]->GetName(), "   Job (Select Usage)");
  RebuildFrameList(kFormatAps, 1, kFilmColourNegative, 1);
  EXPECT_EQ(GetFilmFrame(kFormatAps, 0)->GetName(), "Untitled");
}

TEST_F(FilmHolder, ResizingKeepsNamesOfFramesThatStay) {
  FilmFrameList& strip = Strip(3);
  strip[1]->SetNameAndFlag(0, "Mine");
  ResizeFrameListKeepNames(kFormat35mm, 1, kFilmColourNegative, 5);
  EXPECT_EQ(GetFilmFrame(kFormat35mm, 1)->GetName(), "Mine");
  EXPECT_EQ(GetFilmFrame(kFormat35mm, 4)->GetName(), "Untitled");
}

// An index scan rebuilds the list with the frames' cache bitmaps kept, and
// the bitmaps of the frames it did not read go only once it has read any
// frame anew. A film of fewer frames than the last leaves the old film's
// bitmaps past its list: they go with the others the scan did not renew,
// so that a later, longer list shows none of them.
TEST_F(FilmHolder, AShorterFilmsIndexScanLeavesNoPicturePastItsFrames) {
  Strip(6);
  const CString folder = GetCacheFolder();
  auto name = [&](FrameCacheBitmap kind, int32_t number, bool half) {
    return std::string(CacheBitmapNameIn(folder, kind, kFormat35mm, number, half).c_str());
  };
  const struct {
    FrameCacheBitmap kind;
    bool half;
  } kept[] = {{FrameCacheBitmap::Index, true}, {FrameCacheBitmap::Prescan, false}, {FrameCacheBitmap::Prescan, true}};
  for (int32_t number = 1; number <= 6; ++number)
    for (const auto& k : kept) std::ofstream(name(k.kind, number, k.half)) << "picture";
  auto pictures = [&](int32_t number) {
    int count = 0;
    for (const auto& k : kept) count += FileExists(name(k.kind, number, k.half).c_str()) ? 1 : 0;
    return count;
  };

  // The holder reports four frames; the scan reads none of them.
  ResizeFrameListKeepNames(kFormat35mm, 1, kFilmColourNegative, 4, CacheBitmaps::kKept);
  DeletePicturesNotRenewed(kFormat35mm, {0, 0, 0, 0});
  for (int32_t number = 1; number <= 6; ++number) EXPECT_EQ(pictures(number), 3) << "frame " << number << " kept";

  // Scanned again, it reads the first two.
  ResizeFrameListKeepNames(kFormat35mm, 1, kFilmColourNegative, 4, CacheBitmaps::kKept);
  DeletePicturesNotRenewed(kFormat35mm, {1, 1, 0, 0});
  for (int32_t number = 1; number <= 2; ++number) EXPECT_EQ(pictures(number), 3) << "frame " << number;
  for (int32_t number = 3; number <= 6; ++number) EXPECT_EQ(pictures(number), 0) << "frame " << number;

  // A six-frame strip again: its last frames have no picture of before.
  fake.IdleState() = TVXStateRecord{0, 0, 1, 6, 0};
  AdjustFrameListCount(kFormat35mm, 1, kFilmColourNegative);
  ASSERT_EQ(GetFrameCount(kFormat35mm), 6);
  EXPECT_FALSE(IndexThumbnailCacheExists(kFormat35mm, 4));
  EXPECT_FALSE(PrescanCacheExists(kFormat35mm, 5));
}

TEST_F(FilmHolder, ExposureLocksFollowTheFramesOfTheNumber) {
  Strip(6);
  EXPECT_EQ(AnyFrameExposureLocked(kFormat35mm), 0);
  MarkFrameExposureLocked(kFormat35mm, 4);
  EXPECT_EQ(GetFilmFrame(kFormat35mm, 3)->GetFrameSetting().m_exposureMeasured, 1);
  SetExposureLockPreference(kFormat35mm, 1);
  EXPECT_EQ(IsExposureLockSet(kFormat35mm), 1);
  ClearFocusAndExposureLocks(kFormat35mm);
  EXPECT_EQ(AnyFrameExposureLocked(kFormat35mm), 0);
}

// ---- ScanInfo files --------------------------------------------------------

class ScanInfoFiles : public FilmDataTest {
protected:
  std::string File() const { return home.Path("Prefs\\Standard\\ScanInfo135.cache"); }
  // Header and records of frames numbered 1 to n, each with its number as
  // brightness.
  Bytes HandMade(int records) {
    Bytes bytes(12, 0);
    tvx::StoreLE32(&bytes[8], uint32_t(records));
    for (int i = 0; i < records; ++i) {
      CFilmFrame frame(i + 1, kFormat35mm, 1, kFilmColourNegative);
      frame.GetCorrection().m_brightness = 20 + i;
      frame.SetNameAndFlag(0, ("R" + std::to_string(i)).c_str());
      const auto record = frame.Encode(FALSE);
      bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
  }
  void Load() { LoadScanInfoCache(kFormat35mm, 1, kFilmColourNegative); }
};

TEST_F(ScanInfoFiles, ASixFrameListWritesItsHeaderAndSixRecords) {
  Strip(6);
  SaveScanInfoCache(kFormat35mm);
  EXPECT_EQ(ReadFileBytes(File()).size(), 12u + 6 * 11737u);
}

TEST_F(ScanInfoFiles, FewerRecordsFillTheFirstFramesAndMoreAreNotRead) {
  UpdateHolderFrameCounts();  // six frames without a holder report
  fake.IdleState() = TVXStateRecord{0, 0, 0, 0, 0};
  WriteFileBytes(File(), HandMade(3));
  Load();
  ASSERT_EQ(GetFrameCount(kFormat35mm), 6);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(GetFilmFrame(kFormat35mm, i)->GetCorrection().m_brightness, 20 + i);
  for (int i = 3; i < 6; ++i) {
    EXPECT_EQ(GetFilmFrame(kFormat35mm, i)->GetCorrection().m_brightness, 0);
    EXPECT_EQ(GetFilmFrame(kFormat35mm, i)->GetName(), "Untitled");
  }
  WriteFileBytes(File(), HandMade(8));
  Load();
  ASSERT_EQ(GetFrameCount(kFormat35mm), 6);
  EXPECT_EQ(GetFilmFrame(kFormat35mm, 5)->GetName(), "R5");
}

TEST_F(ScanInfoFiles, AFileCutInsideARecordKeepsTheFramesBefore) {
  UpdateHolderFrameCounts();
  fake.IdleState() = TVXStateRecord{0, 0, 0, 0, 0};
  Bytes bytes = HandMade(3);
  bytes.resize(12 + 2 * 11737 + 5000);
  WriteFileBytes(File(), bytes);
  Load();
  EXPECT_EQ(GetFilmFrame(kFormat35mm, 0)->GetName(), "R0");
  EXPECT_EQ(GetFilmFrame(kFormat35mm, 1)->GetName(), "R1");
  EXPECT_EQ(GetFilmFrame(kFormat35mm, 2)->GetName(), "Untitled");
  EXPECT_EQ(GetFilmFrame(kFormat35mm, 2)->GetCorrection().m_brightness, 0);
  // What was read is the one entry of each frame's history.
  EXPECT_EQ(GetFilmFrame(kFormat35mm, 1)->GetHistorySize(), 1u);
}

// A frame setting filled with 0x7F or 0xFF (a stray write) once reached
// the scanner as its scan area and failed every scan with "Error = 2". A
// record holding values no control can set is refused: its frame keeps
// the defaults and the frames after it still load.
TEST_F(ScanInfoFiles, ADamagedFrameSettingLeavesItsFrameAtTheDefaults) {
  constexpr size_t kSettingAt = 10480;  // the frame setting inside a record
  constexpr size_t kSettingBytes = 176;
  for (uint8_t fill : {uint8_t(0x7F), uint8_t(0xFF)}) {
    SCOPED_TRACE(int(fill));
    UpdateHolderFrameCounts();
    fake.IdleState() = TVXStateRecord{0, 0, 0, 0, 0};
    Bytes bytes = HandMade(3);
    std::memset(&bytes[12 + 11737 + kSettingAt], fill, kSettingBytes);
    WriteFileBytes(File(), bytes);
    Load();
    EXPECT_EQ(GetFilmFrame(kFormat35mm, 0)->GetName(), "R0");
    const CFilmFrame& damaged = *GetFilmFrame(kFormat35mm, 1);
    EXPECT_EQ(damaged.GetName(), "Untitled");
    EXPECT_EQ(damaged.GetCorrection().m_brightness, 0);
    EXPECT_EQ(damaged.GetFrameSetting().m_area.GetFilmType(), kFilmColourNegative);
    EXPECT_EQ(damaged.GetFrameSetting().m_sampleMode, 0);
    EXPECT_EQ(GetFilmFrame(kFormat35mm, 2)->GetName(), "R2") << "the next record is read";
  }
}

// Exposure values outside the exposure controls' range are held to it; the
// rest of the record stands.
TEST_F(ScanInfoFiles, ExposureValuesOutsideTheirControlsAreHeldToThem) {
  UpdateHolderFrameCounts();
  fake.IdleState() = TVXStateRecord{0, 0, 0, 0, 0};
  CFilmFrame frame(1, kFormat35mm, 1, kFilmColourNegative);
  frame.SetNameAndFlag(0, "Kept");
  CFrameSetting& setting = frame.GetFrameSetting();
  setting.m_exposure.m_red = 7.5;
  setting.m_exposure.m_blue = -1.5;
  setting.m_grainLevel = 400;
  Bytes bytes(12, 0);
  tvx::StoreLE32(&bytes[8], 1);
  const auto record = frame.Encode(FALSE);
  bytes.insert(bytes.end(), record.begin(), record.end());
  WriteFileBytes(File(), bytes);
  Load();
  const CFilmFrame& loaded = *GetFilmFrame(kFormat35mm, 0);
  EXPECT_EQ(loaded.GetName(), "Kept");
  const CFrameSetting& got = loaded.GetFrameSetting();
  EXPECT_DOUBLE_EQ(got.m_exposure.m_red, 2.0);
  EXPECT_DOUBLE_EQ(got.m_exposure.m_blue, -1.5);
  EXPECT_EQ(got.m_grainLevel, 400) << "levels are kept as stored";
}

TEST_F(ScanInfoFiles, AReversedStripIsStoredInHolderOrderAndComesBackReversed) {
  FilmFrameList& strip = Strip(6);
  for (int i = 0; i < 6; ++i) strip[size_t(i)]->SetNameAndFlag(0, ("F" + std::to_string(i + 1)).c_str());
  ReverseFrameList(kFormat35mm);
  SaveScanInfoCache(kFormat35mm);
  const Bytes bytes = ReadFileBytes(File());
  ASSERT_EQ(bytes.size(), 12u + 6 * 11737u);
  EXPECT_EQ(0, std::memcmp(&bytes[12 + 10669], "F1", 2));  // holder order in the file
  EXPECT_EQ(IsFrameListReversed(kFormat35mm), 1);           // and the list as it was

  Load();
  EXPECT_EQ(IsFrameListReversed(kFormat35mm), 1);
  EXPECT_EQ(GetFilmFrame(kFormat35mm, 0)->GetName(), "F6");
  EXPECT_EQ(GetFilmFrame(kFormat35mm, 0)->GetFrameNumber(), 6);
}

TEST_F(ScanInfoFiles, FilesRoundTripByteExact) {
  FilmFrameList& strip = Strip(6);
  strip[2]->SetOrientation(90, 1, 1);
  strip[4]->GetCorrection().m_contrast = 11;
  MarkFrameExposureLocked(kFormat35mm, 2);
  SaveScanInfoCache(kFormat35mm);
  const Bytes first = ReadFileBytes(File());
  EXPECT_EQ(first[0], 1);
  Load();
  SaveScanInfoCache(kFormat35mm);
  EXPECT_EQ(ReadFileBytes(File()), first);
}

TEST_F(ScanInfoFiles, ASettingsFolderFileGoesIntoTheCurrentFrame) {
  FilmFrameList& strip = Strip(6);
  strip[1]->SetNameAndFlag(0, "Saved");
  strip[1]->GetCorrection().m_brightness = 30;
  const std::string folder = home.Path("setting");
  CreateDirectoryA(folder.c_str(), nullptr);
  SaveScanInfoCacheFile(kFormat35mm, folder.c_str(), 1);
  EXPECT_EQ(ReadFileBytes(folder + "\\ScanInfo135.cache").size(), 12u + 10981u);
  SelectCurrentFrame(kFormat35mm, 4);
  strip[4]->SetOrientation(90, 1, 0);
  LoadScanInfoCacheFile(kFormat35mm, 1, kFilmColourNegative, folder.c_str(), 1);
  EXPECT_EQ(strip[4]->GetName(), "Saved");
  EXPECT_EQ(strip[4]->GetCorrection().m_brightness, 30);
  EXPECT_EQ(strip[4]->GetFrameNumber(), 5);
}

// The frames' ScanInfo cache, a Master Setup setting's ScanInfo file and a
// scan Job: a save that cannot be finished (here: no file can be made beside
// the old one, as on a full disk) leaves the file saved before whole.
TEST_F(ScanInfoFiles, ASaveThatCannotBeFinishedKeepsTheFileSavedBefore) {
  FilmFrameList& strip = Strip(6);
  const std::string setting = home.Path("setting");
  CreateDirectoryA(setting.c_str(), nullptr);
  CreateDirectoryA(home.Path("Job\\Custom").c_str(), nullptr);
  CScanArea area(kFormat35mm, 1, kFilmColourNegative);
  struct Saver {
    const char* what;
    std::string path;
    std::function<void()> save;
  };
  const Saver savers[] = {
      {"ScanInfo cache", File(), [] { SaveScanInfoCache(kFormat35mm); }},
      {"setting's ScanInfo file", setting + "\\ScanInfo135.cache",
       [&] { SaveScanInfoCacheFile(kFormat35mm, setting.c_str(), 1); }},
      {"scan Job", std::string(BuildJobFilePath(kFormat35mm, "Custom", "Portrait")),
       [&] { SaveScanJob(kFormat35mm, "Custom", "Portrait", area, 0); }},
  };
  for (const Saver& saver : savers) {
    strip[1]->GetCorrection().m_brightness = 10;
    area.Geometry().inputResolution = 2700;
    saver.save();
    const Bytes before = ReadFileBytes(saver.path);
    ASSERT_FALSE(before.empty()) << saver.what;
    const std::string beside = saver.path + ".new";
    ASSERT_TRUE(CreateDirectoryA(beside.c_str(), nullptr)) << saver.what;
    strip[1]->GetCorrection().m_brightness = 40;
    area.Geometry().inputResolution = 1350;
    saver.save();
    EXPECT_EQ(ReadFileBytes(saver.path), before) << saver.what;
    RemoveDirectoryA(beside.c_str());
  }
}

}  // namespace

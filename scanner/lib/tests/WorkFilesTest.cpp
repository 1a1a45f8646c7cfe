// The restoration work files: names, the slots over a mapped view or the
// positioned-I/O fallback, the waits of a transfer, and the check that
// drops stale kept files before a scan.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "DataFolder.h"
#include "WorkFiles.h"
#include "WorkerThread.h"

namespace tvx::scanlib {
namespace {

class WorkFiles : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    RefuseWorkFileMapping(GetParam());
    ResetWorkFileSlots();
  }
  void TearDown() override {
    CloseWorkFileSlots();
    RefuseWorkFileMapping(false);
    std::string folder;
    if (WorkFolder(&folder) == 0) {
      WIN32_FIND_DATAA found;
      HANDLE h = FindFirstFileA((folder + "*.raw").c_str(), &found);
      if (h != INVALID_HANDLE_VALUE) {
        do DeleteFileA((folder + found.cFileName).c_str());
        while (FindNextFileA(h, &found));
        FindClose(h);
      }
      RemoveDirectoryA(folder.c_str());
    }
  }
  std::string Name(int32_t frame, int32_t kind, int32_t action) {
    std::string path;
    EXPECT_EQ(WorkFileName(frame, kind, action, &path), 0);
    return path;
  }
  tvx::base::testing::DataFolder folder_;
};

TEST_P(WorkFiles, NamesByKindFrameAndAction) {
  const std::string morv = folder_.Home() + "\\Prefs\\MORV\\";
  struct Case {
    int32_t frame, kind, action;
    const char* name;
  };
  const Case cases[] = {
      {3, kWorkEntire, TVX_ACTION_PRESCAN, "Entire.raw"},
      {3, kWorkEntireZel, TVX_ACTION_PRESCAN, "PreEntireZEL.raw"},
      {3, kWorkEntireZel, TVX_ACTION_FINAL_SCAN, "EntireZEL.raw"},
      {3, kWorkStatistics, TVX_ACTION_PRESCAN, "Stat03.raw"},
      {0x104, kWorkStatistics, TVX_ACTION_FINAL_SCAN, "Stat04.raw"},   // the low byte
      {5, kWorkStatisticsZel, TVX_ACTION_PRESCAN, "PreStatZEL05.raw"},
      {5, kWorkStatisticsZel, TVX_ACTION_FINAL_SCAN, "StatZEL05.raw"},
      {1, kWorkPadded, TVX_ACTION_FINAL_SCAN, "WorkImage.raw"},
  };
  for (const Case& c : cases) EXPECT_EQ(Name(c.frame, c.kind, c.action), morv + c.name) << c.name;
  std::string path;
  for (int32_t kind : {4, 6, 7, -1}) EXPECT_EQ(WorkFileName(1, kind, TVX_ACTION_FINAL_SCAN, &path), 1) << kind;
  folder_.BlockFolder();
  EXPECT_EQ(WorkFileName(1, kWorkEntire, TVX_ACTION_FINAL_SCAN, &path), 1);
  EXPECT_EQ(OpenWorkFile(1, kWorkEntire, TVX_ACTION_FINAL_SCAN, 64), -1);
}

TEST_P(WorkFiles, TransfersByOffsetAndFromTheCursor) {
  const bool refused = GetParam();
  ASSERT_EQ(OpenWorkFile(1, kWorkEntire, TVX_ACTION_FINAL_SCAN, 4096), 0);
  EXPECT_EQ(WorkFileMapped(kWorkEntire), !refused);
  std::vector<uint8_t> data(1000);
  std::iota(data.begin(), data.end(), uint8_t(1));
  ASSERT_EQ(WriteWorkFile(kWorkEntire, data.data(), 500, 100, kFromStart), 0);
  ASSERT_EQ(WriteWorkFile(kWorkEntire, data.data() + 500, 500, 0, kFromCursor), 0);   // follows on
  std::vector<uint8_t> back(1000);
  ASSERT_EQ(ReadWorkFile(kWorkEntire, back.data(), 400, 100, kFromStart), 0);
  ASSERT_EQ(ReadWorkFile(kWorkEntire, back.data() + 400, 600, 0, kFromCursor), 0);
  EXPECT_EQ(back, data);
  ASSERT_EQ(SeekWorkFile(kWorkEntire, 600, kFromStart), 0);
  ASSERT_EQ(SeekWorkFile(kWorkEntire, -100, kFromCursor), 0);
  uint8_t byte = 0;
  ASSERT_EQ(ReadWorkFile(kWorkEntire, &byte, 1, 0, kFromCursor), 0);
  EXPECT_EQ(byte, data[400]);
  // A second open of the kind keeps the first file.
  EXPECT_EQ(OpenWorkFile(2, kWorkEntire, TVX_ACTION_FINAL_SCAN, 16), 0);
  ASSERT_EQ(ReadWorkFile(kWorkEntire, back.data(), 1000, 100, kFromStart), 0);
  EXPECT_EQ(back, data);
  CloseWorkFileSlots();
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  ASSERT_TRUE(GetFileAttributesExA(Name(1, kWorkEntire, 0).c_str(), GetFileExInfoStandard, &attributes));
  EXPECT_EQ(attributes.nFileSizeLow, 4096u);
  // Reopened at its own size (0), the file keeps what was written.
  ResetWorkFileSlots();
  ASSERT_EQ(OpenWorkFile(1, kWorkEntire, TVX_ACTION_FINAL_SCAN, 0), 0);
  ASSERT_EQ(ReadWorkFile(kWorkEntire, back.data(), 1000, 100, kFromStart), 0);
  EXPECT_EQ(back, data);
}

TEST_P(WorkFiles, ATransferOutsideTheFileFails) {
  ASSERT_EQ(OpenWorkFile(1, kWorkStatistics, TVX_ACTION_FINAL_SCAN, 256), 0);
  std::vector<uint8_t> data(64, 0xAB);
  if (WorkFileMapped(kWorkStatistics)) {
    // The view ends at the file's size: nothing is copied past it.
    EXPECT_EQ(WriteWorkFile(kWorkStatistics, data.data(), 64, 200, kFromStart), -1);
    EXPECT_EQ(ReadWorkFile(kWorkStatistics, data.data(), 64, 224, kFromStart), -1);
    EXPECT_EQ(SeekWorkFile(kWorkStatistics, -1, kFromStart), -1);
  } else {
    // A read past the end of the file comes up short.
    EXPECT_EQ(ReadWorkFile(kWorkStatistics, data.data(), 64, 224, kFromStart), -1);
  }
  EXPECT_EQ(WriteWorkFile(kWorkStatistics, data.data(), 64, 192, kFromStart), 0);
}

// A reader that takes the bytes where they lie sees what was written, past
// the first view of the file too, and is not called when the bytes are not
// in the file.
TEST_P(WorkFiles, BytesUsedInPlaceAreTheFilesBytes) {
  constexpr uint32_t kSize = (17u << 20) + 4096;  // beyond one 16 MB view
  ASSERT_EQ(OpenWorkFile(1, kWorkEntire, TVX_ACTION_FINAL_SCAN, kSize), 0);
  std::vector<uint8_t> data(3000);
  std::iota(data.begin(), data.end(), uint8_t(7));
  const int64_t late = int64_t(kSize) - 3000;
  ASSERT_EQ(WriteWorkFile(kWorkEntire, data.data(), 3000, 10, kFromStart), 0);
  ASSERT_EQ(WriteWorkFile(kWorkEntire, data.data(), 3000, late, kFromStart), 0);
  struct Seen {
    std::vector<uint8_t> bytes;
    int calls = 0;
  } seen;
  auto take = [](const uint8_t* bytes, void* context) {
    auto& s = *static_cast<Seen*>(context);
    s.bytes.assign(bytes, bytes + 3000);
    ++s.calls;
  };
  std::vector<uint8_t> staging(3000);
  for (int64_t at : {int64_t(10), late}) {
    ASSERT_EQ(UseWorkFileBytes(kWorkEntire, 3000, at, staging.data(), take, &seen), 0);
    EXPECT_EQ(seen.bytes, data) << at;
  }
  EXPECT_EQ(seen.calls, 2);
  EXPECT_EQ(UseWorkFileBytes(kWorkEntire, 3000, late + 1, staging.data(), take, &seen), -1);
  EXPECT_EQ(seen.calls, 2);
}

// Large writes and small ones, from the start and from the cursor, meet in
// one file: what the view and large reads show while the slot is open, and
// what the file holds once it is closed, are the bytes in the order they
// were written.
TEST_P(WorkFiles, LargeAndSmallWritesMeetInTheFile) {
  constexpr uint32_t kSize = 2u << 20;
  constexpr uint32_t kLarge = 256u << 10;
  ASSERT_EQ(OpenWorkFile(1, kWorkPadded, TVX_ACTION_FINAL_SCAN, kSize), 0);
  std::vector<uint8_t> expected(kSize, 0);
  std::vector<uint8_t> large(kLarge), small(100, 0x5A);
  std::iota(large.begin(), large.end(), uint8_t(3));
  uint8_t byte = 1;
  // The view shows the first bytes before the writes come.
  ASSERT_EQ(ReadWorkFile(kWorkPadded, &byte, 1, 1000, kFromStart), 0);
  EXPECT_EQ(byte, 0);
  ASSERT_EQ(WriteWorkFile(kWorkPadded, large.data(), kLarge, 1000, kFromStart), 0);
  std::copy(large.begin(), large.end(), expected.begin() + 1000);
  ASSERT_EQ(WriteWorkFile(kWorkPadded, small.data(), 100, 0, kFromCursor), 0);
  std::copy(small.begin(), small.end(), expected.begin() + 1000 + kLarge);
  ASSERT_EQ(WriteWorkFile(kWorkPadded, large.data(), kLarge / 2, 0, kFromCursor), 0);
  std::copy(large.begin(), large.begin() + kLarge / 2, expected.begin() + 1100 + kLarge);
  // A small write over part of a large one wins where it lies.
  ASSERT_EQ(WriteWorkFile(kWorkPadded, small.data(), 100, 5000, kFromStart), 0);
  std::copy(small.begin(), small.end(), expected.begin() + 5000);
  // A large write that would leave the mapped file fails and moves nothing
  // (a file without a view grows, as with every write).
  if (WorkFileMapped(kWorkPadded))
    EXPECT_EQ(WriteWorkFile(kWorkPadded, large.data(), kLarge, kSize - kLarge + 1, kFromStart), -1);

  // Large reads, whole and in place, see the small writes and the large.
  std::vector<uint8_t> back(kSize);
  ASSERT_EQ(ReadWorkFile(kWorkPadded, back.data(), kSize, 0, kFromStart), 0);
  EXPECT_TRUE(back == expected);
  struct Used {
    const std::vector<uint8_t>* expected;
    bool same = false;
  } used{&expected};
  auto compare = [](const uint8_t* bytes, void* context) {
    auto& u = *static_cast<Used*>(context);
    u.same = std::equal(bytes, bytes + kLarge, u.expected->begin() + 900);
  };
  std::vector<uint8_t> staging(kLarge);
  ASSERT_EQ(UseWorkFileBytes(kWorkPadded, kLarge, 900, staging.data(), compare, &used), 0);
  EXPECT_TRUE(used.same);
  if (WorkFileMapped(kWorkPadded))
    EXPECT_EQ(ReadWorkFile(kWorkPadded, back.data(), kLarge, kSize - kLarge + 1, kFromStart), -1);
  CloseWorkFileSlots();
  HANDLE file = CreateFileA(Name(1, kWorkPadded, TVX_ACTION_FINAL_SCAN).c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD read = 0;
  std::fill(back.begin(), back.end(), uint8_t(0xEE));
  EXPECT_TRUE(ReadFile(file, back.data(), kSize, &read, nullptr));
  CloseHandle(file);
  EXPECT_EQ(read, kSize);
  EXPECT_TRUE(back == expected);
}

// A transfer to a slot nobody opened waits, and gives up once its worker
// is asked to stop.
struct WaitingTransfer {
  int32_t result = 1;
  uint8_t buffer[16] = {};
};
void TransferProc(CWorkerThread*, void* argument) {
  auto* t = static_cast<WaitingTransfer*>(argument);
  t->result = WriteWorkFile(kWorkPadded, t->buffer, sizeof t->buffer, 0, kFromStart);
}

TEST_P(WorkFiles, AWaitForAnUnopenedSlotEndsWithTheStopRequest) {
  WaitingTransfer t;
  CWorkerThread worker;
  ASSERT_EQ(worker.Start(TransferProc, &t), 0);
  worker.Resume();
  Sleep(300);
  EXPECT_EQ(t.result, 1) << "still waiting";
  const DWORD stopped = GetTickCount();
  worker.Stop();
  worker.Wait();
  EXPECT_EQ(t.result, -1);
  EXPECT_LT(GetTickCount() - stopped, 5000u);
}

TEST_P(WorkFiles, AWaitingTransferGoesOnOnceTheSlotOpens) {
  WaitingTransfer t;
  std::fill(std::begin(t.buffer), std::end(t.buffer), uint8_t(9));
  CWorkerThread worker;
  ASSERT_EQ(worker.Start(TransferProc, &t), 0);
  worker.Resume();
  Sleep(250);
  ASSERT_EQ(OpenWorkFile(1, kWorkPadded, TVX_ACTION_FINAL_SCAN, 64), 0);
  worker.Wait();
  EXPECT_EQ(t.result, 0);
  uint8_t back[16] = {};
  ASSERT_EQ(ReadWorkFile(kWorkPadded, back, 16, 0, kFromStart), 0);
  EXPECT_EQ(back[15], 9);
}

INSTANTIATE_TEST_SUITE_P(MappedAndPositioned, WorkFiles, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PositionedIo" : "Mapped"; });

// The check before a scan.
class WorkFileCheck : public WorkFiles {
 protected:
  void SetUp() override {
    WorkFiles::SetUp();
    params_.filmFormatBit = 1;
    params_.filmKind = 6;
    params_.frameNumber = 3;
    params_.optionFlags = TVX_OPTION_FADED_COLOUR | TVX_OPTION_TONE_TABLES;
    params_.fadedColourAmount = 50;
    params_.width = 2000;
    params_.height = 3000;
    params_.resolution = 2700;
    prefs_ = {};
    // Record A keeps this frame as the scan would make it.
    RecordStatisticsConditions(&prefs_, action_, kKeepRestorationImage);
    RecordStatisticsConditions(&prefs_, action_, kMarkRestorationFrame);
    prefs_.recordA.statisticsRegion[0] = 99;
    prefs_.recordA.frameAnalysis[3][0] = 7;
    Touch(Name(3, kWorkEntire, 0));
    Touch(Name(3, kWorkStatistics, 0));
    Touch(Name(0, kWorkPadded, 0));
  }
  static void Touch(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  int32_t Check() { return CheckWorkFiles(&prefs_, action_, AreaRecord{}, false); }
  TVXScanParams params_{};
  TVXActionRecord action_{TVX_ACTION_FINAL_SCAN, &params_, nullptr, 0};
  ScannerPrefsBlock prefs_{};
};

TEST_P(WorkFileCheck, KeptFilesStayUnderTheSameConditions) {
  ASSERT_EQ(Check(), 0);
  EXPECT_TRUE(FileExists(Name(3, kWorkEntire, 0)));
  EXPECT_TRUE(FileExists(Name(3, kWorkStatistics, 0)));
  EXPECT_FALSE(FileExists(Name(0, kWorkPadded, 0))) << "the padded work image never outlives a run";
  EXPECT_EQ(prefs_.recordA.filmKind, 6);
  EXPECT_EQ(prefs_.recordA.frameKind[3], 6);
  EXPECT_EQ(prefs_.recordA.statisticsRegion[0], 99);
}

TEST_P(WorkFileCheck, AChangedConditionDropsTheKeptFiles) {
  struct Case {
    const char* what;
    void (*change)(TVXScanParams&, ScannerPrefsBlock&);
  };
  const Case cases[] = {
      {"focus position", [](TVXScanParams&, ScannerPrefsBlock& b) { b.focusPosition[3] = 120; }},
      {"sampling code", [](TVXScanParams& p, ScannerPrefsBlock&) {
         p.optionFlags |= TVX_OPTION_SAMPLE_COUNT;
         p.sampleCount = 4;
       }},
      {"defect removal", [](TVXScanParams& p, ScannerPrefsBlock&) { p.optionFlags |= TVX_OPTION_DEFECT_REMOVAL; }},
  };
  for (const Case& c : cases) {
    SetUp();
    c.change(params_, prefs_);
    ASSERT_EQ(Check(), 0) << c.what;
    EXPECT_FALSE(FileExists(Name(3, kWorkEntire, 0))) << c.what;
    EXPECT_FALSE(FileExists(Name(3, kWorkStatistics, 0))) << c.what;
    EXPECT_EQ(prefs_.recordA.filmKind, 0) << c.what;
    EXPECT_EQ(prefs_.recordA.frameKind[3], 0) << c.what;
    EXPECT_EQ(prefs_.recordA.statisticsRegion[0], 0) << c.what;
  }
}

TEST_P(WorkFileCheck, AFocusSearchedAnewStartsFromFreshFiles) {
  params_.optionFlags |= TVX_OPTION_FOCUS;
  params_.focusDone = 0;
  Touch(Name(0, kWorkEntireZel, TVX_ACTION_PRESCAN));
  Touch(Name(3, kWorkStatisticsZel, TVX_ACTION_FINAL_SCAN));
  ASSERT_EQ(Check(), 0);
  for (const std::string& gone : {Name(3, kWorkEntire, 0), Name(3, kWorkStatistics, 0),
                                  Name(0, kWorkEntireZel, TVX_ACTION_PRESCAN),
                                  Name(3, kWorkStatisticsZel, TVX_ACTION_FINAL_SCAN), Name(0, kWorkPadded, 0)})
    EXPECT_FALSE(FileExists(gone)) << gone;
  EXPECT_EQ(prefs_.recordA.frameAnalysis[3][0], 0);
}

TEST_P(WorkFileCheck, PrescanAndFinalShadowSetsCoexist) {
  params_.optionFlags = TVX_OPTION_SHADOW_HIGHLIGHT | TVX_OPTION_TONE_TABLES;
  params_.bytesPerSample = 1;
  params_.shadowLevel = 40;
  TVXActionRecord prescan{TVX_ACTION_PRESCAN, &params_, nullptr, 0};
  RecordStatisticsConditions(&prefs_, prescan, kKeepShadowImage);
  RecordStatisticsConditions(&prefs_, prescan, kMarkShadowFrame);
  for (int32_t action : {TVX_ACTION_PRESCAN, TVX_ACTION_FINAL_SCAN}) {
    Touch(Name(0, kWorkEntireZel, action));
    Touch(Name(3, kWorkStatisticsZel, action));
  }
  // A prescan under the same conditions keeps both sets.
  ASSERT_EQ(CheckWorkFiles(&prefs_, prescan, AreaRecord{}, false), 0);
  for (int32_t action : {TVX_ACTION_PRESCAN, TVX_ACTION_FINAL_SCAN})
    EXPECT_TRUE(FileExists(Name(0, kWorkEntireZel, action))) << action;
  // A final scan made at another resolution than the kept one drops the
  // final set alone.
  params_.resolution = 1350;
  ASSERT_EQ(Check(), 0);
  EXPECT_TRUE(FileExists(Name(0, kWorkEntireZel, TVX_ACTION_PRESCAN)));
  EXPECT_TRUE(FileExists(Name(3, kWorkStatisticsZel, TVX_ACTION_PRESCAN)));
  EXPECT_FALSE(FileExists(Name(0, kWorkEntireZel, TVX_ACTION_FINAL_SCAN)));
  EXPECT_FALSE(FileExists(Name(3, kWorkStatisticsZel, TVX_ACTION_FINAL_SCAN)));
  // Faded-colour restoration switched on drops both.
  params_.optionFlags |= TVX_OPTION_FADED_COLOUR;
  ASSERT_EQ(CheckWorkFiles(&prefs_, prescan, AreaRecord{}, false), 0);
  EXPECT_FALSE(FileExists(Name(0, kWorkEntireZel, TVX_ACTION_PRESCAN)));
}

INSTANTIATE_TEST_SUITE_P(Mapped, WorkFileCheck, ::testing::Values(false));

}  // namespace
}  // namespace tvx::scanlib
